// settings.toml over the game configuration, the mod-owned resets and the
// environment's overrides: in-process for each rule, and through the real
// program for the order game configuration < settings.toml < command line <
// environment.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "frontend/apply_settings.h"
#include "frontend/host/host_input.h"
#include "runtime/config/run_settings.h"
#include "runtime/config/run_settings_switches.h"
#include "runtime/devices/sio/pad.h"
#include "runtime/host/env.h"
#include "tests/support/tool_run.h"
#include "runtime/config/run_settings_fill.h"

namespace fs = std::filesystem;
using namespace Kelvane;
using Kelvane::UserSettings;

namespace {

// Checks how player settings, mod-owned resets and environment variables are laid over the game's
// configuration, and which lines report it. The ApplySettings tests call the functions in this
// process: a test sets up the game's values, fills a UserSettings whose has_ flags mark what is
// present, calls apply() and reads the run settings, the launch values and the captured output.
// The SettingsPrecedence tests start the program itself in a temporary folder to check the order
// of the layers. This list names the variables the in-process tests set; a new one must be added
// here, or it leaks into later tests.
const char* const k_env[] = {"PSX_GTE_FOV_SCALE", "PSX_ASPECT_RATIO", "PSX_LOW_LATENCY_INPUT", "PSX_VSYNC",
                             "PSX_SMOOTH_60FPS", "PSX_FRAME_INTERPOLATION", "PSX_FRAME_INTERPOLATION_FPS"};

class ApplySettings : public ::testing::Test {
protected:
    void SetUp() override {
        // The run settings, the force feedback flag and the environment belong to the whole
        // process, so values from an earlier test would otherwise still be there.
        run_settings_reset_for_test();
        g_jogcon_ffb = false;
        for (const char* v : k_env) ::unsetenv(v);
        // Relative paths in the settings are resolved against this folder: "bios/user.bin" becomes
        // "/opt/game/bios/user.bin". Nothing has to exist there.
        ctx.exe_dir = "/opt/game";
    }
    void TearDown() override {
        for (const char* v : k_env) ::unsetenv(v);
        // Comes after the variables are removed, so that no value read during the test outlives
        // it.
        env_reset_for_test();
        run_settings_reset_for_test();
        g_jogcon_ffb = false;
        // The locked pad mode test leaves this switch at 0, and resetting the run settings is not
        // relied on to bring it back.
        sio_set_multitap_analog(1);
    }
    // One start-up in small. ctx, v and the run settings are not reset in here, so a second call
    // in the same test works on the results of the first; several tests depend on that.
    void apply(const UserSettings& s) {
        env_reset_for_test();  // the switches are read afresh for each start-up
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // The order matters: the mod-owned step clears frame interpolation, and
        // PSX_FRAME_INTERPOLATION=1 must still be able to switch it on, so the environment's value
        // has to land after the reset.
        apply_user_settings(s, ctx, v);
        apply_mod_owned_values(ctx, v);
        run_settings_fill_display_switches();
        // Both captures are closed in every call, because googletest allows one capture per stream
        // at a time. The strings are replaced, so they hold the output of the latest call alone.
        out = ::testing::internal::GetCapturedStdout();
        err = ::testing::internal::GetCapturedStderr();
    }
    SettingsContext ctx;
    // Input as well as output: a test puts the game's or the command line's choice here before
    // apply() and reads the final choice afterwards.
    LaunchValues v;
    std::string out, err;
};

}  // namespace

TEST(ApplySettingsRules, HotKeyCodesOutsideTheirRangesTakeTheDefault) {
    struct Case {
        // The codes sit at the edges of the accepted ranges: 26 is kept and 27 is not, 99 is
        // refused and 100 kept, 1000 is refused and 1001 kept. Zero is kept as a value of its own
        // and does not turn into the default.
        int32_t code, expected;
    } cases[] = {{27, 1272}, {99, 1272}, {112, 1272}, {1000, 1272}, {-5, 1272}, {0, 0},
                 {1001, 1001}, {110, 110}, {1, 1}, {26, 26}, {100, 100}};
    for (const Case& c : cases) EXPECT_EQ(c.expected, validated_hotkey_code(c.code, 1272)) << c.code;
}

TEST(ApplySettingsRules, FastForwardSpeedIsClampedAndRounded) {
    struct Case {
        // Speeds are held between 1 and 5 and rounded to one decimal, so 2.34 gives 2.3 and 2.35
        // gives 2.4. Infinity is not clamped to 5: like NaN, which no comparison would catch, it
        // takes the default of 4.
        double in, expected;
    } cases[] = {{7.0, 5.0},
                 {2.34, 2.3},
                 {2.35, 2.4},
                 {0.2, 1.0},
                 {std::numeric_limits<double>::quiet_NaN(), 4.0},
                 {std::numeric_limits<double>::infinity(), 4.0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.expected, fast_forward_speed_from(c.in)) << c.in;
}

TEST_F(ApplySettings, FovScaleOutOfRangeIsIgnoredWithItsLine) {
    // Zero is itself outside the range, while 8 is still inside it, as the environment test shows.
    for (const double fov : {0.0, -1.0, 9.0}) {
        // Set again for each value, so that 1.5 afterwards proves the refused setting left the
        // game's value alone.
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.widescreen.fov_scale = 1.5; });  // the game's value
        UserSettings s;
        s.has_fov_scale = true;
        s.fov_scale = fov;
        apply(s);
        EXPECT_DOUBLE_EQ(1.5, run_settings().widescreen.fov_scale) << fov;
        char line[96];
        std::snprintf(line, sizeof line, "kelvane: settings.toml [video] fov_scale %g ignored (must be > 0 and <= 8)\n",
                      fov);
        // Compares the whole of stderr, so a second line would fail too. %g prints the values as
        // 0, -1 and 9, without decimals.
        EXPECT_EQ(line, err);
    }
}

TEST_F(ApplySettings, FovScaleFromTheEnvironmentWinsWhenItReads) {
    struct Case {
        const char* text;
        double expected;
        bool line;
    } cases[] = {{"2.5 ", 2.5, false}, {"2.5x", 3.0, true}, {"0", 3.0, true}, {"8", 8.0, false}, {"", 3.0, true}};
    for (const Case& c : cases) {
        ::setenv("PSX_GTE_FOV_SCALE", c.text, 1);
        UserSettings s;
        s.has_fov_scale = true;
        s.fov_scale = 3.0;
        apply(s);
        EXPECT_DOUBLE_EQ(c.expected, run_settings().widescreen.fov_scale) << c.text;
        // Compares two truth values, so it fails both when an expected line is missing and when an
        // unexpected one appears.
        EXPECT_EQ(c.line, err.find("kelvane: PSX_GTE_FOV_SCALE=" + std::string(c.text) +
                                   " ignored (must be a number > 0 and <= 8)\n") != std::string::npos)
            << err;
    }
}

TEST_F(ApplySettings, VulkanOnlyWhenTheGameOffersIt) {
    UserSettings s;
    s.has_renderer = true;
    // 2 asks for Vulkan and 1 is the OpenGL it falls back to, as the printed line says.
    s.renderer = 2;
    apply(s);
    EXPECT_EQ(1, run_settings().video.renderer);
    EXPECT_EQ("kelvane: settings requested Vulkan, but this game does not offer Vulkan in the launcher; using "
              "OpenGL.\n",
              out);
    // Only the game's offer changes; the same settings now pass without a line.
    ctx.offer_vulkan = true;
    apply(s);
    EXPECT_EQ(2, run_settings().video.renderer);
    EXPECT_EQ("", out);
}

TEST_F(ApplySettings, OnlyPresentValuesOverride) {
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.vsync = 2; });  // the game's
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.window_width = 800; });
    // No has_ flag is set in a fresh UserSettings, so the game's 2 and 800 must survive.
    apply(UserSettings{});
    EXPECT_EQ(2, run_settings().video.vsync);
    EXPECT_EQ(800, run_settings().video.window_width);
    EXPECT_EQ(1, run_settings().pads.offline_count);
    UserSettings s;
    s.has_vsync = true;
    s.vsync = 0;
    s.has_window_width = true;
    s.window_width = 1920;
    s.has_rewind_pad = true;
    // Outside the accepted codes, so the rewind button ends up at its default, 1272. The 0 for
    // fast forward below is a valid code and stays 0.
    s.rewind_pad = 99;
    s.has_fast_forward_pad = true;
    s.fast_forward_pad = 0;
    s.has_fast_forward_speed = true;
    // Above the limit: the value arrives as 5.
    s.fast_forward_speed = 7;
    apply(s);
    EXPECT_EQ(0, run_settings().video.vsync);
    EXPECT_EQ(1920, run_settings().video.window_width);
    EXPECT_EQ(1272, run_settings().hotkeys.pad_rewind);
    EXPECT_EQ(0, run_settings().hotkeys.pad_fast_forward);
    EXPECT_DOUBLE_EQ(5.0, run_settings().present.fast_forward_speed);
}

TEST_F(ApplySettings, EnvironmentOverridesTheSettings) {
    UserSettings s;
    // Each setting differs from the variable set against it below, so the results show which layer
    // won.
    s.has_vsync = true;
    s.vsync = 2;
    s.has_aspect_ratio = true;
    s.aspect_w = 16;
    s.aspect_h = 9;
    s.has_low_latency_input = true;
    s.low_latency_input = true;
    ::setenv("PSX_VSYNC", "-1", 1);
    ::setenv("PSX_ASPECT_RATIO", "21:9", 1);
    ::setenv("PSX_LOW_LATENCY_INPUT", "0", 1);
    ::setenv("PSX_SMOOTH_60FPS", "3", 1);
    apply(s);
    EXPECT_EQ(-1, run_settings().video.vsync);
    EXPECT_EQ(21, run_settings().video.aspect_num);
    EXPECT_EQ(9, run_settings().video.aspect_den);
    EXPECT_EQ(0, run_settings().present.low_latency_input);
    // The variable holds 3, but the setting is a plain switch and becomes 1.
    EXPECT_EQ(1, run_settings().video.smooth_60fps);
    // Wrong separator, zero width, missing height and no number at all. None may be taken in part:
    // both halves fall back to the 16:9 of the settings, and the 21:9 of the first call must not
    // linger.
    for (const char* bad : {"21-9", "0:9", "16:", "wide"}) {
        ::setenv("PSX_ASPECT_RATIO", bad, 1);
        apply(s);
        EXPECT_EQ(16, run_settings().video.aspect_num) << bad;
        EXPECT_EQ(9, run_settings().video.aspect_den) << bad;
    }
}

TEST_F(ApplySettings, FrameInterpolationIsModOwnedButTheEnvironmentMaySwitchItBack) {
    UserSettings s;
    s.has_frame_interpolation = true;
    s.frame_interpolation = true;
    s.has_auto_skip_fmv = true;
    s.auto_skip_fmv = true;
    apply(s);
    // The player's true is dropped here, and the skip of movies below it likewise; the lines say
    // so.
    EXPECT_EQ(0, run_settings().present.frame_interpolation);
    EXPECT_EQ(0, run_settings().movies.auto_skip);
    EXPECT_NE(out.find("kelvane: Skip FMVs is mod-owned on PSX; ignoring the legacy Settings value\n"),
              std::string::npos);
    EXPECT_NE(
        out.find("kelvane: Frame interpolation is mod-owned for this title; ignoring the legacy Settings value\n"),
        std::string::npos);
    struct Case {
        const char* fps;
        int expected;
    } cases[] = {{"60", 0}, {"0", 0}, {"120", 120}, {"90", 90}};
    // A rate of 60 leaves the field at 0, just as 0 does, while 90 and 120 are stored as given.
    for (const Case& c : cases) {
        // Clears the rate left by the case before, so each result comes from its own variable.
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.present.frame_interpolation_fps = 0; });
        ::setenv("PSX_FRAME_INTERPOLATION", "1", 1);
        ::setenv("PSX_FRAME_INTERPOLATION_FPS", c.fps, 1);
        apply(UserSettings{});
        EXPECT_EQ(1, run_settings().present.frame_interpolation);
        EXPECT_EQ(c.expected, run_settings().present.frame_interpolation_fps) << c.fps;
    }
}

TEST_F(ApplySettings, TheGamesLockedDigitalModeSwitchesMultitapAnalogOff) {
    // With the lock on, the game's pad mode 2 stands against the player's 1, and the player's wish
    // for multitap analog is refused along with it.
    ctx.lock_mode = true;
    ctx.game_pad_mode = 2;
    UserSettings s;
    s.has_pad_mode[0] = true;
    s.pad_mode[0] = 1;
    s.has_multitap_analog = true;
    s.multitap_analog = true;
    apply(s);
    EXPECT_EQ(2, v.p1_mode);
    EXPECT_FALSE(v.multitap_analog);
    // The refusal must reach the pad code's own switch too, not just the launch values.
    EXPECT_EQ(0, sio_get_multitap_analog());
}

TEST_F(ApplySettings, BiosAndDiscPathsOnlyWithoutTheCommandLine) {
    UserSettings s;
    s.has_bios_path = true;
    s.bios_path = "bios/user.bin";
    s.has_disc_path = true;
    s.disc_path = "discs/user.cue";
    // These stand for the game's own choices, which the settings may replace because neither cli_
    // flag is set.
    v.bios_path = "bios/OpenBIOS.BIN";
    v.selected_disc = "/opt/game/discs/game.cue";
    apply(s);
    EXPECT_EQ("/opt/game/bios/user.bin", v.bios_path);
    EXPECT_TRUE(v.bios_explicit);
    EXPECT_EQ(fs::path("/opt/game/discs/user.cue"), v.selected_disc);

    LaunchValues cli_values;
    cli_values.bios_path = "given.bin";
    cli_values.selected_disc = "/opt/game/discs/game.cue";
    // Starts from fresh launch values, so the paths and the bios_explicit flag of the first call
    // cannot carry over.
    v = cli_values;
    ctx.cli_bios = ctx.cli_disc = true;
    apply(s);
    // The command line's path is left exactly as given; it is not even joined to the program's
    // folder.
    EXPECT_EQ("given.bin", v.bios_path);
    EXPECT_EQ(fs::path("/opt/game/discs/game.cue"), v.selected_disc);
}

TEST_F(ApplySettings, SelectedDiscNumberFollowsTheRoster) {
    v.disc_roster = {"/opt/game/d1.cue", "/opt/game/d2.cue", "/opt/game/d3.cue"};
    v.selected_disc = "/opt/game/d1.cue";
    UserSettings s;
    s.has_disc_selected = true;
    // Beyond the three discs of the roster, so it is brought down to 3 and the path follows the
    // number.
    s.disc_selected = 9;
    apply(s);
    EXPECT_EQ(3, v.selected_disc_number);
    EXPECT_EQ(fs::path("/opt/game/d3.cue"), v.selected_disc);
    // Without [disc] selected the number follows the selected path.
    v.selected_disc = "/opt/game/d2.cue";
    // Set wrong on purpose: d2.cue is second in the roster, so the number must be worked out again
    // as 2.
    v.selected_disc_number = 1;
    apply(UserSettings{});
    EXPECT_EQ(2, v.selected_disc_number);
}

// A remembered disc is kept for the game it was chosen in: another game with
// a roster of its own keeps its roster's disc; a game without one, the same
// game and a disc remembered for no game in particular take it.
TEST_F(ApplySettings, ARememberedDiscBelongsToItsGame) {
    UserSettings s;
    s.has_disc_path = true;
    s.disc_path = "/opt/a/a2.cue";
    s.has_disc_selected = true;
    s.disc_selected = 2;
    s.has_disc_game = true;
    s.disc_game = "SLUS-00010";
    // In the first case the tag names another game, so path and number are both dropped and b1.cue
    // stays. In the second and third the number wins over the path: 2 picks b2.cue from the
    // roster, not a2.cue. In the last there is no roster to count in, so the path is taken and the
    // number stays 1.
    const struct {
        const char* game;
        bool roster;
        bool remembered_game;
        const char* disc;
        int number;
    } cases[] = {
        {"SLUS-00020", true, true, "/opt/b/b1.cue", 1},
        {"SLUS-00010", true, true, "/opt/b/b2.cue", 2},
        {"SLUS-00020", true, false, "/opt/b/b2.cue", 2},
        {"SLUS-00020", false, true, "/opt/a/a2.cue", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.game) + (c.roster ? " roster" : "") + (c.remembered_game ? " tagged" : ""));
        v = LaunchValues{};
        if (c.roster) v.disc_roster = {"/opt/b/b1.cue", "/opt/b/b2.cue"};
        v.selected_disc = c.roster ? "/opt/b/b1.cue" : "";
        ctx.game_id = c.game;
        // Switches just the flag; the id text stays filled in, so a reader that looked at the text
        // alone would fail the third case.
        s.has_disc_game = c.remembered_game;
        apply(s);
        EXPECT_EQ(fs::path(c.disc), v.selected_disc);
        EXPECT_EQ(c.number, v.selected_disc_number);
    }
}

TEST_F(ApplySettings, ForceFeedbackChangeIsSaid) {
    UserSettings s;
    s.has_jogcon_force_feedback = true;
    s.jogcon_force_feedback = true;
    apply(s);
    EXPECT_TRUE(g_jogcon_ffb);
    EXPECT_EQ("kelvane: EXPERIMENTAL JogCon wheel force feedback on (player setting)\n", out);
    // The flag is already on, so nothing changes and nothing is printed. The line reports a
    // change, not the setting.
    apply(s);
    EXPECT_EQ("", out);
    s.jogcon_force_feedback = false;
    apply(s);
    EXPECT_EQ("kelvane: EXPERIMENTAL JogCon wheel force feedback off (player setting)\n", out);
}

namespace {

// A copy of the program in its own folder, with game.toml and settings.toml
// beside it.
class SettingsPrecedence : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("kelvane-settings-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        kelvane_test::program_beside(dir.string());
        // Holds a single disc and no [runtime] table. The card folder test appends such a table to
        // this text, so adding one here would define it twice.
        std::ofstream(dir / "game.toml") << "[game]\nname = \"Prec\"\nid = \"SLUS-00001\"\nexe = \"main.exe\"\n"
                                            "load_address = \"80010000\"\nentry_pc = \"80010010\"\n"
                                            "text_size = \"2000\"\nstack_base = \"801FFF00\"\n"
                                            "discs = [\"game_disc.cue\"]\n\n[codegen]\nseeds = \"seeds.toml\"\n";
        // Cue sheets that name no file: the disc check names the chosen one.
        for (const char* name : {"game_disc.cue", "settings_disc.cue", "cli_disc.cue"})
            std::ofstream(dir / name) << "x\n";
    }
    void TearDown() override { fs::remove_all(dir); }
    kelvane_test::ToolRun run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        // SDL's dummy driver needs no display, so these runs also work on a machine without a
        // screen. The caller's variables come after these two.
        std::vector<std::string> add = {"PSX_HEADLESS=1", "SDL_VIDEODRIVER=dummy"};
        add.insert(add.end(), env.begin(), env.end());
        return kelvane_test::run_program({(dir / "brightmoor").string(), args, dir.string(), true, add, {"PSX_"}});
    }
    // Finds which disc won by reading the line after "Selected path:" in the disc error on stderr,
    // and returns its file name, such as "cli_disc.cue". If the heading is missing, the whole of
    // stderr comes back, so the failed comparison shows what happened instead.
    std::string chosen(const kelvane_test::ToolRun& r) {
        const std::string key = "Selected path:\n";
        const size_t at = r.err.find(key);
        if (at == std::string::npos) return "(none)\n" + r.err;
        const size_t end = r.err.find('\n', at + key.size());
        return fs::path(r.err.substr(at + key.size(), end - at - key.size())).filename().string();
    }
    // Replaces the whole file, so nothing from an earlier call in the same test remains.
    void settings(const std::string& text) { std::ofstream(dir / "settings.toml") << text; }
    fs::path dir;
};

}  // namespace

TEST_F(SettingsPrecedence, GameThenSettingsThenCommandLine) {
    EXPECT_EQ("game_disc.cue", chosen(run({"--headless"})));
    // The file stays for the next run too, so there the command line has to beat the settings and
    // not merely the game's disc.
    settings("[disc]\npath = \"settings_disc.cue\"\n");
    EXPECT_EQ("settings_disc.cue", chosen(run({"--headless"})));
    EXPECT_EQ("cli_disc.cue", chosen(run({"--headless", "--disc", "cli_disc.cue"})));
    // A broken settings.toml counts for nothing: the game's disc again.
    settings("[disc\npath = \"settings_disc.cue\"\n");
    const kelvane_test::ToolRun broken = run({"--headless"});
    EXPECT_EQ("game_disc.cue", chosen(broken));
    EXPECT_NE(std::string::npos, broken.err.find("Settings file ignored: ")) << broken.err;
    // The unreadable file must be found under a new name, so the player's text is still there to
    // look at.
    EXPECT_TRUE(fs::exists(dir / "settings.toml.bad"));
}

TEST_F(SettingsPrecedence, SettingsLinesThenTheEnvironmentsLine) {
    // Both values are refused, each with its own line, which gives the test output from the
    // settings step to place in order.
    settings("[video]\nrenderer = \"vulkan\"\nfov_scale = 9.0\n");
    const kelvane_test::ToolRun r = run({"--headless"}, {"PSX_GTE_FOV_SCALE=2.5x"});
    EXPECT_NE(std::string::npos,
              r.out.find("kelvane: settings requested Vulkan, but this game does not offer Vulkan in the launcher; "
                         "using OpenGL.\n"))
        << r.out;
    const size_t settings_line =
        r.err.find("kelvane: settings.toml [video] fov_scale 9 ignored (must be > 0 and <= 8)\n");
    const size_t env_line = r.err.find("kelvane: PSX_GTE_FOV_SCALE=2.5x ignored (must be a number > 0 and <= 8)\n");
    ASSERT_NE(std::string::npos, settings_line) << r.err;
    ASSERT_NE(std::string::npos, env_line) << r.err;
    // The settings line has to come before the environment's. Positions compare only within one
    // stream, so the order on stdout is checked separately below.
    EXPECT_LT(settings_line, env_line);
    EXPECT_LT(r.out.find("kelvane: loaded game config"), r.out.find("kelvane: settings requested Vulkan")) << r.out;
}

TEST_F(SettingsPrecedence, GameOptionsAreArmedInTheWritableFolder) {
    // Covers an address with and without the 0x prefix, and an option with and without a max. The
    // two entries are the "2 field(s)" in the expected line.
    std::ofstream(dir / "game_options.toml")
        << "[[option]]\nname = \"volume\"\naddr = \"0x80100000\"\nsize = 1\n"
           "max = 15\n[[option]]\nname = \"speed\"\naddr = \"80100002\"\nsize = 2\n";
    // The options file goes into the card folder and takes its name from the game's id.
    settings("[memcard]\ndir = \"saves\"\n");
    const kelvane_test::ToolRun r = run({"--headless"});
    EXPECT_NE(std::string::npos, r.out.find("kelvane: game options persistence armed (2 field(s)) -> " +
                                            (dir / "saves" / "SLUS-00001.options").string() + "\n"))
        << r.out;
    // An option with nothing but a name makes the whole file invalid: one line reports it and no
    // field is armed.
    std::ofstream(dir / "game_options.toml") << "[[option]]\nname = \"volume\"\n";
    const kelvane_test::ToolRun broken = run({"--headless"});
    EXPECT_NE(std::string::npos, broken.err.find("kelvane: game_options.toml ignored: ")) << broken.err;
    EXPECT_EQ(std::string::npos, broken.out.find("persistence armed")) << broken.out;
    // Without a game configuration nothing is armed.
    fs::remove(dir / "game.toml");
    EXPECT_EQ(std::string::npos, run({"--headless"}).out.find("persistence armed"));
}

// A card folder from settings.toml or game.toml that cannot be made ends
// start-up with one line, as --memcard-dir does: no run with unwritten cards.
TEST_F(SettingsPrecedence, AnUnusableCardFolderEndsStartUp) {
    // A plain file in the folder's place makes creation fail whatever the user's rights are, even
    // for root, which a write-protected folder would not.
    std::ofstream(dir / "a_file") << "not a folder\n";
    // Kept from before the loop, because each case writes game.toml anew; appending to the file
    // itself would carry one case's table into the next.
    const std::string game = kelvane_test::slurp((dir / "game.toml").string());
    const struct {
        const char* where;
        const char* settings;
        const char* runtime;
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {"settings.toml", "[memcard]\ndir = \"a_file\"\n", "", {"--headless"},
         "kelvane: cannot create [memcard] dir " + (dir / "a_file").string() + ": Not a directory\n"},
        {"game.toml", "", "\n[runtime]\nmemcard_dir = \"a_file/cards\"\n", {"--headless"},
         "kelvane: cannot create [memcard] dir " + (dir / "a_file" / "cards").string() + ": Not a directory\n"},
        {"--memcard-dir", "", "", {"--headless", "--memcard-dir", "a_file"},
         "kelvane: cannot create --memcard-dir " + (dir / "a_file").string() + ": Not a directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // Cases without settings write an empty file, which removes the folder named by the case
        // before.
        settings(c.settings);
        std::ofstream(dir / "game.toml") << game << c.runtime;
        const kelvane_test::ToolRun r = run(c.args);
        // A run that stops at the disc also exits with 1, so the code alone proves little. The
        // message, and the absence of the card line on stdout, show that it ended at the folder.
        EXPECT_EQ(1, r.exit_code) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.line)) << r.err;
        EXPECT_EQ(std::string::npos, r.out.find("memory cards initialised")) << r.out;
    }
}
