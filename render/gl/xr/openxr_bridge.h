// The mod-facing XR entry points and the eye copy of the published stereo
// pair, over the XR bridge (render/effects/xr/openxr_bridge.h).
#pragma once
#include <cstdint>

#include "render/effects/xr/openxr_bridge.h"

// The names the renderer, the debug server and the front end use.
using OpenXrStats = PSXOpenXRStats;
using OpenXrInputSnapshot = PSXOpenXRInput;
using OpenXrHands = PSXOpenXRHands;
using OpenXrSurface = PSXOpenXRSurface;

extern "C" {
// The mod entry points: nothing that changes XR state while a render
// transaction holds the GL backend.
// Refused (0) while a render pass runs or the bridge has a frame open.
int psx_mod_openxr_enable(int on);
uint64_t psx_mod_openxr_recenter(void);
int psx_mod_openxr_quad(void);
int psx_mod_openxr_surface(const OpenXrSurface* surface);
int psx_mod_openxr_native_surface(double distance_m, double width_m, double units);
int psx_mod_openxr_begin(int width, int height, int64_t time);
int64_t psx_mod_openxr_view(void);
int psx_mod_openxr_input(OpenXrInputSnapshot* out);
int psx_mod_openxr_hands(OpenXrHands* inout);
int psx_mod_openxr_end(int submit);
// One eye of the published stereo pair, with the held overlay surfaces drawn
// over it, into the swapchain texture.
int openxr_copy_eye(int eye, uint32_t texture, int width, int height);
// Where a surface corner lands for an eye: the six clip-space vertices (x, y,
// z, w, u, v) of the quad; 0 when the surface is not drawn for this eye.
int openxr_surface_quad(const OpenXrSurface* surface, const OpenXrEyeView* eye, const float between_eyes_m[3],
                        float out[6][6]);
// Back to no native surface and no frame pair.
void openxr_mod_power_on_reset(void);
}
