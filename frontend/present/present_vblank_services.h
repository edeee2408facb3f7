// Services of neighbouring pieces that the host frame and the display cadence
// call: the render and present threads, frame generation, blending, dynamic
// resolution, telemetry, menus and pauses, and the present itself.
#pragma once
#include <cstdint>

#include "frontend/disc_tray.h"
#include "runtime/overlay/autocompile.h"

extern "C" {
// Render thread, present thread and frame generation.
int gl_renderer_render_thread_start(int frames_in_flight);  // 1 when running
int gl_renderer_render_thread_active(void);
void gl_renderer_render_thread_frame_boundary(void);
void gl_renderer_set_present_thread(int on, int slots);
int gl_renderer_set_frame_generation_method(int method);
void gl_renderer_set_frame_generation(int on);
void gl_renderer_frame_gen_configure(double display_hz, double guest_hz);

// Temporal blending.
int gl_renderer_interpolation_owns_cadence(void);
int gl_renderer_set_interpolation(int enabled, double host_hz, double target_hz, double source_hz, int mode);
void gl_renderer_set_interpolation_source(int source);

// Swap timing fragment for the display-timing JSON; 1 when written.
int gl_renderer_swap_timing_json(char* out, int size);
// Narrows a wider-than-4:3 aspect to what the wide surface can show.
int gl_renderer_fit_wide_aspect(int width, int* num, int* den);

// Per-frame services of the host frame.
void openxr_ready_receipt_tick(void);  // present_xr_receipt.h
void frame_telemetry_tick(void);  // frame report, diagnostics, FPS, title, stack profile
void overlay_autocapture_tick(void);
int mod_runtime_disc_request(int* arg);
int psx_disc_tray_auto_poll(int request, int arg);
int psx_disc_tray_boot_poll(void);
void runtime_menu_host_loop(void);
void host_pause_service(void);
void host_pause_loop(void);
void savestate_menu_host_pause_loop(void);
void rewind_host_pause_loop(void);
int netplay_fmv_divider_skip(void);
int netplay_rollback_hold(void);
// Chooses the path and presents or blanks; 1 when something was presented.
int vblank_present_frame(void);
void dynres_vblank_feed(void);
int dynres_vblank_enabled(void);
// Pacer wait in counter ticks, for the frame report and dynamic resolution.
void host_frame_note_pacer_wait(uint64_t ticks);
void netplay_barrier_admit(int ticket);
}
