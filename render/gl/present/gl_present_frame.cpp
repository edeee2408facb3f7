// The three GL present paths and the draw they share.
#include "render/gl/present/gl_present_frame.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_surfaces.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_host.h"
#include "render/gl/gl_programs.h"
#include "render/gl/gl_state.h"
#include "render/gl/pass/render_stereo.h"
#include "render/gl/present/gl_hold.h"
#include "render/gl/present/gl_interp.h"
#include "render/gl/present/gl_postfx_notes.h"
#include "render/gl/present/gl_present.h"
#include "render/gl/present/gl_swap.h"
#include "render/gl/scale/gl_dynres.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "render/gl/thread/gl_rth.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/diag/hooks.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/host/host_osd.h"
#include "runtime/host/jpeg_reader.h"
#include "runtime/host/texture_image.h"

#define STBI_NO_STDIO
#define STBI_NO_JPEG
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#include "runtime/host/stb_image_private.h"

// Shows a picture from video memory, a wide surface or CPU pixels in the window and remembers what
// was shown. The two surface paths flush pending work, then compare the request with the last
// present and the dirty marks, and skip the swap when nothing changed. Otherwise the frame goes to
// interpolation or is fitted, drawn by the present program, captured and swapped; video memory
// frames may go out as a stereo pair instead. Dirty marks are cleared and g_gl_present updated
// only after the frame is handled, because the next skip decision rests on both.
GlPresentFrameState g_gl_present;
GlPresentTextures g_gl_present_textures;
GlStereoState g_gl_stereo;

extern "C" int gl_renderer_stereo_available(void);

namespace {
// Flush site of the present's batch flush.
constexpr int k_site_present = 40;
// Larger bezel images are refused before decoding: no side past what a
// texture may have, and no more pixels than an 8K display shows.
constexpr int k_bezel_max_side = 16384;
constexpr uint64_t k_bezel_max_pixels = 7680ull * 4320ull;
// Yields 0 for a zero divisor, which would otherwise be undefined behaviour.
int64_t fit_div(int64_t a, int64_t b) { return b ? a / b : 0; }

// Uniforms of one present-program draw.
struct QuadUniforms {
    float uv[4];
    float gamma;
    int sharp;
    // Texels of the whole texture, and output pixels per texel. present_quad leaves both pairs at
    // zero unless present_sampling chose area filtering.
    float tex_size[2], sharp_scale[2];
    int scanline;
    float scan_lines, scan_scale;
    int chroma;
    int full_range;  // 0 as stored, 1 or 2: the colour basis mode of the present program
};

// Writes every uniform looked up for the present program, because values persist between draws and
// those of the previous picture would carry over. The target is the window itself, so a caller
// need not bind framebuffer 0 first.
void draw_present_program(GLuint tex, int linear, int vx, int vy, int vw, int vh, const QuadUniforms& q) {
    const GlPresentUniforms& u = g_gl_programs.present_uniforms;
    g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g_glViewport(vx, vy, vw, vh);
    g_glUseProgram(g_gl_programs.present);
    g_glActiveTexture(GL_TEXTURE0);
    g_glBindTexture(GL_TEXTURE_2D, tex);
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    g_glUniform1i(u.tex, 0);
    g_glUniform4f(u.uv_rect, q.uv[0], q.uv[1], q.uv[2], q.uv[3]);
    g_glUniform2f(u.tex_size, q.tex_size[0], q.tex_size[1]);
    g_glUniform2f(u.sharp_scale, q.sharp_scale[0], q.sharp_scale[1]);
    g_glUniform1i(u.sharp, q.sharp);
    g_glUniform1i(u.chroma, q.chroma);
    g_glUniform1i(u.full_range, q.full_range);
    g_glUniform1f(u.gamma, q.gamma);
    g_glUniform1i(u.scanline, q.scanline);
    g_glUniform1f(u.scanline_strength, g_scanline_strength);
    g_glUniform1f(u.scanline_lines, q.scan_lines);
    g_glUniform1f(u.scanline_scale, q.scan_scale);
    g_glBindVertexArray(g_gl_arrays.present);
    g_glDrawArrays(GL_TRIANGLES, 0, 3);
    gl_state_settle();
}

// A picture of exactly the window's size covers it; anything else is cleared first.
void clear_window_around(int W, int H, const GlFitRect& r) {
    g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // glClear obeys the scissor box, so a box left on by earlier drawing would keep old pixels in
    // the borders.
    g_glDisable(GL_SCISSOR_TEST);
    g_glViewport(0, 0, W, H);
    if (r.x == 0 && r.y == 0 && r.w == W && r.h == H) return;
    g_glClearColor(0, 0, 0, 1);
    g_glClear(GL_COLOR_BUFFER_BIT);
}

// The two latency marks enclose the swap alone, so the time spent drawing the picture stays out of
// that interval.
void finish_swap() {
    latency_ring_mark(LATENCY_SWAP_BEGIN);
    gl_swap_with_osd();
    latency_ring_mark(LATENCY_SWAP_END);
    ++g_gl_present.probe_swaps;
}

void note_presented(int path, int x, int y, int w, int h) {
    // Counted down before the resize test, so the present that discovers a new size does not use
    // up one of the extra presents it asks for.
    if (g_force_present_remaining > 0) --g_force_present_remaining;
    int W = 0, H = 0;
    gl_window_size(&W, &H);
    // The window system may hand the drawable its new size a present or two
    // after reporting it: a few more presents make sure the last one fits.
    const bool resized = g_gl_present.last_win_w > 0 && (W != g_gl_present.last_win_w || H != g_gl_present.last_win_h);
    // max keeps a larger count that is already pending. A last width of 0 means no present has
    // been noted, so the first one is not taken for a resize.
    if (resized) g_force_present_remaining = std::max(g_force_present_remaining, 4);
    g_gl_present.last_win_w = W;
    g_gl_present.last_win_h = H;
    g_gl_present.last_path = path;
    g_gl_present.last_dx = x;
    g_gl_present.last_dy = y;
    g_gl_present.last_dw = w;
    g_gl_present.last_dh = h;
}

// Set by the event thread, taken by whichever thread presents.
std::atomic<bool> s_window_exposed{false};

bool bands_clean(int y, int h) {
    const int y0 = std::max(y, 0), y1 = std::min(y + h, 512);
    for (int r = y0 >> 4; y0 < y1 && r <= (y1 - 1) >> 4; ++r)
        if (g_gl_coherence.present_dirty[r]) return false;
    return true;
}

// Nothing on screen or in the cadence asks for this frame.
bool skip_allowed() {
    // A window of another size shows the last frame laid out for the old one: drawn again at once.
    int W = 0, H = 0;
    gl_window_size(&W, &H);
    if (W != g_gl_present.last_win_w || H != g_gl_present.last_win_h) return false;
    if (rth_osd_needs_present() || psx_present_vsync_owns_cadence() || gl_renderer_interpolation_owns_cadence() ||
        gl_swap_shot_waiting())
        return false;
    // Taken only by a skip, so the present drawn for it swaps after the exposure.
    return !s_window_exposed.exchange(false, std::memory_order_acq_rel);
}

bool stereo_fresh(int w, int h) {
    // An open pass refuses the pair, as do stereo being off and a pair marked invalid; the flat
    // path then shows the frame.
    if (!g_gl_stereo.valid || !g_gl_stereo.mode || g_pass_active) return false;
    const GlStereoPair& p = g_gl_stereo.pairs[g_gl_stereo.current & 1];
    const uint64_t now = psx_get_cycle_count();
    if (!render_pass_stereo_pair_fresh(p.cycles, now, g_psx_vblank_cycles)) return false;
    // The pair must match the request in size and the scale in use now: for w 320 at target scale
    // 4 the first image has to be 1280 wide. A pair made before a scale change therefore falls
    // back to the flat picture.
    return p.src_w == w && p.src_h == h && p.w[0] == w * g_gl_scale.target && gl_renderer_stereo_available();
}

void present_stereo(int w, int h) {
    int W = 0, H = 0;
    gl_window_size(&W, &H);
    gl_perf_present_enter();
    const GlStereoPair& p = g_gl_stereo.pairs[g_gl_stereo.current & 1];
    // Both eyes stand side by side, so the box has twice the display aspect. A 1920x1080 window at
    // 4:3 is fitted to 8:3, which gives 1920x720 at y 180 and 960x720 for each eye.
    const GlFitRect r = gl_fit_aspect(W, H, 2 * g_aspect_num, g_aspect_den);
    gl_clear_window_black(W, H);
    const int lw = r.w / 2;
    // The second eye takes what the first leaves, so an odd width has no empty column: 1001 splits
    // into 500 and 501.
    const GlFitRect eye[2] = {{r.x, r.y, lw, r.h}, {r.x + lw, r.y, r.w - lw, r.h}};
    // Extents are given in the images' real pixels, so scale is 1 and area filtering cannot be
    // chosen; with linear 0 the images are sampled nearest, without an inset.
    for (int i = 0; i < 2; ++i)
        present_quad(p.tex[i], float(p.w[i]), float(p.h[i]), 0, 0, float(p.w[i]), float(p.h[i]), 0, eye[i].x, eye[i].y,
                     eye[i].w, eye[i].h, 1, 1, 1, true);
    pres_record(k_path_stereo, p.origin_x, p.origin_y, w, h, r.x, r.y, r.w, r.h);
    hold_capture_drawable();
    finish_swap();
    ++g_gl_stereo.presents;
    // Corners are inclusive, hence the -1. The last argument 0 clears the marks, where the gamma
    // setter passes 1 to set them.
    present_dirty_rect(p.origin_x, p.origin_y, p.origin_x + w - 1, p.origin_y + h - 1, 0);
    if (g_force_present_remaining > 0) --g_force_present_remaining;
    // The skip test of present_vram wants k_path_vram here, so the first flat frame after a stereo
    // one is drawn even if its rectangle is clean.
    g_gl_present.last_path = k_path_stereo;
}
}  // namespace

void gl_clear_window_black(int W, int H) {
    g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g_glDisable(GL_SCISSOR_TEST);
    g_glViewport(0, 0, W, H);
    g_glClearColor(0, 0, 0, 1);
    g_glClear(GL_COLOR_BUFFER_BIT);
}

// Storage is reused while the size stays the same and allocated anew when it changes. tw and th
// must describe this very texture: if it is replaced without resetting them, the sub-image call
// would write into storage of another size. The caller sets the unpack alignment.
void gl_upload_bgra(GLuint tex, int w, int h, const void* pixels, int* tw, int* th) {
    g_glBindTexture(GL_TEXTURE_2D, tex);
    if (w == *tw && h == *th) {
        g_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    } else {
        g_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        *tw = w;
        *th = h;
    }
    g_glBindTexture(GL_TEXTURE_2D, 0);
}

// Tries the full width first and falls back to the full height if the result is too tall. For
// 1920x1080 at 4:3 the height would be 1440, so it becomes 1440x1080 at x 240. The 64-bit products
// keep large sizes from overflowing, and divisions round down.
GlFitRect gl_fit_aspect(int W, int H, int num, int den) {
    if (num <= 0 || den <= 0) {
        num = 4;
        den = 3;
    }
    int64_t w = W, h = fit_div(int64_t(W) * den, num);
    if (h > H) {
        h = H;
        w = fit_div(int64_t(H) * num, den);
    }
    return {int((W - w) / 2), int((H - h) / 2), int(w), int(h)};
}

GlFitRect gl_fit_window(int W, int H, int force_4_3) {
    return force_4_3 ? gl_fit_aspect(W, H, 4, 3) : gl_fit_aspect(W, H, g_aspect_num, g_aspect_den);
}

GlFitRect gl_fit_cpu_picture(GlFitRect r, int w, int h, int crop_w) {
    // A picture of fewer than 192 lines keeps its share of a 240 line screen and is centred
    // instead of being stretched. With 160 lines in a box 960 high the height becomes 640 and y
    // moves down by 160.
    if (h >= 1 && h <= 191) {
        const int nh = std::max(1, int(int64_t(h) * r.h / 240));
        r.y += (r.h - nh) / 2;
        r.h = nh;
    }
    // The box shrinks with the crop so pixels keep their shape: 300 of 320 columns turn a width of
    // 1280 into 1200. x stays where it was, so the width comes off the right side.
    if (crop_w > 0 && crop_w < w) r.w = std::max(1, int(int64_t(crop_w) * r.w / w));
    return r;
}

void gl_window_size(int* w, int* h) {
    host_gl_drawable_size(g_gl_window.window, w, h);
    // The first query of a frame records the size; later ones still report the live size but leave
    // that record alone, so the end of the frame has something to compare with.
    if (g_gl_present.frame_open) return;
    g_gl_present.frame_open = 1;
    g_gl_present.frame_w = *w;
    g_gl_present.frame_h = *h;
}

bool gl_window_size_held_since_frame_began(int W, int H) {
    const bool held = W == g_gl_present.frame_w && H == g_gl_present.frame_h;
    // Closing the frame here makes the next gl_window_size call start a new record, so this
    // answers once per frame and must come after the frame's last layout query.
    g_gl_present.frame_open = 0;
    return held;
}

// Dirty marks are kept per 16x16 cell: one 64-bit word for each band of lines, one bit for each
// column of cells. Parts outside 1024x512 are cut off, and a rectangle with nothing left inside is
// clean.
bool present_rect_clean(int x, int y, int w, int h) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, 1024), y1 = std::min(y + h, 512);
    if (x0 >= x1 || y0 >= y1) return true;
    const int c0 = x0 >> 4, c1 = (x1 - 1) >> 4;
    // Sets one bit for each touched column: x 320 with w 320 covers cells 20 to 39, so 20 ones
    // shifted up by 20. The full width is spelled out because shifting a 64-bit value by 64 is
    // undefined.
    const uint64_t bits = (c1 - c0 == 63 ? ~0ull : ((1ull << (c1 - c0 + 1)) - 1)) << c0;
    for (int r = y0 >> 4; r <= (y1 - 1) >> 4; ++r)
        if (g_gl_coherence.present_dirty[r] & bits) return false;
    return true;
}

void present_target_quad(GLuint tex, float tex_w, float tex_h, float sx, float sy, float sw, float sh, int linear,
                         int vx, int vy, int vw, int vh, int top_down, int use_gamma, int scale) {
    present_quad(tex, tex_w, tex_h, sx, sy, sw, sh, linear, vx, vy, vw, vh, top_down, use_gamma, scale, false);
}

// Works out filter, uniforms and texture coordinates without touching GL. Positions and sizes are
// in unscaled units, while the texture holds scale texels for each unit.
GlPresentSampling present_sampling(float tex_w, float tex_h, float sx, float sy, float sw, float sh, int linear, int vw,
                                   int vh, int top_down, int scale) {
    const float fs = float(scale);
    const bool area = scale >= 2 && vw > 0 && vh > 0 && sw > 0 && sh > 0 &&
                      (fs * sw / float(vw) > 1.25f || fs * sh / float(vh) > 1.25f);
    GlPresentSampling p{};
    // Area filtering starts once more than 1.25 stored texels fall on an output pixel along either
    // axis. At scale 4 a width of 320 holds 1280 texels; shown on 640 pixels that is 2, so it
    // applies and the footprint is 640/1280 = 0.5.
    if (area) {
        p.filter = 3;
        p.tex_size[0] = tex_w * fs;
        p.tex_size[1] = tex_h * fs;
        p.footprint[0] = float(vw) / (fs * sw);
        p.footprint[1] = float(vh) / (fs * sh);
    }
    // Area filtering turns linear sampling on even when the caller asked for nearest.
    p.linear = linear || area ? 1 : 0;
    p.scanline = g_scanline_on && top_down && tex_h > 0 && vh > 0 && sh > 0 ? 1 : 0;
    p.scan_lines = tex_h;
    p.scan_scale = sh > 0 ? float(vh) / sh : 1.0f;
    // The inset keeps linear filtering off the neighbouring texels; nearest
    // sampling needs none, and without it whole multiples stay exact.
    const float inset = !p.linear ? 0.0f : scale >= 2 ? 0.5f / fs : 0.5f;
    // At scale 4 the inset is 0.125 units, half a stored texel, so an sx of 320 in an extent of
    // 1024 starts at 320.125/1024.
    p.uv[0] = (sx + inset) / tex_w;
    p.uv[2] = (sx + sw - inset) / tex_w;
    const float top = (sy + inset) / tex_h, bottom = (sy + sh - inset) / tex_h;
    // Swapping the two ends turns the picture upside down for sources whose rows run the other
    // way.
    p.uv[1] = top_down ? top : bottom;
    p.uv[3] = top_down ? bottom : top;
    return p;
}

void present_quad(GLuint tex, float tex_w, float tex_h, float sx, float sy, float sw, float sh, int linear, int vx,
                  int vy, int vw, int vh, int top_down, int use_gamma, int scale, bool full_range) {
    // The extents are divisors in present_sampling, so an empty one has to be refused before it.
    if (!tex || tex_w <= 0 || tex_h <= 0) return;
    const GlPresentSampling p = present_sampling(tex_w, tex_h, sx, sy, sw, sh, linear, vw, vh, top_down, scale);
    QuadUniforms q{};
    q.gamma = use_gamma ? g_present_gamma : 1.0f;
    q.sharp = p.filter;
    for (int i = 0; i < 2; ++i) {
        q.tex_size[i] = p.tex_size[i];
        q.sharp_scale[i] = p.footprint[i];
    }
    for (int i = 0; i < 4; ++i) q.uv[i] = p.uv[i];
    q.scanline = p.scanline;
    q.scan_lines = p.scan_lines;
    q.scan_scale = p.scan_scale;
    // Every drawn pixel is in k * 8 / 255 with accurate blending; without it
    // some are and some hold k / 31, so the program tells them apart.
    q.full_range = !full_range ? 0 : g_gl_draw_settings.accurate_blend ? 1 : 2;
    draw_present_program(tex, p.linear, vx, vy, vw, vh, q);
}

void present_bezel(int W, int H, int vx, int vy, int vw, int vh) {
    if (W <= 0 || H <= 0 || !g_gl_present_textures.bezel) return;
    // A picture that covers the window would hide the bezel entirely, so the draw is saved.
    if (vx <= 0 && vy <= 0 && vx + vw >= W && vy + vh >= H) return;
    QuadUniforms q{};
    q.gamma = 1.0f;
    q.uv[2] = q.uv[3] = 1.0f;
    q.tex_size[0] = q.tex_size[1] = 1.0f;
    q.sharp_scale[0] = q.sharp_scale[1] = 1.0f;
    // The image covers the whole window, so it must be drawn before the picture, which then goes
    // on top. With blending off its alpha does not mix with the cleared window, and the zeroed
    // scanline and neutral gamma keep display settings off it.
    g_glDisable(GL_BLEND);
    draw_present_program(g_gl_present_textures.bezel, 1, 0, 0, W, H, q);
}

namespace {

int present_vram(int x, int y, int w, int h, int smooth, int force_4_3) {
    // Stores how far the request lies from the display area the GPU reports now. On the render
    // thread the stored values are left alone, since a recorded present may be carried out after
    // the display has moved on.
    if (!rt_on_render_thread()) {
        GpuDisplayInfo info{};
        gpu_get_display_info(&info);
        g_gl_present.crop_dx = x - info.x;
        g_gl_present.crop_dy = y - info.y;
        g_gl_present.crop_w = w;
        g_gl_present.crop_h = h;
    }
    // While recording, the request is queued with its arguments in this fixed order and reported
    // as done. If it cannot be recorded, the call acquires the renderer and presents directly.
    if (rth_record_mode()) {
        const int32_t a[6] = {x, y, w, h, smooth, force_4_3};
        if (rth_record_present(RT_OP_PRESENT_VRAM, 6, a)) return 1;
        gl_rth_acquire("present_oversize");
    }
    if (!g_gl_context.handle || !g_gl_context.pipeline_ready) return 0;
    // Queued drawing and uploads have to land first: the dirty marks and the surface are both read
    // below, and work still waiting would be missing from them.
    flush_batches(k_site_present);
    flush_cpu_upload();
    if (stereo_fresh(w, h)) {
        present_stereo(w, h);
        return 1;
    }
    // Skipping needs the same path and rectangle as last time, clean cells, no forced presents and
    // nobody else needing a frame. It returns 1 as a present does, since the window already shows
    // this picture.
    if (!g_native_surface_enabled && g_force_present_remaining <= 0 && g_gl_present.last_path == k_path_vram &&
        g_gl_present.last_dx == x && g_gl_present.last_dy == y && g_gl_present.last_dw == w &&
        g_gl_present.last_dh == h && present_rect_clean(x, y, w, h) && skip_allowed()) {
        ++g_gl_present.probe_skips;
        gpu_timeline_note(GPU_TL_PRESENT_SKIP, GPU_TL_FROM_VRAM, uint32_t(x) | uint32_t(y) << 16);
        gl_perf_present_enter();
        return 1;
    }
    gl_perf_present_enter();
    int W = 0, H = 0;
    gl_window_size(&W, &H);
    const GlFitRect r = gl_fit_window(W, H, force_4_3);

    GLuint tex = g_gl_surfaces.target_tex, fbo = g_gl_surfaces.target_fbo;
    float ext_w = 1024, ext_h = 512;
    int src_x = x, scale = g_gl_scale.output;
    bool on_hr = true;
    if (g_gl_scale.high_res_window) {
        g_gl_present_surfaces.hiw_last_x0 = x;
        g_gl_present_surfaces.hiw_last_x1 = x + w;
        // A tile holds only part of the width, so x becomes relative to its left edge and the
        // extent becomes its own width. With a tile starting at 256, x 320 turns into 64.
        if (HiwTile* t = hiw_ensure(x, x + w)) {
            tex = t->tex;
            fbo = t->fbo;
            src_x = x - t->x0;
            ext_w = float(t->x1 - t->x0);
            on_hr = false;
        } else {
            scale = g_gl_scale.target;
            fbo = 0;  // blending declines a frame it cannot read at the output scale
        }
    }
    clear_window_around(W, H, r);
    // Taken before the marks are cleared, so interpolation can tell a new picture from a repeated
    // one.
    const bool dirty = !present_rect_clean(x, y, w, h);
    float lay_w = ext_w, lay_h = ext_h;
    // The texture may be allocated for a larger scale than the one drawn at. Allocated for 8 and
    // used at 4, the 1024 units fill half its width, so the whole texture spans 2048 units and the
    // coordinates still hit the drawn part.
    if (on_hr && g_gl_scale.target > 0 && g_gl_scale.target < g_gl_scale.target_allocated) {
        lay_w = lay_w * float(g_gl_scale.target_allocated) / float(g_gl_scale.target);
        lay_h = lay_h * float(g_gl_scale.target_allocated) / float(g_gl_scale.target);
    }
    // Captured in the layout the plain present below would sample.
    if (interp_capture_laid_out(fbo, src_x, y, w, h, smooth, force_4_3, 0, x, y, dirty ? 1 : 0, on_hr ? lay_w : 0.0f,
                                on_hr ? lay_h : 0.0f)) {
        // Interpolation has taken the frame, so bezel, quad and plain swap are left out, but the
        // marks are still cleared and the present noted, as the next skip test relies on them.
        hold_capture_native_fbo(fbo, src_x, y, w, h, force_4_3, smooth);
        interp_present_source_interval();
        present_dirty_rect(x, y, x + w - 1, y + h - 1, 0);
        note_presented(k_path_vram, x, y, w, h);
        return 1;
    }
    present_bezel(W, H, r.x, r.y, r.w, r.h);
    if (on_hr && g_gl_scale.target > 0 && g_gl_scale.target < g_gl_scale.target_allocated) {
        ext_w = ext_w * float(g_gl_scale.target_allocated) / float(g_gl_scale.target);
        ext_h = ext_h * float(g_gl_scale.target_allocated) / float(g_gl_scale.target);
    }
    present_quad(tex, ext_w, ext_h, float(src_x), float(y), float(w), float(h), smooth, r.x, r.y, r.w, r.h, 1, 1, scale,
                 true);
    // If no tile could be had, fbo is 0 here and postfx_note_source leaves both notes invalid.
    postfx_note_source(fbo, tex, ext_w, ext_h, src_x, y, w, h);
    pres_record(k_path_vram, x, y, w, h, r.x, r.y, r.w, r.h);
    gpu_timeline_note(GPU_TL_PRESENT, GPU_TL_FROM_VRAM, uint32_t(x) | uint32_t(y) << 16);
    // Has to run before the swap, after which the contents of the back buffer are no longer
    // defined.
    hold_capture_drawable();
    finish_swap();
    present_dirty_rect(x, y, x + w - 1, y + h - 1, 0);
    note_presented(k_path_vram, x, y, w, h);
    gl_coh_log(k_coh_present, x, y, x + w - 1, y + h - 1);
    return 1;
}

}  // namespace

extern "C" void gl_renderer_note_window_exposed(void) { s_window_exposed.store(true, std::memory_order_release); }

// Wraps present_vram so that dyn_after_present runs after each of its many returns, including
// skipped, recorded and refused presents.
extern "C" int gl_renderer_present_vram(int x, int y, int w, int h, int smooth, int force_4_3) {
    const int r = present_vram(x, y, w, h, smooth, force_4_3);
    dyn_after_present();
    return r;
}

extern "C" int gl_renderer_present_wide_fbo(int x, int y, int h, int smooth) {
    if (rth_record_mode()) {
        bool known = false;
        // The answer is needed now, while the drawing happens later, so the mirror is checked for
        // a surface with this base. An unknown one returns 0 and nothing is recorded.
        for (int i = 0; i < k_wide_slots; ++i) known = known || g_rt_mirror.base[i] == x;
        if (!g_gl_context.handle || !g_gl_context.pipeline_ready || g_rt_mirror.wide_w <= 0 || !known) return 0;
        const int32_t a[4] = {x, y, h, smooth};
        if (rth_record_present(RT_OP_PRESENT_WIDE, 4, a)) return 1;
        gl_rth_acquire("present_oversize");
    }
    if (!g_gl_context.handle || !g_gl_context.pipeline_ready || g_gl_present_surfaces.wide_w <= 0) return 0;
    int slot = -1;
    // A slot is chosen by the x its surface is based on; slots without a framebuffer are passed
    // over, because their base may be left from earlier.
    for (int i = 0; i < k_wide_slots; ++i)
        if (g_gl_present_surfaces.wide_fbo[i] && g_gl_present_surfaces.wide_base[i] == x) {
            slot = i;
            break;
        }
    if (slot < 0) return 0;
    dyn_note_wide_lines(slot, std::max(y, 0), std::min(y + h, 512));
    flush_batches(k_site_present);
    flush_cpu_upload();
    hiw_flush_queue();
    // Same test as in present_vram, but on whole bands, and the width compared is that of the wide
    // surface, so a change of wide width forces a draw.
    if (!g_native_surface_enabled && g_force_present_remaining <= 0 && g_gl_present.last_path == k_path_wide &&
        g_gl_present.last_dx == x && g_gl_present.last_dy == y &&
        g_gl_present.last_dw == g_gl_present_surfaces.wide_w && g_gl_present.last_dh == h && bands_clean(y, h) &&
        skip_allowed()) {
        ++g_gl_present.probe_skips;
        gpu_timeline_note(GPU_TL_PRESENT_SKIP, GPU_TL_FROM_WIDE, uint32_t(x) | uint32_t(y) << 16);
        gl_perf_present_enter();
        return 1;
    }
    gl_perf_present_enter();
    int W = 0, H = 0;
    gl_window_size(&W, &H);
    const GlFitRect r = gl_fit_aspect(W, H, g_aspect_num, g_aspect_den);
    const GLuint fbo = g_gl_present_surfaces.wide_fbo[slot], tex = g_gl_present_surfaces.wide_tex[slot];
    // Comes before both the interpolation capture and the draw, so each reads the surface with its
    // centre in place.
    wide_blit_center(fbo, x);
    clear_window_around(W, H, r);
    const bool dirty = !bands_clean(y, h);
    const int y0 = std::max(y, 0), y1 = std::min(y + h, 512);
    auto clear_bands = [&] {
        // Clears the full width because bands_clean looks at all columns: one mark left beside the
        // centre would block each later skip. Nothing is cleared when no line lies inside 0..511.
        if (y0 < y1) present_dirty_rect(0, y0, 1023, y1 - 1, 0);
    };
    if (interp_capture(fbo, 0, y, g_gl_present_surfaces.wide_w, h, smooth, 0, 1, x, y, dirty ? 1 : 0)) {
        hold_capture_native_fbo(fbo, 0, y, g_gl_present_surfaces.wide_w, h, 0, smooth);
        interp_present_source_interval();
        clear_bands();
        note_presented(k_path_wide, x, y, g_gl_present_surfaces.wide_w, h);
        dyn_after_present();
        return 1;
    }
    // Same correction as for the main target: a slot allocated at 8 and drawn at 4 gives 2, so
    // both extents double while the source rectangle keeps its units.
    const float factor = g_gl_scale.output > 0 && g_gl_scale.output < g_gl_present_surfaces.wide_as[slot]
                             ? float(g_gl_present_surfaces.wide_as[slot]) / float(g_gl_scale.output)
                             : 1.0f;
    present_quad(tex, float(g_gl_present_surfaces.wide_w) * factor, 512.0f * factor, 0, float(y),
                 float(g_gl_present_surfaces.wide_w), float(h), smooth, r.x, r.y, r.w, r.h, 1, 1, g_gl_scale.output,
                 true);
    postfx_note_source(fbo, tex, float(g_gl_present_surfaces.wide_w) * factor, 512.0f * factor, 0, y,
                       g_gl_present_surfaces.wide_w, h);
    pres_record(k_path_wide, x, y, g_gl_present_surfaces.wide_w, h, r.x, r.y, r.w, r.h);
    gpu_timeline_note(GPU_TL_PRESENT, GPU_TL_FROM_WIDE, uint32_t(x) | uint32_t(y) << 16);
    hold_capture_drawable();
    finish_swap();
    clear_bands();
    note_presented(k_path_wide, x, y, g_gl_present_surfaces.wide_w, h);
    gl_coh_log(k_coh_present, 0, y, g_gl_present_surfaces.wide_w - 1, y + h - 1);
    dyn_after_present();
    return 1;
}

extern "C" int gl_renderer_present(const uint32_t* pixels, int w, int h, int smooth, int force_4_3, int crop_w) {
    gl_rth_acquire("present");
    if (!g_gl_context.handle || !g_gl_programs.present) return 0;
    // CPU pictures do not pass through interpolation, so its state is reset before one is shown.
    interp_reset();
    int W = 0, H = 0;
    gl_window_size(&W, &H);
    gl_clear_window_black(W, H);
    const GlFitRect r = gl_fit_cpu_picture(gl_fit_window(W, H, force_4_3), w, h, crop_w);
    // Without pixels or size the cleared window is still swapped, so such a call shows black and
    // returns 1.
    if (pixels && w > 0 && h > 0) {
        if (!g_gl_present_textures.picture)
            g_gl_present_textures.picture = make_tex(GL_RGBA8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE);
        g_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl_upload_bgra(g_gl_present_textures.picture, w, h, pixels, &g_gl_present_textures.picture_w,
                       &g_gl_present_textures.picture_h);
        QuadUniforms q{};
        // Settings 0 and 1 both give mode 0 and differ only in nearest or linear sampling below; 2
        // and 3 give modes 1 and 2. Without smooth the mode is 0 and sampling is nearest.
        const int mode = smooth ? std::max(g_fmv_filter_cfg - 1, 0) : 0;
        q.sharp = mode;
        q.tex_size[0] = float(w);
        q.tex_size[1] = float(h);
        q.sharp_scale[0] = float(r.w) / float(w);
        q.sharp_scale[1] = float(r.h) / float(h);
        q.gamma = g_present_gamma;
        q.scanline = g_scanline_on && r.h > 0 ? 1 : 0;
        q.scan_lines = float(h);
        q.scan_scale = float(r.h) / float(h);
        // Share of the texture width that is shown: 300 of 320 columns give 0.9375. The half texel
        // taken off each side keeps linear filtering from reaching past the crop.
        const float cw = crop_w > 0 && crop_w < w ? float(crop_w) / float(w) : 1.0f;
        q.uv[0] = 0.5f / float(w);
        q.uv[1] = 0.5f / float(h);
        q.uv[2] = cw - 0.5f / float(w);
        q.uv[3] = 1.0f - 0.5f / float(h);
        q.chroma = g_fmv_chroma && g_gl_coherence.present_d24 ? 1 : 0;
        if (q.chroma) ++g_fmv_chroma_frames;
        draw_present_program(g_gl_present_textures.picture, smooth && g_fmv_filter_cfg >= 1, r.x, r.y, r.w, r.h, q);
    }
    pres_record(k_path_cpu, 0, 0, w, h, r.x, r.y, r.w, r.h);
    hold_capture_drawable();
    finish_swap();
    if (g_force_present_remaining > 0) --g_force_present_remaining;
    // Neither surface path matches this value, so the first surface frame after a CPU picture is
    // drawn and not skipped.
    g_gl_present.last_path = k_path_cpu;
    return 1;
}

extern "C" int gl_renderer_set_bezel(const uint8_t* rgba, int w, int h) {
    gl_rth_acquire("set_bezel");
    if (!g_gl_context.handle) return 0;
    // The old image goes first, so null pixels or an empty size simply remove the bezel and return
    // 1, and a failed upload leaves none.
    if (g_gl_present_textures.bezel) g_glDeleteTextures(1, &g_gl_present_textures.bezel);
    g_gl_present_textures.bezel = 0;
    if (!rgba || w <= 0 || h <= 0) return 1;
    // Empties errors left by earlier calls, so the check after the upload reports this texture
    // alone.
    while (g_glGetError() != GL_NO_ERROR) {}
    GLuint t = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
    g_glBindTexture(GL_TEXTURE_2D, t);
    g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Alignment 1 takes tightly packed rows of any width; 4 is put back for the uploads that
    // follow.
    g_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    g_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    g_glBindTexture(GL_TEXTURE_2D, 0);
    if (!t || g_glGetError() != GL_NO_ERROR) {
        if (t) g_glDeleteTextures(1, &t);
        return 0;
    }
    // The name is stored only after the error check, so present_bezel never draws a texture whose
    // upload failed.
    g_gl_present_textures.bezel = t;
    return 1;
}

extern "C" int gl_renderer_has_bezel(void) { return g_gl_present_textures.bezel ? 1 : 0; }

extern "C" int gl_renderer_set_bezel_image(const uint8_t* data, size_t size, int* w, int* h) {
    // The decoder takes the length as an int, so larger sizes are refused before the cast.
    if (!data || size == 0 || size > 0x7fffffff) return 0;
    int iw = 0, ih = 0, n = 0;
    const int limit =
        g_gl_scale.max_dimension > 0 ? std::min(g_gl_scale.max_dimension, k_bezel_max_side) : k_bezel_max_side;
    int dw = 0, dh = 0;
    stbi_uc* px = nullptr;
    if (jpeg_reader_is_jpeg(data, size)) {
        // malloc'd, as stb_image's blocks are, so stbi_image_free takes it.
        px = jpeg_reader_load_rgba(data, size, limit, k_bezel_max_pixels, &dw, &dh);
        iw = dw;
        ih = dh;
    } else {
        // The header's size is trusted only after it passed the limits.
        if (!texture_stb::payload_within_header(data, size) || !stbi_info_from_memory(data, int(size), &iw, &ih, &n))
            return 0;
        // Both sides can pass while the area fails: 8192x4320 is 35389440 pixels, above the
        // 33177600 allowed.
        if (iw <= 0 || ih <= 0 || iw > limit || ih > limit || uint64_t(iw) * uint64_t(ih) > k_bezel_max_pixels)
            return 0;
        px = stbi_load_from_memory(data, int(size), &dw, &dh, &n, 4);
    }
    if (!px) return 0;
    // Decoded pixels must have the size that passed the limits. gl_renderer_set_bezel uploads them
    // before they are freed, and w and h are written only on success.
    const int ok = dw == iw && dh == ih ? gl_renderer_set_bezel(px, dw, dh) : 0;
    stbi_image_free(px);
    if (ok) {
        if (w) *w = dw;
        if (h) *h = dh;
    }
    return ok;
}

void gl_present_frame_forget(void) {
    // Names are dropped without deleting them. The remembered picture size goes too, so the next
    // gl_upload_bgra allocates storage instead of writing into a texture that has none.
    g_gl_present_textures = {};
    g_gl_stereo.valid = 0;
    g_gl_stereo.pairs[0] = g_gl_stereo.pairs[1] = {};
}

extern "C" void gl_present_frame_power_on_reset(void) {
    // Textures stay, since the context lives on, so a bezel survives the reset. The cleared window
    // size makes the next surface present fail the size test and draw.
    g_gl_present = {};
    g_gl_stereo = {};
    g_force_present_remaining = 0;
}
