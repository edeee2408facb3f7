// The machine checkpoint a render transaction takes and puts back: everything
// guest code can change outside VRAM, a hash of the emulated state that proves
// a restore exact, and the host nesting words a cut-short callback may leave
// unbalanced.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/gpu/pass/render_pass.h"

// 1 when taken. reuse: the previous restore left the machine as the checkpoint
// holds it, so only the GPU registers are saved (unless the RAM length or the
// DMA snapshot size changed).
int checkpoint_save(CPUState* cpu, int reuse);
void checkpoint_restore(CPUState* cpu);
uint64_t state_hash(const CPUState* cpu);
// The same hashing over one block of bytes alone (the renderer's VRAM check).
uint64_t render_pass_hash_bytes(const void* data, size_t n);
// 1 when the host nesting words equal the checkpoint's.
int nesting_balanced(void);
// Writes the differences into checkpoint_abort_detail(); their number.
int nesting_describe(int32_t saved_block_defer);

// "checkpoint_ram", "checkpoint_dma", "checkpoint_gpu", or null after a
// successful save.
const char* checkpoint_failure(void);
// The last description (at most 191 characters); checkpoint_clear_detail empties it.
const char* checkpoint_abort_detail(void);
void checkpoint_clear_detail(void);
// 1 when the last save took the reuse path.
int checkpoint_last_reused(void);
// Buffers freed, checkpoint forgotten.
void checkpoint_power_on_reset(void);

// Test seams: make the next growth of the RAM copy or the DMA buffer fail.
void checkpoint_fail_allocation_for_test(int ram, int dma);
