// Display pixel readers, the 24-bit scan-out and its upload span and present hold.
#include <cstdlib>

#include "runtime/gpu/core/color_lut.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/host/env.h"

// Converts displayed VRAM into 8-bit colour, for single pixels, scaled samples and whole 24-bit
// frames. 15-bit pixels go through a colour table or plain bit expansion, while 24-bit pixels are
// read as packed bytes and bypass the table. The table is built lazily: a changed setting only
// marks it stale, and the next reader rebuilds it. The 24-bit scan-out also uses the right edge of
// recent uploads, shared with the upload code, to decide where the picture ends.
static int s_screen_kind_cfg = 0;
// Kept apart from the pointer because a null table is a valid result: it means plain expansion.
static int s_screen_lut_init = 0;
static ColorLut* s_screen_lut = nullptr;
static uint32_t s_screen_lut_gen = 0;  // counts rebuilds, so copies of the mapping know when to follow

// Repeats the top three bits at the bottom so that the full range is reached: 31 gives 255, 16
// gives 132 and 0 stays 0.
static uint8_t expand5(unsigned c) { return (uint8_t)(((c & 31) << 3) | ((c & 31) >> 2)); }

static void rebuild_lut() {
    color_lut_destroy(s_screen_lut);
    s_screen_lut = nullptr;
    int kind = s_screen_kind_cfg;
    // Registers the stale mark, so that an environment reset makes the next reader look at
    // PSX_SCREEN again.
    env_on_reset(gpu_display_reset_lut_state);
    // kind goes in holding the configured value, which stands unless this call writes another.
    screen_kind_from_name(env_text("PSX_SCREEN"), &kind);
    if (kind != 0) {
        ColorLutConfig cfg{kind, -1.0, 0};
        s_screen_lut = color_lut_create(&cfg);
        // A table that changes nothing is dropped, which sends readers down the expand5 path.
        if (s_screen_lut && color_lut_is_passthrough(s_screen_lut)) {
            color_lut_destroy(s_screen_lut);
            s_screen_lut = nullptr;
        }
    }
    s_screen_lut_init = 1;
    ++s_screen_lut_gen;
}

extern "C" uint32_t gpu_display_mapping_generation(void) {
    // Rebuilds first, so the number returned already covers a pending change.
    if (!s_screen_lut_init) rebuild_lut();
    return s_screen_lut_gen;
}

// The old table stays allocated until the next rebuild frees it.
void gpu_display_reset_lut_state(void) { s_screen_lut_init = 0; }

extern "C" void gpu_display_power_on_reset(void) {
    // The generation is not set back, so holders of a copy still see a new number after the next
    // rebuild.
    color_lut_destroy(s_screen_lut);
    s_screen_lut = nullptr;
    s_screen_lut_init = 0;
    s_screen_kind_cfg = 0;
}

extern "C" int gpu_set_screen_kind(int kind) {
    if (kind < 0 || kind >= 4) kind = 0;
    if (kind != s_screen_kind_cfg) {
        s_screen_kind_cfg = kind;
        s_screen_lut_init = 0;
    }
    return kind;
}

// Reads one byte of a VRAM row, low half first: byte 5 is the high half of halfword 2.
static uint8_t vram_byte(const uint16_t* vram, uint32_t row, uint32_t byte) {
    uint16_t h = vram[(row & 511) * 1024 + ((byte >> 1) & 1023)];
    return (uint8_t)((byte & 1) ? h >> 8 : h);
}

extern "C" void gpu_display_pixel_rgb_in(const uint16_t* vram, const GpuDisplayInfo* info, int x, int y, uint8_t* r,
                                         uint8_t* g, uint8_t* b) {
    if (!vram || !info) {
        *r = *g = *b = 0;
        return;
    }
    if (info->is_24bit) {
        // Three bytes per pixel plus two per halfword of display start: x = 10 with info->x = 4
        // gives byte 38.
        int64_t c = 3 * (int64_t)x + 2 * (int64_t)(info->x & 0x3FF);
        // Byte 2045 is the last start whose three bytes fit in the 2048-byte row; later pixels
        // turn black instead of wrapping. The 15-bit path below does wrap.
        if (c < 0 || c > 2045) {
            *r = *g = *b = 0;
            return;
        }
        uint32_t row = (uint32_t)(y + info->y);
        *r = vram_byte(vram, row, (uint32_t)c);
        *g = vram_byte(vram, row, (uint32_t)c + 1);
        *b = vram_byte(vram, row, (uint32_t)c + 2);
        return;
    }
    uint16_t p = vram[((uint32_t)(info->y + y) & 511) * 1024 + ((uint32_t)(info->x + x) & 1023)];
    if (!s_screen_lut_init) rebuild_lut();
    if (s_screen_lut) {
        color_lut_map555(s_screen_lut, p, r, g, b);
    } else {
        *r = expand5(p);
        *g = expand5(p >> 5);
        *b = expand5(p >> 10);
    }
}

extern "C" void gpu_display_pixel_rgb(const GpuDisplayInfo* info, int x, int y, uint8_t* r, uint8_t* g, uint8_t* b) {
    gpu_display_pixel_rgb_in(g_vram, info, x, y, r, g, b);
}

extern "C" uint32_t gpu_display_pixel_argb(const GpuDisplayInfo* info, int x, int y) {
    uint8_t r, g, b;
    gpu_display_pixel_rgb_in(g_vram, info, x, y, &r, &g, &b);
    return 0xFF000000u | (uint32_t)r << 16 | (uint32_t)g << 8 | b;
}

extern "C" void gpu_display_sample(uint32_t* out, int w, int h, uint32_t blank) {
    if (!out || w <= 0 || h <= 0) return;
    GpuDisplayInfo info = {};
    gpu_get_display_info(&info);
    const int dw = info.width ? info.width : 320;
    const int dh = info.height ? info.height : 240;
    if (!info.disabled) (void)gr_vram_read(info.x & 1023, info.y & 511);
    // Nearest-neighbour scaling, multiplying before dividing: for w = 160 and dw = 320, column 10
    // reads source column 20.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[size_t(y) * size_t(w) + size_t(x)] =
                info.disabled ? blank : gpu_display_pixel_argb(&info, x * dw / w, y * dh / h) | 0xFF000000u;
}

extern "C" uint32_t gpu_depth24_rgb_limit(uint32_t x, uint32_t limit) {
    if (limit == 0 || !(g_gpu.display_depth & 1)) return limit;
    // No wide upload has been seen, so no column holds picture data.
    if (g_d24_upload_x1 == 0) return 0;
    int32_t xp = (int32_t)(x & 0x3FF);
    // Bytes from the display start to the upload edge; a third of that is whole pixels. Start 0
    // and edge 480 give 960 bytes, so 320 pixels.
    int32_t d = 2 * (g_d24_upload_x1 - xp);
    if (xp < g_d24_upload_x1 && d > 3) {
        uint32_t n = (uint32_t)(d / 3);
        return n < limit ? n : limit;
    }
    return 0;
}

// Converts the 24-bit pixels of one VRAM row; returns how many fit in the row.
// The row's halfwords hold the byte stream low byte first, and the stream
// starts on a halfword, so every two pixels take three whole halfwords.
static uint32_t convert_row24(uint32_t start_byte, uint32_t row, uint32_t* out, uint32_t count) {
    // Whole pixels left in the row: start 0 gives 682, and start 2046 gives none.
    uint32_t avail = start_byte <= 2045 ? (2045 - start_byte) / 3 + 1 : 0;
    uint32_t n = avail < count ? avail : count;
    const uint16_t* h = g_vram + (row & 511) * 1024 + (start_byte >> 1);
    uint32_t k = 0;
    for (; k + 1 < n; k += 2, h += 3) {
        // Halfwords 0x2211, 0x4433, 0x6655 become 0xFF112233 and 0xFF445566.
        const uint32_t a = h[0], b = h[1], d = h[2];
        out[k] = 0xFF000000u | (a & 0xFF) << 16 | (a & 0xFF00) | (b & 0xFF);
        out[k + 1] = 0xFF000000u | (b & 0xFF00) << 8 | (d & 0xFF) << 8 | d >> 8;
    }
    // An odd last pixel needs only two halfwords, so the third is not read; it could lie past the
    // row.
    if (k < n) out[k] = 0xFF000000u | (h[0] & 0xFF) << 16 | (h[0] & 0xFF00) | (h[1] & 0xFF);
    return n;
}

extern "C" void gpu_depth24_present_row(const int32_t* xy, uint32_t row, uint32_t* out, uint32_t count) {
    if (!xy || !out) return;
    const uint32_t n = convert_row24(2u * ((uint32_t)xy[0] & 0x3FF), (uint32_t)xy[1] + row, out, count);
    for (uint32_t k = n; k < count; k++) out[k] = 0xFF000000u;
}

// Fills width * frame_height pixels of out, blanking whatever the picture leaves free, and returns
// the number of picture rows.
extern "C" uint32_t gpu_depth24_stage_scanout(const GpuDisplayInfo* info, uint32_t* out, uint32_t width,
                                              uint32_t right_cut) {
    if (!info || !out || width == 0 || info->frame_height <= 0) return 0;
    const uint32_t fh = (uint32_t)info->frame_height;
    const auto blank = [](uint32_t* p, uint64_t n) {
        for (uint64_t i = 0; i < n; i++) p[i] = 0xFF000000u;
    };
    if (info->top_offset < 0 || (uint32_t)info->top_offset >= fh) {
        blank(out, (uint64_t)width * fh);
        return 0;
    }
    const uint32_t top = (uint32_t)info->top_offset;
    uint32_t h = info->height > 0 ? (uint32_t)info->height : 0;
    // Clips the picture to the frame: frame height 240, offset 16 and height 240 leave 224 rows.
    uint32_t rows = h < fh - top ? h : fh - top;
    const uint32_t start = 2u * ((uint32_t)info->x & 0x3FF);
    // Only what no row conversion covers is blanked.
    blank(out, (uint64_t)top * width);
    for (uint32_t j = 0; j < rows; j++) {
        uint32_t* row = out + (uint64_t)(top + j) * width;
        const uint32_t n = convert_row24(start, (uint32_t)(info->lines_cut + (int32_t)j + info->y) & 511, row, width);
        blank(row + n, width - n);
    }
    blank(out + (uint64_t)(top + rows) * width, (uint64_t)(fh - top - rows) * width);
    if (right_cut > 0 && right_cut < width && width > 7 && rows > 0) {
        uint32_t limit = (g_gpu.display_depth & 1) ? gpu_depth24_rgb_limit((uint32_t)info->x, width) : width;
        // Blanking starts at the upload edge or the cut, whichever is further left: width 320 and
        // cut 8 start at 312, but a limit of 300 starts at 300. A limit of 0 leaves the cut alone.
        uint32_t from = (limit > 0 && limit < width - right_cut) ? limit : width - right_cut;
        for (uint32_t j = 0; j < rows; j++) {
            uint32_t* row = out + (uint64_t)(top + j) * width;
            for (uint32_t k = from; k < width; k++) row[k] = 0xFF000000u;
        }
    }
    return rows;
}

// Zero means no upload yet; gp0_commit_cpu_to_vram widens the span again.
extern "C" void gpu_depth24_upload_span_reset(void) { g_d24_upload_x1 = 0; }
extern "C" int gpu_depth24_present_hold_tick(void) { return g_d24_present_skip; }
extern "C" void gpu_depth24_on_savestate_loaded(void) {
    // A leftover positive hold would also stop uploads from widening the span.
    g_d24_present_hold = 0;
    g_d24_present_skip = 0;
}
