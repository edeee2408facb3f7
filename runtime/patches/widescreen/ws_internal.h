// State shared by the widescreen files (not an interface for others).
#pragma once
#include <cstdint>

#include "runtime/patches/widescreen.h"

extern "C" {
extern int32_t ws_cfg_num, ws_cfg_den;
// The last overhead-view frame and its run (ws_modes.cpp keeps them).
extern int32_t ws_ovh_frame, ws_ovh_count, ws_ovh_prev, ws_last_ovh_stamp, ws_sust_ovh_stamp;
extern uint32_t ws_anchor_addr;
extern int32_t ws_margin_override;
extern int32_t ws_full_2d, ws_gte_game_mode_cfg, ws_precise_nclip_cfg;
extern int32_t ws_auto_ui_in_place, ws_auto_ui_proportional, ws_auto_ui_squash, ws_clear_reveal;
// Widescreen limited to the local view, and whether that scope is on; the
// guard pixels added to every cull margin (the site lists set them).
extern int32_t ws_local_view_only, ws_local_view_scope, ws_cull_guard_pixels;

extern int32_t ws_local_viewport_cfg, ws_local_viewport_slot, ws_local_viewport_native;
extern uint32_t ws_local_viewport_state_addr;
extern int32_t ws_local_viewport_state_values[16];
extern int32_t ws_local_viewport_state_value_count;

extern int32_t ws_view_manual;
extern uint32_t ws_view_camera_addr, ws_view_min_addr, ws_view_max_addr, ws_view_active_addr;
extern int32_t ws_view_bounds_override, ws_view_bounds_min, ws_view_bounds_max;
extern int32_t ws_view[5];
extern int32_t ws_view_frame;

extern int32_t ws_last_tag_stamp, ws_last_3d_stamp;
}

namespace Kelvane {
// Low 32 bits of the presented-frame counter.
uint32_t ws_frame(void);
// 1 when the gate has no address or no values, or the guest word matches one.
int ws_local_viewport_gate_matches(void);
// The gate words a run gate read, in place of the bus's reads (null: the bus's again).
void ws_run_gate_words(const PsxWsRunGate* gate);
// Manual anchor or a camera address set.
int ws_view_anchor_in_use(void);
// The sampled view when it is from this frame or the one before, else {E, E, 0, 0, 0}.
void ws_current_view(int32_t out[5]);
// Per-side extra of this frame: 0 unless native wide is shown.
int32_t ws_nw_current_offset(void);
void ws_geometry_power_on_reset(void);
void ws_geometry_settings_reset(void);
void ws_bg2d_power_on_reset(void);
void ws_bg2d_settings_reset(void);
}  // namespace Kelvane

struct WsFrameGeo {
    int32_t base, W, H;
};
WsFrameGeo ws_frame_geo(void);

// The per-frame scene state (GTE, world and overhang stamps, scene latch and
// hold, movie-frame cache, backdrop extent) across a render pass; restoring
// gives back what the last save held, once.
extern "C" {
extern int32_t ws_gte_prev_verts;
extern int32_t ws_scene_latch[4];  // last frame, hold frame, seen, held 3D
void ws_scene_checkpoint_save(void);
int ws_scene_checkpoint_restore(void);
}
