// GPU diagnostics until they are built: nothing is recorded and the
// precise-rendering switches are off.
#include "runtime/gpu/core/gpu_diag.h"

extern "C" {
void gpu_diag_a0_begin(int, int, int, int) {}
void gpu_diag_a0_word(uint32_t) {}
void gpu_diag_c0_begin(int, int, int, int) {}
void gpu_diag_c0_word(uint32_t) {}
void gpu_diag_c0_end(void) {}
void gpu_diag_sq_capture(const int32_t*, const int32_t*, const uint32_t*) {}
void gpu_diag_texcorr_count(int) {}
void gpu_diag_note_native_wide_projection_vertex(void) {}
int gpu_texture_correction_enabled(void) { return 0; }
int gpu_native_wide_projection_correction(void) { return 0; }
}
