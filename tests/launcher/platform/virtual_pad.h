// SDL's virtual game controller for pad tests: SDL2's 21 buttons and six axes.
#pragma once
#include <SDL.h>

// Its device index, or negative when SDL cannot attach one.
inline int attach_virtual_pad() {
    SDL_VirtualJoystickDesc desc = {};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Virtual Pad";
    return SDL_JoystickAttachVirtualEx(&desc);
}

// Detaches every virtual pad and closes SDL's controller subsystem.
inline void detach_virtual_pads() {
    for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
        if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}
