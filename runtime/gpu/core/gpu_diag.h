// GPU diagnostics and precise-rendering switches: the hooks the core calls.
#pragma once
#include <cstdint>

extern "C" {
// CPU-to-VRAM (GP0 A0) and VRAM-to-CPU (GP0 C0) histories.
void gpu_diag_a0_begin(int x, int y, int w, int h);
void gpu_diag_a0_word(uint32_t word);
void gpu_diag_c0_begin(int x, int y, int w, int h);
void gpu_diag_c0_word(uint32_t word);
void gpu_diag_c0_end(void);
// One drawn shaded quad: final x[4], y[4] and the four 24-bit colours.
void gpu_diag_sq_capture(const int32_t* xs, const int32_t* ys, const uint32_t* colours);
// Perspective-correction counters: 0 calls, 1 applied, 2 disabled, 3 no source, 4 no depth.
void gpu_diag_texcorr_count(int which);
void gpu_diag_note_native_wide_projection_vertex(void);

int gpu_texture_correction_enabled(void);
int gpu_native_wide_projection_correction(void);
}
