// Host display cadence: whether the wall-clock pacer runs at the guest's rate
// or the panel's, which swap interval presenters ask for, PAL/NTSC retiming,
// the initial window size, the adaptive widescreen view and the widescreen
// projection that follows the display aspect. One thread: the host frame's.
#pragma once
#include <cstdint>

#include "render/gl/gl_host.h"

// The cadence's state: the guest's rate, the pacer's period, the panel probe,
// the applied swap interval, the fast-forward flag and the widescreen
// projection. Back to power-on with = {} (the timing generation aside).
struct PresentCadenceState {
    double guest_frame_period_ms = 16.683350016683352;  // 1000 / 59.94
    double pacer_period_ms = 16.683350016683352;        // <= 0 uncapped
    double host_refresh_hz = 0.0;                       // 0 unknown
    double host_refresh_max_hz = 0.0;
    int host_refresh_display = -1;
    uint64_t host_refresh_probe_ms = 0;
    uint8_t netplay_vsync_forced_off = 0;
    int swap_interval = 0;
    int video_timing_generation_seen = 0;
    int fast_forward_active = 0;
    int widescreen_projection_num = 4, widescreen_projection_den = 3;
    // What the adaptive view fit to the window, 0:0 until it fits one; the
    // setting keeps the aspect asked for.
    int adaptive_num = 0, adaptive_den = 0;
};
extern PresentCadenceState g_present_cadence;
// The front end's present state (render/gl/gl_host.h).
extern HostPresentState g_host_present;

bool present_vsync_owns_cadence(void);
void log_present_cadence(void);
// Sends the effective swap interval to the live presenters and the latency
// ring, leaving g_present_cadence.swap_interval as it is.
void present_apply_interval_live(void);
// Adaptive view and widescreen refresh of each host frame.
void adaptive_view_refresh(void);

extern "C" {
void apply_present_cadence(void);
// The cadence fragment for the debug server, without braces; 1 when written.
int psx_display_timing_json(char* out, int size);
// The fast-forward speed, or -1 for unlimited.
double manual_fast_forward_multiplier(void);
void sync_guest_cadence_to_video_standard(void);
void clamp_window_aspect(int* width, int* height, int aspect_num, int aspect_den);
void refresh_host_display_cadence(int force, int reprobe);
void refresh_widescreen_projection(void);
// Settings consumer of the display aspect: tells the presenters the record's
// fixed aspect and refreshes the widescreen projection.
void present_apply_display_aspect(uint32_t);
// Settings consumer of the game's own wide drawing: resends the widescreen
// projection even when the aspect is unchanged.
void present_apply_native_wide(uint32_t);

// Presentation services the window set-up calls.
void psx_apply_window_icon(void* window, const char* hint);
int psx_window_fullscreen_set(void* window, PsxWindowFullscreen* state, int mode);
void session_internal_resolution(void);
void session_host_look(void);
void dynres_setup(void);

// What decides whether the driver's vsync is distrusted; tests fake the GL
// vendor and the render thread. Null restores the renderer's own answers.
void present_cadence_set_driver_probe_for_test(int (*vendor_is_nvidia)(void), int (*render_thread_active)(void));
// Usable bounds that replace the primary display's (available 0: none known);
// a negative `available` restores the host's.
void present_cadence_set_usable_bounds_for_test(int available, int width, int height);
// The guest rate, panel probe, applied interval, fast-forward flag and
// widescreen projection back to power-on; settings (vsync, renderer, aspect,
// scale, fast-forward speed, adaptive view) stay as start-up set them.
void present_cadence_power_on_reset(void);
// The settings above back to their defaults (tests that change them).
void present_cadence_settings_reset_for_test(void);
}
