// GPU diagnostics and precise-rendering switches: the hooks the core calls
// and the records the debug server reads.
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
// Histories, captures, counters and switches back to power-on.
void gpu_diag_power_on_reset(void);

// --- Histories (debug server) ---
// The first 128 CPU-to-VRAM uploads; later ones are not recorded.
uint32_t gpu_get_a0_count(void);
int gpu_get_a0_history(uint32_t i, uint16_t* x, uint16_t* y, uint16_t* w, uint16_t* h, uint32_t* first_word,
                       uint32_t* second_word, uint32_t* words);
// stack: ten words at the guest stack pointer.
int gpu_get_a0_extra(uint32_t i, uint32_t* func, uint32_t* sp, uint32_t* ra, uint32_t* r17, uint32_t* stack);
int gpu_get_a0_src(uint32_t i, uint32_t* r18, uint32_t* r4, uint32_t* r5, uint32_t* frame);
// The last 256 VRAM-to-CPU transfers, index 0 the oldest held.
uint64_t gpu_get_c0_total(void);
uint32_t gpu_get_c0_count(void);
int gpu_get_c0_history(uint32_t i, uint16_t* x, uint16_t* y, uint16_t* w, uint16_t* h, uint32_t* func,
                       uint32_t* r29, uint32_t* r17, uint32_t* first_word, uint32_t* second_word, uint32_t* words);
uint32_t gpu_get_c0_frame(uint32_t i);

struct GpuShadedQuad {
    int32_t x[4];
    int32_t y[4];
    uint32_t colour[4];
};
enum : uint32_t { GPU_SHADED_QUAD_CAPACITY = 32 };
void gpu_arm_shaded_quad_capture(void);
// Disarms; copies the captured quads (up to GPU_SHADED_QUAD_CAPACITY) and returns their count.
uint32_t gpu_get_shaded_quad_capture(GpuShadedQuad* out);

// The backend's VRAM halfword; 0 outside VRAM.
uint16_t gpu_vram_peek(uint32_t x, uint32_t y);

// One GP0 packet of a frame as the ring would hand it out; the bld words and
// csp are filled for opcode 0x80 packets only.
struct Gp0RingEntry {
    uint32_t reserved;
    uint32_t seq, src, pc, func, ra;
    uint8_t op, n;
    uint16_t ot;
    uint32_t w[12];
    uint32_t bld[6];
    uint32_t csp;
};
// The GP0 word ring of earlier builds: gone, these answer empty.
void gpu_gp0_ring_set_frozen(int frozen);
uint64_t gpu_gp0_ring_total(void);
uint32_t gpu_gp0_ring_capacity(void);
uint32_t gpu_gp0_ring_max_words(void);
uint32_t gpu_gp0_ring_dump_frame(uint32_t frame, Gp0RingEntry* out, uint32_t capacity);
void gpu_gp0_ring_frame_span(uint64_t* first, uint64_t* last);

// --- Precise-rendering switches ---
void gpu_texture_correction_set(int on);
int gpu_texture_correction_enabled(void);
uint32_t gpu_texture_correction_hits(void);
void gpu_texture_correction_stats(uint64_t* calls, uint64_t* applied, uint64_t* disabled, uint64_t* no_source,
                                  uint64_t* no_depth);
void gpu_set_native_wide_projection_correction(int on);
int gpu_native_wide_projection_correction(void);
uint64_t gpu_native_wide_projection_vertices(void);
// Re-decides whether precise geometry runs for the GPU's sake.
void gpu_pgxp_rederive_enable(void);

// Projective render scope of render passes.
void psx_mod_set_render_projective(int on);
int gpu_render_projective_begin(void);
void gpu_render_projective_end(void);
int gpu_render_projective_enabled(void);

int psx_mod_texture_banks_supported(void);
}
