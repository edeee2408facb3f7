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

// The site lists and their settings, as the game configuration and the mods
// set them; the settings reset assigns = {} (a power-on keeps them).
struct WsSiteConfig {
    WsMaskedRejectSite masked_reject_sites[k_ws_list_cap];
    int32_t masked_reject_n = 0;
    WsWordSite packed_x_sites[k_ws_list_cap];
    int32_t packed_x_n = 0;
    WsKeepSite cull_keep_sites[k_ws_list_cap];
    int32_t cull_keep_n = 0;
    WsScaleSite cull_scale_sites[k_ws_list_cap];
    int32_t cull_scale_n = 0;
    WsWordSite angle_sites[k_ws_list_cap];
    int32_t angle_n = 0;
    WsSxySite sxy_cull_sites[64];  // counted by g_psx_ws_sxy_cull_n, which the interpreter reads
    WsAspectConeSite aspect_cone_sites[k_ws_list_cap];
    int32_t aspect_cone_n = 0;
    WsWordSite nclip_zero_sites[k_ws_list_cap];
    uint32_t nclip_zero_site_count = 0;
    WsWordSite nclip_sites[k_ws_list_cap];
    uint8_t nclip_previous[k_ws_list_cap];  // each NCLIP site's last answer, cleared with its list
    uint32_t nclip_site_count = 0;

    // Where the aspect cone finds the object it tests and the draw queues.
    uint32_t aspect_cone_forward_addr = 0;
    int32_t aspect_cone_forward_offsets[3] = {0, 2, 4};
    int32_t aspect_cone_object_type_offset = 0, aspect_cone_hysteresis_pixels = 0, aspect_cone_queue_reserve = 0;
    uint32_t aspect_cone_queue_count_addrs[3], aspect_cone_queue_capacities[3], aspect_cone_queue_type_masks[3];

    // The screen sizes the cull immediates compare with.
    uint32_t cull_w_imms[8] = {320, 321};
    uint32_t cull_h_imms[8] = {224, 241};
    int32_t cull_w_n = 2, cull_h_n = 2;
    int32_t activation_guard_pixels = 0, clip_edge_width = 320, auto_cull_on_cfg = 0, auto_backdrop_on_cfg = 0;

    // The addresses the record lists name (the ones searched entry by entry),
    // hashed to one bit each: a clear bit answers a lookup without the search.
    // Rebuilt from the lists at every change.
    uint64_t record_filter[1024];
};
extern WsSiteConfig g_ws_sites;

// The aspect cone's latches and what it decided since they were cleared;
// reset with = {} on a power-on and whenever the cone is set again.
struct WsConeState {
    WsConeLatch latches[512];
    uint8_t wide_latched = 0;
    uint64_t calls = 0, identity_43 = 0, vanilla_keep = 0, visible_keep = 0, guard_keep = 0, hysteresis_keep = 0,
             outside_reject = 0, queue_reject = 0;
    uint32_t queue_highwater[3] = {};
};
extern WsConeState g_ws_cone;
// What the angle and NCLIP sites did since power-on.
struct WsCullStats {
    uint64_t angle_calls = 0, angle_identity_43 = 0;
    uint32_t angle_max_vanilla = 0, angle_max_widened = 0;
    uint64_t nclip_rescues = 0;
};
extern WsCullStats g_ws_cull_stats;

extern int32_t ws_backdrop_site_n;

void ws_record_site_addresses(void (*mark)(uint32_t phys, void* ctx), void* ctx);
inline bool ws_record_maybe(uint32_t phys) {
    const uint32_t h = (phys >> 2) & 0xFFFFu;
    return (g_ws_sites.record_filter[h >> 6] >> (h & 63)) & 1u;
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
