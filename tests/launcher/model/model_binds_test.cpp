// The binding operations: per-console dispatch to the stores, labels, and
// the KeyMap hot keys that the runtime's key map reads back.
#include "launcher/model/model_binds.h"

#include <SDL.h>

#include "frontend/host/host_keymap.h"
#include "launcher/input/gb_binds.h"
#include "launcher/input/generic_kb_binds.h"
#include "launcher/input/genesis_binds.h"
#include "launcher/input/n64_binds.h"
#include "launcher/input/nes_binds.h"
#include "launcher/input/pad_profiles.h"
#include "launcher/input/psx_kb_binds.h"
#include "tests/launcher/model/binds_fixture.h"

namespace {

// Adds nothing to the fixture. It gives these tests their own suite name and serves as the base
// for the two pad fixtures below.
class ModelBinds : public BindsModelTest {};

// Begins with no bindings in the config, so the labels are the built-in ones, then loads a file
// whose lines each try one rule of the parser.
TEST_F(ModelBinds, HotkeyLabelsFromKeyMap) {
    LauncherModel& m = load("SEGA GENESIS");
    EXPECT_STREQ(m.hotkey_labels[0], "Alt+Return");
    EXPECT_STREQ(m.hotkey_labels[16], "Ctrl+L");
    EXPECT_STREQ(m.hotkey_labels[5], "");
    EXPECT_STREQ(m.hotkey_labels[7], "Keypad +");

    // Only lines under the KeyMap header count, so Rewind in Video and TurboToggle in Other have
    // no effect. The header matches in any case and without its closing bracket. None, (UNBOUND)
    // and an empty value all unbind, and text after # is ignored, so Reset keeps Ctrl+R.
    file("config.ini",
         "[Video]\nRewind = F1\n[keymap\n  Rewind\t= nOnE\r\nturbo = Space   # the old key\nPause=\n"
         "# Reset = F2\nToggleRenderer = (UNBOUND)\nFullscreen = F11\n[Other]\nTurboToggle = F3\n");
    launcher_binds_load(&m, config.c_str(), nullptr);
    EXPECT_STREQ(m.hotkey_labels[14], "(unbound)");
    EXPECT_STREQ(m.hotkey_labels[4], "Space");
    EXPECT_STREQ(m.hotkey_labels[2], "(unbound)");
    EXPECT_STREQ(m.hotkey_labels[1], "Ctrl+R");
    EXPECT_STREQ(m.hotkey_labels[10], "(unbound)");
    EXPECT_STREQ(m.hotkey_labels[0], "F11");
    EXPECT_STREQ(m.hotkey_labels[17], "F9");
}

// Sets hot keys through the launcher, checks the exact file, then loads that file with the
// runtime's own reader. Both sides have to agree on key names and modifiers, or a key shown in the
// launcher would not work in the game.
TEST_F(ModelBinds, HotkeysAreWrittenAsTheRuntimeKeyMapReadsThem) {
    LauncherModel& m = load("SEGA GENESIS");
    // The side of a modifier is dropped: left Ctrl with right Shift is written as Ctrl+Shift. The
    // runtime check below matches with left Shift for that reason.
    launcher_binds_set_hotkey(&m, 14, SDLK_F5, KMOD_LCTRL | KMOD_RSHIFT);
    launcher_binds_set_hotkey(&m, 0, SDLK_RETURN, KMOD_RALT);
    // Key 0 unbinds, even with a modifier held. It is written as None rather than left out,
    // because a missing line would mean the default key.
    launcher_binds_set_hotkey(&m, 4, 0, KMOD_LCTRL);
    // Hot keys end at index 17, so 18 is ignored. The comparison of the whole file below shows
    // that it adds no line.
    launcher_binds_set_hotkey(&m, 18, SDLK_F6, 0);
    EXPECT_STREQ(m.hotkey_labels[14], "Ctrl+Shift+F5");
    EXPECT_STREQ(m.hotkey_labels[0], "Alt+Return");
    EXPECT_STREQ(m.hotkey_labels[4], "(unbound)");
    EXPECT_EQ(read(config), "[KeyMap]\nRewind = Ctrl+Shift+F5\nFullscreen = Alt+Return\nTurbo = None\n");

    host_keymap_load(config.c_str());
    EXPECT_TRUE(host_keymap_match_event(HOST_KEY_REWIND, SDLK_F5, SDL_SCANCODE_F5, KMOD_LCTRL | KMOD_LSHIFT));
    // All modifiers of the binding are required, so F5 with Ctrl alone does not match
    // Ctrl+Shift+F5.
    EXPECT_FALSE(host_keymap_match_event(HOST_KEY_REWIND, SDLK_F5, SDL_SCANCODE_F5, KMOD_LCTRL));
    EXPECT_FALSE(host_keymap_match_event(HOST_KEY_REWIND, SDLK_F8, SDL_SCANCODE_F8, 0));
    EXPECT_TRUE(host_keymap_match_event(HOST_KEY_FULLSCREEN, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT));
    // Turbo = None has to be read as no key at all, so Tab does not trigger it.
    EXPECT_FALSE(host_keymap_match_event(HOST_KEY_TURBO, SDLK_TAB, SDL_SCANCODE_TAB, 0));
    // The match calls take no handle, so the key map is shared by the whole process. This load
    // replaces the one read from the test's private folder before other tests run.
    host_keymap_load(nullptr);
}

// The launcher_binds set calls count players from one, while the label arrays and this store count
// from zero. Player 6 here is index 5 in both checks that follow, and is refused.
TEST_F(ModelBinds, PsxSlotsAndPlayersBeyondTheStore) {
    LauncherModel& m = load("PLAYSTATION", "keybinds.ini");
    launcher_binds_set_button(&m, 6, 0, SDL_SCANCODE_Q);
    EXPECT_STREQ(m.key_labels[5][0], "(unbound)");
    EXPECT_EQ(vez_psx_binds_get(nullptr, 5, 0), 0);

    const int32_t primary = vez_psx_binds_get_slot((dir + "/keybinds.ini").c_str(), 0, 6, 0);
    // Stops the test if the default is missing. With a key of 0 the move below would be an
    // unbinding and would prove nothing.
    ASSERT_NE(primary, 0);
    // Assigning a key that is already in use moves it. The primary key goes into the second slot,
    // so the first slot of the same button becomes unbound.
    launcher_binds_set_button_slot(&m, 1, 6, 1, primary);
    EXPECT_STREQ(m.key_labels[0][6], "(unbound)");
    EXPECT_STREQ(m.alt_key_labels[0][6], SDL_GetScancodeName(SDL_Scancode(primary)));
    launcher_binds_set_button_slot(&m, 1, 6, 2, SDL_SCANCODE_Q);  // no third slot
    // Codes from 512 up lie beyond SDL's scancodes and stand for mouse buttons: 514 - 512 = 2,
    // shown as Mouse2.
    launcher_binds_set_button(&m, 1, 0, 514);
    EXPECT_STREQ(m.key_labels[0][0], "Mouse2");
}

// The key is set through player 3 but read back at player index 0, and all eight label rows have
// to change with it. A refresh of the edited player's row alone would leave the others out of
// date.
TEST_F(ModelBinds, N64KeysAreSharedByEveryPlayer) {
    LauncherModel& m = load("NINTENDO 64", "input.cfg");
    launcher_binds_set_button(&m, 3, 0, SDL_SCANCODE_Q);
    int32_t kind = 0, value = 0;
    vez_n64_binds_get((dir + "/input.cfg").c_str(), 0, 0, 0, &kind, &value);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(value, SDL_SCANCODE_Q);
    for (int p = 0; p < 8; ++p) EXPECT_STREQ(m.key_labels[p][0], "Q") << p;
    // 20 is SDL_SCANCODE_Q. The file stores the number and not a key name, with a prefix that
    // gives the kind of input.
    EXPECT_NE(read(dir + "/input.cfg").find("kb.A.0=key:20\n"), std::string::npos);
}

// Players 3 to 8 have no place in this store, so setting and resetting them must do nothing at
// all, not even create the file.
TEST_F(ModelBinds, GenesisTakesTwoPlayers) {
    const std::string f = dir + "/settings.ini";
    LauncherModel& m = load("SEGA GENESIS", "settings.ini");
    EXPECT_STREQ(m.key_labels[0][0], "Up");
    EXPECT_STREQ(m.pad_labels[0][0], "dpup");
    for (int p = 3; p <= 8; ++p) {
        launcher_binds_set_button(&m, p, 0, SDL_SCANCODE_Q);
        launcher_binds_set_pad_button(&m, p, 0, 1, 0, 0);
        launcher_binds_reset_player(&m, p);
    }
    EXPECT_FALSE(std::filesystem::exists(f));
    EXPECT_EQ(vez_genesis_binds_get_key(f.c_str(), 2, 0), 0);
    // The arguments after the button are the kind of input, its index and its direction. Kind 1 is
    // a button, 2 an axis and 0 clears the binding. Axis 5 is SDL's right trigger, so this gives
    // righttrigger+.
    launcher_binds_set_pad_button(&m, 2, 4, 2, 5, 1);
    EXPECT_STREQ(m.pad_labels[1][4], "righttrigger+");
    launcher_binds_set_button(&m, 2, 4, SDL_SCANCODE_Q);
    EXPECT_STREQ(m.key_labels[1][4], "Q");
    // Only button 4 was changed, yet the section opens with a line for Up. Saving writes the
    // player's rows together, including those still at their defaults.
    EXPECT_NE(read(f).find("[input.p2]\nkey.Up = 12\n"), std::string::npos);
}

TEST_F(ModelBinds, NesCameraAndGameBoySlots) {
    LauncherModel& nes = load("NINTENDO ENTERTAINMENT SYSTEM", "keybinds.ini");
    EXPECT_TRUE(nes.zapper_mouse);
    EXPECT_STREQ(nes.camera_labels[0], "Keypad 8");
    // 515 - 512 = 3, so the camera rows accept mouse buttons in the same numbering as the pad
    // buttons. The reset then brings the keypad key back.
    launcher_binds_set_camera(&nes, 11, 515);
    EXPECT_STREQ(nes.camera_labels[11], "Mouse3");
    launcher_binds_reset_camera(&nes);
    EXPECT_STREQ(nes.camera_labels[11], "Keypad 0");
    launcher_binds_set_button(&nes, 4, 0, SDL_SCANCODE_Q);
    EXPECT_STREQ(nes.key_labels[3][0], "Q");
    launcher_binds_set_zapper(0, 1);
    // Makes the store forget what it holds in memory, so the load that follows must take the
    // zapper choice from the file. Without this step the test would pass even if nothing had been
    // saved.
    vez_nes_binds_reset_for_test();
    launcher_binds_load(&nes, config.c_str(), keybinds.c_str());
    EXPECT_FALSE(nes.zapper_mouse);
    EXPECT_TRUE(nes.zapper_crosshair);

    // Loading another console runs init again and replaces the path strings that the model points
    // at, so the nes reference is not used after this.
    LauncherModel& gb = load("GAME BOY", "runtime_prefs.ini");
    EXPECT_STREQ(gb.alt_key_labels[0][0], "W");
    // W is the default second key of button 0. Giving it to button 4 takes it away there, so a key
    // stays unique across buttons and slots, not just within one button.
    launcher_binds_set_button_slot(&gb, 1, 4, 0, SDL_SCANCODE_W);
    EXPECT_STREQ(gb.key_labels[0][4], "W");
    EXPECT_STREQ(gb.alt_key_labels[0][0], "(unbound)");
    // This store has a single player. The request for player 2 is ignored, and button 4 keeps W.
    launcher_binds_set_button_slot(&gb, 2, 4, 0, SDL_SCANCODE_Q);
    EXPECT_EQ(vez_gb_binds_get(nullptr, 4), SDL_SCANCODE_W);
}

// No bind file is passed to load here. The store's own getter counts players from one, unlike the
// getters of the other stores in these tests.
TEST_F(ModelBinds, TheDefaultStoreMapsRowsAndTakesTwoPlayers) {
    LauncherModel& m = load("SUPER NINTENDO");
    launcher_binds_set_button(&m, 1, 0, SDL_SCANCODE_Q);  // UI row 0 is store row 8
    EXPECT_EQ(tesselui_keybinds_get_button(1, 8), SDL_SCANCODE_Q);
    EXPECT_STREQ(m.key_labels[0][0], "Q");
    // Two requests outside the store's range, player 3 and button 12, the latter one past the last
    // button. Both must leave player one's Q in place.
    launcher_binds_set_button(&m, 3, 0, SDL_SCANCODE_W);
    launcher_binds_set_button(&m, 1, 12, SDL_SCANCODE_W);
    EXPECT_EQ(tesselui_keybinds_get_button(1, 8), SDL_SCANCODE_Q);
    launcher_binds_reset_player(&m, 1);
    EXPECT_NE(tesselui_keybinds_get_button(1, 8), SDL_SCANCODE_Q);
}

}  // namespace

namespace {

class SnesPads : public ModelBinds {
protected:
    // Loads the console with player one already on a gamepad: source 2 and a GUID. The profile
    // calls find their section in the config through that GUID, so most tests here need it set
    // first.
    LauncherModel& snes(const char* guid = "03000000abcd") {
        LauncherModel& m = load("SUPER NINTENDO");
        *lm_settings_source(&m.settings, 0) = 2;
        std::snprintf(lm_settings_guid(&m.settings, 0), 40, "%s", guid);
        return m;
    }
    // Reads the twelve names from the config on each call, so a test can rewrite the file and look
    // again without reloading the model. The player counts from zero here. The order is that of
    // the file, not that of the rows in the interface.
    std::vector<std::string> order(int player) {
        char list[12][48];
        snes_gamepad_read_config_order(player, list);
        return std::vector<std::string>(list, list + 12);
    }
};

TEST_F(SnesPads, ControlsListsInGamepadMap) {
    // The file order differs from the interface rows. Row 4 is place 6 in this list, row 8 is
    // place 10, row 9 is place 11 and row 11 is place 4.
    const std::vector<std::string> def = {"DpadUp", "DpadDown", "DpadLeft", "DpadRight", "Back", "Start",
                                          "B",      "A",        "Y",        "X",         "Lb",   "Rb"};
    snes();
    EXPECT_EQ(order(0), def);
    struct Case {
        const char* text;
        std::vector<std::string> first;
    };
    // Each row gives the start of the list expected from its text. A short list is completed with
    // the defaults for the places it lacks, so A, B is followed by DpadLeft. Of several Controls
    // lines the first counts, and neither a commented line nor ControlsP2 affects player one.
    const std::vector<Case> cases = {
        {"[GamepadMap]\nControls = A, B\n", {"A", "B", "DpadLeft"}},
        {"[gamepadmap\n  controls=DpadUp ,DpadDown # X, Y\n", {"DpadUp", "DpadDown", "DpadLeft"}},
        {"[GamepadMap]\n# Controls = X, Y\nControlsP2 = X\nControls = Y, X\nControls = A\n", {"Y", "X", "DpadLeft"}},
        {"[Other]\nControls = A, B\n", {"DpadUp", "DpadDown", "DpadLeft"}},
    };
    for (const Case& c : cases) {
        file("config.ini", c.text);
        const std::vector<std::string> got = order(0);
        for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(got[i], c.first[i]) << c.text << i;
        // The last place is far beyond any of the short lists, so Rb here shows that the defaults
        // are filled in down to the end.
        EXPECT_EQ(got[11], "Rb") << c.text;
    }
    // Index 1 is the second player, whose list is stored under ControlsP2. The reset writes all
    // twelve names out in full instead of removing the line.
    snes_gamepad_reset_player(1);
    EXPECT_NE(read(config).find("ControlsP2 = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n"),
              std::string::npos);
}

TEST_F(SnesPads, CapturedControlsAndLabels) {
    LauncherModel& m = snes();
    launcher_binds_set_pad_button(&m, 1, 4, 1, 3, 0);  // view "A" takes SDL button 3 (Y)
    EXPECT_EQ(order(0)[6], "Y");
    EXPECT_STREQ(m.pad_labels[0][4], "Y");
    // A trigger moves in one direction only, so the negative half is refused and place 10 keeps
    // Lb. The positive half in the next call is stored as L2.
    launcher_binds_set_pad_button(&m, 1, 8, 2, 4, -1);  // the negative half of a trigger
    EXPECT_EQ(order(0)[10], "Lb");
    launcher_binds_set_pad_button(&m, 1, 8, 2, 4, 1);
    EXPECT_EQ(order(0)[10], "L2");
    EXPECT_STREQ(m.pad_labels[0][8], "L2");
    // Neither a stick axis nor button 15 can be stored in this list, so both captures are refused
    // and the old Rb remains.
    launcher_binds_set_pad_button(&m, 1, 9, 2, 1, 1);  // a stick axis
    launcher_binds_set_pad_button(&m, 1, 9, 1, 15, 0);
    EXPECT_EQ(order(0)[11], "Rb");
    launcher_binds_set_pad_button(&m, 1, 11, 0, 0, 0);
    EXPECT_EQ(order(0)[4], "");
    // Player 3 is outside the two players kept here. Its capture of Y for row 0 must not reach
    // player one, whose row 0 still reads D-Pad Up after the refresh.
    launcher_binds_set_pad_button(&m, 3, 0, 1, 3, 0);
    launcher_binds_refresh(&m);
    EXPECT_STREQ(m.pad_labels[0][11], "(unbound)");
    EXPECT_STREQ(m.pad_labels[0][0], "D-Pad Up");
    EXPECT_STREQ(m.pad_labels[0][9], "R1");
    char label[32];
    // Names are matched without regard to case, and one that has no label of its own is returned
    // as it was given.
    snes_gamepad_label("lb", label);
    EXPECT_STREQ(label, "L1");
    snes_gamepad_label("Paddle1", label);
    EXPECT_STREQ(label, "Paddle1");
    char controls[12][48];
    // This reader returns the names in interface order: Start is at 10 here but at 5 in the config
    // list, and the captured Y is at 4 instead of 6.
    snes_gamepad_read_controls(0, controls);
    EXPECT_STREQ(controls[4], "Y");
    EXPECT_STREQ(controls[10], "Start");
    launcher_binds_reset_player(&m, 1);
    EXPECT_EQ(order(0)[6], "B");
}

// Takes one profile through its whole life. The live settings are changed between saving and
// applying, so that a restored value can only have come from the profile.
TEST_F(SnesPads, ProfilesSaveApplyRenameDelete) {
    LauncherModel& m = snes();
    EXPECT_EQ(launcher_binds_snes_profile_exists(&m, 1), 0);
    *lm_settings_deadzone(&m.settings, 0) = 140;
    launcher_binds_set_pad_button(&m, 1, 4, 1, 3, 0);
    launcher_binds_save_snes_gamepad(&m, 1);
    EXPECT_EQ(launcher_binds_snes_profile_exists(&m, 1), 1);
    // The deadzone of 140 is saved as 100. Y appears twice because a pad button may serve two
    // rows, whereas assigning a keyboard key takes it from its old place.
    EXPECT_NE(read(config).find("[Controller.03000000abcd]\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, "
                                "Start, Y, A, Y, X, Lb, Rb\nDeadzone = 100\n"),
              std::string::npos);
    launcher_binds_rename_snes_gamepad(&m, 1, "My Pad");
    EXPECT_STREQ(m.pad_names[0], "My Pad");
    // Puts the live controls back to their defaults, and the deadzone is lowered to 5 below, so
    // apply has to bring back both Y and 100.
    snes_gamepad_reset_player(0);
    *lm_settings_deadzone(&m.settings, 0) = 5;
    launcher_binds_apply_snes_pad_profile(&m, 1);
    EXPECT_EQ(order(0)[6], "Y");
    EXPECT_EQ(*lm_settings_deadzone(&m.settings, 0), 100);

    launcher_binds_delete_snes_gamepad(&m, 1);
    EXPECT_EQ(launcher_binds_snes_profile_exists(&m, 1), 0);
    // Deleting leaves the section header in the file and marks the name as not custom. A profile
    // therefore does not exist merely because its section does.
    EXPECT_NE(read(config).find("[Controller.03000000abcd]"), std::string::npos);
    EXPECT_NE(read(config).find("NameCustom = 0\n"), std::string::npos);
    *lm_settings_deadzone(&m.settings, 0) = 5;
    launcher_binds_apply_snes_pad_profile(&m, 1);
    EXPECT_EQ(*lm_settings_deadzone(&m.settings, 0), 10) << "no saved deadzone";
    // Deleting and applying do not take the pad away from the player: the source is still the
    // gamepad.
    EXPECT_EQ(*lm_settings_source(&m.settings, 0), 2);
}

// Player one is on a gamepad with no GUID, so hydrating has to choose a connected pad first and
// can then look up that pad's saved profile.
TEST_F(SnesPads, HydrateAssignsAndNamesPads) {
    LauncherModel& m = snes("");
    file("config.ini", "[Controller.bbbb]\nName = Saved Name\nDeadzone = 30\n");
    LauncherPadInfo pads[2] = {};
    pads[0].instance_id = 7;
    std::snprintf(pads[0].name, 64, "Pad A");
    pads[1].instance_id = 9;
    std::snprintf(pads[1].name, 64, "Pad B");
    std::snprintf(pads[1].guid, 40, "bbbb");
    launcher_binds_hydrate_snes_pad_names(&m, pads, 2);
    // The saved name wins over the reported Pad B, and the saved deadzone of 30 is loaded in the
    // same step.
    EXPECT_STREQ(lm_settings_guid(&m.settings, 0), "bbbb") << "the pad without a GUID is passed over";
    EXPECT_STREQ(m.pad_names[0], "Saved Name");
    EXPECT_EQ(*lm_settings_deadzone(&m.settings, 0), 30);
    // With no pads connected the assignment and the name stay as they are, so unplugging a pad
    // does not lose the player's choice.
    launcher_binds_hydrate_snes_pad_names(&m, nullptr, 0);
    EXPECT_STREQ(m.pad_names[0], "Saved Name");
}

}  // namespace

// PSX and N64 controller profiles kept in the input.ini beside the binds.
class PadProfiles : public ModelBinds {
protected:
    // Sets player_count after load and so past init's clamp, which lets a test try counts such as
    // 0 and 12. The profiles are kept in input.ini in the same folder, whatever the bind file is
    // called.
    LauncherModel& psx(int players = 2) {
        LauncherModel& m = load("PLAYSTATION", "keybinds.ini");
        m.player_count = players;
        ini = dir + "/input.ini";
        return m;
    }
    // Takes players from one and converts to the zero-based index of launcher_model_set_source.
    // The default name Gamepad is treated by the launcher as no name, so tests use it to see a
    // better one filled in.
    static void gamepad(LauncherModel& m, int player, const char* guid = "", const char* name = "Gamepad") {
        launcher_model_set_source(&m, player - 1, 2, 0, name, guid);
    }
    static LauncherPadInfo pad(uint32_t id, const char* name, const char* guid) {
        LauncherPadInfo p{};
        p.instance_id = id;
        std::snprintf(p.name, sizeof p.name, "%s", name);
        std::snprintf(p.guid, sizeof p.guid, "%s", guid);
        return p;
    }
    // The buffer starts empty, so a lookup that writes nothing gives an empty string rather than
    // leftover bytes.
    std::string profile_name(const char* guid) {
        char out[64] = "";
        vez_psx_pad_binds_name(ini.c_str(), guid, out, sizeof out);
        return out;
    }
    std::string ini;
};

TEST_F(PadProfiles, FallbackNamesAndVisiblePlayers) {
    struct Case {
        const char* guid;
        const char* name;
    };
    // Up to seven characters are shown in full. From eight on the last eight follow an ellipsis,
    // even at exactly eight, where nothing has been cut.
    const Case cases[] = {{"", "Controller"},
                          {"abc", "Controller abc"},
                          {"1234567", "Controller 1234567"},
                          {"12345678", "Controller \u202612345678"},
                          {"030000005e0400008e02000010010000", "Controller \u202610010000"}};
    for (const Case& c : cases) {
        char out[64];
        launcher_pad_fallback_name(c.guid, out);
        EXPECT_STREQ(out, c.name) << c.guid;
    }
    EXPECT_EQ(launcher_model_visible_player_count(nullptr), 1);
    LauncherModel& m = psx(4);
    // Without the multitap two players are shown however many the game supports. With it the
    // player count is used, held between 1 and 8: 12 gives 8 and 0 gives 1.
    EXPECT_EQ(launcher_model_visible_player_count(&m), 2);
    m.settings.multitap = 1;
    EXPECT_EQ(launcher_model_visible_player_count(&m), 4);
    m.player_count = 12;
    EXPECT_EQ(launcher_model_visible_player_count(&m), 8);
    m.player_count = 0;
    EXPECT_EQ(launcher_model_visible_player_count(&m), 1);

    // Loading names the pads that show none.
    gamepad(m, 1, "abc", "");
    launcher_binds_load(&m, config.c_str(), keybinds.c_str());
    EXPECT_STREQ(m.pad_names[0], "Controller abc");
}

TEST_F(PadProfiles, SyncSharesTheOnlyPadAndSkipsHiddenPlayers) {
    LauncherModel& m = psx(3);  // no multitap: two players shown
    // All three players are on a gamepad without a GUID, but just two are visible. The third has
    // to keep its empty GUID, so a hidden player does not claim a pad.
    for (int p = 1; p <= 3; ++p) gamepad(m, p);
    const LauncherPadInfo pads[] = {pad(7, "Pad One", "0300aaaa11112222")};
    launcher_binds_sync_psx_pad_sources(&m, pads, 1);
    for (int p = 0; p < 2; ++p) {
        EXPECT_STREQ(lm_settings_guid(&m.settings, p), "0300aaaa11112222") << p;
        EXPECT_EQ(m.pad_instance_ids[p], 7) << p;
        EXPECT_STREQ(m.pad_names[p], "Pad One") << p;
    }
    EXPECT_STREQ(lm_settings_guid(&m.settings, 2), "");

    // A pad nobody claims is preferred over the shared one.
    LauncherModel& n = psx(2);
    gamepad(n, 1, "0300aaaa11112222", "Pad One");
    gamepad(n, 2);
    const LauncherPadInfo two[] = {pad(7, "Pad One", "0300aaaa11112222"), pad(9, "Pad Two", "0300bbbb33334444")};
    // Player 2 has no GUID and could share Pad One as above. Since Pad Two is claimed by nobody,
    // it is chosen instead.
    launcher_binds_sync_psx_pad_sources(&n, two, 2);
    EXPECT_STREQ(lm_settings_guid(&n.settings, 1), "0300bbbb33334444");
    EXPECT_EQ(n.pad_instance_ids[1], 9);
}

TEST_F(PadProfiles, SyncNamesAbsentCustomAndRenamedPads) {
    LauncherModel& m = psx(2);
    vez_psx_pad_binds_save_profile(ini.c_str(), "0300cccc55556666", "Stored Pad", 0, 20);
    gamepad(m, 1, "0300cccc55556666", "Gamepad");
    gamepad(m, 2, "abc", "Gamepad");
    // Leaves an instance id from an earlier connection. Syncing without that pad must clear it,
    // while the GUID stays so that the pad is recognised when it returns.
    m.pad_instance_ids[0] = 4;
    launcher_binds_sync_psx_pad_sources(&m, nullptr, 0);
    EXPECT_STREQ(m.pad_names[0], "Stored Pad");
    EXPECT_EQ(m.pad_instance_ids[0], 0);
    EXPECT_STREQ(m.pad_names[1], "Controller abc");
    EXPECT_STREQ(lm_settings_guid(&m.settings, 1), "abc");

    // A pad that reports a new name: taken and remembered, unless the user named it.
    const LauncherPadInfo pads[] = {pad(5, "New Name", "0300cccc55556666")};
    // The same GUID reports a different name. As the stored one was not chosen by the user, the
    // new name goes into both the model and the profile.
    launcher_binds_sync_psx_pad_sources(&m, pads, 1);
    EXPECT_STREQ(m.pad_names[0], "New Name");
    EXPECT_EQ(m.pad_instance_ids[0], 5);
    EXPECT_EQ(profile_name("0300cccc55556666"), "New Name");
    launcher_binds_rename_psx_gamepad(&m, 1, "Mine");
    EXPECT_TRUE(launcher_binds_psx_name_is_custom("0300cccc55556666"));
    EXPECT_FALSE(launcher_binds_psx_name_is_custom(""));
    const LauncherPadInfo other[] = {pad(6, "Reported", "0300cccc55556666")};
    // After a rename the name is marked as custom, and a reported name no longer replaces it in
    // the model or in the file.
    launcher_binds_sync_psx_pad_sources(&m, other, 1);
    EXPECT_STREQ(m.pad_names[0], "Mine");
    EXPECT_EQ(profile_name("0300cccc55556666"), "Mine");
}

TEST_F(PadProfiles, SyncWithoutPadsTakesAnUnclaimedKnownProfile) {
    LauncherModel& m = psx(2);
    vez_psx_pad_binds_save_profile(ini.c_str(), "0300aaaa11112222", "First", 0, 10);
    // A profile saved without a name is still a known pad. It gets the fallback name when it is
    // shown.
    vez_psx_pad_binds_save_profile(ini.c_str(), "0300bbbb33334444", "", 0, 10);
    gamepad(m, 1, "0300aaaa11112222", "First");
    gamepad(m, 2);
    // Nothing is connected, so player 2 is matched with the stored profiles. The first belongs to
    // player 1 already, which leaves the second.
    launcher_binds_sync_psx_pad_sources(&m, nullptr, 0);
    EXPECT_STREQ(lm_settings_guid(&m.settings, 1), "0300bbbb33334444");
    EXPECT_STREQ(m.pad_names[1], "Controller \u202633334444");
    EXPECT_EQ(launcher_binds_psx_known_count(), 2);
    char guid[40], name[64];
    // The strings are compared only if the call succeeds, because the arrays above are not
    // initialised.
    ASSERT_EQ(launcher_binds_psx_known_at(0, guid, sizeof guid, name, sizeof name), 1);
    EXPECT_STREQ(guid, "0300aaaa11112222");
    EXPECT_STREQ(name, "First");
}

TEST_F(PadProfiles, SaveApplyHydrateAndDelete) {
    LauncherModel& m = psx(4);
    launcher_binds_save_psx_gamepad(&m, 1);  // keyboard: nothing
    EXPECT_EQ(launcher_binds_psx_known_count(), 0);

    gamepad(m, 1, "0300dddd77778888", "Gamepad");
    *lm_settings_deadzone(&m.settings, 0) = 150;
    launcher_binds_save_psx_gamepad(&m, 1);
    EXPECT_STREQ(m.pad_names[0], "Controller \u202677778888");
    // The limits apply on saving: 150 in the settings is stored as 100. The launch test below
    // covers the other end, where -5 is stored as 0.
    EXPECT_EQ(vez_psx_pad_binds_deadzone(ini.c_str(), "0300dddd77778888"), 100);

    *lm_settings_deadzone(&m.settings, 0) = 40;
    // This call takes the player index from zero, while saving, renaming and deleting take the
    // number from one. The SNES version of apply also counts from one, so the two are easily
    // confused.
    launcher_binds_apply_psx_pad_profile(&m, 0);
    EXPECT_EQ(*lm_settings_deadzone(&m.settings, 0), 100);
    gamepad(m, 2, "unknownguid", "Pad");
    launcher_binds_apply_psx_pad_profile(&m, 1);
    // A pad without a profile gets a deadzone of 10 instead of keeping what the settings held.
    EXPECT_EQ(*lm_settings_deadzone(&m.settings, 1), 10);

    // Names for pads that show none, from the profile or the fallback.
    gamepad(m, 3, "0300dddd77778888", "Gamepad");
    m.pad_names[1][0] = '\0';
    launcher_binds_hydrate_psx_pad_names(&m);
    EXPECT_STREQ(m.pad_names[2], "Controller \u202677778888");
    // The fallback keeps the last eight characters of unknownguid, which are nownguid.
    EXPECT_STREQ(m.pad_names[1], "Controller \u2026nownguid");

    launcher_binds_rename_psx_gamepad(&m, 3, "");  // refused
    EXPECT_FALSE(launcher_binds_psx_name_is_custom("0300dddd77778888"));
    // The profile is deleted through player 3 but is shared with player 1. Both go back to source
    // 1 with no GUID, so nobody refers to a pad that is gone. Player 2 uses another pad and is not
    // touched.
    launcher_binds_delete_psx_gamepad(&m, 3);
    for (int p : {0, 2}) {
        EXPECT_EQ(*lm_settings_source(&m.settings, p), 1) << p;
        EXPECT_STREQ(lm_settings_guid(&m.settings, p), "") << p;
    }
    EXPECT_EQ(*lm_settings_source(&m.settings, 1), 2);
    EXPECT_EQ(launcher_binds_psx_known_count(), 0);
    // Here the GUID disappears from the file altogether, unlike the SNES profiles, whose section
    // stays behind after a delete.
    EXPECT_EQ(read(ini).find("0300dddd77778888"), std::string::npos);
}

TEST_F(PadProfiles, PrepareLaunchSavesEveryGamepadPlayer) {
    LauncherModel& m = psx(2);
    vez_psx_pad_binds_save_profile(ini.c_str(), "0300aaaa11112222", "Old", 0, 10);
    // Stores a user's name for a pad that has no saved profile yet. The launch below then creates
    // the profile and must not replace that name with the reported one.
    vez_psx_pad_binds_rename(ini.c_str(), "0300bbbb33334444", "Named By Me");
    gamepad(m, 1, "0300aaaa11112222", "Old");
    gamepad(m, 2);
    // Player 5 is beyond the two players of this game, yet it is given a pad too. Preparing a
    // launch does not skip hidden players as syncing does.
    gamepad(m, 5);
    *lm_settings_deadzone(&m.settings, 0) = -5;
    const LauncherPadInfo pads[] = {pad(3, "Fresh", "0300aaaa11112222"), pad(8, "Reported", "0300bbbb33334444")};
    launcher_binds_prepare_psx_launch(&m, pads, 2);
    EXPECT_STREQ(m.pad_names[0], "Fresh");
    EXPECT_EQ(m.pad_instance_ids[0], 3);
    EXPECT_EQ(profile_name("0300aaaa11112222"), "Fresh");
    EXPECT_EQ(vez_psx_pad_binds_deadzone(ini.c_str(), "0300aaaa11112222"), 0);
    EXPECT_STREQ(lm_settings_guid(&m.settings, 1), "0300bbbb33334444");
    EXPECT_EQ(profile_name("0300bbbb33334444"), "Named By Me");
    EXPECT_TRUE(launcher_binds_psx_name_is_custom("0300bbbb33334444"));
    EXPECT_STREQ(lm_settings_guid(&m.settings, 4), "0300aaaa11112222");  // every pad taken: the first
}

TEST_F(PadProfiles, N64ProfilesFollowTheSameRules) {
    LauncherModel& m = load("NINTENDO 64", "input.cfg");
    const std::string n64 = dir + "/input.ini";
    gamepad(m, 1, "0300eeee99990000", "N64 Pad");
    // Both players share one pad, so the delete at the end has to release both of them, not just
    // the player it is called for.
    gamepad(m, 2, "0300eeee99990000", "N64 Pad");
    *lm_settings_deadzone(&m.settings, 0) = 30;
    launcher_binds_save_n64_gamepad(&m, 1);
    EXPECT_EQ(vez_n64_pad_binds_deadzone(n64.c_str(), "0300eeee99990000"), 30);
    launcher_binds_rename_n64_gamepad(&m, 1, "Gray");
    EXPECT_STREQ(m.pad_names[0], "Gray");
    EXPECT_EQ(vez_n64_pad_binds_name_is_custom(n64.c_str(), "0300eeee99990000"), 1);
    // The PSX call does nothing while the Nintendo 64 is loaded. The check that follows makes sure
    // that it leaves no bind file behind either.
    launcher_binds_save_psx_gamepad(&m, 1);  // not this console's store
    EXPECT_FALSE(std::filesystem::exists(dir + "/keybinds.ini"));
    // Called for player 1, but player 2 holds the same GUID and falls back to source 1 along with
    // it.
    launcher_binds_delete_n64_gamepad(&m, 1);
    EXPECT_EQ(*lm_settings_source(&m.settings, 0), 1);
    EXPECT_EQ(*lm_settings_source(&m.settings, 1), 1);
    EXPECT_EQ(vez_n64_pad_binds_known_count(n64.c_str()), 0);
}
