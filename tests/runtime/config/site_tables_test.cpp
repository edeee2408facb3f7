/*
 * Loads game configurations made of small TOML pieces and checks the split-screen keys, the
 * draw-distance clamps and the immediate-patching sites they produce. Helper functions write one
 * table entry each, so a test can join several and spoil a single field. Accepted input is
 * compared with the loaded structures, and refused input with the exact message. Two rule
 * functions, the register-read predicate and the site error text, are also called directly,
 * without any TOML. The last test checks that wrong types and missing keys end in the TOML
 * reader's own error.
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

// Each prefix extends the one before: the bare table, then a viewport, then the projection
// renderer. A case picks the one that meets just the conditions it needs. They must stay in this
// order, since constants in one source file are initialized from top to bottom.
const std::string k_np = "\n[netplay]\n";
const std::string k_split = k_np + "local_viewport = \"vertical_split\"\n";
const std::string k_proj = k_split + "local_viewport_renderer = \"projection\"\n";

// The comma left after the last address is valid in a TOML array.
std::string width_sites(std::initializer_list<uint32_t> sites) {
    std::string t = "local_viewport_width_sites = [";
    for (const uint32_t s : sites) t += q(s) + ",";
    return t + "]\n";
}

// reg and max are pasted in as raw TOML text, so a case can pass values that would not fit the
// loaded fields, such as "2147483648" for max. The double-bracket header starts a new array
// element, so joined results give several clamps.
std::string clamp(uint32_t address, uint32_t word, const std::string& reg, const std::string& max) {
    return "[[draw_distance.clamp]]\naddress = " + q(address) + "\nexpected = " + q(word) + "\nreg = " + reg +
           "\nmax = " + max + "\n";
}

// group and values are raw text here too, which allows a negative group, an empty list or a
// fractional number.
std::string imm(uint32_t address, uint32_t word, const std::string& group, const std::string& values) {
    return "[[mod_immediate.sites]]\naddress = " + q(address) + "\nexpected = " + q(word) + "\ngroup = " + group +
           "\nvalues = " + values + "\n";
}

}  // namespace

TEST(SplitScreenKeys, LoadLowerCasedWithTheirSites) {
    GameTomlCase c;
    // Addresses are hexadecimal strings with or without the 0x prefix. The three sites lie in
    // different MIPS address segments (0x80000000, 0 and 0xA0000000) and are stored as written,
    // with the segment bits kept. 0xA07FFFFC is the last aligned word below the 8 MB limit.
    const GameConfig gc = c.load(k_np + R"(local_viewport = "Vertical_Split"
local_viewport_aspect = "ADAPTIVE"
local_viewport_renderer = "Projection"
local_viewport_width_sites = ["80200000", "0x00010000", "A07FFFFC"]
local_viewport_state_addr = "800B0000"
local_viewport_state_values = ["1", "5"]
)");
    EXPECT_EQ("vertical_split", gc.local_viewport);
    EXPECT_EQ("adaptive", gc.local_viewport_aspect);
    EXPECT_EQ("projection", gc.local_viewport_renderer);
    EXPECT_EQ((U{0x80200000u, 0x00010000u, 0xA07FFFFCu}), gc.local_viewport_width_sites);
    EXPECT_EQ(0x800B0000u, gc.local_viewport_state_addr);
    EXPECT_EQ((U{1, 5}), gc.local_viewport_state_values);

    EXPECT_EQ("", c.load(k_np + "local_viewport = \"\"\n").local_viewport);
    EXPECT_EQ("native_wide", c.load(k_split + "local_viewport_renderer = \"native_wide\"\n").local_viewport_renderer);
    for (const char* aspect : {"16:9", "21:9", "fixed", "adaptive"})
        EXPECT_EQ(aspect, c.load(k_split + "local_viewport_aspect = \"" + aspect + "\"\n").local_viewport_aspect);
    // Sixteen sites, 0x80010000 to 0x8001003C in steps of 4, are the most allowed. They need the
    // projection prefix, because width sites are refused with any other renderer setting.
    std::string sixteen = "local_viewport_width_sites = [";
    for (uint32_t i = 0; i < 16; ++i) sixteen += q(0x80010000u + 4 * i) + ",";
    EXPECT_EQ(16u, c.load(k_proj + sixteen + "]\n").local_viewport_width_sites.size());
}

TEST(SplitScreenKeys, BrokenKeysGiveTheirExactMessages) {
    // One site more than the limit. All of them are aligned, distinct and in main RAM, so the
    // count is the only reason to refuse.
    std::string seventeen = "local_viewport_width_sites = [";
    for (uint32_t i = 0; i < 17; ++i) seventeen += q(0x80010000u + 4 * i) + ",";
    seventeen += "]\n";
    const std::string aligned = "[netplay] local_viewport_width_sites requires aligned main RAM addresses";
    // Some cases also fix the order of the checks. An aspect of "4:3" without a viewport reports
    // the bad value, not the missing viewport, and a lone state value reports the missing partner
    // first. The duplicate case uses 0x80010000 and 0x00010000, which are the same memory seen
    // through two segments. 0x80800000 is the first address past 8 MB, and 0x80000002 is off the
    // 4-byte grid.
    expect_messages({
        {k_np + "local_viewport = \"Horizontal\"\n",
         "[netplay] local_viewport must be \"vertical_split\", got 'horizontal'"},
        {k_np + "local_viewport_aspect = \"16:9\"\n", "[netplay] local_viewport_aspect requires local_viewport"},
        {k_np + "local_viewport_aspect = \"4:3\"\n",
         "[netplay] local_viewport_aspect must be \"16:9\", \"21:9\", \"fixed\", or \"adaptive\", got '4:3'"},
        {k_split + "local_viewport_renderer = \"\"\n",
         "[netplay] local_viewport_renderer must be \"native_wide\" or \"projection\", got ''"},
        {k_np + "local_viewport_renderer = \"projection\"\n", "[netplay] local_viewport_renderer requires local_viewport"},
        {k_split + width_sites({0x80010000u}), "[netplay] local_viewport_width_sites requires projection renderer"},
        {k_split + "local_viewport_renderer = \"native_wide\"\n" + width_sites({0x80010000u}),
         "[netplay] local_viewport_width_sites requires projection renderer"},
        {k_proj + seventeen, "[netplay] local_viewport_width_sites supports at most 16 sites"},
        {k_proj + width_sites({0x80800000u}), aligned},
        {k_proj + width_sites({0x1F800000u}), aligned},
        {k_proj + width_sites({0x80000002u}), aligned},
        {k_proj + width_sites({0x80010000u, 0x00010000u}), "[netplay] duplicate local_viewport_width_sites address"},
        {k_np + "local_viewport_state_values = [\"1\"]\n",
         "[netplay] local_viewport_state_addr and local_viewport_state_values must be set together"},
        {k_split + "local_viewport_state_addr = \"800B0000\"\n",
         "[netplay] local_viewport_state_addr and local_viewport_state_values must be set together"},
        {k_np + "local_viewport_state_addr = \"800B0000\"\nlocal_viewport_state_values = [\"1\"]\n",
         "[netplay] local_viewport_state_addr requires local_viewport"},
        {k_split + "local_viewport_state_addr = \"800B0000\"\nlocal_viewport_state_values = []\n",
         "[netplay] local_viewport_state_values must not be empty"},
    });
}

TEST(SplitScreenKeys, WrongTomlTypeIsTheReadersError) {
    GameTomlCase c;
    // The viewport and both state keys are present, so the integer address is the only fault.
    const std::string e = c.error(k_split + "local_viewport_state_addr = 5\nlocal_viewport_state_values = [\"1\"]\n");
    EXPECT_NE(std::string::npos, e.find("[error] \"local_viewport_state_addr\" must be a string, not an integer")) << e;
    // The reader quotes the offending line of the file, which the loader's own messages do not do.
    EXPECT_NE(std::string::npos, e.find("local_viewport_state_addr = 5")) << e;
}

TEST(DrawDistanceClamps, LoadAndRefuseWithExactMessages) {
    GameTomlCase c;
    // The two ends of the signed 32-bit range are accepted as max. The shift reads register 4
    // through its rt field and the add reads it through rs, so both operand positions are covered.
    const GameConfig gc = c.load("\n" + clamp(0x80010000u, m::sll(2, 4, 2), "4", "-2147483648") +
                                 clamp(0x80010004u, m::addiu(2, 4, 8), "4", "2147483647"));
    EXPECT_EQ((std::vector<DrawDistanceClampSite>{{0x80010000u, m::sll(2, 4, 2), 4, INT32_MIN},
                                                  {0x80010004u, m::addiu(2, 4, 8), 4, INT32_MAX}}),
              gc.draw_distance_clamps);
    // A table without any clamp entries is valid and yields an empty list.
    EXPECT_TRUE(c.load("\n[draw_distance]\n").draw_distance_clamps.empty());
    // Duplicates are found by the memory behind the address, so 0xA0010000 clashes with
    // 0x80010000, and the message shows the second one as written. The expected word 0x00041080 is
    // SLL with rt 4 (0x00040000), rd 2 (0x1000) and shift 2 (0x80): it writes register 2 and reads
    // only 4, so a clamp on 2 is refused.
    expect_messages({
        {"\n" + clamp(0x80010002u, m::addiu(2, 4, 8), "4", "1"),
         "FILE: draw-distance clamp address 0x80010002 is not instruction-aligned"},
        {"\n" + clamp(0x80010000u, m::addiu(2, 4, 8), "4", "1") + clamp(0xA0010000u, m::addiu(2, 4, 8), "4", "1"),
         "FILE: duplicate draw-distance clamp address 0xA0010000"},
        {"\n" + clamp(0x80010000u, m::addiu(2, 4, 8), "0", "1"), "FILE: draw-distance clamp at 0x80010000: reg must be 1..31"},
        {"\n" + clamp(0x80010000u, m::addiu(2, 4, 8), "32", "1"),
         "FILE: draw-distance clamp at 0x80010000: reg must be 1..31"},
        {"\n" + clamp(0x80010000u, m::addiu(2, 4, 8), "4", "2147483648"),
         "FILE: draw-distance clamp at 0x80010000: max is not a signed 32-bit value"},
        {"\n" + clamp(0x80010000u, m::sll(2, 4, 2), "2", "1"),
         "FILE: draw-distance clamp at 0x80010000: expected 0x00041080 must be an ALU instruction that reads reg 2"},
        {"\n" + clamp(0x80010000u, m::lui(4, 1), "4", "1"),
         "FILE: draw-distance clamp at 0x80010000: expected 0x3C040001 must be an ALU instruction that reads reg 4"},
        {"\n" + clamp(0x80010000u, m::mult(4, 5), "4", "1"),
         "FILE: draw-distance clamp at 0x80010000: expected 0x00850018 must be an ALU instruction that reads reg 4"},
    });
}

TEST(DrawDistanceClamps, ReadPredicateFollowsTheInstructionFields) {
    struct Case {
        uint32_t word;
        int32_t reg;
        bool reads;
    };
    // A register counts only as a source of an ALU instruction: ADDU into 3 from 4 and 5 reads 4
    // and 5, not 3. LW, JR and MULT do read the register asked about but are not in the accepted
    // set, and LUI reads none. Function codes 0x01, 0x05 and 0x28 are unassigned in MIPS I.
    const Case cases[] = {
        {m::sll(2, 4, 2), 4, true},      {m::sll(2, 4, 2), 2, false},     {m::sllv(2, 5, 6), 6, true},
        {m::sllv(2, 5, 6), 5, true},     {m::addu(3, 4, 5), 5, true},     {m::addu(3, 4, 5), 3, false},
        {m::slt(2, 4, 5), 4, true},      {m::sltu(2, 4, 5), 5, true},     {m::or_(8, 9, 10), 10, true},
        {m::addi(2, 4, 1), 4, true},     {m::addi(2, 4, 1), 2, false},    {m::andi(5, 6, 1), 6, true},
        {m::ori(1, 7, 1), 7, true},      {m::lui(4, 1), 4, false},        {m::mult(4, 5), 4, false},
        {m::jr(31), 31, false},          {m::lw(2, 0, 4), 4, false},      {m::addiu(2, 4, 8), 0, false},
        {m::addiu(2, 4, 8), 32, false},  {m::r_type(4, 5, 6, 0, 0x01), 4, false},
        {m::r_type(4, 5, 6, 0, 0x05), 4, false}, {m::r_type(4, 5, 6, 0, 0x28), 4, false},
        {m::r_type(4, 5, 6, 0, 0x27), 5, true},  // NOR
        {m::i_type(14, 4, 2, 1), 4, true},        // XORI
    };
    // The hex setting stays on the stream, so it is switched back before the register number is
    // printed.
    for (const Case& c : cases)
        EXPECT_EQ(c.reads, draw_distance_clamp_reads(c.word, c.reg)) << std::hex << c.word << " reg " << std::dec << c.reg;
}

TEST(ModImmediateSites, LoadAndRefuseWithExactMessages) {
    GameTomlCase c;
    // Both sites have the same address, which is allowed because their expected words differ. The
    // accepted values run from -32768 to 65535 and are stored as 16-bit patterns, so -1 and 65535
    // both become 0xFFFF and -32768 becomes 0x8000.
    const GameConfig gc = c.load("\n" + imm(0x00200000u, m::lw(2, 0, 4), "0", "[-1, 65535, -32768]") +
                                 imm(0x00200000u, m::addiu(2, 4, 1), "63", "[7]"));
    ASSERT_EQ(2u, gc.mod_immediate_sites.size());
    EXPECT_EQ((ModImmediateSite{0x00200000u, m::lw(2, 0, 4), 0, {0xFFFF, 0xFFFF, 0x8000}}), gc.mod_immediate_sites[0]);
    EXPECT_EQ((ModImmediateSite{0x00200000u, m::addiu(2, 4, 1), 63, {7}}), gc.mod_immediate_sites[1]);
    const std::string sixteen = "[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]";
    // The last case is a duplicate although the groups differ: the memory address and the expected
    // word decide. 0x00800000 is the first address past 8 MB, and 0xC0010000 lies in a segment
    // that does not map main RAM. SWR is a store but falls outside the accepted LB..SW set.
    expect_messages({
        {"\n" + imm(0x80010000u, m::lw(2, 0, 4), "0", "[65536]"),
         "FILE: mod_immediate site 0x80010000: value 65536 does not fit 16 bits"},
        {"\n" + imm(0x80010000u, m::lw(2, 0, 4), "0", "[-32769]"),
         "FILE: mod_immediate site 0x80010000: value -32769 does not fit 16 bits"},
        {"\n" + imm(0x80010002u, m::lw(2, 0, 4), "0", "[1]"),
         "FILE: mod_immediate site 0x80010002: address is not instruction-aligned"},
        {"\n" + imm(0x00800000u, m::lw(2, 0, 4), "0", "[1]"), "FILE: mod_immediate site 0x00800000: address is not main RAM"},
        {"\n" + imm(0xC0010000u, m::lw(2, 0, 4), "0", "[1]"), "FILE: mod_immediate site 0xC0010000: address is not main RAM"},
        {"\n" + imm(0x80010000u, m::swr(2, 0, 4), "0", "[1]"),
         "FILE: mod_immediate site 0x80010000: expected is not an I-type ALU/load/store instruction (ADDI..LUI or "
         "LB..SW)"},
        {"\n" + imm(0x80010000u, m::addu(2, 4, 5), "0", "[1]"),
         "FILE: mod_immediate site 0x80010000: expected is not an I-type ALU/load/store instruction (ADDI..LUI or "
         "LB..SW)"},
        {"\n" + imm(0x80010000u, m::lw(2, 0, 4), "64", "[1]"), "FILE: mod_immediate site 0x80010000: group must be 0..63"},
        {"\n" + imm(0x80010000u, m::lw(2, 0, 4), "-1", "[1]"), "FILE: mod_immediate site 0x80010000: group must be 0..63"},
        {"\n" + imm(0x80010000u, m::lw(2, 0, 4), "0", "[]"),
         "FILE: mod_immediate site 0x80010000: values must list at least one immediate"},
        {"\n" + imm(0x80010000u, m::lw(2, 0, 4), "0", sixteen), "FILE: mod_immediate site 0x80010000: at most 15 values"},
        {"\n" + imm(0x80010000u, m::lw(2, 0, 4), "0", "[1]") + imm(0x00010000u, m::lw(2, 0, 4), "1", "[2]"),
         "FILE: duplicate mod_immediate site 0x00010000"},
    });
    EXPECT_NE("", c.error("\n" + imm(0x80010000u, m::lw(2, 0, 4), "0", "[1.5]")));
    // LUI and SW are the last opcodes of the two accepted ranges. Both sites share group 0, so a
    // group may hold more than one site.
    EXPECT_EQ("", c.error("\n" + imm(0x80010000u, m::lui(2, 1), "0", "[1]") + imm(0x80010004u, m::sw(2, 0, 4), "0", "[1]")));
}

TEST(ModImmediateSites, SiteErrorTextsInOrder) {
    struct Case {
        ModImmediateSite site;
        std::string error;
    };
    // The rows starting at 0x80800002 begin with every fault at once and then mend them one by
    // one, which fixes the order: alignment, main RAM, instruction kind, group, value count.
    // Opcode 0x27 lies between LB (0x20) and SW (0x2B) and is still refused, so a plain range test
    // would not do.
    const Case cases[] = {
        {{0x80010000u, m::lw(2, 0, 4), 0, {1}}, ""},
        // The first failing test wins.
        {{0x80800002u, m::addu(2, 4, 5), 99, {}}, "address is not instruction-aligned"},
        {{0x80800000u, m::addu(2, 4, 5), 99, {}}, "address is not main RAM"},
        {{0x80010000u, m::addu(2, 4, 5), 99, {}}, "expected is not an I-type ALU/load/store instruction (ADDI..LUI or LB..SW)"},
        {{0x80010000u, m::i_type(0x27, 4, 2, 0), 0, {1}},
         "expected is not an I-type ALU/load/store instruction (ADDI..LUI or LB..SW)"},
        {{0x80010000u, m::lui(2, 1), 64, {}}, "group must be 0..63"},
        {{0x80010000u, m::lui(2, 1), 63, {}}, "values must list at least one immediate"},
        {{0x80010000u, m::lui(2, 1), 63, std::vector<uint16_t>(16, 1)}, "at most 15 values"},
        {{0x80010000u, m::lui(2, 1), 63, std::vector<uint16_t>(15, 1)}, ""},
        {{0xA07FFFFCu, m::sw(2, 0, 4), 0, {1}}, ""},
    };
    // The text comes without file name or address; the loader's messages in the test above carry
    // the same text behind that prefix.
    for (const Case& c : cases) EXPECT_EQ(c.error, mod_immediate_site_error(c.site)) << std::hex << c.site.address;
}

TEST(SiteTables, WrongTomlTypesAndMissingKeysFailWithTheReadersError) {
    // These pieces hold the keys that are right, and each case appends the faulty one or leaves a
    // needed one out.
    const std::string keep = "\n[[widescreen.cull.keep]]\naddress = \"80010000\"\nexpected = \"2882000A\"\n";
    const std::string scale = "\n[[widescreen.cull.scale]]\naddress = \"80010000\"\nexpected = \"0085102A\"\n";
    const std::string cone =
        "\n[widescreen.cull.aspect_cone]\nforward_addr = \"800D0000\"\nobject_type_offset = 6\nobject_reg = 1\n"
        "x_reg = 2\nz_reg = 3\ny_reg = 4\nqueue_count_addrs = [\"0\", \"2\", \"4\"]\nqueue_capacities = [1, 2, 3]\n"
        "queue_type_masks = [\"1\", \"2\", \"4\"]\n[[widescreen.cull.aspect_cone.sites]]\naddress = \"80020000\"\n"
        "expected = \"28620200\"\n";
    // 0x24820008 is ADDIU on register 4 and 0x8C820000 below is a load, words that the tests above
    // accept. The fault therefore lies in the appended keys.
    const std::string clamp_head = "\n[[draw_distance.clamp]]\naddress = \"80010000\"\nexpected = \"24820008\"\n";
    const std::string imm_head = "\n[[mod_immediate.sites]]\naddress = \"80010000\"\nexpected = \"8C820000\"\n";
    const std::string cases[] = {
        keep + "result = \"1\"\n",
        keep,  // result missing
        scale + "operand = 1\nhalf_extent = 5\n",
        scale + "operand = \"rs\"\nhalf_extent = 1.5\n",
        "\n[widescreen.cull]\nclip_edge_width = \"5\"\n",
        "\n[widescreen.cull]\nguard_pixels = true\n",
        "\n[widescreen.cull]\nauto_backdrop = \"yes\"\n",
        "\n[widescreen.cull]\nkeep = 5\n",
        "\n[widescreen.cull]\nscreen_w_imms = [320]\n",
        "\n[[widescreen.cull.sxy]]\nkind = 3\n",
        "\n[[widescreen.cull.sxy]]\nkind = \"tri\"\nvertex_regs = [\"1\"]\n",
        "\n[[widescreen.cull.sxy]]\nkind = \"tri\"\nvertex_regs = [1, 2, 3]\n",  // addresses missing
        cone + "cosine_threshold = \"5\"\n",
        cone + "queue_guard = 1\n",
        cone + "x_reg = 1.0\n",
        clamp_head + "reg = \"4\"\nmax = 1\n",
        clamp_head + "reg = 4\n",
        imm_head + "group = \"0\"\nvalues = [1]\n",
        imm_head + "group = 0\nvalues = \"1\"\n",
        imm_head + "group = 0\nvalues = [\"1\"]\n",
        "\n[netplay]\nlocal_viewport = 1\n",
        "\n[netplay]\nlocal_viewport_width_sites = \"80010000\"\n",
        "\n[draw_distance]\nclamp = 1\n",
        "\n[mod_immediate]\nsites = [1]\n",
    };
    GameTomlCase c;
    for (const std::string& t : cases) {
        const std::string e = c.error(t);
        // The message has to start with the reader's prefix. The loader's own refusals start with
        // a file name or a table name, so a case stopped by a range check instead of a type check
        // fails here.
        EXPECT_EQ(0u, e.find("[error] ")) << t << "\n" << e;
    }
}
