// The option rows of the Settings and Dashboard views: video, renderer and
// rendering quality, audio, rewind, language, deadzone and the input-source
// label. Each cycles, toggles or sets one field of the live settings record;
// an option the host does not offer, or a null model, changes nothing.
// Labels built from a number live in one static buffer per operation, valid
// until that operation runs again (the launcher's UI thread only).
#pragma once
#include <cstdint>

#include "launcher/model/launcher_model.h"

extern "C" {
typedef void (*LauncherCycleFn)(LauncherModel* m);
typedef const char* (*LauncherLabelFn)(const LauncherModel* m);
typedef void (*LauncherLabelSinkFn)(const char* label, void* user);

// Window and output.
int launcher_model_cycle_scale(LauncherModel* m);
void launcher_model_set_scale(LauncherModel* m, int scale);
const char* launcher_model_scale_label(const LauncherModel* m);
int launcher_model_cycle_fullscreen(LauncherModel* m);
void launcher_model_set_fullscreen(LauncherModel* m, int value);
int launcher_model_toggle_fullscreen(LauncherModel* m);
const char* launcher_model_fullscreen_label(const LauncherModel* m);
// The label of a Fullscreen value (0 Off, 1 Borderless, 2 Exclusive; others
// clamped).
const char* launcher_model_fullscreen_name(int value);
int launcher_model_cycle_window_size(LauncherModel* m);
const char* launcher_model_window_size_label(const LauncherModel* m);
void launcher_model_toggle_filter(LauncherModel* m);
void launcher_model_cycle_scaling_filter(LauncherModel* m);
const char* launcher_model_scaling_filter_label(const LauncherModel* m);
void launcher_model_toggle_affine_filter(LauncherModel* m);
void launcher_model_toggle_frame_blend(LauncherModel* m);
void launcher_model_set_run_ahead(LauncherModel* m, int frames);
int launcher_model_toggle_skip_fmv(LauncherModel* m);

// View, aspect and layout.
void launcher_model_toggle_widescreen(LauncherModel* m);
void launcher_model_toggle_adaptive_view(LauncherModel* m);
void launcher_model_cycle_view_mode(LauncherModel* m);
const char* launcher_model_view_mode_label(const LauncherModel* m);
bool launcher_model_aspect_offered(const LauncherModel* m, int kind);
void launcher_model_cycle_aspect(LauncherModel* m);
const char* launcher_model_aspect_label(const LauncherModel* m);
void launcher_model_cycle_display_layout(LauncherModel* m);
const char* launcher_model_display_layout_label(const LauncherModel* m);
int launcher_model_ws_cells_delta(LauncherModel* m, int delta);
const char* launcher_model_ws_cells_label(const LauncherModel* m);

// Renderer.
bool launcher_model_renderer_offered(const LauncherModel* m);
int launcher_model_renderer_count(const LauncherModel* m);
const char* launcher_model_renderer_id(const LauncherModel* m);
void launcher_model_set_renderer_id(LauncherModel* m, const char* id);
void launcher_model_set_renderer(LauncherModel* m, int index);
void launcher_model_toggle_renderer(LauncherModel* m);
const char* launcher_model_renderer_label_at(const LauncherModel* m, int index);
const char* launcher_model_renderer_label(const LauncherModel* m);
const char* launcher_model_renderer_note(const LauncherModel* m);
void launcher_model_set_vsync(LauncherModel* m, int mode);
void launcher_model_cycle_vsync(LauncherModel* m);
void launcher_model_toggle_vsync(LauncherModel* m);
const char* launcher_model_vsync_label(const LauncherModel* m);
// The label of a VSync mode: "Off" (2), "Adaptive" (3), else "On".
const char* launcher_model_vsync_mode_name(int mode);
// The enabled mod feature that needs vsync off (its name, else its id), or
// null.
const char* launcher_model_vsync_forced_off_by(const LauncherModel* m);

// Rendering quality.
int launcher_model_cycle_supersampling(LauncherModel* m);
const char* launcher_model_supersampling_label(const LauncherModel* m);
bool launcher_model_render_pipeline_offered(const LauncherModel* m);
bool launcher_model_render_pipeline_children_enabled(const LauncherModel* m);
bool launcher_model_internal_resolution_offered(const LauncherModel* m);
int launcher_model_internal_resolution_count(const LauncherModel* m);
const char* launcher_model_internal_resolution_label_at(const LauncherModel* m, int index);
int launcher_model_internal_resolution_index(const LauncherModel* m);
const char* launcher_model_internal_resolution_label(const LauncherModel* m);
void launcher_model_set_internal_resolution(LauncherModel* m, int index);
const char* launcher_model_internal_resolution_note(const LauncherModel* m);
void launcher_model_apply_internal_resolution_settings(LauncherModel* m);
// Returns the value before the step.
int launcher_model_cycle_aa(LauncherModel* m);
const char* launcher_model_aa_label(const LauncherModel* m);
int launcher_model_toggle_texture_filter(LauncherModel* m);
const char* launcher_model_texture_filter_label(const LauncherModel* m);
int launcher_model_normalize_texture_filter(const LauncherModel* m, int value);
void launcher_model_cycle_fmv_filter(LauncherModel* m);
const char* launcher_model_fmv_filter_label(const LauncherModel* m);
void launcher_model_set_shader_path(LauncherModel* m, const char* path);
void launcher_model_clear_shader_path(LauncherModel* m);
// 1 when the step wrapped to the first kind.
int launcher_model_cycle_screen_kind(LauncherModel* m);
int launcher_model_screen_kind_count(const LauncherModel* m);
const char* launcher_model_screen_kind_name(const LauncherModel* m, int index);
void launcher_model_set_screen_kind(LauncherModel* m, int index);
const char* launcher_model_screen_kind_label(const LauncherModel* m);
void launcher_model_toggle_scanlines(LauncherModel* m);
void launcher_model_set_scanline_strength_pct(LauncherModel* m, int pct);
int launcher_model_scanline_strength_pct(const LauncherModel* m);
int launcher_model_toggle_frame_interp(LauncherModel* m);
int launcher_model_cycle_interp_fps(LauncherModel* m);
const char* launcher_model_interp_fps_label(const LauncherModel* m);
// Hands every distinct label of a cycle (at most 64) to `sink`, stepping a
// copy of the model; the live model never changes. Returns the count.
int launcher_model_each_cycle_label(const LauncherModel* m, LauncherCycleFn cycle, LauncherLabelFn label,
                                    LauncherLabelSinkFn sink, void* user);

// Audio, rewind, language, deadzone and input-source labels.
int launcher_model_cycle_freq(LauncherModel* m);
const char* launcher_model_freq_label(const LauncherModel* m);
void launcher_model_volume_delta(LauncherModel* m, int delta);
void launcher_model_toggle_spu_hq(LauncherModel* m);
void launcher_model_toggle_rewind_enabled(LauncherModel* m);
void launcher_model_cycle_rewind_depth(LauncherModel* m);
const char* launcher_model_rewind_depth_label(const LauncherModel* m);
void launcher_model_cycle_rewind_interval(LauncherModel* m);
const char* launcher_model_rewind_interval_label(const LauncherModel* m);
int launcher_model_toggle_turbo_loads(LauncherModel* m);
void launcher_model_cycle_language(LauncherModel* m);
const char* launcher_model_language_label(const LauncherModel* m);
// Steps players 1 and 2 together; returns the new percentage.
int launcher_model_cycle_deadzone_pct(LauncherModel* m);
const char* launcher_model_deadzone_pct_label(const LauncherModel* m);
const char* launcher_model_player_src_label(const LauncherModel* m, int player);
}
