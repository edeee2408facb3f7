// Per-VBlank presentation state shared with the GPU core.
#pragma once
#include <cstdint>

extern "C" {
// Advanced once per presented host frame.
extern uint64_t s_frame_count;
}
