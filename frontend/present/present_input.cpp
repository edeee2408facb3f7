// Host frame input. Written C style: the menu and pause loops it runs may
// leave through the guest's long jump.
#include "frontend/present/present_input.h"

#include <cstdio>

#include "frontend/command_line.h"
#include "frontend/disc_tray.h"
#include "frontend/host/host_audio.h"
#include "frontend/host/host_display.h"
#include "frontend/host/host_frame_input.h"
#include "frontend/host/host_hooks.h"
#include "frontend/host/host_input.h"
#include "frontend/host/host_input_services.h"
#include "frontend/host/local_mouse.h"
#include "frontend/host/pad_pipeline.h"
#include "frontend/pause_loops.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_fastforward.h"
#include "frontend/present/present_rumble.h"
#include "frontend/present/present_vblank_services.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/config/run_settings.h"
#include "runtime/core/dispatch/bios_hle.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/devices/mdec/mdec.h"
#include "runtime/devices/sio/pad.h"
#include "runtime/host/host_osd.h"
#include "runtime/patches/widescreen.h"
#include "runtime/state/netplay.h"
#include "runtime/state/rewind.h"
#include "runtime/state/selfcheck.h"

PresentInputLatches g_present_input;

extern "C" {
uint32_t g_p1_claimed_buttons = 0;
bool g_rewind_enabled = false;
}

namespace {

enum : uint32_t { k_button_back = 1u << 4, k_button_left_stick = 1u << 7 };
enum { k_retry_interval_ms = 500 };

struct InputEdges {
    bool savestate_was_down;  // savestate_menu_poll_toggle_buttons()::was_down
    bool rewind_was_down;     // rewind_poll_toggle_buttons()::was_down
    bool ff_primary_was_down; // fast_forward_toggle_poll_buttons()::primary_was_down
    bool ff_toggle_was_down;  // fast_forward_toggle_poll_buttons()::was_down
    uint64_t last_retry_ms;   // recover_disconnected_controllers()::last_retry_ms
};
InputEdges s_edges = {};

void sample_player_one(void) { sample_pad_into_sio(0); }
void pad_rumble_real(uint8_t* small, uint8_t* large) { sio_get_pad_rumble(0, small, large); }
int pad_mode_real(void) { return sio_get_pad_analog(0); }
void pad_jogcon_real(uint8_t* command, uint8_t* strength) { sio_get_pad_jogcon_motor(0, command, strength); }
int cd_loading_real(void) { return cdrom_load_in_progress() || cdrom_savestate_cd_wait_active(); }

const PresentHostOps k_default_ops = {
    host_frame_gamepad_buttons,
    host_frame_gamepad_state,
    host_frame_window_focused,
    host_frame_turbo_key_down,
    hotkey_shortcut_down,
    host_display_ticks_ms,
    host_osd_push,
    refresh_player_devices,
    psx_local_mouse_reset,
    psx_rewind_toggle,
    psx_rewind_is_open,
    [] { return psx_runtime_menu_open() ? 1 : 0; },
    sample_player_one,
    pad_rumble_real,
    pad_mode_real,
    pad_jogcon_real,
    host_frame_gamepad_rumble,
    host_frame_last_error,
    host_frame_gamepad_joystick,
    psx_jogcon_haptic_open,
    psx_jogcon_haptic_backend,
    fntrace_is_game_started,
    cd_loading_real,
    cdrom_data_read_active,
    psx_bios_hle_boot_turbo_active,
    mdec_get_decode_count,
    cdrom_xa_stream_active,
    present_spu_pop_default,
    present_audio_out_default,
    sdl_audio_pump,
    present_pacer_wait_default,
    psx_netplay_active,
    psx_netplay_finish_frame,
    psx_netplay_is_resimulating,
    psx_netplay_sim_tick,
    psx_netplay_rb_fmv_media_active,
    psx_netplay_rb_confirmed_remaining,
    psx_netplay_local_port,
    gpu_last_frame_vertical_split_screen,
    mdec_recently_active,
};
PresentHostOps s_ops = k_default_ops;

bool headless_frame(void) { return g_headless || !g_host_present.window; }

// Shortcut codes that name exactly one SDL button; 0 otherwise.
uint32_t single_button_mask(int32_t code) {
    if (code <= 1000) return 0;
    const uint32_t mask = uint32_t(code - 1000);
    if (mask >> 26) return 0;
    return (mask & (mask - 1)) ? 0 : mask;
}

void menu_chord(void) {
    const uint32_t held = s_ops.gamepad_buttons();
    const bool has_pad = s_ops.gamepad_state() != 0;
    const bool chord = has_pad && (held & k_button_back) && (held & k_button_left_stick);
    if (chord && !g_present_input.menu_chord_was && s_ops.window_focused() && !savestate_menu_open &&
        !s_ops.rewind_is_open())
        s_ops.runtime_menu_open();
    g_present_input.menu_chord_was = chord ? 1 : 0;
}

void recover_disconnected_controllers(void) {
    const PlayerInput* p = &g_players[0];
    if (p->source != 2) return;
    const int state = s_ops.gamepad_state();
    if (state == 2) {
        std::fprintf(stderr, "kelvane input: detached controller slot=%d instance=%d; recovering\n", 1,
                     p->instance_id);
        s_ops.refresh_devices();
    } else if (state == 0) {
        const uint64_t now = s_ops.ticks_ms();
        if (now - s_edges.last_retry_ms >= k_retry_interval_ms) {
            s_edges.last_retry_ms = now;
            s_ops.refresh_devices();
        }
    }
}

void savestate_menu_poll_toggle_buttons(void) {
    const bool down = s_ops.shortcut_down(1, run_settings().hotkeys.pad_save_state_menu);
    const bool pressed = down && !s_edges.savestate_was_down;
    s_edges.savestate_was_down = down;
    if (!pressed || s_ops.rewind_is_open()) return;
    s_ops.mouse_reset();
    if (s_ops.rewind_is_open()) return;
    if (savestate_menu_open) {
        savestate_menu_open = 0;
        psx_savestate_menu_set_state(0, savestate_menu_slot);
        s_ops.osd("Save states closed", 800);
    } else {
        savestate_menu_open = 1;
        savestate_menu_ignore_toggle_release = 1;
        savestate_menu_open_key = 0;
        psx_savestate_menu_set_state(1, savestate_menu_slot);
    }
}

void rewind_poll_toggle_buttons(void) {
    const bool down = s_ops.shortcut_down(0, run_settings().hotkeys.pad_rewind);
    const bool pressed = down && !s_edges.rewind_was_down;
    s_edges.rewind_was_down = down;
    if (!pressed || s_ops.rewind_is_open()) return;
    s_ops.mouse_reset();
    s_ops.rewind_toggle();
}

void fast_forward_toggle_poll_buttons(void) {
    const bool toggle = s_ops.shortcut_down(3, run_settings().hotkeys.pad_fast_forward_toggle);
    const bool key = s_ops.window_focused() && s_ops.turbo_key_down();
    const bool primary = key || s_ops.shortcut_down(2, run_settings().hotkeys.pad_fast_forward);
    bool flip = false;
    if (run_settings().present.fast_forward_toggles && primary && !s_edges.ff_primary_was_down && !toggle) flip = !flip;
    if (toggle && !s_edges.ff_toggle_was_down) flip = !flip;
    s_edges.ff_primary_was_down = primary;
    s_edges.ff_toggle_was_down = toggle;
    if (!flip) return;
    g_present_fastforward.manual_latched = g_present_fastforward.manual_latched ? 0 : 1;
    if (!g_present_fastforward.manual_latched) {
        s_ops.osd("Fast forward: off", 900);
        return;
    }
    const double m = manual_fast_forward_multiplier();
    char text[64];
    if (m < 0.0) std::snprintf(text, sizeof text, "Fast forward: max (locked)");
    else std::snprintf(text, sizeof text, "Fast forward: %.1fx (locked)", m);
    s_ops.osd(text, 900);
}

}  // namespace

const PresentHostOps* present_host_default_ops(void) { return &k_default_ops; }
const PresentHostOps* present_host_ops(void) { return &s_ops; }
void present_host_set_ops_for_test(const PresentHostOps* ops) { s_ops = ops ? *ops : k_default_ops; }

extern "C" {

void gamepad_hotkey_claims(void) {
    const int32_t codes[4] = {run_settings().hotkeys.pad_rewind, run_settings().hotkeys.pad_save_state_menu,
                              run_settings().hotkeys.pad_fast_forward, run_settings().hotkeys.pad_fast_forward_toggle};
    uint32_t claims = 0;
    for (int i = 0; i < 4; ++i) {
        if (!(g_direct_shortcut_allowed & (1u << i))) continue;
        if (i == 0 && !(g_rewind_enabled && !psx_rewind_title_blocked())) continue;
        claims |= single_button_mask(codes[i]);
    }
    const uint32_t held = s_ops.gamepad_buttons();
    // A button claimed while held stays hidden until it is let go, even when
    // its shortcut is switched off meanwhile.
    g_present_input.p1_claim_latched = (g_present_input.p1_claim_latched | claims) & held;
    g_p1_claimed_buttons = g_present_input.p1_claim_latched | claims;
}

void host_hotkeys_and_menus(void) {
    host_pause_service();
    menu_chord();
    recover_disconnected_controllers();
    savestate_menu_poll_toggle_buttons();
    rewind_poll_toggle_buttons();
    fast_forward_toggle_poll_buttons();
    psx_rewind_note_frame();
    psx_rewind_present_tick(uint32_t(s_ops.ticks_ms()));
    if (psx_runtime_menu_is_open()) runtime_menu_host_loop();
    if (savestate_menu_open) savestate_menu_host_pause_loop();
    if (psx_rewind_is_open()) rewind_host_pause_loop();
    if (psx_host_pause_depth() > 0) host_pause_loop();
}

void vblank_pad_input(void) {
    // A session owns both ports: it sends the local pad and applies the
    // peer's, so nothing here may touch them.
    if (s_ops.netplay_active()) {
        s_ops.netplay_finish_frame();
        return;
    }
    mod_controller_source_begin_frame();
    if (!psx_selfcheck_replay_input()) {
        if (headless_frame()) {
            uint16_t mask = 0xFFFF;
            if (psx_selfcheck_mash_override(&mask)) {
                apply_input_override_to_sio(mask);
            } else {
                sio_set_pad_state_slot(0, 0xFFFF);
                sio_set_pad_state_slot(1, 0xFFFF);
            }
        } else {
            s_ops.sample_pads();
        }
    }
    env_pad_hold_apply();
    // Headless runs finish the self-check's frame in their own per-frame step
    // (psx_selfcheck_headless_frame); finishing it here too would count twice.
    if (!headless_frame()) psx_selfcheck_finish_frame(0);
}

void present_input_power_on_reset(void) {
    s_edges = InputEdges{};
    g_present_input.p1_claim_latched = 0;
    g_p1_claimed_buttons = 0;
    g_present_input.menu_chord_was = 0;
}
}
