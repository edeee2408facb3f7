// Input sources, pad modes, mouse and gyro clamps, skip-launcher confirm and
// the binding capture state machine.
#include <cmath>

#include "tests/launcher/model/model_fixture.h"

namespace {

// Adds a PlayStation setup and a check that no binding capture is left running.
class ModelInput : public ModelTest {
protected:
    // Starts the fixture's one model again and returns a reference to it, so references from
    // earlier calls refer to the same, now restarted, record. The pad-mode flags are set after
    // init because the host record does not ask for them.
    LauncherModel& psx(bool per_player_modes = true) {
        const VivovaLauncherCGameInfo g = host("PLAYSTATION");
        init(&g);
        LauncherModel& m = *model;
        m.pad_modes_offered = per_player_modes;
        m.pad_mode_per_player = per_player_modes;
        return m;
    }
    // Covers ordinary, pad, map-all and assist captures. Hotkey and camera captures have flags of
    // their own and are checked separately.
    bool idle() const {
        const LauncherModel& m = *model;
        return !m.capture_active && !m.capture_pad && !m.map_all_active && !m.map_all_pad && m.map_all_pos == 0 &&
               !m.assist_capture;
    }
};

// The source runs 0, 1, 2 and back to 0, for none, keyboard and gamepad. Keyboard brings mode 2
// and gamepad mode 1, while none keeps the mode that was there.
TEST_F(ModelInput, CyclingWrapsAndSwitchesThePadModeWithTheSource) {
    LauncherModel& m = psx();
    // The automatic mode switch applies to a profile without a pad-mode table, so the test first
    // makes sure that this is one.
    ASSERT_EQ(m.profile->pad_mode_count, 0);
    m.settings.SourceP2 = 0;
    m.settings.pad_mode_more[0] = 1;
    EXPECT_EQ(launcher_model_cycle_player_src(&m, 1), 1);
    EXPECT_EQ(m.settings.SourceP2, 1);
    EXPECT_EQ(*lm_settings_pad_mode(&m.settings, 1), 2);  // keyboard: D-Pad
    launcher_model_cycle_player_src(&m, 1);
    EXPECT_EQ(m.settings.SourceP2, 2);
    EXPECT_EQ(*lm_settings_pad_mode(&m.settings, 1), 1);  // gamepad: Analog
    launcher_model_cycle_player_src(&m, 1);
    EXPECT_EQ(m.settings.SourceP2, 0);
    EXPECT_EQ(*lm_settings_pad_mode(&m.settings, 1), 1);  // none: unchanged
    // Players are clamped; player 9 is player 7.
    EXPECT_EQ(launcher_model_cycle_player_src(&m, 9), 7);
    // Player 7 is entry 5 of source_more but entry 6 of pad_mode_more. The first two players have
    // named source fields, whereas only player 0 has a named pad mode.
    EXPECT_EQ(m.settings.source_more[5], 1);
    EXPECT_EQ(m.settings.pad_mode_more[6], 2);

    // Without per-player pad modes a source change leaves the mode alone.
    LauncherModel& plain = psx(false);
    // The source goes from none to keyboard, which would have set mode 2 with per-player modes on.
    plain.settings.pad_mode = 1;
    plain.settings.SourceP1 = 0;
    launcher_model_cycle_player_src(&plain, 0);
    EXPECT_EQ(plain.settings.pad_mode, 1);
}

TEST_F(ModelInput, PadModeOfTheSharedEntryIsRefusedWhilePlayerTwoUsesTheKeyboard) {
    LauncherModel& m = psx();
    m.settings.SourceP2 = 1;  // the second player, whose entry players 3..8 share
    *lm_settings_pad_mode(&m.settings, 1) = 2;
    // Player 2 writes to the second player's entry, and that player is on the keyboard, so the
    // change from mode 2 to 1 is refused.
    launcher_model_set_pad_mode(&m, 2, 1);
    EXPECT_EQ(*lm_settings_pad_mode(&m.settings, 1), 2);
    launcher_model_set_pad_mode(&m, 2, 2);
    EXPECT_EQ(*lm_settings_pad_mode(&m.settings, 1), 2);
    // With the second player on a gamepad the shared entry can be changed again, whichever of the
    // sharing players asks.
    m.settings.SourceP2 = 2;
    launcher_model_set_pad_mode(&m, 5, 7);  // clamped to 1..2
    EXPECT_EQ(*lm_settings_pad_mode(&m.settings, 1), 2);
    launcher_model_set_pad_mode(&m, 5, 1);
    EXPECT_EQ(*lm_settings_pad_mode(&m.settings, 1), 1);
    EXPECT_EQ(m.settings.pad_mode_more[4], 0) << "player 5's own entry is not the one set";
    // Player 0 has its own entry.
    m.settings.SourceP1 = 2;
    launcher_model_set_pad_mode(&m, 0, 2);
    EXPECT_EQ(m.settings.pad_mode, 2);
    EXPECT_EQ(*lm_settings_pad_mode(&m.settings, 1), 1);
    // Not offered: nothing.
    m.pad_mode_per_player = false;
    launcher_model_set_pad_mode(&m, 0, 1);
    EXPECT_EQ(m.settings.pad_mode, 2);
}

// With a table, modes are row ids and not a range: 5 is ignored, where the PlayStation case would
// clamp it. The mode also decides how many buttons there are to bind, 12 for id 1 and 8 for id 0.
TEST_F(ModelInput, APadModeTableTakesOnlyItsIdsAndSetsTheButtonCount) {
    const VivovaLauncherCGameInfo g = host("SEGA GENESIS");
    init(&g);
    LauncherModel& m = *model;
    m.pad_modes_offered = true;
    m.pad_mode_per_player = true;
    ASSERT_EQ(m.profile->pad_mode_count, 2);
    launcher_model_set_pad_mode(&m, 0, 1);
    EXPECT_EQ(m.settings.pad_mode, 1);
    EXPECT_EQ(launcher_model_active_button_count(&m, 0), 12);
    launcher_model_set_pad_mode(&m, 0, 5);  // not a row
    EXPECT_EQ(m.settings.pad_mode, 1);
    launcher_model_set_pad_mode(&m, 0, 0);
    EXPECT_EQ(launcher_model_active_button_count(&m, 0), 8);
    // With a table, a source change leaves the mode alone.
    m.settings.SourceP1 = 0;
    launcher_model_cycle_player_src(&m, 0);
    EXPECT_EQ(m.settings.pad_mode, 0);
}

TEST_F(ModelInput, SetSourceStoresThePadOnlyForAGamepad) {
    LauncherModel& m = psx();
    launcher_model_set_source(&m, 0, 2, 7, nullptr, nullptr);
    EXPECT_STREQ(m.pad_names[0], "Gamepad");
    EXPECT_EQ(m.pad_instance_ids[0], 7);
    // The settings store the instance plus one, so 7 becomes 8 and 0 is free to mean no pad.
    EXPECT_EQ(m.settings.pad_instance_plus_one[0], 8);
    EXPECT_STREQ(m.settings.GuidP1, "");
    EXPECT_EQ(m.settings.pad_mode, 1);
    // Both strings are longer than their fields. They are cut to 63 and 39 characters, which
    // leaves room for the terminator in 64 and 40 bytes.
    const std::string long_name(80, 'n');
    const std::string long_guid(50, 'a');
    launcher_model_set_source(&m, 3, 9, 2, long_name.c_str(), long_guid.c_str());
    EXPECT_EQ(m.settings.source_more[1], 2);  // clamped to gamepad
    EXPECT_EQ(std::string(m.pad_names[3]), long_name.substr(0, 63));
    EXPECT_EQ(std::string(lm_settings_guid(&m.settings, 3)), long_guid.substr(0, 39));
    // Name, GUID and instance are given, but the source is none. The old pad's details must be
    // cleared and the new ones dropped.
    launcher_model_set_source(&m, 3, 0, 5, "Pad", "abc");
    EXPECT_STREQ(m.pad_names[3], "");
    EXPECT_STREQ(lm_settings_guid(&m.settings, 3), "");
    EXPECT_EQ(m.pad_instance_ids[3], 0);
    EXPECT_EQ(m.settings.pad_instance_plus_one[3], 0);
    // The keyboard takes no pad instance either, and it switches the mode to 2.
    launcher_model_set_source(&m, 0, 1, 5, "Pad", "abc");
    EXPECT_EQ(m.settings.pad_mode, 2);
    EXPECT_EQ(m.settings.pad_instance_plus_one[0], 0);
}

TEST_F(ModelInput, DeadzoneMouseAndGyroClamps) {
    LauncherModel& m = psx();
    m.settings.Deadzone = 95;
    // 95 + 10 would be 105, so the result stops at 100. The next call uses a huge negative step to
    // show that the lower end stops at 0.
    EXPECT_EQ(launcher_model_deadzone_delta(&m, 0, 10), 100);
    EXPECT_EQ(launcher_model_deadzone_delta(&m, 0, -2147483647), 0);
    launcher_model_set_deadzone(&m, 1, 140);
    EXPECT_EQ(m.settings.DeadzoneP2, 100);
    // Player 4 is entry 2 of deadzone_more, because players 0 and 1 have named fields.
    launcher_model_set_deadzone(&m, 4, -3);
    EXPECT_EQ(m.settings.deadzone_more[2], 0);

    struct Case {
        float in, out;
    };
    // NAN compares false with both limits, so a plain pair of range tests would let it through. It
    // has to end at the lower limit.
    for (const Case c : {Case{0.005f, 0.01f}, Case{0.9f, 0.5f}, Case{0.2f, 0.2f}, Case{NAN, 0.01f}}) {
        launcher_model_set_mouse_sensitivity(&m, c.in);
        EXPECT_FLOAT_EQ(m.settings.mouse_sensitivity, c.out) << c.in;
    }
    m.settings.gyro_sensitivity = 1.0f;
    launcher_model_set_gyro_sensitivity(&m, 10.0f);
    EXPECT_FLOAT_EQ(m.settings.gyro_sensitivity, 1.0f) << "gyro not offered";
    m.gyro_offered = true;
    launcher_model_set_gyro_sensitivity(&m, 10.0f);
    EXPECT_FLOAT_EQ(m.settings.gyro_sensitivity, 4.0f);
    launcher_model_set_gyro_sensitivity(&m, 0.1f);
    EXPECT_FLOAT_EQ(m.settings.gyro_sensitivity, 0.25f);

    // Values below -1 become -1. The buttons are 0 to 2, so the call for index 3 further down
    // changes nothing.
    launcher_model_set_mouse_bind(&m, 2, -9);
    EXPECT_EQ(m.settings.mouse_buttons[2], -1);
    launcher_model_set_mouse_bind(&m, 1, 4);
    EXPECT_EQ(m.settings.mouse_buttons[1], 4);
    launcher_model_set_mouse_bind(&m, 3, 4);  // ignored
    // One toggle leaves X inverted, while two toggles bring Y back to 0.
    launcher_model_toggle_mouse_invert_x(&m);
    launcher_model_toggle_mouse_invert_y(&m);
    launcher_model_toggle_mouse_invert_y(&m);
    EXPECT_EQ(m.settings.mouse_invert_x, 1);
    EXPECT_EQ(m.settings.mouse_invert_y, 0);

    // The mouse as pointer takes player 0 off its pad.
    launcher_model_set_source(&m, 0, 2, 3, "Pad", "guid0");
    launcher_model_set_mouse_source(&m, 1);
    EXPECT_EQ(m.settings.mouse_pointer, 0) << "mouse not offered";
    EXPECT_EQ(m.settings.SourceP1, 2);
    m.mouse_offered = true;
    // Any non-zero value, such as 5, is stored as 1. Turning the pointer on moves player 0 to the
    // keyboard source, which clears the pad's name, GUID and instance and sets mode 2 as a direct
    // source change does.
    launcher_model_set_mouse_source(&m, 5);
    EXPECT_EQ(m.settings.mouse_pointer, 1);
    EXPECT_EQ(m.settings.SourceP1, 1);
    EXPECT_STREQ(m.settings.GuidP1, "");
    EXPECT_STREQ(m.pad_names[0], "");
    EXPECT_EQ(m.pad_instance_ids[0], 0);
    EXPECT_EQ(m.settings.pad_mode, 2);
}

// Asking to turn the setting on just opens the confirmation; the setting changes on confirm and
// stays 0 on cancel. Turning it off takes effect at once, without a question.
TEST_F(ModelInput, SkipLauncherNeedsAConfirmationToTurnOn) {
    LauncherModel& m = psx();
    launcher_model_request_skip_toggle(&m);
    EXPECT_TRUE(m.skip_confirm);
    EXPECT_EQ(m.settings.SkipLauncher, 0);
    launcher_model_skip_cancel(&m);
    EXPECT_FALSE(m.skip_confirm);
    EXPECT_EQ(m.settings.SkipLauncher, 0);
    launcher_model_request_skip_toggle(&m);
    launcher_model_skip_confirm(&m);
    EXPECT_EQ(m.settings.SkipLauncher, 1);
    EXPECT_FALSE(m.skip_confirm);
    launcher_model_request_skip_toggle(&m);
    EXPECT_EQ(m.settings.SkipLauncher, 0);
    EXPECT_FALSE(m.skip_confirm);
}

TEST_F(ModelInput, CaptureRangesAndTargets) {
    // Without a profile 12 buttons; the index equal to the count is ignored.
    LauncherModel bare{};
    // The begin call returns the number of buttons whether or not a capture starts, so callers
    // must look at capture_active to know.
    EXPECT_EQ(launcher_model_begin_capture(&bare, 12), 12);
    EXPECT_FALSE(bare.capture_active);
    EXPECT_EQ(launcher_model_begin_capture(&bare, 11), 12);
    EXPECT_TRUE(bare.capture_active);
    EXPECT_TRUE(bare.capture_armed);

    LauncherModel& m = psx();
    EXPECT_EQ(launcher_model_begin_capture(&m, 24), 24);
    EXPECT_FALSE(m.capture_active);
    m.config_player = 1;
    // For a valid button the slot call returns the slot in use, and slot 2 falls back to 0. For a
    // button out of range it returns the button count, 24, and the capture of button 6 goes on.
    EXPECT_EQ(launcher_model_begin_capture_slot(&m, 6, 1), 1);
    EXPECT_EQ(m.capture_slot, 1);
    EXPECT_EQ(launcher_model_begin_capture_slot(&m, 6, 2), 0);
    EXPECT_EQ(m.capture_slot, 0);
    EXPECT_EQ(launcher_model_begin_capture_slot(&m, 30, 1), 24);
    launcher_model_set_captured_pad(&m, 5);  // keyboard kind: no pad binding
    EXPECT_EQ(m.settings.pad_binds[1][6], 0);
    // The key goes to the configured player, 1, and to the captured button, 6. Storing it does not
    // end the capture, which the pad calls below rely on.
    launcher_model_set_captured_key(&m, 27);
    EXPECT_EQ(m.settings.key_binds[1][6], 27);
    // An out-of-range pad capture only turns the active one into a pad capture.
    EXPECT_EQ(launcher_model_begin_pad_capture(&m, 99), 24);
    EXPECT_TRUE(m.capture_pad);
    EXPECT_EQ(m.capture_index, 6);
    launcher_model_set_captured_pad(&m, 1004);
    EXPECT_EQ(m.settings.pad_binds[1][6], 1004);
    launcher_model_cancel_capture(&m);
    EXPECT_TRUE(idle());
    // The same out-of-range call does nothing when no capture is active.
    launcher_model_begin_pad_capture(&m, 99);
    EXPECT_FALSE(m.capture_pad);

    // Hotkey and camera captures end an ordinary one.
    launcher_model_begin_capture(&m, 2);
    // Index 18 is just past the last hotkey, so the ordinary capture survives. Index 17 is valid
    // and takes over from it.
    launcher_model_begin_hk_capture(&m, 18);
    EXPECT_TRUE(m.capture_active);
    launcher_model_begin_hk_capture(&m, 17);
    EXPECT_FALSE(m.capture_active);
    EXPECT_TRUE(m.hotkey_capture_active);
    EXPECT_EQ(m.hotkey_capture_index, 17);
    launcher_model_begin_camera_capture(&m, 11);
    EXPECT_FALSE(m.hotkey_capture_active);
    EXPECT_TRUE(m.camera_capture_active);
    EXPECT_EQ(m.camera_capture_index, 11);
    // The exclusion works both ways: an ordinary capture ends the camera one.
    launcher_model_begin_capture(&m, 0);
    EXPECT_FALSE(m.camera_capture_active);
    launcher_model_begin_camera_capture(&m, 3);
    launcher_model_cancel_camera_capture(&m);
    launcher_model_begin_hk_capture(&m, 0);
    launcher_model_cancel_hk_capture(&m);
    EXPECT_FALSE(m.camera_capture_active || m.hotkey_capture_active);
}

TEST_F(ModelInput, AssistCapturesAndTheirPadValues) {
    LauncherModel& m = psx();
    m.assist_count = 3;
    // Makes action 1 the special one, whose pad values are encoded differently from the rest.
    m.assist_pad_special = 1;
    struct Case {
        int action, button;
        int32_t value;
    };
    // An ordinary action stores the button plus one, so button 3 gives 4 and button 0 gives 1,
    // leaving 0 for unbound. Buttons -1 and 32 are out of range and give 0 for either kind of
    // action.
    for (const Case c : {Case{1, 3, 1008}, Case{0, 3, 4}, Case{1, 32, 0}, Case{0, 32, 0}, Case{2, 0, 1}, Case{1, -1, 0}})
        EXPECT_EQ(launcher_model_assist_pad_button_capture_binding(&m, c.action, c.button), c.value)
            << c.action << " " << c.button;
    // With three actions, index 3 is one too many and no capture starts.
    launcher_model_begin_assist_capture(&m, 3, 0);
    EXPECT_FALSE(m.capture_active);
    launcher_model_begin_assist_capture(&m, 2, 1);
    EXPECT_TRUE(m.capture_active && m.assist_capture && m.capture_pad);
    // While an assist capture is active, the value goes to the assist entry and not to the
    // player's binding of the same index. The key capture of action 0 below is checked in the same
    // way.
    launcher_model_set_captured_pad(&m, 1008);
    EXPECT_EQ(m.settings.assist_key[2], 0);
    EXPECT_EQ(*lm_settings_assist_pad(&m.settings, 2), 1008);
    EXPECT_EQ(m.settings.pad_binds[0][2], 0);
    launcher_model_begin_assist_capture(&m, 0, 0);
    launcher_model_set_captured_key(&m, 44);
    EXPECT_EQ(m.settings.assist_key[0], 44);
    EXPECT_EQ(m.settings.key_binds[0][0], 0);

    m.assist_key_defaults[0] = 9;
    m.assist_pad_defaults[2] = 3;
    // Restores keys and pad values together from the model's stored defaults.
    launcher_model_reset_assist_bindings(&m);
    EXPECT_EQ(m.settings.assist_key[0], 9);
    EXPECT_EQ(*lm_settings_assist_pad(&m.settings, 2), 3);
}

// Runs the whole sequence once for keys and once for a pad. Each step must be armed and of the
// right kind, the buttons must come in the table's order, and the last advance must leave no
// capture state behind.
TEST_F(ModelInput, MapAllVisitsTwentyFourStepsAndEndsIdle) {
    // Not a PlayStation: nothing.
    const VivovaLauncherCGameInfo snes = host();
    init(&snes);
    launcher_model_begin_map_all(model.get());
    EXPECT_FALSE(model->map_all_active || model->capture_active);

    for (const bool pad : {false, true}) {
        LauncherModel& m = psx();
        m.config_player = 0;
        // The configured player's source decides the kind of capture: a gamepad makes every step a
        // pad capture, and otherwise keys are captured.
        if (pad) launcher_model_set_source(&m, 0, 2, 1, "Pad", "03000000de");
        launcher_model_begin_map_all(&m);
        std::vector<int> visited;
        for (int step = 0; step < 24; ++step) {
            ASSERT_TRUE(m.capture_active) << step;
            EXPECT_EQ(m.capture_pad, pad);
            EXPECT_TRUE(m.capture_armed);
            visited.push_back(m.capture_index);
            if (pad)
                launcher_model_set_captured_pad(&m, 100 + step);
            else
                launcher_model_set_captured_key(&m, 4 + step);
            launcher_model_map_all_advance(&m);
            // The last advance finishes the sequence and clears the pad flag, so the check applies
            // to the first 23 steps.
            if (step < 23) {
                EXPECT_EQ(m.map_all_pad, pad);
            }
        }
        EXPECT_EQ(visited, std::vector<int>(kPsxGamepadBindOrder, kPsxGamepadBindOrder + 24));
        EXPECT_TRUE(idle()) << pad;
        // Values grow by one per step, so a stored value tells when its button was visited. Button
        // 6 comes at step 8, giving 108 for the pad and 12 for the keyboard.
        EXPECT_EQ(pad ? m.settings.pad_binds[0][6] : m.settings.key_binds[0][6], (pad ? 100 : 4) + 8);
        launcher_model_map_all_advance(&m);  // not active: nothing
        EXPECT_TRUE(idle());
    }
}

// A reset needs both the flag that bindings live in the settings and a set of defaults. The test
// turns off one condition at a time and expects the changed binding to stay at 1.
TEST_F(ModelInput, PlayerBindingsResetOnlyWhenTheHostKeepsThemAndHasDefaults) {
    VivovaLauncherCSettings defaults{};
    defaults.key_binds[2][5] = 22;
    defaults.pad_binds[2][5] = 6;
    VivovaLauncherCGameInfo g = host("PLAYSTATION");
    g.defaults = &defaults;
    init(&g);
    LauncherModel& m = *model;
    ASSERT_TRUE(m.has_defaults);
    m.settings.key_binds[2][5] = 1;
    m.bindings_in_settings = false;
    launcher_model_reset_player_bindings(&m, 2);
    EXPECT_EQ(m.settings.key_binds[2][5], 1);
    m.bindings_in_settings = true;
    launcher_model_reset_player_bindings(&m, 2);
    EXPECT_EQ(m.settings.key_binds[2][5], 22);
    EXPECT_EQ(m.settings.pad_binds[2][5], 6);
    m.has_defaults = false;
    m.settings.key_binds[2][5] = 1;
    launcher_model_reset_player_bindings(&m, 2);
    EXPECT_EQ(m.settings.key_binds[2][5], 1);
}

// Calls without a model must not crash, and those that return a value need a usable one: 12
// buttons as for a model without a profile, and 3 + 1 = 4 for an ordinary assist button.
TEST_F(ModelInput, NullModelsAreIgnored) {
    EXPECT_EQ(launcher_model_cycle_player_src(nullptr, -4), 0);
    launcher_model_set_source(nullptr, 0, 2, 1, "x", "y");
    EXPECT_EQ(launcher_model_active_button_count(nullptr, 0), 12);
    EXPECT_EQ(launcher_model_begin_capture(nullptr, 0), 0);
    launcher_model_begin_map_all(nullptr);
    launcher_model_set_captured_key(nullptr, 1);
    launcher_model_cancel_capture(nullptr);
    EXPECT_EQ(launcher_model_assist_pad_button_capture_binding(nullptr, 0, 3), 4);
}

}  // namespace
