// The software rasteriser's table until the rasteriser lands: it keeps the
// bound VRAM readable and writable and the drawing area, and draws nothing.
#include "runtime/gpu/gpu_backend.h"

#include <cstring>

// Holds a backend table whose drawing entries do nothing while its VRAM and drawing-area entries
// work. p_init binds a caller-owned buffer of 1024 by 512 pixels and resets the area; p_in and
// p_out then move rectangles through p_write and p_read. Before binding, writes vanish and reads
// give 0.
static uint16_t* s_vram = nullptr;
static int s_area[4] = {0, 0, 1023, 511};

static void p_init(uint16_t* vram) {
    s_vram = vram;
    s_area[0] = s_area[1] = 0;
    s_area[2] = 1023;
    s_area[3] = 511;
}
static void p_int(int) {}
static int p_zero(void) { return 0; }
static int p_one(void) { return 1; }
static void p_int2(int, int) {}
static void p_u32(uint32_t) {}
static void p_int4(int, int, int, int) {}
static void p_fill(int, int, int, int, uint16_t) {}
static void p_copy(int, int, int, int, int, int) {}
static void p_tri(int, int, int, int, int, int, uint16_t) {}
static void p_gtri(int, int, uint16_t, int, int, uint16_t, int, int, uint16_t) {}
static void p_ttri(int, int, int, int, int, int, int, int, int, int, int, int, int, int, int) {}
static void p_sttri(int, int, int, int, uint32_t, int, int, int, int, uint32_t, int, int, int, int, uint32_t, int, int,
                    int, int) {}
static void p_trect(int, int, int, int, int, int, int, int, int) {}
static void p_srect(int, int, int, int, int, int, int, int, int, int, int) {}
static void p_sline(int, int, uint16_t, int, int, uint16_t) {}
static int p_display(uint32_t*, int, int, int, int, int) { return 0; }
// Coordinates wrap instead of being clipped, and the drawing area is not consulted. Pixel (1030,
// 513) wraps to column 6 of row 1, index 1030.
static void p_write(int x, int y, uint16_t v) {
    if (s_vram) s_vram[(y & 511) * 1024 + (x & 1023)] = v;
}
static uint16_t p_read(int x, int y) { return s_vram ? s_vram[(y & 511) * 1024 + (x & 1023)] : 0; }
// The source is tightly packed, w pixels per row. Wrapping is per pixel, so a rectangle passing
// column 1023 continues at column 0 of the same row; a zero or negative size copies nothing.
static void p_in(int x, int y, int w, int h, const uint16_t* src) {
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++) p_write(x + c, y + r, src[r * w + c]);
}
static void p_out(int x, int y, int w, int h, uint16_t* dst) {
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++) dst[r * w + c] = p_read(x + c, y + r);
}
// Corners are stored as given, without ordering or clamping, so p_get_area returns exactly these
// values.
static void p_set_area(int x1, int y1, int x2, int y2) {
    s_area[0] = x1;
    s_area[1] = y1;
    s_area[2] = x2;
    s_area[3] = y2;
}
static void p_get_area(int* x1, int* y1, int* x2, int* y2) {
    *x1 = s_area[0];
    *y1 = s_area[1];
    *x2 = s_area[2];
    *y2 = s_area[3];
}

// Entries are matched to the members by position, so one inserted or dropped shifts every later
// one. Stubs are shared between slots with the same signature.
extern "C" const GpuBackend SW_BACKEND = {
    "software", p_init, p_int, p_one, p_int, p_zero, p_int2, p_int2, p_u32, p_int4,
    nullptr, nullptr, nullptr, p_fill, p_copy, p_tri, p_gtri, p_ttri, p_sttri, p_fill, p_trect, p_srect,
    p_fill, p_sline, p_display, p_display, p_write, p_read, p_in, p_out, p_set_area, p_get_area, p_int2,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};
