// Function-trace hook and game-start detection.
#pragma once
#include <cstdint>

struct CPUState;

extern "C" {
void fntrace_maybe_mark_game_started(CPUState* cpu, uint32_t pc);
}
