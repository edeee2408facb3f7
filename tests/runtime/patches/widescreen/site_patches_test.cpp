// Draw-distance clamp sites, mod-selected immediates and ordering-table hints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/patches/site_patches.h"

namespace {

// Checks lookups that replace or limit single guest instructions, matched by physical address and
// instruction word, plus two remembered ordering-table addresses. Site tables, switches and
// selectors are process-wide and carry over from test to test, so the first test must run before
// any other configures them. A live flag tells whether a lookup can have an effect: it needs a
// filled table and either the clamp switch or a nonzero selector. Selectors can be set only
// between the begin and end of an activation, and a session start or a reset closes that window
// early.
PSXModImmediateSite imm_site(uint32_t addr, uint32_t word, uint32_t slot, std::vector<uint16_t> values) {
    PSXModImmediateSite s{};
    s.phys = addr;
    s.word = word;
    s.slot = slot;
    s.value_count = uint32_t(values.size());
    // Only 15 values fit, while value_count keeps the full size of the list. Selector n picks the
    // value at n - 1, so the highest selector that can name one is 15.
    for (size_t i = 0; i < values.size() && i < 15; i++) s.values[i] = values[i];
    return s;
}

// With empty tables a lookup returns null and a patch hands back the word it was given, so a
// caller can use the result unconditionally.
TEST(SitePatches, NothingConfiguredLeavesEveryInstructionAlone) {
    EXPECT_EQ(g_psx_draw_distance_clamp_live, 0);
    EXPECT_EQ(g_psx_mod_immediate_live, 0);
    EXPECT_EQ(psx_draw_distance_clamp_find(0x80010000u, 0), nullptr);
    EXPECT_EQ(psx_mod_immediate_patch(0x80010000u, 0x2402000Au), 0x2402000Au);
    EXPECT_EQ(psx_mod_immediate_select(0), 0u);
}

TEST(SitePatches, ClampSitesAreFoundByPhysicalAddressAndWord) {
    // Given out of address order on purpose: lookup must not depend on the caller having sorted
    // the list.
    const PSXDrawDistanceClampSite sites[] = {
        {0x80030000u, 0x8C820010u, 2, 100},
        {0x80010000u, 0x8C830010u, 3, 50},
        {0x80010000u, 0x8C840010u, 4, 60},  // same address, later: can never be found
    };
    psx_draw_distance_set_clamp_sites(sites, 3);
    EXPECT_EQ(psx_draw_distance_clamp_site_count(), 3);
    EXPECT_EQ(g_psx_draw_distance_clamp_live, 0) << "switch off";
    psx_mod_set_draw_distance_clamp(1);
    EXPECT_EQ(g_psx_draw_distance_clamp_live, 1);
    EXPECT_EQ(psx_mod_draw_distance_clamp_enabled(), 1);
    // The cached address 0x80010000, the uncached 0xA0010000 and the plain 0x00010000 all name
    // physical 0x00010000, which is the form stored in the site.
    const PSXDrawDistanceClampSite* s = psx_draw_distance_clamp_find(0xA0010000u, 0x8C830010u);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->reg, 3u);
    EXPECT_EQ(s->phys, 0x00010000u);
    EXPECT_EQ(psx_draw_distance_clamp_find(0x80010000u, 0x8C840010u), nullptr);
    EXPECT_NE(psx_draw_distance_clamp_find(0x00030000u, 0x8C820010u), nullptr);
    EXPECT_EQ(psx_draw_distance_clamp_find(0x80030004u, 0x8C820010u), nullptr);
    // A null table empties the list whatever the count says. The switch is still on, so the live
    // flag drops for lack of sites alone.
    psx_draw_distance_set_clamp_sites(nullptr, 3);
    EXPECT_EQ(g_psx_draw_distance_clamp_live, 0) << "no sites";
}

TEST(SitePatches, Over256ClampSitesKeepTheFirst256) {
    std::vector<PSXDrawDistanceClampSite> sites;
    for (uint32_t i = 0; i < 300; i++) sites.push_back({0x80040000u + 4 * i, 0x24020000u, 2, 7});
    testing::internal::CaptureStderr();
    psx_draw_distance_set_clamp_sites(sites.data(), 300);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kelvane: [[draw_distance.clamp]] lists 300 sites; keeping the first 256\n");
    EXPECT_EQ(psx_draw_distance_clamp_site_count(), 256);
    // Index 255 is the last site kept, at 0x800403FC; index 256, at 0x80040400, is the first one
    // cut.
    EXPECT_NE(psx_draw_distance_clamp_find(sites[255].phys, 0x24020000u), nullptr);
    EXPECT_EQ(psx_draw_distance_clamp_find(sites[256].phys, 0x24020000u), nullptr);
}

TEST(SitePatches, ImmediatesFollowTheSelector) {
    const uint32_t word = 0x2402000Au;  // addiu v0, zero, 10
    const PSXModImmediateSite sites[] = {
        imm_site(0x80050000u, word, 5, {20, 30}),
        imm_site(0x80050004u, word, 64, {1}),   // bad slot: dropped
        imm_site(0x80050008u, word, 1, {}),     // no values: dropped
        imm_site(0xA0050000u, word + 1, 6, {99}),
    };
    psx_mod_immediate_set_sites(sites, 4);
    EXPECT_EQ(psx_mod_immediate_site_count(), 2);
    EXPECT_EQ(g_psx_mod_immediate_live, 0) << "no selector set";
    psx_mod_immediate_begin_activation();
    struct Case {
        uint32_t selector, expect;
    } cases[] = {{0, word}, {1, (word & 0xFFFF0000u) | 20}, {2, (word & 0xFFFF0000u) | 30}, {3, word}};
    // Selector 0 leaves the word alone, and 1 and 2 replace its low 16 bits with 20 and 30, giving
    // 0x24020014 and 0x2402001E. Selector 3 is accepted and sets the live flag, but the site has
    // two values, so the word comes back unchanged.
    for (const Case& c : cases) {
        EXPECT_EQ(psx_mod_set_immediate_selector(5, c.selector), 1);
        EXPECT_EQ(psx_mod_immediate_selector(5), c.selector);
        EXPECT_EQ(g_psx_mod_immediate_live, c.selector ? 1 : 0);
        EXPECT_EQ(psx_mod_immediate_patch(0x00050000u, word), c.expect) << c.selector;
    }
    EXPECT_EQ(psx_mod_immediate_patch(0x80050000u, word + 1), word + 1) << "word 10 + 1 is the other site";
    EXPECT_EQ(psx_mod_set_immediate_selector(6, 1), 1);
    EXPECT_EQ(psx_mod_immediate_patch(0x80050000u, word + 1), (word & 0xFFFF0000u) | 99);
    // Slots run from 0 to 63, so 64 is refused, and so is selector 16 on a valid slot.
    EXPECT_EQ(psx_mod_set_immediate_selector(64, 1), 0);
    EXPECT_EQ(psx_mod_set_immediate_selector(5, 16), 0);
    EXPECT_EQ(psx_mod_immediate_select(64), 0u);
    psx_mod_immediate_end_activation();
}

TEST(SitePatches, SelectorsChangeOnlyWhileActivatingAndNeverOnline) {
    const PSXModImmediateSite s = imm_site(0x80060000u, 0x24020001u, 0, {5});
    EXPECT_EQ(psx_mod_set_immediate_selector(0, 1), 0) << "outside the activation window";
    psx_mod_immediate_begin_activation();
    // The zero result does not mean that the value was lost: the selector is stored, as the next
    // check shows, and takes effect once sites are set.
    EXPECT_EQ(psx_mod_set_immediate_selector(0, 1), 0) << "accepted but no sites";
    EXPECT_EQ(psx_mod_immediate_select(0), 1u);
    psx_mod_immediate_set_sites(&s, 1);
    EXPECT_EQ(g_psx_mod_immediate_live, 1);
    // An online session clears the selectors, so nonzero choices made earlier cannot carry into
    // it.
    psx_mod_immediate_begin_session(1);
    EXPECT_EQ(g_psx_mod_immediate_live, 0);
    EXPECT_EQ(psx_mod_immediate_select(0), 0u);
    EXPECT_EQ(psx_mod_set_immediate_selector(0, 1), 0) << "session start closes the window";
    psx_mod_immediate_begin_activation();
    EXPECT_EQ(psx_mod_set_immediate_selector(0, 0), 1) << "online: 0 is accepted";
    EXPECT_EQ(psx_mod_immediate_session_valid(), 1);
    // Refusing a nonzero selector online also marks the session invalid, and that mark stays until
    // a new session begins.
    EXPECT_EQ(psx_mod_set_immediate_selector(0, 1), 0) << "online: 1 is refused";
    EXPECT_EQ(psx_mod_immediate_session_valid(), 0);
    psx_mod_immediate_end_activation();
    psx_mod_immediate_begin_session(0);
    EXPECT_EQ(psx_mod_immediate_session_valid(), 1);
    psx_mod_immediate_begin_activation();
    EXPECT_EQ(psx_mod_set_immediate_selector(0, 1), 1);
    psx_mod_immediate_reset();
    EXPECT_EQ(g_psx_mod_immediate_live, 0);
    EXPECT_EQ(psx_mod_set_immediate_selector(0, 1), 0) << "reset closes the window";
    EXPECT_EQ(psx_mod_immediate_site_count(), 1) << "the table stays";
}

// A hint is kept only if it is a multiple of four and lies between 0x800F0000 and 0x800F7FFC.
// 0x800F8000 is one step past the end, 0x800F0002 is misaligned, and the bare physical address
// 0x000F0000 is refused.
TEST(SitePatches, OrderingTableHints) {
    struct Case {
        uint32_t word;
        bool kept;
    } cases[] = {{0x800F0000u, true}, {0x800F7FFCu, true}, {0x800F8000u, false}, {0x800F0002u, false},
                 {0x000F0000u, false}};
    for (const Case& c : cases) {
        // Without the reset a refused hint would read back as the previous accepted one instead of
        // 0.
        psx_site_patches_power_on_reset();
        psx_nd_note_wood_batch_ot(c.word);
        psx_nd_note_sibling_ot_hint(c.word);
        EXPECT_EQ(psx_nd_wood_batch_ot(), c.kept ? c.word : 0u) << std::hex << c.word;
        EXPECT_EQ(psx_nd_sibling_ot_hint(), c.kept ? c.word : 0u) << std::hex << c.word;
    }
    psx_site_patches_power_on_reset();
    // Packs four characters low byte first, the order they would have in guest memory: "BOX_"
    // becomes 0x5F584F42.
    const auto tag = [](const char* t) {
        return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
               uint32_t(uint8_t(t[3])) << 24;
    };
    // The tag XXXX is accepted while nothing else is noted, but gives no lasting priority: BOX_
    // replaces it. After that an untagged hint is ignored, while GLOW and CODE still replace the
    // address, so among those three tags the latest wins.
    psx_nd_note_wood_batch_ot_tagged(0x800F0100u, tag("XXXX"));
    EXPECT_EQ(psx_nd_wood_batch_ot(), 0x800F0100u);
    psx_nd_note_wood_batch_ot_tagged(0x800F0200u, tag("BOX_"));
    psx_nd_note_wood_batch_ot(0x800F0300u);
    EXPECT_EQ(psx_nd_wood_batch_ot(), 0x800F0200u) << "a tagged hint wins over the general one";
    psx_nd_note_wood_batch_ot_tagged(0x800F0400u, tag("GLOW"));
    EXPECT_EQ(psx_nd_wood_batch_ot(), 0x800F0400u);
    psx_nd_note_wood_batch_ot_tagged(0x800F0500u, tag("CODE"));
    EXPECT_EQ(psx_nd_wood_batch_ot(), 0x800F0500u);
}

}  // namespace
