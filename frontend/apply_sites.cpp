// The widescreen, draw-distance and immediate-operand site tables of
// game.toml, turned into the parallel arrays the layers' setters take. Every
// setter is called, empty lists included, so each layer holds exactly the
// game's table; only the two optional ones are skipped when empty.
#include <cstdint>
#include <vector>

#include "frontend/apply_config.h"
#include "frontend/present/present_cadence.h"
#include "runtime/config/run_settings.h"
#include "runtime/patches/site_patches.h"
#include "runtime/patches/widescreen.h"

namespace Kelvane {

namespace {

using Words = std::vector<uint32_t>;

// The setters mostly take signed 32-bit counts. This overload accepts only lists of uint32_t, so
// an address list whose element type changes fails to compile here instead of being passed on
// wrongly.
int32_t count_of(const Words& v) { return int32_t(v.size()); }
int32_t count_of(size_t n) { return int32_t(n); }

// Pulls one field out of every record through a member pointer. Entry i always comes from
// sites[i], so columns taken from the same table stay parallel and share one count. Signed fields
// are converted to uint32_t, which turns -1 into 0xFFFFFFFF.
template <class Site, class Field>
Words column(const std::vector<Site>& sites, Field field) {
    Words out;
    out.reserve(sites.size());
    for (const Site& s : sites) out.push_back(uint32_t(s.*field));
    return out;
}

// Four slots per record; slots at or past the record's vertex count hold 0.
Words sxy_slots(const std::vector<Kelvane::WidescreenSxyCullSite>& sites,
                std::vector<uint32_t> Kelvane::WidescreenSxyCullSite::*field) {
    // Slot s of record r sits at r * 4 + s, so slot 1 of record 2 is entry 9. The zero fill covers
    // the slots that the loop leaves out.
    Words out(sites.size() * 4, 0);
    for (size_t r = 0; r < sites.size(); ++r) {
        const std::vector<uint32_t>& v = sites[r].*field;
        // Three limits apply: the four slots, the record's vertex count in `kind`, and the length
        // of the list itself. With a kind of 3 and only two values, slots 2 and 3 stay 0 and
        // nothing is read past the end.
        for (size_t s = 0; s < 4 && s < sites[r].kind && s < v.size(); ++s) out[r * 4 + s] = v[s];
    }
    return out;
}

// A register field of -1 takes the cone table's default for that field.
Words cone_regs(const Kelvane::WidescreenAspectCone& cone, int32_t Kelvane::WidescreenAspectConeSite::*field,
                int32_t fallback) {
    // The test for -1 is made on the signed field, before the conversion. With a fallback of 4,
    // the fields -1, 7, -1 become 4, 7, 4.
    Words out;
    out.reserve(cone.sites.size());
    for (const Kelvane::WidescreenAspectConeSite& s : cone.sites)
        out.push_back(uint32_t(s.*field == -1 ? fallback : s.*field));
    return out;
}

// Takes the first source that has a value: the explicit width, then the first width immediate,
// then 320. With an explicit width of 0 and immediates 384 and 400 the result is 384.
uint32_t clip_width(const Kelvane::GameConfig& gc) {
    if (gc.cull_clip_edge_width != 0) return gc.cull_clip_edge_width;
    if (!gc.cull_w_imms.empty()) return gc.cull_w_imms.front();
    return 320;
}

// The records are filled by position, so the order in the braces must follow the field order of
// PSXDrawDistanceClampSite.
std::vector<PSXDrawDistanceClampSite> clamp_sites(const std::vector<Kelvane::DrawDistanceClampSite>& sites) {
    std::vector<PSXDrawDistanceClampSite> out;
    out.reserve(sites.size());
    for (const Kelvane::DrawDistanceClampSite& s : sites)
        out.push_back({s.address, s.expected, uint32_t(s.reg), s.max});
    return out;
}

// Turns each variable-length value list into the fixed array of the runtime's record, cutting what
// does not fit.
std::vector<PSXModImmediateSite> immediate_sites(const std::vector<Kelvane::ModImmediateSite>& sites) {
    std::vector<PSXModImmediateSite> out;
    out.reserve(sites.size());
    for (const Kelvane::ModImmediateSite& s : sites) {
        // The empty braces zero the record, so the entries of `values` past value_count are 0 and
        // not indeterminate.
        PSXModImmediateSite r{};
        r.phys = s.address;
        r.word = s.expected;
        r.slot = uint32_t(s.group);
        // Derived from the array itself, so the limit follows if its size is changed.
        const size_t cap = sizeof r.values / sizeof r.values[0];
        const size_t n = s.values.size() < cap ? s.values.size() : cap;
        // Stores the number of values kept, not the number configured: a list two longer than the
        // array reports the array's size.
        r.value_count = uint32_t(n);
        for (size_t i = 0; i < n; ++i) r.values[i] = s.values[i];
        out.push_back(r);
    }
    return out;
}

}  // namespace

// Reads the table from gc and hands it over through the calls in c, through run settings and
// through one field of start. The columns built below are locals of their blocks, so their
// pointers are valid only until the block ends. An empty list goes out with count 0, and its data
// pointer may then be null.
void apply_site_tables(const Kelvane::GameConfig& gc, GameStartup& start, const ApplyCalls& c) {
    using namespace Kelvane;
    // 1-6: HUD sprites and automatic UI.
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        rs.widescreen.sprite_anchor_address = gc.sprite_anchor_addr;
        rs.widescreen.hud_sprite_squash = gc.hud_sprt_squash;
    });
    c.ws_set_auto_ui_squash(gc.auto_ui_squash);
    c.ws_set_auto_ui_in_place(gc.auto_ui_in_place);
    // The same value is kept in the configuration global and given to the layer, so the two must
    // be changed together.
    g_ws_auto_ui_proportional_cfg = gc.auto_ui_proportional;
    c.ws_set_auto_ui_proportional(gc.auto_ui_proportional);
    c.ws_set_full_2d(gc.full_2d);
    // 7: the per-layer stride address, not the init function: the init
    // function only steers code generation and would overwrite the stride.
    c.ws_bg2d_configure(gc.bg2d_layer_base, gc.bg2d_ring_base, gc.bg2d_map_size_addr, gc.bg2d_layer_stride_addr,
                        int32_t(gc.bg2d_ring_cols), int32_t(gc.bg2d_layer_count), int32_t(gc.bg2d_layer_struct_stride),
                        int32_t(gc.bg2d_packet_cap));
    // 8-10.
    c.ws_set_gte_game_mode(gc.gte_game_mode);
    c.ws_set_precise_nclip(gc.precise_nclip);
    // Copied into int32_t elements because the setter takes a pointer to that type; the copy has
    // to outlive the call below.
    const std::vector<int32_t> gate(gc.gameplay_state_values.begin(), gc.gameplay_state_values.end());
    c.ws_set_gameplay_state_gate(gc.gameplay_state_addr, gate.data(), int32_t(gate.size()));
    // 11-18: native wide.
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.widescreen.native_wide = gc.native_wide ? 1 : 0; });
    c.ws_set_nw_hud_corners(gc.nw_hud_corners);
    c.ws_set_nw_left_hud_packet_range(gc.nw_left_hud_packet_lo, gc.nw_left_hud_packet_hi);
    c.ws_set_nw_backdrop(gc.nw_backdrop);
    c.ws_set_nw_flat_backdrop(gc.nw_flat_backdrop);
    c.ws_set_nw_phase_backdrop(gc.nw_phase_backdrop);
    c.ws_set_nw_textured_edges(gc.nw_textured_edges, gc.nw_textured_edge_scale);
    // The sense is inverted: asking for the full mirror turns the fast path off.
    c.gl_set_wide_fast(gc.nw_full_mirror ? 0 : 1);
    // 19-20.
    {
        // Both columns come from the same list, so the length of the first serves as the count for
        // both.
        const Words a = column(gc.signed_x_bound_sites, &WidescreenSignedBoundSite::address);
        const Words w = column(gc.signed_x_bound_sites, &WidescreenSignedBoundSite::expected);
        c.ws_set_signed_x_bound_sites(a.data(), w.data(), count_of(a));
    }
    c.ws_set_clear_reveal(gc.clear_reveal);
    // 21-32: cull site lists.
    c.ws_set_cull_guard_pixels(int32_t(gc.cull_guard_pixels));
    c.ws_set_activation_guard_pixels(int32_t(gc.cull_activation_guard_pixels));
    // Plain address lists need no conversion, so the pointers lead straight into gc. Each of the
    // three lists has its own count, as their lengths are independent.
    c.ws_set_explicit_cull_sites(gc.cull_bias_sites.data(), count_of(gc.cull_bias_sites), gc.cull_slti_sites.data(),
                                 count_of(gc.cull_slti_sites), gc.cull_range_sites.data(),
                                 count_of(gc.cull_range_sites));
    c.ws_set_slti_lower_cull_sites(gc.cull_slti_lower_sites.data(), count_of(gc.cull_slti_lower_sites));
    c.ws_set_bias_lower_cull_sites(gc.cull_bias_lower_sites.data(), count_of(gc.cull_bias_lower_sites));
    c.ws_set_negsub_cull_sites(gc.cull_negsub_sites.data(), count_of(gc.cull_negsub_sites));
    c.ws_set_vxrange_cull_sites(gc.cull_vxrange_sites.data(), count_of(gc.cull_vxrange_sites));
    c.ws_set_depth_cull_sites(gc.cull_depth_sites.data(), count_of(gc.cull_depth_sites));
    c.ws_set_plane_nx_sites(gc.cull_plane_nx_sites.data(), count_of(gc.cull_plane_nx_sites));
    c.ws_set_xclip_load_sites(gc.cull_xclip_load_sites.data(), count_of(gc.cull_xclip_load_sites));
    c.ws_set_branch_cull_sites(gc.cull_bltz_sites.data(), count_of(gc.cull_bltz_sites), gc.cull_bgez_sites.data(),
                               count_of(gc.cull_bgez_sites), gc.cull_branch_keep_sites.data(),
                               count_of(gc.cull_branch_keep_sites));
    c.ws_set_clip_edge_x_load_sites(gc.cull_clip_edge_x_load_sites.data(), count_of(gc.cull_clip_edge_x_load_sites),
                                    clip_width(gc));
    // 33-38: record tables as parallel arrays.
    {
        // Address, expected word and result are read by the same index, so all three columns must
        // come from this one table.
        const auto& s = gc.cull_keep_sites;
        const Words a = column(s, &WidescreenCullKeepSite::address), w = column(s, &WidescreenCullKeepSite::expected),
                    r = column(s, &WidescreenCullKeepSite::result);
        c.ws_set_cull_keep_sites(a.data(), w.data(), r.data(), count_of(s.size()));
    }
    {
        const auto& s = gc.cull_sxy_sites;
        // There is one kind per record but four entries per record in the fold and vertex arrays.
        // Three records give 3 kinds and 12 entries in each of those, and the count passed is the
        // 3 records.
        const Words kinds = column(s, &WidescreenSxyCullSite::kind);
        const Words fa = sxy_slots(s, &WidescreenSxyCullSite::fold_addresses);
        const Words fw = sxy_slots(s, &WidescreenSxyCullSite::fold_expected);
        const Words vr = sxy_slots(s, &WidescreenSxyCullSite::vertex_regs);
        const Words ca = column(s, &WidescreenSxyCullSite::consumer_address);
        const Words cw = column(s, &WidescreenSxyCullSite::consumer_expected);
        c.ws_set_sxy_cull_sites(kinds.data(), fa.data(), fw.data(), vr.data(), ca.data(), cw.data(),
                                count_of(s.size()));
    }
    {
        const auto& s = gc.cull_packed_x_sites;
        const Words a = column(s, &WidescreenPackedXSite::address), w = column(s, &WidescreenPackedXSite::expected);
        c.ws_set_packed_x_sites(a.data(), w.data(), count_of(s.size()));
    }
    {
        const auto& s = gc.cull_masked_reject_sites;
        const Words a = column(s, &WidescreenMaskedRejectSite::address),
                    w = column(s, &WidescreenMaskedRejectSite::expected),
                    m = column(s, &WidescreenMaskedRejectSite::reject_mask);
        // This count is passed as unsigned, so it is cast here and does not go through count_of.
        c.ws_set_masked_reject_sites(a.data(), w.data(), m.data(), uint32_t(s.size()));
    }
    {
        const auto& s = gc.cull_scale_sites;
        const Words a = column(s, &WidescreenCullScaleSite::address),
                    w = column(s, &WidescreenCullScaleSite::expected),
                    o = column(s, &WidescreenCullScaleSite::operand),
                    h = column(s, &WidescreenCullScaleSite::half_extent);
        c.ws_set_cull_scale_sites(a.data(), w.data(), o.data(), h.data(), count_of(s.size()));
    }
    {
        const auto& s = gc.cull_angle_sites;
        const Words a = column(s, &WidescreenAngleSite::address), w = column(s, &WidescreenAngleSite::expected);
        c.ws_set_angle_sites(a.data(), w.data(), count_of(s.size()));
    }
    // 39-40.
    {
        // Held in a named local because the pointer from data() must stay valid through the setter
        // call; the same goes for the immediate records below.
        const std::vector<PSXDrawDistanceClampSite> clamps = clamp_sites(gc.draw_distance_clamps);
        c.draw_distance_set_clamp_sites(clamps.data(), count_of(clamps.size()));
        const std::vector<PSXModImmediateSite> imms = immediate_sites(gc.mod_immediate_sites);
        c.mod_immediate_set_sites(imms.data(), count_of(imms.size()));
    }
    // 41: the aspect cone.
    {
        const WidescreenAspectCone& cone = gc.aspect_cone;
        const auto& s = cone.sites;
        const Words a = column(s, &WidescreenAspectConeSite::address);
        const Words w = column(s, &WidescreenAspectConeSite::expected);
        const Words cos = column(s, &WidescreenAspectConeSite::cosine_threshold);
        // The four register columns are resolved here, so the setter gets a register for each site
        // and need not know the cone's defaults, unless a default is itself -1.
        const Words obj = cone_regs(cone, &WidescreenAspectConeSite::object_reg, cone.object_reg);
        const Words x = cone_regs(cone, &WidescreenAspectConeSite::x_reg, cone.x_reg);
        const Words z = cone_regs(cone, &WidescreenAspectConeSite::z_reg, cone.z_reg);
        const Words y = cone_regs(cone, &WidescreenAspectConeSite::y_reg, cone.y_reg);
        const Words guard = column(s, &WidescreenAspectConeSite::queue_guard);
        // The count covers the first eight arrays, which have one entry per site. The arguments
        // after it belong to the cone as a whole.
        c.ws_set_aspect_cone(a.data(), w.data(), cos.data(), obj.data(), x.data(), z.data(), y.data(), guard.data(),
                             count_of(s.size()), cone.forward_addr, cone.forward_offsets, cone.object_type_offset,
                             cone.hysteresis_pixels, cone.queue_reserve, cone.queue_count_addrs,
                             cone.queue_capacities, cone.queue_type_masks);
    }
    // 42-47.
    c.gte_configure_dome_sites(gc.dome_call_sites.data(), int(gc.dome_call_sites.size()));
    c.ws_set_auto_hooks(gc.auto_screen_x, gc.auto_backdrop);
    c.ws_set_cull_screen_x_sites(gc.cull_screen_x_sites.data(), count_of(gc.cull_screen_x_sites));
    // One filled list is enough for the call, and the other then goes along with count 0. With
    // both empty no call is made, so the layer keeps what it had.
    if (!gc.cull_w_imms.empty() || !gc.cull_h_imms.empty())
        c.ws_set_cull_imms(gc.cull_w_imms.data(), count_of(gc.cull_w_imms), gc.cull_h_imms.data(),
                           count_of(gc.cull_h_imms));
    // This is the one value returned through start. launch_apply_settings copies it into its
    // context, so the site tables have to be applied before the user's settings.
    start.offer_vulkan = gc.offer_vulkan;
    // Skipped when empty, so an empty list does not clear sites that were set earlier.
    if (!gc.backdrop_x_sites.empty())
        c.ws_set_backdrop_sites(gc.backdrop_x_sites.data(), count_of(gc.backdrop_x_sites));
}

}  // namespace Kelvane
