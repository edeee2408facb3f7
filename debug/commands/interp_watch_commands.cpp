// Commands that arm and read the interpreter's watch points, which live in the
// execution core (interp_watch.h, and the call/return watch in interp.h).
// Only the instruction freeze and the call/return watch are consulted there;
// the others are stored and reported, and their snapshots stay invalid.
#include <cstring>

#include "debug/commands/trace_keys.h"
#include "debug/commands/trace_watch_handlers.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/cpu/interp_watch.h"
#include "runtime/core/dispatch/fntrace.h"

using trace_cmd::reply_error;

namespace {

// Sets and prints the watch variables that the execution core shares as globals. Values from a
// request are parsed into locals and checked for a cut value before they are stored, so a refused
// request does not leave half a watch behind. Setting a watch also resets its valid flag or
// counter, which separates new results from old ones; the recorded data itself is not erased, so a
// reader must look at the flag or count first. The call/return watch differs from the single
// snapshots in keeping a ring of its last 64 records.
const char* const k_reg_names[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                     "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                     "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};

// ,"regs":{...} with the 32 words by register name.
void add_regs(debug_cmd::ReplyText& r, const uint32_t* gpr) {
    // The array must hold 32 words indexed by MIPS register number, so entry 29 prints as sp and
    // entry 31 as ra. The text starts with a comma and therefore has to follow another member.
    r.add(",\"regs\":{");
    for (int i = 0; i < 32; ++i) r.add("%s\"%s\":\"0x%08X\"", i ? "," : "", k_reg_names[i], gpr[i]);
    r.add("}");
}

// Hex-text key into a watch variable when given; false when a cut value
// makes the server refuse the request (nothing is stored then).
bool take_hex(const char* line, const char* name, uint32_t* var) {
    // False covers an absent key as well as a cut value, so the result tells a caller only whether
    // the variable was written.
    uint32_t v = 0;
    if (!json_get_hex(line, name, &v) || debug_request_value_cut()) return false;
    *var = v;
    return true;
}

// Equal bounds make an empty window, which counts as not armed. The ring is not wiped; a sequence
// of 0 is what makes the listing empty.
void disarm_callret(void) {
    g_callret_lo = g_callret_hi = 0;
    g_callret_seq = 0;
}

// "disarm" counts when it is a non-zero number or the word true (the
// replies themselves advise disarm=true).
bool disarm_asked(const char* line) {
    char text[32];
    if (json_get_str(line, "disarm", text, sizeof text) && std::strcmp(text, "true") == 0) return true;
    return json_get_int(line, "disarm", 0) != 0;
}

void callret_listing(int id) {
    // Counts the records since the window was last set, not those still held. With a total of 100,
    // 64 are shown: the loop runs from 36 to 99, oldest first, reading slots 36 to 63 and then 0
    // to 35.
    const uint64_t total = g_callret_seq;
    const uint64_t shown = total < 64 ? total : 64;
    debug_cmd::ReplyText r(size_t(shown) * 512 + 512);
    if (!r.ok()) return reply_error(id, "oom");
    r.add("{\"id\":%d,\"ok\":true,\"armed\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"total\":%llu,\"entries\":[", id,
          debug_cmd::bool_text(callret_armed()), g_callret_lo, g_callret_hi, (unsigned long long)total);
    for (uint64_t i = total - shown; i < total; ++i) {
        // Keeps 600 bytes free for one more entry and the closing brackets. Since the oldest come
        // first, an early stop would drop the newest entries. The subtraction cannot go below
        // zero, as the body runs only with at least one entry, for which 1024 bytes were
        // requested.
        if (r.size() >= r.capacity() - 600) break;
        const CallReturnRecord& e = g_callret_ring[i % 64];
        // Names ending in _b hold the values from before the call, those ending in _a the values
        // after it. The first entry is the one where i + shown equals total, and it alone gets no
        // leading comma.
        r.add("%s{\"cyc\":%llu,\"f\":%u,\"pc\":\"0x%08X\",\"tgt\":\"0x%08X\",\"path\":%u,\"sp_b\":\"0x%08X\","
              "\"ra_b\":\"0x%08X\",\"s0_b\":\"0x%08X\",\"s3_b\":\"0x%08X\",\"pc_a\":\"0x%08X\",\"ra_a\":\"0x%08X\","
              "\"sp_a\":\"0x%08X\",\"s0_a\":\"0x%08X\",\"s3_a\":\"0x%08X\",\"v0_a\":\"0x%08X\",\"bail\":%u,\"rfe\":%u,"
              "\"esc\":%u,\"in_exc\":%u,\"dstatic\":%u,\"dblocks\":%u,\"dexc\":%u,\"last_func\":\"0x%08X\"}",
              i + shown == total ? "" : ",", (unsigned long long)e.cycle, e.frame, e.call_pc, e.target, e.outcome,
              e.sp, e.r31, e.r16, e.r19, e.pc_after, e.r31_after, e.sp_after, e.r16_after, e.r19_after, e.r2_after,
              e.call_bail, e.rfe_escape_pending, e.exc_escape_reason, e.in_exception, e.static_hits, e.interp_runs,
              e.freeze_counter, e.cur_func);
    }
    r.add("]}");
    debug_server_send_line(r.text());
}

}  // namespace

// Each bound is optional and set on its own; without either, the reply just reports the current
// gate.
extern "C" void handle_dirty_insn_gate(int id, const char* line) {
    take_hex(line, "lo", &g_insn_gate_lo);
    take_hex(line, "hi", &g_insn_gate_hi);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"gate_lo\":\"0x%08X\",\"gate_hi\":\"0x%08X\"}\n", id,
                          g_insn_gate_lo, g_insn_gate_hi);
}

// Not a pure query: even without addr it sets nth (1 when absent), restarts the count and
// unfreezes the log, keeping the old address. Use the status command to look without changing
// anything.
extern "C" void handle_insn_freeze(int id, const char* line) {
    uint32_t addr = 0;
    const bool have_addr = json_get_hex(line, "addr", &addr) != 0;
    const int32_t nth = json_get_int(line, "nth", 1);
    if (debug_request_value_cut()) return;
    // Drops the top three bits, which on MIPS select the segment, so the 0x80010000 and 0xA0010000
    // views of one location both become 0x00010000.
    if (have_addr) g_insn_freeze_addr = addr & 0x1FFFFFFFu;
    g_insn_freeze_nth = uint32_t(nth);
    // The count restarts so that nth is measured from this request and not from hits under an
    // earlier setting.
    g_insn_freeze_count = 0;
    g_insn_log_frozen = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freeze_addr\":\"0x%08X\",\"nth\":%u}\n", id, g_insn_freeze_addr,
                          g_insn_freeze_nth);
}

extern "C" void handle_insn_freeze_status(int id, const char*) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"freeze_addr\":\"0x%08X\",\"nth\":%u,\"count\":%u,\"frozen\":%u,\"insn_log_seq\":%llu}\n",
        id, g_insn_freeze_addr, g_insn_freeze_nth, g_insn_freeze_count, g_insn_log_frozen ? 1u : 0u,
        (unsigned long long)dirty_ram_insn_log_seq());
}

extern "C" void handle_insn_freeze_target(int id, const char* line) {
    uint32_t target = 0;
    const bool have = json_get_hex(line, "target", &target) != 0;
    if (debug_request_value_cut()) return;
    // Stored with all 32 bits, unlike the freeze address, so the segment bits are part of this
    // value.
    if (have) g_insn_freeze_on_target = target;
    g_insn_log_frozen = 0;
    // Only the flag is cleared. The snapshot command prints the stored registers whatever the flag
    // says, so they mean something only when valid is non-zero.
    g_freeze_snap_valid = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freeze_on_target\":\"0x%08X\"}\n", id, g_insn_freeze_on_target);
}

extern "C" void handle_insn_freeze_snapshot(int id, const char*) {
    debug_cmd::ReplyText r(2048);
    if (!r.ok()) return reply_error(id, "oom");
    r.add("{\"id\":%d,\"ok\":true,\"valid\":%u,\"pc\":\"0x%08X\",\"insn\":\"0x%08X\",\"tcb\":\"0x%08X\","
          "\"target\":\"0x%08X\"",
          id, g_freeze_snap_valid, g_freeze_snap_pc, g_freeze_snap_insn, g_freeze_snap_tcb, g_insn_freeze_on_target);
    add_regs(r, g_freeze_snap_gpr);
    r.add("}");
    debug_server_send_line(r.text());
}

extern "C" void handle_s3_smear_watch(int id, const char* line) {
    uint32_t lo = 0, hi = 0, excl = 0;
    // The lo key decides between setting and querying. If hi is missing it becomes 0, which leaves
    // the window empty, and the reply then shows armed as false.
    if (json_get_hex(line, "lo", &lo)) {
        json_get_hex(line, "hi", &hi);
        json_get_hex(line, "excl", &excl);
        if (debug_request_value_cut()) return;
        g_s3_smear_lo = lo;
        g_s3_smear_hi = hi;
        g_s3_smear_excl = excl;
        g_s3_smear_valid = 0;
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"excl\":\"0x%08X\","
                          "\"valid\":%u,\"pc\":\"0x%08X\",\"insn\":\"0x%08X\",\"s3_old\":\"0x%08X\","
                          "\"s3_new\":\"0x%08X\",\"call_target\":\"0x%08X\",\"frame\":%u}\n",
                          id, debug_cmd::bool_text(g_s3_smear_lo < g_s3_smear_hi), g_s3_smear_lo, g_s3_smear_hi,
                          g_s3_smear_excl, g_s3_smear_valid, g_s3_smear_pc, g_s3_smear_insn, g_s3_smear_old,
                          g_s3_smear_new, g_s3_smear_tgt, g_s3_smear_frame);
}

extern "C" void handle_ra_load_watch(int id, const char* line) {
    // A new value makes the earlier snapshot stale, so its flag is cleared; without the key the
    // same reply serves as a query and the snapshot stays.
    if (take_hex(line, "value", &g_ra_load_watch)) g_ra_load_snap_valid = 0;
    debug_cmd::ReplyText r(2048);
    if (!r.ok()) return reply_error(id, "oom");
    r.add("{\"id\":%d,\"ok\":true,\"watch\":\"0x%08X\",\"valid\":%u,\"load_pc\":\"0x%08X\",\"insn\":\"0x%08X\","
          "\"before_ra\":\"0x%08X\",\"src_addr\":\"0x%08X\"",
          id, g_ra_load_watch, g_ra_load_snap_valid, g_ra_load_snap_pc, g_ra_load_snap_insn, g_ra_load_snap_before_ra,
          g_ra_load_snap_srcaddr);
    add_regs(r, g_ra_load_snap_gpr);
    r.add("}");
    debug_server_send_line(r.text());
}

// Precedence: disarm, then both bounds, then lo alone, then the listing.
extern "C" void handle_callret_watch(int id, const char* line) {
    // Tested before the bounds are read, so a request that carries both disarm and a window ends
    // up disarmed.
    if (disarm_asked(line)) {
        disarm_callret();
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":false,\"lo\":\"0x00000000\",\"hi\":\"0x00000000\"}\n",
                              id);
        return;
    }
    uint32_t lo = 0, hi = 0;
    const bool have_lo = json_get_hex(line, "lo", &lo) != 0;
    const bool have_hi = json_get_hex(line, "hi", &hi) != 0;
    // Comes after both reads and ahead of every branch that uses them, so a cut bound can neither
    // arm a wrong window nor pass for the lo=0 form.
    if (debug_request_value_cut()) return;
    // The pair is stored even when hi <= lo; that replaces the old window with an empty one, and
    // the note in the reply says nothing is recorded.
    if (have_lo && have_hi) {
        g_callret_lo = lo;
        g_callret_hi = hi;
        g_callret_seq = 0;  // old entries stay until overwritten
        const bool armed = callret_armed() != 0;
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"armed\":%s%s}\n", id, lo, hi,
                              debug_cmd::bool_text(armed),
                              armed ? "" : ",\"note\":\"empty window (hi <= lo) - NOT recording\"");
        return;
    }
    // A non-zero lo alone is refused and the old window keeps running, whereas lo=0 alone goes on
    // to the next branch and disarms.
    if (have_lo && lo != 0) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"lo without hi\",\"armed\":%s,\"lo\":\"0x%08X\","
                              "\"hi\":\"0x%08X\",\"note\":\"pass BOTH lo and hi (hi > lo) to arm, or disarm=true to "
                              "stop; window left unchanged\"}\n",
                              id, debug_cmd::bool_text(callret_armed()), g_callret_lo, g_callret_hi);
        return;
    }
    if (have_lo) {
        disarm_callret();
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":false,\"lo\":\"0x00000000\",\"hi\":\"0x00000000\","
                              "\"note\":\"disarmed (legacy lo=0 spelling; prefer disarm=true)\"}\n",
                              id);
        return;
    }
    // Reached with neither bound, and also with hi alone, which changes nothing.
    callret_listing(id);
}
