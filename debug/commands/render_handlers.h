// Handlers of the renderer command families: presentation rings and renderer
// statistics; renderer settings and GL diagnostics; render passes, stereo and
// the OpenXR bridge.
#pragma once
#include <cstddef>

extern "C" {
void handle_present_ring(int id, const char* line);
void handle_gl_present_ring(int id, const char* line);
void handle_gl_coh_ring(int id, const char* line);
void handle_nclip_stats(int id, const char* line);
void handle_frame_perf(int id, const char* line);
void handle_batch_sites(int id, const char* line);

void handle_post_aa(int id, const char* line);
void handle_post_shader(int id, const char* line);
void handle_fmv_chroma(int id, const char* line);
void handle_texture_lod(int id, const char* line);
void handle_accurate_blending(int id, const char* line);
void handle_texture_filter(int id, const char* line);
void handle_bloom(int id, const char* line);
void handle_dithering(int id, const char* line);
void handle_gl_ws_ablate(int id, const char* line);
void handle_gl_interp(int id, const char* line);
void handle_gl_wide_fast(int id, const char* line);
void handle_gl_texwin_batch(int id, const char* line);
void handle_synth_recurse(int id, const char* line);
void handle_gl_fbo_peek(int id, const char* line);
void handle_gl_vram_diff(int id, const char* line);

void handle_render_pass_stats(int id, const char* line);
void handle_render_pass_dump(int id, const char* line);
void handle_render_pass_refuse(int id, const char* line);
void handle_stereo_stats(int id, const char* line);
void handle_stereo_dump(int id, const char* line);
void handle_openxr_stats(int id, const char* line);
void handle_openxr_views(int id, const char* line);
void handle_openxr_control(int id, const char* line);
void handle_openxr_input(int id, const char* line);
void handle_openxr_hands(int id, const char* line);

// The float key of `bloom`: the number after the first colon that follows
// the quoted name; 0 when no number is there, -1 without the key or colon.
double debug_float_key(const char* line, const char* name);
// The abort detail's escaping into at most size - 1 characters.
size_t debug_abort_detail_escape(const char* text, char* out, size_t size);
}
