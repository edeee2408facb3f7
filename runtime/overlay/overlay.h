// Native overlay shards: the loader's services used by the execution core.
#pragma once
#include <cstdint>

struct CPUState;

extern "C" {
struct OverlayRegsSnapshot {
    uint32_t gpr[32];
    uint32_t hi;
    uint32_t lo;
};
int overlay_loader_dispatch(CPUState* cpu, uint32_t pc);
int overlay_loader_call_native(CPUState* cpu, uint32_t target);
int overlay_loader_is_candidate(uint32_t phys);
int overlay_fp_enabled(void);
void overlay_regs_snap(OverlayRegsSnapshot* snapshot, const CPUState* cpu);
uint32_t overlay_fp_log(uint32_t pc, const OverlayRegsSnapshot* before, const CPUState* cpu, int handled);
uint32_t psx_overlay_resident_crc_at(uint32_t phys, int* valid);
void overlay_loader_note_code_write(void);
void overlay_loader_active_write_check(uint32_t phys, uint32_t size);
void overlay_loader_resync_validation_after_restore(void);
}
