// Keyboard keybinds: keybinds.ini, the setters' duplicate rule, the held test.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "frontend/host/keybinds.h"

namespace fs = std::filesystem;

namespace {

uint32_t s_mouse = 0;
uint32_t test_mouse() { return s_mouse; }

class KeybindsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folder.
        dir_ = fs::temp_directory_path() / ("kelvane_keybinds_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        psx_keybinds_power_on_reset();
        psx_keybinds_set_mouse_source(test_mouse);
        s_mouse = 0;
        std::fill(std::begin(state_), std::end(state_), 0);
    }
    void TearDown() override {
        // Unhooks test_mouse so that the module does not go on calling into this fixture's source.
        psx_keybinds_set_mouse_source(nullptr);
        psx_keybinds_power_on_reset();
        fs::remove_all(dir_);
    }
    // The temporary stream closes at the end of its statement, so the text is on disk before the
    // init call reads it. Standard output is captured and dropped, which makes this unsuitable for
    // tests that check the printed lines.
    void load(const std::string& text) {
        std::ofstream(dir_ / "keybinds.ini") << text;
        testing::internal::CaptureStdout();
        psx_keybinds_init((dir_.string() + "/").c_str());
        testing::internal::GetCapturedStdout();
    }
    // Gives an empty string if the file cannot be opened, so a missing file shows up as failed
    // text comparisons.
    static std::string slurp(const fs::path& p) {
        std::ifstream f(p);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    fs::path dir_;
    // Indexed by scancode, nonzero for a held key. Mouse codes from 513 up lie past its end and
    // are answered by the mouse source instead.
    uint8_t state_[512];
};

TEST_F(KeybindsTest, PathRules) {
    struct Case {
        const char* in;
        const char* want;
    };
    // Paths that are not folders here are written as plain file names: keep
    // them inside the test's own folder.
    const fs::path back = fs::current_path();
    fs::current_path(dir_);
    // Both slashes separate folders. A last part with an extension is dropped as a program name,
    // so C:\games\game.exe leaves C:\games\; one without is kept as a folder, so C:\games gets a
    // slash and the file name added.
    for (const Case& k : {Case{nullptr, "keybinds.ini"}, Case{"", "keybinds.ini"},
                          Case{"C:\\games\\game.exe", "C:\\games\\keybinds.ini"},
                          Case{"C:\\games", "C:\\games/keybinds.ini"}, Case{"/opt/game/", "/opt/game/keybinds.ini"},
                          Case{"game.exe", "keybinds.ini"}, Case{"/opt/game/brightmoor", "/opt/game/brightmoor/keybinds.ini"}}) {
        testing::internal::CaptureStdout();
        psx_keybinds_init(k.in);
        testing::internal::GetCapturedStdout();
        EXPECT_STREQ(psx_keybinds_ini_path(), k.want) << (k.in ? k.in : "(null)");
    }
    // Has to happen before TearDown, which deletes the folder that is current until here.
    fs::current_path(back);
}

TEST_F(KeybindsTest, MissingFileIsWrittenWithTheHeaderAndDefaults) {
    testing::internal::CaptureStdout();
    // The program file need not exist; only its folder is used.
    psx_keybinds_init((dir_ / "brightmoor.exe").string().c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[Keybinds] Wrote " + (dir_ / "keybinds.ini").string() + "\n");
    const std::string text = slurp(dir_ / "keybinds.ini");
    // Searching backwards from position 0 can match only at the start, so this tests that the file
    // begins with the header.
    EXPECT_EQ(text.rfind("# Kelvane Keyboard Keybinds (keyboard -> DualShock).\n"
                         "# Edit values while the game is not running; the next start reads them.\n",
                         0),
              0u);
    EXPECT_EQ(text.find("Controls page"), std::string::npos) << "the game's own window has no page that rebinds";
    EXPECT_NE(text.find("# assert the input:  cross = X, Mouse1\n"), std::string::npos);
    EXPECT_NE(text.find("(route a port to \"Keyboard\").\n\n[player1]\nup        = Up\n"), std::string::npos);
    EXPECT_NE(text.find("cross     = X\n"), std::string::npos);
    EXPECT_NE(text.find("select    = Right Shift\n"), std::string::npos);
    // The match runs across the section break, so it also fixes rs_right as the last key of a
    // section and None as the word for an unbound input.
    EXPECT_NE(text.find("rs_right  = None\n\n[player2]\n"), std::string::npos);
    EXPECT_NE(text.find("[player5]"), std::string::npos);
}

TEST_F(KeybindsTest, ReadWriteReadGivesTheSameBinds) {
    // One line can hold a primary and an alternate. The text also tries the lmb spelling of
    // Mouse1, a section name with a space and a key name in lower case.
    load("[player1]\ncross = X, Mouse1\ncircle = None\nl1 = lmb\n[player 2]\nstart = space\n"
         "[player3]\nsquare = Keypad 5, Mouse3\n");
    // Inputs are numbered in row order: 4 is cross, 5 circle, 6 square, 8 l1 and 14 start. Code
    // 513 ends up on both cross and l1, so a duplicate in the file is kept; only the setters take
    // a code away from another input.
    EXPECT_EQ(psx_keybinds_get_button(1, 4), 27);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, 4), 513);
    EXPECT_EQ(psx_keybinds_get_button(1, 5), 0);
    EXPECT_EQ(psx_keybinds_get_button(1, 8), 513);
    EXPECT_EQ(psx_keybinds_get_button(2, 14), 44);
    EXPECT_EQ(psx_keybinds_get_button_alt(3, 6), 515);
    int32_t before[5][24], alt_before[5][24];
    for (int p = 1; p <= 5; ++p)
        for (int i = 0; i < 24; ++i) {
            before[p - 1][i] = psx_keybinds_get_button(p, i);
            alt_before[p - 1][i] = psx_keybinds_get_button_alt(p, i);
        }
    psx_keybinds_save();
    // Clears the table between saving and reading, so the values compared below can come only from
    // the file.
    psx_keybinds_power_on_reset();
    testing::internal::CaptureStdout();
    psx_keybinds_init((dir_.string() + "/").c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Loaded " + (dir_ / "keybinds.ini").string() + "\n");
    for (int p = 1; p <= 5; ++p)
        for (int i = 0; i < 24; ++i) {
            EXPECT_EQ(psx_keybinds_get_button(p, i), before[p - 1][i]) << p << " " << i;
            EXPECT_EQ(psx_keybinds_get_button_alt(p, i), alt_before[p - 1][i]) << p << " " << i;
        }
}

TEST_F(KeybindsTest, EmptyPlayersAndBadSectionsFallBack) {
    std::string all_none = "[player1]\n";
    // With all 24 inputs set to None the player would have no controls at all. Such a row is
    // treated as empty and gets the defaults back, unlike a single None, which is kept.
    for (int i = 0; i < 24; ++i) all_none += std::string(psx_keybinds_button_name(i)) + " = None\n";
    load(all_none + "[player6]\ncross = A\n[player0]\ncross = A\n[other]\ncross = A\n[player2]\nbogus = A\n"
                    "cross = NoSuchKeyName\n# cross = B\n; cross = B\n");
    EXPECT_EQ(psx_keybinds_get_button(1, 4), 27);  // default row again
    EXPECT_EQ(psx_keybinds_get_button(2, 4), 0);   // unknown name: unbound
    // Up keeps its default 82: the unknown key name clears cross alone, and the bogus input name
    // changes nothing.
    EXPECT_EQ(psx_keybinds_get_button(2, 0), 82);
}

// What the start-up lines say of the file: "Loaded" only for a file read
// through, and each section whose keys are skipped named with its line.
TEST_F(KeybindsTest, TheLinesSayWhatWasReadAndWhatWasSkipped) {
    const std::string path = (dir_ / "keybinds.ini").string();
    // Section names are matched by case, so [Player1] is refused. The last section name ends at
    // the first closing bracket and contains an escape character, which must be printed as a
    // question mark and not reach the terminal.
    std::ofstream(dir_ / "keybinds.ini") << "[player1]\ncross = X\n[Player1]\ncircle = A\n[other\x1b]2;t\a]\n";
    testing::internal::CaptureStdout();
    psx_keybinds_init((dir_.string() + "/").c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[Keybinds] " + path + " line 3: section [Player1] is not [player1] to [player5]; its keys are ignored\n" +
                       "[Keybinds] " + path + " line 5: section [other?] is not [player1] to [player5]; its keys are ignored\n" +
                       "[Keybinds] Loaded " + path + "\n");

    // A folder where the file should be opens, but nothing can be read from it.
    fs::remove(dir_ / "keybinds.ini");
    fs::create_directories(dir_ / "keybinds.ini");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    psx_keybinds_init((dir_.string() + "/").c_str());
    const std::string quiet = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(quiet, "");
    EXPECT_NE(err.find("[Keybinds] Cannot read " + path), std::string::npos) << err;
    // The unreadable path must not be handled like a missing file, which would be written with
    // defaults.
    EXPECT_TRUE(fs::is_directory(dir_ / "keybinds.ini"));
}

TEST_F(KeybindsTest, SettersKeepACodeOnOneInput) {
    psx_keybinds_set_button_alt(1, 5, 27);  // X as circle's alternate
    EXPECT_EQ(psx_keybinds_get_button(1, 4), 0);  // taken from cross's primary
    // The removal also works the other way: setting a primary takes the code from another input's
    // alternate.
    psx_keybinds_set_button(1, 4, 27);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, 5), 0);
    EXPECT_EQ(psx_keybinds_get_button(1, 4), 27);
    // Player outside 1..5 writes player 1's alternate without the removal.
    psx_keybinds_set_button_alt(9, 6, 27);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, 6), 27);
    EXPECT_EQ(psx_keybinds_get_button(1, 4), 27);
    // The alternate getter reads player 1 for player 0, while the primary getter below answers 0
    // for player 6.
    EXPECT_EQ(psx_keybinds_get_button_alt(0, 6), 27);
    // Neither call has a valid target: players start at 1, and input 24 is one past the last, 23.
    psx_keybinds_set_button(0, 4, 5);
    psx_keybinds_set_button(1, 24, 5);
    EXPECT_EQ(psx_keybinds_get_button(6, 4), 0);
    psx_keybinds_reset_player(1);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, 6), 0);
    EXPECT_STREQ(psx_keybinds_button_label(12), "L3 (stick)");
    EXPECT_STREQ(psx_keybinds_button_name(24), "?");
    EXPECT_EQ(psx_keybinds_button_count(), 24);
}

TEST_F(KeybindsTest, PadWordSticksAndMouse) {
    state_[27] = 1;  // X: cross
    state_[79] = 1;  // Right: d-pad right and ls_right
    // A pressed button clears its bit, so an idle pad reads 0xFFFF. Cross clears 0x4000 and right
    // 0x0020, which leaves 0xBFDF.
    EXPECT_EQ(psx_keybinds_pad_word(state_, 1), 0xFFFFu & ~0x4000u & ~0x0020u);
    uint8_t sticks[4] = {128, 128, 128, 128};
    state_[80] = 1;  // Left too: right wins
    // Fills values the caller has set to the centre, 128. Left and right held together give 255 on
    // the horizontal axis, and the vertical one stays as it was.
    psx_keybinds_sticks(state_, 1, sticks);
    EXPECT_EQ(sticks[0], 255);
    EXPECT_EQ(sticks[1], 128);
    EXPECT_TRUE(psx_keybinds_dpad_active(state_, 1));
    // A null key array or a player above 5 gives all 32 bits set, which differs from the 0xFFFF of
    // an idle pad.
    EXPECT_EQ(psx_keybinds_pad_word(nullptr, 1), 0xFFFFFFFFu);
    EXPECT_EQ(psx_keybinds_pad_word(state_, 6), 0xFFFFFFFFu);

    std::fill(std::begin(state_), std::end(state_), 0);
    // Cross now answers to X or to the mouse button: with no key held, bit 0 of the mouse mask
    // alone presses it.
    psx_keybinds_set_button_alt(1, 4, 513);
    s_mouse = 1;  // left button
    EXPECT_EQ(psx_keybinds_pad_word(state_, 1), 0xFFFFu & ~0x4000u);
    s_mouse = 0;
    EXPECT_FALSE(psx_keybinds_dpad_active(state_, 1));

    // A session row replaces both columns.
    int32_t row[24] = {};
    // The other 23 entries are 0, unbound, so X held along with A must not press cross while the
    // session row is in force.
    row[5] = 4;  // A: circle
    ASSERT_EQ(psx_keybinds_set_session_player(1, row), 1);
    state_[4] = 1;
    state_[27] = 1;
    EXPECT_EQ(psx_keybinds_pad_word(state_, 1), 0xFFFFu & ~0x2000u);
    psx_keybinds_clear_session_players();
    // With the session row gone the player's own table counts again: X clears 0x4000 and A clears
    // 0x1000, leaving 0xAFFF.
    EXPECT_EQ(psx_keybinds_pad_word(state_, 1), 0xFFFFu & ~0x4000u & ~0x1000u);
    EXPECT_EQ(psx_keybinds_set_session_player(0, row), 0);
    EXPECT_EQ(psx_keybinds_set_session_player(1, nullptr), 0);
}

TEST_F(KeybindsTest, SuppressedKeyStaysHiddenUntilReleased) {
    state_[40] = 1;  // Return: start
    psx_keybinds_suppress_control(1, 40);
    EXPECT_TRUE(psx_keybinds_control_suppressed(1, 40));
    EXPECT_EQ(psx_keybinds_pad_word(state_, 1), 0xFFFFu);
    uint8_t host[512];
    // Copies the key array with suppressed keys shown as up, so the host does not act on a press
    // that the pad is not shown either.
    psx_keybinds_host_keys(state_, host);
    EXPECT_EQ(host[40], 0);
    EXPECT_EQ(psx_keybinds_pad_word(state_, 1), 0xFFFFu);  // still held: still hidden
    state_[40] = 0;
    // The suppression ends when a query sees the key up. control_suppressed takes no key array, so
    // this call has to come before the check.
    EXPECT_EQ(psx_keybinds_pad_word(state_, 1), 0xFFFFu);  // seen released
    EXPECT_FALSE(psx_keybinds_control_suppressed(1, 40));
    state_[40] = 1;
    EXPECT_EQ(psx_keybinds_pad_word(state_, 1), 0xFFFFu & ~0x0008u);
    psx_keybinds_host_keys(state_, host);
    EXPECT_EQ(host[40], 1);
    // The buffer still holds 1 for this key from the call above, so a null array must clear it and
    // not just return.
    psx_keybinds_host_keys(nullptr, host);
    EXPECT_EQ(host[40], 0);
    // Code 518 is not accepted as a control, so nothing is marked for it.
    psx_keybinds_suppress_control(1, 518);
    psx_keybinds_suppress_control(0, 40);
    EXPECT_FALSE(psx_keybinds_control_suppressed(1, 518));
    psx_keybinds_suppress_control(2, 40);
    // Lifts the suppression at once, without waiting for the key to be seen up.
    psx_keybinds_release_control(2, 40);
    EXPECT_FALSE(psx_keybinds_control_suppressed(2, 40));
}

}  // namespace
