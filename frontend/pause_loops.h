// The host's side of the per-VBlank hand-off for input and pauses: the event
// drain with its hot keys, and the modal loops that hold the guest still while
// the fallback game menu, the save-state browser, the rewind browser or a host
// pause is up. Each loop presents the held frame, feeds the watchdogs and
// returns when its menu closes. Emulation thread only; SDL stays behind the
// host ops (frontend/host/host_pause.cpp).
#pragma once
#include <cstdint>

extern "C" {

enum : int32_t {
    PAUSE_EV_OTHER = 0,
    PAUSE_EV_QUIT,
    PAUSE_EV_KEY_DOWN,
    PAUSE_EV_KEY_UP,
    PAUSE_EV_PAD_ADDED,
    PAUSE_EV_PAD_REMOVED,
    PAUSE_EV_EXPOSED,  // part of the window must be drawn again
};

// The keys the loops name themselves; hot keys are matched on the raw codes.
enum : int32_t {
    PAUSE_KEY_NONE = 0,
    PAUSE_KEY_ESCAPE,
    PAUSE_KEY_BACKSPACE,
    PAUSE_KEY_RETURN,
    PAUSE_KEY_KP_ENTER,
    PAUSE_KEY_SPACE,
    PAUSE_KEY_UP,
    PAUSE_KEY_DOWN,
    PAUSE_KEY_LEFT,
    PAUSE_KEY_RIGHT,
    PAUSE_KEY_MINUS,
    PAUSE_KEY_EQUALS,
    PAUSE_KEY_L,
    PAUSE_KEY_S,
    PAUSE_KEY_C,
    PAUSE_KEY_0,  // then 1 to 9 in order
    PAUSE_KEY_9 = PAUSE_KEY_0 + 9,
    PAUSE_KEY_COUNT,
};
enum : uint32_t { PAUSE_MOD_SHIFT = 1, PAUSE_MOD_CTRL = 2 };

struct PauseEvent {
    int32_t type;
    int32_t key;       // SDL key code
    int32_t scancode;  // SDL scan code
    uint32_t mods;     // SDL modifier bits, for the key map
    int32_t repeat;
    int32_t named;     // PAUSE_KEY_*
    uint32_t held;     // PAUSE_MOD_* held with the key
    int32_t which;     // joystick instance of a pad event
    const void* raw;   // the SDL_Event, valid until the next poll
};

// SDL gamepad button bits (bit i = button i).
enum : uint32_t {
    PAUSE_PAD_SOUTH = 1u << 0,
    PAUSE_PAD_EAST = 1u << 1,
    PAUSE_PAD_WEST = 1u << 2,
    PAUSE_PAD_BACK = 1u << 4,
    PAUSE_PAD_LEFT_STICK = 1u << 7,
    PAUSE_PAD_RIGHT_STICK = 1u << 8,
    PAUSE_PAD_UP = 1u << 11,
    PAUSE_PAD_DOWN = 1u << 12,
    PAUSE_PAD_LEFT = 1u << 13,
    PAUSE_PAD_RIGHT = 1u << 14,
};

// What the loops ask of the host. Tests replace entries (a fake clock and
// sleep, a scripted pad); the defaults are SDL's and the runtime's.
struct PauseHostOps {
    int (*poll)(PauseEvent* out);  // 1 when an event was taken
    uint64_t (*ticks_ms)(void);
    void (*sleep_ms)(uint32_t ms);
    uint32_t (*p1_buttons)(void);  // player 1's gamepad; 0 without one
    int32_t (*p1_left_x)(void);
    int32_t (*p1_pad_instance)(void);  // -1 without a gamepad
    int (*key_held)(int32_t named);
    int (*p1_bound_key_held)(void);  // a key bound to player 1's pad
    int (*any_gamepad_button_held)(void);
    uint16_t (*p1_pad_word)(void);  // active low
    void (*p1_stop_feedback)(void);  // JogCon force feedback
    void (*p1_stop_rumble)(void);
    void (*present)(void);  // the held frame with the overlays
    void (*osd)(const char* text, int duration_ms);
    void (*audio_paused)(int paused);
    int (*window_fullscreen)(void);
    int (*set_fullscreen)(int mode);  // 0 on success
    void (*set_window_title)(const char* title);
    const char* (*window_title)(void);
    void (*shutdown)(void);
    void (*save_options)(void);
    void (*relaunch)(int count, const char* const* arguments);  // returns only on failure
    void (*exit_process)(int code);
    void (*relaunch_launcher)(void);  // the same with the launcher shown; returns only on failure
};
const PauseHostOps* pause_host_default_ops(void);  // SDL's (host_pause.cpp)
const PauseHostOps* pause_host_ops(void);
// Null restores the defaults.
void pause_host_set_ops_for_test(const PauseHostOps* ops);
// Tests of the host frame's own steps: the loops return at once, whatever is open.
void pause_loops_hold_off_for_test(int on);

// Front-end state of the browsers.
extern int savestate_menu_open, savestate_menu_slot;
extern int savestate_menu_ignore_toggle_release;
extern int32_t savestate_menu_open_key;
extern int g_fps_telemetry_enabled;  // -1 until first used
extern char g_fps_saved_title[256];  // the title before the readout, "" none

bool drain_host_events(void);  // declared for the host frame in host_display.h
void host_pause_service(void);
void runtime_menu_host_loop(void);
void savestate_menu_host_pause_loop(void);
void rewind_host_pause_loop(void);
void host_pause_loop(void);

// The 90 / 700 ms guard after a menu or a load.
void savestate_input_guard_arm(void);
bool savestate_input_guard_active(void);
void rewind_pause_present(void);
void fps_telemetry_toggle(void);
void savestate_menu_submit(int save);
void rewind_poll_nav(uint32_t now_ms);
// Audio, watchdog and the presentation state a long pause leaves stale.
void pause_resume(void);
// One step of the browser's slot: -1 back, +1 on, wrapping within 0..11.
int savestate_menu_step_slot(int slot, int direction);
// The slot a digit, "-" or "=" selects; -1 for other keys.
int savestate_menu_slot_for_key(int32_t named);

// Neighbours: the netplay session glue with the front end's return flag, and
// the dynamic-resolution controller.
void netplay_soft_exit(const char* origin);
void dynres_request_settle(double seconds);

// Settings consumer of the window mode: asks the host for live.window_mode,
// keeps the host's answer and, when it took, re-decides the present cadence.
void pause_window_mode_apply(uint32_t);
// The host's answer to the last window mode asked: nonzero when it refused.
int pause_window_mode_refused(void);
// Browser state, pad edges, the guard and the FPS readout back to power-on.
void pause_loops_power_on_reset(void);
}
