// The post-effect switches: the user preset path (PSX_POST_SHADER wins for
// the whole run), live uniforms, anti-aliasing mode, bloom strength and
// threshold, the renderer outputs the active chains need, and the reports.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/effects/post/post_effects.h"
#include "render/effects/post/postfx.h"
#include "render/effects/post/postfx_internal.h"
#include "render/gl/draw/gl_depth.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_postfx_notes.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/host/env.h"

// Keeps the settings that decide which post stages run, and works out from them what the renderer
// has to supply. A setter takes the GL context, stores its value and calls pfx_mask_wanted_update,
// which looks at the wanted stages and their loaded chains and publishes the mask, depth and
// projection requests. The present code reads the same globals later. Live uniforms differ: they
// may come from another thread, so a spin lock guards their table instead of the context.
char g_pfx_user_path[k_pfx_user_path_chars + 1] = {};
int g_pfx_user_env = 0;
char g_pfx_user_status[k_pfx_user_status_chars + 1] = {};
PfxLiveUniform g_pfx_live[k_pfx_live_max] = {};
int g_pfx_nlive = 0;
std::atomic_flag g_pfx_live_lock = ATOMIC_FLAG_INIT;
unsigned g_post_aa = 0;
float g_bloom = 0.0f, g_bloom_thr = 0.55f;
int g_bcls_on = 0;

namespace {

constexpr float k_default_threshold = 0.55f;

bool user_path_set() { return g_pfx_user_path[0] != '\0'; }

// The user stage back to nothing: GL objects, sources, flags.
void discard_user_stage() {
    PfxStage& st = g_pfx[PFX_STAGE_USER];
    pfx_stage_free_gl(PFX_STAGE_USER);
    pfx_chain_free(&st.chain);
    // Clearing failed lets a new path be tried, since pfx_stage_load refuses a stage that has
    // failed once. A zero start_time makes u_time count from the new preset's first run.
    st.loaded = st.failed = 0;
    st.start_time = 0;
}

// A chain that is not loaded counts as using nothing, whatever its setting says.
bool stage_uses(int stage, bool depth) {
    const PfxStage& st = g_pfx[stage];
    return st.loaded && (depth ? st.chain.uses_depth : st.chain.uses_mask);
}

// JSON text appended at `n`; false once the buffer is full.
bool append(char* out, size_t cap, size_t* n, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
bool append(char* out, size_t cap, size_t* n, const char* fmt, ...) {
    if (*n >= cap) return false;
    va_list ap;
    va_start(ap, fmt);
    const int w = std::vsnprintf(out + *n, cap - *n, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length it wanted without the terminator, so equality is already a cut:
    // with cap 10 and n 4, five characters fit and six do not. On failure n stays put, but the
    // buffer may hold a partial piece.
    if (w < 0 || size_t(w) >= cap - *n) return false;
    *n += size_t(w);
    return true;
}

// A JSON string: quotes and backslashes escaped, every control byte as \u.
bool append_string(char* out, size_t cap, size_t* n, const char* s) {
    if (!append(out, cap, n, "\"")) return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        const bool ok = *p == '"' || *p == '\\' ? append(out, cap, n, "\\%c", *p)
                        : *p < 0x20             ? append(out, cap, n, "\\u%04x", *p)
                                                : append(out, cap, n, "%c", *p);
        if (!ok) return false;
    }
    return append(out, cap, n, "\"");
}

}  // namespace

// Spins until the flag is free, so holders should only scan or copy the table. It is not
// recursive: a thread that locks twice waits for itself forever.
void pfx_live_lock(void) {
    while (g_pfx_live_lock.test_and_set(std::memory_order_acquire)) {
    }
}

void pfx_live_unlock(void) { g_pfx_live_lock.clear(std::memory_order_release); }

bool pfx_stage_wanted(int stage) {
    switch (stage) {
    case PFX_STAGE_BLOOM: return g_bloom > 0.0f;
    case PFX_STAGE_USER: return user_path_set();
    case PFX_STAGE_FXAA: return g_post_aa == 1;
    case PFX_STAGE_FXAA_HQ: return g_post_aa == 2;
    default: return false;
    }
}

extern "C" {

int postfx_any_on(void) { return g_bloom > 0.0f || user_path_set() || g_post_aa == 1 || g_post_aa == 2; }

int pfx_mask_wanted_update(void) {
    gte_postfx_projection_enable(user_path_set() || g_post_aa == 1 || g_post_aa == 2 || g_bloom > 0.0f);
    int mask = 0;
    // Bloom asks for the mask from its setting alone, even before its chain is parsed; the other
    // stages ask only through a loaded chain.
    if (g_bloom > 0.0f)
        mask = 1;
    else
        mask = (user_path_set() && stage_uses(PFX_STAGE_USER, false)) ||
               (g_post_aa == 1 && stage_uses(PFX_STAGE_FXAA, false)) ||
               (g_post_aa == 2 && stage_uses(PFX_STAGE_FXAA_HQ, false));
    int depth = 0;
    for (int i = 0; i < k_pfx_stages; ++i)
        if (pfx_stage_wanted(i) && stage_uses(i, true)) depth = 1;
    g_pfx_depth_on = depth;
    // The renderer flag has other reasons to be on, so they are combined again here; switching the
    // mask off must not take it from them.
    if (mask != g_bcls_on) {
        g_bcls_on = mask;
        g_pgxp_render_wanted = (g_pgxp_cpersp || g_pgxp_depth || g_pgxp_seam || mask) ? 1 : 0;
    }
    return mask;
}

int gl_renderer_set_post_shader(const char* path) {
    gl_rth_acquire("post_shader");
    // Once the variable has supplied a path this block is skipped, so later calls neither replace
    // nor reload the preset. Until then each call discards the stage, even for the same path,
    // which makes setting it again a reload.
    if (!g_pfx_user_env) {
        const char* env = env_text("PSX_POST_SHADER");
        discard_user_stage();
        if (env && *env) {
            std::snprintf(g_pfx_user_path, sizeof g_pfx_user_path, "%s", env);
            g_pfx_user_env = 1;
        } else {
            std::snprintf(g_pfx_user_path, sizeof g_pfx_user_path, "%s", path ? path : "");
        }
        g_pfx_user_status[0] = '\0';
    }
    // Loading comes before the update because stage_uses sees only loaded chains; the other way
    // round, a preset's mask or depth would not be requested.
    if (user_path_set()) pfx_stage_load(PFX_STAGE_USER);
    return pfx_mask_wanted_update();
}

int gl_renderer_post_shader_loaded(void) {
    gl_rth_acquire("post_shader");
    const PfxStage& st = g_pfx[PFX_STAGE_USER];
    return st.loaded && !st.failed ? 1 : 0;
}

int gl_renderer_post_shader_debug(char* out, int capacity) {
    gl_rth_acquire("post_shader_debug");
    if (!out || capacity <= 0) return 0;
    PfxLiveUniform live[k_pfx_live_max];
    // The table is copied under the lock and formatted afterwards, so a thread setting a uniform
    // does not wait for the printing.
    pfx_live_lock();
    const int nlive = g_pfx_nlive;
    std::memcpy(live, g_pfx_live, sizeof live);
    pfx_live_unlock();
    const size_t cap = size_t(capacity);
    size_t n = 0;
    bool ok = append(out, cap, &n, "\"path\":") && append_string(out, cap, &n, g_pfx_user_path) &&
              append(out, cap, &n, ",\"status\":") && append_string(out, cap, &n, g_pfx_user_status) &&
              append(out, cap, &n, ",\"uniforms\":{");
    for (int i = 0; ok && i < nlive; ++i) {
        // Nine significant digits are enough for a float to be read back exactly.
        const float* v = live[i].values;
        ok = (i == 0 || append(out, cap, &n, ",")) && append_string(out, cap, &n, live[i].name) &&
             append(out, cap, &n, ":[%.9g,%.9g,%.9g,%.9g]", double(v[0]), double(v[1]), double(v[2]), double(v[3]));
    }
    ok = ok && append(out, cap, &n, "}");
    if (!ok) {
        out[0] = '\0';
        return 0;
    }
    return int(n);
}

void psx_host_set_post_uniform(const char* name, float a, float b, float c, float d) {
    if (!name || !name[0] || std::strlen(name) > size_t(k_pfx_name_chars)) return;
    const float v[4] = {a, b, c, d};
    for (float x : v)
        if (!std::isfinite(x)) return;
    pfx_live_lock();
    int i = 0;
    while (i < g_pfx_nlive && std::strcmp(g_pfx_live[i].name, name) != 0) ++i;
    // Here i equals the count only for an unknown name. With a free slot the count grows past i
    // and the values are stored below; with a full table i still equals it and the copy is
    // skipped.
    if (i == g_pfx_nlive && g_pfx_nlive < k_pfx_live_max) {
        std::snprintf(g_pfx_live[i].name, sizeof g_pfx_live[i].name, "%s", name);
        ++g_pfx_nlive;
    }
    if (i < g_pfx_nlive) std::memcpy(g_pfx_live[i].values, v, sizeof v);
    pfx_live_unlock();
}

int gl_renderer_set_post_aa(unsigned mode) {
    gl_rth_acquire("post_aa");
    g_post_aa = mode < 3 ? mode : 0;
    pfx_mask_wanted_update();
    return 1;
}

unsigned gl_renderer_post_aa(void) {
    gl_rth_acquire("post_aa");
    return g_post_aa;
}

uint64_t gl_renderer_post_aa_passes(void) {
    gl_rth_acquire("post_aa_stats");
    return g_paa_passes.load(std::memory_order_relaxed);
}

double gl_renderer_post_aa_gpu_us(void) { return 0.0; }

int gl_renderer_set_bloom(float strength) {
    gl_rth_acquire("set_bloom");
    strength = float(env_real("PSX_BLOOM", strength, -HUGE_VAL, HUGE_VAL, ENV_DECIMAL));
    // The comparison is written so that NaN fails it and gives 0; 2.7 becomes 2 and -1 becomes 0.
    g_bloom = strength > 0.0f ? (strength < 2.0f ? strength : 2.0f) : 0.0f;
    return pfx_mask_wanted_update();
}

float gl_renderer_get_bloom(void) { return g_bloom; }

void gl_renderer_bloom_debug(float strength, float threshold, int /*time*/, GlBloomDebug* out) {
    gl_rth_acquire("bloom_debug");
    // Unlike gl_renderer_set_bloom, a strength out of range is ignored, not clamped, so passing -1
    // for both values only reads the current state.
    if (strength >= 0.0f && strength <= 2.0f) {
        g_bloom = strength;
        pfx_mask_wanted_update();
    }
    if (threshold > 0.0f) g_bloom_thr = threshold;
    if (!out) return;
    *out = GlBloomDebug{};
    out->strength = g_bloom;
    out->threshold = g_bloom_thr;
    out->passes = g_bloom_passes.load(std::memory_order_relaxed);
    out->reused = g_pfx_reused.load(std::memory_order_relaxed);
}

void postfx_reset_for_test(void) {
    // Deleting needs the names, so it goes before the forget, which then clears them even when
    // there is no context.
    if (g_gl_context.handle && g_glGetError) postfx_gl_free();
    postfx_gl_forget();
    for (PfxStage& st : g_pfx) {
        // The chain is released first, because the memset wipes whatever it still refers to.
        pfx_chain_free(&st.chain);
        std::memset(&st, 0, sizeof st);
    }
    g_pfx_user_path[0] = '\0';
    g_pfx_user_status[0] = '\0';
    g_pfx_user_env = 0;
    pfx_live_lock();
    std::memset(g_pfx_live, 0, sizeof g_pfx_live);
    g_pfx_nlive = 0;
    pfx_live_unlock();
    g_post_aa = 0;
    g_bloom = 0.0f;
    g_bloom_thr = k_default_threshold;
    g_pfx_builds = 0;
    g_pfx_reused = 0;
    g_bloom_passes = 0;
    g_paa_passes = 0;
    g_bcls_on = 0;
    g_pfx_depth_on = 0;
    g_pgxp_render_wanted = (g_pgxp_cpersp || g_pgxp_depth || g_pgxp_seam) ? 1 : 0;
    gte_postfx_projection_enable(0);
}

}  // extern "C"
