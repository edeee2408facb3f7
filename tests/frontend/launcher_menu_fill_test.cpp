// The in-game menu's launcher records: the game-info fill with the menu's own
// title and paths, and the video fields of the settings record both ways.
#include <gtest/gtest.h>

#include <cstring>

#include "frontend/launcher_host.h"
#include "frontend/menu_host.h"

namespace {

TEST(LauncherMenuFill, GameInfoHasTheFixedFactsAndNoChecks) {
    // The array stays alive for the whole test because the record is filled with its address, as
    // the pointer comparison below shows.
    const char* const renderers[] = {"Software", "OpenGL", "Vulkan"};
    const VivovaLauncherCModProvider provider{};
    VivovaLauncherCGameInfo info{};
    launcher_game_info_menu_fill(&info, "Brightmoor", "/g/keybinds.ini", "/g/config.ini", renderers, 2, &provider);
    EXPECT_STREQ(info.title, "Brightmoor");
    EXPECT_STREQ(info.keybinds_ini_path, "/g/keybinds.ini");
    EXPECT_STREQ(info.config_ini_path, "/g/config.ini");
    EXPECT_STREQ(info.system_name, "PLAYSTATION");
    EXPECT_STREQ(info.system_id, "psx");
    EXPECT_STREQ(info.media_noun, "Disc");
    // This compares addresses, not label text: the record points at the caller's own array, as it
    // does at the caller's provider table. Both must therefore live as long as the record is used.
    EXPECT_EQ(info.renderer_labels, renderers);
    EXPECT_EQ(info.renderer_offer, 2);
    EXPECT_EQ(info.mod_provider, &provider);
    EXPECT_EQ(info.option_words[2], 1);
    EXPECT_EQ(info.vsync_offered, 1);
    EXPECT_EQ(info.host_shortcut_count, 4);
    EXPECT_EQ(info.range_words[1], 50);
    EXPECT_EQ(info.launcher_word, 10);
    // The in-game fill leaves these callbacks and paths null, so a launcher given this record has
    // to test them before use.
    EXPECT_EQ(info.disc_verify, nullptr);
    EXPECT_EQ(info.memcard_inspect, nullptr);
    EXPECT_EQ(info.bios_verify, nullptr);
    EXPECT_EQ(info.discs, nullptr);
    EXPECT_EQ(info.artwork_dir, nullptr);
    EXPECT_EQ(info.window_icon_path, nullptr);
    // A null record must be accepted; the call passes by returning without a crash.
    launcher_game_info_menu_fill(nullptr, "x", nullptr, nullptr, nullptr, 0, nullptr);

    // The same fixed facts as the front end's own fill.
    VivovaLauncherCGameInfo own{};
    ae_fill_psx_launcher_game_info(&own, "Brightmoor", nullptr, 2, 0, 0, 0, 1, nullptr, 0);
    EXPECT_EQ(own.option_word0, info.option_word0);
    EXPECT_EQ(own.option_word2, info.option_word2);
    // The labels are compared by address, so both fills have to refer to one shared table and not
    // to two equal ones.
    EXPECT_EQ(own.host_shortcut_labels, info.host_shortcut_labels);
    // The front end hands launchers the mod runtime's one provider table.
    EXPECT_EQ(own.mod_provider, mod_runtime_launcher_provider());
    // Entry 2 was checked by value above; the byte comparison extends the check to the rest of the
    // table.
    EXPECT_EQ(std::memcmp(own.option_words, info.option_words, sizeof own.option_words), 0);
}

TEST(LauncherMenuFill, VideoFieldsGoBothWays) {
    VivovaLauncherCSettings s{};
    // This field is outside the video group. It is given a value beforehand so that the check for
    // 40 below shows the fill left it alone.
    s.Volume = 40;
    const OvlLauncherVideo in = {2, 1, 1, 0, 1};
    launcher_settings_menu_fill(&s, &in, 2);
    EXPECT_EQ(s.Fullscreen, 2);
    EXPECT_EQ(s.frame_generation, 1);
    EXPECT_EQ(s.renderer, 1);
    EXPECT_EQ(s.render_thread, 0);
    EXPECT_EQ(s.present_thread, 1);
    // The third argument of the fill ends up here, apart from the video record.
    EXPECT_EQ(s.SourceP1, 2);
    EXPECT_EQ(s.Volume, 40);
    // It starts all zero, so the byte comparison with `in` holds only if the nonzero fields were
    // really copied back out of the settings.
    OvlLauncherVideo out{};
    ASSERT_EQ(launcher_settings_menu_video(&s, &out), 1);
    EXPECT_EQ(std::memcmp(&out, &in, sizeof out), 0);
    // The 0 reports that there was no settings record to read, where the successful call above
    // gave 1. The fill that follows must likewise put up with a null record.
    EXPECT_EQ(launcher_settings_menu_video(nullptr, &out), 0);
    launcher_settings_menu_fill(nullptr, &in, 0);
}

}  // namespace
