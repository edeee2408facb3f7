// The exit of a counting loop the idle skip would jump: how many more passes
// its own exit test lets it make, and the registers those passes leave.
#pragma once

#include <cstdint>

#include "runtime/include/cpu_state.h"

// The loop at pc as its words read: straight-line register steps ending in a
// conditional branch back to pc, whose only loop-carried register `reg` moves
// by the same step every pass. Registers it writes first and reads after (its
// temporaries) are kept by what they hold at the end of a pass.
struct IdleLoopExit {
    uint32_t pc;
    int reg;
    uint32_t step;           // the register's change a pass
    uint32_t passes_per_obs; // passes between two observations
    uint32_t n_temps;
    struct Temp {
        uint8_t reg;
        uint8_t kind;  // 0: m * head + c; 1: (x < y) signed; 2: unsigned
        uint8_t var_side;  // for a compare: 0 when x varies, 1 when y does
        uint32_t m, c;     // the value, or the varying side of a compare
        uint32_t other;    // a compare's fixed side
    } temps[8];
    // The exit test: the pass continues while the tested value
    // (m * head + c at the branch) lies in [lo, lo + size) modulo 2^32.
    uint32_t test_m, test_c, lo;
    uint64_t size;
};

// Reads the loop at pc for a count in `reg` that moved by `obs_step` between
// observations (cpu's registers now at a pass's head). False when the words
// are not such a loop or its exit test is not one of the forms read.
bool idle_loop_exit_read(const CPUState* cpu, uint32_t pc, int reg, uint32_t obs_step, IdleLoopExit* out);

// Observations from the head the registers hold now that the loop's exit test
// leaves to run as passes that go back to pc (UINT64_MAX: it never leaves).
uint64_t idle_loop_exit_observations(const IdleLoopExit& e, const CPUState* cpu);

// The registers after n observations' passes: the count and the temporaries.
void idle_loop_exit_land(const IdleLoopExit& e, CPUState* cpu, uint64_t n);
