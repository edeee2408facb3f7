// The recording backend without GL: every recorded operation, applied on the
// ring's thread to another table, arrives with the arguments of the call.
// In the thread-check build (-DKELVANE_TSAN=ON) these cases also show that
// recording and executing share nothing unsynchronised.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "render/gl/thread/gl_rt_backend.h"
#include "render/gl/thread/gl_rth.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/sw/sw_renderer.h"
#include "tests/support/gl_dual.h"

namespace {

using gl_dual::Op;
using gl_dual::Scene;

// The executor is a plain function without captures, so its target is passed through this global.
// It must be set before the ring's thread starts.
const GpuBackend* s_apply_to = nullptr;
// Runs on the ring's thread: decodes one record and makes the matching call on the target table.
void apply_exec(void*, const RtRecordHeader* h, const uint8_t* p) { rth_apply(*s_apply_to, h, p); }
// Stands in for the callback that would move a GL context, as these tests have none.
void no_context(void*, int) {}

// Two separate buffers the size of VRAM, so the recorder has valid memory behind both of its
// pointers.
std::vector<uint16_t> s_pub(1024 * 512), s_priv(1024 * 512);

// The ring runs with `table` as the executor's target and the recording
// table believes the render thread owns the context.
class RecordOnly : public ::testing::Test {
protected:
    // The target is set before the thread exists, and g_rth_on goes up last, once the ring runs
    // and both VRAM pointers are valid. A failed ASSERT leaves only this function, not the calling
    // test.
    void start(const GpuBackend* table) {
        s_apply_to = table;
        const RtConfig c = {k_rt_min_ring_bytes, 2, apply_exec, no_context, nullptr, nullptr};
        ASSERT_EQ(rt_start(&c), 1);
        g_rth_vram_pub = s_pub.data();
        g_rth_vram_priv = s_priv.data();
        g_rth_on.store(true);
    }
    // Undoes start in reverse: recording is switched off first, then the thread is stopped, and
    // only then are the pointers cleared, when nothing can still use them.
    void TearDown() override {
        g_rth_on.store(false);
        rt_stop();
        g_rth_vram_pub = g_rth_vram_priv = nullptr;
    }
};

// The spy writes from the test's thread in the direct run and from the ring's thread in the
// recorded one, so the log is guarded by a lock.
std::mutex s_log_lock;
std::vector<std::string> s_log;
// The attribute lets the compiler check each format against its arguments. It sits on a separate
// declaration because GCC does not accept it on a function definition in this position.
void note(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats into a local buffer before taking the lock, which keeps the locked part short. Text past
// 255 characters would be cut.
void note(const char* fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    std::lock_guard<std::mutex> g(s_log_lock);
    s_log.push_back(buf);
}

// A table that writes down every call it gets.
GpuBackend spy_table() {
    // Entries not assigned below stay null, so a new call in spy_calls needs an entry here first.
    GpuBackend t = {};
    t.name = "spy";
    t.set_precise_triangle = [](int v, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) {
        note("precise %d %d %d %d %d %d %d", v, a, b, c, d, e, f);
    };
    // %g prints six significant digits, enough for the values used, and writes negative zero as
    // -0, so a lost sign would be noticed.
    t.set_perspective_triangle = [](int v, float a, float b, float c) { note("persp %d %g %g %g", v, a, b, c); };
    t.set_depth_triangle = [](int v, float a, float b, float c) { note("depth %d %g %g %g", v, a, b, c); };
    t.set_dither = [](int on) { note("dither %d", on); };
    t.set_texture_window = [](uint32_t w) { note("window %08X", w); };
    t.set_color_modulation = [](int r, int g, int b, int raw) { note("mod %d %d %d %d", r, g, b, raw); };
    t.draw_shaded_textured_triangle = [](int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1,
                                         uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2, int cx, int cy,
                                         int tp, int raw) {
        note("stt %d %d %d %d %08X %d %d %d %d %08X %d %d %d %d %08X %d %d %d %d", x0, y0, u0, v0, c0, x1, y1, u1, v1,
             c1, x2, y2, u2, v2, c2, cx, cy, tp, raw);
    };
    t.draw_textured_rect_scaled = [](int x, int y, int w, int h, int u0, int v0, int u1, int v1, int cx, int cy,
                                     int tp) { note("trs %d %d %d %d %d %d %d %d %d %d %d", x, y, w, h, u0, v0, u1, v1, cx, cy, tp); };
    t.vram_write = [](int x, int y, uint16_t p) { note("poke %d %d %04X", x, y, p); };
    // Logs the last pixel of the source: for 3 by 2 that is src[5]. Seeing it shows that the pixel
    // data travelled with the record to its end. An empty upload reads nothing.
    t.vram_transfer_in = [](int x, int y, int w, int h, const uint16_t* src) {
        note("upload %d %d %d %d %04X", x, y, w, h, w > 0 && h > 0 ? src[w * h - 1] : 0);
    };
    t.set_draw_offset = [](int x, int y) { note("offset %d %d", x, y); };
    t.set_semi_transparency = [](int e, int m) { note("semi %d %d", e, m); };
    t.set_mask_bits = [](int a, int b) { note("mask %d %d", a, b); };
    t.fill_rect = [](int x, int y, int w, int h, uint16_t c) { note("fill %d %d %d %d %04X", x, y, w, h, c); };
    t.copy_rect = [](int a, int b, int c, int d, int w, int h) { note("copy %d %d %d %d %d %d", a, b, c, d, w, h); };
    t.draw_flat_triangle = [](int a, int b, int c, int d, int e, int f, uint16_t k) {
        note("ftri %d %d %d %d %d %d %04X", a, b, c, d, e, f, k);
    };
    t.draw_gouraud_triangle = [](int a, int b, uint16_t c0, int c, int d, uint16_t c1, int e, int f, uint16_t c2) {
        note("gtri %d %d %04X %d %d %04X %d %d %04X", a, b, c0, c, d, c1, e, f, c2);
    };
    t.draw_textured_triangle = [](int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2,
                                  int u2, int v2, int cx, int cy, int tp) {
        note("ttri %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d", x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, cx,
             cy, tp);
    };
    t.draw_flat_rect = [](int x, int y, int w, int h, uint16_t c) { note("frect %d %d %d %d %04X", x, y, w, h, c); };
    t.draw_textured_rect = [](int x, int y, int w, int h, int u, int v, int cx, int cy, int tp) {
        note("trect %d %d %d %d %d %d %d %d %d", x, y, w, h, u, v, cx, cy, tp);
    };
    t.draw_line = [](int a, int b, int c, int d, uint16_t k) { note("line %d %d %d %d %04X", a, b, c, d, k); };
    t.draw_shaded_line = [](int a, int b, uint16_t c0, int c, int d, uint16_t c1) {
        note("sline %d %d %04X %d %d %04X", a, b, c0, c, d, c1);
    };
    t.set_draw_area = [](int a, int b, int c, int d) { note("area %d %d %d %d", a, b, c, d); };
    t.wide_configure = [](int w, int o) { note("wconf %d %d", w, o); };
    t.wide_set_view = [](int e, int s, int l, int r) {
        note("wview %d %d %d %d", e, s, l, r);
        return 1;
    };
    // The direct call and the replay both ignore the returned pointer, so null is enough.
    t.wide_set_target = [](int o) -> uint16_t* {
        note("wtarget %d", o);
        return nullptr;
    };
    t.wide_disable_target = [] {
        note("wdisable");
        return 1;
    };
    t.wide_clear = [](int o, int f, int n, uint16_t c) {
        note("wclear %d %d %d %04X", o, f, n, c);
        return 1;
    };
    t.wide_clear_margins = [](int o, int f, int n, uint16_t c, int fl) { note("wmargins %d %d %d %04X %d", o, f, n, c, fl); };
    t.wide_feedback_rect = [](int a, int b, int c, int d, int e, int f, int g, int h, int i, int j, int k, int l) {
        note("wfeed %d %d %d %d %d %d %d %d %d %d %d %d", a, b, c, d, e, f, g, h, i, j, k, l);
        return 1;
    };
    return t;
}

// Calls with values that show a swapped, dropped or truncated argument.
void spy_calls(const GpuBackend& t) {
    // The last pixel differs clearly from the rest, because it is the one the spy logs.
    static const uint16_t px[6] = {1, 2, 3, 4, 5, 0xFEDC};
    // Negative numbers and the largest 32-bit value reveal a field that was narrowed or lost its
    // sign on the way through the ring.
    t.set_precise_triangle(1, -65536, 2, 0x7FFFFFFF, -4, 5, 6);
    t.set_perspective_triangle(1, 0.5f, -2.25f, 1e-3f);
    t.set_depth_triangle(0, 3.5f, 4.0f, -0.0f);
    t.set_dither(1);
    t.set_texture_window(0xFFFFF);
    t.set_color_modulation(255, 0, 128, 1);
    // Running numbers give neighbouring arguments different values, so two swapped fields change
    // the logged line.
    t.draw_shaded_textured_triangle(-1, -2, 3, 4, 0xFFFFFF, 5, 6, 7, 8, 0x808080, 9, 10, 11, 12, 0x010203, 64, 480,
                                    0x1FF, 1);
    t.draw_textured_rect_scaled(1, 2, 3, 4, 5, 6, 7, 8, 16, 500, 0x0A5);
    t.vram_write(1023, 511, 0x8001);
    t.vram_transfer_in(7, 8, 3, 2, px);
    t.set_draw_offset(-1024, 1023);
    t.set_semi_transparency(1, 3);
    t.set_mask_bits(0, 1);
    // A negative x and a width above 1024 must arrive as given; clipping is left to the table that
    // executes the call.
    t.fill_rect(-16, 0, 1040, 512, 0xFFFF);
    t.copy_rect(1023, 511, 0, 1, 2, 3);
    t.draw_flat_triangle(-1000, 2, 3, -4, 5, 1000, 0x8000);
    t.draw_gouraud_triangle(1, 2, 0x0001, 3, 4, 0x7FFF, -5, -6, 0xFFFF);
    t.draw_textured_triangle(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0x1FF);
    t.draw_flat_rect(1, 2, 1024, 512, 0x4321);
    t.draw_textured_rect(-1, -2, 3, 4, 255, 254, 1008, 511, 0x9F);
    t.draw_line(-1024, -512, 1023, 511, 0x0F0F);
    t.draw_shaded_line(1, 2, 0x1234, 3, 4, 0x5678);
    t.set_draw_area(0, 0, 1023, 511);
    t.wide_configure(426, 53);
    t.wide_set_view(1, -7, 2, 3);
    t.wide_set_target(640);
    t.wide_clear(640, 16, 224, 0x7C00);
    t.wide_clear_margins(640, 0, 240, 0x03E0, 2);
    t.wide_feedback_rect(320, 1, 2, 3, 4, 5, 6, 255, 128, 0, 1, 2);
    t.wide_disable_target();
    t.wide_configure(0, 0);
}

// The spy is called directly first and then through the recorder, and the two logs must match in
// content and in order.
TEST_F(RecordOnly, EveryRecordedArgumentArrivesAsCalled) {
    const GpuBackend spy = spy_table();
    spy_calls(spy);
    std::vector<std::string> direct;
    {
        std::lock_guard<std::mutex> g(s_log_lock);
        // Swapping hands over the direct log and leaves s_log empty for the recorded run.
        direct.swap(s_log);
    }
    start(&spy);
    spy_calls(*gl_rt_backend_table());
    // Waits until the ring's thread has carried out all records; without it the log could be read
    // half filled.
    rt_drain();
    RtStats st;
    rt_get_stats(&st);
    // One record per call: a dropped call lowers the count and a call split in two raises it. No
    // acquire may be counted for these calls either.
    EXPECT_EQ(st.records, direct.size()) << "every call was recorded";
    EXPECT_EQ(st.acquires, 0u);
    // The ring's thread lives until TearDown, so the log is still read under its lock.
    std::lock_guard<std::mutex> g(s_log_lock);
    EXPECT_EQ(s_log, direct);
    s_log.clear();
}

// Compares pixels instead of arguments. State changes stand between the draws, so a record carried
// out out of order would alter the picture.
TEST_F(RecordOnly, ASceneRecordedAndRunInSoftwareEqualsTheDirectRun) {
    // In the PlayStation page layout, depth 2 in bits 7 and 8 is direct colour and base 1 is x = 1
    // * 64 = 64, where the upload below puts its 64 by 64 block. The value is 257.
    const int page = (2 << 7) | 1;
    const Scene scene = {
        {Op::fill, {0, 0, 1024, 512, 0x0C63}},
        {Op::upload, {64, 0, 64, 64, 3}},
        {Op::area, {0, 0, 700, 400}},
        {Op::semi, {1, 2}},
        {Op::gouraud_tri, {300, 10, 0x7C00, 420, 60, 0x03E0, 310, 140, 0x001F}},
        {Op::semi, {0, 0}},
        {Op::flat_tri, {20, 200, 120, 220, 40, 300, 0x4210}},
        {Op::modulation, {128, 64, 200, 0}},
        {Op::tex_rect, {500, 100, 64, 64, 0, 0, 0, 480, page}},
        {Op::tex_rect_scaled, {500, 200, 96, 48, 0, 0, 63, 31, 0, 480, page}},
        {Op::window, {0x000421}},
        {Op::tex_tri, {600, 300, 0, 0, 690, 310, 63, 0, 620, 390, 0, 63, 0, 480, page}},
        {Op::window, {0}},
        {Op::dither, {1}},
        {Op::gouraud_tri, {100, 320, 0x1111, 260, 330, 0x6666, 130, 390, 0x3C3C}},
        {Op::dither, {0}},
        {Op::mask, {1, 1}},
        {Op::flat_rect, {150, 150, 40, 30, 0x2A2A}},
        {Op::line, {10, 10, 200, 90, 0x7FFF}},
        {Op::shaded_line, {10, 100, 0x7C00, 250, 30, 0x001F}},
        {Op::copy, {300, 10, 800, 420, 100, 60}},
        {Op::poke, {1000, 500, 0x1357}},
    };
    // The expected picture is returned as its own copy, so clearing VRAM afterwards does not touch
    // it.
    const std::vector<uint16_t> expect = gl_dual::run_software(scene);
    // Clears 1024 * 512 * 2 bytes, then resets the software renderer, so that pixels or state from
    // the reference run, such as the mask bits, cannot leak into the second one.
    std::memset(gpu_get_vram(), 0, size_t(1024) * 512 * 2);
    sw_power_on_reset();
    SW_BACKEND.init(gpu_get_vram());
    start(&SW_BACKEND);
    gl_dual::play(*gl_rt_backend_table(), scene, true);
    // The ring's thread draws into the same VRAM, so it must be done before the pixels are copied
    // for the comparison.
    rt_drain();
    const uint16_t* v = gpu_get_vram();
    const auto d = gl_dual::differences(expect, std::vector<uint16_t>(v, v + 1024 * 512));
    EXPECT_TRUE(d.empty()) << d.size() << " pixels differ: " << gl_dual::show(d);
}

}  // namespace
