// Software presentation: the CPU-composed frame goes into a streaming texture
// that only grows, is drawn letterboxed into the renderer's logical size, the
// on-screen display goes over it and the renderer presents.
#include "render/gl/present/present_sw.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "render/gl/present/present_compose.h"
#include "runtime/config/run_settings.h"
#include "runtime/host/png_writer.h"
#include "runtime/diag/hooks.h"
#include "runtime/gpu/core/gpu_backend.h"

// Shows CPU-composed frames through an SDL 2D renderer. The composer fills sdl_pixel_buf;
// present_sw_composed uploads it to the streaming texture, draws it into a letterboxed rectangle,
// adds the on-screen display and presents. The rectangles of that draw are remembered so
// present_sw_hold can show the same picture again without a new upload. Renderer, texture and
// buffer are created on demand by ensure_sw_sdl_present and stay until present_sw_shutdown, and
// presents that block for too long eventually turn vsync off.
void* sdl_renderer = nullptr;
void* sdl_texture = nullptr;
int sdl_texture_width = 0, sdl_texture_height = 0;
uint32_t* sdl_pixel_buf = nullptr;
uint64_t sdl_pixel_buf_capacity = 0;
// The filter last set on the texture, or -1 when unknown; it saves an SDL call per frame.
int g_sw_scale_nearest = -1;
HostRect g_sw_hold_src{}, g_sw_hold_dst{};
int g_sw_hold_valid = 0;
std::vector<uint32_t> black_pad;
// Counts slow presents since the last reset. They needn't be consecutive, as a fast present
// doesn't clear it.
int g_present_slow_count = 0;

namespace {

constexpr uint64_t k_slow_present_ms = 250;
constexpr int k_slow_presents_before_vsync_off = 3;

int netplay_scale_locked() {
    return host_present_state()->netplay_software_gpu_locked || host_present_state()->netplay_gl_present ||
           host_present_state()->netplay_native_scale;
}

int present_scale() {
    if (netplay_scale_locked()) return 1;
    return host_present_state()->present_scale > 1 ? host_present_state()->present_scale : 1;
}

// Remembers the filter only when SDL accepted it, so a failed change is tried again on the next
// frame.
void set_scale_nearest(int nearest) {
    if (g_sw_scale_nearest == nearest) return;
    if (host_sdl_set_texture_scale_nearest(sdl_texture, nearest)) g_sw_scale_nearest = nearest;
}

// Rows of the texture just below the frame must be black, or linear filtering
// pulls stale texels into the bottom edge.
void bleed_guard(int w, int h, int s) {
    // The guard goes into row h, so that row must exist in the texture: a 240-line frame blackens
    // row 240. A frame that reaches the last texture row has nothing below it to bleed in.
    if (w <= 0 || h <= 0 || h >= s * 576 || h >= sdl_texture_height || w > sdl_texture_width) return;
    if (black_pad.size() < size_t(w)) black_pad.assign(size_t(w), 0xFF000000u);
    const HostRect row{0, h, w, 1};
    host_sdl_update_texture(sdl_texture, &row, black_pad.data(), w * 4);
}

// Presents and passes the elapsed time to the vsync check. The netplay note is made here, which is
// why the present step doesn't add its own after a software present.
void present_timed() {
    latency_ring_mark(LATENCY_SWAP_BEGIN);
    const uint64_t t0 = host_sdl_now_ms();
    software_present_with_telemetry(sdl_renderer);
    const uint64_t t1 = host_sdl_now_ms();
    latency_ring_mark(LATENCY_SWAP_END);
    netplay_note_present();
    present_sw_note_present_ms(t1 - t0);
}

// Reads the drawn picture and writes it as PNG; 1 on success.
int take_screenshot(void* renderer, const char* path) {
    int out_w = 0, out_h = 0;
    if (!host_sdl_output_size(renderer, &out_w, &out_h) || out_w <= 0 || out_h <= 0) return 0;
    const int64_t bytes = int64_t(out_w) * out_h * 3;
    uint8_t* rgb = static_cast<uint8_t*>(std::malloc(size_t(bytes)));
    if (!rgb) return 0;
    int w = 0, h = 0;
    int ok = host_sdl_read_pixels_rgb(renderer, rgb, bytes, &w, &h);
    if (ok) ok = png_write_rgb_new_file(path, rgb, w, h);
    std::free(rgb);
    return ok;
}

}  // namespace

// Grows the staging buffer and never shrinks it. The buffer may move, so pointers taken from
// sdl_pixel_buf earlier must be read again after a call. On failure the old buffer and its
// capacity remain valid.
extern "C" bool ensure_sdl_pixel_buf_capacity(uint64_t pixels) {
    if (sdl_pixel_buf_capacity >= pixels && sdl_pixel_buf) return true;
    // Keeps the byte count below, four per pixel, far from overflowing 64 bits.
    if (pixels > (uint64_t(1) << 40)) {
        std::fprintf(stderr, "kelvane: failed to allocate %zu present pixels\n", size_t(pixels));
        return false;
    }
    void* p = std::realloc(sdl_pixel_buf, size_t(pixels ? pixels : 1) * 4);
    if (!p) {
        std::fprintf(stderr, "kelvane: failed to allocate %zu present pixels\n", size_t(pixels));
        return false;
    }
    sdl_pixel_buf = static_cast<uint32_t*>(p);
    sdl_pixel_buf_capacity = pixels;
    return true;
}

extern "C" int ensure_sdl_present_texture(int width, int height) {
    if (sdl_texture && sdl_texture_width >= width && sdl_texture_height >= height) return 0;
    // Each side grows on its own: a 640x576 texture asked for 1280x480 becomes 1280x576, so
    // alternating frame shapes don't cause a new texture every time.
    const int w = width > sdl_texture_width ? width : sdl_texture_width;
    const int h = height > sdl_texture_height ? height : sdl_texture_height;
    void* tex = host_sdl_create_streaming_texture(sdl_renderer, w, h);
    if (!tex) {
        std::fprintf(stderr, "kelvane: SDL_CreateTexture %dx%d failed: %s\n", w, h, host_sdl_error());
        return -1;
    }
    const int nearest = run_settings().video.antialiasing ? 0 : 1;
    g_sw_scale_nearest = host_sdl_set_texture_scale_nearest(tex, nearest) ? nearest : -1;
    // The old texture is destroyed only once its replacement exists; a failed creation leaves it
    // usable.
    host_sdl_destroy_texture(sdl_texture);
    sdl_texture = tex;
    sdl_texture_width = w;
    sdl_texture_height = h;
    return 0;
}

// Places the frame in a logical area of logical_w by s * 480. With pillarbox it is 640 * s wide
// and centred: a logical width of 854 at scale 1 gives x = 107. A 224-row frame then becomes 224 *
// 480 / 240 = 448 high with y = 16. Without pillarbox the frame fills the area and rows is
// ignored.
extern "C" HostRect present_sw_dest_rect(int rows, int pillarbox, int s, int logical_w) {
    HostRect r{};
    r.h = s * 480;
    r.w = pillarbox ? s * 640 : logical_w;
    r.x = (logical_w - r.w) / 2;
    r.y = 0;
    // Short frames keep their 240-line proportions.
    if (pillarbox && rows >= 1 && rows <= 239) {
        const int h = rows * s * 480 / 240;
        r.h = h > 1 ? h : 1;
        r.y = (s * 480 - r.h) / 2;
    }
    return r;
}

extern "C" void present_sw_note_present_ms(uint64_t elapsed_ms) {
    if (host_present_state()->vsync_disabled || elapsed_ms <= k_slow_present_ms) return;
    ++g_present_slow_count;
    // vsync_disabled is set only if SDL agrees to the change; otherwise the next present over 250
    // ms asks again.
    if (g_present_slow_count >= k_slow_presents_before_vsync_off && host_sdl_set_vsync(sdl_renderer, 0))
        host_present_state()->vsync_disabled = 1;
}

extern "C" int present_sw_composed(int w, int h, int rows, int pillarbox, int depth24, int display_x, int display_y) {
    if ((!sdl_renderer || !sdl_texture) && ensure_sw_sdl_present() != 0) return 0;
    // An empty frame still asks for a 1x1 texture; the upload is skipped for it.
    if (ensure_sdl_present_texture(w > 1 ? w : 1, h > 1 ? h : 1) != 0) return 0;
    if (w > 0 && h > 0) {
        const HostRect src{0, 0, w, h};
        host_sdl_update_texture(sdl_texture, &src, sdl_pixel_buf, w * 4);
    }
    // Packs the display origin with y in the upper half: x 320, y 240 becomes 0x00F00140.
    gpu_timeline_note(GPU_TL_PRESENT, GPU_TL_FROM_SOFTWARE,
                      (uint32_t(display_y) << 16) | (uint32_t(display_x) & 0xFFFF));
    const int s = present_scale();
    // Must follow the upload and precede the draw, since it blackens the texture row that
    // filtering may touch.
    bleed_guard(w, h, s);
    const HostRect dst = present_sw_dest_rect(rows, pillarbox, s, host_present_state()->logical_width);
    // 24-bit frames are drawn with nearest sampling whatever the antialiasing setting.
    set_scale_nearest(!run_settings().video.antialiasing || depth24 ? 1 : 0);
    const HostRect src{0, 0, w, h};
    host_sdl_clear_black(sdl_renderer);
    psx_sdl_render_copy(sdl_renderer, sdl_texture, &src, &dst);
    host_osd_draw_sdl(sdl_renderer);
    g_sw_hold_src = src;
    g_sw_hold_dst = dst;
    g_sw_hold_valid = 1;
    present_timed();
    return 1;
}

extern "C" int present_sw_blank(void) {
    // The result is ignored on purpose: a blank needs only the renderer, which can exist even if
    // the texture or buffer failed.
    if (!sdl_renderer) ensure_sw_sdl_present();
    if (!sdl_renderer) return 0;
    host_sdl_clear_black(sdl_renderer);
    host_osd_draw_sdl(sdl_renderer);
    present_timed();
    return 1;
}

// Draws the last composed picture again from the texture, with a fresh on-screen display. It
// bypasses present_timed, so a hold counts neither as a netplay present nor towards the slow ones.
// Returns 0 until a frame has been composed.
extern "C" int present_sw_hold(void) {
    if (!sdl_renderer || !sdl_texture || !g_sw_hold_valid) return 0;
    host_sdl_clear_black(sdl_renderer);
    psx_sdl_render_copy(sdl_renderer, sdl_texture, &g_sw_hold_src, &g_sw_hold_dst);
    host_osd_draw_sdl(sdl_renderer);
    software_present_with_telemetry(sdl_renderer);
    return 1;
}

extern "C" void software_present_with_telemetry(void* renderer) {
    char path[PRESENT_SHOT_PATH_MAX];
    // The screenshot is read before the present, because SDL doesn't keep the back buffer's
    // contents valid afterwards.
    if (present_shot_take(path, sizeof path)) present_shot_done(take_screenshot(renderer, path));
    int out_w = 0, out_h = 0;
    host_sdl_output_size(renderer, &out_w, &out_h);
    psx_video_telemetry_compose(1, gr_scale(), 0, 0, out_w, out_h, 0, 0);
    host_sdl_render_present(renderer);
    psx_video_telemetry_present(renderer ? 1 : 0);
}

// The 2D renderer of the window: the OpenGL render driver first, then
// whatever SDL offers; vsync follows the effective swap interval.
void* present_sw_open_renderer(void* window) {
    const int mode = present_effective_swap_interval() != 0 ? 3 : 1;
    host_sdl_set_render_driver_hint("opengl");
    void* renderer = psx_sdl_create_renderer(window, mode, 0);
    if (!renderer) {
        // Clears the driver hint, so the second attempt may use any driver SDL has.
        host_sdl_set_render_driver_hint(nullptr);
        renderer = psx_sdl_create_renderer(window, mode, 0);
    }
    return renderer;
}

// Creates whichever of renderer, texture and staging buffer is missing, in that order, since the
// texture needs the renderer. Repeated calls are cheap, and after a failure the next call
// continues with what is still absent. Returns 0 when all three exist and -1 otherwise.
extern "C" int ensure_sw_sdl_present(void) {
    if (!host_present_state()->window) return -1;
    const int locked = netplay_scale_locked();
    const int scale = host_present_state()->present_scale > 1 ? host_present_state()->present_scale : 1;
    if (!sdl_renderer) {
        sdl_renderer = present_sw_open_renderer(host_present_state()->window);
        if (!sdl_renderer) {
            std::fprintf(stderr, "kelvane: netplay SW present: SDL_CreateRenderer failed: %s\n", host_sdl_error());
            return -1;
        }
        const int lh = locked ? 480 : scale * 480;
        int num = 0, den = 0;
        host_display_aspect(&num, &den);
        // The width follows the display aspect at the logical height: 16:9 at 480 gives 853, 4:3
        // gives 640. An unusable aspect falls back to 640 below.
        const int lw = num > 0 && den > 0 ? num * lh / den : 0;
        // The presenter centres frames in this width, so it is remembered.
        host_present_state()->logical_width = lw > 0 ? lw : 640;
        host_sdl_set_logical_size(sdl_renderer, host_present_state()->logical_width, lh);
    }
    if (!sdl_texture) {
        const int ts = locked ? 1 : scale;
        if (ensure_sdl_present_texture(640 * ts, 576 * ts) != 0) {
            std::fprintf(stderr, "kelvane: netplay SW present: SDL_CreateTexture failed: %s\n", host_sdl_error());
            return -1;
        }
    }
    if (!sdl_pixel_buf) {
        // 368,640 is 640 x 576, the unscaled texture size. The scale is capped at 4 here, for
        // 5,898,240 pixels at most; larger needs are met when a frame asks for them.
        const uint64_t s = locked ? 1 : (scale < 4 ? scale : 4);
        if (!ensure_sdl_pixel_buf_capacity(s * s * 368640)) {
            std::fprintf(stderr, "kelvane: netplay SW present: staging alloc failed\n");
            return -1;
        }
    }
    return 0;
}

// Forgets the held picture and the slow-present count but keeps renderer, texture and buffer.
extern "C" void present_sw_power_on_reset(void) {
    g_present_slow_count = 0;
    host_present_state()->vsync_disabled = 0;
    g_sw_hold_src = {};
    g_sw_hold_dst = {};
    g_sw_hold_valid = 0;
}

extern "C" void present_sw_shutdown(void) {
    // The texture goes first, because destroying an SDL renderer also frees its textures and would
    // leave this pointer dangling. Everything is nulled, so a later ensure_sw_sdl_present can
    // start afresh.
    host_sdl_destroy_texture(sdl_texture);
    sdl_texture = nullptr;
    sdl_texture_width = sdl_texture_height = 0;
    host_sdl_destroy_renderer(sdl_renderer);
    sdl_renderer = nullptr;
    std::free(sdl_pixel_buf);
    sdl_pixel_buf = nullptr;
    sdl_pixel_buf_capacity = 0;
    g_sw_scale_nearest = -1;
    present_sw_power_on_reset();
}
