// GPU core: ports, status words, VBlank, display description and readers.
#pragma once
#include <cstdint>

extern "C" {

// The display as presenters see it.
struct GpuDisplayInfo {
    int32_t x;
    int32_t y;
    int32_t width;  // at most 640
    int32_t height;
    int32_t frame_height;
    int32_t top_offset;
    int32_t lines_cut;
    int32_t center_offset_y;
    int32_t is_24bit;
    int32_t disabled;
};

typedef void (*GpuVblankCallback)(void);

// --- Lifecycle and registers ---
// Everything of the GPU core back to its state at process start: registers,
// VRAM, GP0 stream, counters, present flags, VBlank callback, power-on
// standard, dirty rows and the display LUT. Cached environment switches stay.
void gpu_power_on_reset(void);
// The display colour LUT and the chosen screen kind only.
void gpu_display_power_on_reset(void);
// The power-on reset, then gpu_bring_up.
void gpu_init(void);
// The bring-up of a GPU the power-on pass has just cleared: the registers'
// reset values, every VRAM row marked for the renderer, the power-on standard.
void gpu_bring_up(void);
void gpu_set_power_on_video_mode(int pal);
void gpu_reset_state(int clear_vram);
uint32_t gpu_read_gpustat(void);
uint32_t gpu_read_gpuread(void);
uint16_t* gpu_get_vram(void);
uint16_t* gpu_get_vram_ptr(void);
uint32_t gpu_get_vram_bytes(void);
void gpu_get_display_info(GpuDisplayInfo* out);
int gpu_display_is_depth24(void);

// --- VBlank and presentation ---
void gpu_vblank_tick(void);
void gpu_vblank_flush_present(void);
void gpu_vblank_clear_deferred_present(void);
void gpu_vblank_release_present_flush_guard(void);
void gpu_vblank_arm_deferred_present(void);
int gpu_vblank_present_pending(void);
void gpu_set_vblank_callback(GpuVblankCallback fn);
extern uint64_t g_pollhack_vblank_count;

// --- GP0 ---
void gpu_write_gp0(uint32_t word);
void gpu_set_gp0_source(uint32_t addr);
uint64_t gpu_get_gp0_count(void);
void gpu_get_gp0_stats(uint64_t* nop, uint64_t* fill, uint64_t* draw, uint64_t* env, uint64_t* copy);
uint32_t gpu_get_opcode_count(uint32_t opcode);
int gp0_command_word_count(uint32_t opcode);
int gpu_gp0_command_word_count(uint32_t opcode);
// Six values: left, top, right, bottom, offset x, offset y.
void gpu_get_draw_area(int32_t* out);

// Primitive census of drawing commands (debug; while the census switch is on).
struct GpuCensusRecord {
    uint32_t frame;
    uint32_t source_addr;
    uint16_t guest_176, guest_186;  // guest halfwords at 0x1F800176 and 0x1F800186
    int16_t x, y;                   // first vertex
    int16_t sx_min, sx_max;         // screen x extent
    int16_t draw_area_left;
    uint8_t opcode;
    uint8_t tagged;
};
// The ring (null before first use); record i lives at i % capacity.
const GpuCensusRecord* gpu_census_ring(uint64_t* count, uint64_t* capacity);

// --- GP1 ---
void gpu_write_gp1(uint32_t word);
void gpu_get_crtc_debug(uint32_t* x1, uint32_t* x2, uint32_t* y1, uint32_t* y2, uint32_t* hres1, uint32_t* hres2);

// --- Display pixel readers and 24-bit scan-out ---
void gpu_display_pixel_rgb_in(const uint16_t* vram, const GpuDisplayInfo* info, int x, int y, uint8_t* r,
                              uint8_t* g, uint8_t* b);
void gpu_display_pixel_rgb(const GpuDisplayInfo* info, int x, int y, uint8_t* r, uint8_t* g, uint8_t* b);
// Changes whenever the 15-bit pixel to RGB mapping (the screen kind's table) may have.
uint32_t gpu_display_mapping_generation(void);
uint32_t gpu_display_pixel_argb(const GpuDisplayInfo* info, int x, int y);
// The displayed picture scaled to w x h (nearest pixel, alpha 255), or `blank`
// everywhere while the display is off. A renderer that draws away from the
// processor copy of VRAM (OpenGL, its render thread) brings it up to date first.
void gpu_display_sample(uint32_t* out, int w, int h, uint32_t blank);
int gpu_set_screen_kind(int kind);
uint32_t gpu_depth24_stage_scanout(const GpuDisplayInfo* info, uint32_t* out, uint32_t width, uint32_t right_cut);
uint32_t gpu_depth24_rgb_limit(uint32_t x, uint32_t limit);
void gpu_depth24_present_row(const int32_t* xy, uint32_t row, uint32_t* out, uint32_t count);
void gpu_depth24_upload_span_reset(void);
int gpu_depth24_present_hold_tick(void);
void gpu_depth24_on_savestate_loaded(void);

// --- State section (288 bytes) and render-pass checkpoints ---
uint32_t gpu_snapshot_bytes(void);
void gpu_snapshot_write(uint8_t* out);
// 1 after restoring; 0 (GPU untouched) for another size or a damaged section.
int gpu_snapshot_read(const uint8_t* in, uint32_t size);
// 1 after saving; one checkpoint at a time.
int gpu_pass_checkpoint_save(void);
// 0 when no checkpoint is held; a checkpoint restores once.
int gpu_pass_checkpoint_restore(void);
uint64_t gpu_pass_state_hash(void);
uint32_t gpu_cosim_snapshot_bytes(void);
void gpu_cosim_snapshot_write(uint8_t* out);
// One text line of the register and stream fields.
void gpu_cosim_dump(char* buf, uint32_t size);

// --- VRAM dirty rows ---
extern int g_psx_vram_dirty_tracking;
int gpu_vram_dirty_set_tracking(int on);
int gpu_vram_dirty_tracking(void);
void gpu_vram_dirty_mark_row_impl(uint32_t row);  // callers test tracking first
void gpu_vram_dirty_mark_rows(uint32_t first, int count);
void gpu_vram_dirty_mark_rect(int x, int y, int w, int h);
void gpu_vram_dirty_mark_all(void);
void gpu_vram_dirty_clear(void);
int gpu_vram_dirty_any(void);
int gpu_vram_dirty_row_count(void);
const uint64_t* gpu_vram_dirty_mask(void);
// Readers besides the state mirror, which the calls above serve.
enum { GPU_VRAM_READER_DISPLAY_RING = 1, GPU_VRAM_READER_THUMBNAILS = 2 };
// Copies to rows[8] the rows written since this reader's last take and keeps
// marking for it. 1 when that is known; 0 (every row set) on its first take
// and after a power-on or a release.
int gpu_vram_dirty_take(int reader, uint64_t* rows);
// Stops marking for the reader: for a time writes go unmarked (OpenGL).
void gpu_vram_dirty_release(int reader);
// gpu_vram_dirty_take while the active renderer marks what it writes (the
// software one); under another, which writes the processor copy unmarked,
// releases the reader and answers 0 with every row set.
int gpu_vram_dirty_take_active(int reader, uint64_t* rows);
int gpu_vram_dirty_verify_enabled(void);
}
