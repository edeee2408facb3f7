// Native overlay shards: what the core reads while shard code runs.
#pragma once
#include <cstdint>

struct CPUState;

extern "C" {
// 1 when a shadow overlay run must abandon a guest thread switch (it then sets the call bail).
int overlay_loader_shadow_native_thread_switch_bail(void);
// Before every long jump out of the exception handler.
void overlay_loader_shadow_escape_fixup(uint64_t epoch);
// At the scheduler's long-jump target: ends any shadow run.
void overlay_loader_shadow_scheduler_escape_fixup(void);
// The native shard stack depth and a second nesting word; setting refuses a
// depth above 64.
void overlay_loader_native_nesting(int32_t* depth, uint32_t* word);
int overlay_loader_set_native_nesting(int32_t depth, uint32_t word);
typedef void (*PsxOverlayFlushFn)(void);
// Charges the cycles a running shard batched; null when no shard runs.
extern PsxOverlayFlushFn g_overlay_flush_pending_cycles;
// 1 while device accesses of a shadow run are watched.
extern int32_t g_shadow_mmio_watch;
// Overlay capture around CD data landing in RAM.
void overlay_capture_before_dma(uint32_t address, uint32_t length);
void overlay_capture_on_dma(uint32_t address, uint32_t length, const uint8_t* data);

// Shard dispatch from the interpreter and the fingerprint log.
struct OverlayRegsSnapshot {
    uint32_t gpr[32];
    uint32_t hi;
    uint32_t lo;
};
// The loader's active flag as the emulation thread sees it: callers test it
// first, so an inactive loader costs a dispatch one flag test.
extern int g_overlay_loader_live;
int overlay_loader_dispatch(CPUState* cpu, uint32_t pc);
int overlay_loader_call_native(CPUState* cpu, uint32_t target);
int overlay_loader_is_candidate(uint32_t phys);
int overlay_fp_enabled(void);
void overlay_regs_snap(OverlayRegsSnapshot* snapshot, const CPUState* cpu);
uint32_t overlay_fp_log(uint32_t pc, const OverlayRegsSnapshot* before, const CPUState* cpu, int handled);
// True while a native overlay run is compared against its interpreter replay.
int psx_overlay_shadow_diff_active(void);
uint32_t psx_overlay_resident_crc_at(uint32_t phys, int* valid);
// Code-write notifications of the overlay page watch.
void overlay_loader_note_code_write(void);
// Returns the depth of running native functions.
int overlay_loader_active_write_check(uint32_t phys, uint32_t size);
void overlay_loader_resync_validation_after_restore(void);
// Slots 1 and 2 of the shard callback table: the interrupt check at a safe
// point of shard code, under the loader's interrupt policy.
void overlay_ci_wrapper(CPUState* ctx);
void overlay_ci_at_wrapper(CPUState* ctx, uint32_t pc);
// Slot 16: a shard was entered at a program counter it has no resume point for.
void psx_native_bad_entry(CPUState* ctx, uint32_t owner, uint32_t pc);
}
