// Overlay-loader services until the loader is built: no shadow runs.
#include "runtime/overlay/overlay.h"

#include <cstring>

#include "runtime/core/timing/irq.h"
#include "runtime/include/cpu_state.h"

extern "C" int overlay_loader_shadow_native_thread_switch_bail(void) { return 0; }
extern "C" int psx_overlay_shadow_diff_active(void) { return 0; }
extern "C" void overlay_loader_shadow_escape_fixup(uint64_t) {}
extern "C" void overlay_loader_shadow_scheduler_escape_fixup(void) {}

PsxOverlayFlushFn g_overlay_flush_pending_cycles = nullptr;
// No shard ever runs: the shard stack stays empty.
extern "C" void overlay_loader_native_nesting(int32_t* depth, uint32_t* word) {
    if (depth) *depth = 0;
    if (word) *word = 0;
}
extern "C" int overlay_loader_set_native_nesting(int32_t depth, uint32_t) { return depth >= 0 && depth <= 64; }
int32_t g_shadow_mmio_watch = 0;
extern "C" void overlay_capture_before_dma(uint32_t, uint32_t) {}
extern "C" void overlay_capture_on_dma(uint32_t, uint32_t, const uint8_t*) {}

// Shard dispatch until native overlays are built: no shards, nothing logged.
extern "C" int overlay_loader_dispatch(CPUState*, uint32_t) { return 0; }
extern "C" int overlay_loader_call_native(CPUState*, uint32_t) { return 0; }
extern "C" int overlay_loader_is_candidate(uint32_t) { return 0; }
extern "C" int overlay_fp_enabled(void) { return 0; }
extern "C" void overlay_regs_snap(OverlayRegsSnapshot* s, const CPUState* cpu) {
    if (!s || !cpu) return;
    std::memcpy(s->gpr, cpu->gpr, sizeof s->gpr);
    s->hi = cpu->hi;
    s->lo = cpu->lo;
}
extern "C" uint32_t overlay_fp_log(uint32_t, const OverlayRegsSnapshot*, const CPUState*, int) { return 0; }
extern "C" uint32_t psx_overlay_resident_crc_at(uint32_t, int* valid) {
    if (valid) *valid = 0;
    return 0;
}
extern "C" void overlay_loader_active_write_check(uint32_t, uint32_t) {}
extern "C" void overlay_loader_resync_validation_after_restore(void) {}

// Until the loader's interrupt policy exists, shard code checks interrupts as
// compiled-in generated code does; no dispatcher reads a bad entry yet.
extern "C" void overlay_ci_wrapper(CPUState* ctx) { psx_check_interrupts(ctx); }
extern "C" void overlay_ci_at_wrapper(CPUState* ctx, uint32_t pc) { psx_check_interrupts_at(ctx, pc); }
extern "C" void psx_native_bad_entry(CPUState*, uint32_t, uint32_t) {}
