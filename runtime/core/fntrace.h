// Function-trace hook and game-start detection.
#pragma once
#include <cstdint>

struct CPUState;

extern "C" {
// Non-zero once the game's own code has started (after the BIOS boot).
int fntrace_is_game_started(void);
// Sets the started flag to 0 or 1 (state loads) and returns it.
int fntrace_restore_game_started(int flag);
void fntrace_maybe_mark_game_started(CPUState* cpu, uint32_t pc);
}
