// Overlay loader until it is built: no shards, nothing logged.
#include "runtime/overlay/overlay.h"

#include <cstring>

#include "runtime/include/cpu_state.h"

extern "C" {
int overlay_loader_dispatch(CPUState*, uint32_t) { return 0; }
int overlay_loader_call_native(CPUState*, uint32_t) { return 0; }
int overlay_loader_is_candidate(uint32_t) { return 0; }
int overlay_fp_enabled(void) { return 0; }
void overlay_regs_snap(OverlayRegsSnapshot* s, const CPUState* cpu) {
    if (!s || !cpu) return;
    std::memcpy(s->gpr, cpu->gpr, sizeof s->gpr);
    s->hi = cpu->hi;
    s->lo = cpu->lo;
}
uint32_t overlay_fp_log(uint32_t, const OverlayRegsSnapshot*, const CPUState*, int) { return 0; }
uint32_t psx_overlay_resident_crc_at(uint32_t, int* valid) {
    if (valid) *valid = 0;
    return 0;
}
void overlay_loader_note_code_write(void) {}
void overlay_loader_active_write_check(uint32_t, uint32_t) {}
void overlay_loader_resync_validation_after_restore(void) {}
}
