// The finishing step of every GL present: on-screen overlays, screenshots,
// the real-frame copy for frame generation and the swap; the present probe
// ring and the swap-gap histogram.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "render/gl/gl_diag.h"
#include "render/gl/gl_entry.h"

constexpr uint32_t k_pres_ring_entries = k_gl_pres_ring_entries;
constexpr int k_swap_gap_buckets = 64;
constexpr int k_shot_burst_max = 240;

extern GlPresentEvent g_pres_ring[k_pres_ring_entries];
extern uint64_t g_pres_seq;
extern std::atomic<uint64_t> g_swap_gap_ms[k_swap_gap_buckets];
extern uint64_t g_swaps_total;
extern uint64_t g_rthf_swap_ns;
extern int g_native_surface_enabled, g_native_surface_pending;
extern int g_native_surface_rect[4];
extern uint64_t g_perf_present_enters;

void gl_swap_with_osd(void);
void gl_swap_now(void);
int gl_window_swap(void);
double host_now_ns_rthf(void);
void gl_draw_osd_image(const uint32_t* bgra, int w, int h, int dst_w, int dst_h, int x, int y, int win_w, int win_h);
void pres_record(int path, int sx, int sy, int sw, int sh, int vx, int vy, int vw, int vh);
void gl_perf_present_enter(void);
// The gap histogram: notes a swap at counter `now` (ticks of `freq` per
// second) when timing is on; returns the bucket, 0 when not measuring.
int gl_swap_timing_note(uint64_t now, uint64_t freq);
// The burst length a PSX_PRESENT_SHOT_BURST value asks for: 0..240, 0 none.
int present_shot_burst_length(const char* text);
// The burst length in force (PSX_PRESENT_SHOT_BURST): a shot then writes that
// many pictures named after its path; 0 for single shots.
int gl_present_shot_burst(void);
void gl_swap_forget(void);
// A screenshot waits for a present (queued, or a burst under way): an
// unchanged picture must be presented again, or the shot never comes.
bool gl_swap_shot_waiting(void);

extern "C" {
int gl_renderer_swap_timing_json(char* buf, int size);
int gl_renderer_present_thread_json(char* buf, int size);
// Probe ring, histogram, counters, burst and overlay state back to power-on.
void gl_swap_power_on_reset(void);
}
