// The SDL haptic calls the wheel's force feedback makes, as a table a test can
// replace with a fake device. Only host_input.cpp and its tests include this.
#pragma once
#include <SDL.h>

struct HostHapticCalls {
    int (*ready)(void);  // the haptic subsystem is (or could be) initialised
    SDL_Haptic* (*open_from_joystick)(SDL_Joystick* joystick);
    unsigned int (*query)(SDL_Haptic* haptic);
    int (*new_effect)(SDL_Haptic* haptic, SDL_HapticEffect* effect);
    int (*update_effect)(SDL_Haptic* haptic, int effect, SDL_HapticEffect* data);
    int (*run_effect)(SDL_Haptic* haptic, int effect, Uint32 iterations);
    int (*stop_effect)(SDL_Haptic* haptic, int effect);
    int (*stop_all)(SDL_Haptic* haptic);
    void (*close)(SDL_Haptic* haptic);
};

// Null puts SDL's own calls back.
void host_haptic_set_calls_for_test(const HostHapticCalls* calls);
