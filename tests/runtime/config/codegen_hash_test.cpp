/*
 * Pins which parts of a GameConfig feed the overlay codegen hash, and how. The tests share one
 * builder that fills every hashed group, apply a small edit to a fresh copy, and compare the new
 * hash with the unedited one. Some edits must leave it alone, such as reordering or members
 * outside the hash, and others must move it. Fixed numbers anchor the scheme, since comparisons
 * alone would miss a change that shifts every hash together. A new hashed member needs a value in
 * the builder and an edit in the table of changes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "runtime/config/game_config.h"
#include "tests/runtime/config/game_toml_case.h"
#include "tests/runtime/config/mips_words.h"

using namespace Kelvane;
namespace m = kelvane_test::mips;

namespace {

using Edit = std::function<void(GameConfig&)>;
// Holds no expected result: whether the edit must keep or change the hash depends on the test that
// runs it.
struct Named {
    const char* what;
    Edit edit;
};

// One or more entries in every group of the hash.
GameConfig full() {
    GameConfig c;
    // Most lists get two entries, because a single one would make reversal meaningless and later
    // edits write to index 1.
    c.sprite_tag_funcs = {0x80010000u, 0x80010100u};
    c.mod_function_entry_funcs = {0x80011000u, 0x80011100u};
    c.cull_packed_x_sites = {{0x80012000u, m::sltu(2, 4, 5)}, {0x80012010u, m::sltu(3, 4, 5)}};
    c.cull_masked_reject_sites = {{0x80013000u, m::bltz(2, 1), 0x8000}, {0x80013010u, m::bne(3, 0, 1), 1}};
    c.mod_instruction_sites = {0x80014000u, 0x80014010u};
    // The order is address, expected word, group and values. The two sites differ in the number of
    // values, so the length of the inner list is covered as well.
    c.mod_immediate_sites = {{0x80015000u, m::lw(2, 0, 4), 3, {1, 0xFFFF}}, {0x80015010u, m::addiu(2, 4, 1), 0, {7}}};
    // Pointers to members let one loop fill lists of the same type. A plain address list added to
    // the hash belongs here and in the matching list of the test that edits every member.
    auto lists = {&GameConfig::cull_bias_sites,       &GameConfig::cull_bias_lower_sites, &GameConfig::cull_range_sites,
                  &GameConfig::cull_a1_sites,         &GameConfig::cull_screen_x_sites,   &GameConfig::cull_slti_sites,
                  &GameConfig::cull_slti_lower_sites, &GameConfig::cull_bltz_sites,       &GameConfig::cull_negsub_sites,
                  &GameConfig::cull_vxrange_sites,    &GameConfig::cull_depth_sites,      &GameConfig::cull_plane_nx_sites,
                  &GameConfig::cull_xclip_load_sites, &GameConfig::cull_nclip_keep_sites,
                  &GameConfig::cull_nclip_exact_sites, &GameConfig::cull_branch_keep_sites,
                  &GameConfig::backdrop_x_sites,      &GameConfig::backdrop_unsquash_funcs, &GameConfig::cull_bgez_sites,
                  &GameConfig::cull_clip_edge_x_load_sites, &GameConfig::local_viewport_width_sites};
    uint32_t a = 0x80100000u;
    for (auto member : lists) {
        // Each list gets its own block of 0x100: the first holds 0x80100000 and 0x80100008, the
        // next 0x80100100 and 0x80100108. No two lists share contents, so mixing up two groups
        // would alter the hash.
        c.*member = {a, a + 8};
        a += 0x100;
    }
    c.cull_w_imms = {0x140, 0x180};
    c.cull_h_imms = {0xE0};
    // Set explicitly, so the hash does not take this width from the first entry of cull_w_imms.
    // The reordering test relies on that.
    c.cull_clip_edge_width = 400;
    c.auto_screen_x = true;
    c.auto_backdrop = true;
    c.bg2d_init_func = 0x80016000u;
    c.cull_guard_pixels = 8;
    c.cull_activation_guard_pixels = 4;
    c.signed_x_bound_sites = {{0x80017000u, m::lui(1, 0xFFFF)}, {0x80017010u, m::addiu(2, 0, -320)}};
    c.cull_keep_sites = {{0x80018000u, m::slti(2, 4, 10), 1}, {0x80018010u, m::slt(2, 4, 5), 0}};
    // One site with three vertices and one with four, so both shapes are hashed. The listed
    // registers match those in the AND words, and the consumer sits directly after the last of
    // them: 0x80019008 + 4 is 0x8001900C.
    c.cull_sxy_sites = {{3, {0x80019000u, 0x80019004u, 0x80019008u},
                         {m::and_(8, 10, 9), m::and_(8, 11, 8), m::and_(8, 12, 8)}, {10, 11, 12}, 0x8001900Cu,
                         m::beq(8, 0, 2)},
                        {4, {0x80019100u, 0x80019104u, 0x80019108u, 0x8001910Cu},
                         {m::and_(8, 10, 9), m::and_(8, 11, 8), m::and_(8, 12, 8), m::and_(8, 13, 8)}, {10, 11, 12, 13},
                         0x80019110u, m::bne(8, 0, 2)}};
    c.cull_scale_sites = {{0x8001A000u, m::slt(2, 4, 5), 1, 100}, {0x8001A010u, m::sltu(2, 4, 5), 0, 5}};
    c.cull_angle_sites = {{0x8001B000u, m::addiu(2, 0, 0x200)}, {0x8001B010u, m::addi(3, 0, 5)}};
    WidescreenAspectCone& cone = c.aspect_cone;
    // The sites differ in the queue guard flag, and the first threshold, 512, repeats the 0x200 in
    // its instruction word. forward_offsets is left at its defaults on purpose, because a later
    // edit checks that writing a default explicitly changes nothing.
    cone.sites = {{0x8001C000u, m::slti(2, 3, 0x200), 512, 16, 17, 18, 19, true},
                  {0x8001C010u, m::slt(2, 3, 4), 300, 1, 2, 3, 4, false}};
    cone.forward_addr = 0x800D0000u;
    cone.object_type_offset = 6;
    cone.object_reg = 16;
    cone.x_reg = 17;
    cone.z_reg = 18;
    cone.y_reg = 19;
    cone.hysteresis_pixels = 12;
    cone.queue_reserve = 2;
    // The three queues get different addresses, capacities and masks, so a hash that read one
    // queue three times would not match.
    cone.queue_count_addrs[0] = 0x800D1000u;
    cone.queue_count_addrs[1] = 0x800D1002u;
    cone.queue_count_addrs[2] = 0x800D1004u;
    cone.queue_capacities[0] = 10;
    cone.queue_capacities[1] = 20;
    cone.queue_capacities[2] = 30;
    cone.queue_type_masks[0] = 3;
    cone.queue_type_masks[1] = 4;
    cone.queue_type_masks[2] = 8;
    // The order is id, address, expected word, replacement and note. Id and note are there to
    // prove that they do not count.
    c.patches = {{"a", 0x8001D000u, 0x10400003u, 0, "note"}, {"b", 0x8001D010u, 1, 2, ""}};
    c.load_charge_batch = true;
    c.load_charge_batch_funcs = {0x8001E000u, 0x8001E010u};
    return c;
}

// Reverses in place and adds nothing; the repeat comes from a separate call to repeat_first.
template <typename T>
void reverse_and_repeat(std::vector<T>& v) {
    std::reverse(v.begin(), v.end());
}
// Needs a non-empty vector. Called after a reversal it turns {a, b} into {b, a, b}, so the twins
// are not neighbours and dropping adjacent repeats without sorting first would not be enough.
// Pushing a vector's own element is well defined even when it reallocates.
void repeat_first(std::vector<uint32_t>& v) { v.push_back(v.front()); }

}  // namespace

// If one of these numbers moves, the hash of existing configurations has moved too. Do not just
// paste in the new value: first make sure that the change was intended.
TEST(CodegenConfigHash, GoldenValues) {
    // Worked out by hand from the absorption rules for the empty configuration
    // and for one with a single repeated bias site.
    EXPECT_EQ(0xC15C8ED0u, overlay_codegen_config_hash(GameConfig{}));
    GameConfig bias;
    // Out of order and with a repeat, so the value depends on both rules: the list must count as
    // 0x80000000 and 0x80010000.
    bias.cull_bias_sites = {0x80010000u, 0x80010000u, 0x80000000u};
    EXPECT_EQ(0x8C59D6DDu, overlay_codegen_config_hash(bias));
    // Every group filled; worked out once outside this code from the same rules.
    EXPECT_EQ(0xF6D85B68u, overlay_codegen_config_hash(full()));
}

TEST(CodegenConfigHash, LoadedMinimalFileHashesLikeTheEmptyRecord) {
    kelvane_test::GameTomlCase c;
    // Ties the loader to the default constructor: a default that differed between the two in a
    // hashed member would show up here.
    EXPECT_EQ(0xC15C8ED0u, overlay_codegen_config_hash(c.load("")));
    // An empty list of a group skipped when empty is the same as none.
    EXPECT_EQ(0xC15C8ED0u, overlay_codegen_config_hash(c.load(
                               "mod_instruction_sites = []\n[widescreen.cull]\nbgez_sites = []\nbias_lower_sites = []\n"
                               "clip_edge_x_load_sites = []\nmasked_reject = []\npacked_x = []\nsxy = []\nscale = []\n"
                               "[netplay]\nlocal_viewport_width_sites = []\n[mod_immediate]\nsites = []\n")));
}

TEST(CodegenConfigHash, OrderAndRepeatsDoNotCount) {
    // Each edit below starts from a new full(), so a single base value serves the whole test.
    const uint32_t base = overlay_codegen_config_hash(full());
    const Named same[] = {
        {"words groups reversed and repeated",
         [](GameConfig& c) {
             // Reversing and repeating makes cull_w_imms {0x180, 0x140, 0x180}, with a new first
             // entry. The hash still holds because full() sets the clip edge width to 400, so the
             // first entry is not used as a fallback.
             for (auto member : {&GameConfig::sprite_tag_funcs, &GameConfig::mod_function_entry_funcs,
                                 &GameConfig::mod_instruction_sites, &GameConfig::cull_bias_sites,
                                 &GameConfig::cull_w_imms, &GameConfig::cull_bgez_sites,
                                 &GameConfig::cull_clip_edge_x_load_sites, &GameConfig::local_viewport_width_sites,
                                 &GameConfig::backdrop_unsquash_funcs}) {
                 reverse_and_repeat(c.*member);
                 repeat_first(c.*member);
             }
         }},
        {"record tables reversed",
         [](GameConfig& c) {
             // The record tables are reversed without a repeat, so this covers their order and
             // says nothing about duplicate records.
             reverse_and_repeat(c.cull_packed_x_sites);
             reverse_and_repeat(c.cull_masked_reject_sites);
             reverse_and_repeat(c.mod_immediate_sites);
             reverse_and_repeat(c.signed_x_bound_sites);
             reverse_and_repeat(c.cull_keep_sites);
             reverse_and_repeat(c.cull_sxy_sites);
             reverse_and_repeat(c.cull_scale_sites);
             reverse_and_repeat(c.cull_angle_sites);
             reverse_and_repeat(c.aspect_cone.sites);
             reverse_and_repeat(c.patches);
             // Here just the order is free. A repeated entry in this list does count, as the end
             // of the test shows.
             reverse_and_repeat(c.load_charge_batch_funcs);
         }},
        {"patch ids and notes", [](GameConfig& c) { c.patches[0].id = "z", c.patches[1].note = "changed"; }},
        {"explicit default forward offsets", [](GameConfig& c) { c.aspect_cone.forward_offsets[1] = 2; }},
        {"runtime and video keys",
         [](GameConfig& c) {
             // These settings take effect outside generated code's hash, so changing them must not
             // alter it.
             c.runtime.buffer_ms = 300;
             c.runtime.renderer = 0;
             c.offer_vulkan = true;
         }},
        {"members outside the hash",
         [](GameConfig& c) {
             // Real changes to members the hash leaves out. If one of them starts to count, this
             // row fails and its edit belongs in the next test.
             c.name = "other";
             c.hot_funcs = {1};
             c.data_shard_funcs = {2};
             c.draw_distance_clamps.push_back({0x80010000u, m::addiu(2, 4, 1), 4, 5});
             c.native_wide = false;
             c.dome_call_sites = {3};
             c.gameplay_state_values = {4};
         }},
    };
    for (const Named& n : same) {
        GameConfig c = full();
        n.edit(c);
        EXPECT_EQ(base, overlay_codegen_config_hash(c)) << n.what;
    }
    GameConfig repeated = full();
    // This list is order-free but not stripped of repeats: the two entries become three and the
    // hash must differ, unlike the address groups above.
    repeated.load_charge_batch_funcs.push_back(repeated.load_charge_batch_funcs[0]);
    EXPECT_NE(base, overlay_codegen_config_hash(repeated));
}

TEST(CodegenConfigHash, EveryMemberOfEveryGroupCounts) {
    // Every edit changes one thing and must give a value different from the full record. An edit
    // that writes the value already present would fail, so keep these in step with full().
    std::vector<Named> edits = {
        {"load_charge_batch", [](GameConfig& c) { c.load_charge_batch = false; }},
        {"packed_x expected", [](GameConfig& c) { c.cull_packed_x_sites[1].expected ^= 1u << 11; }},
        {"masked mask", [](GameConfig& c) { c.cull_masked_reject_sites[0].reject_mask = 2; }},
        {"immediate group", [](GameConfig& c) { c.mod_immediate_sites[0].group = 4; }},
        {"immediate value", [](GameConfig& c) { c.mod_immediate_sites[0].values[1] = 2; }},
        {"immediate value count", [](GameConfig& c) { c.mod_immediate_sites[1].values.push_back(7); }},
        {"cull_w_imms", [](GameConfig& c) { c.cull_w_imms.push_back(0x200); }},
        {"cull_h_imms", [](GameConfig& c) { c.cull_h_imms.clear(); }},
        {"clip edge width", [](GameConfig& c) { c.cull_clip_edge_width = 401; }},
        {"auto_screen_x", [](GameConfig& c) { c.auto_screen_x = false; }},
        {"auto_backdrop", [](GameConfig& c) { c.auto_backdrop = false; }},
        {"bg2d_init_func", [](GameConfig& c) { c.bg2d_init_func = 0; }},
        {"guard", [](GameConfig& c) { c.cull_guard_pixels = 9; }},
        {"activation guard", [](GameConfig& c) { c.cull_activation_guard_pixels = 0; }},
        {"signed bound word", [](GameConfig& c) { c.signed_x_bound_sites[0].expected = m::lui(2, 0xFFFF); }},
        {"keep result", [](GameConfig& c) { c.cull_keep_sites[0].result = 0; }},
        {"sxy kind data", [](GameConfig& c) { c.cull_sxy_sites[0].vertex_regs[2] = 14; }},
        {"sxy consumer", [](GameConfig& c) { c.cull_sxy_sites[1].consumer_expected = m::beq(8, 0, 2); }},
        {"scale operand", [](GameConfig& c) { c.cull_scale_sites[0].operand = 0; }},
        {"scale extent", [](GameConfig& c) { c.cull_scale_sites[1].half_extent = 6; }},
        {"angle word", [](GameConfig& c) { c.cull_angle_sites[1].expected = m::addi(3, 0, 6); }},
        {"cone threshold", [](GameConfig& c) { c.aspect_cone.sites[0].cosine_threshold = 511; }},
        {"cone site reg", [](GameConfig& c) { c.aspect_cone.sites[1].z_reg = 5; }},
        {"cone queue guard", [](GameConfig& c) { c.aspect_cone.sites[1].queue_guard = true; }},
        {"cone forward", [](GameConfig& c) { c.aspect_cone.forward_addr += 2; }},
        {"cone offsets", [](GameConfig& c) { std::swap(c.aspect_cone.forward_offsets[0], c.aspect_cone.forward_offsets[2]); }},
        {"cone type offset", [](GameConfig& c) { c.aspect_cone.object_type_offset = 7; }},
        {"cone hysteresis", [](GameConfig& c) { c.aspect_cone.hysteresis_pixels = 0; }},
        {"cone reserve", [](GameConfig& c) { c.aspect_cone.queue_reserve = 3; }},
        {"cone queue addr", [](GameConfig& c) { c.aspect_cone.queue_count_addrs[2] = 0x800D1006u; }},
        {"cone capacity", [](GameConfig& c) { c.aspect_cone.queue_capacities[1] = 21; }},
        {"cone mask", [](GameConfig& c) { c.aspect_cone.queue_type_masks[0] = 1; }},
        {"patch expected", [](GameConfig& c) { c.patches[0].expected = 0; }},
        {"patch replacement", [](GameConfig& c) { c.patches[1].replacement = 3; }},
        {"batch funcs", [](GameConfig& c) { c.load_charge_batch_funcs.pop_back(); }},
    };
    // Each of these lists has two entries in full(), which the edit at index 1 needs. The
    // immediate lists and the batch functions have named edits above.
    auto words = {&GameConfig::sprite_tag_funcs,       &GameConfig::mod_function_entry_funcs,
                  &GameConfig::mod_instruction_sites,  &GameConfig::cull_bias_sites,
                  &GameConfig::cull_bias_lower_sites,  &GameConfig::cull_range_sites,
                  &GameConfig::cull_a1_sites,          &GameConfig::cull_screen_x_sites,
                  &GameConfig::cull_slti_sites,        &GameConfig::cull_slti_lower_sites,
                  &GameConfig::cull_bltz_sites,        &GameConfig::cull_negsub_sites,
                  &GameConfig::cull_vxrange_sites,     &GameConfig::cull_depth_sites,
                  &GameConfig::cull_plane_nx_sites,    &GameConfig::cull_xclip_load_sites,
                  &GameConfig::cull_nclip_keep_sites,  &GameConfig::cull_nclip_exact_sites,
                  &GameConfig::cull_branch_keep_sites, &GameConfig::backdrop_x_sites,
                  &GameConfig::backdrop_unsquash_funcs, &GameConfig::cull_bgez_sites,
                  &GameConfig::cull_clip_edge_x_load_sites, &GameConfig::local_viewport_width_sites};
    // The member pointer is captured by value because the edit runs after this loop has ended.
    // Adding 4 to the second entry, for example 0x80100008 to 0x8010000C, keeps it distinct from
    // the first, so it is not removed as a repeat.
    for (auto member : words) edits.push_back({"a words group", [member](GameConfig& c) { (c.*member)[1] += 4; }});
    // Starts with the unedited hash, so the first comparison already has something to differ from.
    std::vector<uint32_t> seen{overlay_codegen_config_hash(full())};
    for (const Named& n : edits) {
        GameConfig c = full();
        n.edit(c);
        const uint32_t h = overlay_codegen_config_hash(c);
        // Compares with every earlier result and not just the base, which also catches two members
        // that feed the hash in the same way, such as two lists run together without a separator.
        EXPECT_EQ(seen.end(), std::find(seen.begin(), seen.end(), h)) << n.what;
        seen.push_back(h);
    }
}

TEST(CodegenConfigHash, SegmentBitsCountOnlyOutsideThePhysicalGroups) {
    struct Case {
        const char* what;
        Edit edit;
        bool same;
    };
    // Keeps the low 29 bits and selects KSEG1: 0x80012000 becomes 0xA0012000, the same physical
    // address seen through the uncached segment.
    auto seg = [](uint32_t& a) { a = (a & 0x1FFFFFFFu) | 0xA0000000u; };
    // The four rows marked true are compared by physical address. Moving entry 0 to KSEG1 also
    // makes it numerically larger than entry 1, so those tables must not be ordered by the raw
    // address either. In the other rows the segment bits are part of the value.
    const Case cases[] = {
        {"packed_x", [&](GameConfig& c) { seg(c.cull_packed_x_sites[0].address); }, true},
        {"masked_reject", [&](GameConfig& c) { seg(c.cull_masked_reject_sites[0].address); }, true},
        {"mod_immediate", [&](GameConfig& c) { seg(c.mod_immediate_sites[0].address); }, true},
        {"patches", [&](GameConfig& c) { seg(c.patches[0].address); }, true},
        {"mod_instruction_sites", [&](GameConfig& c) { seg(c.mod_instruction_sites[0]); }, false},
        {"cull_bias", [&](GameConfig& c) { seg(c.cull_bias_sites[0]); }, false},
        {"signed_x_bounds", [&](GameConfig& c) { seg(c.signed_x_bound_sites[0].address); }, false},
        {"cull_keep", [&](GameConfig& c) { seg(c.cull_keep_sites[0].address); }, false},
        {"cull_sxy", [&](GameConfig& c) { seg(c.cull_sxy_sites[0].consumer_address); }, false},
        {"cull_scale", [&](GameConfig& c) { seg(c.cull_scale_sites[0].address); }, false},
        {"cull_angle", [&](GameConfig& c) { seg(c.cull_angle_sites[0].address); }, false},
        {"aspect_cone", [&](GameConfig& c) { seg(c.aspect_cone.sites[0].address); }, false},
    };
    const uint32_t base = overlay_codegen_config_hash(full());
    for (const Case& k : cases) {
        GameConfig c = full();
        k.edit(c);
        // Compares two booleans, so a row fails both when the hash moves unexpectedly and when it
        // fails to move.
        EXPECT_EQ(k.same, base == overlay_codegen_config_hash(c)) << k.what;
    }
}

TEST(CodegenConfigHash, ClipEdgeWordFallsBackToTheFirstWidthImmediate) {
    GameConfig derived;
    // The group needs at least one site, since an empty list adds nothing to the hash. The width
    // is left unset so that the fallback has to supply it.
    derived.cull_clip_edge_x_load_sites = {0x80010000u};
    GameConfig explicit_width = derived;
    explicit_width.cull_clip_edge_width = 320;  // the default list's first element
    EXPECT_EQ(overlay_codegen_config_hash(explicit_width), overlay_codegen_config_hash(derived));
    // The first entry, 0x180 (384), is the one used. Taking it after sorting would give 0x140
    // (320) and the hashes would differ.
    derived.cull_w_imms = {0x180, 0x140};  // file order decides, not sorted order
    // The width list is hashed in its own right, so both records need the same one for the
    // comparison to isolate the clip edge word.
    explicit_width.cull_w_imms = derived.cull_w_imms;
    explicit_width.cull_clip_edge_width = 0x180;
    EXPECT_EQ(overlay_codegen_config_hash(explicit_width), overlay_codegen_config_hash(derived));
    // With no widths to take from, the fallback is 320 again, so an empty list must not be read at
    // its front.
    derived.cull_w_imms.clear();
    explicit_width.cull_w_imms.clear();
    explicit_width.cull_clip_edge_width = 320;
    EXPECT_EQ(overlay_codegen_config_hash(explicit_width), overlay_codegen_config_hash(derived));
}
