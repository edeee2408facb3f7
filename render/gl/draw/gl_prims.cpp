// The primitive operations of the OpenGL backend table: state setters, fills,
// copies, untextured primitives, VRAM reads and writes. The software renderer
// keeps the processor copy of VRAM; the GL target is the other copy.
#include "render/gl/draw/gl_prims.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_depth.h"
#include "render/gl/draw/gl_replay.h"
#include "render/gl/draw/gl_stencil.h"
#include "render/gl/draw/gl_textured.h"
#include "render/gl/draw/gl_wide.h"
#include "render/gl/gl_renderer.h"
#include "render/gl/gl_state.h"
#include "render/gl/thread/gl_rth.h"
#include "render/hd_textures/hd_textures.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/sw/sw_renderer.h"
#include "runtime/host/env.h"

// Each drawing operation takes two routes in turn: a rule decides whether the software renderer
// draws into the processor copy, then the primitive goes to the GL target as batched geometry, a
// clear or a blit. Dirty rectangles in g_gl_coherence record which copy is behind, so reads call
// ensure_cpu first and GL clears and blits first push out batches and waiting uploads. State
// setters keep the GL value in g_gl_draw or g_gl_prim and nearly always pass the same call on to
// the software renderer. Setters whose state applies to a whole batch flush before changing it.
// Precise positions, perspective and depth are announced ahead of a triangle and last for that one
// triangle.
GlPrimState g_gl_prim;
GlTriangleNotes g_gl_triangle;

namespace {
int s_copy_refused = 0;

// PSX_HD_CPU_RASTER here is off only for exactly "0" (the coherence side reads "0..." as off).
const EnvFlag s_hd_cpu_raster{"PSX_HD_CPU_RASTER", ENV_UNLESS_EXACTLY_0 | ENV_EMPTY_IS_UNSET, 0};

bool hd_cpu_raster() { return s_hd_cpu_raster.get() == 1; }

// While one of these flags is set, gpu_wrote does not mark the processor copy stale, so a later
// read does not replace it with the GL picture.
bool authority_set() {
    return g_gl_coherence.cpu_auth_dual || g_gl_coherence.hd_native_authority || g_gl_coherence.depth24_skip_up;
}

// The software rule: the software renderer draws into the processor copy when
// the pipeline is not ready, during the 24-bit scan-out skip, and, outside
// render passes and in-between frames, with dual raster or HD texture mode
// with PSX_HD_CPU_RASTER. Answers whether the GPU draws as well.
template <class F>
bool software_rule(F draw) {
    // The policy runs before the flags are read, so the decision below uses the skip state as it
    // stands for this primitive.
    depth24_upload_policy();
    const bool hd = gpu_hd_textures_active() != 0;
    // These two reasons hold even inside a render pass or an in-between frame; the dual and HD
    // reasons below are dropped there.
    bool sw = !g_gl_context.pipeline_ready || g_gl_coherence.depth24_skip_up;
    if (!sw && !g_pass_active && !gl_renderer_fg_drawing())
        sw = g_gl_coherence.cpu_auth_dual || (hd && hd_cpu_raster());
    if (sw) {
        // Faithful authority is switched on for this one draw and off again at once, so it does
        // not leak into later software drawing.
        if (hd) sw_set_faithful_authority(1);
        draw();
        if (hd) sw_set_faithful_authority(0);
    }
    // The answer does not depend on sw: with the pipeline ready and the 24-bit skip on, both
    // renderers draw the primitive. Only an unready pipeline leaves it to software alone.
    return g_gl_context.pipeline_ready != 0;
}

// Triangle entry points call this last, even when the GPU did not draw. Otherwise the positions or
// depths announced for one triangle would be applied to the next, which may have announced none.
void clear_triangle_announcements() {
    g_gl_triangle.xy_valid = 0;
    g_gl_triangle.q_valid = 0;
    g_gl_triangle.z_valid = 0;
    g_gl_triangle.uv_valid = 0;
}

// The rectangle's CPU copy is stale and its GPU copy newer.
void gpu_wrote(int x1, int y1, int x2, int y2, uint8_t kind) {
    // Corners are inclusive, so callers pass x + w - 1. The pack rectangle grows on every GPU
    // write, while the stale mark for the processor copy is held back when that copy is the
    // authority.
    rect_add(&g_gl_coherence.pack_dirty, x1, y1, x2, y2);
    if (!authority_set()) {
        rect_add(&g_gl_coherence.cpu_dirty, x1, y1, x2, y2);
        g_gl_coherence.gpu_dirty = 1;
    }
    gl_coh_log(kind, x1, y1, x2, y2);
    present_dirty_rect(x1, y1, x2, y2, 1);
}

// Turns a 5-bit channel into a GL colour. Accurate blending keeps the 8-bit value k * 8, so 31
// gives 248 / 255, about 0.973; otherwise the full range is used and 31 gives 1.0. Fills must use
// the same mapping as drawn primitives or equal colours would differ on the target.
float chan(int k) { return g_gl_draw_settings.accurate_blend ? float(k * 8) / 255.0f : float(k) / 31.0f; }

// Announced sub-pixel positions replace the integer corners only when xy_valid is set. A
// semi-transparency argument of -1 means opaque, which keeps it apart from blend mode 0.
void triangle(const int* x, const int* y, const uint16_t* c, int shaded) {
    float xs[3], ys[3];
    for (int i = 0; i < 3; ++i) {
        xs[i] = g_gl_triangle.xy_valid ? g_gl_triangle.x[i] : float(x[i]);
        ys[i] = g_gl_triangle.xy_valid ? g_gl_triangle.y[i] : float(y[i]);
    }
    g_gl_draw.prim_shaded = shaded;
    g_gl_draw.prim_rect = 0;
    gpu_geometry(k_geo_triangles, xs, ys, c, 3, g_gl_draw.semi_enabled ? g_gl_draw.semi_mode : -1);
}

void line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int shaded) {
    const float xs[2] = {float(x0), float(x1)}, ys[2] = {float(y0), float(y1)};
    const uint16_t c[2] = {c0, c1};
    g_gl_draw.prim_shaded = shaded;
    g_gl_draw.prim_rect = 0;
    gpu_geometry(k_geo_lines, xs, ys, c, 2, g_gl_draw.semi_enabled ? g_gl_draw.semi_mode : -1);
}

// Blit-program uniforms looked up per copy; copies are rare next to draws.
void copy_pass(int pass, int mask_set, int mask_check, float x1, float y1, float x2, float y2) {
    g_glUniform1i(g_glGetUniformLocation(g_gl_programs.blit, "u_stp_pass"), pass);
    gl_copy_stencil(pass, mask_set, mask_check);
    // Two triangles that share the diagonal from x1, y1 to x2, y2. The corners are in unscaled
    // VRAM units with x2 and y2 exclusive, unlike the scissor, which the caller sets in scaled
    // target pixels.
    const float v[12] = {x1, y1, x2, y1, x2, y2, x1, y1, x2, y2, x1, y2};
    g_glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
    g_glDrawArrays(GL_TRIANGLES, 0, 6);
}
float byte_unit(uint32_t c, int shift) { return float((c >> shift) & 0xFF) / 255.0f; }

// HD texture mode draws in software after the GPU; otherwise the software
// rule applies before.
template <class F>
bool textured_rule(F draw) {
    // With HD textures on, the software draw is put off until textured_after, so the GPU path sees
    // the processor copy as it was before this primitive changed it.
    const bool hd = gpu_hd_textures_active() != 0;
    if (!hd) return software_rule(draw);
    depth24_upload_policy();
    return g_gl_context.pipeline_ready != 0;
}

// Second half of textured_rule; callers hand both the same draw. With HD textures off,
// software_rule has already dealt with the software side, so this returns at once: drawing again
// would blend a semi-transparent primitive twice.
template <class F>
void textured_after(F draw) {
    if (!gpu_hd_textures_active() || !g_gl_context.pipeline_ready) return;
    if (g_pass_active || gl_renderer_fg_drawing() || !(g_gl_coherence.cpu_auth_dual || hd_cpu_raster())) return;
    sw_set_faithful_authority(1);
    draw();
    sw_set_faithful_authority(0);
}
}  // namespace

extern "C" {

// The drawing state a GPU reset gives back, as the software renderer's.
void glb_init(uint16_t* vram) {
    // Primitives already queued belong to the old state and the old VRAM binding, so they are
    // drawn before either is replaced.
    if (g_gl_context.pipeline_ready) flush_batches(k_site_init);
    gl_renderer_bind_vram(vram);
    sw_renderer_init(vram);
    g_gl_draw.semi_enabled = g_gl_draw.semi_mode = 0;
    g_gl_draw.mask_set = g_gl_draw.mask_check = 0;
    g_gl_draw.tex_window_mask_x = g_gl_draw.tex_window_mask_y = g_gl_draw.tex_window_offset_x =
        g_gl_draw.tex_window_offset_y = 0;
    // On the console's GPU a modulation of 128 leaves a texel's brightness unchanged, so this is
    // the neutral setting rather than 255.
    g_gl_prim.modulate_r = g_gl_prim.modulate_g = g_gl_prim.modulate_b = 128;
    g_gl_prim.modulate_raw = 0;
    g_gl_prim.texture_filter = 0;
    g_gl_draw.area_x1 = g_gl_draw.area_y1 = 0;
    g_gl_draw.area_x2 = 1023;
    g_gl_draw.area_y2 = 511;
    gl_coherence_set_draw_area(0, 0, 1023, 511);
}

// Only records a request, held to 1..32: 0 becomes 1 and 40 becomes 32. glb_scale reports the
// output scale in force, which may differ from the request.
void glb_set_scale(int scale) { g_gl_scale.requested = scale < 1 ? 1 : scale > 32 ? 32 : scale; }

int glb_scale(void) { return g_gl_scale.output; }

void glb_set_texture_filter(int mode) {
    // The HD cache (textures without mipmaps) is emptied on a switch away from
    // nearest once it exists.
    g_gl_prim.texture_filter = (mode < 0 || mode > 3) ? 0 : mode;
    // The software renderer is told only whether filtering is on, so modes 1, 2 and 3 are the same
    // to it. An out-of-range mode has already become 0, nearest.
    sw_set_texture_filter(g_gl_prim.texture_filter != 0);
}

int glb_texture_filter(void) { return g_gl_prim.texture_filter; }

// No flush is needed, since the mode travels with each primitive as its semi argument. The mode is
// kept even while disabled, and draw calls pass -1 in that case.
void glb_set_semi_transparency(int enabled, int mode) {
    g_gl_draw.semi_enabled = enabled ? 1 : 0;
    g_gl_draw.semi_mode = mode & 3;
    sw_set_semi_transparency(enabled, mode);
}

void glb_set_mask_bits(int set, int check) {
    set = set ? 1 : 0;
    check = check ? 1 : 0;
    // Worked out before mask_check is overwritten, because it needs the old value to recognise a
    // change from off to on.
    const bool check_on = check && !g_gl_draw.mask_check && g_gl_context.pipeline_ready;
    if (check != g_gl_draw.mask_check && g_gl_context.pipeline_ready) {
        flush_batches(k_site_mask_check);
        if (check) {
            // Uploads still waiting must reach the target first, or the rebuilt stencils would
            // miss the mask bits those pixels carry. Turning the check off needs only the flush
            // above.
            flush_cpu_upload();
            rebuild_mask_stencils();
        }
    }
    g_gl_draw.mask_set = set;
    g_gl_draw.mask_check = check;
    if (check_on) wide_stencil_ready();
    sw_set_mask_bits(set, check);
}

void glb_set_texture_window(uint32_t word) {
    // Four 5-bit fields from the low end: mask x, mask y, offset x, offset y. The word 0x8C63
    // gives 3, 3, 3 and 1.
    g_gl_draw.tex_window_mask_x = int(word & 31);
    g_gl_draw.tex_window_mask_y = int((word >> 5) & 31);
    g_gl_draw.tex_window_offset_x = int((word >> 10) & 31);
    g_gl_draw.tex_window_offset_y = int((word >> 15) & 31);
    sw_set_texture_window(word);
}

void glb_set_color_modulation(int r, int g, int b, int raw) {
    g_gl_prim.modulate_r = r;
    g_gl_prim.modulate_g = g;
    g_gl_prim.modulate_b = b;
    g_gl_prim.modulate_raw = raw ? 1 : 0;
    sw_set_color_modulation(r, g, b, raw);
}

void glb_set_precise_triangle(int valid, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const int32_t xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    for (int i = 0; i < 3; ++i) {
        // Positions arrive as 16.16 fixed point: 0x18000 is 98304, and divided by 65536 gives 1.5.
        // They are stored even when valid is 0; only the flag decides whether triangle uses them.
        g_gl_triangle.x[i] = float(xs[i]) / 65536.0f;
        g_gl_triangle.y[i] = float(ys[i]) / 65536.0f;
    }
    g_gl_triangle.xy_valid = valid ? 1 : 0;
    sw_set_precise_triangle(valid, x0, y0, x1, y1, x2, y2);
}

void glb_set_perspective_triangle(int valid, float q0, float q1, float q2) {
    g_gl_triangle.q[0] = q0;
    g_gl_triangle.q[1] = q1;
    g_gl_triangle.q[2] = q2;
    // One zero, negative or NaN value rejects the whole triangle's perspective for GL, as no
    // sensible divide exists for that corner. The software renderer gets the caller's flag
    // unchanged.
    g_gl_triangle.q_valid = valid && q0 > 0.0f && q1 > 0.0f && q2 > 0.0f;
    sw_set_perspective_triangle(valid, q0, q1, q2);
}

// Depth is announced to the GL side alone; there is no matching software call. As with
// perspective, all three values must be above zero.
void glb_set_depth_triangle(int valid, float z0, float z1, float z2) {
    g_gl_triangle.z[0] = z0;
    g_gl_triangle.z[1] = z1;
    g_gl_triangle.z[2] = z2;
    g_gl_triangle.z_valid = valid && z0 > 0.0f && z1 > 0.0f && z2 > 0.0f;
}

void glb_set_dither(int bit) { g_gl_draw.dither = bit ? 1 : 0; }

void glb_fill_rect(int x, int y, int w, int h, uint16_t colour) {
    // Refused before either copy is touched, so the two cannot drift apart over a rejected write.
    if (pass_refuse_write("fill", x, y, w, h)) return;
    if (!software_rule([&] { sw_fill_rect(x, y, w, h, colour); })) return;
    if (w < 1 || h < 1) return;
    depth_invalidate(k_depth_reason_fill);
    // Batched primitives and waiting uploads come earlier in drawing order. Were they flushed
    // after the clear, they would paint over the fill.
    flush_batches(k_site_fill);
    flush_cpu_upload();
    const int s = g_gl_scale.target;
    hr_begin(0);
    g_glClearColor(chan(colour & 31), chan((colour >> 5) & 31), chan((colour >> 10) & 31), 0.0f);
    g_glClearStencil(0);
    // glClear obeys the write masks, so stencil and colour masks are opened fully first. Alpha and
    // stencil are cleared together, so the stored mask bit and its stencil copy agree.
    g_glStencilMask(0xFF);
    g_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // A fill wraps at the VRAM edges, hence up to four pieces. With x 1000 and w 64, wa is 24 and
    // the other 40 columns start at 0; with y 500 and h 32, 12 rows stay and 20 wrap to the top.
    // Pieces without area are skipped.
    const int bx = x & 1023, by = y & 511;
    const int fw = std::min(w, 1024), fh = std::min(h, 512);
    const int wa = std::min(fw, 1024 - bx), ha = std::min(fh, 512 - by);
    const int pieces[4][4] = {{bx, by, wa, ha}, {0, by, fw - wa, ha}, {bx, 0, wa, fh - ha}, {0, 0, fw - wa, fh - ha}};
    for (const auto& p : pieces) {
        if (p[2] < 1 || p[3] < 1) continue;
        g_glScissor(p[0] * s, p[1] * s, p[2] * s, p[3] * s);
        g_glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    gl_state_settle();
    for (const auto& p : pieces) {
        if (p[2] < 1 || p[3] < 1) continue;
        hiw_clear_rect(p[0], p[1], p[2], p[3], chan(colour & 31), chan((colour >> 5) & 31),
                       chan((colour >> 10) & 31));
        gpu_wrote(p[0], p[1], p[0] + p[2] - 1, p[1] + p[3] - 1, k_coh_fill);
    }
}

void glb_copy_rect(int sx, int sy, int dx, int dy, int w, int h) {
    if (pass_refuse_write("copy", dx, dy, w, h)) return;
    if (!software_rule([&] { sw_copy_rect(sx, sy, dx, dy, w, h); })) return;
    if (w < 1 || h < 1) return;
    flush_batches(k_site_copy);
    flush_cpu_upload();
    sx = std::max(sx, 0);
    sy = std::max(sy, 0);
    dx = std::max(dx, 0);
    dy = std::max(dy, 0);
    // The size is cut so that neither rectangle passes the right or bottom edge: from sx 1000 to
    // dx 100 with w 64, 24 columns are copied.
    w = std::min({w, 1024 - sx, 1024 - dx});
    h = std::min({h, 512 - sy, 512 - dy});
    if (w < 1 || h < 1) return;
    const int s = g_gl_scale.target;
    if (!stage_tex_grow(g_gl_surfaces.scratch_tex, &g_gl_surfaces.scratch_w, &g_gl_surfaces.scratch_h, w * s, h * s,
                        "copy/stencil scratch", &s_copy_refused))
        return;
    g_gl_driver_bind_framebuffer(GL_READ_FRAMEBUFFER, g_gl_surfaces.target_fbo);
    g_gl_driver_bind_framebuffer(GL_DRAW_FRAMEBUFFER, g_gl_surfaces.scratch_fbo);
    // A framebuffer blit obeys the scissor of the draw side, so a leftover scissor would crop the
    // scratch picture. Going through scratch lets source and destination overlap, which GL leaves
    // undefined within one image.
    g_glDisable(GL_SCISSOR_TEST);
    g_glBlitFramebuffer(sx * s, sy * s, (sx + w) * s, (sy + h) * s, 0, 0, w * s, h * s, GL_COLOR_BUFFER_BIT,
                        GL_NEAREST);
    g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    hr_begin(0);
    g_glScissor(dx * s, dy * s, w * s, h * s);
    g_glDisable(GL_BLEND);
    g_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    g_glUseProgram(g_gl_programs.blit);
    g_glUniform1i(g_glGetUniformLocation(g_gl_programs.blit, "u_src"), 0);
    g_glUniform1i(g_glGetUniformLocation(g_gl_programs.blit, "u_src_div"), 1);
    // Lines the destination up with the scratch origin: at scale 4 and dx 100 the offset is -400,
    // pairing target column 400 with scratch column 0.
    g_glUniform2i(g_glGetUniformLocation(g_gl_programs.blit, "u_src_off"), -s * dx, -s * dy);
    g_glUniform1i(g_glGetUniformLocation(g_gl_programs.blit, "u_maskset"), g_gl_draw.mask_set);
    g_glActiveTexture(GL_TEXTURE0);
    g_glBindTexture(GL_TEXTURE_2D, g_gl_surfaces.scratch_tex);
    g_glBindVertexArray(g_gl_arrays.blit);
    g_glBindBuffer(GL_ARRAY_BUFFER, g_gl_arrays.blit_buffer);
    const float x1 = float(dx), y1 = float(dy), x2 = float(dx + w), y2 = float(dy + h);
    copy_pass(1, g_gl_draw.mask_set, g_gl_draw.mask_check, x1, y1, x2, y2);
    copy_pass(2, g_gl_draw.mask_set, g_gl_draw.mask_check, x1, y1, x2, y2);
    // Uniform values stay with the program object, so both go back to 0 or the next user of the
    // blit program would inherit the copy's mask settings.
    g_glUniform1i(g_glGetUniformLocation(g_gl_programs.blit, "u_maskset"), 0);
    g_glUniform1i(g_glGetUniformLocation(g_gl_programs.blit, "u_stp_pass"), 0);
    gl_state_settle();
    hiw_copy_rect(sx, sy, dx, dy, w, h);
    gl_coh_log(k_coh_copy_src, sx, sy, sx + w - 1, sy + h - 1);
    gpu_wrote(dx, dy, dx + w - 1, dy + h - 1, k_coh_copy);
}

void glb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour) {
    if (software_rule([&] { sw_draw_flat_triangle(x0, y0, x1, y1, x2, y2, colour); })) {
        const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2};
        const uint16_t c[3] = {colour, colour, colour};
        triangle(x, y, c, 0);
    }
    clear_triangle_announcements();
}

void glb_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2,
                               uint16_t c2) {
    if (software_rule([&] { sw_draw_gouraud_triangle(x0, y0, c0, x1, y1, c1, x2, y2, c2); })) {
        const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2};
        const uint16_t c[3] = {c0, c1, c2};
        triangle(x, y, c, 1);
    }
    clear_triangle_announcements();
}

void glb_draw_flat_rect(int x, int y, int w, int h, uint16_t colour) {
    if (!software_rule([&] { sw_draw_flat_rect(x, y, w, h, colour); })) return;
    if (w < 1 || h < 1) return;
    g_gl_draw.prim_shaded = 0;
    g_gl_draw.prim_rect = 1;
    const int semi = g_gl_draw.semi_enabled ? g_gl_draw.semi_mode : -1;
    const bool backdrop = wide_backdrop_begin(x, w);
    const uint16_t c[3] = {colour, colour, colour};
    const float fx = float(x), fy = float(y), fx2 = float(x + w), fy2 = float(y + h);
    // The rectangle is split along the diagonal from its top right to its bottom left, with
    // exclusive far edges at x + w and y + h. Corners are passed directly, so an announced precise
    // triangle does not bend them.
    const float xa[3] = {fx, fx2, fx}, ya[3] = {fy, fy, fy2};
    const float xb[3] = {fx2, fx, fx2}, yb[3] = {fy, fy2, fy2};
    gpu_geometry(k_geo_triangles, xa, ya, c, 3, semi);
    gpu_geometry(k_geo_triangles, xb, yb, c, 3, semi);
    g_gl_draw.prim_rect = 0;
    if (backdrop) wide_backdrop_end(y, h, colour, semi);
}

void glb_draw_line(int x0, int y0, int x1, int y1, uint16_t colour) {
    if (software_rule([&] { sw_draw_line(x0, y0, x1, y1, colour); })) line(x0, y0, colour, x1, y1, colour, 0);
}

void glb_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
    if (software_rule([&] { sw_draw_shaded_line(x0, y0, c0, x1, y1, c1); })) line(x0, y0, c0, x1, y1, c1, 1);
}


void glb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2,
                                int u2, int v2, int clut_x, int clut_y, int texpage) {
    const auto draw = [&] {
        sw_draw_textured_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut_x, clut_y, texpage);
    };
    if (textured_rule(draw)) {
        const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2}, u[3] = {u0, u1, u2}, v[3] = {v0, v1, v2};
        const float m[3] = {float(g_gl_prim.modulate_r) / 255.0f, float(g_gl_prim.modulate_g) / 255.0f,
                            float(g_gl_prim.modulate_b) / 255.0f};
        const float col[9] = {m[0], m[1], m[2], m[0], m[1], m[2], m[0], m[1], m[2]};
        g_gl_draw.prim_rect = 0;
        gpu_textured_triangle(x, y, u, v, col, texpage, clut_x, clut_y, g_gl_prim.modulate_raw,
                              g_gl_draw.semi_enabled ? g_gl_draw.semi_mode : -1, nullptr);
        textured_after(draw);
    }
    clear_triangle_announcements();
}

void glb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1,
                                       uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2, int clut_x,
                                       int clut_y, int texpage, int raw) {
    const auto draw = [&] {
        sw_draw_shaded_textured_triangle(x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, clut_x, clut_y,
                                         texpage, raw);
    };
    if (textured_rule(draw)) {
        const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2}, u[3] = {u0, u1, u2}, v[3] = {v0, v1, v2};
        const uint32_t c[3] = {c0, c1, c2};
        float col[9];
        // Corner i fills three floats from 3 * i, lowest byte first as red. The colour 0x00FF8000
        // gives 0, 128 / 255 and 1.0.
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) col[3 * i + k] = byte_unit(c[i], 8 * k);
        g_gl_draw.prim_rect = 0;
        gpu_textured_triangle(x, y, u, v, col, texpage, clut_x, clut_y, raw,
                              g_gl_draw.semi_enabled ? g_gl_draw.semi_mode : -1, nullptr);
        textured_after(draw);
    }
    clear_triangle_announcements();
}

void glb_draw_textured_rect(int x, int y, int w, int h, int u, int v, int clut_x, int clut_y, int texpage) {
    const auto draw = [&] { sw_draw_textured_rect(x, y, w, h, u, v, clut_x, clut_y, texpage); };
    if (!textured_rule(draw)) return;
    // The texture end is the start plus the size, so one texel maps to one pixel; the scaled
    // variant takes its end coordinates from the caller.
    gpu_textured_rect(x, y, w, h, u, v, u + w, v + h, clut_x, clut_y, texpage,
                      g_gl_draw.semi_enabled ? g_gl_draw.semi_mode : -1);
    textured_after(draw);
}

void glb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int clut_x,
                                   int clut_y, int texpage) {
    const auto draw = [&] { sw_draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, texpage); };
    if (!textured_rule(draw)) return;
    gpu_textured_rect(x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, texpage,
                      g_gl_draw.semi_enabled ? g_gl_draw.semi_mode : -1);
    textured_after(draw);
}

int glb_render_display(uint32_t* out, size_t capacity, int pitch_bytes, int x, int y, int w, int h) {
    depth24_upload_policy();
    // GL may hold newer pixels than the processor copy, so they are fetched before the software
    // renderer reads it. glb_vram_read and glb_vram_transfer_out keep the same order.
    ensure_cpu();
    return sw_render_display(out, capacity, pitch_bytes, x, y, w, h);
}

// At 1x the plain display; above it GL's picture at the scale in force.
int glb_render_display_hires(uint32_t* out, size_t capacity, int pitch_bytes, int x, int y, int w, int h) {
    if (g_gl_scale.output <= 1) return glb_render_display(out, capacity, pitch_bytes, x, y, w, h);
    return gl_display_argb_in_force(out, capacity, pitch_bytes, x, y, w, h);
}

void glb_vram_write(int x, int y, uint16_t value) {
    x &= 1023;
    y &= 511;
    if (pass_refuse_write("poke", x, y, 1, 1)) return;
    depth24_upload_policy();
    // Primitives batched before the write reach the target before it.
    if (g_gl_context.pipeline_ready) flush_batches(k_site_poke);
    sw_vram_write(x, y, value);
    // Only marks the pixel for upload; the value reaches the GL target when uploads are next
    // flushed.
    if (g_gl_context.pipeline_ready) up_add(x, y, x, y);
}

uint16_t glb_vram_read(int x, int y) {
    depth24_upload_policy();
    ensure_cpu();
    return sw_vram_read(x, y);
}

void glb_vram_transfer_in(int x, int y, int w, int h, const uint16_t* data) {
    if (pass_refuse_write("upload", x, y, w, h)) return;
    depth24_upload_policy();
    if (g_gl_context.pipeline_ready) flush_batches(k_site_upload);
    // The processor copy takes the data in every case that passes the refusal check. What follows
    // decides only whether the GL target gets it too.
    sw_vram_transfer_in(x, y, w, h, data);
    if (!g_gl_context.pipeline_ready || w <= 0 || h <= 0 || !data) return;
    if (g_gl_coherence.depth24_skip_up && gpu_display_is_depth24()) {
        // An upload covering all of VRAM replaces everything the skip was holding back, so the
        // skip ends and the upload goes the normal way.
        if (w >= 1024 && h >= 512) {
            g_gl_coherence.depth24_skip_up = 0;
            g_gl_coherence.d24_skip_fb = {};
        } else if (w > 256 || h > 256) {
            GpuDisplayInfo d = {};
            gpu_get_display_info(&d);
            // Width in 16-bit VRAM units: a 24-bit pixel takes one and a half, so 320 pixels
            // become (960 + 1) / 2 = 480.
            const int dw = std::max(8, (d.width * 3 + 1) / 2), dh = std::max(1, d.height);
            const int bx = x & 1023, by = y & 511;
            const int ox = d.x & 1023, oy = d.y & 511;
            const bool overlaps = bx < ox + dw && ox < bx + w && by < oy + dh && oy < by + h;
            // Tells a whole picture from a small upload. For 320 by 240 in 24 bits, dw is 480:
            // either h is 232 to 256 with w at least 360, or the area is at least 57600, half the
            // picture. A strip of 480 by 16 fails both and is uploaded normally.
            const bool frame_like = (h >= dh - 8 && h <= dh + 16 && w * 4 >= dw * 3) || 2LL * w * h >= 1LL * dw * dh;
            if (overlaps && frame_like) {
                // The picture stays in the processor copy alone: returning here keeps it off the
                // upload list, and the marked band records that the target lacks it.
                depth24_mark_scanout_band();
                gl_coh_log(k_coh_upload, bx, by, std::min(bx + w - 1, 1023), std::min(by + h - 1, 511));
                return;
            }
        }
    }
    up_add_transfer(x, y, w, h);
    gl_coh_log(k_coh_upload, x & 1023, y & 511, std::min((x & 1023) + w - 1, 1023), std::min((y & 511) + h - 1, 511));
}

void glb_vram_transfer_out(int x, int y, int w, int h, uint16_t* out) {
    depth24_upload_policy();
    ensure_cpu();
    sw_vram_transfer_out(x, y, w, h, out);
}

void glb_set_draw_area(int x1, int y1, int x2, int y2) {
    const auto c = [](int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; };
    // Queued primitives were issued under the old area, so they are drawn before it moves. GL
    // keeps clamped corners, 1100 becoming 1023, while the software renderer receives the raw ones
    // and is the one glb_get_draw_area asks.
    if (g_gl_context.pipeline_ready) flush_batches(k_site_draw_area);
    depth_invalidate(k_depth_reason_draw_area);
    g_gl_draw.area_x1 = c(x1, 1023);
    g_gl_draw.area_y1 = c(y1, 511);
    g_gl_draw.area_x2 = c(x2, 1023);
    g_gl_draw.area_y2 = c(y2, 511);
    gl_coherence_set_draw_area(g_gl_draw.area_x1, g_gl_draw.area_y1, g_gl_draw.area_x2, g_gl_draw.area_y2);
    sw_set_draw_area(x1, y1, x2, y2);
}

void glb_get_draw_area(int* x1, int* y1, int* x2, int* y2) { sw_get_draw_area(x1, y1, x2, y2); }

void glb_set_draw_offset(int x, int y) {
    if (g_gl_context.pipeline_ready) flush_batches(k_site_draw_offset);
    g_gl_prim.offset_x = x;
    g_gl_prim.offset_y = y;
    sw_set_draw_offset(x, y);
}

// Entries are matched to GpuBackend by position, so their order must follow that struct, and the
// null entries must stay in place or every later function would land in the wrong slot.
const GpuBackend GL_BACKEND = {
    "opengl",
    glb_init,
    glb_set_scale,
    glb_scale,
    glb_set_texture_filter,
    glb_texture_filter,
    glb_set_semi_transparency,
    glb_set_mask_bits,
    glb_set_texture_window,
    glb_set_color_modulation,
    glb_set_precise_triangle,
    glb_set_perspective_triangle,
    glb_set_dither,
    glb_fill_rect,
    glb_copy_rect,
    glb_draw_flat_triangle,
    glb_draw_gouraud_triangle,
    glb_draw_textured_triangle,
    glb_draw_shaded_textured_triangle,
    glb_draw_flat_rect,
    glb_draw_textured_rect,
    glb_draw_textured_rect_scaled,
    glb_draw_line,
    glb_draw_shaded_line,
    glb_render_display,
    glb_render_display_hires,
    glb_vram_write,
    glb_vram_read,
    glb_vram_transfer_in,
    glb_vram_transfer_out,
    glb_set_draw_area,
    glb_get_draw_area,
    glb_set_draw_offset,
    glb_wide_configure,
    glb_wide_set_view,
    glb_wide_set_target,
    glb_wide_disable_target,
    glb_wide_clear,
    glb_wide_clear_margins,
    glb_render_wide_display,
    glb_wide_dump_full,
    glb_set_depth_triangle,
    nullptr,  // hd_texture_note
    nullptr,  // vram_upload_open
    glb_wide_feedback_rect,
};

// Available once the pipeline is ready; the recording table while the render
// thread runs.
const GpuBackend* gl_backend_get(void) {
    if (!g_gl_context.pipeline_ready) return nullptr;
    // The relaxed load reads just the flag and orders no other memory between threads.
    return g_rth_on.load(std::memory_order_relaxed) ? gl_rt_backend_table() : &GL_BACKEND;
}

// Hands out the direct table whatever the pipeline or the render thread is doing; the calls behind
// it run on the caller's thread.
const GpuBackend* gl_direct_backend(void) { return &GL_BACKEND; }

void gl_prims_power_on_reset(void) {
    gl_batch_power_on_reset();
    g_gl_prim = {};
    g_gl_triangle = {};
    g_stencil_valid = 1;
    // Coherence keeps its own copy of the drawing area, so it is told separately that the area is
    // the whole of VRAM again.
    gl_coherence_set_draw_area(0, 0, 1023, 511);
}

}  // extern "C"
