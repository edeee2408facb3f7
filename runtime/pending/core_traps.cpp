// Trap services until the trap handlers are built: an unknown address ends the
// dispatch chain, bails are not recorded.
#include "runtime/core/traps.h"

extern "C" void psx_unknown_dispatch(CPUState* cpu, uint32_t, uint32_t) { cpu->pc = 0; }
extern "C" void psx_bail_record(uint32_t, uint32_t, uint32_t, uint32_t) {}
