// Depth reprojection of a real frame to a generated instant: the last-scene
// copy made at the real present, the depth image of the source frame (cached
// across the in-between frames of one real frame), a warp per camera view and
// a resolve that puts flat and moving content back. Any failure leaves the
// GL state as it was, so the tick's fallback draws over a clean slate.
#include "render/effects/framegen/fg_reproject.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "render/effects/framegen/fg_fit.h"
#include "render/effects/framegen/fg_hud.h"
#include "render/effects/framegen/fg_pacing.h"
#include "render/effects/framegen/fg_replay.h"
#include "render/effects/framegen/fg_state.h"
#include "render/effects/framegen/fg_tick.h"
#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_surfaces.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_swap.h"
#include "render/gl/thread/rt_ring.h"
#include "runtime/host/env.h"

namespace {

// Limit handed to fg_hud_match, whose per-primitive marks land in g_fg.rp.moving before the source
// list is built.
constexpr float k_hud_limit = 24.0f;

// Takes x and y in pixels, 1/Z in a_v.z and the class in a_v.w. Depth is Z / 262144, so 1/Z =
// 1/1024 gives 0.0039; a 1/Z of zero or less gets depth 0, the near end. Since w is 1, v_iz is
// interpolated linearly on screen, which is correct for 1/Z on a plane. Class and view are flat
// because a blend of two ids would name a third.
const char* const k_rp_depth_vs = R"(#version 330 core
layout(location = 0) in vec4 a_v;
layout(location = 1) in float a_view;
uniform vec2 u_size;
out float v_iz;
flat out float v_class;
flat out float v_view;
void main() {
    float d = a_v.z > 0.0 ? clamp((1.0 / a_v.z) / 262144.0, 0.0, 0.99999) : 0.0;
    gl_Position = vec4(a_v.x / u_size.x * 2.0 - 1.0, a_v.y / u_size.y * 2.0 - 1.0, d * 2.0 - 1.0, 1.0);
    v_iz = a_v.z;
    v_class = a_v.w;
    v_view = a_view;
}
)";

// Fixes the texel layout that the warp and resolve shaders read back: x is 1/Z, y the class, z the
// view index.
const char* const k_rp_depth_fs = R"(#version 330 core
in float v_iz;
flat in float v_class;
flat in float v_view;
out vec4 o_colour;
void main() { o_colour = vec4(v_iz, v_class, v_view, 1.0); }
)";

// Two triangles per grid cell; a cell whose corners are not all warped
// geometry of one view, or that stretches, is dropped.
const char* const k_rp_warp_vs = R"(#version 330 core
uniform sampler2D u_z;
uniform vec2 u_zsize;
uniform float u_zs;
uniform vec2 u_grid;
uniform vec2 u_size;
uniform vec2 u_ox;
uniform vec4 u_view[4];
uniform vec4 u_M[12];
uniform float u_dbias;
out vec2 v_src;
flat out int v_bad;
void main() {
    int n = gl_VertexID;
    int cell = n / 6;
    int c = n - cell * 6;
    int cols = max(int(u_grid.x + 0.5) - 1, 1);
    vec2 base = vec2(float(cell % cols), float(cell / cols));
    int corner = c == 0 ? 0 : ((c == 1 || c == 3) ? 1 : ((c == 2 || c == 5) ? 2 : 3));
    vec2 offs[4] = vec2[4](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(0.0, 1.0), vec2(1.0, 1.0));
    ivec2 zmax = ivec2(u_zsize) - ivec2(1);
    bool bad = false;
    int view0 = 0;
    vec2 q[4];
    float dep[4];
    for (int i = 0; i < 4; ++i) {
        vec2 p = base + offs[i];
        vec4 z = texelFetch(u_z, clamp(ivec2(p * u_zs), ivec2(0), zmax), 0);
        bool warped = (z.y > 0.5 && z.y < 1.5) || (z.y > 3.5 && z.y < 4.5);
        int v = clamp(int(z.z + 0.5), 0, 3);
        if (!warped || z.x <= 0.0) bad = true;
        if (i == 0) view0 = v;
        else if (v != view0) bad = true;
        vec4 vw = u_view[v];
        float Z = 1.0 / max(z.x, 1e-30);
        vec2 rel = p - u_ox;
        vec3 P = vec3((rel.x - vw.x) * Z / vw.z, (rel.y - vw.y) * Z / vw.z, Z);
        vec3 Q = vec3(dot(u_M[3 * v].xyz, P) + u_M[3 * v].w, dot(u_M[3 * v + 1].xyz, P) + u_M[3 * v + 1].w,
                      dot(u_M[3 * v + 2].xyz, P) + u_M[3 * v + 2].w);
        Q.z = max(Q.z, max(16.0, 0.25 * Z));
        q[i] = vec2(vw.z * Q.x / Q.z + vw.x, vw.z * Q.y / Q.z + vw.y) + u_ox;
        dep[i] = clamp(Q.z * (1.0 + u_dbias) / 262144.0, 0.0, 0.99999);
    }
    if (!bad) {
        float e = max(max(distance(q[0], q[1]), distance(q[0], q[2])), max(distance(q[1], q[3]), distance(q[2], q[3])));
        if (e > 1.5) bad = true;
    }
    v_src = base + offs[corner];
    vec2 pos = bad ? v_src : q[corner];
    float d = bad ? 1.0 : dep[corner];
    gl_Position = vec4(pos / u_size * 2.0 - 1.0, d * 2.0 - 1.0, 1.0);
    v_bad = bad ? 1 : 0;
}
)";

// A dropped cell is discarded rather than painted, so it writes neither colour, depth nor stencil
// and the second warp may still fill it. texelFetch keeps source pixels unfiltered: at S = 4,
// v_src (10.5, 3.25) reads texel (42, 13). Debug mode 1 shows the source coordinates instead,
// repeating every 32 pixels.
const char* const k_rp_warp_fs = R"(#version 330 core
uniform sampler2D u_src;
uniform vec2 u_srcorg;
uniform float u_S;
uniform int u_dbg;
in vec2 v_src;
flat in int v_bad;
out vec4 o_colour;
void main() {
    if (v_bad != 0) discard;
    if (u_dbg == 1) {
        o_colour = vec4(fract(v_src / 32.0), 0.5, 1.0);
        return;
    }
    ivec2 at = clamp(ivec2((u_srcorg + v_src) * u_S), ivec2(0), textureSize(u_src, 0) - ivec2(1));
    o_colour = texelFetch(u_src, at, 0);
}
)";

// Vertex ids 0, 1 and 2 become (-1,-1), (3,-1) and (-1,3), one triangle that covers the whole
// viewport without a vertex buffer.
const char* const k_rp_resolve_vs = R"(#version 330 core
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const k_rp_resolve_fs = R"(#version 330 core
uniform sampler2D u_src;
uniform sampler2D u_z;
uniform sampler2D u_prev;
uniform vec2 u_org;
uniform vec2 u_srcorg;
uniform float u_S;
uniform int u_dbg;
uniform int u_has_prev;
out vec4 o_colour;
void main() {
    vec2 f = gl_FragCoord.xy - u_org;
    vec2 p = f / u_S;
    vec4 z = texelFetch(u_z, clamp(ivec2(2.0 * p), ivec2(0), textureSize(u_z, 0) - ivec2(1)), 0);
    float c = z.y;
    ivec2 at = ivec2(f + u_srcorg * u_S);
    if (u_dbg == 2) {
        o_colour = vec4(abs(c - 1.0) > 0.5 ? 1.0 : 0.0, abs(c - 2.0) < 0.5 ? 1.0 : 0.0,
                        abs(c - 3.0) < 0.5 ? 1.0 : (c < 0.5 ? 0.5 : 0.0), 1.0);
        return;
    }
    if (c > 2.5 && c < 3.5) {
        o_colour = u_has_prev == 1 ? texelFetch(u_prev, at, 0) : texelFetch(u_src, at, 0);
        return;
    }
    if (c > 0.5) discard;
    o_colour = texelFetch(u_src, at, 0);
}
)";

// Filled by position in build_programs, so the field order must match that initialiser; a swap
// would compile and send values to the wrong uniform.
struct WarpUniforms {
    GLint src, z, zsize, zs, grid, size, ox, view, M, srcorg, S, dbg, dbias;
};
// Also filled by position in build_programs; keep both orders equal.
struct ResolveUniforms {
    GLint src, z, prev, org, srcorg, S, dbg, has_prev;
};

// s_rp_evao stays without attributes: the warp and resolve shaders work from gl_VertexID alone,
// but a core profile still needs a vertex array bound to draw.
GLuint s_rp_wprog = 0, s_rp_rprog = 0, s_rp_evao = 0;
WarpUniforms s_wu = {};
ResolveUniforms s_ru = {};
// s_rp_ready is set only after every program and vertex object exists. s_rp_cost_set limits the
// first cost request to one until the power-on reset.
bool s_rp_ready = false, s_rp_cost_set = false;
int s_rp_dbg = 0, s_rp_noprev = 0;

// Mode 1 acts in the warp shader and mode 2 in the resolve shader. The minimum is written as a
// subtraction because 2147483648 does not fit an int literal.
constexpr EnvInt k_env_debug{"PSX_RP_DEBUG", 0, -2147483647 - 1, 2147483647, ENV_DECIMAL};
// When nonzero, u_has_prev is held at 0 and class 3 pixels come from the source frame.
constexpr EnvFlag k_env_noprev{"PSX_RP_NOPREV", ENV_UNLESS_0, 0};

// Tolerates a zero name and an unloaded entry point, and zeroes the name so that a repeated call
// does nothing. The two helpers below follow the same rule.
void del_prog(GLuint* p) {
    if (*p && g_glDeleteProgram) g_glDeleteProgram(*p);
    *p = 0;
}
void del_vao(GLuint* a) {
    if (*a && g_glDeleteVertexArrays) g_glDeleteVertexArrays(1, a);
    *a = 0;
}
void del_buf(GLuint* b) {
    if (*b && g_glDeleteBuffers) g_glDeleteBuffers(1, b);
    *b = 0;
}

// Raises the count of cold frames but never lowers it: a request for 3 while 4 remain leaves 4.
void cost_setup(int cold) {
    FgCostEstimator* e = fg_cost_ready();
    e->cap_outliers = g_fg.ctl.reproject.load(std::memory_order_relaxed) ? 1 : 0;
    if (e->cold_remaining < cold) e->cold_remaining = cold;
}

// Also cleans up after a build that stopped halfway, which works because the delete helpers skip
// zero names.
void free_programs() {
    del_prog(&g_fg.rp.zprog);
    del_prog(&s_rp_wprog);
    del_prog(&s_rp_rprog);
    del_vao(&g_fg.rp.vao);
    del_vao(&s_rp_evao);
    del_buf(&g_fg.rp.vbo);
    s_rp_ready = false;
    s_wu = {};
    s_ru = {};
    // GL ignores uniform calls on location -1, so a stale location cannot be written.
    g_fg.rp.zu_size = -1;
}

// What one reprojection changes of the GL state and puts back.
struct Saved {
    // Holds the bindings of texture units 0 to 2, the ones the warp and resolve passes use.
    GLint viewport[4];
    GLboolean scissor, blend, stencil, depth;
    GLint active, tex[3];
};

// Besides recording the state, it switches scissor, blend and stencil off, so from here on each
// exit has to pass through restore or fail.
void save(Saved* s) {
    g_glGetIntegerv(GL_VIEWPORT, s->viewport);
    s->scissor = g_glIsEnabled(GL_SCISSOR_TEST);
    s->blend = g_glIsEnabled(GL_BLEND);
    s->stencil = g_glIsEnabled(GL_STENCIL_TEST);
    s->depth = g_glIsEnabled(GL_DEPTH_TEST);
    // Must be read before the loop, which changes the active unit; GL_TEXTURE_BINDING_2D reports
    // only the unit that is active.
    g_glGetIntegerv(GL_ACTIVE_TEXTURE, &s->active);
    for (int u = 0; u < 3; ++u) {
        g_glActiveTexture(GLenum(GL_TEXTURE0 + u));
        g_glGetIntegerv(GL_TEXTURE_BINDING_2D, &s->tex[u]);
    }
    g_glActiveTexture(GLenum(s->active));
    g_glDisable(GL_SCISSOR_TEST);
    g_glDisable(GL_BLEND);
    g_glDisable(GL_STENCIL_TEST);
}

void enable(GLenum cap, GLboolean on) { on ? g_glEnable(cap) : g_glDisable(cap); }

// With drew false only the viewport and the enables are put back, enough when nothing beyond save
// has run. With drew true the textures return to their saved bindings, while program, vertex
// array, framebuffer, masks and depth function go to fixed values, so a caller must bind its own
// again.
void restore(const Saved& s, bool drew) {
    if (drew) {
        for (int u = 2; u >= 0; --u) {
            g_glActiveTexture(GLenum(GL_TEXTURE0 + u));
            g_glBindTexture(GL_TEXTURE_2D, GLuint(s.tex[u]));
        }
        // Comes after the loop, since each rebind above had to select its own unit.
        g_glActiveTexture(GLenum(s.active));
        g_glBindVertexArray(0);
        g_glUseProgram(0);
        g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g_glStencilMask(0xFF);
        g_glDepthMask(GL_TRUE);
        g_glDepthFunc(GL_LESS);
    }
    g_glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    enable(GL_SCISSOR_TEST, s.scissor);
    enable(GL_BLEND, s.blend);
    enable(GL_STENCIL_TEST, s.stencil);
    enable(GL_DEPTH_TEST, s.depth);
}

// Returns 0 so that fg_reproject can leave in one statement, and counts the fallback.
int fail(const Saved& s, bool drew) {
    restore(s, drew);
    g_fg_stats.rp_fallback.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// Gives -1 for null or for a frame outside the capture array; copy_of then finds no copy for it.
int slot_index(const FgFrameSlot* f) {
    if (!f || f < g_fg.capture.slot || f >= g_fg.capture.slot + k_fg_slots) return -1;
    return int(f - g_fg.capture.slot);
}

// Finds which of the two last-scene copies holds capture slot li. The negative check matters: an
// emptied copy is marked -1, and a lookup of -1 would otherwise match it.
int copy_of(int li) {
    if (li < 0) return -1;
    for (int i = 0; i < 2; ++i)
        if (g_fg.tick.rp_ls_li[i] == li && g_fg.rp.ls_fbo[i]) return i;
    return -1;
}

// One byte per primitive, doubling from 1024: a request for 3000 ends at 4096. When realloc fails,
// the old buffer and its capacity stay valid.
bool moving_reserve(uint32_t n) {
    if (n <= g_fg.rp.moving_cap && g_fg.rp.moving) return true;
    uint32_t cap = g_fg.rp.moving_cap ? g_fg.rp.moving_cap : 1024;
    while (cap < n) cap *= 2;
    void* p = std::realloc(g_fg.rp.moving, cap);
    if (!p) return false;
    g_fg.rp.moving = static_cast<uint8_t*>(p);
    g_fg.rp.moving_cap = cap;
    return true;
}

// The source frame's depth image at (2w, 2h); false when it cannot be made.
bool depth_pass(const FgFrameSlot* frame, const FgFrameSlot* other, RpViews* v, int w, int h, uint32_t key) {
    // Runs in order: resize the image if needed, mark the primitives, build the source list, draw
    // it, and only then store the key that lets later instants reuse the image.
    const uint64_t t0 = rt_now_ns();
    if (g_fg.rp.zw != 2 * w || g_fg.rp.zh != 2 * h || !g_fg.rp.zfbo) {
        cost_setup(3);
        // The old image is about to be replaced, so its key must not survive a failed allocation.
        g_fg.rp.key = 0;
        if (!rp_depth_image(2 * w, 2 * h, &g_fg.rp.ztex, &g_fg.rp.zrb, &g_fg.rp.zfbo)) {
            g_fg.rp.zw = g_fg.rp.zh = 0;
            return false;
        }
        g_fg.rp.zw = 2 * w;
        g_fg.rp.zh = 2 * h;
    }
    const uint32_t np = frame->prims.count;
    if (!moving_reserve(np + 1)) return false;
    // With no second frame to compare against, the marks are all zero.
    if (other && np)
        fg_hud_match(&frame->prims, &other->prims, k_hud_limit, g_fg.rp.moving);
    else
        std::memset(g_fg.rp.moving, 0, np + 1);
    g_fg.rp.moving_n = np;
    // Set before rp_source_list, which receives it through v.
    v->pz = rp_pz_scale(frame);
    g_fg_stats.rp_pzs_last.store(v->pz, std::memory_order_relaxed);
    uint32_t count = 0;
    // Cleared while the content is rebuilt: if rp_source_list fails, the next call must not take
    // the image for a finished one.
    g_fg.rp.key = 0;
    if (!rp_source_list(frame, other, v, &count)) return false;
    rp_draw_list(g_fg.rp.zfbo, 2 * w, 2 * h, count);
    g_fg.rp.key = key;
    g_fg_stats.rp_zn.store(count, std::memory_order_relaxed);
    g_fg_stats.rp_t_z.store(double(rt_now_ns() - t0) * 1e-6, std::memory_order_relaxed);
    return true;
}

// Packs three rows of four floats per view, rotation part first and translation last, as u_M[3 * v
// + r] expects: view 2, row 1 starts at M[28]. A view without a solution keeps zeros; the shader
// then maps all its corners to one point, its cells have no area, and the fill shows there.
void transforms(bool older, double t, float M[48]) {
    std::memset(M, 0, 48 * sizeof(float));
    for (uint32_t k = 0; k < g_fg.fit.result.views && k < uint32_t(k_fg_fit_views); ++k) {
        float m[9], v[3];
        const int ok = older ? fg_view_affine_older(&g_fg.fit.result, int(k), float(t), m, v)
                             : fg_view_affine(&g_fg.fit.result, int(k), float(t), m, v);
        if (!ok) continue;
        for (int r = 0; r < 3; ++r) {
            float* row = &M[4 * (3 * k + r)];
            row[0] = m[3 * r], row[1] = m[3 * r + 1], row[2] = m[3 * r + 2], row[3] = v[r];
        }
    }
}

void bind_unit(int unit, GLuint tex) {
    g_glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    g_glBindTexture(GL_TEXTURE_2D, tex);
}

// Needs the warp program, its other uniforms and the empty vertex array already bound.
void warp_draw(GLuint src_tex, GLuint z_tex, const float M[48], int w, int h) {
    bind_unit(0, src_tex);
    bind_unit(1, z_tex);
    g_glUniform4fv(s_wu.M, 12, M);
    // Six vertices per pixel cell. With w = 320, vertex 1930 is cell 321, corner 3: base (1, 1)
    // plus (1, 1) gives grid point (2, 2).
    g_glDrawArrays(GL_TRIANGLES, 0, GLsizei(6) * w * h);
}

// Nonzero makes the next build use a fragment shader that cannot compile, which drives
// rp_resources down its failure path; programs already built are kept.
int s_rp_broken = 0;

// On false, whatever was created so far stays in the globals for the caller to release with
// free_programs.
bool build_programs() {
    s_rp_rprog = build_program_ex(k_rp_resolve_vs, k_rp_resolve_fs, 0);
    g_fg.rp.zprog = build_program_ex(k_rp_depth_vs, k_rp_depth_fs, 0);
    s_rp_wprog = build_program_ex(k_rp_warp_vs, s_rp_broken ? "#version 330 core\nvoid main() { broken }\n" : k_rp_warp_fs, 0);
    if (!s_rp_rprog || !g_fg.rp.zprog || !s_rp_wprog) return false;
    auto u = [](GLuint p, const char* n) { return g_glGetUniformLocation(p, n); };
    g_fg.rp.zu_size = u(g_fg.rp.zprog, "u_size");
    const GLuint w = s_rp_wprog;
    s_wu = {u(w, "u_src"),  u(w, "u_z"),  u(w, "u_zsize"),  u(w, "u_zs"), u(w, "u_grid"),
            u(w, "u_size"), u(w, "u_ox"), u(w, "u_view"),   u(w, "u_M"),  u(w, "u_srcorg"),
            u(w, "u_S"),    u(w, "u_dbg"), u(w, "u_dbias")};
    const GLuint r = s_rp_rprog;
    s_ru = {u(r, "u_src"),    u(r, "u_z"), u(r, "u_prev"), u(r, "u_org"),
            u(r, "u_srcorg"), u(r, "u_S"), u(r, "u_dbg"),  u(r, "u_has_prev")};
    // The environment is read here, so both debug getters return 0 until a build has got this far.
    s_rp_dbg = int(k_env_debug.get());
    s_rp_noprev = k_env_noprev.get();
    g_glGenVertexArrays(1, &g_fg.rp.vao);
    g_glGenBuffers(1, &g_fg.rp.vbo);
    g_glBindVertexArray(g_fg.rp.vao);
    g_glBindBuffer(GL_ARRAY_BUFFER, g_fg.rp.vbo);
    const GLsizei stride = k_rp_vertex_floats * sizeof(float);
    // Records the currently bound array buffer in the vertex array, so both must be bound first.
    // The fifth float of each vertex, at byte 16, is the view.
    g_glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, nullptr);
    g_glEnableVertexAttribArray(0);
    g_glVertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(4 * sizeof(float)));
    g_glEnableVertexAttribArray(1);
    g_glBindVertexArray(0);
    g_glBindBuffer(GL_ARRAY_BUFFER, 0);
    g_glGenVertexArrays(1, &s_rp_evao);
    return g_fg.rp.vao && g_fg.rp.vbo && s_rp_evao;
}

// Drops the GL names without delete calls, for when there is no context to delete them in. A new
// GL object must be added here and in rp_free.
void forget_names() {
    for (int i = 0; i < 2; ++i) {
        g_fg.rp.ls_fbo[i] = g_fg.rp.ls_tex[i] = 0;
        g_fg.rp.ls_S[i] = g_fg.rp.ls_w[i] = g_fg.rp.ls_h[i] = 0;
        g_fg.tick.rp_ls_li[i] = -1;
    }
    g_fg.rp.ls_new = 0;
    g_fg.rp.zfbo = g_fg.rp.ztex = g_fg.rp.zrb = g_fg.rp.zfbo2 = g_fg.rp.ztex2 = g_fg.rp.zrb2 = 0;
    g_fg.rp.zw = g_fg.rp.zh = g_fg.rp.zw2 = g_fg.rp.zh2 = 0;
    g_fg.rp.key = g_fg.rp.key2 = 0;
    g_fg.rp.zprog = s_rp_wprog = s_rp_rprog = g_fg.rp.vbo = g_fg.rp.vao = s_rp_evao = 0;
    s_rp_ready = false;
    s_wu = {};
    s_ru = {};
    g_fg.rp.zu_size = -1;
}

// Plain memory that needs no context, so both reset paths can run it.
void free_buffers() {
    rp_lists_free();
    std::free(g_fg.rp.moving);
    g_fg.rp.moving = nullptr;
    g_fg.rp.moving_n = g_fg.rp.moving_cap = 0;
}

}  // namespace

int rp_debug_mode(void) { return s_rp_dbg; }
void rp_break_program_for_test(int on) { s_rp_broken = on; }
int rp_no_prev(void) { return s_rp_noprev; }

// Builds on first use. A failure clears the reproject flag, which also stops rp_last_scene_capture
// from making copies.
int rp_resources(void) {
    if (s_rp_ready) return 1;
    if (!s_rp_cost_set) {
        s_rp_cost_set = true;
        cost_setup(4);
    }
    if (build_programs()) {
        s_rp_ready = true;
        return 1;
    }
    free_programs();
    g_fg.ctl.reproject.store(0, std::memory_order_relaxed);
    return 0;
}

// Layers the picture: a real frame's copy as fill, then one or two warps, then the resolve. Here t
// = 0 stands for `other` and t = 1 for `frame`. Returns 0 when the caller has to draw the instant
// itself.
int fg_reproject(const FgFrameSlot* frame, const FgFrameSlot* other, double t, GLuint dst_fbo, int x0, int y0, int w,
                 int h, float wide_off, int S) {
    // Leaves before save, so nothing needs restoring and no fallback is counted.
    if (w < 1 || h < 1 || !frame || !rp_resources()) return 0;
    RpViews v{};
    rp_view_params(frame, v.view);
    v.max_area = rp_max_view_area();
    v.wide_off = wide_off;
    Saved sv;
    save(&sv);

    const int fi = slot_index(frame), oi = slot_index(other);
    const int ls = copy_of(fi);
    // The copy must have been made at this scale and size, because the shaders address it by exact
    // texel.
    if (ls < 0 || g_fg.rp.ls_S[ls] != S || g_fg.rp.ls_w[ls] != w * S || g_fg.rp.ls_h[ls] != h * S) return fail(sv, false);
    int ols = other ? copy_of(oi) : -1;
    // Both copies are read with the same texel coordinates, so one of another size is treated as
    // absent.
    if (ols >= 0 && (g_fg.rp.ls_w[ols] != g_fg.rp.ls_w[ls] || g_fg.rp.ls_h[ols] != g_fg.rp.ls_h[ls])) ols = -1;
    // The real frame nearer in time fills whatever no later pass writes, such as dropped cells.
    const int fill = ols >= 0 && t < 0.5 ? ols : ls;
    fg_blit2(g_fg.rp.ls_fbo[fill], dst_fbo, 0, 0, x0 * S, y0 * S, w * S, h * S);

    // t is not part of the key, so the instants between the same two flips share one depth image.
    // Width 320, flips 5 and slot 2 give 320 + 20480 + 2048 = 22848.
    const uint32_t key = uint32_t(w) + 4096u * uint32_t(g_fg.swap.flips) + 1024u * uint32_t(fi);
    // The last test rejects a key of 0, which stands for no image.
    if (!(g_fg.rp.zw == 2 * w && g_fg.rp.zh == 2 * h && g_fg.rp.key == key && g_fg.rp.key) &&
        !depth_pass(frame, other, &v, w, h, key))
        return fail(sv, true);

    const uint64_t t1 = rt_now_ns();
    bool avail = false;
    // Near t = 1 the older frame is not used. The wide offsets must agree because one u_ox serves
    // both warps.
    if (other && t < 0.999 && ols >= 0 && other->valid && other->wide_offset == frame->wide_offset) {
        // Derived from the source key, so a new source image also forces the older one to be
        // rebuilt: key 22848 with slot 1 gives 182786.
        const uint32_t key2 = uint32_t(oi) + 8u * g_fg.rp.key + 1u;
        if (!(g_fg.rp.key2 == key2 && g_fg.rp.zw2 == 2 * w && g_fg.rp.zh2 == 2 * h))
            g_fg.rp.key2 = rp_build_older(frame, other, wide_off, 2 * w, 2 * h, v.max_area) ? key2 : 0;
        avail = g_fg.rp.key2 == key2;
    }
    if (avail) g_fg_stats.rp_older_frames.fetch_add(1, std::memory_order_relaxed);
    // The nearer frame is warped first and wins wherever both have content.
    const bool other_first = t < 0.5 && avail;

    float M_src[48], M_oth[48];
    transforms(false, t, M_src);
    transforms(true, t, M_oth);

    g_glBindFramebuffer(GL_FRAMEBUFFER, dst_fbo);
    g_glViewport(x0 * S, y0 * S, w * S, h * S);
    g_glScissor(x0 * S, y0 * S, w * S, h * S);
    // glClear ignores the viewport but obeys the scissor box, which keeps the clear inside this
    // picture's rectangle. It obeys the write masks too, so they are opened beforehand.
    g_glEnable(GL_SCISSOR_TEST);
    g_glDepthMask(GL_TRUE);
    g_glClearDepth(1.0);
    g_glStencilMask(0xFF);
    g_glClearStencil(0);
    g_glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    g_glEnable(GL_DEPTH_TEST);
    g_glDepthFunc(GL_LESS);
    g_glEnable(GL_STENCIL_TEST);
    g_glUseProgram(s_rp_wprog);
    g_glBindVertexArray(s_rp_evao);
    g_glUniform1i(s_wu.src, 0);
    g_glUniform1i(s_wu.z, 1);
    g_glUniform2f(s_wu.zsize, float(2 * w), float(2 * h));
    g_glUniform1f(s_wu.zs, 2.0f);
    // Counts corners, not cells: one more than the pixels each way.
    g_glUniform2f(s_wu.grid, float(w + 1), float(h + 1));
    g_glUniform2f(s_wu.size, float(w), float(h));
    g_glUniform2f(s_wu.ox, wide_off, 0.0f);
    g_glUniform4fv(s_wu.view, 4, v.view);
    g_glUniform2f(s_wu.srcorg, 0.0f, 0.0f);
    g_glUniform1f(s_wu.S, float(S));
    g_glUniform1i(s_wu.dbg, s_rp_dbg);
    g_glUniform1f(s_wu.dbias, 0.0f);
    // Without a second copy the own texture stands in, so unit 2 still gets a real texture.
    const GLuint own_tex = g_fg.rp.ls_tex[ls], oth_tex = ols >= 0 ? g_fg.rp.ls_tex[ols] : own_tex;
    auto warp_frame = [&](bool of_other) {
        if (of_other)
            warp_draw(oth_tex, g_fg.rp.ztex2, M_oth, w, h);
        else
            warp_draw(own_tex, g_fg.rp.ztex, M_src, w, h);
    };
    // At t near 0 with the older frame available both warps are skipped, and the fill, already
    // that real frame, stands with the resolve on top.
    if (!(t <= 0.001 && avail)) {
        g_glStencilFunc(GL_ALWAYS, 1, 0xFF);
        // Marks 1 where a fragment survives both discard and the depth test; uncovered pixels stay
        // 0.
        g_glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        warp_frame(other_first);
    }
    if (t > 0.001 && avail) {
        // The frame not drawn first fills only what the first left uncovered.
        g_glClear(GL_DEPTH_BUFFER_BIT);
        g_glStencilFunc(GL_EQUAL, 0, 0xFF);
        // The stencil stays 0 during this warp, so a nearer fragment can still replace a farther
        // one of the same frame.
        g_glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        warp_frame(!other_first);
    }

    g_glDisable(GL_STENCIL_TEST);
    // The resolve triangle lies at a constant depth and would otherwise be tested against the
    // warped geometry.
    g_glDisable(GL_DEPTH_TEST);
    g_glUseProgram(s_rp_rprog);
    bind_unit(2, oth_tex);
    // Classes and colours must come from the same frame, the one that was warped first.
    bind_unit(1, other_first ? g_fg.rp.ztex2 : g_fg.rp.ztex);
    bind_unit(0, other_first ? oth_tex : own_tex);
    g_glUniform1i(s_ru.src, 0);
    g_glUniform1i(s_ru.z, 1);
    g_glUniform1i(s_ru.prev, 2);
    // gl_FragCoord counts from the framebuffer corner: with x0 = 8 and S = 4, fragment 42.5
    // becomes 10.5 inside the picture.
    g_glUniform2f(s_ru.org, float(x0 * S), float(y0 * S));
    g_glUniform2f(s_ru.srcorg, 0.0f, 0.0f);
    g_glUniform1f(s_ru.S, float(S));
    g_glUniform1i(s_ru.dbg, s_rp_dbg);
    // When `other` is already the source, there is no further frame to take class 3 from.
    g_glUniform1i(s_ru.has_prev, (other_first || ols < 0 || s_rp_noprev) ? 0 : 1);
    g_glDrawArrays(GL_TRIANGLES, 0, 3);

    restore(sv, true);
    g_fg_stats.rp_t_w.store(double(rt_now_ns() - t1) * 1e-6, std::memory_order_relaxed);
    g_fg_stats.rp_frames.fetch_add(1, std::memory_order_relaxed);
    return 1;
}

// Keeps the last two real scenes by writing over the older copy each time; fg_reproject finds them
// by slot through copy_of.
void rp_last_scene_capture(int newer) {
    if (!g_fg.ctl.reproject.load(std::memory_order_relaxed) || newer < 0 || newer >= k_fg_slots ||
        !g_gl_context.pipeline_ready || !g_fg.ctl.on.load(std::memory_order_relaxed))
        return;
    const FgFrameSlot* f = &g_fg.capture.slot[newer];
    const int i = 1 - g_fg.rp.ls_new;
    // Unmarked before the first possible early return, so a copy that fails or stops halfway is
    // never found.
    g_fg.tick.rp_ls_li[i] = -1;
    GLuint src = g_gl_surfaces.target_fbo;
    bool wide = false;
    if (g_gl_present_surfaces.wide_w > 0)
        for (int k = 0; k < k_wide_slots && !wide; ++k)
            if (g_gl_present_surfaces.wide_fbo[k] && g_gl_present_surfaces.wide_base[k] == f->display[0])
                src = g_gl_present_surfaces.wide_fbo[k], wide = true;
    // Clips the displayed rows to 0..512: a top of 300 with height 240 leaves 212 rows, and a top
    // of -8 leaves rows 0 to 232.
    const int r0 = f->display[1] > 0 ? f->display[1] : 0;
    const int r1 = f->display[1] + f->display[3] < 512 ? f->display[1] + f->display[3] : 512;
    const int sc = g_gl_scale.target;
    const int w = (wide ? g_gl_present_surfaces.wide_w : f->display[2]) * sc, h = (r1 - r0) * sc;
    if (w <= 0 || h <= 0 || !src) return;
    if (g_fg.rp.ls_w[i] != w || g_fg.rp.ls_h[i] != h || !g_fg.rp.ls_fbo[i]) {
        fg_del_fbo(&g_fg.rp.ls_fbo[i]);
        fg_del_tex(&g_fg.rp.ls_tex[i]);
        // Sizes are zeroed until the new texture and framebuffer both exist, so a failure leads to
        // another attempt at the next present.
        g_fg.rp.ls_w[i] = g_fg.rp.ls_h[i] = g_fg.rp.ls_S[i] = 0;
        fg_cost_cold(fg_cost_ready(), 3);
        g_fg.rp.ls_tex[i] = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
        if (!make_fbo(&g_fg.rp.ls_fbo[i], g_fg.rp.ls_tex[i], 0)) {
            fg_del_fbo(&g_fg.rp.ls_fbo[i]);
            fg_del_tex(&g_fg.rp.ls_tex[i]);
            return;
        }
        g_fg.rp.ls_w[i] = w;
        g_fg.rp.ls_h[i] = h;
    }
    // Primitives still queued belong to this scene and must reach the surface before it is copied.
    flush_line_batch();
    flush_flat_batch_impl();
    flush_tex_batch_impl();
    // A wide surface is read from column 0, the normal target from the display's own x.
    fg_blit2(src, g_fg.rp.ls_fbo[i], wide ? 0 : f->display[0] * sc, r0 * sc, 0, 0, w, h);
    if (wide && wide_centre_from_target()) {
        // Returns with the copy still unmarked, so fg_reproject falls back for this frame.
        if (g_gl_scale.high_res_window) return;
        // Replaces the middle with the normal target: wide_w 426 and wide_off 53 at scale 2 write
        // 640 columns starting at 106.
        fg_blit2(g_gl_surfaces.target_fbo, g_fg.rp.ls_fbo[i], f->display[0] * sc, r0 * sc,
                 g_gl_present_surfaces.wide_off * sc, 0,
                 (g_gl_present_surfaces.wide_w - 2 * g_gl_present_surfaces.wide_off) * sc, h);
    }
    g_fg.rp.ls_S[i] = sc;
    // Published only after the pixels are complete.
    g_fg.tick.rp_ls_li[i] = newer;
    g_fg.rp.ls_new = i;
}

// Needs the context current. The module stays usable: the next rp_resources call builds everything
// again.
void rp_free(void) {
    for (int i = 0; i < 2; ++i) {
        fg_del_fbo(&g_fg.rp.ls_fbo[i]);
        fg_del_tex(&g_fg.rp.ls_tex[i]);
        g_fg.rp.ls_S[i] = g_fg.rp.ls_w[i] = g_fg.rp.ls_h[i] = 0;
        g_fg.tick.rp_ls_li[i] = -1;
    }
    g_fg.rp.ls_new = 0;
    fg_del_fbo(&g_fg.rp.zfbo);
    fg_del_tex(&g_fg.rp.ztex);
    fg_del_rb(&g_fg.rp.zrb);
    fg_del_fbo(&g_fg.rp.zfbo2);
    fg_del_tex(&g_fg.rp.ztex2);
    fg_del_rb(&g_fg.rp.zrb2);
    g_fg.rp.zw = g_fg.rp.zh = g_fg.rp.zw2 = g_fg.rp.zh2 = 0;
    g_fg.rp.key = g_fg.rp.key2 = 0;
    free_programs();
    free_buffers();
}

// Deletes GL objects only if a context exists and its entry points are loaded; otherwise the names
// are just dropped. Plain memory is freed either way.
void rp_power_on_reset(void) {
    if (g_gl_context.handle && g_glGetError)
        rp_free();
    else
        forget_names(), free_buffers();
    // Lets the next rp_resources call ask for its cold frames again.
    s_rp_cost_set = false;
    s_rp_dbg = s_rp_noprev = 0;
}
