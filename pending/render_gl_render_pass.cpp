// The renderer's draw counters for the frame trace until they are built:
// nothing is counted.
#include "render/gl/pass/gl_pass.h"

extern "C" void gl_renderer_pass_draw_counts(uint64_t* primitives, uint64_t* textured, uint64_t* work) {
    if (primitives) *primitives = 0;
    if (textured) *textured = 0;
    if (work) *work = 0;
}
