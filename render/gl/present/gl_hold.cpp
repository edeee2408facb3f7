// Present hold, blank and invalidation.
#include "render/gl/present/gl_hold.h"

#include <algorithm>

#include "render/gl/draw/gl_coherence.h"
#include "runtime/diag/hooks.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_interp.h"
#include "render/gl/present/gl_present.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/present/gl_swap.h"

// Keeps one copy of the last picture in a texture so that it can be shown again without a new
// frame. A capture sizes the texture, blits into it and records in g_hold_kind whether it holds
// the finished window or an unfitted source picture; gl_renderer_present_hold_last picks its
// drawing path from that. The window is read from its back buffer, so capturing it has to come
// after the drawing and before the swap.
GLuint g_hold_tex = 0, g_hold_fbo = 0;
int g_hold_tw = 0, g_hold_th = 0;
int g_hold_kind = k_hold_none;
int g_hold_force_4_3 = 0, g_hold_linear = 0;

namespace {
void swap_held() {
    latency_ring_mark(LATENCY_SWAP_BEGIN);
    gl_swap_with_osd();
    latency_ring_mark(LATENCY_SWAP_END);
    ++g_gl_present.probe_swaps;
}

}  // namespace

// A resize respecifies the storage under the same texture name, so the framebuffer attachment made
// on first use stays valid. The old pixels are lost, and both captures therefore blit right after
// this call.
void hold_ensure_tex(int w, int h) {
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (!g_hold_tex) {
        g_hold_tex = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
        g_hold_tw = w;
        g_hold_th = h;
        g_glGenFramebuffers(1, &g_hold_fbo);
        g_glBindFramebuffer(GL_FRAMEBUFFER, g_hold_fbo);
        g_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g_hold_tex, 0);
        g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return;
    }
    if (w == g_hold_tw && h == g_hold_th) return;
    g_glBindTexture(GL_TEXTURE_2D, g_hold_tex);
    g_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g_glBindTexture(GL_TEXTURE_2D, 0);
    g_hold_tw = w;
    g_hold_th = h;
}

void hold_capture_drawable(void) {
    if (!g_gl_context.handle || !g_gl_window.window) return;
    int W = 0, H = 0;
    gl_window_size(&W, &H);
    if (W <= 0 || H <= 0) return;
    hold_ensure_tex(W, H);
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    g_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_hold_fbo);
    // Blits obey the scissor box, so a leftover one would cut the copy.
    g_glDisable(GL_SCISSOR_TEST);
    g_glBlitFramebuffer(0, 0, W, H, 0, 0, W, H, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl_state_settle();
    g_hold_kind = k_hold_window;
    g_hold_force_4_3 = g_hold_linear = 0;
}

void hold_capture_native_fbo(GLuint fbo, int sx, int sy, int sw, int sh, int force_4_3, int linear) {
    if (sw <= 0 || sh <= 0 || !fbo || !g_gl_context.handle) return;
    const int g = std::max(g_gl_scale.output, 1);
    int tw = sw * g, th = sh * g;
    if (g_gl_scale.high_res_window) {
        int W = 0, H = 0;
        gl_window_size(&W, &H);
        if (W > 0 && H > 0) {
            const GlFitRect r = gl_fit_window(W, H, force_4_3);
            // Shrinks only when the fitted window has fewer pixels: 320x240 at scale 4 is
            // 1280x960, so a 960x720 fit replaces it and a 1920x1440 fit does not.
            if (int64_t(r.w) * r.h < int64_t(tw) * th) {
                tw = r.w;
                th = r.h;
            }
        }
    }
    hold_ensure_tex(tw, th);
    const bool resized = tw != sw * g || th != sh * g;
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    g_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_hold_fbo);
    g_glDisable(GL_SCISSOR_TEST);
    g_glBlitFramebuffer(g * sx, g * sy, g * (sx + sw), g * (sy + sh), 0, 0, g_hold_tw, g_hold_th, GL_COLOR_BUFFER_BIT,
                        linear && resized ? GL_LINEAR : GL_NEAREST);
    gl_state_settle();
    g_hold_kind = k_hold_native;
    g_hold_force_4_3 = force_4_3;
    g_hold_linear = linear;
}

// 640x480 in a 1920x1080 window gives a = 691200 and b = 921600, so the width becomes 691200 / 480
// = 1440 at x = 240. In a 600x800 window the height becomes 450 at y = 175. The products are
// 64-bit so that they cannot overflow, and the computed side is at least 1.
GlFitRect hold_fit_window_copy(int tw, int th, int W, int H) {
    const int64_t a = int64_t(H) * tw, b = int64_t(W) * th;
    if (tw <= 0 || th <= 0 || a == b) return {0, 0, W, H};
    if (a < b) {
        const int w = int(std::max<int64_t>(1, a / th));
        return {(W - w) / 2, 0, w, H};
    }
    const int h = int(std::max<int64_t>(1, b / tw));
    return {0, (H - h) / 2, W, h};
}

extern "C" int gl_renderer_present_hold_last(void) {
    gl_rth_acquire("present_hold_last");
    if (!g_gl_context.handle || !g_gl_window.window || g_hold_kind == k_hold_none || !g_hold_tex) return 0;
    int W = 0, H = 0;
    gl_window_size(&W, &H);
    if (W <= 0 || H <= 0) return 0;
    gl_clear_window_black(W, H);
    if (g_hold_kind == k_hold_window) {
        const GlFitRect r = hold_fit_window_copy(g_hold_tw, g_hold_th, W, H);
        present_target_quad(g_hold_tex, float(g_hold_tw), float(g_hold_th), 0, 0, float(g_hold_tw), float(g_hold_th),
                            0, r.x, r.y, r.w, r.h, 0, 0, 1);
    } else {
        const GlFitRect r = gl_fit_window(W, H, g_hold_force_4_3);
        present_quad(g_hold_tex, float(g_hold_tw), float(g_hold_th), 0, 0, float(g_hold_tw), float(g_hold_th),
                     g_hold_linear, r.x, r.y, r.w, r.h, 1, 1, 1, true);
        // The back buffer now holds the fitted picture, which replaces the source picture as the
        // held one before the swap; later repeats take the window branch.
        hold_capture_drawable();
    }
    gpu_timeline_note(GPU_TL_PRESENT, GPU_TL_FROM_HOLD, 0);
    swap_held();
    return 1;
}

extern "C" void gl_renderer_present_blank(void) {
    gl_rth_acquire("present_blank");
    if (!g_gl_context.handle) return;
    interp_reset();
    int W = 0, H = 0;
    gl_window_size(&W, &H);
    gl_clear_window_black(W, H);
    pres_record(k_path_blank, 0, 0, 0, 0, 0, 0, W, H);
    // Holding the black window makes a later repeat show black rather than the picture before the
    // blank.
    hold_capture_drawable();
    swap_held();
    if (g_force_present_remaining > 0) --g_force_present_remaining;
    g_gl_present.last_path = k_path_blank;
}

extern "C" void gl_renderer_invalidate_present(void) {
    gl_rth_acquire("invalidate_present");
    g_gl_stereo.valid = 0;
    g_gl_stereo.pairs[0] = g_gl_stereo.pairs[1] = {};
    for (uint64_t& w : g_gl_coherence.present_dirty) w = ~0ull;
    g_gl_present.last_path = k_path_forgotten;
    g_force_present_remaining = 8;
    // Only the kind is cleared. The texture stays for the next capture, and repeats return 0 until
    // then.
    g_hold_kind = k_hold_none;
    interp_reset();
}

extern "C" void gl_renderer_sync_cpu(void) {
    gl_rth_acquire("sync_cpu");
    ensure_cpu();
}

// The names are dropped, not deleted, so this belongs after the loss of their context. A zero
// g_hold_tex makes hold_ensure_tex build both objects again.
void gl_hold_forget(void) {
    g_hold_tex = g_hold_fbo = 0;
    g_hold_tw = g_hold_th = 0;
    g_hold_kind = k_hold_none;
}

extern "C" void gl_hold_power_on_reset(void) {
    g_hold_kind = k_hold_none;
    g_hold_force_4_3 = g_hold_linear = 0;
}
