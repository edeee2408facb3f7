// The recording backend of the render thread and its emulation-side mirrors.
#pragma once
#include <cstdint>

// Set while a VRAM upload of the GPU core is open (HD texture tracking).
extern int g_rth_a0_open;
// Mirrors of the render thread's state, written on the emulation thread only:
// internal scale, wide width and offset, wide base slots (-1 free), drawing
// into a wide surface, draw area x1, y1, x2, y2.
extern int s_rthm_scale;
extern int s_rthm_wide_w, s_rthm_wide_off;
extern int s_rthm_base[4];
extern int s_rthm_cur;
extern int s_rthm_area[4];

// 1 when the caller records: the render thread runs, the caller is not it and
// the context is not held. A 24-bit display (or native-wide surfaces) takes
// the context instead and answers 0: run directly.
int rth_record_mode(void);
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
