// What the built-in menu provider needs of the platform: the host table it is
// handed at attach, events read into a plain record, the performance counter,
// and the ImGui OpenGL3 backend. The front end's host files implement it, so no
// SDL or GL call lives in ui/.
#pragma once
#include <cstdint>

struct VivovaLauncherCGameInfo;
struct VivovaLauncherCSettings;

extern "C" {

// Eight video settings the menu host, the hooks and the live video path exchange.
struct PsxHostVideoSettings {
    int32_t fullscreen;
    int32_t frame_generation;
    int32_t renderer;  // 0 software, 1 OpenGL, 2 Vulkan
    int32_t internal_resolution;  // -2 dynamic
    int32_t scale;
    int32_t render_thread;
    int32_t present_thread;
    int32_t supersample_milli;
};

// The callback table through which a menu provider drives the session.
struct PsxMenuHost {
    uint32_t version;  // 1
    int (*set_paused)(int paused);
    int (*netplay_active)(void);
    void (*video_get)(PsxHostVideoSettings* out);
    uint32_t (*video_apply)(const PsxHostVideoSettings* request);
    int (*mod_set)(const char* mod, const char* feature, const char* option, const char* value);
    void (*reload_bindings)(void);
    void (*request_exit)(int mode);
    int (*disc_count)(void);
    int (*disc_mounted)(void);
    const char* (*disc_path)(int disc);
    int (*disc_insert)(int disc);
    void (*launcher_game_info)(VivovaLauncherCGameInfo* info);
    void (*launcher_settings_get)(VivovaLauncherCSettings* settings);
    uint32_t (*launcher_settings_apply)(const VivovaLauncherCSettings* settings);
    const char* assets_path;    // null until set-up
    int32_t default_selection;  // 1 when the built-in provider was taken
};
}

namespace tui_psx {

enum class EventKind {
    other,
    pad_down,
    pad_up,
    pad_axis,
    key_down,
    key_up,
    text,
    mouse_button,
    mouse_wheel
};

// The keys the menu reads; everything else is Key::other.
enum class Key {
    other,
    f10,
    l,
    backspace,
    escape,
    enter,
    space,
    keypad_enter,
    right,
    left,
    down,
    up
};

// Gamepad buttons by their SDL numbers.
enum : int {
    PAD_SOUTH = 0,
    PAD_EAST = 1,
    PAD_BACK = 4,
    PAD_LEFT_STICK = 7,
    PAD_DPAD_UP = 11,
    PAD_DPAD_DOWN = 12,
    PAD_DPAD_LEFT = 13,
    PAD_DPAD_RIGHT = 14,
};

struct Event {
    EventKind kind;
    int button;  // gamepad events
    Key key;     // key events
    int repeat;  // key events
    int ctrl;    // key events: either Ctrl key held
};

// `sdl_event` is an SDL_Event.
Event host_read_event(const void* sdl_event);
uint64_t host_counter(void);
uint64_t host_counter_frequency(void);
// The OpenGL3 backend in the current ImGui context, on the current GL context.
bool host_gl_init(void);
void host_gl_new_frame(void);
void host_gl_render(void);  // the current context's draw data
void host_gl_shutdown(void);

}  // namespace tui_psx
