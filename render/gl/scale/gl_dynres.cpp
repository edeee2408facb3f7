/*
 * Changes the renderer's internal resolution between whole multiples of VRAM size while keeping
 * the picture. dyn_apply does the step: it drains queued work, saves VRAM at 1x and the visible
 * and drawn areas in full detail, replaces the target, refills it from both copies, converts the
 * wide surfaces and installs the new scale. Requests reach it through the render thread's command
 * ring, directly, or as a pending level taken up after a present. g_alloc_scale is the highest
 * level allowed, and zero means steps are unavailable; dyn_resources must have succeeded before it
 * is raised.
 */
#include "render/gl/scale/gl_dynres.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_stencil.h"
#include "render/gl/draw/gl_surfaces.h"
#include "render/gl/draw/gl_wide.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_diag.h"
#include "render/gl/gl_host.h"
#include "render/gl/present/gl_interp.h"
#include "render/gl/gl_programs.h"
#include "render/gl/gl_state.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "render/gl/thread/gl_rth.h"
#include "render/gl/thread/rt_ring.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/host/env.h"

// Ceiling for dyn_apply, which refuses to run while this is zero.
int g_alloc_scale = 0;
GlHostLedger g_dyn_ledger = {};
GlDynresState g_gl_dynres;
// Rows drawn in each wide surface since the last step, y1 exclusive. An empty range means that
// nothing was noted, and rescale_wide then converts all 512 rows.
int g_dyn_wide_y0[k_wide_slots] = {}, g_dyn_wide_y1[k_wide_slots] = {};

namespace {

GLuint s_dyn_tl_tex = 0, s_dyn_tl_fbo = 0;
GLuint s_dyn_tl_prog = 0, s_dyn_seed_prog = 0, s_dyn_rs_prog = 0;
GlDynresStats s_dyn_stats = {};
// Spin lock around s_dyn_stats, because steps and readers of the figures can be on different
// threads.
std::atomic<uint8_t> s_dyn_stats_lock{0};

const EnvFlag s_dyn_timing{"PSX_DYNRES_TIMING", ENV_NONZERO, 0};

// Each program fills the viewport and reads exact texels at integer window
// coordinates, so nothing is filtered.
const char* const k_tl_fs = R"(#version 330 core
uniform sampler2D u_hr;
uniform int u_s;
out vec4 o;
void main() { o = texelFetch(u_hr, ivec2(gl_FragCoord.xy) * u_s, 0); }
)";
// The reverse of the shader above: at scale 3, output columns 30 to 32 all read source column 10.
const char* const k_seed_fs = R"(#version 330 core
uniform sampler2D u_src;
uniform int u_s;
out vec4 o;
void main() { o = texelFetch(u_src, ivec2(gl_FragCoord.xy) / u_s, 0); }
)";
// Converts one scale to another inside each VRAM pixel's block, so samples never cross into a
// neighbouring pixel. From 2x to 3x, output columns 3, 4 and 5 belong to block 1 and read source
// columns 2, 2 and 3.
const char* const k_rs_fs = R"(#version 330 core
uniform sampler2D u_src;
uniform int u_old;
uniform int u_new;
uniform ivec2 u_off;
uniform ivec2 u_src_off;
out vec4 o;
void main() {
    ivec2 d = ivec2(gl_FragCoord.xy) - u_off;
    ivec2 b = d / u_new;
    ivec2 r = d - b * u_new;
    o = texelFetch(u_src, u_src_off + b * u_old + (r * u_old) / u_new, 0);
}
)";

// Waiting threads spin, so the lock is held only for a few assignments or a copy, never around GL
// calls or printing.
void lock_stats() {
    while (s_dyn_stats_lock.exchange(1, std::memory_order_acquire)) {
    }
}
void unlock_stats() { s_dyn_stats_lock.store(0, std::memory_order_release); }

void count(uint64_t GlDynresStats::*field) {
    lock_stats();
    ++(s_dyn_stats.*field);
    unlock_stats();
}

// A zero frequency gives 0 instead of a division by zero.
double ms_since(uint64_t t0, uint64_t t1) {
    const uint64_t f = host_gl_perf_frequency();
    return f ? double(t1 - t0) * 1000.0 / double(f) : 0.0;
}

// With timing on, every stage boundary waits for the GPU before its time.
uint64_t stage_mark() {
    // Without the flag the marks measure only the time to issue the commands, not the time the GPU
    // spends on them.
    if (s_dyn_timing.get()) g_glFinish();
    return host_gl_perf_counter();
}

// Skips names that are zero and zeroes the rest, so the caller's variables can be refilled at
// once.
void delete_surface(GLuint* tex, GLuint* rb, GLuint* fbo) {
    if (*fbo) g_glDeleteFramebuffers(1, fbo);
    if (*rb) g_glDeleteRenderbuffers(1, rb);
    if (*tex) g_glDeleteTextures(1, tex);
    *tex = *rb = *fbo = 0;
}

// Turns off every test left on by guest drawing that could drop or blend pixels, and limits output
// to the rectangle. The scissor test stays enabled, so callers that blit or clear afterwards must
// disable it.
void plain_target(GLuint fbo, int x, int y, int w, int h) {
    g_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g_glViewport(x, y, w, h);
    g_glEnable(GL_SCISSOR_TEST);
    g_glScissor(x, y, w, h);
    g_glDisable(GL_BLEND);
    g_glDisable(GL_STENCIL_TEST);
    g_glDisable(GL_DEPTH_TEST);
    g_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Draws three vertices without any vertex buffer; the empty vertex array is bound because a core
// profile refuses to draw without one. The caller has already chosen the program and the target.
void draw_full(GLuint tex) {
    g_glActiveTexture(GL_TEXTURE0);
    g_glBindTexture(GL_TEXTURE_2D, tex);
    g_glBindVertexArray(g_gl_arrays.empty);
    g_glDrawArrays(GL_TRIANGLES, 0, 3);
    g_glBindVertexArray(0);
    g_glBindTexture(GL_TEXTURE_2D, 0);
}

// Leaves prog in use; install_scale unbinds it after the last one.
void set_shift(GLuint prog, float shift) {
    if (!prog) return;
    g_glUseProgram(prog);
    g_glUniform1f(g_glGetUniformLocation(prog, "u_shift"), shift);
}

// Kept rectangles, inclusive VRAM corners, in the order they were taken.
struct KeptRect {
    int x, y, w, h;
};

// Takes inclusive corners and stores an origin and size clipped to VRAM. Corners (-8, 500) and
// (319, 520) become x 0, y 500, w 320, h 12. Returns 0 when nothing is left.
int clip_rect(int x1, int y1, int x2, int y2, KeptRect* out) {
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, 1023);
    y2 = std::min(y2, 511);
    if (x2 < x1 || y2 < y1) return 0;
    *out = {x1, y1, x2 - x1 + 1, y2 - y1 + 1};
    return 1;
}

// Copies the display area and the draw area side by side into the scratch texture at the old scale
// and returns how many were kept. Areas that are not kept come back from the 1x copy alone, with
// less detail.
int take_kept_rects(int old, KeptRect* rects) {
    int disabled, dx, dy, dw, dh;
    // On the render thread the display values that travelled with the step are used, because the
    // emulation thread's GPU state may already be ahead of the commands being replayed.
    if (g_gl_dynres.rth_disp_valid && rt_on_render_thread()) {
        disabled = g_gl_dynres.rth_disp[0];
        dx = g_gl_dynres.rth_disp[1];
        dy = g_gl_dynres.rth_disp[2];
        dw = g_gl_dynres.rth_disp[3];
        dh = g_gl_dynres.rth_disp[4];
    } else {
        GpuDisplayInfo d{};
        gpu_get_display_info(&d);
        disabled = d.disabled;
        dx = d.x;
        dy = d.y;
        dw = d.width;
        dh = d.height;
    }
    KeptRect cand[2];
    int n = 0;
    const bool disp_ok = !disabled && dw > 0 && dh > 0;
    if (disp_ok && clip_rect(dx, dy, dx + dw - 1, dy + dh - 1, &cand[n])) ++n;
    const GlRect a = gl_coherence_draw_area();
    if (a.valid && a.x2 >= a.x1 && a.y2 >= a.y1) {
        // A draw area inside the display area is already covered by the first rectangle.
        const bool inside = disp_ok && a.x1 >= dx && a.y1 >= dy && a.x2 <= dx + dw - 1 && a.y2 <= dy + dh - 1;
        if (!inside && clip_rect(a.x1, a.y1, a.x2, a.y2, &cand[n])) ++n;
    }
    const int limit = g_gl_scale.max_dimension;
    int kept = 0, total_w = 0, max_h = 0;
    for (int i = 0; i < n; ++i) {
        const KeptRect& r = cand[i];
        if (limit > 0) {
            if (r.w * old > limit || r.h * old > limit) continue;
            // The rectangles share one row of the texture, so their widths add up. At 8x with a
            // limit of 8192, a 320-wide display takes 2560 texels and a 1024-wide draw area no
            // longer fits beside it. The display comes first and so has priority.
            if ((total_w + r.w) * old > limit || std::max(max_h, r.h) * old > limit) continue;
        }
        rects[kept++] = r;
        total_w += r.w;
        max_h = std::max(max_h, r.h);
    }
    if (!kept) return 0;
    if (!stage_tex_grow(g_gl_surfaces.scratch_tex, &g_gl_surfaces.scratch_w, &g_gl_surfaces.scratch_h, total_w * old,
                        max_h * old, "copy/stencil scratch", &g_gl_dynres.scratch_refused))
        return 0;
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, g_gl_surfaces.target_fbo);
    g_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_gl_surfaces.scratch_fbo);
    // The scissor test also clips blits, and plain_target has left it on.
    g_glDisable(GL_SCISSOR_TEST);
    int sx = 0;
    for (int i = 0; i < kept; ++i) {
        const KeptRect& r = rects[i];
        // Source and destination have the same size, so this is an exact copy.
        g_glBlitFramebuffer(r.x * old, r.y * old, (r.x + r.w) * old, (r.y + r.h) * old, sx, 0, sx + r.w * old,
                            r.h * old, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        sx += r.w * old;
    }
    g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return kept;
}

// Columns of a wide surface a step carries over: both margins when the
// centre comes back from VRAM at the next wide present, else all of it.
int wide_columns(int ranges[2][2]) {
    // Ranges are half-open VRAM columns. With wide_w 480 and wide_off 80 the centre is 320 wide,
    // leaving 0 to 80 and 400 to 480.
    const int centre = g_gl_present_surfaces.wide_w - 2 * g_gl_present_surfaces.wide_off;
    if (wide_centre_from_target() && g_gl_present_surfaces.wide_off >= 1 && centre > 0) {
        ranges[0][0] = 0;
        ranges[0][1] = g_gl_present_surfaces.wide_off;
        ranges[1][0] = g_gl_present_surfaces.wide_off + centre;
        ranges[1][1] = g_gl_present_surfaces.wide_w;
        return 2;
    }
    ranges[0][0] = 0;
    ranges[0][1] = g_gl_present_surfaces.wide_w;
    return 1;
}

// Each slot takes one of three ways: it moves to a new surface, it is dropped when no new one can
// be had and the old one is too small, or it is converted in place through the scratch texture. It
// overwrites the scratch texture, so the kept rectangles must be back in the target by then.
void rescale_wide(int old, int nw) {
    if (g_gl_present_surfaces.wide_w <= 0) return;
    int cols[2][2];
    const int ncols = wide_columns(cols);
    for (int i = 0; i < k_wide_slots; ++i) {
        if (!g_gl_present_surfaces.wide_fbo[i]) continue;
        int y0 = 0, y1 = 512;
        if (g_dyn_wide_y1[i] > g_dyn_wide_y0[i]) {
            y0 = std::max(g_dyn_wide_y0[i], 0);
            y1 = std::min(g_dyn_wide_y1[i], 512);
        }
        GLuint tex = 0, rb = 0, fbo = 0;
        if (wide_alloc_surface(nw, &tex, &rb, &fbo)) {
            for (int c = 0; c < ncols; ++c)
                dyn_rescale_rect(g_gl_present_surfaces.wide_tex[i], cols[c][0] * old, y0 * old, old, fbo, cols[c][0],
                                 y0, cols[c][1] - cols[c][0], y1 - y0, nw);
            // The current wide target has to follow its slot before delete_surface zeroes the old
            // name it is compared with.
            if (g_wide_cur == g_gl_present_surfaces.wide_fbo[i]) g_wide_cur = fbo;
            delete_surface(&g_gl_present_surfaces.wide_tex[i], &g_gl_present_surfaces.wide_rb[i],
                           &g_gl_present_surfaces.wide_fbo[i]);
            g_gl_present_surfaces.wide_tex[i] = tex;
            g_gl_present_surfaces.wide_rb[i] = rb;
            g_gl_present_surfaces.wide_fbo[i] = fbo;
            g_gl_present_surfaces.wide_as[i] = nw;
            count(&GlDynresStats::wide_reallocs);
        } else if (g_gl_present_surfaces.wide_as[i] < nw) {
            if (g_wide_cur == g_gl_present_surfaces.wide_fbo[i]) g_wide_cur = 0;
            delete_surface(&g_gl_present_surfaces.wide_tex[i], &g_gl_present_surfaces.wide_rb[i],
                           &g_gl_present_surfaces.wide_fbo[i]);
            // Marks the slot as having no surface, with an empty stale rectangle because there is
            // nothing left to refresh.
            g_gl_present_surfaces.wide_base[i] = -1;
            g_gl_present_surfaces.wide_as[i] = 0;
            g_gl_present_surfaces.stale_x0[i] = g_gl_present_surfaces.stale_y0[i] = g_gl_present_surfaces.stale_x1[i] =
                g_gl_present_surfaces.stale_y1[i] = 0;
            continue;
        } else if (stage_tex_grow(g_gl_surfaces.scratch_tex, &g_gl_surfaces.scratch_w, &g_gl_surfaces.scratch_h,
                                  g_gl_present_surfaces.wide_w * old, 64 * old, "copy/stencil scratch",
                                  &g_gl_dynres.scratch_refused)) {
            // In place: a band is copied out before it is redrawn, and the
            // order keeps every band's source unread-over until it is used.
            const int nb = (y1 - y0 + 63) / 64;
            const bool growing = nw >= old;
            for (int k = 0; k < nb; ++k) {
                const int b = growing ? nb - 1 - k : k;
                const int b0 = y0 + 64 * b, b1 = std::min(b0 + 64, y1);
                g_glBindFramebuffer(GL_READ_FRAMEBUFFER, g_gl_present_surfaces.wide_fbo[i]);
                g_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_gl_surfaces.scratch_fbo);
                g_glDisable(GL_SCISSOR_TEST);
                g_glBlitFramebuffer(0, b0 * old, g_gl_present_surfaces.wide_w * old, b1 * old, 0, 0,
                                    g_gl_present_surfaces.wide_w * old, (b1 - b0) * old, GL_COLOR_BUFFER_BIT,
                                    GL_NEAREST);
                // The scratch holds the band from its own row 0.
                for (int c = 0; c < ncols; ++c)
                    dyn_rescale_rect(g_gl_surfaces.scratch_tex, cols[c][0] * old, 0, old,
                                     g_gl_present_surfaces.wide_fbo[i], cols[c][0], b0, cols[c][1] - cols[c][0],
                                     b1 - b0, nw);
            }
        }
        // Covers moved slots and slots converted in place; a dropped slot has already left through
        // continue.
        wst_add(i, 0, 0, g_gl_present_surfaces.wide_w, 512);
    }
    for (int i = 0; i < k_wide_slots; ++i) g_dyn_wide_y0[i] = g_dyn_wide_y1[i] = 0;
}

// Gives every program that draws guest geometry the shift of the new scale, since each program
// holds its own uniform. At 4x the shift is 0.125 - 0.015625 = 0.109375. Programs that do not
// exist are skipped.
void install_scale(int nw) {
    g_gl_scale.output = g_gl_scale.target = nw;
    const float shift = 0.5f / float(nw) - 1.0f / 64.0f;
    g_gl_scale.output_shift = g_gl_scale.target_shift = shift;
    set_shift(g_gl_programs.geometry, shift);
    set_shift(g_gl_programs.textured, shift);
    set_shift(g_gl_programs.blit, shift);
    set_shift(g_gl_programs.blit_output, shift);
    g_glUseProgram(0);
}

// The target's storage has been replaced or rewritten, so anything derived from it is void: the
// stencil, the interpolation history and the record of what has been presented. Setting all
// present_dirty bits makes the whole of VRAM count as changed.
void invalidate_after_step() {
    g_stencil_valid = 0;
    rect_add(&g_gl_coherence.stencil_stale, 0, 0, 1023, 511);
    if (g_gl_draw.mask_check) rebuild_mask_stencils();
    interp_reset();
    for (uint64_t& bits : g_gl_coherence.present_dirty) bits = ~0ull;
}

}  // namespace

// The destination x, y, w and h are in VRAM pixels, while src_x and src_y are already texels of
// the source at old_scale. Leaves the scissor test off and no framebuffer bound.
void dyn_rescale_rect(GLuint src_tex, int src_x, int src_y, int old_scale, GLuint dst_fbo, int x, int y, int w, int h,
                      int new_scale) {
    plain_target(dst_fbo, x * new_scale, y * new_scale, w * new_scale, h * new_scale);
    g_glUseProgram(s_dyn_rs_prog);
    g_glUniform1i(g_glGetUniformLocation(s_dyn_rs_prog, "u_src"), 0);
    g_glUniform1i(g_glGetUniformLocation(s_dyn_rs_prog, "u_old"), old_scale);
    g_glUniform1i(g_glGetUniformLocation(s_dyn_rs_prog, "u_new"), new_scale);
    // The shader sees window coordinates, so the rectangle's origin is subtracted to count blocks
    // from its corner.
    g_glUniform2i(g_glGetUniformLocation(s_dyn_rs_prog, "u_off"), x * new_scale, y * new_scale);
    g_glUniform2i(g_glGetUniformLocation(s_dyn_rs_prog, "u_src_off"), src_x, src_y);
    draw_full(src_tex);
    g_glUseProgram(0);
    g_glDisable(GL_SCISSOR_TEST);
    g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// May be called again at any time: parts that exist are kept and only missing ones are built, so a
// later call can complete a failed one.
int dyn_resources(void) {
    if (s_dyn_tl_prog && s_dyn_seed_prog && s_dyn_rs_prog && s_dyn_tl_fbo) return 1;
    if (!s_dyn_tl_prog) s_dyn_tl_prog = build_program_ex(k_gl_fullscreen_vs, k_tl_fs, 0);
    if (!s_dyn_seed_prog) s_dyn_seed_prog = build_program_ex(k_gl_fullscreen_vs, k_seed_fs, 0);
    if (!s_dyn_rs_prog) s_dyn_rs_prog = build_program_ex(k_gl_fullscreen_vs, k_rs_fs, 0);
    if (!s_dyn_tl_prog || !s_dyn_seed_prog || !s_dyn_rs_prog) return 0;
    if (!s_dyn_tl_fbo) {
        s_dyn_tl_tex = make_tex(GL_RGBA8, 1024, 512, GL_RGBA, GL_UNSIGNED_BYTE);
        if (!make_fbo(&s_dyn_tl_fbo, s_dyn_tl_tex, 0)) {
            // Both names return to zero so that the next call tries again.
            if (s_dyn_tl_fbo) g_glDeleteFramebuffers(1, &s_dyn_tl_fbo);
            if (s_dyn_tl_tex) g_glDeleteTextures(1, &s_dyn_tl_tex);
            s_dyn_tl_fbo = s_dyn_tl_tex = 0;
            return 0;
        }
        g_glBindFramebuffer(GL_FRAMEBUFFER, s_dyn_tl_fbo);
        g_glDisable(GL_SCISSOR_TEST);
        g_glClearColor(0, 0, 0, 0);
        g_glClear(GL_COLOR_BUFFER_BIT);
        g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    return 1;
}

// Returns 1 when the level has been queued or was the last one recorded, and 0 when the caller has
// to handle the step itself.
int dyn_record_step(int level) {
    if (!rth_record_mode()) return 0;
    if (level == g_rt_mirror.scale) return 1;
    // Without room for the command, the renderer is acquired from the render thread and 0 sends
    // the caller down its direct path.
    uint8_t* p = rt_cmd_begin(RT_OP_DYNRES_STEP, 0, k_dyn_step_bytes);
    if (!p) {
        gl_rth_acquire("dyn_step");
        return 0;
    }
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    // Six 32-bit values, 24 bytes, which must agree with k_dyn_step_bytes and with the order the
    // replaying side reads. The display area goes along for take_kept_rects.
    const int32_t v[6] = {level, d.disabled ? 1 : 0, d.x, d.y, d.width, d.height};
    std::memcpy(p, v, sizeof v);
    rt_cmd_commit();
    // Updated on recording, not on completion, so repeating the same request queues nothing.
    g_rt_mirror.scale = level;
    return 1;
}

// Returns 1 when the renderer is at the clamped level, and 0 when the step was refused or put off.
// Needs the thread that owns the GL context.
int dyn_apply(int level) {
    if (g_alloc_scale <= 0 || !g_gl_context.pipeline_ready || !g_gl_context.handle || g_gl_scale.high_res_window) {
        count(&GlDynresStats::refused);
        return 0;
    }
    const int nw = std::clamp(level, 1, g_alloc_scale);
    const int old = g_gl_scale.target;
    if (nw == old) return 1;
    // Surfaces cannot be exchanged in the middle of a render pass, so the level waits for
    // dyn_after_present.
    if (g_pass_active) {
        g_gl_dynres.pending = nw;
        count(&GlDynresStats::deferred);
        return 0;
    }
    const uint64_t t0 = host_gl_perf_counter();
    // Queued draws and uploads were prepared for the old scale, so they have to land in the old
    // target before it is read.
    flush_batches(k_site_dynres);
    flush_cpu_upload();
    hiw_flush_queue();
    pack_flush();
    const uint64_t t1 = stage_mark();

    // The whole of VRAM at 1x: the top-left sample of each old texel block.
    plain_target(s_dyn_tl_fbo, 0, 0, 1024, 512);
    g_glUseProgram(s_dyn_tl_prog);
    g_glUniform1i(g_glGetUniformLocation(s_dyn_tl_prog, "u_hr"), 0);
    g_glUniform1i(g_glGetUniformLocation(s_dyn_tl_prog, "u_s"), old);
    draw_full(g_gl_surfaces.target_tex);
    g_glUseProgram(0);

    // Has to run while the old target still exists; afterwards the scratch texture holds the only
    // detailed copy.
    KeptRect rects[2];
    const int kept = take_kept_rects(old, rects);
    const uint64_t t1b = stage_mark();

    GLuint tex = 0, rb = 0, fbo = 0;
    // The new surface is made before the old one is deleted, so a failure loses nothing. The old
    // storage can still serve a lower level: a failed step from 4x to 2x draws in its lower
    // corner, while a failed 2x to 4x is refused.
    if (hr_alloc_surface(nw, &tex, &rb, &fbo)) {
        delete_surface(&g_gl_surfaces.target_tex, &g_gl_surfaces.target_depth_stencil, &g_gl_surfaces.target_fbo);
        g_gl_surfaces.target_tex = tex;
        g_gl_surfaces.target_depth_stencil = rb;
        g_gl_surfaces.target_fbo = fbo;
        g_gl_scale.target_allocated = nw;
        count(&GlDynresStats::hr_reallocs);
    } else if (g_gl_scale.target_allocated < nw) {
        count(&GlDynresStats::refused);
        std::printf("kelvane: dynamic resolution %dx -> %dx refused (the surface could not be allocated)\n", old, nw);
        std::fflush(stdout);
        gl_state_settle();
        return 0;
    }

    // Fills the whole target from the 1x copy first; the kept rectangles are then drawn over it
    // with their finer detail.
    plain_target(g_gl_surfaces.target_fbo, 0, 0, 1024 * nw, 512 * nw);
    g_glUseProgram(s_dyn_seed_prog);
    g_glUniform1i(g_glGetUniformLocation(s_dyn_seed_prog, "u_src"), 0);
    g_glUniform1i(g_glGetUniformLocation(s_dyn_seed_prog, "u_s"), nw);
    draw_full(s_dyn_tl_tex);
    g_glUseProgram(0);
    const uint64_t t2 = stage_mark();

    // Walks the scratch texture in the order and with the widths take_kept_rects used, so sx finds
    // the start of each rectangle.
    int sx = 0;
    for (int i = 0; i < kept; ++i) {
        const KeptRect& r = rects[i];
        dyn_rescale_rect(g_gl_surfaces.scratch_tex, sx, 0, old, g_gl_surfaces.target_fbo, r.x, r.y, r.w, r.h, nw);
        sx += old * r.w;
    }
    const uint64_t t3 = stage_mark();

    rescale_wide(old, nw);
    // Size the scratch texture returns to if the step made it larger: 2048 x 1024 at 2x, 2048 x
    // 1536 at 3x, 2048 x 2048 from 4x up. This waits until the wide surfaces are done, because
    // they need the texture at the old scale.
    const int tw = nw >= 3 ? std::min(1024 * nw, 2048) : 1024 * nw;
    const int th = nw >= 3 ? std::min(512 * nw, 2048) : 512 * nw;
    if (g_gl_surfaces.scratch_w > tw || g_gl_surfaces.scratch_h > th) {
        g_glBindTexture(GL_TEXTURE_2D, g_gl_surfaces.scratch_tex);
        g_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        g_glBindTexture(GL_TEXTURE_2D, 0);
        g_gl_surfaces.scratch_w = tw;
        g_gl_surfaces.scratch_h = th;
    }
    // Installed before the invalidation, so that mask stencils rebuilt there see the new scale.
    install_scale(nw);
    invalidate_after_step();
    gl_state_settle();
    const uint64_t t4 = stage_mark();

    lock_stats();
    ++s_dyn_stats.steps;
    s_dyn_stats.last_from = uint32_t(old);
    s_dyn_stats.last_to = nw;
    s_dyn_stats.last_ms = ms_since(t0, t4);
    s_dyn_stats.drain_ms = ms_since(t0, t1);
    s_dyn_stats.prep_ms = ms_since(t1, t2);
    s_dyn_stats.rects_ms = ms_since(t2, t3);
    s_dyn_stats.wide_ms = ms_since(t3, t4);
    s_dyn_stats.rects = kept;
    // A copy is taken under the lock so that printing happens outside it.
    const GlDynresStats st = s_dyn_stats;
    unlock_stats();
    if (s_dyn_timing.get()) {
        std::printf(
            "kelvane: dynamic resolution %dx -> %dx in %.2f ms (drain %.2f, 1x+rects %.2f, reseed %.2f, rects back "
            "%.2f, wide %.2f)\n",
            old, nw, st.last_ms, st.drain_ms, ms_since(t1, t1b), ms_since(t1b, t2), st.rects_ms, st.wide_ms);
        std::fflush(stdout);
    }
    return 1;
}

void dyn_after_present(void) {
    if (!g_gl_dynres.pending) return;
    // While the render thread runs and is not held, the GL context is not this thread's to use;
    // the pending level stays for a later call.
    if (!rt_on_render_thread() && rt_running() && !rt_held()) return;
    const int level = g_gl_dynres.pending;
    // Cleared before the step, because dyn_apply may put the level off again by setting it.
    g_gl_dynres.pending = 0;
    dyn_apply(level);
}

// Widens the slot's range to one span covering both. Rows 0 to 10 and then 400 to 410 give 0 to
// 410, so the gap is converted too.
void dyn_note_wide_lines(int slot, int y0, int y1) {
    if (g_alloc_scale <= 0 || slot < 0 || slot >= k_wide_slots || y1 <= y0) return;
    if (g_dyn_wide_y1[slot] > g_dyn_wide_y0[slot]) {
        g_dyn_wide_y0[slot] = std::min(g_dyn_wide_y0[slot], y0);
        g_dyn_wide_y1[slot] = std::max(g_dyn_wide_y1[slot], y1);
    } else {
        g_dyn_wide_y0[slot] = y0;
        g_dyn_wide_y1[slot] = y1;
    }
}

void dyn_note_swap(uint64_t ticks) {
    if (!g_gl_dynres.on) return;
    // Relaxed order is enough for independent counters that are only summed up and read.
    std::atomic_ref<uint64_t>(g_dyn_ledger.swap_ticks).fetch_add(ticks, std::memory_order_relaxed);
    std::atomic_ref<uint64_t>(g_dyn_ledger.swaps).fetch_add(1, std::memory_order_relaxed);
    g_gl_dynres.last_swap_ticks = ticks;
}

// Lowers scale until the width fits the texture limit and the surface fits the budget; a zero
// limit or budget is not applied. Asking for 8 with a limit of 16384 and 128 MiB gives 5, since 6
// needs 144 MiB and 5 needs 100. 1x is the floor even when it exceeds the budget.
int dyn_live_scale(int scale, int limit, uint64_t budget_bytes) {
    scale = std::clamp(scale, 1, 32);
    // Colour and depth-stencil of 1024 x 512 texels take 4 MiB per scale squared.
    constexpr uint64_t k_unit = 4ull << 20;
    if (limit > 0)
        while (scale > 1 && 1024LL * scale > limit) --scale;
    if (budget_bytes > 0)
        while (scale > 1 && uint64_t(scale) * uint64_t(scale) * k_unit > budget_bytes) --scale;
    return scale < 2 ? 1 : scale;
}

// The scale the context starts with becomes the ceiling, so steps only go below it and back. A 1x
// start has nothing to step to and leaves the feature off.
void dyn_init_context(void) {
    if (!gl_renderer_dynres_wanted() || !g_gl_context.handle || g_gl_scale.high_res_window ||
        g_gl_coherence.cpu_auth_dual || g_gl_scale.target <= 1)
        return;
    if (dyn_resources()) {
        g_alloc_scale = g_gl_scale.target;
        std::printf("kelvane: GL dynamic resolution: levels 1x..%dx (surfaces allocated at the level, ceiling %dx)\n",
                    g_gl_scale.target, g_gl_scale.target);
    } else {
        std::printf("kelvane: GL dynamic resolution unavailable (step resources failed); the scale stays %dx\n",
                    g_gl_scale.target);
    }
    std::fflush(stdout);
}

// Deletes the GL objects, so the context must still be current.
void dyn_free(void) {
    GLuint progs[] = {s_dyn_tl_prog, s_dyn_seed_prog, s_dyn_rs_prog};
    for (GLuint p : progs)
        if (p) g_glDeleteProgram(p);
    if (s_dyn_tl_fbo) g_glDeleteFramebuffers(1, &s_dyn_tl_fbo);
    if (s_dyn_tl_tex) g_glDeleteTextures(1, &s_dyn_tl_tex);
    dyn_forget();
}

// Only clears the names and levels and makes no GL calls, which suits objects that are already
// gone.
void dyn_forget(void) {
    s_dyn_tl_tex = s_dyn_tl_fbo = 0;
    s_dyn_tl_prog = s_dyn_seed_prog = s_dyn_rs_prog = 0;
    g_alloc_scale = 0;
    g_gl_dynres.pending = 0;
    for (int i = 0; i < k_wide_slots; ++i) g_dyn_wide_y0[i] = g_dyn_wide_y1[i] = 0;
}

extern "C" {

// Returns the ceiling, or 0 when steps are not possible. Before the pipeline is ready it just
// stores the wish and returns the argument.
int gl_renderer_set_dynamic_resolution(int on) {
    if (g_gl_context.handle) gl_rth_acquire("set_dynamic_resolution");
    g_gl_dynres.on = on ? 1 : 0;
    if (!g_gl_context.handle || !g_gl_context.pipeline_ready) return on;
    if (on) {
        if (g_alloc_scale > 0) return g_alloc_scale;
        if (g_gl_scale.high_res_window || g_gl_coherence.cpu_auth_dual || g_gl_scale.target <= 1) return 0;
        if (!dyn_resources()) return 0;
        g_alloc_scale = g_gl_scale.target;
        return g_alloc_scale;
    }
    // Switching off keeps the ceiling and returns to full resolution after a present.
    if (g_alloc_scale > 0) g_gl_dynres.pending = g_alloc_scale;
    return g_alloc_scale;
}

int gl_renderer_dynamic_resolution_ceiling(void) {
    return g_gl_dynres.on && g_gl_context.pipeline_ready ? g_alloc_scale : 0;
}

int gl_renderer_request_internal_scale(int level) {
    if (g_alloc_scale <= 0) return 0;
    level = std::clamp(level, 1, g_alloc_scale);
    // When the step is not recorded it waits for the next present; asking for the level already in
    // use cancels an earlier request.
    if (!dyn_record_step(level)) g_gl_dynres.pending = level == g_gl_scale.target ? 0 : level;
    return 1;
}

int gl_renderer_step_internal_scale_now(int level) {
    level = std::clamp(level, 1, std::max(g_alloc_scale, 1));
    if (dyn_record_step(level)) return 1;
    // Drops an older request, which would otherwise undo this step after the next present.
    g_gl_dynres.pending = 0;
    return dyn_apply(level) && g_gl_scale.target == level ? 1 : 0;
}

int gl_renderer_internal_scale_live_capable(void) {
    return g_gl_context.handle && g_gl_context.pipeline_ready && !g_gl_scale.high_res_window &&
           !g_gl_coherence.cpu_auth_dual;
}

// Unlike a step, this moves the ceiling too. Returns the scale reached, which may be lower than
// asked for, or 0 when nothing changed.
int gl_renderer_set_internal_scale_live(int scale) {
    if (g_gl_context.handle) gl_rth_acquire("set_internal_scale_live");
    if (!gl_renderer_internal_scale_live_capable() || g_pass_active) return 0;
    scale = dyn_live_scale(scale, g_gl_scale.max_dimension, g_gl_present_surfaces.vram_budget);
    const int prev = g_alloc_scale;
    if (prev <= 0 && !dyn_resources()) return 0;
    // Raised before the step because dyn_apply clamps to it: going from 2x to 4x under a ceiling
    // of 2 would stay at 2x.
    g_alloc_scale = scale;
    if (!dyn_apply(scale) || g_gl_scale.target != scale) {
        // After a failure the former ceiling returns, or the present scale if there was none.
        g_alloc_scale = prev > 0 ? prev : g_gl_scale.target;
        return 0;
    }
    g_gl_dynres.pending = 0;
    // This step bypassed the command ring, so the recorded level is brought into line by hand.
    g_rt_mirror.scale = scale;
    g_gl_scale.requested = scale;
    return scale;
}

void gl_renderer_dynres_stats(GlDynresStats* out) {
    if (!out) return;
    lock_stats();
    *out = s_dyn_stats;
    unlock_stats();
    // While commands are being recorded, the render thread owns the live scale, so the level comes
    // from the mirror and no pending level is reported.
    const bool recording = rt_running() && !rt_on_render_thread() && !rt_held();
    out->level = recording ? g_rt_mirror.scale : (g_gl_context.pipeline_ready ? g_gl_scale.target : 0);
    out->ceiling = gl_renderer_dynamic_resolution_ceiling();
    out->pending = recording ? 0 : g_gl_dynres.pending;
}

void gl_renderer_host_ledger(GlHostLedger* out) {
    if (!out) return;
    uint64_t* src = &g_dyn_ledger.pace_wait_ticks;
    uint64_t* dst = &out->pace_wait_ticks;
    // Reads six consecutive 64-bit counters starting at pace_wait_ticks, so the order and number
    // of those fields in GlHostLedger must stay as this loop expects. Each load is atomic, but the
    // six together are not one snapshot.
    for (int i = 0; i < 6; ++i) dst[i] = std::atomic_ref<uint64_t>(src[i]).load(std::memory_order_relaxed);
}

// Clears requests, statistics and counters only; the ceiling, the GL objects and the noted wide
// rows stay until dyn_forget.
void gl_dynres_power_on_reset(void) {
    g_gl_dynres = {};
    lock_stats();
    s_dyn_stats = GlDynresStats{};
    unlock_stats();
    g_dyn_ledger = GlHostLedger{};
}

}  // extern "C"
