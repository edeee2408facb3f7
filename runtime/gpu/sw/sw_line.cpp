// Software rasteriser: flat and shaded lines (Bresenham, both ends drawn).
#include "runtime/gpu/sw/sw_internal.h"

using namespace Kelvane;

namespace {

// One point on the 1x VRAM, inside the drawing area only.
void vram_put_point(int x, int y, uint16_t colour) {
    if (!g_vram || x < 0 || x > 1023 || y < 0 || y > 511) return;
    if (x < g_clip_x1 || x > g_clip_x2 || y < g_clip_y1 || y > g_clip_y2) return;
    store_plain(&g_vram[(size_t)y * 1024 + x], colour);
    if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(y);
}

// The s x s block of a point on the high-resolution surface. Each block pixel
// follows the usual mask and blending rules against its own destination.
void hr_put_block_opaque(int x, int y, uint16_t colour) {
    if (!has_hr_target()) return;
    const RasterTarget t = hr_target();
    const int s = g_scale;
    const int64_t bx = (int64_t)x * s, by = (int64_t)y * s;
    for (int i = 0; i < s; i++) {
        const int64_t py = by + i;
        if (py < 0 || py >= t.height || py < t.clip_y1 || py > t.clip_y2) continue;
        for (int j = 0; j < s; j++) {
            const int64_t px = bx + j;
            if (px < 0 || px >= t.width || px < t.clip_x1 || px > t.clip_x2) continue;
            store_plain(&t.pixels[(size_t)py * t.width + (size_t)px], colour);
        }
    }
}

void put_point(int x, int y, uint16_t colour) {
    vram_put_point(x, y, colour);
    hr_put_block_opaque(x, y, colour);
    wide_put_block_opaque(x, y, colour);
}

// Walks the line and calls fn(x, y, k) for step k = 0, 1, ... at each point.
template <class Fn>
void bresenham(int x0, int y0, int x1, int y1, Fn&& fn) {
    const int64_t dx = x1 > x0 ? (int64_t)x1 - x0 : (int64_t)x0 - x1;
    const int64_t dy = y1 > y0 ? (int64_t)y1 - y0 : (int64_t)y0 - y1;
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int64_t err = dx - dy;
    int x = x0, y = y0;
    for (int64_t k = 0;; k++) {
        fn(x, y, k);
        if (x == x1 && y == y1) break;
        const int64_t e2 = 2 * err;
        if (dx >= e2) {
            y += sy;
            err += dx;
        }
        if (e2 >= -dy) {
            x += sx;
            err -= dy;
        }
    }
}

}  // namespace

extern "C" void sw_draw_line(int x0, int y0, int x1, int y1, uint16_t colour) {
    bresenham(x0, y0, x1, y1, [&](int x, int y, int64_t) { put_point(x, y, colour); });
}

extern "C" void sw_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
    const int64_t dx = x1 > x0 ? (int64_t)x1 - x0 : (int64_t)x0 - x1;
    const int64_t dy = y1 > y0 ? (int64_t)y1 - y0 : (int64_t)y0 - y1;
    int64_t n = dx > dy ? dx : dy;
    if (n < 1) n = 1;
    const int r0 = c0 & 31, g0 = (c0 >> 5) & 31, b0 = (c0 >> 10) & 31;
    const int dr = (c1 & 31) - r0, dg = ((c1 >> 5) & 31) - g0, db = ((c1 >> 10) & 31) - b0;
    bresenham(x0, y0, x1, y1, [&](int x, int y, int64_t k) {
        const int r = r0 + (int)((k * dr) / n);
        const int g = g0 + (int)((k * dg) / n);
        const int b = b0 + (int)((k * db) / n);
        put_point(x, y, (uint16_t)(r | (g << 5) | (b << 10)));
    });
}
