// The post-effect stages at present: stage loading, the 3D mask and depth map
// from the noted source, pass programs, targets, inputs, history and the
// screen blend onto the window.
#include "render/effects/post/postfx.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/effects/post/postfx_internal.h"
#include "render/gl/draw/rect_clip.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_programs.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_postfx_notes.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/thread/rt_ring.h"
#include "runtime/core/cpu/gte_precision.h"

// Runs the wanted stages over the window's back buffer, each one working on what the previous one
// left there. postfx_present saves GL state, walks the stages in index order, loads their chains
// on first use and makes the mask and depth map at most once per present. run_passes then builds
// programs on demand, sizes the targets to the picture and draws, with the last pass going to the
// window. A GL name of zero means not made yet, so freed or forgotten objects are created again
// when next needed.
PfxStage g_pfx[k_pfx_stages];
std::atomic<uint64_t> g_pfx_builds{0}, g_pfx_reused{0}, g_bloom_passes{0}, g_paa_passes{0};

namespace {

constexpr int k_msg_bytes = 256;
// The user slot is null because that chain is loaded from g_pfx_user_path.
const char* const k_builtin_presets[k_pfx_stages] = {"bloom", nullptr, "fxaa", "fxaa_hq"};

// Shared objects of the execution.
struct PfxShared {
    // The picture as a texture, since a pass drawing to the window cannot sample it. The stages
    // share it, and each one that needs it fills it anew.
    GLuint copy_tex, copy_fbo;
    int copy_w, copy_h;
    GLuint mask_tex, mask_fbo;
    // mask_ok says that the texture holds a drawn mask of this size. It outlives the present, so a
    // present without capture can go on using the last mask; depth_ok works the same way.
    int mask_w, mask_h, mask_ok;
    GLuint mask_prog, mask_map_prog;
    GLint mask_u_v, map_u_tex, map_u_src, map_u_dst, map_u_uv;
    GLuint depth_tex, depth_fbo;
    int depth_w, depth_h, depth_ok;
    GLuint depth_map_prog;
    GLint dmap_u_tex, dmap_u_src, dmap_u_dst, dmap_u_uv;
};
// Cached per-source surface: a change of rb, w or h makes it anew. For the mask, rb is also handed
// to make_fbo for its stencil; for the depth copy it serves only as part of the key.
struct PfxEyeSurface {
    GLuint rb, tex, fbo;
    int w, h;
};
PfxShared s_sh;
// Index 0 belongs to the source that covers the whole picture, index 1 to the one that covers only
// the centre columns.
PfxEyeSurface s_smask[2], s_sdepth[2];

const char k_mask_fs[] = R"(#version 330
out vec4 o;
uniform float u_v;
void main() { o = vec4(u_v, 0.0, 0.0, 1.0); }
)";

// Window pixel f of the picture to the source texel; the picture's rows run
// opposite to the render target's.
#define KV_PFX_MAP_COORD                                                                  \
    "uniform sampler2D u_tex;\nuniform vec4 u_src;\nuniform vec4 u_dst;\nout vec4 o;\n"   \
    "ivec2 src_texel() {\n"                                                               \
    "    vec2 f = gl_FragCoord.xy;\n"                                                     \
    "    float sx = u_src.x + floor((f.x - u_dst.x) * (u_src.z - u_src.x) / u_dst.y);\n"  \
    "    float sy = u_src.y + floor((u_dst.z - f.y) * (u_src.w - u_src.y) / u_dst.z);\n"  \
    "    return ivec2(sx, sy);\n"                                                         \
    "}\n"

const char k_mask_map_fs[] = "#version 330\n" KV_PFX_MAP_COORD
                             "void main() { o = vec4(texelFetch(u_tex, src_texel(), 0).r, 0.0, 0.0, 1.0); }\n";

// Background (far plane) and 2D draws (0.5) have no screen depth; the rest
// inverts the renderer's zn = 2d - 1 = 1 - 512 / (sz + 256).
const char k_depth_map_fs[] = "#version 330\n" KV_PFX_MAP_COORD
                              "void main() {\n"
                              "    float d = texelFetch(u_tex, src_texel(), 0).r;\n"
                              "    float z = (d >= 0.999999 || abs(d - 0.5) < 0.000001) ? 0.0\n"
                              "              : 256.0 / max(1.0 - d, 0.000001) - 256.0;\n"
                              "    o = vec4(z, 0.0, 0.0, 1.0);\n"
                              "}\n";

// Passes exactly two strings, so fmt must hold two %s and nothing else that takes an argument.
void log_line(const char* fmt, const char* a, const char* b) {
    std::printf(fmt, a, b);
    std::fflush(stdout);
}

// The name is zeroed even when nothing can be deleted, so a name from a lost context is not used
// again. The two helpers below follow the same rule.
void del_tex(GLuint& t) {
    if (t && g_gl_context.handle && g_glDeleteTextures) g_glDeleteTextures(1, &t);
    t = 0;
}
void del_fbo(GLuint& f) {
    if (f && g_gl_context.handle && g_glDeleteFramebuffers) g_glDeleteFramebuffers(1, &f);
    f = 0;
}
void del_prog(GLuint& p) {
    if (p && g_gl_context.handle && g_glDeleteProgram) g_glDeleteProgram(p);
    p = 0;
}

// Colour target of its own: (re)made around tex, 1 when complete.
bool colour_fbo(GLuint* fbo, GLuint tex) { return make_fbo(fbo, tex, 0) == 1; }

// Leaves fbo bound; the caller has to bind its own target afterwards. The scissor test must be off
// for the whole target to be cleared.
void clear_target(GLuint fbo) {
    g_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g_glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    g_glClear(GL_COLOR_BUFFER_BIT);
}

// Keeps a program that is already built. After a failure the name stays 0, so the next call tries
// again.
bool build_fixed(GLuint* prog, const char* fs) {
    if (!*prog) *prog = build_program_ex(k_gl_fullscreen_vs, fs, 0);
    return *prog != 0;
}

// Must succeed before pfx_surf_mask runs, which draws with mask_prog. Locations are fetched on
// every call and so always belong to the current programs.
bool mask_programs() {
    if (!build_fixed(&s_sh.mask_prog, k_mask_fs) || !build_fixed(&s_sh.mask_map_prog, k_mask_map_fs)) return false;
    s_sh.mask_u_v = g_glGetUniformLocation(s_sh.mask_prog, "u_v");
    s_sh.map_u_tex = g_glGetUniformLocation(s_sh.mask_map_prog, "u_tex");
    s_sh.map_u_src = g_glGetUniformLocation(s_sh.mask_map_prog, "u_src");
    s_sh.map_u_dst = g_glGetUniformLocation(s_sh.mask_map_prog, "u_dst");
    s_sh.map_u_uv = g_glGetUniformLocation(s_sh.mask_map_prog, "u_uv_rect");
    return true;
}

bool depth_program() {
    if (!build_fixed(&s_sh.depth_map_prog, k_depth_map_fs)) return false;
    s_sh.dmap_u_tex = g_glGetUniformLocation(s_sh.depth_map_prog, "u_tex");
    s_sh.dmap_u_src = g_glGetUniformLocation(s_sh.depth_map_prog, "u_src");
    s_sh.dmap_u_dst = g_glGetUniformLocation(s_sh.depth_map_prog, "u_dst");
    s_sh.dmap_u_uv = g_glGetUniformLocation(s_sh.depth_map_prog, "u_uv_rect");
    return true;
}

void draw_triangle() {
    g_glBindVertexArray(g_gl_arrays.present);
    g_glDrawArrays(GL_TRIANGLES, 0, 3);
}

// The mapping draw of one eye's surface texture into columns [c0, c1) of the
// picture-sized target bound now.
void map_columns(GLuint prog, GLint u_tex, GLint u_src, GLint u_dst, GLint u_uv, GLuint tex, const int src[4],
                 int c0, int c1, int h) {
    // The viewport limits the draw to the given columns, which keeps the rest of the target as it
    // was.
    g_glViewport(c0, 0, c1 - c0, h);
    g_glUseProgram(prog);
    g_glActiveTexture(GL_TEXTURE0);
    g_glBindTexture(GL_TEXTURE_2D, tex);
    g_glUniform1i(u_tex, 0);
    g_glUniform4f(u_src, float(src[0]), float(src[1]), float(src[2]), float(src[3]));
    // Packed as first column, column count and height. With a 320x240 source on 640x480, the pixel
    // centre (100.5, 0.5) reads column floor(100.5 * 320 / 640) = 50 and row floor(479.5 * 240 /
    // 480) = 239, so the bottom window row shows the source's last row.
    g_glUniform4f(u_dst, float(c0), float(c1 - c0), float(h), 0.0f);
    g_glUniform4f(u_uv, 0.0f, 1.0f, 1.0f, 0.0f);
    draw_triangle();
    g_glBindTexture(GL_TEXTURE_2D, 0);
}

// Turns the noted fractions of the picture width into pixel columns: 0.125 and 0.875 of 1280 give
// 160 and 1120. After clamping the range can be empty, so callers check c1 > c0 before drawing.
void centre_columns(int w, int* c0, int* c1) {
    *c0 = int(std::lround(double(g_mask_ctr_x0) * w));
    *c1 = int(std::lround(double(g_mask_ctr_x1) * w));
    if (*c0 < 0) *c0 = 0;
    if (*c1 > w) *c1 = w;
}

// The mask of this present; false when its programs do not build.
bool make_mask(int capture, int w, int h) {
    if (!mask_programs()) return false;
    // New storage has no defined content, so mask_ok drops to 0 and stays there until a mask is
    // really drawn at this size.
    if (!s_sh.mask_tex || s_sh.mask_w != w || s_sh.mask_h != h) {
        pfx_tex_alloc(&s_sh.mask_tex, w, h, -1, 1);
        s_sh.mask_w = w;
        s_sh.mask_h = h;
        s_sh.mask_ok = 0;
        if (!colour_fbo(&s_sh.mask_fbo, s_sh.mask_tex)) return true;
    }
    // Nothing to draw from: the old mask and its mask_ok stand. True here means only that the
    // programs exist, which is why the caller tests mask_ok as well.
    if (!capture || !g_mask_src_valid) return true;
    pfx_surf_mask(0, g_mask_src_rb, g_mask_src_tw, g_mask_src_th, g_mask_src);
    const bool centre = g_mask_ctr_valid != 0;
    if (centre) pfx_surf_mask(1, g_mask_ctr_rb, g_mask_ctr_tw, g_mask_ctr_th, g_mask_ctr);
    g_glBindFramebuffer(GL_FRAMEBUFFER, s_sh.mask_fbo);
    map_columns(s_sh.mask_map_prog, s_sh.map_u_tex, s_sh.map_u_src, s_sh.map_u_dst, s_sh.map_u_uv, s_smask[0].tex,
                g_mask_src, 0, w, h);
    // Drawn second on purpose, because the centre source overwrites its columns of the full-width
    // mask.
    if (centre) {
        int c0 = 0, c1 = 0;
        centre_columns(w, &c0, &c1);
        if (c1 > c0)
            map_columns(s_sh.mask_map_prog, s_sh.map_u_tex, s_sh.map_u_src, s_sh.map_u_dst, s_sh.map_u_uv,
                        s_smask[1].tex, g_mask_ctr, c0, c1, h);
    }
    s_sh.mask_ok = 1;
    return true;
}

// Same course as make_mask: programs, storage by size, then the full-width source and the centre
// over it. It returns true without a new map when there is no capture, leaving depth_ok to tell
// whether an earlier one can be used.
bool make_depth(int capture, int w, int h) {
    if (!depth_program()) return false;
    if (!s_sh.depth_tex || s_sh.depth_w != w || s_sh.depth_h != h) {
        pfx_tex_alloc(&s_sh.depth_tex, w, h, -2, 1);
        s_sh.depth_w = w;
        s_sh.depth_h = h;
        s_sh.depth_ok = 0;
        if (!colour_fbo(&s_sh.depth_fbo, s_sh.depth_tex)) return true;
    }
    if (!capture || !g_mask_src_valid) return true;
    pfx_surf_depth(0, g_mask_src_fbo, g_mask_src_rb, g_mask_src_tw, g_mask_src_th);
    const bool centre = g_mask_ctr_valid != 0;
    if (centre) pfx_surf_depth(1, g_mask_ctr_fbo, g_mask_ctr_rb, g_mask_ctr_tw, g_mask_ctr_th);
    pfx_depth_map(0, g_mask_src, 0, w, h);
    if (centre) {
        int c0 = 0, c1 = 0;
        centre_columns(w, &c0, &c1);
        if (c1 > c0) pfx_depth_map(1, g_mask_ctr, c0, c1, h);
    }
    s_sh.depth_ok = 1;
    return true;
}

const char* uniform_type(int count) {
    static const char* const k_types[4] = {"float", "vec2", "vec3", "vec4"};
    return k_types[(count < 1 ? 1 : count > 4 ? 4 : count) - 1];
}

// The fragment text of a pass: common declarations, samplers, the preset's
// uniforms the shader does not declare itself, then the shader. Null when
// it cannot be allocated.
char* pass_text(const PfxPass& p) {
    const size_t len = std::strlen(p.shader);
    // Room for the shader, 64 bytes for each declaration line and 512 for the fixed head and the
    // terminator. A longer head or longer names need this sum raised.
    const size_t cap = len + 64 * size_t(p.input_count + p.uniform_count) + 512;
    char* out = static_cast<char*>(std::malloc(cap));
    if (!out) return nullptr;
    size_t n = size_t(std::snprintf(out, cap,
                                    "#version 330\nin vec2 v_uv; out vec4 o;\n"
                                    "uniform vec2 u_rcp; uniform vec2 u_size; uniform ivec2 u_org;\n"
                                    "uniform float u_time; uniform vec4 u_proj;\n"));
    for (int i = 0; i < p.input_count; ++i)
        n += size_t(std::snprintf(out + n, cap - n, "uniform sampler2D %s;\n", p.inputs[i].sampler));
    for (int i = 0; i < p.uniform_count; ++i) {
        char decl[64];
        std::snprintf(decl, sizeof decl, "%s %s;", uniform_type(p.uniforms[i].count), p.uniforms[i].name);
        // A preset shader may declare the uniform itself, and a second declaration would be added
        // here. The match is on exact text such as "vec2 u_dir;", so other spacing is not
        // recognised.
        if (std::strstr(p.shader, decl)) continue;
        if (cap - n <= 96) continue;
        n += size_t(std::snprintf(out + n, cap - n, "uniform %s\n", decl));
    }
    // len + 1 carries the terminator along.
    std::memcpy(out + n, p.shader, len + 1);
    return out;
}

bool build_pass(const PfxPass& p, PfxPassGl& g) {
    char* fs = pass_text(p);
    if (!fs) return false;
    g.prog = build_program_ex(k_gl_fullscreen_vs, fs, 0);
    std::free(fs);
    if (!g.prog) return false;
    g_pfx_builds.fetch_add(1, std::memory_order_relaxed);
    auto loc = [&](const char* name) { return g_glGetUniformLocation(g.prog, name); };
    g.u_rcp = loc("u_rcp");
    g.u_size = loc("u_size");
    g.u_org = loc("u_org");
    g.u_uv_rect = loc("u_uv_rect");
    g.u_time = loc("u_time");
    g.u_proj = loc("u_proj");
    // Slots the pass does not use get -1, the value GL itself gives for a name that is not active;
    // run_passes skips both alike.
    for (int i = 0; i < k_pfx_max_inputs; ++i) g.u_in[i] = i < p.input_count ? loc(p.inputs[i].sampler) : -1;
    for (int i = 0; i < k_pfx_max_uniforms; ++i) g.u_uni[i] = i < p.uniform_count ? loc(p.uniforms[i].name) : -1;
    return true;
}

// The GTE's projection as (plane distance, centre x, centre y, aspect) in
// picture units, with the console's defaults until one is published.
void projection(float aspect, float out[4]) {
    int32_t p[3] = {256, 160 * 65536, 120 * 65536};
    gte_postfx_projection_read(p);
    // Everything is scaled to a picture height of 240 units. The default distance of 256 gives 240
    // / 256 = 0.9375, the same as the fallback, and also avoids a division by zero.
    out[0] = p[0] >= 1 ? 240.0f / float(p[0]) : 0.9375f;
    // The centre is 16.16 fixed point. A centre x of 184 at aspect 4/3 is 24 units right of the
    // middle, 24 / 320 = 0.075, so the result is 0.575.
    out[1] = (float(p[1]) / 65536.0f - 160.0f) / (240.0f * aspect) + 0.5f;
    out[2] = p[2] > 0 ? 1.0f - (float(p[2]) / 65536.0f) / 240.0f : 0.5f;
    out[3] = aspect;
}

// The call has to match the declared type, because GL rejects a glUniform of another size. Counts
// outside 1 to 3 go out as vec4, as uniform_type declares those above 4.
void set_uniform(GLint loc, int count, const float* v) {
    switch (count) {
    case 1: g_glUniform1f(loc, v[0]); break;
    case 2: g_glUniform2f(loc, v[0], v[1]); break;
    case 3: g_glUniform3f(loc, v[0], v[1], v[2]); break;
    default: g_glUniform4f(loc, v[0], v[1], v[2], v[3]); break;
    }
}

// The preset's values, or a live uniform's of the same name.
void preset_values(const PfxUniform& u, float out[4]) {
    // The preset's values go in first and stay when no live entry has the name. The lookup is
    // repeated for each draw, so a live change shows at the next pass without a rebuild.
    std::memcpy(out, u.values, sizeof u.values);
    pfx_live_lock();
    for (int i = 0; i < g_pfx_nlive; ++i) {
        if (!std::strcmp(g_pfx_live[i].name, u.name)) {
            std::memcpy(out, g_pfx_live[i].values, sizeof u.values);
            break;
        }
    }
    pfx_live_unlock();
}

// Scales the source rectangle to the whole of the target and leaves framebuffer 0 bound for both
// reading and drawing, so the caller must bind its target after the last blit.
void blit(GLuint from, int sx, int sy, int sw, int sh, GLuint to, int dw, int dh, GLenum filter) {
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    g_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    g_glBlitFramebuffer(sx, sy, sx + sw, sy + sh, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, filter);
    g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

struct Picture {
    int x, y, w, h;
};

void note_stage_failed(int stage, const PfxPass& p) {
    PfxStage& st = g_pfx[stage];
    log_line("kelvane: post effect '%s' pass '%s' did not compile; effect off\n", st.chain.name, p.name);
    if (stage == PFX_STAGE_USER)
        std::snprintf(g_pfx_user_status, sizeof g_pfx_user_status, "pass '%s' did not compile", p.name);
    st.failed = 1;
}

// Counts down so that texture unit 0 is the active one at the end.
void unbind_pass_state() {
    for (int k = k_pfx_max_inputs - 1; k >= 0; --k) {
        g_glActiveTexture(GLenum(GL_TEXTURE0 + k));
        g_glBindTexture(GL_TEXTURE_2D, 0);
    }
    g_glBindVertexArray(0);
    g_glUseProgram(0);
}

// One stage's passes. Returns false when a pass did not build.
bool run_passes(int stage, const Picture& pic, int real_frame) {
    PfxStage& st = g_pfx[stage];
    const PfxChain& c = st.chain;
    bool copied = false;
    for (int i = 0; i < c.pass_count; ++i) {
        const PfxPass& p = c.passes[i];
        PfxPassGl& g = st.pass[i];
        // Programs are built at the first run, not when the chain is loaded. A failure marks the
        // stage as failed, so the compile is not repeated on every frame.
        if (!g.prog && !build_pass(p, g)) {
            unbind_pass_state();
            note_stage_failed(stage, p);
            return false;
        }
        const bool last = i == c.pass_count - 1;
        // Inner passes round down but never reach zero: a scale of 0.25 on 1366 gives 341, and on
        // 3 gives 1. The last pass ignores its scale, since it has to cover the picture.
        const int tw = last ? pic.w : std::max(1, int(p.scale * float(pic.w)));
        const int th = last ? pic.h : std::max(1, int(p.scale * float(pic.h)));
        if (!last) {
            // A generated frame may keep the output of the pass's last run, provided the size
            // still fits. The last pass is not eligible, because the window holds a new picture
            // that needs its effect.
            if (!real_frame && p.generated_reuse && g.out_fbo && g.out_w == tw && g.out_h == th) {
                g_pfx_reused.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            if (!g.out_tex || g.out_w != tw || g.out_h != th) {
                pfx_tex_alloc(&g.out_tex, tw, th, p.format == 1 ? 1 : 0, p.nearest);
                g.out_w = tw;
                g.out_h = th;
                if (!colour_fbo(&g.out_fbo, g.out_tex)) del_fbo(g.out_fbo);
            }
        }
        // Every input is prepared before any is bound. pfx_tex_alloc ends by unbinding the active
        // unit's texture, so allocating between the binds below could clear one already set.
        for (int k = 0; k < p.input_count; ++k) {
            const int32_t src = p.inputs[k].source;
            // Taken once per stage, not once per present, because an earlier stage may have
            // changed the window. Inner passes do not draw to the window, so one copy holds for
            // the whole stage.
            if (src == PFX_SRC_SOURCE && !copied) {
                if (!s_sh.copy_tex || s_sh.copy_w != pic.w || s_sh.copy_h != pic.h) {
                    pfx_tex_alloc(&s_sh.copy_tex, pic.w, pic.h, 0, 0);
                    s_sh.copy_w = pic.w;
                    s_sh.copy_h = pic.h;
                    colour_fbo(&s_sh.copy_fbo, s_sh.copy_tex);
                }
                blit(0, pic.x, pic.y, pic.w, pic.h, s_sh.copy_fbo, pic.w, pic.h, GL_NEAREST);
                copied = true;
            } else if (src == PFX_SRC_SOURCE_DOWN) {
                // The reduced copy belongs to this pass, because its size follows the pass's own
                // scale; GL_LINEAR filters while shrinking.
                if (!g.down_tex || g.down_w != tw || g.down_h != th) {
                    pfx_tex_alloc(&g.down_tex, tw, th, 0, 0);
                    g.down_w = tw;
                    g.down_h = th;
                    colour_fbo(&g.down_fbo, g.down_tex);
                }
                blit(0, pic.x, pic.y, pic.w, pic.h, g.down_fbo, tw, th, GL_LINEAR);
            }
        }
        // A new history is cleared to black, so the first frame reads defined values and not
        // leftover memory.
        if (g.uses_history && (!g.hist_tex || g.hist_w != tw || g.hist_h != th)) {
            pfx_tex_alloc(&g.hist_tex, tw, th, p.format == 1 ? 1 : 0, p.nearest);
            g.hist_w = tw;
            g.hist_h = th;
            if (colour_fbo(&g.hist_fbo, g.hist_tex)) clear_target(g.hist_fbo);
        }
        g_glBindFramebuffer(GL_FRAMEBUFFER, last ? 0 : g.out_fbo);
        if (last)
            g_glViewport(pic.x, pic.y, pic.w, pic.h);
        else
            g_glViewport(0, 0, tw, th);
        g_glUseProgram(g.prog);
        for (int k = 0; k < p.input_count; ++k) {
            const int32_t src = p.inputs[k].source;
            GLuint tex = 0;
            switch (src) {
            case PFX_SRC_SOURCE: tex = s_sh.copy_tex; break;
            case PFX_SRC_MASK: tex = s_sh.mask_tex; break;
            case PFX_SRC_SOURCE_DOWN: tex = g.down_tex; break;
            case PFX_SRC_DEPTH: tex = s_sh.depth_tex; break;
            case PFX_SRC_HISTORY: tex = g.hist_tex; break;
            // A non-negative source is the index of an earlier pass. Its own index or a later one
            // gets texture 0, since that output has not been drawn yet in this run.
            default: tex = src >= 0 && src < i ? st.pass[src].out_tex : 0; break;
            }
            g_glActiveTexture(GLenum(GL_TEXTURE0 + k));
            g_glBindTexture(GL_TEXTURE_2D, tex);
            if (g.u_in[k] >= 0) g_glUniform1i(g.u_in[k], k);
        }
        if (g.u_rcp >= 0) g_glUniform2f(g.u_rcp, 1.0f / float(tw), 1.0f / float(th));
        if (g.u_size >= 0) g_glUniform2f(g.u_size, float(tw), float(th));
        // gl_FragCoord counts from the window corner in the last pass and from the target's corner
        // in the others, so only the last needs the picture's offset.
        if (g.u_org >= 0) g_glUniform2i(g.u_org, last ? pic.x : 0, last ? pic.y : 0);
        if (g.u_proj >= 0) {
            float v[4];
            projection(float(pic.w) / float(pic.h), v);
            g_glUniform4f(g.u_proj, v[0], v[1], v[2], v[3]);
        }
        // The nanoseconds are subtracted before the conversion; the small difference keeps its
        // precision where an absolute clock value in a float would not.
        if (g.u_time >= 0) g_glUniform1f(g.u_time, float(double(rt_now_ns() - st.start_time) / 1e9));
        for (int k = 0; k < p.uniform_count; ++k) {
            if (g.u_uni[k] < 0) continue;
            float v[4];
            preset_values(p.uniforms[k], v);
            set_uniform(g.u_uni[k], p.uniforms[k].count, v);
        }
        if (last && p.blend_screen) {
            g_glEnable(GL_BLEND);
            g_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
            // Screen blend, source + destination * (1 - source): 0.5 over 0.5 gives 0.75, and the
            // sum does not pass 1 for colours within 0..1. The alpha factors keep the window's
            // alpha.
            g_glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_COLOR, GL_ZERO, GL_ONE);
        }
        if (g.u_uv_rect >= 0) g_glUniform4f(g.u_uv_rect, 0.0f, 1.0f, 1.0f, 0.0f);
        draw_triangle();
        g_glDisable(GL_BLEND);
        // Generated frames leave the history alone, so it always holds the last real frame. For
        // the last pass the window is read back, so a screen blend is included in what is kept.
        if (real_frame && g.uses_history && g.hist_fbo) {
            if (last)
                blit(0, pic.x, pic.y, pic.w, pic.h, g.hist_fbo, tw, th, GL_NEAREST);
            else
                blit(g.out_fbo, 0, 0, tw, th, g.hist_fbo, tw, th, GL_NEAREST);
        }
    }
    unbind_pass_state();
    if (stage == PFX_STAGE_BLOOM) g_bloom_passes.fetch_add(1, std::memory_order_relaxed);
    if (stage == PFX_STAGE_FXAA || stage == PFX_STAGE_FXAA_HQ) g_paa_passes.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// Sets the value in the parsed chain itself. It has to run before the stage's first build, because
// count = 1 also decides that pass_text declares the uniform as float.
void set_named(PfxChain& c, const char* name, float v) {
    for (int i = 0; i < c.pass_count; ++i) {
        PfxPass& p = c.passes[i];
        for (int k = 0; k < p.uniform_count; ++k) {
            if (std::strcmp(p.uniforms[k].name, name) != 0) continue;
            p.uniforms[k].count = 1;
            p.uniforms[k].values[0] = v;
        }
    }
}

void free_surface(PfxEyeSurface& s) {
    del_fbo(s.fbo);
    del_tex(s.tex);
    s = {};
}

}  // namespace

// Gives an existing name new storage, so old content is lost even at the same size. The texture
// binding of the active unit is 0 afterwards.
void pfx_tex_alloc(GLuint* tex, int w, int h, int kind, int nearest) {
    if (!*tex) g_glGenTextures(1, tex);
    g_glBindTexture(GL_TEXTURE_2D, *tex);
    const GLenum filter = nearest ? GL_NEAREST : GL_LINEAR;
    g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
    g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
    g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    switch (kind) {
    case 1: g_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, w, h, 0, GL_RGBA, GL_HALF_FLOAT, nullptr); break;
    case -2: g_glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, w, h, 0, GL_RED, GL_FLOAT, nullptr); break;
    case -1: g_glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr); break;
    default: g_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); break;
    }
    g_glBindTexture(GL_TEXTURE_2D, 0);
}

// Draws the mask in two steps over the source rectangle: 0 everywhere, then 1 where the stencil
// carries the mark. Texels outside src are not touched, and the mapping draw does not read them.
void pfx_surf_mask(int eye, GLuint rb, int w, int h, const int src[4]) {
    PfxEyeSurface& s = s_smask[eye & 1];
    if (s.rb != rb || s.w != w || s.h != h || !s.tex) {
        pfx_tex_alloc(&s.tex, w, h, -1, 1);
        s.rb = rb;
        s.w = w;
        s.h = h;
        if (!make_fbo(&s.fbo, s.tex, rb)) return;
    }
    g_glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
    g_glViewport(src[0], src[1], src[2] - src[0], src[3] - src[1]);
    g_glUseProgram(s_sh.mask_prog);
    g_glUniform1f(s_sh.mask_u_v, 0.0f);
    draw_triangle();
    g_glEnable(GL_STENCIL_TEST);
    // With mask 2 only that bit is compared, so a stencil value of 3 passes as well as 2. GL_KEEP
    // in all three cases leaves the renderer's marks unchanged.
    g_glStencilFunc(GL_EQUAL, 2, 2);
    g_glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    g_glUniform1f(s_sh.mask_u_v, 1.0f);
    draw_triangle();
    g_glDisable(GL_STENCIL_TEST);
    g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Copies the depth into a texture of its own, because the source keeps it in a renderbuffer, which
// a shader cannot sample.
void pfx_surf_depth(int eye, GLuint src_fbo, GLuint rb, int w, int h) {
    PfxEyeSurface& s = s_sdepth[eye & 1];
    if (s.rb != rb || s.w != w || s.h != h || !s.tex) {
        if (!s.tex) g_glGenTextures(1, &s.tex);
        g_glBindTexture(GL_TEXTURE_2D, s.tex);
        g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        g_glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, w, h, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                       nullptr);
        g_glBindTexture(GL_TEXTURE_2D, 0);
        if (!s.fbo) g_glGenFramebuffers(1, &s.fbo);
        g_glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
        g_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, s.tex, 0);
        // Depth only: no colour buffer to draw into or read from.
        g_glDrawBuffer(GL_NONE);
        g_glReadBuffer(GL_NONE);
        g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        s.rb = rb;
        s.w = w;
        s.h = h;
    }
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, src_fbo);
    g_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.fbo);
    // GL allows depth blits only with GL_NEAREST and between matching depth formats, so the
    // texture's format has to follow that of the source framebuffer.
    g_glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Needs depth_program and the depth target first, both of which make_depth sets up. The shader
// undoes the renderer's depth: a stored 0.75 becomes 256 / 0.25 - 256 = 768.
void pfx_depth_map(int eye, const int src[4], int c0, int c1, int h) {
    g_glBindFramebuffer(GL_FRAMEBUFFER, s_sh.depth_fbo);
    map_columns(s_sh.depth_map_prog, s_sh.dmap_u_tex, s_sh.dmap_u_src, s_sh.dmap_u_dst, s_sh.dmap_u_uv,
                s_sdepth[eye & 1].tex, src, c0, c1, h);
    g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

extern "C" int pfx_stage_load(int stage) {
    if (stage < 0 || stage >= k_pfx_stages) return 0;
    PfxStage& st = g_pfx[stage];
    // A failure lasts: the stage is not parsed again on later presents. For the user stage,
    // discard_user_stage lifts it when a preset is set.
    if (st.failed) return 0;
    if (st.loaded) return 1;
    char msg[k_msg_bytes] = {};
    pfx_chain_free(&st.chain);
    const int ok = stage == PFX_STAGE_USER
                       ? pfx_chain_load_file(g_pfx_user_path, &st.chain, msg, sizeof msg)
                       : pfx_chain_parse(pfx_builtin_preset(k_builtin_presets[stage]), k_builtin_presets[stage],
                                         pfx_builtin_only, "", &st.chain, msg, sizeof msg);
    if (!ok) {
        log_line("kelvane: post effect '%s' not loaded: %s\n", stage == PFX_STAGE_USER ? g_pfx_user_path : "built-in",
                 msg);
        if (stage == PFX_STAGE_USER) std::snprintf(g_pfx_user_status, sizeof g_pfx_user_status, "not loaded: %s", msg);
        st.failed = 1;
        return 0;
    }
    st.loaded = 1;
    for (int i = 0; i < st.chain.pass_count; ++i) {
        const PfxPass& p = st.chain.passes[i];
        // Worked out again at each load, since the flag sits with the GL objects and may still
        // describe the previous preset's pass.
        st.pass[i].uses_history = 0;
        for (int k = 0; k < p.input_count; ++k)
            if (p.inputs[k].source == PFX_SRC_HISTORY) st.pass[i].uses_history = 1;
    }
    if (stage == PFX_STAGE_USER) {
        std::printf("kelvane: post shader '%s' (%d passes%s)\n", g_pfx_user_path, st.chain.pass_count,
                    st.chain.uses_mask ? ", mask" : "");
        std::fflush(stdout);
        std::snprintf(g_pfx_user_status, sizeof g_pfx_user_status, "parsed: %d passes", st.chain.pass_count);
    }
    return 1;
}

extern "C" void postfx_present(int capture, int real_frame, int x, int y, int w, int h) {
    // Without a context there is nothing to draw on. The noted source is dropped all the same, so
    // that a later present does not take it for its own.
    if (!g_gl_context.handle || !g_glGetError) {
        g_mask_src_valid = 0;
        return;
    }
    int W = 0, H = 0;
    gl_window_size(&W, &H);
    rect_clip_to(x, y, w, h, W, H);
    if (w < 8 || h < 8) {
        g_mask_src_valid = 0;
        return;
    }
    const Picture pic{x, y, w, h};
    const GLboolean blend = g_glIsEnabled(GL_BLEND), depth = g_glIsEnabled(GL_DEPTH_TEST);
    const GLboolean scissor = g_glIsEnabled(GL_SCISSOR_TEST), stencil = g_glIsEnabled(GL_STENCIL_TEST);
    GLint vp[4] = {};
    g_glGetIntegerv(GL_VIEWPORT, vp);
    // Blits and clears obey the scissor too. The depth test must be off because the mask draws run
    // with the renderer's depth-stencil buffer attached and must not alter its depth.
    g_glDisable(GL_BLEND);
    g_glDisable(GL_DEPTH_TEST);
    g_glDisable(GL_SCISSOR_TEST);
    g_glDisable(GL_STENCIL_TEST);

    bool mask_made = false, mask_usable = false, depth_made = false, depth_usable = false;
    for (int i = 0; i < k_pfx_stages; ++i) {
        if (!pfx_stage_wanted(i)) continue;
        if (!real_frame && (i == PFX_STAGE_FXAA || i == PFX_STAGE_FXAA_HQ)) continue;
        if (!pfx_stage_load(i)) continue;
        PfxStage& st = g_pfx[i];
        // The first stage that needs the mask makes it and later ones share the result. A stage
        // without a valid mask is left out of this present and tried again at the next.
        if (st.chain.uses_mask) {
            if (!mask_made) {
                mask_made = true;
                mask_usable = make_mask(capture, w, h);
            }
            if (!mask_usable || !s_sh.mask_ok) continue;
        }
        if (st.chain.uses_depth) {
            if (!depth_made) {
                depth_made = true;
                depth_usable = make_depth(capture, w, h);
            }
            if (!depth_usable || !s_sh.depth_ok) continue;
        }
        if (i == PFX_STAGE_BLOOM) {
            // Written at every present, so a changed setting shows on the next frame. A live
            // uniform of the same name still wins, since preset_values looks there last.
            set_named(st.chain, "u_strength", g_bloom);
            set_named(st.chain, "u_thr", g_bloom_thr);
        }
        if (st.start_time == 0) st.start_time = rt_now_ns();
        // The result can be ignored: a failed build is recorded in st.failed, and the remaining
        // stages still run.
        run_passes(i, pic, real_frame);
    }

    // A noted source serves one present only; the renderer has to note it again before the next
    // capture.
    g_mask_src_valid = 0;
    g_mask_ctr_valid = 0;
    if (blend) g_glEnable(GL_BLEND);
    if (depth) g_glEnable(GL_DEPTH_TEST);
    if (scissor) g_glEnable(GL_SCISSOR_TEST);
    if (stencil) g_glEnable(GL_STENCIL_TEST);
    g_glViewport(vp[0], vp[1], vp[2], vp[3]);
    g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g_glActiveTexture(GL_TEXTURE0);
}

// Releases the whole pass array, not just the passes of the current chain, so it can run before or
// after the chain itself is freed.
void pfx_stage_free_gl(int stage) {
    PfxStage& st = g_pfx[stage];
    for (PfxPassGl& g : st.pass) {
        del_prog(g.prog);
        del_fbo(g.out_fbo);
        del_tex(g.out_tex);
        del_fbo(g.down_fbo);
        del_tex(g.down_tex);
        del_fbo(g.hist_fbo);
        del_tex(g.hist_tex);
        // The flag comes from parsing, not from GL. The chain may stay loaded and is then not
        // parsed again, so losing it here would leave a history pass without its texture.
        const int history = g.uses_history;
        g = {};
        g.uses_history = history;
    }
}

void postfx_gl_free(void) {
    for (int i = 0; i < k_pfx_stages; ++i) pfx_stage_free_gl(i);
    del_fbo(s_sh.copy_fbo);
    del_tex(s_sh.copy_tex);
    del_fbo(s_sh.mask_fbo);
    del_tex(s_sh.mask_tex);
    del_fbo(s_sh.depth_fbo);
    del_tex(s_sh.depth_tex);
    del_prog(s_sh.mask_prog);
    del_prog(s_sh.mask_map_prog);
    del_prog(s_sh.depth_map_prog);
    for (int e = 0; e < 2; ++e) {
        free_surface(s_smask[e]);
        free_surface(s_sdepth[e]);
    }
    // Also resets the sizes and the mask and depth flags; with an old flag a stage could run on a
    // mask that no longer exists.
    s_sh = {};
}

// Drops the names without any GL call, because after the context is gone they may belong to
// nothing or to objects of a new context. uses_history is kept for the same reason as in
// pfx_stage_free_gl.
void postfx_gl_forget(void) {
    for (PfxStage& st : g_pfx) {
        for (PfxPassGl& g : st.pass) {
            const int history = g.uses_history;
            g = {};
            g.uses_history = history;
        }
    }
    s_sh = {};
    for (int e = 0; e < 2; ++e) s_smask[e] = s_sdepth[e] = {};
}

// The note is used up by one present, so a test has to call this again before each present that
// should capture.
extern "C" void postfx_note_target_for_test(GLuint fbo, GLuint rb, int w, int h) {
    g_mask_src_valid = 1;
    g_mask_src_rb = rb;
    g_mask_src_fbo = fbo;
    g_mask_src_tw = w;
    g_mask_src_th = h;
    g_mask_src[0] = 0;
    g_mask_src[1] = 0;
    g_mask_src[2] = w;
    g_mask_src[3] = h;
}

extern "C" GLuint postfx_mask_tex_for_test(int* ok) {
    if (ok) *ok = s_sh.mask_ok;
    return s_sh.mask_tex;
}

extern "C" GLuint postfx_depth_tex_for_test(int* ok) {
    if (ok) *ok = s_sh.depth_ok;
    return s_sh.depth_tex;
}

// Counts the non-zero names in the stages, the shared objects and the eye surfaces. A GL object
// added to any of these must be added here too, or a leak of it would not show.
extern "C" int postfx_gl_objects_for_test(void) {
    int n = 0;
    auto count = [&](GLuint v) { n += v != 0; };
    for (const PfxStage& st : g_pfx) {
        for (const PfxPassGl& g : st.pass) {
            count(g.prog);
            count(g.out_tex);
            count(g.out_fbo);
            count(g.down_tex);
            count(g.down_fbo);
            count(g.hist_tex);
            count(g.hist_fbo);
        }
    }
    for (GLuint v : {s_sh.copy_tex, s_sh.copy_fbo, s_sh.mask_tex, s_sh.mask_fbo, s_sh.mask_prog, s_sh.mask_map_prog,
                     s_sh.depth_tex, s_sh.depth_fbo, s_sh.depth_map_prog})
        count(v);
    for (int e = 0; e < 2; ++e) {
        count(s_smask[e].tex);
        count(s_smask[e].fbo);
        count(s_sdepth[e].tex);
        count(s_sdepth[e].fbo);
    }
    return n;
}
