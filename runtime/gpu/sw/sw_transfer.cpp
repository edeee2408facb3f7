// Software rasteriser: VRAM transfers and conversion to 32-bit display pixels.
#include <cstdlib>
#include <cstring>

#include "runtime/gpu/sw/sw_internal.h"

using namespace Kelvane;

namespace {

// Copies pixel blocks into and out of the 1024 x 512 VRAM and converts parts of it to 32-bit
// pixels for display. Coordinates wrap at the VRAM edges, and blocks that stay inside take a
// row-by-row memcpy instead where possible. When a high-resolution surface exists, each write also
// repeats the pixel there as a square block, so the two surfaces stay in step. Display reads the
// high-resolution surface if there is one and falls back to VRAM otherwise.
void hr_put_block(int x, int y, uint16_t pixel) {
    const int s = g_scale;
    const int hx = (x & 1023) * s, hy = (y & 511) * s;
    for (int i = 0; i < s; i++) {
        uint16_t* line = g_hr + (size_t)((hy + i) % g_hr_h) * g_hr_w;
        for (int j = 0; j < s; j++) line[(hx + j) % g_hr_w] = pixel;
    }
}

// Every VRAM pixel becomes an s x s block of the high-resolution surface.
void hr_rebuild() {
    const int s = g_scale;
    const int hw = g_hr_w;
    uint16_t* wide = (uint16_t*)std::malloc((size_t)hw * sizeof(uint16_t));
    for (int y = 0; y < 512; y++) {
        const uint16_t* src = g_vram + (size_t)y * 1024;
        // One widened row is built and copied s times. If its allocation failed, the pixels are
        // placed block by block, with the same result.
        if (wide) {
            for (int x = 0; x < 1024; x++)
                for (int j = 0; j < s; j++) wide[x * s + j] = src[x];
            for (int i = 0; i < s; i++)
                std::memcpy(g_hr + (size_t)(y * s + i) * hw, wide, (size_t)hw * sizeof(uint16_t));
        } else {
            for (int x = 0; x < 1024; x++) hr_put_block(x, y, src[x]);
        }
    }
    std::free(wide);
}

}  // namespace

extern "C" uint16_t sw_vram_read(int x, int y) {
    if (!g_vram) return 0;
    return g_vram[(size_t)(y & 511) * 1024 + (x & 1023)];
}

extern "C" void sw_vram_write(int x, int y, uint16_t pixel) {
    if (!g_vram) return;
    g_vram[(size_t)(y & 511) * 1024 + (x & 1023)] = pixel;
    if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(y & 511);
    if (has_hr_target()) hr_put_block(x, y, pixel);
}

extern "C" void sw_vram_transfer_in(int x, int y, int w, int h, const uint16_t* src) {
    if (w <= 0 || h <= 0 || !src || !g_vram) return;
    // The whole-VRAM case needs no wrapping, and rebuilds the high-resolution surface in one go
    // instead of pixel by pixel.
    if (x == 0 && y == 0 && w == 1024 && h == 512) {
        std::memcpy(g_vram, src, (size_t)1024 * 512 * sizeof(uint16_t));
        gpu_vram_dirty_mark_all();
        if (has_hr_target()) hr_rebuild();
        return;
    }
    const int bx = x & 1023, by = y & 511;
    const bool hr = has_hr_target();
    // Plain row copies are valid only if no row or column wraps and no high-resolution blocks have
    // to be written alongside.
    if (!hr && by + h <= 512 && bx + w <= 1024) {
        // The source is tightly packed: row j starts at j * w, whatever the VRAM width.
        for (int j = 0; j < h; j++)
            std::memcpy(g_vram + (size_t)(by + j) * 1024 + bx, src + (size_t)j * w, (size_t)w * sizeof(uint16_t));
        gpu_vram_dirty_mark_rect(bx, by, w, h);
        return;
    }
    for (int j = 0; j < h; j++) {
        // Rows and columns wrap separately. With x = 1020 and w = 8, the pixels land in columns
        // 1020..1023 and then 0..3 of the same row.
        const int row = (y + j) & 511;
        uint16_t* line = g_vram + (size_t)row * 1024;
        const uint16_t* s = src + (size_t)j * w;
        for (int k = 0; k < w; k++) {
            const int col = (x + k) & 1023;
            line[col] = s[k];
            if (hr) hr_put_block(col, row, s[k]);
        }
        if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(row);
    }
}

extern "C" void sw_vram_transfer_out(int x, int y, int w, int h, uint16_t* dst) {
    if (w <= 0 || h <= 0 || !dst || !g_vram) return;
    if (x == 0 && y == 0 && w == 1024 && h == 512) {
        std::memcpy(dst, g_vram, (size_t)1024 * 512 * sizeof(uint16_t));
        return;
    }
    const int bx = x & 1023, by = y & 511;
    if (by + h <= 512 && bx + w <= 1024) {
        for (int j = 0; j < h; j++)
            std::memcpy(dst + (size_t)j * w, g_vram + (size_t)(by + j) * 1024 + bx, (size_t)w * sizeof(uint16_t));
        return;
    }
    // A block that crosses an edge is gathered pixel by pixel with the same wrap as the transfer
    // in.
    for (int j = 0; j < h; j++) {
        const uint16_t* line = g_vram + (size_t)((y + j) & 511) * 1024;
        uint16_t* d = dst + (size_t)j * w;
        for (int k = 0; k < w; k++) d[k] = line[(x + k) & 1023];
    }
}

extern "C" int sw_render_display(uint32_t* out, size_t capacity, int pitch_bytes, int x, int y, int w, int h) {
    // Returns 0 with nothing written on refusal, otherwise the number of pixels written.
    if (!out || !g_vram || !gpu_display_fits(capacity, pitch_bytes, w, h)) return 0;
    for (int i = 0; i < h; i++) {
        uint32_t* o = (uint32_t*)((uint8_t*)out + (size_t)i * pitch_bytes);
        const uint16_t* line = g_vram + (size_t)((y + i) & 511) * 1024;
        for (int j = 0; j < w; j++) o[j] = to_argb(line[(x + j) & 1023]);
    }
    return w * h;
}

extern "C" int sw_render_display_hires(uint32_t* out, size_t capacity, int pitch_bytes, int x, int y, int w,
                                       int h) {
    // Without a high-resolution surface the picture comes out at 1x, and the returned count is w *
    // h rather than the scaled size.
    if (!has_hr_target()) return sw_render_display(out, capacity, pitch_bytes, x, y, w, h);
    if (w <= 0 || h <= 0 || !out || w > 1024 || h > 512) return 0;
    const int s = g_scale;
    const int ow = w * s, oh = h * s;
    // The buffer has to hold the scaled picture: at scale 2, a 320 x 240 area needs room for 640 x
    // 480.
    if (!gpu_display_fits(capacity, pitch_bytes, ow, oh)) return 0;
    // Start positions reduced into the surface so negative values wrap too.
    const int64_t sx = (((int64_t)x * s) % g_hr_w + g_hr_w) % g_hr_w;
    const int64_t sy = (((int64_t)y * s) % g_hr_h + g_hr_h) % g_hr_h;
    for (int i = 0; i < oh; i++) {
        uint32_t* o = (uint32_t*)((uint8_t*)out + (size_t)i * pitch_bytes);
        const uint16_t* line = g_hr + (size_t)((sy + i) % g_hr_h) * g_hr_w;
        for (int j = 0; j < ow; j++) o[j] = to_argb(line[(sx + j) % g_hr_w]);
    }
    return oh * ow;
}
