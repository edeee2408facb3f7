// Post effects of the OpenGL presentation: post anti-aliasing, the user
// preset and bloom, as their settings and counters (render/effects/post/postfx_*).
// Setters take the context from the render thread first.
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
// GPU time is not measured: always 0.
double gl_renderer_post_aa_gpu_us(void);
// Replaces the user preset with the one at path (null or empty: none) and
// loads it at once; once PSX_POST_SHADER has given the path it stays for the
// run. Returns the mask flag.
int gl_renderer_set_post_shader(const char* path);
// The preset as a JSON fragment of `path`, `status` and `uniforms`; its
// length, or 0 and an empty buffer when it did not fit whole.
int gl_renderer_post_shader_debug(char* out, int capacity);
// 1 when the user preset is loaded and has not failed.
int gl_renderer_post_shader_loaded(void);
// Strength applies within 0..2, threshold above 0; `time` is not used. The
// record (may be null) gets the values in force and the counters.
void gl_renderer_bloom_debug(float strength, float threshold, int time, GlBloomDebug* out);
// Clamped to 0..2 (a non-empty PSX_BLOOM replaces the argument). Returns the mask flag.
int gl_renderer_set_bloom(float strength);
float gl_renderer_get_bloom(void);
// A live uniform that replaces the values of every preset uniform of that
// name; ignored for names of 32 characters or more, non-finite values, and a
// 17th name. Any thread.
void psx_host_set_post_uniform(const char* name, float a, float b, float c, float d);
// Recalculates what the active chains need of the renderer (the 3D mask, the
// depth map, the GTE projection); returns the mask flag.
int pfx_mask_wanted_update(void);
}
