// Native-wide surfaces: up to four, each bound to the VRAM x of the display
// buffer it extends. Draws reach them through the replay queue; this file
// owns the slots, the clears, reads and feedback copies, and the tracking of
// where each surface's mask stencil went stale.
#include "render/gl/draw/gl_wide.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_replay.h"
#include "render/gl/draw/gl_stencil.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_diag.h"
#include "render/gl/gl_state.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "runtime/host/env.h"
#include "runtime/patches/widescreen.h"
#include "runtime/patches/widescreen/ws_tags.h"
#include "render/gl/scale/gl_dynres.h"

// Gives native drawing a wider canvas. Native x becomes a surface column by adding view_shift and
// wide_off and subtracting the surface's base, and pixels are columns times the slot's own scale.
// glb_wide_configure has to set a width first, since no surface is allocated while it is zero;
// glb_wide_set_target then finds or allocates one and leaves it in g_wide_cur for the draw,
// backdrop and feedback paths. Clears and reads flush pending work before they touch pixels, and a
// change of target or view flushes the batches first. Draws grow one stale rectangle per slot
// through wst_add, which wst_rebuild later shrinks or empties.
GLuint g_wide_cur = 0;
int g_wide_cur_base = 0;
// The shift is in native pixels and the pads are surface columns that scissor_view cuts off at
// either edge. glb_wide_set_view holds all of them at zero while no view is enabled.
int view_enabled = 0, view_shift = 0, view_pad_left = 0, view_pad_right = 0;

namespace {
// Limits the size refusal in wide_fbo_for to one message; a new width or a power-on reset arms it
// again.
int s_wide_refused_logged = 0;
// At 1, wide_stencil_slot answers -1 for any target, so wide_stencil_ready rebuilds nothing.
const EnvFlag s_stencil_full{"PSX_GL_WIDE_STENCIL_FULL", ENV_FIRST_1, 0};
GLuint s_fb_prog = 0;
struct FeedbackUniforms {
    GLint rect, src, delta, dst_scale, src_scale, mod, raw, accurate;
};
FeedbackUniforms s_fb_u = {};
// Staging rows for glb_render_wide_display, kept between calls and grown when a read needs more
// than s_read_cap bytes.
uint8_t* s_read_buf = nullptr;
size_t s_read_cap = 0;

// Needs no vertex data: bit 0 of gl_VertexID picks left or right and bit 1 picks the y edge, so
// vertices 0..3 form a triangle strip over u_rect, which is given in clip coordinates.
const char* const k_feedback_vs = R"(#version 330 core
uniform vec4 u_rect;
void main() {
    gl_Position = vec4((gl_VertexID & 1) != 0 ? u_rect.z : u_rect.x, (gl_VertexID & 2) != 0 ? u_rect.w : u_rect.y,
                       0.0, 1.0);
}
)";

// Source texels of another wide surface, cut to 5 bits as the pack does.
const char* const k_feedback_fs = R"(#version 330 core
uniform sampler2D u_src;
uniform vec2 u_delta;
uniform float u_dst_scale;
uniform float u_src_scale;
uniform vec3 u_mod;
uniform int u_raw;
uniform int u_accurate;
out vec4 frag;
void main() {
    vec2 p = gl_FragCoord.xy / u_dst_scale + u_delta;
    ivec2 t = ivec2(floor(p * u_src_scale));
    ivec2 size = textureSize(u_src, 0);
    if (t.x < 0 || t.y < 0 || t.x >= size.x || t.y >= size.y) discard;
    vec4 c = texelFetch(u_src, t, 0);
    uvec3 k = uvec3(round(c.rgb * 255.0)) >> 3u;
    if (c.a < 0.5 && k == uvec3(0u)) discard;
    vec3 col = u_accurate != 0 ? vec3(k) * 8.0 / 255.0 : vec3(k) / 31.0;
    if (u_raw == 0) col = clamp(col * u_mod / 255.0 * 2.0, 0.0, 1.0);
    frag = vec4(col, 1.0);
}
)";

bool stencil_full() { return s_stencil_full.get() == 1; }

// Freed slots hold scale 0; the floor of 1 keeps sizes and divisions by the scale valid.
int slot_scale(int slot) { return std::max(g_gl_present_surfaces.wide_as[slot], 1); }

// Returns a slot to the free state that wide_fbo_for looks for: framebuffer 0, base -1 and an
// empty stale rectangle. Without a context the GL names can't be deleted, so they are just
// dropped.
void delete_slot(int i) {
    if (g_gl_context.handle) {
        if (g_gl_present_surfaces.wide_fbo[i]) g_glDeleteFramebuffers(1, &g_gl_present_surfaces.wide_fbo[i]);
        if (g_gl_present_surfaces.wide_tex[i]) g_glDeleteTextures(1, &g_gl_present_surfaces.wide_tex[i]);
        if (g_gl_present_surfaces.wide_rb[i]) g_glDeleteRenderbuffers(1, &g_gl_present_surfaces.wide_rb[i]);
    }
    g_gl_present_surfaces.wide_fbo[i] = g_gl_present_surfaces.wide_tex[i] = g_gl_present_surfaces.wide_rb[i] = 0;
    g_gl_present_surfaces.wide_base[i] = -1;
    g_gl_present_surfaces.wide_as[i] = 0;
    g_gl_present_surfaces.stale_x0[i] = g_gl_present_surfaces.stale_y0[i] = g_gl_present_surfaces.stale_x1[i] =
        g_gl_present_surfaces.stale_y1[i] = 0;
}

// Takes half-open bounds in surface units and scales them to pixels. An empty part is skipped,
// which lets wst_rebuild pass margins the stale rectangle doesn't reach.
void rebuild_part(int slot, int x0, int y0, int x1, int y1) {
    if (x0 >= x1 || y0 >= y1) return;
    const int s = slot_scale(slot);
    rebuild_target_stencil_tiled(g_gl_present_surfaces.wide_fbo[slot], s * g_gl_present_surfaces.wide_w, 512 * s,
                                 x0 * s, y0 * s, (x1 - x0) * s, (y1 - y0) * s);
}

// The replay queue goes last because draws reach the surfaces through it: what the batches still
// hold has to be handed on before the queue is run.
void flush_all(void) {
    flush_batches(k_site_wide);
    flush_cpu_upload();
    hiw_flush_queue();
}

// Clears rows [y, y + h) of columns [c0, c1) of the surface for `base`.
bool clear_columns(int base, int y, int h, uint16_t colour, const int (*cols)[2], int n) {
    const GLuint fbo = wide_fbo_for(base);
    if (!fbo) return false;
    const int s = std::max(g_gl_present_surfaces.wide_as[wide_slot_of(fbo)], 1);
    const int r0 = std::max(y, 0), r1 = std::min(y + h, 512);
    if (r0 >= r1) return true;
    float c[4];
    wide_clear_colour(colour, c);
    g_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g_glViewport(0, 0, s * g_gl_present_surfaces.wide_w, 512 * s);
    g_glEnable(GL_SCISSOR_TEST);
    g_glClearColor(c[0], c[1], c[2], c[3]);
    // The stencil takes the colour's bit 15 along with the alpha, so the two agree afterwards and
    // the cleared area needs no wst_add.
    g_glClearStencil(colour & 0x8000 ? 1 : 0);
    // glClear obeys the write masks, so a mask left over from an earlier draw would keep parts of
    // the old contents.
    g_glStencilMask(0xFF);
    g_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    for (int i = 0; i < n; ++i) {
        if (cols[i][0] >= cols[i][1]) continue;
        g_glScissor(cols[i][0] * s, r0 * s, (cols[i][1] - cols[i][0]) * s, (r1 - r0) * s);
        g_glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    gl_state_settle();
    return true;
}

// Built on first use. A failed build leaves the program at 0, so the next feedback call tries
// again.
bool feedback_program() {
    if (s_fb_prog) return true;
    s_fb_prog = build_program_ex(k_feedback_vs, k_feedback_fs, 0);
    if (!s_fb_prog) return false;
    const GLuint p = s_fb_prog;
    // Filled by position: the order must match the fields of FeedbackUniforms.
    s_fb_u = {g_glGetUniformLocation(p, "u_rect"),      g_glGetUniformLocation(p, "u_src"),
              g_glGetUniformLocation(p, "u_delta"),     g_glGetUniformLocation(p, "u_dst_scale"),
              g_glGetUniformLocation(p, "u_src_scale"), g_glGetUniformLocation(p, "u_mod"),
              g_glGetUniformLocation(p, "u_raw"),       g_glGetUniformLocation(p, "u_accurate")};
    return true;
}

// The surface's scissor: the view's columns over the drawing-area rows.
void scissor_view(int s) {
    // area_y2 is inclusive, hence the limit of 511 here and the + 1 in the scissor height.
    int y0 = std::max(g_gl_draw.area_y1, 0), y1 = std::min(g_gl_draw.area_y2, 511);
    // During a pass the rows are narrowed further to those the pass covers.
    if (g_pass_active) {
        y0 = std::max(y0, g_gl_present_surfaces.pass_y);
        y1 = std::min(y1, g_gl_present_surfaces.pass_y + g_gl_present_surfaces.pass_h - 1);
    }
    const int x0 = view_pad_left, x1 = g_gl_present_surfaces.wide_w - view_pad_right;
    g_glEnable(GL_SCISSOR_TEST);
    // Pads that meet or an area without rows give a zero-sized scissor, which rejects all
    // fragments; a negative size would be a GL error and leave the old scissor in place.
    if (x0 >= x1 || y0 > y1)
        g_glScissor(0, 0, 0, 0);
    else
        g_glScissor(x0 * s, y0 * s, (x1 - x0) * s, (y1 - y0 + 1) * s);
}

// The surface bound to `base` when one can be read; nothing is allocated.
GLuint wide_ready_for_read(int base) {
    if (!g_gl_context.pipeline_ready || !g_gl_context.handle || g_gl_present_surfaces.wide_w <= 0) return 0;
    const GLuint fbo = pass_wide_fbo_for(base);
    if (!fbo) return 0;
    return fbo;
}
}  // namespace

// Framebuffer 0 is turned away first, because free slots hold 0 and would otherwise match.
int wide_slot_of(GLuint fbo) {
    if (!fbo) return -1;
    for (int i = 0; i < k_wide_slots; ++i)
        if (g_gl_present_surfaces.wide_fbo[i] == fbo) return i;
    return -1;
}

// Looks for a live surface with this base before allocating one in the first free slot. Answers 0
// with no width, before the pipeline is ready, above the size limit, when allocation fails or when
// the slots are all taken; a surface in use is not evicted for a new base.
GLuint wide_fbo_for(int base) {
    if (g_gl_present_surfaces.wide_w <= 0 || !g_gl_context.pipeline_ready) return 0;
    for (int i = 0; i < k_wide_slots; ++i)
        if (g_gl_present_surfaces.wide_fbo[i] && g_gl_present_surfaces.wide_base[i] == base)
            return g_gl_present_surfaces.wide_fbo[i];
    // Room for the largest level dynamic resolution may step to.
    const int k = std::max({g_gl_scale.output, g_alloc_scale, 1});
    // Both sides are checked in 64 bits so the products can't overflow. With wide_w 426, k 40 and
    // a limit of 16384 the width is 17040 and the height 20480, so the surface is refused.
    if (g_gl_scale.max_dimension > 0 && (int64_t(g_gl_present_surfaces.wide_w) * k > g_gl_scale.max_dimension ||
                                         512LL * k > g_gl_scale.max_dimension)) {
        if (!s_wide_refused_logged) {
            s_wide_refused_logged = 1;
            std::printf("kelvane: GL native-wide surface %dx%d at %dx exceeds the GPU limit %d; presenting 4:3\n",
                        g_gl_present_surfaces.wide_w * k, 512 * k, k, g_gl_scale.max_dimension);
            std::fflush(stdout);
        }
        return 0;
    }
    for (int i = 0; i < k_wide_slots; ++i) {
        if (g_gl_present_surfaces.wide_fbo[i]) continue;
        GLuint tex = 0, rb = 0, fbo = 0;
        if (!wide_alloc_surface(std::max(g_gl_scale.output, 1), &tex, &rb, &fbo)) return 0;
        g_gl_present_surfaces.wide_tex[i] = tex;
        g_gl_present_surfaces.wide_rb[i] = rb;
        g_gl_present_surfaces.wide_fbo[i] = fbo;
        g_gl_present_surfaces.wide_base[i] = base;
        // The scale is stored per slot, so later pixel sizes follow what this surface was made
        // with even if the output scale moves on.
        g_gl_present_surfaces.wide_as[i] = std::max(g_gl_scale.output, 1);
        g_gl_present_surfaces.stale_x0[i] = g_gl_present_surfaces.stale_y0[i] = g_gl_present_surfaces.stale_x1[i] =
            g_gl_present_surfaces.stale_y1[i] = 0;
        return fbo;
    }
    return 0;
}

// Binds the current surface and sets viewport, scissor and program placement for it. Answers the
// surface's scale, or 0 when there is nothing to draw into, in which case no GL state has been
// touched.
int wide_target_begin(int xoff) {
    const int slot = wide_slot_of(g_wide_cur);
    if (slot < 0 || g_gl_present_surfaces.wide_w <= 0 || g_ws_ablate == 3) return 0;
    const int s = slot_scale(slot);
    g_glBindFramebuffer(GL_FRAMEBUFFER, g_wide_cur);
    g_glViewport(0, 0, s * g_gl_present_surfaces.wide_w, 512 * s);
    scissor_view(s);
    hiw_place_programs(g_gl_scale.output_shift, float(xoff), float(g_gl_present_surfaces.wide_w) / 2.0f);
    return s;
}

void wide_free_all(void) {
    // Queued draws may still name these framebuffers, so they run before the slots are deleted.
    if (g_gl_context.handle) hiw_flush_queue();
    for (int i = 0; i < k_wide_slots; ++i) delete_slot(i);
    g_wide_cur = 0;
}

// Red sits in the lowest five bits, and alpha carries bit 15. The two scalings differ at the top:
// k = 31 gives 248 / 255 with accurate blending and 1.0 without, the same choice the feedback
// shader makes.
void wide_clear_colour(uint16_t colour, float* rgba) {
    for (int i = 0; i < 3; ++i) {
        const int k = (colour >> (5 * i)) & 31;
        rgba[i] = g_gl_draw_settings.accurate_blend ? float(k * 8) / 255.0f : float(k) / 31.0f;
    }
    rgba[3] = colour & 0x8000 ? 1.0f : 0.0f;
}

// Keeps one half-open bounding rectangle per slot, clamped to the surface. Two distant areas
// therefore merge with all between them: 0..10 and 100..110 become 0..110. Too large a rectangle
// costs extra rebuilding; too small a one would leave wrong mask stencil behind.
void wst_add(int slot, int x0, int y0, int x1, int y1) {
    if (slot < 0 || slot >= k_wide_slots) return;
    x0 = std::clamp(x0, 0, std::max(g_gl_present_surfaces.wide_w, 0));
    x1 = std::clamp(x1, 0, std::max(g_gl_present_surfaces.wide_w, 0));
    y0 = std::clamp(y0, 0, 512);
    y1 = std::clamp(y1, 0, 512);
    if (x0 >= x1 || y0 >= y1) return;
    // An empty rectangle is replaced, not merged, since its zeros would drag the union to the top
    // left corner.
    if (g_gl_present_surfaces.stale_x0[slot] >= g_gl_present_surfaces.stale_x1[slot] ||
        g_gl_present_surfaces.stale_y0[slot] >= g_gl_present_surfaces.stale_y1[slot]) {
        g_gl_present_surfaces.stale_x0[slot] = x0;
        g_gl_present_surfaces.stale_y0[slot] = y0;
        g_gl_present_surfaces.stale_x1[slot] = x1;
        g_gl_present_surfaces.stale_y1[slot] = y1;
        return;
    }
    g_gl_present_surfaces.stale_x0[slot] = std::min(g_gl_present_surfaces.stale_x0[slot], x0);
    g_gl_present_surfaces.stale_y0[slot] = std::min(g_gl_present_surfaces.stale_y0[slot], y0);
    g_gl_present_surfaces.stale_x1[slot] = std::max(g_gl_present_surfaces.stale_x1[slot], x1);
    g_gl_present_surfaces.stale_y1[slot] = std::max(g_gl_present_surfaces.stale_y1[slot], y1);
}

// Reduces a draw to the bounds of its vertices and marks them stale. `stride` counts floats from
// one vertex to the next, with x and y first. Targets that aren't one of the slots are ignored.
void wst_note_draw(GLuint target, const float* v, int count, int stride, int xoff, float stretch, float centre,
                   int skip) {
    if (skip || !v || count < 1) return;
    const int slot = wide_slot_of(target);
    if (slot < 0) return;
    float x0 = v[0], x1 = v[0], y0 = v[1], y1 = v[1];
    for (int i = 1; i < count; ++i) {
        const float* p = v + size_t(i) * size_t(stride);
        x0 = std::min(x0, p[0]);
        x1 = std::max(x1, p[0]);
        y0 = std::min(y0, p[1]);
        y1 = std::max(y1, p[1]);
    }
    // Mapping just the two extremes is enough because the mapping keeps the order of x.
    if (stretch != 1.0f) {
        // The same mapping as the primitive programs' stretch.
        const auto map = [&](float x) {
            // A positive stretch scales all x about the centre. A negative one leaves the middle
            // alone and scales what lies beyond it: with wide_w 400, centre 200 and stretch -2, t
            // is 100, so the middle is 100..300; x = 150 stays and x = 350 becomes 300 + 50 * 2 =
            // 400.
            if (stretch > 0.0f) return (x - centre) * stretch + centre;
            const float s = -stretch, t = float(g_gl_present_surfaces.wide_w) / (2.0f * s);
            const float left = centre - t, right = centre + t;
            if (x < left) return left + (x - left) * s;
            if (x > right) return right + (x - right) * s;
            return x;
        };
        x0 = map(x0);
        x1 = map(x1);
    }
    // Bounded before conversion: far-off vertices stay within int.
    const auto col = [](double x) { return int(std::clamp(x, -1.0e6, 1.0e6)); };
    // Two units of slack before and three after cover rounding at the edges: x from 10.4 to 20.2
    // with no offset marks columns 8..24.
    wst_add(slot, col(std::floor(x0) + xoff - 2), col(std::floor(y0) - 2), col(std::ceil(x1) + xoff + 3),
            col(std::ceil(y1) + 3));
}

// Brings the mask stencil of the stale rectangle up to date. With margins_only the native middle
// is left for later and stays recorded as stale; otherwise the whole rectangle is rebuilt and
// emptied.
void wst_rebuild(int slot, int margins_only) {
    if (slot < 0 || slot >= k_wide_slots || !g_gl_present_surfaces.wide_fbo[slot]) return;
    // References into the slot: assigning to x0 and x1 below changes the stored rectangle itself.
    int& x0 = g_gl_present_surfaces.stale_x0[slot];
    int& x1 = g_gl_present_surfaces.stale_x1[slot];
    const int y0 = g_gl_present_surfaces.stale_y0[slot], y1 = g_gl_present_surfaces.stale_y1[slot];
    if (x0 >= x1 || y0 >= y1) return;
    const int off = g_gl_present_surfaces.wide_off,
              right = g_gl_present_surfaces.wide_w - g_gl_present_surfaces.wide_off;
    if (margins_only && off > 0 && off < right) {
        // With wide_w 426 and offset 53 the middle is 53..373. A stale range of 20..400 rebuilds
        // 20..53 and 373..400 here and keeps 53..373 on record.
        rebuild_part(slot, x0, y0, std::min(x1, off), y1);
        rebuild_part(slot, std::max(x0, right), y0, x1, y1);
        if (x0 < right && x1 > off) {
            x0 = std::max(x0, off);
            x1 = std::min(x1, right);
        } else {
            // The rectangle lay entirely in one margin, so nothing of it is left to rebuild.
            g_gl_present_surfaces.stale_x0[slot] = g_gl_present_surfaces.stale_y0[slot] =
                g_gl_present_surfaces.stale_x1[slot] = g_gl_present_surfaces.stale_y1[slot] = 0;
        }
        return;
    }
    rebuild_part(slot, x0, y0, x1, y1);
    g_gl_present_surfaces.stale_x0[slot] = g_gl_present_surfaces.stale_y0[slot] = g_gl_present_surfaces.stale_x1[slot] =
        g_gl_present_surfaces.stale_y1[slot] = 0;
}

// Answers the slot whose stencil needs a rebuild, or -1 when none is due: output scale 1, the
// environment override, a target that is no slot, or an empty stale rectangle.
int wide_stencil_slot(GLuint target) {
    if (!target || g_gl_scale.output <= 1 || stencil_full()) return -1;
    const int slot = wide_slot_of(target);
    if (slot < 0 || g_gl_present_surfaces.stale_x0[slot] >= g_gl_present_surfaces.stale_x1[slot] ||
        g_gl_present_surfaces.stale_y0[slot] >= g_gl_present_surfaces.stale_y1[slot])
        return -1;
    // Fast mode goes without the rebuild as long as no view, viewport width or full composite is
    // in effect.
    if (g_gl_present_surfaces.wide_fast && !view_enabled && rth_ws_viewport_width() <= 0 && !rth_ws_full_composite())
        return -1;
    return slot;
}

void wide_stencil_ready(void) {
    if (!g_gl_draw.mask_check || wide_stencil_slot(g_wide_cur) < 0) return;
    // Queued draws come before the rebuild so that it sees their pixels. The slot is looked up
    // afresh afterwards, and wst_rebuild turns away a -1.
    hiw_flush_queue();
    wst_rebuild(wide_stencil_slot(g_wide_cur), 0);
}

namespace {
// Holds the current target between wide_backdrop_begin and wide_backdrop_end.
GLuint s_backdrop_target = 0;
}

// Accepts a rectangle that spans the whole native width, then takes the wide target away so that
// what is drawn until wide_backdrop_end leaves the surface alone. Call wide_backdrop_end just when
// this answers true: it restores the target from s_backdrop_target.
bool wide_backdrop_begin(int x, int w) {
    if (!g_gl_context.pipeline_ready || !g_wide_cur || g_gl_present_surfaces.wide_w <= 0) return false;
    const int inner = g_gl_present_surfaces.wide_w - 2 * g_gl_present_surfaces.wide_off;
    // With wide_w 426 and offset 53 the inner width is 320. At base 320, x = 320 and w = 320 pass,
    // while x = 330 or w = 300 fail. The sum is 64-bit against overflow.
    if (inner <= 0 || x > g_wide_cur_base || int64_t(x) + w - g_wide_cur_base < inner) return false;
    flush_batches(k_site_wide);
    s_backdrop_target = g_wide_cur;
    g_wide_cur = 0;
    return true;
}

void wide_backdrop_end(int y, int h, uint16_t colour, int semi) {
    // The native rectangle has to leave the batch while g_wide_cur is still 0, or it would reach
    // the surface next to the full-width one queued below.
    flush_batches(k_site_wide);
    g_wide_cur = s_backdrop_target;
    s_backdrop_target = 0;
    // Native columns that land on surface columns 0 and g_gl_present_surfaces.wide_w.
    const float x0 = float(g_wide_cur_base - g_gl_present_surfaces.wide_off - view_shift),
                x1 = x0 + float(g_gl_present_surfaces.wide_w);
    const float y0 = float(y), y1 = float(y + h);
    // Colours as the batches carry them: 5-bit k as k * 8 / 255.
    float c[3];
    for (int i = 0; i < 3; ++i) c[i] = float(((colour >> (5 * i)) & 31) * 8) / 255.0f;
    const float code = g_gl_draw.mask_set ? 1.0f : 0.0f;
    // Two triangles that share the diagonal from top right to bottom left.
    const GlGeoVertex v[6] = {{x0, y0, c[0], c[1], c[2], code}, {x1, y0, c[0], c[1], c[2], code},
                              {x0, y1, c[0], c[1], c[2], code}, {x1, y0, c[0], c[1], c[2], code},
                              {x0, y1, c[0], c[1], c[2], code}, {x1, y1, c[0], c[1], c[2], code}};
    hiw_queue_wide_flat(v, 6, semi, g_gl_draw.mask_set);
}

// Pending draws were made for the old width and offset, so they go out first. A width of zero or
// less turns the surfaces off; a different width frees them, to be allocated again on demand; the
// same width keeps them and just takes the new offset.
void glb_wide_configure(int width, int offset) {
    if (g_gl_context.pipeline_ready) {
        flush_batches(k_site_wide);
        hiw_flush_queue();
    }
    if (width <= 0) {
        wide_free_all();
        g_gl_present_surfaces.wide_w = g_gl_present_surfaces.wide_off = 0;
        return;
    }
    if (width != g_gl_present_surfaces.wide_w) {
        wide_free_all();
        s_wide_refused_logged = 0;
    }
    g_gl_present_surfaces.wide_w = width;
    g_gl_present_surfaces.wide_off = offset;
}

// Answers 1 when something changed and 0 otherwise.
int glb_wide_set_view(int view, int shift, int pad_left, int pad_right) {
    // A disabled view drops its other arguments, so turning it off twice compares equal and costs
    // no flush.
    if (!view) shift = pad_left = pad_right = 0;
    const int on = view ? 1 : 0;
    if (on == view_enabled && shift == view_shift && pad_left == view_pad_left && pad_right == view_pad_right) return 0;
    // Primitives already batched belong to the old shift and pads.
    if (g_gl_context.pipeline_ready) flush_batches(k_site_wide);
    view_enabled = on;
    view_shift = shift;
    view_pad_left = pad_left;
    view_pad_right = pad_right;
    return 1;
}

// The result is null in all cases: the target is a framebuffer kept in g_wide_cur, which stays 0
// if none could be had. The base is stored even then.
uint16_t* glb_wide_set_target(int base) {
    if (g_gl_context.pipeline_ready) flush_batches(k_site_wide);
    g_wide_cur = wide_fbo_for(base);
    g_wide_cur_base = base;
    return nullptr;
}

int glb_wide_disable_target(void) {
    if (g_gl_context.pipeline_ready) flush_batches(k_site_wide);
    g_wide_cur = 0;
    return 1;
}

int glb_wide_clear(int base, int y, int h, uint16_t colour) {
    if (!g_gl_context.pipeline_ready || !g_gl_context.handle || g_ws_ablate == 1 || g_gl_present_surfaces.wide_w <= 0)
        return 0;
    flush_all();
    const int cols[1][2] = {{0, g_gl_present_surfaces.wide_w}};
    return clear_columns(base, y, h, colour, cols, 1) ? 1 : 0;
}

// Bit 0 of `sides` selects the left margin and bit 1 the right. Nothing happens unless the offset
// leaves a middle between the two.
void glb_wide_clear_margins(int base, int y, int h, uint16_t colour, int sides) {
    if (!g_gl_context.pipeline_ready || !g_gl_context.handle || g_ws_ablate == 1 ||
        g_gl_present_surfaces.wide_off < 1 || 2 * g_gl_present_surfaces.wide_off >= g_gl_present_surfaces.wide_w)
        return;
    flush_all();
    // An unselected side becomes an empty range that clear_columns skips. Width 426, offset 53 and
    // sides 1 give 0..53 and 373..373.
    const int cols[2][2] = {
        {0, (sides & 1) ? g_gl_present_surfaces.wide_off : 0},
        {g_gl_present_surfaces.wide_w - g_gl_present_surfaces.wide_off,
         (sides & 2) ? g_gl_present_surfaces.wide_w : g_gl_present_surfaces.wide_w - g_gl_present_surfaces.wide_off}};
    clear_columns(base, y, h, colour, cols, 2);
}

// Copies rows [y, y + h) of the surface at its own scale into `out` and answers the number of
// pixels, or 0 on failure. `pitch_bytes` must hold a full scaled row: width 426 at scale 2 needs
// 3408 bytes.
int glb_render_wide_display(uint32_t* out, int pitch_bytes, int base, int y, int h) {
    const GLuint fbo = wide_ready_for_read(base);
    if (!fbo || !out || h <= 0) return 0;
    flush_all();
    wide_blit_center(fbo, base);
    g_glFinish();
    const int s = std::max(g_gl_present_surfaces.wide_as[wide_slot_of(fbo)], 1);
    const int r0 = std::max(y, 0) * s, r1 = std::min((y + h) * s, 512 * s);
    if (r0 >= r1 || pitch_bytes < g_gl_present_surfaces.wide_w * s * 4) return 0;
    const int w = g_gl_present_surfaces.wide_w * s, rows = r1 - r0;
    const size_t need = size_t(w) * size_t(rows) * 4;
    if (need > s_read_cap) {
        void* p = std::realloc(s_read_buf, need);
        // When realloc fails the old block is still valid, so pointer and capacity stay as they
        // were.
        if (!p) return 0;
        s_read_buf = static_cast<uint8_t*>(p);
        s_read_cap = need;
    }
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    g_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    g_glReadPixels(0, r0, w, rows, GL_BGRA, GL_UNSIGNED_BYTE, s_read_buf);
    gl_state_settle();
    for (int r = 0; r < rows; ++r) {
        uint32_t* o = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + size_t(r) * size_t(pitch_bytes));
        std::memcpy(o, s_read_buf + size_t(r) * size_t(w) * 4, size_t(w) * 4);
        // Surface alpha carries the mask bit, not opacity, so it is forced to opaque for display.
        for (int c = 0; c < w; ++c) o[c] |= 0xFF000000u;
    }
    return w * rows;
}

// Reads from row 0 into a tightly packed buffer and, unlike glb_render_wide_display, leaves alpha
// as stored. A capacity of zero or less sets no limit, so `out` must then hold all 512 scaled
// rows.
int glb_wide_dump_full(uint32_t* out, int capacity_pixels, int* w_out, int* h_out, int base) {
    const GLuint fbo = wide_ready_for_read(base);
    if (!fbo || !out) return 0;
    batch_site_note(0, k_site_wide);
    flush_tex_batch_impl();
    flush_cpu_upload();
    hiw_flush_queue();
    wide_blit_center(fbo, base);
    g_glFinish();
    const int s = std::max(g_gl_present_surfaces.wide_as[wide_slot_of(fbo)], 1);
    const int w = g_gl_present_surfaces.wide_w * s;
    int rows = 512 * s;
    // Cuts to whole rows: at a width of 852, a capacity of 100000 pixels gives 117 rows.
    if (capacity_pixels > 0 && int64_t(capacity_pixels) < int64_t(w) * rows) rows = capacity_pixels / w;
    if (rows < 1) return 0;
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    g_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    g_glReadPixels(0, 0, w, rows, GL_BGRA, GL_UNSIGNED_BYTE, out);
    gl_state_settle();
    if (w_out) *w_out = w;
    if (h_out) *h_out = rows;
    return w * rows;
}

// Copies a rectangle from the surface of another base into the current one, tinted unless `raw` is
// set. Source and destination x and y are native coordinates. Answers 0 when there is no such
// source or no current target; the source is looked up, not allocated.
int glb_wide_feedback_rect(int src_base, int sx, int sy, int dx, int dy, int w, int h, int red, int green, int blue,
                           int raw, int cls) {
    if (w <= 0 || h <= 0 || !g_gl_context.pipeline_ready || !g_gl_context.handle || !g_wide_cur ||
        g_gl_present_surfaces.wide_w <= 0)
        return 0;
    flush_all();
    GLuint src = 0;
    int src_slot = -1;
    for (int i = 0; i < k_wide_slots; ++i)
        if (g_gl_present_surfaces.wide_fbo[i] && g_gl_present_surfaces.wide_base[i] == src_base) {
            src = g_gl_present_surfaces.wide_fbo[i];
            src_slot = i;
        }
    const int dst_slot = wide_slot_of(g_wide_cur);
    // Source and target must differ, since sampling a texture while rendering to it is undefined
    // in GL.
    if (!src || src == g_wide_cur || dst_slot < 0 || !feedback_program()) return 0;
    const int s = std::max(g_gl_present_surfaces.wide_as[dst_slot], 1);
    const int x0 = dx + view_shift + g_gl_present_surfaces.wide_off - g_wide_cur_base;
    g_glBindFramebuffer(GL_FRAMEBUFFER, g_wide_cur);
    g_glViewport(0, 0, s * g_gl_present_surfaces.wide_w, 512 * s);
    scissor_view(s);
    g_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    g_glDisable(GL_STENCIL_TEST);
    gl_apply_blend(cls < 0 ? -1 : (cls & 3));
    g_glUseProgram(s_fb_prog);
    const float half = float(g_gl_present_surfaces.wide_w) / 2.0f;
    // Surface units to clip space: with wide_w 400, column 100 becomes -0.5, as does row 128 of
    // 512.
    g_glUniform4f(s_fb_u.rect, float(x0) / half - 1.0f, float(dy) / 256.0f - 1.0f, float(x0 + w) / half - 1.0f,
                  float(dy + h) / 256.0f - 1.0f);
    g_glUniform1i(s_fb_u.src, 0);
    // Source columns and rows relative to the destination's, in surface units.
    g_glUniform2f(s_fb_u.delta, float(sx + g_wide_cur_base - src_base - dx), float(sy - dy));
    g_glUniform1f(s_fb_u.dst_scale, float(s));
    g_glUniform1f(s_fb_u.src_scale, float(slot_scale(src_slot)));
    g_glUniform3f(s_fb_u.mod, float(red), float(green), float(blue));
    g_glUniform1i(s_fb_u.raw, raw ? 1 : 0);
    g_glUniform1i(s_fb_u.accurate, g_gl_draw_settings.accurate_blend);
    g_glActiveTexture(GL_TEXTURE0);
    g_glBindTexture(GL_TEXTURE_2D, g_gl_present_surfaces.wide_tex[src_slot]);
    // The core profile refuses to draw without a vertex array bound, even one with no attributes.
    g_glBindVertexArray(g_gl_arrays.empty);
    g_glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl_state_settle();
    // The stencil test was off, so the copy wrote colour and alpha but no stencil; the rectangle
    // is now stale.
    wst_add(dst_slot, x0, dy, x0 + w, dy + h);
    return 1;
}

extern "C" int gl_renderer_set_wide_fast(int on) {
    gl_rth_acquire("set_wide_fast");
    g_gl_present_surfaces.wide_fast = on ? 1 : 0;
    return g_gl_present_surfaces.wide_fast;
}

extern "C" int gl_renderer_get_wide_fast(void) { return g_gl_present_surfaces.wide_fast; }

extern "C" int gl_wide_target_current(void) { return g_wide_cur != 0 && g_gl_present_surfaces.wide_w > 0 ? 1 : 0; }

// The context took its objects along.
void gl_wide_forget(void) {
    // Zero makes feedback_program build the program again in the next context.
    s_fb_prog = 0;
    g_wide_cur = 0;
    for (int i = 0; i < k_wide_slots; ++i) g_gl_present_surfaces.wide_base[i] = -1;
}

extern "C" void gl_wide_power_on_reset(void) {
    if (g_gl_context.handle && g_gl_context.pipeline_ready)
        wide_free_all();
    else
        g_wide_cur = 0;
    // With a width of zero no surface can be allocated until glb_wide_configure runs again.
    g_gl_present_surfaces.wide_w = g_gl_present_surfaces.wide_off = 0;
    g_wide_cur_base = 0;
    view_enabled = view_shift = view_pad_left = view_pad_right = 0;
    s_wide_refused_logged = 0;
    gl_replay_power_on_reset();
}
