// Site records shared by the site, cull and backdrop files (not an interface
// for others).
#pragma once
#include <cstdint>

#include "runtime/patches/widescreen/ws_sites.h"

namespace Kelvane {

constexpr int k_ws_list_cap = 256;

struct WsMaskedRejectSite {
    uint32_t addr, word, mask;
};
struct WsWordSite {
    uint32_t addr, word;
};
struct WsKeepSite {
    uint32_t addr, word;
    int32_t result;
};
struct WsScaleSite {
    uint32_t addr, word;
    int32_t operand_rt, half;
};
struct WsSxySite {
    uint32_t folds;
    uint32_t fold_addr[4], fold_word[4], vertex_reg[4];
    uint32_t consumer_addr, consumer_word;
};
struct WsAspectConeSite {
    uint32_t addr, word;
    int32_t cosine;
    uint32_t object_reg, x_reg, z_reg, y_reg;
    uint8_t queue_guard;
    uint64_t counters[8];
};
struct WsConeLatch {
    uint32_t site, object, frame;
    uint8_t latched;
};

extern WsMaskedRejectSite ws_masked_reject_sites[k_ws_list_cap];
extern int32_t ws_masked_reject_n;
extern WsWordSite ws_packed_x_sites[k_ws_list_cap];
extern int32_t ws_packed_x_n;
extern WsKeepSite ws_cull_keep_sites[k_ws_list_cap];
extern int32_t ws_cull_keep_n;
extern WsScaleSite ws_cull_scale_sites[k_ws_list_cap];
extern int32_t ws_cull_scale_n;
extern WsWordSite ws_angle_sites[k_ws_list_cap];
extern int32_t ws_angle_n;
extern WsSxySite ws_sxy_cull_sites[64];
extern WsAspectConeSite ws_aspect_cone_sites[k_ws_list_cap];
extern int32_t ws_aspect_cone_n;
extern WsWordSite ws_nclip_zero_sites[k_ws_list_cap];
extern uint32_t ws_nclip_zero_site_count;
extern WsWordSite ws_nclip_sites[k_ws_list_cap];
extern uint8_t ws_nclip_previous[k_ws_list_cap];
extern uint32_t ws_nclip_site_count;

extern uint32_t ws_aspect_cone_forward_addr;
extern int32_t ws_aspect_cone_forward_offsets[3];
extern int32_t ws_aspect_cone_object_type_offset, ws_aspect_cone_hysteresis_pixels, ws_aspect_cone_queue_reserve;
extern uint32_t ws_aspect_cone_queue_count_addrs[3], ws_aspect_cone_queue_capacities[3],
    ws_aspect_cone_queue_type_masks[3];
extern WsConeLatch ws_aspect_cone_state[512];
extern uint8_t ws_aspect_cone_wide_latched;
extern uint64_t ws_aspect_cone_calls, ws_aspect_cone_43_identity, ws_aspect_cone_vanilla_keep,
    ws_aspect_cone_visible_keep, ws_aspect_cone_guard_keep, ws_aspect_cone_hysteresis_keep,
    ws_aspect_cone_outside_reject, ws_aspect_cone_queue_reject;
extern uint32_t ws_aspect_cone_queue_highwater[3];

extern uint32_t ws_cull_w_imms[8], ws_cull_h_imms[8];
extern int32_t ws_cull_w_n, ws_cull_h_n;
extern int32_t ws_activation_guard_pixels, ws_clip_edge_width, ws_auto_cull_on_cfg, ws_auto_backdrop_on_cfg;
extern uint64_t ws_angle_calls, ws_angle_43_identity;
extern uint32_t ws_angle_max_vanilla, ws_angle_max_widened;
extern uint64_t ws_nclip_rescues;

extern int32_t ws_backdrop_site_n;

// The addresses the record lists name (the ones searched entry by entry),
// hashed to one bit each: a clear bit answers a lookup without the search.
extern uint64_t ws_record_filter[1024];
void ws_record_site_addresses(void (*mark)(uint32_t phys, void* ctx), void* ctx);
inline bool ws_record_maybe(uint32_t phys) {
    const uint32_t h = (phys >> 2) & 0xFFFFu;
    return (ws_record_filter[h >> 6] >> (h & 63)) & 1u;
}
int ws_backdrop_site_at(uint32_t phys);
void ws_backdrop_site_addresses(void (*mark)(uint32_t phys, void* ctx), void* ctx);

// Recomputes whether any site is configured and bumps the configuration
// generation the interpreter watches.
void ws_sites_refresh(void);
// The display width the margin is computed for: the local viewport width when
// the split-screen viewport applies, else the GP1 range (at most 640).
int32_t ws_margin_display_width(void);
// v scaled from the display width to a 320-pixel screen, as the margin is.
int32_t ws_scale_to_320(int32_t v);
// Aspect-cone latch table, totals and queue marks cleared.
void ws_cone_state_clear(void);
void ws_cull_power_on_reset(void);
void ws_backdrop_power_on_reset(void);
void ws_backdrop_settings_reset(void);

}  // namespace Kelvane
