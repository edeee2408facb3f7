// The code-generation configuration hash: one 32-bit value over exactly the
// game.toml members that change how overlay code is translated. It names the
// shard cache folder, so the value for a given configuration must never
// change between versions; file order of the tables does not enter it.
#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include "runtime/config/game_config.h"

namespace Kelvane {

namespace {

// The 32-bit FNV prime. Together with the xor-then-multiply order in byte() it gives the FNV-1a
// step, only with a different starting value.
constexpr uint32_t k_fnv_prime = 0x01000193u;
// Deliberately not the published FNV offset basis: older cache folders must
// never be mistaken for ones built under this scheme.
constexpr uint32_t k_basis = 0x8FA669A6u;

// Clears the top three bits, so the KUSEG, KSEG0 and KSEG1 spellings of an address hash alike:
// 0x80012340 and 0xA0012340 both give 0x00012340. Only some groups use it, and switching another
// group over would change existing values.
uint32_t phys(uint32_t a) { return a & 0x1FFFFFFFu; }

// Running hash state. Everything ends in byte(), so h depends on the exact byte sequence fed in,
// and with it on the order of calls, the order of fields in a record and their widths.
class ConfigHash {
public:
    uint32_t h = k_basis;

    void byte(uint8_t b) { h = (h ^ b) * k_fnv_prime; }
    // Shifts out the lowest byte first, so the value does not depend on the host's byte order:
    // 0x01020304 feeds 04, 03, 02, 01.
    void word(uint32_t w) {
        for (int i = 0; i < 4; ++i) byte(static_cast<uint8_t>(w >> (8 * i)));
    }
    // The cast works modulo 2^32, so -1 feeds four FF bytes.
    void sword(int32_t w) { word(static_cast<uint32_t>(w)); }
    void name(const char* s) {
        for (; *s; ++s) byte(static_cast<uint8_t>(*s));
        // The closing zero byte ends the name, so "ab" followed by "c" cannot feed the same bytes
        // as "a" followed by "bc".
        byte(0);
    }
    void list(const std::vector<uint32_t>& v) {
        // The count goes first to mark where the list ends: {1} then {2, 3} feeds a different
        // sequence from {1, 2} then {3}.
        word(static_cast<uint32_t>(v.size()));
        for (const uint32_t w : v) word(w);
    }
    // Sorted, repeats dropped.
    void words(const char* group, std::vector<uint32_t> v) {
        name(group);
        std::sort(v.begin(), v.end());
        // unique drops only neighbouring repeats, so the sort must come first: {8, 4, 8} becomes
        // {4, 8} and the count fed is 2. The vector is a by-value copy, so the configuration keeps
        // its own order.
        v.erase(std::unique(v.begin(), v.end()), v.end());
        list(v);
    }
    // An empty group leaves no trace, not even its name, whereas words feeds the name and a zero
    // count. Swapping one for the other changes the value of configurations that do not use the
    // group.
    void words_if_any(const char* group, const std::vector<uint32_t>& v) {
        if (!v.empty()) words(group, v);
    }
    // A records group: the name, the count, then each record in key order.
    template <typename T, typename Key, typename Absorb>
    void records(const char* group, std::vector<T> v, Key key, Absorb absorb) {
        name(group);
        // Tuple keys compare field by field. Unlike in words, repeated records stay and are
        // counted.
        std::sort(v.begin(), v.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
        word(static_cast<uint32_t>(v.size()));
        for (const T& r : v) absorb(r);
    }
};

}  // namespace

// Feeds the members as a fixed sequence of named groups. A new member fed without an emptiness or
// default check would change the value of configurations that do not use it, and so move them to
// another cache folder.
uint32_t overlay_codegen_config_hash(const GameConfig& c) {
    ConfigHash h;
    h.words("sprite_tag_funcs", c.sprite_tag_funcs);
    h.words("mod_function_entry_funcs", c.mod_function_entry_funcs);
    if (!c.cull_packed_x_sites.empty())
        h.records(
            "cull_packed_x", c.cull_packed_x_sites, [](const WidescreenPackedXSite& s) { return phys(s.address); },
            [&](const WidescreenPackedXSite& s) {
                // Sort key and absorbed address both go through phys, so the segment an address is
                // written in affects neither the order nor the bytes.
                h.word(phys(s.address));
                h.word(s.expected);
            });
    if (!c.cull_masked_reject_sites.empty())
        h.records(
            "cull_masked_reject", c.cull_masked_reject_sites,
            [](const WidescreenMaskedRejectSite& s) { return phys(s.address); },
            [&](const WidescreenMaskedRejectSite& s) {
                h.word(phys(s.address));
                h.word(s.expected);
                h.word(s.reject_mask);
            });
    h.words_if_any("mod_instruction_sites", c.mod_instruction_sites);
    if (!c.mod_immediate_sites.empty())
        h.records(
            "mod_immediate_sites", c.mod_immediate_sites,
            [](const ModImmediateSite& s) { return std::make_tuple(phys(s.address), s.expected); },
            [&](const ModImmediateSite& s) {
                h.word(phys(s.address));
                h.word(s.expected);
                h.sword(s.group);
                // Only the outer records are sorted; the values keep their own order, since that
                // order is part of the value. The count marks where the next record starts.
                h.word(static_cast<uint32_t>(s.values.size()));
                for (const uint16_t v : s.values) h.word(v);
            });
    h.words("cull_bias", c.cull_bias_sites);
    h.words_if_any("cull_bias_lower", c.cull_bias_lower_sites);
    h.words("cull_range", c.cull_range_sites);
    h.words("cull_a1", c.cull_a1_sites);
    h.words("cull_screen_x", c.cull_screen_x_sites);
    h.words("cull_slti", c.cull_slti_sites);
    h.words("cull_slti_lower", c.cull_slti_lower_sites);
    h.words("cull_bltz", c.cull_bltz_sites);
    h.words("cull_negsub", c.cull_negsub_sites);
    h.words("cull_vxrange", c.cull_vxrange_sites);
    h.words("cull_depth", c.cull_depth_sites);
    h.words("cull_plane_nx", c.cull_plane_nx_sites);
    h.words("cull_xclip_load", c.cull_xclip_load_sites);
    h.words("cull_nclip_keep", c.cull_nclip_keep_sites);
    h.words("cull_nclip_exact", c.cull_nclip_exact_sites);
    h.words("cull_branch_keep", c.cull_branch_keep_sites);
    h.words("cull_w_imms", c.cull_w_imms);
    h.words("cull_h_imms", c.cull_h_imms);
    h.words("backdrop_x", c.backdrop_x_sites);
    h.words("backdrop_unsquash", c.backdrop_unsquash_funcs);
    h.words_if_any("cull_bgez", c.cull_bgez_sites);
    if (!c.cull_clip_edge_x_load_sites.empty()) {
        h.words("cull_clip_edge_x_load", c.cull_clip_edge_x_load_sites);
        // Takes the explicit width if it is non-zero, else the first cull_w_imms entry, else 320.
        // With width 0 and cull_w_imms {384, 320} it feeds 384: front() sees the configuration's
        // order, not the sorted copy hashed above.
        h.word(c.cull_clip_edge_width != 0 ? c.cull_clip_edge_width
               : !c.cull_w_imms.empty()    ? c.cull_w_imms.front()
                                           : 320u);
    }
    h.words_if_any("local_viewport_width", c.local_viewport_width_sites);
    // These five settings share one name and are fed even at their defaults, so only their fixed
    // order tells them apart.
    h.name("flags");
    h.word(c.auto_screen_x ? 1u : 0u);
    h.word(c.auto_backdrop ? 1u : 0u);
    h.word(c.bg2d_init_func);
    h.word(c.cull_guard_pixels);
    h.word(c.cull_activation_guard_pixels);
    // From this group up to the aspect cone, addresses are absorbed as written, without phys, so
    // 0x80012340 and 0x00012340 give different values here.
    h.records(
        "signed_x_bounds", c.signed_x_bound_sites,
        [](const WidescreenSignedBoundSite& s) { return std::make_tuple(s.address, s.expected); },
        [&](const WidescreenSignedBoundSite& s) {
            h.word(s.address);
            h.word(s.expected);
        });
    h.records(
        "cull_keep", c.cull_keep_sites,
        [](const WidescreenCullKeepSite& s) {
            // The cast makes the comparison unsigned: a negative result sorts after the
            // non-negative ones.
            return std::make_tuple(s.address, s.expected, static_cast<uint32_t>(s.result));
        },
        [&](const WidescreenCullKeepSite& s) {
            h.word(s.address);
            h.word(s.expected);
            h.sword(s.result);
        });
    if (!c.cull_sxy_sites.empty())
        h.records(
            "cull_sxy", c.cull_sxy_sites,
            [](const WidescreenSxyCullSite& s) { return s.fold_addresses.empty() ? 0u : s.fold_addresses[0]; },
            [&](const WidescreenSxyCullSite& s) {
                h.word(s.kind);
                // kind doubles as the number of folds, and the other limits stop at the shortest
                // of the three lists. A kind of 4 with three complete folds feeds the word 4 and
                // then three triples.
                for (uint32_t i = 0; i < s.kind && i < s.fold_addresses.size() && i < s.fold_expected.size() &&
                                     i < s.vertex_regs.size();
                     ++i) {
                    h.word(s.fold_addresses[i]);
                    h.word(s.fold_expected[i]);
                    h.word(s.vertex_regs[i]);
                }
                h.word(s.consumer_address);
                h.word(s.consumer_expected);
            });
    if (!c.cull_scale_sites.empty())
        h.records(
            "cull_scale", c.cull_scale_sites, [](const WidescreenCullScaleSite& s) { return s.address; },
            [&](const WidescreenCullScaleSite& s) {
                h.word(s.address);
                h.word(s.expected);
                h.sword(s.operand);
                h.sword(s.half_extent);
            });
    h.records(
        "cull_angle", c.cull_angle_sites,
        [](const WidescreenAngleSite& s) { return std::make_tuple(s.address, s.expected); },
        [&](const WidescreenAngleSite& s) {
            h.word(s.address);
            h.word(s.expected);
        });
    const WidescreenAspectCone& cone = c.aspect_cone;
    h.records(
        "aspect_cone", cone.sites,
        [](const WidescreenAspectConeSite& s) { return std::make_tuple(s.address, s.expected); },
        [&](const WidescreenAspectConeSite& s) {
            h.word(s.address);
            h.word(s.expected);
            h.sword(s.cosine_threshold);
            h.sword(s.object_reg);
            h.sword(s.x_reg);
            h.sword(s.z_reg);
            h.sword(s.y_reg);
            h.word(s.queue_guard ? 1u : 0u);
        });
    // This and the cone members below are fed outside the records, so they count even when there
    // are no sites.
    h.word(cone.forward_addr);
    // The default offsets 0, 2, 4 feed nothing, so configurations that leave them alone keep their
    // value. Any other triple is fed behind four marker bytes.
    if (cone.forward_offsets[0] != 0 || cone.forward_offsets[1] != 2 || cone.forward_offsets[2] != 4) {
        for (const char ch : {'S', 'I', 'X', 'A'}) h.byte(static_cast<uint8_t>(ch));
        for (const int32_t o : cone.forward_offsets) h.sword(o);
    }
    for (const int32_t v : {cone.object_type_offset, cone.object_reg, cone.x_reg, cone.z_reg, cone.y_reg,
                            cone.hysteresis_pixels, cone.queue_reserve})
        h.sword(v);
    for (const uint32_t a : cone.queue_count_addrs) h.word(a);
    for (const int32_t q : cone.queue_capacities) h.sword(q);
    for (const uint32_t m : cone.queue_type_masks) h.word(m);
    // The id and note of a patch are left out, so renaming or describing one differently keeps the
    // value.
    h.records(
        "instruction_patches", c.patches,
        [](const CodegenPatch& p) { return std::make_tuple(phys(p.address), p.expected, p.replacement); },
        [&](const CodegenPatch& p) {
            h.word(phys(p.address));
            h.word(p.expected);
            h.word(p.replacement);
        });
    h.name("load_charge_batch");
    h.word(c.load_charge_batch ? 1u : 0u);
    // Fed even when batching is off. hot_funcs reaches the hash only through this list, when
    // read_codegen copies it here because batching is on and no list was given.
    std::vector<uint32_t> batch = c.load_charge_batch_funcs;
    std::sort(batch.begin(), batch.end());  // repeats stay: they are part of the value
    h.list(batch);
    return h.h;
}

}  // namespace Kelvane
