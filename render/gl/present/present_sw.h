// Software presentation through SDL's 2D renderer: the streaming texture, the
// letterboxed draw, blank and held frames, screenshots on this path, and the
// guard that turns vsync off when presents keep stalling.
#pragma once
#include <cstdint>
#include <vector>

#include "render/gl/gl_host.h"

// Presenter state (emulation thread). The renderer is null until made.
extern void* sdl_renderer;
extern void* sdl_texture;
extern int sdl_texture_width, sdl_texture_height;
extern uint32_t* sdl_pixel_buf;
extern uint64_t sdl_pixel_buf_capacity;  // pixels
extern int g_sw_scale_nearest;           // -1 until first set
extern HostRect g_sw_hold_src, g_sw_hold_dst;
extern int g_sw_hold_valid;
extern std::vector<uint32_t> black_pad;
extern int g_present_slow_count;

extern "C" {
bool ensure_sdl_pixel_buf_capacity(uint64_t pixels);
// 0 on success, -1 when the texture could not be created (the old one stays).
int ensure_sdl_present_texture(int width, int height);
// Shot (when one is waiting), telemetry and the present itself.
void software_present_with_telemetry(void* renderer);
// Renderer, logical presentation, texture and staging buffer; 0 or -1.
int ensure_sw_sdl_present(void);
// The window's 2D renderer, OpenGL render driver first; null on failure.
void* present_sw_open_renderer(void* window);

// Presents the w x h frame in sdl_pixel_buf. rows is the frame's line count
// before scaling; pillarbox shows it 4:3. 1 when presented.
int present_sw_composed(int width, int height, int rows, int pillarbox, int depth24, int display_x, int display_y);
// Clear, OSD and present; the presenter is created on demand. 1 when presented.
int present_sw_blank(void);
// The last software frame again, from the hold rectangles. 1 when presented.
int present_sw_hold(void);
// Where a frame goes inside the logical presentation.
HostRect present_sw_dest_rect(int rows, int pillarbox, int scale, int logical_w);
// The slow-present guard: a present that took elapsed_ms milliseconds.
void present_sw_note_present_ms(uint64_t elapsed_ms);

// Guard counters and hold back to power-on; renderer, texture and buffer stay.
void present_sw_power_on_reset(void);
// Destroys texture and renderer and frees the buffer (tests and shutdown).
void present_sw_shutdown(void);
}
