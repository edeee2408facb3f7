/*
 * Checks how the [widescreen.cull] part of a game's TOML is loaded: what ends up in GameConfig,
 * and which exact message a bad entry gives. Small helpers build TOML text around MIPS instruction
 * words, so a test can change one value and leave the rest valid. That text goes through
 * GameTomlCase, where load returns the config and error returns the message, empty when the text
 * is accepted. The order of the text matters: a key written after a [[...]] header belongs to that
 * entry, so plain [widescreen.cull] keys come before the entries.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <utility>
#include <string>
#include <unordered_set>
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

const std::string k_cull = "\n[widescreen.cull]\n";

// Builds one entry with the two keys that these tables share. `extra` must consist of complete
// lines, each with its own newline, because the next header is appended directly behind it.
std::string entry(const char* table, uint32_t address, uint32_t word, const std::string& extra = "") {
    return std::string("[[widescreen.cull.") + table + "]]\naddress = " + q(address) + "\nexpected = " + q(word) +
           "\n" + extra;
}
// The mask is written even when it is 0, which lets a test reach the check for a nonzero mask.
std::string masked(uint32_t address, uint32_t word, uint32_t mask) {
    return entry("masked_reject", address, word, "reject_mask = " + q(mask) + "\n");
}
// `result` is an int, not a bool, so refused values such as 2 and -1 can be written too.
std::string keep(uint32_t address, uint32_t word, int result) {
    return entry("keep", address, word, "result = " + std::to_string(result) + "\n");
}
// `operand` goes in verbatim. The loader stores rs as 0 and rt as 1, and matches case, so RT is
// refused.
std::string scale(uint32_t address, uint32_t word, const char* operand, int half) {
    return entry("scale", address, word,
                 std::string("operand = \"") + operand + "\"\nhalf_extent = " + std::to_string(half) + "\n");
}

// A quad fold: ANDs at A, A+4, A+12, A+20 into $8 from mask $9, vertices
// $10..$13, and BEQ $8, $zero at A+28.
struct Sxy {
    // The fields are independent: changing one does not adjust the others. Tests edit a valid site
    // and then call text(), so any mismatch they create is what the loader sees.
    std::string kind = "quad";
    std::vector<int64_t> regs = {10, 11, 12, 13};
    U addrs;
    U words;
    uint32_t consumer;
    // Encodes as 0x11000004: opcode 4, register 8 compared with register 0, offset field 4.
    uint32_t branch = m::beq(8, 0, 4);

    // The third AND reads the running result from its first source operand, the second and fourth
    // from their second one, so both orders are covered. Each AND after the first has to read $8,
    // or the vertices folded in before it would be lost.
    explicit Sxy(uint32_t a)
        : addrs{a, a + 4, a + 12, a + 20},
          words{m::and_(8, 10, 9), m::and_(8, 11, 8), m::and_(8, 8, 12), m::and_(8, 13, 8)},
          consumer(a + 28) {}
    // The three lists shrink together because a tri needs exactly 3 of each. The last AND is then
    // at a + 12, and the branch follows it directly at a + 16.
    static Sxy tri(uint32_t a) {
        Sxy s(a);
        s.kind = "tri";
        s.regs.pop_back();
        s.addrs.pop_back();
        s.words.pop_back();
        s.consumer = a + 16;
        return s;
    }
    // Each list is written to its own length rather than to a common count, so a test can shorten
    // one list and still get well-formed TOML with the wrong number of values.
    std::string text() const {
        std::string t = "[[widescreen.cull.sxy]]\nkind = \"" + kind + "\"\nvertex_regs = [";
        for (size_t i = 0; i < regs.size(); ++i) t += (i ? ", " : "") + std::to_string(regs[i]);
        t += "]\nfold_addresses = [";
        for (size_t i = 0; i < addrs.size(); ++i) t += (i ? ", " : "") + q(addrs[i]);
        t += "]\nfold_expected = [";
        for (size_t i = 0; i < words.size(); ++i) t += (i ? ", " : "") + q(words[i]);
        t += "]\nconsumer_address = " + q(consumer) + "\nconsumer_expected = " + q(branch) + "\n";
        return t;
    }
};

// `keys` must come before `sites`, or they would be read as keys of the last site. It is meant for
// optional keys: TOML forbids defining a key twice, so the ones fixed here have to be replaced in
// the finished text. The smallest capacity, 10, is what queue_reserve is measured against, and the
// masks 3, 4 and 8 share no bit.
std::string cone(const std::string& keys, const std::string& sites) {
    return "\n[widescreen.cull.aspect_cone]\nforward_addr = \"800D0000\"\nobject_type_offset = 6\nobject_reg = 16\n"
           "x_reg = 17\nz_reg = 18\ny_reg = 19\nqueue_count_addrs = [\"800D1000\", \"800D1002\", \"800D1004\"]\n"
           "queue_capacities = [10, 20, 30]\nqueue_type_masks = [\"3\", \"4\", \"8\"]\n" +
           keys + sites;
}
// Without `extra` only an SLTI site is complete, because its immediate can serve as the threshold.
// An SLT site has no immediate and needs a cosine_threshold line.
std::string cone_site(uint32_t address, uint32_t word, const std::string& extra = "") {
    return "[[widescreen.cull.aspect_cone.sites]]\naddress = " + q(address) + "\nexpected = " + q(word) + "\n" + extra;
}
// A valid site with no overrides; the immediate 0x200 makes its threshold 512.
const std::string k_site = cone_site(0x80020000u, m::slti(2, 3, 0x200));

}  // namespace

// Loads the tables together in one config. Several values sit exactly on an accepted limit; the
// values just past those limits are refused in the tests further down.
TEST(CullTables, EveryListAndTableLoadsInFileOrder) {
    GameTomlCase c;
    std::string t = k_cull;
    const char* lists[] = {"bias_sites", "bias_lower_sites", "range_sites", "a1_sites", "screen_x_sites",
                           "slti_sites", "slti_lower_sites", "bltz_sites", "negsub_sites", "vxrange_sites",
                           "depth_sites", "plane_nx_sites", "xclip_load_sites", "nclip_keep_sites",
                           "nclip_exact_sites", "branch_keep_sites", "bgez_sites", "clip_edge_x_load_sites"};
    // Each list gets its own address, 16 apart, so a list stored in the wrong member shows up. The
    // repeated address and the 0 check that nothing is sorted, merged or dropped.
    for (size_t i = 0; i < 18; ++i)
        t += std::string(lists[i]) + " = [" + q(0x80100000u + 16 * i) + ", \"0\", " + q(0x80100000u + 16 * i) + "]\n";
    // 1024 and 256 are the upper limits of their keys. Quoted immediates are hex, so "180" is
    // expected back as 0x180, which is 384.
    t += "clip_edge_width = 1024\nguard_pixels = 256\nactivation_guard_pixels = 12\nscreen_w_imms = [\"180\"]\n"
         "screen_h_imms = []\nauto_screen_x = true\nauto_backdrop = true\n";
    // The two accepted shapes: BLTZ on a register, and BNE of a register against $zero.
    t += masked(0x80010000u, m::bltz(2, 5), 0x8000) + masked(0x80010004u, m::bne(2, 0, 5), 1);
    t += entry("packed_x", 0x80010010u, m::sltu(2, 4, 5));
    // keep has no alignment check: 0x80010021 is stored as written, whereas masked_reject and
    // packed_x refuse an unaligned address.
    t += keep(0x80010021u, m::slti(2, 4, 10), 1) + keep(0x80010024u, m::sltu(2, 4, 5), 0);
    t += Sxy(0x80011000u).text() + Sxy::tri(0x80012000u).text();
    // The half extents 1024 and 1 are the two ends of the allowed range.
    t += scale(0x80010021u, m::slt(2, 4, 5), "rt", 1024) + scale(0x80010030u, m::sltu(2, 4, 5), "rs", 1);
    t += entry("angle", 0x80010040u, m::addiu(2, 0, 0x200)) + entry("angle", 0x80010044u, m::addi(7, 0, 1));
    // 256 is the largest hysteresis, and 9 the largest reserve still below the smallest capacity
    // of 10. The SLT site brings its own threshold, and its registers 0 and 31 are the ends of the
    // register range.
    t += cone("hysteresis_pixels = 256\nqueue_reserve = 9\nforward_offsets = [4, 0, 2]\n",
              k_site + cone_site(0x80020004u, m::slt(2, 3, 4),
                                 "cosine_threshold = 1023\nobject_reg = 0\nx_reg = 31\nqueue_guard = false\n"));
    const GameConfig gc = c.load(t);

    // Must keep the order and length of `lists`, because index i pairs a key with its member. Both
    // loops use the same literal 18, so a new list has to be added in all of these places.
    const std::vector<uint32_t> GameConfig::*members[] = {
        &GameConfig::cull_bias_sites,       &GameConfig::cull_bias_lower_sites, &GameConfig::cull_range_sites,
        &GameConfig::cull_a1_sites,         &GameConfig::cull_screen_x_sites,   &GameConfig::cull_slti_sites,
        &GameConfig::cull_slti_lower_sites, &GameConfig::cull_bltz_sites,       &GameConfig::cull_negsub_sites,
        &GameConfig::cull_vxrange_sites,    &GameConfig::cull_depth_sites,      &GameConfig::cull_plane_nx_sites,
        &GameConfig::cull_xclip_load_sites, &GameConfig::cull_nclip_keep_sites, &GameConfig::cull_nclip_exact_sites,
        &GameConfig::cull_branch_keep_sites, &GameConfig::cull_bgez_sites,     &GameConfig::cull_clip_edge_x_load_sites};
    // uint32_t(i) keeps the sum at 32 bits; a 64-bit size_t would be a narrowing conversion, which
    // the braces do not allow. For i = 1 the expected list is 0x80100010, 0, 0x80100010.
    for (size_t i = 0; i < 18; ++i)
        EXPECT_EQ((U{0x80100000u + 16 * uint32_t(i), 0, 0x80100000u + 16 * uint32_t(i)}), gc.*members[i]) << lists[i];
    EXPECT_EQ(1024u, gc.cull_clip_edge_width);
    EXPECT_EQ(256u, gc.cull_guard_pixels);
    EXPECT_EQ(12u, gc.cull_activation_guard_pixels);
    EXPECT_EQ((U{0x180}), gc.cull_w_imms);
    // A list that is given but empty stays empty; the default pair applies only when the key is
    // absent.
    EXPECT_EQ(U{}, gc.cull_h_imms);
    EXPECT_TRUE(gc.auto_screen_x && gc.auto_backdrop);
    EXPECT_EQ((std::vector<WidescreenMaskedRejectSite>{{0x80010000u, m::bltz(2, 5), 0x8000},
                                                       {0x80010004u, m::bne(2, 0, 5), 1}}),
              gc.cull_masked_reject_sites);
    EXPECT_EQ((std::vector<WidescreenPackedXSite>{{0x80010010u, m::sltu(2, 4, 5)}}), gc.cull_packed_x_sites);
    EXPECT_EQ((std::vector<WidescreenCullKeepSite>{{0x80010021u, m::slti(2, 4, 10), 1},
                                                   {0x80010024u, m::sltu(2, 4, 5), 0}}),
              gc.cull_keep_sites);
    ASSERT_EQ(2u, gc.cull_sxy_sites.size());
    const Sxy quad(0x80011000u);
    // A quad is stored as 4, its number of vertices, and its branch address is 0x80011000 + 28 =
    // 0x8001101C.
    EXPECT_EQ((WidescreenSxyCullSite{4, quad.addrs, quad.words, {10, 11, 12, 13}, 0x8001101Cu, m::beq(8, 0, 4)}),
              gc.cull_sxy_sites[0]);
    // A tri is stored as 3, with the branch at 0x80012000 + 16.
    EXPECT_EQ(3u, gc.cull_sxy_sites[1].kind);
    EXPECT_EQ(0x80012010u, gc.cull_sxy_sites[1].consumer_address);
    EXPECT_EQ((std::vector<WidescreenCullScaleSite>{{0x80010021u, m::slt(2, 4, 5), 1, 1024},
                                                    {0x80010030u, m::sltu(2, 4, 5), 0, 1}}),
              gc.cull_scale_sites);
    EXPECT_EQ((std::vector<WidescreenAngleSite>{{0x80010040u, m::addiu(2, 0, 0x200)}, {0x80010044u, m::addi(7, 0, 1)}}),
              gc.cull_angle_sites);
    const WidescreenAspectCone& ac = gc.aspect_cone;
    EXPECT_EQ(0x800D0000u, ac.forward_addr);
    // The offsets keep their written order, which the loader's own message gives as X, Z, Y: here
    // X is at 4, Z at 0 and Y at 2.
    EXPECT_EQ(4, ac.forward_offsets[0]);
    EXPECT_EQ(0, ac.forward_offsets[1]);
    EXPECT_EQ(2, ac.forward_offsets[2]);
    EXPECT_EQ(6, ac.object_type_offset);
    EXPECT_EQ(16, ac.object_reg);
    EXPECT_EQ(19, ac.y_reg);
    EXPECT_EQ(256, ac.hysteresis_pixels);
    EXPECT_EQ(9, ac.queue_reserve);
    EXPECT_EQ(0x800D1004u, ac.queue_count_addrs[2]);
    EXPECT_EQ(30, ac.queue_capacities[2]);
    EXPECT_EQ(8u, ac.queue_type_masks[2]);
    ASSERT_EQ(2u, ac.sites.size());
    // The SLTI site takes its immediate as threshold and the cone's registers.
    EXPECT_EQ((WidescreenAspectConeSite{0x80020000u, m::slti(2, 3, 0x200), 512, 16, 17, 18, 19, true}), ac.sites[0]);
    // This site sets only object_reg and x_reg, so 18 and 19 are inherited from the cone.
    // queue_guard is true unless a site turns it off, as the first site shows.
    EXPECT_EQ((WidescreenAspectConeSite{0x80020004u, m::slt(2, 3, 4), 1023, 0, 31, 18, 19, false}), ac.sites[1]);
}

TEST(CullTables, ListDefaultsAndEdges) {
    GameTomlCase c;
    GameConfig gc = c.load(k_cull + "bias_sites = [\"80010000\", \"80010000\"]\n");
    // Plain site lists may repeat an address, unlike the [[...]] tables, where a repeat is an
    // error.
    EXPECT_EQ((U{0x80010000u, 0x80010000u}), gc.cull_bias_sites);
    // These defaults are decimal, while values written in the file are read as hex.
    EXPECT_EQ((U{320, 321}), gc.cull_w_imms);
    EXPECT_EQ((U{224, 241}), gc.cull_h_imms);
    // 0 stands for an absent clip_edge_width. Writing 0 is refused, so the two cases cannot be
    // mixed up.
    EXPECT_EQ(0u, gc.cull_clip_edge_width);
    EXPECT_EQ(U{}, c.load(k_cull + "screen_w_imms = []\n").cull_w_imms);
    EXPECT_EQ(1u, c.load(k_cull + "clip_edge_width = 1\n").cull_clip_edge_width);
    // For guard_pixels, in contrast, 0 is a legal setting and the lower end of its range.
    EXPECT_EQ(0u, c.load(k_cull + "guard_pixels = 0\n").cull_guard_pixels);
    // One instruction may be named by several tables.
    EXPECT_EQ("", c.error(k_cull + keep(0x80010000u, m::slt(2, 4, 5), 0) + scale(0x80010000u, m::slt(2, 4, 5), "rs", 5) +
                          masked(0x80010000u, m::bltz(2, 1), 1)));
}

// Duplicates are found with the segment bits dropped: 0x80010000, 0xA0010000 and 0x00010000 all
// name the same location, so mirrored entries collide even when their words differ. Where the
// message includes an address, it is that of the second entry, as written in the file.
TEST(CullTables, BrokenEntriesGiveTheirExactMessages) {
    // One message covers several conditions. The cases break them in turn: a second register that
    // is not $zero, a zero mask, BLTZ of $zero, the wrong branch opcode, and an address off by 2.
    const std::string masked_msg = "masked_reject needs aligned BNE reg,zero or BLTZ reg and nonzero reject_mask";
    // The case with 1u << 6 sets the shift-amount field to 1. The function code still says SLTU,
    // so it shows that the unused field must be zero as well.
    const std::string packed_msg = "packed_x needs aligned SLTU rd,rs,rt with nonzero registers";
    // The immediates 0 and 1024 lie just outside the range. A misaligned address is reported by a
    // separate message that includes the address.
    const std::string angle_msg =
        "FILE: [[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]";
    // Each pair is the TOML text and the whole message it must give. Bad hex inside a list is
    // reported in the wording of parse_hex, with the full key path as the field name.
    expect_messages({
        {k_cull + "clip_edge_width = 1025\n", "FILE: [widescreen.cull] clip_edge_width must be 1..1024"},
        {k_cull + "clip_edge_width = 0\n", "FILE: [widescreen.cull] clip_edge_width must be 1..1024"},
        {k_cull + "guard_pixels = 257\n", "FILE: [widescreen.cull] guard_pixels must be in [0, 256]"},
        {k_cull + "guard_pixels = -1\n", "FILE: [widescreen.cull] guard_pixels must be in [0, 256]"},
        {k_cull + "activation_guard_pixels = 257\n",
         "FILE: [widescreen.cull] activation_guard_pixels must be in [0, 256]"},
        {k_cull + "bias_sites = [\"x1\"]\n",
         "config field 'widescreen.cull.bias_sites': expected hex string, got 'x1' (stoul)"},
        {k_cull + masked(0x80010000u, m::bne(2, 3, 1), 1), masked_msg},
        {k_cull + masked(0x80010000u, m::bltz(2, 1), 0), masked_msg},
        {k_cull + masked(0x80010000u, m::bltz(0, 1), 1), masked_msg},
        {k_cull + masked(0x80010000u, m::bgez(2, 1), 1), masked_msg},
        {k_cull + masked(0x80010000u, m::beq(2, 0, 1), 1), masked_msg},
        {k_cull + masked(0x80010002u, m::bltz(2, 1), 1), masked_msg},
        {k_cull + masked(0x80010000u, m::bltz(2, 1), 1) + masked(0xA0010000u, m::bltz(3, 1), 1),
         "duplicate masked_reject address"},
        {k_cull + entry("packed_x", 0x80010000u, m::sltu(2, 0, 5)), packed_msg},
        {k_cull + entry("packed_x", 0x80010000u, m::sltu(0, 4, 5)), packed_msg},
        {k_cull + entry("packed_x", 0x80010000u, m::sltu(2, 4, 0)), packed_msg},
        {k_cull + entry("packed_x", 0x80010000u, m::slt(2, 4, 5)), packed_msg},
        {k_cull + entry("packed_x", 0x80010000u, m::sltu(2, 4, 5) | (1u << 6)), packed_msg},
        {k_cull + entry("packed_x", 0x80010001u, m::sltu(2, 4, 5)), packed_msg},
        {k_cull + entry("packed_x", 0x80010000u, m::sltu(2, 4, 5)) + entry("packed_x", 0x00010000u, m::sltu(2, 4, 5)),
         "duplicate packed_x address"},
        {k_cull + keep(0x80010000u, m::addiu(2, 4, 10), 1),
         "FILE: [[widescreen.cull.keep]] expected must be SLT/SLTU/SLTI/SLTIU"},
        {k_cull + keep(0x80010000u, m::slti(2, 4, 10), 2), "FILE: [[widescreen.cull.keep]] result must be 0 or 1"},
        {k_cull + keep(0x80010000u, m::slti(2, 4, 10), -1), "FILE: [[widescreen.cull.keep]] result must be 0 or 1"},
        {k_cull + keep(0x80010000u, m::slti(2, 4, 10), 1) + keep(0xA0010000u, m::sltiu(2, 4, 10), 0),
         "FILE: duplicate [[widescreen.cull.keep]] address 0xA0010000"},
        {k_cull + scale(0x80010000u, m::slt(2, 4, 5), "RT", 5), "FILE: [[widescreen.cull.scale]] operand must be rs or rt"},
        {k_cull + scale(0x80010000u, m::slt(2, 4, 5), "rt", 0),
         "FILE: [[widescreen.cull.scale]] half_extent must be 1..1024"},
        {k_cull + scale(0x80010000u, m::slt(2, 4, 5), "rt", 1025),
         "FILE: [[widescreen.cull.scale]] half_extent must be 1..1024"},
        {k_cull + scale(0x80010000u, m::slti(2, 4, 5), "rt", 5), "FILE: [[widescreen.cull.scale]] expected must be SLT/SLTU"},
        {k_cull + scale(0x80010000u, m::slt(2, 4, 5), "rt", 5) + scale(0x00010000u, m::slt(2, 4, 5), "rs", 5),
         "FILE: duplicate [[widescreen.cull.scale]] address 0x00010000"},
        {k_cull + entry("angle", 0x80010000u, m::addiu(2, 0, 1024)), angle_msg},
        {k_cull + entry("angle", 0x80010000u, m::addiu(2, 0, 0)), angle_msg},
        {k_cull + entry("angle", 0x80010000u, m::addiu(2, 1, 0x200)), angle_msg},
        {k_cull + entry("angle", 0x80010000u, m::ori(2, 0, 0x200)), angle_msg},
        {k_cull + entry("angle", 0x80010002u, m::addiu(2, 0, 0x200)),
         "FILE: cull-angle address 0x80010002 is not instruction-aligned"},
        {k_cull + entry("angle", 0x80010000u, m::addiu(2, 0, 1)) + entry("angle", 0xA0010000u, m::addiu(2, 0, 1)),
         "FILE: duplicate cull-angle address 0xA0010000"},
    });
}

// A table filled to its limit must load and one more entry must fail, which pins the limit from
// both sides.
TEST(CullTables, CappedTablesRefuseTheEntryPastTheirLimit) {
    struct Cap {
        const char* table;
        // A word that is valid for its table, so the number of entries is the only thing left to
        // refuse.
        uint32_t word;
        const char* message;
        size_t limit;
    };
    const Cap caps[] = {{"masked_reject", m::bltz(2, 1), "masked_reject supports at most 256 sites", 256},
                        {"packed_x", m::sltu(2, 4, 5), "packed_x supports at most 256 sites", 256}};
    GameTomlCase c;
    for (const Cap& cap : caps) {
        std::string t = k_cull;
        // Steps of 4 keep the addresses aligned and distinct; the last is 0x80010000 + 4 * 255 =
        // 0x800103FC. packed_x entries carry reject_mask too and still load, so a key that this
        // table does not use is passed over.
        for (size_t i = 0; i < cap.limit; ++i)
            t += entry(cap.table, 0x80010000u + 4 * uint32_t(i), cap.word, "reject_mask = \"1\"\n");
        EXPECT_EQ("", c.error(t)) << cap.table;
        // 0x80020000 lies outside the filled range, so the entry cannot be refused as a duplicate
        // instead.
        t += entry(cap.table, 0x80020000u, cap.word, "reject_mask = \"1\"\n");
        EXPECT_EQ(cap.message, c.error(t)) << cap.table;
    }
    // The other tables have no limit in the loader.
    std::string t = k_cull;
    for (uint32_t i = 0; i < 300; ++i) t += keep(0x80010000u + 4 * i, m::slt(2, 4, 5), 0);
    EXPECT_EQ(300u, c.load(t).cull_keep_sites.size());
    std::string sxy = k_cull;
    // A quad spans 32 bytes from its first AND through its branch, so steps of 0x100 keep the
    // sites apart. Shared addresses would be refused with a different message.
    for (uint32_t i = 0; i < 64; ++i) sxy += Sxy(0x80100000u + 0x100 * i).text();
    EXPECT_EQ(64u, c.load(sxy).cull_sxy_sites.size());
    sxy += Sxy(0x80200000u).text();
    EXPECT_EQ("FILE: [[widescreen.cull.sxy]] supports at most 64 sites", c.error(sxy));
}

// The hex words in the messages are the offending instructions. For example, 0x01684025 is or $8,
// $11, $8: its function code is 0x25, where AND has 0x24.
TEST(CullTables, SxyEntriesAreCheckedInstructionByInstruction) {
    const uint32_t a = 0x80010000u;
    const std::string p = "FILE: [[widescreen.cull.sxy]] ";
    // Takes the edit as a function and applies it to a fresh valid quad, so nothing carries over
    // from one case to the next.
    auto with = [](auto edit) {
        Sxy s(0x80010000u);
        edit(s);
        return k_cull + s.text();
    };
    expect_messages({
        {with([](Sxy& s) { s.kind = "Quad"; }), p + "kind must be \"tri\" or \"quad\""},
        {with([](Sxy& s) { s.regs[1] = 32; }), p + "vertex_regs: 32 is not a GPR 1..31"},
        {with([](Sxy& s) { s.regs[0] = 0; }), p + "vertex_regs: 0 is not a GPR 1..31"},
        {with([](Sxy& s) { s.regs.pop_back(); }), p + "quad needs exactly 4 vertex_regs, fold_addresses and fold_expected"},
        {with([](Sxy& s) { s.kind = "tri"; }), p + "tri needs exactly 3 vertex_regs, fold_addresses and fold_expected"},
        {with([](Sxy& s) { s.regs[3] = 10; }), p + "vertex_regs must be distinct"},
        {with([](Sxy& s) { s.addrs[1] = 0x80010006u; }),
         p + "0x80010006 must be word-aligned and in the segment of the first AND"},
        {with([](Sxy& s) { s.consumer = 0xA001001Cu; }),
         p + "0xA001001C must be word-aligned and in the segment of the first AND"},
        {with([](Sxy& s) { s.addrs[2] = 0x80010004u; }), p + "0x80010004 must follow 0x80010004"},
        {with([](Sxy& s) {
             // 0x40 is 64 bytes after the first AND, one instruction past the limit. The branch
             // moves along to stay right behind the last AND, which leaves the length of the fold
             // as the broken rule.
             s.addrs[3] = 0x80010040u;
             s.consumer = 0x80010044u;
         }),
         p + "the AND fold spans more than 16 instructions"},
        {with([](Sxy& s) { s.consumer = 0x80010028u; }), p + "consumer_address must be within 4 instructions of the last AND"},
        {with([](Sxy& s) { s.words[0] = m::and_(0, 10, 9); }), p + "the AND fold must not write $zero"},
        {with([](Sxy& s) { s.words[1] = m::or_(8, 11, 8); }),
         p + "fold_expected 0x01684025 must be `and r, ...` with the same destination as the first AND"},
        {with([](Sxy& s) { s.words[2] = m::and_(7, 8, 12); }),
         p + "fold_expected 0x010C3824 must be `and r, ...` with the same destination as the first AND"},
        {with([](Sxy& s) { s.regs[1] = 8; }), p + "vertex register 8 is the fold register"},
        {with([](Sxy& s) { s.words[1] = m::and_(8, 14, 8); }), p + "fold_expected 0x01C84024 does not read vertex register 11"},
        {with([](Sxy& s) { s.words[0] = m::and_(8, 10, 0); }),
         p + "first AND 0x01404024 must combine vertex register 10 with a separate mask register"},
        {with([](Sxy& s) { s.words[0] = m::and_(8, 10, 8); }),
         p + "first AND 0x01484024 must combine vertex register 10 with a separate mask register"},
        {with([](Sxy& s) { s.words[0] = m::and_(8, 10, 11); }),
         p + "first AND 0x014B4024 must combine vertex register 10 with a separate mask register"},
        {with([](Sxy& s) { s.words[2] = m::and_(8, 9, 12); }),
         p + "fold_expected 0x012C4024 must combine vertex register 12 with the fold register 8"},
        {with([](Sxy& s) { s.branch = m::bgtz(8, 4); }),
         p + "consumer_expected 0x1D000004 must be beq/bne of the fold register 8 against $zero"},
        {with([](Sxy& s) { s.branch = m::bne(8, 9, 4); }),
         p + "consumer_expected 0x15090004 must be beq/bne of the fold register 8 against $zero"},
        {k_cull + Sxy(a).text() + Sxy(0x80020000u).text(), ""},
        {k_cull + Sxy(a).text() + [] {
             Sxy s(0x80020000u);
             // Begins at the first site's branch, through KSEG1.
             s.addrs = {0xA001001Cu, 0xA0010020u, 0xA0010024u, 0xA0010028u};
             // The branch has to move to KSEG1 together with the four ANDs. Left in KSEG0, it
             // would be refused for its segment before showing anything about reused addresses.
             s.consumer = 0xA0010030u;
             return s.text();
         }(),
         p + "address 0xA001001C is already used by another sxy site"},
    });
    GameTomlCase c;
    // Fold 60 bytes long and the branch 16 bytes after the last AND are the limits.
    Sxy s(a);
    // The span counts both ends: 60 / 4 + 1 = 16 instructions.
    s.addrs = {a, a + 4, a + 8, a + 60};
    // 76 - 60 = 16 bytes, which is the 4 instructions allowed; the case above with 20 bytes is
    // refused.
    s.consumer = a + 76;
    EXPECT_EQ("", c.error(k_cull + s.text()));
    // $zero may be either operand of the branch, and BNE is accepted as well as BEQ.
    s.branch = m::bne(0, 8, 2);
    EXPECT_EQ("", c.error(k_cull + s.text()));
}

// Calls the entry parser directly to show its contract: the caller keeps one set and passes it
// along for each entry, since that set is how a site learns which addresses earlier ones took.
TEST(CullTables, ParseSxySiteSharesItsUsedAddresses) {
    const TomlDoc doc = toml_parse_text(Sxy(0x80010000u).text(), "sxy.toml");
    const TomlValue e = toml_find(doc, "widescreen", "cull", "sxy").as_array().at(0);
    std::unordered_set<uint32_t> used;
    const WidescreenSxyCullSite s = parse_sxy_cull_site(e, "x.toml", used);
    EXPECT_EQ(4u, s.kind);
    // Addresses are stored without their segment bits, so 0x8001001C becomes 0x0001001C and
    // mirrored addresses collide. The branch is recorded along with the four ANDs.
    EXPECT_EQ((std::unordered_set<uint32_t>{0x00010000u, 0x00010004u, 0x0001000Cu, 0x00010014u, 0x0001001Cu}), used);
    try {
        // The same entry with the same set collides at its first AND. The message still prints the
        // address as written, segment included.
        parse_sxy_cull_site(e, "x.toml", used);
        ADD_FAILURE();
    } catch (const std::runtime_error& err) {
        EXPECT_STREQ("x.toml: [[widescreen.cull.sxy]] address 0x80010000 is already used by another sxy site", err.what());
    }
}

// The first failing check decides the message, so moving a check in the loader can change what a
// text with two mistakes reports.
TEST(CullTables, AspectConeChecksInOrder) {
    const std::string p = "FILE: [widescreen.cull.aspect_cone] ";
    const std::string s = "FILE: [[widescreen.cull.aspect_cone.sites]] ";
    // The fixture with the lines of the given keys replaced.
    auto bad = [](std::initializer_list<std::pair<std::string, std::string>> lines) {
        // Only a key that cone itself writes can be replaced. Optional ones such as queue_reserve
        // are not in this text; cases for them pass the line as cone's first argument.
        std::string t = cone("", k_site);
        for (const auto& [key, line] : lines) {
            // The leading newline and the " = " tie the match to a whole key at the start of a
            // line. `at` is the position of that newline.
            const size_t at = t.find("\n" + key + " = ");
            // Replaces from at + 1 up to the next newline and leaves both newlines in place, so
            // the neighbouring lines stay intact.
            t.replace(at + 1, t.find('\n', at + 1) - at - 1, line);
        }
        // k_cull already ends in a newline, so the one that cone starts with is dropped.
        return k_cull + t.substr(1);
    };
    // 4294967306 is 2^32 + 10 and 4294967296 is 2^32: cut to 32 bits before the check, they would
    // pass as a legal 10 and 0. A queue_reserve of 10 equals the smallest capacity and is refused,
    // while 9 is accepted in the last case. A written cosine_threshold of 0 is refused although
    // the immediate 5 would do, so the written value takes precedence over the immediate.
    expect_messages({
        {bad({{"object_type_offset", "object_type_offset = 65536"}}), p + "object_type_offset must be in [0, 65535]"},
        {bad({{"object_type_offset", "object_type_offset = -1"}}), p + "object_type_offset must be in [0, 65535]"},
        {bad({{"x_reg", "x_reg = 32"}}), p + "register indices must be in [0, 31]"},
        {bad({{"y_reg", "y_reg = -1"}}), p + "register indices must be in [0, 31]"},
        {k_cull.substr(0, 1) + cone("hysteresis_pixels = 257\n", k_site),
         p + "hysteresis_pixels and queue_reserve must be in [0, 256]"},
        {cone("queue_reserve = -1\n", k_site), p + "hysteresis_pixels and queue_reserve must be in [0, 256]"},
        {bad({{"forward_addr", "forward_addr = \"800D0001\""}}), p + "forward_addr must be halfword-aligned"},
        {cone("forward_offsets = [0, 2, 2]\n", k_site),
         p + "forward_offsets must be a permutation of [0, 2, 4] for X, Z, Y (Y is world vertical)"},
        {cone("forward_offsets = [0, 2]\n", k_site), p + "forward_offsets must contain exactly three values"},
        {cone("forward_offsets = [0, -2, 4]\n", k_site), p + "forward_offsets values must be non-negative"},
        {bad({{"queue_count_addrs", "queue_count_addrs = [\"800D1000\"]"}}), p + "queue_count_addrs must contain exactly three values"},
        {bad({{"queue_capacities", "queue_capacities = [1, 2, 3, 4]"}}), p + "queue_capacities must contain exactly three values"},
        {bad({{"queue_capacities", "queue_capacities = [1, -2, 3]"}}), p + "queue_capacities values must be non-negative"},
        {bad({{"queue_type_masks", "queue_type_masks = []"}}), p + "queue_type_masks must contain exactly three values"},
        {bad({{"queue_count_addrs", "queue_count_addrs = [\"800D1000\", \"800D1003\", \"800D1004\"]"}}),
         p + "queue_count_addrs values must be halfword-aligned"},
        {bad({{"queue_capacities", "queue_capacities = [10, 32768, 30]"}}), p + "queue_capacities values must be in [1, 32767]"},
        {bad({{"queue_capacities", "queue_capacities = [10, 20, 0]"}}), p + "queue_capacities values must be in [1, 32767]"},
        {bad({{"queue_capacities", "queue_capacities = [10, 4294967306, 30]"}}),
         p + "queue_capacities values must be in [1, 32767]"},
        {cone("forward_offsets = [4294967296, 2, 4]\n", k_site),
         p + "forward_offsets must be a permutation of [0, 2, 4] for X, Z, Y (Y is world vertical)"},
        {cone("queue_reserve = 10\n", k_site), p + "queue_reserve must be smaller than every queue capacity"},
        {bad({{"queue_type_masks", "queue_type_masks = [\"3\", \"4\", \"2\"]"}}), p + "queue_type_masks must not overlap"},
        {bad({{"queue_type_masks", "queue_type_masks = [\"3\", \"1\", \"8\"]"}}), p + "queue_type_masks must not overlap"},
        // The second queue's capacity is tested before the first two masks.
        {bad({{"queue_capacities", "queue_capacities = [10, 0, 30]"},
              {"queue_type_masks", "queue_type_masks = [\"3\", \"1\", \"8\"]"}}),
         p + "queue_capacities values must be in [1, 32767]"},
        {cone("", ""), p + "requires at least one [[...sites]] entry"},
        {cone("sites = []\n", ""), p + "requires at least one [[...sites]] entry"},
        {cone("", cone_site(0x80020000u, m::sltiu(2, 3, 0x200))), s + "expected must be signed SLTI or SLT"},
        {cone("", cone_site(0x80020000u, m::sltu(2, 3, 4))), s + "expected must be signed SLTI or SLT"},
        {cone("", cone_site(0x80020000u, m::slt(2, 3, 4) | (1u << 6))), s + "expected must be signed SLTI or SLT"},
        {cone("", cone_site(0x80020000u, m::slti(2, 3, 0x400))),
         s + "cosine_threshold must be in [1, 1023] (and is required for SLT)"},
        {cone("", cone_site(0x80020000u, m::slt(2, 3, 4))),
         s + "cosine_threshold must be in [1, 1023] (and is required for SLT)"},
        {cone("", cone_site(0x80020000u, m::slti(2, 3, 5), "cosine_threshold = 0\n")),
         s + "cosine_threshold must be in [1, 1023] (and is required for SLT)"},
        {cone("", cone_site(0x80020000u, m::slti(2, 3, 5), "object_reg = 32\n")), s + "object_reg must be in [0, 31]"},
        {cone("", cone_site(0x80020000u, m::slti(2, 3, 5), "y_reg = -1\n")), s + "y_reg must be in [0, 31]"},
        {cone("", cone_site(0x80020002u, m::slti(2, 3, 5))), "FILE: aspect-cone address 0x80020002 is not instruction-aligned"},
        {cone("", k_site + cone_site(0xA0020000u, m::slti(2, 3, 5))), "FILE: duplicate aspect-cone address 0xA0020000"},
        {cone("queue_reserve = 9\n", k_site), ""},
    });
}
