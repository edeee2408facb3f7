// Site lists: physical addressing, caps and their messages, lookups, setters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/patches/widescreen/ws_sites.h"
#include "tests/runtime/patches/widescreen/ws_test_support.h"

using namespace ws_test;

namespace {

using Lookup = int (*)(uint32_t);
using Setter = void (*)(const uint32_t*, int32_t);

// A row drives every shared check below, so a list added to the table is covered by the alias, cap
// and empty tests at once. Setter returns void, which is why real setters that return a count or
// take several lists go through a small wrapper.
struct SortedCase {
    const char* name;  // the game.toml key named by the cap message
    Setter set;
    Lookup is_site;
};

// The real setter returns how many sites it stored; the wrapper drops that so its type fits
// Setter.
void set_screen_x(const uint32_t* a, int32_t n) { gpu_ws_set_cull_screen_x_sites(a, n); }
// One call takes three address lists, each with its own count. Each wrapper fills the list under
// test and passes null and 0 for the other two.
void set_bias(const uint32_t* a, int32_t n) { gpu_ws_set_explicit_cull_sites(a, n, nullptr, 0, nullptr, 0); }
void set_slti(const uint32_t* a, int32_t n) { gpu_ws_set_explicit_cull_sites(nullptr, 0, a, n, nullptr, 0); }
void set_range(const uint32_t* a, int32_t n) { gpu_ws_set_explicit_cull_sites(nullptr, 0, nullptr, 0, a, n); }
// The same arrangement for the three branch lists, which also share one call.
void set_bltz(const uint32_t* a, int32_t n) { gpu_ws_set_branch_cull_sites(a, n, nullptr, 0, nullptr, 0); }
void set_bgez(const uint32_t* a, int32_t n) { gpu_ws_set_branch_cull_sites(nullptr, 0, a, n, nullptr, 0); }
void set_keep(const uint32_t* a, int32_t n) { gpu_ws_set_branch_cull_sites(nullptr, 0, nullptr, 0, a, n); }
// The trailing 0 is the clip edge width, which the setter turns into its default of 320.
void set_clip_edge(const uint32_t* a, int32_t n) { gpu_ws_set_clip_edge_x_load_sites(a, n, 0); }

// The names have to match the cap message letter for letter, because the overlong-list test builds
// the expected text from them. The lower bias list is left out: it prints no such message, so it
// has a test of its own.
const SortedCase k_sorted[] = {
    {"screen_x_sites", set_screen_x, psx_ws_is_cull_screen_x_site},
    {"bias_sites", set_bias, psx_ws_is_cull_bias_site},
    {"slti_sites", set_slti, psx_ws_is_cull_slti_site},
    {"range_sites", set_range, psx_ws_is_cull_range_site},
    {"slti_lower_sites", gpu_ws_set_slti_lower_cull_sites, psx_ws_is_cull_slti_lower_site},
    {"negsub_sites", gpu_ws_set_negsub_cull_sites, psx_ws_is_cull_negsub_site},
    {"vxrange_sites", gpu_ws_set_vxrange_cull_sites, psx_ws_is_cull_vxrange_site},
    {"depth_sites", gpu_ws_set_depth_cull_sites, psx_ws_is_cull_depth_site},
    {"plane_nx_sites", gpu_ws_set_plane_nx_sites, psx_ws_is_cull_plane_nx_site},
    {"xclip_load_sites", gpu_ws_set_xclip_load_sites, psx_ws_is_cull_xclip_load_site},
    {"bltz_sites", set_bltz, psx_ws_is_cull_bltz_site},
    {"bgez_sites", set_bgez, psx_ws_is_cull_bgez_site},
    {"branch_keep_sites", set_keep, psx_ws_is_cull_branch_keep_site},
    {"clip_edge_x_load_sites", set_clip_edge, psx_ws_is_cull_clip_edge_x_load_site},
};

// Address 0 is asked as well as an ordinary one, because a lookup that compared against
// zero-filled unused entries would answer 1 there.
TEST(WsSites, NothingConfiguredAnswersNotASiteEverywhere) {
    EXPECT_EQ(psx_ws_interp_sites_configured(), 0);
    for (const SortedCase& c : k_sorted) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.is_site(0x80012340u), 0);
        EXPECT_EQ(c.is_site(0), 0);
    }
    EXPECT_EQ(psx_ws_is_cull_bias_lower_site(0x80012340u), 0);
    EXPECT_EQ(psx_ws_is_local_viewport_width_site(0x80012340u), 0);
    EXPECT_EQ(psx_ws_is_signed_x_bound_site(0x80012340u, 0x24020140u), 0);
    EXPECT_EQ(psx_ws_is_backdrop_site(0x80012340u), 0);
    EXPECT_EQ(psx_ws_auto_cull_on(), 0);
    EXPECT_EQ(psx_ws_clip_edge_width(), 320);
}

// The first two addresses are the cached and uncached views of physical 0x00012340, and the third
// is the next instruction given without segment bits. Three inputs therefore make two sites, and a
// query may use any of the views whichever one was configured.
TEST(WsSites, SegmentAliasesAreOneSiteInEverySortedList) {
    const uint32_t addrs[] = {0x80012340u, 0xA0012340u, 0x00012344u};
    for (const SortedCase& c : k_sorted) {
        SCOPED_TRACE(c.name);
        c.set(addrs, 3);
        EXPECT_EQ(psx_ws_interp_sites_configured(), 1);
        for (uint32_t a : {0x00012340u, 0x80012340u, 0xA0012340u, 0x80012344u}) EXPECT_EQ(c.is_site(a), 1) << a;
        // The word before, the word after and an address in the middle of the first instruction
        // must all miss, so a lookup has to match exactly and not take the nearest entry or a
        // range.
        for (uint32_t a : {0x8001233Cu, 0x80012348u, 0x80012342u}) EXPECT_EQ(c.is_site(a), 0) << a;
        // A null list counts as empty even with a positive count, and setting it drops the sites
        // stored before. The setter must not trust the count and read through the pointer.
        c.set(nullptr, 5);
        EXPECT_EQ(c.is_site(0x80012340u), 0);
    }
    // The return value is the number stored after duplicates are merged, not the number passed in.
    // A zero or negative count stores nothing.
    EXPECT_EQ(gpu_ws_set_cull_screen_x_sites(addrs, 3), 2) << "the two aliases are stored once";
    EXPECT_EQ(gpu_ws_set_cull_screen_x_sites(addrs, 0), 0);
    EXPECT_EQ(gpu_ws_set_cull_screen_x_sites(addrs, -4), 0);
}

// The cap applies to the order in which sites are given, before sorting. The addresses descend, so
// entry 0 (0x80040000) is the highest and entry 256 (0x8003FC00) is the first one dropped; sorting
// before the cut would lose entry 0 instead.
TEST(WsSites, OverlongListsKeepTheFirst256AndSaySo) {
    std::vector<uint32_t> addrs;
    for (uint32_t i = 0; i < 300; i++) addrs.push_back(0x80040000u - 4 * i);  // descending
    for (const SortedCase& c : k_sorted) {
        SCOPED_TRACE(c.name);
        // Capture restarts for each row, so the exact comparison also fails if a setter prints a
        // second message.
        testing::internal::CaptureStderr();
        c.set(addrs.data(), 300);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, std::string("[widescreen] ") + c.name +
                           ": 300 sites exceed the interpreter cap of 256; sites past the cap stay vanilla in "
                           "interpreted code\n");
        EXPECT_EQ(c.is_site(addrs[0]), 1);
        EXPECT_EQ(c.is_site(addrs[255]), 1);
        EXPECT_EQ(c.is_site(addrs[256]), 0) << "past the cap";
        EXPECT_EQ(c.is_site(addrs[299]), 0);
        // Steps of 17 run from 0 to 255, which samples the inside of the list as well as both
        // ends.
        for (int i = 0; i < 256; i += 17) EXPECT_EQ(c.is_site(addrs[size_t(i)]), 1) << i;
    }
    // Captured just to keep the expected message out of the test output; the stored count is what
    // matters here.
    testing::internal::CaptureStderr();
    EXPECT_EQ(gpu_ws_set_cull_screen_x_sites(addrs.data(), 300), 256);
    testing::internal::GetCapturedStderr();
}

// The input is out of order and holds 0x80010000 and its uncached alias, yet each address must
// still be found. The second list, 300 copies of one address, goes over 256 without a word on
// stderr.
TEST(WsSites, BiasLowerIsSortedWithoutAMessageOrDeduplication) {
    const uint32_t addrs[] = {0x80030000u, 0x80010000u, 0x80020000u, 0xA0010000u};
    gpu_ws_set_bias_lower_cull_sites(addrs, 4);
    for (uint32_t a : addrs) EXPECT_EQ(psx_ws_is_cull_bias_lower_site(a), 1) << a;
    EXPECT_EQ(psx_ws_is_cull_bias_lower_site(0x80010004u), 0);
    std::vector<uint32_t> many(300, 0x80050000u);
    testing::internal::CaptureStderr();
    gpu_ws_set_bias_lower_cull_sites(many.data(), 300);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(psx_ws_is_cull_bias_lower_site(0x00050000u), 1);
    EXPECT_EQ(psx_ws_is_cull_bias_lower_site(0x80010000u), 0) << "replaced whole";
}

// These lists store an instruction word or have smaller caps than the sorted ones. A signed bound
// site answers 1 when both address and word match, so code that has since been replaced at that
// address is not treated as the site.
TEST(WsSites, RecordListsMatchAddressAndWordAndKeepTheirCaps) {
    std::vector<uint32_t> addrs, words;
    for (uint32_t i = 0; i < 70; i++) {
        addrs.push_back(0x80020000u + 4 * i);
        // Each entry gets a different word, so entry 0 asked with the word of entry 1 has to miss.
        words.push_back(0x24020000u + i);
    }
    gpu_ws_set_signed_x_bound_sites(addrs.data(), words.data(), 70);
    EXPECT_EQ(psx_ws_is_signed_x_bound_site(0xA0020000u, 0x24020000u), 1);
    EXPECT_EQ(psx_ws_is_signed_x_bound_site(0x80020000u, 0x24020001u), 0) << "word differs";
    EXPECT_EQ(psx_ws_is_signed_x_bound_site(addrs[63], words[63]), 1);
    EXPECT_EQ(psx_ws_is_signed_x_bound_site(addrs[64], words[64]), 0) << "cap 64";
    gpu_ws_set_local_viewport_width_sites(addrs.data(), 20);
    // Setting bit 29 turns 0x8002003C into its uncached alias 0xA002003C, the last entry within
    // the cap of 16.
    EXPECT_EQ(psx_ws_is_local_viewport_width_site(addrs[15] | 0x20000000u), 1);
    EXPECT_EQ(psx_ws_is_local_viewport_width_site(addrs[16]), 0) << "cap 16";
    gpu_ws_set_local_viewport_width_sites(addrs.data(), 0);
    EXPECT_EQ(psx_ws_is_local_viewport_width_site(addrs[0]), 0);
}

// At a stored site the mask decides and the passed-in decision is overridden both ways: 0x01 &
// 0x10 is 0, so 1 becomes 0, and 0x11 & 0x10 is nonzero, so 0 becomes 1. Entry 256 was not stored,
// so its decision comes back unchanged.
TEST(WsSites, MaskedRejectOverTheCapKeepsTheFirst256AndGoesOn) {
    std::vector<uint32_t> addrs, words, masks;
    for (uint32_t i = 0; i < 300; i++) {
        addrs.push_back(0x80030000u + 4 * i);
        words.push_back(0x14400003u);  // bne v0, zero
        masks.push_back(0x10u);
    }
    gpu_ws_set_margin_override(53);
    testing::internal::CaptureStderr();
    gpu_ws_set_masked_reject_sites(addrs.data(), words.data(), masks.data(), 300);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "kelvane: invalid masked reject site count 300\n");
    EXPECT_EQ(psx_ws_masked_reject_site(addrs[0], words[0], 0x01, 1), 0) << "mask bit clear: not rejected";
    EXPECT_EQ(psx_ws_masked_reject_site(addrs[255], words[255], 0x11, 0), 1);
    EXPECT_EQ(psx_ws_masked_reject_site(addrs[256], words[256], 0x01, 1), 1) << "past the cap: plain decision";
}

// Each input owns four consecutive fold slots, whether or not it uses them all. The count of 5 is
// refused, and the second input still reads from slot 4 on, so skipping an input must not shift
// where the next one starts.
TEST(WsSites, SxyInputsWithABadFoldCountAreSkipped) {
    const uint32_t kinds[] = {5, 3};
    uint32_t fold_addrs[8], fold_words[8], regs[8];
    for (uint32_t i = 0; i < 8; i++) {
        fold_addrs[i] = 0x80040000u + 4 * i;
        fold_words[i] = 0x01094024u;
        regs[i] = 32 + i;  // masked to 0..31
    }
    const uint32_t consumers[] = {0x80040100u, 0x80040200u}, consumer_words[] = {0, 0};
    gpu_ws_set_sxy_cull_sites(kinds, fold_addrs, fold_words, regs, consumers, consumer_words, 2);
    EXPECT_EQ(g_psx_ws_sxy_cull_n, 1);
    // The quad input was skipped; the triangle at inputs 4..6 took its place.
    auto zero_reader = [](uint32_t a) -> uint32_t { return a >= 0x40010 && a < 0x4001C ? 0x01094024u : 0u; };
    // 0x80040014 is fold slot 5, whose register was given as 37, and 37 & 31 is 5. The reader
    // plays guest memory: it returns the fold word at physical 0x40010, 0x40014 and 0x40018, and
    // zero elsewhere, which equals the consumer words.
    EXPECT_EQ(psx_ws_sxy_cull_vertex_reg(0x80040014u, 0x01094024u, zero_reader), 5);
    // Slot 0 belongs to the refused input, so no vertex register is reported for it.
    EXPECT_EQ(psx_ws_sxy_cull_vertex_reg(0x80040000u, 0x01094024u, zero_reader), 0);
    gpu_ws_set_sxy_cull_sites(kinds, fold_addrs, fold_words, regs, consumers, consumer_words, 0);
    EXPECT_EQ(g_psx_ws_sxy_cull_n, 0);
}

// Widths 320 and 321 are accepted before anything is set. A nonempty list replaces them whole, and
// of ten widths 400 to 407 are kept.
TEST(WsSites, CullImmediatesKeepTheirContentsOrTheFirstEight) {
    EXPECT_EQ(psx_ws_is_cull_w_imm(320), 1);
    EXPECT_EQ(psx_ws_is_cull_w_imm(321), 1);
    EXPECT_EQ(psx_ws_is_cull_w_imm(224), 0);
    const uint32_t widths[10] = {400, 401, 402, 403, 404, 405, 406, 407, 408, 409};
    // The width pointer is valid but its count is 0, and the second list is null with a count of
    // 3; neither may disturb the widths in use.
    gpu_ws_set_cull_imms(widths, 0, nullptr, 3);
    EXPECT_EQ(psx_ws_is_cull_w_imm(320), 1) << "count 0 keeps the widths";
    gpu_ws_set_cull_imms(widths, 10, nullptr, 0);
    EXPECT_EQ(psx_ws_is_cull_w_imm(320), 0);
    EXPECT_EQ(psx_ws_is_cull_w_imm(407), 1);
    EXPECT_EQ(psx_ws_is_cull_w_imm(408), 0) << "only the first eight";
}

// The setter returns the width in effect, not the one requested, and the lookup must agree with
// it.
TEST(WsSites, ClipEdgeWidthZeroMeans320) {
    const uint32_t a = 0x80050000u;
    EXPECT_EQ(gpu_ws_set_clip_edge_x_load_sites(&a, 1, 0), 320u);
    EXPECT_EQ(psx_ws_clip_edge_width(), 320);
    EXPECT_EQ(gpu_ws_set_clip_edge_x_load_sites(&a, 1, 256), 256u);
    EXPECT_EQ(psx_ws_clip_edge_width(), 256);
}

// Each row holds the requested guard and the guard after clamping to 0..256. With the margin fixed
// at 10, a request of 300 gives 10 + 256 = 266.
TEST(WsSites, GuardPixelsAndSwitchesAreClampedToTheirRanges) {
    const int32_t cases[][2] = {{-5, 0}, {0, 0}, {12, 12}, {256, 256}, {300, 256}};
    for (const auto& c : cases) {
        gpu_ws_set_activation_guard_pixels(c[0]);
        gpu_ws_set_margin_override(10);
        EXPECT_EQ(psx_ws_activation_margin(), 10 + c[1]) << c[0];
    }
    // The guard is still 256 from the last row, so a result of 0 shows that the guard is not added
    // without a margin.
    gpu_ws_set_margin_override(0);
    EXPECT_EQ(psx_ws_activation_margin(), 0) << "no margin, no activation margin";
    // Any nonzero switch value reads back as 1. The automatic hooks count as configured sites by
    // themselves, with no address list set.
    gpu_ws_set_auto_hooks(7, 0);
    EXPECT_EQ(psx_ws_auto_cull_on(), 1);
    EXPECT_EQ(psx_ws_interp_sites_configured(), 1);
    gpu_ws_set_auto_hooks(0, 0);
    EXPECT_EQ(psx_ws_interp_sites_configured(), 0);
}

// The full margin is read first, since it reads as 0 once the local-view switch is on. Opening the
// local scope must bring back exactly that value, and closing it must hide it again.
TEST(WsSites, LocalViewOnlyHidesTheMarginOutsideTheLocalPass) {
    display();
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0, 0, 1);
    const int32_t m = psx_ws_x_margin();
    ASSERT_GT(m, 0);
    // A value of 5 is stored as 1.
    gpu_ws_set_local_view_only(5);
    EXPECT_EQ(gpu_ws_local_view_only(), 1);
    EXPECT_EQ(psx_ws_x_margin(), 0);
    gpu_ws_set_local_view_scope(1);
    EXPECT_EQ(psx_ws_x_margin(), m);
    gpu_ws_set_local_view_scope(0);
    EXPECT_EQ(psx_ws_x_margin(), 0);
}

// The generation is compared for change and not for plus one, so a setter may bump it more than
// once. It is read again before the second setter so that each one has to bump it.
TEST(WsSites, SettersBumpTheConfigurationGeneration) {
    const uint32_t a = 0x80060000u;
    uint32_t gen = g_psx_ws_config_gen;
    gpu_ws_set_depth_cull_sites(&a, 1);
    EXPECT_NE(g_psx_ws_config_gen, gen);
    gen = g_psx_ws_config_gen;
    psx_ws_set_backdrop_sites(&a, 1);
    EXPECT_NE(g_psx_ws_config_gen, gen);
    EXPECT_EQ(psx_ws_is_backdrop_site(0xA0060000u), 1);
}

// A refused table leaves nothing behind: the second word of the bad table is a valid blez, yet no
// site counts as configured afterwards. Refusals do not stick either, since the same addresses are
// accepted once the words are right.
TEST(WsSites, NclipSettersRefuseABrokenTableWithoutEndingTheProcess) {
    const uint32_t addrs[] = {0x80070000u, 0x80070010u};
    const uint32_t blez[] = {0x18400004u, 0x18600002u};   // blez v0 / blez v1
    const uint32_t bad[] = {0x18000004u, 0x18600002u};    // blez zero is refused
    testing::internal::CaptureStderr();
    psx_mod_set_native_wide_nclip_zero_sites(addrs, bad, 2);
    // The arrays hold two entries, so the count of 300 has to be refused before any entry is read.
    psx_mod_set_native_wide_nclip_zero_sites(addrs, blez, 300);
    // The word is a bgtz, and it is turned down for the previous-site slot.
    psx_mod_set_native_wide_nclip_previous_site(0x80070000u, 0x1C400001u);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(psx_ws_interp_sites_configured(), 0);
    psx_mod_set_native_wide_nclip_zero_sites(addrs, blez, 2);
    EXPECT_EQ(psx_ws_interp_sites_configured(), 1);
    const uint32_t branches[] = {0x1C400001u, 0x04410003u};  // bgtz v0 / bgez v0
    psx_mod_set_native_wide_nclip_sites(addrs, branches, 2);
    // Configuring sites must not count as a rescue.
    EXPECT_EQ(gpu_ws_native_wide_nclip_rescues(), 0u);
}

}  // namespace
