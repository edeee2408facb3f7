// The session's video settings as the in-game menu and the debug server see
// them, and what they change live: the window mode, the internal resolution
// with supersampling, frame generation and the mods' look requests. Settings
// that need a relaunch are written to settings.toml and reported as restart bits.
#pragma once
#include <cstdint>

#include "frontend/host/host_hooks.h"
#include "frontend/present/present_cadence.h"

extern "C" {
// Sets the internal-resolution choice (-2 automatic) and supersampling (kept
// unless 1000..4000) in the settings record and applies them. False when the
// renderer's scale could not switch (see present_video_apply_resolution).
bool video_resolution_apply_live(int choice, int automatic, int ss_milli);
// Settings consumer of the resolution: switches the renderer's scale when it
// can and follows the dynamic-resolution choice; keeps whether it took (else
// the scale is restored and the relaunch line printed).
void present_video_apply_resolution(uint32_t);
// Settings consumer of the scanlines: tells the renderer the record's pair and
// keeps its answer.
void present_video_apply_scanlines(uint32_t);
// What the renderer answered to the last scanline setting.
int present_video_scanlines_answer(void);
// Settings consumer of frame generation: tells the renderer the record's switch.
void present_video_apply_frame_generation(uint32_t);
// Settings consumer of the renderer's switches (post antialiasing, post
// shader, movie chroma smoothing, texture LOD with anisotropy, accurate
// blending, texture filter, dithering, the frame-interpolation blend): tells
// the renderer those of `parts`.
void present_video_apply_renderer_switches(uint32_t parts);
// The mods' requests changed during play.
int host_resolution_apply_live(void);
// The look the mods ask for now into the settings record, then the record's
// apply step.
void host_look_apply_live(void);
// Settings consumer: tells the renderer the record's look (scanlines, screen
// model, texture filter unless a mod holds it, movie filter).
void present_video_apply_look(uint32_t);
// The rewind depth and interval the session's look settled (50 and 15 unless
// a mod asked).
void session_rewind_settings(int* depth, int* interval);
// Renderer kind (2 OpenGL, 3 Vulkan, 1 software window, 0 headless), effective
// resolution choice, display aspect and whether widescreen is active.
struct PsxVideoConfigTelemetry {
    int32_t renderer_kind;
    int32_t internal_resolution;
    int32_t aspect_num, aspect_den;
    int32_t widescreen;
};
void psx_video_config_telemetry(PsxVideoConfigTelemetry* out);
// Switches the GPU to a netplay-safe arrangement: the software rasteriser keeps
// VRAM, OpenGL presents it (dual rasterisation) or the SDL renderer does.
// Nothing calls it: netplay sessions never run here.
void psx_frontend_netplay_force_sw_gpu(void);
// Boot record, applied resolution and live flags back to power-on.
void present_video_power_on_reset(void);
}
