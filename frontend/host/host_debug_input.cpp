// Input the debug server injects: real SDL2 events pushed onto SDL's queue, so
// they meet exactly the window and device checks that host input meets.
#include <SDL.h>

#include "frontend/frontend_services.h"
#include "frontend/host/host_input.h"
#include "frontend/host/host_osd_blit.h"
#include "frontend/present/present_cadence.h"

namespace {

// Null selects the host's own window, looked up at each use.
SDL_Window* s_main_window = nullptr;
// Injected key events carry this in a padding byte; the SDL keyboard state
// never sees them, so the keys they hold are kept here.
constexpr Uint8 k_injected_mark = 0xD6;
// One byte per scancode, 1 while an injected key is down. s_injected_held counts the ones, so the
// keyboard query can skip merging when it is zero.
Uint8 s_injected[SDL_NUM_SCANCODES];
int s_injected_held = 0;
Uint8 s_merged[SDL_NUM_SCANCODES];

// The window set for the debug server, else the host's main window.
SDL_Window* main_window() { return s_main_window ? s_main_window : static_cast<SDL_Window*>(g_host_present.window); }

Uint32 main_window_id() {
    SDL_Window* window = main_window();
    return window ? SDL_GetWindowID(window) : 0;
}

// SDL_PushEvent gives 1 when queued, 0 when a filter drops the event and a negative value on
// error; the last two both become 0.
int push(SDL_Event& e) {
    e.common.timestamp = SDL_GetTicks();
    return SDL_PushEvent(&e) == 1 ? 1 : 0;
}

}  // namespace

extern "C" void host_debug_input_set_window(SDL_Window* window) { s_main_window = window; }

// Must be given the events as they come off the queue: pushing a key does not change the held
// state, only this does. Events without the mark are host input and are ignored, since SDL tracks
// those itself.
extern "C" void host_debug_input_note_event(const void* sdl_event) {
    const auto* e = static_cast<const SDL_Event*>(sdl_event);
    if (!e || (e->type != SDL_KEYDOWN && e->type != SDL_KEYUP) || e->key.padding2 != k_injected_mark) return;
    const int sc = e->key.keysym.scancode;
    if (sc <= SDL_SCANCODE_UNKNOWN || sc >= SDL_NUM_SCANCODES) return;
    const Uint8 down = e->type == SDL_KEYDOWN ? 1 : 0;
    // A repeated down or a stray up changes nothing, so the count stays equal to the set bytes:
    // down, down, up ends at 0.
    if (s_injected[sc] == down) return;
    s_injected[sc] = down;
    s_injected_held += down ? 1 : -1;
}

// A key reads as held if either the host keyboard or an injected event holds it. The result is
// SDL's own array or the shared merge buffer, which the next merging call overwrites, so callers
// should ask again rather than keep the pointer.
extern "C" const uint8_t* host_keyboard_state(void) {
    const Uint8* sdl = SDL_GetKeyboardState(nullptr);
    if (s_injected_held <= 0) return sdl;
    for (int i = 0; i < SDL_NUM_SCANCODES; ++i) s_merged[i] = Uint8((sdl ? sdl[i] : 0) | s_injected[i]);
    return s_merged;
}

// Forgets the held keys without sending key-up events.
extern "C" void host_debug_input_reset(void) {
    SDL_memset(s_injected, 0, sizeof s_injected);
    s_injected_held = 0;
}

// Returns 1 once the event is queued, 0 for a null or unknown key name or a refused push.
extern "C" int psx_debug_push_host_key(const char* key_name, int down) {
    if (!key_name) return 0;
    const SDL_Scancode sc = SDL_GetScancodeFromName(key_name);
    if (sc == SDL_SCANCODE_UNKNOWN) return 0;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = main_window_id();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    // SDL2 has no default-layout query; before a keyboard layout is read the
    // current keymap is the default one.
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    e.key.padding2 = k_injected_mark;
    return push(e);
}

extern "C" int psx_debug_push_host_button(const char* button_name, int down) {
    if (!button_name) return 0;
    // Only SDL2's own button names are looked up here; the alias table of the configuration names
    // is not consulted.
    const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(button_name);
    if (b < 0) return 0;
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    // Sent under the first player slot's device id, so it passes for that player's pad.
    e.cbutton.which = g_players[0].instance_id;
    e.cbutton.button = Uint8(b);
    e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return push(e);
}

// Moves the pointer to x, y first, then scrolls if `wheel` is nonzero, otherwise clicks the left
// button there. A refused push returns 0 at once, but events already queued stay queued.
extern "C" int psx_debug_push_host_mouse(int x, int y, int wheel) {
    const Uint32 wid = main_window_id();
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = wid;
    e.motion.x = x;
    e.motion.y = y;
    if (!push(e)) return 0;
    if (wheel) {
        e = SDL_Event{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = wid;
        e.wheel.y = wheel;
        e.wheel.preciseY = float(wheel);
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        e.wheel.mouseX = x;
        e.wheel.mouseY = y;
        return push(e);
    }
    // Two passes: press with down at 1, then release with down at 0.
    for (int down = 1; down >= 0; --down) {
        e = SDL_Event{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = wid;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        if (!push(e)) return 0;
    }
    return 1;
}

// Sizes outside 64 to 16384 on either side are refused, as is a call with no window.
extern "C" int psx_debug_window_size(int w, int h) {
    if (w < 64 || w > 16384 || h < 64 || h > 16384) return 0;
    SDL_Window* window = main_window();
    if (!window) return 0;
    SDL_SetWindowSize(window, w, h);
    return 1;
}

// Always 0; the text is cut to `size` and stays terminated.
extern "C" int psx_debug_toggle_key(int, char* state, int size) {
    if (state && size > 0) SDL_snprintf(state, size_t(size), "%s", "unavailable (debug tools not built)");
    return 0;
}
