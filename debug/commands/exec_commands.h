// Execution-core diagnostics: guest thread and restore traces, dirty RAM,
// BIOS and dispatch logs, event control blocks and the interrupt mask trace,
// the freeze check with its rings and the cycle watch.
#pragma once

extern "C" {
void handle_restore_trace(int id, const char* line);
void handle_restore_trace_window(int id, const char* line);
void handle_restore_trace_clear(int id, const char* line);
void handle_thread_trace(int id, const char* line);
void handle_thread_trace_clear(int id, const char* line);
void handle_thread_ctx_ring(int id, const char* line);
void handle_sreg_trace_dump(int id, const char* line);
void handle_sreg_trace_find(int id, const char* line);
void handle_sreg_trace_stats(int id, const char* line);
void handle_sreg_trace_clear(int id, const char* line);
void handle_probe_trace(int id, const char* line);
void handle_probe_clear(int id, const char* line);

void handle_dirty_ram_stats(int id, const char* line);
void handle_dirty_ram_unsupported(int id, const char* line);
void handle_dirty_block_log(int id, const char* line);
void handle_dirty_flow_log(int id, const char* line);
void handle_dirty_insn_log(int id, const char* line);
void handle_dirty_insn_dump_file(int id, const char* line);
void handle_dirty_block_dump_file(int id, const char* line);

void handle_unknown_dispatch_log(int id, const char* line);
void handle_bioscall_dump(int id, const char* line);
void handle_guest_tty_dump(int id, const char* line);
void handle_bios_info(int id, const char* line);
void handle_hle_dump(int id, const char* line);

void handle_evcb_snapshot(int id, const char* line);
void handle_evcb_walk_dump(int id, const char* line);
void handle_evcb_walk_stats(int id, const char* line);
void handle_imask_trace(int id, const char* line);

void handle_freeze_check(int id, const char* line);
void handle_d44_ring(int id, const char* line);
void handle_irqctx_ring(int id, const char* line);
void handle_irq_exc_stats(int id, const char* line);
void handle_dma_hold_stats(int id, const char* line);
void handle_dma_hold_ring(int id, const char* line);
void handle_sp_ring(int id, const char* line);
void handle_disp_ring(int id, const char* line);
void handle_cdrom_timing_dump(int id, const char* line);
void handle_cyc_watch(int id, const char* line);
void handle_cyc_watch_dump(int id, const char* line);
void handle_cyc_watch_clear(int id, const char* line);

// Test seam: dirty_ram_stats reads this per-PC table (DIRTY_PC_TABLE_SIZE
// records) instead of the interpreter's; null restores the interpreter's.
struct DirtyPcStats;
void dirty_ram_commands_set_pc_table_for_test(const DirtyPcStats* table);

// Test seam: the GPU list hold totals and ring come from this source; null
// restores the DMA controller's.
struct DmaGpuHoldStats;
struct DmaGpuHoldRecord;
void freeze_check_commands_set_gpu_hold_source_for_test(void (*source)(DmaGpuHoldStats*, const DmaGpuHoldRecord**));
}
