// GPU register state, reset, GPUSTAT/GPUREAD, VBlank and the display description.
#include <cstdlib>
#include <cstring>

#include "runtime/diag/hooks.h"
#include "runtime/ext/mod_hooks.h"
#include "runtime/core/game_sites.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/devices/sio/sio.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/gpu/core/gpu_diag.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/host/env.h"
#include "runtime/machine/power_on.h"
#include "runtime/patches/widescreen.h"
#include "runtime/state/netplay.h"

// Owns the GPU registers, command stream and VRAM shared by the GP0 and GP1 code, and builds from
// them the status word, the read port and the display description. Power-on clears the machine
// first, then gpu_bring_up sets the register defaults and starts the backend. gpu_vblank_tick
// closes each frame by toggling the field, rolling per-frame records over and raising the
// interrupt. It then presents directly or, during netplay, leaves a pending flag for
// gpu_vblank_flush_present.
GpuRegs g_gpu;
Gp0Stream g_gp0;
GpuCoreState g_gpu_core;
GpuCoreStats g_gpu_stats;
alignas(64) uint16_t g_vram[1024 * 512];

int32_t g_d24_upload_x1, g_d24_present_hold, g_d24_present_skip;
uint32_t g_d24_prev_disp_h;

// The minimum starts high and the maximum low, so the first offset of a frame replaces both.
int32_t g_doff_min_this = 0x7FFFFFFF, g_doff_max_this = (int32_t)0x80000001u, g_doff_cnt_this;
int32_t g_doff_min_last, g_doff_max_last, g_doff_cnt_last;

SplitTrace split_trace_this;
// Frames since each half was last seen; 255 means not recently and is where the count stops.
uint8_t split_recent_left_age = 255, split_recent_right_age = 255;
uint16_t split_recent_display_w, split_recent_display_h;

uint64_t g_pollhack_vblank_count;

static int s_power_on_video_mode;
static uint32_t gpustat_poll_count;
static GpuVblankCallback vblank_callback;
static uint8_t s_present_pending;
static uint8_t s_flushing_present;
static const EnvFlag s_pollhack_switch{"PSX_POLLHACK_VBLANK", ENV_FIRST_1, 0};

uint32_t gpu_frame_number(void) { return (uint32_t)g_frame_count; }
uint32_t gpu_gpustat_poll_count(void) { return gpustat_poll_count; }
void gpu_set_gpustat_poll_count(uint32_t count) { gpustat_poll_count = count; }

// `mark_vram` without `clear_vram`: VRAM was just cleared by the power-on.
static void reset_state(bool clear_vram, bool mark_vram) {
    ws_reset_frame_state();
    if (clear_vram) {
        // Noted and cleared before the backend is given g_vram below, so it starts from the final
        // contents.
        power_on_note_clear(POWER_ON_TABLE_VRAM);
        std::memset(g_vram, 0, sizeof g_vram);
    }
    if (mark_vram) gpu_vram_dirty_mark_all();
    gr_init(g_vram);
    gp0_stream_reset();
    ws_reset_tag_stores();

    GpuRegs& r = g_gpu;
    r.texpage_x = r.texpage_y = r.semi_transparency = r.texpage_colors = 0;
    r.dither_enabled = 0;
    gr_set_dither(0);
    r.draw_to_display = r.texture_disable = 0;
    r.texture_window_value = 0;
    r.set_mask_bit = r.check_mask_bit = 0;
    r.interlace_field = r.reverse_flag = 0;
    r.draw_area_left = r.draw_area_top = r.draw_area_right = r.draw_area_bottom = 0;
    r.draw_offset_x = r.draw_offset_y = 0;
    r.hres1 = r.hres2 = r.vres = 0;
    r.video_mode = 0;
    psx_video_timing_set_pal(0);
    r.display_depth = r.vertical_interlace = 0;
    r.display_disabled = 1;
    r.irq1_flag = 0;
    r.dma_direction = 0;
    r.lcf = 0;
    r.display_area_x = r.display_area_y = 0;
    r.h_display_x1 = 512;
    r.h_display_x2 = 3072;
    r.v_display_y1 = 16;
    r.v_display_y2 = 256;
    r.gpuread_latch = 0;
    std::memset(&split_trace_this, 0, sizeof split_trace_this);
    split_recent_left_age = split_recent_right_age = 255;

    gpustat_poll_count = 0;
    ws_invalidate_movie_frame_cache();
    g_d24_upload_x1 = 0;
    g_d24_present_hold = 0;
    g_d24_present_skip = 0;
    g_d24_prev_disp_h = 0;
}

// With zero, as the GP1 reset passes, VRAM keeps its contents and is not marked dirty.
extern "C" void gpu_reset_state(int clear_vram) { reset_state(clear_vram != 0, clear_vram != 0); }

// The machine as it is at process start; the host's settings (power-on
// standard, VBlank callback, dirty-row tracking) are not part of it.
static void machine_power_on() {
    g_gpu = {};
    gp0_stream_reset();
    g_gpu_stats = {};
    power_on_note_clear(POWER_ON_TABLE_VRAM);
    std::memset(g_vram, 0, sizeof g_vram);
    std::memset(g_gpu_core.margin_clear_frame, 0, sizeof g_gpu_core.margin_clear_frame);
    std::memset(g_gpu_core.margin_clear_generation, 0, sizeof g_gpu_core.margin_clear_generation);
    gp0_counters_reset();
    g_d24_upload_x1 = g_d24_present_hold = g_d24_present_skip = 0;
    g_d24_prev_disp_h = 0;
    g_doff_min_this = 0x7FFFFFFF;
    g_doff_max_this = (int32_t)0x80000001u;
    g_doff_cnt_this = g_doff_min_last = g_doff_max_last = g_doff_cnt_last = 0;
    split_trace_this = {};
    split_recent_left_age = split_recent_right_age = 255;
    split_recent_display_w = split_recent_display_h = 0;
    std::memset(ws_fb_base, 0, sizeof ws_fb_base);
    ws_fb_n = 0;
    g_pollhack_vblank_count = 0;
    gpustat_poll_count = 0;
    s_present_pending = s_flushing_present = 0;
    gpu_pass_checkpoint_power_on_reset();
}

// Goes further than machine_power_on: it also drops the host settings that function keeps, namely
// the video standard, the VBlank callback and dirty tracking, and clears g_gpu_core entirely.
extern "C" void gpu_power_on_reset(void) {
    machine_power_on();
    s_power_on_video_mode = 0;
    vblank_callback = nullptr;
    g_psx_vram_dirty_tracking = 0;
    g_gpu_core = {};
    gpu_display_power_on_reset();
    gpu_diag_power_on_reset();
}

extern "C" void gpu_bring_up(void) {
    reset_state(false, true);
    // reset_state has just forced the video mode to 0, so the host's chosen standard has to be put
    // back afterwards.
    g_gpu.video_mode = s_power_on_video_mode;
    psx_video_timing_set_pal(s_power_on_video_mode);
}

extern "C" void gpu_init(void) {
    machine_power_on();
    gpu_bring_up();
}

// Any nonzero argument counts as PAL. The choice takes effect now and is kept for later calls of
// gpu_bring_up.
extern "C" void gpu_set_power_on_video_mode(int pal) {
    s_power_on_video_mode = pal != 0;
    g_gpu.video_mode = s_power_on_video_mode;
    psx_video_timing_set_pal(s_power_on_video_mode);
}

static bool pollhack_enabled() { return s_pollhack_switch.get() == 1; }

extern "C" uint32_t gpu_read_gpustat(void) {
    // Counts status reads since the last VBlank, because gpu_vblank_tick zeroes the counter. With
    // the switch on, the 1000th read flips the field and raises the VBlank interrupt, so a loop
    // spinning on the status can move on. It does not perform the rest of a VBlank tick.
    if (++gpustat_poll_count >= 1000) {
        gpustat_poll_count = 0;
        if (pollhack_enabled()) {
            g_pollhack_vblank_count++;
            g_gpu.lcf ^= 1;
            psx_irq_raise(0, 0);
            event_ring_record_aux(EVENT_DEQ, EVENT_SRC_VBLANK, 0xFFFFFFFFu);
        }
    }
    const GpuRegs& r = g_gpu;
    uint32_t s = 0;
    s |= (uint32_t)(r.texpage_x & 15);
    s |= (uint32_t)(r.texpage_y & 1) << 4;
    s |= (uint32_t)(r.semi_transparency & 3) << 5;
    s |= (uint32_t)(r.texpage_colors & 3) << 7;
    s |= (uint32_t)(r.dither_enabled & 1) << 9;
    s |= (uint32_t)(r.draw_to_display & 1) << 10;
    s |= (uint32_t)(r.set_mask_bit & 1) << 11;
    s |= (uint32_t)(r.check_mask_bit & 1) << 12;
    s |= (uint32_t)(r.interlace_field & 1) << 13;
    s |= (uint32_t)(r.reverse_flag & 1) << 14;
    s |= (uint32_t)(r.texture_disable & 1) << 15;
    s |= (uint32_t)(r.hres2 & 1) << 16;
    s |= (uint32_t)(r.hres1 & 3) << 17;
    s |= (uint32_t)(r.vres & 1) << 19;
    s |= (uint32_t)(r.video_mode & 1) << 20;
    s |= (uint32_t)(r.display_depth & 1) << 21;
    s |= (uint32_t)(r.vertical_interlace & 1) << 22;
    s |= (uint32_t)(r.display_disabled & 1) << 23;
    s |= (uint32_t)(r.irq1_flag & 1) << 24;
    uint32_t dir = (uint32_t)r.dma_direction & 3;
    // The DMA request bit is simply set for any direction other than off. Bits 26 and 28 are
    // always set, so software never waits for the GPU to become ready.
    if (dir != 0) s |= 1u << 25;
    s |= 1u << 26;
    if (g_gp0.vram_read_active) s |= 1u << 27;
    s |= 1u << 28;
    s |= dir << 29;
    s |= (uint32_t)(r.lcf & 1) << 31;
    return s;
}

// Next halfword of the VRAM-to-CPU transfer; ends the transfer at its last pixel.
static uint16_t gpuread_next_pixel() {
    Gp0Stream& s = g_gp0;
    // Positions wrap at the VRAM edges: column 10 of a transfer starting at x=1020 reads x=6.
    uint16_t p = gr_vram_read((s.vram_read_x + s.vram_read_col) & 1023, (s.vram_read_y + s.vram_read_row) & 511);
    if (++s.vram_read_col >= s.vram_read_w) {
        s.vram_read_col = 0;
        if (++s.vram_read_row >= s.vram_read_h) s.vram_read_active = 0;
    }
    return p;
}

// Outside a transfer this returns the latch, which holds either an information reply or the last
// transferred word.
extern "C" uint32_t gpu_read_gpuread(void) {
    if (!g_gp0.vram_read_active) return g_gpu.gpuread_latch;
    uint32_t word = gpuread_next_pixel();
    // The first pixel goes in the low half. If it was the last one, as with an odd pixel count,
    // the upper half stays zero and nothing past the transfer is read.
    if (g_gp0.vram_read_active) word |= (uint32_t)gpuread_next_pixel() << 16;
    gpu_diag_c0_word(word);
    if (!g_gp0.vram_read_active) gpu_diag_c0_end();
    g_gpu.gpuread_latch = word;
    return word;
}

// Runs once per VBlank. Per-frame records are saved before they are cleared, and the interrupt is
// raised before the frame is presented.
extern "C" void gpu_vblank_tick(void) {
    GpuRegs& r = g_gpu;
    r.lcf ^= 1;
    gpu_timeline_note(GPU_TL_VBLANK, (uint32_t)r.lcf, 0);
    if (r.vertical_interlace) r.interlace_field = (~r.lcf) & 1;

    // Taken before the countdown, so a hold of 3 skips exactly three VBlanks.
    g_d24_present_skip = g_d24_present_hold > 0 ? 1 : 0;
    if (g_d24_present_hold > 0) g_d24_present_hold--;

    // A frame that set no draw offset leaves the previous figures standing.
    if (g_doff_cnt_this != 0) {
        g_doff_min_last = g_doff_min_this;
        g_doff_max_last = g_doff_max_this;
        g_doff_cnt_last = g_doff_cnt_this;
    }
    g_doff_min_this = 0x7FFFFFFF;
    g_doff_max_this = (int32_t)0x80000001u;
    g_doff_cnt_this = 0;

    SplitTrace& t = split_trace_this;
    // A frame that noted no display size keeps the recent size and ages.
    if (t.display_w != 0 && (t.display_w != split_recent_display_w || t.display_h != split_recent_display_h)) {
        // Ages measured at another display size are discarded before this frame's flags are
        // applied, so a half seen in this frame still ends at age 0.
        split_recent_left_age = split_recent_right_age = 255;
        split_recent_display_w = t.display_w;
        split_recent_display_h = t.display_h;
    }
    if (t.left_seen) {
        split_recent_left_age = 0;
    } else if (split_recent_left_age != 255) {
        // Stops at 255 so the 8-bit age cannot wrap to 0 and look fresh.
        split_recent_left_age++;
    }
    if (t.right_seen) {
        split_recent_right_age = 0;
    } else if (split_recent_right_age != 255) {
        split_recent_right_age++;
    }
    std::memset(&t, 0, sizeof t);

    gpustat_poll_count = 0;
    mod_runtime_on_vblank();
    psx_irq_raise(0, 0);

    if (!vblank_callback) return;
    if (!psx_netplay_active()) {
        vblank_callback();
    } else {
        // A flag, not a counter: several VBlanks before the next flush lead to one present.
        s_present_pending = 1;
    }
}

static bool is_hold_point(uint32_t pc) { return pc == k_present_hold_resume_pc_a || pc == k_present_hold_resume_pc_b; }

// Runs the present that the tick deferred, but only at a point where that is allowed: outside
// exception handling and, during netplay, neither while the card code asks to wait nor at a hold
// point. A refused present stays pending for the next call.
extern "C" void gpu_vblank_flush_present(void) {
    if (s_flushing_present || !s_present_pending) return;
    if (psx_get_in_exception()) return;
    if (psx_netplay_active()) {
        if (sio_hold_present_for_card()) return;
        // Uses the best known program position: the compiled resume address, else the last
        // interrupt check. The sticky block address is consulted only if both are zero.
        uint32_t pc = psx_compiled_irq_resume_pc();
        if (pc == 0) pc = psx_last_irq_check_pc();
        if (pc != 0) {
            if (is_hold_point(pc)) return;
        } else if (is_hold_point(psx_netplay_rb_sticky_bb_pc())) {
            return;
        }
    }
    // Stops the callback from starting a second flush inside this one.
    s_flushing_present = 1;
    while (s_present_pending) {
        // Cleared before the callback, so a present armed while it runs is kept and handled by
        // another pass of the loop.
        s_present_pending = 0;
        if (vblank_callback) vblank_callback();
    }
    s_flushing_present = 0;
}

// Forgets the pending frame and also releases the guard, leaving no trace of an interrupted flush.
extern "C" void gpu_vblank_clear_deferred_present(void) {
    s_present_pending = 0;
    s_flushing_present = 0;
}
// Releases only the guard; a pending present survives and goes out with the next flush.
extern "C" void gpu_vblank_release_present_flush_guard(void) { s_flushing_present = 0; }
extern "C" void gpu_vblank_arm_deferred_present(void) {
    if (!s_present_pending) s_present_pending = 1;
}
extern "C" int gpu_vblank_present_pending(void) { return s_present_pending ? 1 : 0; }
extern "C" void gpu_set_vblank_callback(GpuVblankCallback fn) { vblank_callback = fn; }

extern "C" uint16_t* gpu_get_vram(void) { return g_vram; }
extern "C" uint16_t* gpu_get_vram_ptr(void) { return g_vram; }
extern "C" uint32_t gpu_get_vram_bytes(void) { return (uint32_t)sizeof g_vram; }
extern "C" int gpu_display_is_depth24(void) { return g_gpu.display_depth & 1; }

// Derives the visible picture from the raw display registers. The result is built in a local and
// copied out at the end.
extern "C" void gpu_get_display_info(GpuDisplayInfo* out) {
    if (!out) return;
    const GpuRegs& r = g_gpu;
    GpuDisplayInfo d{};
    d.x = (int32_t)r.display_area_x;
    d.y = (int32_t)r.display_area_y;
    d.is_24bit = r.display_depth & 1;
    d.disabled = r.display_disabled;

    // Video clocks per pixel and the usual width for each hres1 value; hres2 overrides both with 7
    // and 368.
    static const int k_divisor[4] = {10, 8, 5, 4};
    static const int k_nominal[4] = {256, 320, 512, 640};
    int divisor = r.hres2 ? 7 : k_divisor[r.hres1 & 3];
    int width = r.hres2 ? 368 : k_nominal[r.hres1 & 3];
    if (r.h_display_x2 > r.h_display_x1) {
        // Rounds to a multiple of four: 2560 clocks at 8 per pixel give 320 + 2, cut to 320, and
        // at 7 per pixel give 365 + 2, cut to 364. An empty range keeps the nominal width.
        width = (int)(((r.h_display_x2 - r.h_display_x1) / (uint32_t)divisor + 2) & ~3u);
        if (width == 0) width = 4;
    }
    d.width = width < 640 ? width : 640;

    bool pal = r.video_mode & 1;
    int first = pal ? 20 : 16, limit = pal ? 308 : 256, frame_h = pal ? 288 : 240;
    int visible = 0, top = 0, cut = 0, centre = 0;
    uint32_t y1 = r.v_display_y1, y2 = r.v_display_y2;
    if (y2 > y1) {
        // The range is clamped to the lines of the video standard. For NTSC with y1=8, y2=248 the
        // start becomes 16, leaving 232 visible lines, top 0 and 8 lines cut.
        int y1c = (int)y1 > first ? (int)y1 : first;
        int y2c = (int)y2 > first ? (int)y2 : first;
        if (y2c > limit) y2c = limit;
        if (y2c > y1c) {
            visible = y2c - y1c;
            top = y1c - first;
            cut = (int)y1 < first ? first - (int)y1 : 0;
            // Distance of the picture's middle from the standard's middle, doubled here and halved
            // below. The example gives 16 + 248 - 272 = -8, so the picture sits 4 lines high.
            int16_t sum = (int16_t)(y1c + y2c - (pal ? 326 : 272));
            centre = (int16_t)(sum / 2);
        }
    } else {
        // An empty or inverted range falls back to 240 lines for either standard.
        visible = 240;
        frame_h = 240;
    }
    if (r.vres) {
        // The vertical registers count lines of one field, so the high-resolution mode doubles
        // every measure taken from them.
        visible *= 2;
        frame_h *= 2;
        top *= 2;
        cut *= 2;
    }
    if (!d.is_24bit) {
        // Outside 24-bit mode the picture fills its own frame, capped at the 512 rows of VRAM, and
        // reports no offset or cut lines.
        d.height = d.frame_height = visible < 512 ? visible : 512;
        d.top_offset = d.lines_cut = 0;
    } else {
        d.top_offset = top < frame_h ? top : frame_h;
        if (top < frame_h) {
            // In 24-bit mode the picture keeps its place in the full frame, so its height is
            // limited to what remains below the top: top 24 in a 240-line frame leaves 216.
            int room = frame_h - d.top_offset;
            d.height = visible < room ? visible : room;
        } else {
            d.height = 0;
        }
        d.frame_height = frame_h;
        d.lines_cut = cut;
    }
    d.center_offset_y = r.vres ? centre * 2 : centre;
    *out = d;
}
