// Profiling and run-mode commands: where host time goes (the phase sampler's
// tables), the execution core's shortcuts with their switches, the lockstep
// verifier, and the small probes and fixed reports of the family.
#include <cstring>

#include "debug/commands/command_text.h"
#include "debug/debug_server.h"
#include "debug/recorders/phase_sampler.h"
#include "debug/recorders/recorders.h"
#include "debug/rings/segment_miss.h"
#include "debug/server/debug_handlers.h"
#include "debug/server/debug_host.h"
#include "debug/server/debug_server_core.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/config/game_options.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/dispatch/data_shards.h"
#include "runtime/core/dispatch/lockstep.h"
#include "runtime/core/dispatch/vsync_hle.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/cycles_scale.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/patches/text_xlate.h"

using debug_cmd::clamp_i32;
using debug_cmd::ReplyText;
using debug_cmd::send_error;

namespace {

// Answers debug-server requests about profiling and about switches of the execution core. Where a
// request carries changes, a handler applies them first and then asks the owning module for its
// figures, so the reply shows the state after the change. Owners that write JSON text are wrapped
// by send_fragment, send_value or send_report, while the phase commands work out their figures
// here from the sampler's per-second buckets and hot-address tables. The largest reports use
// buffers that are allocated once and reused, so a report has to be sent before its buffer is
// filled again.
constexpr size_t k_xlate_buffer = 1048576;
constexpr size_t k_vk_perf_buffer = 49152;
constexpr size_t k_stack_profile_buffer = 24576;
constexpr size_t k_xprobe_buffer = 56000;
constexpr size_t k_game_options_buffer = 3072;
constexpr size_t k_phase_hot_buffer = 4096;
constexpr size_t k_phase_hot_fill = 4000;  // entries stop once the text is this long
constexpr int32_t k_phase_window_max = 62;
constexpr int32_t k_phase_hot_max = 64;
constexpr size_t k_watch_text = 768;
constexpr size_t k_watch_fill = 744;
constexpr int k_watch_max = 32;

// The commands' own report buffers, taken on first use and kept for the run.
char* report_buffer(char** slot, size_t size) {
    // The size counts on the first successful call alone, so a slot must be asked for with the
    // same size throughout. A failed allocation leaves the slot null: the caller answers "oom" and
    // the next request tries again.
    if (!*slot) *slot = static_cast<char*>(std::malloc(size));
    return *slot;
}
char* s_xlate_buf = nullptr;
char* s_vk_perf_buf = nullptr;
char* s_stack_profile_buf = nullptr;
char* s_xprobe_buf = nullptr;

// `{"id":N,"ok":true,` + a fragment without braces + `}`.
void send_fragment(int id, const char* fragment) {
    ReplyText t(std::strlen(fragment) + 64);
    if (!t.ok()) return send_error(id, "oom");
    // The comma depends on the fragment, because an owner that wrote nothing must still give valid
    // JSON, as in {"id":7,"ok":true}.
    t.add("{\"id\":%d,\"ok\":true%s%s}", id, fragment[0] ? "," : "", fragment);
    debug_server_send_line(t.text());
}

// `{"id":N,"ok":true,"key":` + a JSON value written by an owner + `}`.
void send_value(int id, const char* key, const char* value, size_t length) {
    // Besides key and value the reply needs at most 32 characters, counting an 11-character id, so
    // the 64 spare ones cover it and the terminator.
    ReplyText t(length + std::strlen(key) + 64);
    if (!t.ok()) return send_error(id, "oom");
    t.add("{\"id\":%d,\"ok\":true,\"%s\":", id, key);
    const size_t at = t.size();
    if (length < t.room()) {
        // The copy bypasses add(), so the size has to be moved on by hand; without that the
        // closing brace would land on the value's start.
        std::memcpy(t.data() + at, value, length);
        t.set_size(at + length);
    }
    t.add("}");
    debug_server_send_line(t.text());
}

// An owner's report of n bytes in buf (size bytes), under key; an empty
// report stands as `empty`.
void send_report(int id, const char* key, char* buf, int n, size_t size, const char* empty) {
    // n comes straight from the owner, so it is brought into 0..size - 1 before it is used as an
    // index. With size 4096, a return of 5000 becomes 4095 and the terminator goes into the last
    // byte.
    if (n < 0) n = 0;
    if (size_t(n) >= size) n = int(size - 1);
    buf[n] = '\0';
    if (n == 0) return send_value(id, key, empty, std::strlen(empty));
    send_value(id, key, buf, size_t(n));
}

// A window without samples gives 0.0, as a division would print nan, which JSON does not allow.
double share(uint64_t part, uint64_t whole) { return whole ? double(part) / double(whole) : 0.0; }

// Reads the window's counts: only slots still holding their own second count.
struct PhaseSums {
    uint64_t samples, interp, native, compiled, gpu, exc;
};
PhaseSums phase_sums(int32_t window) {
    PhaseSums s{};
    const uint64_t now = phase_sampler_now_ms() / 1000;
    // During the first second no complete second exists yet, and now - 1 would wrap around to a
    // huge unsigned value.
    if (now == 0) return s;
    const uint64_t last = now - 1;  // the last complete second
    // Walks back from the newest complete second and stops at second 0, so the unsigned
    // subtraction cannot wrap. With now = 100 and a window of 10 it reads seconds 99 down to 90;
    // with now = 3 it reads 2, 1 and 0.
    for (int32_t k = 0; k < window && uint64_t(k) <= last; ++k) {
        const uint64_t second = last - uint64_t(k);
        PhaseBucket b{};
        // The buckets form a ring indexed by the second modulo PHASE_BUCKETS, so a slot can hold
        // counts from another round.
        phase_sampler_bucket(uint32_t(second % PHASE_BUCKETS), &b);
        if (b.second != second) continue;
        s.samples += b.total;
        s.interp += b.interp;
        s.native += b.native;
        s.compiled += b.compiled;
        s.gpu += b.gpu;
        s.exc += b.exc;
    }
    return s;
}

struct HotEntry {
    uint32_t address;
    uint64_t count;
};

// The n largest slots in table order; a later slot of equal count never
// displaces an earlier one.
int32_t phase_hot_top(int table, int32_t n, HotEntry* out) {
    // Inserts into a list kept sorted by falling count, in one pass over the table. n must be at
    // least 1, because a full list of zero entries would look at out[-1]; handle_phase_hot clamps
    // it to 1..64, the length of its array.
    int32_t held = 0;
    for (uint32_t i = 0; i < PHOT_SLOTS; ++i) {
        uint32_t address = 0;
        uint64_t count = 0;
        phase_hot_slot(table, i, &address, &count);
        // Address 0 marks a slot without an entry.
        if (address == 0) continue;
        if (held == n && count <= out[held - 1].count) continue;
        // A new entry starts at the end of the list, or on the last place once the list is full,
        // where the smallest entry is overwritten. With n = 2 and counts 5, 9, 5 the list goes 5,
        // then 9 5, and the second 5 is skipped by the test above.
        int32_t at = held < n ? held : n - 1;
        while (at > 0 && out[at - 1].count < count) {
            if (at < n) out[at] = out[at - 1];
            --at;
        }
        out[at] = HotEntry{address, count};
        if (held < n) ++held;
    }
    return held;
}

// 0 or 1 only: other values leave a switch as it is.
bool switch_value(int32_t v) { return v == 0 || v == 1; }

}  // namespace

// The order of the four figures is fixed: handle_ping prints them by index, so a change here has
// to be made there too.
extern "C" void debug_ping_figures(uint64_t out[4]) {
    out[0] = uint64_t(g_frame_count);
    out[1] = uint64_t(g_debug_rec.unknown_seq);
    out[2] = uint64_t(g_debug_rec.unknown_unique_count);
    out[3] = uint64_t(psx_segment_miss_total());
}

// Answers a ping the I/O thread left to this thread (a bare ping line): the
// same keys, with the figures read now.
extern "C" void handle_ping(int id, const char*) {
    uint64_t f[4];
    debug_ping_figures(f);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"pong\":true,\"io_thread\":false,\"frame\":%llu,\"dispatch_miss_total\":%llu,"
        "\"dispatch_miss_unique\":%llu,\"segment_miss_total\":%llu}",
        id, (unsigned long long)f[0], (unsigned long long)f[1], (unsigned long long)f[2], (unsigned long long)f[3]);
}

extern "C" void handle_phase_profile(int id, const char* line) {
    const int32_t window = clamp_i32(json_get_int(line, "window", 10), 1, k_phase_window_max);
    const PhaseSums s = phase_sums(window);
    // Exceptions overlap the other phases, so they are not taken out of "other".
    const uint64_t known = s.interp + s.native + s.compiled + s.gpu;
    // With 1000 samples, of which 300 interp, 400 native, 100 compiled and 50 gpu, other is 150.
    // Should the four add up to more than the samples, other stays 0 instead of wrapping.
    const uint64_t other = s.samples > known ? s.samples - known : 0;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"window_s\":%d,\"samples\":%llu,\"interp_samples\":%llu,\"interp_share\":%.4f,"
        "\"native_samples\":%llu,\"native_share\":%.4f,\"static_samples\":%llu,\"static_share\":%.4f,"
        "\"gpu_samples\":%llu,\"gpu_share\":%.4f,\"other_samples\":%llu,\"other_share\":%.4f,\"exc_samples\":%llu,"
        "\"exc_share\":%.4f,\"samples_total\":%llu,\"interp_total\":%llu}",
        id, window, (unsigned long long)s.samples, (unsigned long long)s.interp, share(s.interp, s.samples),
        (unsigned long long)s.native, share(s.native, s.samples), (unsigned long long)s.compiled,
        share(s.compiled, s.samples), (unsigned long long)s.gpu, share(s.gpu, s.samples), (unsigned long long)other,
        share(other, s.samples), (unsigned long long)s.exc, share(s.exc, s.samples),
        (unsigned long long)phase_sampler_samples_all(), (unsigned long long)phase_sampler_interp_all());
}

extern "C" void handle_phase_hot(int id, const char* line) {
    const int32_t n = clamp_i32(json_get_int(line, "top", 20), 1, k_phase_hot_max);
    char set[16] = "native";
    json_get_str(line, "set", set, sizeof set);
    // The first letter alone decides: any text beginning with s picks table 1, and the rest, an
    // empty string included, picks table 0. The reply names the table read, not the text sent.
    const int table = set[0] == 's' ? 1 : 0;
    HotEntry top[k_phase_hot_max];
    const int32_t held = phase_hot_top(table, n, top);
    const uint64_t total = phase_hot_total(table);
    ReplyText t(k_phase_hot_buffer);
    if (!t.ok()) return send_error(id, "oom");
    t.add("{\"id\":%d,\"ok\":true,\"set\":\"%s\",\"phase_samples_total\":%llu,\"hash_drops\":%llu,\"top\":[", id,
          table ? "static" : "native", (unsigned long long)total, (unsigned long long)phase_hot_drops(table));
    // The limit is tested before an entry is added. An entry with a 20-digit count takes about 68
    // characters, so one begun at 3999 ends near 4067 and the closing brackets still fit in 4096.
    // The shares are taken from the table's total, so a short list need not add up to 1.
    for (int32_t i = 0; i < held && t.size() < k_phase_hot_fill; ++i)
        t.add("%s{\"addr\":\"0x%08X\",\"samples\":%llu,\"share\":%.4f}", i ? "," : "", top[i].address,
              (unsigned long long)top[i].count, share(top[i].count, total));
    t.add("]}");
    debug_server_send_line(t.text());
}

extern "C" void handle_data_shards(int id, const char* line) {
    // An absent key reads as -1, which switch_value rejects, so a request without enable just
    // reports.
    const int32_t enable = json_get_int(line, "enable", -1);
    if (switch_value(enable)) ds_set_enabled(enable);
    char fragment[1024] = "";
    ds_stats_json(fragment, sizeof fragment);
    send_fragment(id, fragment);
}

extern "C" void handle_vsync_query_hle(int id, const char* line) {
    const int32_t enable = json_get_int(line, "enable", -1);
    const int32_t horizon = json_get_int(line, "horizon", -1);
    const int32_t extra = json_get_int(line, "extra", -1);
    if (switch_value(enable)) psx_vsync_query_hle_set_enabled(enable);
    if (switch_value(horizon)) psx_vsync_query_hle_set_horizon_enabled(horizon);
    if (switch_value(extra)) psx_vsync_query_hle_set_extra_horizon_enabled(extra);
    char fragment[512] = "";
    psx_vsync_query_hle_stats_json(fragment, sizeof fragment);
    send_fragment(id, fragment);
}

extern "C" void handle_warm_cd_route(int id, const char* line) {
    const int32_t enable = json_get_int(line, "enable", -1);
    if (switch_value(enable)) cdrom_warm_route_set_enabled(enable);
    char fragment[512] = "";
    cdrom_warm_route_stats_json(fragment, sizeof fragment);
    // Clients of this command expect its reply followed by an empty line.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true%s%s}\n", id, fragment[0] ? "," : "", fragment);
}

extern "C" void handle_idle_skip(int id, const char* line) {
    // Settle the start-up switch first, so a later first read cannot undo the request.
    if (g_idle_skip_enabled < 0) psx_idle_skip_is_enabled();
    const int32_t enable = json_get_int(line, "enable", -1);
    if (switch_value(enable)) g_idle_skip_enabled = enable;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"enabled\":%d,\"skips\":%llu,\"cycles_skipped\":%llu,\"last_pc\":\"0x%08X\","
        "\"last_quantum\":%u}",
        id, g_idle_skip_enabled > 0 ? 1 : 0, (unsigned long long)g_idle_skip_count,
        (unsigned long long)g_idle_skip_cycles, g_idle_skip_last_pc, g_idle_skip_last_quantum);
}

namespace {

// Both lockstep commands run through here and differ in the key, the three owner functions and the
// size. The settings are applied before the report is taken, so one request can set a window and
// show the result.
void lockstep_common(int id, const char* line, const char* key, void (*record_only)(int),
                     void (*window)(uint32_t, uint32_t), int (*report)(char*, int), size_t size) {
    const int32_t lo = json_get_int(line, "lo", -1);
    const int32_t hi = json_get_int(line, "hi", -1);
    const int32_t only = json_get_int(line, "record_only", -1);
    if (only >= 0) record_only(only);
    // The window changes only when both ends are given; a lone lo or hi is ignored.
    if (lo >= 0 && hi >= 0) window(uint32_t(lo), uint32_t(hi));
    ReplyText body(size);
    if (!body.ok()) return send_error(id, "oom");
    send_report(id, key, body.data(), report(body.data(), int(size)), size, "{}");
}

}  // namespace

extern "C" void handle_lockstep(int id, const char* line) {
    lockstep_common(id, line, "lockstep", ls_set_record_only, ls_set_window, ls_get_diverge_json, 4096);
}

extern "C" void handle_lockstep_func(int id, const char* line) {
    lockstep_common(id, line, "lockstep_func", ls_func_set_record_only, ls_func_set_window, ls_get_func_json, 8192);
}

extern "C" void handle_xlate(int id, const char* line) {
    char sub[32] = "stats";
    json_get_str(line, "sub", sub, sizeof sub);
    char* buf = report_buffer(&s_xlate_buf, k_xlate_buffer);
    if (!buf) return send_error(id, "oom");
    send_report(id, "xlate", buf, text_xlate_debug_json(sub, buf, k_xlate_buffer), k_xlate_buffer, "{}");
}

// The request's `count` (default 60) has no use: the report is always the empty array.
extern "C" void handle_vk_perf(int id, const char*) {
    char* buf = report_buffer(&s_vk_perf_buf, k_vk_perf_buffer);
    if (!buf) return send_error(id, "oom");
    send_report(id, "vk_perf", buf, vk_perf_json(buf, int(k_vk_perf_buffer)), k_vk_perf_buffer, "[]");
}

extern "C" void handle_game_options(int id, const char*) {
    char buf[k_game_options_buffer];
    send_report(id, "go", buf, game_options_debug_json(buf, sizeof buf), sizeof buf, "{}");
}

extern "C" void handle_stack_profile(int id, const char*) {
    char* buf = report_buffer(&s_stack_profile_buf, k_stack_profile_buffer);
    if (!buf) return send_error(id, "oom");
    send_report(id, "sp", buf, debug_host()->stack_profile_json(buf, k_stack_profile_buffer), k_stack_profile_buffer,
                "{}");
}

extern "C" void handle_xprobe(int id, const char*) {
    char* buf = report_buffer(&s_xprobe_buf, k_xprobe_buffer);
    if (!buf) return send_error(id, "oom");
    send_report(id, "xprobe", buf, dirty_ram_xprobe_json(buf, int(k_xprobe_buffer)), k_xprobe_buffer, "{}");
}

extern "C" void handle_xprobe_arm(int id, const char* line) {
    // A key left out is passed on as 0, so a request must repeat the values it wants to keep.
    const int32_t frame_trip = json_get_int(line, "frame_trip", 0);
    const int32_t stk_kb = json_get_int(line, "stk_kb", 0);
    const int32_t warmup = json_get_int(line, "warmup", 0);
    dirty_ram_xprobe_arm(uint32_t(frame_trip), uint32_t(stk_kb), uint32_t(warmup));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame_trip\":%d,\"stk_kb\":%d,\"warmup\":%d}", id, frame_trip,
                          stk_kb, warmup);
}

extern "C" void handle_xprobe_watch(int id, const char* line) {
    char targets[512];
    // A cut list could end in half an address and watch the wrong target, so such a request leaves
    // the watch list as it was. Without targets the command just reports.
    if (json_get_str(line, "targets", targets, sizeof targets) && !debug_request_value_cut())
        dirty_ram_xprobe_watch_set(targets);
    const int count = dirty_ram_xprobe_watch_count();
    uint32_t watched[k_watch_max];
    const int held = dirty_ram_xprobe_watch_get(watched, k_watch_max);
    char list[k_watch_text];
    size_t pos = 0;
    list[0] = '\0';
    // An address takes 12 characters with its quotes and 13 with a comma, so 32 of them need 12 +
    // 31 * 13 = 415 and stay well below the fill limit.
    for (int i = 0; i < held && pos < k_watch_fill; ++i) {
        const int w = std::snprintf(list + pos, sizeof list - pos, "%s\"0x%08X\"", i ? "," : "", watched[i]);
        if (w < 0 || size_t(w) >= sizeof list - pos) break;
        pos += size_t(w);
    }
    // An empty watch list gets a reply of its own with a note, because the empty dump that follows
    // from it could be taken for a game that makes no calls.
    if (count == 0) {
        debug_server_send_fmt(
            "{\"id\":%d,\"ok\":true,\"count\":0,\"watching\":[],\"note\":\"no targets watched - the xprobe watched dump "
            "will be empty regardless of what the game calls; pass targets=0x... to watch\"}",
            id);
        return;
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d,\"watching\":[%s]}", id, count, list);
}

extern "C" void handle_ce_profile(int id, const char*) {
    // Apart from the id this reply is constant, so its zeros and the empty frame list are not
    // measurements.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"ce\":{\"cur_frame\":4294967295,\"cur_entries\":0,\"cur_max_kb\":0,\"trip\":{\"frame\":0,"
        "\"kb\":0,\"base\":\"0x0\",\"dealloc\":\"0x0\",\"sp\":\"0x0\"},\"frames\":[]}}",
        id);
}
