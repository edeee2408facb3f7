// GPU core state shared by the gpu_*.cpp files (not an interface for others).
#pragma once
#include <cstdint>

#include "runtime/gpu/core/gpu.h"

// Register state, in state-section order.
struct GpuRegs {
    int32_t texpage_x, texpage_y, semi_transparency, texpage_colors;
    int32_t dither_enabled, draw_to_display, texture_disable;
    uint32_t texture_window_value;
    int32_t set_mask_bit, check_mask_bit;
    int32_t interlace_field, reverse_flag;
    int32_t draw_area_left, draw_area_top, draw_area_right, draw_area_bottom;
    int32_t draw_offset_x, draw_offset_y;
    int32_t hres1, hres2, vres, video_mode, display_depth, vertical_interlace;
    int32_t display_disabled, irq1_flag, dma_direction, lcf;
    uint32_t display_area_x, display_area_y;
    uint32_t h_display_x1, h_display_x2, v_display_y1, v_display_y2;
    uint32_t gpuread_latch;
};

// GP0 stream state, in state-section order.
struct Gp0Stream {
    int32_t gp0_state;
    uint32_t gp0_cmd_buf[16];
    int32_t gp0_words_collected, gp0_words_needed;
    uint32_t gp0_next_source_addr, gp0_cmd_source_addr;
    uint16_t polyline_color;
    int32_t polyline_prev_x, polyline_prev_y;
    uint16_t polyline_prev_c;
    int32_t polyline_semi_trans, polyline_has_prev;
    uint16_t vram_write_x, vram_write_y, vram_write_w, vram_write_h;
    uint16_t vram_write_col, vram_write_row;
    int32_t vram_write_remaining;
    int32_t vram_read_active;
    uint16_t vram_read_x, vram_read_y, vram_read_w, vram_read_h;
    uint16_t vram_read_col, vram_read_row;
};

struct SplitTrace {
    uint8_t left_seen, right_seen;
    uint16_t display_w, display_h;
};

// Core state without a register of its own, reset as one record.
struct GpuCoreState {
    // Per drawing-area top line: frame + 1 (or host background generation + 1)
    // of the last side-margin clear of the wide surface.
    int32_t margin_clear_frame[512];
    int32_t margin_clear_generation[512];
    uint64_t dirty_rows[8];  // one bit per VRAM row written since the readers last took them
    int32_t dirty_baseline;  // 1: the state mirror's row bits alone tell what changed
    // Each reader's rows (0: the state mirror), and whose rows are kept.
    uint64_t reader_rows[3][8];
    uint8_t reader_on[3];
};

// Diagnostics of the core; never saved.
struct GpuCoreStats {
    uint8_t unknown_seen[2][256];  // unknown GP0 / GP1 opcodes already reported
    uint64_t census_count;         // records written to the census ring
};

extern GpuRegs g_gpu;
extern Gp0Stream g_gp0;
extern GpuCoreState g_gpu_core;
extern GpuCoreStats g_gpu_stats;
extern uint16_t g_vram[1024 * 512];
// The registered renderer's entries (never null).
struct GpuBackendEntries;
extern const GpuBackendEntries* g_gpu_backend_entries;

// 24-bit presentation state.
extern int32_t g_d24_upload_x1, g_d24_present_hold, g_d24_present_skip;
extern uint32_t g_d24_prev_disp_h;

// Draw-offset statistics.
extern int32_t g_doff_min_this, g_doff_max_this, g_doff_cnt_this;
extern int32_t g_doff_min_last, g_doff_max_last, g_doff_cnt_last;

// Split-screen trace.
extern SplitTrace split_trace_this;
extern uint8_t split_recent_left_age, split_recent_right_age;
extern uint16_t split_recent_display_w, split_recent_display_h;

// Recent display bases (GP1 05).
extern int32_t ws_fb_base[4];
extern int32_t ws_fb_n;

// Internal entry points between the core files.
void gp0_stream_reset(void);
void gp0_counters_reset(void);
void gp0_dispatch_command(uint32_t opcode);
void gp0_begin_cpu_to_vram(uint32_t pos_word, uint32_t size_word);
void gp0_begin_vram_to_cpu(uint32_t pos_word, uint32_t size_word);
void gpu_display_reset_lut_state(void);
void gpu_report_unknown_command(const char* what, int port, uint32_t opcode, uint32_t word);
uint32_t gpu_frame_number(void);
// GPUSTAT reads since the last VBlank (or poll-hack tick).
uint32_t gpu_gpustat_poll_count(void);
void gpu_set_gpustat_poll_count(uint32_t count);
// Drops a held render-pass checkpoint.
void gpu_pass_checkpoint_power_on_reset(void);
int gpu_is_display_base(int32_t x);

// 15-bit form of a 24-bit command colour.
static inline uint16_t gpu_color15(uint32_t c) {
    return (uint16_t)(((c >> 3) & 0x1F) | ((c >> 6) & 0x3E0) | ((c >> 9) & 0x7C00));
}
static inline int32_t gpu_sext(uint32_t v, int bits) {
    uint32_t m = 1u << (bits - 1);
    v &= (1u << bits) - 1;
    return (int32_t)((v ^ m) - m);
}
