// The platform side of the built-in menu provider: SDL events read into the
// provider's record, the host's performance counter, and the ImGui OpenGL3 backend.
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include "runtime/host/host_profile.h"
#include "ui/tessel_ui_host.h"

namespace tui_psx {

namespace {

// Goes by keycode, so the letter follows the keyboard layout. Keypad Enter stays distinct from
// Return, and keys not listed all become `other`.
Key key_of(SDL_Keycode sym) {
    switch (sym) {
    case SDLK_F10: return Key::f10;
    case SDLK_l: return Key::l;
    case SDLK_BACKSPACE: return Key::backspace;
    case SDLK_ESCAPE: return Key::escape;
    case SDLK_RETURN: return Key::enter;
    case SDLK_SPACE: return Key::space;
    case SDLK_KP_ENTER: return Key::keypad_enter;
    case SDLK_RIGHT: return Key::right;
    case SDLK_LEFT: return Key::left;
    case SDLK_DOWN: return Key::down;
    case SDLK_UP: return Key::up;
    default: return Key::other;
    }
}

}  // namespace

// Takes an untyped pointer, which must point to an SDL_Event or be null. Null and event types not
// listed give the zero-initialised record, and fields that do not apply to the kind stay zero.
Event host_read_event(const void* sdl_event) {
    Event e{};
    const SDL_Event* ev = static_cast<const SDL_Event*>(sdl_event);
    if (!ev) return e;
    switch (ev->type) {
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        e.kind = ev->type == SDL_CONTROLLERBUTTONDOWN ? EventKind::pad_down : EventKind::pad_up;
        e.button = ev->cbutton.button;
        break;
    // Axis, text and mouse events pass on their kind only; the position, text or amount is not
    // copied.
    case SDL_CONTROLLERAXISMOTION: e.kind = EventKind::pad_axis; break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        e.kind = ev->type == SDL_KEYDOWN ? EventKind::key_down : EventKind::key_up;
        e.key = key_of(ev->key.keysym.sym);
        // SDL sets this on the key-downs it sends while a key is held, so a reader can tell them
        // from the first press.
        e.repeat = ev->key.repeat ? 1 : 0;
        e.ctrl = (ev->key.keysym.mod & (KMOD_LCTRL | KMOD_RCTRL)) ? 1 : 0;
        break;
    case SDL_TEXTINPUT: e.kind = EventKind::text; break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: e.kind = EventKind::mouse_button; break;
    case SDL_MOUSEWHEEL: e.kind = EventKind::mouse_wheel; break;
    default: break;
    }
    return e;
}

// Time passed is the difference of two counts divided by the frequency below.
uint64_t host_counter(void) { return host_display_perf_counter(); }
uint64_t host_counter_frequency(void) { return host_display_perf_frequency(); }

// The backend's default shader version.
bool host_gl_init(void) { return ImGui_ImplOpenGL3_Init(nullptr); }
// Needs a successful host_gl_init, with the OpenGL context current.
void host_gl_new_frame(void) { ImGui_ImplOpenGL3_NewFrame(); }
// ImGui's draw data is valid from ImGui::Render until the next ImGui::NewFrame, so this call
// belongs between them.
void host_gl_render(void) { ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData()); }
void host_gl_shutdown(void) { ImGui_ImplOpenGL3_Shutdown(); }

}  // namespace tui_psx
