// Post effects of the OpenGL presentation: post anti-aliasing, the loaded
// post-effect chain and bloom, as their settings and counters.
#pragma once
#include <cstddef>
#include <cstdint>

struct GlBloomDebug {
    float strength;
    float threshold;
    uint64_t passes;
    uint64_t timed;
    double us_mean;
    uint64_t gen_timed;
    double gen_us_mean;
    uint64_t reused;
};

extern "C" {
// 0 off, 1 normal, 2 high; larger modes store 0. Returns 1.
int gl_renderer_set_post_aa(unsigned mode);
unsigned gl_renderer_post_aa(void);
uint64_t gl_renderer_post_aa_passes(void);
double gl_renderer_post_aa_gpu_us(void);
// Replaces the chain with the preset at path (empty: no chain).
void gl_renderer_set_post_shader(const char* path);
// The chain as a JSON fragment of `path`, `status` and `uniforms`; 0 when it
// did not fit whole.
int gl_renderer_post_shader_debug(char* out, int capacity);
int gl_renderer_post_shader_loaded(void);
// Strength applies within 0..2, threshold above 0; `time` is not used.
void gl_renderer_bloom_debug(float strength, float threshold, int time, GlBloomDebug* out);
}
