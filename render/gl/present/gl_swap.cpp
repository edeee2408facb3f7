// The finishing step of every GL present and the present bookkeeping.
#include "render/gl/present/gl_swap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/effects/framegen/fg_state.h"
#include "render/effects/post/postfx.h"
#include "render/gl/draw/gl_depth.h"
#include "runtime/diag/hooks.h"
#include "runtime/host/png_writer.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_host.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/scale/gl_dynres.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "render/gl/thread/gl_rth.h"
#include "runtime/host/env.h"
#include "runtime/host/host_osd.h"
#include "runtime/state/rewind.h"

// Takes a picture already drawn in the default framebuffer to the display. pres_record applies the
// post effects and logs the present in a ring, so it has to run before gl_swap_with_osd, which
// lays the overlays over the picture. From there the finished frame is either copied aside for
// frame generation or goes straight to gl_swap_now, which serves a waiting screenshot, swaps and
// measures the cost. The ring, counters and burst go back to zero at power-on, while GL names are
// dropped separately, with the context.
GlPresentEvent g_pres_ring[k_pres_ring_entries] = {};
uint64_t g_pres_seq = 0;
std::atomic<uint64_t> g_swap_gap_ms[k_swap_gap_buckets] = {};
uint64_t g_swaps_total = 0;
uint64_t g_rthf_swap_ns = 0;
// pres_record raises pending and fills the rectangle (x, y, w, h of the window viewport) only
// while enabled is set; gl_swap_with_osd lowers it again at the next present.
int g_native_surface_enabled = 0, g_native_surface_pending = 0;
int g_native_surface_rect[4] = {};
uint64_t g_perf_present_enters = 0;

namespace {
const EnvFlag s_swap_timing{"PSX_PRESENT_TIMING", ENV_FIRST_1, 0};
uint64_t s_swap_last_tick = 0;
const EnvFlag s_probe_on{"PSX_GL_PRESENT_PROBE", ENV_FIRST_1, 0};
const EnvFlag s_shot_generated{"PSX_PRESENT_SHOT_GENERATED", ENV_NONZERO, 0};
// -1 means the setting has not been read yet; 0 means single shots, above 0 the number of swaps in
// a burst.
int s_shot_burst = -1;

// One texture serves all overlay images in turn, so two images of different sizes in one frame
// reallocate it at each change. The sizes start at 0 x 0, which no drawable image has, and so the
// first upload allocates.
GLuint s_osd_tex = 0;
int s_osd_tw = 0, s_osd_th = 0;

// A run of screenshots of consecutive swaps, held in memory until the last so that writing PNGs
// does not slow the swaps between them. px[0] to px[index - 1] are owned here and freed by
// burst_finish or the power-on reset; w and h hold for all of them.
struct Burst {
    int active;
    int index;
    int w, h;
    int failed;
    char path[PRESENT_SHOT_PATH_MAX];
    uint8_t* px[k_shot_burst_max];
    char kind[k_shot_burst_max];
    uint64_t flips[k_shot_burst_max];
};
Burst s_burst = {};

void forget_shot_burst() { s_shot_burst = -1; }

// Reads the setting once and keeps it; the callback registered here puts back -1 on an environment
// reset, so the next call reads it anew.
int shot_burst() {
    if (s_shot_burst < 0) {
        env_on_reset(forget_shot_burst);
        s_shot_burst = present_shot_burst_length(env_text("PSX_PRESENT_SHOT_BURST"));
    }
    return s_shot_burst;
}

bool shot_generated_only() { return s_shot_generated.get() == 1; }

}  // namespace

int gl_present_shot_burst(void) { return shot_burst(); }

namespace {

// The window as RGB rows, top row first; null on a failed allocation.
uint8_t* read_window_rgb(int W, int H) {
    const size_t row = size_t(W) * 3;
    // Zeroed: a drawable smaller than the window leaves the rest unread.
    uint8_t* px = static_cast<uint8_t*>(std::calloc(size_t(H), row));
    if (!px) return nullptr;
    g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Rows are packed without padding: at W = 5 a row is 15 bytes, but under the default alignment
    // of 4 GL would write 16 and run past the buffer. The default is put back after the read.
    g_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    g_glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, px);
    g_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    uint8_t* tmp = static_cast<uint8_t*>(std::malloc(row ? row : 1));
    if (!tmp) {
        std::free(px);
        return nullptr;
    }
    for (int y = 0; y < H / 2; ++y) {
        uint8_t* a = px + size_t(y) * row;
        uint8_t* b = px + size_t(H - 1 - y) * row;
        std::memcpy(tmp, a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp, row);
    }
    std::free(tmp);
    return px;
}

// Writes what was captured, even when the burst was cut short, but reports success only if the
// full number was reached and each file was written. Names carry the position, the kind and the
// flip count: path "a", second picture, real, flip 7 gives a_01_r_f7.png.
void burst_finish() {
    bool ok = !s_burst.failed && s_burst.index == shot_burst();
    for (int i = 0; i < s_burst.index; ++i) {
        char name[PRESENT_SHOT_PATH_MAX + 32];
        const int n = std::snprintf(name, sizeof name, "%s_%02d_%c_f%llu.png", s_burst.path, i, s_burst.kind[i],
                                    (unsigned long long)s_burst.flips[i]);
        // A cut name would write somewhere else: refused.
        if (n < 0 || size_t(n) >= sizeof name || !png_write_rgb_new_file(name, s_burst.px[i], s_burst.w, s_burst.h))
            ok = false;
        std::free(s_burst.px[i]);
        s_burst.px[i] = nullptr;
    }
    s_burst.active = 0;
    s_burst.index = 0;
    s_burst.failed = 0;
    present_shot_done(ok ? 1 : 0);
}

// Called once per swap: the first call takes the request and fixes the size, the following ones
// add a picture each, and the one that reaches the burst length writes them all.
void serve_burst(int W, int H) {
    if (!s_burst.active) {
        if (!present_shot_take(s_burst.path, PRESENT_SHOT_PATH_MAX)) return;
        s_burst.active = 1;
        s_burst.index = 0;
        s_burst.failed = 0;
        s_burst.w = W;
        // The pictures share one w and h when written, so a changed size ends the burst early, and
        // it is reported as failed.
        s_burst.h = H;
    } else if (W != s_burst.w || H != s_burst.h) {
        burst_finish();
        return;
    }
    uint8_t* px = W > 0 && H > 0 ? read_window_rgb(W, H) : nullptr;
    if (!px) {
        s_burst.failed = 1;
        burst_finish();
        return;
    }
    s_burst.px[s_burst.index] = px;
    // 'g' marks a frame swapped while frame generation is presenting, 'r' any other.
    s_burst.kind[s_burst.index] = g_fg.swap.presenting ? 'g' : 'r';
    s_burst.flips[s_burst.index] = g_fg.swap.flips;
    if (++s_burst.index >= shot_burst()) burst_finish();
}

void serve_single(int W, int H) {
    // Tested before the request is taken, so a request for a generated frame stays pending through
    // the real ones.
    if (shot_generated_only() && !g_fg.swap.presenting) return;
    char path[PRESENT_SHOT_PATH_MAX];
    if (!present_shot_take(path, PRESENT_SHOT_PATH_MAX)) return;
    uint8_t* px = W > 0 && H > 0 ? read_window_rgb(W, H) : nullptr;
    const int ok = px ? png_write_rgb_new_file(path, px, W, H) : 0;
    std::free(px);
    present_shot_done(ok);
}

// The window-sized menu goes first: a message about what the menu just did
// (a refused save, a swapped disc) must show on top of it.
void draw_overlays(int W, int H) {
    // On the render thread a recorded present brings the images of its moment.
    const bool rec = rt_on_render_thread() && g_rt_exec.overlays.active;
    // Image numbers: 0 message panel, 1 volume, 2 rewind strip, 3 menu. Live sources are asked
    // only when no recorded set is active; a recorded null pointer means that image was not shown.
    auto image = [&](int i, const uint32_t** px, int* w, int* h) -> bool {
        if (!rec) {
            switch (i) {
                case 0: return host_osd_image(px, w, h);
                case 1: return host_osd_volume_image(px, w, h);
                case 2: return psx_rewind_overlay_image(px, w, h) != 0;
                default: return psx_host_menu_overlay_image(px, w, h);
            }
        }
        *px = g_rt_exec.overlays.image[i];
        *w = g_rt_exec.overlays.w[i];
        *h = g_rt_exec.overlays.h[i];
        return *px != nullptr;
    };
    const float slide = rec ? g_rt_exec.overlays.slide : psx_rewind_slide();
    const uint32_t* px = nullptr;
    int w = 0, h = 0;
    if (image(3, &px, &w, &h)) gl_draw_osd_image(px, w, h, W, H, 0, 0, W, H);
    if (image(2, &px, &w, &h) && w > 0 && h > 0) {
        // The strip's height is designed for a 480-line window and scaled from there; 3840 is 8 x
        // 480, so a result under 8 lines falls back to the unscaled height. With h = 120 and H =
        // 1080, t is 270.
        const int t = int64_t(h) * H >= 3840 ? int(int64_t(h) * H / 480) : h;
        // slide moves the strip up from the bottom edge: at 0.5 with t = 270 and H = 1080, y is
        // 1080 - 135 = 945. gl_draw_osd_image then squeezes it into the 135 lines left.
        const int y = H - int(slide * float(t) + 0.5f);
        gl_draw_osd_image(px, w, h, W, t, 0, y, W, H);
    }
    if (image(0, &px, &w, &h)) {
        const HostOsdPlacement p = host_osd_place_panel(W, H, w, h);
        gl_draw_osd_image(px, w, h, p.w, p.h, p.x, p.y, W, H);
    }
    if (image(1, &px, &w, &h)) {
        const HostOsdPlacement p = host_osd_place_volume(W, H, w, h);
        gl_draw_osd_image(px, w, h, p.w, p.h, p.x, p.y, W, H);
    }
    psx_host_hud_draw(W, H);
    psx_host_overlay_draw(W, H);
}

// Keeps the finished window picture for frame generation; false to swap now.
bool keep_real_frame(int W, int H) {
    if (W <= 0 || H <= 0) return false;
    if (!g_fg.real.fbo || g_fg.real.w != W || g_fg.real.h != H) {
        if (g_fg.real.fbo) g_glDeleteFramebuffers(1, &g_fg.real.fbo);
        if (g_fg.real.tex) g_glDeleteTextures(1, &g_fg.real.tex);
        g_fg.real.fbo = 0;
        g_fg.real.tex = make_tex(GL_RGBA8, W, H, GL_RGBA, GL_UNSIGNED_BYTE);
        g_glGenFramebuffers(1, &g_fg.real.fbo);
        g_glBindFramebuffer(GL_FRAMEBUFFER, g_fg.real.fbo);
        g_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g_fg.real.tex, 0);
        const GLenum st = g_glCheckFramebufferStatus(GL_FRAMEBUFFER);
        g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (st != GL_FRAMEBUFFER_COMPLETE) {
            std::printf("kelvane: GL FBO incomplete (0x%X)\n", unsigned(st));
            std::fflush(stdout);
            g_glDeleteFramebuffers(1, &g_fg.real.fbo);
            g_glDeleteTextures(1, &g_fg.real.tex);
            g_fg.real.fbo = g_fg.real.tex = 0;
            g_fg.real.w = g_fg.real.h = 0;
            return false;
        }
        g_fg.real.w = W;
        g_fg.real.h = H;
    }
    // The copy is taken from the back buffer after the overlays were drawn, so they are part of
    // the kept picture.
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    g_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_fg.real.fbo);
    g_glBlitFramebuffer(0, 0, W, H, 0, 0, W, H, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl_state_settle();
    g_fg.swap.real_kept = 1;
    return true;
}
}  // namespace

// 0 selects single shots: for no text, and for values below 1. The upper bound is the size of the
// arrays in Burst, which serve_burst indexes without a check of its own.
int present_shot_burst_length(const char* text) {
    if (!text || !*text) return 0;
    int64_t v = 0;
    env_parse_int(text, ENV_DECIMAL, &v);
    if (v < 1) return 0;
    return v > k_shot_burst_max ? k_shot_burst_max : int(v);
}

// x and y count from the window's top left. Blending is off, so the image replaces what lies
// beneath it.
void gl_draw_osd_image(const uint32_t* bgra, int w, int h, int dst_w, int dst_h, int x, int y, int W, int H) {
    if (!bgra || W <= 0 || H <= 0 || w <= 0 || h <= 0 || dst_w <= 0 || dst_h <= 0 || !g_gl_programs.present) return;
    // Squeezed into what is left of the window, never cut.
    if (x + dst_w > W) dst_w = W - x;
    if (y + dst_h > H) dst_h = H - y;
    if (dst_w <= 0 || dst_h <= 0) return;
    if (!s_osd_tex) s_osd_tex = make_tex(GL_RGBA8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    gl_upload_bgra(s_osd_tex, w, h, bgra, &s_osd_tw, &s_osd_th);
    g_glDisable(GL_BLEND);
    g_glDisable(GL_DEPTH_TEST);
    g_glDisable(GL_STENCIL_TEST);
    g_glDisable(GL_SCISSOR_TEST);
    g_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    const GlPresentUniforms& u = g_gl_programs.present_uniforms;
    g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL counts viewport rows from the bottom: H = 1080, y = 20 and dst_h = 100 give 960.
    g_glViewport(x, H - y - dst_h, dst_w, dst_h);
    g_glUseProgram(g_gl_programs.present);
    g_glActiveTexture(GL_TEXTURE0);
    g_glBindTexture(GL_TEXTURE_2D, s_osd_tex);
    g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Uniforms keep their values between draws, and present_uniforms belongs to the program the
    // present shares, so each effect is switched off explicitly here; otherwise the overlay could
    // inherit the last picture's scanlines or gamma.
    g_glUniform1i(u.tex, 0);
    g_glUniform4f(u.uv_rect, 0, 0, 1, 1);
    g_glUniform1i(u.sharp, 0);
    g_glUniform1i(u.chroma, 0);
    g_glUniform1f(u.gamma, 1.0f);
    g_glUniform1i(u.scanline, 0);
    g_glBindVertexArray(g_gl_arrays.present);
    g_glDrawArrays(GL_TRIANGLES, 0, 3);
    gl_state_settle();
}

void pres_record(int path, int sx, int sy, int sw, int sh, int vx, int vy, int vw, int vh) {
    // Every present path records here; a presented frame ends the depth scene.
    depth_invalidate(k_depth_reason_present);
    int W = 0, H = 0;
    gl_window_size(&W, &H);
    psx_video_telemetry_compose(2, g_gl_scale.output, sw, sh, W, H, vw, vh);
    // Only the VRAM, wide and blended paths get post effects; CPU, blank and stereo pictures are
    // left as drawn.
    if ((path == 0 || path == 1 || path == 4) && postfx_any_on()) postfx_present(path != 4, 1, vx, vy, vw, vh);
    if (g_native_surface_enabled && path >= 0 && path <= 3) {
        g_native_surface_pending = 1;
        g_native_surface_rect[0] = vx;
        g_native_surface_rect[1] = vy;
        g_native_surface_rect[2] = vw;
        g_native_surface_rect[3] = vh;
    }
    // The slot is filled before the count moves on, and the oldest entry is overwritten once the
    // ring is full.
    GlPresentEvent& e = g_pres_ring[g_pres_seq % k_pres_ring_entries];
    e = {};
    e.frame = uint32_t(frame_count_shared());
    e.time_ms = host_gl_ticks_ms();
    e.path = uint8_t(path);
    e.src_x = uint16_t(sx);
    e.src_y = uint16_t(sy);
    e.src_w = uint16_t(sw);
    e.src_h = uint16_t(sh);
    e.dst_x = uint16_t(vx);
    e.dst_y = uint16_t(vy);
    e.dst_w = uint16_t(vw);
    e.dst_h = uint16_t(vh);
    // The probe samples the centre of the drawn rectangle, after the post effects. It is optional
    // because reading pixels back makes the CPU wait for the GPU.
    if (s_probe_on.get() == 1 && g_glGetError) {
        e.gl_error = uint16_t(g_glGetError());
        uint8_t px[4] = {};
        g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g_glReadPixels(vx + vw / 2, vy + vh / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        e.r = px[0];
        e.g = px[1];
        e.b = px[2];
        if (path == 0 && g_gl_surfaces.target_fbo) {
            // Source coordinates are in VRAM units and the target holds s texels per unit: sx = 0,
            // sw = 320 at s = 2 reads column 320.
            const int s = std::max(g_gl_scale.output, 1);
            g_glBindFramebuffer(GL_FRAMEBUFFER, g_gl_surfaces.target_fbo);
            g_glReadPixels((sx + sw / 2) * s, (sy + sh / 2) * s, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
            e.src_r = px[0];
            e.src_g = px[1];
            e.src_b = px[2];
            e.src_valid = 1;
        }
        g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // The release store pairs with the acquire load in pres_ring_total: a reader that sees the new
    // count also sees the finished entry, which is at index count - 1.
    __atomic_store_n(&g_pres_seq, g_pres_seq + 1, __ATOMIC_RELEASE);
}

extern "C" uint64_t gl_renderer_perf_ticks(void) { return host_gl_perf_counter(); }

extern "C" uint64_t pres_ring_total(void) { return __atomic_load_n(&g_pres_seq, __ATOMIC_ACQUIRE); }
extern "C" const GlPresentEvent* pres_ring_slot(uint64_t index) { return &g_pres_ring[index % k_pres_ring_entries]; }

void gl_perf_present_enter(void) { ++g_perf_present_enters; }

// A burst under way counts as well: its request has already been taken, yet it still needs further
// swaps.
bool gl_swap_shot_waiting(void) { return s_burst.active || present_shot_pending() > 0; }

void gl_swap_with_osd(void) {
    if (g_native_surface_pending) g_native_surface_pending = 0;  // no XR runtime takes the quad
    int W = 0, H = 0;
    gl_window_size(&W, &H);
    if (g_gl_programs.present && g_gl_context.handle && W > 0 && H > 0) draw_overlays(W, H);
    // A recorded present told the display when it was recorded.
    if (!rt_on_render_thread()) host_osd_present_done();
    // A kept frame leaves here without a swap, so it is neither counted nor photographed yet.
    if (g_fg.swap.capture_real && keep_real_frame(W, H)) return;
    gl_swap_now();
}

void gl_swap_now(void) {
    // A shot is of what this swap shows: a real frame frame generation keeps
    // for later is taken when it is shown, after its in-between frames, so a
    // burst holds the pictures in the order they were shown.
    // A frame laid out before a resize is not what the window shows at its
    // new size: the shot waits for a frame drawn whole at one size.
    int W = 0, H = 0;
    gl_window_size(&W, &H);
    if (!gl_window_size_held_since_frame_began(W, H)) {
        // A burst cannot go on at another size and is closed; a single request is not taken and so
        // waits for a later swap.
        if (s_burst.active) burst_finish();
    } else if (shot_burst() > 0) {
        serve_burst(W, H);
    } else {
        serve_single(W, H);
    }
    ++g_swaps_total;
    const bool timed = rt_on_render_thread() != 0;
    // The clocks start after the shot was served, so reading back and writing PNGs does not count
    // as swap cost.
    const uint64_t t0 = timed ? rt_now_ns() : 0;
    const uint64_t c0 = g_gl_dynres.on ? host_gl_perf_counter() : 0;
    if (g_pt_on.load(std::memory_order_relaxed))
        pt_gl_swap();
    else
        gl_window_swap();
    if (g_gl_dynres.on) dyn_note_swap(host_gl_perf_counter() - c0);
    if (!timed) return;
    const uint64_t took = rt_now_ns() - t0;
    g_rthf_swap_ns += took;
    const double sec = double(took) / 1e9;
    // A running average in seconds, seeded by the first sample: 0.010 followed by a swap of 0.020
    // gives 0.009 + 0.002 = 0.011.
    g_fg.swap.cost_ema = g_fg.swap.cost_ema > 0.0 ? 0.9 * g_fg.swap.cost_ema + 0.1 * sec : sec;
}

// Sorts the time since the previous swap into buckets one millisecond wide, the last taking
// everything longer. At 10,000,000 ticks a second a gap of 166,667 ticks is 16 ms. The first call
// after a reset has no predecessor and only stores its tick; it returns 0, as does a call with
// timing off.
int gl_swap_timing_note(uint64_t now, uint64_t freq) {
    if (s_swap_timing.get() != 1) return 0;
    int bucket = 0;
    if (s_swap_last_tick && freq && now > s_swap_last_tick) {
        const uint64_t ms = (now - s_swap_last_tick) * 1000 / freq;
        bucket = ms >= uint64_t(k_swap_gap_buckets - 1) ? k_swap_gap_buckets - 1 : int(ms);
        g_swap_gap_ms[bucket].fetch_add(1);
    }
    s_swap_last_tick = now;
    return bucket;
}

int gl_window_swap(void) {
    host_gl_swap(g_gl_window.window);
    psx_video_telemetry_present(1);
    return gl_swap_timing_note(host_gl_perf_counter(), host_gl_perf_frequency());
}

double host_now_ns_rthf(void) {
    const uint64_t f = host_gl_perf_frequency();
    // Converted to double before multiplying: the product in 64-bit integers would overflow after
    // about 18 seconds' worth of nanoseconds at a 1 GHz counter.
    return f ? double(host_gl_perf_counter()) * 1e9 / double(f) : 0.0;
}

// Writes a JSON fragment without the outer braces, for the caller to embed. snprintf returns the
// length it wanted, so a result of size or more means the text was cut; the loop stops there,
// which keeps size - n positive.
extern "C" int gl_renderer_swap_timing_json(char* buf, int size) {
    const int measured = s_swap_timing.get();
    if (!buf || size <= 0) return 0;
    int n = std::snprintf(buf, size_t(size), "\"measured\":%d,\"gap_ms\":[", measured == 1 ? 1 : 0);
    for (int i = 0; i < k_swap_gap_buckets && n >= 0 && n < size; ++i)
        n += std::snprintf(buf + n, size_t(size - n), "%s%llu", i ? "," : "",
                           (unsigned long long)g_swap_gap_ms[i].load());
    if (n >= 0 && n < size) n += std::snprintf(buf + n, size_t(size - n), "]");
    return n;
}

// Names are only zeroed, not deleted: they went with the context, and in a new one the same
// numbers could belong to other objects. Zeroed sizes make the next use allocate again.
void gl_swap_forget(void) {
    s_osd_tex = 0;
    s_osd_tw = s_osd_th = 0;
    g_fg.real.fbo = g_fg.real.tex = 0;
    g_fg.real.w = g_fg.real.h = 0;
    g_fg.swap.real_kept = 0;
}

extern "C" void gl_swap_power_on_reset(void) {
    std::memset(g_pres_ring, 0, sizeof g_pres_ring);
    g_pres_seq = 0;
    for (auto& b : g_swap_gap_ms) b.store(0);
    s_swap_last_tick = 0;
    g_swaps_total = 0;
    g_rthf_swap_ns = 0;
    g_native_surface_pending = 0;
    std::memset(g_native_surface_rect, 0, sizeof g_native_surface_rect);
    // Only the swap state is cleared; the kept frame's texture and framebuffer in g_fg.real still
    // exist in the live context and are reused.
    g_fg.swap = {};
    g_perf_present_enters = 0;
    // Pictures of an unfinished burst are freed first, because clearing the struct afterwards
    // loses their pointers.
    for (int i = 0; i < k_shot_burst_max; ++i) {
        std::free(s_burst.px[i]);
        s_burst.px[i] = nullptr;
    }
    s_burst = {};
}
