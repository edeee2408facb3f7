// The OpenGL presenters are not built: with no GL context none of them is ever
// live, and each answers "nothing presented".
#include <cstdint>

extern "C" void gl_renderer_present_blank(void) {}
extern "C" void gl_renderer_set_interpolation_suspended(int) {}
extern "C" int gl_renderer_present_vram(int, int, int, int, int, int) { return 0; }
extern "C" int gl_renderer_present_wide_fbo(int, int, int, int) { return 0; }
extern "C" void gl_renderer_sync_cpu(void) {}
extern "C" int gl_renderer_present(const uint32_t*, int, int, int, int, int) { return 0; }
extern "C" int gl_renderer_present_hold_last(void) { return 0; }

// The GL present ring, probe counters, time ledger and window tiles until the
// presentation keeps them: nothing recorded, no tiles.
#include "render/gl/gl_diag.h"

extern "C" uint64_t pres_ring_total(void) { return 0; }
extern "C" const GlPresentEvent* pres_ring_slot(uint64_t) { return nullptr; }
extern "C" uint64_t gl_renderer_perf_ticks(void) { return 0; }
uint64_t s_probe_skip = 0;
uint64_t s_probe_swap = 0;
int s_force_present_remaining = 0;
GlHostLedger s_dyn_ledger = {};
GlHiwTile s_hiw_t[4] = {};
int s_hiw_n = 0;
int s_hiw_grows = 0;
int s_hiw_last_x0 = 0, s_hiw_last_x1 = 0;
