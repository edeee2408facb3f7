// The OpenGL renderer's interface to frame generation. Switching, the method
// and the rates come from the emulation thread; the JSON and the counters may
// be read from any thread.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr double k_fg_default_guest_hz = 59.94;

extern "C" {
int gl_renderer_frame_generation(void);
int gl_renderer_frame_generation_method(void);
// Takes the context from the render thread; resets the capture in every case
// and frees the surfaces on turning off.
void gl_renderer_set_frame_generation(int on);
// 1 when the method is reprojection; an unchanged method changes nothing.
int gl_renderer_set_frame_generation_method(int method);
// Records the sources of the next triangle (record 38): keys, view-space
// X, Y, Z per vertex, projection distances, vertex x and y.
void gl_renderer_fg_source(const uint32_t* keys, const int32_t* view, const int32_t* dist, const int32_t* vx,
                           const int32_t* vy);
void gl_renderer_frame_gen_configure(double refresh_hz, double guest_hz);
// kind 1: over budget (not under reprojection); other: stepped down.
void gl_renderer_frame_gen_hold(int kind, double seconds);
void gl_renderer_frame_gen_counts(uint64_t* generated, uint64_t* real);
// A consistent snapshot of the measured generations; returns the cost ns.
uint64_t gl_renderer_frame_gen_costs(uint64_t* generated, uint64_t* measured, uint64_t* cost_ns);
double gl_renderer_frame_gen_real_share(void);
// The members without braces; the length snprintf reports (0 without a buffer).
int gl_renderer_frame_gen_json(char* buf, size_t size);
}

// One measured generation into the snapshot the cost readers take (render thread).
extern "C" void fg_gen_cost_add(uint64_t ns);

// The guest frame boundary (emulation thread): the pacing clock notes it and a
// late boundary is flagged for the next present.
void fg_note_guest_frame(void);
// The render thread gives the context away: a pending plan shows its real
// frame, and the chain is broken until the next present repairs it.
void fg_context_released(void);

// Deletes frame generation's GL objects while their context is current: a
// later context must not take the old names for its own.
void fg_gl_free(void);
// Frame generation back to power-on (not while the render thread runs).
void fg_power_on_reset(void);
