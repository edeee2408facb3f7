// Lockstep compare. A recorded run appends every guest access that passes the
// bus; a replay of the same code from the same registers is answered from
// that trace and has its writes compared instead of performed, so it neither
// changes guest memory nor sees anything the first run did not.
#include "runtime/core/dispatch/lockstep.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "runtime/diag/hooks.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/irq.h"
#include "runtime/include/cpu_state.h"
#include "runtime/include/psx_contract.h"

// Checks compiled code by recording its bus accesses, then stepping the interpreter through the
// same code with its reads answered from that recording. Shadows, the function compare and the
// block compare share one trace buffer and the g_ls_mode switch, so one of them at a time may own
// both. The compares are armed by a frame window, copy the registers at a block leader, record
// through the bus hooks, then replay from the copy; a shadow's caller runs the code itself between
// the begin and end calls. Each compare stops at its first divergence and stays stopped until the
// power-on reset.
int g_ls_mode = 0;
int g_ls_replay_active = 0;
int g_ls_suppress_record = 0;
int g_ls_dirty_observe = 0;

namespace {

enum : uint8_t {
    k_read = 0,
    k_write = 1
};
// Record begin and replay begin take ownership; the matching end or an abort gives it back. An end
// call in any other state returns 0 and changes nothing.
enum : int {
    k_owner_free = 0,
    k_owner_recording = 1,
    k_owner_replaying = 2
};
constexpr uint32_t k_low_ram = 0x10000;  // kernel area: never compared

// A fixed array: recording never allocates.
LsTraceEntry s_ls_trace[LS_TRACE_CAPACITY];

// While replaying, idx counts the entries already matched and never passes n, so the entries from
// idx up to n are accesses the interpreter has not made.
struct TraceState {
    uint32_t n;    // entries recorded
    uint32_t idx;  // next entry to replay
    int overflow;
    int unreplayable;
    int replay_done;  // a replay asked past the recorded entries
    int mismatch;
    // m_exp is the interpreter's side and m_act the recorded side: values for a value mismatch,
    // addresses for the two address kinds.
    uint32_t m_kind, m_pc, m_addr, m_exp, m_act;
    uint32_t cur_pc;
    int shadow_owner;
    int shadow_saw_exception;
};

// active is set when a call is armed, recording only once a block leader has supplied registers.
// dispatch_entry keeps the armed address for the exit check, while entry is replaced by that
// leader's address with the top bit set.
struct FuncCompare {
    uint32_t frame_lo, frame_hi;  // hi 0: off
    int record_only;
    int active;
    int saw_irq;
    uint32_t dispatch_entry, entry, frame;
    int recording;
    CPUState r0;
    FunctionDivergence div;
    // A copy, because a later recording by another user overwrites the shared buffer while this
    // divergence can still be asked for.
    LsTraceEntry div_trace[LS_DIV_TRACE_MAX];
    uint32_t div_trace_n;
    int div_idx;
};

// r0 holds the registers at the start of block. The next leader reached both ends that block's
// recording and is the address at which its replay has to arrive.
struct BlockCompare {
    uint32_t frame_lo, frame_hi;
    int record_only;
    int prev_valid;  // the previous block is being recorded
    uint32_t block;
    CPUState r0;
    BlockDivergence div;
    LsTraceEntry div_trace[LS_DIV_TRACE_MAX];
    uint32_t div_trace_n;
    int div_idx;
};

TraceState s_trace{};
FuncCompare s_lsf{};
BlockCompare s_ls{};

// Indexed by the LSF_ constants, and the table below by the LSB_ ones, so a new kind must take the
// same position in both places.
const char* const k_func_kinds[] = {
    "none",           "gpr",      "hi",         "lo", "pc", "write-val", "read-addr", "write-addr", "trace-exhausted",
    "trace-leftover", "path-cap", "unsupported"};
const char* const k_block_kinds[] = {
    "none",    "reg", "hi", "lo", "write-val", "read-addr", "write-addr", "trace-exhausted", "compiled-extra-ops",
    "path-cap"};

// The entries are not erased: with n at 0 they are out of reach and append writes over them.
void trace_clear(void) {
    s_trace.n = 0;
    s_trace.idx = 0;
    s_trace.overflow = 0;
    s_trace.unreplayable = 0;
}

// Kept apart from trace_clear because a replay needs a fresh verdict but must keep the recorded
// entries.
void mismatch_clear(void) {
    s_trace.mismatch = 0;
    s_trace.replay_done = 0;
    s_trace.m_kind = s_trace.m_pc = s_trace.m_addr = s_trace.m_exp = s_trace.m_act = 0;
}

// A full trace drops the access and sets a flag that stays until the next recording starts. Access
// 65,536 still fits; the next one sets overflow, after which neither a shadow nor the function
// compare replays the trace.
void append(uint8_t kind, uint32_t address, uint32_t size, uint32_t value) {
    if (s_trace.n >= LS_TRACE_CAPACITY) {
        s_trace.overflow = 1;
        return;
    }
    s_ls_trace[s_trace.n++] = {kind, uint8_t(size), address, value};
}

// Only the first mismatch is kept; later ones are the first one's echo.
void mismatch(uint32_t kind, uint32_t address, uint32_t expected, uint32_t actual) {
    if (s_trace.mismatch) return;
    s_trace.mismatch = 1;
    s_trace.m_kind = kind;
    s_trace.m_pc = s_trace.cur_pc;
    s_trace.m_addr = address;
    s_trace.m_exp = expected;
    s_trace.m_act = actual;
}

// An armed function compare counts as busy even before it records, because its first leader will
// clear the buffer.
bool busy(void) {
    return s_trace.shadow_owner != k_owner_free || g_ls_mode != 0 || g_ls_replay_active || s_lsf.active ||
           s_ls.prev_valid;
}

uint32_t frame_now(void) { return uint32_t(g_frame_count); }

// The mask makes all segments compare alike: 0x80010000 becomes 0x10000 and passes the lower
// bound, 0x8000FFFC becomes 0xFFFC and is refused.
bool compared_ram(uint32_t address) {
    const uint32_t p = address & 0x1FFFFFFFu;
    return p >= k_low_ram && p < g_psx_ram_size;
}

// Instruction words are fetched around the trace: a fetch is not an access
// the compiled code made.
uint32_t fetch(uint32_t pc) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    return p < 0x800000u ? fetch_word(pc) : psx_peek_word_untraced(pc & ~3u);
}

// What a replay must leave as it found it: the interpreter's reports and its
// load-delay slot, which belongs to the run that was interrupted.
struct SavedReports {
    uint8_t seen;
    uint32_t pc, insn;
    const char* reason;
    uint32_t last_store_pc, func_addr;
    LoadDelaySlotState slot;
};

// The slot is emptied after saving, so that a load pending in the interrupted run cannot land in
// the replay's registers. Every call needs its restore_reports once the replay is over.
SavedReports save_reports(void) {
    SavedReports s{g_unsupported_seen,
                   g_unsupported_pc,
                   g_unsupported_insn,
                   g_unsupported_reason,
                   g_debug_last_store_pc,
                   g_debug_current_func_addr,
                   {}};
    dirty_ram_ld_delay_save(&s.slot);
    dirty_ram_ld_delay_discard();
    return s;
}

void restore_reports(const SavedReports& s) {
    dirty_ram_ld_delay_restore(&s.slot);
    g_unsupported_seen = s.seen;
    g_unsupported_pc = s.pc;
    g_unsupported_insn = s.insn;
    g_unsupported_reason = s.reason;
    g_debug_last_store_pc = s.last_store_pc;
    g_debug_current_func_addr = s.func_addr;
}

// Rewinds to the first entry without touching n, so a recording can be replayed as long as nothing
// has overwritten it.
void replay_begin_modes(void) {
    s_trace.idx = 0;
    mismatch_clear();
    g_ls_replay_active = 1;
    g_ls_mode = 2;
}

void replay_end_modes(void) {
    g_ls_replay_active = 0;
    g_ls_mode = 0;
}

// At most the first 48 entries are kept, so the div_idx stored with them can point beyond the
// copy, as it does for a divergence at entry 60.
uint32_t keep_trace(LsTraceEntry* out) {
    const uint32_t n = s_trace.n < LS_DIV_TRACE_MAX ? s_trace.n : LS_DIV_TRACE_MAX;
    std::memcpy(out, s_ls_trace, sizeof(LsTraceEntry) * n);
    return n;
}

// Why a replay stopped stepping.
enum class Stop {
    reached,
    mismatch,
    exhausted,
    unsupported,
    cap
};

// pc is the next instruction to run, or the unsupported instruction itself when that ended the
// replay.
struct Replay {
    Stop stop;
    uint32_t pc;  // where the replay stood
    uint32_t steps;
};

// 0x80012340 and 0x00012340 differ only in a bit the mask drops, so they match.
bool same_address(uint32_t a, uint32_t b) { return ((a ^ b) & 0x1FFFFFFFu) == 0; }

// Steps the interpreter on `cpu` from its pc until `until` (segment bits
// ignored; 0 never matches), a mismatch, the trace's end, an unsupported
// instruction or `cap` instructions.
Replay step_replay(CPUState* cpu, uint32_t until, uint32_t cap) {
    // cap is the result when the loop uses up its steps without a break.
    Replay r{Stop::cap, cpu->pc, 0};
    uint32_t pc = cpu->pc;
    while (r.steps < cap) {
        s_trace.cur_pc = pc;
        // Cleared for each step, so that the flag tested below belongs to this instruction.
        g_unsupported_seen = 0;
        uint32_t next = pc + 4;
        const int res = exec_one_fetched(cpu, pc, fetch(pc), &next);
        ++r.steps;
        if (g_unsupported_seen) {
            r.stop = Stop::unsupported;
            break;
        }
        // A result of 1 means the successor is in cpu->pc; otherwise it is in next, which is pc +
        // 4 unless exec_one_fetched changed it.
        pc = res == 1 ? cpu->pc : next;
        cpu->pc = pc;
        // Tested ahead of the arrival check, so that a wrong access in the last instruction is not
        // hidden by reaching the end address.
        if (s_trace.mismatch) {
            r.stop = Stop::mismatch;
            break;
        }
        if (s_trace.replay_done) {
            r.stop = Stop::exhausted;
            break;
        }
        // Tested after the step, so a block that branches back to itself is run through instead of
        // stopping before its first instruction.
        if (until != 0 && same_address(pc, until)) {
            r.stop = Stop::reached;
            break;
        }
    }
    // A load still in its delay slot lands, as it would before the next block.
    dirty_ram_ld_delay_flush(cpu->gpr);
    r.pc = pc;
    return r;
}

// Takes the interpreter's value first and the compiled one second; for the trace and path kinds
// the pair carries entry counts or addresses. lsf_replay_and_compare fills in the frame, entry and
// counts afterwards.
void func_divergence(uint32_t kind, uint32_t pc, uint32_t address, uint32_t interp, uint32_t compiled, uint32_t reg) {
    FunctionDivergence& d = s_lsf.div;
    d.found = 1;
    d.kind = kind;
    d.pc = pc;
    d.address = address;
    d.interp_value = interp;
    d.compiled_value = compiled;
    d.reg = reg;
}

uint32_t func_kind_of_mismatch(uint32_t m) {
    return m == LS_MISMATCH_READ_ADDR ? LSF_READ_ADDR : m == LS_MISMATCH_WRITE_ADDR ? LSF_WRITE_ADDR : LSF_WRITE_VAL;
}

uint32_t block_kind_of_mismatch(uint32_t m) {
    return m == LS_MISMATCH_READ_ADDR     ? LSB_READ_ADDR
           : m == LS_MISMATCH_WRITE_ADDR  ? LSB_WRITE_ADDR
           : m == LS_MISMATCH_WRITE_VALUE ? LSB_WRITE_VAL
                                          : LSB_TRACE_EXHAUSTED;
}

// The registers are copied before recording turns on, and the replay starts at this same leader,
// so both runs cover the same stretch of code.
void start_func_recording(uint32_t block, const CPUState* state) {
    s_lsf.r0 = *state;
    s_lsf.entry = block | 0x80000000u;
    trace_clear();
    mismatch_clear();
    s_lsf.recording = 1;
    g_ls_mode = 1;
}

// The previous block replayed from its snapshot up to the block now reached.
void block_replay(uint32_t block) {
    // The replay works on a copy, so the live registers stay as the compiled code left them.
    CPUState local = s_ls.r0;
    local.pc = s_ls.block;
    const SavedReports saved = save_reports();
    replay_begin_modes();
    const Replay r = step_replay(&local, block, LS_BLOCK_STEP_LIMIT);
    const uint32_t n = s_trace.n, idx = s_trace.idx;
    replay_end_modes();
    restore_reports(saved);
    ++s_ls.div.blocks_checked;
    uint32_t kind = LSB_NONE, pc = r.pc, address = 0, interp = 0, compiled = 0;
    // The order matters: a mismatch usually leaves entries unread as well, and testing idx < n
    // first would report that after-effect in place of the cause.
    if (s_trace.mismatch) {
        kind = block_kind_of_mismatch(s_trace.m_kind);
        pc = s_trace.m_pc;
        address = s_trace.m_addr;
        interp = s_trace.m_exp;
        compiled = s_trace.m_act;
    } else if (s_trace.replay_done) {
        kind = LSB_TRACE_EXHAUSTED;
        interp = n;
        compiled = idx;
    } else if (r.stop == Stop::cap || r.stop == Stop::unsupported) {
        kind = LSB_PATH_CAP;
        interp = block;
        compiled = r.pc;
    } else if (idx < n) {
        // The interpreter arrived after fewer accesses: with 5 recorded and 3 consumed, interp is
        // 3 and compiled 5. The function compare stores its leftover pair the other way round.
        kind = LSB_COMPILED_EXTRA_OPS;
        interp = idx;
        compiled = n;
    }
    if (kind == LSB_NONE) return;
    BlockDivergence& d = s_ls.div;
    d.found = 1;
    d.kind = kind;
    d.frame = frame_now();
    d.block = s_ls.block;
    d.pc = pc;
    d.address = address;
    d.interp_value = interp;
    d.compiled_value = compiled;
    s_ls.div_trace_n = keep_trace(s_ls.div_trace);
    s_ls.div_idx = int(idx);
}

// An entry takes at most 25 characters, so stopping below 48 free bytes leaves room for the
// closing bracket and brace. A long trace is cut between entries.
int json_trace(char* buf, int size, int at, const LsTraceEntry* t, uint32_t n) {
    for (uint32_t k = 0; k < n && size - at >= 48; ++k) {
        const int w = std::snprintf(buf + at, size_t(size - at), "%s\"%c%d:%08X=%08X\"", k ? "," : "",
                                    t[k].kind == k_write ? 'W' : 'R', int(t[k].size), t[k].address, t[k].value);
        if (w < 0 || w >= size - at) break;
        at += w;
    }
    if (size - at >= 3) {
        // Copies the terminator too, but at moves by two, so the returned length leaves it out.
        std::memcpy(buf + at, "]}", 3);
        at += 2;
    }
    return at;
}

// snprintf returns the length it wanted: 300 for a 256-byte buffer becomes 255, the characters
// really stored. A failure gives 0.
int clamp_written(int w, int size) { return w < 0 ? 0 : (w >= size ? size - 1 : w); }

}  // namespace

extern "C" {

// ---- the bus side ----

uint32_t ls_read_hook(uint32_t address, uint32_t size, uint32_t value) {
    if (g_ls_mode == 1) {
        append(k_read, address, size, value);
        return value;
    }
    if (g_ls_mode != 2) return value;
    if (s_trace.idx >= s_trace.n) {
        // The zero returned here is only a filler; step_replay sees the flag after the current
        // instruction and stops.
        s_trace.replay_done = 1;
        return 0;
    }
    const LsTraceEntry& e = s_ls_trace[s_trace.idx];
    if (e.kind == k_read && e.size == size && e.address == address) {
        ++s_trace.idx;
        return e.value;
    }
    // A different size or kind also lands here, so a report can show the same address on both
    // sides. idx stays on the entry that did not fit.
    mismatch(LS_MISMATCH_READ_ADDR, address, address, e.address);
    return 0;
}

void ls_write_hook(uint32_t address, uint32_t size, uint32_t value) {
    if (g_ls_mode == 1) {
        append(k_write, address, size, value);
        return;
    }
    if (g_ls_mode != 2) return;
    if (s_trace.idx >= s_trace.n) {
        s_trace.replay_done = 1;
        return;
    }
    const LsTraceEntry& e = s_ls_trace[s_trace.idx];
    if (e.kind == k_write && e.size == size && e.address == address) {
        // Consumed even when the value differs, so what follows stays aligned.
        ++s_trace.idx;
        if (e.value != value) mismatch(LS_MISMATCH_WRITE_VALUE, address, value, e.value);
        return;
    }
    mismatch(LS_MISMATCH_WRITE_ADDR, address, address, e.address);
}

// Begin and end nest by counting; a surplus end leaves the count at 0.
void ls_suppress_begin(void) { ++g_ls_suppress_record; }
void ls_suppress_end(void) {
    if (g_ls_suppress_record > 0) --g_ls_suppress_record;
}

// For a function recording this makes ls_func_exit skip the compare. A shadow recording only
// passes the fact on to its caller.
void ls_note_exception_entry(void) {
    if (s_lsf.active) s_lsf.saw_irq = 1;
    if (s_trace.shadow_owner == k_owner_recording) s_trace.shadow_saw_exception = 1;
}

// ---- shadow protocol ----

int ls_shadow_record_begin(void) {
    if (busy()) return 0;
    trace_clear();
    mismatch_clear();
    s_trace.shadow_saw_exception = 0;
    s_trace.shadow_owner = k_owner_recording;
    g_ls_mode = 1;
    return 1;
}

// The trace stays in place for ls_shadow_replay_begin. An exception does not turn the result to 0,
// so the caller has to look at saw_exception itself.
int ls_shadow_record_end(uint32_t* entries, uint32_t* saw_exception) {
    if (s_trace.shadow_owner != k_owner_recording) return 0;
    g_ls_mode = 0;
    s_trace.shadow_owner = k_owner_free;
    if (entries) *entries = s_trace.n;
    if (saw_exception) *saw_exception = uint32_t(s_trace.shadow_saw_exception);
    return !s_trace.overflow && !s_trace.unreplayable;
}

void ls_shadow_record_unreplayable(void) {
    if (s_trace.shadow_owner == k_owner_recording) s_trace.unreplayable = 1;
}

// Call it before another recording starts, since that refills the shared trace. Only the modes are
// set here; the caller runs the code and must start it from the registers the recording started
// with.
int ls_shadow_replay_begin(void) {
    if (busy() || s_trace.overflow || s_trace.unreplayable) return 0;
    replay_begin_modes();
    s_trace.shadow_owner = k_owner_replaying;
    return 1;
}

// The outputs are filled on a failed replay too, so the caller can report it; they are left
// unwritten when no replay was open.
int ls_shadow_replay_end(uint32_t* idx, uint32_t* kind, uint32_t* pc, uint32_t* address, uint32_t* expected,
                         uint32_t* actual) {
    if (s_trace.shadow_owner != k_owner_replaying) return 0;
    replay_end_modes();
    s_trace.shadow_owner = k_owner_free;
    if (idx) *idx = s_trace.idx;
    if (kind) *kind = s_trace.m_kind;
    if (pc) *pc = s_trace.m_pc;
    if (address) *address = s_trace.m_addr;
    if (expected) *expected = s_trace.m_exp;
    if (actual) *actual = s_trace.m_act;
    // idx reaching n is not enough: a last write with a wrong value is consumed before it is
    // flagged, and an access past the end leaves idx at n.
    return s_trace.idx == s_trace.n && !s_trace.replay_done && !s_trace.mismatch;
}

// Gives up without a verdict. The entries and the overflow flag remain until the next trace_clear.
void ls_shadow_abort(void) {
    g_ls_mode = 0;
    g_ls_replay_active = 0;
    s_trace.shadow_owner = k_owner_free;
    s_trace.shadow_saw_exception = 0;
}

void ls_set_replay_pc(uint32_t pc) { s_trace.cur_pc = pc; }

// ---- function compare ----

void ls_func_set_window(uint32_t lo, uint32_t hi) {
    // Both ends are included, so 100 and 100 compares frame 100 alone; hi 0 turns the compare off
    // whatever lo is.
    s_lsf.frame_lo = lo;
    s_lsf.frame_hi = hi;
}

void ls_func_set_record_only(int on) { s_lsf.record_only = on ? 1 : 0; }

// Only arms: recording waits for ls_at_leader, which has the registers. An entry outside the
// compared RAM is passed over without counting as a skip.
void ls_func_enter(uint32_t entry, int enable) {
    if (s_lsf.frame_hi == 0 || s_lsf.div.found || !enable) return;
    const uint32_t frame = frame_now();
    if (g_ls_replay_active || g_ls_mode != 0 || s_lsf.active || s_ls.prev_valid ||
        s_trace.shadow_owner != k_owner_free) {
        ++s_lsf.div.skipped_conflict;
    } else if (psx_get_in_exception()) {
        ++s_lsf.div.skipped_exception;
    } else if (frame < s_lsf.frame_lo || frame > s_lsf.frame_hi) {
        ++s_lsf.div.skipped_outside;
    } else if (compared_ram(entry)) {
        s_lsf.dispatch_entry = s_lsf.entry = entry;
        s_lsf.frame = frame;
        s_lsf.saw_irq = 0;
        s_lsf.recording = 0;
        s_lsf.active = 1;
    }
}

// Any exit closes the armed compare, and one for a different address counts as a conflict. Each
// armed call that exits therefore adds to exactly one counter.
void ls_func_exit(uint32_t pc, CPUState* cpu, int ran) {
    if (!s_lsf.active) return;
    g_ls_mode = 0;
    s_lsf.active = 0;
    // If no leader was reached or no access was made there is nothing to replay, and the call
    // counts as unhandled.
    const int recorded = s_lsf.recording && s_trace.n != 0;
    s_lsf.recording = 0;
    FunctionDivergence& d = s_lsf.div;
    if (pc != s_lsf.dispatch_entry)
        ++d.skipped_conflict;
    else if (!recorded || !cpu || !ran)
        ++d.skipped_unhandled;
    else if (s_lsf.saw_irq)
        ++d.skipped_exception;
    else if (s_trace.overflow)
        ++d.skipped_overflow;
    else if (s_lsf.record_only)
        ++d.checked;
    else
        lsf_replay_and_compare(cpu, s_lsf.frame, s_lsf.entry);
}

// Needs the closed recording in the trace and the registers after the compiled run in cpu, which
// it only reads.
void lsf_replay_and_compare(CPUState* cpu, uint32_t frame, uint32_t entry) {
    CPUState local = s_lsf.r0;
    local.pc = s_lsf.entry;
    const uint32_t end = cpu->pc;
    const SavedReports saved = save_reports();
    replay_begin_modes();
    // The replay ends where the compiled code ended; entries left then are
    // accesses the compiled code made and the interpreter did not.
    const Replay r = step_replay(&local, end, LS_FUNC_STEP_LIMIT);
    const uint32_t n = s_trace.n, idx = s_trace.idx;
    replay_end_modes();
    // Read before restore_reports puts the interrupted run's value back.
    const uint32_t unsupported_pc = g_unsupported_pc;
    restore_reports(saved);
    FunctionDivergence& d = s_lsf.div;
    ++d.checked;
    if (d.found) return;

    // Registers are compared only when path and accesses agreed; after an early stop they could
    // differ merely because the replay is unfinished.
    if (s_trace.mismatch)
        func_divergence(func_kind_of_mismatch(s_trace.m_kind), s_trace.m_pc, s_trace.m_addr, s_trace.m_exp,
                        s_trace.m_act, 0);
    else if (s_trace.replay_done)
        func_divergence(LSF_TRACE_EXHAUSTED, r.pc, 0, n, idx, 0);
    else if (r.stop == Stop::cap)
        func_divergence(LSF_PATH_CAP, r.pc, 0, end, r.pc, 0);
    else if (r.stop == Stop::unsupported)
        func_divergence(LSF_UNSUPPORTED, unsupported_pc, 0, 0, 0, 0);
    else if (idx < n)
        func_divergence(LSF_TRACE_LEFTOVER, r.pc, 0, n, idx, 0);
    else if (!same_address(r.pc, end))
        func_divergence(LSF_PC, r.pc, 0, r.pc, end, 0);
    else {
        // Reports the lowest differing register. func_divergence sets found, which ends the loop
        // and skips hi and lo.
        for (uint32_t k = 0; k < 32 && !d.found; ++k)
            if (local.gpr[k] != cpu->gpr[k]) func_divergence(LSF_GPR, r.pc, 0, local.gpr[k], cpu->gpr[k], k);
        if (!d.found && local.hi != cpu->hi) func_divergence(LSF_HI, r.pc, 0, local.hi, cpu->hi, 0);
        if (!d.found && local.lo != cpu->lo) func_divergence(LSF_LO, r.pc, 0, local.lo, cpu->lo, 0);
    }
    if (!d.found) return;
    d.frame = frame;
    d.entry = entry;
    d.trace_entries = n;
    d.replayed_entries = idx;
    d.steps = r.steps;
    s_lsf.div_idx = int(idx);
    s_lsf.div_trace_n = keep_trace(s_lsf.div_trace);
}

int ls_get_func_json(char* buf, int size) {
    if (!buf || size <= 0) return 0;
    const FunctionDivergence& d = s_lsf.div;
    const int w = std::snprintf(
        buf, size_t(size),
        "{\"found\":%d,\"kind\":\"%s\",\"frame\":%u,\"entry\":\"0x%08X\",\"pc\":\"0x%08X\",\"addr\":\"0x%08X\","
        "\"interp_expected\":\"0x%08X\",\"compiled_actual\":\"0x%08X\",\"reg\":%d,\"segments_checked\":%llu,"
        "\"skipped_irq\":%llu,\"skipped_overflow\":%llu,\"skipped_unhandled\":%llu,\"skipped_conflict\":%llu,"
        "\"skipped_disabled\":%llu,\"window\":[%u,%u],\"trace_ops\":%u,\"replay_ops\":%u,\"steps\":%u,"
        "\"div_idx\":%d,\"trace\":[",
        int(d.found), d.kind < std::size(k_func_kinds) ? k_func_kinds[d.kind] : "none", d.frame, d.entry, d.pc,
        d.address, d.interp_value, d.compiled_value, int(d.reg), (unsigned long long)d.checked,
        (unsigned long long)d.skipped_exception, (unsigned long long)d.skipped_overflow,
        (unsigned long long)d.skipped_unhandled, (unsigned long long)d.skipped_conflict,
        (unsigned long long)d.skipped_outside, s_lsf.frame_lo, s_lsf.frame_hi, d.trace_entries, d.replayed_entries,
        d.steps, s_lsf.div_idx);
    if (w < 0 || w >= size) return clamp_written(w, size);
    return json_trace(buf, size, w, s_lsf.div_trace, s_lsf.div_trace_n);
}

const FunctionDivergence* ls_func_divergence(void) { return &s_lsf.div; }

// ---- block compare ----

void ls_set_window(uint32_t lo, uint32_t hi) {
    s_ls.frame_lo = lo;
    s_ls.frame_hi = hi;
}

void ls_set_record_only(int on) { s_ls.record_only = on ? 1 : 0; }

// A leader serves an armed function compare first, which uses only the first one it gets.
// Otherwise it closes the previous block of the block compare and opens the next.
void ls_at_leader(uint32_t block, const CPUState* state) {
    if (s_lsf.active) {
        if (!s_lsf.recording && state) start_func_recording(block, state);
        return;
    }
    if (!state || s_ls.frame_hi == 0 || g_ls_replay_active || s_ls.div.found || s_trace.shadow_owner != k_owner_free)
        return;
    const uint32_t frame = frame_now();
    if (frame < s_ls.frame_lo || frame > s_ls.frame_hi) {
        // Leaving the window drops the pending block unchecked.
        if (s_ls.prev_valid) {
            g_ls_mode = 0;
            s_ls.prev_valid = 0;
        }
        return;
    }
    if (s_ls.prev_valid) {
        g_ls_mode = 0;
        s_ls.prev_valid = 0;
        if (s_ls.record_only)
            ++s_ls.div.blocks_checked;
        else
            block_replay(block);
    }
    // found is tested again because block_replay may just have set it. Recording is already off
    // here, so a block that is refused leaves nothing in the trace.
    if (!compared_ram(block) || g_ls_dirty_observe || s_ls.div.found) return;
    s_ls.r0 = *state;
    s_ls.block = block;
    trace_clear();
    mismatch_clear();
    g_ls_mode = 1;
    s_ls.prev_valid = 1;
}

int ls_get_diverge_json(char* buf, int size) {
    if (!buf || size <= 0) return 0;
    const BlockDivergence& d = s_ls.div;
    const int w = std::snprintf(
        buf, size_t(size),
        "{\"found\":%d,\"kind\":\"%s\",\"frame\":%u,\"block\":\"0x%08X\",\"pc\":\"0x%08X\",\"addr\":\"0x%08X\","
        "\"interp_expected\":\"0x%08X\",\"compiled_actual\":\"0x%08X\",\"reg\":%d,\"blocks_checked\":%llu,"
        "\"window\":[%u,%u],\"div_idx\":%d,\"trace\":[",
        int(d.found), d.kind < std::size(k_block_kinds) ? k_block_kinds[d.kind] : "none", d.frame, d.block, d.pc,
        d.address, d.interp_value, d.compiled_value, 0, (unsigned long long)d.blocks_checked, s_ls.frame_lo,
        s_ls.frame_hi, s_ls.div_idx);
    if (w < 0 || w >= size) return clamp_written(w, size);
    return json_trace(buf, size, w, s_ls.div_trace, s_ls.div_trace_n);
}

const BlockDivergence* ls_block_divergence(void) { return &s_ls.div; }

// ---- trace inspection ----

uint32_t ls_trace_count(void) { return s_trace.n; }
int ls_trace_overflowed(void) { return s_trace.overflow; }

// The trace is the shared one, so an entry can be read only until the next recording clears it.
int ls_trace_entry(uint32_t index, LsTraceEntry* out) {
    if (index >= s_trace.n || !out) return 0;
    *out = s_ls_trace[index];
    return 1;
}

// The zeroed windows have hi 0, so both compares stay off until a window is set again.
void ls_power_on_reset(void) {
    g_ls_mode = 0;
    g_ls_replay_active = 0;
    g_ls_suppress_record = 0;
    g_ls_dirty_observe = 0;
    s_trace = {};
    s_lsf = {};
    s_ls = {};
}

}  // extern "C"
