// The switches (PSX_*) over the run's settings: the steps of the start-up fill
// that read the environment. Each switch is read once (env.h caches it).
#pragma once

extern "C" {
// The display switches over settings.toml's values: the aspect, low-latency
// input, vsync, smooth 60 fps and frame interpolation with its rate.
void run_settings_fill_display_switches(void);
// The renderer's switches, taken as the window opens so that they win over
// the session's own requests: supersampling, post antialiasing, texture
// filter, geometry correction's depth, colour, seam and depth threshold, movie
// chroma smoothing, texture LOD with anisotropy, accurate blending,
// dithering, the render and present threads, frame generation and scanlines.
void run_settings_fill_renderer_switches(void);
// Supersampling text ("1.5", "2x", "4") in thousandths, 1000..4000; 0 refused.
int psx_ss_parse_milli(const char* text);
}
