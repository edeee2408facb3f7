/*
 * Stands in for a renderer: a GpuBackend table whose functions log their name and arguments
 * instead of drawing. Nearly all entries go through rec into one call list shared by the whole
 * process, while single-pixel reads and writes and outgoing transfers work on the VRAM array that
 * init binds. A test calls install_and_init first, feeds words through gp0 and gp1, then compares
 * the log it gets from calls or calls_named. Log, VRAM pointer and drawing area are plain statics,
 * so they carry over from test to test until reset.
 */
#include "tests/runtime/gpu/core/fake_backend.h"

#include <cstdlib>

#include "runtime/gpu/core/gpu.h"
#include "runtime/host/env.h"

namespace gpu_test {

static std::vector<Call> s_calls;
// Borrowed from the caller of init and never freed here. While it is null, reads give 0 and writes
// are only logged.
static uint16_t* s_vram = nullptr;
// Left, top, right and bottom, with the last two inclusive, so the default covers 1024 by 512
// pixels.
static int s_area[4] = {0, 0, 1023, 511};

std::vector<Call>& calls() { return s_calls; }
void clear_calls() { s_calls.clear(); }
// Returns copies, so a result stays usable after clear_calls, unlike the live list that calls()
// hands out.
std::vector<Call> calls_named(const std::string& name) {
    std::vector<Call> out;
    for (const Call& c : s_calls)
        if (c.name == name) out.push_back(c);
    return out;
}

// Arguments widen to int64_t so that 32-bit unsigned values such as colours and window words stay
// positive in comparisons.
static void rec(const char* name, std::initializer_list<int64_t> args) { s_calls.push_back({name, args}); }

static void f_init(uint16_t* v) {
    s_vram = v;
    // Back to the full area, so a rectangle set by an earlier test does not survive a new init.
    s_area[0] = s_area[1] = 0;
    s_area[2] = 1023;
    s_area[3] = 511;
    rec("init", {});
}
static void f_set_scale(int s) { rec("set_scale", {s}); }
static int f_scale(void) { return 1; }
static void f_set_filter(int m) { rec("set_texture_filter", {m}); }
static int f_filter(void) { return 0; }
static void f_semi(int e, int m) { rec("set_semi_transparency", {e, m}); }
static void f_mask(int s, int c) { rec("set_mask_bits", {s, c}); }
static void f_window(uint32_t w) { rec("set_texture_window", {w}); }
static void f_mod(int r, int g, int b, int raw) { rec("set_color_modulation", {r, g, b, raw}); }
static void f_precise(int v, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) {
    rec("set_precise_triangle", {v, a, b, c, d, e, f});
}
static void f_persp(int v, float a, float b, float c) {
    // Weights are kept as whole thousandths, cut towards zero, so tests can compare integers: 0.5
    // is logged as 500.
    rec("set_perspective_triangle", {v, (int64_t)(a * 1000), (int64_t)(b * 1000), (int64_t)(c * 1000)});
}
static void f_dither(int e) { rec("set_dither", {e}); }
static void f_fill(int x, int y, int w, int h, uint16_t c) { rec("fill_rect", {x, y, w, h, c}); }
static void f_copy(int a, int b, int c, int d, int w, int h) { rec("copy_rect", {a, b, c, d, w, h}); }
static void f_ftri(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t c) {
    rec("draw_flat_triangle", {x0, y0, x1, y1, x2, y2, c});
}
static void f_gtri(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2, uint16_t c2) {
    rec("draw_gouraud_triangle", {x0, y0, c0, x1, y1, c1, x2, y2, c2});
}
static void f_ttri(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2, int u2, int v2,
                   int cx, int cy, int page) {
    rec("draw_textured_triangle", {x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, cx, cy, page});
}
static void f_sttri(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1, uint32_t c1, int x2,
                    int y2, int u2, int v2, uint32_t c2, int cx, int cy, int page, int raw) {
    rec("draw_shaded_textured_triangle",
        {x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, cx, cy, page, raw});
}
static void f_frect(int x, int y, int w, int h, uint16_t c) { rec("draw_flat_rect", {x, y, w, h, c}); }
static void f_trect(int x, int y, int w, int h, int u, int v, int cx, int cy, int page) {
    rec("draw_textured_rect", {x, y, w, h, u, v, cx, cy, page});
}
static void f_srect(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int cx, int cy, int page) {
    rec("draw_textured_rect_scaled", {x, y, w, h, u0, v0, u1, v1, cx, cy, page});
}
static void f_line(int x0, int y0, int x1, int y1, uint16_t c) { rec("draw_line", {x0, y0, x1, y1, c}); }
static void f_sline(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
    rec("draw_shaded_line", {x0, y0, c0, x1, y1, c1});
}
// Serves both display slots. It draws and logs nothing, and answers with the pixel count, for
// example 320 by 240 gives 76800.
static int f_display(uint32_t*, size_t, int, int, int, int w, int h) { return w * h; }
static void f_write(int x, int y, uint16_t v) {
    rec("vram_write", {x, y, v});
    // The log holds the coordinates as given, but the store wraps them: x 1025, y 513 lands on
    // column 1, row 1.
    if (s_vram) s_vram[(y & 511) * 1024 + (x & 1023)] = v;
}
static uint16_t f_read(int x, int y) { return s_vram ? s_vram[(y & 511) * 1024 + (x & 1023)] : 0; }
static void f_in(int x, int y, int w, int h, const uint16_t* src) {
    Call c{"vram_transfer_in", {x, y, w, h}};
    // Only the first 64 pixels are logged after the four rectangle values, so an entry has at most
    // 68 arguments. The pixels are not stored in the bound array.
    for (int i = 0; i < w * h && i < 64; i++) c.args.push_back(src[i]);
    s_calls.push_back(c);
}
static void f_out(int x, int y, int w, int h, uint16_t* dst) {
    // Going through f_read gives each pixel the same wrap at the VRAM edges, and zeros while no
    // array is bound.
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++) dst[r * w + c] = f_read(x + c, y + r);
}
static void f_set_area(int a, int b, int c, int d) {
    s_area[0] = a;
    s_area[1] = b;
    s_area[2] = c;
    s_area[3] = d;
    rec("set_draw_area", {a, b, c, d});
}
static void f_get_area(int* a, int* b, int* c, int* d) {
    *a = s_area[0];
    *b = s_area[1];
    *c = s_area[2];
    *d = s_area[3];
}
static void f_offset(int x, int y) { rec("set_draw_offset", {x, y}); }
static void f_note(int k, int a, int b, int c, int d, int e, int f) { rec("hd_texture_note", {k, a, b, c, d, e, f}); }
static void f_open(int o) { rec("vram_upload_open", {o}); }

static GpuBackend make(bool recorder) {
    // Value initialisation leaves unassigned slots null. Tests of absent optional slots depend on
    // that, so a slot added here changes what they exercise.
    GpuBackend t{};
    t.name = "fake";
    t.init = f_init;
    t.set_scale = f_set_scale;
    t.scale = f_scale;
    t.set_texture_filter = f_set_filter;
    t.texture_filter = f_filter;
    t.set_semi_transparency = f_semi;
    t.set_mask_bits = f_mask;
    t.set_texture_window = f_window;
    t.set_color_modulation = f_mod;
    t.set_precise_triangle = f_precise;
    t.set_perspective_triangle = f_persp;
    t.set_dither = f_dither;
    t.fill_rect = f_fill;
    t.copy_rect = f_copy;
    t.draw_flat_triangle = f_ftri;
    t.draw_gouraud_triangle = f_gtri;
    t.draw_textured_triangle = f_ttri;
    t.draw_shaded_textured_triangle = f_sttri;
    t.draw_flat_rect = f_frect;
    t.draw_textured_rect = f_trect;
    t.draw_textured_rect_scaled = f_srect;
    t.draw_line = f_line;
    t.draw_shaded_line = f_sline;
    t.render_display = f_display;
    t.render_display_hires = f_display;
    t.vram_write = f_write;
    t.vram_read = f_read;
    t.vram_transfer_in = f_in;
    t.vram_transfer_out = f_out;
    t.set_draw_area = f_set_area;
    t.get_draw_area = f_get_area;
    t.set_draw_offset = f_offset;
    if (recorder) {
        t.hd_texture_note = f_note;
        t.vram_upload_open = f_open;
    }
    return t;
}

const GpuBackend* fake_backend(bool with_recorder) {
    // Function-local statics keep one fixed address per variant, which lets tests compare the
    // active table by pointer.
    static const GpuBackend plain = make(false);
    static const GpuBackend recorder = make(true);
    return with_recorder ? &recorder : &plain;
}

void forget_env_switches() {
    for (const char* name : {"PSX_POLLHACK_VBLANK", "PSX_GPU_HALT_UNKNOWN", "PSX_SCREEN", "PSX_NET_VRAM_DIRTY_VERIFY"})
        unsetenv(name);
    env_reset_for_test();
}

// The order matters. The gr_ reset selects the software table, so the fake has to be installed
// after it, and gpu_init runs after that so its calls go to the fake. Clearing comes last, leaving
// the log empty for the test.
void install_and_init(bool with_recorder) {
    forget_env_switches();
    gr_power_on_reset();
    gpu_power_on_reset();
    gr_install_backend_for_test(fake_backend(with_recorder));
    gpu_init();
    clear_calls();
}

void gp0(std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) gpu_write_gp0(w);
}
void gp1(uint32_t word) { gpu_write_gp1(word); }

}  // namespace gpu_test
