// The disc tray and its log, the fallback game menu, the CD-ROM controller's
// DMA log, burst and timing records, and the load-time fast-forward switches.
// Disc swaps and menu actions run here, on the emulation thread.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "debug/commands/command_text.h"
#include "debug/commands/loader_handlers.h"
#include "debug/commands/render_handlers.h"
#include "debug/server/debug_host.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/devices/dma/dma.h"

using debug_cmd::bool_text;
using debug_cmd::ReplyText;
using debug_cmd::send_error;

namespace {

// The %llu format needs exactly this type, while uint64_t is unsigned long on some 64-bit
// platforms, hence the casts in the replies below.
typedef unsigned long long ull;

// Upper limit for the window handle_cd_read_log walks, whatever tail asks for.
constexpr uint32_t k_cd_log_capacity = 65536;
constexpr size_t k_tray_log_reply = 12288;
// Holds fifteen paths of the longest size: each takes up to 2,050 bytes with quotes and comma, and
// a sixteenth would pass the end.
constexpr size_t k_disc_select_reply = 32768;
constexpr size_t k_disc_path_size = 2048;  // 2,047 characters of escaped path
// Room kept free for the keys after the disc list. They take at most 62 bytes, even with both
// numbers at their longest.
constexpr size_t k_disc_select_closing = 160;
constexpr size_t k_timing_size = 2048;
constexpr uint32_t k_burst_max = 128;
constexpr int32_t k_burst_default = 32;
constexpr uint32_t k_transition_max = DEBUG_HOST_LOAD_TRANSITIONS;
constexpr int32_t k_transition_default = 128;

// The interrupt overwrite record of the CD-ROM controller. No part of the
// drive keeps it, so it stays zero and the reply keeps its shape.
struct CdOverwrite {
    uint32_t prev_int, new_int, frame;
};
constexpr uint32_t k_cd_overwrite_count = 0;
constexpr CdOverwrite k_cd_overwrite_first = {0, 0, 0}, k_cd_overwrite_last = {0, 0, 0};

// Counts below 2 mean one; above the cap, the cap.
uint32_t clamp_count(int32_t n, uint32_t cap) { return n < 2 ? 1u : uint32_t(n) > cap ? cap : uint32_t(n); }

// Attempts are numbered from 0, so the newest is total - 1. Testing total first keeps that
// subtraction from wrapping when there are none. The answer is 0 both for no attempt and for a
// record that cannot be fetched.
int newest_tray_result() {
    const uint64_t total = debug_host()->tray_attempts();
    DebugHostTrayAttempt e{};
    return total && debug_host()->tray_attempt(total - 1, &e) ? e.result : 0;
}

}  // namespace

extern "C" void handle_cd_read_log(int id, const char* line) {
    const int32_t tail = json_get_int(line, "tail", 256);
    const int32_t lba_lo = json_get_int(line, "lba_lo", -1);
    // The default of -1 becomes 0xFFFFFFFF, which means no upper limit. Comparing as unsigned is
    // sound because entries with a negative lba are dropped before the range test.
    const uint32_t lba_hi = uint32_t(json_get_int(line, "lba_hi", -1));
    const int32_t max_entries = json_get_int(line, "max_entries", 65536);
    const uint32_t total = cd_dma_log_get_total();
    // A negative tail turns into a huge unsigned number and so asks for everything held. The count
    // never exceeds the total, so total - count cannot wrap: a total of 1,000 and a tail of 256
    // walk entries 744 to 999.
    uint32_t count = total < uint32_t(tail) ? total : uint32_t(tail);
    if (count > k_cd_log_capacity) count = k_cd_log_capacity;
    // The reply goes out in pieces, so `count` is sent before any entry is looked at: it is the
    // size of the window, not the number listed.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"count\":%u,\"entries\":[", id, total, count);
    int32_t listed = 0;
    // The walk runs from old to new, so a small max_entries keeps the oldest matches of the window
    // rather than the newest. Zero or less lists nothing.
    for (uint32_t index = total - count; index != total && listed < max_entries; ++index) {
        int32_t lba = -1;
        uint32_t dest = 0, size = 0;
        if (!cd_dma_log_get_entry(index, &lba, &dest, &size) || lba < 0) continue;
        if (lba < lba_lo || uint32_t(lba) > lba_hi) continue;
        debug_server_send_fmt("%s{\"lba\":%d,\"dest\":\"0x%08X\",\"size\":%u}", listed ? "," : "", lba, dest, size);
        ++listed;
    }
    debug_server_send_line("]}");
}

extern "C" void handle_runtime_menu(int id, const char* line) {
    char op[32];
    bool ok = true;
    // With no op, or with "status", nothing is changed and `ok` stays true. An unknown op changes
    // nothing either but answers `ok` false. The reply is built after the action, so it shows the
    // menu and tray as the action left them.
    if (json_get_str(line, "op", op, sizeof op) && std::strcmp(op, "status") != 0) {
        if (!std::strcmp(op, "open")) {
            ok = debug_host()->menu_open();
        } else if (!std::strcmp(op, "close")) {
            // This call and the input call give no result to check, so `ok` stays true for both.
            debug_host()->menu_close();
        } else if (!std::strcmp(op, "select")) {
            ok = debug_host()->menu_select_disc(json_get_int(line, "n", 0));
        } else if (!std::strcmp(op, "insert")) {
            ok = debug_host()->menu_insert();
        } else if (!std::strcmp(op, "input")) {
            debug_host()->menu_input(json_get_int(line, "button", -1), 0);
        } else {
            ok = false;
        }
    }
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":%s,\"open\":%s,\"selected\":%d,\"mounted\":%d,\"tray_events\":%llu,\"last_result\":%d}", id,
        bool_text(ok), bool_text(debug_host()->menu_is_open()), debug_host()->menu_selected_disc(),
        debug_host()->tray_mounted_disc(), ull(debug_host()->tray_attempts()), newest_tray_result());
}

extern "C" void handle_disc_tray_log(int id, const char*) {
    const uint64_t total = debug_host()->tray_attempts();
    const uint64_t held = uint64_t(DEBUG_HOST_TRAY_ATTEMPTS);
    // Only the newest attempts are still held, so the walk starts at total - shown, the oldest of
    // those.
    const uint64_t shown = total < held ? total : held;
    ReplyText t(k_tray_log_reply);
    if (!t.ok()) return send_error(id, "oom");
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"events\":[", id, ull(total));
    for (uint64_t seq = total - shown; seq < total; ++seq) {
        DebugHostTrayAttempt e{};
        // Stopping here, rather than passing over the record, is what makes the comma test below
        // work: the first number of the walk is then the first entry of any list. A version that
        // continued would need a flag, as handle_load_transitions has.
        if (!debug_host()->tray_attempt(seq, &e)) break;
        t.add("%s{\"seq\":%llu,\"cycle\":%llu,\"origin\":\"%s\",\"requested\":%d,\"from\":%d,\"to\":%d,"
              "\"result\":\"%s\",\"rewind_dropped\":%d}",
              seq == total - shown ? "" : ",", ull(e.sequence), ull(e.cycle), e.origin, e.requested, e.before, e.after,
              e.result_name, e.discarded);
    }
    t.add("]}");
    debug_server_send_line(t.text());
}

extern "C" void handle_disc_select(int id, const char* line) {
    // Discs are numbered from 1; 0, also the default, changes nothing and just lists the set.
    const int32_t n = json_get_int(line, "n", 0);
    const int32_t count = cdrom_disc_roster_count();
    if (count <= 0) return send_error(id, "no disc roster registered");
    // The tray checks the number against the set and logs a refusal.
    const bool ok = n == 0 || debug_host()->tray_select(n) != 0;
    // Built after the swap, so `selected`, `has_disc`, `sectors` and `tracks` describe the state
    // that followed it.
    ReplyText t(k_disc_select_reply);
    if (!t.ok()) return send_error(id, "oom");
    t.add("{\"id\":%d,\"ok\":%s,\"count\":%d,\"selected\":%d,\"discs\":[", id, bool_text(ok), count,
          cdrom_disc_selected());
    for (int32_t disc = 1; disc <= count; ++disc) {
        char path[k_disc_path_size];
        debug_abort_detail_escape(cdrom_disc_roster_path(disc), path, sizeof path);
        const size_t before = t.size();
        // A path is taken back out if it fits but leaves less than the closing needs, so the reply
        // ends as valid JSON. `count` still gives the full set, which tells a client that the list
        // was shortened.
        if (!t.add("%s\"%s\"", disc > 1 ? "," : "", path) || t.room() < k_disc_select_closing) {
            t.cut(before);
            break;
        }
    }
    t.add("],\"has_disc\":%s,\"sectors\":%d,\"tracks\":%d}", bool_text(cdrom_has_disc() != 0),
          cdrom_mounted_sector_count(), cdrom_mounted_track_count());
    debug_server_send_line(t.text());
}

extern "C" void handle_cd_reinsert(int id, const char*) {
    const bool ok = debug_host()->tray_reinsert() != 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":%s,\"has_disc\":%s}", id, bool_text(ok), bool_text(cdrom_has_disc() != 0));
}

extern "C" void handle_cdrom_instant_rate(int id, const char* line) {
    const int32_t n = json_get_int(line, "n", 0);
    // Zero, a negative number or no n leaves the rate alone. The reply reads the rate back from
    // the drive instead of repeating n.
    if (n > 0) cdrom_set_instant_rate(n);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"instant_max_per_frame\":%d}\n", id, cdrom_get_instant_rate());
}

extern "C" void handle_cd_overwrite(int id, const char*) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"overwrites\":%u,\"first\":{\"prev_int\":%u,\"new_int\":%u,\"frame\":%u},"
        "\"last\":{\"prev_int\":%u,\"new_int\":%u,\"frame\":%u}}\n",
        id, k_cd_overwrite_count, k_cd_overwrite_first.prev_int, k_cd_overwrite_first.new_int,
        k_cd_overwrite_first.frame, k_cd_overwrite_last.prev_int, k_cd_overwrite_last.new_int,
        k_cd_overwrite_last.frame);
}

extern "C" void handle_cdrom_bursts(int id, const char* line) {
    // The clamp is what keeps the fixed array below from being overrun: 500 becomes 128, 0 becomes
    // 1, and a missing count means 32.
    const uint32_t want = clamp_count(json_get_int(line, "count", k_burst_default), k_burst_max);
    CdromBurstRecord bursts[k_burst_max];
    const uint32_t n = cdrom_get_bursts(bursts, want);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"instant_max_per_frame\":%d,\"bursts\":[", id,
                          cdrom_get_burst_total(), cdrom_get_instant_rate());
    for (uint32_t i = 0; i < n; ++i) {
        const CdromBurstRecord& b = bursts[i];
        // Both end frames belong to the burst, hence the + 1: frames 100 to 104 are 5. `ms` is the
        // plain difference of the two ticks, with no scaling.
        debug_server_send_fmt(
            "%s{\"start_frame\":%d,\"end_frame\":%d,\"frames\":%d,\"ms\":%lld,\"sectors\":%d,\"rate\":%d,\"divisor\":%d}",
            i ? "," : "", b.first_frame, b.last_frame, b.last_frame - b.first_frame + 1,
            (long long)(b.last_tick - b.first_tick), b.sectors, b.rate, b.divisor);
    }
    debug_server_send_line("]}");
}

extern "C" void handle_cdrom_timing(int id, const char* line) {
    // The reset comes before the read, so a request with reset 1 gets the figures from after it.
    // Any other value only reads.
    if (json_get_int(line, "reset", 0) == 1) cdrom_timing_reset();
    char body[k_timing_size];
    // An empty text stands for no figures. The body is spliced in as bare keys after `ok`, and the
    // comma is sent only when there are some, since a trailing one would break the JSON.
    body[0] = '\0';
    cdrom_timing_stats_json(body, int32_t(sizeof body));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true%s%s}\n", id, body[0] ? "," : "", body);
}

extern "C" void handle_turbo_loads(int id, const char* line) {
    // The number goes to the host unchecked, -1 for a missing key included; `enabled` is what the
    // host answers, not what was asked.
    const int32_t n = json_get_int(line, "n", -1);
    const int enabled = debug_host()->turbo_loads(n);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"enabled\":%d,\"load_active\":%d,\"game_started\":%d,\"turbo_frames\":%llu}\n", id,
        enabled, cdrom_load_in_progress(), fntrace_is_game_started(), ull(debug_host()->turbo_load_frames()));
}

extern "C" void handle_turbo_audio_sink(int id, const char* line) {
    const int32_t n = json_get_int(line, "n", -1);
    const int enabled = debug_host()->turbo_audio_sink(n);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"active\":%d,\"discarded_spu_frames\":%llu}\n", id,
                          enabled, debug_host()->turbo_audio_sink_active(),
                          ull(debug_host()->turbo_audio_sink_frames()));
}

extern "C" void handle_load_transitions(int id, const char* line) {
    // A missing count gives 128, lowered to k_transition_max if that is smaller. With 300
    // transitions and a window of 128 the walk covers numbers 172 to 299.
    const uint64_t want = clamp_count(json_get_int(line, "count", k_transition_default), k_transition_max);
    const uint64_t total = debug_host()->load_transition_total();
    const uint64_t shown = total < want ? total : want;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"edges\":[", id, ull(total));
    // Needed because a record that cannot be fetched is passed over: the first entry written may
    // not be the first number of the walk, so the number cannot decide the comma.
    bool first = true;
    for (uint64_t seq = total - shown; seq < total; ++seq) {
        DebugHostLoadTransition e{};
        if (!debug_host()->load_transition_get(seq, &e)) continue;
        debug_server_send_fmt(
            "%s{\"seq\":%llu,\"frame\":%u,\"host_ms\":%u,\"read\":%u,\"load\":%u,\"turbo\":%u,\"load_run\":%u}",
            first ? "" : ",", ull(seq), e.frame, e.host_ms, unsigned(e.read), unsigned(e.load), unsigned(e.turbo),
            unsigned(e.load_run));
        first = false;
    }
    debug_server_send_line("]}");
}
