// The recording backend of the render thread and its emulation-side mirrors.
#pragma once
#include <cstdint>

// The emulation thread's copy of the render thread's state, written on the
// emulation thread only.
struct RtMirror {
    int scale = 1;                    // the render thread's scale as last sent
    int wide_w = 0, wide_off = 0;     // wide width and offset
    int base[4] = {-1, -1, -1, -1};   // wide base slots (-1 free)
    int cur = 0;                      // drawing into a wide surface
    int area[4] = {0, 0, 1023, 511};  // draw area x1, y1, x2, y2
    // The composite mode last sent (-1: nothing sent since the start): flat
    // backdrop, local-viewport width, full composite.
    int sent_flat_backdrop = -1, sent_viewport_w = -1, sent_full_composite = -1;
    int vram_upload_open = 0;  // a VRAM upload of the GPU core is open (HD texture tracking)
};
extern RtMirror g_rt_mirror;

// The overlay images of the present being executed; while active the
// presentation takes them from here instead of the live display.
struct RthOverlaySet {
    int active;
    int osd_present;
    const uint32_t* image[4];  // message, volume, rewind strip, menu overlay
    int w[4], h[4];
    float slide;
};
// Render-thread side, written by the executor only (gl_rth_exec.cpp, its
// recorded presents in gl_rth_present.cpp).
struct RtExecState {
    // Classification of the record being executed (its tag): classified,
    // tagged, backdrop class 0..3.
    int prim = 0, tagged = 0, backdrop = 0;
    // The composite mode the render thread draws with.
    int flat_backdrop = 0, viewport_w = 0, full_composite = 0;
    RthOverlaySet overlays = {};  // of the recorded present being executed
};
extern RtExecState g_rt_exec;
// Overlay flag bits of a recorded present, in payload order.
enum : int { RTH_OV_MESSAGE = 1, RTH_OV_VOLUME = 2, RTH_OV_REWIND = 4, RTH_OV_MENU = 8 };
constexpr uint32_t k_rth_present_header = 80;
constexpr int k_rth_present_args = 8;

// 1 when the caller records: the render thread runs, the caller is not it and
// the context is not held. A 24-bit display (or native-wide surfaces) takes
// the context instead and answers 0: run directly.
int rth_record_mode(void);
// The primitive tag of a drawing record: 0 unclassified; else bit 0 set, bit 1
// tagged, bits 2-3 the backdrop class (phase mode).
uint16_t rth_prim_tag(void);
// An HD texture note run at once: 1 track an upload, 2 begin an upload,
// 3 begin a copy (e, f the source), 4 end a copy, else invalidate.
void rth_hd_texture_note(int kind, int a, int b, int c, int d, int e, int f);
// Runs one recorded operation through table `b` (the OpenGL table on the
// render thread; any table in tests).
struct GpuBackend;
struct RtRecordHeader;
void rth_apply(const GpuBackend& b, const RtRecordHeader* h, const uint8_t* payload);
// The mirrors from the renderer's state (at start and every give-back).
void gl_rtb_refresh_mirrors(void);
// Records a present (RT_OP_PRESENT_VRAM or RT_OP_PRESENT_WIDE, `count`
// arguments) with the overlay images; 0 when the ring cannot hold it.
int rth_record_present(uint16_t opcode, int count, const int32_t* args);
// Unpacks a recorded present and presents it; the presentation's answer.
int rth_present_payload(uint16_t opcode, const void* payload);
// Makes a recorded present's overlay images current (they live in the payload).
void rth_overlays_from_payload(const void* payload);

// The widescreen answers for the thread that draws: on the render thread the
// copies that came with the records, elsewhere the widescreen layer's.
int rth_ws_flat_backdrop(void);
int rth_ws_viewport_width(void);
int rth_ws_full_composite(void);
// The on-screen display asks for a present: the recorded flag on the render
// thread while a recorded present runs, else the display's own answer.
bool rth_osd_needs_present(void);

// Frame-cost measurement on the render thread. The frame-generation tick
// pauses an open measurement around its work; a hand-over taints it.
void rth_measure_pause(void);
// The drop rule dropped the previous present.
bool rth_prev_present_dropped(void);
void rth_measure_resume(void);
void rth_measure_taint(void);
// Measurement and classification back to power-on (the render thread is not running).
void rth_exec_power_on_reset(void);
// The timer queries went with their context.
void rth_exec_forget_context(void);
// Test seams: the frames-ahead count the stale-present drop reads (null: the
// ring's); whether the GPU timer has been decided (-1), found missing (0) or
// is in use (1).
void rth_frames_ahead_for_test(int64_t (*ahead)(void));
int rth_gpu_timer_state(void);
// Test seams of recorded presents: where the images come from (image 0..3 in
// flag order; null: the live display) and what presents them (null: the GL
// present paths).
void rth_overlay_source_for_test(bool (*source)(int image, const uint32_t** px, int* w, int* h));
void rth_present_sink_for_test(int (*sink)(uint16_t opcode, const int* args, int count));
