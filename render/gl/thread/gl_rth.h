// The OpenGL side of the render and present threads: start-up, the take guard
// and its VRAM copies, the guest frame boundary, the present thread's shared
// context and slot framebuffers, and their JSON.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "render/gl/gl_entry.h"
#include "render/gl/thread/rt_ring.h"
#include "runtime/gpu/core/gpu_backend.h"

constexpr uint32_t k_rth_vram_bytes = 1024 * 512 * 2;

// The render thread runs; while set, the backend table in use is the
// recording table.
extern std::atomic<bool> g_rth_on;
// Public: the renderer's processor VRAM before the start; private: the render
// thread's copy, bound while it owns the context.
extern uint16_t* g_rth_vram_pub;
extern uint16_t* g_rth_vram_priv;
// Presents recorded, presents the executor dropped as stale.
extern std::atomic<uint64_t> g_rth_presents, g_rth_presents_stale;
// Frame-cost outputs of the executor: frames, cost, CPU, GPU ns, GPU-timed
// frames, dropped frames; and whether they are measured.
extern std::atomic<uint64_t> g_rthf_out[6];
extern std::atomic<int> g_rthf_want;

// Present thread, OpenGL side.
extern int g_pt_want, g_pt_slots;
extern std::atomic<bool> g_pt_on;
// Bumped whenever the swap interval changes; the present thread applies it.
extern std::atomic<int> g_pt_interval_gen;

// The make-current callback handed to the ring.
void gl_rth_ctx(void* user, int on);
// Starts the present thread beside a starting render thread (printing why
// when it cannot); swaps stay where they are on failure.
void pt_gl_start(void);
// Stops the present thread and frees its slots; no effect unless it runs.
void pt_end(void);
// The current slot's framebuffer, made or remade at the window's size; 0
// when the present thread is off.
GLuint pt_target_fbo(void);
// The swap with the present thread on: fence, hand-over, wait on the slot's
// done fence, slot framebuffers unbound.
void pt_gl_swap(void);
// The renderer's bind-framebuffer entry point: framebuffer 0 is the present
// thread's current slot while it runs.
void APIENTRY gl_bind_fb_redirect(GLenum target, GLuint fb);
// The swap interval changed: the present thread applies it before its next present.
void gl_pt_note_swap_interval(int interval);

extern "C" {
int gl_renderer_render_thread_start(int frames_in_flight);
int gl_renderer_render_thread_active(void);
void gl_renderer_render_thread_frame_boundary(void);
// The take guard for other subsystems.
void gl_renderer_render_thread_sync(const char* reason);
void gl_renderer_render_thread_measure(int on);
// frames, cost ns, CPU ns, GPU ns, GPU-timed frames, dropped frames.
void gl_renderer_render_thread_costs(uint64_t* out);
// The fragment without braces; the length snprintf reports.
int gl_renderer_render_thread_json(char* buf, size_t size);
void gl_renderer_set_present_thread(int want, int slots);
int gl_renderer_present_thread_active(void);

// The executor the ring calls on the render thread.
void gl_rth_exec(void* user, const RtRecordHeader* header, const uint8_t* payload);
// The recording backend table (used while the render thread runs).
const GpuBackend* gl_rt_backend_table(void);
// The OpenGL table itself, whatever thread runs.
const GpuBackend* gl_direct_backend(void);

// Test seams: the executor passed to the ring (null: gl_rth_exec); the
// present thread's slot count and done fences without a window.
void gl_renderer_render_thread_exec_for_test(void (*exec)(void*, const RtRecordHeader*, const uint8_t*));
int gl_renderer_present_thread_slots(void);
// The slot framebuffer's size and generation.
void gl_renderer_present_slot_info_for_test(int slot, int* w, int* h, int* gen);
// The window size the slots follow (w < 0: the real one).
void gl_renderer_present_window_size_for_test(int w, int h);
}
