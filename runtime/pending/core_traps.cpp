// Trap entry points until the trap handlers are built: system calls are not
// emulated (pc left 0), BREAK stops emulation.
#include "runtime/core/traps.h"

#include <cstdio>

#include "debug/fatal_halt.h"
#include "runtime/include/cpu_state.h"

uint64_t g_sentinel_reach_traps = 0;
uint64_t g_async_rfe_fire_count = 0;
uint32_t g_sentinel_reach_async = 0;

extern "C" {
int psx_syscall(CPUState* cpu, uint32_t) {
    if (cpu) cpu->pc = 0;
    return 0;
}
void psx_break(CPUState*, uint32_t code, uint32_t pc) {
    char text[96];
    std::snprintf(text, sizeof text, "BREAK @ PC=0x%08X, code=0x%05X", pc, code & 0xFFFFF);
    psx_fatal_halt(text);
}
void psx_bail_record(uint32_t, uint32_t, uint32_t, uint32_t) {}
}
