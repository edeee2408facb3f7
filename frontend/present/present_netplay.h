// Presentation rules for special situations: netplay holds, the local
// split-screen half, the 24-bit movie divider, and the blanking of the first
// staged frames when the display switches to 24-bit for a movie. The netplay
// rules act only while a netplay session runs.
#pragma once
#include <cstdint>

#include "render/gl/gl_host.h"
#include "runtime/gpu/core/gpu.h"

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
// The netplay 24-bit movie divider: true when this frame ends without presenting.
bool netplay_fmv_present_divider_skips(int is_24bit);
// Rollback holds while a re-simulation runs: true when the frame ends here.
bool netplay_rollback_hold_ends_frame(void);

// Copies the present gaps noted since the last call (at most `max`, in ms)
// and forgets them; returns how many were copied.
int netplay_take_present_gaps(uint32_t* out, int max);
void present_netplay_power_on_reset(void);
}
