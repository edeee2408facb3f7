// Host gamepads as the PlayStation pad of player 1: input.ini maps, the
// binding of an SDL game controller, the button word and stick bytes, the
// gamepad hot keys, and JogCon force feedback for steering wheels. SDL types
// stay inside host_input.cpp; the records below hold them as opaque pointers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {

struct PsxJogconFfb {
    int16_t constant;  // signed level; 0 = no constant force
    int16_t spring;    // coefficient; 0 = no spring
};

struct PsxJogconHaptic {
    void* haptic;  // the device, owned; null when closed
    int32_t constant_id;
    int32_t spring_id;
};

struct PsxHapticBackend {
    void* context;
    void (*play)(void* context, const PsxJogconFfb* command, uint32_t duration_ms);
    void (*stop)(void* context);
};

struct PlayerInput {
    int32_t source;  // 0 none, 1 keyboard, 2 gamepad
    char preferred_guid[40];
    int32_t mode;      // 1 analog, 2 digital
    int32_t deadzone;  // <= 0: the global one
    void* gamepad;     // owned
    int32_t instance_id;
    int32_t remembered_instance_id;
    uint8_t rumble_small, rumble_large;
    bool rumble_sent;
    bool rumble_reject_reported;
    bool wheel;
    PsxJogconHaptic jogcon;
    PsxJogconFfb ffb_last;
    int32_t ffb_playing;
    bool ffb_open_attempted;
};

struct ControllerSource {
    int32_t kind;  // 0 none, 1 button, 2 axis positive, 3 axis negative
    int32_t index;
};

enum { PSX_MAP_INPUTS = 24 };
}

struct PsxButtonMap {
    uint16_t mask;
    const char* name;
    std::vector<ControllerSource> sources;
    uint16_t dpad_mask;
};

extern "C" {
extern PlayerInput g_players[1];
extern int32_t controller_deadzone;
extern int32_t controller_anti_deadzone;
extern bool g_jogcon_ffb;
extern bool g_jogcon_ffb_invert;
}

// The default map and the per-GUID maps (keys lower case).
PsxButtonMap* controller_default_map(void);
PsxButtonMap* controller_guid_map(const char* guid_lower);
size_t controller_guid_map_count(void);

// input.ini into the maps (a missing file is written with the defaults), then
// keybinds.ini through the keybind store, both in the folder of `exe_path` (a
// file in it, or the folder with a trailing separator).
void load_input_config(const char* exe_path);
// The maps part of load_input_config alone.
void load_input_maps(const char* exe_path);
// The input.ini the maps were last read from; empty before the first read.
const char* input_maps_path(void);
// The map a run would use for SDL's device `device_index`: its [mapping.<guid>]
// when input.ini has one, else the default map (also for no device, -1).
const PsxButtonMap* controller_map_for_device(int device_index);
// A source as input.ini names it: "a", "dpup", "lefttrigger+", "leftx-"...
std::string controller_source_token(const ControllerSource& source);
void apply_sources_to_map(PsxButtonMap* map, const char* name, const char* list);
std::vector<ControllerSource> parse_source_list(const char* list);
const PsxButtonMap* controller_map_for(const PlayerInput* player);

extern "C" {
// `gamepad` is the player's opaque gamepad pointer (null: 0xFFFF).
uint16_t controller_pad_buttons(const PsxButtonMap* map, void* gamepad, bool analog, int32_t deadzone,
                                uint32_t ignored_buttons);
void pad_sticks_for(const PlayerInput* player, int keyboard_player, uint8_t out[4]);
void psx_stick_to_dualshock(int16_t x, int16_t y, int32_t deadzone, int32_t anti_deadzone, uint8_t* out_x,
                            uint8_t* out_y);
void refresh_player_devices(void);
void close_player(PlayerInput* player);
int psx_controller_name_is_wheel(const char* name);
int effective_player_mode_for_sio(const PlayerInput* player, int port);
bool dev_any_input_enabled(void);
void dev_any_controller_sticks(uint8_t out[4]);
int psx_mod_read_local_pad_sticks(int player, uint8_t out[4]);
bool hotkey_shortcut_down(int hotkey, int32_t code);
void env_pad_hold_apply(void);

int psx_jogcon_haptic_open(PsxJogconHaptic* record, void* joystick);
void psx_jogcon_haptic_close(PsxJogconHaptic* record);
void psx_jogcon_haptic_backend(PsxHapticBackend* backend, PsxJogconHaptic* record);
void psx_jogcon_ffb_set_player_enabled(bool on);
bool psx_jogcon_ffb_player_enabled(void);
// The backend the player's commands go through (SDL's unless a test installs one).
void psx_jogcon_set_backend_for_test(const PsxHapticBackend* backend);

// The player record, the maps and the switches back to their start.
void host_input_power_on_reset(void);
}
