// The render thread's ring running the real executor with no GL context:
// recorded presents go to a sink, overlay images come from a test source.
#pragma once
#include <cstdint>

namespace kelvane_test {

// Starts the ring and marks the render thread on; false when it cannot start.
bool rth_no_gl_start(int (*present_sink)(uint16_t opcode, const int* args, int count),
                     bool (*images)(int image, const uint32_t** px, int* w, int* h), int64_t (*frames_ahead)(void));
// Stops it and puts the executor's seams and state back.
void rth_no_gl_stop();

}  // namespace kelvane_test
