// The display side of the host window: performance counter (declared in
// runtime/host/host_profile.h), panel refresh probe, usable bounds, window
// size, renderer vsync and logical size, and the window's event drain.
// Windows and renderers are opaque handles here.
#pragma once
#include <cstdint>

#include "runtime/host/host_profile.h"  // the performance counter

extern "C" {
// SDL ticks in milliseconds.
uint64_t host_display_ticks_ms(void);

// The display the window is on (0 when it cannot tell).
int host_display_window_display(void* window);
// The display's current refresh and the highest refresh among its modes of the
// same size (at least the current one); both 0 when the mode is unknown or
// reports no refresh. 1 when a rate was found.
int host_display_probe_refresh(int display, double* host_hz, double* max_hz);
// Usable area of the primary display; 0 when unknown.
int host_display_usable_bounds(int* width, int* height);
// Window size in points; 0 when there is no window.
int host_display_window_size(void* window, int* width, int* height);

// SDL 2D renderer settings; a null renderer is ignored.
void host_display_renderer_set_vsync(void* renderer, int on);
// Letterboxed logical presentation of width x height.
void host_display_renderer_set_logical_size(void* renderer, int width, int height);

// Late input before a present: game controller states, or only the OS queue.
void host_display_update_gamepads(void);
void host_display_pump_events(void);

// Processes the window's event queue and the host hot keys (pause_loops.cpp).
// A window close without a netplay session shuts the runtime down and ends the
// process with status 0; with one it returns false (the session was left).
bool drain_host_events(void);
}
