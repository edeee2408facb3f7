// What the renderer needs from the program around it: the window, the GL
// context, the SDL 2D presenter of the software path, the frame-interpolation
// schedule, and the front end's present state and services. The front end
// implements all of it; the renderer sees opaque handles, never an SDL type,
// and includes nothing of the front end.
#pragma once
#include <cstdint>

#include "runtime/gpu/core/gpu.h"

// Integer rectangle as the presenter keeps it.
struct HostRect {
    int32_t x, y, w, h;
};

// Screenshot requests.
enum : int {
    PRESENT_SHOT_PATH_MAX = 512,  // a path of this many bytes or more is refused
    PRESENT_SHOT_QUEUE = 16,      // requests waiting at once; more are refused
};

extern "C" {
// ---- window and GL context ----------------------------------------------------------
// Double-buffered default framebuffer with an 8-bit stencil.
void host_gl_request_default_framebuffer(void);
// A new context on `window`, or null (see host_gl_error).
void* host_gl_create_context(void* window);
// 1 on success.
int host_gl_make_current(void* window, void* context);
void host_gl_delete_context(void* context);
// A second context on `window` sharing objects with the current one, or null
// (see host_gl_error). The new context is left current.
void* host_gl_create_shared_context(void* window);
// Frees what SDL keeps for the calling thread (its current context, its
// error text); for threads SDL did not start, once they released the context.
void host_gl_thread_release(void);
// Sets an SDL hint.
void host_gl_set_hint(const char* name, const char* value);
// 1 when the driver accepted the interval.
int host_gl_set_swap_interval(int interval);
// The driver's interval, or -2 when it cannot tell.
int host_gl_get_swap_interval(void);
void* host_gl_get_proc_address(const char* name);
void host_gl_swap(void* window);
// The last SDL error text.
const char* host_gl_error(void);

// The window's drawable size in pixels; 0 x 0 without a window.
void host_gl_drawable_size(void* window, int* width, int* height);
// Milliseconds since SDL started.
uint32_t host_gl_ticks_ms(void);
uint64_t host_gl_perf_counter(void);
uint64_t host_gl_perf_frequency(void);

// ---- SDL's 2D renderer for software presentation ------------------------------------
// A renderer with SDL's default driver (the "SDL_RENDER_DRIVER" hint applies);
// vsync on when mode, taken as unsigned, is 2 or more. The third value is unused.
void* psx_sdl_create_renderer(void* window, int mode, unsigned flags);
void host_sdl_destroy_renderer(void* renderer);
// Sets SDL's "SDL_RENDER_DRIVER" hint ("opengl", or null to drop it).
void host_sdl_set_render_driver_hint(const char* driver);
// A streaming ARGB8888 texture or null.
void* host_sdl_create_streaming_texture(void* renderer, int width, int height);
void host_sdl_destroy_texture(void* texture);
// Pixels into the texture's rectangle (x, y, w, h); pitch in bytes. 1 on success.
int host_sdl_update_texture(void* texture, const HostRect* rect, const void* pixels, int pitch);
// 1 on success.
int host_sdl_set_texture_scale_nearest(void* texture, int nearest);
// Draws the texture; null rectangles mean the whole texture or target.
void psx_sdl_render_copy(void* renderer, void* texture, const HostRect* src, const HostRect* dst);
void host_sdl_clear_black(void* renderer);
void host_sdl_render_present(void* renderer);
// 1 when the driver accepted the change.
int host_sdl_set_vsync(void* renderer, int on);
// Letterboxed logical presentation of width x height. 1 on success.
int host_sdl_set_logical_size(void* renderer, int width, int height);
// The renderer's output size in pixels; 0 when it cannot tell.
int host_sdl_output_size(void* renderer, int* width, int* height);
// Reads the drawn area as packed RGB rows (width x 3 bytes), top row first,
// into out (capacity bytes); the size goes to width and height. 1 on success.
int host_sdl_read_pixels_rgb(void* renderer, uint8_t* out, int64_t capacity, int* width, int* height);
// The last SDL error text.
const char* host_sdl_error(void);
// Milliseconds of the performance counter.
uint64_t host_sdl_now_ms(void);
// Draws the panel, the volume bar and the menu image onto the renderer.
void host_osd_draw_sdl(void* renderer);

// ---- front-end services of the present path -----------------------------------------
// The fallback menu's image when open, else the save-state browser's.
bool psx_host_menu_overlay_image(const uint32_t** pixels, int* width, int* height);
// The host HUD and the in-game menu provider draw themselves over the finished
// frame, with the window's size and the current GL context.
void psx_host_hud_draw(int width, int height);
void psx_host_overlay_draw(int width, int height);
// The screenshot hand-off, presenter side: 1 when a request was waiting (its
// path copied into out, at most size - 1 bytes, terminated; the request leaves
// the queue).
int present_shot_take(char* out, int size);
// The presenter: result of the request taken last; bumps the sequence.
void present_shot_done(int ok);
// Requests waiting.
int present_shot_pending(void);
// 1 when the display's vsync paces the host frame instead of the wall-clock pacer.
int psx_present_vsync_owns_cadence(void);

// Netplay presentation (inert without a session).
void netplay_note_present(void);
bool netplay_game_local_view(const GpuDisplayInfo* info, int* x, int* y, int* w, int* h);
int netplay_local_viewport_slot(void);
bool crop_present_to_netplay_local_viewport(uint32_t* pixels, int* width, int height);
// OpenGL presents a netplay frame rasterised by the software renderer.
int netplay_gl_dual_quality(void);

// The 24-bit movie cut-over.
void depth24_cutover_tick(int is_24bit);
// Stages the 24-bit display (frame height x width pixels); blanks while armed.
// Answers the staged rows (0 when nothing was staged).
uint32_t depth24_stage_scanout(const GpuDisplayInfo* info, uint32_t* pixels, uint32_t width);

// ---- frame-interpolation schedule (frontend/present/present_pacer.cpp) --------------
// Display slots of the in-between presents of a guest frame, and the VBlanks
// of each guest frame. Plain functions over caller-owned records; times are
// ticks of the host performance counter. No locks: one thread per record.
struct FrameInterpolationSchedule {
    double source_deadline;
    double next_present;
    double frame_start;
    double frame_end;
    double present_period;  // > 0 while active
    double phase_start;
    double phase_end;
};

struct FrameFlipTracker {
    uint32_t vblanks_since_flip;  // saturates at 65,535
    uint32_t cadence;             // VBlanks per guest frame, 1..4 (0 read as 1)
    uint32_t flips;               // saturates at 4,294,967,295
};

void frame_interpolation_schedule_reset(FrameInterpolationSchedule* s);
int frame_interpolation_schedule_begin(FrameInterpolationSchedule* s, uint64_t now, double ticks_per_second,
                                       double source_hz, double display_hz);
// 1 when the schedule is active for this source frame.
int frame_interpolation_schedule_begin_phase(FrameInterpolationSchedule* s, uint64_t now, double ticks_per_second,
                                             double source_hz, double display_hz, double phase_start,
                                             double phase_end);
// 1 when a present slot remains in the current frame.
int frame_interpolation_schedule_next(FrameInterpolationSchedule* s, uint64_t now, uint64_t* out_time,
                                      float* out_phase);
// 1 when a present is due by `now` and not after `limit`.
int frame_interpolation_schedule_due(FrameInterpolationSchedule* s, uint64_t now, double limit, uint64_t* out_time);
void frame_interpolation_schedule_consume(FrameInterpolationSchedule* s);
// frame_end in whole ticks, or 0 when inactive.
uint64_t frame_interpolation_schedule_end(const FrameInterpolationSchedule* s);

void frame_flip_tracker_reset(FrameFlipTracker* t);
int frame_flip_is_new_frame(int changed_a, int changed_b, int changed_c, uint32_t id_a, uint32_t id_b,
                            uint32_t prev_a, uint32_t prev_b);
// The VBlank's index inside the current guest frame (0 on a flip).
uint32_t frame_flip_tracker_vblank(FrameFlipTracker* t, int flipped, double* out_phase, double* out_next);

// ---- the front end's frame-interpolation setters: 1 accepted, 0 refused -------------
int psx_mod_set_frame_interpolation(uint32_t presents_per_second);
int psx_mod_set_frame_interpolation_blend(uint32_t mode);
int psx_mod_set_frame_interpolation_source(uint32_t source);
}

// The swap interval presenters ask for.
int present_effective_swap_interval(void);

// ---- front-end present state --------------------------------------------------------
// The window's mode (0 windowed, 1 borderless over the display, 2 exclusive)
// and the windowed placement saved when it left windowed mode.
struct PsxWindowFullscreen {
    int mode;
    int saved_x, saved_y, saved_w, saved_h;
    int saved_maximized, saved_bordered, saved_resizable, saved_cursor_visible;
};

// The front end's present state: the window, which presenter is up, the
// widescreen hold and the netplay locks. The front end owns the record; the
// renderer reads it (and the software presenter notes a refused vsync).
struct HostPresentState {
    void* window = nullptr;  // null: none
    void* headless_window = nullptr;
    PsxWindowFullscreen window_fullscreen = {};
    int vsync_disabled = 0;  // the driver refused vsync: the pacer paces
    uint8_t gl_active = 0, vk_active = 0;
    int logical_width = 640;
    uint8_t widescreen_engaged = 0;       // 4:3 hold until the game has started
    int widescreen_projection_mode = -1;  // -1 forces a resend
    // Netplay scale locks: force composition at scale 1 (set only by a session).
    int netplay_software_gpu_locked = 0, netplay_gl_present = 0, netplay_native_scale = 0;
    // The scale the presenters size their frames for: the renderer's scale in
    // force as the window opened (a netplay simulation keeps the boot's) or as
    // the last live change left it. The scale asked for stays in the settings.
    int present_scale = 1;
    // GL presents in frame-buffer mode (composed on the CPU): the setting's
    // request as the renderer is chosen, then what netplay or a context that
    // did not open made of it.
    int framebuffer_present = 0;
};
// The front end's record.
HostPresentState* host_present_state(void);
// The display aspect in force: what the adaptive view fit to the window while
// it is on, else the setting's.
void host_display_aspect(int* num, int* den);
