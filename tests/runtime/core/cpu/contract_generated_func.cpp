// A hand-written function keeping the generated-code contract, compiled the
// way generated code is: against the contract header alone.
#define PSX_CONTRACT_INLINE
#include "runtime/include/psx_contract.h"

// lw t0, 0(sp); two independent instructions; addu t1, t0, t0; one more; return.
extern "C" void test_contract_func_80010000(CPUState* cpu) {
    ++g_psx_cyc_bb_defer;
    psx_icache_fetch(cpu, 0x80010000);
    psx_cyc_step(cpu, (1u << 4) | (1u << 5));                             // addu a0, a0, a1
    uint32_t v = psx_cyc_load_word(cpu, cpu->gpr[29], 8, 1u << 29);      // lw t0, 0(sp)
    psx_cyc_step(cpu, 0);                                                 // nop (delay slot)
    cpu->gpr[8] = v;
    psx_cyc_step(cpu, 1u << 2);                                           // ori v0, v0, 1
    psx_cyc_step(cpu, 1u << 3);                                           // ori v1, v1, 1
    psx_cyc_step(cpu, (1u << 8) | (1u << 9));                             // addu t1, t0, t0
    cpu->gpr[9] = cpu->gpr[8] + cpu->gpr[8];
    psx_cyc_step(cpu, 1u << 31);                                          // jr ra
    psx_cyc_batch_flush();
    cpu->pc = cpu->gpr[31];
    psx_cyc_bb_defer_cleanup();
}
