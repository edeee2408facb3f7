// The launcher exchange driven by a scripted launcher in place of the launcher
// library: each result code, what comes back into the runtime and what is
// written to settings.toml, bios.cfg and disc.cfg; the overlay worker and the
// language that reaches the translator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "frontend/brightmoor_main.h"
#include "frontend/command_line.h"
#include "frontend/launch_paths.h"
#include "frontend/launch_prepare.h"
#include "launcher/launcher_bridge.h"
#include "runtime/config/run_settings.h"
#include "runtime/diag/launch_timing.h"
#include "runtime/config/user_settings.h"
#include "runtime/host/host_osd.h"
#include "runtime/patches/text_xlate.h"
#include "tests/support/app_image.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;
using namespace Kelvane;
using namespace kelvane_test;

namespace {

// What the scripted launcher does, and what it saw.
struct Script {
    // Defaults to the "no window" code, so a script that sets nothing lets start-up go on (-1) and
    // saves nothing.
    int code = 2;
    // Runs inside the window call on the live settings, after they were copied to `shown`; null
    // leaves them as they came.
    void (*edit)(VivovaLauncherCSettings&) = nullptr;
    std::string disc_result;
    // Becomes the result of the whole exchange when the window returned code 4.
    int handoff_code = 0;
    // Seen:
    int runs = 0;
    std::string title, disc_path;
    VivovaLauncherCSettings shown{};
    int32_t disc_count = -1;
    std::string relaunched;
    int handoffs = 0;
};
// The LauncherHost callbacks are plain functions without a user pointer, so they find the script
// through this global. A test that lets the window run must point it at a living Script first,
// because the callbacks do not check for null.
Script* s_script = nullptr;

// Plays the user's whole visit in one call: notes what came in, applies the edits in place and
// hands back a disc path and a result code.
int scripted_window(const char* title, VivovaLauncherCSettings* settings, VivovaLauncherCGameInfo* info,
                    const char*, const char* disc_path, char* result, size_t result_size) {
    Script& s = *s_script;
    ++s.runs;
    s.title = title;
    s.disc_path = disc_path;
    // The copy has to come before the edit, or the checks on `shown` would see the user's changes
    // instead of the runtime's choices.
    s.shown = *settings;
    s.disc_count = info->disc_count;
    if (s.edit) s.edit(*settings);
    // Cuts a path that is too long for the caller's buffer and still ends it with a zero; an empty
    // script value means no disc was picked.
    std::snprintf(result, result_size, "%s", s.disc_result.c_str());
    return s.code;
}
// Only records the disc and returns, so the exchange runs on and the test can see the 1 it gives
// back.
void scripted_relaunch(const char* disc) { s_script->relaunched = disc; }
int scripted_handoff(void) {
    ++s_script->handoffs;
    return s_script->handoff_code;
}
// Filled by position, so the order must stay window, relaunch, hand-over.
const LauncherHost k_scripted = {scripted_window, scripted_relaunch, scripted_handoff};

// The user's edits of the play and close cases.
void user_edits(VivovaLauncherCSettings& r) {
    r.DisplayAspect = 2;  // 21:9
    // The launcher shows both runtime values 1 and 2 as index 1. SetUp and the cases start from 2,
    // so an unchanged index must save 2 and not fall to 1.
    r.VSync = 1;          // keeps variable refresh
    r.Deadzone = 10;
    // Source 2 with an empty GUID is saved as the plain word "gamepad"; with a GUID the device
    // would be a particular pad.
    r.SourceP1 = 2;
    r.GuidP1[0] = '\0';
    r.device_claim = 3;
    // An emptied path clears the BIOS choice: no path in settings.toml, a blank line in bios.cfg,
    // and the run falls back to bios/openbios.bin.
    r.bios_path[0] = '\0';
    // An index into language_options, where 1 is "es".
    r.language_index = 1;
    // Counted in tenths: 23 is saved as 2.3, just as the launcher's 40 stands for 4.0.
    r.fast_forward_speed = 23;
    r.hotkey_pad_rewind = 27;  // not a code: the default again
    r.hotkey_pad_fast_forward = 1001;
    r.window_width = 1600;
    r.Fullscreen = 1;
    r.SkipLauncher = 1;
    r.Volume = 40;
    // A negative value counts as switched off, so memcard_enable2 comes back false.
    r.card2_enabled = -1;
    std::snprintf(r.player_name, sizeof r.player_name, "%s", "Ayla");
}

class LaunchExchange : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(test_out_dir());
        exe = (dir / "brightmoor").string();
        // The executable folder of the exchange is this temporary folder.
        appimage = std::make_unique<kelvane_test::ScopedAppImage>(exe);
        run_settings_reset_for_test();
        host_volume_set(70);
        // Starts from 2 because 1 would not show whether the launcher's shared index loses the
        // difference.
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.vsync = 2; });
        values.start.game_name = "Test Game";
        // The order matters, since the launcher passes back an index and not a code.
        values.start.language_options = {{"en", "English"}, {"es", "Espa\xC3\xB1ol"}};
        values.launch.language = "en";
        values.launch.p1_device = "keyboard";
        values.launch.bios_path = "bios/OpenBIOS.BIN";
        cli = CommandLine{};
    }
    // Undoes each process-wide change, so a following test does not start with this one's worker
    // body, language, volume or script.
    void TearDown() override {
        appimage.reset();
        launch_set_overlay_worker_body_for_test(nullptr);
        text_xlate_set_language("en");
        s_script = nullptr;
        host_volume_set(100);
        run_settings_reset_for_test();
    }

    fs::path dir;
    std::string exe;
    std::unique_ptr<kelvane_test::ScopedAppImage> appimage;
    // Goes both ways: the exchange reads the launch part to fill the launcher and, after a play,
    // writes the user's choices back into it.
    StartupValues values;
    CommandLine cli;
};

// Runs one exchange per result code. Play (0) saves and takes the edits into the runtime, close
// (1) saves but ends with exit code 0, and the other codes drop or bypass the edits.
TEST_F(LaunchExchange, EachResultCodeTakesBackAndSavesWhatThePartSays) {
    const std::string disc = (dir / "chosen.cue").string();
    const struct {
        const char* name;
        int code;
        bool edits;
        std::string disc_result;
        int want;  // -1: start-up goes on
        // Whether settings.toml must exist afterwards. The "no window" row makes edits and still
        // expects false, which proves that code 2 throws them away.
        bool saved;
        // Text that must appear on stdout; null means it is not checked.
        const char* line;
    } cases[] = {
        {"play", 0, true, disc, -1, true, nullptr},
        {"closed", 1, true, disc, 0, true, "kelvane: launcher closed; exiting.\n"},
        {"no window", 2, true, disc, -1, false, nullptr},
        {"relaunch", 3, false, disc, 1, false, "kelvane: relaunch after generate/rebuild\n"},
        {"relaunch with the shown disc", 3, false, "", 1, false, nullptr},
        {"regional hand-over", 4, false, "", 7, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts in an empty folder. Otherwise the settings.toml and disc.cfg of the
        // play case would still be there when later cases check that none was written.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The contents are no disc image, yet the play case expects the path to be taken as
        // chosen.
        ASSERT_TRUE(write_text(disc, "not a disc"));
        run_settings_reset_for_test();
        // The width 1280 differs from the edited 1600, so the cases that must not touch the
        // runtime can tell that it was left alone.
        run_settings_change(0, [&](Kelvane::RunSettings& rs) {
            rs.video.vsync = 2;
            rs.video.window_width = 1280;
        });
        // Set again per case because play and close both leave the volume at 40.
        host_volume_set(70);
        // A play rewrites the disc, BIOS, language and pad choices here, so the next case needs
        // fresh ones.
        values.launch = LaunchValues{};
        values.launch.language = "en";
        values.launch.selected_disc = dir / "shown.cue";
        Script script;
        script.code = c.code;
        script.edit = c.edits ? user_edits : nullptr;
        script.disc_result = c.disc_result;
        // A number no other row returns, so a 7 can have come from the hand-over alone.
        script.handoff_code = 7;
        s_script = &script;
        testing::internal::CaptureStdout();
        const int got = launcher_exchange(cli, values, exe.c_str(), k_scripted);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(script.runs, 1);
        EXPECT_EQ(script.title, "Test Game - Launcher");
        if (c.line) {
            EXPECT_NE(out.find(c.line), std::string::npos) << out;
        }
        // What the launcher was shown.
        EXPECT_EQ(script.shown.OutputMethod, 2);
        EXPECT_EQ(script.shown.WindowScale, 4);
        EXPECT_EQ(script.shown.Volume, 70);
        // The fresh LaunchValues dropped SetUp's device, so this is the default: source 1, the
        // keyboard.
        EXPECT_EQ(script.shown.SourceP1, 1);
        EXPECT_EQ(script.shown.Deadzone, 10);  // 3,277 units
        // Runtime value 2 appears under the same index as 1.
        EXPECT_EQ(script.shown.VSync, 1);
        EXPECT_EQ(script.shown.fast_forward_speed, 40);
        EXPECT_EQ(script.shown.card1_enabled, 1);
        EXPECT_EQ(std::string(script.shown.card1_path), (dir / "card1.mcd").string());
        // The shown disc does not exist, so the launcher gets none.
        EXPECT_EQ(script.disc_path, "");

        const fs::path settings = dir / "settings.toml";
        EXPECT_EQ(fs::exists(settings), c.saved);
        // An empty disc result must reach the relaunch as an empty string; the exchange does not
        // put the shown disc in its place.
        if (c.code == 3) {
            EXPECT_EQ(script.relaunched, c.disc_result);
        }
        EXPECT_EQ(script.handoffs, c.code == 4 ? 1 : 0);
        if (c.saved) {
            // Reads the file through the program's own loader, so the check covers what the next
            // start would get and not the layout of the text.
            const Kelvane::UserSettings back = Kelvane::load_user_settings(settings);
            EXPECT_FALSE(back.syntax_error);
            EXPECT_EQ(back.aspect_w, 21);
            EXPECT_EQ(back.aspect_h, 9);
            EXPECT_EQ(back.vsync, 2);
            // The shown 10 stood for 3277 units, but 10 percent converted back and cut to a whole
            // number is 3276. The value may lose a unit on its first trip.
            EXPECT_EQ(back.pad_deadzone[0], 3276);
            EXPECT_EQ(back.deadzone, 3276);
            EXPECT_EQ(back.pad_device[0], "gamepad");
            EXPECT_EQ(back.language, "es");
            EXPECT_DOUBLE_EQ(back.fast_forward_speed, 2.3);
            // The edit's 27 is no pad code, so the default 1272 is stored, while the valid 1001
            // below is kept as it is.
            EXPECT_EQ(back.rewind_pad, 1272);
            EXPECT_EQ(back.fast_forward_pad, 1001);
            EXPECT_EQ(back.window_width, 1600);
            EXPECT_EQ(back.fullscreen, 1);
            EXPECT_TRUE(back.skip_launcher);
            EXPECT_FALSE(back.memcard_enable2);
            EXPECT_EQ(back.player_name, "Ayla");
            EXPECT_FALSE(back.has_bios_path);
            ASSERT_TRUE(back.has_disc_path);
            // Only a play adopts the disc the launcher returned. A close keeps the earlier one,
            // even though shown.cue was never created.
            EXPECT_EQ(back.disc_path.filename(), c.code == 0 ? "chosen.cue" : "shown.cue");
        }
        // The condition groups as (edits and code at most 1), then 40, else 70. "No window" has
        // edits but code 2, so its volume stays at 70.
        EXPECT_EQ(host_volume_get(), c.edits && c.code <= 1 ? 40 : 70);
        if (c.code == 0) {
            // Played: the runtime takes the copy and remembers the disc and BIOS.
            EXPECT_EQ(run_settings().video.aspect_num, 21);
            EXPECT_EQ(run_settings().video.aspect_den, 9);
            EXPECT_EQ(run_settings().video.window_width, 1600);
            EXPECT_EQ(run_settings().video.fullscreen, 1);
            EXPECT_DOUBLE_EQ(run_settings().present.fast_forward_speed, 2.3);
            EXPECT_EQ(values.launch.selected_disc, fs::path(disc));
            EXPECT_EQ(values.launch.bios_path, "bios/openbios.bin");
            EXPECT_FALSE(values.launch.bios_explicit);
            EXPECT_EQ(values.launch.language, "es");
            EXPECT_EQ(values.launch.p1_deadzone, 3276);
            EXPECT_EQ(values.launch.device_claim, 3);
            EXPECT_FALSE(values.launch.card2_enabled);
            // The disc lies in the executable folder and is written relative to it. The cleared
            // BIOS gives a bios.cfg with just a line end, which differs from having no file.
            EXPECT_EQ(slurp((dir / "disc.cfg").string()), "chosen.cue\n");
            EXPECT_EQ(slurp((dir / "bios.cfg").string()), "\n");
        } else {
            // Covers the close case too: its edits are in settings.toml for the next start, but
            // the running settings keep 4:3 and 1280.
            EXPECT_EQ(run_settings().video.aspect_num, 4);
            EXPECT_EQ(run_settings().video.window_width, 1280);
            EXPECT_FALSE(fs::exists(dir / "disc.cfg"));
            EXPECT_EQ(values.launch.language, "en");
        }
    }
}

// Follows the mapping from run settings to launcher indexes one way; result 2 keeps the launcher
// from writing anything back. Vsync 1 and 2 show as 1, 0 as 2 and -1 as 3.
TEST_F(LaunchExchange, TheLauncherIsShownTheRuntimesChoices) {
    const struct {
        const char* name;
        int renderer;
        // Both flags steer the renderer shown. Software (0) stays software only when settings.toml
        // asked for it, and Vulkan (2) shows only when offered; otherwise the launcher sees OpenGL
        // (1).
        bool from_settings, offer_vulkan;
        int vsync, aspect_num, aspect_den;
        const char* device;
        // Aspect 1 is 16:9, 2 is 21:9 and 0 anything else. The ratio must match exactly: 64:27 is
        // close to 21:9 and still gives 0. The wide flag is set for 16:9 alone.
        int32_t want_renderer, want_vsync, want_aspect, want_wide, want_source;
        // A device that is not one of the fixed words counts as a pad, and its text must pass
        // through unchanged, outer spaces included.
        const char* want_guid;
    } cases[] = {
        {"software chosen in settings.toml", 0, true, false, 1, 4, 3, "keyboard", 0, 1, 0, 0, 1, ""},
        {"software from elsewhere shows as OpenGL", 0, false, false, 0, 16, 9, "none", 1, 2, 1, 1, 0, ""},
        {"Vulkan not offered", 2, true, false, -1, 21, 9, "gamepad", 1, 3, 2, 0, 2, ""},
        {"Vulkan offered; 64:27 is not 21:9", 2, true, true, 2, 64, 27, " Pad 7 ", 2, 1, 0, 0, 2, " Pad 7 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.renderer = c.renderer; });
        values.launch.renderer_from_settings = c.from_settings;
        values.start.offer_vulkan = c.offer_vulkan;
        run_settings_change(0, [&](Kelvane::RunSettings& rs) {
            rs.video.vsync = c.vsync;
            rs.video.aspect_num = c.aspect_num;
            rs.video.aspect_den = c.aspect_den;
        });
        values.launch.p1_device = c.device;
        Script script;
        script.code = 2;
        s_script = &script;
        EXPECT_EQ(launcher_exchange(cli, values, exe.c_str(), k_scripted), -1);
        EXPECT_EQ(script.shown.renderer, c.want_renderer);
        EXPECT_EQ(script.shown.VSync, c.want_vsync);
        EXPECT_EQ(script.shown.DisplayAspect, c.want_aspect);
        EXPECT_EQ(script.shown.widescreen_16_9, c.want_wide);
        EXPECT_EQ(script.shown.SourceP1, c.want_source);
        EXPECT_STREQ(script.shown.GuidP1, c.want_guid);
        // Result 2 changes nothing.
        EXPECT_EQ(run_settings().video.renderer, c.renderer);
        EXPECT_FALSE(fs::exists(dir / "settings.toml"));
    }
}

// Picks the value that is already stored (1) but not the one shown (2), so it tells apart a
// comparison with the shown scale and one with the stored scale.
void choose_1x(VivovaLauncherCSettings& r) { r.supersampling = 1; }

// The launcher shows the scale derived from the game's line count, 480 / 240 = 2 and 720 / 240 =
// 3, or the set scale when the game names none. Saving that derived number untouched would turn
// the game's choice into the user's, so only a changed one is written.
TEST_F(LaunchExchange, TheLauncherShowsTheScaleTheRunWillTakeAndKeepsOnlyAChangedOne) {
    const struct {
        const char* name;
        int internal_res;  // the game's choice (lines; 0 none)
        int scale;         // the scale set before the launcher
        void (*edit)(VivovaLauncherCSettings&);
        int32_t want_shown;
        const char* want_saved;  // null: no internal_scale line
    } cases[] = {
        {"the game's 480 lines", 480, 1, nullptr, 2, nullptr},
        {"the game's 720 lines", 720, 1, nullptr, 3, nullptr},
        {"the game's 480 lines, 1x chosen", 480, 1, choose_1x, 2, "internal_scale    = 1\n"},
        {"a scale in force", 0, 4, nullptr, 4, nullptr},
        {"native", 0, 1, nullptr, 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        run_settings_reset_for_test();
        run_settings_change(0, [&](Kelvane::RunSettings& rs) {
            rs.video.renderer = 1;
            rs.video.internal_resolution = c.internal_res;
            rs.video.internal_scale = c.scale;
        });
        Script script;
        // Closing saves settings.toml and returns 0, which is all this test needs.
        script.code = 1;
        script.edit = c.edit;
        s_script = &script;
        EXPECT_EQ(launcher_exchange(cli, values, exe.c_str(), k_scripted), 0);
        EXPECT_EQ(script.shown.supersampling, c.want_shown);
        // Searches the raw text because the question is whether the line is there at all; a loaded
        // value would not show that.
        const std::string settings = slurp((dir / "settings.toml").string());
        if (c.want_saved)
            EXPECT_NE(settings.find(c.want_saved), std::string::npos) << settings;
        else
            EXPECT_EQ(settings.find("internal_scale"), std::string::npos) << settings;
    }
}

TEST_F(LaunchExchange, ARetailBiosNearAFreshFolderIsAdoptedOnce) {
    const fs::path bios = dir / "bios" / "SCPH1001.BIN";
    fs::create_directories(bios.parent_path());
    // The bytes are filler of the right size, 512 KiB, so adoption here does not depend on the
    // contents being a known image.
    ASSERT_TRUE(write_text(bios.string(), std::string(524288, '\x5A')));
    const struct {
        const char* name;
        // The file's existence decides, not its contents: an empty bios.cfg counts as a choice
        // already made and blocks the adoption.
        bool empty_cfg;  // an existing but empty bios.cfg
        bool adopted;
    } cases[] = {{"fresh folder", false, true}, {"empty bios.cfg", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves an adopted bios.cfg behind, which would otherwise decide the
        // second.
        fs::remove(dir / "bios.cfg");
        if (c.empty_cfg) {
            ASSERT_TRUE(write_text((dir / "bios.cfg").string(), ""));
        }
        Script script;
        script.code = 2;
        s_script = &script;
        testing::internal::CaptureStderr();
        EXPECT_EQ(launcher_exchange(cli, values, exe.c_str(), k_scripted), -1);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string line = "kelvane: setup adopted retail BIOS " + fs::canonical(bios).string() + "\n";
        EXPECT_EQ(err.find(line) != std::string::npos, c.adopted) << err;
        // The file holds a path relative to the executable folder, while the launcher and the
        // message get the resolved absolute one.
        EXPECT_EQ(slurp((dir / "bios.cfg").string()), c.adopted ? "bios/SCPH1001.BIN\n" : "");
        EXPECT_EQ(std::string(script.shown.bios_path), c.adopted ? fs::canonical(bios).string() : "");
    }
}

// The overlay worker receives the values start-up captured; its failure ends
// the run at the launch commit.
const Kelvane::OverlayWorkerArgs* s_worker_seen = nullptr;
// The test reads this copy after the worker has been joined. The pointer kept beside it serves
// only as a sign that the body ran.
Kelvane::OverlayWorkerArgs s_worker_copy;
void recording_worker(const Kelvane::OverlayWorkerArgs& a) {
    s_worker_copy = a;
    s_worker_seen = &a;
}
// The exception must be held until the join, where it turns into the error line and exit code 1.
void failing_worker(const Kelvane::OverlayWorkerArgs&) { throw std::runtime_error("toolchain missing"); }

TEST_F(LaunchExchange, OverlayWorkerGetsTheCapturedValuesAndItsFailureEndsTheRun) {
    values.config_path = (dir / "game.toml").string();
    GameStartup& s = values.start;
    s.overlay_cache = true;
    s.project_root = dir / "project";
    s.game_id = "SLUS-00001";
    s.overlay_config_hash = 0xC0FFEEu;
    s.overlay_native_block = {0x80010000u, 0x80020000u};
    s.overlay_backend = "tcc";
    s.autocompile_cmd_given = true;
    s.autocompile_cmd = "make overlays";
    s.overlay_capture_history = true;
    s.overlay_capture_dir = "captures";
    // Takes the path past the launcher window. No script is set in this test, so a window call
    // would dereference null.
    cli.launcher_skipped = true;
    const struct {
        const char* name;
        void (*body)(const Kelvane::OverlayWorkerArgs&);
        int want;
        const char* err;
    } cases[] = {
        {"succeeds", recording_worker, -1, nullptr},
        {"throws", failing_worker, 1, "kelvane: overlay cache init failed: toolchain missing\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_worker_seen = nullptr;
        // Must come before the start, which is when the worker takes its body.
        launch_set_overlay_worker_body_for_test(c.body);
        launch_start_overlay_worker(values);
        // Capturing after the start is enough, because the failure is printed at the join inside
        // launch_decide_launcher and not by the worker.
        testing::internal::CaptureStderr();
        const int got = launch_decide_launcher(cli, values, exe.c_str(), false, k_scripted);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, c.want);
        if (c.err) {
            EXPECT_NE(err.find(c.err), std::string::npos) << err;
        }
        if (c.body == recording_worker) {
            ASSERT_NE(s_worker_seen, nullptr);
            EXPECT_EQ(s_worker_copy.project_root, dir / "project");
            EXPECT_EQ(s_worker_copy.game_id, "SLUS-00001");
            EXPECT_EQ(s_worker_copy.config_hash, 0xC0FFEEu);
            EXPECT_EQ(s_worker_copy.native_block, (std::vector<uint32_t>{0x80010000u, 0x80020000u}));
            EXPECT_EQ(s_worker_copy.backend, "tcc");
            EXPECT_TRUE(s_worker_copy.autocompile_cmd_given);
            EXPECT_EQ(s_worker_copy.autocompile_cmd, "make overlays");
            EXPECT_TRUE(s_worker_copy.capture_history);
            EXPECT_EQ(s_worker_copy.capture_dir, "captures");
            EXPECT_EQ(s_worker_copy.config_path, values.config_path);
        }
        // Joined: a second join has nothing to wait for.
        EXPECT_EQ(launch_join_overlay_worker(), 0);
    }
    // Without the overlay cache no worker starts.
    s.overlay_cache = false;
    // Cleared after the loop so that a non-null pointer could only come from the start below.
    s_worker_seen = nullptr;
    launch_set_overlay_worker_body_for_test(recording_worker);
    launch_start_overlay_worker(values);
    EXPECT_EQ(launch_join_overlay_worker(), 0);
    EXPECT_EQ(s_worker_seen, nullptr);
}

// The launch commit's two timed stages: the wait for the overlay worker and
// the mod commit, each recorded once and marked successful.
TEST_F(LaunchExchange, TheLaunchCommitRecordsTheWorkerWaitAndTheModCommit) {
    // The records are process-wide, and joins from earlier tests would be counted too.
    Kelvane::host_launch_timing_reset_for_test();
    values.start.overlay_cache = true;
    cli.launcher_skipped = true;
    launch_set_overlay_worker_body_for_test(recording_worker);
    launch_start_overlay_worker(values);
    // Records the worker wait; the mod commit on the next line records the other stage. Both must
    // succeed before the counts mean anything.
    ASSERT_EQ(launch_decide_launcher(cli, values, exe.c_str(), false, k_scripted), -1);
    ASSERT_EQ(boot_commit_mods(values, (dir / "game.cue").string()), 0);

    // Room for every slot, so the snapshot is not cut short.
    Kelvane::HostLaunchTimingRecord records[Kelvane::k_launch_timing_slots];
    const uint32_t n = Kelvane::host_launch_timing_snapshot(records, Kelvane::k_launch_timing_slots, nullptr,
                                                              nullptr);
    int commits = 0, joins = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t stage = records[i].stage;
        // Other stages may be on record as well and are left out of the counts.
        if (stage != Kelvane::k_launch_runtime_commit && stage != Kelvane::k_launch_overlay_join) continue;
        // The conditional yields the variable itself, so the increment lands on whichever counter
        // was picked.
        ++(stage == Kelvane::k_launch_runtime_commit ? commits : joins);
        EXPECT_EQ(records[i].ok, 1u) << Kelvane::host_launch_timing_stage_name(stage);
    }
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(joins, 1);
    // Nothing left to wait for: a second join records nothing.
    EXPECT_EQ(launch_join_overlay_worker(), 0);
    uint64_t total = 0;
    // With no array and room for none, the call just fetches the running total. Equal to n, it
    // shows that the second join added no record.
    Kelvane::host_launch_timing_snapshot(nullptr, 0, &total, nullptr);
    EXPECT_EQ(total, n);
    Kelvane::host_launch_timing_reset_for_test();
}

TEST_F(LaunchExchange, TheChosenLanguageReachesTheTranslator) {
    if (const char* env = std::getenv("PSX_LANG"); env && *env) GTEST_SKIP() << "PSX_LANG wins over the setting";
    const struct {
        const char* name;
        bool launcher;  // the launcher runs and the user picks Spanish
        const char* settings_language;
        const char* want;
    } cases[] = {
        {"settings.toml, launcher skipped", false, "es", "\"lang\":\"es\""},
        {"the launcher's choice", true, "en", "\"lang\":\"es\""},
        {"the game's language kept", false, "en", "\"lang\":\"en\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The translator keeps its language between cases, so a leftover "es" could pass for this
        // case's result.
        text_xlate_set_language("en");
        values.launch.language = c.settings_language;
        // Skipped and forced are set as opposites, so each row fixes whether the window runs
        // whatever else start-up would decide.
        cli.launcher_skipped = !c.launcher;
        cli.launcher_forced = c.launcher;
        Script script;
        // Only a play takes the language back into the launch values.
        script.code = 0;
        script.edit = [](VivovaLauncherCSettings& r) { r.language_index = 1; };
        s_script = &script;
        testing::internal::CaptureStdout();
        EXPECT_EQ(launch_decide_launcher(cli, values, exe.c_str(), false, k_scripted), -1);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(script.runs, c.launcher ? 1 : 0);
        char json[4096];
        text_xlate_debug_json("stats", json, sizeof json);
        EXPECT_NE(std::string(json).find(c.want), std::string::npos) << json;
    }
}

}  // namespace
