/*
 * Checks how a settings record is read from TOML text, written back and protected against bad
 * input, and how one boolean in a separate game.toml is edited in place. Values travel from text
 * through load_user_settings into a UserSettings, whose has_ flags tell a key that was accepted
 * from one left at its default, and save_user_settings uses those flags to decide what to write.
 * Small helpers put text into a temporary project folder and read raw bytes back, so many
 * expectations compare whole files exactly. The last test uses fork and SIGKILL, which ties the
 * suite to POSIX systems.
 */
#include "runtime/config/user_settings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "tests/runtime/config/config_fixture.h"

namespace fs = std::filesystem;
using Kelvane::UserSettings;
using kelvane_test::TempProject;

namespace {

// Binary mode keeps line endings and non-ASCII bytes as they are on disk, which the exact
// comparisons need. A file that cannot be opened gives an empty string, so this helper cannot tell
// a missing file from an empty one.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Expected start of a saved file, down to the blank line that closes it. It is compared byte for
// byte, so any change to the wording the writer emits has to be made here too.
const std::string k_header =
    "# kelvane user settings - written by the launcher. Safe to hand-edit.\n"
    "# Overrides the bundled game.toml; the command line overrides this file.\n\n";

// Uses the same file name each time, so a caller that loops over texts relies on p.write replacing
// what the previous round left.
UserSettings load_text(TempProject& p, const std::string& text) {
    return Kelvane::load_user_settings(p.write("settings.toml", text));
}

// One row of the table test: a complete TOML text and the expectations for the record loaded from
// it. The record reaches check as const, so the generic lambdas in the table deduce a const type
// for auto& and cannot alter it.
struct KeyCase {
    std::string text;
    std::function<void(const UserSettings&)> check;
};

}  // namespace

// A caller that ignores the has_ flags still gets usable values, so the defaults themselves are
// part of the contract. Changing one here also affects the rows below that expect a refused value
// to leave its default, such as 1280 for window_width.
TEST(UserSettingsRecord, DefaultsHaveNoPresentFlag) {
    const UserSettings s;
    EXPECT_FALSE(s.syntax_error);
    EXPECT_EQ(1, s.renderer);
    EXPECT_EQ(1280, s.window_width);
    EXPECT_EQ(1, s.vsync);
    EXPECT_EQ(4, s.aspect_w);
    EXPECT_EQ(3, s.aspect_h);
    EXPECT_EQ(4.0, s.fast_forward_speed);
    EXPECT_EQ("en", s.language);
    EXPECT_EQ("keyboard", s.pad_device[0]);
    EXPECT_EQ("none", s.pad_device[4]);
    EXPECT_EQ(3277, s.pad_deadzone[2]);
    EXPECT_EQ("stock", s.mirradel_mode);
    // These five default to true, so tests elsewhere have to set them to false to show that the
    // key was really read.
    EXPECT_TRUE(s.low_latency_input && s.memcard_enable1 && s.memcard_enable2 && s.multitap && s.multitap_analog);
    EXPECT_FALSE(s.has_renderer || s.has_window_width || s.has_aspect_ratio || s.has_bios_path || s.has_pad_device[0] ||
                 s.has_deadzone || s.has_language || s.has_mirradel_mode);
}

// The copy must own its strings and paths. Both a plain member and an array element are changed in
// the source afterwards, since sharing either would show up in b.
TEST(UserSettingsRecord, CopiesAreIndependent) {
    UserSettings a;
    a.has_bios_path = true;
    a.bios_path = "/bios/scph.bin";
    UserSettings b = a;
    EXPECT_TRUE(b.has_bios_path);
    EXPECT_EQ(a.bios_path, b.bios_path);
    a.bios_path = "/other";
    a.pad_device[1] = "pad";
    EXPECT_EQ(fs::path("/bios/scph.bin"), b.bios_path);
    EXPECT_EQ("none", b.pad_device[1]);
}

TEST(UserSettingsFile, EachKeyTakesOnlyItsAcceptedValues) {
    // A refused value normally leaves both flag and default alone: window_width takes 640 to 7680,
    // and 639 gives no flag and 1280. Some keys repair the value instead and still set the flag:
    // fullscreen 7 or -1 becomes 0, and disc selected 0 becomes 1. Width is range-checked before
    // narrowing: 4294968576 is 2^32 + 1280, which would pass as 1280 if cut to 32 bits first, yet
    // it must be refused. Fullscreen does narrow, so 2^32 + 1 becomes 1. Speed 2.25 is rounded to
    // one decimal, 2.3.
    const KeyCase cases[] = {
        {"[video]\nrenderer = \"vulkan\"\n", [](auto& s) { EXPECT_TRUE(s.has_renderer && s.renderer == 2); }},
        {"[video]\nrenderer = \"software\"\n", [](auto& s) { EXPECT_TRUE(s.has_renderer && s.renderer == 0); }},
        {"[video]\nrenderer = \"OpenGL\"\n", [](auto& s) { EXPECT_TRUE(!s.has_renderer && s.renderer == 1); }},
        {"[video]\nrenderer = 2\n", [](auto& s) { EXPECT_FALSE(s.has_renderer); }},
        {"[video]\nwindow_width = 640\n", [](auto& s) { EXPECT_TRUE(s.has_window_width && s.window_width == 640); }},
        {"[video]\nwindow_width = 7680\n", [](auto& s) { EXPECT_EQ(7680, s.window_width); }},
        {"[video]\nwindow_width = 639\n", [](auto& s) { EXPECT_TRUE(!s.has_window_width && s.window_width == 1280); }},
        {"[video]\nwindow_width = 7681\n", [](auto& s) { EXPECT_FALSE(s.has_window_width); }},
        {"[video]\nwindow_width = 4294968576\n", [](auto& s) { EXPECT_FALSE(s.has_window_width); }},
        {"[video]\nfov_scale = 2\n", [](auto& s) { EXPECT_TRUE(s.has_fov_scale && s.fov_scale == 2.0); }},
        {"[video]\nfov_scale = -0.5\n", [](auto& s) { EXPECT_EQ(-0.5, s.fov_scale); }},
        {"[video]\nfov_scale = \"1\"\n", [](auto& s) { EXPECT_FALSE(s.has_fov_scale); }},
        {"[video]\nauto_skip_fmv = true\nturbo_loads = true\nfast_boot = true\nbios_hle = true\n",
         [](auto& s) { EXPECT_TRUE(s.auto_skip_fmv && s.turbo_loads && s.fast_boot && s.bios_hle && s.has_turbo_loads); }},
        {"[video]\nfast_boot = 1\n", [](auto& s) { EXPECT_TRUE(!s.has_fast_boot && !s.fast_boot); }},
        {"[video]\nfullscreen = 2\n", [](auto& s) { EXPECT_TRUE(s.has_fullscreen && s.fullscreen == 2); }},
        {"[video]\nfullscreen = 7\n", [](auto& s) { EXPECT_TRUE(s.has_fullscreen && s.fullscreen == 0); }},
        {"[video]\nfullscreen = -1\n", [](auto& s) { EXPECT_TRUE(s.has_fullscreen && s.fullscreen == 0); }},
        {"[video]\nfullscreen = true\n", [](auto& s) { EXPECT_TRUE(s.has_fullscreen && s.fullscreen == 1); }},
        {"[video]\nfullscreen = 4294967297\n", [](auto& s) { EXPECT_EQ(1, s.fullscreen); }},  // low 32 bits
        {"[video]\nfullscreen = \"on\"\n", [](auto& s) { EXPECT_FALSE(s.has_fullscreen); }},
        {"[video]\ninternal_scale = 2\n", [](auto& s) { EXPECT_TRUE(s.has_internal_scale && s.internal_scale == 2); }},
        {"[video]\ninternal_scale = 0\n", [](auto& s) { EXPECT_FALSE(s.has_internal_scale); }},
        {"[video]\ninternal_scale = 33\n", [](auto& s) { EXPECT_FALSE(s.has_internal_scale); }},
        {"[video]\ninternal_scale = 1.5\n", [](auto& s) { EXPECT_TRUE(!s.has_internal_scale && s.internal_scale == 1); }},
        {"[video]\nlow_latency_input = false\nrender_thread = true\npresent_thread = true\nframe_generation = true\n"
         "frame_interpolation = true\nadaptive_view = true\n",
         [](auto& s) {
             EXPECT_TRUE(!s.low_latency_input && s.render_thread && s.present_thread && s.frame_generation &&
                         s.frame_interpolation && s.adaptive_view && s.has_low_latency_input);
         }},
        {"[video]\nvsync = \"vsync\"\n", [](auto& s) { EXPECT_TRUE(s.has_vsync && s.vsync == 1); }},
        {"[video]\nvsync = \"off\"\n", [](auto& s) { EXPECT_EQ(0, s.vsync); }},
        {"[video]\nvsync = \"immediate\"\n", [](auto& s) { EXPECT_EQ(0, s.vsync); }},
        {"[video]\nvsync = \"vrr\"\n", [](auto& s) { EXPECT_EQ(2, s.vsync); }},
        {"[video]\nvsync = \"adaptive\"\n", [](auto& s) { EXPECT_EQ(-1, s.vsync); }},
        {"[video]\nvsync = \"On\"\n", [](auto& s) { EXPECT_FALSE(s.has_vsync); }},
        {"[video]\nframe_interpolation_fps = 60\n", [](auto& s) { EXPECT_FALSE(s.has_frame_interpolation_fps); }},
        {"[video]\nframe_interpolation_fps = 0\n", [](auto& s) { EXPECT_TRUE(s.has_frame_interpolation_fps); }},
        {"[video]\nframe_interpolation_fps = 144\n", [](auto& s) { EXPECT_EQ(144, s.frame_interpolation_fps); }},
        {"[video]\naspect_ratio = \"16:9\"\n",
         [](auto& s) { EXPECT_TRUE(s.has_aspect_ratio && s.aspect_w == 16 && s.aspect_h == 9); }},
        {"[video]\naspect_ratio = \"1:1\"\n", [](auto& s) { EXPECT_TRUE(!s.has_aspect_ratio && s.aspect_w == 4); }},
        {"[hotkeys]\nrewind_pad = 2098151\nsave_state_menu_pad = 0\nfast_forward_pad = 1000\nfast_forward_toggle_pad = 5\n",
         [](auto& s) {
             // 2098151 is the highest value accepted; the next row goes one higher and must keep
             // the default of 1272.
             EXPECT_EQ(2098151, s.rewind_pad);
             // Zero is a real setting here, so the flag has to be checked as well as the number.
             EXPECT_TRUE(s.has_save_state_menu_pad && s.save_state_menu_pad == 0);
             EXPECT_EQ(1000, s.fast_forward_pad);
             EXPECT_EQ(5, s.fast_forward_toggle_pad);
         }},
        {"[hotkeys]\nrewind_pad = 2098152\n", [](auto& s) { EXPECT_TRUE(!s.has_rewind_pad && s.rewind_pad == 1272); }},
        {"[hotkeys]\nrewind_pad = -1\n", [](auto& s) { EXPECT_FALSE(s.has_rewind_pad); }},
        {"[hotkeys]\nfast_forward_speed = 2.25\n", [](auto& s) { EXPECT_DOUBLE_EQ(2.3, s.fast_forward_speed); }},
        {"[hotkeys]\nfast_forward_speed = 3\n", [](auto& s) { EXPECT_EQ(3.0, s.fast_forward_speed); }},
        {"[hotkeys]\nfast_forward_speed = 0.5\n", [](auto& s) { EXPECT_FALSE(s.has_fast_forward_speed); }},
        {"[hotkeys]\nfast_forward_speed = 6\n", [](auto& s) { EXPECT_FALSE(s.has_fast_forward_speed); }},
        {"[hotkeys]\nfast_forward_speed = nan\n", [](auto& s) { EXPECT_FALSE(s.has_fast_forward_speed); }},
        {"[hotkeys]\nfast_forward_mode = \"toggle\"\n",
         [](auto& s) { EXPECT_TRUE(s.has_fast_forward_toggle && s.fast_forward_toggle); }},
        {"[hotkeys]\nfast_forward_mode = \"Hold\"\n", [](auto& s) { EXPECT_FALSE(s.has_fast_forward_toggle); }},
        {"[launcher]\nskip_launcher = true\nfreeze_heartbeat = true\n",
         [](auto& s) { EXPECT_TRUE(s.skip_launcher && s.freeze_heartbeat); }},
        {"[netplay]\nplayer_name = \"A \\\"B\\\"\"\nlobby_url = \"\"\n",
         [](auto& s) { EXPECT_TRUE(s.has_player_name && s.player_name == "A \"B\"" && !s.has_lobby_url); }},
        {"[bios]\npath = \"bios/x.bin\"\n", [](auto& s) { EXPECT_EQ(fs::path("bios/x.bin"), s.bios_path); }},
        {"[bios]\npath = \"\"\n", [](auto& s) { EXPECT_FALSE(s.has_bios_path); }},
        {"[disc]\npath = \"/d/a.cue\"\nselected = 0\n",
         [](auto& s) { EXPECT_TRUE(s.has_disc_path && s.has_disc_selected && s.disc_selected == 1); }},
        {"[disc]\nselected = 3\n", [](auto& s) { EXPECT_EQ(3, s.disc_selected); }},
        {"[disc]\npath = \"a.cue\"\ngame = \"SLUS-00002\"\n",
         [](auto& s) { EXPECT_TRUE(s.has_disc_game && s.disc_game == "SLUS-00002"); }},
        {"[disc]\npath = \"a.cue\"\ngame = \"\"\n", [](auto& s) { EXPECT_FALSE(s.has_disc_game); }},
        {"[memcard]\ndir = \"cards\"\ncard1 = \"a.mcd\"\ncard2 = \"b.mcd\"\nenable1 = false\nenable2 = false\n",
         [](auto& s) {
             // Relative paths are loaded as written and not joined to the folder of the settings
             // file; anyone who opens them has to pick the base folder.
             EXPECT_EQ(fs::path("cards"), s.memcard_dir);
             EXPECT_EQ(fs::path("b.mcd"), s.memcard_card2);
             EXPECT_TRUE(!s.memcard_enable1 && !s.memcard_enable2 && s.has_memcard_enable2);
         }},
        {"[localization]\nlanguage = \"fr\"\n", [](auto& s) { EXPECT_EQ("fr", s.language); }},
        {"[localization]\nlanguage = \"\"\n", [](auto& s) { EXPECT_FALSE(s.has_language); }},
        {"[mirradel_timing]\nmode = \"Permissive\"\nextra_early = 60\nextra_late = 0\n",
         [](auto& s) {
             // The mode is matched without regard to case and stored in lower case, so later
             // comparisons need one spelling. 60 is the top of the range for extra_early, as the
             // next row is refused at 61, and 0 counts as present.
             EXPECT_EQ("permissive", s.mirradel_mode);
             EXPECT_EQ(60, s.mirradel_extra_early);
             EXPECT_TRUE(s.has_mirradel_extra_late);
         }},
        {"[mirradel_timing]\nmode = \"fast\"\nextra_early = 61\n",
         [](auto& s) { EXPECT_TRUE(!s.has_mirradel_mode && !s.has_mirradel_extra_early); }},
        {"[controller]\np2_analog = false\np2_mode = \"analog\"\n", [](auto& s) { EXPECT_EQ(1, s.pad_mode[1]); }},
        {"[controller]\np2_analog = false\n", [](auto& s) { EXPECT_TRUE(s.has_pad_mode[1] && s.pad_mode[1] == 2); }},
        {"[controller]\np3_mode = \"hybrid\"\np4_mode = \"whatever\"\np5_mode = \"DIGITAL\"\n",
         [](auto& s) {
             // "hybrid" and an unknown word both end up as 1 with the flag set, while "digital" in
             // any case gives 2. So a misspelt mode is not ignored like a misspelt vsync. In the
             // rows above, p2_analog = false alone gives 2, but p2_mode wins when both are there.
             EXPECT_EQ(1, s.pad_mode[2]);
             EXPECT_TRUE(s.has_pad_mode[3] && s.pad_mode[3] == 1);
             EXPECT_EQ(2, s.pad_mode[4]);
         }},
        {"[controller]\np1_device = \"pad\"\np2_device = \"\"\n",
         [](auto& s) { EXPECT_TRUE(s.pad_device[0] == "pad" && !s.has_pad_device[1]); }},
        {"[controller]\ndeadzone = 5000\np3_deadzone = 100\n",
         [](auto& s) {
             EXPECT_EQ(5000, s.deadzone);
             // The general deadzone is copied to all five pads and marks each as present, even
             // though the text names only p3. A pad's own key then takes precedence: pad 3 ends
             // with 100 and the others with 5000.
             for (int i = 0; i < 5; ++i) EXPECT_TRUE(s.has_pad_deadzone[i]);
             EXPECT_EQ(5000, s.pad_deadzone[0]);
             EXPECT_EQ(100, s.pad_deadzone[2]);
             EXPECT_EQ(5000, s.pad_deadzone[4]);
         }},
        {"[controller]\np1_deadzone = 32768\ndeadzone = -1\n",
         [](auto& s) { EXPECT_TRUE(!s.has_pad_deadzone[0] && !s.has_deadzone); }},
        {"[controller]\nmultitap = false\nmultitap_analog = false\njogcon_force_feedback = true\n",
         [](auto& s) { EXPECT_TRUE(!s.multitap && !s.multitap_analog && s.jogcon_force_feedback); }},
        {"video = 1\n[hotkeys]\nrewind_pad = 5\n",
         [](auto& s) { EXPECT_TRUE(!s.has_renderer && s.has_rewind_pad && !s.syntax_error); }},
        {"[video]\nunknown = 1\n[other]\nx = 1\n", [](auto& s) { EXPECT_FALSE(s.syntax_error); }},
    };
    TempProject p;
    for (const KeyCase& c : cases) {
        // The expectations sit in lambdas far from this loop, so the trace prints the TOML text
        // that belongs to a failure.
        SCOPED_TRACE(c.text);
        c.check(load_text(p, c.text));
    }
}

TEST(UserSettingsFile, MissingOrBrokenFilesGiveDefaults) {
    TempProject p;
    // An empty path and a missing file are ordinary first-run conditions and must not be reported
    // as broken text.
    EXPECT_FALSE(Kelvane::load_user_settings("").syntax_error);
    EXPECT_FALSE(Kelvane::load_user_settings(p.dir() / "none.toml").syntax_error);
    // An unclosed table header, a byte that is not valid UTF-8, a key given twice, and 300 nested
    // brackets, which must come back as an error rather than exhaust the parser.
    for (const std::string& text : {std::string("[video\nrenderer = \"vulkan\"\n"), std::string("a = \"\xff\"\n"),
                                   std::string("[video]\nrenderer = \"vulkan\"\nrenderer = \"opengl\"\n"),
                                   std::string(300, '[')}) {
        const UserSettings s = load_text(p, text);
        EXPECT_TRUE(s.syntax_error);
        // Nothing is salvaged from a broken text. In the duplicate-key case "vulkan" is a valid
        // value that comes before the error, yet the renderer stays at 1.
        EXPECT_FALSE(s.has_renderer);
        EXPECT_EQ(1, s.renderer);
    }
    // A name that is not a regular file is refused as such, not as a syntax
    // error, so it is never set aside; a save never replaces it.
    fs::create_directories(p.dir() / "folder.toml");
    const UserSettings folder = Kelvane::load_user_settings(p.dir() / "folder.toml");
    EXPECT_TRUE(folder.not_a_file);
    EXPECT_FALSE(folder.syntax_error);
    EXPECT_FALSE(Kelvane::save_user_settings(p.dir() / "folder.toml", folder));
    EXPECT_TRUE(fs::is_directory(p.dir() / "folder.toml"));
}

// The [video] heading is written even with no key under it, whereas the other sections are left
// out when they have nothing to hold. The target lies two folders deep in folders the test has not
// made, so the save has to create them.
TEST(UserSettingsFile, NothingPresentWritesTheHeaderAndVideoOnly) {
    TempProject p;
    const fs::path f = p.dir() / "sub" / "dir" / "settings.toml";
    ASSERT_TRUE(Kelvane::save_user_settings(f, UserSettings{}));
    EXPECT_EQ(k_header + "[video]\n", read_text(f));
}

TEST(UserSettingsFile, WrittenLayoutReadsBackAndWritesIdentically) {
    TempProject p;
    // Deliberately not in the writer's own layout: sections and keys are in another order, p2 uses
    // the older-style boolean, "Easy" has a capital, and turbo_loads is set although the writer
    // drops it. What comes out therefore shows the writer's form, not an echo of the input.
    const std::string in = R"([video]
renderer = "vulkan"
window_width = 1920
fov_scale = 1.25
auto_skip_fmv = true
turbo_loads = true
fast_boot = true
bios_hle = false
fullscreen = 2
internal_scale = 3
low_latency_input = false
render_thread = true
present_thread = true
frame_generation = true
vsync = "adaptive"
frame_interpolation = true
frame_interpolation_fps = 120
aspect_ratio = "21:9"
adaptive_view = true
[hotkeys]
rewind_pad = 1001
save_state_menu_pad = 1002
fast_forward_pad = 1003
fast_forward_speed = 3
fast_forward_mode = "toggle"
fast_forward_toggle_pad = 1004
[launcher]
skip_launcher = true
freeze_heartbeat = false
[netplay]
player_name = "Ann \"A\"\\ \t"
lobby_url = "ws://127.0.0.1:9"
[bios]
path = "BIOS_DIR/scph.bin"
[disc]
path = "/elsewhere/game.cue"
selected = 2
game = "SLUS-00002"
[memcard]
dir = "cards"
card1 = "BIOS_DIR/c1.mcd"
card2 = "c2.mcd"
enable1 = true
enable2 = false
[controller]
p2_analog = false
p3_device = "gamepad"
deadzone = 5000
p3_deadzone = 100
multitap = false
multitap_analog = true
jogcon_force_feedback = false
[localization]
language = "de"
[mirradel_timing]
mode = "Easy"
extra_early = 3
extra_late = 4
)";
    std::string text = in;
    const std::string dir = p.dir().string();
    // Swaps each marker for an absolute path under the temporary folder; 8 is the marker's length.
    // The loop ends because the inserted text does not contain the marker itself.
    for (size_t at; (at = text.find("BIOS_DIR")) != std::string::npos;) text.replace(at, 8, dir + "/bios");
    const fs::path f = p.write("settings.toml", text);
    const UserSettings s = Kelvane::load_user_settings(f);
    ASSERT_FALSE(s.syntax_error);
    // Saves over the file just loaded. Paths below the temporary folder must come out relative, so
    // its bios/scph.bin is written as "bios/scph.bin", while /elsewhere/game.cue stays absolute.
    ASSERT_TRUE(Kelvane::save_user_settings(f, s));
    const std::string first = read_text(f);
    // Column padding, blank lines and key order all count. p2_analog = false turns into p2_mode =
    // "digital", and deadzone = 5000 is spelled out for pads 1, 2, 4 and 5 beside pad 3's own 100,
    // because loading marked every pad as present.
    EXPECT_EQ(k_header + R"([video]
renderer          = "vulkan"
window_width      = 1920
fov_scale         = 1.25
auto_skip_fmv     = true
fast_boot         = true
bios_hle          = false
fullscreen        = 2
internal_scale    = 3
low_latency_input = false
render_thread = true
present_thread = true
frame_generation = true
vsync             = "adaptive"
frame_interpolation = true
frame_interpolation_fps = 120
aspect_ratio      = "21:9"
adaptive_view     = true

[hotkeys]
rewind_pad = 1001
save_state_menu_pad = 1002
fast_forward_speed = 3
fast_forward_mode = "toggle"
fast_forward_pad = 1003
fast_forward_toggle_pad = 1004

[launcher]
skip_launcher = true
freeze_heartbeat = false

[netplay]
player_name = "Ann \"A\"\\ \t"
lobby_url = "ws://127.0.0.1:9"

[bios]
path = "bios/scph.bin"

[disc]
path = "/elsewhere/game.cue"
selected = 2
game = "SLUS-00002"

[memcard]
dir     = "cards"
card1   = "bios/c1.mcd"
card2   = "c2.mcd"
enable1 = true
enable2 = false

[controller]
p1_deadzone = 5000
p2_mode   = "digital"
p2_deadzone = 5000
p3_device = "gamepad"
p3_deadzone = 100
p4_deadzone = 5000
p5_deadzone = 5000
multitap  = false
multitap_analog = true
jogcon_force_feedback = false
deadzone  = 5000

[localization]
language = "de"

[mirradel_timing]
mode = "easy"
extra_early = 3
extra_late = 4
)",
              first);
    const UserSettings again = Kelvane::load_user_settings(f);
    EXPECT_EQ("Ann \"A\"\\ \t", again.player_name);
    EXPECT_FALSE(again.has_turbo_loads);  // never written back
    // The second record differs in origin: its paths are already relative and its pad deadzones
    // explicit. Saving it must still give the same bytes, so repeated load and save cycles do not
    // make the file drift.
    ASSERT_TRUE(Kelvane::save_user_settings(f, again));
    EXPECT_EQ(first, read_text(f));
}

TEST(UserSettingsFile, ControlCharactersAreEscaped) {
    TempProject p;
    UserSettings s;
    s.has_player_name = true;
    s.player_name = std::string("a\x01\x7f\n\r\b\f") + "\xc3\xa9";
    const fs::path f = p.dir() / "settings.toml";
    ASSERT_TRUE(Kelvane::save_user_settings(f, s));
    EXPECT_NE(std::string::npos, read_text(f).find("player_name = \"a\\u0001\\u007F\\n\\r\\b\\f\xc3\xa9\"\n"));
    EXPECT_EQ(s.player_name, Kelvane::load_user_settings(f).player_name);
}

// The loader refuses speeds outside its range, but the writer pulls them in: 9 becomes 5 and 0
// becomes 1. NaN fails every ordered comparison, so a plain clamp cannot be relied on for it; it
// must come out as the default, 4.
TEST(UserSettingsFile, FastForwardSpeedIsClampedOnWriting) {
    TempProject p;
    const fs::path f = p.dir() / "settings.toml";
    struct Case {
        double value;
        // Includes the line feed, so a search for "5" does not also accept "5.0" or "5.5".
        const char* line;
    };
    for (const Case c : {Case{9.0, "fast_forward_speed = 5\n"}, Case{0.0, "fast_forward_speed = 1\n"},
                         Case{2.25, "fast_forward_speed = 2.3\n"}, Case{std::nan(""), "fast_forward_speed = 4\n"}}) {
        UserSettings s;
        s.has_fast_forward_speed = true;
        s.fast_forward_speed = c.value;
        ASSERT_TRUE(Kelvane::save_user_settings(f, s));
        EXPECT_NE(std::string::npos, read_text(f).find(c.line)) << c.value;
    }
}

TEST(UserSettingsFile, FailedWriteReturnsFalseAndKeepsTheOldFile) {
    TempProject p;
    // A regular file where a parent folder is needed makes the save fail whatever the user's
    // permissions, so this also holds when the tests run as root.
    p.write("blocker", "x");
    EXPECT_FALSE(Kelvane::save_user_settings(p.dir() / "blocker" / "settings.toml", UserSettings{}));
    // A folder in the file's place cannot be replaced.
    fs::create_directories(p.dir() / "taken" / "inner");
    EXPECT_FALSE(Kelvane::save_user_settings(p.dir() / "taken", UserSettings{}));
    // The nested folder must survive, which shows that the failed save did not clear the way by
    // deleting first.
    EXPECT_TRUE(fs::is_directory(p.dir() / "taken" / "inner"));
}

TEST(UserSettingsFile, RelativeToFolder) {
    TempProject p;
    const fs::path d = p.dir();
    fs::create_directories(d / "exe" / "discs");
    struct Case {
        fs::path path;
        fs::path folder;
        fs::path expect;
    };
    // Dot parts are folded before comparing, so exe/./discs/../discs/a.cue still becomes
    // discs/a.cue. A path that is already relative, or an empty folder, gives the path back
    // unchanged, and a path equal to the folder gives ".". On POSIX "D:/games" has no leading
    // slash and so counts as relative, which is why the last row is not shortened.
    const Case cases[] = {
        {d / "exe/discs/a.cue", d / "exe", "discs/a.cue"},
        {d / "exe/./discs/../discs/a.cue", d / "exe", "discs/a.cue"},
        {d / "other/a.cue", d / "exe", d / "other/a.cue"},  // only through ".."
        {"discs/a.cue", d / "exe", "discs/a.cue"},
        {"", d / "exe", ""},
        {d / "exe/a.cue", "", d / "exe/a.cue"},
        {d / "exe", d / "exe", "."},
        {"D:/games/a.cue", "D:/games", "D:/games/a.cue"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expect, Kelvane::relative_to_folder(c.path, c.folder)) << c.path << " in " << c.folder;
}

TEST(UserSettingsFile, ControllerUpsertKeepsEveryOtherByte) {
    struct Case {
        std::string before;
        bool value;
        std::string after;
    };
    // A matching line is rewritten whole, losing its indentation, odd spacing and trailing
    // comment. A commented-out key or the longer multitap_analogue does not match, nor do the
    // headings [controllers] and [controller.sub]. A new key goes after the section's last
    // non-blank line, ahead of the blank lines before the next heading; without a section, a blank
    // line and a new one are appended. Carriage returns are dropped, so CRLF text comes out with
    // plain line feeds.
    const Case cases[] = {
        {"# game\n[game]\nname = \"x\"  # keep\n\n[controller]\nmultitap_analog= false\nother = 1\n", true,
         "# game\n[game]\nname = \"x\"  # keep\n\n[controller]\nmultitap_analog = true\nother = 1\n"},
        {"[controller]\n   multitap_analog    = true # old\n", false, "[controller]\nmultitap_analog = false\n"},
        {"[ controller ]\n# multitap_analog = true\nmultitap_analogue = 1\n\n\n[audio]\nbuffer_ms = 1\n", true,
         "[ controller ]\n# multitap_analog = true\nmultitap_analogue = 1\nmultitap_analog = true\n\n\n[audio]\n"
         "buffer_ms = 1\n"},
        {"[controller]\n\n[audio]\n", false, "[controller]\nmultitap_analog = false\n\n[audio]\n"},
        {"[controller]", true, "[controller]\nmultitap_analog = true"},  // no final line feed stays so
        {"[controller]\r\nx = 1\r\n", true, "[controller]\nx = 1\nmultitap_analog = true\n"},
        {"[game]\nname = \"x\"", true, "[game]\nname = \"x\"\n\n[controller]\nmultitap_analog = true\n"},
        {"", false, "\n[controller]\nmultitap_analog = false\n"},
        {"[controllers]\n[controller.sub]\n", true,
         "[controllers]\n[controller.sub]\n\n[controller]\nmultitap_analog = true\n"},
    };
    TempProject p;
    for (const Case& c : cases) {
        const fs::path f = p.write("game.toml", c.before);
        EXPECT_TRUE(Kelvane::upsert_game_toml_controller_bool(f, "multitap_analog", c.value));
        EXPECT_EQ(c.after, read_text(f)) << c.before;
    }
    const fs::path missing = p.dir() / "new" / "game.toml";
    // The folder is made beforehand; just the file is absent. It is treated as empty text, hence
    // the same leading blank line as in the "" row.
    fs::create_directories(missing.parent_path());
    EXPECT_TRUE(Kelvane::upsert_game_toml_controller_bool(missing, "multitap_analog", true));
    EXPECT_EQ("\n[controller]\nmultitap_analog = true\n", read_text(missing));
    const fs::path kept = p.write("kept.toml", "a = 1\n");
    // An empty or null key is refused with false, and the file must be left as it was.
    EXPECT_FALSE(Kelvane::upsert_game_toml_controller_bool(kept, "", true));
    EXPECT_FALSE(Kelvane::upsert_game_toml_controller_bool(kept, nullptr, true));
    EXPECT_EQ("a = 1\n", read_text(kept));
}

// Saving has to replace the file in one step, so that a process killed at any moment leaves one
// complete version behind.
TEST(UserSettingsFile, KilledWriterLeavesTheOldOrTheNewFile) {
    TempProject p;
    const fs::path f = p.dir() / "settings.toml";
    UserSettings a, b;
    a.has_player_name = b.has_player_name = true;
    // Different letters and lengths make a cut-off file or a mix of both versions unequal to
    // either snapshot. The size also gives each write more time in which the kill can land.
    a.player_name = std::string(20000, 'a');
    b.player_name = std::string(30000, 'b');
    ASSERT_TRUE(Kelvane::save_user_settings(f, a));
    const std::string text_a = read_text(f);
    ASSERT_TRUE(Kelvane::save_user_settings(f, b));
    const std::string text_b = read_text(f);
    for (int round = 0; round < 8; ++round) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child never leaves this loop, so it cannot go on to run the parent's checks or
            // destroy its copy of the TempProject. It alternates the two records, starting with b.
            for (int i = 0;; ++i) Kelvane::save_user_settings(f, i % 2 ? a : b);
        }
        // The delay grows from 2 ms in round 0 to 23 ms in round 7, so the kill falls at different
        // points of a save. If it comes before the first save finishes, the file of the previous
        // round is still there and still matches.
        usleep(2000 + 3000 * round);
        kill(pid, SIGKILL);
        int status = 0;
        // Waits until the child is really gone, and reaps it, before the file is read; otherwise a
        // last write could still be under way.
        waitpid(pid, &status, 0);
        const std::string now = read_text(f);
        EXPECT_TRUE(now == text_a || now == text_b) << "round " << round << ": " << now.size() << " bytes";
    }
}
