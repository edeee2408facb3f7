// Host hot keys from config.ini's KeyMap section.
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "frontend/host/host_keymap.h"

namespace fs = std::filesystem;

namespace {

// Fixture that feeds key map text to the loader through a real file. The map outlives a single
// test, so TearDown loads null, which brings the defaults back, and then removes the file if one
// was written.
class HostKeymapTest : public ::testing::Test {
protected:
    void TearDown() override {
        host_keymap_load(nullptr);
        if (!path_.empty()) fs::remove(path_);
    }
    void load(const std::string& text) {
        path_ = fs::temp_directory_path() / ("kelvane_keymap_" + std::to_string(::getpid()) + ".ini");
        // The unnamed stream is destroyed at the end of this statement, so the text is flushed and
        // closed before the loader opens the path. A second call in the same test truncates the
        // same file.
        std::ofstream(path_) << text;
        host_keymap_load(path_.string().c_str());
    }
    static std::string label(int action) {
        char buf[64];
        return host_keymap_label(action, buf, sizeof buf);
    }
    fs::path path_;
};

TEST_F(HostKeymapTest, DefaultsWithoutAFile) {
    host_keymap_load(nullptr);
    EXPECT_TRUE(host_keymap_match(HOST_KEY_DISPLAY_PERF, 'f', 0));
    EXPECT_FALSE(host_keymap_match(HOST_KEY_FULLSCREEN, 'f', 0));
    EXPECT_TRUE(host_keymap_match(HOST_KEY_FULLSCREEN, 'f', KMOD_LCTRL));
    // Num Lock and Caps Lock are ignored when modifiers are compared, while Ctrl on a plain
    // binding makes it fail, as the next line shows.
    EXPECT_TRUE(host_keymap_match(HOST_KEY_FULLSCREEN, SDLK_RETURN, KMOD_RALT | KMOD_NUM | KMOD_CAPS));
    EXPECT_FALSE(host_keymap_match(HOST_KEY_DISPLAY_PERF, 'f', KMOD_LCTRL));
    EXPECT_TRUE(host_keymap_match_event(HOST_KEY_OPEN_LAUNCHER, 0, 67, 0));  // F10 by scancode
    // Ctrl+F, Alt+Return and F11 all match this action, but the label names just one of them.
    EXPECT_EQ(label(HOST_KEY_FULLSCREEN), "Alt+RETURN");
    EXPECT_TRUE(host_keymap_match(HOST_KEY_FULLSCREEN, SDLK_F11, 0));
    EXPECT_TRUE(host_keymap_match_event(HOST_KEY_FULLSCREEN, 0, 68, 0));  // F11 by scancode
    EXPECT_FALSE(host_keymap_match(HOST_KEY_FULLSCREEN, SDLK_F11, KMOD_LCTRL));
    EXPECT_EQ(label(HOST_KEY_VOLUME_UP), "KEYPAD +");
    EXPECT_EQ(label(HOST_KEY_REWIND), "F8");
    EXPECT_EQ(label(11), "");
    EXPECT_FALSE(host_keymap_match(11, 'f', 0));
}

TEST_F(HostKeymapTest, FileReplacesUnbindsAndKeepsFour) {
    testing::internal::CaptureStderr();
    // Section and action names match in any letter case and may be indented. The F2 line sits
    // under another section, so it must not bind.
    load("[Other]\nFullscreen = F2\n  [keymap]\n  Fullscreen = F11\nscanlines = None\n"
         "Rewind = ctrl+shift+r\nTurbo = a, b, c, d, e\nVolumeUp = NoSuchKey, F3\nNoSuchAction = F4\n"
         "; Turbo = F5\nCaptureMark = [\n");
    const std::string err = testing::internal::GetCapturedStderr();
    // The exact comparison also proves that the unknown action and the surplus fifth Turbo key are
    // dropped without a message.
    EXPECT_EQ(err, "host_keymap: unknown key 'NoSuchKey'\n");
    EXPECT_TRUE(host_keymap_match(HOST_KEY_FULLSCREEN, SDLK_F11, 0));
    EXPECT_FALSE(host_keymap_match(HOST_KEY_FULLSCREEN, SDLK_RETURN, KMOD_LALT));
    EXPECT_FALSE(host_keymap_match(HOST_KEY_FULLSCREEN, SDLK_F2, 0));
    EXPECT_FALSE(host_keymap_match(HOST_KEY_SCANLINES, SDLK_F6, 0));
    EXPECT_EQ(label(HOST_KEY_SCANLINES), "");
    // Either side's modifier satisfies the binding, but an extra one, such as Alt on the next
    // line, defeats it.
    EXPECT_TRUE(host_keymap_match(HOST_KEY_REWIND, 'r', KMOD_RCTRL | KMOD_LSHIFT));
    EXPECT_FALSE(host_keymap_match(HOST_KEY_REWIND, 'r', KMOD_LCTRL | KMOD_LSHIFT | KMOD_LALT));
    EXPECT_EQ(label(HOST_KEY_REWIND), "Ctrl+Shift+R");
    EXPECT_TRUE(host_keymap_match(HOST_KEY_TURBO, 'd', 0));
    EXPECT_FALSE(host_keymap_match(HOST_KEY_TURBO, 'e', 0));
    EXPECT_TRUE(host_keymap_match(HOST_KEY_VOLUME_UP, SDLK_F3, 0));
    EXPECT_EQ(label(HOST_KEY_CAPTURE_MARK), "LBRK");

    // One byte per key, indexed by scancode rather than keycode, as SDL_GetKeyboardState returns
    // it.
    uint8_t state[512] = {};
    state[SDL_SCANCODE_R] = 1;
    EXPECT_TRUE(host_keymap_down(HOST_KEY_REWIND, state, KMOD_LCTRL | KMOD_RSHIFT));
    EXPECT_FALSE(host_keymap_down(HOST_KEY_REWIND, state, KMOD_LCTRL));
    EXPECT_FALSE(host_keymap_down(HOST_KEY_REWIND, nullptr, KMOD_LCTRL | KMOD_RSHIFT));
}

TEST_F(HostKeymapTest, LabelWordsAndCutting) {
    struct Case {
        const char* key;
        const char* want;
    };
    // The value may itself be "=" or ";", so the line has to split at its first "=" and a
    // semicolon there must not start a comment.
    for (const Case& k : {Case{"'", "APOS"}, Case{"=", "EQUAL"}, Case{"\\", "BSLH"}, Case{"`", "GRAVE"},
                          Case{"<", "COMMA"}, Case{"-", "MINUS"}, Case{".", "DOT"}, Case{"/", "SLASH"},
                          Case{";", "SEMI"}, Case{"]", "RBRK"}, Case{"Tab", "TAB"}}) {
        load(std::string("[KeyMap]\nTurbo = ") + k.key + "\n");
        EXPECT_EQ(label(HOST_KEY_TURBO), k.want) << k.key;
    }
    load("[KeyMap]\nFullscreen = Alt+Return\n");
    // Five bytes hold "Alt+" and the terminator, so "RETURN" is cut off.
    char small[5];
    EXPECT_STREQ(host_keymap_label(HOST_KEY_FULLSCREEN, small, sizeof small), "Alt+");
    EXPECT_STREQ(host_keymap_label(HOST_KEY_FULLSCREEN, nullptr, 0), "");
}

}  // namespace
