// The generic two-player keyboard store: path rule, file forms, the SNES
// button word.
#include "launcher/input/generic_kb_binds.h"

#include <unistd.h>

#include <functional>
#include <vector>

#include "tests/launcher/input/bind_store_fixture.h"

namespace {

// Tests the two-player keyboard store from the path it derives, through loading, changing and
// saving keybinds.ini, to the button word it makes from a key array. The store's functions take no
// handle: path and binds live in state shared by the process, so the fixture resets them before
// and after each test. It also makes the scratch folder the working directory, so that a bare
// "keybinds.ini" lands there.
class GenericKbBinds : public BindStoreTest {
protected:
    void SetUp() override {
        BindStoreTest::SetUp();
        tesselui_keybinds_reset_for_test();
        old_cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        // The working directory belongs to the whole process; without this, later tests would
        // start in this test's folder.
        std::filesystem::current_path(old_cwd);
        tesselui_keybinds_reset_for_test();
        BindStoreTest::TearDown();
    }
    std::filesystem::path old_cwd;
};

TEST_F(GenericKbBinds, ThePathIsTheFolderOfTheNamedFile) {
    struct Case {
        std::string arg, expect;
    };
    // The limit lies between these two: 498 characters of folder plus the 12 of "keybinds.ini"
    // make 510 and are accepted, while 499 + 12 = 511 falls back to the bare name.
    const std::string folder498 = "/" + std::string(496, 'f') + "/";
    const std::string folder499 = "/" + std::string(497, 'f') + "/";
    for (const Case& c : {Case{dir + "/game.sfc", dir + "/keybinds.ini"}, Case{"roms\\game.sfc", "roms\\keybinds.ini"},
                          Case{"game.sfc", "keybinds.ini"}, Case{"", "keybinds.ini"},
                          Case{folder498 + "x", folder498 + "keybinds.ini"}, Case{folder499 + "x", "keybinds.ini"}}) {
        // The return value is left unchecked because the path is set even where the file cannot be
        // created, as in the long folders.
        tesselui_keybinds_init(c.arg.c_str());
        EXPECT_EQ(std::string(tesselui_keybinds_path()), c.expect) << c.arg.size();
    }
    tesselui_keybinds_init(nullptr);
    EXPECT_STREQ(tesselui_keybinds_path(), "keybinds.ini");
    EXPECT_TRUE(std::filesystem::exists(dir + "/keybinds.ini"));
}

// File text -> loaded state -> written text.
TEST_F(GenericKbBinds, LoadingAndWriting) {
    const std::string file = path("keybinds.ini");
    // No file exists yet, so this init writes one with the defaults, which the next checks read.
    ASSERT_GT(tesselui_keybinds_init(file.c_str()), 0);
    const std::string fresh = read(file);
    EXPECT_EQ(fresh.rfind("# Controller Keybinds\n# Edit values to customize. Restart the game to apply.\n", 0), 0u);
    EXPECT_NE(fresh.find("# put BOTH players on the keyboard -- rebind one if you do.\n\n[player1]\n"
                         "a       = X\nb       = Z\nx       = S\ny       = A\nl       = C\nr       = V\n"
                         "start   = Return\nselect  = Right Shift\nup      = Up\ndown    = Down\n"
                         "left    = Left\nright   = Right\nl2      = Q\nr2      = E\nl3      = None\n"
                         "r3      = None\n\n[player2]\n"),
              std::string::npos)
        << fresh;
    struct Case {
        const char* name;
        const char* text;
        std::function<void()> check;
    };
    const std::vector<Case> cases = {
        {"player3 selects nobody", "[player3]\na = K\n[player2]\nA = K\n",
         [] {
             // 27 is X, the default: the K line under [player3] was dropped. Had it gone to player
             // 1, this would be 14.
             EXPECT_EQ(tesselui_keybinds_get_button(1, 0), 27);
             EXPECT_EQ(tesselui_keybinds_get_button(2, 0), 14);  // a capital button name is accepted
         }},
        {"a capital section is no section", "[Player1]\nb = K\n", [] { EXPECT_EQ(tesselui_keybinds_get_button(1, 1), 29); }},
        {"aliases, None, unknown and empty", "[player1]\nstart = enter\nselect = LShift\nx = None\ny = Bogus\nl =\n",
         [] {
             EXPECT_EQ(tesselui_keybinds_get_button(1, 6), 40);
             EXPECT_EQ(tesselui_keybinds_get_button(1, 7), 225);
             EXPECT_EQ(tesselui_keybinds_get_button(1, 2), 0);
             // A line with an unknown or empty value unbinds the button, while a button with no
             // line keeps its default.
             EXPECT_EQ(tesselui_keybinds_get_button(1, 3), 0);
             EXPECT_EQ(tesselui_keybinds_get_button(1, 4), 0);
         }},
        {"mouse names are not keys here", "[player1]\na = Mouse1\n", [] { EXPECT_EQ(tesselui_keybinds_get_button(1, 0), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the previous case's binds, so a default expected below cannot be a leftover.
        tesselui_keybinds_reset_for_test();
        write(file, c.text);
        ASSERT_GT(tesselui_keybinds_init(file.c_str()), 0);
        c.check();
        EXPECT_EQ(read(file), c.text) << "loading never writes";
    }
    // Setting, then loading again without saving, brings back the file's key.
    write(file, "[player1]\nstart = Return\n");
    tesselui_keybinds_init(file.c_str());
    tesselui_keybinds_set_button(1, 6, 44);
    EXPECT_EQ(tesselui_keybinds_get_button(0, 6), 44) << "any player but 2 is player 1";
    tesselui_keybinds_init(file.c_str());
    EXPECT_EQ(tesselui_keybinds_get_button(1, 6), 40);
    // Button 15 is the last of 16; the next call tries the first index past the end.
    tesselui_keybinds_set_button(2, 15, 44);
    tesselui_keybinds_set_button(2, 16, 44);  // ignored
    EXPECT_EQ(tesselui_keybinds_save(), 1);
    EXPECT_NE(read(file).find("\n[player2]\n"), std::string::npos);
    // Scancode 44 is saved by its name, Space. Player 1 has no button on 44 after the reload, so
    // this line can only come from player 2's section.
    EXPECT_NE(read(file).find("r3      = Space\n\n"), std::string::npos) << read(file);
    tesselui_keybinds_reset_player(2);
    EXPECT_EQ(tesselui_keybinds_get_button(2, 15), 0);
    EXPECT_EQ(tesselui_keybinds_button_count(), 16);
    EXPECT_STREQ(tesselui_keybinds_button_name(12), "l2");
    EXPECT_STREQ(tesselui_keybinds_button_name(16), "?");
    EXPECT_EQ(tesselui_keybinds_get_button(1, 16), 0);
}

TEST_F(GenericKbBinds, AFolderInThePlaceOfTheFileIsLeftAlone) {
    std::filesystem::create_directory(path("keybinds.ini"));
    // The argument names a file x, but only its folder counts, so the store's path is the
    // directory made above. Init reports 0 instead of a positive value.
    EXPECT_EQ(tesselui_keybinds_init(path("x").c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(path("keybinds.ini")));
}

TEST_F(GenericKbBinds, TheButtonWord) {
    uint8_t keys[512] = {};
    EXPECT_EQ(tesselui_keybinds_read_player(nullptr, 1), 0);
    keys[40] = keys[229] = 1;  // Return and Right Shift: start and select
    // 0x300 holds both bits, 0x100 and 0x200. Start and select are checked here, which is why the
    // table below leaves out buttons 6 and 7.
    EXPECT_EQ(tesselui_keybinds_read_player(keys, 1), 0x300);
    keys[40] = keys[229] = 0;
    struct Bit {
        int button;
        uint16_t bit;
    };
    // One key is held at a time, so the word must equal that button's bit exactly. Buttons 12 and
    // 15, l2 and r3, have no bit in the word and give 0.
    for (const Bit b : {Bit{0, 0x08}, Bit{1, 0x800}, Bit{2, 0x04}, Bit{3, 0x400}, Bit{4, 0x02}, Bit{5, 0x01},
                        Bit{8, 0x80}, Bit{9, 0x40}, Bit{10, 0x20}, Bit{11, 0x10}, Bit{12, 0}, Bit{15, 0}}) {
        tesselui_keybinds_reset_for_test();
        tesselui_keybinds_set_button(2, b.button, 30);
        keys[30] = 1;
        EXPECT_EQ(tesselui_keybinds_read_player(keys, 2), b.bit) << b.button;
        keys[30] = 0;
    }
    // An unbound button never reads scancode 0; a code past SDL's array is never read.
    tesselui_keybinds_reset_for_test();
    tesselui_keybinds_set_button(1, 0, 0);
    // keys has the indices 0 to 511, so using 513 as an index would read outside the array.
    tesselui_keybinds_set_button(1, 1, 513);
    keys[0] = 1;
    EXPECT_EQ(tesselui_keybinds_read_player(keys, 1), 0);
}

}  // namespace
