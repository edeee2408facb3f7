// The wide-display capture into a PNG.
#include "debug/recorders/wide_png.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "debug/server/debug_server_core.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/host/png_writer.h"
#include "runtime/patches/widescreen.h"

// Renders the wide display into a temporary 32-bit buffer, repacks it as 24-bit RGB and encodes
// that as a PNG. The renderer and display state is checked before anything is allocated, and the
// file is opened only once the pixels are ready, so an earlier refusal leaves the disk untouched.
// Each failure path releases the buffer it still holds and returns a reason.
extern "C" const char* write_wide_png(const char* path, int* width, int* height) {
    // No OpenGL renderer exists to sync: the CPU copy of VRAM is the only one.
    if (!gr_wide_supported()) return "active backend has no wide compositor";
    const int32_t extra = ws_nw_extra();
    if (extra <= 0) return "native-wide not engaged (extra=0; need a wide game frame)";
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    if (info.disabled || info.width <= 0 || info.height <= 0) return "display disabled";
    const int scale = gr_scale() > 1 ? gr_scale() : 1;
    int x0 = info.x, logical_w = info.width + extra;
    if (gpu_ws_netplay_local_viewport_width() > 0) {
        x0 = gpu_ws_netplay_local_viewport_base_x();
        logical_w = gpu_ws_netplay_local_viewport_width();
    }
    // At scale 2, a 320x240 picture with extra 106 is 426 logical pixels wide and comes out as 852
    // by 480.
    const int out_w = scale * logical_w, out_h = scale * info.height;
    uint32_t* argb = static_cast<uint32_t*>(std::calloc(size_t(out_w) * size_t(out_h), 4));
    if (!argb) return "alloc failed";
    if (gr_render_wide_display(argb, out_w * 4, x0, info.y, info.height) < 1) {
        std::free(argb);
        return "no wide surface for displayed buffer";
    }
    uint8_t* rgb = static_cast<uint8_t*>(std::malloc(size_t(out_w) * size_t(out_h) * 3));
    if (!rgb) {
        std::free(argb);
        return "alloc failed";
    }
    // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte is dropped, so
    // 0xFF102030 becomes the bytes 10 20 30.
    for (size_t i = 0; i < size_t(out_w) * size_t(out_h); ++i) {
        rgb[i * 3] = uint8_t(argb[i] >> 16);
        rgb[i * 3 + 1] = uint8_t(argb[i] >> 8);
        rgb[i * 3 + 2] = uint8_t(argb[i]);
    }
    std::free(argb);
    std::FILE* f = debug_dump_open(path);
    if (!f) {
        std::free(rgb);
        return debug_dump_open_error("cannot open file");
    }
    const int ok = png_write_rgb(f, rgb, out_w, out_h);
    // Closing flushes buffered output, so a full disk may show up only here; the result counts as
    // much as the encoder's.
    const bool closed = std::fclose(f) == 0;
    std::free(rgb);
    if (!ok || !closed) {
        std::remove(path);
        return "png encode failed";
    }
    if (width) *width = out_w;
    if (height) *height = out_h;
    return nullptr;
}
