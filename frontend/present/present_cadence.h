// Host display cadence: whether the wall-clock pacer runs at the guest's rate
// or the panel's, which swap interval presenters ask for, PAL/NTSC retiming,
// the initial window size, the adaptive widescreen view and the widescreen
// projection that follows the display aspect. One thread: the host frame's.
#pragma once
#include <cstdint>

#include "render/gl/gl_host.h"

// Window mode: 0 windowed, 1 borderless fullscreen, 2 exclusive fullscreen.
// The window's mode (0 windowed, 1 borderless over the display, 2 exclusive)
// and the windowed placement saved when it left windowed mode.
struct PsxWindowFullscreen {
    int mode;
    int saved_x, saved_y, saved_w, saved_h;
    int saved_maximized, saved_bordered, saved_resizable, saved_cursor_visible;
};

extern double g_guest_frame_period_ms;
extern double g_frame_period_ms;  // <= 0 uncapped
extern double g_host_refresh_hz;  // 0 unknown
extern double g_host_refresh_max_hz;
extern int g_host_refresh_display_idx;
extern uint64_t g_host_refresh_last_probe_ms;
extern int g_video_vsync;  // 1 on, 0 off, -1 adaptive, 2 vrr
extern uint8_t g_netplay_vsync_forced_off;
extern int g_video_renderer;  // 0 software, 1 OpenGL, 2 Vulkan
extern PsxWindowFullscreen g_window_fullscreen;
extern int g_frame_interpolation;
extern int g_frame_interpolation_fps, g_frame_interpolation_blend;
extern int g_frame_interpolation_source;  // 0 every guest VBlank, 1 guest frame flips
extern int g_present_mode;
extern int g_video_timing_generation_seen;
extern uint8_t g_mod_native_vblank_rate;
extern double g_fast_forward_preference;
extern uint8_t g_fast_forward_toggle_mode;
extern int g_presentation_fast_forward;
extern int g_ws_adaptive_view;
extern int g_ws_adaptive_max_num, g_ws_adaptive_max_den;

// Widescreen projection state.
extern int g_ws_projection_num, g_ws_projection_den;
extern double g_fov_scale;  // 1.0 or <= 0: none
extern uint32_t g_ws_anchor_addr;
extern int g_ws_hud_sprt;

bool present_vsync_owns_cadence(void);
void log_present_cadence(void);
// Sends the effective swap interval to the live presenters and the latency
// ring, leaving g_present_mode as it is.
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
