/*
 * Checks the pre-pass, which walks a linked list of GPU packets before it is drawn and decides
 * which primitives are UI. The tests build an ordering table in guest memory, run
 * gpu_ws_prepass_linked_list on it and inspect the kept items, their anchors and the rejection
 * counters. Kept items are later looked up by packet key while the list is drawn, and the node
 * checks discard the whole result once the list differs from what was walked. Item grouping is
 * also compared with a slow pair-by-pair search. The pre-pass needs squash on and a picture wider
 * than 4:3.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/core/memory/mod_memory.h"
#include "tests/runtime/patches/widescreen/ws_tags_test_support.h"

using namespace ws_test;
using namespace ws_tags_test;

namespace {

constexpr uint32_t k_ot = 0x80060000u;

// Sets the two conditions the pre-pass depends on, squash and a squeezing projection, so a result
// of 0 in a test comes from its list or from a setting it changed.
struct WsPrepass : ::testing::Test {
    void SetUp() override {
        display();
        set_frame(9000);
        gpu_ws_set_auto_ui_squash(1);
        projection_scale();
    }
    // Read-only view of the global state, which the next pre-pass or a failed node check changes.
    static const WsPrepassState& P() { return g_ws_prepass; }
};

// Past the node limit the walk gives no partial result: the node count is back at 0 and the tile
// at the end is not reported. The overrun is counted once, not per node.
TEST_F(WsPrepass, NineThousandNodesYieldNothingAndOneCapRejection) {
    OtBuilder ot(k_ot);
    for (int i = 0; i < 9000; i++) ot.slot();
    ot.add({tile16(0xFF), xy(8, 8)});
    EXPECT_EQ(gpu_ws_prepass_linked_list(ot.write()), 0);
    EXPECT_EQ(P().count, 0u);
    EXPECT_EQ(P().node_count, 0u);
    EXPECT_EQ(P().reject[4], 1u);
}

TEST_F(WsPrepass, ALoopInTheListEndsTheWalk) {
    psx_write_word(k_ot, 0x00000000u | (k_ot & 0xFFFFFF));  // an empty node pointing at itself
    // A list that links back to itself ends under the same rejection counter as one that is too
    // long.
    EXPECT_EQ(gpu_ws_prepass_linked_list(k_ot), 0);
    EXPECT_EQ(P().reject[4], 1u);
    EXPECT_EQ(P().count, 0u);
}

TEST_F(WsPrepass, NothingHappensWithoutSquashOrAtFourThree) {
    OtBuilder ot(k_ot);
    ot.slot();
    ot.add({tile16(0xFF), xy(8, 8)});
    ot.write();
    EXPECT_EQ(gpu_ws_prepass_linked_list(k_ot), 1);
    gpu_ws_set_auto_ui_squash(0);
    EXPECT_EQ(gpu_ws_prepass_linked_list(k_ot), 0);
    EXPECT_EQ(P().node_count, 0u);
    // Squash goes back on first, so the 0 that follows is due to 4:3 alone.
    gpu_ws_set_auto_ui_squash(1);
    projection_scale(4, 3);
    EXPECT_EQ(gpu_ws_prepass_linked_list(k_ot), 0);
}

TEST_F(WsPrepass, LastRankOfTrianglesKeepsNothingUnlessRectanglesCoverThem) {
    const uint32_t tri = 0x20FFFFFFu;
    OtBuilder ot(k_ot);
    ot.slot();
    ot.add({tile16(0xFF), xy(100, 100)});  // rank 0
    ot.slot();
    ot.add({tri, xy(10, 10), xy(20, 10), xy(10, 20)});  // rank 1
    ot.write();
    // The last rank with something drawn decides. Rank 1 holds only a bare triangle, so nothing is
    // kept, and the tile in rank 0 does not take its place.
    EXPECT_EQ(gpu_ws_prepass_linked_list(k_ot), 0);
    EXPECT_EQ(P().rank, 1);
    // An axis-aligned rectangle of the same rank covering the triangle keeps it.
    OtBuilder ot2(k_ot);
    ot2.slot();
    ot2.slot();
    // One packet holds two commands. The rectangle covers 8 to 24 on both axes and so encloses the
    // triangle at 10 to 20; both are kept as items.
    ot2.add({0x60202020u, xy(8, 8), xy(16, 16), tri, xy(10, 10), xy(20, 10), xy(10, 20)});
    ot2.write();
    EXPECT_EQ(gpu_ws_prepass_linked_list(k_ot), 2);
    EXPECT_EQ(P().reject[8], 1u);
}

TEST_F(WsPrepass, BackingPanelIsRescuedAndDistantSpriteIsNot) {
    OtBuilder ot(k_ot);
    ot.slot();
    ot.add({0x60101010u, xy(0, 180), xy(80, 40)});    // rank 0: a panel around the HUD
    ot.add({0x7C808080u, xy(20, 230), 0x00000000u});  // rank 0: a sprite 10 lines below
    ot.slot();
    ot.add({tile16(0xFF), xy(10, 200)});  // rank 1: the HUD
    ot.write();
    EXPECT_EQ(gpu_ws_prepass_linked_list(k_ot), 2);
    EXPECT_EQ(P().rank, 1);
    // Items stay in list order, so the panel from the farther rank comes before the HUD tile.
    EXPECT_EQ(P().items[0].opcode, 0x60);
    EXPECT_EQ(P().items[1].opcode, 0x78);
    EXPECT_EQ(P().reject[7], 1u);
    EXPECT_EQ(P().rankdrop_count, 1u);
    EXPECT_EQ(P().rankdrop[0].opcode, 0x7C);
    EXPECT_EQ(P().reject[5], 1u);
}

TEST_F(WsPrepass, EditedPacketGivesReasonFive) {
    OtBuilder ot(k_ot);
    ot.slot();
    const size_t hud = ot.add({tile16(0xFF), xy(10, 200)});
    ot.write();
    ASSERT_EQ(gpu_ws_prepass_linked_list(k_ot), 1);
    // First the unchanged packet passes both the header and the word check, which shows that the
    // later discard comes from the edit.
    gpu_ws_validate_linked_list_header(ot.addrs[hud], psx_read_word(ot.addrs[hud]));
    gpu_ws_validate_linked_list_node(ot.addrs[hud], 2);
    ASSERT_EQ(P().count, 1u);
    // Only the colour changes; address, header and word count still match, so the hash of the
    // words has to catch it.
    psx_write_word(ot.word_addr(hud, 0), tile16(0x00FF00));
    gpu_ws_validate_linked_list_node(ot.addrs[hud], 2);
    EXPECT_EQ(P().count, 0u);
    EXPECT_EQ(P().stale_why[5], 1u);
    // Entry 6 is not a counter like the others: it holds the key of the packet that failed.
    EXPECT_EQ(P().stale_why[6], psx_gpu_packet_key(ot.addrs[hud]));
    EXPECT_EQ(P().reject[6], 1u);
    // No UI transform for the rest of the list.
    set_current(ot.word_addr(hud, 0), {tile16(0x00FF00), xy(10, 200)});
    EXPECT_EQ(ws_auto_ui_item(), nullptr);
}

// One deliberate difference between the walked list and the node being checked. A reason of 0
// means the node matches and the pre-pass survives; any other value is the index in stale_why that
// must be counted.
struct CheckCase {
    const char* name;
    int kind;  // 0 header, 1 words
    int32_t node_delta;
    uint32_t header_xor, words;
    uint32_t reason;
};

TEST_F(WsPrepass, NodeChecksDiscardOnAnyDifference) {
    const CheckCase cases[] = {
        {"unknown node", 0, 0x100, 0, 0, 2},
        {"other header", 0, 0, 0x01000000u, 0, 3},
        {"other word count", 1, 0, 0, 3, 4},
        {"same", 1, 0, 0, 2, 0},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the counters left by the previous case, since each case expects exactly 1.
        ws_prepass_power_on_reset();
        OtBuilder ot(k_ot);
        ot.slot();
        const size_t hud = ot.add({tile16(0xFF), xy(10, 200)});
        ot.write();
        ASSERT_EQ(gpu_ws_prepass_linked_list(k_ot), 1);
        const uint32_t a = ot.addrs[hud] + (uint32_t)c.node_delta;
        if (c.kind == 0)
            gpu_ws_validate_linked_list_header(a, psx_read_word(ot.addrs[hud]) ^ c.header_xor);
        else
            gpu_ws_validate_linked_list_node(a, c.words);
        EXPECT_EQ(P().count, c.reason ? 0u : 1u);
        if (c.reason) {
            EXPECT_EQ(P().stale_why[c.reason], 1u);
        }
    }
}

// A screen with 32 items is treated as dense, and every item is then anchored at the centre, 160,
// instead of by its own third. Game mode turns this off for the same list.
TEST_F(WsPrepass, ThirtyTwoItemsAreDenseUnlessGteGameMode) {
    for (int gte = 0; gte < 2; gte++) {
        SCOPED_TRACE(gte ? "gte game mode" : "plain");
        gpu_ws_set_gte_game_mode(gte);
        OtBuilder ot(k_ot);
        ot.slot();
        // Eight columns 10 pixels apart in four rows 20 lines apart.
        for (int i = 0; i < 32; i++) ot.add({tile8(0x10 + (uint32_t)i), xy(10 * (i % 8), 10 + 20 * (i / 8))});
        ot.write();
        ASSERT_EQ(gpu_ws_prepass_linked_list(k_ot), 32);
        EXPECT_EQ(P().dense, gte ? 0 : 1);
        for (uint32_t i = 0; i < 32 && !gte; i++) EXPECT_EQ(P().items[i].anchor_x, 160);
    }
}

TEST_F(WsPrepass, SameKindIconsGroupWithinTwentyFourPixels) {
    struct G {
        int32_t gap;
        bool grouped;
    } cases[] = {{20, true}, {24, true}, {30, false}};
    for (const G& c : cases) {
        WsGroupItem items[2] = {{5, 100, 8, 50, 8, 0, 0}, {5, 108 + c.gap, 8, 80, 8, 0, 0}};
        ws_ui_group_assign(items, 2, 320, 0, 1);
        EXPECT_EQ(items[0].group == items[1].group, c.grouped) << "gap " << c.gap;
        EXPECT_EQ(items[0].anchor_x == items[1].anchor_x, c.grouped) << "gap " << c.gap;
    }
    // Different kinds far apart stay separate, so each gets the anchor of its own third.
    WsGroupItem thirds[3] = {{1, 10, 8, 0, 8, 0, 0}, {2, 156, 8, 100, 8, 0, 0}, {3, 300, 8, 200, 8, 0, 0}};
    ws_ui_group_assign(thirds, 3, 320, 0, 0);
    EXPECT_EQ(thirds[0].anchor_x, 0);
    EXPECT_EQ(thirds[1].anchor_x, 160);
    EXPECT_EQ(thirds[2].anchor_x, 320);
}

// A real pre-pass supplies the anchors here. The right tile is drawn first although it comes
// second in the list, because items are found by packet address and not by position. It moves to
// 320 - 24 * 3/4 = 302, and the left one to 8 * 3/4 = 6.
TEST_F(WsPrepass, HudItemsAreScaledAboutTheirGroupAnchorWhileTheListRuns) {
    OtBuilder ot(k_ot);
    ot.slot();
    const size_t left = ot.add({tile16(0xFF), xy(8, 200)});
    const size_t right = ot.add({tile16(0xFF00), xy(296, 200)});
    ot.write();
    ASSERT_EQ(gpu_ws_prepass_linked_list(k_ot), 2);
    EXPECT_EQ(P().items[0].anchor_x, 0);
    EXPECT_EQ(P().items[1].anchor_x, 320);
    EXPECT_EQ(P().items[0].anchor_y, 216);  // lower half: anchored at the bottom
    set_current(ot.word_addr(right, 0), {tile16(0xFF00), xy(296, 200)});
    int32_t x = 296, w = 16;
    EXPECT_EQ(ws_sprt_fixed_transform(&x, &w, 16), 12);
    EXPECT_EQ(x, 302);
    set_current(ot.word_addr(left, 0), {tile16(0xFF), xy(8, 200)});
    x = 8;
    EXPECT_EQ(ws_sprt_fixed_transform(&x, &w, 16), 12);
    EXPECT_EQ(x, 6);
    EXPECT_EQ(ws_auto_ui_candidate_count, 2u);
    EXPECT_EQ(ws_auto_ui_transform_count, 2u);
}

// The rank starts at -1 and rises with each node that has no words, so 0x100 opens rank 0, the
// 3-word packet stays in it and 0x110 opens rank 1. Restore sets a saved rank directly, and the
// end of the list closes it.
TEST_F(WsPrepass, OrderingTableRankFollowsTheEmptyNodes) {
    gpu_ws_begin_linked_list();
    EXPECT_EQ(P().ot_rank, -1);
    gpu_set_gp0_linked_list_node(0x100, 0);
    gpu_set_gp0_linked_list_node(0x104, 3);
    gpu_set_gp0_linked_list_node(0x110, 0);
    EXPECT_EQ(P().ot_rank, 1);
    gpu_ws_restore_linked_list_rank(7);
    EXPECT_EQ(P().ot_rank, 7);
    gpu_ws_end_linked_list();
    EXPECT_EQ(P().ot_rank, -1);
}

}  // namespace

namespace {

// Every pair checked against the three joining rules, the plain way.
std::vector<int32_t> groups_by_pairs(const std::vector<WsGroupItem>& items) {
    const int32_t n = (int32_t)items.size();
    std::vector<int32_t> g(n);
    // Every item starts as its own group, numbered by its index. Merging keeps the smaller number,
    // so a finished group carries the index of its first item.
    for (int32_t i = 0; i < n; i++) g[i] = i;
    auto gap = [](int32_t a0, int32_t a1, int32_t b0, int32_t b1) {
        // Distance between two spans; spans that touch or overlap have distance 0.
        const int32_t v = std::max(a0, b0) - std::min(a1, b1);
        return v > 0 ? v : 0;
    };
    // Repeats until a full pass changes nothing, because joining is transitive: A with B and B
    // with C puts A and C together. It ends because each change lowers a group number.
    for (bool changed = true; changed;) {
        changed = false;
        for (int32_t j = 0; j < n; j++)
            for (int32_t l = j + 1; l < n; l++) {
                const WsGroupItem& a = items[j];
                const WsGroupItem& b = items[l];
                const int32_t hg = gap(a.x, a.x + a.w, b.x, b.x + b.w), vg = gap(a.y, a.y + a.h, b.y, b.y + b.h);
                const bool hov = a.x < b.x + b.w && b.x < a.x + a.w;
                // Three ways to join: overlapping columns at most 4 lines apart; the same kind
                // within 24 columns, whatever the vertical distance; or neighbours in the list
                // that are close on both axes.
                if (!((hov && vg <= 4) || (a.kind == b.kind && hg <= 24) || (l == j + 1 && hg <= 24 && vg <= 4)))
                    continue;
                const int32_t m = std::min(g[j], g[l]);
                if (g[j] != m || g[l] != m) {
                    const int32_t old_j = g[j], old_l = g[l];
                    // Relabels every member of both groups, not just the two items, so that
                    // earlier merges are not split.
                    for (int32_t& v : g)
                        if (v == old_j || v == old_l) v = m;
                    changed = true;
                }
            }
    }
    return g;
}

TEST_F(WsPrepass, GroupingMatchesEveryPairChecked) {
    // A fixed seed makes each run use the same items, so a failing round can be repeated.
    uint32_t seed = 12345;
    auto rnd = [&seed](uint32_t n) {
        // Drops the low 8 bits, which repeat quickly in this kind of generator.
        seed = seed * 1103515245u + 12345u;
        return (int32_t)((seed >> 8) % n);
    };
    for (int round = 0; round < 40; round++) {
        const int32_t n = 1 + rnd(120);
        std::vector<WsGroupItem> items(n);
        // x runs from -40 to 359, so items may hang over either edge, and a width may be 0.
        for (WsGroupItem& it : items) it = WsGroupItem{1 + rnd(4), rnd(400) - 40, rnd(40), rnd(240), 1 + rnd(20), 0, 0};
        const std::vector<int32_t> want = groups_by_pairs(items);
        // The last argument alternates between rounds; the groups must match the pair search for
        // both values.
        ws_ui_group_assign(items.data(), n, 320, 0, round & 1);
        for (int32_t i = 0; i < n; i++) ASSERT_EQ(items[i].group, want[i]) << "round " << round << " item " << i;
    }
}

}  // namespace

namespace {

// The automatic-UI JSON: the pre-pass's candidates, rank drops and rejections,
// and a small buffer cut at a whole entry without running past its end.
TEST_F(WsPrepass, UiGroupsJsonListsThePrepassAndStaysInItsBuffer) {
    // The same list as in the backing panel test: two kept items, one rescued panel and one
    // rank-dropped sprite, so each section of the output has an entry.
    OtBuilder ot(k_ot);
    ot.slot();
    ot.add({0x60101010u, xy(0, 180), xy(80, 40)});
    ot.add({0x7C808080u, xy(20, 230), 0x00000000u});
    ot.slot();
    ot.add({tile16(0xFF), xy(10, 200)});
    ot.write();
    ASSERT_EQ(gpu_ws_prepass_linked_list(k_ot), 2);
    std::vector<char> buf(8192);
    const int32_t n = psx_ws_ui_groups_json(buf.data(), int32_t(buf.size()));
    const std::string j(buf.data(), size_t(n));
    EXPECT_NE(j.find("\"rank\":1,"), std::string::npos) << j;
    EXPECT_NE(j.find("\"backing_panels\":1,"), std::string::npos) << j;
    EXPECT_NE(j.find("\"n\":2,"), std::string::npos) << j;
    EXPECT_NE(j.find("\"rank_dropped\":[{\"op\":\"7c\""), std::string::npos) << j;
    EXPECT_NE(j.find("{\"i\":0,\"op\":\"60\""), std::string::npos) << j;
    EXPECT_NE(j.find("\"family\":2,"), std::string::npos) << j;
    EXPECT_NE(j.find(",\"src\":\""), std::string::npos) << j;
    EXPECT_EQ(j.back(), ']');

    for (int32_t size : {1, 16, 200, 300}) {
        // The 8 extra characters lie past the size passed in; a write beyond the buffer would
        // overwrite a '#'.
        std::vector<char> small(size_t(size) + 8, '#');
        const int32_t m = psx_ws_ui_groups_json(small.data(), size);
        // The returned length stays below the size, even when the size is 1.
        EXPECT_LT(m, size) << size;
        for (size_t i = size_t(size); i < small.size(); ++i) EXPECT_EQ(small[i], '#') << size;
        // No item entry is written without its room.
        EXPECT_EQ(std::string(small.data(), size_t(m)).find("{\"i\":"), std::string::npos) << size;
    }
}

}  // namespace
