// Host frame input: the buttons the shortcuts hide from the game, the menu
// chord, controller recovery, the save-state, rewind and fast-forward
// shortcuts, and the pads sampled into the ports.
#include <gtest/gtest.h>

#include <cstring>

#include "frontend/command_line.h"
#include "frontend/frontend_services.h"
#include "frontend/host/host_frame_input.h"
#include "frontend/host/host_input_services.h"
#include "frontend/host/host_keymap.h"
#include "frontend/host/keybinds.h"
#include "frontend/host/pad_pipeline.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_fastforward.h"
#include "runtime/config/run_settings.h"
#include "runtime/devices/sio/pad.h"
#include "runtime/host/env.h"
#include "tests/frontend/present/present_fake_host.h"

namespace {

using fake_host::st;
using InputTest = fake_host::Test;

constexpr uint32_t k_right_stick = 1u << 8;
constexpr int32_t k_direct_right_stick = 1000 + int32_t(k_right_stick);

struct ClaimCase {
    const char* name;
    uint32_t direct;
    bool rewind_on;
    int32_t rewind_code, savestate_code, ff_code, toggle_code;
    uint32_t held;
    uint32_t claimed;
};

TEST_F(InputTest, ClaimsOnlyDirectSingleButtonShortcuts) {
    const ClaimCase cases[] = {
        {"direct rewind claimed", 1, true, k_direct_right_stick, 2040, 1528, 0, 0, k_right_stick},
        {"direct rewind claimed while held", 1, true, k_direct_right_stick, 2040, 1528, 0, k_right_stick,
         k_right_stick},
        {"rewind off claims nothing", 1, false, k_direct_right_stick, 2040, 1528, 0, k_right_stick, 0},
        {"not allowed claims nothing", 0, true, k_direct_right_stick, 2040, 1528, 0, k_right_stick, 0},
        {"default two-button shortcuts claim nothing", 0xF, true, 1272, 2040, 1528, 0, 0x710, 0},
        {"direct fast forward", 4, false, 1272, 2040, 1000 + (1 << 9), 0, 0, 1u << 9},
        {"direct toggle on an SDL3-only button", 8, false, 1272, 2040, 1528, 1000 + (1 << 22), 0, 1u << 22},
        {"old-style code claims nothing", 2, false, 1272, 9, 1528, 0, 0, 0},
    };
    for (const ClaimCase& c : cases) {
        SCOPED_TRACE(c.name);
        present_input_power_on_reset();
        g_direct_shortcut_allowed = c.direct;
        g_rewind_enabled = c.rewind_on;
        run_settings_change(0, [&](Kelvane::RunSettings& rs) {
            rs.hotkeys.pad_rewind = c.rewind_code;
            rs.hotkeys.pad_save_state_menu = c.savestate_code;
            rs.hotkeys.pad_fast_forward = c.ff_code;
            rs.hotkeys.pad_fast_forward_toggle = c.toggle_code;
        });
        st().buttons = c.held;
        gamepad_hotkey_claims();
        EXPECT_EQ(g_p1_claimed_buttons, c.claimed);
    }
    g_direct_shortcut_allowed = 0;
    g_rewind_enabled = false;
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        rs.hotkeys.pad_rewind = 1272;
        rs.hotkeys.pad_save_state_menu = 2040;
        rs.hotkeys.pad_fast_forward = 1528;
        rs.hotkeys.pad_fast_forward_toggle = 0;
    });
}

TEST_F(InputTest, DirectRewindButtonStaysHiddenUntilReleased) {
    g_direct_shortcut_allowed = 1;
    g_rewind_enabled = true;
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.hotkeys.pad_rewind = k_direct_right_stick; });
    // held, rewind switched off while held, still held, released, pressed again
    const struct {
        bool rewind_on;
        uint32_t held;
        uint32_t claimed;
    } frames[] = {
        {true, k_right_stick, k_right_stick}, {false, k_right_stick, k_right_stick},
        {false, k_right_stick, k_right_stick}, {false, 0, 0}, {false, k_right_stick, 0},
    };
    for (const auto& f : frames) {
        g_rewind_enabled = f.rewind_on;
        st().buttons = f.held;
        gamepad_hotkey_claims();
        EXPECT_EQ(g_p1_claimed_buttons, f.claimed);
    }
    g_direct_shortcut_allowed = 0;
    g_rewind_enabled = false;
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.hotkeys.pad_rewind = 1272; });
}

TEST_F(InputTest, MenuChordOpensOnItsPressEdgeOnly) {
    constexpr uint32_t back = 1u << 4, left_stick = 1u << 7;
    const struct {
        const char* name;
        int focused, savestate_open, rewind_open;
        int opens;
    } cases[] = {
        {"focused", 1, 0, 0, 1},
        {"another window has focus", 0, 0, 0, 0},
        {"save-state menu open", 1, 1, 0, 0},
        {"rewind open", 1, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        present_input_power_on_reset();
        st().menu_opens = 0;
        st().gamepad_state = 1;
        st().focused = c.focused;
        st().rewind_open = c.rewind_open;
        savestate_menu_open = c.savestate_open;
        st().buttons = back;
        host_hotkeys_and_menus();
        st().buttons = back | left_stick;
        for (int i = 0; i < 3; ++i) host_hotkeys_and_menus();  // held: one press
        savestate_menu_open = 0;
        st().rewind_open = 0;
        EXPECT_EQ(st().menu_opens, c.opens);
    }
}

TEST_F(InputTest, DetachedControllerIsRecoveredAndMissingOneRetriedEvery500ms) {
    g_players[0].source = 2;
    g_players[0].instance_id = 7;
    st().gamepad_state = 2;
    testing::internal::CaptureStderr();
    host_hotkeys_and_menus();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "kelvane input: detached controller slot=1 instance=7; recovering\n");
    EXPECT_EQ(st().refreshes, 1);

    st().gamepad_state = 0;  // the refresh closed it
    const struct {
        uint64_t ticks;
        int refreshes;
    } frames[] = {{16, 1}, {499, 1}, {500, 2}, {983, 2}, {1000, 3}, {1600, 4}};
    for (const auto& f : frames) {
        st().ticks = f.ticks;
        host_hotkeys_and_menus();
        EXPECT_EQ(st().refreshes, f.refreshes) << "at " << f.ticks << " ms";
    }
    g_players[0].source = 0;
}

TEST_F(InputTest, SaveStateShortcutOpensThenCloses) {
    const bool down[] = {true, true, false, true, false};
    for (bool d : down) {
        st().shortcut[1] = d;
        host_hotkeys_and_menus();
    }
    EXPECT_EQ(savestate_menu_open, 0);
    EXPECT_EQ(st().mouse_resets, 2);
    ASSERT_FALSE(st().osd.empty());
    EXPECT_EQ(st().osd.back(), "Save states closed");

    st().osd.clear();
    st().shortcut[1] = true;
    host_hotkeys_and_menus();
    EXPECT_EQ(savestate_menu_open, 1);
    EXPECT_EQ(savestate_menu_ignore_toggle_release, 1);
    EXPECT_EQ(savestate_menu_open_key, 0);
    EXPECT_TRUE(st().osd.empty());

    // Rewind open: the shortcut does nothing.
    st().shortcut[1] = false;
    host_hotkeys_and_menus();
    st().rewind_open = 1;
    st().shortcut[1] = true;
    host_hotkeys_and_menus();
    EXPECT_EQ(savestate_menu_open, 1);
}

TEST_F(InputTest, RewindShortcutTogglesOnItsPressEdge) {
    const bool down[] = {true, true, true, false, true};
    for (bool d : down) {
        st().shortcut[0] = d;
        host_hotkeys_and_menus();
    }
    EXPECT_EQ(st().rewind_toggles, 2);
    EXPECT_EQ(st().mouse_resets, 2);
}

TEST_F(InputTest, FastForwardLatchFlipsOncePerPressInToggleMode) {
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        rs.present.fast_forward_toggles = 1;
        rs.present.fast_forward_speed = 2.5;
    });
    const struct {
        int turbo;
        int latched;
    } frames[] = {{1, 1}, {1, 1}, {1, 1}, {0, 1}, {1, 0}, {0, 0}};
    for (const auto& f : frames) {
        st().turbo = f.turbo;
        host_hotkeys_and_menus();
        EXPECT_EQ(g_present_fastforward.manual_latched, f.latched);
    }
    const std::vector<std::string> want = {"Fast forward: 2.5x (locked)", "Fast forward: off"};
    EXPECT_EQ(st().osd, want);

    // Without focus the key is not read, the pad shortcut still is.
    st().osd.clear();
    st().focused = 0;
    st().turbo = 1;
    host_hotkeys_and_menus();
    EXPECT_EQ(g_present_fastforward.manual_latched, 0);
    st().shortcut[2] = true;
    host_hotkeys_and_menus();
    EXPECT_EQ(g_present_fastforward.manual_latched, 1);
    present_cadence_settings_reset_for_test();
}

TEST_F(InputTest, ToggleShortcutFlipsOutsideToggleMode) {
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.hotkeys.pad_fast_forward_toggle = 1000 + (1 << 9); });
    setenv("PSX_FAST_FORWARD_SPEED", "max", 1);
    env_reset_for_test();
    const bool down[] = {true, true, false, true};
    for (bool d : down) {
        st().shortcut[3] = d;
        host_hotkeys_and_menus();
    }
    const std::vector<std::string> want = {"Fast forward: max (locked)", "Fast forward: off"};
    EXPECT_EQ(st().osd, want);
    EXPECT_EQ(g_present_fastforward.manual_latched, 0);
    unsetenv("PSX_FAST_FORWARD_SPEED");
    env_reset_for_test();
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.hotkeys.pad_fast_forward_toggle = 0; });
}

TEST_F(InputTest, TurboKeyReadsTheKeyMapOnTheKeyboard) {
    host_keymap_load(nullptr);
    uint8_t keys[512] = {};
    host_frame_set_keyboard_state_for_test(keys, 0);
    EXPECT_EQ(host_frame_turbo_key_down(), 0);
    keys[43] = 1;  // Tab
    EXPECT_EQ(host_frame_turbo_key_down(), 1);
    host_frame_set_keyboard_state_for_test(nullptr, 0);
}

TEST_F(InputTest, HeadlessPadInputReleasesBothPorts) {
    void* saved = g_host_present.window;
    g_host_present.window = nullptr;
    sio_set_pad_state_slot(0, 0x0000);
    sio_set_pad_state_slot(1, 0x1234);
    vblank_pad_input();
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFFF);
    EXPECT_EQ(sio_get_pad_buttons_slot(1), 0xFFFF);
    EXPECT_EQ(st().samples, 0);
    g_host_present.window = saved;
}

TEST_F(InputTest, WindowedPadInputSamplesTheKeyboardIntoPortOne) {
    int fake_window = 0;
    void* saved = g_host_present.window;
    g_host_present.window = &fake_window;
    g_headless = false;
    vblank_pad_input();
    EXPECT_EQ(st().samples, 1);

    // The real sampling: a bound key reaches the pad word (active-low).
    PresentHostOps o = fake_host::ops();
    o.sample_pads = present_host_default_ops()->sample_pads;
    present_host_set_ops_for_test(&o);
    g_players[0].source = 1;
    sio_set_pad_connected(0, 1);
    const int32_t code = psx_keybinds_get_button(1, 0);
    ASSERT_GT(code, 0);
    ASSERT_LT(code, 512);
    uint8_t keys[512] = {};
    keys[code] = 1;
    pad_pipeline_set_keyboard_state_for_test(keys);
    vblank_pad_input();
    const uint16_t word = sio_get_pad_buttons_slot(0);
    EXPECT_NE(word, 0xFFFF);
    keys[code] = 0;
    vblank_pad_input();
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFFF);
    pad_pipeline_set_keyboard_state_for_test(nullptr);
    g_players[0].source = 0;
    g_host_present.window = saved;
}

}  // namespace
