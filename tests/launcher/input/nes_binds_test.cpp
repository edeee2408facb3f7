// keybinds.ini of the NES front end: the default file, the grammar of the
// three kinds of section, the one-time camera back-fill and key-by-key writes.
#include "launcher/input/nes_binds.h"

#include <vector>

#include "launcher/input/ini_kv.h"
#include "tests/launcher/input/bind_store_fixture.h"

namespace {

// Checks the keyboard, camera and Zapper settings of keybinds.ini, both as the getters report them
// and as text in the file. Init creates a missing file, adds missing camera keys to an existing
// one and otherwise leaves the text alone, while the setters change single keys in place. The
// getters load the file when nothing is loaded yet, so the fixture resets the state around each
// test. Players, buttons and camera actions are passed as indices, the enum giving some of the
// buttons, and bindings are SDL scancodes with 0 for unbound.
enum { kUp = 0, kA = 4, kStart = 6, kSelect = 7 };

class NesBinds : public BindStoreTest {
protected:
    void SetUp() override {
        BindStoreTest::SetUp();
        vez_nes_binds_reset_for_test();
        file = path("keybinds.ini");
    }
    void TearDown() override {
        vez_nes_binds_reset_for_test();
        BindStoreTest::TearDown();
    }
    // Returns {mouse, crosshair}. Both start at 7, so an output that was not written cannot pass
    // for 0 or 1.
    std::vector<int32_t> zapper() {
        int32_t m = 7, c = 7;
        vez_nes_zapper_get(file.c_str(), &m, &c);
        return {m, c};
    }
    std::string file;
};

TEST_F(NesBinds, AMissingFileGetsTheDefaultFile) {
    vez_nes_binds_init(file.c_str());
    const std::string text = read(file);
    EXPECT_EQ(text.rfind("# NES Controller Keybinds\n# Edit key names to customize. Use SDL key names.\n", 0), 0u);
    // The C++ escape "\\" is one backslash in the file, so player 1's select and player 2's start
    // are both the Backslash key, scancode 49.
    EXPECT_NE(text.find("\n\n[player1]\na = Z\nb = X\nselect = \\\nstart = Return\nup = Up\ndown = Down\n"
                        "left = Left\nright = Right\n\n[player2]\na = K\nb = L\nselect = Right Shift\n"
                        "start = \\\nup = W\ndown = S\nleft = A\nright = D\n\n[zapper]\n"),
              std::string::npos);
    EXPECT_NE(text.find("mouse = true\n# Show a crosshair at the aim point (and hide the OS cursor).\n"
                        "crosshair = true\n\n[camera]\n"),
              std::string::npos);
    EXPECT_NE(text.find("look_up = Keypad 8\n"), std::string::npos);
    EXPECT_NE(text.find("toggle = Keypad 0\n\n# Gamepad bindings"), std::string::npos);
    EXPECT_NE(text.find("e.g. \"a, b\".\n"), std::string::npos);
    EXPECT_NE(text.find("[gamepad2]\na = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\n"
                        "left = dpleft\nright = dpright\ndeadzone = 16000\nanalog = true\n\n"),
              std::string::npos);
    EXPECT_EQ(text.find("[player3]"), std::string::npos);  // SDL names Backslash "\\"
    EXPECT_EQ(vez_nes_binds_get(file.c_str(), 1, kStart), 49);
    EXPECT_EQ(vez_nes_binds_get(file.c_str(), 0, kSelect), 49);
    // Player index 2 is valid but has no default keys, whereas index 4 and button 8 are out of
    // range. All three read as 0.
    EXPECT_EQ(vez_nes_binds_get(file.c_str(), 2, kUp), 0);
    EXPECT_EQ(vez_nes_binds_get(file.c_str(), 4, kUp), 0);
    EXPECT_EQ(vez_nes_binds_get(file.c_str(), 0, 8), 0);
    // Camera action 6 is zoom_in, and 87 is the scancode of Keypad +. The actions run from 0 to
    // 11, so 12 gives 0.
    EXPECT_EQ(vez_nes_camera_bind_get(file.c_str(), 6), 87);
    EXPECT_EQ(vez_nes_camera_bind_get(file.c_str(), 12), 0);
    EXPECT_EQ(zapper(), (std::vector<int32_t>{1, 1}));
    // Loading the default file writes nothing.
    vez_nes_binds_init(file.c_str());
    // The default file already lists every camera key, so the second load finds nothing to
    // back-fill.
    EXPECT_EQ(read(file), text);
}

TEST_F(NesBinds, OldFilesGainTheCameraKeysOnce) {
    write(file, "[player1]\nup = I\n\n[player2]\nup = T\n");
    vez_nes_binds_init(file.c_str());
    // The back-fill goes at the end, after a blank line, and leaves the older sections as they
    // were.
    std::string expect = "[player1]\nup = I\n\n[player2]\nup = T\n\n[camera]\n";
    // The keys stand in the order of their action index, look_up being 0 and toggle 11.
    const char* keys[] = {"look_up = Keypad 8",        "look_down = Keypad 2",     "look_left = Keypad 4",
                          "look_right = Keypad 6",     "roll_left = Keypad 7",     "roll_right = Keypad 9",
                          "zoom_in = Keypad +",        "zoom_out = Keypad -",      "sprite_smaller = Keypad 1",
                          "sprite_larger = Keypad 3", "reset = Keypad 5",          "toggle = Keypad 0"};
    for (const char* k : keys) expect += std::string(k) + "\n";
    EXPECT_EQ(read(file), expect);
    EXPECT_EQ(vez_nes_binds_get(file.c_str(), 0, kUp), 12);
    // All twelve keys are now present, so loading again must not append a second section.
    vez_nes_binds_init(file.c_str());
    EXPECT_EQ(read(file), expect);

    // Only the missing ones are added.
    write(file, "[camera]\nzoom_in = Q\n");
    vez_nes_binds_init(file.c_str());
    // Scancode 20 is Q: the user's own zoom_in wins over the default. The eleven missing keys are
    // added below it in the same section, starting with look_up.
    EXPECT_EQ(vez_nes_camera_bind_get(file.c_str(), 6), 20);
    const std::string t = read(file);
    EXPECT_EQ(t.rfind("[camera]\nzoom_in = Q\nlook_up = Keypad 8\n", 0), 0u);
    EXPECT_EQ(t.find("zoom_in = Keypad"), std::string::npos);
}

// File text -> player 1's a key and the Zapper switches.
TEST_F(NesBinds, TheFileGrammar) {
    // Added to every case so that no camera key is missing. Without it init would back-fill the
    // file and the check for unchanged text would fail.
    const std::string camera = "[camera]\nlook_up=Keypad 8\nlook_down=Keypad 2\nlook_left=Keypad 4\n"
                               "look_right=Keypad 6\nroll_left=Keypad 7\nroll_right=Keypad 9\nzoom_in=Keypad +\n"
                               "zoom_out=Keypad -\nsprite_smaller=Keypad 1\nsprite_larger=Keypad 3\n"
                               "reset=Keypad 5\ntoggle=Keypad 0\n";
    // For player 1's a key, 29 is the default Z and means the line was ignored. A 0 means the line
    // was taken but its name gave no key.
    struct Case {
        std::string text;
        int32_t a;
        std::vector<int32_t> zapper;
    };
    // The Zapper rows show which words count as true: yes, true and 1, in any case of letters.
    // Words such as on, 2 and truex read as false, and a switch that the file does not mention
    // stays at its default of 1.
    const std::vector<Case> cases = {
        {"[player1]\na = Q\n", 20, {1, 1}},
        {"  [player1]  \n   A   =   space  \r\n", 44, {1, 1}},  // keys are lower-cased, names looked up as SDL does
        {"[player1]\na = lshift\n", 225, {1, 1}},
        {"[player1]\na = Z, X\n", 0, {1, 1}},  // one name per button
        {"[player1]\na = Nonsense\n", 0, {1, 1}},
        {"[player1]\na =\n", 0, {1, 1}},
        {"[Player1]\na = Q\n", 29, {1, 1}},  // section names are case-sensitive
        {"[gamepad1]\na = Q\n", 29, {1, 1}},
        {"[player1]\n# a = Q\n; a = W\n", 29, {1, 1}},
        {"[zapper]\nmouse = Yes\ncrosshair = TRUE\n", 29, {1, 1}},
        {"[zapper]\nmouse = on\ncrosshair = 2\n", 29, {0, 0}},
        {"[zapper]\nmouse = 1\ncrosshair = no\n", 29, {1, 0}},
        {"[zapper]\nmouse = truex\ncrosshair = false\nother = true\n", 29, {0, 0}},
    };
    for (const Case& c : cases) {
        const std::string text = c.text + camera;
        write(file, text);
        // Each init starts from the defaults again, so the rows without a usable player 1 line
        // read 29 whatever the row before had set.
        vez_nes_binds_init(file.c_str());
        EXPECT_EQ(vez_nes_binds_get(file.c_str(), 0, kA), c.a) << c.text;
        EXPECT_EQ(zapper(), c.zapper) << c.text;
        EXPECT_EQ(read(file), text) << "a file with every camera key is not written";
    }
}

TEST_F(NesBinds, ChangesAreWrittenKeyByKey) {
    // With the camera section complete, the loads add no lines of their own and the text below
    // shows the setters' work alone.
    const std::string camera = "[camera]\nlook_up=Keypad 8\nlook_down=Keypad 2\nlook_left=Keypad 4\n"
                               "look_right=Keypad 6\nroll_left=Keypad 7\nroll_right=Keypad 9\nzoom_in=Keypad +\n"
                               "zoom_out=Keypad -\nsprite_smaller=Keypad 1\nsprite_larger=Keypad 3\n"
                               "reset=Keypad 5\ntoggle=Keypad 0\n";
    write(file, "# mine\n[player1]\nup = I\n\n[gamepad1]\na = a\n\n" + camera);
    vez_nes_binds_set(file.c_str(), 0, kUp, 26);
    // No [player3] section exists yet, so it is appended at the end of the file. The same goes for
    // [player4], where scancode 0 is written as None.
    vez_nes_binds_set(file.c_str(), 2, kA, 4);
    vez_nes_binds_set(file.c_str(), 3, kA, 0);
    // Index 4 would be a fifth player and is ignored, as is camera action 12 below.
    vez_nes_binds_set(file.c_str(), 4, kA, 4);
    vez_nes_camera_bind_set(file.c_str(), 11, 44);
    vez_nes_camera_bind_set(file.c_str(), 12, 44);
    std::string t = read(file);
    // The up line is replaced where it stood. The user's comment and the [gamepad1] section come
    // through untouched.
    EXPECT_EQ(t.rfind("# mine\n[player1]\nup = W\n\n[gamepad1]\na = a\n\n[camera]\n", 0), 0u);
    EXPECT_NE(t.find("toggle = Space\n\n[player3]\na = A\n\n[player4]\na = None\n"), std::string::npos);
    EXPECT_EQ(t.find("player5"), std::string::npos);

    // Player 3 has no default keys, so each one is written as None. The a line already existed and
    // keeps its place; the other keys follow in index order.
    vez_nes_binds_reset(file.c_str(), 2);
    t = read(file);
    EXPECT_NE(t.find("[player3]\na = None\nup = None\ndown = None\nleft = None\nright = None\nb = None\n"
                     "start = None\nselect = None\n"),
              std::string::npos);
    vez_nes_binds_reset(file.c_str(), 0);
    // Scancode 82 is the Up arrow, player 1's default.
    EXPECT_EQ(vez_nes_binds_get(file.c_str(), 0, kUp), 82);
    vez_nes_camera_bind_reset(file.c_str());
    EXPECT_NE(read(file).find("toggle = Keypad 0\n"), std::string::npos);

    vez_nes_zapper_set(file.c_str(), 5, 0);
    // The 5 reads back as 1 and is written as true: the switch is kept as 0 or 1.
    EXPECT_EQ(zapper(), (std::vector<int32_t>{1, 0}));
    EXPECT_NE(read(file).find("[zapper]\nmouse = true\ncrosshair = false\n"), std::string::npos);
    // Reloaded from the file, everything set above comes back.
    vez_nes_binds_reset_for_test();
    EXPECT_EQ(zapper(), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(vez_nes_binds_get(file.c_str(), 0, kUp), 82);
    EXPECT_EQ(vez_nes_binds_get(file.c_str(), 2, kA), 0);
}

TEST_F(NesBinds, TheZapperSetterDoesNotLoad) {
    // Nothing has been loaded and no file exists. The setter writes just its own section, with
    // neither the default file nor the camera keys around it.
    vez_nes_zapper_set(file.c_str(), 0, 1);
    EXPECT_EQ(read(file), "[zapper]\nmouse = false\ncrosshair = true\n");
}

TEST_F(NesBinds, AFileThatCannotBeReadIsNotReplaced) {
    write(file, "[player1]\nup = I\n");
    // The switch makes reads fail while the file is there. Init must tell this from a missing
    // file, or it would write the defaults over the user's bindings.
    launcher_ini_kv_fail_reads_for_test(1);
    vez_nes_binds_init(file.c_str());
    launcher_ini_kv_fail_reads_for_test(0);
    EXPECT_EQ(read(file), "[player1]\nup = I\n");
    // Reading works again by now, yet the answer is the default 82 and not the file's I, 12. The
    // failed load counts as done and is not tried again here.
    EXPECT_EQ(vez_nes_binds_get(file.c_str(), 0, kUp), 82) << "the defaults are used";
}

}  // namespace
