// In-game text translation hooks.
#pragma once
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {
void text_xlate_on_dispatch(CPUState* cpu, uint32_t pc);
// Re-applies translated VRAM patches lying wholly inside an uploaded rectangle.
void text_xlate_vram_upload(int x, int y, int w, int h);
}
