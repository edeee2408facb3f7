// Presentation rules for special situations: netplay holds, the local
// split-screen half, the 24-bit movie divider, and the blanking of the first
// staged frames when the display switches to 24-bit for a movie. The netplay
// rules act only while a netplay session runs.
#pragma once
#include <cstdint>

#include "runtime/gpu/core/gpu.h"

extern int g_netplay_local_viewport;
extern int g_netplay_local_viewport_projection;
extern uint32_t g_video_depth24_trailing_margin;  // default 8
// Netplay scale locks: force composition at scale 1 (set only by a session).
extern int s_netplay_sw_gpu_locked, s_netplay_gl_present, s_netplay_sim_native_scale;

// 24-bit cut-over state.
struct Depth24Cutover {
    int blank;     // staged frames still to blank
    int saw_gap;   // no movie decoding was seen for a whole window
    int prev_mdec; // previous tick's recent-decode answer
};
extern Depth24Cutover g_d24_cutover;

struct NetplayViewRect {
    int x, y, w, h;
};

extern "C" {
void netplay_hold_last_present_tick(void);
bool netplay_replay_catchup_should_live_present(uint32_t frontier_remaining);
void netplay_note_present(void);
bool netplay_game_local_view(const GpuDisplayInfo* info, int* x, int* y, int* w, int* h);
int netplay_local_viewport_slot(void);
bool crop_present_to_netplay_local_viewport(uint32_t* pixels, int* width, int height);
// OpenGL presents a netplay frame rasterised by the software renderer.
int netplay_gl_dual_quality(void);
// The netplay 24-bit movie divider: true when this frame ends without presenting.
bool netplay_fmv_present_divider_skips(int is_24bit);
// Rollback holds while a re-simulation runs: true when the frame ends here.
bool netplay_rollback_hold_ends_frame(void);

void depth24_cutover_tick(int is_24bit);
// Stages the 24-bit display (frame height x width pixels); blanks while armed.
// Answers the staged rows (0 when nothing was staged).
uint32_t depth24_stage_scanout(const GpuDisplayInfo* info, uint32_t* pixels, uint32_t width);

void present_netplay_power_on_reset(void);
}
