// SDL side of display cadence: the only file of the presentation timing code
// that names SDL, and the host clocks the presentation reads.
#include "frontend/host/host_display.h"

#include <SDL.h>
#include <time.h>

extern "C" {

// The host's monotonic clock rather than SDL's: a headless run times its
// presentation too and must not open SDL for it.
uint64_t host_display_perf_counter(void) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}
uint64_t host_display_perf_frequency(void) { return 1000000000ull; }
uint64_t host_display_ticks_ms(void) { return psx_host_mono_ms(); }

int host_display_window_display(void* window) {
    if (!window) return 0;
    const int index = SDL_GetWindowDisplayIndex(static_cast<SDL_Window*>(window));
    return index < 0 ? 0 : index;
}

int host_display_probe_refresh(int display, double* host_hz, double* max_hz) {
    *host_hz = 0.0;
    *max_hz = 0.0;
    SDL_DisplayMode current;
    if (SDL_GetCurrentDisplayMode(display, &current) != 0 || current.refresh_rate <= 0) return 0;
    double best = current.refresh_rate;
    const int modes = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < modes; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, i, &mode) != 0) continue;
        if (mode.w == current.w && mode.h == current.h && mode.refresh_rate > best) best = mode.refresh_rate;
    }
    *host_hz = current.refresh_rate;
    *max_hz = best;
    return 1;
}

int host_display_usable_bounds(int* width, int* height) {
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) != 0 || r.w <= 0) return 0;
    *width = r.w;
    *height = r.h;
    return 1;
}

int host_display_window_size(void* window, int* width, int* height) {
    if (!window) return 0;
    SDL_GetWindowSize(static_cast<SDL_Window*>(window), width, height);
    return 1;
}

void host_display_renderer_set_vsync(void* renderer, int on) {
    if (renderer) SDL_RenderSetVSync(static_cast<SDL_Renderer*>(renderer), on ? 1 : 0);
}

void host_display_renderer_set_logical_size(void* renderer, int width, int height) {
    if (!renderer) return;
    SDL_Renderer* r = static_cast<SDL_Renderer*>(renderer);
    SDL_RenderSetIntegerScale(r, SDL_FALSE);
    SDL_RenderSetLogicalSize(r, width, height);
}

void host_display_update_gamepads(void) { SDL_GameControllerUpdate(); }
void host_display_pump_events(void) { SDL_PumpEvents(); }

}
