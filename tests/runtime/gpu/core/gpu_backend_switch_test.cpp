/*
 * Exercises the gr_ layer between the GPU core and a renderer table: which backend is selected,
 * how absent optional slots answer, and what drawing, copies and uploads report to HD texture
 * replacement. Two logs are compared: calls() shows what reached the backend, g_hd what reached
 * the HD hooks. The Switch fixture sets up both, and the hooks must go in after install_and_init
 * because its reset drops them. The SwitchSelect tests have no fixture and change the process-wide
 * selection directly.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "render/gl/gl_renderer.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/gpu/core/gpu_backend_test.h"
#include "tests/runtime/gpu/core/fake_backend.h"

using namespace gpu_test;

namespace {

// Both switches default to on, so assigning a fresh HdLog empties the logs and turns reporting
// back on in one step.
struct HdLog {
    std::vector<std::vector<int>> notes;
    std::vector<HdUvBounds> observed;
    int active = 1, dump = 1;
};
HdLog g_hd;

int hd_active() { return g_hd.active; }
int hd_dump() { return g_hd.dump; }
void hd_note(int k, int a, int b, int c, int d, int e, int f) { g_hd.notes.push_back({k, a, b, c, d, e, f}); }
// Stores the bounds by value, so the log does not depend on how long the caller's object lives.
void hd_observe(int, int, int, const HdUvBounds* b, uint32_t, int) { g_hd.observed.push_back(*b); }
const GrHdHooks k_hooks = {hd_active, hd_dump, hd_note, hd_observe};

struct Switch : ::testing::Test {
    void SetUp() override {
        install_and_init();
        g_hd = HdLog{};
        gr_test_set_hd_hooks(&k_hooks);
    }
    // Hooks are global. Left in place, they would keep logging into g_hd during tests that do not
    // use this fixture.
    void TearDown() override { gr_test_set_hd_hooks(nullptr); }
};

// A refused request prints a single line and leaves the software table active, rather than keeping
// whatever was selected before.
TEST(SwitchSelect, VulkanFallsBackWithOneLine) {
    testing::internal::CaptureStdout();
    gr_set_backend(2);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "kelvane: renderer = vulkan requested but unavailable \xE2\x80\x94 falling back to software\n");
    EXPECT_EQ(gr_backend(), 0);
    EXPECT_EQ(gr_active_table(), &SW_BACKEND);
}

TEST(SwitchSelect, OpenGlUnavailableHere) {
    testing::internal::CaptureStdout();
    gr_set_backend(1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "kelvane: renderer = opengl requested but unavailable \xE2\x80\x94 falling back to software\n");
    EXPECT_EQ(gr_backend(), 0);
    // Refreshing after the fallback must not bring the refused renderer back.
    gr_refresh_backend();
    EXPECT_EQ(gr_active_table(), &SW_BACKEND);
}

TEST(SwitchSelect, OtherValuesSelectSoftwareSilently) {
    testing::internal::CaptureStdout();
    // Both calls share one capture, so the empty string covers the unknown value 7 as well as the
    // explicit 0.
    gr_set_backend(7);
    gr_set_backend(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(gr_backend(), 0);
    EXPECT_STREQ(SW_BACKEND.name, "software");
}

// A renderer's entries for the registration test: the fake table as OpenGL,
// HD replacement inactive and counting the questions.
int s_entries_hd_asked = 0;
const GpuBackend* entries_table() { return fake_backend(); }
int entries_zero() { return 0; }
int entries_bank(uint32_t) { return 0; }
void entries_flag(int) {}
void entries_fg(const uint32_t*, const int32_t*, const int32_t*, const int32_t*, const int32_t*) {}
void entries_vram(uint16_t*) {}
int entries_hd_active() {
    ++s_entries_hd_asked;
    return 0;
}
void entries_box(int, int, int, int) {}
void entries_copy(int, int, int, int, int, int) {}
void entries_end() {}
void entries_observe(int, int, int, const HdUvBounds*, uint32_t, int) {}
int entries_projected(const double*, int, int, int, int, int, int) { return 0; }

// The initialiser is positional: each stub has to stand at the place of its member in
// GpuBackendEntries. Several members share a signature, so a swap of two could compile and still
// test the wrong thing.
TEST(SwitchSelect, OpenGlIsWhatTheRegisteredRendererHandsOver) {
    static const GpuBackendEntries entries = {
        entries_table, entries_zero, entries_bank,      entries_bank, entries_flag,      entries_zero, entries_zero,
        entries_fg,    entries_vram, entries_hd_active, entries_zero, entries_box,       entries_box,  entries_box,
        entries_copy,  entries_end,  entries_observe,   entries_zero, entries_projected, entries_zero,
    };
    install_and_init();
    gpu_backend_register(&entries);
    testing::internal::CaptureStdout();
    gr_set_backend(1);
    // The name in brackets comes from the table handed over, not from the entries: here the line
    // ends in "opengl (fake)".
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string("kelvane: renderer = opengl (") + fake_backend()->name + ")\n");
    EXPECT_EQ(gr_backend(), 1);
    EXPECT_EQ(gr_active_table(), fake_backend());
    // Zeroed after the selection, so that only questions asked by the fill below are counted.
    s_entries_hd_asked = 0;
    gr_fill_rect(0, 0, 4, 4, 1);
    EXPECT_EQ(s_entries_hd_asked, 1);

    // Nothing registered: OpenGL is unavailable, as with no GL context.
    gpu_backend_register(nullptr);
    testing::internal::CaptureStdout();
    gr_set_backend(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "kelvane: renderer = opengl requested but unavailable \xE2\x80\x94 falling back to software\n");
    EXPECT_EQ(gr_backend(), 0);
    // Registration is process-wide, so the real renderer's entries go back in for the tests that
    // follow.
    gl_renderer_register_backend();
}

// The size passed in includes the terminator. Size 3 just holds "[]" and returns its length, 2;
// size 2 is too small, so the result is 0 and the buffer keeps its filler.
TEST(SwitchSelect, VulkanStubs) {
    char buf[8];
    EXPECT_EQ(vk_perf_json(buf, 3), 2);
    EXPECT_STREQ(buf, "[]");
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(vk_perf_json(buf, 2), 0);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(vk_backend_get(), nullptr);
    EXPECT_EQ(vk_renderer_init_context(), 0);
}

// Slots left null in the table must give 0 or a null pointer and never be called.
TEST_F(Switch, EmptyOptionalSlotsAnswerNeutral) {
    EXPECT_EQ(gr_wide_supported(), 0);
    EXPECT_EQ(gr_wide_set_target(0), nullptr);
    EXPECT_EQ(gr_wide_set_view(1, 2, 3, 4), 0);
    EXPECT_EQ(gr_wide_disable_target(), 0);
    EXPECT_EQ(gr_wide_clear(0, 0, 1, 0), 0);
    EXPECT_EQ(gr_render_wide_display(nullptr, 0, 0, 0, 1), 0);
    // Sevens act as markers: if the dump wrote a size despite having no slot, w would no longer be
    // 7.
    int w = 7, h = 7;
    EXPECT_EQ(gr_wide_dump_full(nullptr, 0, &w, &h, 0), 0);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(gr_wide_feedback_rect(0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0), 0);
    // These return nothing, so the empty log at the end is the only sign that they passed over
    // their null slots.
    gr_wide_configure(400, 40);
    gr_wide_clear_margins(0, 0, 1, 0, 3);
    gr_set_depth_triangle(1, 1, 1, 1);
    gr_vram_upload_set_open(1);
    EXPECT_TRUE(calls().empty());
}

// A rectangle with no width or height is still forwarded to the backend, but covers no pixels and
// so gives no note. A note lists the kind, then x, y, width and height.
TEST_F(Switch, EmptyFlatRectReportsNothing) {
    gr_draw_flat_rect(10, 10, 0, 5, 0);
    gr_draw_flat_rect(10, 10, 5, 0, 0);
    EXPECT_EQ(calls_named("draw_flat_rect").size(), 2u);
    EXPECT_TRUE(g_hd.notes.empty());
    gr_draw_flat_rect(10, 10, 5, 4, 0);
    ASSERT_EQ(g_hd.notes.size(), 1u);
    EXPECT_EQ(g_hd.notes[0], (std::vector<int>{0, 10, 10, 5, 4, 0, 0}));
}

TEST_F(Switch, InvalidationClipsToDrawArea) {
    gr_set_draw_area(100, 100, 200, 200);
    gr_draw_flat_triangle(0, 0, 50, 0, 0, 50, 0);
    EXPECT_TRUE(g_hd.notes.empty());
    // The right end is cut from 300 to the area's inclusive edge at 200, giving 200 - 150 + 1 = 51
    // columns. Rows 150 to 160 give 11.
    gr_draw_line(150, 150, 300, 160, 0);
    ASSERT_EQ(g_hd.notes.size(), 1u);
    EXPECT_EQ(g_hd.notes[0], (std::vector<int>{0, 150, 150, 51, 11, 0, 0}));
}

TEST_F(Switch, InactiveReplacementGetsNoReports) {
    g_hd.active = 0;
    g_hd.dump = 0;
    gr_fill_rect(0, 0, 16, 16, 0);
    gr_copy_rect(0, 0, 16, 16, 4, 4);
    gr_vram_write(1, 1, 5);
    gr_draw_textured_rect(0, 0, 8, 8, 0, 0, 0, 0, 0);
    EXPECT_TRUE(g_hd.notes.empty());
    EXPECT_TRUE(g_hd.observed.empty());
    // Silencing the reports must not stop the drawing calls themselves.
    EXPECT_EQ(calls_named("copy_rect").size(), 1u);
}

TEST_F(Switch, CopyBracketsWithBeginAndEnd) {
    gr_copy_rect(1, 2, 3, 4, 5, 6);
    ASSERT_EQ(g_hd.notes.size(), 2u);
    // Kind 3 comes before the copy and kind 4 after it. The note reorders the arguments: second
    // coordinate pair (3, 4), size 5 by 6, then first pair (1, 2).
    EXPECT_EQ(g_hd.notes[0], (std::vector<int>{3, 3, 4, 5, 6, 1, 2}));
    EXPECT_EQ(g_hd.notes[1][0], 4);
}

TEST_F(Switch, TexturedTriangleWrapObservedAsWholePage) {
    // Here u runs from 250 to 260, past the last column at 255. The texels used sit at both ends
    // of the page, and one min and max pair can only cover them as 0 to 255.
    gr_draw_textured_triangle(0, 0, 250, 0, 10, 0, 260, 0, 0, 10, 250, 10, 0, 0, 0);
    ASSERT_EQ(g_hd.observed.size(), 1u);
    EXPECT_EQ(g_hd.observed[0].u_min, 0);
    EXPECT_EQ(g_hd.observed[0].u_max, 255);
}

// The far end is exclusive in either direction. Sixteen texels from 16 upwards are 16 to 31, while
// running from 16 down to 0 uses 16 to 1.
TEST_F(Switch, RectangleBoundsAndFlip) {
    gr_draw_textured_rect(0, 0, 16, 8, 16, 0, 0, 0, 0);
    gr_draw_textured_rect_scaled(0, 0, 16, 8, 16, 0, 0, 8, 0, 0, 0);
    ASSERT_EQ(g_hd.observed.size(), 2u);
    EXPECT_EQ(g_hd.observed[0].u_min, 16);
    EXPECT_EQ(g_hd.observed[0].u_max, 31);
    EXPECT_EQ(g_hd.observed[1].u_min, 1);
    EXPECT_EQ(g_hd.observed[1].u_max, 16);
    HdUvBounds b = gr_rect_uv_bounds(16, 0, 0, 0);
    EXPECT_EQ(b.u_min, 1);
    EXPECT_EQ(b.u_max, 16);
}

TEST_F(Switch, PerspectiveAppliesToNextTriangleOnly) {
    // u grows to the right: the gradient rule trims the far end.
    auto draw = [] { gr_draw_textured_triangle(0, 0, 0, 0, 16, 0, 16, 0, 0, 16, 0, 16, 0, 0, 0); };
    // The three weights are used up by the first draw, which therefore keeps u 16. The second draw
    // is identical but falls back to the trimmed 15.
    gr_set_perspective_triangle(1, 1, 1, 1);
    draw();
    draw();
    ASSERT_EQ(g_hd.observed.size(), 2u);
    EXPECT_EQ(g_hd.observed[0].u_max, 16);
    EXPECT_EQ(g_hd.observed[1].u_max, 15);
    EXPECT_EQ(g_hd.observed[1].v_max, 15);
    // NaN or non-positive weights do not count.
    gr_set_perspective_triangle(1, 1, 0, 1);
    draw();
    EXPECT_EQ(g_hd.observed[2].u_max, 15);
}

TEST_F(Switch, RecorderGetsEveryReportThroughItsSlot) {
    install_and_init(true);
    // The second install dropped the fixture's hooks. They are set again to show that a table with
    // its own note slot takes the reports and leaves g_hd empty.
    gr_test_set_hd_hooks(&k_hooks);
    gr_fill_rect(0, 0, 16, 16, 0x1F);
    auto notes = calls_named("hd_texture_note");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].args, (std::vector<int64_t>{0, 0, 0, 16, 16, 0, 0}));
    EXPECT_TRUE(g_hd.notes.empty());
    // Without this, the fill's entries would shift the positions checked below.
    clear_calls();
    gr_copy_rect(1, 2, 3, 4, 5, 6);
    notes = calls_named("hd_texture_note");
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(calls()[0].name, "hd_texture_note");
    EXPECT_EQ(calls()[1].name, "copy_rect");
    EXPECT_EQ(calls()[2].name, "hd_texture_note");
}

// Over begin and commit together the transfer sits innermost, with note kind 2 before it and kind
// 1 after it, and the open slot is called first and last.
TEST_F(Switch, UploadBracketOrder) {
    install_and_init(true);
    gr_test_set_hd_hooks(&k_hooks);
    uint16_t px[4] = {1, 2, 3, 4};
    gr_vram_upload_begin(8, 9, 2, 2);
    gr_vram_upload_commit(8, 9, 2, 2, px);
    std::vector<std::string> names;
    for (auto& c : calls()) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"vram_upload_open", "hd_texture_note", "vram_transfer_in",
                                               "hd_texture_note", "vram_upload_open"}));
    EXPECT_EQ(calls()[1].args[0], 2);
    EXPECT_EQ(calls()[3].args[0], 1);
}

TEST_F(Switch, StateForwardersRecordHdState) {
    gr_set_texture_window(0x12345);
    gr_set_semi_transparency(1, 2);
    // The window word arrives whole: this layer neither masks nor decodes it.
    EXPECT_EQ(calls_named("set_texture_window")[0].args[0], 0x12345);
    EXPECT_EQ(calls_named("set_semi_transparency")[0].args, (std::vector<int64_t>{1, 2}));
}

TEST_F(Switch, PowerOnResetSelectsSoftwareAndDropsHooks) {
    gr_power_on_reset();
    EXPECT_EQ(gr_active_table(), &SW_BACKEND);
    EXPECT_EQ(gr_backend(), 0);
    install_and_init();
    // g_hd still has active set, so an empty log here means that the hooks are gone, not that they
    // were switched off.
    gr_fill_rect(0, 0, 4, 4, 1);
    EXPECT_TRUE(g_hd.notes.empty());
}

}  // namespace
