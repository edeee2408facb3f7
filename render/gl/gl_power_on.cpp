// The OpenGL renderer's resets, registered with the runtime's power-on list.
#include "render/gl/gl_power_on.h"

#include "render/effects/framegen/fg_control.h"
#include "render/effects/trackers/projection.h"
#include "render/effects/xr/openxr_bridge.h"
#include "render/gl/draw/gl_depth.h"
#include "render/gl/draw/gl_hd_cache.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/draw/gl_surfaces.h"
#include "render/gl/draw/gl_wide.h"
#include "render/gl/gl_diag.h"
#include "render/gl/pass/gl_pass.h"
#include "render/gl/pass/render_stereo.h"
#include "render/gl/present/gl_hold.h"
#include "render/gl/present/gl_interp.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/present/gl_swap.h"
#include "render/gl/present/present_compose.h"
#include "render/gl/present/present_sw.h"
#include "render/gl/scale/gl_dynres.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "render/gl/xr/openxr_bridge.h"
#include "render/hd_textures/hd_textures.h"
#include "runtime/gpu/pass/render_pass.h"
#include "runtime/machine/power_on.h"

// Walks a table of name and function pairs, hands each pair to the machine group, then adds a
// single entry to the host-session group. The resets are passed on as pointers and none of them
// runs here, so this function itself touches no GL state. A second call would hand over every
// entry again.
void gl_power_on_register(void) {
    // Row order is registration order, so moving a row changes where its reset stands among the
    // others. A reset that works on another subsystem's state, as the wide one does with its
    // queued draws and surfaces, has to keep its place relative to that subsystem's row.
    static const PowerOnEntry k_resets[] = {
        {"GL primitives", gl_prims_power_on_reset},
        {"GL depth", gl_depth_power_on_reset},
        {"present compose", present_compose_power_on_reset},
        {"software present", present_sw_power_on_reset},
        {"GL diagnostics", gl_diag_power_on_reset},
        {"HD texture cache", gl_hd_power_on_reset},
        {"GL surfaces", gl_surfaces_power_on_reset},
        {"GL present frame", gl_present_frame_power_on_reset},
        {"GL swap", gl_swap_power_on_reset},
        {"GL hold", gl_hold_power_on_reset},
        {"GL temporal blending", gl_interp_power_on_reset},
        {"render passes", render_pass_power_on_reset},
        {"stereo pairs", render_stereo_power_on_reset},
        {"XR entry points", openxr_mod_power_on_reset},
        {"XR bridge", psx_openxr_power_on_reset},
        {"projection histories", psx_projection_reset_session},
        {"GL render passes", gl_pass_power_on_reset},
        {"render-thread executor", rth_exec_power_on_reset},
        {"frame generation", fg_power_on_reset},
        // Last: with a live context it flushes the queued wide draws before freeing the surfaces.
        {"GL wide", gl_wide_power_on_reset},
        {"GL dynamic resolution", gl_dynres_power_on_reset},
    };
    // Only the two members are passed, and the names are string literals, so the pointers stay
    // valid for the whole run even if a list keeps them as they are.
    for (const PowerOnEntry& e : k_resets) power_on_register(POWER_ON_MACHINE, e.name, e.fn);
    // The texture pack is the user's choice: a reboot keeps it.
    power_on_register(POWER_ON_HOST_SESSION, "HD texture session", gpu_hd_textures_power_on_reset);
}
