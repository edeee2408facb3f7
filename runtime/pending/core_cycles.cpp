// Idle-skip and cycle-scale services not built yet: no idle skip, scale 1
// (no RAM gate predicates exist, so the per-VBlank evaluation has nothing to do).
#include "runtime/core/timing/cycles.h"

extern "C" int psx_idle_skip_is_enabled(void) { return 0; }
extern "C" void psx_idle_note_check(CPUState*, uint32_t) {}
extern "C" void psx_guest_cycle_scale_vblank(void) {}
