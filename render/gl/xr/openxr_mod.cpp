// The mod-facing entry points of the OpenXR bridge. Nothing that changes XR
// state happens while a render transaction holds the GL backend; the eye
// images come from the published stereo pair.
#include <cmath>
#include <cstring>

#include "render/gl/gl_state.h"
#include "render/gl/pass/gl_pass.h"
#include "render/gl/pass/render_stereo.h"
#include "render/gl/present/gl_swap.h"
#include "render/gl/xr/openxr_bridge.h"
#include "runtime/gpu/pass/render_pass.h"

namespace {

// Checks a mod's XR requests and forwards them to the bridge. Each entry point calls
// gl_rth_acquire first, and those that must not run inside a render pass return 0 while
// g_pass_active is set. A frame runs from psx_mod_openxr_begin to psx_mod_openxr_end, which share
// the pair number noted at the start. The native surface and mod-driven frames exclude each other:
// begin refuses while the surface is on, and the surface cannot be changed while a frame is open.
double s_native_surface_distance = 0.0, s_native_surface_width = 0.0, s_native_surface_units = 0.0;
uint64_t s_xr_begin_pair = 0;

bool frame_open(void) {
    OpenXrStats st;
    psx_openxr_stats(&st);
    return st.frame_open != 0;
}

bool bridge_built(void) {
    OpenXrStats st;
    psx_openxr_stats(&st);
    return st.compiled != 0;
}

}  // namespace

extern "C" int psx_mod_openxr_enable(int on) {
    gl_rth_acquire("openxr_enable");
    if (g_pass_active) return 0;
    OpenXrStats st;
    psx_openxr_stats(&st);
    // The bridge is not switched on or off between begin and end; the frame has to be ended first.
    if (st.frame_open) return 0;
    return psx_openxr_enable(on ? 1 : 0);
}

extern "C" uint64_t psx_mod_openxr_recenter(void) {
    gl_rth_acquire("openxr_recenter");
    return psx_openxr_recenter();
}

extern "C" int psx_mod_openxr_quad(void) {
    gl_rth_acquire("openxr_quad");
    if (g_pass_active) return 0;
    return psx_openxr_quad();
}

extern "C" int psx_mod_openxr_surface(const OpenXrSurface* surface) {
    gl_rth_acquire("openxr_surface");
    if (g_pass_active) return 0;
    return psx_openxr_surface(surface);
}

extern "C" int psx_mod_openxr_native_surface(double distance_m, double width_m, double units) {
    gl_rth_acquire("openxr_native_surface");
    if (g_pass_active || frame_open() || !bridge_built()) return 0;
    if (!std::isfinite(distance_m) || !std::isfinite(width_m) || !std::isfinite(units)) return 0;
    // A distance of exactly 0 turns the surface off and skips the ranges, so width and units may
    // then be any finite value. Otherwise 2.0, 1.5 and 320 pass, while a distance of 0.2 is
    // refused before any setting changes.
    if (distance_m != 0.0 &&
        !(distance_m >= 0.25 && distance_m <= 20.0 && width_m > 0.0 && width_m <= 10.0 && units >= 1.0 &&
          units <= 65536.0))
        return 0;
    s_native_surface_distance = distance_m;
    s_native_surface_width = width_m;
    s_native_surface_units = units;
    g_native_surface_enabled = distance_m != 0.0 ? 1 : 0;
    g_native_surface_pending = 0;
    return 1;
}

extern "C" int psx_mod_openxr_begin(int width, int height, int64_t time) {
    gl_rth_acquire("openxr_begin");
    if (g_native_surface_enabled || g_pass_active || gl_renderer_stereo_unavailable() != 0) return 0;
    if (width < 1 || width > 1024 || height < 1 || height > 512) return 0;
    // Noted so that psx_mod_openxr_end can tell whether a new pair was published during the frame.
    s_xr_begin_pair = gl_stereo_published_pair(nullptr);
    return psx_openxr_begin(width, height, time);
}

extern "C" int64_t psx_mod_openxr_view(void) {
    gl_rth_acquire("openxr_view");
    return psx_openxr_view();
}

extern "C" int psx_mod_openxr_input(OpenXrInputSnapshot* out) {
    gl_rth_acquire("openxr_input");
    if (g_pass_active) return 0;
    return psx_openxr_input(out);
}

extern "C" int psx_mod_openxr_hands(OpenXrHands* inout) {
    gl_rth_acquire("openxr_hands");
    return psx_openxr_hands(inout);
}

extern "C" int psx_mod_openxr_end(int submit) {
    gl_rth_acquire("openxr_end");
    uint64_t cycle = 0;
    const uint64_t pair = gl_stereo_published_pair(&cycle);
    // Metadata is passed on only for a pair published since begin: with 7 at begin, 7 at the end
    // sends nothing and 8 does. The frame is ended in either case.
    if (submit && pair != 0 && !g_pass_active && pair != s_xr_begin_pair) psx_openxr_pair_metadata(pair, cycle);
    return psx_openxr_end(submit, openxr_copy_eye);
}

extern "C" void openxr_mod_power_on_reset(void) {
    s_native_surface_distance = s_native_surface_width = s_native_surface_units = 0.0;
    s_xr_begin_pair = 0;
}
