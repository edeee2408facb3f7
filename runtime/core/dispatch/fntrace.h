// Function-trace hook (runs for every dispatched address) and game-start detection.
#pragma once
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {

struct PsxDispTailEntry {
    uint64_t cycle;
    uint32_t target;
    uint32_t r31;
    uint32_t r29;
};
enum : uint32_t { PSX_DISP_TAIL_SIZE = 128, PSX_SPDOM_RING_SIZE = 512, PSX_FNTRACE_RING_SIZE = 4194304 };
extern PsxDispTailEntry g_disp_tail[PSX_DISP_TAIL_SIZE];
extern uint64_t g_disp_tail_seq;

struct PsxSpdomEntry {
    uint64_t seq;
    uint64_t cycle;
    uint32_t prev_sp;
    uint32_t new_sp;
    uint32_t target;
    uint32_t r31;
    uint32_t tcb;
    uint32_t frame;
};
extern PsxSpdomEntry g_spdom_ring[PSX_SPDOM_RING_SIZE];
extern uint64_t g_spdom_seq;

struct PsxFnTraceEntry {
    uint32_t frame;
    uint32_t target;
    uint32_t r31;
    uint32_t a0, a1, a2, a3;
    uint32_t s3;
    uint32_t r29;
};
// PSX_FNTRACE_RING_SIZE entries, allocated on the first recorded entry (null before).
extern PsxFnTraceEntry* g_fntrace_ring;
extern uint64_t g_fntrace_seq;
extern uint32_t g_insn_log_frozen;

void fntrace_record(CPUState* cpu, uint32_t pc);
void fntrace_set_game_range(uint32_t entry, uint32_t range);
int fntrace_is_game_started(void);
// Whether the game's entry is known (set by fntrace_set_game_range), so that
// fntrace_is_game_started will turn 1 when it is reached.
int fntrace_game_entry_known(void);
// The flag fntrace_is_game_started answers, for callers that test it inline.
extern uint32_t g_fntrace_game_started;
int fntrace_restore_game_started(int flag);
void fntrace_maybe_mark_game_started(CPUState* cpu, uint32_t pc);
void fntrace_mark_game_started(CPUState* cpu);

// Arming: 0xFFFFFFFF records everything, 0 clears all arming, any other value is
// added to the target list (at most 32).
void fntrace_arm(uint32_t target);
void fntrace_arm_clear(void);
int fntrace_armed_all(void);
uint32_t fntrace_arm_count(void);
// Entry index of the list, 0 at or beyond the count.
uint32_t fntrace_arm_get(uint32_t index);
// Arms from a list in the named variable: addresses with base prefix or the word
// "all", separated by blanks, commas or semicolons. Nothing when it is unset.
void fntrace_arm_from_env(const char* name);
// Arms from list text the same way (the variable's parser).
void fntrace_arm_from_text(const char* text);
// Restarts the function-entry trace at index 0; the ring's contents stay.
void fntrace_clear(void);

// Rings, arming, the game entry and the started flag back to power-on; the
// function-entry trace keeps its allocation and restarts at index 0.
void fntrace_power_on_reset(void);
// Test seam: the above; bails flattened before it are not recorded.
void fntrace_reset_for_test(void);
}
