// State the projection step shares between the command arithmetic, the
// precision tracking and the projection enhancements. GTE files only.
#pragma once
#include <cstdint>

#include "runtime/core/cpu/gte.h"
#include "runtime/core/cpu/gte_precision.h"

namespace Kelvane::GTE {

// Precision timeline.
extern uint32_t g_geom_generation;
extern int32_t g_speculative_depth;
extern bool g_gte_replay_sandbox;
extern int g_geom_enabled;

// Projection settings the RTPS step reads on every vertex.
extern int32_t g_ws_xnum, g_ws_xden;
extern int32_t g_h_scale_num, g_h_scale_den;
extern int32_t g_ws_dome_on, g_ws_dome_num, g_ws_dome_den;
extern int32_t g_ws_dome_call_sites_n;
extern bool g_render_rotate;
extern GteRenderPose g_render_pose;
extern int32_t g_render_view[3];
extern int32_t g_dome_probe_on;
// Mirror of the post-effect publishing bit for the emulation thread.
extern bool g_postfx_on;

// NCLIP's precise answers: the last triangle's and the one before it (whose
// validity the timeline clears), the counters and the function and site
// tables. Back to power-on with = {}.
constexpr int k_nclip_stat_slots = 256;
struct GteNclipTriangle {
    int32_t native = 0, precise_sign = 0;
    bool precise_valid = false, horizontal_saturated = false;
    uint32_t generation = 0;
};
struct GteNclipState {
    int32_t exact_enabled = 1;
    GteNclipTriangle last, previous;
    bool last_zero_safe = false;  // the last one's native 0 may take its precise sign
    uint64_t precise_hits = 0, fallbacks = 0, disagreements = 0;
    NclipStatSlot func[k_nclip_stat_slots] = {}, site[k_nclip_stat_slots] = {};
    uint32_t func_dropped = 0, site_dropped = 0;
};
extern GteNclipState g_gte_nclip;
// Forgets the last NCLIP's zero-area verdict (any register write or command).
inline void gte_nclip_state_clear(void) { g_gte_nclip.last_zero_safe = false; }

// A timeline invalidation once no speculation holds it back: forgets the precise
// NCLIP state and moves the geometry generation on.
void timeline_advance(void);

// Effective H: field-of-view scaled, limited to 1..0xFFFF.
uint32_t gte_h_scaled(uint32_t h);

// Horizontal factor on P = IR1 * quotient for one vertex. Writes the factor it
// applied (1/1 when none) and whether it was the widescreen (1) or dome (2) one.
int64_t horizontal_factor(int64_t p, uint32_t sz3, uint32_t site, int32_t* num, int32_t* den, int* kind);
// Sky-dome probe and post-effect publication, outside the sandbox.
void dome_probe_note(uint32_t site, uint32_t sz3);
void postfx_publish(uint32_t h, int32_t ofx, int32_t ofy);
// Geometry-cache write of one projected vertex.
void geom_cache_write(uint32_t sxy2, int32_t x16, int32_t y16);

// A precise NCLIP area (units of 2^-32 pixel²) rounded to whole pixels, at
// least 1 in magnitude, with its sign.
int64_t nclip_precise_value(int64_t area);
// How a triangle's precise vertices relate to its native ones.
struct NclipVerdict {
    bool agree;      // every vertex matches (saturated ones by direction)
    bool inside;     // no vertex on the screen edge or too near the eye
    bool saturated;  // some agreeing vertex was horizontally saturated
};
NclipVerdict nclip_classify(const int32_t* px16, const int32_t* py16, const int32_t* sx, const int32_t* sy,
                            const uint32_t* sz, uint32_t heff);

// NCLIP enhancement steps after the native value e. Returns the final MAC0.
int64_t nclip_enhance(const GTEState* s, int64_t e);

// True while no projection setting can change the RTPS arithmetic; every
// setter refreshes it.
extern bool g_projection_plain;
void projection_plain_refresh(void);

}  // namespace Kelvane::GTE
