// State shared by the post-effect execution and its controls. Settings change
// on the emulation thread with the render thread parked; the execution reads
// them on whichever thread owns the GL context.
#pragma once
#include <atomic>
#include <cstdint>

#include "render/effects/post/pfx_chain.h"
#include "render/gl/gl_entry.h"

enum PfxStageIndex { PFX_STAGE_BLOOM = 0, PFX_STAGE_USER = 1, PFX_STAGE_FXAA = 2, PFX_STAGE_FXAA_HQ = 3 };
constexpr int k_pfx_stages = 4;
constexpr int k_pfx_live_max = 16;
constexpr int k_pfx_user_path_chars = 1023;
constexpr int k_pfx_user_status_chars = 191;

struct PfxPassGl {
    GLuint prog;
    GLint u_rcp, u_size, u_org, u_uv_rect, u_time, u_proj;
    GLint u_in[k_pfx_max_inputs];
    GLint u_uni[k_pfx_max_uniforms];
    GLuint out_tex, out_fbo;
    int out_w, out_h;
    GLuint down_tex, down_fbo;
    int down_w, down_h;
    GLuint hist_tex, hist_fbo;
    int hist_w, hist_h;
    int uses_history;
};

struct PfxStage {
    PfxChain chain;
    int loaded, failed;
    uint64_t start_time;  // ns of the first run, 0 before it
    PfxPassGl pass[k_pfx_max_passes];
};

struct PfxLiveUniform {
    char name[k_pfx_name_chars + 1];
    float values[4];
};

extern PfxStage g_pfx[k_pfx_stages];
extern char g_pfx_user_path[k_pfx_user_path_chars + 1];
extern int g_pfx_user_env;
extern char g_pfx_user_status[k_pfx_user_status_chars + 1];
extern PfxLiveUniform g_pfx_live[k_pfx_live_max];
extern int g_pfx_nlive;
extern std::atomic_flag g_pfx_live_lock;
extern unsigned g_post_aa;
extern float g_bloom, g_bloom_thr;
// Pass programs built, passes skipped on generated frames, bloom and FXAA stage runs.
extern std::atomic<uint64_t> g_pfx_builds, g_pfx_reused, g_bloom_passes, g_paa_passes;

void pfx_live_lock(void);
void pfx_live_unlock(void);
// Deletes the stage's programs, textures and framebuffers (when a context
// exists) and zeroes their names and sizes.
void pfx_stage_free_gl(int stage);
// Whether the stage's setting switches it on.
bool pfx_stage_wanted(int stage);
