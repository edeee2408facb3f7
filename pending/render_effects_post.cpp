// Post effects until they are built: no anti-aliasing pass, no post-effect
// chain and no bloom; every setting reads back off and every counter 0.
#include <cstdio>

#include "render/gl/post_effects.h"

extern "C" int gl_renderer_set_post_aa(unsigned) { return 0; }
extern "C" unsigned gl_renderer_post_aa(void) { return 0; }
extern "C" uint64_t gl_renderer_post_aa_passes(void) { return 0; }
extern "C" double gl_renderer_post_aa_gpu_us(void) { return 0.0; }
extern "C" void gl_renderer_set_post_shader(const char*) {}
extern "C" int gl_renderer_post_shader_debug(char* out, int capacity) {
    if (!out || capacity <= 0) return 0;
    const int n = std::snprintf(out, size_t(capacity), "\"path\":\"\",\"status\":\"off\",\"uniforms\":{}");
    return n >= 0 && n < capacity;
}
extern "C" int gl_renderer_post_shader_loaded(void) { return 0; }
extern "C" void gl_renderer_bloom_debug(float, float, int, GlBloomDebug* out) {
    if (out) *out = GlBloomDebug{};
}
