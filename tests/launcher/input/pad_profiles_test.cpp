// The PSX, SNES and N64 pad specs over the pad-profile store, and what the
// runtime's input.ini reader makes of a file the store seeded.
#include "launcher/input/pad_profiles.h"

#include <SDL.h>

#include "frontend/host/host_input.h"
#include "tests/launcher/input/bind_store_fixture.h"

namespace {

// Checks the three pad spec tables, then runs the PSX, SNES and N64 wrapper calls, each of which
// passes its own spec to the shared profile store. Most tests change or load a scratch ini file
// and compare the labels with the text on disk. One also hands a PSX file to the runtime's reader,
// to show that both sides understand the same format. The stores and the runtime's input state
// outlive a test, so TearDown resets both before the base fixture goes.
class PadProfiles : public BindStoreTest {
protected:
    void SetUp() override {
        BindStoreTest::SetUp();
        vez_pad_binds_reset_stores_for_test();
        file = path("input.ini");
    }
    void TearDown() override {
        vez_pad_binds_reset_stores_for_test();
        host_input_power_on_reset();
        BindStoreTest::TearDown();
    }
    // A null guid gives the label from the global [mapping].
    std::string psx_label(const char* guid, int input) {
        char out[64];
        vez_psx_pad_binds_label(file.c_str(), guid, input, out, sizeof out);
        return out;
    }
    std::string file;
};

TEST_F(PadProfiles, TheSpecsTables) {
    // The width is the spec's key padding, and first_cardinal is the index where its four d-pad
    // directions begin.
    struct Row {
        const VezPadSpec* spec;
        int count, first_cardinal, deadzone, width;
        const char* first_key;
        const char* last_key;
        const char* last_default;
    };
    // The N64 table starts with buttons, so its d-pad group covers inputs 4 to 7, while PSX and
    // SNES have theirs at 0 to 3. The last key is looked up through count, which ties the length
    // of the tables to that number.
    for (const Row& r : {Row{&kPsxPadSpec, 24, 0, 10, 9, "up", "rs_right", "rightx+"},
                         Row{&kSnesPadSpec, 12, 0, 10, 0, "up", "r", "rightshoulder"},
                         Row{&kN64PadSpec, 18, 4, 15, 0, "a", "stick_right", "leftx+"}}) {
        SCOPED_TRACE(r.first_key);
        EXPECT_EQ(r.spec->count, r.count);
        EXPECT_EQ(r.spec->cardinal_count, 4);
        EXPECT_EQ(r.spec->first_cardinal, r.first_cardinal);
        EXPECT_EQ(r.spec->default_deadzone, r.deadzone);
        EXPECT_EQ(r.spec->key_width, r.width);
        EXPECT_STREQ(r.spec->keys[0], r.first_key);
        EXPECT_STREQ(r.spec->keys[r.count - 1], r.last_key);
        EXPECT_STREQ(r.spec->defaults[r.count - 1], r.last_default);
    }
    EXPECT_STREQ(kSnesPadSpec.keys[6], "a");
    EXPECT_STREQ(kSnesPadSpec.defaults[6], "b");  // SNES A is SDL's east button
    EXPECT_STREQ(kN64PadSpec.defaults[2], "lefttrigger+");
    EXPECT_EQ(kSnesPadSpec.legacy_probe, nullptr);
    EXPECT_STREQ(kPsxPadSpec.legacy_probe[1], "rs_");
    // The list of probes ends with a null pointer, and a spec without an older layout has no list
    // at all.
    EXPECT_EQ(kPsxPadSpec.legacy_probe[2], nullptr);
}

TEST_F(PadProfiles, ANewPsxFileStartsWithTheSeedAndTheRuntimeReadsIt) {
    vez_psx_pad_binds_init(file.c_str());
    EXPECT_EQ(read(file).rfind("; Kelvane input mapping. PSX buttons are active when any listed\n"
                               "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
                               "; [gamepads] lists previously used pads (guid = display name).\n"
                               "\n[controller]\nenabled = true\ndevice = 0\ndeadzone = 3277\n\n[mapping]\n",
                               0),
              0u)
        << read(file);
    // Input 6 is cross and 9 is l2. Kind 1 takes an SDL button and kind 2 an SDL axis, whose final
    // argument picks the half.
    vez_psx_pad_binds_set(file.c_str(), "03000000abcd", 6, 1, SDL_CONTROLLER_BUTTON_B, 0);
    vez_psx_pad_binds_set(file.c_str(), "03000000abcd", 9, 2, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1);
    const std::string text = read(file);
    // Both sets rewrote the file, and the [controller] section has to survive that.
    EXPECT_NE(text.find("\n[controller]\nenabled = true\ndevice = 0\ndeadzone = 3277\n"), std::string::npos) << text;
    EXPECT_EQ(psx_label("03000000abcd", 6), "b");
    EXPECT_EQ(psx_label("03000000abcd", 9), "righttrigger+");
    // The changes belong to one guid, so the global mapping still has cross on "a".
    EXPECT_EQ(psx_label(nullptr, 6), "a");

    // The runtime's reader: the default map and the pad's own, and no rewrite.
    load_input_config((dir + "/brightmoor").c_str());
    EXPECT_EQ(read(file), text);
    const PsxButtonMap* dflt = controller_default_map();
    const PsxButtonMap* pad = controller_guid_map("03000000abcd");
    // An assertion, because the loop below indexes this pointer.
    ASSERT_NE(pad, nullptr);
    for (int i = 0; i < PSX_MAP_INPUTS; ++i) {
        // Inputs are found by name, so the test does not depend on the order of the runtime's map.
        // The sizes are asserted before sources[0] is read.
        const std::string name = dflt[i].name;
        if (name == "cross") {
            ASSERT_EQ(dflt[i].sources.size(), 1u);
            EXPECT_EQ(dflt[i].sources[0].kind, 1);
            EXPECT_EQ(dflt[i].sources[0].index, SDL_CONTROLLER_BUTTON_A);
            ASSERT_EQ(pad[i].sources.size(), 1u);
            EXPECT_EQ(pad[i].sources[0].index, SDL_CONTROLLER_BUTTON_B);
        }
        if (name == "l2") {
            ASSERT_EQ(pad[i].sources.size(), 1u);
            EXPECT_EQ(pad[i].sources[0].kind, 2);
            EXPECT_EQ(pad[i].sources[0].index, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        }
    }
}

TEST_F(PadProfiles, AnOlderPsxFileIsRewrittenOnce) {
    write(file, "[controller]\nenabled = true\n\n[mapping]\nup = dpup\ncross = b\n");
    vez_psx_pad_binds_init(file.c_str());
    const std::string upgraded = read(file);
    EXPECT_NE(upgraded.find("ls_up     = lefty-\n"), std::string::npos) << upgraded;
    EXPECT_NE(upgraded.find("cross     = b\n"), std::string::npos);
    // Now current: the next load leaves it as it is.
    write(file, upgraded + "; a note of the user\n");
    vez_psx_pad_binds_init(file.c_str());
    EXPECT_EQ(read(file), upgraded + "; a note of the user\n");
}

TEST_F(PadProfiles, TheDpadGroupIsRepairedOnlyWithinItsOwnInputs) {
    std::string psx = "[mapping]\n";
    // Writes all 24 defaults except for input 1, down, which gets dpup and so clashes with up. The
    // stick keys are present, so the file does not count as an older layout and the change below
    // comes from the repair alone.
    for (int i = 0; i < 24; ++i)
        psx += std::string(kPsxPadSpec.keys[i]) + " = " + (i == 1 ? "dpup" : kPsxPadSpec.defaults[i]) + "\n";
    write(file, psx);
    // No init is called first: asking for a label loads the file and repairs it.
    EXPECT_EQ(psx_label(nullptr, 1), "dpdown");
    EXPECT_NE(read(file).find("down      = dpdown\n"), std::string::npos);

    const std::string n64_file = path("n64/input.ini");
    std::filesystem::create_directory(path("n64"));
    // Both pairs share dpup, but just dpad_up and dpad_down belong to the d-pad group. Input 5,
    // dpad_down, is repaired to dpdown, while 10 and 11, the C buttons, may share a source and
    // keep dpup.
    write(n64_file, "[mapping]\ndpad_up = dpup\ndpad_down = dpup\nc_up = dpup\nc_down = dpup\n");
    char out[64];
    vez_n64_pad_binds_source(n64_file.c_str(), nullptr, 5, out, sizeof out);
    EXPECT_STREQ(out, "dpdown");
    vez_n64_pad_binds_source(n64_file.c_str(), nullptr, 10, out, sizeof out);
    EXPECT_STREQ(out, "dpup");
    vez_n64_pad_binds_source(n64_file.c_str(), nullptr, 11, out, sizeof out);
    EXPECT_STREQ(out, "dpup");
    // A new N64 file holds its seed, with the em dash.
    std::filesystem::remove(n64_file);
    // The file is gone, so this init starts over from the seed even though the same path was
    // loaded before.
    vez_n64_pad_binds_init(n64_file.c_str());
    EXPECT_NE(read(n64_file).find("NOT here \xE2\x80\x94 they stay in the runners' own input.cfg.\n\n"),
              std::string::npos);
}

TEST_F(PadProfiles, TheFamiliesForwardToTheirOwnSpec) {
    const std::string snes = path("snes.ini");
    // The first call on this path, without an init. The deadzone of -1 leaves the SNES default of
    // 10, checked below.
    vez_snes_pad_binds_remember(snes.c_str(), "aa11", "Pad One", -1);
    vez_snes_pad_binds_rename(snes.c_str(), "aa11", "Mine");
    EXPECT_EQ(vez_snes_pad_binds_known_count(snes.c_str()), 1);
    char guid[40], name[64];
    ASSERT_EQ(vez_snes_pad_binds_known_at(snes.c_str(), 0, guid, sizeof guid, name, sizeof name), 1);
    EXPECT_STREQ(guid, "aa11");
    EXPECT_STREQ(name, "Mine");
    EXPECT_EQ(vez_snes_pad_binds_name_is_custom(snes.c_str(), "aa11"), 1);
    EXPECT_EQ(vez_snes_pad_binds_deadzone(snes.c_str(), "aa11"), 10);
    EXPECT_EQ(vez_n64_pad_binds_deadzone(path("n.ini").c_str(), "none"), 15);
    // Saving a profile replaces even a name the user gave, so "Mine" becomes "Saved".
    vez_snes_pad_binds_save_profile(snes.c_str(), "aa11", "Saved", 0, 40);
    vez_snes_pad_binds_name(snes.c_str(), "aa11", name, sizeof name);
    EXPECT_STREQ(name, "Saved");
    EXPECT_EQ(vez_snes_pad_binds_deadzone(snes.c_str(), "aa11"), 40);
    // Moves SNES A from its default "b" to "a", so the reset below has something to undo.
    vez_snes_pad_binds_set(snes.c_str(), "aa11", 6, 1, SDL_CONTROLLER_BUTTON_A, 0);
    char out[48];
    vez_snes_pad_binds_label(snes.c_str(), "aa11", 6, out, sizeof out);
    EXPECT_STREQ(out, "a");
    vez_snes_pad_binds_reset(snes.c_str(), "aa11");
    vez_snes_pad_binds_label(snes.c_str(), "aa11", 6, out, sizeof out);
    EXPECT_STREQ(out, "b");
    EXPECT_NE(read(snes).rfind("; vossmark input mapping.", 0), std::string::npos);
    // The spec's key width is 0, and the file then uses 11: "a", ten blanks of padding and " = ".
    EXPECT_NE(read(snes).find("\na           = b\n"), std::string::npos) << "keys padded to 11";
    vez_snes_pad_binds_delete(snes.c_str(), "aa11");
    EXPECT_EQ(vez_snes_pad_binds_known_count(snes.c_str()), 0);
    // The PSX family did not see any of it.
    EXPECT_EQ(vez_psx_pad_binds_known_count(file.c_str()), 0);
}

TEST_F(PadProfiles, SnesTokensUiRowsAndTheN64Path) {
    struct Token {
        const char* in;
        const char* out;
    };
    // Tokens match without regard to case, so "LB" and "dpadUp" are found. Unknown, overlong and
    // null tokens give null.
    for (const Token t : {Token{"LB", "leftshoulder"}, Token{"dpadUp", "dpup"}, Token{"r3", "rightstick"},
                          Token{"guide", "guide"}, Token{"dpad_up", nullptr}, Token{"", nullptr},
                          Token{nullptr, nullptr}, Token{"lbxxxxxxxxxxxxxxxxxxxxxx", nullptr}}) {
        const char* got = vez_snes_pad_binds_legacy_token(t.in);
        if (t.out) {
            EXPECT_STREQ(got, t.out) << t.in;
        } else {
            EXPECT_EQ(got, nullptr) << (t.in ? t.in : "(null)");
        }
    }
    // Indexed by menu row, with the store's input index as the value. Inputs 5 and 4 come last in
    // the menu, so row 10 is input 5 and row 11 is input 4.
    const int rows[] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};
    for (int r = 0; r < 12; ++r) EXPECT_EQ(vez_snes_pad_binds_index_from_ui(r), rows[r]);
    EXPECT_EQ(vez_snes_pad_binds_index_from_ui(10), 5);
    // There are 12 rows, so 12 and -1 lie just outside and give -1.
    EXPECT_EQ(vez_snes_pad_binds_index_from_ui(12), -1);
    EXPECT_EQ(vez_snes_pad_binds_index_from_ui(-1), -1);
    char out[64];
    // Swaps the file name after the last separator for input.ini and keeps the folder, mixed
    // separators included.
    vez_n64_pad_binds_path("/games/n64\\run/input.cfg", out, sizeof out);
    EXPECT_STREQ(out, "/games/n64\\run/input.ini");
    vez_n64_pad_binds_path("input.cfg", out, sizeof out);
    EXPECT_STREQ(out, "input.ini");
}

}  // namespace
