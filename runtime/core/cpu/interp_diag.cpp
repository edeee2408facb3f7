// Interpreter diagnostics: site counters as JSON, the call/return ring, the
// interpreted/native boundary probe and the instruction-log marker.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/diag/hooks.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/cpu/interp_internal.h"
#include "runtime/core/cpu/interp_watch.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/game_sites.h"
#include "runtime/host/env.h"
#include "runtime/host/text_util.h"

using Kelvane::put;

extern "C" {

// Turns interpreter state into text and keeps short records of recent activity for debugging.
// Recent entries sit in fixed-size rings; a running sequence number picks the slot and tells the
// reader how many entries are valid. A call record is opened before the call and completed after
// it through the returned slot index, while the boundary probe gathers figures per frame and
// closes them when a note arrives in another frame. The JSON writers go from oldest to newest and
// stop adding entries when room runs short. The power-on reset clears the recorded data but keeps
// the probe's settings and its detail buffer.
int interp_unsupported_line(uint32_t pc, char* out, size_t size) {
    if (!out || size == 0) return 0;
    out[0] = 0;
    uint32_t at, word;
    const char* kind;
    if (pc != 0) {
        // Only the low 29 bits are compared, so 0x80012340 and 0xA0012340 count as the same
        // instruction. A record left by another address gives no line.
        if (!g_unsupported_seen || !g_unsupported_reason || ((pc ^ g_unsupported_pc) & 0x1FFFFFFFu)) return 0;
        at = g_unsupported_pc, word = g_unsupported_insn, kind = g_unsupported_reason;
    } else {
        // The guard's entry only yields; the run it ended goes on.
        kind = g_dirty_ram_last_unsupported_reason;
        if (!kind || std::strcmp(kind, "instruction guard") == 0) return 0;
        at = g_dirty_ram_last_unsupported_pc, word = g_dirty_ram_last_unsupported_insn;
    }
    std::snprintf(out, size, "the interpreter does not run instruction 0x%08X (%s) at 0x%08X", word, kind, at);
    return 1;
}

// Writes one counter as a JSON member that ends in a comma and newline, so the caller has to
// supply the enclosing object and something after the last member.
int site_json(char* buf, int size, const char* name, const DispatchSiteCounter* c) {
    if (!buf || size <= 0 || !c) return 0;
    size_t pos = 0;
    buf[0] = 0;
    put(buf, size, &pos, "  \"%s\": {\"max_per_frame\":%u,\"cur_frame\":%u,\"cur_count\":%u,\"history\":[", name,
        c->max_per_frame, c->cur_frame, c->cur_count);
    // pushes counts every entry ever stored. After 40 pushes count is 32 and reading starts at
    // slot 40 - 32 = 8, the oldest one kept.
    uint64_t count = c->pushes < 32 ? c->pushes : 32;
    for (uint64_t i = 0; i < count; ++i) {
        // An entry takes about 60 characters at its longest, so this reserve also leaves room for
        // the closing brackets. A small buffer loses the newest entries, because the loop runs
        // from the oldest.
        if (size - pos < 96) break;
        const DispatchSiteEntry& e = c->ring[(c->pushes - count + i) % 32];
        put(buf, size, &pos, "%s{\"f\":%u,\"n\":%u,\"cyc\":%llu}", i ? "," : "", e.frame, e.count,
            (unsigned long long)e.cycle);
    }
    put(buf, size, &pos, "]},\n");
    return int(pos);
}

// Joins three members without braces around them. Each call gets the remaining space and the end
// of the text so far, so the offsets simply add up.
int dirty_ram_re954_json(char* buf, int size) {
    if (!buf || size <= 0) return 0;
    int pos = 0;
    buf[0] = 0;
    pos += site_json(buf + pos, size - pos, "dispatch_8001A954", &g_interp_stats.site_dispatch_reentry);
    pos += site_json(buf + pos, size - pos, "dispatch_80046264", &g_interp_stats.site_dispatch_probe);
    pos += site_json(buf + pos, size - pos, "reentry_interp_8001A954", &g_interp_stats.site_reentry_interp);
    return pos;
}

// ---- Call/return ring ------------------------------------------------------------

int callret_armed(void) { return g_callret_hi > g_callret_lo; }

// Opens a record for a call whose address lies in the half-open range from g_callret_lo to
// g_callret_hi. The result 0xFFFFFFFF means nothing was recorded; callret_end ignores it, so
// callers can pass it on unchecked.
uint32_t callret_begin(CPUState* cpu, uint32_t call_pc, uint32_t target) {
    if (!cpu || !callret_armed() || call_pc < g_callret_lo || call_pc >= g_callret_hi) return 0xFFFFFFFFu;
    uint32_t idx = uint32_t(g_callret_seq++ % 64);
    CallReturnRecord& r = g_callret_ring[idx];
    // Wipes what the slot's former call left, so a call that never reaches callret_end shows zeros
    // in its after fields instead of older results.
    r = {};
    r.cycle = psx_get_cycle_count();
    r.frame = uint32_t(g_frame_count);
    r.call_pc = call_pc;
    r.target = target;
    r.sp = cpu->gpr[29];
    r.r31 = cpu->gpr[31];
    r.r16 = cpu->gpr[16];
    r.r19 = cpu->gpr[19];
    r.static_hits = uint32_t(g_dispatch_static_hits);
    r.interp_runs = uint32_t(g_dirty_ram_blocks_run);
    r.freeze_counter = uint32_t(g_dirty_ram_guard_yields);
    return idx;
}

// Completes the record that callret_begin opened. The index is the only link between the two, so
// it has to be carried unchanged across the call.
void callret_end(uint32_t index, CPUState* cpu, int outcome) {
    if (index >= 64 || !cpu) return;
    CallReturnRecord& r = g_callret_ring[index];
    r.outcome = uint32_t(outcome);
    r.pc_after = cpu->pc;
    r.r31_after = cpu->gpr[31];
    r.sp_after = cpu->gpr[29];
    r.r16_after = cpu->gpr[16];
    r.r19_after = cpu->gpr[19];
    r.r2_after = cpu->gpr[2];
    r.call_bail = uint32_t(g_psx_call_bail);
    r.rfe_escape_pending = g_rfe_escape_pending;
    r.exc_escape_reason = g_exc_escape_reason;
    r.in_exception = uint32_t(psx_get_in_exception());
    // These three overwrite the values taken at the start, so a finished record shows the counters
    // as they stood on return.
    r.static_hits = uint32_t(g_dispatch_static_hits);
    r.interp_runs = uint32_t(g_dirty_ram_blocks_run);
    r.freeze_counter = uint32_t(g_dirty_ram_guard_yields);
    r.cur_func = g_debug_current_func_addr;
}

}  // extern "C"

// ---- Instruction-log marker (its freeze lives in interp_watch.cpp) -------------

DirtyInsnLogRecord g_dirty_ram_insn_log = {};
uint64_t g_dirty_ram_insn_log_seq = 0;
DirtyBlockLogRecord g_dirty_ram_block_log = {};
uint64_t g_dirty_ram_block_log_seq = 0;
uint64_t g_dirty_ram_flow_log_seq = 0;

extern "C" {

uint64_t dirty_ram_insn_log_seq(void) { return g_dirty_ram_insn_log_seq; }

void dirty_ram_log_marker(uint32_t pc, uint32_t value, uint32_t kind) {
    // While frozen, neither the record nor the sequence number moves, so the captured state stays
    // as it was.
    if (g_insn_log_frozen) return;
    DirtyInsnLogRecord r{};
    // Raised before it is stored: the first marker after a reset carries 1, and 0 is left to the
    // empty record.
    r.seq = ++g_dirty_ram_insn_log_seq;
    r.pc = pc;
    r.target = value;
    r.frame = uint32_t(g_frame_count);
    // Kind 3 is stored as 203. The sum is cut to 8 bits, so kinds above 55 wrap round: 56 would be
    // stored as 0.
    r.transferred = uint8_t(kind + 200);
    g_dirty_ram_insn_log = r;
}

}  // extern "C"

// ---- Boundary probe -------------------------------------------------------------

namespace {
struct XprobeDetail {
    uint32_t frame;
    uint64_t cycle;
    uint32_t site, target, arg, sp, r31, stack_kb, istat, imask;
    uint16_t depth;
    uint8_t op, site_code;
};
// Totals of one finished frame, with the peaks of nesting depth and host stack. cycles runs from
// the frame's first note to the first note of the next frame that has one.
struct XprobeSummary {
    uint32_t frame, crossings, a954, stack_kb;
    int32_t depth;
    uint64_t cycles;
};
constexpr uint32_t k_detail_cap = 16384, k_summary_cap = 512;
XprobeDetail* s_detail = nullptr;  // allocated on first note; a power-on reset only rewinds it
// Watch list and trip thresholds: from PSX_XPROBE_* on first use or set by the
// debug server; kept across a power-on reset like the other switches.
struct XprobeConfig {
    // Held with the top three address bits cleared. Only the first watch_n entries count; the rest
    // may be left from a longer list.
    uint32_t watch[32];
    int watch_n;
    // Set even when the list turns out empty, so that an empty setting is not looked up again on
    // every note.
    bool watch_loaded;
    bool trips_loaded;
    // A trip value of 0 turns that test off. warmup is the first frame in which a trip can happen.
    uint32_t frame_trip, stk_trip, warmup;
};
XprobeConfig s_xcfg;
struct XprobeState {
    uint64_t detail_seq;
    XprobeSummary summary[k_summary_cap];
    uint64_t summary_seq;
    bool tripped;
    uint32_t trip_frame;
    // 0xFFFFFFFF means no frame has been opened, so the first note does not push a summary. The
    // initialiser also takes effect when the reset assigns an empty state.
    uint32_t cur_frame = 0xFFFFFFFFu, cur_cross, cur_reentry, cur_stk;
    int32_t cur_depth;
    uint64_t frame_start_cycle;
    bool first_depth_seen;
    uint32_t first_depth_frame;
    uint64_t first_depth_cycle;
};
XprobeState s_xp;
constexpr const char* k_watch_gaps = " \t,;";
const char* const k_op_names[] = {"JAL", "JALR", "JR", "J", "DD", "BR", "RES"};

// Numbers past the table give a question mark instead of reading beyond it.
const char* op_name(uint8_t op) { return op < 7 ? k_op_names[op] : "?"; }

// Addresses apart by blanks, commas or semicolons, each read by the switch
// readers' base-prefix rule; the first item that is no number ends the list.
int parse_watch(const char* text, uint32_t* out) {
    int n = 0;
    const char* p = text;
    while (p && *p && n < 32) {
        p += std::strspn(p, k_watch_gaps);
        const size_t len = std::strcspn(p, k_watch_gaps);
        // The digit test lets 0x8001A954 through and stops at a sign or a letter. The length limit
        // leaves room in item for the closing zero.
        if (len == 0 || len >= 64 || !std::isdigit(static_cast<unsigned char>(*p))) break;
        char item[64];
        std::memcpy(item, p, len);
        item[len] = '\0';
        int64_t v = 0;
        env_parse_int(item, ENV_BASE_PREFIX, &v);
        // Stored without the segment bits, 0x8001A954 becomes 0x0001A954, which is the form
        // watched() compares with.
        out[n++] = uint32_t(v) & 0x1FFFFFFF;
        p += len;
    }
    return n;
}

uint32_t env_u32(const char* name) { return uint32_t(env_int(name, 0, INT64_MIN, INT64_MAX, ENV_BASE_PREFIX)); }

// Drops the segment bits of the target, so one list entry matches a call through any mirror. The
// list does not limit what is recorded, only what the "watched" array of the JSON shows.
bool watched(uint32_t target) {
    uint32_t p = target & 0x1FFFFFFF;
    for (int i = 0; i < s_xcfg.watch_n; ++i)
        if (s_xcfg.watch[i] == p) return true;
    return false;
}
}  // namespace

extern "C" {

// Marks the list as loaded first, so a later first use does not replace it with the environment's.
// Null or empty text clears the list.
int dirty_ram_xprobe_watch_set(const char* text) {
    s_xcfg.watch_loaded = true;
    s_xcfg.watch_n = parse_watch(text, s_xcfg.watch);
    return s_xcfg.watch_n;
}

// With a null out nothing is copied, but the count, cut to max, is still returned.
int dirty_ram_xprobe_watch_get(uint32_t* out, int max) {
    if (!s_xcfg.watch_loaded) dirty_ram_xprobe_watch_set(env_text("PSX_XPROBE_WATCH"));
    int n = s_xcfg.watch_n < max ? s_xcfg.watch_n : max;
    for (int i = 0; out && i < n; ++i) out[i] = s_xcfg.watch[i];
    return n;
}

int dirty_ram_xprobe_watch_count(void) {
    if (!s_xcfg.watch_loaded) dirty_ram_xprobe_watch_set(env_text("PSX_XPROBE_WATCH"));
    return s_xcfg.watch_n;
}

// Replaces the environment's thresholds for good and lets the probe fire again. trip_frame keeps
// its old value until the next trip.
void dirty_ram_xprobe_arm(uint32_t frame_trip, uint32_t stack_kb, uint32_t warmup) {
    s_xcfg.trips_loaded = true;
    s_xcfg.frame_trip = frame_trip;
    s_xcfg.stk_trip = stack_kb;
    s_xcfg.warmup = warmup;
    s_xp.tripped = false;
}

// Records one crossing. The previous frame is closed before anything is counted, so the crossing
// falls into its own frame, and the detail is stored before the trip test, so the crossing that
// trips is in the ring.
void dirty_ram_xprobe_call_note(CPUState* cpu, uint32_t target, uint32_t site, uint32_t kind) {
    if (!cpu) return;
    if (!s_xcfg.watch_loaded) dirty_ram_xprobe_watch_set(env_text("PSX_XPROBE_WATCH"));
    if (!s_xcfg.trips_loaded) {
        s_xcfg.trips_loaded = true;
        s_xcfg.frame_trip = env_u32("PSX_XPROBE_FRAME_TRIP");
        s_xcfg.stk_trip = env_u32("PSX_XPROBE_STK_KB");
        s_xcfg.warmup = env_u32("PSX_XPROBE_WARMUP");
    }
    if (!s_detail) {
        s_detail = static_cast<XprobeDetail*>(std::calloc(k_detail_cap, sizeof(XprobeDetail)));
        // Without the buffer nothing is counted at all, and the next note tries the allocation
        // again.
        if (!s_detail) return;
    }
    const uint32_t frame = uint32_t(g_frame_count);
    const uint64_t cycle = psx_get_cycle_count();
    // Frames are closed only when a later note arrives, so a frame without crossings leaves no
    // summary.
    if (frame != s_xp.cur_frame) {
        if (s_xp.cur_frame != 0xFFFFFFFFu)
            s_xp.summary[s_xp.summary_seq++ % k_summary_cap] = {s_xp.cur_frame, s_xp.cur_cross, s_xp.cur_reentry, s_xp.cur_stk, s_xp.cur_depth,
                                                          cycle - s_xp.frame_start_cycle};
        s_xp.cur_frame = frame;
        s_xp.cur_cross = s_xp.cur_reentry = s_xp.cur_stk = 0;
        s_xp.cur_depth = 0;
        // The depth shared with the dispatcher restarts here. Calls still open at this point will
        // bring it below 0 when they return, which is why the detail record clamps negative
        // values.
        g_mixed_depth = 0;
        s_xp.frame_start_cycle = cycle;
    }
    const uint32_t stk = uint32_t(interp_host_stack_used() / 1024);
    ++s_xp.cur_cross;
    if (((target ^ k_game_probe_reentry_fn) & 0x1FFFFFFF) == 0) ++s_xp.cur_reentry;
    if (g_mixed_depth > s_xp.cur_depth) s_xp.cur_depth = g_mixed_depth;
    if (stk > s_xp.cur_stk) s_xp.cur_stk = stk;
    if (g_mixed_depth > 0 && !s_xp.first_depth_seen) {
        s_xp.first_depth_seen = true;
        s_xp.first_depth_frame = frame;
        s_xp.first_depth_cycle = cycle;
    }
    XprobeDetail& d = s_detail[s_xp.detail_seq++ % k_detail_cap];
    // Kind 0 keeps the first argument register, other kinds the result register. The depth is
    // clamped to 16 bits: -1 is stored as 0 and 70000 as 65535.
    d = {frame, cycle, site, target, kind == 0 ? cpu->gpr[4] : cpu->gpr[2], cpu->gpr[29], cpu->gpr[31], stk, i_stat,
         i_mask, uint16_t(g_mixed_depth < 0 ? 0 : g_mixed_depth > 0xFFFF ? 0xFFFF : g_mixed_depth), 6,
         uint8_t(kind + 20)};
    // The limits are strict: with frame_trip at 100, the 101st crossing of a frame trips. tripped
    // then blocks further halts until the probe is armed again or reset.
    if (!s_xp.tripped && frame >= s_xcfg.warmup &&
        ((s_xcfg.frame_trip > 0 && s_xp.cur_cross > s_xcfg.frame_trip) || (s_xcfg.stk_trip > 0 && stk > s_xcfg.stk_trip))) {
        s_xp.tripped = true;
        s_xp.trip_frame = frame;
        psx_fatal_halt(
            "xprobe: interp<->compiled boundary onset trip (per-frame crossings/host-stack over armed threshold — see "
            "xprobe rings)");
    }
}

int dirty_ram_xprobe_json(char* buf, int size) {
    if (!buf || size <= 0) return 0;
    size_t pos = 0;
    buf[0] = 0;
    put(buf, size, &pos,
        "{\"tripped\":%d,\"trip_frame\":%u,\"mixed_depth_now\":%d,\"first_depth_frame\":%u,\"first_depth_cycle\":%llu,"
        "\"frame_trip\":%u,\"stk_kb_trip\":%u,\"warmup\":%u,\"watched\":[",
        s_xp.tripped ? 1 : 0, s_xp.trip_frame, g_mixed_depth, s_xp.first_depth_frame, (unsigned long long)s_xp.first_depth_cycle,
        s_xcfg.frame_trip, s_xcfg.stk_trip, s_xcfg.warmup);
    // dn is the number of entries kept and d0 the sequence number of the oldest. After 20000 notes
    // dn is 16384 and d0 is 3616.
    const uint64_t dn = s_detail ? (s_xp.detail_seq < k_detail_cap ? s_xp.detail_seq : k_detail_cap) : 0;
    const uint64_t d0 = s_xp.detail_seq - dn;
    // Entries that are not watched are skipped, so i cannot tell whether a comma is due.
    bool first = true;
    for (uint64_t i = 0; i < dn && size - pos >= 240; ++i) {
        const XprobeDetail& d = s_detail[(d0 + i) % k_detail_cap];
        if (!watched(d.target)) continue;
        put(buf, size, &pos,
            "%s{\"f\":%u,\"cyc\":%llu,\"op\":\"%s\",\"site\":%u,\"src\":\"0x%08X\",\"tgt\":\"0x%08X\",\"ds\":\"0x%08X\","
            "\"sp\":\"0x%08X\",\"ra\":\"0x%08X\",\"d\":%u,\"stk\":%u}",
            first ? "" : ",", d.frame, (unsigned long long)d.cycle, op_name(d.op), d.site_code, d.site, d.target, d.arg,
            d.sp, d.r31, d.depth, d.stack_kb);
        first = false;
    }
    put(buf, size, &pos, "],\"summary\":[");
    const uint64_t sn = s_xp.summary_seq < k_summary_cap ? s_xp.summary_seq : k_summary_cap;
    for (uint64_t i = 0; i < sn && size - pos >= 160; ++i) {
        const XprobeSummary& s = s_xp.summary[(s_xp.summary_seq - sn + i) % k_summary_cap];
        put(buf, size, &pos, "%s{\"f\":%u,\"cr\":%u,\"a954\":%u,\"dmax\":%d,\"stk\":%u,\"cyc\":%llu}", i ? "," : "",
            s.frame, s.crossings, s.a954, s.depth, s.stack_kb, (unsigned long long)s.cycles);
    }
    put(buf, size, &pos, "],\"detail\":[");
    // From 24 entries before the trip frame's first entry (or the oldest kept).
    uint64_t start = 0;
    if (s_xp.tripped) {
        for (uint64_t i = 0; i < dn; ++i)
            if (s_detail[(d0 + i) % k_detail_cap].frame == s_xp.trip_frame) {
                // A first match at i = 100 starts the output at 76. One at i = 10 starts at 0,
                // because the unsigned subtraction would wrap.
                start = i >= 24 ? i - 24 : 0;
                break;
            }
    }
    first = true;
    for (uint64_t i = start; i < dn && size - pos >= 240; ++i) {
        const XprobeDetail& d = s_detail[(d0 + i) % k_detail_cap];
        put(buf, size, &pos,
            "%s{\"f\":%u,\"cyc\":%llu,\"op\":\"%s\",\"site\":%u,\"src\":\"0x%08X\",\"tgt\":\"0x%08X\",\"ds\":\"0x%08X\","
            "\"sp\":\"0x%08X\",\"ra\":\"0x%08X\",\"d\":%u,\"stk\":%u,\"ist\":\"0x%X\",\"imk\":\"0x%X\"}",
            first ? "" : ",", d.frame, (unsigned long long)d.cycle, op_name(d.op), d.site_code, d.site, d.target, d.arg,
            d.sp, d.r31, d.depth, d.stack_kb, d.istat, d.imask);
        first = false;
    }
    put(buf, size, &pos, "]}");
    return int(pos);
}

}  // extern "C"

// Zeroing the range also disarms the call ring. Old detail entries stay in memory but cannot be
// reached, since the readers take their number from detail_seq, which is 0 again.
void interp_diag_power_on_reset(void) {
    std::memset(g_callret_ring, 0, sizeof(g_callret_ring));
    g_callret_seq = 0;
    g_callret_lo = g_callret_hi = 0;
    g_dirty_ram_insn_log = {};
    g_dirty_ram_insn_log_seq = 0;
    g_dirty_ram_block_log = {};
    g_dirty_ram_block_log_seq = 0;
    g_dirty_ram_flow_log_seq = 0;
    s_xp = {};
}
