// What the built-in menu provider needs of the platform: events read into a
// plain record, the performance counter, and the ImGui OpenGL3 backend. The
// front end's host files implement it, so no SDL or GL call lives in ui/.
#pragma once
#include <cstdint>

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
