// The present path's session reset, what a save-state, rewind or rollback load
// tells the presentation, and the debug server's read-out of the
// load-transition ring. Emulation thread only.
#include <cstdio>
#include <cstdlib>

#include "frontend/frontend_services.h"
#include "frontend/host/host_audio.h"
#include "frontend/host/local_mouse.h"
#include "frontend/present/present_fastforward.h"
#include "frontend/present/present_netplay.h"
#include "frontend/present/present_probe.h"
#include "frontend/present/present_telemetry.h"
#include "frontend/present/present_vblank.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/present/present_compose.h"
#include "render/gl/present/present_sw.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/devices/mdec/mdec.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/host/env.h"

namespace {

// PSX_POST_LOAD_PROBE: "1" first arms the present probe at each load.
const EnvFlag s_post_load_probe{"PSX_POST_LOAD_PROBE", ENV_FIRST_1, 0};

bool display_is_24bit() {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    return info.is_24bit != 0;
}

void restage_and_invalidate() {
    gl_renderer_restage_vram_after_savestate();
    vk_renderer_restage_vram_after_savestate();
    gl_renderer_invalidate_present();
}

void arm_post_load_probe() {
    if (!s_post_load_probe.get()) return;
    post_load_probe_arm(300);
    std::fprintf(stderr,
                 "savestate: post_load_probe armed (300 vblanks; PSX_POST_LOAD_PROBE=1; live_pc/ci/adv diag on)\n");
}

}  // namespace

extern "C" void present_session_reset(void) {
    g_disabled_frame_presented = 0;
    g_force_present_after_load = 0;
    g_sw_hold_valid = 0;
    g_present_vblank.pacer = FramePacer{};
    g_present_fastforward.skip = 0;
    g_d24_cutover = Depth24Cutover{};
    sdl_audio_fadein_left = 0;
    smooth_60_reset();
    gpu_vblank_clear_deferred_present();
}

extern "C" void psx_frontend_on_savestate_loaded(void) {
    psx_projection_reset_session();
    psx_local_mouse_reset();
    mod_runtime_on_savestate_loaded();
    // Taken as the present path takes the 1.0 hold after a window resize.
    dynres_request_hold(2.0, "savestate load");

    g_disabled_frame_presented = 0;
    g_force_present_after_load = 1;
    smooth_60_reset();
    g_present_vblank.pacer = FramePacer{};
    fps_telemetry_restamp();
    g_audio_cycle_resync = 1;
    gpu_depth24_on_savestate_loaded();
    const bool is_24bit = display_is_24bit();
    g_d24_cutover.blank = 0;
    g_d24_cutover.saw_gap = 0;
    g_d24_cutover.prev_mdec = is_24bit ? 1 : 0;

    restage_and_invalidate();
    arm_post_load_probe();
}

extern "C" void psx_frontend_on_rb_snap_loaded(void) {
    g_audio_cycle_resync = 1;
    g_d24_cutover.blank = 0;
    const bool is_24bit = display_is_24bit();
    const bool mdec = mdec_recently_active(8) != 0;
    // A rollback in plain gameplay leaves the movie trackers alone.
    if (is_24bit || mdec || cdrom_fmv_stream_pending() || cdrom_xa_stream_active()) {
        g_d24_cutover.saw_gap = 0;
        g_d24_cutover.prev_mdec = is_24bit || mdec ? 1 : 0;
        g_disabled_frame_presented = 0;
        g_force_present_after_load = 1;
    }
    restage_and_invalidate();
}

extern "C" int load_transition_get(uint64_t seq, LoadTransition* out) {
    const uint64_t total = load_transition_total();
    if (seq >= total || total - seq > LOAD_TRANSITION_RING) return 0;
    // The ring is copied oldest first; the sequence picks its row.
    static LoadTransition rows[LOAD_TRANSITION_RING];
    const uint32_t n = load_transitions_get(rows, LOAD_TRANSITION_RING);
    const uint64_t first = total - n;
    if (out) *out = rows[seq - first];
    return 1;
}
