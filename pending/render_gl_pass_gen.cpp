// The render passes' generations until they are built: no slot ever matches a
// flip, nothing is captured or presented and no slot has frames. The cost mean
// is plain arithmetic the presentation needs meanwhile.
#include <cmath>

#include "render/gl/pass_gen.h"

extern "C" int render_pass_gen_flip_matches(int, int, int, int, int, int) { return 0; }
extern "C" int render_pass_generation_oldest(uint32_t, const uint64_t*, int) { return -1; }
extern "C" int pass_capture_into(GLuint, int) { return 0; }
extern "C" int pass_gen_present(uint64_t) { return 0; }
extern "C" int pass_gen_frame_count(int) { return 0; }
extern "C" GLuint pass_gen_frame_texture(int, int, int* width, int* height, uint32_t* tag) {
    if (width) *width = 0;
    if (height) *height = 0;
    if (tag) *tag = 0;
    return 0;
}
extern "C" double render_pass_ema(double mean, double sample) {
    if (!(sample >= 0.0) || std::isinf(sample)) return mean;
    return mean > 0.0 ? 0.75 * mean + 0.25 * sample : sample;
}
