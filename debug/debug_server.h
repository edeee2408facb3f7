// Debug server: what the core reads from it.
#pragma once
#include <cstdint>

struct CPUState;

extern "C" {
// The CPU record handed to the debug server; null before the CPU exists.
extern CPUState* debug_cpu_ptr;
// Frame counter advanced by the per-frame recorder.
extern uint64_t s_frame_count;
}
