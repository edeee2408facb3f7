// Handlers of the write-watch and write-trace, PC probe and MMIO trace,
// function-trace and interpreter watch commands, named in the command table.
#pragma once
#include <cstdint>

extern "C" {
// Write watch and write trace (wtrace_commands.cpp).
void handle_watch(int id, const char* line);
void handle_unwatch(int id, const char* line);
void handle_wtrace_add(int id, const char* line);
void handle_wtrace_del(int id, const char* line);
void handle_wtrace_disarm_all(int id, const char* line);
void handle_wtrace_range(int id, const char* line);
void handle_wtrace_ranges(int id, const char* line);
void handle_wtrace_clear(int id, const char* line);
void handle_wtrace_dump(int id, const char* line);
void handle_wtrace_stats(int id, const char* line);
void handle_wtrace_boot_dump(int id, const char* line);
void handle_wtrace_boot_summary(int id, const char* line);
void handle_wtrace_boot_stats(int id, const char* line);
void handle_wtrace_boot_clear(int id, const char* line);
void handle_wtrace_all_dump(int id, const char* line);
void handle_wtrace_all_stats(int id, const char* line);
void handle_wtrace_all_reset(int id, const char* line);
void handle_wtrace_trans_dump(int id, const char* line);
void handle_wtrace_trans_stats(int id, const char* line);
void handle_wtrace_trans_reset(int id, const char* line);
void handle_call_focus_dump(int id, const char* line);
void handle_call_focus_stats(int id, const char* line);
void handle_call_focus_reset(int id, const char* line);

// PC probes, MMIO and GP1 traces, capture freeze, MDEC and FMV (probe_commands.cpp).
void handle_pc_probe_arm(int id, const char* line);
void handle_pc_probe_dump(int id, const char* line);
void handle_pc_probe_clear(int id, const char* line);
void handle_mmio_dump(int id, const char* line);
void handle_mmio_clear(int id, const char* line);
void handle_capture_freeze(int id, const char* line);
void handle_rtrace_dump(int id, const char* line);
void handle_rtrace_clear(int id, const char* line);
void handle_rtrace_arm(int id, const char* line);
void handle_rtrace_ranges(int id, const char* line);
void handle_rtrace_stats(int id, const char* line);
void handle_gp1_dump(int id, const char* line);
void handle_mdec_state(int id, const char* line);
void handle_mdec_trace(int id, const char* line);
void handle_fmv_state(int id, const char* line);
void handle_mdec_trace_clear(int id, const char* line);

// Dispatch record, card-manager trace and function trace (fn_trace_commands.cpp).
void handle_dispatch_check(int id, const char* line);
void handle_dispatch_tail(int id, const char* line);
void handle_card_mgr_trace(int id, const char* line);
void handle_card_mgr_clear(int id, const char* line);
void handle_fn_filter(int id, const char* line);
void handle_fn_disable(int id, const char* line);
void handle_fn_clear(int id, const char* line);
void handle_fn_stats(int id, const char* line);
void handle_fn_entry_dump(int id, const char* line);
void handle_fn_entry_tail(int id, const char* line);
void handle_fn_exit_dump(int id, const char* line);
// Request of the two function-trace dumps: sequence and address windows and
// the count capped at 2,048; returns the count asked for before the cap (at least 1).
int32_t fn_dump_parse(const char* line, uint64_t* seq_lo, uint64_t* seq_hi, uint32_t* addr_lo, uint32_t* addr_hi,
                      int32_t* count);

// Interpreter watch points (interp_watch_commands.cpp).
void handle_dirty_insn_gate(int id, const char* line);
void handle_insn_freeze(int id, const char* line);
void handle_insn_freeze_status(int id, const char* line);
void handle_insn_freeze_target(int id, const char* line);
void handle_s3_smear_watch(int id, const char* line);
void handle_callret_watch(int id, const char* line);
void handle_insn_freeze_snapshot(int id, const char* line);
void handle_ra_load_watch(int id, const char* line);

// The capture freeze frame; only capture_freeze reads or writes it.
extern uint32_t g_capture_freeze_frame;
// Watchpoints and the capture freeze frame back to power-on.
void debug_trace_watch_power_on_reset(void);
// A frame ended: each watchpoint's changes held back in it get their summary line.
void debug_watch_frame_end(void);
}
