/*
 * Exercises the widescreen tags that are attached to GPU packets in guest RAM. A typical test
 * writes a packet, tags it, makes it the current primitive and asks the lookups what they find.
 * Tag calls take the address of the packet header, while lookups take the first command word four
 * bytes later. Tags carry a frame stamp, and several also a guard over the packet words, so tests
 * change the frame or the words to make a tag lapse. The tables are global, so loops that tag in
 * each row reset them first, then set the mode and write the packet. The last tests send the
 * tables through snapshots and checkpoints.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "runtime/core/memory/mod_memory.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/include/cpu_state.h"
#include "tests/runtime/patches/widescreen/ws_tags_test_support.h"

using namespace ws_test;
using namespace ws_tags_test;

namespace {

// Starting frame of each test, far enough from zero that stamps such as F - 3 do not wrap.
constexpr uint32_t F = 5000;

// SetUp fixes the display and the frame but not the widescreen mode; a test that needs one picks
// native_wide or projection_scale itself before tagging.
struct WsTags : ::testing::Test {
    void SetUp() override {
        display();
        set_frame(F);
    }
    // A 16x16 red tile packet with its header at `a`.
    static std::vector<uint32_t> tile_at(uint32_t a, uint32_t colour = 0x0000FF) {
        // The words are returned so that a test can hand the same ones to set_current; a guarded
        // tag fails if they differ from the tagged ones.
        std::vector<uint32_t> w{tile16(colour), xy(8, 8)};
        put_packet(a, w);
        return w;
    }
};

// The second word is zero on purpose: {0x78000000, 0} must not hash like {0x78000000} alone, or a
// packet that grew by a zero word would pass as the tagged one.
TEST_F(WsTags, EmptyGuardHashIsTheFixedValue) {
    EXPECT_EQ(ws_guard_hash(nullptr, 0), 0x44BD2BD473CCF799ull);
    WsGuard g{};
    const uint32_t w[2] = {0x78000000u, 0};
    ws_prepass_packet_guard(&g, w, 2);
    EXPECT_EQ(g.count, 2u);
    EXPECT_NE(g.hash, ws_guard_hash(w, 1));
}

// Expected results for one tag age: the raw lookup gives 1 for a hit and -1 for a tag outside its
// frame window, while the anchor query gives 1 or 0.
struct AgeCase {
    int32_t age;
    int lookup;
    int anchored;
};

TEST_F(WsTags, HudTagIsHonouredForThreeFramesOnly) {
    // A tag made in frame 5000 holds through 5002 and is gone in 5003. Age -1 is a tag stamped one
    // frame ahead of the lookup, which must count as expired and not as fresh.
    const AgeCase cases[] = {{0, 1, 1}, {1, 1, 1}, {2, 1, 1}, {3, -1, 0}, {-1, -1, 0}};
    for (const AgeCase& c : cases) {
        SCOPED_TRACE("age " + std::to_string(c.age));
        // Without the reset, the tag and frame left by the previous row would still be in the
        // tables.
        ws_tags_power_on_reset();
        native_wide();
        set_frame(F);
        const auto w = tile_at(k_packets);
        ASSERT_EQ(gpu_ws_tag_hud_prim(k_packets, -5), 1);
        set_frame(F + c.age);
        set_current(k_packets + 4, w);
        // The 9 is there so that a hit has to write 0 over it. The side went in as -5 and comes
        // back as its sign, -1.
        int32_t side = 0, projected = 9;
        EXPECT_EQ(ws_hud_anchor_lookup_key(WS_TAG_HUD_ANCHOR, psx_gpu_packet_key(k_packets + 4), 2,
                                           (uint32_t)(F + c.age), &side, &projected),
                  c.lookup);
        EXPECT_EQ(ws_explicit_hud_anchor_ex(nullptr, nullptr), c.anchored);
        if (c.lookup == 1) {
            EXPECT_EQ(side, -1);
            EXPECT_EQ(projected, 0);
        }
    }
}

// A guest may build a new primitive at an address that was tagged earlier in the same frame. The
// guard catches this, and the lookup answers -2, distinct from the -1 of an expired tag.
TEST_F(WsTags, RewrittenPacketFailsTheGuard) {
    native_wide();
    auto w = tile_at(k_packets);
    ASSERT_EQ(gpu_ws_tag_hud_prim(k_packets, 1), 1);
    w[0] = tile16(0x00FF00);  // the game reuses the packet with another colour
    put_packet(k_packets, w);
    set_current(k_packets + 4, w);
    EXPECT_EQ(ws_hud_anchor_lookup_result_ex(WS_TAG_HUD_ANCHOR, k_packets + 4, 2, F), -2);
    EXPECT_EQ(ws_explicit_hud_anchor_ex(nullptr, nullptr), 0);
    // Two queries have failed by this point but one mismatch is counted, so the statistics are not
    // raised by both query paths.
    WsTagStats hud{};
    gpu_ws_get_tag_stats(&hud, nullptr);
    EXPECT_EQ(hud.guard_mismatches, 1u);
    EXPECT_EQ(hud.tag_calls, 1u);
    EXPECT_EQ(hud.hits, 0u);
    // Another word count is a mismatch too.
    EXPECT_EQ(ws_hud_anchor_lookup_result_ex(WS_TAG_HUD_ANCHOR, k_packets + 4, 3, F), -2);
}

// Moving the tile from x 8 to x 9 is enough to lose the tag. The packet in RAM is not rewritten
// here, so the guard has to be checked against the words of the current primitive.
TEST_F(WsTags, GuardedScreenTagMatchesOnlyTheWordsItWasMadeFor) {
    projection_scale();
    auto w = tile_at(k_packets);
    ASSERT_EQ(gpu_ws_tag_screen_prim(k_packets, 160), 1);
    set_current(k_packets + 4, w);
    EXPECT_EQ(psx_ws_prim_is_tagged(), 1);
    int32_t anchor = 0;
    EXPECT_EQ(ws_tagged_anchor(&anchor), 1);
    EXPECT_EQ(anchor, 160);
    w[1] = xy(9, 8);
    set_current(k_packets + 4, w);
    EXPECT_EQ(psx_ws_prim_is_tagged(), 0);
    EXPECT_EQ(ws_screen_tag(nullptr), 0);
}

// The probes listed as stale are filled with old stamps before the ninth key arrives.
struct EvictCase {
    const char* name;
    std::vector<int> stale_probes;  // probes written 3 frames earlier
    int victim;                     // probe the ninth key takes
};

// A key may sit in any of eight consecutive slots starting at its home slot. When all are taken,
// the stale one furthest from home gives way, and if none is stale the home slot does.
TEST_F(WsTags, NinthCollidingPacketEvictsTheHighestStaleProbeElseHome) {
    const EvictCase cases[] = {
        {"none stale", {}, 0},
        {"probes 3 and 5 stale", {3, 5}, 5},
        {"only home stale", {0}, 0},
        {"probe 7 stale", {1, 7}, 7},
    };
    // Keys are 0x4000 apart, which is 4096 slots after the shift by 2, so all nine land on the
    // same home slot. That slot is 0, so home + i cannot run off the end of the table.
    const uint32_t base = 0x10000;  // every key below shares home slot 0x10000 >> 2 & 4095
    const uint32_t home = (base >> 2) & 4095;
    for (const EvictCase& c : cases) {
        SCOPED_TRACE(c.name);
        ws_tags_power_on_reset();
        // A guard over zero words lets the test insert keys directly, with no packet behind them.
        const WsGuard g{0, k_ws_empty_guard_hash};
        for (int i = 0; i < 8; i++) {
            bool stale = false;
            for (int s : c.stale_probes) stale = stale || s == i;
            // F - 3 is the first age outside the three-frame window.
            ws_hud_anchor_insert_stored(WS_TAG_HUD_ANCHOR, base + 0x4000u * (uint32_t)i, 1, 0, &g, stale ? F - 3 : F);
        }
        // Confirms the setup: each key went to the next empty slot, even where an earlier slot
        // already held a stale entry.
        for (int i = 0; i < 8; i++) ASSERT_EQ(g_ws_tags.hud[home + i].key, base + 0x4000u * (uint32_t)i);
        const uint32_t ninth = base + 0x4000u * 8;
        ws_hud_anchor_insert_stored(WS_TAG_HUD_ANCHOR, ninth, -1, 0, &g, F);
        // Exactly one slot may change. With probes 3 and 5 stale, slot 5 takes the new key and
        // slot 3 keeps its old one.
        for (int i = 0; i < 8; i++) {
            if (i == c.victim)
                EXPECT_EQ(g_ws_tags.hud[home + i].key, ninth) << "probe " << i;
            else
                EXPECT_EQ(g_ws_tags.hud[home + i].key, base + 0x4000u * (uint32_t)i) << "probe " << i;
        }
    }
}

struct RepeatCase {
    const char* name;
    int32_t repeats;
    uint32_t u, w, h;
    int tagged;
};

// A repeated rectangle has to stay within one 256-texel page: u 192 plus width 64 ends at 256 and
// is accepted, while 100 plus 200 ends at 300 and is refused. Zero repeats, 4097 repeats and
// heights of 0 and 512 are refused too.
TEST_F(WsTags, RepeatRectangleLimits) {
    const RepeatCase cases[] = {
        {"300 wide", 2, 0, 300, 16, 0},  {"u + width past 256", 2, 100, 200, 16, 0},
        {"full page", 2, 0, 256, 16, 1}, {"right edge", 3, 192, 64, 16, 1},
        {"no repeats", 0, 0, 64, 16, 0}, {"too many repeats", 4097, 0, 64, 16, 0},
        {"zero height", 2, 0, 64, 0, 0}, {"512 high", 2, 0, 64, 512, 0},
    };
    for (const RepeatCase& c : cases) {
        SCOPED_TRACE(c.name);
        ws_tags_power_on_reset();
        native_wide();
        // Textured rectangle of variable size: the third word has u in its low byte, and the
        // fourth packs height over width.
        const std::vector<uint32_t> w{0x64808080u, xy(0, 0), c.u, c.h << 16 | c.w};
        put_packet(k_packets, w);
        EXPECT_EQ(gpu_ws_tag_repeat_rect(k_packets, c.repeats), c.tagged);
        set_current(k_packets + 4, w);
        // The lookup returns the stored repeat count, or 0 if the packet has no such tag.
        EXPECT_EQ(ws_repeat_rect_tag_lookup(WS_TAG_REPEAT_RECT, k_packets + 4, 4, F), c.tagged ? c.repeats : 0);
    }
}

// The second value of each row is the expected result. NaN needs its own row because every ordered
// comparison with it is false, so a check that merely rejects values below 1 or above 64 would let
// it through.
TEST_F(WsTags, RadialMaskScaleMustBeFiniteWithinOneToSixtyFour) {
    const float cases[][2] = {{0.5f, 0},
                              {65.0f, 0},
                              {std::numeric_limits<float>::quiet_NaN(), 0},
                              {std::numeric_limits<float>::infinity(), 0},
                              {1.0f, 1},
                              {64.0f, 1},
                              {2.0f, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c[0]));
        ws_tags_power_on_reset();
        native_wide();
        // An opaque quad over the whole 320x240 screen, the same in each row, so the scale alone
        // decides.
        put_packet(k_packets, {0x28000000u, xy(0, 0), xy(320, 0), xy(0, 240), xy(320, 240)});
        EXPECT_EQ(gpu_ws_tag_radial_screen_mask_quad(k_packets, c[0]), (int)c[1]);
    }
}

// At 4:3 the horizontal scale is 1:1, which the assertion on ws_xnum and ws_xden confirms, and the
// tag is refused. The refused call still counts as a tag call. The same packet is accepted once
// the scale is 16:9.
TEST_F(WsTags, HudTagAtFourThreeInModeOneIsRejected) {
    projection_scale(4, 3);
    ASSERT_EQ(ws_xnum, ws_xden);
    tile_at(k_packets);
    EXPECT_EQ(gpu_ws_tag_hud_prim(k_packets, 1), 0);
    WsTagStats hud{};
    gpu_ws_get_tag_stats(&hud, nullptr);
    EXPECT_EQ(hud.tag_calls, 1u);
    EXPECT_EQ(hud.rejected, 1u);
    projection_scale(16, 9);
    EXPECT_EQ(gpu_ws_tag_hud_prim(k_packets, 1), 1);
    gpu_ws_get_tag_stats(&hud, nullptr);
    EXPECT_EQ(hud.tag_calls, 2u);
    EXPECT_EQ(hud.rejected, 1u);
    EXPECT_EQ(hud.last_tag_frame, F);
}

struct HeaderCase {
    const char* name;
    uint32_t a;
    std::vector<uint32_t> words;
    int ok;
};

// The tag call has to check the address and the command word before it stores anything. For
// 0xFFFFFFFC the first command word would wrap to address 0, and for 0x801FFFFC it would lie just
// past the 2 MB of RAM.
TEST_F(WsTags, PacketsMustBeDrawingCommandsInRam) {
    const HeaderCase cases[] = {
        {"tile", k_packets, {tile16(0xFF), xy(0, 0)}, 1},
        {"misaligned header", k_packets + 2, {tile16(0xFF), xy(0, 0)}, 0},
        {"environment command", k_packets, {0xE1000000u, 0}, 0},
        {"fill", k_packets, {0x02000000u, 0, 0}, 0},
        {"top of the address space", 0xFFFFFFFCu, {}, 0},
        {"past the end of RAM", 0x801FFFFCu, {}, 0},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        ws_tags_power_on_reset();
        native_wide();
        // The packet for the misaligned row is written at the aligned address, so a valid tile is
        // there and the address alone causes the refusal. Rows without words have no room for a
        // packet and write none.
        if (!c.words.empty()) put_packet(c.a & ~3u, c.words);
        EXPECT_EQ(gpu_ws_tag_hud_prim(c.a, 1), c.ok);
    }
}

// One copy rectangle, the screen it is checked against, the margin, and the strips expected on
// either side.
struct SpanCase {
    int32_t x, w, u, left, width, margin;
    std::vector<WsFeedbackSpan> spans;
};

// A copy gets a strip on each side where it reaches the screen edge. The one at x 250, width 70
// ends at 320, so its strip is drawn at 320 and read from u + 70, the texel after its last. The
// copy from 10 to 310 touches neither edge and gets none.
TEST_F(WsTags, FeedbackSpansExtendScreenCopiesIntoTheMargins) {
    const SpanCase cases[] = {
        {0, 320, 0, 0, 320, 53, {{-53, -53, 53}, {320, 320, 53}}},
        {10, 300, 5, 0, 320, 53, {}},
        {0, 100, 0, 0, 320, 40, {{-40, -40, 40}}},
        {250, 70, 0, 0, 320, 40, {{320, 70, 40}}},
        {0, 0, 0, 0, 320, 40, {}},
        {0, 320, 0, 0, 0, 40, {}},
    };
    for (const SpanCase& c : cases) {
        WsFeedbackSpan out[2]{};
        const int n = ws_feedback_rect_spans(c.x, c.w, c.u, c.left, c.width, c.margin, out);
        // Has to be an assertion that stops the test, since the loop below indexes both arrays up
        // to n.
        ASSERT_EQ(n, (int)c.spans.size()) << "x " << c.x << " w " << c.w;
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(out[i].dst_x, c.spans[i].dst_x);
            EXPECT_EQ(out[i].src_x, c.spans[i].src_x);
            EXPECT_EQ(out[i].width, c.spans[i].width);
        }
    }
}

// World flag and HUD side share one entry per packet address. A second tag in the same frame adds
// to the entry, while one in a later frame starts it afresh. Sides are reduced to their sign, so 7
// reads back as 1 and -2 as -1.
TEST_F(WsTags, RoleTableGivesWorldFlagAndHudSideForThreeFrames) {
    const auto w = tile_at(k_packets);
    ASSERT_EQ(gpu_ws_tag_world_primitive(k_packets, 1), 1);
    set_current(k_packets + 4, w);
    EXPECT_EQ(ws_tagged_world_primitive(), 1);
    EXPECT_EQ(ws_tagged_hud_role(), 0);
    ASSERT_EQ(gpu_ws_tag_hud_primitive(k_packets, 7), 1);  // same frame: the world flag stays
    EXPECT_EQ(ws_tagged_world_primitive(), 1);
    EXPECT_EQ(ws_tagged_hud_role(), 1);
    set_frame(F + 1);
    ASSERT_EQ(gpu_ws_tag_hud_primitive(k_packets, -2), 1);  // a new frame clears the world flag
    EXPECT_EQ(ws_tagged_world_primitive(), 0);
    EXPECT_EQ(ws_tagged_hud_role(), -1);
    // The last tag was made in F + 1, so this is age 3, the first one that is ignored.
    set_frame(F + 4);
    EXPECT_EQ(ws_tagged_hud_role(), 0);
    EXPECT_EQ(gpu_ws_tag_hud_primitive(0, 1), 0);
}

// The anchor is not passed in: the tag call reads it from the guest address given to
// gpu_ws_configure, and takes the packet address from register 4.
TEST_F(WsTags, SpriteTagReadsTheAnchorThroughTheCpu) {
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0x80001000u, 0, 1);
    // The anchor is the low halfword read as signed, so 0xFFF0 gives -16; the 0x1234 above it must
    // not leak into the result.
    psx_write_word(0x80001000u, 0x1234FFF0u);
    CPUState cpu{};
    // The guest read goes through this function pointer, so it must be set before the tag call.
    cpu.read_word = psx_read_word;
    cpu.gpr[4] = k_packets;
    const auto w = tile_at(k_packets);
    ASSERT_EQ(psx_ws_sprite_tag(&cpu), 1);
    set_current(k_packets + 4, w);
    int32_t anchor = 0;
    EXPECT_EQ(ws_tagged_anchor(&anchor), 1);
    EXPECT_EQ(anchor, -16);
    EXPECT_EQ(ws_last_tag_stamp, (int32_t)F);
    cpu.gpr[4] = 0;
    EXPECT_EQ(psx_ws_sprite_tag(&cpu), 0);
}

// A position noted while tracking is off is dropped. Negative coordinates are used so that a
// packed key that loses the sign or mixes x and y would show. Noted in frame 5000, the position
// still counts in 5008 and no longer in 5009.
TEST_F(WsTags, GteScreenPositionsStayRecentForEightFrames) {
    projection_scale();
    gpu_ws_note_gte_sxy(10, 20);
    EXPECT_EQ(gpu_ws_gte_sxy_recent(10, 20), 0);  // tracking off
    gpu_ws_set_gte_sxy_tracking(1);
    gpu_ws_note_gte_sxy(-100, -20);
    EXPECT_EQ(gpu_ws_gte_sxy_recent(-100, -20), 1);
    EXPECT_EQ(gpu_ws_gte_sxy_recent(-100, -21), 0);
    set_frame(F + 8);
    EXPECT_EQ(gpu_ws_gte_sxy_recent(-100, -20), 1);
    set_frame(F + 9);
    EXPECT_EQ(gpu_ws_gte_sxy_recent(-100, -20), 0);
}

// One accepted tag turns on both the stretch and the full composite for the frame. The tag lapses
// three frames later without any call to clear it.
TEST_F(WsTags, BackgroundTagsMakeTheBackdropAndExpireWithTheirFrame) {
    native_wide();
    const std::vector<uint32_t> w{0x28203040u, xy(0, 0), xy(320, 0), xy(0, 240), xy(320, 240)};
    put_packet(k_packets, w);
    ASSERT_EQ(gpu_ws_tag_background_prim(k_packets), 1);
    EXPECT_EQ(gpu_ws_background_stretch_active(), 1);
    EXPECT_EQ(gpu_ws_background_requires_full_composite(), 1);
    set_current(k_packets + 4, w);
    EXPECT_EQ(psx_ws_prim_in_backdrop(), 1);
    WsTagStats bg{};
    gpu_ws_get_tag_stats(nullptr, &bg);
    // The hit comes from the backdrop query just above, not from making the tag.
    EXPECT_EQ(bg.hits, 1u);
    set_frame(F + 3);
    EXPECT_EQ(gpu_ws_background_stretch_active(), 0);
    EXPECT_EQ(psx_ws_prim_in_backdrop(), 0);
    // Semi-transparent polygons are never backdrop.
    put_packet(k_packets + 0x100, {0x2A203040u, xy(0, 0), xy(1, 0), xy(0, 1), xy(1, 1)});
    EXPECT_EQ(gpu_ws_tag_background_prim(k_packets + 0x100), 0);
}

// With the filter on, the backdrop answer follows the mode and not a tag, as this primitive is
// never tagged. Each row pairs a mode with its expected answer.
TEST_F(WsTags, DiagnosticFilterAnswersByItsMode) {
    native_wide();
    // The upper half of the third word is the palette field, 0x7FC0, the same value that is handed
    // to the filter.
    const std::vector<uint32_t> tex{0x64808080u, xy(0, 0), 0x7FC00000u, 16u << 16 | 16};
    set_current(k_packets + 4, tex);
    const int32_t modes[][2] = {{6, 1}, {8, 0}, {7, 1}, {5, 1}, {4, 0}, {9, 0}, {2, 1}};
    gpu_ws_set_dbg_filter(0, 0, 0, 0x7FC0);
    for (const auto& m : modes) {
        gpu_ws_set_dbg_filter(m[0], 0, 0, 0x7FC0);
        EXPECT_EQ(psx_ws_prim_in_backdrop(), m[1]) << "mode " << m[0];
    }
    // Mode 1 selects by address range, and the current primitive at k_packets + 4 lies inside it.
    gpu_ws_set_dbg_filter(1, k_packets, k_packets + 0x10, 0);
    EXPECT_EQ(psx_ws_prim_in_backdrop(), 1);
    // The snapshot publishes the count of matches and starts a new one. Four of the rows above
    // answered 1 and the range query adds the fifth; the next snapshot finds none.
    psx_ws_dbg_gate_frame_snapshot();
    EXPECT_EQ(g_dbg_match_n, 5u);
    EXPECT_EQ(g_dbg_match_tagged, 0u);
    psx_ws_dbg_gate_frame_snapshot();
    EXPECT_EQ(g_dbg_match_n, 0u);
}

// The packet words are unchanged and the frame has not been advanced, so a missing HUD anchor can
// come just from the load. The world role, tagged in the same way, has to survive it.
TEST_F(WsTags, SnapshotLoadEmptiesTheStoresButKeepsScreenTagsAndRoles) {
    native_wide();
    const auto w = tile_at(k_packets);
    ASSERT_EQ(gpu_ws_tag_hud_prim(k_packets, 1), 1);
    ASSERT_EQ(gpu_ws_tag_world_primitive(k_packets, 1), 1);
    // Set by hand, so that the load has something to clear.
    g_ws_tags.background_used = 1;
    std::vector<uint8_t> snap(gpu_snapshot_bytes());
    gpu_snapshot_write(snap.data());
    ASSERT_EQ(gpu_snapshot_read(snap.data(), (uint32_t)snap.size()), 1);
    set_current(k_packets + 4, w);
    EXPECT_EQ(ws_explicit_hud_anchor_ex(nullptr, nullptr), 0);
    EXPECT_EQ(g_ws_tags.background_used, 0);
    EXPECT_EQ(ws_tagged_world_primitive(), 1);
}

// Fills several tables, saves, then damages them with a later tag, a store reset and a prepass
// discard. After the restore both structures must equal their earlier bytes, so a field added to
// either is covered without touching the test.
TEST_F(WsTags, RenderPassCheckpointRestoresEveryTableByteEqual) {
    native_wide();
    tile_at(k_packets);
    ASSERT_EQ(gpu_ws_tag_hud_prim(k_packets, 1), 1);
    ASSERT_EQ(gpu_ws_tag_world_primitive(k_packets, 1), 1);
    put_packet(k_packets + 0x40, {0x28000000u, xy(0, 0), xy(320, 0), xy(0, 240), xy(320, 240)});
    ASSERT_EQ(gpu_ws_tag_radial_screen_mask_quad(k_packets + 0x40, 2.0f), 1);
    ASSERT_EQ(gpu_ws_tag_screen_mask_quad(k_packets + 0x40), 1);
    // Values written straight into the prepass table, so that a restore that merely cleared it
    // would fail the comparison.
    g_ws_prepass.count = 3;
    g_ws_prepass.items[1].key = 0x1234;
    g_ws_prepass.nodes[5].hash = 99;
    const std::vector<uint8_t> tags((const uint8_t*)&g_ws_tags, (const uint8_t*)&g_ws_tags + sizeof g_ws_tags);
    const std::vector<uint8_t> pre((const uint8_t*)&g_ws_prepass, (const uint8_t*)&g_ws_prepass + sizeof g_ws_prepass);
    ASSERT_EQ(gpu_pass_checkpoint_save(), 1);
    set_frame(F + 1);
    ASSERT_EQ(gpu_ws_tag_hud_prim(k_packets, -1), 1);
    ws_reset_tag_stores();
    ws_ui_prepass_discard(5, 7);
    ASSERT_EQ(gpu_pass_checkpoint_restore(), 1);
    EXPECT_EQ(std::memcmp(tags.data(), &g_ws_tags, tags.size()), 0);
    EXPECT_EQ(std::memcmp(pre.data(), &g_ws_prepass, pre.size()), 0);
    EXPECT_EQ(ws_tags_checkpoint_restore(), 0);  // a checkpoint restores once
}

// The per-frame scene state travels with the checkpoint too.
TEST_F(WsTags, RenderPassCheckpointRestoresTheSceneStampsAndBackdropExtent) {
    // Each field gets a value unlike the one written after the save, so one left out of the
    // checkpoint shows up in the checks below.
    ws_last_tag_stamp = 40;
    ws_gte_prev_verts = 12;
    ws_scene_latch[1] = 7;
    ws_bdx.veto = 1;
    ws_bdx.bitmap[100] = 0xABCDu;
    ASSERT_EQ(gpu_pass_checkpoint_save(), 1);
    ws_last_tag_stamp = 41;
    ws_gte_prev_verts = 0;
    ws_scene_latch[1] = 0;
    ws_bdx_reset();
    ASSERT_EQ(gpu_pass_checkpoint_restore(), 1);
    EXPECT_EQ(ws_last_tag_stamp, 40);
    EXPECT_EQ(ws_gte_prev_verts, 12);
    EXPECT_EQ(ws_scene_latch[1], 7);
    EXPECT_EQ(ws_bdx.veto, 1);
    EXPECT_EQ(ws_bdx.bitmap[100], 0xABCDu);
    EXPECT_EQ(ws_scene_checkpoint_restore(), 0);  // once
}

}  // namespace
