// Handing the presented picture to an XR runtime and mirroring its eye
// images on the desktop: the mirror-mode switch, the colour-converting eye
// draw and the copy callback the bridge calls with a native-surface frame.
#pragma once
#include <cstdint>

#include "render/gl/gl_entry.h"

// Desktop mirror modes.
enum : int { XR_MIRROR_OFF = 0, XR_MIRROR_LEFT = 1, XR_MIRROR_BOTH = 2, XR_MIRROR_RIGHT = 3 };

extern "C" {
// PSX_VR_DESKTOP_MIRROR, read once: unset or empty left eye, a leading "0"
// off, "sbs"/"both"/"2" side by side, "right"/"3"/"r" right eye, else left.
int xr_mirror_mode(void);
// 1 when the mode is not off and the bridge reports a running session.
int xr_mirror_active(void);
// Draws tex over a w x h viewport of the current draw framebuffer, gamma
// applied and, with linear set, sRGB turned into linear light; flip 0 puts
// the top of a bottom-up image at the top. Leaves every state it touched as
// it found it. 0 when its program cannot be built or there is no vertex array.
int openxr_color_draw(GLuint tex, int w, int h, int flip, float gamma, int linear);
// Fills target_tex (w x h) from the last presented picture; 1 when no GL error occurred.
int openxr_copy_native(void* context, GLuint target_tex, int w, int h);
}
// The program and the staging texture went with the context.
void gl_xr_forget(void);
// The overlay surfaces' program, buffers and textures, the same way.
void gl_xr_surface_forget(void);
