// The frame-generation tick on the render thread: at each due time one
// in-between frame is drawn and shown; when the plan runs out, is late or the
// way is not clear, the held real frame is shown instead. Never lost.
#pragma once
#include <cstdint>

#include "render/gl/gl_entry.h"

// Presents the held real frame (when one was kept) and ends the plan.
void fg_present_real(void);
// The ring's tick callback: the next deadline in ns, 0 when nothing is due.
uint64_t fg_tick(void* user, uint64_t now_ns);

// Frame-generation copies of the high-resolution (and widescreen) surface at
// the current scale; 0 when one cannot be made.
int fg_surfaces_ensure(int wide);
void fg_surface_warm(GLuint fbo);
void fg_blit2(GLuint src_fbo, GLuint dst_fbo, int sx, int sy, int dx, int dy, int w, int h);
// Edge strips of an in-between frame drawn in S's place (rows sr0..sr1): for
// each view of the fit, the strips its placement margins leave uncovered are
// copied from the last real frame (real_src, rows from pr0) into dst.
struct FgFrameSlot;
void fg_edge_strips(const FgFrameSlot* S, int wide, GLuint real_src, GLuint dst, int sr0, int sr1, int pr0);

// PSX_FG_MAX_UNPLACED: the largest unplaced share of a reprojected frame.
double fg_max_unplaced(void);

// Planning at a present record (records 31 and 32 while generation is on):
// 1 when a plan began and the record ends.
struct RtRecordHeader;
int fg_plan_present(const RtRecordHeader* h, const uint8_t* payload);

// Tick state back to power-on (the GL objects are the context's).
void fg_tick_power_on_reset(void);
