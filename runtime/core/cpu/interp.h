// MIPS interpreter for guest code without a usable compiled body: the dirty-RAM
// dispatcher (runs, spans, nested calls) and the one-instruction executor.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {

// ---- Dispatch, spans and calls -------------------------------------------

// 1 when the code at pc was run (next address in cpu->pc, 0 = nothing further),
// 0 when the address holds nothing the interpreter may run. stop 0 = none.
int dirty_ram_dispatch(CPUState* cpu, uint32_t pc, uint32_t stop);

// Last failed span run.
struct SpanRunFailure {
    uint32_t reason;
    uint32_t pc;
    uint32_t span_lo;
    uint32_t span_hi;
    uint32_t r31;
    uint32_t pc_after_call;
    uint64_t insns;
};
enum : uint32_t {
    SPAN_FAIL_NONE = 0,
    SPAN_FAIL_PC_ZERO = 1,
    SPAN_FAIL_LEFT_SPAN = 2,
    SPAN_FAIL_CALL_BAIL = 3,
    SPAN_FAIL_BUDGET = 4,
    SPAN_FAIL_REFUSED = 5,
    SPAN_FAIL_BAD_ARGS = 6,
    SPAN_FAIL_CALL_RETURNED_ELSEWHERE = 7,
};
// 1 when execution reached end, else 0 with the failure record filled.
int dirty_ram_run_span(CPUState* cpu, uint32_t start, uint32_t end, uint64_t budget);
void dirty_ram_span_get(uint32_t* lo, uint32_t* hi);
void dirty_ram_span_set(uint32_t lo, uint32_t hi);
void dirty_ram_span_last_failure(SpanRunFailure* out);

// Image of the load-delay slot for checkpoints (field order is fixed).
struct LoadDelaySlotState {
    uint32_t reg;
    uint32_t value;
    uint32_t age;
    uint32_t armed;
};
void dirty_ram_ld_delay_save(LoadDelaySlotState* out);
void dirty_ram_ld_delay_restore(const LoadDelaySlotState* in);
void dirty_ram_ld_delay_discard(void);
void dirty_ram_ld_delay_flush(uint32_t* gpr);
void dirty_ram_irq_ambient_resync_after_restore(void);

int dirty_ram_interp_is_active(void);
// Forgets the decoded blocks that run on past a page's end (their second
// page was dirty when decoded); run when pages may have left the dirty map.
void interp_block_forget_page_spans(void);
int psx_exec_phase(void);

uint32_t fetch_word(uint32_t address);
int interp_enter_compiled(CPUState* cpu, uint32_t address);
int is_local_dirty_target(uint32_t address);
int dispatch_nonlocal_call(CPUState* cpu, uint32_t target, uint32_t ret, uint32_t* next);
int dirty_ram_finish_call_return(CPUState* cpu, uint32_t ret, uint32_t* next);
int psx_call_contract(CPUState* cpu, uint32_t expected_ret, uint32_t sp_before);
int dirty_ram_pump_boundary(CPUState* cpu, uint32_t address, int site);

int callret_armed(void);
uint32_t callret_begin(CPUState* cpu, uint32_t call_pc, uint32_t target);
void callret_end(uint32_t index, CPUState* cpu, int outcome);

// Diagnostics JSON; both return the number of characters written.
int dirty_ram_re954_json(char* buf, int size);
void dirty_ram_log_marker(uint32_t pc, uint32_t value, uint32_t kind);

// Last-event records of the interpreter, each with the count of times it was
// written. Only dirty_ram_log_marker writes the instruction marker (pc, target,
// frame and transferred; the rest stays 0); nothing writes the block-entry or
// the flow record, so their counts stay 0.
struct DirtyInsnLogRecord {
    uint64_t seq;
    uint32_t pc, insn, next_pc, target, before_s0, after_s0, sp, ra;
    uint32_t v0, v1, a0, a1, a2, a3, t0, t1, t2, at, k0, k1;
    uint32_t current_tcb, task_ptr, task_mode, task_submode, frame;
    uint8_t transferred;
};
struct DirtyBlockLogRecord {
    uint64_t seq;
    uint32_t target, ra, a0, a1, a2, a3, t0, t1, t2, sp, frame;
};
extern DirtyInsnLogRecord g_dirty_ram_insn_log;
extern uint64_t g_dirty_ram_insn_log_seq;
extern DirtyBlockLogRecord g_dirty_ram_block_log;
extern uint64_t g_dirty_ram_block_log_seq;
extern uint64_t g_dirty_ram_flow_log_seq;

// Switch values (read once): PSX_RECURSION_LIMIT, PSX_MIXED_STACK_KB.
int dirty_ram_recursion_limit(void);
int interp_mixed_stack_kb(void);
// Test seam: clears the recursion-guard latch and turns the block cache back on.
void dirty_ram_latches_reset_for_test(void);
// Debug-server freeze trigger: freeze the instruction log at the given
// occurrence of an overlay-candidate entry at phys.
void dirty_ram_freeze_trigger_set(uint32_t phys, uint32_t occurrence);
int dirty_ram_log_frozen(void);

// Execution markers.
extern int g_dirty_interp_active;
extern int g_exec_phase;  // 0 dispatcher compiled, 1 interpreter, 2 overlay shard, 3 compiled from runtime, 4 GPU
extern int g_mixed_depth;
extern uint32_t g_dirty_safe_resume_pc;
extern int g_cosim_dirty_pump_site;
extern uint32_t g_dirty_interp_chain_target;
extern uint64_t g_last_dirty_irq_pump_insns;

// Pump sites published while the interrupt check runs.
enum : int {
    DIRTY_SITE_AFTER_TRANSFER = 1,
    DIRTY_SITE_STOP = 2,
    DIRTY_SITE_BOUNDARY = 3,
    DIRTY_SITE_GUARD = 4,
    DIRTY_SITE_CALL_RETURN = 5,
    DIRTY_SITE_RUN_END = 6,
    DIRTY_SITE_SLICE = 7,
};

// Statistics.
extern uint64_t g_dirty_ram_insns_run;
extern uint64_t g_dirty_ram_blocks_run;
extern uint64_t g_dirty_window_dispatches;
extern uint64_t g_dirty_ram_native_handoffs;
extern uint64_t g_dirty_ram_guard_yields;
extern uint64_t g_dirty_ram_aborts;
extern uint64_t g_dirty_ram_unsupported_midblock;
extern uint64_t g_dirty_pump_count;
extern uint64_t g_dirty_pump_max_gap_insns;
extern uint64_t g_sentinel_reach_dirty;
extern uint64_t g_pczero_count;
extern uint32_t g_dirty_ram_last_unsupported_entry;
extern uint32_t g_dirty_ram_last_unsupported_entry_ra;
extern uint32_t g_dirty_ram_last_unsupported_entry_sp;
extern uint64_t g_dirty_ram_last_unsupported_insns;
extern uint32_t g_dirty_ram_last_unsupported_pc;
extern uint32_t g_dirty_ram_last_unsupported_insn;
extern const char* g_dirty_ram_last_unsupported_reason;
extern int g_pczero_latched;
extern uint32_t g_pczero_addr;
extern uint32_t g_pczero_ra;
extern int g_pczero_in_exc;
extern uint32_t g_pczero_async_rfe;
extern uint32_t g_pczero_dirty_safe;
extern uint32_t g_nl_exit_code;

// Per-entry-address statistics (open addressing, 262,144 slots).
struct DirtyPcStats {
    uint32_t pc;  // physical address, 0 = free
    uint64_t entries;
    uint64_t insns;
    uint64_t samples;
    uint32_t resident_crc;
    uint8_t crc_valid;
    uint32_t last_r31;
};
enum : uint32_t { DIRTY_PC_TABLE_SIZE = 262144 };
// The table is allocated on first use; null before any entry was recorded.
DirtyPcStats* dirty_ram_pc_table(void);
const DirtyPcStats* dirty_ram_pc_stats_find(uint32_t phys);

// Interpreter bitmaps, one bit per RAM instruction word (8 MiB of RAM).
enum : uint32_t { DIRTY_PC_BITMAP_WORDS = 0x800000 / 128 };
extern uint32_t g_dirty_ram_dispatch_pc_bitmap[DIRTY_PC_BITMAP_WORDS];
extern uint32_t g_dirty_ram_dispatch_seg_bitmap[3][DIRTY_PC_BITMAP_WORDS];
extern uint32_t g_dirty_ram_exec_pc_bitmap[DIRTY_PC_BITMAP_WORDS];
extern uint32_t g_dirty_ram_exec_page_bitmap[64];

// Per-frame entry counter at one fixed guest address.
struct DispatchSiteEntry {
    uint32_t frame;
    uint32_t count;
    uint64_t cycle;
};
struct DispatchSiteCounter {
    DispatchSiteEntry ring[32];
    uint64_t pushes;
    uint32_t cur_count;
    uint32_t cur_frame = 0xFFFFFFFFu;  // none yet
    uint32_t max_per_frame;
};
int site_json(char* buf, int size, const char* name, const DispatchSiteCounter* counter);

struct CallReturnRecord {
    uint64_t cycle;
    uint32_t frame, call_pc, target, sp, r31, r16, r19;
    uint32_t outcome, pc_after, r31_after, sp_after, r16_after, r19_after, r2_after;
    uint32_t call_bail, rfe_escape_pending, exc_escape_reason, in_exception;
    uint32_t static_hits, interp_runs, freeze_counter, cur_func;
};
extern CallReturnRecord g_callret_ring[64];
extern uint64_t g_callret_seq;
extern uint32_t g_callret_lo, g_callret_hi;

// Boundary probe between interpreted and native code.
void dirty_ram_xprobe_call_note(CPUState* cpu, uint32_t target, uint32_t site, uint32_t kind);
int dirty_ram_xprobe_watch_set(const char* text);
int dirty_ram_xprobe_watch_get(uint32_t* out, int max);
int dirty_ram_xprobe_watch_count(void);
void dirty_ram_xprobe_arm(uint32_t frame_trip, uint32_t stack_kb, uint32_t warmup);
int dirty_ram_xprobe_json(char* buf, int size);

// ---- One instruction -----------------------------------------------------

// 0 = continue at *next (preset to pc + 4); 1 = control left through cpu->pc.
int exec_one_fetched(CPUState* cpu, uint32_t pc, uint32_t word, uint32_t* next);
int exec_one_fetched_inner(CPUState* cpu, uint32_t pc, uint32_t word, uint32_t* next, uint32_t fetched);
void exec_delay_slot(CPUState* cpu, uint32_t address);
int dirty_ram_word_looks_decodable(uint32_t word);

// Unsupported-instruction report (caller clears the flag before an instruction).
extern uint8_t g_unsupported_seen;
extern uint32_t g_unsupported_pc;
extern uint32_t g_unsupported_insn;
extern const char* g_unsupported_reason;
// A run that ended on an instruction the interpreter does not run, in one
// line naming its word, kind and address: at pc (its first instruction, the
// flag still set) or, for pc 0, the one that ended the last run mid-way.
// 0 (out empty) when pc names no such instruction.
int interp_unsupported_line(uint32_t pc, char* out, size_t size);

// Widescreen site helpers used by the executor (cached per pc, word and code generation).
int ws_cull_bltz_site(uint32_t pc);
int ws_cull_site(uint32_t pc);
int32_t ws_clip_edge_load(uint32_t pc, int32_t value);
int psx_ws_bd_constant(int index, int lowest, uint32_t reg, int depth, int32_t* out);
int psx_ws_bd_camera(int index, int lowest, uint32_t reg, int budget);
uint32_t sxy_fold_word(uint32_t phys);

// ---- Bus-fetching executor (BIOS ROM and untranslated RAM) ---------------

// Runs guest code from pc fetching every instruction through the bus, with the
// same instruction semantics as the RAM interpreter. Continues across control
// transfers that stay in the BIOS ROM; returns once the next address leaves the
// ROM, equals stop_pc (0 = none), an exception/interrupt moved cpu->pc, or a
// million steps ran (the guard). It is the run loop's bus mode.
// Returns 1 with the next address in cpu->pc (0 = nothing further), 0 when the
// first instruction was unsupported or pc is no place for BIOS code (see
// interp_bus_route_allowed; cpu->pc untouched).
int interp_exec_bus(CPUState* cpu, uint32_t pc, uint32_t stop_pc);
// 1 when pc lies in the ROM or in RAM that the bus executor may run: the
// kernel area, and the rest of RAM only while no game code is translated.
int interp_bus_route_allowed(uint32_t pc);

// Interpreter counters that no other unit writes; reset with `= {}`.
struct InterpStats {
    DispatchSiteCounter site_dispatch_probe;    // dirty_ram_dispatch at k_game_probe_dispatch_fn
    DispatchSiteCounter site_dispatch_reentry;  // dirty_ram_dispatch at k_game_probe_reentry_fn
    DispatchSiteCounter site_reentry_interp;    // interp_enter_compiled at k_game_probe_reentry_fn
    uint64_t bus_insns_run;                     // instructions run by interp_exec_bus
};
extern InterpStats g_interp_stats;

// Returns the interpreter, its dispatcher, spans, load-delay slot, bitmaps,
// statistics and probes to power-on. Cached switches are kept.
void interp_power_on_reset(void);

}  // extern "C"
