#include "runtime/config/run_settings.h"
#include "runtime/config/run_settings_fill.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::string> s_told;
void first(uint32_t) { s_told.push_back("first"); }
void second(uint32_t) { s_told.push_back("second"); }
// Fifteen distinct functions to fill the list (the capacity is sixteen).
template <int N>
void filler(uint32_t) {
    s_told.push_back("filler " + std::to_string(N));
}

class RunSettingsApply : public ::testing::Test {
protected:
    void SetUp() override {
        run_settings_forget_consumers_for_test();
        s_told.clear();
    }
    void TearDown() override { run_settings_forget_consumers_for_test(); }
};

}  // namespace

TEST_F(RunSettingsApply, TellsEachConsumerOnceInRegistrationOrder) {
    EXPECT_EQ(run_settings_register_consumer("first", RUN_SETTINGS_ALL, first), 1);
    EXPECT_EQ(run_settings_register_consumer("second", RUN_SETTINGS_ALL, second), 1);
    EXPECT_EQ(run_settings_register_consumer("first again", RUN_SETTINGS_ALL, first), 1);  // already there
    run_settings_change(RUN_SETTINGS_ALL, [](Kelvane::RunSettings&) {});
    EXPECT_EQ(s_told, (std::vector<std::string>{"first", "second"}));
}

// A change tells the consumers of its parts only: a scanline toggle must not
// re-apply the resolution, whose consumer prints and rebuilds surfaces.
TEST_F(RunSettingsApply, TellsOnlyTheConsumersOfTheChangedParts) {
    ASSERT_EQ(run_settings_register_consumer("first", RUN_SETTINGS_LOOK | RUN_SETTINGS_SCANLINES, first), 1);
    ASSERT_EQ(run_settings_register_consumer("second", RUN_SETTINGS_RESOLUTION, second), 1);
    const struct {
        uint32_t parts;
        std::vector<std::string> told;
    } cases[] = {
        {RUN_SETTINGS_SCANLINES, {"first"}},
        {RUN_SETTINGS_RESOLUTION, {"second"}},
        {RUN_SETTINGS_LOOK | RUN_SETTINGS_RESOLUTION, {"first", "second"}},
        {RUN_SETTINGS_WINDOW_MODE, {}},
        {0, {}},
    };
    for (const auto& c : cases) {
        s_told.clear();
        run_settings_change(c.parts, [](Kelvane::RunSettings&) {});
        EXPECT_EQ(s_told, c.told) << c.parts;
    }
}

TEST_F(RunSettingsApply, AFullListRefusesAndKeepsWhatItHas) {
    EXPECT_EQ(run_settings_register_consumer("first", RUN_SETTINGS_ALL, first), 1);
    const int filled = []<int... N>(std::integer_sequence<int, N...>) {
        return (run_settings_register_consumer("filler", RUN_SETTINGS_ALL, filler<N>) + ...);
    }(std::make_integer_sequence<int, 15>{});
    EXPECT_EQ(filled, 15);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_settings_register_consumer("second", RUN_SETTINGS_ALL, second), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kelvane: settings consumer \"second\" not registered: the list is full\n");
    run_settings_change(RUN_SETTINGS_ALL, [](Kelvane::RunSettings&) {});
    ASSERT_EQ(s_told.size(), 16u);
    EXPECT_EQ(s_told.front(), "first");
    EXPECT_EQ(s_told.back(), "filler 14");
}

TEST_F(RunSettingsApply, WithNoConsumerAChangeOnlyEditsTheRecord) {
    run_settings_change(RUN_SETTINGS_ALL, [](Kelvane::RunSettings& rs) { rs.video.internal_scale = 3; });
    EXPECT_EQ(run_settings().video.internal_scale, 3);
    EXPECT_TRUE(s_told.empty());
    run_settings_reset_for_test();
    EXPECT_EQ(run_settings().video.internal_scale, 1);
}

// The edit runs before any consumer is told, so each reads the record as changed.
TEST_F(RunSettingsApply, TheEditIsInTheRecordBeforeTheConsumersAreTold) {
    static int seen = 0;
    seen = 0;
    ASSERT_EQ(run_settings_register_consumer("reader", RUN_SETTINGS_SCANLINES,
                                             [](uint32_t) { seen = run_settings().video.scanlines; }),
              1);
    run_settings_change(RUN_SETTINGS_SCANLINES, [](Kelvane::RunSettings& rs) { rs.video.scanlines = 1; });
    EXPECT_EQ(seen, 1);
    run_settings_change(0, [](Kelvane::RunSettings& rs) { rs.video.scanlines = 0; });
    EXPECT_EQ(seen, 1);  // parts 0 tells nobody
    EXPECT_EQ(run_settings().video.scanlines, 0);
    run_settings_reset_for_test();
}

// The game's file fills the record in one step: what it sets, and what it
// leaves to the defaults when it says nothing.
TEST(RunSettingsFill, TheGamesFileFillsTheRecordInOneStep) {
    run_settings_reset_for_test();
    Kelvane::GameConfig gc;
    gc.runtime.supersampling = 3;
    gc.runtime.aspect_num = 16;
    gc.runtime.aspect_den = 9;
    gc.runtime.turbo_audio_sink = true;
    gc.runtime.fmv_skip_end_total = 0;  // keeps the default
    gc.runtime.scanline_strength = 0.25;
    gc.local_viewport = "vertical_split";
    gc.local_viewport_aspect = "21:9";
    Kelvane::run_settings_fill_game(gc);
    const Kelvane::RunSettings& rs = run_settings();
    EXPECT_EQ(rs.video.internal_scale, 3);
    EXPECT_EQ(rs.video.aspect_num, 16);
    EXPECT_EQ(rs.video.aspect_den, 9);
    EXPECT_TRUE(rs.audio.turbo_sink_configured);
    EXPECT_EQ(rs.audio.turbo_sink, 1);
    EXPECT_EQ(rs.movies.skip_end_total, 3);
    EXPECT_EQ(rs.video.title_look.scanline_strength_pct, 25);
    EXPECT_EQ(rs.netplay.local_viewport, 1);
    EXPECT_EQ(rs.netplay.local_viewport_aspect, 2);
    EXPECT_EQ(rs.pads.offline_count, 1);
    run_settings_reset_for_test();
}

// settings.toml changes only what the file holds; the launcher's working copy
// sets all it shows, hot keys it holds none for at their defaults.
TEST(RunSettingsFill, SettingsTomlTakesItsKeysAndTheLauncherItsWholeCopy) {
    run_settings_reset_for_test();
    run_settings_change(0, [](Kelvane::RunSettings& rs) {
        rs.video.internal_resolution = 1080;
        rs.hotkeys.pad_rewind = 5;
    });
    Kelvane::UserSettings s;
    s.has_internal_scale = true;
    s.internal_scale = 3;
    s.has_renderer = true;
    s.renderer = 2;
    s.has_fast_forward_pad = true;
    s.fast_forward_pad = 999;  // no code: the hot key's default
    Kelvane::run_settings_fill_user(s, false);
    EXPECT_EQ(run_settings().video.internal_scale, 3);
    EXPECT_EQ(run_settings().video.internal_resolution, 0);
    EXPECT_EQ(run_settings().video.renderer, 1);  // Vulkan not offered
    EXPECT_EQ(run_settings().hotkeys.pad_fast_forward, 1528);
    EXPECT_EQ(run_settings().hotkeys.pad_rewind, 5);  // not in the file

    Kelvane::UserSettings w;
    w.fast_forward_speed = 9.0;
    Kelvane::run_settings_fill_launcher(w);
    EXPECT_EQ(run_settings().hotkeys.pad_rewind, 1272);
    EXPECT_DOUBLE_EQ(run_settings().present.fast_forward_speed, 5.0);
    EXPECT_EQ(run_settings().video.internal_scale, 3);  // the copy holds no scale
    run_settings_reset_for_test();
}
