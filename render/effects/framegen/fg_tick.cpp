/*
 * Drives what is shown between two real frames on the render thread. Each fg_tick call ends the
 * plan, asks to be called again at the due time, or draws one in-between frame through generate,
 * and a plan ends with the held real frame put on screen by fg_present_real. generate points the
 * renderer's surface names at private copies, fills them with a reprojection or the last real
 * picture, replays the captured primitives over that, composes the result and puts the renderer
 * back before it swaps. Plan, pacing and captured slots are shared through g_fg, so planning must
 * have filled them before a tick does anything.
 */
#include "render/effects/framegen/fg_tick.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "render/effects/framegen/fg_capture.h"
#include "render/effects/framegen/fg_fit.h"
#include "render/effects/framegen/fg_pacing.h"
#include "render/effects/framegen/fg_replay.h"
#include "render/effects/framegen/fg_reproject.h"
#include "render/effects/framegen/fg_state.h"
#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_depth.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/draw/gl_stencil.h"
#include "render/gl/draw/gl_surfaces.h"
#include "render/gl/draw/gl_wide.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/present/gl_swap.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "render/gl/thread/rt_ring.h"
#include "render/hd_textures/hd_textures.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/host/env.h"

extern "C" int gl_renderer_fg_drawing(void) { return g_fg.tick.drawing; }

namespace {

// Half a second: how recent the last generated frame must be for fg_tick to lower the ceiling when
// the guest runs ahead.
constexpr uint64_t k_recent_ns = 500000000ull;
// Negative shares read as none.
constexpr EnvReal k_max_unplaced(
    "PSX_FG_MAX_UNPLACED", 0.02, 0.0, std::numeric_limits<double>::infinity(), ENV_DECIMAL | ENV_CLAMP);

bool triangle_op(uint16_t op) { return (op >= 9 && op <= 12) || op == RT_OP_PROJECTED_TRIANGLE; }

// The share of the largest view's area covered by large triangles that no
// source places, drawn after the first sourced one.
double unplaced_share(const FgFrameSlot* pb) {
    // The largest fitted view is the yardstick. Without primitives, views or area there is nothing
    // to compare with, and the share reads 0, which lets generation go on.
    double A = 0.0;
    for (uint32_t v = 0; v < g_fg.fit.result.views && v < uint32_t(k_fg_fit_views); ++v) {
        const float* r = g_fg.fit.result.view[v].rect;
        A = std::fmax(A, double(r[2] - r[0]) * double(r[3] - r[1]));
    }
    if (!pb->prims.count || !g_fg.fit.result.views || A <= 0.0) return 0.0;
    double U = 0.0;
    bool sourced = false;
    for (uint32_t c = 0; c < pb->cmd_count; ++c) {
        FgCapturedHeader ch;
        std::memcpy(&ch, pb->cmds + pb->cmd_offsets[c], sizeof ch);
        if (!triangle_op(ch.opcode) || !pb->remap || c >= uint32_t(pb->remap_cap)) continue;
        const int pi = pb->remap[c];
        if (pi < 0 || uint32_t(pi) >= pb->prims.count) continue;
        const FgPrim& p = pb->prims.items[pi];
        // One non-zero source key is enough to call a triangle sourced. From then on unsourced
        // ones count; those drawn earlier are passed over by the test on `sourced` below.
        if (p.source_key[0] || p.source_key[1] || p.source_key[2]) {
            sourced = true;
            continue;
        }
        if (p.depth[0] >= 1.0f && p.depth[1] >= 1.0f && p.depth[2] >= 1.0f) continue;
        if (!sourced) continue;
        const float w = std::fmax(std::fmax(p.x[0], p.x[1]), p.x[2]) - std::fmin(std::fmin(p.x[0], p.x[1]), p.x[2]);
        const float h = std::fmax(std::fmax(p.y[0], p.y[1]), p.y[2]) - std::fmin(std::fmin(p.y[0], p.y[1]), p.y[2]);
        // Large means wider than 160, taller than 120, or at least 24 both ways: 200 by 10 and 30
        // by 30 count, 100 by 20 does not.
        if (w <= 160.0f && h <= 120.0f && (w < 24.0f || h < 24.0f)) continue;
        // The cross product is twice the signed area, and fabs drops the winding: corners (0,0),
        // (40,0), (0,30) give 1200 and add 600.
        const double cross = double(p.x[1] - p.x[0]) * double(p.y[2] - p.y[0]) -
                             double(p.x[2] - p.x[0]) * double(p.y[1] - p.y[0]);
        U += 0.5 * std::fabs(cross);
    }
    // Overlapping triangles are added separately, so the share can pass 1. For a 320 by 240 view
    // (76800), the default limit of 0.02 is reached at 1536 square pixels.
    return U / A;
}

// The display's rows clipped to 0..512, with r1 exclusive. A display at y = 300 of height 240
// gives 300..512; one at y = -8 gives 0..232.
void rows_of(const FgFrameSlot* s, int* r0, int* r1) {
    *r0 = s->display[1] > 0 ? s->display[1] : 0;
    const int e = s->display[1] + s->display[3];
    *r1 = e < 512 ? e : 512;
}

// Everything of the renderer the generation changes and puts back.
struct Saved {
    int32_t state[k_fg_state_words];
    int pc, pq, pz;
    int depth_need_clear, depth_used, depth_need_reason;
    float depth_last_avg;
    uint64_t depth_tris, depth_clears, depth_clear_reason[5];
    GlRect pack_dirty, stencil_stale, cpu_dirty;
    int stencil_valid, gpu_dirty;
    uint64_t present_dirty[32];
    int wst[4];
    // save_state does not fill these names or w_as. generate stores them just before it swaps in
    // the copies, and restore_state relies on that. The w_ members are set and read only with a
    // wide slot.
    GLuint hr_tex, hr_fbo, hr_rb;
    GLuint w_tex, w_fbo, w_rb;
    int w_as;
};

// More than a snapshot: it also clears the triangle's held depths and a pending depth clear, so
// that the replay starts without them. A wslot of -1 means there is no wide surface to save.
void save_state(Saved* s, int wslot) {
    fg_state_snapshot(s->state);
    s->pc = g_gl_triangle.xy_valid;
    s->pq = g_gl_triangle.q_valid;
    s->pz = g_gl_triangle.z_valid;
    g_gl_triangle.z_valid = 0;
    s->depth_need_clear = g_depth_need_clear;
    // The clear that the real drawing still owes is put back by restore_state, so the replay
    // cannot use it up.
    g_depth_need_clear = 0;
    s->depth_used = g_depth_used;
    s->depth_need_reason = g_depth_need_reason;
    s->depth_last_avg = g_depth_last_avg;
    s->depth_tris = g_depth_tris;
    s->depth_clears = g_depth_clears;
    std::memcpy(s->depth_clear_reason, g_depth_clear_reason, sizeof s->depth_clear_reason);
    s->pack_dirty = g_gl_coherence.pack_dirty;
    s->stencil_stale = g_gl_coherence.stencil_stale;
    s->cpu_dirty = g_gl_coherence.cpu_dirty;
    s->stencil_valid = g_stencil_valid;
    s->gpu_dirty = g_gl_coherence.gpu_dirty;
    std::memcpy(s->present_dirty, g_gl_coherence.present_dirty, sizeof s->present_dirty);
    if (wslot >= 0) {
        s->wst[0] = g_gl_present_surfaces.stale_x0[wslot];
        s->wst[1] = g_gl_present_surfaces.stale_y0[wslot];
        s->wst[2] = g_gl_present_surfaces.stale_x1[wslot];
        s->wst[3] = g_gl_present_surfaces.stale_y1[wslot];
    }
}

// The surface names go back first, because the state applied further down looks up the wide
// framebuffer through its slot.
void restore_state(const Saved& s, int wslot) {
    g_gl_surfaces.target_tex = s.hr_tex;
    g_gl_surfaces.target_fbo = s.hr_fbo;
    g_gl_surfaces.target_depth_stencil = s.hr_rb;
    if (wslot >= 0) {
        g_gl_present_surfaces.wide_tex[wslot] = s.w_tex;
        g_gl_present_surfaces.wide_fbo[wslot] = s.w_fbo;
        g_gl_present_surfaces.wide_rb[wslot] = s.w_rb;
        g_gl_present_surfaces.wide_as[wslot] = s.w_as;
        g_gl_present_surfaces.stale_x0[wslot] = s.wst[0];
        g_gl_present_surfaces.stale_y0[wslot] = s.wst[1];
        g_gl_present_surfaces.stale_x1[wslot] = s.wst[2];
        g_gl_present_surfaces.stale_y1[wslot] = s.wst[3];
    }
    // By now the slot holds the real framebuffer again; applied any earlier, this would bind the
    // generated copy. State word 18 decides whether a wide target is passed at all.
    fg_state_apply(s.state, s.state[18] ? (wslot >= 0 ? g_gl_present_surfaces.wide_fbo[wslot] : g_wide_cur) : 0);
    // These follow fg_state_apply so that the saved flags win over anything it changes in them.
    g_gl_triangle.xy_valid = s.pc;
    g_gl_triangle.q_valid = s.pq;
    g_gl_triangle.z_valid = s.pz;
    g_depth_need_clear = s.depth_need_clear;
    g_depth_used = s.depth_used;
    g_depth_need_reason = s.depth_need_reason;
    g_depth_last_avg = s.depth_last_avg;
    g_depth_tris = s.depth_tris;
    g_depth_clears = s.depth_clears;
    std::memcpy(g_depth_clear_reason, s.depth_clear_reason, sizeof s.depth_clear_reason);
    g_gl_coherence.pack_dirty = s.pack_dirty;
    g_gl_coherence.stencil_stale = s.stencil_stale;
    g_gl_coherence.cpu_dirty = s.cpu_dirty;
    g_stencil_valid = s.stencil_valid;
    g_gl_coherence.gpu_dirty = s.gpu_dirty;
    std::memcpy(g_gl_coherence.present_dirty, s.present_dirty, sizeof s.present_dirty);
    // The setters are handed the values the globals hold at this point, so they must stay behind
    // the restore above.
    gr_set_semi_transparency(g_gl_draw.semi_enabled, g_gl_draw.semi_mode);
    gr_set_mask_bits(g_gl_draw.mask_set, g_gl_draw.mask_check);
    gr_set_draw_area(g_gl_draw.area_x1, g_gl_draw.area_y1, g_gl_draw.area_x2, g_gl_draw.area_y2);
    gr_set_draw_offset(g_gl_prim.offset_x, g_gl_prim.offset_y);
    gr_set_color_modulation(g_gl_prim.modulate_r, g_gl_prim.modulate_g, g_gl_prim.modulate_b, g_gl_prim.modulate_raw);
    // Four 5-bit fields in one word: mask x 3, mask y 1, offset x 2 and offset y 0 pack to 3 + 32
    // + 2048 = 2083.
    gr_set_texture_window(uint32_t(g_gl_draw.tex_window_mask_x) | (uint32_t(g_gl_draw.tex_window_mask_y) << 5) |
                          (uint32_t(g_gl_draw.tex_window_offset_x) << 10) |
                          (uint32_t(g_gl_draw.tex_window_offset_y) << 15));
}

// The last real frame as the start of the in-between one.
void copy_background(const FgFrameSlot* pb, const FgFrameSlot* S, GLuint hr_fbo, GLuint wide_src, int pr0, int sr0,
                     int rows) {
    const int sc = g_gl_scale.target;
    // The last real picture lies at pb's rows while the replay draws at S's rows. With pr0 = 0,
    // sr0 = 256 and a scale of 2, source row 0 lands on row 512.
    fg_blit2(hr_fbo, g_fg.surf.hr_fbo, pb->display[0] * sc, pr0 * sc, S->display[0] * sc, sr0 * sc, pb->display[2] * sc,
             rows * sc);
    if (wide_src)
        fg_blit2(wide_src, g_fg.surf.w_fbo, 0, pr0 * sc, 0, sr0 * sc, g_gl_present_surfaces.wide_w * sc, rows * sc);
}

// Why an in-between frame came out as a real frame again.
void note_repeat() {
    // The first test that matches gives the reason, so one call raises one reason counter along
    // with `repeated`. "Nothing moved" remains when positions were held, the fit was accepted and
    // at least one vertex was placed.
    const FgFitResult& f = g_fg.fit.result;
    FgAtomic<uint64_t>* count = &g_fg_stats.repeat_still;
    const char* why = "nothing moved";
    if (!g_fg.replay.placed) {
        count = &g_fg_stats.repeat_no_room;
        why = "no room for positions";
    } else if (!f.ok) {
        count = &g_fg_stats.repeat_refused;
        why = "refused fit";
    } else if (f.place_camera + f.place_object + f.place_neighbour == 0) {
        count = &g_fg_stats.repeat_few_pairs;
        why = "too few pairs";
    }
    count->fetch_add(1, std::memory_order_relaxed);
    g_fg_stats.repeated.fetch_add(1, std::memory_order_relaxed);
    g_fg_stats.repeat_why.store(why, std::memory_order_relaxed);
}

// Steps of one in-between frame for instant p; true when one was presented.
bool generate(double p) {
    const bool reproject = g_fg.ctl.reproject.load(std::memory_order_relaxed) != 0;
    // Done before the query and the CPU clock start, so that allocating surfaces and building
    // programs is not measured as the cost of this frame. The later call normally finds the
    // surfaces ready.
    if (g_fg.plan.pb >= 0) fg_surfaces_ensure(g_fg.capture.slot[g_fg.plan.pb].wide_present);
    if (reproject) rp_resources();
    if (g_fg.tick.qok < 0) {
        g_fg.tick.qok = (g_glGenQueries && g_glBeginQuery && g_glEndQuery && g_glGetQueryObjectui64v) ? 1 : 0;
        if (g_fg.tick.qok) g_glGenQueries(4, g_fg.tick.q);
    }
    bool timed = false;
    // qh and qt run freely and the low two bits pick the query. With qh = 5 and qt = 2, slots 2, 3
    // and 0 are outstanding and slot 1 is free; with four outstanding the frame goes untimed
    // rather than reuse one.
    if (g_fg.tick.qok == 1 && g_fg.tick.qh - g_fg.tick.qt <= 3) {
        g_glBeginQuery(GL_TIME_ELAPSED, g_fg.tick.q[g_fg.tick.qh & 3]);
        timed = true;
    }
    const uint64_t cpu0 = rt_now_ns();
    if (g_fg.tick.real_p) rth_overlays_from_payload(g_fg.tick.real_p);
    const uint64_t swap0 = g_rthf_swap_ns;

    // From here a failed test clears ok instead of returning, so the query is still ended and the
    // overlays are still dropped at the bottom.
    bool ok = g_fg.plan.pa >= 0 && g_fg.plan.pb >= 0 && g_fg.capture.slot[g_fg.plan.pa].valid && g_fg.capture.slot[g_fg.plan.pb].valid && !g_gl_scale.high_res_window;
    const FgFrameSlot* pb = ok ? &g_fg.capture.slot[g_fg.plan.pb] : nullptr;
    // The wide surfaces may have changed width since the capture; the captured positions would
    // then no longer fit them.
    if (ok && pb->wide_present) ok = g_gl_present_surfaces.wide_w > 0 && g_gl_present_surfaces.wide_w == pb->wide_width;
    if (ok && reproject && g_fg.fit.result.ok && unplaced_share(pb) > fg_max_unplaced()) {
        g_fg_stats.skip_unplaced.fetch_add(1, std::memory_order_relaxed);
        ok = false;
    }
    int wslot = -1;
    if (ok && pb->wide_present) {
        // The wide slot is matched by the display's left edge. A wide frame without a slot gets no
        // in-between frame.
        for (int i = 0; i < k_wide_slots && wslot < 0; ++i)
            if (g_gl_present_surfaces.wide_fbo[i] && g_gl_present_surfaces.wide_base[i] == pb->display[0]) wslot = i;
        ok = wslot >= 0;
    }
    if (ok) {
        // Queued draws and uploads belong to the real surfaces. They must land before the target
        // names change, or they would end up in the generated copy.
        flush_line_batch();
        flush_flat_batch_impl();
        flush_tex_batch_impl();
        flush_cpu_upload();
        hiw_flush_queue();
        pack_flush();
        ok = fg_surfaces_ensure(pb->wide_present) != 0;
    }
    bool presented = false;
    if (ok) {
        // S is the frame whose primitives are redrawn, and t runs from `other` at 0 to S at 1. For
        // p = 0.25 with the older frame as source, t is 0.75: three quarters of the way back from
        // pb to pa.
        const bool older = g_fg.tick.src_older != 0;
        const FgFrameSlot* S = older ? &g_fg.capture.slot[g_fg.plan.pa] : pb;
        const FgFrameSlot* other = older ? pb : &g_fg.capture.slot[g_fg.plan.pa];
        const double t = older ? 1.0 - p : p;
        int pr0, pr1, sr0, sr1;
        rows_of(pb, &pr0, &pr1);
        rows_of(S, &sr0, &sr1);
        // The background is copied one to one, so left edge, width and row count must agree. The
        // top row may differ.
        if (S->display[0] == pb->display[0] && sr1 - sr0 == pr1 - pr0 && S->display[2] == pb->display[2]) {
            Saved sv;
            save_state(&sv, wslot);
            const bool wide = wslot >= 0;
            // Taken before the names are swapped: the background copy and the edge strips still
            // read the real pictures through these.
            const GLuint real_hr = g_gl_surfaces.target_fbo, real_w = wide ? g_gl_present_surfaces.wide_fbo[wslot] : 0;
            // Reprojection needs the newer frame as source, an accepted fit and a last-scene copy
            // of pb. The background copy is then put off and made only if fg_reproject fails.
            const bool attempt = reproject && !older && g_fg.fit.result.ok && (g_fg.tick.rp_ls_li[0] == g_fg.plan.pb || g_fg.tick.rp_ls_li[1] == g_fg.plan.pb);
            if (!attempt) copy_background(pb, S, real_hr, real_w, pr0, sr0, pr1 - pr0);
            sv.hr_tex = g_gl_surfaces.target_tex;
            sv.hr_fbo = g_gl_surfaces.target_fbo;
            sv.hr_rb = g_gl_surfaces.target_depth_stencil;
            // The replay uses the ordinary drawing path, so replacing the target names is what
            // keeps it off the real surfaces.
            g_gl_surfaces.target_tex = g_fg.surf.hr_tex;
            g_gl_surfaces.target_fbo = g_fg.surf.hr_fbo;
            g_gl_surfaces.target_depth_stencil = g_fg.surf.hr_rb;
            if (wide) {
                sv.w_tex = g_gl_present_surfaces.wide_tex[wslot];
                sv.w_fbo = g_gl_present_surfaces.wide_fbo[wslot];
                sv.w_rb = g_gl_present_surfaces.wide_rb[wslot];
                sv.w_as = g_gl_present_surfaces.wide_as[wslot];
                g_gl_present_surfaces.wide_tex[wslot] = g_fg.surf.w_tex;
                g_gl_present_surfaces.wide_fbo[wslot] = g_fg.surf.w_fbo;
                g_gl_present_surfaces.wide_rb[wslot] = g_fg.surf.w_rb;
                g_gl_present_surfaces.wide_as[wslot] = g_gl_scale.target;
            }
            // fg_blit2 copies colour alone, so the copy's stencil does not match its picture and
            // the whole display is marked stale. The rectangle's ends are inclusive, hence the -1.
            g_stencil_valid = 0;
            rect_add(&g_gl_coherence.stencil_stale, S->display[0], sr0, S->display[0] + S->display[2] - 1, sr1 - 1);
            if (wide) wst_add(wslot, 0, sr0, g_gl_present_surfaces.wide_w - 1, sr1 - 1);
            g_fg.tick.drawing = 1;
            bool reprojected = false;
            if (attempt) {
                flush_line_batch();
                flush_flat_batch_impl();
                flush_tex_batch_impl();
                // A wide surface is filled from x = 0 with the frame's wide offset; the plain one
                // is filled at the display's own x with no offset.
                reprojected =
                    wide ? fg_reproject(S, &g_fg.capture.slot[g_fg.plan.pa], t, g_fg.surf.w_fbo, 0, sr0,
                                        g_gl_present_surfaces.wide_w, sr1 - sr0, float(S->wide_offset),
                                        g_gl_scale.target) != 0
                         : fg_reproject(S, &g_fg.capture.slot[g_fg.plan.pa], t, g_fg.surf.hr_fbo, S->display[0], sr0,
                                        S->display[2], sr1 - sr0, 0.0f, g_gl_scale.target) != 0;
                if (reprojected)
                    g_fg.replay.movers_only = 1;
                else
                    copy_background(pb, S, real_hr, real_w, pr0, sr0, pr1 - pr0);
            }
            gpu_hd_textures_suppress_dumps(1);
            fg_replay(other, S, t, wide ? g_fg.surf.w_fbo : 0);
            gpu_hd_textures_suppress_dumps(0);
            // Cleared at once, so that a later replay without a reprojection draws the whole scene
            // again.
            g_fg.replay.movers_only = 0;
            // The replay's queued batches must be in the copy before the strips are blitted over
            // it and the composition reads it.
            flush_line_batch();
            flush_flat_batch_impl();
            flush_tex_batch_impl();
            fg_edge_strips(S, wide, wide ? real_w : real_hr, wide ? g_fg.surf.w_fbo : g_fg.surf.hr_fbo, sr0, sr1, pr0);
            // The same picture as a real frame is no in-between: not shown, counted with its reason.
            const bool made = reprojected || fg_replay_moved(S);
            if (made) {
                g_fg.replay.reprojected_now = reprojected ? 1 : 0;
                fg_compose(S, wide ? g_fg.surf.w_fbo : 0, wide ? g_fg.surf.w_tex : 0, S->smooth, S->force_4_3);
                g_fg.replay.reprojected_now = 0;
            } else {
                note_repeat();
            }
            g_fg.tick.drawing = 0;
            // The real surfaces and state are back before the swap further down, and also when the
            // picture was a repeat.
            restore_state(sv, wslot);
            presented = made;
        }
    }
    // The query ends ahead of this frame's swap. Swap time that passed since cpu0 is taken off the
    // CPU figure: 6 ms elapsed with 2 ms of swapping is stored as 4 ms.
    if (timed) {
        g_glEndQuery(GL_TIME_ELAPSED);
        const uint64_t cpu = (rt_now_ns() - cpu0) - (g_rthf_swap_ns - swap0);
        g_fg.tick.q_cpu[g_fg.tick.qh & 3] = cpu;
        ++g_fg.tick.qh;
    }
    if (presented) {
        g_fg.swap.presenting = 1;
        gl_swap_with_osd();
        g_fg.swap.presenting = 0;
    }
    // The overlays came from the held record's payload and are dropped whether or not a frame was
    // shown.
    g_rt_exec.overlays = {};
    if (presented) {
        g_fg_stats.generated.fetch_add(1, std::memory_order_relaxed);
        g_fg.plan.last_gen_ns = rt_now_ns();
    }
    return presented;
}

// A copy made again at `scale`; its scale stays 0 when that fails.
bool remake(int (*alloc)(int, GLuint*, GLuint*, GLuint*), int scale, GLuint* tex, GLuint* rb, GLuint* fbo,
            int* have) {
    // The old objects go first. After a failure the recorded scale is 0, so fg_surfaces_ensure
    // tries again on its next call.
    if (*fbo) g_glDeleteFramebuffers(1, fbo);
    if (*tex) g_glDeleteTextures(1, tex);
    if (*rb) g_glDeleteRenderbuffers(1, rb);
    *fbo = *tex = *rb = 0;
    *have = 0;
    if (!alloc(scale, tex, rb, fbo)) return false;
    *have = scale;
    fg_surface_warm(*fbo);
    return true;
}

}  // namespace

double fg_max_unplaced(void) { return k_max_unplaced.get(); }

// Geometry that moved inward leaves the last real frame's pixels at a view's
// edges, not stale ones.
void fg_edge_strips(const FgFrameSlot* S, int wide, GLuint real_src, GLuint dst, int sr0, int sr1, int pr0) {
    // View rectangles are relative to the display: o and dy move them to surface columns and rows.
    // shift_x is needed because the plain surface holds the display at its own x, while the wide
    // one starts at 0.
    const int o = wide ? S->wide_offset : 0, W = wide ? g_gl_present_surfaces.wide_w : S->display[2],
              dy = S->display[1];
    const int sc = g_gl_scale.target, shift_x = wide ? 0 : S->display[0];
    for (uint32_t v = 0; v < g_fg.fit.result.views && v < uint32_t(k_fg_fit_views); ++v) {
        const float* r = g_fg.fit.result.view[v].rect;
        // Rounded outwards with an exclusive end: a view from 10.2 to 50.5 covers columns 10 to
        // 51, so c0 is 10 and c1 is 52. Clamping keeps the strips inside the picture.
        const int c0 = std::max(int(std::floor(r[0])) + o, 0);
        const int c1 = std::min(int(std::ceil(r[2])) + o + 1, W);
        const int y0 = std::max(int(r[1]) + dy, sr0), y1 = std::min(int(r[3]) + dy + 1, sr1);
        if (c1 <= c0 || y1 <= y0) continue;
        const float* m = &g_fg.replay.margin[4 * v];
        for (int e = 0; e < 4; ++e) {
            // Edges run left, top, right, bottom. Written this way the test also skips a NaN
            // margin.
            if (!(m[e] > 0.0f)) continue;
            // One pixel more than the rounded margin: 2.3 gives 4.
            const int thick = int(std::ceil(m[e])) + 1;
            int x = c0, y = y0, w = c1 - c0, h = y1 - y0;
            if (e == 0) w = std::min(thick, w);
            // x must be worked out while w is still the full width. With c1 = 300, w = 280 and a
            // thickness of 4, the strip starts at 296 and is 4 wide.
            if (e == 2) x = c1 - std::min(thick, w), w = std::min(thick, w);
            if (e == 1) h = std::min(thick, h);
            if (e == 3) y = y1 - std::min(thick, h), h = std::min(thick, h);
            // The source rows are moved by pr0 - sr0, since the real picture sits at pb's rows and
            // the copy at those of S.
            fg_blit2(real_src, dst, (x + shift_x) * sc, (y + pr0 - sr0) * sc, (x + shift_x) * sc, y * sc, w * sc,
                     h * sc);
        }
    }
}

// A colour copy without scaling; an empty size does nothing. The scissor test would clip the blit,
// so it is turned off. It stays off and both framebuffer bindings end at 0, so callers must bind
// again.
void fg_blit2(GLuint src_fbo, GLuint dst_fbo, int sx, int sy, int dx, int dy, int w, int h) {
    if (w <= 0 || h <= 0) return;
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, src_fbo);
    g_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst_fbo);
    g_glDisable(GL_SCISSOR_TEST);
    g_glBlitFramebuffer(sx, sy, sx + w, sy + h, dx, dy, dx + w, dy + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    g_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

void fg_surface_warm(GLuint fbo) {
    g_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g_glDisable(GL_SCISSOR_TEST);
    g_glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // A stencil clear obeys the write mask, so all eight bits are opened first.
    g_glStencilMask(0xFF);
    g_glClearStencil(0);
    g_glClearDepth(1.0);
    g_glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g_glFlush();
    FgCostEstimator* e = fg_cost_ready();
    e->cap_outliers = g_fg.ctl.reproject.load(std::memory_order_relaxed) ? 1 : 0;
    // Raised to at least 2 and not lowered: 0 becomes 2, while 5 stays 5.
    if (e->cold_remaining < 2) e->cold_remaining = 2;
}

// Returns 0 when a needed copy could not be made. Copies that already match the scale, and for the
// wide one the width, are kept, so calling it twice per frame costs little.
int fg_surfaces_ensure(int wide) {
    const int sc = g_gl_scale.target;
    if ((g_fg.surf.hr_S != sc || !g_fg.surf.hr_fbo) &&
        !remake(hr_alloc_surface, sc, &g_fg.surf.hr_tex, &g_fg.surf.hr_rb, &g_fg.surf.hr_fbo, &g_fg.surf.hr_S))
        return 0;
    if (wide && (g_fg.surf.w_S != sc || g_fg.surf.w_w != g_gl_present_surfaces.wide_w || !g_fg.surf.w_fbo)) {
        if (!remake(wide_alloc_surface, sc, &g_fg.surf.w_tex, &g_fg.surf.w_rb, &g_fg.surf.w_fbo, &g_fg.surf.w_S)) return 0;
        // Recorded after success, since remake tracks the scale but not the width.
        g_fg.surf.w_w = g_gl_present_surfaces.wide_w;
    }
    return 1;
}

void fg_present_real(void) {
    // Cleared before the test on real_kept, so the plan ends even when no real frame is held.
    g_fg.plan.pending = 0;
    if (!g_fg.swap.real_kept) return;
    g_fg.swap.real_kept = 0;
    int W = 0, H = 0;
    gl_window_size(&W, &H);
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, g_fg.real.fbo);
    g_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    g_glDisable(GL_SCISSOR_TEST);
    int w = W, h = H;
    // After a resize the held picture is not scaled: it keeps its size from the lower left corner,
    // and the clear blackens what it does not cover.
    if (W != g_fg.real.w || H != g_fg.real.h) {
        g_glViewport(0, 0, W, H);
        g_glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        g_glClear(GL_COLOR_BUFFER_BIT);
        w = g_fg.real.w;
        h = g_fg.real.h;
    }
    g_glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl_swap_now();
    g_fg_stats.real_presents.fetch_add(1, std::memory_order_relaxed);
    g_fg.tick.due = fg_next_due(g_fg.tick.due, rt_now_ns(), g_fg.tick.step_ns);
}

// Returns the time of the next step, or 0 once the plan is over.
uint64_t fg_tick(void*, uint64_t now) {
    if (!g_fg.plan.pending) return 0;
    const uint64_t bp = rt_backpressure_events();
    const int64_t ahead = rt_frames_ahead();
    // Generation goes on while the guest is not ahead and no back-pressure event has come in since
    // the last look; the force switch overrides both. This is tested before the due time, so a
    // plan can end while it is waiting.
    const bool clear = g_fg.ctl.force.load(std::memory_order_relaxed) || (ahead <= 0 && bp == g_fg.tick.bp_seen);
    if (!clear) {
        // The ceiling is tripped for the current n when the guest is two or more frames ahead
        // without new back-pressure and a generated frame was shown within k_recent_ns. A
        // last_gen_ns of 0 means none has been shown yet.
        if (bp == g_fg.tick.bp_seen && ahead >= 2 && g_fg.plan.last_gen_ns && rt_now_ns() - g_fg.plan.last_gen_ns < k_recent_ns) {
            g_fg_stats.trip_behind.fetch_add(1, std::memory_order_relaxed);
            fg_ceiling_trip(fg_ceiling_ready(), g_fg.plan.n, double(rt_now_ns()) * 1e-9);
        }
        // With k at most n, in-between frames were still owed and count as flushed. Past n just
        // the real frame was left, so nothing was lost. Both branches take over bp, or the same
        // event would end the next plan too.
        if (g_fg.plan.k <= g_fg.plan.n) {
            (bp == g_fg.tick.bp_seen ? g_fg_stats.end_ahead : g_fg_stats.end_bp).fetch_add(1, std::memory_order_relaxed);
            g_fg.tick.bp_seen = bp;
            g_fg_stats.flushed.fetch_add(1, std::memory_order_relaxed);
        } else {
            g_fg.tick.bp_seen = bp;
        }
        fg_present_real();
        return 0;
    }
    if (now < g_fg.tick.due) return g_fg.tick.due;
    // With n = 2, ticks at k = 1 and 2 draw, and the one at k = 3 shows the real frame.
    if (g_fg.plan.k > g_fg.plan.n) {
        fg_present_real();
        return 0;
    }
    // The instant comes from the time since t0, not from k, so a late tick draws the moment it has
    // really reached. A phase of 0 ends the plan early.
    const double p = fg_clock_phase(now - g_fg.tick.t0, g_fg.tick.step_ns, g_fg.tick.flip_ns);
    if (p == 0.0) {
        g_fg_stats.flushed.fetch_add(1, std::memory_order_relaxed);
        g_fg_stats.end_phase.fetch_add(1, std::memory_order_relaxed);
        fg_present_real();
        return 0;
    }
    // The running measurement is paused so that drawing the in-between frame is not counted in it.
    rth_measure_pause();
    generate(p);
    rth_measure_resume();
    // generate's result is not looked at: a skipped or repeated frame uses up its step as well,
    // which keeps the schedule.
    ++g_fg.plan.k;
    g_fg.tick.due = fg_next_due(g_fg.tick.due, now, g_fg.tick.step_ns);
    return g_fg.tick.due;
}

// The payload copy must be freed before the record is overwritten, or its pointer is lost. The
// assignment brings back the defaults, so qok and both rp_ls_li entries become -1; a 0 in rp_ls_li
// would claim slot 0.
void fg_tick_power_on_reset(void) {
    std::free(g_fg.tick.real_p);
    g_fg.tick = {};
}

