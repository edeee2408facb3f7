// SDL side of the pause and menu loops: events as the loops see them, held
// keys and buttons, player 1's feedback stops, the window's fullscreen and
// title, and the process exits.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "frontend/frontend_services.h"
#include "frontend/host/host_audio.h"
#include "frontend/host/host_display.h"
#include "frontend/host/host_frame_input.h"
#include "frontend/host/host_hooks.h"
#include "frontend/host/host_input.h"
#include "frontend/host/host_osd_blit.h"
#include "frontend/host/keybinds.h"
#include "frontend/menu_host.h"
#include "frontend/pause_loops.h"
#include "frontend/present/present_cadence.h"
#include "runtime/config/game_options.h"
#include "runtime/host/host_osd.h"
#include "runtime/state/netplay.h"

namespace {

// Kept in static storage because PauseEvent::raw points at it. The next poll may overwrite it, so
// a raw pointer is good only until then.
SDL_Event s_event;  // the raw event of the last poll

// Works from the keycode, which follows the keyboard layout. Digits map by offset, so SDLK_5 gives
// PAUSE_KEY_0 + 5; this relies on the PAUSE_KEY digits being consecutive.
int32_t named_key(SDL_Keycode k) {
    if (k >= SDLK_0 && k <= SDLK_9) return PAUSE_KEY_0 + int32_t(k - SDLK_0);
    switch (k) {
    case SDLK_ESCAPE: return PAUSE_KEY_ESCAPE;
    case SDLK_BACKSPACE: return PAUSE_KEY_BACKSPACE;
    case SDLK_RETURN: return PAUSE_KEY_RETURN;
    case SDLK_KP_ENTER: return PAUSE_KEY_KP_ENTER;
    case SDLK_SPACE: return PAUSE_KEY_SPACE;
    case SDLK_UP: return PAUSE_KEY_UP;
    case SDLK_DOWN: return PAUSE_KEY_DOWN;
    case SDLK_LEFT: return PAUSE_KEY_LEFT;
    case SDLK_RIGHT: return PAUSE_KEY_RIGHT;
    case SDLK_MINUS: return PAUSE_KEY_MINUS;
    case SDLK_EQUALS: return PAUSE_KEY_EQUALS;
    case SDLK_l: return PAUSE_KEY_L;
    case SDLK_s: return PAUSE_KEY_S;
    case SDLK_c: return PAUSE_KEY_C;
    default: return PAUSE_KEY_NONE;
    }
}

// SDL numbers the digit scancodes 1 to 9 and puts 0 after 9, so 0 needs its own case below.
// PAUSE_KEY_0 + 3 becomes SDL_SCANCODE_1 + 2, which is SDL_SCANCODE_3.
SDL_Scancode scancode_of(int32_t named) {
    if (named >= PAUSE_KEY_0 + 1 && named <= PAUSE_KEY_9)
        return SDL_Scancode(SDL_SCANCODE_1 + (named - PAUSE_KEY_0 - 1));
    switch (named) {
    case PAUSE_KEY_0: return SDL_SCANCODE_0;
    case PAUSE_KEY_ESCAPE: return SDL_SCANCODE_ESCAPE;
    case PAUSE_KEY_BACKSPACE: return SDL_SCANCODE_BACKSPACE;
    case PAUSE_KEY_RETURN: return SDL_SCANCODE_RETURN;
    case PAUSE_KEY_KP_ENTER: return SDL_SCANCODE_KP_ENTER;
    case PAUSE_KEY_SPACE: return SDL_SCANCODE_SPACE;
    case PAUSE_KEY_UP: return SDL_SCANCODE_UP;
    case PAUSE_KEY_DOWN: return SDL_SCANCODE_DOWN;
    case PAUSE_KEY_LEFT: return SDL_SCANCODE_LEFT;
    case PAUSE_KEY_RIGHT: return SDL_SCANCODE_RIGHT;
    case PAUSE_KEY_MINUS: return SDL_SCANCODE_MINUS;
    case PAUSE_KEY_EQUALS: return SDL_SCANCODE_EQUALS;
    case PAUSE_KEY_L: return SDL_SCANCODE_L;
    case PAUSE_KEY_S: return SDL_SCANCODE_S;
    case PAUSE_KEY_C: return SDL_SCANCODE_C;
    default: return SDL_SCANCODE_UNKNOWN;
    }
}

int poll_sdl(PauseEvent* out) {
    if (!SDL_PollEvent(&s_event)) return 0;
    host_debug_input_note_event(&s_event);
    *out = PauseEvent{};
    out->raw = &s_event;
    out->which = -1;
    switch (s_event.type) {
    case SDL_QUIT:
        out->type = PAUSE_EV_QUIT;
        break;
    case SDL_WINDOWEVENT:
        // With one window, closing it is the quit.
        if (s_event.window.event == SDL_WINDOWEVENT_CLOSE) out->type = PAUSE_EV_QUIT;
        if (s_event.window.event == SDL_WINDOWEVENT_EXPOSED) out->type = PAUSE_EV_EXPOSED;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const SDL_Keysym& k = s_event.key.keysym;
        out->type = s_event.type == SDL_KEYDOWN ? PAUSE_EV_KEY_DOWN : PAUSE_EV_KEY_UP;
        out->key = k.sym;
        out->scancode = k.scancode;
        out->mods = k.mod;
        out->repeat = s_event.key.repeat ? 1 : 0;
        out->named = named_key(k.sym);
        out->held = ((k.mod & KMOD_SHIFT) ? PAUSE_MOD_SHIFT : 0u) | ((k.mod & KMOD_CTRL) ? PAUSE_MOD_CTRL : 0u);
        break;
    }
    case SDL_CONTROLLERDEVICEADDED:
        out->type = PAUSE_EV_PAD_ADDED;
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        out->type = PAUSE_EV_PAD_REMOVED;
        out->which = s_event.cdevice.which;
        break;
    default:
        break;
    }
    return 1;
}

// The presentation's clock: the pause loops and the presentation hand the same
// tick counts to the rewind view.
uint64_t ticks_sdl(void) { return host_display_ticks_ms(); }
void sleep_sdl(uint32_t ms) { psx_host_sleep_ms(ms); }

// The axis runs from -32768 to 32767; with no pad it reads as 0, the centred stick.
int32_t p1_left_x_sdl(void) {
    auto* pad = static_cast<SDL_GameController*>(g_players[0].gamepad);
    return pad ? SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX) : 0;
}

// The same id SDL reports when a pad is removed, so a loop can tell whether player 1's pad is the
// one that went.
int32_t p1_instance_sdl(void) { return g_players[0].gamepad ? g_players[0].instance_id : -1; }

// A name scancode_of does not know becomes SDL_SCANCODE_UNKNOWN and reads as not held, without
// looking at the keyboard array.
int key_held_sdl(int32_t named) {
    const SDL_Scancode sc = scancode_of(named);
    return sc != SDL_SCANCODE_UNKNOWN && host_keyboard_state()[sc] ? 1 : 0;
}

// The pad word is active low: 0xFFFF means nothing is pressed and a held key clears its bit. A
// word of 0xFFF7 has one bit clear, so the result is 1. The mask ignores bits above the low
// sixteen.
int p1_bound_key_held_sdl(void) {
    return (psx_keybinds_pad_word(host_keyboard_state(), 0) & 0xFFFFu) != 0xFFFFu ? 1 : 0;
}

// Asks each connected controller, not just player 1's, and stops at the first pressed button.
int any_gamepad_button_held_sdl(void) {
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
        if (!SDL_IsGameController(i)) continue;
        // Finds only controllers that are already open, so null here means not opened yet. The
        // loop counts device indexes, hence the step through the instance id.
        SDL_GameController* pad = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(i));
        if (!pad) pad = SDL_GameControllerOpen(i);  // kept open: the host reuses it
        if (!pad) continue;
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX && b < 26; ++b)
            if (SDL_GameControllerGetButton(pad, SDL_GameControllerButton(b))) return 1;
    }
    return 0;
}

// Source 2 reads the gamepad through its button map and source 1 the keyboard binds. A player on
// source 2 with no pad does not fall back to the keyboard: the word is 0xFFFF, nothing pressed.
uint16_t p1_pad_word_sdl(void) {
    const PlayerInput* p = &g_players[0];
    if (p->source == 2 && p->gamepad)
        return controller_pad_buttons(controller_map_for(p), p->gamepad, p->mode == 1, p->deadzone, 0);
    if (p->source == 1) return uint16_t(psx_keybinds_pad_word(host_keyboard_state(), 0));
    return 0xFFFF;
}

// The stop goes to the device only while an effect plays, but the remembered state is cleared
// either way.
void p1_stop_feedback_sdl(void) {
    PlayerInput* p = &g_players[0];
    if (p->ffb_playing) {
        PsxHapticBackend b;
        psx_jogcon_haptic_backend(&b, &p->jogcon);
        if (b.stop) b.stop(b.context);
    }
    p->ffb_last = PsxJogconFfb{0, 0};
    p->ffb_playing = 0;
}

// Zero strength on both motors ends a running rumble at once. The stored strengths and the sent
// flag are cleared even without a pad, so the record matches motors at rest.
void p1_stop_rumble_sdl(void) {
    PlayerInput* p = &g_players[0];
    if (p->gamepad) SDL_GameControllerRumble(static_cast<SDL_GameController*>(p->gamepad), 0, 0, 0);
    p->rumble_small = p->rumble_large = 0;
    p->rumble_sent = false;
}

void audio_paused_sdl(int paused) {
    if (sdl_audio_device) psx_sdl_audio_set_paused(sdl_audio_device, paused);
}

// The window mode record is the one truth: the hot key and the menu both
// switch it, so the windowed placement saved on the way out is restored.
int window_fullscreen_sdl(void) { return g_host_present.window && g_host_present.window_fullscreen.mode != 0 ? 1 : 0; }

int set_fullscreen_sdl(int mode) {
    return psx_window_fullscreen_set(g_host_present.window, &g_host_present.window_fullscreen, mode);
}

void set_title_sdl(const char* title) {
    if (g_host_present.window && title) SDL_SetWindowTitle(static_cast<SDL_Window*>(g_host_present.window), title);
}

// The string belongs to SDL and setting a new title replaces it, so a caller that wants to put the
// old title back must copy it first.
const char* title_sdl(void) {
    return g_host_present.window ? SDL_GetWindowTitle(static_cast<SDL_Window*>(g_host_present.window)) : "";
}

// std::exit runs the exit handlers and static destructors, but not the destructors of locals still
// on the stack. Flushing first gets the text out even if one of those handlers hangs.
void exit_process(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

// Filled by position, so the order must follow the members of PauseHostOps. Two entries of the
// same signature, such as window_fullscreen_sdl and p1_bound_key_held_sdl, would trade places
// without a compile error.
const PauseHostOps k_sdl_ops = {
    poll_sdl,
    ticks_sdl,
    sleep_sdl,
    host_frame_gamepad_buttons,
    p1_left_x_sdl,
    p1_instance_sdl,
    key_held_sdl,
    p1_bound_key_held_sdl,
    any_gamepad_button_held_sdl,
    p1_pad_word_sdl,
    p1_stop_feedback_sdl,
    p1_stop_rumble_sdl,
    rewind_pause_present,
    host_osd_push,
    audio_paused_sdl,
    window_fullscreen_sdl,
    set_fullscreen_sdl,
    set_title_sdl,
    title_sdl,
    shutdown_runtime,
    game_options_save_now,
    psx_relaunch_self,
    exit_process,
    psx_relaunch_self_launcher,
};

}  // namespace

extern "C" const PauseHostOps* pause_host_default_ops(void) { return &k_sdl_ops; }

// SDL's current context is per thread: the result is null on a thread that has none current.
extern "C" void* host_pause_gl_context(void) { return SDL_GL_GetCurrentContext(); }
