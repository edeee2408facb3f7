// Shadows carried through hand-built CPU instruction words.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/patches/pgxp.h"
#include "runtime/patches/pgxp/pgxp_fast.h"

namespace {

// Packs an I-type word. The mask keeps a sign-extended immediate from spilling into rt: -0x40,
// passed as 0xFFFFFFC0, ends up as 0xFFC0.
constexpr uint32_t I(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
    return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF);
}
// Packs an R-type word; the opcode field stays 0, so fn alone selects the operation. Constant
// shifts take their source in rt and their amount in sa, with rs left 0.
constexpr uint32_t R(uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa, uint32_t fn) {
    return rs << 21 | rt << 16 | rd << 11 | sa << 6 | fn;
}
constexpr uint32_t k_lw = 0x23, k_lh = 0x21, k_lhu = 0x25, k_sw = 0x2B, k_sh = 0x29, k_sb = 0x28, k_addiu = 0x09, k_andi = 0x0C,
                   k_ori = 0x0D, k_lui = 0x0F;
// Converts to 16.16 fixed point, truncating toward zero: 16.25 becomes 0x104000. The argument must
// lie from -32768 to just under 32768, or the conversion to int32_t is undefined.
constexpr int32_t fx(double v) { return int32_t(v * 65536.0); }

// x16 belongs to the low half of value and y16 to the high half: 0x00140010 goes with an x near 16
// and a y near 20. Flag bit 0 vouches for x, bit 1 for y and bit 2 for z. The generation stays 0,
// so code that writes the record straight into g_gpr has to stamp it itself.
PGXPValue shadow(uint32_t value, int32_t x16, int32_t y16, uint16_t flags, uint16_t z = 0) {
    PGXPValue v{};
    v.x16 = x16;
    v.y16 = y16;
    v.z = z;
    v.flags = flags;
    v.value = value;
    return v;
}

class PgxpCpu : public ::testing::Test {
  protected:
    void SetUp() override {
        pgxp_set_enabled(1);
        pgxp_set_cpu_mode(1);
        pgxp_store_ring_record(1);
    }
    const uint32_t regs[32] = {};
    bool live(const PGXPValue* v) { return v->generation == pgxp_test_generation(); }
};

TEST_F(PgxpCpu, HooksDoNothingWhileInactive) {
    pgxp_set_enabled(0);
    // Copied by value, because pgxp_test_gpr returns a pointer to the record the hooks would
    // change.
    const PGXPValue before = *pgxp_test_gpr(8);
    psx_pgxp_load(regs, I(k_lw, 4, 8, 0), 0x80001000, 123);
    psx_pgxp_alu(regs, I(k_lui, 0, 8, 1), 0x10000, 0, 0);
    EXPECT_EQ(pgxp_test_gpr(8)->generation, before.generation);
}

TEST_F(PgxpCpu, StoreThenLoadCarriesTheShadow) {
    const uint32_t v = 0x00140010;
    const PGXPValue s = shadow(v, fx(16.25), fx(20.5), 0x07, 900);
    pgxp_test_seed_gpr(8, &s);
    psx_pgxp_store(regs, I(k_sw, 4, 8, 0), 0x80001000, v);
    // The load goes through 0xA0001000, the uncached view of the same RAM word, so the shadow has
    // to be found by physical address and not by segment.
    psx_pgxp_load(regs, I(k_lw, 4, 9, 0), 0xA0001000, v);
    const PGXPValue* r = pgxp_test_gpr(9);
    ASSERT_TRUE(live(r));
    EXPECT_EQ(r->x16, fx(16.25));
    EXPECT_EQ(r->y16, fx(20.5));
    EXPECT_EQ(r->z, 900);
    EXPECT_EQ(r->flags, 0x07);
}

TEST_F(PgxpCpu, LoadOfAChangedWordDropsTheHalvesThatDiffer) {
    const PGXPValue s = shadow(0x00140010, fx(16.25), fx(20.5), 0x07, 900);
    pgxp_test_seed_word(0x80001000, &s);
    // The low halves agree (0x0010) and the high halves do not (0x0014 against 0x0015). So x
    // survives while y goes, and the depth with it: flags 0x07 become 0x01.
    psx_pgxp_load(regs, I(k_lw, 4, 9, 0), 0x80001000, 0x00150010);
    EXPECT_EQ(pgxp_test_gpr(9)->flags, 0x01);
    EXPECT_EQ(pgxp_test_word(0x80001000)->flags, 0x01);  // the memory shadow itself loses the half
    EXPECT_EQ(pgxp_test_gpr(9)->value, 0x00150010u);
}

struct AluCase {
    // Becomes part of the test's name through the lambda that ends the table, so it must be unique
    // and made of letters, digits and underscores.
    const char* name;
    PGXPValue src;  // shadow of register 8
    uint32_t word;  // the instruction, source rs/rt = 8, destination 9
    // a is the source's value and b the second operand: an immediate, a shift amount or the other
    // register. The hook takes result ahead of both.
    uint32_t a, b, result;
    // The expected low six flag bits; the test masks off the rest.
    uint16_t flags;
    // Each is compared when its flag bit is set, so the 0 in a row with that bit clear is a filler
    // and not an expectation.
    int32_t x16, y16;
};

// Deriving from PgxpCpu gives each row that fixture's SetUp, so PGXP and CPU mode are on for the
// whole table.
class PgxpAlu : public PgxpCpu, public ::testing::WithParamInterface<AluCase> {};

TEST_P(PgxpAlu, DestinationShadow) {
    const AluCase& c = GetParam();
    pgxp_test_seed_gpr(8, &c.src);
    psx_pgxp_alu(regs, c.word, c.result, c.a, c.b);
    const PGXPValue* d = pgxp_test_gpr(9);
    ASSERT_TRUE(live(d));
    EXPECT_EQ(d->value, c.result);
    // The mask drops 0x40 and above, so a row says nothing about whether the unclamped mark of its
    // source is passed on.
    EXPECT_EQ(d->flags & 0x3F, c.flags);
    if (c.flags & 1) {
        EXPECT_EQ(d->x16, c.x16);
    }
    if (c.flags & 2) {
        EXPECT_EQ(d->y16, c.y16);
    }
}

// A half stays precise when the operation leaves its fraction meaningful. 0x9000 + 0x7000 =
// 0x10000 carries out of the low half, so nothing is kept; x there is signed, 36864 - 65536 =
// -28672, plus the half. 0x080A & 0x7FF turns 2058.25 into 10.25. 0x5678 & 0x7FF = 0x678 keeps x,
// but & 0x3FF = 0x278 clears bit 10 and loses it. A half whose result is known outright, such as
// the zero upper half after ANDI, can be exact even from an empty source.
INSTANTIATE_TEST_SUITE_P(
    Table, PgxpAlu,
    ::testing::Values(
        AluCase{"AddiuKeepsTheFraction", shadow(10, fx(10.25), 0, 0x03), I(k_addiu, 8, 9, 5), 10, 5, 15, 0x03,
                fx(15.25), 0},
        AluCase{"AddiuCarryLosesPrecision", shadow(0x9000, fx(double(0x9000) - 65536 + 0.5), 0, 0x03),
                I(k_addiu, 8, 9, 0x7000), 0x9000, 0x7000, 0x10000, 0x00, 0, 0},
        AluCase{"AddiuZeroCopies", shadow(0x00050003, fx(3.5), fx(5.75), 0x03), I(k_addiu, 8, 9, 0), 0x00050003, 0,
                0x00050003, 0x03, fx(3.5), fx(5.75)},
        AluCase{"AndiDropsFlagBitsAndKeepsTheFraction", shadow(0x080A, fx(2058.25), 0, 0x03), I(k_andi, 8, 9, 0x7FF),
                0x080A, 0x7FF, 0x000A, 0x03, fx(10.25), 0},
        AluCase{"AndiChangingLowBitsLosesX", shadow(0x080A, fx(2058.25), 0, 0x03), I(k_andi, 8, 9, 0x3),
                0x080A, 0x3, 0x0002, 0x02, 0, 0},
        AluCase{"SrlBy16MovesYToX", shadow(0x00140010, fx(16.25), fx(20.5), 0x03), R(0, 8, 9, 16, 0x02),
                0x00140010, 16, 0x14, 0x03, fx(20.5), 0},
        AluCase{"SllBy16MovesXToY", shadow(0x00140010, fx(16.25), fx(20.5), 0x03), R(0, 8, 9, 16, 0x00),
                0x00140010, 16, 0x00100000, 0x03, 0, fx(16.25)},
        AluCase{"SllBy3LosesEverything", shadow(0x10, fx(16.25), 0, 0x03), R(0, 8, 9, 3, 0x00), 0x10, 3, 0x80,
                0x00, 0, 0},
        AluCase{"OrWithZeroIsAMove", shadow(0x00140010, fx(16.25), fx(20.5), 0x03), R(8, 0, 9, 0, 0x25),
                0x00140010, 0, 0x00140010, 0x03, fx(16.25), fx(20.5)},
        AluCase{"LuiIsExact", shadow(0, 0, 0, 0), I(k_lui, 0, 9, 0x1234), 0, 0, 0x12340000, 0x03, 0,
                0x12340000},
        AluCase{"OriIntoAnEmptyLowHalf", shadow(0x00140000, 0, fx(20.5), 0x02), I(k_ori, 8, 9, 0x30), 0x00140000,
                0x30, 0x00140030, 0x03, fx(48), fx(20.5)},
        AluCase{"AndiOfAnEmptySourceToZero", shadow(0x12340000, 0x777, 0x999, 0x00), I(k_andi, 8, 9, 0), 0x12340000,
                0, 0, 0x03, 0, 0},
        AluCase{"OriIntoTheLowHalfOfAnEmptySource", shadow(0x00140000, 0, 0, 0x00), I(k_ori, 8, 9, 0x30), 0x00140000,
                0x30, 0x00140030, 0x01, fx(48), 0},
        AluCase{"AndiOfAnUnclampedSourceKeepsOnlyTheZeroHalf", shadow(0x00050003, fx(3.5), fx(5.25), 0x43),
                I(k_andi, 8, 9, 0xFFFF), 0x00050003, 0xFFFF, 0x3, 0x02, 0, 0},
        AluCase{"AndiOfADepthOnlySourceKeepsNothing", shadow(0x00050003, 0, 0, 0x04, 70), I(k_andi, 8, 9, 0x7),
                0x00050003, 0x7, 0x3, 0x02, 0, 0},
        AluCase{"XorOfEmptySourcesToZero", shadow(0x00140010, 0x55, 0x66, 0x00), R(8, 8, 9, 0, 0x26), 0x00140010,
                0x00140010, 0, 0x03, 0, 0},
        AluCase{"NorOfEmptySourcesKeepsNoHalf", shadow(0x00140010, 0, 0, 0x00), R(8, 8, 9, 0, 0x27), 0x00140010,
                0x00140010, 0xFFEBFFEF, 0x00, 0, 0},
        // Sources holding nothing but their value's integer halves (a constant, a masked value).
        AluCase{"AndiOfAnIntegerKeepsTheHalvesWhoseLowBitsStay", shadow(0x12345678, 0x56780000, 0x12340000, 0x03),
                I(k_andi, 8, 9, 0x7FF), 0x12345678, 0x7FF, 0x678, 0x03, 0x06780000, 0},
        AluCase{"AndiOfAnIntegerChangingLowBitsKeepsOnlyTheZeroHalf",
                shadow(0x12345678, 0x56780000, 0x12340000, 0x03), I(k_andi, 8, 9, 0xF), 0x12345678, 0xF, 0x8, 0x02,
                0, 0},
        AluCase{"AndiOfAnIntegerClearingBit10LosesX", shadow(0x12345678, 0x56780000, 0x12340000, 0x03),
                I(k_andi, 8, 9, 0x3FF), 0x12345678, 0x3FF, 0x278, 0x02, 0, 0},
        AluCase{"OriOfAnIntegerHighHalfKeepsBoth", shadow(0x00140000, 0, 0x00140000, 0x03), I(k_ori, 8, 9, 0x30),
                0x00140000, 0x30, 0x00140030, 0x03, 0x00300000, 0x00140000},
        AluCase{"OrOfAnIntegerWithItselfKeepsBoth", shadow(0xEDB88320, int32_t(0x83200000), int32_t(0xEDB80000), 0x03),
                R(8, 8, 9, 0, 0x25), 0xEDB88320, 0xEDB88320, 0xEDB88320, 0x03, int32_t(0x83200000),
                int32_t(0xEDB80000)},
        AluCase{"NorOfAnIntegerKeepsNoHalf", shadow(0x0000F800, int32_t(0xF8000000), 0, 0x03), R(8, 8, 9, 0, 0x27),
                0x0000F800, 0x0000F800, 0xFFFF07FF, 0x00, 0, 0},
        AluCase{"XoriOfAnIntegerLowHalfOnlyKeepsIt", shadow(0x00050800, 0x08000000, 0, 0x01), I(0x0E, 8, 9, 0x0800),
                0x00050800, 0x0800, 0x00050000, 0x01, 0, 0},
        AluCase{"AndOfTwoRegistersKeepsTheFraction", shadow(10, fx(10.25), 0, 0x03), R(8, 8, 9, 0, 0x24), 10, 10, 10,
                0x03, fx(10.25), 0},
        // Sums of a register with itself: both operands' halves, the fraction twice.
        AluCase{"AdduOfAnIntegerWithItselfKeepsBothHalves", shadow(0x00120034, 0x00340000, 0x00120000, 0x03),
                R(8, 8, 9, 0, 0x21), 0x00120034, 0x00120034, 0x00240068, 0x03, 0x00680000, 0x00240000},
        AluCase{"AdduOfAFractionWithItselfDoublesIt", shadow(10, fx(10.25), 0, 0x03), R(8, 8, 9, 0, 0x21), 10, 10, 20,
                0x03, fx(20.5), 0},
        AluCase{"AdduOfALowHalfOnlyTakesTheHighHalfAsItIs", shadow(0x00030010, fx(16.5), 0, 0x01),
                R(8, 8, 9, 0, 0x21), 0x00030010, 0x00030010, 0x00060020, 0x03, fx(33), 0x00060000},
        AluCase{"AdduWhoseLowHalvesCarryKeepsNothing", shadow(0x0001C000, int32_t(0xC0000000), 0x00010000, 0x03),
                R(8, 8, 9, 0, 0x21), 0x0001C000, 0x0001C000, 0x00038000, 0x00, 0, 0},
        AluCase{"SubuOfAFractionFromItselfLeavesAPreciseZero", shadow(0x00140010, fx(16.25), fx(20.5), 0x03),
                R(8, 8, 9, 0, 0x23), 0x00140010, 0x00140010, 0, 0x03, 0, 0},
        AluCase{"AdduOfAnUnclampedSourceKeepsNothing", shadow(0x00050003, fx(3.5), fx(5.25), 0x43),
                R(8, 8, 9, 0, 0x21), 0x00050003, 0x00050003, 0x000A0006, 0x00, 0, 0},
        AluCase{"AdduOfAnEmptySourceKeepsNothing", shadow(0x00050003, 0x1234, 0x5678, 0x00), R(8, 8, 9, 0, 0x21),
                0x00050003, 0x00050003, 0x000A0006, 0x00, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PgxpCpu, StoreHalfIntoTheHighHalfMakesYPrecise) {
    const PGXPValue s = shadow(20, fx(20.5), 0, 0x03);
    pgxp_test_seed_gpr(8, &s);
    const PGXPValue w = shadow(0x00000030, fx(48.25), 0, 0x03);
    pgxp_test_seed_word(0x80001000, &w);
    // Address 0x80001002 names the high half of the word at 0x80001000, so the register's x
    // becomes the word's y: 20 (0x14) over 0x00000030 gives 0x00140030, while the word's own x
    // stays 48.25.
    psx_pgxp_store(regs, I(k_sh, 4, 8, 2), 0x80001002, 20);
    const PGXPValue* e = pgxp_test_word(0x80001000);
    EXPECT_EQ(e->value, 0x00140030u);
    EXPECT_EQ(e->flags & 3, 3);
    EXPECT_EQ(e->y16, fx(20.5));
    EXPECT_EQ(e->x16, fx(48.25));
}

TEST_F(PgxpCpu, StoreByteClearsTheHalfItTouches) {
    const PGXPValue w = shadow(0x00140030, fx(48.25), fx(20.5), 0x07, 5);
    pgxp_test_seed_word(0x80001000, &w);
    // Byte 3 is the top of the high half: 0x00140030 becomes 0x7F140030. One changed byte is
    // enough to lose y, and the depth goes too, but x in the untouched low half keeps its flag.
    psx_pgxp_store(regs, I(k_sb, 4, 8, 3), 0x80001003, 0x7F);
    const PGXPValue* e = pgxp_test_word(0x80001000);
    EXPECT_EQ(e->value, 0x7F140030u);
    EXPECT_EQ(e->flags, 0x01);
    EXPECT_EQ(e->z, 0);
}

// A stored 16-bit value's fractional scalar: its half the floor of the scalar
// in 16.16, rounded where the scalar's floor is not the value, negative
// fractions and integer boundaries included; each store form alike.
TEST_F(PgxpCpu, StoredScalarIsFlooredExactly) {
    struct Case {
        int32_t v;
        double m;
        int32_t x16;
        bool rounded;
    };
    const Case cases[] = {
        {5, 5.0, 5 << 16, false},
        {5, 5.75, 376832, false},
        {5, 6.0, 6 << 16, true},
        {5, 4.5, 294912, true},
        {-3, -3.0, -196608, false},
        {-3, -2.25, -147456, false},
        {-3, -3.5, -229376, true},
        {-1, -1e-9, -1, false},                      // truncation would give 0
        {-1, -1.0 + 1.0 / (1 << 20), -65536, false},  // below one 16.16 step
        {-1, -1.0 - 1.0 / (1 << 20), -65537, true},
        {0, -0.0, 0, false},
        {0, -0.25, -16384, true},
        {0, 1.0 - 1.0 / (1 << 30), 65535, false},
        {-32768, -32767.75, -2147467264, false},
        {32767, 32767.5, 2147450880, false},
    };
    const uint32_t gen = pgxp_test_generation();
    for (const Case& c : cases)
        for (int form = 0; form < 5; ++form) {
            const uint32_t v = uint32_t(c.v);
            const PGXPValue src = shadow(v, 0, 0, 0), word = shadow(0, 0, 0, 0);
            pgxp_test_seed_gpr(8, &src);
            Kelvane::g_gpr_s[8] = PGXPScalar{c.m, v, gen};
            pgxp_test_seed_word(0x80001000, &word);
            const bool half = form >= 3;
            const uint32_t w = I(half ? k_sh : k_sw, 4, 8, 0);
            if (form == 1) pgxp_checkpoint_begin();
            if (form == 2 || form == 4) psx_pgxp_store_whole(w, 0x80001000, v);
            else psx_pgxp_store(regs, w, 0x80001000, v);
            const PGXPValue e = *pgxp_test_word(0x80001000);
            if (form == 1) pgxp_checkpoint_rollback();
            const std::string at = "form " + std::to_string(form) + " scalar " + std::to_string(c.m);
            EXPECT_EQ(e.x16, c.x16) << at;
            if (half) EXPECT_EQ(e.flags & 0x11, c.rounded ? 0x11 : 0x01) << at;
            else EXPECT_EQ(e.flags, c.rounded ? 0x13 : 0x03) << at;
        }
}

TEST_F(PgxpCpu, HalfLoadTakesThePreciseHalf) {
    const PGXPValue w = shadow(0x00140030, fx(48.25), fx(20.5), 0x03);
    pgxp_test_seed_word(0x80001000, &w);
    // The half at offset 2 is the word's y, and in a register it sits in the low half, so it
    // arrives as x. The upper half, which holds just the extension of 0x14, is flagged as well.
    psx_pgxp_load(regs, I(k_lh, 4, 9, 2), 0x80001002, 0x14);
    EXPECT_EQ(pgxp_test_gpr(9)->flags, 0x03);
    EXPECT_EQ(pgxp_test_gpr(9)->x16, fx(20.5));
}

TEST_F(PgxpCpu, MultOfPreciseValuesLeavesTheRealProductInLo) {
    const PGXPValue a = shadow(3, fx(3.5), 0, 0x03), b = shadow(2, fx(2.25), 0, 0x03);
    pgxp_test_seed_gpr(8, &a);
    pgxp_test_seed_gpr(10, &b);
    // The hook gets HI 0 and LO 6, the integer product of 3 and 2, and works out the real one from
    // the shadows: 3.5 * 2.25 = 7.875. Both factors are exact in binary, so the product can be
    // compared exactly.
    psx_pgxp_muldiv(regs, R(8, 10, 0, 0, 0x18), 0, 6, 3, 2);
    const PGXPScalar* lo = pgxp_test_gpr_scalar(33);
    ASSERT_EQ(lo->generation, pgxp_test_generation());
    EXPECT_DOUBLE_EQ(lo->scalar, 3.5 * 2.25);
    EXPECT_EQ(lo->value, 6u);
    // MFLO hands the scalar on; SW of it then stores the precise 16.16 word.
    psx_pgxp_alu(regs, R(0, 0, 11, 0, 0x12), 6, 6, 0);
    EXPECT_DOUBLE_EQ(pgxp_test_gpr_scalar(11)->scalar, 7.875);
    // The integer value stored is 6 although the shadow says 7.875: a product of fractions may lie
    // more than one away from the product of the integers.
    psx_pgxp_store(regs, I(k_sw, 4, 11, 0), 0x80001000, 6);
    EXPECT_EQ(pgxp_test_word(0x80001000)->x16, fx(7.875));
    EXPECT_EQ(pgxp_test_word(0x80001000)->flags, 0x13);
}

// HI and LO become the empty shadows of their values, whatever they held.
TEST_F(PgxpCpu, MultLeavesHiAndLoEmpty) {
    using Kelvane::g_gpr;
    using Kelvane::g_gpr_s;
    const uint32_t gen = pgxp_test_generation();
    for (uint32_t r : {32u, 33u}) {
        // Registers 32 and 33 hold HI and LO. Flags, halves, depth, projection and scalar are all
        // given live junk, so that a field the hook forgets to clear shows up.
        g_gpr[r] = shadow(0x1234, fx(1.5), fx(2.5), 0x37, 77);
        g_gpr[r].generation = gen;
        g_gpr[r].projection[3] = 4.0f;
        g_gpr_s[r] = {9.5, 0x1234, gen};
    }
    // HI and LO are recognisable numbers and not the product of 0 and 4; the hook takes both
    // results from its caller.
    psx_pgxp_muldiv(regs, R(0, 10, 0, 0, 0x18), 0x89ABCDEFu, 0x01234567u, 0, 4);  // rs r0: no scalar
    for (uint32_t r : {32u, 33u}) {
        // The empty shadow: the value and the current generation, with zero in the other fields.
        // It is live, which sets it apart from a dead record.
        PGXPValue want{};
        want.value = r == 32 ? 0x89ABCDEFu : 0x01234567u;
        want.generation = gen;
        EXPECT_EQ(std::memcmp(&g_gpr[r], &want, sizeof want), 0) << r;
        EXPECT_EQ(g_gpr_s[r].generation, 0u) << r;
    }
}

// Wherever the interpreter takes a multiply or divide as quiet, the HI and
// LO it writes later are every byte the hook's, whatever rs and rt held; a
// source the hook makes LO's scalar from is never taken as quiet.
// Every register's shadow and scalar, taken whole to compare two forms' results.
struct RegisterShadows {
    PGXPValue v[Kelvane::k_pgxp_gpr_count];
    PGXPScalar s[Kelvane::k_pgxp_gpr_count];
    void take() {
        std::memcpy(v, Kelvane::g_gpr, sizeof v);
        std::memcpy(s, Kelvane::g_gpr_s, sizeof s);
    }
    bool same(const RegisterShadows& o) const {
        return !std::memcmp(v, o.v, sizeof v) && !std::memcmp(s, o.s, sizeof s);
    }
};

TEST_F(PgxpCpu, QuietMultiplyLeavesWhatTheHookLeaves) {
    using Kelvane::g_gpr;
    using Kelvane::g_gpr_s;
    const uint32_t gen = pgxp_test_generation();
    // rs's shadows: dead, empty, integer, fractional, x only, y only, of
    // another value, depth; its scalars: dead, live, for another value.
    const auto seed = [gen](int shape, int sc, uint32_t a, uint32_t b) {
        for (uint32_t r = 0; r < Kelvane::k_pgxp_gpr_count; ++r) {
            g_gpr[r] = shadow(0x111u * r, fx(r + 0.5), fx(2.0 * r), 0x03);
            g_gpr[r].generation = gen;
            g_gpr[r].projection[r & 3] = 1.25f;
            g_gpr_s[r] = {r + 0.25, 0x111u * r, gen};
        }
        PGXPValue& s = g_gpr[8];
        s = shadow(a, int32_t(a << 16), int32_t(a & 0xFFFF0000), 0x03);
        s.generation = gen;
        switch (shape) {
            case 0: s.generation = gen - 1; break;
            case 1: s = shadow(a, 0, 0, 0); s.generation = gen; break;
            case 2: break;
            case 3: s.x16 += 0x4000; break;
            case 4: s.flags = 1; s.x16 += 0x2000; break;
            case 5: s.flags = 2; break;
            case 6: s.value = a ^ 1; break;
            default: s.flags = 7; s.z = 40; break;
        }
        g_gpr_s[8] = {int32_t(a) + 0.375, sc == 2 ? a + 1 : a, sc ? gen : 0};
        g_gpr[10] = shadow(b, fx(3.5), 0, 0x03);
        g_gpr[10].generation = gen;
        g_gpr_s[10] = {int32_t(b) + 0.5, b, gen};
    };
    RegisterShadows hook, later;
    const uint32_t fns[] = {0x18, 0x19, 0x1A, 0x1B};
    const uint32_t values[][2] = {{3, 5}, {0x7FFF, 2}, {0xFFFFFFFD, 7}, {0x12345678, 0x10}, {6, 0}, {0x80000000u, 0xFFFFFFFFu}};
    int failures = 0, quiet = 0, scalars = 0;
    for (int cpu : {1, 0}) {
        pgxp_set_cpu_mode(cpu);
        for (uint32_t fn : fns)
            for (const auto& ab : values)
                for (int shape = 0; shape < 8; ++shape)
                    for (int sc = 0; sc < 3; ++sc) {
                        const uint32_t a = ab[0], b = ab[1], w = R(8, 10, 0, 0, fn);
                        const uint32_t hi = a ^ 0x5A5A0000u, lo = a * b;
                        seed(shape, sc, a, b);
                        const bool q = psx_pgxp_muldiv_quiet(8, a);
                        psx_pgxp_muldiv(regs, w, hi, lo, a, b);
                        hook.take();
                        const bool made = g_gpr_s[33].generation == gen;
                        scalars += made;
                        if (q && made && ++failures <= 5)
                            ADD_FAILURE() << "taken as quiet but the hook made a scalar: fn " << fn << " shape " << shape
                                          << " scalar " << sc;
                        if (!q) continue;
                        ++quiet;
                        seed(shape, sc, a, b);
                        psx_pgxp_hilo_empty(hi, lo, 3);
                        later.take();
                        if (!later.same(hook) && ++failures <= 5)
                            ADD_FAILURE() << "fn " << fn << " a " << a << " shape " << shape << " scalar " << sc
                                          << " cpu " << cpu;
                    }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(quiet, 0);
    EXPECT_GT(scalars, 0);
    // One half alone (the other moved in since), and nothing with PGXP off.
    seed(1, 0, 3, 5);
    const PGXPValue lo_before = g_gpr[33];
    psx_pgxp_hilo_empty(0x77, 0x99, 1);
    EXPECT_EQ(g_gpr[32].value, 0x77u);
    EXPECT_EQ(g_gpr[32].flags, 0);
    EXPECT_EQ(g_gpr_s[32].generation, 0u);
    EXPECT_EQ(std::memcmp(&g_gpr[33], &lo_before, sizeof lo_before), 0);
    EXPECT_EQ(g_gpr_s[33].generation, gen);
    seed(1, 0, 3, 5);
    hook.take();
    pgxp_set_enabled(0);
    psx_pgxp_hilo_empty(0x77, 0x99, 3);
    later.take();
    EXPECT_TRUE(later.same(hook)) << "with PGXP off nothing is written";
}

// A multiply or divide whose sources hold kinds their values decide
// (psx_pgxp_put_class's) leaves, through psx_pgxp_muldiv_kinds and the
// pending writes it names, every byte the hook leaves, without reading them.
TEST_F(PgxpCpu, MultiplyFromKindsLeavesWhatTheHookLeaves) {
    using Kelvane::g_gpr;
    using Kelvane::g_gpr_s;
    const uint32_t gen = pgxp_test_generation();
    const auto junk = [gen] {
        for (uint32_t r = 0; r < Kelvane::k_pgxp_gpr_count; ++r) {
            g_gpr[r] = shadow(0x111u * r, fx(r + 0.5), fx(2.0 * r), 0x03);
            g_gpr[r].generation = gen;
            g_gpr[r].projection[r & 3] = 1.25f;
            g_gpr_s[r] = {r + 0.25, 0x111u * r, gen};
        }
    };
    // What the CPU leaves in HI and LO.
    const auto run = [](uint32_t fn, uint32_t a, uint32_t b, uint32_t& hi, uint32_t& lo) {
        if (fn == 0x18 || fn == 0x19) {
            const uint64_t p = fn == 0x18 ? uint64_t(int64_t(int32_t(a)) * int32_t(b)) : uint64_t(a) * b;
            hi = uint32_t(p >> 32);
            lo = uint32_t(p);
        } else if (fn == 0x1B) {
            lo = b ? a / b : 0xFFFFFFFFu;
            hi = b ? a % b : a;
        } else if (b == 0) {
            lo = int32_t(a) >= 0 ? 0xFFFFFFFFu : 1u;
            hi = a;
        } else if (a == 0x80000000u && b == 0xFFFFFFFFu) {
            lo = 0x80000000u;
            hi = 0;
        } else {
            lo = uint32_t(int32_t(a) / int32_t(b));
            hi = uint32_t(int32_t(a) % int32_t(b));
        }
    };
    RegisterShadows hook, kinds;
    const uint32_t fns[] = {0x18, 0x19, 0x1A, 0x1B};
    const uint32_t values[][2] = {{0, 0},           {0, 5},          {5, 0},          {1, 202},
                                  {0xFFFFFFFFu, 0xFFFFFFFFu},        {0x80000000u, 0xFFFFFFFFu},
                                  {0x80000000u, 1}, {7, 0xFFFFFFFEu}, {0x7FFF, 0x8000}, {0xFFFF, 0xFFFF},
                                  {0xFFFF8000u, 3}, {0x12345678, 0x10}, {0x10000, 0x10000}, {0xFFFFFFFDu, 7},
                                  {0, 0xFFFFFFFBu},  {0xFFFFFFFBu, 0}, {0x40000000u, 2}};
    const uint32_t classes[] = {0, 1, 2, 3, 4, 5, 6, 7, 0x40, 0x43, 0x47};
    int failures = 0, scalars = 0, cases = 0;
    for (int cpu : {1, 0}) {
        pgxp_set_cpu_mode(cpu);
        for (uint32_t fn : fns)
            for (const auto& ab : values)
                for (uint32_t rt : {10u, 0u})
                    for (uint32_t ca : classes)
                        for (uint32_t cb : classes) {
                            if (rt == 0 && cb != 0x40) continue;
                            const uint32_t a = ab[0], b = rt ? ab[1] : 0, w = R(8, rt, 0, 0, fn);
                            uint32_t hi, lo;
                            run(fn, a, b, hi, lo);
                            junk();
                            psx_pgxp_put_class(8, a, ca);
                            if (rt) psx_pgxp_put_class(rt, b, cb);
                            psx_pgxp_muldiv(regs, w, hi, lo, a, b);
                            hook.take();
                            scalars += g_gpr_s[33].generation == gen;
                            // The interpreter's way: the kinds' form, which takes a step
                            // quiet by rs's kind as quiet.
                            junk();
                            const bool quiet = !(ca & 4u) && (ca & 3u) != 3u;
                            const uint8_t pend = psx_pgxp_muldiv_kinds(w, lo, a, b, ca, cb);
                            if (quiet && pend != 3 && ++failures <= 5)
                                ADD_FAILURE() << "quiet fn " << fn << " a " << a << " kind " << ca;
                            psx_pgxp_put_class(8, a, ca);
                            if (rt) psx_pgxp_put_class(rt, b, cb);
                            psx_pgxp_hilo_empty(hi, lo, pend);
                            kinds.take();
                            ++cases;
                            if (!kinds.same(hook) && ++failures <= 5)
                                ADD_FAILURE() << "fn " << fn << " a " << a << " b " << b << " rt " << rt << " kinds "
                                              << ca << "," << cb << " cpu " << cpu;
                        }
    }
    EXPECT_EQ(failures, 0) << "of " << cases;
    EXPECT_GT(scalars, 0);
    // With PGXP off the form writes nothing.
    junk();
    hook.take();
    pgxp_set_enabled(0);
    EXPECT_EQ(psx_pgxp_muldiv_kinds(R(8, 10, 0, 0, 0x18), 15, 3, 5, 4, 4), 3);
    kinds.take();
    EXPECT_TRUE(kinds.same(hook));
}

TEST_F(PgxpCpu, MultuWithANegativeOperandLeavesNoScalar) {
    const PGXPValue a = shadow(3, fx(3.5), 0, 0x03);
    pgxp_test_seed_gpr(8, &a);
    // Unsigned, 3 * 0xFFFFFFFF is 0x2FFFFFFFD, hence HI 2 and LO 0xFFFFFFFD. Read as signed, the
    // second operand would be -1 and the product about -3.5, which is not what MULTU computed.
    psx_pgxp_muldiv(regs, R(8, 10, 0, 0, 0x19), 2, 0xFFFFFFFDu, 3, 0xFFFFFFFFu);
    EXPECT_NE(pgxp_test_gpr_scalar(33)->generation, pgxp_test_generation());
}

TEST_F(PgxpCpu, ArithmeticWithoutCpuModeLeavesNothingPrecise) {
    pgxp_set_cpu_mode(0);
    const PGXPValue s = shadow(10, fx(10.25), 0, 0x03);
    pgxp_test_seed_gpr(8, &s);
    // The same addition gives 15.25 in the table's first row; with CPU mode off the result keeps
    // no flag at all.
    psx_pgxp_alu(regs, I(k_addiu, 8, 9, 5), 15, 10, 5);
    EXPECT_EQ(pgxp_test_gpr(9)->flags, 0);
    psx_pgxp_alu(regs, R(8, 0, 9, 0, 0x21), 10, 10, 0);  // a move still carries it
    EXPECT_EQ(pgxp_test_gpr(9)->x16, fx(10.25));
}

// A source shadow of value v in one of 15 shapes (0 dead, 1 live and empty,
// 2 integer, 3-5 precise halves, 6 rounded, 7 with depth, 8 unclamped, 9 and 10
// of another value, 11 a projection set, 12 every field set, 13 fields but no
// flags, 14 a fraction of a 16-bit value) in generation gen.
PGXPValue shaped_source(int shape, uint32_t v, uint32_t gen) {
    PGXPValue s{};
    s.value = v;
    s.generation = gen;
    const int32_t ix = int32_t(v << 16), iy = int32_t(v & 0xFFFF0000);
    const auto off = [](int32_t h, int32_t d) { return int32_t(uint32_t(h) + uint32_t(d)); };
    switch (shape) {
        case 0: s.generation = gen - 1; s.flags = 3; s.x16 = ix; s.y16 = iy; break;
        case 1: break;
        case 2: s.flags = 3; s.x16 = ix; s.y16 = iy; break;
        case 3: s.flags = 3; s.x16 = off(ix, 0x4000); s.y16 = off(iy, -0x8000); break;
        case 4: s.flags = 1; s.x16 = off(ix, 0x2000); break;
        case 5: s.flags = 2; s.y16 = off(iy, 0x1000); break;
        case 6: s.flags = 0x33; s.x16 = off(ix, -0x100); s.y16 = off(iy, 0x300); break;
        case 7: s.flags = 7; s.x16 = off(ix, 0x10); s.y16 = iy; s.z = 500; break;
        case 8: s.flags = 0x43; s.x16 = ix; s.y16 = iy; break;
        case 9: s.flags = 3; s.value = v ^ 1; s.x16 = ix; s.y16 = iy; break;
        case 10: s.flags = 7; s.value = v ^ 0x10000; s.x16 = ix; s.y16 = iy; s.z = 40; break;
        case 11: s.flags = 0x0B; s.x16 = ix; s.y16 = iy; s.projection[0] = 1.5f; break;
        case 12: s.flags = 0x77; s.x16 = off(ix, 0x80); s.y16 = iy; s.z = 300; s.projection[3] = 2.5f; break;
        case 13: s.x16 = 0x1234; s.y16 = -0x5678; s.z = 9; s.projection[1] = -1.0f; break;  // no flags
        default: s.flags = 3; s.x16 = off(ix, 0x4000); s.y16 = iy; break;  // a fraction of a 16-bit value's scalar
    }
    return s;
}

// The interpreter's CPU-mode arithmetic by kind leaves every shadow and
// scalar as the ALU hook does, over sources of each shape (dead, empty,
// integer, one half, rounded, with depth, unclamped, of another value, with
// every field set, with no flags but stale fields, a fraction with the
// integer upper half), with
// and without scalars, halves that carry or borrow, 16-bit values, shifts by
// 16, a destination that is a source, and registers the caller knows empty;
// the move (OR with r0) in both modes.
TEST_F(PgxpCpu, ArithmeticByKindMatchesTheHook) {
    using Kelvane::g_gpr;
    using Kelvane::g_gpr_s;
    const uint32_t gen = pgxp_test_generation();
    const auto source = [gen](int shape, uint32_t v) { return shaped_source(shape, v, gen); };
    const auto scalar = [gen](int shape, uint32_t v) {
        PGXPScalar s{};
        s.scalar = int32_t(v) + 0.375;
        s.value = shape == 2 ? v + 1 : v;
        s.generation = shape ? gen : 0;
        return s;
    };
    struct Kind {
        const char* name;
        uint32_t word;  // rs 8, rt 10, rd (or rt for ADDIU) 9
        bool imm, shift, move = false;
        bool common = false;  // the move's inline form first, as the interpreter calls it
    };
    const Kind kinds[] = {
        {"ADDIU +0x30", I(k_addiu, 8, 9, 0x30), true, false},
        {"ADDIU -0x40", I(k_addiu, 8, 9, 0xFFC0), true, false},
        {"ADDIU into rs", I(k_addiu, 8, 8, 0x7FFF), true, false},
        {"ADDU", R(8, 10, 9, 0, 0x21), false, false},
        {"ADDU into rt", R(8, 10, 10, 0, 0x21), false, false},
        {"SUBU", R(8, 10, 9, 0, 0x23), false, false},
        {"SLL 3", R(0, 10, 9, 3, 0x00), false, true},
        {"SLL 16", R(0, 10, 9, 16, 0x00), false, true},
        {"SRL 16", R(0, 10, 9, 16, 0x02), false, true},
        {"SRL 4", R(0, 10, 9, 4, 0x02), false, true},
        {"SRA 16 into rt", R(0, 10, 10, 16, 0x03), false, true},
        {"SRA 1", R(0, 10, 9, 1, 0x03), false, true},
        {"OR move", R(8, 0, 9, 0, 0x25), false, false, true},
        {"OR move into the source", R(0, 10, 10, 0, 0x25), false, false, true},
        {"OR move, inline form", R(8, 0, 9, 0, 0x25), false, false, true, true},
        {"OR move into the source, inline form", R(0, 10, 10, 0, 0x25), false, false, true, true},
    };
    const uint32_t values[][2] = {{0x80012340, 0x00000010}, {0x8001FFF0, 0x00000020}, {0x00000005, 0x00000003},
                                  {0x0000C000, 0x00004000}, {0xFFFFFFF8, 0x00000008}, {0x00000010, 0x0001FFFF},
                                  {0x00009000, 0xFFFF8000}, {0x00010010, 0x00020030}};
    int failures = 0;
    for (int cpu : {1, 0})
    for (const Kind& k : kinds) {
        if (!cpu && !k.move) continue;
        pgxp_set_cpu_mode(cpu);
        const uint32_t fn = k.word & 63, sa = (k.word >> 6) & 31, d = k.imm ? 9 : (k.word >> 11) & 31;
        for (const auto& ab : values)
            for (int sa_shape = 0; sa_shape < 15; sa_shape++)
                for (int sb_shape = 0; sb_shape < 15; sb_shape++)
                    for (int ca = 0; ca < 3; ca++)
                        for (int cb = 0; cb < 3; cb++)
                            for (uint64_t known : {uint64_t(0), uint64_t(1) << 8, uint64_t(1) << 10}) {
                                const uint32_t a = ab[0], b = ab[1];
                                uint32_t result, x = a, y = b;
                                if (k.imm) {
                                    result = a + uint32_t(int32_t(int16_t(k.word)));
                                    y = uint32_t(int32_t(int16_t(k.word)));
                                } else if (k.move) {
                                    // r0 reads as 0; the move form finds its source already written out.
                                    if ((k.word >> 16 & 31) == 0) y = 0;
                                    else x = 0;
                                    result = x | y;
                                } else if (k.shift) {
                                    x = b;
                                    y = sa;
                                    result = fn == 0 ? b << sa : fn == 2 ? b >> sa : uint32_t(int32_t(b) >> sa);
                                } else {
                                    result = fn == 0x21 ? a + b : a - b;
                                }
                                const auto seed = [&](bool as_known) {
                                    g_gpr[8] = source(sa_shape, a);
                                    g_gpr_s[8] = scalar(ca, a);
                                    g_gpr[10] = source(sb_shape, b);
                                    g_gpr_s[10] = scalar(cb, b);
                                    g_gpr[9] = source(3, 0x1234);
                                    g_gpr_s[9] = scalar(1, 0x1234);
                                    for (uint32_t r : {8u, 10u})
                                        if (as_known && (known >> r & 1)) {
                                            g_gpr[r] = PGXPValue{};
                                            g_gpr[r].value = r == 8 ? a : b;
                                            g_gpr[r].generation = gen;
                                            g_gpr_s[r].generation = 0;
                                        }
                                };
                                seed(true);
                                psx_pgxp_alu(regs, k.word, result, x, y);
                                PGXPValue want[34];
                                PGXPScalar want_s[34];
                                std::memcpy(want, g_gpr, sizeof want);
                                std::memcpy(want_s, g_gpr_s, sizeof want_s);
                                seed(k.move);
                                const uint32_t from = (k.word >> 21 & 31) | (k.word >> 16 & 31);
                                if (k.move) {
                                    if (!k.common || !psx_pgxp_move_common(d, from, result))
                                        psx_pgxp_move(d, from, result);
                                }
                                else if (k.imm) psx_pgxp_cpu_arith<0x09, 0>(k.word, result, x, y, known);
                                else if (fn == 0x21) psx_pgxp_cpu_arith<0, 0x21>(k.word, result, x, y, known);
                                else if (fn == 0x23) psx_pgxp_cpu_arith<0, 0x23>(k.word, result, x, y, known);
                                else if (fn == 0x00) psx_pgxp_cpu_arith<0, 0x00>(k.word, result, x, y, known);
                                else if (fn == 0x02) psx_pgxp_cpu_arith<0, 0x02>(k.word, result, x, y, known);
                                else psx_pgxp_cpu_arith<0, 0x03>(k.word, result, x, y, known);
                                const bool same_shadow = std::memcmp(&want[d], &g_gpr[d], sizeof want[d]) == 0;
                                const bool same_scalar =
                                    want_s[d].generation == g_gpr_s[d].generation &&
                                    (want_s[d].generation == 0 ||
                                     (want_s[d].value == g_gpr_s[d].value && want_s[d].scalar == g_gpr_s[d].scalar));
                                if ((!same_shadow || !same_scalar) && ++failures <= 5)
                                    ADD_FAILURE() << k.name << (cpu ? "" : " (PGXP mode)") << " a=" << std::hex << a << " b=" << b << std::dec
                                                  << " shapes " << sa_shape << "/" << sb_shape << " scalars " << ca
                                                  << "/" << cb << " known " << known << (same_shadow ? "" : " shadow")
                                                  << (same_scalar ? "" : " scalar");
                            }
    }
    EXPECT_EQ(failures, 0);
}

// The interpreter's forms for a bare step whose sources' kinds leave it to
// the hook (psx_pgxp_addsub_kinds, psx_pgxp_shift_kinds) leave every shadow
// and scalar as the ALU hook does where they take the step, and nothing
// written where they leave it; their answer names the result's kind as the
// hook leaves it (2: the empty one; 1: a scalar other than the value). A
// sum's source may be a kind its value decides whose shadow is not written
// yet (its store entry stale), over every kind, beside store sources of
// each shape with and without scalars (one other than the value among them),
// r0 as a source, a destination that is a source, carries and borrows.
TEST_F(PgxpCpu, ArithmeticFromKindsMatchesTheHook) {
    using Kelvane::g_gpr;
    using Kelvane::g_gpr_s;
    const uint32_t gen = pgxp_test_generation();
    const auto scalar = [gen](int shape, uint32_t v) {
        PGXPScalar s{};
        s.scalar = shape == 3 ? double(int32_t(v)) : int32_t(v) + 0.375;
        s.value = shape == 2 ? v + 1 : v;
        s.generation = shape ? gen : 0;
        return s;
    };
    struct Kind {
        const char* name;
        uint32_t word;  // rs 8 (or r0), rt 10, rd 9 (or a source)
    };
    const Kind kinds[] = {
        {"ADDU", R(8, 10, 9, 0, 0x21)},         {"ADDU into rt", R(8, 10, 10, 0, 0x21)},
        {"ADDU into rs", R(8, 10, 8, 0, 0x21)}, {"SUBU", R(8, 10, 9, 0, 0x23)},
        {"SUBU into rt", R(8, 10, 10, 0, 0x23)}, {"SUBU from r0", R(0, 10, 9, 0, 0x23)},
        {"SLL 3", R(0, 10, 9, 3, 0x00)},        {"SLL 1 into rt", R(0, 10, 10, 1, 0x00)},
        {"SRL 4", R(0, 10, 9, 4, 0x02)},        {"SRA 1", R(0, 10, 9, 1, 0x03)},
        {"SRA 12 into rt", R(0, 10, 10, 12, 0x03)},
    };
    const uint32_t values[][2] = {{0x80012340, 0x00000010}, {0x8001FFF0, 0x00000020}, {0x00000005, 0x00000003},
                                  {0x0000C000, 0x00004000}, {0xFFFFFFF8, 0x00000008}, {0x00000010, 0x0001FFFF},
                                  {0x00009000, 0xFFFF8000}, {0x7FFFFFF0, 0x00000100}};
    int failures = 0, taken = 0;
    for (const Kind& k : kinds) {
        const uint32_t fn = k.word & 63, sa = (k.word >> 6) & 31, rs = (k.word >> 21) & 31, d = (k.word >> 11) & 31;
        const bool shift = fn <= 0x03;
        for (const auto& ab : values)
            // A source's kind: -1 the store's, else a kind (bits 0-1 halves, 2 the scalar that is its value).
            for (int ka = -1; ka < (shift ? 0 : 8); ka++)
                for (int kb = -1; kb < (shift ? 0 : 8); kb++)
                    for (int sa_shape = 0; sa_shape < (ka < 0 ? 15 : 1); sa_shape++)
                        for (int sb_shape = 0; sb_shape < (kb < 0 ? 15 : 1); sb_shape++)
                            for (int ca = 0; ca < (ka < 0 ? 4 : 1); ca++)
                                for (int cb = 0; cb < (kb < 0 ? 4 : 1); cb++) {
                                    const uint32_t a = rs ? ab[0] : 0, b = ab[1];
                                    if (shift && ka >= 0) continue;
                                    const uint32_t result = fn == 0x21   ? a + b
                                                            : fn == 0x23 ? a - b
                                                            : fn == 0x00 ? b << sa
                                                            : fn == 0x02 ? b >> sa
                                                                         : uint32_t(int32_t(b) >> sa);
                                    const int kind_a = rs ? ka : 0;
                                    // written: a kind's shadow as psx_pgxp_put_class writes it, else stale bytes.
                                    const auto seed = [&](bool written) {
                                        g_gpr[8] = shaped_source(sa_shape, a, gen);
                                        g_gpr_s[8] = scalar(ca, a);
                                        g_gpr[10] = shaped_source(sb_shape, b, gen);
                                        g_gpr_s[10] = scalar(cb, b);
                                        g_gpr[9] = shaped_source(3, 0x1234, gen);
                                        g_gpr_s[9] = scalar(1, 0x1234);
                                        if (kind_a >= 0 && rs) {
                                            if (written) psx_pgxp_put_class(8, a, uint32_t(kind_a));
                                            else g_gpr[8] = shaped_source(12, a ^ 0x55, gen), g_gpr_s[8] = scalar(1, a);
                                        }
                                        if (kb >= 0) {
                                            if (written) psx_pgxp_put_class(10, b, uint32_t(kb));
                                            else g_gpr[10] = shaped_source(12, b ^ 0x55, gen), g_gpr_s[10] = scalar(1, b);
                                        }
                                    };
                                    seed(true);
                                    psx_pgxp_alu(regs, k.word, result, shift ? b : a, shift ? sa : b);
                                    PGXPValue want[34];
                                    PGXPScalar want_s[34];
                                    std::memcpy(want, g_gpr, sizeof want);
                                    std::memcpy(want_s, g_gpr_s, sizeof want_s);
                                    const bool want_apart = psx_pgxp_scalar_apart(d, result);
                                    seed(false);
                                    PGXPValue before[34];
                                    PGXPScalar before_s[34];
                                    std::memcpy(before, g_gpr, sizeof before);
                                    std::memcpy(before_s, g_gpr_s, sizeof before_s);
                                    int r;
                                    if (fn == 0x21) r = psx_pgxp_addsub_kinds<false>(d, result, rs, 10, a, b, kind_a, kb);
                                    else if (fn == 0x23) r = psx_pgxp_addsub_kinds<true>(d, result, rs, 10, a, b, kind_a, kb);
                                    else if (fn == 0x00) r = psx_pgxp_shift_kinds<0x00>(d, result, 10, b, sa);
                                    else if (fn == 0x02) r = psx_pgxp_shift_kinds<0x02>(d, result, 10, b, sa);
                                    else r = psx_pgxp_shift_kinds<0x03>(d, result, 10, b, sa);
                                    bool same;
                                    if (r < 0 || r == 2) {
                                        same = std::memcmp(before, g_gpr, sizeof before) == 0 &&
                                               std::memcmp(before_s, g_gpr_s, sizeof before_s) == 0;
                                        // The empty kind, as the store would be written for it.
                                        if (r == 2) psx_pgxp_put_class(d, result, 0);
                                    } else {
                                        same = r == int(want_apart);
                                    }
                                    if (r >= 0) ++taken;
                                    if (r >= 0) {
                                        same = same && std::memcmp(&want[d], &g_gpr[d], sizeof want[d]) == 0 &&
                                               want_s[d].generation == g_gpr_s[d].generation &&
                                               (want_s[d].generation == 0 ||
                                                (want_s[d].value == g_gpr_s[d].value &&
                                                 std::memcmp(&want_s[d].scalar, &g_gpr_s[d].scalar, sizeof(double)) == 0));
                                    }
                                    if (!same && ++failures <= 5)
                                        ADD_FAILURE() << k.name << " a=" << std::hex << a << " b=" << b << std::dec
                                                      << " kinds " << kind_a << "/" << kb << " shapes " << sa_shape
                                                      << "/" << sb_shape << " scalars " << ca << "/" << cb << " answer "
                                                      << r;
                                }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(taken, 1000);  // most of the table is theirs
}

// The ALU hook's bitwise forms (a result of sources that keep no half, of
// integer halves alone, r0 as a source) leave the destination's shadow byte
// for byte as the general form does, and no scalar, in both modes and with
// and without projection kept: every bitwise kind, r0 as either source or
// both, a source that is the destination, over sources of each shape and
// values whose low bits stay or change, with zero halves and without. The
// interpreter's own way past a source of more than integer halves
// (psx_pgxp_bitwise_apart) leaves the same, and the kind it names is the
// one that shadow makes.
TEST_F(PgxpCpu, BitwiseHookMatchesTheGeneralForm) {
    using Kelvane::g_gpr;
    using Kelvane::g_gpr_s;
    const uint32_t gen = pgxp_test_generation();
    struct Kind {
        const char* name;
        uint32_t word;  // sources 8 and 10 (or r0), destination 9 unless named
    };
    const Kind kinds[] = {
        {"AND", R(8, 10, 9, 0, 0x24)},         {"OR", R(8, 10, 9, 0, 0x25)},
        {"XOR", R(8, 10, 9, 0, 0x26)},         {"NOR", R(8, 10, 9, 0, 0x27)},
        {"AND of one register", R(8, 8, 9, 0, 0x24)}, {"XOR into rt", R(8, 10, 10, 0, 0x26)},
        {"NOR r0, rt", R(0, 10, 9, 0, 0x27)},  {"NOR rs, r0", R(8, 0, 9, 0, 0x27)},
        {"NOR r0, r0", R(0, 0, 9, 0, 0x27)},   {"NOR r0, rt into rt", R(0, 10, 10, 0, 0x27)},
        {"AND r0, rt", R(0, 10, 9, 0, 0x24)},  {"AND rs, r0", R(8, 0, 9, 0, 0x24)},
        {"AND r0, r0", R(0, 0, 9, 0, 0x24)},   {"XOR r0, rt", R(0, 10, 9, 0, 0x26)},
        {"XOR rs, r0", R(8, 0, 9, 0, 0x26)},   {"ANDI", I(k_andi, 8, 9, 0x7FF)},
        {"ANDI r0", I(k_andi, 0, 9, 0x7FF)},   {"ORI", I(k_ori, 8, 9, 0x30)},
        {"ORI of a high half", I(k_ori, 8, 9, 0x8000)}, {"ORI r0", I(k_ori, 0, 9, 0x1234)},
        {"XORI into rs", I(0x0E, 8, 8, 0x0800)},
    };
    const uint32_t values[][2] = {{0x00140010, 0x00140010}, {0x12345678, 0x000007FF}, {0x0000F800, 0xFFFF07FF},
                                  {0x80010000, 0x0000FFFF}, {0x00000000, 0xFFFFFFFF}, {0x00050003, 0x00050803},
                                  {0xEDB88320, 0x00000030}, {0x00008000, 0x7FFF0000}};
    int failures = 0;
    for (int cpu : {1, 0})
        for (int keep : {0, 1})
            for (const Kind& k : kinds) {
                pgxp_set_cpu_mode(cpu);
                pgxp_set_preserve_projection(keep);
                const uint32_t op = k.word >> 26, rs = k.word >> 21 & 31, rt = k.word >> 16 & 31;
                const uint32_t d = op ? rt : k.word >> 11 & 31, fn = k.word & 63;
                for (const auto& ab : values)
                    for (int sa_shape = 0; sa_shape < 15; sa_shape++)
                        for (int sb_shape = 0; sb_shape < 15; sb_shape++) {
                            g_gpr[8] = shaped_source(sa_shape, ab[0], gen);
                            g_gpr[10] = shaped_source(sb_shape, ab[1], gen);
                            g_gpr[9] = shaped_source(3, 0x1234, gen);
                            for (uint32_t r : {8u, 9u, 10u}) g_gpr_s[r] = {0.5, g_gpr[r].value, gen};
                            // The operands as the steps pass them: r0 reads 0, an immediate zero-extended.
                            const auto value = [&](uint32_t r) { return r == 8 ? ab[0] : r == 10 ? ab[1] : 0u; };
                            const uint32_t a = value(rs), b = op ? k.word & 0xFFFF : value(rt);
                            const uint32_t result = op == 0x0C || fn == 0x24 ? a & b
                                                    : op == 0x0D || fn == 0x25 ? a | b
                                                    : op == 0x0E || fn == 0x26 ? a ^ b
                                                                               : ~(a | b);
                            if (!op && fn == 0x25 && (!rs || !rt)) continue;  // a move, not a bitwise form
                            const PGXPValue want = pgxp_test_bitwise_general(k.word, result, a, b);
                            // The interpreter's way past sources it found of more than integer halves.
                            const bool apart = (rs && pgxp_integer_flags(g_gpr[rs], a) < 0) ||
                                               (!op && rt && pgxp_integer_flags(g_gpr[rt], b) < 0);
                            const PGXPValue in8 = g_gpr[8], in9 = g_gpr[9], in10 = g_gpr[10];
                            for (int way = 0; way < (apart ? 2 : 1); way++) {
                                g_gpr[8] = in8, g_gpr[9] = in9, g_gpr[10] = in10;
                                for (uint32_t r : {8u, 9u, 10u}) g_gpr_s[r] = {0.5, g_gpr[r].value, gen};
                                // (The kind it names, if any, is the one the shadow and scalar it wrote make.)
                                int c = -1;
                                if (way)
                                    c = psx_pgxp_bitwise_apart(k.word, result, a, b);
                                else
                                    psx_pgxp_alu(regs, k.word, result, a, b);
                                const bool same_shadow = std::memcmp(&want, &g_gpr[d], sizeof want) == 0;
                                const bool no_scalar = g_gpr_s[d].generation != gen;
                                const bool kind_ok = c < 0 || psx_pgxp_class_of<true>(d, result) == c;
                                if ((!same_shadow || !no_scalar || !kind_ok) && ++failures <= 5)
                                    ADD_FAILURE() << k.name << (way ? " (apart)" : "") << (cpu ? "" : " (PGXP mode)")
                                                  << (keep ? " keeping projection" : "") << " a=" << std::hex << a
                                                  << " b=" << b << std::dec << " shapes " << sa_shape << "/" << sb_shape
                                                  << (same_shadow ? "" : " shadow") << (no_scalar ? "" : " scalar")
                                                  << (kind_ok ? "" : " kind");
                            }
                        }
            }
    pgxp_set_preserve_projection(0);
    EXPECT_EQ(failures, 0);
}

// The bitwise kinds' forms by step (pgxp_bitwise_flags_of) give what the
// general form gives, for every pair of source kinds, over values whose
// halves are zero or not, whose low eleven bits of either half the result
// keeps or loses, and a spread of others.
TEST(PgxpBitwiseKinds, FormsByStepMatchTheGeneralForm) {
    struct Form {
        const char* name;
        uint32_t (*flags)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
        uint32_t (*result)(uint32_t, uint32_t);
        bool imm, ori;
    };
    using B = PgxpBitwise;
    const Form forms[] = {
        {"AND", pgxp_bitwise_flags_of<B::Reg>, [](uint32_t a, uint32_t b) { return a & b; }, false, false},
        {"OR", pgxp_bitwise_flags_of<B::Reg>, [](uint32_t a, uint32_t b) { return a | b; }, false, false},
        {"XOR", pgxp_bitwise_flags_of<B::Reg>, [](uint32_t a, uint32_t b) { return a ^ b; }, false, false},
        {"NOR", pgxp_bitwise_flags_of<B::Reg>, [](uint32_t a, uint32_t b) { return ~(a | b); }, false, false},
        {"ANDI", pgxp_bitwise_flags_of<B::Andi>, [](uint32_t a, uint32_t b) { return a & b; }, true, false},
        {"ORI", pgxp_bitwise_flags_of<B::Ori>, [](uint32_t a, uint32_t b) { return a | b; }, true, true},
        {"XORI", pgxp_bitwise_flags_of<B::Xori>, [](uint32_t a, uint32_t b) { return a ^ b; }, true, false},
    };
    std::vector<uint32_t> values = {0,          1,          0x7FF,      0x800,      0xFFFF,     0x10000,
                                    0x7FF0000,  0x8000000,  0xFFFF0000, 0xFFFFFFFF, 0x0800F800, 0x00010001,
                                    0x12345678, 0x80008000, 0x07FF07FF, 0xF800F800};
    uint32_t x = 0x9E3779B9u;
    for (int k = 0; k < 48; ++k) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Some with halves that keep the low bits of others.
        values.push_back(k % 3 ? x : (x & 0xF800F800u) | (values[size_t(k) % 16] & 0x07FF07FFu));
    }
    int failures = 0;
    for (const Form& f : forms)
        for (uint32_t a : values)
            for (uint32_t b0 : values) {
                const uint32_t b = f.imm ? b0 & 0xFFFFu : b0;
                const uint32_t r = f.result(a, b);
                for (uint32_t ka = 0; ka < 4; ++ka)
                    for (uint32_t kb = 0; kb < (f.imm ? 1u : 4u); ++kb) {
                        const uint32_t want = pgxp_integer_bitwise_flags(int(ka), a, int(kb), b, r, f.ori);
                        const uint32_t got = f.flags(ka, a, kb, b, r);
                        if (want != got && ++failures <= 5)
                            ADD_FAILURE() << f.name << " a=" << std::hex << a << " b=" << b << " kinds " << ka << "/"
                                          << kb << ": " << got << ", not " << want;
                    }
            }
    EXPECT_EQ(failures, 0);
}

}  // namespace

// The inline load and store forms the interpreter's bare steps use leave
// every register shadow and scalar, the word's shadow and the store ring as
// the hooks do: over entries and sources of each shape (dead, empty, empty
// but for one field, integer, precise, with depth, unclamped, rounded, of
// another value, a projection set), scalars live for the value, for another
// or dead, every mapped place (each RAM segment and mirror, the scratchpad,
// the expansion area) and unmapped or unaligned addresses, in both modes,
// with trace sources named or not, with a checkpoint open and, for stores,
// with no reader of the ring (nothing recorded, the shadows the same).
class PgxpMemForms : public PgxpCpu {
  protected:
    // What a load or store hook may change, as one snapshot: register shadows and scalars, the
    // word's shadow, the ring's running count and its newest entry.
    struct State {
        PGXPValue gpr[34];
        PGXPScalar gpr_s[34];
        PGXPValue word;
        uint64_t seq;
        PgxpStoreRingEntry last;
    };
    // Like the shapes of the arithmetic test, but with more of them nearly empty: shapes 2 to 7
    // differ from the empty shadow in a single field, to catch a form that takes a record for
    // empty after looking at too few fields.
    static PGXPValue entry_shape(int shape, uint32_t v, uint32_t gen) {
        PGXPValue s{};
        s.value = v;
        s.generation = gen;
        const int32_t ix = int32_t(v << 16), iy = int32_t(v & 0xFFFF0000);
        const auto off = [](int32_t h, int32_t d) { return int32_t(uint32_t(h) + uint32_t(d)); };
        switch (shape) {
            case 0: s.generation = gen - 1; s.flags = 3; s.x16 = ix; s.y16 = iy; break;
            case 1: break;                                  // empty
            case 2: s.x16 = 0x10000; break;                 // empty but for one field
            case 3: s.y16 = 0x10000; break;
            case 4: s.z = 9; break;
            case 5: s.flags = 0x10; break;
            case 6: s.projection[0] = 1.0f; break;
            case 7: s.projection[3] = -2.0f; break;
            // No flags, but recorded for another value, so what it holds is empty while its value
            // is stale.
            case 8: s.value = v ^ 0x100; break;
            case 9: s.flags = 3; s.x16 = ix; s.y16 = iy; break;  // integer
            case 10: s.flags = 3; s.x16 = off(ix, 0x4000); s.y16 = off(iy, -0x8000); break;
            case 11: s.flags = 1; s.x16 = off(ix, 0x2000); break;
            case 12: s.flags = 2; s.y16 = off(iy, 0x1000); break;
            case 13: s.flags = 0x33; s.x16 = off(ix, -0x100); s.y16 = off(iy, 0x300); break;
            case 14: s.flags = 7; s.x16 = off(ix, 0x10); s.y16 = iy; s.z = 500; break;
            case 15: s.flags = 0x43; s.x16 = ix; s.y16 = iy; break;
            case 16: s.flags = 3; s.value = v ^ 1; s.x16 = ix; s.y16 = iy; break;
            case 17: s.flags = 7; s.value = v ^ 0x10000; s.x16 = ix; s.y16 = iy; s.z = 40; break;
            case 18: s.flags = 0x0B; s.x16 = ix; s.y16 = iy; s.projection[1] = 1.5f; break;
            case 19: s.flags = 0x13; s.x16 = off(ix, 0x8000); s.y16 = iy; break;
            case 20: s.flags = 0x23; s.x16 = ix; s.y16 = off(iy, 0x8000); break;
            default: s.generation = 0; break;  // never written
        }
        return s;
    }
    // Shapes 0 to 20 plus the default one. A new case in entry_shape needs this raised, or the
    // loops will not reach it.
    static constexpr int k_shapes = 22;
    // Shape 0 is dead, 1 fits, 2 is recorded for v + 1, and 3 fits by value although its number is
    // 5 away from it.
    static PGXPScalar scalar_shape(int shape, uint32_t v, uint32_t gen) {
        PGXPScalar s{};
        s.scalar = int32_t(v) + (shape == 3 ? 5.0 : 0.375);  // 3: too far from the value
        s.value = shape == 2 ? v + 1 : v;
        s.generation = shape ? gen : 0;
        return s;
    }
    static State capture(uint32_t addr) {
        State s{};
        std::memcpy(s.gpr, Kelvane::g_gpr, sizeof s.gpr);
        std::memcpy(s.gpr_s, Kelvane::g_gpr_s, sizeof s.gpr_s);
        // An address without a shadow gives null, and word then stays zeroed, so both runs still
        // compare equal.
        if (const PGXPValue* e = pgxp_test_word(addr)) s.word = *e;
        const PgxpStoreRingEntry* ring = nullptr;
        uint32_t cap = 0;
        s.seq = pgxp_store_ring(&ring, &cap);
        // seq counts all stores so far, so the newest entry is number seq - 1. The mask works
        // because the capacity, 0x40000, is a power of two.
        if (ring && s.seq) s.last = ring[(s.seq - 1) & (cap - 1)];
        // Two runs write at different places in the ring, so the entry's own number is blanked;
        // the count is compared separately.
        s.last.sequence = 0;
        return s;
    }
    // Registers 8 (source or destination) and 9, and the word at addr.
    static void seed(uint32_t addr, int es, uint32_t ev, int ss, uint32_t sv, int cs, uint32_t gen) {
        // es and ev give the word's shape and value, ss and sv those of register 8, and cs its
        // scalar. Register 9 gets the same contents each time, as a bystander no form may touch.
        Kelvane::g_gpr[8] = entry_shape(ss, sv, gen);
        Kelvane::g_gpr_s[8] = scalar_shape(cs, sv, gen);
        Kelvane::g_gpr[9] = entry_shape(10, 0x1234, gen);
        Kelvane::g_gpr_s[9] = scalar_shape(1, 0x1234, gen);
        // Written through the pointer, past the hooks, so a checkpoint that is already open does
        // not log it. Unmapped addresses have no entry to seed.
        if (PGXPValue* e = Kelvane::pgxp_ptr(addr)) *e = entry_shape(es, ev, gen);
    }
    // a and b, each made from the ring sequence before it (a0, b0).
    static bool same(const State& a, const State& b, uint64_t a0, uint64_t b0) {
        // The ring counts are compared as growth since a0 and b0. Shadows and scalars are compared
        // bytewise, so unlike in the arithmetic test even a dead scalar's leftovers must agree.
        return std::memcmp(a.gpr, b.gpr, sizeof a.gpr) == 0 && std::memcmp(a.gpr_s, b.gpr_s, sizeof a.gpr_s) == 0 &&
               std::memcmp(&a.word, &b.word, sizeof a.word) == 0 && a.seq - a0 == b.seq - b0 &&
               std::memcmp(&a.last, &b.last, sizeof a.last) == 0;
    }
    // RAM through its three segments, then mirrors (0x00201000 is RAM word 0x1000 again) and
    // addresses past the first 8 MiB, the scratchpad up to its last word at 0x3FC, and the
    // expansion area. The last row has I/O ports, BIOS ROM, the first address past the 1 MiB
    // expansion window, an unaligned address and one in the top segment.
    const uint32_t addrs[17] = {0x00001000, 0x80001004, 0xA0001008, 0x00201000, 0x80601004, 0x00800010,
                                0x80FFFFFC, 0x1F800040, 0x9F800044, 0xBF8003FC, 0x1F000010, 0x9F0FFFFC,
                                0x1F801000, 0x1FC00000, 0x1F100000, 0x80001002, 0xFF800010};
    // The store test indexes this with % 6, so the length and that number belong together.
    const uint32_t values[6] = {0x80012340, 0x00000010, 0xFFFFFFF8, 0x0000C000, 0x00009000, 0x12345678};
};

TEST_F(PgxpMemForms, WordAndHalfLoadsMatchTheHook) {
    const uint32_t gen = pgxp_test_generation();
    const uint32_t trace_pc = 0x80010020;
    const int32_t trace_frame = 7;
    int failures = 0;
    // Indexed by form, and the tests on form below follow this order.
    const char* names[] = {"LW inline", "LW leaves empty", "LH", "LHU"};
    for (int ck : {0, 1})
        for (int cpu : {1, 0})
            for (int form = 0; form < 4; ++form)
                for (uint32_t base : addrs)
                    for (uint32_t addr : {base, base ^ 2u})
                    for (int es = 0; es < k_shapes; ++es)
                        for (uint32_t ev : values)
                            for (uint32_t v : {ev, ev ^ 0x10000u, ev ^ 0x8u}) {
                                pgxp_set_cpu_mode(cpu);
                                // The hooks keep these pointers to locals, which is why the test
                                // clears them before it returns.
                                pgxp_set_trace_sources(ck ? &trace_pc : nullptr, ck ? &trace_frame : nullptr);
                                if (ck) pgxp_checkpoint_begin();
                                // A half load reads the half its address names.
                                const uint32_t hv = addr & 2 ? v >> 16 : v & 0xFFFF;
                                // LH sign-extends its half and LHU zero-extends it, so 0xC000
                                // arrives as 0xFFFFC000 or 0x0000C000. The word forms take v
                                // whole, at unaligned addresses too.
                                const uint32_t lv = form >= 2 ? (form == 2 ? uint32_t(int32_t(int16_t(hv))) : hv) : v;
                                const uint32_t op = form == 2 ? k_lh : form == 3 ? k_lhu : k_lw;
                                // The destination starts with a live integer shadow of 0x55 and a
                                // live scalar, so stale contents show if a form does not replace
                                // them.
                                seed(addr, es, ev, 9, 0x55, 1, gen);
                                psx_pgxp_load(regs, I(op, 4, 8, 0), addr, lv);
                                const State want = capture(addr);
                                // What a rollback leaves: the words the form wrote were logged.
                                PGXPValue want_rb{}, got_rb{};
                                // The seed was written inside the checkpoint but not logged. A
                                // hook that changes the word logs the seeded record first, so
                                // rollback brings that back; a form that wrote without logging
                                // would leave its own record behind. The checkpoint is then opened
                                // again so the form runs under the same conditions.
                                if (ck) {
                                    pgxp_checkpoint_rollback();
                                    want_rb = capture(addr).word;
                                    pgxp_checkpoint_begin();
                                }
                                seed(addr, es, ev, 9, 0x55, 1, gen);
                                // What the caller has to do itself when a form reports that the
                                // result is empty: write the empty shadow of the loaded value and
                                // kill the scalar.
                                const auto leave_empty = [&] {
                                    Kelvane::g_gpr[8] = Kelvane::pgxp_invalid(lv);
                                    Kelvane::g_gpr_s[8].generation = 0;
                                };
                                if (form == 0) {
                                    // Three outcomes: k_pgxp_lw_empty leaves the register to the
                                    // caller, k_pgxp_lw_hook asks for the full hook, and with
                                    // anything else the form has done the whole load.
                                    const int r = psx_pgxp_lw_inline(8, addr, lv);
                                    if (r == k_pgxp_lw_empty) leave_empty();
                                    else if (r == k_pgxp_lw_hook) psx_pgxp_load(regs, I(op, 4, 8, 0), addr, lv);
                                } else if (form == 1) {
                                    // True promises that the hook would leave an empty register
                                    // and change nothing else, so the caller may skip it.
                                    if (psx_pgxp_word_load_leaves_empty(addr, lv)) leave_empty();
                                    else psx_pgxp_load(regs, I(op, 4, 8, 0), addr, lv);
                                } else {
                                    // Has no result to check: the half load handles each address
                                    // and shape itself, unmapped ones included.
                                    psx_pgxp_half_load(8, addr, lv);
                                }
                                const State got = capture(addr);
                                if (ck) {
                                    pgxp_checkpoint_rollback();
                                    got_rb = capture(addr).word;
                                }
                                // With both bases 0 the ring counts themselves must be equal,
                                // since a load adds no entry.
                                if ((!same(want, got, 0, 0) || std::memcmp(&want_rb, &got_rb, sizeof want_rb)) &&
                                    ++failures <= 5)
                                    ADD_FAILURE() << names[form] << (cpu ? "" : " (PGXP mode)")
                                                  << (ck ? " (checkpoint)" : "") << " addr " << std::hex << addr
                                                  << " value " << lv << " entry " << ev << std::dec << " shape " << es;
                            }
    // The last round left the hooks pointing at trace_pc and trace_frame, which go out of scope
    // here.
    pgxp_set_trace_sources(nullptr, nullptr);
    EXPECT_EQ(failures, 0);
}

TEST_F(PgxpMemForms, WordHalfAndByteStoresMatchTheHook) {
    const uint32_t gen = pgxp_test_generation();
    const uint32_t trace_pc = 0x80010020;
    const int32_t trace_frame = 7;
    int failures = 0;
    struct Form {
        const char* name;
        uint32_t op, rt;
        bool empty;  // the source holds the empty shadow, which the form never reads
    };
    const Form forms[] = {
        {"SW shadow", k_sw, 8, false}, {"SW from", k_sw, 8, false},     {"SW hook", k_sw, 8, false},
        {"SW hook from r0", k_sw, 0, false}, {"SW empty", k_sw, 8, true}, {"SW empty from r0", k_sw, 0, true},
        {"SH hook", k_sh, 8, false}, {"SH hook from r0", k_sh, 0, false}, {"SH empty", k_sh, 8, true},
        {"SH empty from r0", k_sh, 0, true}, {"SB inline", k_sb, 8, false}, {"SB inline from r0", k_sb, 0, false},
    };
    for (int ck : {0, 1, 2, 3})
        for (int cpu : {1, 0})
            for (int fi = 0; fi < int(sizeof forms / sizeof forms[0]); ++fi) {
                const Form& f = forms[fi];
                const bool wide = !f.empty && f.rt != 0;  // sources of every shape
                for (uint32_t addr : addrs)
                    // (A halfword's or byte's every place in its word.)
                    for (uint32_t hs = 0; hs <= (f.op == k_sh ? 2u : f.op == k_sb ? 3u : 0u); hs += (f.op == k_sb ? 1 : 2))
                    for (int es = 0; es < k_shapes; es += (f.op == k_sw ? 3 : 1))
                        for (int ss = 0; ss < (wide ? k_shapes : 1); ++ss)
                            for (int cs = 0; cs < (wide ? 4 : 1); ++cs)
                                for (uint32_t v : values) {
                                    pgxp_set_cpu_mode(cpu);
                                    pgxp_set_trace_sources(ck == 2 ? &trace_pc : nullptr,
                                                           ck == 2 ? &trace_frame : nullptr);
                                    pgxp_store_ring_record(ck != 3);
                                    if (ck == 1) pgxp_checkpoint_begin();
                                    const uint32_t w = I(f.op, 4, f.rt, 0), rt = f.rt;
                                    const uint32_t sv = v ^ (ss & 1 ? 0x10000u : 0u);
                                    const uint32_t sa = addr ^ hs;
                                    const uint32_t ev = es & 1 ? v : values[(es + 1) % 6];
                                    if (f.empty) seed(sa, es, ev, 1, v, 0, gen);
                                    else seed(sa, es, ev, ss, sv, cs, gen);
                                    const uint64_t want0 = capture(sa).seq;
                                    psx_pgxp_store_whole(w, sa, v);
                                    State want = capture(sa);
                                    PGXPValue want_rb{}, got_rb{};
                                    if (ck == 1) {
                                        pgxp_checkpoint_rollback();
                                        want_rb = capture(sa).word;
                                        pgxp_checkpoint_begin();
                                    }
                                    // The empty forms find anything in the source.
                                    seed(sa, es, ev, f.empty ? 14 : ss, sv, f.empty ? 1 : cs, gen);
                                    const uint64_t seq0 = capture(sa).seq;
                                    if (fi == 0) {
                                        if (!psx_pgxp_sw_shadow(rt, sa, v)) psx_pgxp_store(regs, w, sa, v);
                                    } else if (fi == 1) {
                                        PGXPValue* const e = Kelvane::pgxp_ptr(sa);
                                        if (Kelvane::g_pgxp_inline_ok && e)
                                            psx_pgxp_sw_from(rt, e, sa, v);
                                        else
                                            psx_pgxp_store(regs, w, sa, v);
                                    } else if (f.op == k_sb) {
                                        if (!psx_pgxp_sb_inline(sa, v)) psx_pgxp_store(regs, w, sa, v);
                                    } else if (f.op == k_sw && f.empty) {
                                        if (!psx_pgxp_sw_empty(rt, sa, v)) psx_pgxp_store_empty(w, sa, v);
                                    } else if (f.empty) {
                                        psx_pgxp_store_empty(w, sa, v);
                                    } else {
                                        psx_pgxp_store(regs, w, sa, v);
                                    }
                                    State got = capture(sa);
                                    if (ck == 3 && (got.seq != seq0 || want.seq != want0) && ++failures <= 5)
                                        ADD_FAILURE() << f.name << ": a store recorded with no reader";
                                    if (ck == 1) {
                                        pgxp_checkpoint_rollback();
                                        got_rb = capture(sa).word;
                                    }
                                    if (f.empty) {
                                        want.gpr[8] = got.gpr[8];
                                        want.gpr_s[8] = got.gpr_s[8];
                                    }
                                    if ((!same(want, got, want0, seq0) || std::memcmp(&want_rb, &got_rb, sizeof want_rb)) &&
                                        ++failures <= 5)
                                        ADD_FAILURE() << f.name << (cpu ? "" : " (PGXP mode)")
                                                      << (ck == 1   ? " (checkpoint)"
                                                          : ck == 2 ? " (traced)"
                                                          : ck == 3 ? " (no reader)"
                                                                    : "")
                                                      << " addr " << std::hex << sa << " value " << v << std::dec
                                                      << " entry shape " << es << " source " << ss << " scalar " << cs;
                                }
            }
    pgxp_set_trace_sources(nullptr, nullptr);
    EXPECT_EQ(failures, 0);
}
