// Freeze dumps: one numbered JSON file per dump with the trigger sample, the
// watchdog's ring, ring tails and a stack walk of the emulation thread.
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "debug/crash/crash_report.h"
#include "debug/crash/freeze_internal.h"
#include "debug/crash/freeze_watchdog.h"
#include "debug/debug_server.h"
#include "debug/recorders/recorders.h"
#include "debug/rings/guest_cycle_profile.h"
#include "debug/server/debug_startup.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/cpu/traps.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/timing/irq.h"
#include "runtime/host/safe_format.h"

namespace {

// Claimed by freeze_dump_write with a compare-exchange from 0 to 1 and set back to 0 on its way
// out. The file, fragment and line buffers below are static and have no lock of their own, so this
// flag is what keeps two dumps from mixing their text in them.
std::atomic<uint32_t> s_dump_in_progress{0};
std::atomic<uint32_t> s_dump_sequence{0};
// Pause in milliseconds between the repeated stack walks of one dump.
std::atomic<uint32_t> s_sample_gap_ms{2};
char s_file_buf[65536];
char s_cpu_frag[6144];
char s_line_buf[8192];

// Splits the time into whole seconds and nanoseconds: 1500 ms becomes 1 s and 500000000 ns.
// nanosleep stores the time left back into ts, so a signal resumes the wait and does not restart
// it.
void sleep_ms(long ms) {
    struct timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

}  // namespace

// State of one open dump. The pending bytes themselves sit in the static s_file_buf and len counts
// them; failed stays set once a write fails, and the dump is then dropped at the end.
struct FreezeDumpOut {
    int fd;
    size_t len;
    bool failed;
};

namespace {

// Writes the pending bytes, carrying on after short writes and EINTR. Any other error, or a write
// of 0 bytes, sets failed, and later flushes then discard their bytes without touching the
// descriptor.
void out_flush(FreezeDumpOut* o) {
    size_t done = 0;
    while (!o->failed && done < o->len) {
        const ssize_t w = ::write(o->fd, s_file_buf + done, o->len - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) o->failed = true;
        else done += size_t(w);
    }
    // Reset on failure too: out_bytes loops until it has placed its text, and with a buffer that
    // stayed full it would never end.
    o->len = 0;
}

// Copies text in pieces that fit and flushes when the buffer is full. With 65530 bytes pending, 10
// new bytes go in as 6, a flush, then 4. The last partial buffer stays pending, so the owner must
// call out_flush before closing.
void out_bytes(FreezeDumpOut* o, const char* text, size_t n) {
    while (n) {
        if (o->len == sizeof s_file_buf) out_flush(o);
        const size_t room = sizeof s_file_buf - o->len;
        const size_t k = n < room ? n : room;
        std::memcpy(s_file_buf + o->len, text, k);
        o->len += k;
        text += k;
        n -= k;
    }
}

void out_char(FreezeDumpOut* o, char c) { out_bytes(o, &c, 1); }

// Stack walk: the emulation thread unwinds itself in a real-time signal
// handler into this buffer; the watchdog symbolises after it resumes.
constexpr int k_max_frames = 128;
// Filled by the handler on the emulation thread and read by the waiting thread once s_walk_done is
// 1.
void* s_walk_frames[k_max_frames];
std::atomic<int> s_walk_count{0};
std::atomic<int> s_walk_done{0};
// Stays 0 until the handler is installed, which makes walk_main_thread give up before it sends
// anything.
int s_walk_signal = 0;

void walk_handler(int) {
    // The handler can land between a failed call and the interrupted code's look at errno, so the
    // value is put back on leaving.
    const int saved = errno;
    const int n = backtrace(s_walk_frames, k_max_frames);
    s_walk_count.store(n);
    // Stored after the frames and the count, so a waiter that sees 1 also sees both of them
    // complete.
    s_walk_done.store(1);
    errno = saved;
}

// Unwinds the emulation thread; returns the frame count (0: no walk).
int walk_main_thread(void** out) {
    const long tid = g_freeze_main_tid.load();
    // No walk before the emulation thread is known, without the handler, or when the caller is the
    // emulation thread itself.
    if (!tid || !s_walk_signal || tid == long(syscall(SYS_gettid))) return 0;
    // Cleared before the signal goes out, otherwise the result of the previous walk would pass for
    // the new one.
    s_walk_done.store(0);
    if (pthread_kill(g_freeze_main_thread, s_walk_signal) != 0) return 0;
    // Polls up to 500 times with 0.2 ms sleeps, about 100 ms in all, so a thread that never runs
    // the handler cannot hang the dump.
    for (int i = 0; i < 500 && !s_walk_done.load(); ++i) {
        struct timespec ts{0, 200000L};
        nanosleep(&ts, nullptr);
    }
    if (!s_walk_done.load()) return 0;
    starvation_watchdog_heartbeat();
    int n = s_walk_count.load();
    // The innermost frame is the handler itself.
    const int skip = n > 1 ? 1 : 0;
    // Moves the frames down over the skipped one: of 5 captured, frames 1 to 4 land in out[0] to
    // out[3] and 4 is returned. out needs room for k_max_frames entries.
    for (int i = skip; i < n; ++i) out[i - skip] = s_walk_frames[i];
    return n - skip;
}

// Symbols are looked up on the watchdog's thread, never in a signal handler.
void write_walk(FreezeDumpOut* f, void* const* frames, int n) {
    out_char(f, '[');
    for (int i = 0; i < n; ++i) {
        const uintptr_t a = uintptr_t(frames[i]);
        freeze_dump_printf(f, "%s{\"depth\":%d,\"addr\":\"0x%016llX\"", i ? "," : "", i, (unsigned long long)a);
        Dl_info di{};
        if (dladdr(frames[i], &di)) {
            if (di.dli_sname) {
                int status = 0;
                // Fails for names that are not mangled, such as extern "C" functions; the raw
                // symbol is used then.
                char* demangled = abi::__cxa_demangle(di.dli_sname, nullptr, nullptr, &status);
                const char* name = status == 0 && demangled ? demangled : di.dli_sname;
                char clean[511];
                size_t k = 0;
                // Cuts the name at 510 characters and turns quotes, backslashes and control bytes
                // into underscores, so it stays valid inside a JSON string without growing.
                for (; name[k] && k < sizeof clean - 1; ++k) {
                    const unsigned char c = (unsigned char)name[k];
                    clean[k] = (c == '\\' || c == '"' || c < 0x20) ? '_' : char(c);
                }
                clean[k] = '\0';
                // Freed after the copy, because name may point into this buffer. It is null when
                // demangling failed, which free accepts.
                std::free(demangled);
                freeze_dump_printf(f, ",\"symbol\":\"%s\",\"displacement\":%llu", clean,
                                   (unsigned long long)(a - uintptr_t(di.dli_saddr)));
            }
            if (di.dli_fname) {
                const char* slash = std::strrchr(di.dli_fname, '/');
                char mod[256];
                // Keeps the file name after the last slash. The rva below is the address less the
                // module's load base, so it can be matched to the binary whatever address it was
                // loaded at.
                crash_escape(slash ? slash + 1 : di.dli_fname, mod, sizeof mod, 1);
                freeze_dump_printf(f, ",\"module\":\"%s\",\"rva\":\"0x%llX\"", mod,
                                   (unsigned long long)(a - uintptr_t(di.dli_fbase)));
            }
        }
        out_char(f, '}');
    }
    out_char(f, ']');
}

void empty_list(FreezeDumpOut* f) {
    if (f) freeze_dump_puts(f, "[]");
}

}  // namespace

extern "C" void freeze_dump_puts(FreezeDumpOut* o, const char* text) {
    if (o && text) out_bytes(o, text, std::strlen(text));
}

// Formats through the shared s_line_buf, so one call adds at most 8191 bytes and longer text is
// cut. Large sections have to be written in several calls.
extern "C" void freeze_dump_printf(FreezeDumpOut* o, const char* format, ...) {
    if (!o) return;
    va_list ap;
    va_start(ap, format);
    const size_t n = Kelvane::vformat_safe(s_line_buf, sizeof s_line_buf, format, ap);
    va_end(ap);
    out_bytes(o, s_line_buf, n < sizeof s_line_buf ? n : sizeof s_line_buf - 1);
}

extern "C" int freeze_dump_busy(void) { return s_dump_in_progress.load() ? 1 : 0; }

extern "C" void freeze_dump_prepare_stack_walk(void) {
    if (!s_walk_signal) {
        struct sigaction sa{};
        sa.sa_handler = walk_handler;
        sigemptyset(&sa.sa_mask);
        // SA_RESTART lets restartable system calls on the emulation thread carry on after a walk
        // instead of failing with EINTR.
        sa.sa_flags = SA_RESTART;
        const int sig = SIGRTMIN + 4;
        // The number is kept only if the install worked, so a failure leaves walks disabled and a
        // later call tries again.
        if (sigaction(sig, &sa, nullptr) == 0) s_walk_signal = sig;
    }
    // The first backtrace loads the unwinder; never let that happen in the handler.
    void* warm[4];
    backtrace(warm, 4);
}

// 0 selects the default gap of 2 ms.
extern "C" void freeze_dump_set_sample_gap_for_test(uint32_t ms) { s_sample_gap_ms.store(ms ? ms : 2); }

// Walks the emulation thread and writes the result as one array. A walk that could not be made
// still yields [], so the caller's JSON stays well formed.
extern "C" void freeze_dump_main_stack_json(FreezeDumpOut* f) {
    if (!f) return;
    static void* frames[k_max_frames];
    const int n = walk_main_thread(frames);
    write_walk(f, frames, n);
}

// Builds the dump's file name, for example psx_freeze_dump_x_1700000000_3.json for backend "x".
// Answers 0 when the name does not fit in the smaller of size and 128 bytes; the caller must not
// use buf then.
extern "C" int freeze_dump_format_path(char* buf, size_t size, const char* backend, long long wall, uint32_t number) {
    if (!buf || size == 0) return 0;
    const size_t cap = size < 128 ? size : 128;
    const size_t n = Kelvane::format_safe(buf, cap, "psx_freeze_dump_%s_%lld_%u.json", backend ? backend : "", wall, number);
    return n > 0 && n < cap;
}

// This and the following writers take the same arguments as the frame history writer so that one
// table can call them all. They ignore the limit and write an empty array.
extern "C" void debug_server_freeze_dump_wtrace_all_json(FreezeDumpOut* f, uint32_t) { empty_list(f); }
extern "C" void debug_server_freeze_dump_wtrace_json(FreezeDumpOut* f, uint32_t) { empty_list(f); }
extern "C" void debug_server_freeze_dump_sio_pc_json(FreezeDumpOut* f, uint32_t) { empty_list(f); }
extern "C" void debug_server_freeze_dump_thread_trace_json(FreezeDumpOut* f, uint32_t) { empty_list(f); }
extern "C" void debug_server_freeze_dump_restore_trace_json(FreezeDumpOut* f, uint32_t) { empty_list(f); }
extern "C" void debug_server_freeze_dump_fn_entry_json(FreezeDumpOut* f, uint32_t) { empty_list(f); }
// The modified-RAM block log is not kept in this system.
extern "C" void debug_server_freeze_dump_dirty_block_json(FreezeDumpOut* f, uint32_t) { empty_list(f); }

// Writes the newest records, oldest first, at most limit of them. With a count of 10 and a limit
// of 4 it visits frames 6 to 9.
extern "C" void debug_server_freeze_dump_frame_history_json(FreezeDumpOut* f, uint32_t limit) {
    if (!f) return;
    const auto* history = static_cast<const DebugFrameRecord*>(debug_ring_peek(DEBUG_RING_FRAME_HISTORY));
    const uint64_t count = g_debug_rec.history_count;
    if (!history || limit == 0 || count == 0) {
        empty_list(f);
        return;
    }
    uint64_t from = count > limit ? count - limit : 0;
    // Frames more than one ring length back share their slot with a newer frame, so the start is
    // raised to the oldest one that can still be there.
    const uint64_t floor = count > DEBUG_FRAME_HISTORY ? count - DEBUG_FRAME_HISTORY : 0;
    if (from < floor) from = floor;
    out_char(f, '[');
    bool first = true;
    for (uint64_t i = from; i < count; ++i) {
        const DebugFrameRecord& r = history[i % DEBUG_FRAME_HISTORY];
        // The slot holds some other frame, so it is left out rather than reported under the wrong
        // number. The first flag, not the index, decides the comma for this reason.
        if (r.frame != uint32_t(i)) continue;
        // One byte longer than the field, since last_func may fill its array without a terminator.
        char name[sizeof r.last_func + 1];
        std::memcpy(name, r.last_func, sizeof r.last_func);
        name[sizeof r.last_func] = '\0';
        char last[96];
        crash_escape(name, last, sizeof last, 1);
        freeze_dump_printf(f,
                     "%s\n{\"frame\":%u,\"verify\":%d,\"sr\":\"0x%08X\",\"cause\":\"0x%08X\",\"epc\":\"0x%08X\","
                     "\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"pad\":\"0x%04X\",\"sio_stat\":\"0x%04X\","
                     "\"sio_ctrl\":\"0x%04X\",\"dispatch_count\":%u,\"total_dispatches\":%llu,"
                     "\"disp\":{\"x\":%u,\"y\":%u,\"w\":%u,\"h\":%u,\"off\":%u},\"last_func\":\"%s\"}",
                     first ? "" : ",", r.frame, r.verify, r.sr, r.cause, r.epc, r.i_stat, r.i_mask, r.pad_buttons,
                     r.sio_stat, r.sio_ctrl, r.dispatch_count, (unsigned long long)r.total_dispatches, r.disp_x,
                     r.disp_y, r.disp_w, r.disp_h, r.display_off, last);
        first = false;
    }
    out_char(f, ']');
}

// Writes one complete dump: claim the flag, open a temporary file, write header, rings, tails and
// stacks, then sync, close and rename. Answers 1 once the file has its final name, and 0 if
// another dump is running or any file step failed.
extern "C" int freeze_dump_write(uint64_t wall, uint64_t frame, uint64_t cycles, uint64_t reentry_blocks,
                                 uint32_t current_func, uint32_t last_store_pc, uint32_t i_stat, uint32_t i_mask,
                                 uint32_t in_exception, uint64_t total_checks, uint32_t dispatch_count,
                                 uint64_t exception_entries, uint32_t sio_stat, uint32_t sio_ctrl,
                                 uint32_t sio_card_active, uint32_t mc_max_state, uint64_t tx_writes) {
    uint32_t idle = 0;
    if (!s_dump_in_progress.compare_exchange_strong(idle, 1)) return 0;
    // Taken before the file is opened, so a failed dump uses up its number and the files on disk
    // may skip some.
    const uint32_t number = s_dump_sequence.fetch_add(1);
    // Written under a temporary name of this thread's own and renamed when
    // whole, as every file the program writes: a reader never sees half a
    // dump, and a name planted in the folder is never written through.
    char path[128], tmp[192];
    FreezeDumpOut out{-1, 0, false};
    FreezeDumpOut* f = &out;
    if (freeze_dump_format_path(path, sizeof path, g_backend, (long long)wall, number) &&
        Kelvane::format_safe(tmp, sizeof tmp, "%s.%ld.%ld.tmp", path, long(getpid()), long(syscall(SYS_gettid))) <
            sizeof tmp)
        out.fd = ::open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    // Also reached when either name did not fit, as fd is still -1 then. The flag has to be
    // released here or no later dump could start.
    if (out.fd < 0) {
        s_dump_in_progress.store(0);
        return 0;
    }
    // Read once, so the kind, its name and the choice of stack walks below agree even if the
    // global changes during the dump.
    const uint32_t kind = g_last_wedge_kind;
    char backend[80];
    crash_escape(g_backend, backend, sizeof backend, 0);
    freeze_dump_printf(
        f,
        "{\n  \"backend\": \"%s\",\n  \"wall_clock_epoch\": %llu,\n  \"frame_count\": %llu,\n  \"psx_cycle_count\": %llu,\n"
        "  \"current_func\": \"0x%08X\",\n  \"last_store_pc\": \"0x%08X\",\n  \"total_checks\": %llu,\n"
        "  \"dispatch_count\": %u,\n  \"in_exception\": %u,\n  \"exception_entries\": %llu,\n"
        "  \"exception_reentry_blocks\": %llu,\n  \"sio_stat\": \"0x%04X\",\n  \"sio_ctrl\": \"0x%04X\",\n"
        "  \"sio_card_active\": %u,\n  \"i_stat\": \"0x%08X\",\n  \"i_mask\": \"0x%08X\",\n  \"mc_max_state\": %u,\n"
        "  \"tx_writes\": %llu,\n",
        backend, (unsigned long long)wall, (unsigned long long)frame, (unsigned long long)cycles, current_func,
        last_store_pc, (unsigned long long)total_checks, dispatch_count, in_exception,
        (unsigned long long)exception_entries, (unsigned long long)reentry_blocks, sio_stat & 0xFFFFu,
        sio_ctrl & 0xFFFFu, sio_card_active, i_stat, i_mask, mc_max_state, (unsigned long long)tx_writes);
    freeze_dump_printf(
        f,
        "  \"dirty_ram_blocks\": %llu,\n  \"dirty_ram_insns\": %llu,\n  \"dirty_pump_max_gap_insns\": %llu,\n"
        "  \"dirty_pump_count\": %llu,\n  \"tcp_send_stall_ms\": %llu,\n  \"tcp_clients_dropped\": %llu,\n"
        "  \"bail_first\": %llu,\n  \"bail_resolved\": %llu,\n  \"bail_flattened\": %llu,\n  \"bail_anomaly\": %llu,\n"
        "  \"present_slow_count\": 0,\n  \"present_vsync_disabled\": 0,\n  \"wedge_kind\": %u,\n"
        "  \"wedge_kind_name\": \"%s\",\n"
        "  \"caps\": {\"wtrace_all\":262144,\"wtrace\":65536,\"frames\":3600,\"sio_pc\":65536,\"thread\":65536,"
        "\"restore\":65536,\"fn_entry\":65536,\"dirty_block\":262144},\n",
        (unsigned long long)__atomic_load_n(&g_dirty_ram_blocks_run, __ATOMIC_RELAXED),
        (unsigned long long)__atomic_load_n(&g_dirty_ram_insns_run, __ATOMIC_RELAXED),
        (unsigned long long)__atomic_load_n(&g_dirty_pump_max_gap_insns, __ATOMIC_RELAXED),
        (unsigned long long)__atomic_load_n(&g_dirty_pump_count, __ATOMIC_RELAXED),
        (unsigned long long)debug_server_get_tcp_stall_ms(), (unsigned long long)debug_server_get_tcp_drops(),
        (unsigned long long)__atomic_load_n(&g_psx_bail_first, __ATOMIC_RELAXED),
        (unsigned long long)__atomic_load_n(&g_psx_bail_resolved, __ATOMIC_RELAXED),
        (unsigned long long)__atomic_load_n(&g_psx_bail_flattened, __ATOMIC_RELAXED),
        (unsigned long long)__atomic_load_n(&g_psx_bail_anomaly, __ATOMIC_RELAXED), kind,
        freeze_wedge_kind_name(kind));

    freeze_dump_puts(f, "  \"heartbeat_ring\": [");
    // Static to keep the ring off the calling thread's stack; the dump flag guards it like the
    // other buffers.
    static FreezeHeartbeatSample ring[FREEZE_RING];
    const uint32_t n = freeze_heartbeat_ring_copy(ring, FREEZE_RING);
    char entry[768];
    for (uint32_t i = 0; i < n; ++i) {
        freeze_format_ring_entry(entry, sizeof entry, &ring[i]);
        freeze_dump_printf(f, "%s\n    %s", i ? "," : "", entry);
    }
    freeze_dump_puts(f, "\n  ],\n");

    struct Tail {
        const char* key;
        void (*write)(FreezeDumpOut*, uint32_t);
        uint32_t limit;
    };
    // The limits repeat the numbers in the caps object written above; change both together.
    static const Tail k_tails[] = {
        {"wtrace_all", debug_server_freeze_dump_wtrace_all_json, 262144},
        {"wtrace", debug_server_freeze_dump_wtrace_json, 65536},
        {"frame_history", debug_server_freeze_dump_frame_history_json, 3600},
        {"sio_pc_trace", debug_server_freeze_dump_sio_pc_json, 65536},
        {"thread_trace", debug_server_freeze_dump_thread_trace_json, 65536},
        {"restore_trace", debug_server_freeze_dump_restore_trace_json, 65536},
        {"fn_entry", debug_server_freeze_dump_fn_entry_json, 65536},
        {"dirty_block", debug_server_freeze_dump_dirty_block_json, 262144},
    };
    // Each section ends in a comma, which is valid because main_stack follows the last one.
    for (const Tail& t : k_tails) {
        freeze_dump_printf(f, "  \"%s\": ", t.key);
        t.write(f, t.limit);
        freeze_dump_puts(f, ",\n");
    }

    // When the emulation thread writes the dump itself, it cannot be signalled and waited for, so
    // both stack fields become empty arrays.
    const bool on_main = g_freeze_main_tid.load() == long(syscall(SYS_gettid));
    freeze_dump_puts(f, "  \"main_stack\": ");
    // A hard wedge gets this single walk; the kinds tested below get a series instead.
    if (kind == FREEZE_WEDGE_HARD && !on_main) freeze_dump_main_stack_json(f);
    else freeze_dump_puts(f, "[]");
    freeze_dump_puts(f, ",\n  \"main_stack_samples\": [");
    if ((kind == FREEZE_WEDGE_REENTRY || kind == FREEZE_WEDGE_SLOW || kind == FREEZE_WEDGE_SPIN) && !on_main) {
        // Eight walks with seven gaps, about 14 ms of pauses at the default, show whether the
        // thread is moving or circling in the same code.
        for (int i = 0; i < 8; ++i) {
            if (i) {
                freeze_dump_puts(f, ",\n    ");
                sleep_ms(long(s_sample_gap_ms.load()));
            }
            freeze_dump_main_stack_json(f);
        }
    }
    freeze_dump_puts(f, "]");
    // The fragment supplies its own keys; the comma and closing brace come from the line that
    // prints it.
    hb_format_cpu_scratchpad(s_cpu_frag, sizeof s_cpu_frag);
    freeze_dump_printf(f, "\n,\n%s\n}\n", s_cpu_frag);
    // Pushes out the last partial buffer; its errors must be in failed before the result is
    // judged.
    out_flush(f);
    // Synced before the rename, so the final name is not given to data that the system could not
    // store.
    const bool bad = out.failed || ::fsync(out.fd) != 0;
    const bool closed = ::close(out.fd) == 0;
    int ok = 1;
    // Any failure removes the temporary file and leaves nothing under the final name.
    if (bad || !closed || ::rename(tmp, path) != 0) {
        ::unlink(tmp);
        ok = 0;
    }
    // Released last, when the static buffers are no longer in use.
    s_dump_in_progress.store(0);
    return ok;
}
