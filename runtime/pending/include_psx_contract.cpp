// Contract routines until the cycle core is built: instructions cost nothing.
#include "runtime/include/psx_contract.h"

extern "C" void psx_cyc_step(CPUState*, uint32_t) {}
