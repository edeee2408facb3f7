// Software rasteriser: the GP0 VRAM fill and VRAM-to-VRAM copy.
#include <cstdlib>

#include "runtime/gpu/sw/sw_internal.h"

using namespace Kelvane;

// Fills and copies VRAM rectangles, repeating the work on the high-resolution surface when there
// is one. Coordinates wrap at 1024 columns and 512 rows, and a 1x pixel corresponds to a block of
// g_scale by g_scale pixels. The fill writes its colour as given, without looking at the mask
// settings, while the copy obeys both of them.
extern "C" void sw_fill_rect(int x, int y, int w, int h, uint16_t colour) {
    if (!g_vram || w <= 0 || h <= 0) return;
    // Both axes wrap, so anything past one full turn writes the same pixels again.
    const int fw = w > 1024 ? 1024 : w;
    const int fh = h > 512 ? 512 : h;
    // The masks also wrap negative positions: x = -1 becomes column 1023.
    const int bx = x & 1023, by = y & 511;
    for (int i = 0; i < fh; i++) {
        uint16_t* line = g_vram + (size_t)((by + i) & 511) * 1024;
        for (int k = 0; k < fw; k++) line[(bx + k) & 1023] = colour;
    }
    gpu_vram_dirty_mark_rect(bx, by, w, h);
    if (has_hr_target()) {
        const int s = g_scale;
        const int hw = g_hr_w, hh = g_hr_h;
        const int hx = bx * s, hy = by * s;
        for (int i = 0; i < fh * s; i++) {
            uint16_t* line = g_hr + (size_t)((hy + i) % hh) * hw;
            for (int j = 0; j < fw * s; j++) line[(hx + j) % hw] = colour;
        }
    }
}

extern "C" void sw_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h) {
    if (!g_vram || w <= 0 || h <= 0) return;
    // The GPU core never asks for more than one turn of VRAM on either axis.
    if (w > 1024) w = 1024;
    if (h > 512) h = 512;
    const bool hr = has_hr_target();
    const int s = g_scale;
    uint16_t* scratch = nullptr;
    // Room for one row of blocks. If the allocation fails, scratch stays null and only the 1x copy
    // is done.
    if (hr) scratch = (uint16_t*)std::malloc((size_t)s * s * w * sizeof(uint16_t));
    const uint16_t setbit = g_mask_set_bit ? 0x8000 : 0;
    const int check = g_mask_check_bit;
    uint16_t row[1024];
    for (int i = 0; i < h; i++) {
        const uint16_t* sline = g_vram + (size_t)((src_y + i) & 511) * 1024;
        // The whole row is read before any of it is written, so a copy that overlaps itself
        // sideways does not read its own output. Rows go top to bottom, so a destination one row
        // below its source reads rows already copied.
        for (int k = 0; k < w; k++) row[k] = sline[(src_x + k) & 1023];
        const int sy_hr = ((src_y + i) & 511) * s;
        // The high-resolution blocks are saved ahead of the writes for the same reason.
        if (scratch) {
            // Block k of this row sits at scratch[k*s*s], row-major within the block.
            for (int k = 0; k < w; k++) {
                const int sx_hr = ((src_x + k) & 1023) * s;
                uint16_t* blk = scratch + (size_t)k * s * s;
                for (int by = 0; by < s; by++) {
                    const uint16_t* hl = g_hr + (size_t)((sy_hr + by) % g_hr_h) * g_hr_w;
                    for (int bx = 0; bx < s; bx++) blk[by * s + bx] = hl[(sx_hr + bx) % g_hr_w];
                }
            }
        }
        const int dy = (dst_y + i) & 511;
        uint16_t* dline = g_vram + (size_t)dy * 1024;
        for (int k = 0; k < w; k++) {
            const int dx = (dst_x + k) & 1023;
            // The 1x pixel decides for its whole block: if its mask bit is set, the
            // high-resolution pixels stay as they are too.
            if (check && (dline[dx] & 0x8000)) continue;
            dline[dx] = (uint16_t)(row[k] | setbit);
            if (scratch) {
                const uint16_t* blk = scratch + (size_t)k * s * s;
                for (int by = 0; by < s; by++) {
                    uint16_t* hl = g_hr + (size_t)((dy * s + by) % g_hr_h) * g_hr_w;
                    for (int bx = 0; bx < s; bx++) hl[(dx * s + bx) % g_hr_w] = (uint16_t)(blk[by * s + bx] | setbit);
                }
            }
        }
        if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(dy);
    }
    std::free(scratch);
}
