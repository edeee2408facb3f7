/*
 * Keeps the host's registrations in file-level variables that setters store and the draw, event
 * and pause code reads back. Overlay and HUD callbacks may be running on one thread while another
 * replaces them, so each has an in-flight count, and a setter called outside a draw waits for it
 * to reach zero before it lets the old callback go. The rest compares video settings, quotes
 * command lines and restarts the process through /proc and execv.
 */
#include "frontend/host/host_hooks.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "runtime/diag/hooks.h"

namespace {

constexpr int k_pause_max = 8;
// Holds the callers' pointers, not copies, so a reason string must outlive its pause.
const char* s_pause_stack[k_pause_max];
int s_pause_depth = 0;
PsxPauseRefuseProbe s_pause_probe = nullptr;

struct DrawRecord {
    PsxHostDrawFn callback;
    void* user;
};
std::atomic<DrawRecord*> s_overlay{nullptr};
// Counts overlay draws now running; a replaced record may be deleted once this has been seen at
// zero.
std::atomic<int> s_overlay_in_flight{0};
// Tells a setter that it was called from a draw on this same thread, where waiting for the count
// to drop would wait for itself.
thread_local bool t_in_overlay_draw = false;
// Records replaced from inside a draw, freed by the next registration made
// outside one.
std::mutex s_retired_lock;
std::vector<DrawRecord*> s_retired;

// Guards the HUD callback and its user pointer as a pair, so a draw cannot take the new callback
// with the old user.
std::atomic<bool> s_hud_lock{false};
PsxHostDrawFn s_hud_callback = nullptr;
void* s_hud_user = nullptr;
std::atomic<int> s_hud_in_flight{0};
thread_local bool t_in_hud_draw = false;

PsxHostInputSink s_sink = nullptr;
void* s_sink_context = nullptr;
bool s_ui_capture = false;
const void* s_menu_provider = nullptr;
const void* s_menu_disc_ops = nullptr;

void hud_lock() {
    while (s_hud_lock.exchange(true, std::memory_order_acquire)) sched_yield();
}
void hud_unlock() { s_hud_lock.store(false, std::memory_order_release); }

bool needs_quotes(const char* a) {
    if (!a[0]) return true;
    for (const char* p = a; *p; ++p)
        if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '"') return true;
    return false;
}

std::string quote(const char* arg) {
    const char* a = arg ? arg : "";
    return needs_quotes(a) ? win_quoted(a) : std::string(a);
}

}  // namespace

// Holds back a run of backslashes until the next character shows what it means. Before a quote, n
// backslashes become 2n + 1, so one becomes three; at the end they double, so the closing quote is
// not escaped; before anything else they stay as they are. Null is treated as an empty argument
// and gives a pair of quotes.
std::string win_quoted(const char* arg) {
    const char* a = arg ? arg : "";
    std::string out = "\"";
    size_t backslashes = 0;
    for (const char* p = a;; ++p) {
        if (*p == '\\') {
            ++backslashes;
            continue;
        }
        if (*p == '\0') {
            out.append(backslashes * 2, '\\');
            break;
        }
        if (*p == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        out += *p;
        backslashes = 0;
    }
    out += '"';
    return out;
}

// Returns 0 when the probe refuses the reason or eight pauses are already stacked. Nothing is
// pushed then, so a caller pops only after a 1.
extern "C" int psx_host_pause_push(const char* reason) {
    if (s_pause_probe && s_pause_probe(reason ? reason : "host")) return 0;
    if (s_pause_depth >= k_pause_max) return 0;
    s_pause_stack[s_pause_depth++] = reason ? reason : "host";
    return 1;
}

extern "C" void psx_host_pause_pop(void) {
    if (s_pause_depth > 0) --s_pause_depth;
}

extern "C" int psx_host_pause_depth(void) { return s_pause_depth; }

extern "C" const char* psx_host_pause_reason(void) { return s_pause_depth ? s_pause_stack[s_pause_depth - 1] : nullptr; }

extern "C" void psx_host_pause_set_refuse_probe(PsxPauseRefuseProbe probe) { s_pause_probe = probe; }

// Swaps in a whole new record, so a draw on another thread sees either the old callback with its
// user or the new one with its own. A null callback unregisters.
extern "C" void psx_host_overlay_set_draw_cb(PsxHostDrawFn callback, void* user) {
    DrawRecord* fresh = nullptr;
    if (callback) {
        fresh = new (std::nothrow) DrawRecord{callback, user};
        if (!fresh) return;  // the old registration stays
    }
    DrawRecord* old = s_overlay.exchange(fresh, std::memory_order_acq_rel);
    std::vector<DrawRecord*> retired;
    {
        std::lock_guard<std::mutex> lock(s_retired_lock);
        // From inside a draw the old record may still be in use by this very call.
        if (t_in_overlay_draw) {
            if (old) s_retired.push_back(old);
            return;
        }
        // Takes over the records left by earlier calls made inside a draw, to be freed together
        // with the one just replaced.
        retired.swap(s_retired);
    }
    if (old) retired.push_back(old);
    if (retired.empty()) return;
    while (s_overlay_in_flight.load(std::memory_order_acquire) > 0) sched_yield();
    for (DrawRecord* r : retired) delete r;
}

extern "C" int psx_host_overlay_has_draw(void) { return s_overlay.load(std::memory_order_acquire) ? 1 : 0; }

extern "C" void psx_host_overlay_draw(int width, int height) {
    if (width < 1 || height < 1) return;
    // The count goes up before the record is loaded. In the other order a setter could see zero
    // and delete the record between the load and the call.
    s_overlay_in_flight.fetch_add(1, std::memory_order_acq_rel);
    DrawRecord* r = s_overlay.load(std::memory_order_acquire);
    if (r && r->callback) {
        // Saved and put back rather than cleared, so a nested draw does not end the outer draw's
        // mark.
        const bool was = t_in_overlay_draw;
        t_in_overlay_draw = true;
        r->callback(width, height, r->user);
        t_in_overlay_draw = was;
    }
    s_overlay_in_flight.fetch_sub(1, std::memory_order_acq_rel);
}

// When this returns outside a HUD draw, no call to the previous callback is still running, so its
// user data can be released. From inside one it returns at once, and the running call finishes
// with the old pair.
extern "C" void psx_host_set_hud_draw_cb(PsxHostDrawFn callback, void* user) {
    hud_lock();
    s_hud_callback = callback;
    s_hud_user = user;
    hud_unlock();
    if (t_in_hud_draw) return;
    while (s_hud_in_flight.load(std::memory_order_acquire) > 0) sched_yield();
}

extern "C" void psx_host_hud_draw(int width, int height) {
    if (width <= 0 || height <= 0) return;
    hud_lock();
    PsxHostDrawFn cb = s_hud_callback;
    void* user = s_hud_user;
    // Raised while the lock is held, so a setter that gets the lock next finds this draw counted
    // and waits for it.
    s_hud_in_flight.fetch_add(1, std::memory_order_acq_rel);
    hud_unlock();
    if (cb) {
        const bool was = t_in_hud_draw;
        t_in_hud_draw = true;
        cb(width, height, user);
        t_in_hud_draw = was;
    }
    s_hud_in_flight.fetch_sub(1, std::memory_order_acq_rel);
}

extern "C" void psx_host_set_input_sink(PsxHostInputSink callback, void* context) {
    s_sink = callback;
    s_sink_context = context;
}

extern "C" bool psx_host_input_sink_dispatch(const void* event) {
    return s_sink && event && s_sink(event, s_sink_context) != 0;
}

extern "C" void psx_host_set_ui_capture(int on) { s_ui_capture = on != 0; }
extern "C" bool psx_host_ui_capture_active(void) { return s_ui_capture; }

extern "C" int psx_menu_set_provider(const void* provider) {
    if (provider) {
        // The version is copied out as bytes, so the table needs no particular alignment. Null
        // skips the check and removes the provider.
        uint32_t version;
        std::memcpy(&version, provider, sizeof version);
        if (version != 1) return 0;
    }
    s_menu_provider = provider;
    return 1;
}

extern "C" const void* psx_menu_provider(void) { return s_menu_provider; }
extern "C" void psx_menu_set_disc_ops(const void* ops) { s_menu_disc_ops = ops; }
extern "C" const void* psx_menu_disc_ops(void) { return s_menu_disc_ops; }

// Bits for the settings that differ; 0 when either side is null. The two resolution fields share
// one bit.
extern "C" uint32_t psx_host_video_live_changes(const PsxHostVideoSettings* a, const PsxHostVideoSettings* b) {
    if (!a || !b) return 0;
    uint32_t bits = 0;
    if (a->fullscreen != b->fullscreen) bits |= 0x01;
    if (a->frame_generation != b->frame_generation) bits |= 0x40;
    if (a->internal_resolution != b->internal_resolution || a->supersample_milli != b->supersample_milli) bits |= 0x80;
    return bits;
}

extern "C" uint32_t psx_host_video_restart_bits(const PsxHostVideoSettings* a, const PsxHostVideoSettings* b) {
    if (!a || !b) return 0;
    uint32_t bits = 0;
    if (a->renderer != b->renderer) bits |= 1;
    if (a->scale != b->scale) bits |= 2;
    if (a->render_thread != b->render_thread || a->present_thread != b->present_thread) bits |= 4;
    return bits;
}

extern "C" uint32_t psx_host_video_restart_bits_backend(const PsxHostVideoSettings* a, const PsxHostVideoSettings* b,
                                                        bool live_resolution) {
    if (!a || !b) return 0;
    uint32_t bits = psx_host_video_restart_bits(a, b);
    // A renderer that can change resolution while running leaves it out of the restart bits;
    // otherwise it shares bit 2 with the scale.
    if (!live_resolution &&
        (a->internal_resolution != b->internal_resolution || a->supersample_milli != b->supersample_milli))
        bits |= 2;
    return bits;
}

// Returns the full quoted length without the terminator, even when the buffer is too small or
// null. The text "a b" gives 5; a buffer of 4 receives the first three characters and a zero.
extern "C" size_t psx_win_cmdline_quote(const char* argument, char* buffer, size_t size) {
    const std::string q = quote(argument);
    if (buffer && size > 0) {
        const size_t n = q.size() < size - 1 ? q.size() : size - 1;
        std::memcpy(buffer, q.data(), n);
        buffer[n] = 0;
    }
    return q.size();
}

extern "C" char* psx_win_cmdline_join(int count, const char* const* arguments) {
    size_t total = 0;
    // First pass measures: the arguments a and "b c" need 1 + 5 characters and one space, so 7,
    // plus the terminator. The result comes from malloc and is the caller's to free.
    for (int i = 0; i < count; ++i) total += psx_win_cmdline_quote(arguments[i], nullptr, 0) + (i ? 1 : 0);
    char* out = static_cast<char*>(std::malloc(total + 1));
    if (!out) return nullptr;
    size_t pos = 0;
    for (int i = 0; i < count; ++i) {
        if (i) out[pos++] = ' ';
        // Each piece ends in a zero that the next separator overwrites.
        pos += psx_win_cmdline_quote(arguments[i], out + pos, total + 1 - pos);
    }
    out[pos] = 0;
    return out;
}

// The process's own argument vector, as the kernel keeps it.
static std::vector<std::string> own_arguments() {
    std::ifstream f("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    // The kernel ends each argument with a zero byte. Splitting on it keeps empty arguments: a,
    // zero, zero, b, zero gives a, an empty string and b.
    size_t start = 0;
    while (start < all.size()) {
        const size_t end = all.find('\0', start);
        out.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

static void exec_self(std::vector<std::string>& args) {
    std::vector<char> path(4096);
    // readlink writes no terminator, so one byte is held back for it.
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return;
    path[size_t(n)] = 0;
    std::vector<char*> argv;
    // argv points into the strings of args, which must stay unchanged until execv.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // execv discards stdio buffers, so text not yet written would be lost without this.
    std::fflush(nullptr);
    // The new image takes over this process: same id, so whoever waits on us
    // keeps waiting, and no exit handlers run (the new instance owns the files
    // now). Every descriptor we own is close-on-exec and does not reach it.
    execv(path.data(), argv.data());
}

extern "C" void psx_relaunch_self(int count, const char* const* arguments) {
    std::vector<std::string> args = own_arguments();
    if (args.empty()) {
        if (count <= 0 || !arguments) return;
        for (int i = 0; i < count; ++i) args.push_back(arguments[i] ? arguments[i] : "");
    }
    exec_self(args);
}

extern "C" void psx_relaunch_self_launcher(void) {
    std::vector<std::string> args = own_arguments();
    if (args.empty()) {
        errno = ENOENT;
        return;
    }
    // The program name stays first. Old launcher switches are dropped before one is added, so
    // repeated relaunches do not pile them up.
    std::vector<std::string> kept = {args[0]};
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i] != "--no-launcher" && args[i] != "--launcher") kept.push_back(args[i]);
    kept.push_back("--launcher");
    // The new image runs no exit handlers of this one: the game's last-run
    // report is written here, as an orderly exit writes it.
    psx_crash_trace_dump("atexit", nullptr);
    exec_self(kept);
}

extern "C" void host_hooks_power_on_reset(void) {
    s_pause_depth = 0;
    s_pause_probe = nullptr;
    // Goes through the setters rather than clearing the variables, so that running draws are
    // waited for and old records freed.
    psx_host_overlay_set_draw_cb(nullptr, nullptr);
    psx_host_set_hud_draw_cb(nullptr, nullptr);
    s_sink = nullptr;
    s_sink_context = nullptr;
    s_ui_capture = false;
    s_menu_provider = nullptr;
    s_menu_disc_ops = nullptr;
}
