// Contract routines until the cycle core is built: no time is charged; loads
// read through the CPU record's bus callback.
#include "runtime/include/psx_contract.h"

int32_t g_psx_cyc_bb_defer = 0;

extern "C" void psx_cyc_step(CPUState*, uint32_t) {}
extern "C" uint32_t psx_cyc_load_word(CPUState* cpu, uint32_t address, uint32_t, uint32_t) {
    return cpu->read_word(address);
}
extern "C" void psx_cyc_bb_defer_cleanup(void) {
    if (g_psx_cyc_bb_defer > 0) --g_psx_cyc_bb_defer;
}
