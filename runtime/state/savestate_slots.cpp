// Save-state slots: twelve per game, disc, mod set and BIOS; each a state file
// with a thumbnail and an HD-texture residency file beside it. Requests only
// queue; savestate_poll does the work at a guest safe point. The poll runs on
// the guest path and a load leaves it by a long jump, so it is written in C
// style: no object with a destructor lives in its frames.
#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/host/file_write.h"
#include "runtime/ext/mod_hooks.h"
#include "runtime/host/text_util.h"
#include "runtime/core/dispatch/scheduler.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/include/cpu_state.h"
#include "runtime/state/netplay.h"
#include "runtime/cdrom/hash.h"
#include "runtime/state/savestate.h"
#include "runtime/state/savestate_owner.h"
#include "runtime/host/file_open.h"

// Turns save and load requests into slot files and back. The request functions check that save
// states are allowed and then record the slot in s_req; savestate_poll later runs the save first
// and the load after it. File names are built from s_cfg at each use, so the configuration must be
// set before a request, and a change of it affects requests still queued. Saves go under the
// program's own name, while reads may fall back to the old name. Outcomes stay in s_req and
// s_reason for the status functions and are reported to the front end.
uint32_t g_psx_savestate_pending = 0;

namespace {

// Room for a path with its terminator. slot_name refuses a path of 600 characters or more instead
// of cutting it, since a cut name could lose the slot number or the extension and point at another
// file.
constexpr size_t k_max_path = 600;
// How long run_save keeps a save waiting for a resume PC, in milliseconds of now_ms.
constexpr double k_defer_ms = 2000.0;

// Everything that names a slot file or is checked against one. savestate_configure and the
// savestate_set_ functions each fill their own part, and savestate_power_on_reset leaves all of it
// in place.
struct SlotConfig {
    bool configured;
    char root[512];
    char bios_token[32];
    // The folder of the slot files: the root itself or its BIOS subfolder. When empty, slot_name
    // leaves out the slash and the files land in the working directory.
    char dir[512];
    // The builtin_bios_checksum given to savestate_configure. legacy_migration compares it with
    // the third header word of an old state file; 0 matches none.
    uint32_t openbios_wordsum;
    uint32_t bios_checksum;
    uint32_t entry_pc;
    // Empty or, for disc 2, "_disc2".
    char disc_token[16];
    // Empty or "_mods_" and 64 hex digits: 70 characters and the terminator, which fit in 72.
    char content_token[72];
    // While 0, slot_name fails for every slot, so nothing is read or written, and scope_allows
    // refuses new requests.
    int content_scope_valid;
    int title_blocked;
    char owner[80];        // the program the run's slots belong to; empty: any
    // At most 8 letters, a dash and 16 digits, 25 characters in all.
    char owner_token[40];  // the owner as slot names carry it; empty: none
};
SlotConfig s_cfg = {false, "", "", "", 0, 0, 0, "", "", 1, 0, "", ""};

// The queued work and the outcome of the last. A save and a load can be queued at the same time,
// but only one of each; a slot of -1 means none.
struct Requests {
    int save_pending;
    int load_pending;
    // A malloc'd copy owned by this record. While it is set, run_load reads it instead of a slot's
    // file.
    uint8_t* load_blob;
    size_t load_blob_len;
    // The slot whose wait save_defer_t0 is timing, or -1. It lets run_save tell the first poll of
    // a wait from later ones, so the start time is taken once.
    int save_defer_slot;
    double save_defer_t0;
    // Latches: each stays set until its savestate_take_ function reads it, a new request of its
    // kind clears it, or power-on reset does.
    bool save_failed, load_failed, load_completed;
    uint32_t last_save_pc;
    // Goes up by one when a queued request finishes, well or badly, so a watcher can tell a new
    // result from the old one. Refused and cancelled requests do not count.
    uint32_t generation;
    int last_ok;
    bool last_load;
    int last_slot;
    uint32_t polls;
    // Points at a string literal, so it is never freed. The JSON status shows it only while
    // something is queued.
    const char* wait;
};
// The slot fields start at -1 because 0 is a real slot and would read as a queued request.
const Requests k_requests_power_on = {-1, -1, nullptr, 0, -1, 0, false, false, false, 0, 0, 0, false, -1, 0, ""};
Requests s_req = k_requests_power_on;

// The last request's refusal or failure as the error stream showed it; empty
// while it went well or is still queued.
char s_reason[384];

// One "savestate: ..." line on the error stream, kept as the reason.
[[gnu::format(printf, 1, 2)]] void say(const char* format, ...) {
    // A message longer than the buffer is cut to 383 characters. The arguments must not point into
    // s_reason, which is being overwritten while they are read.
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(s_reason, sizeof s_reason, format, ap);
    va_end(ap);
    std::fprintf(stderr, "savestate: %s\n", s_reason);
}

// Null selects the boot-state clock. A test can put its own here to run through the two-second
// wait without waiting.
double (*s_clock)(void) = nullptr;
double now_ms(void) { return s_clock ? s_clock() : boot_state_mono_ms(); }

using Kelvane::copy_text;

// Creates missing parent folders too. An error is dropped here; it shows later, when a write into
// the folder fails.
void ensure_dir(const char* path) {
    if (!path || !*path) return;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path), ec);
}

// The path of a slot's file: "state_<entry>[_<game>]<disc><mods>_slotNN.<ext>".
// The game part tells apart programs that enter at one address; the names of
// earlier builds had none (with_game false, or a run that knows no game).
int slot_name(int slot, const char* ext, bool with_game, char* buf, size_t size) {
    // The result is emptied before the checks, so a failed call leaves no old path behind. For
    // entry 0x80010000, owner token "exe-0123456789abcdef", disc 2 and slot 3 the file name is
    // "state_80010000_exe-0123456789abcdef_disc2_slot03.pst". Without an owner token, with_game
    // makes no difference.
    if (buf && size) buf[0] = '\0';
    if (slot < 0 || slot >= SAVESTATE_SLOTS || !s_cfg.configured || !s_cfg.content_scope_valid || !buf) return 0;
    const bool game = with_game && s_cfg.owner_token[0];
    char path[k_max_path + 64];
    const int n = std::snprintf(path, sizeof path, "%s%sstate_%08X%s%s%s%s_slot%02d.%s", s_cfg.dir,
                                s_cfg.dir[0] ? "/" : "", s_cfg.entry_pc, game ? "_" : "", game ? s_cfg.owner_token : "",
                                s_cfg.disc_token, s_cfg.content_token, slot, ext);
    // snprintf returns the length the whole path needs, so this catches a path that did not fit as
    // well as one too long for the caller's buffer.
    if (n < 0 || size_t(n) >= k_max_path || size_t(n) >= size) return 0;
    std::memcpy(buf, path, size_t(n) + 1);
    return 1;
}

// Where this run writes a slot's files: under its own game's name.
int slot_file_ours(int slot, const char* ext, char* buf, size_t size) { return slot_name(slot, ext, true, buf, size); }

// A slot's files left half-written by a process that was stopped before its
// rename; a live writer's are its own.
void sweep_slot_temporaries(int slot) {
    static constexpr const char* k_exts[] = {"pst", "thumb", "hdres", "owner"};
    for (const char* ext : k_exts) {
        char path[k_max_path];
        // Both names are swept because a slot can be read under either. With no owner token the
        // two paths are the same and the second round only repeats the first.
        for (bool game : {true, false})
            if (slot_name(slot, ext, game, path, sizeof path)) psx::atomic_write_sweep(path);
    }
}

// A slot's file of any game, disc or mod set: "state_" and one of the four extensions.
bool slot_file_name(const std::string& name) {
    // A search from the back limited to position 0 can match only at the start, so this is a
    // prefix test.
    if (name.rfind("state_", 0) != 0) return false;
    for (const char* ext : {".pst", ".thumb", ".hdres", ".owner"}) {
        const size_t n = std::strlen(ext);
        if (name.size() > n && name.compare(name.size() - n, n, ext) == 0) return true;
    }
    return false;
}

// Temporaries of slots that may never be saved again, left by writers that
// were stopped before their rename, go when the folder is first used.
void sweep_folder_temporaries(void) { psx::atomic_write_sweep_folder(s_cfg.dir, slot_file_name); }

// The picture ends with the size and CRC-32 of the state it was taken with;
// a picture of earlier builds has no such tail and is paired by time.
constexpr uint32_t k_thumb_pair_magic = 0x52494150u;  // "PAIR"
// Three header words of 4 bytes (magic, width, height), then 4 bytes for each pixel.
constexpr size_t k_thumb_pixels_bytes = 12 + 4 * size_t(SAVESTATE_THUMB_W) * SAVESTATE_THUMB_H;
// Four words of 4 bytes: the tail's magic, the CRC, and the low and high halves of the size.
constexpr size_t k_thumb_pair_bytes = 16;

// Ties a picture to one exact state file. savestate_capture_thumb stores it and
// savestate_read_thumb computes it again to compare.
struct StateMark {
    uint64_t size = 0;
    uint32_t crc = 0;
};

// The mark of the state file as it is on disk; false when it cannot be read.
bool state_mark(const char* state, StateMark* out) {
    // Reads the file in 64 KiB pieces, so a large state needs no buffer of its own size. The CRC
    // starts as all ones and is inverted at the end. An empty file counts as unreadable, which
    // keeps a picture from being paired with nothing.
    std::FILE* f = psx::open_input_file(state);
    if (!f) return false;
    uint8_t buf[1 << 16];
    uint32_t crc = 0xFFFFFFFFu;
    uint64_t size = 0;
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) {
        crc = crc32_update(crc, buf, n);
        size += n;
    }
    // fread returns 0 both at the end and on an error, so the stream must be asked which it was
    // before it is closed. A partly read file would give a wrong mark.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    out->size = size;
    out->crc = ~crc;
    return ok && size > 0;
}

// Earlier builds' rule: the picture has the state's time, or was written
// just after it.
bool thumb_time_is_the_slots(const char* state, const char* thumb) {
    // With the state written at 10.0 s, a picture from 10.0 s or 11.9 s passes, while one from 9.9
    // s or 12.0 s does not: older pictures belong to a replaced state, and the two-second limit is
    // exclusive.
    struct stat s, t;
    if (stat(state, &s) != 0 || stat(thumb, &t) != 0) return false;
    const int64_t slot_ns = int64_t(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec;
    const int64_t thumb_ns = int64_t(t.st_mtim.tv_sec) * 1000000000 + t.st_mtim.tv_nsec;
    return thumb_ns == slot_ns || (thumb_ns > slot_ns && thumb_ns - slot_ns < 2000000000);
}

// -1 stands for a missing file and for anything that is not a regular file. Callers test for more
// than 0, so an empty file counts as no state.
long file_size(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return long(st.st_size);
}

// Reads a whole file of min..max bytes into a malloc'd buffer.
int read_whole(const char* path, size_t min, size_t max, uint8_t** out, size_t* out_len) {
    *out = nullptr;
    *out_len = 0;
    // On success the buffer is the caller's to free; on failure the caller gets null and 0 and has
    // nothing to release.
    std::FILE* f = psx::open_input_file(path);
    if (!f) return 0;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < 0 || size_t(size) < min || size_t(size) > max || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return 0;
    }
    // Asks for at least one byte, because malloc(0) may return null and an empty file would then
    // look like a failed allocation.
    auto* buf = static_cast<uint8_t*>(std::malloc(size_t(size) ? size_t(size) : 1));
    const bool ok = buf && std::fread(buf, 1, size_t(size), f) == size_t(size);
    std::fclose(f);
    if (!ok) {
        std::free(buf);
        return 0;
    }
    *out = buf;
    *out_len = size_t(size);
    return 1;
}

// The program an owner file names, its line end cut; 0 when there is none.
int read_owner_file(const char* path, char* out, size_t size) {
    out[0] = '\0';
    uint8_t* buf = nullptr;
    size_t len = 0;
    // An owner fills at most 79 characters, so with its line end the file is at most 80 bytes. A
    // longer or empty file is treated as no record at all.
    if (!read_whole(path, 1, sizeof s_cfg.owner, &buf, &len)) return 0;
    while (len && (buf[len - 1] == '\n' || buf[len - 1] == '\r')) --len;
    // Leaves room for the terminator when the caller's buffer is smaller than the name.
    const size_t n = len < size ? len : size - 1;
    std::memcpy(out, buf, n);
    out[n] = '\0';
    std::free(buf);
    return 1;
}

// A state under the name of earlier builds that this run may take as its
// slot: this game's, or of no recorded game (as those builds allowed). Never
// while the game's own name holds a state.
bool slot_reads_old_name(int slot) {
    // Without an owner token both names are the same, so there is no old name to fall back to.
    if (!s_cfg.owner_token[0]) return false;
    char ours[k_max_path], old[k_max_path], owner[k_max_path];
    if (!slot_name(slot, "pst", true, ours, sizeof ours) || file_size(ours) > 0) return false;
    if (!slot_name(slot, "pst", false, old, sizeof old) || file_size(old) <= 0) return false;
    if (!slot_name(slot, "owner", false, owner, sizeof owner)) return false;
    char saved[sizeof s_cfg.owner];
    // A missing record is accepted, and a record naming this owner is accepted; only a record
    // naming another program keeps the old file from being used.
    return !read_owner_file(owner, saved, sizeof saved) || std::strcmp(saved, s_cfg.owner) == 0;
}

// Where a slot's files are read: the game's own name, or the name of earlier
// builds while that holds the game's only state of the slot.
int slot_file(int slot, const char* ext, char* buf, size_t size) {
    // The choice rests on the state and the old owner file, whatever extension is asked for, so
    // the state, picture, residency and owner are read under one and the same name. Once a state
    // exists under the program's own name, reads switch to it.
    return slot_name(slot, ext, !slot_reads_old_name(slot), buf, size);
}

// After this game saved a slot under its own name, its state under the old
// name is the one replaced; a state of no recorded game may be another's and stays.
void drop_replaced_old_name(int slot) {
    // Deletes only with proof: the old name must have an owner file that names this run's program.
    // The caller must already have the new state on disk, because the old one is removed here for
    // good.
    if (!s_cfg.owner_token[0] || !s_cfg.owner[0]) return;
    char owner[k_max_path], saved[sizeof s_cfg.owner];
    if (!slot_name(slot, "owner", false, owner, sizeof owner) || !read_owner_file(owner, saved, sizeof saved) ||
        std::strcmp(saved, s_cfg.owner) != 0)
        return;
    for (const char* ext : {"pst", "thumb", "hdres"}) {
        char path[k_max_path];
        if (slot_name(slot, ext, false, path, sizeof path)) std::remove(path);
    }
    // The owner file goes last because it is the proof the deletion rests on. If the process stops
    // halfway, the next save still finds it and removes the rest.
    std::remove(owner);
}

// Drops all queued work and latches a failure for each kind that was waiting, so code polling the
// savestate_take_ functions is not left waiting. It sends no notice to the front end and does not
// raise the generation.
void cancel_requests(void) {
    if (s_req.save_pending >= 0 || s_req.save_defer_slot >= 0) s_req.save_failed = true;
    if (s_req.load_pending >= 0) s_req.load_failed = true;
    s_req.save_pending = -1;
    s_req.load_pending = -1;
    s_req.save_defer_slot = -1;
    s_req.last_save_pc = 0;
    g_psx_savestate_pending = 0;
    std::free(s_req.load_blob);
    s_req.load_blob = nullptr;
    s_req.load_blob_len = 0;
}

// For op, 0 is a save and 1 a load. The text is kept as the reason and also shown by the front
// end.
void refuse(int op, int slot, const char* text) {
    say("%s", text);
    psx_frontend_on_savestate_refused(op, slot, text);
}

// The first check of a save or load request: the verified content, the game mode and
// the netplay mode must all allow save states; 0 (after the refusal is shown) when not.
int scope_allows(int op, int slot) {
    // This is tested when a request is made, not again at the poll. That is why
    // savestate_set_content_scope and savestate_set_title_blocked cancel queued requests when they
    // change what is allowed.
    if (!s_cfg.content_scope_valid || s_cfg.title_blocked || !psx_mod_netplay_savestates_supported()) {
        refuse(op, slot,
               !s_cfg.content_scope_valid ? "Save states require a verified content plan"
               : s_cfg.title_blocked      ? "Save states are unavailable in this game mode"
                                          : "Save states are unavailable in this netplay mode");
        return 0;
    }
    return 1;
}

// The owner recorded at `path` against this run's; 1 with the refusal text
// when they differ. Slots saved before owners were recorded, and runs
// without one, pass.
int owner_mismatch_at(const char* path, int slot, char* text, size_t size) {
    if (!s_cfg.owner[0]) return 0;
    char saved[sizeof s_cfg.owner];
    if (!read_owner_file(path, saved, sizeof saved) || std::strcmp(saved, s_cfg.owner) == 0) return 0;
    // "kind" and the first 12 digits of each identity.
    auto brief = [](const char* id, char* out, size_t n) {
        // For example, "disc:0123456789abcdef" is shortened to "disc 0123456789ab"; an identity
        // without a colon is shown whole.
        const char* colon = std::strchr(id, ':');
        if (!colon) std::snprintf(out, n, "%s", id);
        else std::snprintf(out, n, "%.*s %.12s", int(colon - id), id, colon + 1);
    };
    char held[sizeof s_cfg.owner + 2], ours[sizeof s_cfg.owner + 2];
    brief(saved, held, sizeof held);
    brief(s_cfg.owner, ours, sizeof ours);
    std::snprintf(text, size, "slot %d was saved by another program: it holds %s, this run is %s", slot, held, ours);
    return 1;
}

// Checks the record of the file a load would read, which may be under the old name. run_save
// checks the program's own name instead, because that is the file it would replace.
int owner_mismatch(int slot, char* text, size_t size) {
    char path[k_max_path];
    return slot_file(slot, "owner", path, sizeof path) ? owner_mismatch_at(path, slot, text, size) : 0;
}

void write_owner(int slot) {
    char path[k_max_path];
    if (!slot_file_ours(slot, "owner", path, sizeof path)) return;
    // A run without an owner has just replaced the state, so a record left from before would name
    // the wrong program.
    if (!s_cfg.owner[0]) {
        std::remove(path);
        return;
    }
    // 79 characters, the line end and the terminator make 81, so the line is never cut.
    char line[sizeof s_cfg.owner + 1];
    const int n = std::snprintf(line, sizeof line, "%s\n", s_cfg.owner);
    if (!psx::atomic_write_file(path, line, size_t(n))) std::remove(path);
}

// Only records the request; the file is written at a later poll. A second request before that poll
// replaces the first, so the last slot asked for wins. A slot out of range returns 0 without a
// message.
int request_save_inner(int slot) {
    s_reason[0] = '\0';
    if (!scope_allows(0, slot)) return 0;
    if (!s_cfg.configured) {
        say("not configured");
        psx_frontend_on_savestate_refused(0, slot, "Save states are not available yet");
        return 0;
    }
    if (slot < 0 || slot >= SAVESTATE_SLOTS) return 0;
    s_req.save_failed = false;
    s_req.last_save_pc = 0;
    // Forgets any wait in progress. Otherwise a new request for the same slot would inherit the
    // old start time and could fail at once instead of getting its full two seconds.
    s_req.save_defer_slot = -1;
    s_req.save_pending = slot;
    s_req.polls = 0;
    s_req.wait = "boundary";
    g_psx_savestate_pending = 1;
    s_req.last_load = false;
    s_req.last_slot = slot;
    return 1;
}

int request_load_inner(int slot) {
    s_reason[0] = '\0';
    if (!scope_allows(1, slot)) return 0;
    if (!s_cfg.configured) {
        say("not configured");
        psx_frontend_on_savestate_refused(1, slot, "Save states are not available yet");
        return 0;
    }
    if (slot < 0 || slot >= SAVESTATE_SLOTS) return 0;
    char foreign[256];
    // The owner is compared here, before anything is queued, and run_load does not repeat it. A
    // new way to queue a load from a slot has to make this check too.
    if (owner_mismatch(slot, foreign, sizeof foreign)) {
        refuse(1, slot, foreign);
        return 0;
    }
    // A load ends by handing the restored PC to psx_scheduler_resume_at, so it is refused up front
    // in a run without that scheduler.
    if (!psx_hle_scheduler_enabled()) {
        say("load requires the HLE scheduler (default); PSX_HLE_SCHEDULER=0 run cannot load states.");
        psx_frontend_on_savestate_refused(1, slot, "Cannot load: this run uses the legacy thread scheduler");
        return 0;
    }
    s_req.load_failed = false;
    s_req.load_completed = false;
    s_req.load_pending = slot;
    s_req.polls = 0;
    s_req.wait = "boundary";
    g_psx_savestate_pending = 1;
    s_req.last_load = true;
    s_req.last_slot = slot;
    return 1;
}

// 1 means refused. The plain request functions ask this first; the _protocol functions, which
// netplay's synced path needs, do not.
int netplay_refusal(void) {
    if (!psx_netplay_active()) return 0;
    say("%s", psx_netplay_is_host() ? "during netplay use host Shift+F / F (synced path)"
                                    : "netplay guest cannot save/load (host-only)");
    return 1;
}

// The common end of saves and failed loads. A load that succeeds takes the same steps itself in
// run_load, because its notice has to come after psx_frontend_on_savestate_loaded.
void finish(bool load, int slot, int ok) {
    s_req.last_ok = ok;
    s_req.last_load = load;
    s_req.last_slot = slot;
    s_req.generation++;
    psx_frontend_on_savestate_notify(load ? 1 : 0, slot, ok);
}

void save_residency(int slot) {
    char path[k_max_path];
    if (!slot_file_ours(slot, "hdres", path, sizeof path)) return;
    uint8_t* blob = nullptr;
    size_t len = 0;
    // When there is nothing to store, the old file is removed: it describes the textures of the
    // replaced state and would be applied when the new one is loaded. The free covers a buffer
    // returned with length 0.
    if (!gpu_hd_textures_residency_save(&blob, &len) || !blob || !len) {
        std::free(blob);
        std::remove(path);
        return;
    }
    if (!psx::atomic_write_file(path, blob, len)) std::remove(path);
    std::free(blob);
}

void fail_deferred_save(int slot, uint32_t hint, const CPUState* cpu, int safe, int site, bool quiet) {
    s_req.save_pending = -1;
    s_req.save_defer_slot = -1;
    s_req.last_save_pc = 0;
    s_req.save_failed = true;
    // A load may still be queued behind the failed save, so the flag is worked out again rather
    // than cleared.
    g_psx_savestate_pending = s_req.load_pending >= 0 ? 1 : 0;
    if (!quiet)
        say("SAVE FAILED slot %d — no safe resume PC (hint=0x%08X cpu=0x%08X compiled=0x%08X "
            "last=0x%08X sticky=0x%08X ra=0x%08X safe=%d site=%d)",
                     slot, hint, cpu ? cpu->pc : 0, psx_compiled_irq_resume_pc(), psx_last_irq_check_pc(),
                     psx_netplay_rb_sticky_bb_pc(), cpu ? cpu->gpr[31] : 0, safe, site);
    finish(false, slot, 0);
}

// 1 when the queued save is done or failed; 0 while it waits for a resume PC.
int run_save(CPUState* cpu, uint32_t hint) {
    const int slot = s_req.save_pending;
    const int site = psx_irq_resume_context_snapshot_site();
    // Possible resume addresses in order of preference; the first acceptable one is taken. Entries
    // that do not apply are 0, which savestate_pc_acceptable rejects. The snapshot's PC counts
    // only when a site was recorded.
    const uint32_t candidates[] = {
        site ? psx_irq_resume_context_snapshot_pc() : 0u,
        hint,
        cpu ? cpu->pc : 0u,
        psx_compiled_irq_resume_pc(),
        psx_last_irq_check_pc(),
        psx_netplay_rb_sticky_bb_pc(),
        cpu ? cpu->gpr[31] : 0u,
    };
    uint32_t pc = 0;
    for (uint32_t c : candidates)
        if (savestate_pc_acceptable(c)) {
            pc = c;
            break;
        }
    // Only the chosen address is asked about. If the snapshot does not vouch for it, the save
    // waits for a later poll rather than trying the next candidate.
    const int safe = pc ? psx_irq_resume_context_snapshot_safe_at(pc) : 0;
    // Without a hint, the CPU's own PC must agree with the choice. The mask drops the top three
    // address bits, so 0x80012340 and 0xA0012340, two views of the same memory on this CPU,
    // compare as equal.
    const bool go = pc && safe &&
                    (hint != 0 || (cpu && cpu->pc != 0 && (cpu->pc & 0x1FFFFFFFu) == (pc & 0x1FFFFFFFu)));
    if (!go) {
        // True only at the first poll of a wait, so the clock starts once and the line is printed
        // once rather than at every poll.
        if (s_req.save_defer_slot != slot) {
            s_req.save_defer_slot = slot;
            s_req.save_defer_t0 = now_ms();
            std::fprintf(stderr,
                         "savestate: deferring slot %d — no safe resume PC (hint=0x%08X cpu=0x%08X compiled=0x%08X "
                         "last=0x%08X sticky=0x%08X ra=0x%08X safe=%d site=%d)\n",
                         slot, hint, cpu ? cpu->pc : 0, psx_compiled_irq_resume_pc(), psx_last_irq_check_pc(),
                         psx_netplay_rb_sticky_bb_pc(), cpu ? cpu->gpr[31] : 0, safe, site);
        }
        // With a start at 1000 ms, a poll at 2999 ms still waits and one at 3000 ms fails the
        // save. Time is looked at only when a poll arrives.
        if (now_ms() - s_req.save_defer_t0 < k_defer_ms) return 0;
        fail_deferred_save(slot, hint, cpu, safe, site, false);
        return 1;
    }
    s_req.save_pending = -1;
    s_req.save_defer_slot = -1;
    // The save leaves the queue before any file is touched, so whatever happens below it is not
    // tried twice. A waiting load keeps the flag up.
    g_psx_savestate_pending = s_req.load_pending >= 0 ? 1 : 0;
    if (hint == 0) std::fprintf(stderr, "savestate: slot %d resume_pc was 0 — using fallback pc=0x%08X\n", slot, pc);
    char path[k_max_path], owner[k_max_path];
    if (!cpu || !slot_file_ours(slot, "pst", path, sizeof path) || !slot_file_ours(slot, "owner", owner, sizeof owner)) {
        fail_deferred_save(slot, hint, cpu, safe, site, true);
        return 1;
    }
    // Two games whose names share the 16 digits still never replace each other's state.
    char foreign[256];
    if (owner_mismatch_at(owner, slot, foreign, sizeof foreign)) {
        s_req.last_save_pc = 0;
        s_req.save_failed = true;
        say("SAVE FAILED slot %d: %s", slot, foreign);
        finish(false, slot, 0);
        return 1;
    }
    // The chosen PC goes into a copy, because the running guest must carry on with its own
    // registers unchanged.
    CPUState copy = *cpu;
    copy.pc = pc;
    sweep_slot_temporaries(slot);
    // The state goes first and its picture, marked with the state's size and
    // CRC, after it: a stop between leaves a picture that names another
    // state, which the browser shows as no picture.
    const int ok = boot_state_save(&copy, s_cfg.bios_checksum, s_cfg.entry_pc, path);
    if (ok) {
        s_req.last_save_pc = pc;
        s_req.save_failed = false;
        // The picture reads the finished state file back to compute its mark, so it can only
        // follow the save. The files under the old name are dropped last, when the new set has
        // been written.
        savestate_capture_thumb(slot);
        save_residency(slot);
        write_owner(slot);
        drop_replaced_old_name(slot);
    } else {
        s_req.last_save_pc = 0;
        s_req.save_failed = true;
    }
    if (ok)
        std::fprintf(stderr, "savestate: SAVED slot %d @ pc=0x%08X -> %s\n", slot, pc, path);
    else
        say("SAVE FAILED slot %d @ pc=0x%08X -> %s (%s)", slot, pc, path, boot_state_last_error());
    finish(false, slot, ok);
    return 1;
}

void run_load(CPUState* cpu) {
    const int slot = s_req.load_pending;
    // Taken off the queue first because a load that succeeds does not return here. A request left
    // in place would run again at the next poll.
    s_req.load_pending = -1;
    g_psx_savestate_pending = s_req.save_pending >= 0 ? 1 : 0;
    const double t0 = now_ms();
    uint8_t* blob = s_req.load_blob;
    const size_t blob_len = s_req.load_blob_len;
    // Ownership moves to this function, so a reset or a new blob request cannot free the buffer
    // while it is in use.
    s_req.load_blob = nullptr;
    s_req.load_blob_len = 0;
    const char* suffix = blob ? " [blob]" : "";
    if (!blob) sweep_slot_temporaries(slot);

    uint8_t* backup = nullptr;
    size_t backup_len = 0;
    // Whether the loaded PC can be resumed is known only after the load has overwritten the
    // machine, so a snapshot of the running one is taken beforehand to go back to.
    if (cpu) boot_state_save_buffer_raw(cpu, s_cfg.bios_checksum, s_cfg.entry_pc, &backup, &backup_len);
    CPUState before = {};
    if (cpu) before = *cpu;

    int ok = 0;
    if (!cpu) {
        say("LOAD FAILED slot %d (no CPU record)", slot);
    } else if (blob) {
        ok = boot_state_load_buffer(blob, blob_len, s_cfg.bios_checksum, s_cfg.entry_pc, cpu);
        if (!ok) say("LOAD FAILED blob (%zu bytes, entry=%08X)", blob_len, s_cfg.entry_pc);
    } else {
        char path[k_max_path];
        if (!slot_file(slot, "pst", path, sizeof path)) {
            say("LOAD FAILED slot %d (no path)", slot);
        } else {
            ok = boot_state_load(path, s_cfg.bios_checksum, s_cfg.entry_pc, cpu);
            if (!ok) {
                say("LOAD FAILED slot %d %s", slot, path);
                // The reader's own words say why (no file, another BIOS, a short file).
                const size_t n = std::strlen(s_reason);
                const char* why = boot_state_last_error();
                if (why && std::strncmp(why, "missing ", 8) == 0)
                    std::snprintf(s_reason + n, sizeof s_reason - n, ": the slot holds no saved state");
                else if (why && *why)
                    std::snprintf(s_reason + n, sizeof s_reason - n, ": %s", why);
            }
        }
    }
    // Both buffers are freed before the resume at the end, which leaves this frame without
    // returning to it.
    std::free(blob);
    if (ok && !savestate_pc_acceptable(cpu->pc)) {
        say("LOAD FAILED slot %d — resume pc=0x%08X (null/undispatchable)%s", slot, cpu->pc, suffix);
        // Puts the guest back where it was. The saved CPU record is copied over last, so it has
        // the final word over the registers the snapshot restored.
        if (backup) boot_state_load_buffer(backup, backup_len, s_cfg.bios_checksum, s_cfg.entry_pc, cpu);
        *cpu = before;
        g_boot_state_cpu_timing_restored = 0;
        ok = 0;
    }
    std::free(backup);
    if (!ok) {
        s_req.load_failed = true;
        finish(true, slot, 0);
        return;
    }
    const double t_resync = now_ms();
    // The cycle and interrupt resyncs come before the front end is told and before the guest runs
    // on from the restored state.
    psx_cycles_resync_after_restore(cpu);
    interrupts_resync_after_restore();
    // No CD-ROM catch-up boost: shortened drive waits would make the resumed
    // run differ from the one that never stopped.
    s_req.load_completed = true;
    // The same bookkeeping as finish, done before the front end hears of the load so that a status
    // query from there already sees the result.
    s_req.last_ok = 1;
    s_req.last_load = true;
    s_req.last_slot = slot;
    s_req.generation++;
    psx_frontend_on_savestate_loaded();
    // The suffix stands in for the blob pointer, which has been freed by now. A blob has no slot
    // files beside it, so there is no residency file to read.
    if (!suffix[0]) savestate_read_hd_residency(slot);
    const double t_end = now_ms();
    std::fprintf(stderr,
                 "savestate: LOADED slot %d -> resuming pc=0x%08X (boot=%.1f frontend=%.1f poll_total=%.1f ms)%s\n",
                 slot, cpu->pc, t_resync - t0, t_end - t_resync, t_end - t0, suffix);
    psx_frontend_on_savestate_notify(1, slot, 1);
    // Nothing placed after this call would run on a good load; the log line and the notice have to
    // come before it.
    psx_scheduler_resume_at(cpu->pc);
}

bool legacy_name(const std::string& name) {
    // state_ + 1..8 hex digits + _slot + 2 digits + .pst
    if (name.rfind("state_", 0) != 0) return false;
    // Starts after the 6 characters of "state_". "state_80010000_slot03.pst" passes, while a name
    // with a disc, mod or owner part fails at the "_slot" test and is left where it is.
    size_t i = 6, hex = 0;
    while (i < name.size() && std::isxdigit(static_cast<unsigned char>(name[i]))) ++i, ++hex;
    if (hex < 1 || hex > 8) return false;
    if (name.compare(i, 5, "_slot") != 0) return false;
    i += 5;
    if (i + 2 > name.size() || !std::isdigit(static_cast<unsigned char>(name[i])) ||
        !std::isdigit(static_cast<unsigned char>(name[i + 1])))
        return false;
    return name.substr(i + 2) == ".pst";
}

void legacy_migration(void) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path root(s_cfg.root);
    // The marker makes this a one-time job for the root folder, whichever BIOS is configured
    // later.
    if (fs::exists(root / ".pst_bios_isolated", ec)) return;
    ensure_dir(s_cfg.root);
    int moved = 0, skipped = 0;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string name = it->path().filename().string();
        if (!legacy_name(name)) continue;
        uint8_t head[12] = {};
        std::FILE* f = psx::open_input_file(it->path().c_str());
        const size_t got = f ? std::fread(head, 1, sizeof head, f) : 0;
        if (f) std::fclose(f);
        // Reads a 32-bit header value stored low byte first, whatever the host's own byte order.
        auto le = [&](int at) {
            return uint32_t(head[at]) | uint32_t(head[at + 1]) << 8 | uint32_t(head[at + 2]) << 16 |
                   uint32_t(head[at + 3]) << 24;
        };
        // All 12 header bytes are needed. A short or unreadable file, or any mismatch here, sends
        // the state to the "scph1001" folder instead.
        const bool openbios = got == 12 && le(0) == BOOT_STATE_MAGIC && le(4) >= BOOT_STATE_VERSION_MIN &&
                              le(4) <= BOOT_STATE_VERSION && s_cfg.openbios_wordsum && le(8) == s_cfg.openbios_wordsum;
        const fs::path sub = root / (openbios ? "openbios" : "scph1001");
        ensure_dir(sub.c_str());
        std::error_code move_ec;
        // A state already in the subfolder is never overwritten; the one in the root stays there
        // and counts as skipped.
        if (fs::exists(sub / name, move_ec)) {
            ++skipped;
            continue;
        }
        fs::rename(it->path(), sub / name, move_ec);
        if (move_ec) ++skipped;
        else ++moved;
    }
    char marker[128];
    const int n = std::snprintf(marker, sizeof marker, "kelvane-pst-bios-isolated-v1\nmoved=%d\nskipped=%d\n", moved, skipped);
    // Written even when nothing was moved, so later starts do not scan the root again. A state
    // that was skipped is therefore not retried.
    psx::atomic_write_file(root / ".pst_bios_isolated", marker, size_t(n));
    if (moved > 0 || skipped > 0)
        std::fprintf(stderr, "kelvane: savestate BIOS isolate — migrated %d legacy .pst (skipped %d) under %s\n", moved,
                     skipped, s_cfg.root);
}

// "_disc" and a digit: the disc part of a name ("_disc-" starts a disc's identity).
bool has_disc_token(const std::string& name) {
    // Looks at every "_disc", not just the first: in
    // "state_80010000_disc-0123456789abcdef_disc2_slot00.pst" the first belongs to the owner and
    // the second is the disc part.
    for (size_t at = name.find("_disc"); at != std::string::npos; at = name.find("_disc", at + 1))
        if (at + 5 < name.size() && std::isdigit(static_cast<unsigned char>(name[at + 5]))) return true;
    return false;
}

// Only counts and reports; no file is renamed or moved. Runs without a disc token have nothing to
// report.
void per_disc_notice(void) {
    if (!s_cfg.disc_token[0] || !s_cfg.dir[0]) return;
    namespace fs = std::filesystem;
    std::error_code ec;
    int count = 0;
    for (fs::directory_iterator it(fs::path(s_cfg.dir), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Ten characters are the prefix and the extension together, so the two cannot overlap and
        // the subtraction below cannot go under zero.
        if (name.rfind("state_", 0) == 0 && name.size() >= 10 && name.compare(name.size() - 4, 4, ".pst") == 0 &&
            !has_disc_token(name))
            ++count;
    }
    if (count > 0)
        std::fprintf(stderr,
                     "kelvane: %d savestate(s) in %s predate per-disc naming and are not listed; nothing in them says "
                     "which disc they were taken on, so rename with the disc token to use one.\n",
                     count, s_cfg.dir);
}

// The owner as a file name carries it: "<kind>-" and 16 hex digits, the
// start of the digest an "exe:" or "disc:" identity holds, else of a digest
// of what follows the colon (a game's id may hold any character).
void owner_token(const char* identity, char* out, size_t size) {
    // For example, "game:abc" has no ready digest, so the SHA-256 of "abc" is taken and its first
    // 16 digits give "game-ba7816bf8f01cfea". An empty identity gives an empty token, and slot
    // names then have no owner part.
    out[0] = '\0';
    if (!identity[0]) return;
    const char* colon = std::strchr(identity, ':');
    const char* rest = colon ? colon + 1 : identity;
    // The kind becomes part of a file name, so only 1 to 8 lowercase letters are taken over;
    // anything else becomes "id".
    char kind[9] = "id";
    if (colon && colon > identity && size_t(colon - identity) < sizeof kind) {
        bool plain = true;
        for (const char* p = identity; p < colon; ++p) plain = plain && *p >= 'a' && *p <= 'z';
        if (plain) std::snprintf(kind, sizeof kind, "%.*s", int(colon - identity), identity);
    }
    char hex[17];
    // Only exactly 64 lowercase hex digits are used as they stand. Uppercase digits or another
    // length are hashed like any other text.
    bool digest = std::strlen(rest) == 64;
    for (const char* p = rest; digest && *p; ++p) digest = (*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f');
    if (digest) {
        std::memcpy(hex, rest, 16);
    } else {
        uint8_t sum[32];
        psx_sha256_compute(rest, std::strlen(rest), sum);
        // Each round writes two digits and a terminator that the next round overwrites; the eighth
        // ends at hex[16], the last byte of the array.
        for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02x", sum[i]);
    }
    hex[16] = '\0';
    std::snprintf(out, size, "%s-%s", kind, hex);
}

}  // namespace

// ---- configuration -------------------------------------------------------------------

extern "C" void savestate_configure(const char* root, uint32_t bios_checksum, uint32_t entry_pc, const char* bios_token,
                                    uint32_t builtin_bios_checksum) {
    // Sets the checks, the folder and the BIOS part only. The disc, content and owner settings are
    // left alone, so they can be set before or after this call.
    s_cfg.bios_checksum = bios_checksum;
    s_cfg.entry_pc = entry_pc;
    s_cfg.configured = true;
    copy_text(s_cfg.root, sizeof s_cfg.root, root);
    // Trailing separators are cut so that the joined path has just one, but a root of "/" alone is
    // kept.
    size_t n = std::strlen(s_cfg.root);
    while (n > 1 && (s_cfg.root[n - 1] == '/' || s_cfg.root[n - 1] == '\\')) s_cfg.root[--n] = '\0';
    if (!s_cfg.root[0]) {
        s_cfg.dir[0] = '\0';
        sweep_folder_temporaries();
        return;
    }
    // Without a BIOS token the slots live in the root itself, and no old states are sorted into
    // subfolders.
    if (!bios_token || !*bios_token) {
        s_cfg.bios_token[0] = '\0';
        copy_text(s_cfg.dir, sizeof s_cfg.dir, s_cfg.root);
        ensure_dir(s_cfg.dir);
        sweep_folder_temporaries();
        return;
    }
    copy_text(s_cfg.bios_token, sizeof s_cfg.bios_token, bios_token);
    // Must be set before the migration, which uses it to decide the subfolder of each old state.
    s_cfg.openbios_wordsum = builtin_bios_checksum;
    legacy_migration();
    char dir[sizeof s_cfg.root + sizeof s_cfg.bios_token + 1];
    std::snprintf(dir, sizeof dir, "%s/%s", s_cfg.root, s_cfg.bios_token);
    // A joined path over 511 characters would be cut to the name of some other folder, so the root
    // is used instead.
    copy_text(s_cfg.dir, sizeof s_cfg.dir, std::strlen(dir) > 511 ? s_cfg.root : dir);
    ensure_dir(s_cfg.dir);
    sweep_folder_temporaries();
    per_disc_notice();
}

// Any number below 1 clears the disc part. The new names apply from the next path that is built.
extern "C" void savestate_set_disc_scope(int disc) {
    if (disc >= 1) std::snprintf(s_cfg.disc_token, sizeof s_cfg.disc_token, "_disc%d", disc);
    else s_cfg.disc_token[0] = '\0';
}

// Null or an empty digest means no mod part and is valid. Anything but 64 lowercase hex digits
// returns 0 and blocks slot files and requests until a valid scope is set.
extern "C" int savestate_set_content_scope(const char* digest) {
    char token[sizeof s_cfg.content_token] = "";
    int valid = 1;
    if (digest && *digest) {
        bool ok = std::strlen(digest) == 64;
        for (const char* p = digest; ok && *p; ++p) ok = (*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f');
        if (ok) std::snprintf(token, sizeof token, "_mods_%s", digest);
        else valid = 0;
    }
    const bool changed = valid != s_cfg.content_scope_valid || std::strcmp(token, s_cfg.content_token) != 0;
    s_cfg.content_scope_valid = valid;
    std::memcpy(s_cfg.content_token, token, sizeof token);
    // Paths are built at the poll, so a request queued under the old scope would otherwise read or
    // write a slot of the new one.
    if (changed) cancel_requests();
    return valid;
}

extern "C" void savestate_set_owner(const char* identity) {
    copy_text(s_cfg.owner, sizeof s_cfg.owner, identity ? identity : "");
    // The token is derived from the stored owner rather than the argument, so the file names and
    // the recorded owner come from the same text.
    owner_token(s_cfg.owner, s_cfg.owner_token, sizeof s_cfg.owner_token);
}

extern "C" void savestate_set_title_blocked(int flag) {
    s_cfg.title_blocked = flag ? 1 : 0;
    // Requests already accepted are dropped too, because the poll does not look at this flag.
    if (flag) cancel_requests();
}

extern "C" int savestate_title_blocked(void) { return s_cfg.title_blocked; }
extern "C" const char* savestate_dir(void) { return s_cfg.dir; }
extern "C" const char* savestate_root_dir(void) { return s_cfg.root; }
extern "C" const char* savestate_bios_token(void) { return s_cfg.bios_token; }
extern "C" uint32_t savestate_openbios_wordsum(void) { return s_cfg.openbios_wordsum; }
extern "C" void savestate_get_integrity(uint32_t* out_checksum, uint32_t* out_entry) {
    if (out_checksum) *out_checksum = s_cfg.bios_checksum;
    if (out_entry) *out_entry = s_cfg.entry_pc;
}

// ---- slot files ------------------------------------------------------------------------

extern "C" int savestate_slot_path(int slot, char* buf, size_t size) { return slot_file(slot, "pst", buf, size); }

extern "C" int savestate_slot_exists(int slot) {
    char path[k_max_path];
    return slot_file(slot, "pst", path, sizeof path) && file_size(path) > 0 ? 1 : 0;
}

extern "C" int savestate_slot_mtime(int slot, time_t* out_time) {
    char path[k_max_path];
    struct stat st;
    if (!slot_file(slot, "pst", path, sizeof path) || stat(path, &st) != 0 || st.st_size <= 0) return 0;
    if (out_time) *out_time = st.st_mtime;
    return 1;
}

// Returns the raw bytes without checking that they suit this run. The caller frees the buffer.
extern "C" int savestate_read_slot(int slot, uint8_t** out_buf, size_t* out_len) {
    char path[k_max_path];
    if (!out_buf || !out_len || !slot_file(slot, "pst", path, sizeof path)) return 0;
    return read_whole(path, 1, SAVESTATE_MAX_SLOT_BYTES, out_buf, out_len);
}

// Stores the bytes under the program's own name and touches no other slot file. An older picture
// that carries a mark of different bytes is then rejected by savestate_read_thumb.
extern "C" int savestate_write_slot(int slot, const uint8_t* data, size_t len) {
    char path[k_max_path];
    if (!slot_file_ours(slot, "pst", path, sizeof path)) {
        std::fprintf(stderr, "savestate: write_slot=%d failed (not configured / bad slot) dir='%s' configured=%d\n", slot,
                     s_cfg.dir, s_cfg.configured ? 1 : 0);
        return 0;
    }
    ensure_dir(s_cfg.dir);
    std::string err;
    if (!psx::atomic_write_file(path, data, len, &err)) {
        std::fprintf(stderr, "savestate: write_slot fwrite('%s') %zu/%zu failed: %s\n", path, size_t(0), len, err.c_str());
        return 0;
    }
    return 1;
}

// The reason is a short word for a missing configuration or file, the state reader's text for a
// bad state, or the sentence from the owner check. The owner is looked at only once the state
// itself has passed.
extern "C" int savestate_slot_compatible(int slot, char* reason, size_t size) {
    if (reason && size) reason[0] = '\0';
    if (!s_cfg.configured) {
        if (reason) copy_text(reason, size, "not_configured");
        return 0;
    }
    uint8_t* buf = nullptr;
    size_t len = 0;
    if (!savestate_read_slot(slot, &buf, &len)) {
        if (reason) copy_text(reason, size, "missing");
        return 0;
    }
    int ok = boot_state_check_buffer(buf, len, s_cfg.bios_checksum, s_cfg.entry_pc, reason, size);
    std::free(buf);
    char foreign[256];
    if (ok && owner_mismatch(slot, foreign, sizeof foreign)) {
        if (reason) copy_text(reason, size, foreign);
        ok = 0;
    }
    return ok;
}

// Call it after the state is on disk: the mark is computed from that file, and without a readable
// state no picture is written. The picture shows the display at the time of this call.
extern "C" int savestate_capture_thumb(int slot) {
    char path[k_max_path], state[k_max_path];
    StateMark mark;
    if (!slot_file_ours(slot, "thumb", path, sizeof path) || !slot_file_ours(slot, "pst", state, sizeof state) ||
        !state_mark(state, &mark))
        return 0;
    auto* file = static_cast<uint8_t*>(std::malloc(k_thumb_pixels_bytes + k_thumb_pair_bytes));
    if (!file) return 0;
    // Stores the low byte first, so the file reads the same on any host.
    auto put = [](uint8_t* p, uint32_t v) {
        for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
    };
    put(file, SAVESTATE_THUMB_MAGIC);
    put(file + 4, SAVESTATE_THUMB_W);
    put(file + 8, SAVESTATE_THUMB_H);
    const size_t pixels = size_t(SAVESTATE_THUMB_W) * SAVESTATE_THUMB_H;
    std::vector<uint32_t> picture(pixels);
    gpu_display_sample(picture.data(), int(SAVESTATE_THUMB_W), int(SAVESTATE_THUMB_H), 0xFF000000u);
    for (size_t i = 0; i < pixels; ++i) put(file + 12 + 4 * i, picture[i]);
    uint8_t* tail = file + k_thumb_pixels_bytes;
    put(tail, k_thumb_pair_magic);
    put(tail + 4, mark.crc);
    put(tail + 8, uint32_t(mark.size));
    put(tail + 12, uint32_t(mark.size >> 32));
    const bool ok = psx::atomic_write_file(path, file, k_thumb_pixels_bytes + k_thumb_pair_bytes);
    std::free(file);
    return ok ? 1 : 0;
}

// Fills the pixels only when the picture belongs to the state now in the slot; on any failure they
// are left untouched. Pairing by mark reads the whole state file again, so this is not a cheap
// call.
extern "C" int savestate_read_thumb(int slot, uint32_t* pixels, int width, int height) {
    char path[k_max_path];
    char state[k_max_path];
    if (!pixels || width != int(SAVESTATE_THUMB_W) || height != int(SAVESTATE_THUMB_H) ||
        !slot_file(slot, "thumb", path, sizeof path) || !slot_file(slot, "pst", state, sizeof state))
        return 0;
    const size_t count = size_t(SAVESTATE_THUMB_W) * SAVESTATE_THUMB_H;
    uint8_t* buf = nullptr;
    size_t len = 0;
    // Only two lengths are valid: without the tail, paired by time, and with the 16-byte tail,
    // paired by mark. A length in between gets through here and is rejected below.
    if (!read_whole(path, k_thumb_pixels_bytes, k_thumb_pixels_bytes + k_thumb_pair_bytes, &buf, &len)) return 0;
    auto le = [&](size_t at) {
        return uint32_t(buf[at]) | uint32_t(buf[at + 1]) << 8 | uint32_t(buf[at + 2]) << 16 | uint32_t(buf[at + 3]) << 24;
    };
    bool ok = le(0) == SAVESTATE_THUMB_MAGIC && le(4) == SAVESTATE_THUMB_W && le(8) == SAVESTATE_THUMB_H;
    if (ok && len == k_thumb_pixels_bytes) {
        ok = thumb_time_is_the_slots(state, path);
    } else if (ok && len == k_thumb_pixels_bytes + k_thumb_pair_bytes) {
        const size_t tail = k_thumb_pixels_bytes;
        StateMark mark;
        // The tail's magic is tested first, so a file with a bad tail is turned down without
        // reading the whole state.
        ok = le(tail) == k_thumb_pair_magic && state_mark(state, &mark) && le(tail + 4) == mark.crc &&
             (uint64_t(le(tail + 8)) | uint64_t(le(tail + 12)) << 32) == mark.size;
    } else {
        ok = false;
    }
    if (ok)
        for (size_t i = 0; i < count; ++i) pixels[i] = le(12 + 4 * i);
    std::free(buf);
    return ok ? 1 : 0;
}

// Missing or rejected residency data does not fail the load; by this point in run_load the machine
// has already been restored.
extern "C" void savestate_read_hd_residency(int slot) {
    char path[k_max_path];
    if (!slot_file(slot, "hdres", path, sizeof path)) return;
    uint8_t* buf = nullptr;
    size_t len = 0;
    if (!read_whole(path, 1, SAVESTATE_MAX_BLOB_BYTES, &buf, &len)) return;
    if (!gpu_hd_textures_residency_load(buf, len))
        std::fprintf(stderr,
                     "savestate: slot %d HD texture residency not restored (different pack or VRAM); replacements "
                     "resume on new uploads\n",
                     slot);
    std::free(buf);
}

// ---- requests ---------------------------------------------------------------------------

extern "C" int savestate_pc_acceptable(uint32_t pc) {
    // Instructions are 4 bytes and aligned, so an address such as 0x80010002 is refused. The three
    // fixed addresses are refused even if they could be dispatched.
    if (pc == 0 || (pc & 3) || pc == 0x80000000u || pc == 0x80000080u || pc == 0xBFC00180u) return 0;
    return psx_is_dispatchable(pc) ? 1 : 0;
}

extern "C" int savestate_request_save(int slot) { return netplay_refusal() ? 0 : request_save_inner(slot); }
extern "C" int savestate_request_load(int slot) { return netplay_refusal() ? 0 : request_load_inner(slot); }
extern "C" int savestate_request_save_protocol(int slot) { return request_save_inner(slot); }

extern "C" int savestate_request_load_protocol(int slot) {
    // A blob still queued would be loaded in place of the slot's file, so it is dropped before the
    // slot is queued.
    std::free(s_req.load_blob);
    s_req.load_blob = nullptr;
    s_req.load_blob_len = 0;
    return request_load_inner(slot);
}

extern "C" int savestate_request_load_blob_protocol(const uint8_t* data, size_t size) {
    // No slot is involved, so a refusal is reported with slot -1.
    if (!scope_allows(1, -1)) return 0;
    if (!s_cfg.configured) {
        std::fprintf(stderr, "savestate: load_blob — not configured\n");
        return 0;
    }
    if (!data || size == 0 || size > SAVESTATE_MAX_BLOB_BYTES) return 0;
    if (!psx_hle_scheduler_enabled()) {
        std::fprintf(stderr, "savestate: load_blob requires the HLE scheduler\n");
        return 0;
    }
    // The data is copied, so the caller may release its own buffer at once. The copy is made
    // before the older blob is freed, so a failed allocation leaves that one queued.
    auto* copy = static_cast<uint8_t*>(std::malloc(size));
    if (!copy) {
        std::fprintf(stderr, "savestate: load_blob malloc(%zu) failed\n", size);
        return 0;
    }
    std::memcpy(copy, data, size);
    std::free(s_req.load_blob);
    s_req.load_blob = copy;
    s_req.load_blob_len = size;
    s_req.load_failed = false;
    s_req.load_completed = false;
    // Here 0 only marks the load as queued; the data comes from the blob, and the result is
    // reported as slot 0.
    s_req.load_pending = 0;
    g_psx_savestate_pending = 1;
    return 1;
}

extern "C" void savestate_poll(CPUState* cpu, uint32_t hint) {
    if (s_req.save_pending < 0 && s_req.load_pending < 0) return;
    s_req.polls++;
    // Nothing runs while a mod function entry is active. The requests stay queued and the next
    // poll tries again.
    if (psx_mod_function_entry_active()) {
        s_req.wait = "mod_callback";
        return;
    }
    s_req.wait = "resume_pc";
    // With a save and a load of one slot both queued, the load reads the state just written. A
    // save still waiting for its resume PC holds the load back too, for up to the two-second
    // limit.
    if (s_req.save_pending >= 0 && !run_save(cpu, hint)) return;
    if (s_req.load_pending >= 0) run_load(cpu);
}

extern "C" int savestate_pending(void) { return g_psx_savestate_pending ? 1 : 0; }

// Reading clears the latch, so each completed load is seen once.
extern "C" int savestate_take_load_completed(void) {
    const int v = s_req.load_completed;
    s_req.load_completed = false;
    return v;
}
extern "C" int savestate_take_load_failed(void) {
    const int v = s_req.load_failed;
    s_req.load_failed = false;
    return v;
}
extern "C" int savestate_take_save_failed(void) {
    const int v = s_req.save_failed;
    s_req.save_failed = false;
    return v;
}
extern "C" uint32_t savestate_last_save_pc(void) { return s_req.last_save_pc; }

extern "C" void savestate_get_status(SavestateStatus* out) {
    if (!out) return;
    out->generation = s_req.generation;
    out->pending = int32_t(g_psx_savestate_pending);
    out->last_ok = s_req.last_ok;
    out->last_op = s_req.last_load ? 1 : 0;
    out->last_slot = s_req.last_slot;
}

extern "C" int savestate_status_json(char* buf, size_t size) {
    if (!buf || !size) return 0;
    // Writes bare members without enclosing braces, so the caller can place them inside an object
    // of its own.
    const int n = std::snprintf(buf, size,
                                "\"generation\":%u,\"pending\":%d,\"last_ok\":%d,\"last_op\":\"%s\",\"last_slot\":%d,"
                                "\"polls\":%u,\"wait\":\"%s\"",
                                s_req.generation, g_psx_savestate_pending ? 1 : 0, s_req.last_ok,
                                s_req.last_load ? "load" : "save", s_req.last_slot, s_req.polls,
                                g_psx_savestate_pending ? s_req.wait : "");
    // Text that did not fit is reported as 0 rather than as a cut and broken fragment.
    return n >= 0 && size_t(n) < size ? n : 0;
}

// Points at the one static buffer, so the text changes with the next request or message; copy it
// to keep it.
extern "C" const char* savestate_last_reason(void) { return s_reason; }

extern "C" void savestate_power_on_reset(void) {
    s_reason[0] = '\0';
    // The record below is overwritten as a whole, pointer included, so the blob has to be freed
    // first.
    std::free(s_req.load_blob);
    s_req = k_requests_power_on;
    g_psx_savestate_pending = 0;
}

// Goes further than power-on: the configuration and the clock return to their starting values as
// well.
extern "C" void savestate_unconfigure_for_test(void) {
    savestate_power_on_reset();
    s_cfg = SlotConfig{false, "", "", "", 0, 0, 0, "", "", 1, 0, "", ""};
    s_clock = nullptr;
}

extern "C" void savestate_set_clock_for_test(double (*clock)(void)) { s_clock = clock; }
