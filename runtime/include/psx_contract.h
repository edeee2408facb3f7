// Runtime side of the generated-code contract: what every generated function
// may call and the globals it writes.
#pragma once
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {
// Guest address of the store instruction now executing.
extern uint32_t g_debug_last_store_pc;
// Last function entered.
extern uint32_t g_psx_last_fn_entry;
// Nesting of generated functions; the outermost exit flushes the cycle batch.
extern int32_t g_psx_cyc_bb_defer;

// Per-instruction credit protocol (consume, touch, commit).
void psx_cyc_step(CPUState* cpu, uint32_t touched);
// Timed word load into register `dest`; returns the word.
uint32_t psx_cyc_load_word(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t touched);
void psx_cyc_batch_flush(void);
// Exit path: leaves the nesting and flushes at the outermost level.
void psx_cyc_bb_defer_cleanup(void);
}
