// Input half of the host frame: the gamepad buttons the host's shortcuts hide
// from the game, the shortcut keys and buttons after the event drain
// (save-state menu, rewind, fast-forward latch, in-game menu chord),
// controller recovery, the blocking menus and pause loops, and the pads
// sampled into the guest's ports. Emulation thread only.
#pragma once
#include <cstdint>

struct PlayerInput;
struct PsxJogconHaptic;
struct PsxHapticBackend;

// What the host frame's input, rumble and fast-forward steps ask of the host
// and the devices. Tests replace entries; the defaults are the real ones.
struct PresentHostOps {
    uint32_t (*gamepad_buttons)(void);  // bit i = SDL button i; 0 without a gamepad
    int (*gamepad_state)(void);         // 0 no handle, 1 attached, 2 detached
    int (*window_focused)(void);        // or no window
    int (*turbo_key_down)(void);
    bool (*shortcut_down)(int hotkey, int32_t code);
    uint64_t (*ticks_ms)(void);
    void (*osd)(const char* text, int duration_ms);
    void (*refresh_devices)(void);
    void (*mouse_reset)(void);
    int (*rewind_toggle)(void);
    int (*rewind_is_open)(void);
    int (*runtime_menu_open)(void);
    void (*sample_pads)(void);  // windowed pad sampling into the ports
    // Rumble.
    void (*pad_rumble)(uint8_t* small, uint8_t* large);
    int (*pad_mode)(void);  // 2 = JogCon
    void (*pad_jogcon_motor)(uint8_t* command, uint8_t* strength);
    int (*gamepad_rumble)(void* gamepad, uint16_t low, uint16_t high, uint32_t duration_ms);
    const char* (*last_error)(void);
    void* (*gamepad_joystick)(void* gamepad);
    int (*haptic_open)(PsxJogconHaptic* record, void* joystick);
    void (*haptic_backend)(PsxHapticBackend* backend, PsxJogconHaptic* record);
    // Load acceleration, FMV skip and audio.
    int (*game_started)(void);
    int (*cd_loading)(void);  // a load or a post-state-load CD wait
    int (*cd_data_read)(void);
    int (*boot_turbo)(void);
    uint32_t (*mdec_decodes)(void);
    int (*xa_active)(void);
    int32_t (*spu_pop)(int16_t* frames, int32_t n);     // after catching the SPU up
    void (*audio_out)(const int16_t* frames, int32_t n);  // the faded block to the device
    void (*audio_pump)(bool sink);
    void (*pacer_wait)(double period_ms);
    // A netplay session: its pad path and its presentation holds.
    int (*netplay_active)(void);
    void (*netplay_finish_frame)(void);  // the session exchanges and applies the pads
    int (*netplay_resimulating)(void);
    uint32_t (*netplay_sim_tick)(void);
    int (*netplay_rb_fmv_media_active)(void);
    uint32_t (*netplay_rb_confirmed_remaining)(void);
    int (*netplay_local_port)(void);
    int32_t (*split_screen)(void);  // the last frame was split top/bottom per player
    int (*mdec_recent)(uint32_t frames);
};
const PresentHostOps* present_host_default_ops(void);
const PresentHostOps* present_host_ops(void);
// Null restores the defaults.
void present_host_set_ops_for_test(const PresentHostOps* ops);

// What the host frame's input keeps from one frame to the next (pad shortcut
// codes: 0 none; 1000 + mask = those SDL buttons held together).
struct PresentInputLatches {
    uint32_t p1_claim_latched = 0;  // player 1's buttons a hot key claimed
    int menu_chord_was = 0;         // the menu chord was down last frame
};
extern PresentInputLatches g_present_input;

extern "C" {
// The save-state menu's state is pause_loops.h's.
void psx_savestate_menu_set_state(int open, int slot);


// Host frame steps.
void gamepad_hotkey_claims(void);
void host_hotkeys_and_menus(void);
void vblank_pad_input(void);

// Edge detectors, claims, retry clock and the fast-forward latch back to
// power-on; the shortcut settings stay.
void present_input_power_on_reset(void);
}
