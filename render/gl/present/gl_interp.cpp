// Temporal blending: configuration, capture of each guest picture, the
// in-between presents of one guest interval and the blended draw.
#include "render/gl/present/gl_interp.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/gl/draw/gl_batch.h"
#include "render/gl/gl_diag.h"
#include "render/gl/gl_host.h"
#include "render/gl/gl_state.h"
#include "render/gl/pass/pass_gen.h"
#include "render/gl/present/gl_postfx_notes.h"
#include "render/gl/present/gl_present.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/present/gl_swap.h"
#include "render/gl/present/interp_diag.h"
#include "render/gl/scale/gl_dynres.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "render/gl/thread/rt_ring.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/diag/hooks.h"
#include "runtime/host/env.h"
#include "runtime/host/host_profile.h"

// Presents guest pictures at the target rate by filling each guest interval with several presents.
// interp_capture_laid_out copies a picture into one of two textures and rotates newest and
// previous; interp_present_source_interval then walks the schedule, waits for each deadline and
// shows either a generated frame or the mix drawn by interp_present_pair. Capture has to come
// first, since the mix returns 0 while frames_held is 0. Both halves share g_gl_interp, and
// interp_reset empties its history when the rates, the picture source, suspension or the XR state
// change.
GlInterpState g_gl_interp;
GlInterpStats g_gl_interp_stats;

namespace {

struct InterpClock {
    uint64_t (*counter)(void);
    uint64_t (*frequency)(void);
    void (*sleep_micros)(uint32_t);
};
// Deadlines and costs here are counted in this counter's ticks, so a counter and its frequency
// have to be replaced as a matching pair.
InterpClock s_clock = {host_gl_perf_counter, host_gl_perf_frequency, psx_host_sleep_micros};

void add_ledger(uint64_t& field, uint64_t v) {
    std::atomic_ref<uint64_t>(field).fetch_add(v, std::memory_order_relaxed);
}

// An XR session takes the picture elsewhere; a change of it starts afresh.
bool xr_gated() {
    const int xr = psx_openxr_session_active() ? 1 : 0;
    if (xr != g_gl_interp.xr_gated) {
        g_gl_interp.xr_gated = xr;
        interp_reset();
    }
    return xr != 0;
}

const char* mode_text() {
    if (g_gl_interp.hold) return "hold, in-between frames from render passes";
    return g_gl_interp.blend_mode ? "change-adaptive blend" : "linear blend";
}

// Sleeps to 200-300 microseconds before the deadline, spins the rest.
void wait_until(uint64_t deadline) {
    if (!deadline) return;
    const uint64_t freq = s_clock.frequency();
    const uint64_t t0 = s_clock.counter();
    uint64_t now = t0;
    while (now < deadline) {
        // With a 10 MHz counter, 50000 ticks left are 5000 microseconds, so the thread sleeps 4800
        // and looks again; from 300 down it only polls. The 200 held back absorb a sleep that
        // overruns. A zero frequency gives 0 here, which polls all the way instead of dividing by
        // zero.
        const uint64_t left_us = freq ? (deadline - now) * 1000000ull / freq : 0;
        if (left_us > 300)
            s_clock.sleep_micros(uint32_t(left_us - 200 > 0xFFFFFFFFull ? 0xFFFFFFFFull : left_us - 200));
        now = s_clock.counter();
    }
    const uint64_t waited = now - t0;
    g_gl_interp.idle_ticks += waited;
    if (g_gl_dynres.on) add_ledger(g_dyn_ledger.pace_wait_ticks, waited);
}

// Respecifying the storage discards the pixels, so the caller sets frames_held to 0 first. No
// filter is chosen here because interp_present_pair sets it before each draw.
void alloc_capture_textures(int w, int h) {
    for (GLuint t : g_gl_surfaces.interp_frames) {
        if (!t) continue;
        g_glBindTexture(GL_TEXTURE_2D, t);
        g_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    g_glBindTexture(GL_TEXTURE_2D, 0);
}

// The source rectangle (texels) into the capture texture at (dx, dy).
void copy_capture(GLuint fbo, GLuint tex, int x, int y, int sw, int sh, int linear, int dx = 0, int dy = 0) {
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    // A texture copy cannot scale, so it serves equal sizes and laid-out captures, which keep the
    // source resolution and use dx and dy. Other sizes go through the blit, which fills the whole
    // capture from its corner and ignores dx and dy.
    if (g_gl_interp.ext_w > 0.0f || (sw == g_gl_interp.capture_w && sh == g_gl_interp.capture_h)) {
        g_glBindTexture(GL_TEXTURE_2D, tex);
        g_glCopyTexSubImage2D(GL_TEXTURE_2D, 0, dx, dy, x, y, sw, sh);
        g_glBindTexture(GL_TEXTURE_2D, 0);
    } else {
        if (!g_gl_surfaces.interp_fbo) g_glGenFramebuffers(1, &g_gl_surfaces.interp_fbo);
        g_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_gl_surfaces.interp_fbo);
        g_glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
        g_glBlitFramebuffer(x, y, x + sw, y + sh, 0, 0, g_gl_interp.capture_w, g_gl_interp.capture_h,
                            GL_COLOR_BUFFER_BIT, linear ? GL_LINEAR : GL_NEAREST);
    }
    gl_state_settle();
}

void cadence_line() {
    const uint64_t now = s_clock.counter(), freq = s_clock.frequency();
    // The first call only sets the baseline, since a rate needs two readings.
    if (!g_gl_interp.diag_last_ticks) {
        g_gl_interp.diag_last_ticks = now;
        g_gl_interp.diag_last_captures = g_gl_interp_stats.captures;
        g_gl_interp.diag_last_swaps = g_gl_interp_stats.swaps;
        return;
    }
    if (!freq || now - g_gl_interp.diag_last_ticks < 5 * freq) return;
    // 150 captures and 300 swaps over 5 seconds print 30.00 and 60.00. The baseline then moves to
    // now, so each line covers its own span.
    const double sec = double(now - g_gl_interp.diag_last_ticks) / double(freq);
    std::printf("kelvane: GL temporal-blend cadence: %.2f captures/s, %.2f presents/s (single context)\n",
                double(g_gl_interp_stats.captures - g_gl_interp.diag_last_captures) / sec,
                double(g_gl_interp_stats.swaps - g_gl_interp.diag_last_swaps) / sec);
    std::fflush(stdout);
    g_gl_interp.diag_last_ticks = now;
    g_gl_interp.diag_last_captures = g_gl_interp_stats.captures;
    g_gl_interp.diag_last_swaps = g_gl_interp_stats.swaps;
}

bool diag_switch() {
    // Read at every configuration, unlike the cached switches.
    return env_flag("PSX_GL_INTERP_DIAG", ENV_NONZERO | ENV_FRESH, 0) != 0;
}

}  // namespace

// Drops the history but keeps the configuration and the textures. With capture_w at 0 the next
// capture's key is sure to differ, so that capture reallocates the storage and starts again at
// texture 0. The generated frames are cleared along with it so that they do not outlive the
// history.
extern "C" void interp_reset(void) {
    g_gl_interp.frames_held = 0;
    g_gl_interp.capture_w = g_gl_interp.capture_h = g_gl_interp.source_w = g_gl_interp.source_h = 0;
    g_gl_interp.capture_path = -1;
    frame_interpolation_schedule_reset(&g_gl_interp.schedule);
    frame_flip_tracker_reset(&g_gl_interp.flips);
    g_gl_interp.origin_x = g_gl_interp.origin_y = -1;
    g_gl_interp.phase_lo = 0.0;
    g_gl_interp.phase_hi = 1.0;
    pass_gen_clear_slots();
}

extern "C" int gl_renderer_set_interpolation(int enabled, double host_hz, double target_hz, double source_hz,
                                             int mode) {
    gl_rth_acquire("set_interpolation");
    // With target_hz at 0 the host rate is the target, and a target below the source rate is
    // raised to it: source 60 with target 30 gives 60.
    double target = target_hz > 0.0 ? target_hz : host_hz;
    if (source_hz > target) target = source_hz;
    const bool valid = enabled != 0 && source_hz >= 1.0 && source_hz <= 1000.0 && source_hz <= target &&
                       target <= 1000.0;
    const double new_target = valid ? target : 0.0, new_source = valid ? source_hz : 0.0;
    // Applying the same rates again keeps the captures, so the picture does not restart. A new
    // mode alone does not reset either.
    if (int(valid) != g_gl_interp.enabled || new_source != g_gl_interp.source_hz || new_target != g_gl_interp.target_hz)
        interp_reset();
    g_gl_interp.diag = diag_switch() ? 1 : 0;
    g_gl_interp.enabled = valid ? 1 : 0;
    g_gl_interp.host_hz = host_hz;
    g_gl_interp.target_hz = new_target;
    g_gl_interp.source_hz = new_source;
    g_gl_interp.blend_mode = mode == INTERP_MODE_ADAPTIVE ? 1 : 0;
    g_gl_interp.hold = mode == INTERP_MODE_HOLD ? 1 : 0;
    char line[256];
    int n;
    if (!valid)
        n = std::snprintf(line, sizeof line, "kelvane: GL temporal frame blending disabled (host %.1f Hz)\n", host_hz);
    else
        n = std::snprintf(line, sizeof line,
                          "kelvane: GL temporal frame blending enabled: %.1f presents/s from %.3f guest frames/s on "
                          "the render thread (%s; no motion vectors)\n",
                          new_target, new_source, mode_text());
    std::fputs(line, stdout);
    std::fflush(stdout);
    return n;
}

extern "C" int gl_renderer_set_interpolation_blend(int mode) {
    gl_rth_acquire("set_interpolation_blend");
    g_gl_interp.blend_mode = mode == INTERP_MODE_ADAPTIVE ? 1 : 0;
    g_gl_interp.hold = mode == INTERP_MODE_HOLD ? 1 : 0;
    return g_gl_interp.hold;
}

extern "C" void gl_renderer_set_interpolation_suspended(int flag) {
    const int v = flag ? 1 : 0;
    if (rth_record_mode()) {
        // The recorded path returns before touching g_gl_interp. When rt_cmd_begin returns null,
        // the call takes the direct route below, so the flag is not lost.
        if (uint8_t* p = rt_cmd_begin(RT_OP_INTERPOLATION_SUSPENDED, 0, 4)) {
            const uint32_t w = uint32_t(v);
            std::memcpy(p, &w, 4);
            rt_cmd_commit();
            return;
        }
        gl_rth_acquire("set_interpolation_suspended");
    }
    if (v == g_gl_interp.suspended) return;
    g_gl_interp.suspended = v;
    interp_reset();
}

extern "C" void gl_renderer_set_interpolation_source(int source) {
    gl_rth_acquire("set_interpolation_source");
    const int v = source == 1 ? 1 : 0;
    // The flip tracker and the stored origin describe the old source, so a switch starts over.
    if (v != g_gl_interp.follow_flips) {
        g_gl_interp.follow_flips = v;
        interp_reset();
    }
    if (v && g_gl_interp.enabled) {
        std::fputs("kelvane: GL temporal blending follows guest frame flips (flip-aware source)\n", stdout);
        std::fflush(stdout);
    }
}

extern "C" int gl_renderer_interpolation_enabled(void) { return g_gl_interp.enabled; }

extern "C" int gl_renderer_interpolation_owns_cadence(void) {
    // Called ahead of the condition so that a change of the XR session is noticed even while
    // blending is off.
    const bool xr = xr_gated();
    return g_gl_context.handle && g_gl_interp.enabled && !xr && !g_gl_interp.suspended ? 1 : 0;
}

// Reads the host clock directly, so an installed test clock does not change it, unlike
// gl_interp_frequency.
extern "C" uint64_t gl_renderer_perf_frequency(void) { return host_gl_perf_frequency(); }
extern "C" uint64_t gl_interp_counter(void) { return s_clock.counter(); }
extern "C" uint64_t gl_interp_frequency(void) { return s_clock.frequency(); }

extern "C" void gl_renderer_interpolation_diag(uint32_t* enabled, uint32_t* suspended, int32_t* history,
                                               double* host_hz, double* target_hz, uint64_t* swaps) {
    gl_rth_acquire("interpolation_diag");
    if (enabled) *enabled = uint32_t(g_gl_interp.enabled);
    if (suspended) *suspended = uint32_t(g_gl_interp.suspended);
    if (history) *history = g_gl_interp.frames_held;
    if (host_hz) *host_hz = g_gl_interp.host_hz;
    if (target_hz) *target_hz = g_gl_interp.target_hz;
    if (swaps) *swaps = g_gl_interp_stats.swaps;
}

extern "C" void gl_renderer_interpolation_source_diag(int32_t* flip_source, int32_t* flip_period, uint64_t* captures,
                                                      uint64_t* duplicates) {
    gl_rth_acquire("interpolation_source_diag");
    if (flip_source) *flip_source = g_gl_interp.follow_flips;
    if (flip_period) *flip_period = int32_t(g_gl_interp.flips.cadence ? g_gl_interp.flips.cadence : 1);
    if (captures) *captures = g_gl_interp_stats.captures;
    if (duplicates) *duplicates = g_gl_interp_stats.duplicates;
}

extern "C" int interp_capture(GLuint fbo, int sx, int sy, int sw, int sh, int linear, int force_4_3, int source_path,
                              int origin_x, int origin_y, int dirty) {
    return interp_capture_laid_out(fbo, sx, sy, sw, sh, linear, force_4_3, source_path, origin_x, origin_y, dirty, 0.0f,
                                   0.0f);
}

extern "C" int interp_capture_laid_out(GLuint fbo, int sx, int sy, int sw, int sh, int linear, int force_4_3,
                                       int source_path, int origin_x, int origin_y, int dirty, float ext_w, float ext_h) {
    if (!g_gl_interp.enabled || xr_gated() || g_gl_interp.suspended || sw <= 0 || sh <= 0 || !fbo) return 0;
    const int scale = g_gl_scale.output > 0 ? g_gl_scale.output : 1;
    const int src_w = sw * scale, src_h = sh * scale;
    // The surface's layout, while it stays small enough to hold twice.
    const int lay_w = int(ext_w * float(scale) + 0.5f), lay_h = int(ext_h * float(scale) + 0.5f);
    // The picture has to lie inside the surface, and the surface may have at most 2^23 = 8388608
    // texels. 1024x512 at scale 4 is 4096x2048 and just fits; at scale 5 it is 13107200 texels and
    // falls back to picture-sized captures.
    const bool laid_out = ext_w > 0.0f && ext_h > 0.0f && sx >= 0 && sy >= 0 && (sx + sw) * scale <= lay_w &&
                          (sy + sh) * scale <= lay_h && int64_t(lay_w) * lay_h <= (int64_t(1) << 23);
    // Zeroed because ext_w > 0 is the later test for a laid-out capture, both in copying and in
    // presenting.
    if (!laid_out) ext_w = ext_h = 0.0f;
    int cap_w = src_w, cap_h = src_h;
    if (g_gl_scale.high_res_window) {
        int W = 0, H = 0;
        gl_window_size(&W, &H);
        if (W > 0 && H > 0) {
            const GlFitRect r = gl_fit_window(W, H, force_4_3);
            if (r.w > 0 && r.h > 0 && int64_t(r.w) * r.h < int64_t(src_w) * src_h) {
                cap_w = r.w;
                cap_h = r.h;
            }
        }
    }
    // Any difference here makes the held captures unfit to mix with the new one. sx and sy are not
    // part of the key: a double-buffered picture may move between, say, y 0 and y 240 at each flip
    // and would otherwise restart the history every time.
    const bool key_changed = cap_w != g_gl_interp.capture_w || cap_h != g_gl_interp.capture_h ||
                             src_w != g_gl_interp.source_w || src_h != g_gl_interp.source_h ||
                             ext_w != g_gl_interp.ext_w || ext_h != g_gl_interp.ext_h ||
                             source_path != g_gl_interp.capture_path || (force_4_3 ? 1 : 0) != g_gl_interp.force_4_3;
    if (g_gl_interp.follow_flips) {
        // The dirty flag makes a picture fresh even at an unmoved origin, so one redrawn in place
        // is still captured.
        const bool fresh = key_changed || g_gl_interp.frames_held == 0 || dirty ||
                           frame_flip_is_new_frame(0, 0, 0, uint32_t(origin_x), uint32_t(origin_y),
                                                   uint32_t(g_gl_interp.origin_x), uint32_t(g_gl_interp.origin_y));
        g_gl_interp.origin_x = origin_x;
        g_gl_interp.origin_y = origin_y;
        // The tracker is told of duplicates too, ahead of the early return, since it also sets the
        // phase span that the coming interval presents.
        frame_flip_tracker_vblank(&g_gl_interp.flips, fresh ? 1 : 0, &g_gl_interp.phase_lo, &g_gl_interp.phase_hi);
        // A duplicate counts as taken without a copy, so the presents go on from the same two
        // textures.
        if (!fresh) {
            ++g_gl_interp_stats.duplicates;
            return 1;
        }
        pass_gen_note_flip(origin_x, origin_y, source_path, cap_w, cap_h);
    } else {
        g_gl_interp.phase_lo = 0.0;
        g_gl_interp.phase_hi = 1.0;
    }
    if (key_changed) {
        g_gl_interp.frames_held = 0;
        g_gl_interp.capture_w = cap_w;
        g_gl_interp.capture_h = cap_h;
        g_gl_interp.source_w = src_w;
        g_gl_interp.source_h = src_h;
        g_gl_interp.capture_path = source_path;
        g_gl_interp.force_4_3 = force_4_3 ? 1 : 0;
        g_gl_interp.newest = g_gl_interp.previous = 0;
        g_gl_interp.ext_w = ext_w;
        g_gl_interp.ext_h = ext_h;
        g_gl_interp.src_x = sx;
        g_gl_interp.src_y = sy;
        alloc_capture_textures(laid_out ? lay_w : cap_w, laid_out ? lay_h : cap_h);
    }
    // Stored at each capture because the key compares sizes only after scaling: 640 texels may be
    // 320 at scale 2 or 640 at scale 1.
    g_gl_interp.capture_scale = scale;
    // Captures go to textures 0, 1, 0, 1 and so on. The second takes the texture that is not
    // newest; from the third on, previous is overwritten, so the newest so far survives as the
    // other half of the pair.
    const int index = g_gl_interp.frames_held == 0   ? 0
                      : g_gl_interp.frames_held == 1 ? (g_gl_interp.newest == 0 ? 1 : 0)
                                                     : g_gl_interp.previous;
    // At the origin of the first capture of this layout: a double-buffered
    // picture alternates between two, and both captures must sit at one.
    const bool fits = laid_out && (g_gl_interp.src_x + sw) * scale <= lay_w && (g_gl_interp.src_y + sh) * scale <= lay_h;
    copy_capture(fbo, g_gl_surfaces.interp_frames[index], sx * scale, sy * scale, src_w, src_h, linear,
                 fits ? g_gl_interp.src_x * scale : 0, fits ? g_gl_interp.src_y * scale : 0);
    // Has to run before newest is replaced. After the first capture both indexes name texture 0,
    // so until a second one arrives the pair mixes a picture with itself.
    if (g_gl_interp.frames_held > 0) g_gl_interp.previous = g_gl_interp.newest;
    g_gl_interp.newest = index;
    g_gl_interp.frames_held = g_gl_interp.frames_held > 0 ? 2 : 1;
    g_gl_interp.capture_linear = linear ? 1 : 0;
    g_gl_interp.force_4_3 = force_4_3 ? 1 : 0;
    g_gl_interp.capture_path = source_path;
    ++g_gl_interp_stats.captures;
    return 1;
}

extern "C" int interp_present_pair(GLuint prev_tex, GLuint cur_tex, float fraction, int mode) {
    if (!g_gl_context.handle || !g_gl_interp.enabled || xr_gated() || g_gl_interp.suspended || !g_gl_interp.frames_held)
        return 0;
    const uint64_t t0 = s_clock.counter();
    int W = 0, H = 0;
    gl_window_size(&W, &H);
    const GlFitRect r = gl_fit_window(W, H, g_gl_interp.force_4_3);
    // A picture that fills the window overwrites every pixel, so the clear is needed only when the
    // fit leaves bars.
    if (!(r.x == 0 && r.y == 0 && r.w == W && r.h == H)) gl_clear_window_black(W, H);
    present_bezel(W, H, r.x, r.y, r.w, r.h);

    // Sampled as the plain present samples the surface the capture came from;
    // a capture made smaller than its source counts a texel a picture pixel.
    // The layout holds for the captures only: a render pass hands pictures of its own.
    auto captured = [](GLuint t) {
        for (GLuint f : g_gl_surfaces.interp_frames)
            if (t && t == f) return true;
        return false;
    };
    const bool laid_out = g_gl_interp.ext_w > 0.0f && captured(prev_tex) && captured(cur_tex);
    const bool whole = g_gl_interp.capture_w == g_gl_interp.source_w && g_gl_interp.capture_h == g_gl_interp.source_h;
    // For a picture-sized capture of 320x240 at scale 4, the full 1280x960 texels give pw 320 with
    // scale 4; a capture shrunk to 960x720 gives pw 960 with scale 1.
    const int scale = whole ? g_gl_interp.capture_scale : 1;
    const float pw = float(g_gl_interp.capture_w) / float(scale), ph = float(g_gl_interp.capture_h) / float(scale);
    const GlPresentSampling p =
        laid_out ? present_sampling(g_gl_interp.ext_w, g_gl_interp.ext_h, float(g_gl_interp.src_x), float(g_gl_interp.src_y),
                                    pw, ph, g_gl_interp.capture_linear, r.w, r.h, 1, scale)
                 : present_sampling(pw, ph, 0, 0, pw, ph, g_gl_interp.capture_linear, r.w, r.h, 1, scale);
    const GLint filter = p.linear ? GL_LINEAR : GL_NEAREST;
    const GLuint tex[2] = {prev_tex, cur_tex};
    // The filter is stored in each texture object, so both inputs have to be set alike here. Units
    // 0 and 1 match the sampler values set below.
    for (int i = 0; i < 2; ++i) {
        g_glActiveTexture(GLenum(GL_TEXTURE0 + i));
        g_glBindTexture(GL_TEXTURE_2D, tex[i]);
        g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    }
    g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g_glViewport(r.x, r.y, r.w, r.h);
    g_glUseProgram(g_gl_programs.interp);
    const GlInterpUniforms& u = g_gl_programs.interp_uniforms;
    g_glUniform1i(u.prev, 0);
    g_glUniform1i(u.curr, 1);
    g_glUniform1f(u.alpha, fraction);
    g_glUniform1i(u.blend_mode, mode == INTERP_MODE_ADAPTIVE ? 1 : 0);
    // The captures hold surface colours, shown as the plain present shows them.
    g_glUniform1i(u.full_range, g_gl_draw_settings.accurate_blend ? 1 : 2);
    g_glUniform1f(u.gamma, g_present_gamma);
    g_glUniform4f(u.uv_rect, p.uv[0], p.uv[1], p.uv[2], p.uv[3]);
    g_glUniform1i(u.sharp, p.filter);
    g_glUniform2f(u.tex_size, p.tex_size[0], p.tex_size[1]);
    g_glUniform2f(u.sharp_scale, p.footprint[0], p.footprint[1]);
    g_glUniform1i(u.scanline, p.scanline);
    g_glUniform1f(u.scanline_strength, g_scanline_strength);
    g_glUniform1f(u.scanline_lines, p.scan_lines);
    g_glUniform1f(u.scanline_scale, p.scan_scale);
    g_glBindVertexArray(g_gl_arrays.present);
    g_glDrawArrays(GL_TRIANGLES, 0, 3);
    g_glActiveTexture(GL_TEXTURE1);
    g_glBindTexture(GL_TEXTURE_2D, 0);
    gl_state_settle();

    pres_record(k_path_blended, 0, 0, g_gl_interp.capture_w, g_gl_interp.capture_h, r.x, r.y, r.w, r.h);
    // Cleared first so that the value read after the swap cannot come from an earlier present.
    g_gl_dynres.last_swap_ticks = 0;
    gl_swap_with_osd();
    ++g_gl_interp_stats.swaps;
    gl_state_settle();
    const uint64_t elapsed = s_clock.counter() - t0;
    g_gl_interp.present_ticks += elapsed;
    g_gl_interp.present_cost_ema = render_pass_ema(g_gl_interp.present_cost_ema, double(elapsed));
    if (g_gl_dynres.on) {
        // The smoothed cost above includes the swap, while the ledger leaves it out: 900 ticks
        // elapsed with 600 in the swap add 300. The comparison keeps the unsigned difference from
        // wrapping.
        const uint64_t swap = g_gl_dynres.last_swap_ticks;
        add_ledger(g_dyn_ledger.blend_ticks, elapsed > swap ? elapsed - swap : 0);
        add_ledger(g_dyn_ledger.blends, 1);
    }
    return 1;
}

extern "C" void interp_present_source_interval(void) {
    const uint64_t now = s_clock.counter();
    if (!frame_interpolation_schedule_begin_phase(&g_gl_interp.schedule, now, double(s_clock.frequency()),
                                                  g_gl_interp.source_hz, g_gl_interp.target_hz, g_gl_interp.phase_lo,
                                                  g_gl_interp.phase_hi))
        return;
    ++g_gl_interp.intervals_since_plan;
    // Runs before the first deadline so that a pending generation can serve this interval; it gets
    // the interval's start and length in counter ticks.
    pass_gen_promote_pending(g_gl_interp.schedule.frame_start,
                             g_gl_interp.schedule.frame_end - g_gl_interp.schedule.frame_start);
    uint64_t deadline = 0;
    float fraction = 0.0f;
    while (frame_interpolation_schedule_next(&g_gl_interp.schedule, s_clock.counter(), &deadline, &fraction)) {
        wait_until(deadline);
        latency_ring_mark(LATENCY_SWAP_BEGIN);
        // The generation gets the first chance at each deadline, and the captures fill in when it
        // presents nothing. In hold mode the fraction is pinned at 1.0, so these fallback presents
        // repeat one result instead of stepping between the two pictures.
        if (!pass_gen_present(deadline))
            interp_present_pair(g_gl_surfaces.interp_frames[g_gl_interp.previous],
                                g_gl_surfaces.interp_frames[g_gl_interp.newest], g_gl_interp.hold ? 1.0f : fraction,
                                g_gl_interp.blend_mode);
        latency_ring_mark(LATENCY_SWAP_END);
    }
    // Waits out what remains after the last present, so the call returns at the interval's end and
    // paces its caller.
    wait_until(frame_interpolation_schedule_end(&g_gl_interp.schedule));
    if (g_gl_interp.diag) cadence_line();
}

// The framebuffer's name is zeroed without deletion, so the next scaled capture generates a new
// one. The reset keeps textures of a new context from being shown before a capture has filled
// them.
void gl_interp_forget(void) {
    g_gl_surfaces.interp_fbo = 0;
    interp_reset();
}

// The scaling framebuffer's name stays with its context.
extern "C" void gl_interp_power_on_reset(void) {
    // The defaults leave blending disabled until it is configured again. interp_reset still has to
    // run, because the schedule and the tracker have reset functions of their own and the
    // generated frames live outside this struct. An installed test clock stays.
    g_gl_interp = {};
    g_gl_interp_stats = {};
    interp_reset();
    gl_postfx_notes_power_on_reset();
}

// Each function falls back to the host's separately. A test clock has to advance through its
// counter or its sleep, or wait_until never reaches a deadline.
extern "C" void gl_interp_set_clock_for_test(uint64_t (*counter)(void), uint64_t (*frequency)(void),
                                             void (*sleep_micros)(uint32_t)) {
    s_clock.counter = counter ? counter : host_gl_perf_counter;
    s_clock.frequency = frequency ? frequency : host_gl_perf_frequency;
    s_clock.sleep_micros = sleep_micros ? sleep_micros : psx_host_sleep_micros;
}
