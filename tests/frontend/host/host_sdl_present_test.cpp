// Software presentation on SDL's dummy video driver: the streaming texture,
// the slow-present guard, a 2 x 1 screenshot, blank presents of a disabled
// display and the boot picture.
#include <gtest/gtest.h>

#include <string>

#include "debug/rings/video_telemetry.h"
#include "frontend/boot.h"
#include "frontend/boot_rom.h"
#include "frontend/host/host_sdl_present.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_shot.h"
#include "render/gl/present/present_compose.h"
#include "render/gl/present/present_sw.h"
#include "runtime/gpu/core/gpu.h"
#include "tests/support/png_stored_reader.h"
#include "tests/support/present_window.h"

namespace {

// Puts frames through the software presenter and checks its textures, slow-present counter,
// screenshots and telemetry. A test calls open, which makes the window and publishes it in
// g_host_present, then usually creates sdl_renderer before presenting. The presenter keeps its
// state in globals, so TearDown shuts it down before destroying the window it draws to and resets
// the screenshot state for the next test.
struct SdlPresent : ::testing::Test {
    void* window = nullptr;
    // A failed assertion here only returns from open, not from the test, which is why callers
    // assert on the renderer afterwards.
    void open(int w, int h) {
        window = host_sdl_create_window("kelvane present test", w, h, 1);
        ASSERT_NE(window, nullptr) << host_sdl_error();
        g_host_present.window = window;
    }
    void TearDown() override {
        present_sw_shutdown();
        g_host_present.window = nullptr;
        host_sdl_destroy_window(window);
        present_shot_power_on_reset();
    }
};

// Callers compare two readings, so presents made earlier in the process do not matter.
uint64_t presents() {
    PsxVideoTelemetrySnapshot s{};
    psx_video_telemetry_snapshot(&s);
    return s.presents;
}

TEST_F(SdlPresent, TextureGrowsWithTheFrameAndIsKeptWhenItShrinks) {
    open(640, 480);
    sdl_renderer = psx_sdl_create_renderer(window, 1, 0);
    ASSERT_NE(sdl_renderer, nullptr) << host_sdl_error();
    // The rows depend on their order, since each starts from the texture the row before left.
    // Asking for 700 x 100 after 640 x 480 gives 700 x 480.
    const struct {
        int w, h;
        int tex_w, tex_h;
        bool recreated;
    } steps[] = {
        {320, 240, 320, 240, true},
        {640, 480, 640, 480, true},
        {320, 240, 640, 480, false},
        {700, 100, 700, 480, true},  // each side grows on its own
        {700, 480, 700, 480, false},
    };
    // Null at first, so the first texture counts as recreated.
    void* last = nullptr;
    for (const auto& s : steps) {
        ASSERT_EQ(ensure_sdl_present_texture(s.w, s.h), 0) << s.w << "x" << s.h;
        EXPECT_EQ(sdl_texture_width, s.tex_w) << s.w << "x" << s.h;
        EXPECT_EQ(sdl_texture_height, s.tex_h) << s.w << "x" << s.h;
        EXPECT_EQ(sdl_texture != last, s.recreated) << s.w << "x" << s.h;
        last = sdl_texture;
    }
}

TEST_F(SdlPresent, ThreeSlowPresentsTurnVsyncOff) {
    open(64, 64);
    sdl_renderer = psx_sdl_create_renderer(window, 3, 0);
    ASSERT_NE(sdl_renderer, nullptr) << host_sdl_error();
    const struct {
        uint64_t ms;
        int count, disabled;
    } steps[] = {
        {250, 0, 0},  // not over 250 ms
        {251, 1, 0}, {16, 1, 0}, {400, 2, 0},
        {300, 3, 1},  // the third slow present switches vsync off
        {900, 3, 1},  // a fourth changes nothing more
    };
    // The count runs through the whole table: the 16 ms present between slow ones leaves it at 1
    // instead of starting it again.
    for (const auto& s : steps) {
        present_sw_note_present_ms(s.ms);
        EXPECT_EQ(g_present_slow_count, s.count) << s.ms;
        EXPECT_EQ(g_host_present.vsync_disabled, s.disabled) << s.ms;
    }
}

// 0x78 0x01, one final stored block of 7 bytes (filter byte and two black
// pixels) and the Adler-32 of those bytes.
TEST_F(SdlPresent, ScreenshotOfATwoByOneFrameHasAnEighteenByteIdat) {
    open(2, 1);
    sdl_renderer = psx_sdl_create_renderer(window, 1, 0);
    ASSERT_NE(sdl_renderer, nullptr) << host_sdl_error();
    const std::string path = std::string(KELVANE_TEST_OUT_DIR) + "/present_2x1.png";
    // A picture left by an earlier run could otherwise be read as this run's result.
    std::remove(path.c_str());
    ASSERT_EQ(present_shot_request(path.c_str()), 1);
    host_sdl_clear_black(sdl_renderer);
    software_present_with_telemetry(sdl_renderer);
    EXPECT_EQ(present_shot_seq(), 1u);
    ASSERT_EQ(present_shot_ok(), 1);
    kelvane_test::StoredPng png;
    ASSERT_EQ(kelvane_test::read_stored_png(path, &png), "");
    EXPECT_EQ(png.width, 2);
    EXPECT_EQ(png.height, 1);
    // The length 7 is stored as 07 00, followed by its complement F8 FF. Over seven zero bytes the
    // Adler-32 sums end at 1 and 7, which gives 00 07 00 01. The parts add up to 2 + 1 + 4 + 7 + 4
    // = 18 bytes.
    const std::vector<uint8_t> idat = {0x78, 0x01, 0x01, 0x07, 0x00, 0xF8, 0xFF, 0,    0,
                                       0,    0,    0,    0,    0,    0x00, 0x07, 0x00, 0x01};
    EXPECT_EQ(png.idat, idat);
}

TEST_F(SdlPresent, FailedScreenshotStillCountsAndReportsFailure) {
    open(4, 4);
    sdl_renderer = psx_sdl_create_renderer(window, 1, 0);
    ASSERT_NE(sdl_renderer, nullptr);
    uint64_t ticket = 0;
    // The request is accepted although the folder does not exist. The failure appears once a
    // present has tried to write the file, and the ticket is how the caller finds its own result.
    ASSERT_EQ(present_shot_request_from("/nonexistent-folder/x/shot.png", PRESENT_SHOT_LOCAL, &ticket), 1);
    software_present_with_telemetry(sdl_renderer);
    EXPECT_EQ(present_shot_seq(), 1u);
    EXPECT_EQ(present_shot_result(ticket), 0);
}

// A disabled display is presented blank once per run of disabled frames; a
// state load forces one more.
TEST_F(SdlPresent, DisabledDisplayGivesOneBlankPresent) {
    const std::string rom = std::string(KELVANE_TOOL_DIR) + "/" BOOT_ROM_FILE_NAME;
    BootMachineOptions options{rom.c_str(), 0, 1};
    char reason[256] = {};
    ASSERT_TRUE(boot_machine(&options, reason, sizeof reason)) << reason;
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    // The counts below hold only for a display that is off after boot, so this is checked first.
    ASSERT_TRUE(info.disabled);
    open(640, 480);
    const uint64_t before = presents();
    PresentStepResult r{};
    int presented = 0;
    for (int i = 0; i < 100; ++i) {
        present_choose_path_and_present(&r);
        presented += r.presented;
        // The kind is blank in all 100 steps, including those that present nothing.
        EXPECT_EQ(r.kind, PRESENT_KIND_BLANK);
    }
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(presents() - before, 1u);
    // One forced present uses the flag up, so the second call below presents nothing.
    g_force_present_after_load = 1;
    present_choose_path_and_present(&r);
    EXPECT_EQ(r.presented, 1);
    present_choose_path_and_present(&r);
    EXPECT_EQ(r.presented, 0);
    EXPECT_EQ(presents() - before, 2u);
    // The ring takes an entry for each step, presented or not: 100 from the loop and 2 after it.
    EXPECT_EQ(present_ring_total(), 102u);
}

TEST_F(SdlPresent, BootPictureOnTheDummyDriver) {
    EXPECT_TRUE(kelvane_test::present_boot_picture(640, 480, std::string(KELVANE_TEST_OUT_DIR) + "/present_dummy.png"));
}

}  // namespace
