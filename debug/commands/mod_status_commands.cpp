// Status of the extension points: the counters and text commands mods
// register, the resident content packs and their event log, the netplay
// interface and the kernel bless. Only mod_cmd acts: it runs a mod's command.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "debug/commands/command_text.h"
#include "debug/commands/loader_handlers.h"
#include "mods/session/mod_guest_memory.h"
#include "mods/session/mod_runtime.h"
#include "runtime/cdrom/pack/resident_pack.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/diag/hooks.h"
#include "runtime/state/netplay.h"

using debug_cmd::ReplyText;
using debug_cmd::send_error;

namespace {

typedef unsigned long long ull;

// Size of the three parallel arrays in handle_mod_counters; counters beyond it are not listed.
constexpr int k_max_counters = 128;
// Length without the terminator, so buffers for a name need one byte more.
constexpr size_t k_counter_name_max = 94;
constexpr int k_mod_name_size = 64;     // 63 characters
constexpr int k_mod_args_size = 1024;   // 1,023 characters
constexpr int k_mod_reply_size = 1024;
// An escape takes two characters. Starting one at 2044 ends the text at 2046, and the terminator
// makes 2047 bytes, which is why the buffer is declared with 3 more than this.
constexpr size_t k_mod_escaped_take = 2044;  // a character is taken while the text holds at most this
// Covers what is wrapped around a report. The opening with the longest id, the packs key and the
// closing brace come to fewer than 40 characters.
constexpr size_t k_reply_slack = 64;

// Tried from the smallest up, with each step four times the one before, so a short report costs a
// small allocation and a long one a few retries. The last entry is the largest report that can be
// sent.
constexpr int32_t k_status_sizes[] = {4096, 16384, 65536, 262144, 1048576, 4194304};
constexpr int32_t k_events_sizes[] = {65536, 262144, 1048576, 4194304, 16777216};
constexpr int32_t k_events_default_count = 4096;

// The handlers call through these pointers, which start at the real services and are changed by
// the test seams below.
ModCountersSnapshotFn s_counters_snapshot = psx_mod_counters_snapshot;
ModRunCommandFn s_run_command = psx_mod_run_command;
ResidentStatusJsonFn s_status_json = psx_resident_status_json;
ResidentEventsJsonFn s_events_json = psx_resident_events_json;

// Counter names come from plug-ins: control characters, quotes and
// backslashes are dropped rather than escaped, and the name is cut.
void clean_counter_name(const char* name, char* out) {
    // Counts kept characters, not scanned ones, so dropped characters do not use up the limit of
    // 94. A null name ends up as an empty string.
    size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name ? name : "");
         *p && n < k_counter_name_max; ++p)
        if (*p >= 32 && *p != '"' && *p != '\\') out[n++] = char(*p);
    out[n] = '\0';
}

// A mod's reply text as a JSON string body: lines joined by \n, other control
// characters dropped; out holds at least 2,047 bytes.
size_t escape_mod_reply(const char* text, char* out) {
    size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p && n <= k_mod_escaped_take;
         ++p) {
        // Backslash and quote would end or alter the JSON string, so they are kept behind a
        // backslash, unlike in counter names, where they are dropped.
        if (*p == '\\' || *p == '"') {
            out[n++] = '\\';
            out[n++] = char(*p);
        } else if (*p == '\n') {
            out[n++] = '\\';
            out[n++] = 'n';
        } else if (*p >= 32) {
            out[n++] = char(*p);
        }
    }
    out[n] = '\0';
    return n;
}

// Calls the report with growing buffers until it fits; the buffer holding it
// (the caller frees it), or null when even the largest is too small or
// cannot be had.
template <typename Report, size_t N>
char* grow_until_fits(const int32_t (&sizes)[N], int32_t* used_size, Report report) {
    for (const int32_t size : sizes) {
        char* text = static_cast<char*>(std::malloc(size_t(size)));
        // A failed allocation ends the search at once, since the remaining sizes are larger still.
        if (!text) return nullptr;
        // The used size is set on success alone, so the caller has to test the returned pointer
        // before relying on it. It is the capacity of the buffer, an upper limit for the text and
        // not its length.
        if (report(text, size)) {
            *used_size = size;
            return text;
        }
        // The next attempt makes the report again from the start in a new buffer; nothing of the
        // cut text is carried over.
        std::free(text);
    }
    return nullptr;
}

}  // namespace

extern "C" void debug_mod_set_source_for_test(ModCountersSnapshotFn snapshot, ModRunCommandFn run) {
    s_counters_snapshot = snapshot ? snapshot : psx_mod_counters_snapshot;
    s_run_command = run ? run : psx_mod_run_command;
}

extern "C" void debug_resident_set_source_for_test(ResidentStatusJsonFn status, ResidentEventsJsonFn events) {
    s_status_json = status ? status : psx_resident_status_json;
    s_events_json = events ? events : psx_resident_events_json;
}

extern "C" void handle_mod_counters(int id, const char*) {
    const char* names[k_max_counters] = {};
    uint64_t counts[k_max_counters] = {}, last_frames[k_max_counters] = {};
    uint64_t overflow = 0;
    const int registered = s_counters_snapshot(names, counts, last_frames, k_max_counters, &overflow);
    // The source may report more counters than the arrays hold: 200 becomes 128 and a negative
    // result becomes 0. The loop below must not use the unclamped number.
    const int n = registered < 0 ? 0 : registered > k_max_counters ? k_max_counters : registered;
    // The 160 is an estimate and not a limit. A 94-character name with two 20-digit numbers takes
    // 169, so a list of such entries can outgrow the text, and the loop checks the room for that
    // reason.
    ReplyText t(size_t(n) * 160 + 256);
    if (!t.ok()) return send_error(id, "alloc failed");
    t.add("{\"id\":%d,\"ok\":true,\"frame\":%llu,\"counters\":[", id, ull(g_frame_count));
    char closing[64];
    // Formatted before the entries so that its length is known while they are added. The overflow
    // count has at most 20 digits, which keeps the closing part well below 64.
    const int closing_len = std::snprintf(closing, sizeof closing, "],\"overflow\":%llu}", ull(overflow));
    for (int i = 0; i < n; ++i) {
        char name[k_counter_name_max + 1];
        clean_counter_name(names[i], name);
        // Remembers where the entry begins, so that one that does not fit can be removed whole.
        const size_t before = t.size();
        // An entry that would leave no room for the closing part ends the list.
        if (!t.add("%s{\"name\":\"%s\",\"count\":%llu,\"last_frame\":%llu}", i ? "," : "", name, ull(counts[i]),
                   ull(last_frames[i])) ||
            t.room() <= size_t(closing_len)) {
            // Cuts back to the end of the previous entry, with the comma gone too, so the closing
            // part still completes valid JSON. The remaining counters are left out.
            t.cut(before);
            break;
        }
    }
    t.add("%s", closing);
    debug_server_send_line(t.text());
}

extern "C" void handle_mod_cmd(int id, const char* line) {
    char name[k_mod_name_size];
    char args[k_mod_args_size];
    if (!json_get_str(line, "name", name, sizeof name)) return send_error(id, "name required");
    // The args key is optional and defaults to an empty string, while a missing name is an error.
    if (!json_get_str(line, "args", args, sizeof args)) args[0] = '\0';
    // A cut name or argument must not run a different command.
    if (debug_request_value_cut()) return;
    char reply[k_mod_reply_size];
    // A command that writes no text leaves this empty string as its reply.
    reply[0] = '\0';
    const int result = s_run_command(name, args, reply, k_mod_reply_size);
    // Just this one value is taken as an unknown name. A command returning -2 is still answered
    // with ok true and its result.
    if (result == -1) return send_error(id, "unknown mod command");
    // Ends the text even if the command filled the whole buffer, because the escape loop runs up
    // to a terminator.
    reply[k_mod_reply_size - 1] = '\0';
    char escaped[k_mod_escaped_take + 3];
    escape_mod_reply(reply, escaped);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"result\":%d,\"reply\":\"%s\"}\n", id, result, escaped);
}

extern "C" void handle_resident_status(int id, const char*) {
    int32_t size = 0;
    char* packs = grow_until_fits(k_status_sizes, &size,
                                  [](char* text, int32_t capacity) { return s_status_json(text, capacity) != 0; });
    if (!packs) return send_error(id, "resident status too large");
    // The size is the capacity that worked, so the report fits whatever its length: a report from
    // the 4096 buffer gets a text of 4160.
    ReplyText t(size_t(size) + k_reply_slack);
    if (!t.ok()) {
        // The report buffer belongs to this handler once grow_until_fits returns it, so the error
        // path has to free it as well.
        std::free(packs);
        return send_error(id, "alloc failed");
    }
    t.add("{\"id\":%d,\"ok\":true,\"packs\":%s}", id, packs);
    std::free(packs);
    debug_server_send_line(t.text());
}

extern "C" void handle_resident_events(int id, const char* line) {
    const int32_t lo = json_get_int(line, "frame_lo", 0);
    const int32_t hi = json_get_int(line, "frame_hi", -1);
    const int32_t count = json_get_int(line, "count", k_events_default_count);
    // Refusing zero and below here keeps the later conversion to uint32_t from turning -1 into a
    // limit of four billion entries.
    if (count <= 0) return send_error(id, "count must be positive");
    // Without bounds the range is 0 to UINT64_MAX. A negative frame_hi means no upper limit,
    // whichever negative number it is.
    const uint64_t lowest = lo < 0 ? 0 : uint64_t(lo);
    const uint64_t highest = hi < 0 ? UINT64_MAX : uint64_t(hi);
    int32_t size = 0;
    // Each retry asks for the same frames and the same count with more space, so growing the
    // buffer does not change the selection.
    char* events = grow_until_fits(k_events_sizes, &size, [&](char* text, int32_t capacity) {
        return s_events_json(text, capacity, lowest, highest, uint32_t(count)) != 0;
    });
    if (!events) return send_error(id, "resident events too large");
    ReplyText t(size_t(size) + k_reply_slack);
    if (!t.ok()) {
        std::free(events);
        return send_error(id, "alloc failed");
    }
    // The report's own object continues the reply after its opening brace.
    const char* body = events[0] == '{' ? events + 1 : events;
    t.add("{\"id\":%d,\"ok\":true,%s", id, body);
    std::free(events);
    debug_server_send_line(t.text());
}

extern "C" void handle_netplay_status(int id, const char*) {
    const int active = psx_netplay_active();
    const int host = psx_netplay_is_host();
    const int rollback = psx_netplay_rollback_mode();
    // The texts start empty so that the reply has valid strings even if a call leaves them
    // untouched.
    char architecture[32] = "";
    uint32_t max_players = 0, players = 0;
    psx_netplay_diag_snapshot(architecture, sizeof architecture, &max_players, &players);
    char stall[64] = "";
    uint32_t tick = 0, remote_lead = 0;
    psx_netplay_admit_wait_info(stall, sizeof stall, &tick, &remote_lead);
    const uint32_t resolved = psx_netplay_resolved_through();
    // The interface has no session, so the desync outputs stay at 0.
    const uint32_t desync_tick = 0;
    const uint64_t local_hash = 0, remote_hash = 0;
    const int desync = psx_netplay_input_desync();
    char arch_text[sizeof architecture * 6], stall_text[sizeof stall * 6];
    debug_json_escape(architecture, arch_text, sizeof arch_text);
    debug_json_escape(stall, stall_text, sizeof stall_text);
    // The remote lead arrives unsigned and is sent signed, so 0xFFFFFFFF reads as -1, a remote
    // side that is behind.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"active\":%d,\"host\":%d,\"rollback\":%d,\"architecture\":\"%s\",\"max_players\":%u,"
        "\"players\":%u,\"tick\":%u,\"resolved_through\":%u,\"stall\":\"%s\",\"remote_lead\":%d,\"desync\":%d,"
        "\"desync_tick\":%u,\"local_hash\":%llu,\"remote_hash\":%llu}",
        id, active, host, rollback, arch_text, max_players, players, tick, resolved, stall_text,
        int32_t(remote_lead), desync, desync_tick, ull(local_hash), ull(remote_hash));
}

extern "C" void handle_kernel_bless(int id, const char*) {
    KernelBlessStats s{};
    psx_kernel_bless_stats(&s);
    // Some keys differ from the fields behind them: entries is bodies, clean is verified_equal and
    // mismatch is verified_different. A client depends on the keys, so renaming a field must leave
    // them alone.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"entries\":%llu,\"clean\":%llu,\"mismatch\":%llu,\"native_hits\":%llu,"
        "\"verifies\":%llu,\"invalidations\":%llu,\"patch_ranges\":%llu,\"patch_skips\":%llu}",
        id, ull(s.bodies), ull(s.verified_equal), ull(s.verified_different), ull(s.native_hits), ull(s.verifies),
        ull(s.invalidations), ull(s.patch_ranges), ull(s.patch_skips));
}
