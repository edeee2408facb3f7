// GP1: display control and the GPU information requests.
#include "runtime/diag/hooks.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/patches/widescreen.h"

// Applies GP1 display-control words to g_gpu, resets the command stream or the whole GPU, and
// answers information requests through gpuread_latch, which gpu_read_gpuread returns while no VRAM
// transfer is being read. Each display start is also remembered in ws_fb_base, up to four distinct
// x positions. The margin clear here and the wide drawing in the rectangle code use that list to
// recognise framebuffers.
int32_t ws_fb_base[4];
int32_t ws_fb_n;

// A known base keeps its place in the list. When all four slots are taken the oldest entry goes:
// 0, 320, 512, 640 plus 768 becomes 320, 512, 640, 768.
static void note_display_base(int32_t x) {
    for (int i = 0; i < ws_fb_n; i++)
        if (ws_fb_base[i] == x) return;
    if (ws_fb_n < 4) {
        ws_fb_base[ws_fb_n++] = x;
        return;
    }
    for (int i = 0; i < 3; i++) ws_fb_base[i] = ws_fb_base[i + 1];
    ws_fb_base[3] = x;
}

// Requests without a case leave the latch as it was, so the next read returns the earlier value.
static void gpu_info(uint32_t request) {
    GpuRegs& r = g_gpu;
    switch (request & 15) {
    case 2: r.gpuread_latch = r.texture_window_value; break;
    case 3: r.gpuread_latch = (uint32_t)r.draw_area_top << 10 | (uint32_t)r.draw_area_left; break;
    case 4: r.gpuread_latch = (uint32_t)r.draw_area_bottom << 10 | (uint32_t)r.draw_area_right; break;
    case 5:
        // The masks cut the sign extension off again: an offset of -1 is reported as 0x7FF.
        r.gpuread_latch = (((uint32_t)r.draw_offset_y << 11) & 0x3FF800u) | ((uint32_t)r.draw_offset_x & 0x7FFu);
        break;
    case 7: r.gpuread_latch = 2; break;
    case 8: r.gpuread_latch = 0; break;
    default: break;
    }
}

extern "C" void gpu_write_gp1(uint32_t word) {
    GpuRegs& r = g_gpu;
    // Only six bits select the command, so 0x45 acts as 0x05.
    uint32_t cmd = (word >> 24) & 0x3F;
    switch (cmd) {
    case 0x00: gpu_reset_state(0); break;
    case 0x01:
        // An upload in progress has to be closed before the state that marks it is overwritten.
        if (g_gp0.gp0_state == 2) gr_vram_upload_set_open(0);
        g_gp0.gp0_state = 0;
        g_gp0.gp0_words_collected = 0;
        g_gp0.gp0_words_needed = 0;
        g_gp0.vram_write_remaining = 0;
        break;
    case 0x02: r.irq1_flag = 0; break;
    case 0x03:
        // Compares with the old flag, so the margins are cleared only when the display goes from
        // on to off, not on repeated off commands.
        if ((word & 1) && !r.display_disabled && ws_clear_reveal_configured() && ws_native_wide_configured() &&
            ws_fb_n > 0) {
            for (int i = 0; i < ws_fb_n; i++) gr_wide_clear_margins(ws_fb_base[i], 0, 512, 0, 3);
        }
        r.display_disabled = (int32_t)(word & 1);
        break;
    case 0x04: r.dma_direction = (int32_t)(word & 3); break;
    case 0x05:
        r.display_area_x = word & 0x3FF;
        r.display_area_y = (word >> 10) & 0x1FF;
        note_display_base((int32_t)r.display_area_x);
        gpu_timeline_note(GPU_TL_DISP_START, r.display_area_x, r.display_area_y);
        break;
    case 0x06:
        r.h_display_x1 = word & 0xFFF;
        r.h_display_x2 = (word >> 12) & 0xFFF;
        break;
    case 0x07: {
        uint32_t y1 = word & 0x3FF, y2 = (word >> 10) & 0x3FF;
        uint32_t height = y2 >= y1 ? y2 - y1 : 0;
        // A height change in 24-bit mode discards the recorded upload extent and holds
        // presentation for three VBlanks.
        if ((r.display_depth & 1) && g_d24_prev_disp_h != 0 && height != g_d24_prev_disp_h) {
            g_d24_upload_x1 = 0;
            g_d24_present_hold = 3;
        }
        r.v_display_y1 = y1;
        r.v_display_y2 = y2;
        // An empty range is stored in the registers but not remembered as the previous height.
        if (y2 > y1) g_d24_prev_disp_h = height;
        break;
    }
    case 0x08: {
        r.hres1 = (int32_t)(word & 3);
        r.vres = (int32_t)((word >> 2) & 1);
        r.video_mode = (int32_t)((word >> 3) & 1);
        psx_video_timing_set_pal(r.video_mode);
        int32_t depth = (int32_t)((word >> 4) & 1);
        // Must be compared before the new depth is stored, or a change would go unnoticed.
        if (depth != r.display_depth) g_d24_upload_x1 = 0;
        r.display_depth = depth;
        r.vertical_interlace = (int32_t)((word >> 5) & 1);
        if (!r.vertical_interlace) r.interlace_field = 0;
        r.hres2 = (int32_t)((word >> 6) & 1);
        r.reverse_flag = (int32_t)((word >> 7) & 1);
        break;
    }
    default:
        if (cmd >= 0x10 && cmd <= 0x1F) {
            gpu_info(word);
        } else {
            gpu_report_unknown_command("GPU GP1 unknown command", 1, cmd, word);
        }
        break;
    }
}

// Callers may pass null for values they do not need.
extern "C" void gpu_get_crtc_debug(uint32_t* x1, uint32_t* x2, uint32_t* y1, uint32_t* y2, uint32_t* hres1,
                                   uint32_t* hres2) {
    if (x1) *x1 = g_gpu.h_display_x1;
    if (x2) *x2 = g_gpu.h_display_x2;
    if (y1) *y1 = g_gpu.v_display_y1;
    if (y2) *y2 = g_gpu.v_display_y2;
    if (hres1) *hres1 = (uint32_t)g_gpu.hres1;
    if (hres2) *hres2 = (uint32_t)g_gpu.hres2;
}
