/*
 * Feeds small TOML fragments to GameTomlCase and checks what the widescreen tables turn into. A
 * fragment either loads, and the test reads the resulting GameConfig, or fails, and the test reads
 * the error text. The tests go from defaults through a full table to rejected values, accepted
 * edge values and values of the wrong TOML type. The last three together pin where the limits lie
 * and whether a loader rule or the typed reader reports the failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/config/game_config.h"
#include "tests/runtime/config/game_toml_case.h"
#include "tests/runtime/config/mips_words.h"

using namespace Kelvane;
using kelvane_test::Broken;
using kelvane_test::expect_messages;
using kelvane_test::GameTomlCase;
using kelvane_test::q;
namespace m = kelvane_test::mips;

namespace {

using U = std::vector<uint32_t>;

// Builds one array-of-tables entry, so joining several results gives several entries in that
// order. A plain key placed after the text would belong to the last entry, which is why callers
// append only further headers.
std::string signed_bound(uint32_t address, uint32_t word) {
    return "[[widescreen.signed_x_bound]]\naddress = " + q(address) + "\nexpected = " + q(word) + "\n";
}

}  // namespace

TEST(WidescreenTable, AbsentTableGivesEveryDefault) {
    GameTomlCase c;
    // No table, an empty table and an empty nested table must all behave the same, so a header
    // alone switches nothing on.
    for (const char* tables : {"", "\n[widescreen]\n", "\n[widescreen]\n[widescreen.bg2d]\n"}) {
        const GameConfig gc = c.load(tables);
        EXPECT_TRUE(gc.native_wide);
        EXPECT_TRUE(gc.widescreen_offer);
        EXPECT_FALSE(gc.hud_sprt_squash || gc.auto_ui_squash || gc.auto_ui_in_place || gc.auto_ui_proportional ||
                     gc.full_2d || gc.gte_game_mode || gc.precise_nclip || gc.nw_hud_corners || gc.nw_backdrop ||
                     gc.clear_reveal || gc.nw_flat_backdrop || gc.nw_phase_backdrop || gc.nw_textured_edges ||
                     gc.nw_full_mirror || gc.adaptive_view || gc.offer_ultrawide);
        EXPECT_TRUE(gc.sprite_tag_funcs.empty() && gc.gameplay_state_values.empty() && gc.signed_x_bound_sites.empty() &&
                    gc.backdrop_x_sites.empty() && gc.dome_call_sites.empty());
        EXPECT_EQ(0u, gc.sprite_anchor_addr);
        EXPECT_EQ(0, gc.nw_textured_edge_scale);
        // Gathers the members for one comparison. The order has to match the expected list below,
        // which ends in 64 columns, 3 layers, a struct stride of 84 and a cap of 1000.
        const uint32_t bg[] = {gc.bg2d_layer_base,  gc.bg2d_ring_base,   gc.bg2d_map_size_addr,
                               gc.bg2d_layer_stride_addr, gc.bg2d_ring_cols, gc.bg2d_layer_count,
                               gc.bg2d_layer_struct_stride, gc.bg2d_packet_cap};
        EXPECT_EQ((U{0x800971F8u, 0x800A21B8u, 0x800CD338u, 0x8008EC10u, 64, 3, 84, 1000}), U(bg, bg + 8)) << tables;
        EXPECT_EQ(0u, gc.bg2d_init_func | gc.bg2d_count_site | gc.bg2d_cap_site);
        EXPECT_EQ((U{320, 321}), gc.cull_w_imms);
        EXPECT_EQ((U{224, 241}), gc.cull_h_imms);
        // With no sites configured the forward offsets still hold 0, 2 and 4.
        EXPECT_EQ(0u, gc.aspect_cone.sites.size());
        EXPECT_EQ(0, gc.aspect_cone.forward_offsets[0]);
        EXPECT_EQ(2, gc.aspect_cone.forward_offsets[1]);
        EXPECT_EQ(4, gc.aspect_cone.forward_offsets[2]);
    }
}

// Uses values that differ from the defaults checked above, so a key that is ignored shows up.
TEST(WidescreenTable, EveryKeyLoadsIntoItsMember) {
    GameTomlCase c;
    // The signed_x_bound entries sit after the last plain [widescreen] key and before
    // [widescreen.bg2d], because in TOML a key belongs to the nearest header above it.
    const GameConfig gc = c.load(std::string(R"(
[widescreen]
sprite_tag_funcs = ["80010000", "0x80010000", "80020000"]
sprite_anchor_addr = "800F0000"
hud_sprt_squash = true
auto_ui_squash = true
auto_ui_anchor = "in_place"
auto_ui_size = "proportional"
full_2d = true
gte_game_mode = true
precise_nclip = true
gameplay_state_addr = "800C0000"
gameplay_state_values = ["1", "2", "3"]
native_wide = false
nw_hud_corners = true
nw_left_hud_packet_lo = "100"
nw_left_hud_packet_hi = "104"
nw_backdrop = true
clear_reveal = true
nw_flat_backdrop = true
nw_phase_backdrop = true
nw_textured_edges = true
nw_textured_edge_scale = 150
nw_full_mirror = true
offer = false
offer_ultrawide = true
adaptive_view = true
)") + signed_bound(0x80010100u, m::lui(1, 0xFFFF)) +
                                 signed_bound(0x80010102u, m::addiu(2, 0, -320)) +
                                 signed_bound(0x00010200u, m::ori(3, 0, 0x140)) + R"(
[widescreen.bg2d]
count_site = "80040000"
startcol_site = "80040004"
startx_site = "80040008"
stream_left_site = "8004000C"
stream_right_site = "80040010"
bufbase_site = "80040014"
cap_site = "80040018"
layer_base = "80050000"
ring_base = "80051000"
map_size_addr = "80052000"
layer_stride_addr = "80053000"
ring_cols = 128
layer_count = 2
layer_struct_stride = 96
packet_cap = 4294967295
init_func = "80054000"

[widescreen.backdrop]
x_sites = ["80060000", "80060000"]
unsquash_funcs = ["80061000"]

[widescreen.dome]
call_sites = ["80070000"]
)");
    EXPECT_EQ((U{0x80010000u, 0x80010000u, 0x80020000u}), gc.sprite_tag_funcs);  // repeats kept
    EXPECT_EQ(0x800F0000u, gc.sprite_anchor_addr);
    EXPECT_TRUE(gc.hud_sprt_squash && gc.auto_ui_squash && gc.auto_ui_in_place && gc.auto_ui_proportional);
    EXPECT_TRUE(gc.full_2d && gc.gte_game_mode && gc.precise_nclip);
    EXPECT_EQ(0x800C0000u, gc.gameplay_state_addr);
    EXPECT_EQ((U{1, 2, 3}), gc.gameplay_state_values);
    EXPECT_FALSE(gc.native_wide);
    EXPECT_TRUE(gc.nw_hud_corners);
    // The strings are read as hex even without a prefix: "100" gives 256, not 100.
    EXPECT_EQ(0x100u, gc.nw_left_hud_packet_lo);
    EXPECT_EQ(0x104u, gc.nw_left_hud_packet_hi);
    EXPECT_TRUE(gc.nw_backdrop && gc.clear_reveal && gc.nw_flat_backdrop && gc.nw_phase_backdrop &&
                gc.nw_textured_edges && gc.nw_full_mirror);
    EXPECT_EQ(150, gc.nw_textured_edge_scale);
    EXPECT_FALSE(gc.widescreen_offer);
    EXPECT_TRUE(gc.offer_ultrawide && gc.adaptive_view);
    // Stops the test on a wrong count, since the checks below index the first three elements.
    ASSERT_EQ(3u, gc.signed_x_bound_sites.size());
    EXPECT_EQ((WidescreenSignedBoundSite{0x80010100u, m::lui(1, 0xFFFF)}), gc.signed_x_bound_sites[0]);
    // The address is only halfword aligned and the immediate is negative; both load and are kept
    // as given.
    EXPECT_EQ((WidescreenSignedBoundSite{0x80010102u, m::addiu(2, 0, -320)}), gc.signed_x_bound_sites[1]);
    // The address is stored without its top bit, although the duplicate check treats 0x80010000
    // and 0x00010000 as the same place.
    EXPECT_EQ((WidescreenSignedBoundSite{0x00010200u, m::ori(3, 0, 0x140)}), gc.signed_x_bound_sites[2]);
    const uint32_t bg[] = {gc.bg2d_count_site,     gc.bg2d_startcol_site,     gc.bg2d_startx_site,
                           gc.bg2d_stream_left_site, gc.bg2d_stream_right_site, gc.bg2d_bufbase_site,
                           gc.bg2d_cap_site,       gc.bg2d_layer_base,        gc.bg2d_ring_base,
                           gc.bg2d_map_size_addr,  gc.bg2d_layer_stride_addr, gc.bg2d_ring_cols,
                           gc.bg2d_layer_count,    gc.bg2d_layer_struct_stride, gc.bg2d_init_func,
                           gc.bg2d_packet_cap};
    // The cap was written as 4294967295, the largest 32-bit value; one more is rejected in the
    // next test.
    EXPECT_EQ((U{0x80040000u, 0x80040004u, 0x80040008u, 0x8004000Cu, 0x80040010u, 0x80040014u, 0x80040018u,
                 0x80050000u, 0x80051000u, 0x80052000u, 0x80053000u, 128, 2, 96, 0x80054000u, 0xFFFFFFFFu}),
              U(bg, bg + 16));
    // Repeated sites are kept here, unlike signed_x_bound addresses, where a repeat is an error.
    EXPECT_EQ((U{0x80060000u, 0x80060000u}), gc.backdrop_x_sites);
    EXPECT_EQ((U{0x80061000u}), gc.backdrop_unsquash_funcs);
    EXPECT_EQ((U{0x80070000u}), gc.dome_call_sites);
}

// Where a fragment breaks two rules, its row also fixes which one is reported first. For example,
// addiu(0, 1, 5) has a non-zero rs and also writes $zero, and the rs message wins; ring_cols = 0
// is refused as not positive before the power-of-two rule is applied.
TEST(WidescreenTable, BrokenKeysGiveTheirExactMessages) {
    const std::string w = "\n[widescreen]\n";
    // Presence and content are judged apart: an empty gameplay_state_values without an address
    // gives the set-together message, and with an address the must-not-be-empty one. An anchor of
    // "0" counts as unset. A packet range from 100 to 100 is empty, so its upper end is exclusive.
    // The duplicate message names the second address as written. For packet_cap, 4294967296 is 2
    // to the power 32, one past the limit.
    expect_messages({
        {w + "sprite_tag_funcs = [\"80010000\"]\nsprite_anchor_addr = \"0\"\n",
         "FILE: [widescreen] sprite_tag_funcs requires sprite_anchor_addr"},
        {w + "sprite_tag_funcs = [\"80010000\"]\n", "FILE: [widescreen] sprite_tag_funcs requires sprite_anchor_addr"},
        {w + "auto_ui_anchor = \"Edges\"\n",
         "FILE: [widescreen] auto_ui_anchor must be \"edges\" or \"in_place\", got \"Edges\""},
        {w + "auto_ui_size = \"big\"\n",
         "FILE: [widescreen] auto_ui_size must be \"original\" or \"proportional\", got \"big\""},
        {w + "gameplay_state_values = []\n",
         "FILE: [widescreen] gameplay_state_addr and gameplay_state_values must be set together"},
        {w + "gameplay_state_addr = \"800C0000\"\n",
         "FILE: [widescreen] gameplay_state_addr and gameplay_state_values must be set together"},
        {w + "gameplay_state_addr = \"800C0000\"\ngameplay_state_values = []\n",
         "FILE: [widescreen] gameplay_state_values must not be empty"},
        {w + "nw_left_hud_packet_hi = \"104\"\n",
         "FILE: [widescreen] nw_left_hud_packet_lo and nw_left_hud_packet_hi must be set together"},
        {w + "nw_left_hud_packet_lo = \"100\"\nnw_left_hud_packet_hi = \"100\"\n",
         "FILE: [widescreen] nw_left_hud_packet range is empty or reversed"},
        {w + "nw_left_hud_packet_lo = \"104\"\nnw_left_hud_packet_hi = \"100\"\n",
         "FILE: [widescreen] nw_left_hud_packet range is empty or reversed"},
        {w + "nw_textured_edge_scale = 99\n", "FILE: [widescreen] nw_textured_edge_scale must be 0 or in [100, 400]"},
        {w + "nw_textured_edge_scale = 401\n", "FILE: [widescreen] nw_textured_edge_scale must be 0 or in [100, 400]"},
        {w + "nw_textured_edge_scale = -1\n", "FILE: [widescreen] nw_textured_edge_scale must be 0 or in [100, 400]"},
        {w + signed_bound(0x80010000u, m::addi(1, 0, 5)),
         "FILE: [[widescreen.signed_x_bound]] expected must be LUI or ADDIU/ORI"},
        {w + signed_bound(0x80010000u, m::andi(1, 0, 5)),
         "FILE: [[widescreen.signed_x_bound]] expected must be LUI or ADDIU/ORI"},
        {w + signed_bound(0x80010000u, m::addiu(0, 1, 5)),
         "FILE: [[widescreen.signed_x_bound]] ADDIU/ORI expected must use rs=$zero"},
        {w + signed_bound(0x80010000u, m::ori(0, 0, 5)),
         "FILE: [[widescreen.signed_x_bound]] ADDIU/ORI expected must not write $zero"},
        {w + signed_bound(0x80010000u, m::addiu(1, 0, 0)),
         "FILE: [[widescreen.signed_x_bound]] ADDIU/ORI expected must have a non-zero signed screen edge"},
        {w + signed_bound(0x80010000u, m::lui(1, 1)) + signed_bound(0x00010000u, m::lui(2, 1)),
         "FILE: duplicate [[widescreen.signed_x_bound]] address 0x00010000"},
        {w + "[widescreen.bg2d]\nring_cols = 48\n", "widescreen.bg2d.ring_cols must be a power of two"},
        {w + "[widescreen.bg2d]\nring_cols = 0\n", "widescreen.bg2d.ring_cols must be a positive 32-bit integer"},
        {w + "[widescreen.bg2d]\nlayer_count = -1\n", "widescreen.bg2d.layer_count must be a positive 32-bit integer"},
        {w + "[widescreen.bg2d]\npacket_cap = 4294967296\n",
         "widescreen.bg2d.packet_cap must be a positive 32-bit integer"},
        {w + "[widescreen.bg2d]\nlayer_base = \"zz\"\n",
         "config field 'widescreen.bg2d.layer_base': expected hex string, got 'zz' (stoul)"},
    });
}

TEST(WidescreenTable, EdgeValuesThatLoad) {
    GameTomlCase c;
    // 0 is allowed apart from the range, and 100 and 400 are its inclusive ends; 99 and 401 fail
    // above.
    for (const char* scale : {"0", "100", "400"})
        EXPECT_EQ("", c.error(std::string("\n[widescreen]\nnw_textured_edge_scale = ") + scale + "\n")) << scale;
    // An empty function list needs no sprite_anchor_addr; only a list with entries does.
    EXPECT_EQ("", c.error("\n[widescreen]\nsprite_tag_funcs = []\n"));
    EXPECT_EQ("", c.error("\n[widescreen]\nnw_left_hud_packet_lo = \"100\"\nnw_left_hud_packet_hi = \"104\"\n"));
    EXPECT_FALSE(c.load("\n[widescreen]\nauto_ui_anchor = \"edges\"\nauto_ui_size = \"original\"\n").auto_ui_in_place);
    // 1 is the smallest power of two, so it meets both ring_cols rules.
    EXPECT_EQ(1u, c.load("\n[widescreen.bg2d]\nring_cols = 1\n").bg2d_ring_cols);
}

// Most rows give a key the wrong TOML type, such as an integer address instead of a hex string, or
// a string where bg2d should be a table. The last row instead leaves out expected.
TEST(WidescreenTable, WrongTomlTypesFailInTheReader) {
    GameTomlCase c;
    for (const char* tables :
         {"\n[widescreen]\nsprite_anchor_addr = 0x800F0000\n", "\n[widescreen]\nfull_2d = 1\n",
          "\n[widescreen]\nauto_ui_anchor = true\n", "\n[widescreen]\nnw_textured_edge_scale = 1.5\n",
          "\n[widescreen]\ncull = 3\n", "\n[widescreen]\nbg2d = \"x\"\n", "\n[widescreen]\nsprite_tag_funcs = [1]\n",
          "\n[widescreen.bg2d]\nring_cols = \"64\"\n", "\n[[widescreen.signed_x_bound]]\naddress = \"80010000\"\n"}) {
        const std::string e = c.error(tables);
        // Needed beside the next check, because an empty string would pass that one too.
        EXPECT_NE("", e) << tables;
        // The [widescreen] rule messages above begin with this text, so its absence shows that the
        // value was refused before those rules ran.
        EXPECT_EQ(std::string::npos, e.find("FILE: [")) << tables << " -> " << e;
    }
}
