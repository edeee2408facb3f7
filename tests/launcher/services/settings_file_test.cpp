// config.ini of a Super Nintendo host: the load rules as a table of lines ->
// stored field, then saving (only what differs, the kinds' texts, the gamepad
// switches) and the systems the file belongs to.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "launcher/services/settings_file.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Field = int32_t VivovaLauncherCSettings::*;

// Fixture that gives each test its own scratch folder and a record for the Super Nintendo host.
// The file does not exist until a test calls `write` or saves, and `info` starts zeroed, so rows
// that depend on an offer stay gated off until a test switches the offer on.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path();
        path = dir + "/config.ini";
        info.system_name = "SUPER NINTENDO";
        // The record borrows the buffer of `path`, so `path` must not be reassigned after this
        // line while `info` is in use.
        info.config_ini_path = path.c_str();
    }
    // The temporary stream truncates the old file and is flushed and closed at the end of the
    // statement, so a load right after it sees the whole text. Binary mode keeps CR and LF exactly
    // as the cases spell them.
    void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    // A missing file also reads as an empty string, so a test that must prove nothing was written
    // has to ask `fs::exists` instead.
    std::string read() const {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    kelvane_test::ScratchDir scratch{"kv_sf_"};
    std::string dir, path;
    VivovaLauncherCGameInfo info{};
};

// Switches the offers on, so that a case tests how a value is read and not whether its row is
// gated.
void offer_all(VivovaLauncherCGameInfo& g) {
    g.shader_offered = g.display_aspect_offered = g.frame_blend_offered = g.vsync_offered = 1;
    g.option_words[2] = g.msu1_offered = g.run_ahead_offered = g.rewind_offered = 1;
}

// One row of the load table. The settings field is set to `start`, the file is loaded, and the
// same field must then equal `want`. Where the two are equal the line has to be refused; a case
// that must be accepted uses a different `start`, or the result would prove nothing.
struct LoadCase {
    const char* name;
    std::string file;
    Field field;
    int32_t start, want;
    bool offers = true;
};

// `WindowScale = 5` is 15 characters, so the padding brings the line to exactly 2,047 before its
// LF. That is one too many and the whole line is ignored, not cut: a cut line would still have
// given 5.
const std::string k_long_line = "[Graphics]\nWindowScale = 5" + std::string(2047 - 15, ' ') + "\n";
// One blank fewer, 2,046 characters, is the longest line still read; the trailing blanks do not
// spoil the number.
const std::string k_longest_kept = "[Graphics]\nWindowScale = 5" + std::string(2046 - 15, ' ') + "\n";

// The stored number is not always the written one. VSync stores 2 for `false` and 3 for
// `adaptive`, while a literal `VSync = 2` is refused; OutputMethod takes names and refuses its own
// index. 4294967297 is 2^32 + 1, which would wrap to 1 in 32 bits. `[Sound` without its bracket
// still stops the Graphics rows, so the line below it stores nothing.
const LoadCase kLoads[] = {
    {"remark after the number", "[Graphics]\nWindowScale = 3 ; x\n", &VivovaLauncherCSettings::WindowScale, 1, 3},
    {"trailing letters", "[Graphics]\nWindowScale = 3x\n", &VivovaLauncherCSettings::WindowScale, 1, 1},
    {"above the range", "[Graphics]\nWindowScale = 9\n", &VivovaLauncherCSettings::WindowScale, 1, 1},
    {"sign and overflow", "[Graphics]\nWindowScale = +2\nFullscreen = 4294967297\n",
     &VivovaLauncherCSettings::WindowScale, 1, 2},
    {"overflow ignored", "[Graphics]\nFullscreen = 4294967297\n", &VivovaLauncherCSettings::Fullscreen, 1, 1},
    {"blanks inside the header", "[  graphics ]\nwindowscale=4\n", &VivovaLauncherCSettings::WindowScale, 1, 4},
    {"before any header", "WindowScale = 4\n[Graphics]\n", &VivovaLauncherCSettings::WindowScale, 1, 1},
    {"unclosed header", "[Graphics]\n[Sound\nWindowScale = 4\n", &VivovaLauncherCSettings::WindowScale, 1, 1},
    {"text after the bracket", "[Graphics] extra\nWindowScale = 4\n", &VivovaLauncherCSettings::WindowScale, 1, 4},
    {"2,047 characters", k_long_line, &VivovaLauncherCSettings::WindowScale, 1, 1},
    {"2,046 characters", k_longest_kept, &VivovaLauncherCSettings::WindowScale, 1, 5},
    {"last line without LF", "[Graphics]\r\nWindowScale = 6\r\nFullscreen = 2", &VivovaLauncherCSettings::Fullscreen,
     0, 2},
    {"later lines win", "[Graphics]\nWindowScale = 2\nWindowScale = 7\n", &VivovaLauncherCSettings::WindowScale, 1,
     7},
    {"comment lines", "[Graphics]\n# WindowScale = 2\n; WindowScale = 3\n", &VivovaLauncherCSettings::WindowScale, 1,
     1},
    {"switch TRUE", "[Graphics]\nIgnoreAspectRatio = TRUE\n", &VivovaLauncherCSettings::IgnoreAspectRatio, 0, 1},
    {"switch 2", "[Graphics]\nIgnoreAspectRatio = 2\n", &VivovaLauncherCSettings::IgnoreAspectRatio, 0, 0},
    {"vsync false", "[Graphics]\nVSync = false\n", &VivovaLauncherCSettings::VSync, 1, 2},
    {"vsync 2", "[Graphics]\nVSync = 2\n", &VivovaLauncherCSettings::VSync, 1, 1},
    {"vsync adaptive", "[Graphics]\nVSync = Adaptive # remark\n", &VivovaLauncherCSettings::VSync, 1, 3},
    {"vsync not offered", "[Graphics]\nVSync = false\n", &VivovaLauncherCSettings::VSync, 1, 1, false},
    {"aspect squarepixels", "[Graphics]\nDisplayAspect = squarepixels\n", &VivovaLauncherCSettings::DisplayAspect, 0,
     1},
    {"aspect 1:1", "[Graphics]\nDisplayAspect = 1:1\n", &VivovaLauncherCSettings::DisplayAspect, 0, 2},
    {"output method by number", "[Graphics]\nOutputMethod = 2\n", &VivovaLauncherCSettings::OutputMethod, 0, 0},
    {"output method by name", "[Graphics]\nOutputMethod = sdl-software\n", &VivovaLauncherCSettings::OutputMethod, 0,
     1},
    {"audio rate", "[Sound]\nAudioFreq = 44100\n", &VivovaLauncherCSettings::AudioFreq, 32000, 44100},
    {"audio rate too low", "[Sound]\nAudioFreq = 4000\n", &VivovaLauncherCSettings::AudioFreq, 32000, 32000},
    {"rewind depth", "[Rewind]\nDepth = 600\n", &VivovaLauncherCSettings::rewind_depth, 50, 600},
    {"rewind gated off", "[Rewind]\nDepth = 100\n", &VivovaLauncherCSettings::rewind_depth, 50, 50, false},
    {"wrong section", "[Sound]\nWindowScale = 4\n", &VivovaLauncherCSettings::WindowScale, 1, 1},
    {"no equals sign", "[Graphics]\nWindowScale 4\n", &VivovaLauncherCSettings::WindowScale, 1, 1},
    {"second deadzone", "[GamepadMap]\nDeadzoneP2 = 100\n", &VivovaLauncherCSettings::DeadzoneP2, 0, 100},
};

TEST_F(SettingsFileTest, LoadRulesStoreOnlyAcceptableValues) {
    for (const LoadCase& c : kLoads) {
        SCOPED_TRACE(c.name);
        write(c.file);
        // Each case works on a copy, so offers switched on for one case do not leak into a later
        // one that needs them off.
        VivovaLauncherCGameInfo g = info;
        if (c.offers) offer_all(g);
        VivovaLauncherCSettings s{};
        // The member pointer selects the one field the case is about; the rest of the record stays
        // zero and is not checked.
        s.*c.field = c.start;
        launcher_settings_load(&s, &g);
        EXPECT_EQ(s.*c.field, c.want);
    }
}

// Text rows differ from number rows: a `;` inside the value belongs to it, and a value that does
// not fit leaves the old text whole where a cut copy might be expected.
TEST_F(SettingsFileTest, TextValuesKeepRemarksAndRespectTheirSize) {
    offer_all(info);
    write("[Graphics]\nShader = shaders/crt.glslp ; the good one\nRenderer = " + std::string(64, 'r') +
          "\n[Controller]\nGuidP1 = 0300\n");
    VivovaLauncherCSettings s{};
    // A known value in place first, so that a refused line can be told from one that stored an
    // empty or shortened text.
    std::strcpy(s.Renderer, "gl");
    launcher_settings_load(&s, &info);
    EXPECT_STREQ(s.Shader, "shaders/crt.glslp ; the good one");
    EXPECT_STREQ(s.Renderer, "gl");  // 64 characters do not fit
    EXPECT_STREQ(s.GuidP1, "0300");

    // An empty value is a value: it clears the text that the first load stored.
    write("[Graphics]\nShader =\n");
    launcher_settings_load(&s, &info);
    EXPECT_STREQ(s.Shader, "");
    std::strcpy(s.Shader, "keep.glslp");
    // The file still holds the empty `Shader =` line, which would clear the text if the row were
    // read; with the offer withdrawn it must not touch it.
    info.shader_offered = 0;
    launcher_settings_load(&s, &info);
    EXPECT_STREQ(s.Shader, "keep.glslp");
}

// Saving compares `now` with `base` field by field and writes the rows that differ, each in the
// spelling the loader accepts.
TEST_F(SettingsFileTest, SaveWritesOnlyWhatDiffersInEachKindsText) {
    offer_all(info);
    VivovaLauncherCSettings base{}, now{};
    // Both records get the same VSync, so the first save has no difference to write.
    base.VSync = now.VSync = 1;
    launcher_settings_save(&now, &base, &info);
    EXPECT_FALSE(fs::exists(path));  // equal records write nothing at all

    now.VSync = 2;
    now.DisplayAspect = 1;
    now.OutputMethod = 2;
    now.IgnoreAspectRatio = 1;
    now.WindowScale = 9;  // outside the row's range
    // One changed source gives two rows: the source itself and the matching `EnableGamepad1`
    // switch, which is true for source 2.
    now.SourceP1 = 2;
    std::strcpy(now.Shader, "a\nb");  // never written with a line feed
    std::strcpy(now.GuidP2, "0300");
    launcher_settings_save(&now, &base, &info);
    // The rows come out in a fixed order under their section headers, not in the order assigned
    // above. VSync 2 becomes `0`, DisplayAspect 1 becomes `8:7`; the out-of-range scale and the
    // shader with a line feed are absent.
    EXPECT_EQ(read(),
              "[Graphics]\n"
              "IgnoreAspectRatio = 1\n"
              "OutputMethod = OpenGL\n"
              "DisplayAspect = 8:7\n"
              "VSync = 0\n"
              "\n"
              "[Controller]\n"
              "SourceP1 = 2\n"
              "GuidP2 = 0300\n"
              "\n"
              "[GamepadMap]\n"
              "EnableGamepad1 = true\n");

    // A written file loads back to the same values.
    VivovaLauncherCSettings back = base;
    // Loading on top of `base` means these values can only have come from the file, since `base`
    // holds 1 for VSync and 0 for the others.
    launcher_settings_load(&back, &info);
    EXPECT_EQ(back.VSync, 2);
    EXPECT_EQ(back.DisplayAspect, 1);
    EXPECT_EQ(back.OutputMethod, 2);
    EXPECT_EQ(back.SourceP1, 2);
}

TEST_F(SettingsFileTest, SaveKeepsOtherLinesAndSkipsGatedRows) {
    // `Custom` is a key the test expects to survive, as is the remark above the first header.
    write("; user notes\n[Graphics]\nVSync = 1\nCustom = yes\n");
    VivovaLauncherCSettings base{}, now{};
    base.VSync = 1;
    now.VSync = 3;
    // Source 1 against a base of 2 is the opposite change to the previous test, so the switch row
    // must say false.
    now.SourceP2 = 1;
    base.SourceP2 = 2;
    launcher_settings_save(&now, &base, &info);  // vsync not offered
    // The gated VSync line stays as it was although the records differ, and the missing sections
    // are appended after a blank line.
    EXPECT_EQ(read(),
              "; user notes\n[Graphics]\nVSync = 1\nCustom = yes\n"
              "\n[Controller]\nSourceP2 = 1\n"
              "\n[GamepadMap]\nEnableGamepad2 = false\n");
    info.vsync_offered = 1;
    launcher_settings_save(&now, &base, &info);
    // With the offer on, the value is replaced in its own line: `Custom` still follows it
    // directly, so the row was not added at the end of the section.
    EXPECT_NE(read().find("VSync = adaptive\nCustom = yes\n"), std::string::npos);
}

// The system name is compared whole and without regard to case: a longer name with the same
// beginning does not match, and neither do an empty or a null name.
TEST_F(SettingsFileTest, OnlyTheSuperNintendoHostHasTheFile) {
    const struct {
        const char* name;
        int supported;
    } systems[] = {{"SUPER NINTENDO", 1}, {"super Nintendo", 1}, {"SUPER NINTENDO X", 0}, {"PLAYSTATION", 0},
                   {"", 0},               {nullptr, 0}};
    for (const auto& sys : systems) {
        VivovaLauncherCGameInfo g{};
        g.system_name = sys.name;
        EXPECT_EQ(launcher_settings_supported(&g), sys.supported) << (sys.name ? sys.name : "(null)");
    }
    EXPECT_EQ(launcher_settings_supported(nullptr), 0);

    write("[Graphics]\nWindowScale = 4\n");
    info.system_name = "PLAYSTATION";
    VivovaLauncherCSettings s{}, base{};
    // This differs from the file's 4 and from `base`'s 0, so both a load and a save would leave a
    // trace if the system were not checked first.
    s.WindowScale = 2;
    launcher_settings_load(&s, &info);
    EXPECT_EQ(s.WindowScale, 2);
    launcher_settings_save(&s, &base, &info);
    EXPECT_EQ(read(), "[Graphics]\nWindowScale = 4\n");
    launcher_settings_load(nullptr, &info);
    launcher_settings_save(&s, nullptr, &info);
}

TEST_F(SettingsFileTest, WithoutAPathTheWorkingFolderHoldsConfigIni) {
    // The working folder belongs to the whole process, so it is remembered here and put back
    // before anything is read or compared.
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    info.config_ini_path = "";
    VivovaLauncherCSettings s{}, base{};
    s.Volume = 40;
    launcher_settings_save(&s, &base, &info);
    fs::current_path(old);
    // `path` names config.ini in the scratch folder, so finding the row there shows that the empty
    // path fell back to the working folder.
    EXPECT_EQ(read(), "[Sound]\nVolume = 40\n");
}

}  // namespace
