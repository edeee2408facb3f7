// The SXY FIFO shadow, COP2 transfers, precise projection and the GPU's precise vertices.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "runtime/patches/pgxp.h"
#include "runtime/patches/pgxp/pgxp_gte_fast.h"
#include "runtime/patches/pgxp/pgxp_internal.h"

namespace {

// Primary opcodes, which sit in the top six bits of a MIPS instruction word.
constexpr uint32_t k_swc2 = 0x3A, k_lwc2 = 0x32;
// Masking imm to 16 bits keeps a wide offset from spilling into rt. For SWC2 and LWC2 the rt field
// names the GTE data register, not a CPU one: I(k_swc2, 4, 14, 0) is 0xE88E0000, a store of SXY2
// through base register 4.
constexpr uint32_t I(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
    return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF);
}
// Builds a COP2 move: sub 0 is MFC2, 2 is CFC2, 4 is MTC2 and 6 is CTC2, rt is the CPU register
// and rd the GTE one. For example cop2_move(4, 8, 15) is 0x48887800.
constexpr uint32_t cop2_move(uint32_t sub, uint32_t rt, uint32_t rd) { return 0x12u << 26 | sub << 21 | rt << 16 | rd << 11; }
// Turns pixels into 16.16 fixed point, cutting off what does not fit: 100.375 becomes 6553600 +
// 24576 = 6578176. Inputs and expectations both go through it, so inexact values such as 10.4 are
// cut alike on both sides.
constexpr int32_t fx(double v) { return int32_t(v * 65536.0); }
// Packs a screen position as the GTE does, x in the low half and y in the high half. The cast to
// uint16_t stops the sign of a negative x from flooding y: sxy(-1, 2) is 0x0002FFFF.
constexpr uint32_t sxy(int16_t x, int16_t y) { return uint16_t(x) | uint32_t(uint16_t(y)) << 16; }

// Builds a shadow that claims to stand for the word in value. Flag 0x01 vouches for the low half
// (x) and 0x02 for the high half (y); 0x04 goes with depth. The generation stays 0 here, so
// shaped() stamps its own before it writes into the stores directly.
PGXPValue shadow(uint32_t value, int32_t x16, int32_t y16, uint16_t flags, uint16_t z = 0) {
    PGXPValue v{};
    v.x16 = x16;
    v.y16 = y16;
    v.z = z;
    v.flags = flags;
    v.value = value;
    return v;
}

// Common start of the tests. CPU mode, tolerance and projection preservation are not set here, so
// a test that depends on a particular setting of these must choose it itself.
class PgxpGte : public ::testing::Test {
  protected:
    void SetUp() override {
        // Needed for each test, because several of them finish with PGXP switched off.
        pgxp_set_enabled(1);
        // The stale vertex test depends on this: with no lookup by position, a dead shadow has to
        // end in the native coordinates.
        pgxp_set_position_fallback(0);
    }
    // An all-zero register file for the hook. The moved value and the memory address are passed as
    // separate arguments, so zeros do for tests that never need a register's content read back
    // from here.
    const uint32_t regs[32] = {};
};

// Follows one vertex along its whole way: the push puts it in SXY2, SWC2 carries the shadow to the
// address of the stored word, and the lookup finds it there by address and value.
TEST_F(PgxpGte, PushedVertexStoredBySwc2IsPreciseForTheGpu) {
    const uint32_t v = sxy(100, 50);
    // The whole parts of the precise position, 100 and 50, agree with the packed word v. The
    // lookup compares against those native coordinates, so a push that disagreed with its word
    // would be rejected.
    pgxp_gte_push_sxy(fx(100.375), fx(50.25), 1234, v);
    psx_pgxp_cop2(regs, I(k_swc2, 4, 14, 0), v, 0x80010008);
    int32_t x = 0, y = 0;
    uint16_t z = 0;
    EXPECT_EQ(pgxp_get_precise_vertex(0x80010008, v, 100, 50, &x, &y, &z), 2);
    EXPECT_EQ(x, fx(100.375));
    EXPECT_EQ(y, fx(50.25));
    EXPECT_EQ(z, 1234);
    // The probe gives the same answer as the lookup but is not counted as one, which is why st[0]
    // is still 1 below.
    EXPECT_EQ(pgxp_probe_precise_vertex(0x80010008), 2);
    // The array has to be long enough for all the counters pgxp_get_stats fills in.
    uint64_t st[27];
    pgxp_get_stats(st);
    EXPECT_EQ(st[0], 1u);   // lookups
    EXPECT_EQ(st[1], 1u);   // dataflow_hit
    EXPECT_EQ(st[8], 1u);   // w_valid
    EXPECT_EQ(st[9], 1u);   // produced
}

// Three pushes leave 0.5, 1.5 and 2.5 in slots 0 to 2. Slot 3 is SXYP, which reads as the newest
// entry, so it gives 2.5 as well.
TEST_F(PgxpGte, FifoShiftsOnEveryPush) {
    for (int i = 0; i < 3; ++i) pgxp_gte_push_sxy(fx(i + 0.5), fx(i), 0, sxy(int16_t(i), int16_t(i)));
    int32_t x = 0, y = 0;
    for (uint32_t slot = 0; slot < 4; ++slot) {
        ASSERT_EQ(pgxp_get_gte_sxy(slot, &x, &y), 1);
        EXPECT_EQ(x, fx((slot < 3 ? slot : 2) + 0.5));
    }
    // Writing SXYP shifts the FIFO like a push but brings no precise position. Slot 2 therefore
    // loses its precision, while the old 2.5 moves down to slot 1.
    pgxp_gte_reg_written(15, sxy(7, 7));  // a plain write to SXYP
    EXPECT_EQ(pgxp_get_gte_sxy(2, &x, &y), 0);
    EXPECT_EQ(pgxp_get_gte_sxy(1, &x, &y), 1);
    EXPECT_EQ(x, fx(2.5));
}

// The move reaches the shadows in two steps: pgxp_gte_reg_written shifts the FIFO, then the COP2
// hook puts the register's shadow into the new entry. The hook must not shift a second time.
TEST_F(PgxpGte, Mtc2ToSxypOfAPreciseRegisterMakesSxy2Precise) {
    const uint32_t v = sxy(30, 40);
    const PGXPValue s = shadow(v, fx(30.5), fx(40.25), 0x03);
    pgxp_test_seed_gpr(8, &s);
    // Gives the FIFO an older entry, whose place at the end shows how often it was shifted.
    pgxp_gte_push_sxy(fx(1), fx(1), 0, sxy(1, 1));
    pgxp_gte_reg_written(15, v);  // the GTE's own write comes first
    psx_pgxp_cop2(regs, cop2_move(4, 8, 15), v, 0);
    int32_t x = 0, y = 0;
    ASSERT_EQ(pgxp_get_gte_sxy_checked(2, v, 1, &x, &y), 1);
    EXPECT_EQ(x, fx(30.5));
    ASSERT_EQ(pgxp_get_gte_sxy(3, &x, &y), 1);
    // The older entry moved from slot 2 to slot 1 once. A second shift in the hook would have
    // carried it on to slot 0 and left the moved vertex here.
    ASSERT_EQ(pgxp_get_gte_sxy(1, &x, &y), 1);
    EXPECT_EQ(x, fx(1));
}

// The shadow goes from memory to SXY2 by LWC2 and on to CPU register 9 by MFC2, with fraction and
// depth intact at the end.
TEST_F(PgxpGte, Lwc2AndMfc2CarryTheWordShadow) {
    const uint32_t v = sxy(5, 6);
    const PGXPValue s = shadow(v, fx(5.5), fx(6.5), 0x07, 77);
    pgxp_test_seed_word(0x80004000, &s);
    psx_pgxp_cop2(regs, I(k_lwc2, 4, 14, 0), v, 0x80004000);
    psx_pgxp_cop2(regs, cop2_move(0, 9, 14), v, 0);
    EXPECT_EQ(pgxp_test_gpr(9)->x16, fx(5.5));
    EXPECT_EQ(pgxp_test_gpr(9)->z, 77);
    EXPECT_EQ(pgxp_test_gte(15)->x16, fx(5.5));  // SXY2 mirrored into SXYP
}

// One row of the acceptance table: a shadow x tried against a native x of 10, under a tolerance
// and a set of flags.
struct VertexCase {
    const char* name;
    // Greatest distance in pixels from the native coordinate; a negative number lifts the limit.
    float tolerance;
    int32_t x16;
    uint16_t flags;
    // 2 when the precise position is used, 0 when the native one is returned instead.
    int want;
    int32_t want_x16;
    // 55 where the shadow's depth survives, which can happen even though its position is refused;
    // 0 where the whole shadow is refused.
    uint16_t want_z;
};

class PgxpVertex : public PgxpGte, public ::testing::WithParamInterface<VertexCase> {};

TEST_P(PgxpVertex, AcceptanceTest) {
    const VertexCase& c = GetParam();
    pgxp_set_tolerance(c.tolerance);
    const uint32_t v = sxy(10, 20);
    // The y of the shadow is exactly the native 20, so x alone decides each case.
    const PGXPValue s = shadow(v, c.x16, fx(20), c.flags, 55);
    pgxp_test_seed_word(0x80005000, &s);
    int32_t x = 0, y = 0;
    uint16_t z = 0;
    EXPECT_EQ(pgxp_get_precise_vertex(0x80005000, v, 10, 20, &x, &y, &z), c.want);
    EXPECT_EQ(x, c.want_x16);
    EXPECT_EQ(z, c.want_z);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PgxpVertex,
    ::testing::Values(VertexCase{"WithinTolerance", 0.5f, fx(10.4), 0x07, 2, fx(10.4), 55},
                      VertexCase{"RoundingBandAccepts", 0.5f, fx(10.6), 0x17, 2, fx(10.6), 55},
                      VertexCase{"OutsideToleranceKeepsDepth", 0.5f, fx(10.6), 0x07, 0, fx(10), 55},
                      VertexCase{"NoToleranceLimit", -1.0f, fx(10.6), 0x07, 2, fx(10.6), 55},
                      VertexCase{"WrongIntegerPartIsTruncationReject", -1.0f, fx(11.2), 0x07, 0, fx(10), 0},
                      VertexCase{"RoundingBandBelowIsTruncationReject", 0.5f, fx(8.9), 0x17, 0, fx(10), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PgxpGte, StaleVertexWithoutFallbackIsNative) {
    const uint32_t v = sxy(10, 20);
    const PGXPValue s = shadow(v, fx(10.25), fx(20.25), 0x03);
    pgxp_test_seed_word(0x80005000, &s);
    // Makes the seeded shadow dead while its word and address still match, so its age is the one
    // reason left to refuse it.
    pgxp_invalidate_all();
    // Starting from 1 shows that a refused lookup still writes all three outputs: the native
    // position and a depth of 0.
    int32_t x = 1, y = 1;
    uint16_t z = 1;
    EXPECT_EQ(pgxp_get_precise_vertex(0x80005000, v, 10, 20, &x, &y, &z), 0);
    EXPECT_EQ(x, fx(10));
    EXPECT_EQ(y, fx(20));
    EXPECT_EQ(z, 0);
    EXPECT_EQ(pgxp_get_precise_vertex(0xFFFFFFFF, v, 10, 20, &x, &y, &z), 0);
}

TEST_F(PgxpGte, FlagBitAboveTheCoordinateStillYieldsThePreciseVertex) {
    // The game ORs a flag above bit 10 into x; the GPU decodes 11 bits.
    const uint32_t v = sxy(10, 20), flagged = v | 0x0800;
    // The shadow belongs to the flagged word, so its x is 2048 + 10.25 = 2058.25. The native x is
    // decoded as 10, and the lookup has to take the 2048 back out to give 10.25.
    const PGXPValue s = shadow(flagged, fx(2058.25), fx(20.5), 0x03);
    pgxp_test_seed_word(0x80005000, &s);
    int32_t x = 0, y = 0;
    uint16_t z = 0;
    EXPECT_EQ(pgxp_get_precise_vertex(0x80005000, flagged, 10, 20, &x, &y, &z), 2);
    EXPECT_EQ(x, fx(10.25));
}

// The precise result comes from the unshifted sums, not from the values cut down by the 12-bit
// shift. Here 0x1800 stands for 1.5, while the shifted argument has only 1 left.
TEST_F(PgxpGte, ProjectionRecomputesFromFullPrecision) {
    int32_t x = 0, y = 0;
    // mac z 0x10000 (sz 16), h 8: v = 8 * 65536 / 0x10000 = 8.
    EXPECT_EQ(pgxp_project_precise(0x1800, 0x2000, 0x10000, 12, 1, 2, 16, 8, 0, 0, 1, 1, &x, &y), 1);
    // 0x1800 * 8 is 0xC000, or 0.75 pixel in 16.16, which is 1.5 * 8 / 16. Working from the
    // shifted 1 would give 0.5.
    EXPECT_EQ(x, 0x1800 * 8);
    EXPECT_EQ(y, 0x2000 * 8);
    // H >= 2 * SZ: the GTE's division overflows, no precise answer.
    EXPECT_EQ(pgxp_project_precise(0x1800, 0x2000, 0x10000, 12, 1, 2, 16, 32, 0, 0, 1, 1, &x, &y), 0);
    // Saturated inputs need preserve projection.
    EXPECT_EQ(pgxp_project_precise(0x10000000, 0x2000, 0x10000, 12, 0x7FFF, 2, 16, 8, 0, 0, 1, 1, &x, &y), 0);
    pgxp_set_preserve_projection(1);
    // 0x10000000 >> 12 is 0x10000, beyond the 0x7FFF the GTE clamped it to. The return value 2
    // tells this unclamped answer from the ordinary 1.
    EXPECT_EQ(pgxp_project_precise(0x10000000, 0x2000, 0x10000, 12, 0x7FFF, 2, 16, 8, 0, 0, 1, 1, &x, &y), 2);
}

TEST_F(PgxpGte, MvmvaWithFarColourTranslationMakesNoScalars) {
    pgxp_set_cpu_mode(1);
    PgxpMvmvaOp op{};
    op.matrix = 0;
    op.vector = 0;
    // Translation 2 selects the far colour vector, the one MVMVA choice whose hardware result does
    // not follow the plain matrix formula, so no precise value is derived from it.
    op.translation = 2;
    op.shift = 12;
    // The integer result still has to reach the shadow of MAC1, data register 25, with no flag
    // claiming precision.
    op.mac[0] = 5;
    pgxp_gte_mvmva(&op);
    EXPECT_EQ(pgxp_test_gte(25)->value, 5u);
    EXPECT_EQ(pgxp_test_gte(25)->flags, 0);
}

// Three loads take the three outcomes in turn: nothing tracked at the address, a tracked word with
// another value, and a match. Each adds to the lookup count and to one counter of its own.
TEST_F(PgxpGte, PreciseWordLoadCountsItsMisses) {
    int32_t x = 0, y = 0;
    uint16_t z = 0;
    EXPECT_EQ(pgxp_load_precise_word(0x80006000, 1, &x, &y, &z), 0);
    const PGXPValue s = shadow(sxy(3, 4), fx(3.5), fx(4.5), 0x07, 9);
    pgxp_test_seed_word(0x80006000, &s);
    // The asked word differs in the high half alone, 0x00050003 against the tracked 0x00040003.
    // That is enough for a miss: this load needs the full word to match and does not keep the half
    // that agrees.
    EXPECT_EQ(pgxp_load_precise_word(0x80006000, sxy(3, 5), &x, &y, &z), 0);
    EXPECT_EQ(pgxp_load_precise_word(0x80006000, sxy(3, 4), &x, &y, &z), 1);
    EXPECT_EQ(z, 9);
    uint64_t st[27];
    pgxp_get_stats(st);
    EXPECT_EQ(st[21], 3u);  // word lookups
    EXPECT_EQ(st[22], 1u);  // hit
    EXPECT_EQ(st[23], 1u);  // untracked
    EXPECT_EQ(st[24], 1u);  // mismatch
}

// Source shadows: dead, empty, the integer one, fractional halves, depth,
// rounded with projection and unclamped depth, and live ones made for
// another value (low half, high half, both).
PGXPValue shaped(int shape, uint32_t v) {
    // A shadow is live while its generation equals the current one. Shapes 1 to 8 are stamped with
    // it, and shape 0 with the one before.
    const uint32_t gen = pgxp_test_generation();
    // The integer position of v in 16.16: for 0x00200010, ix is 0x00100000 (16.0) and iy is
    // 0x00200000 (32.0).
    const int32_t ix = int32_t(v << 16), iy = int32_t(v & 0xFFFF0000);
    // Adds in unsigned arithmetic because these values reach the edge of int32_t. For v
    // 0x00008000, ix is already the lowest int32_t, and taking 0x100 from it as signed would
    // overflow, which is undefined.
    const auto off = [](int32_t h, int32_t d) { return int32_t(uint32_t(h) + uint32_t(d)); };
    PGXPValue s = shadow(v, ix, iy, 0x03);
    s.generation = gen;
    switch (shape) {
        case 0: s.generation = gen - 1; break;
        // Empty is not dead: this shadow is live and made for v, but has no valid coordinate. The
        // quick forms tell it apart from shape 0.
        case 1: s = shadow(v, 0, 0, 0); s.generation = gen; break;
        case 2: break;
        // Moves x up by a quarter and y down by a half, so a copy cannot be mistaken for a shadow
        // rebuilt from the integer word.
        case 3: s.x16 = off(ix, 0x4000); s.y16 = off(iy, -0x8000); break;
        case 4: s.flags = 0x07; s.z = 300; s.x16 = off(ix, 0x10); break;
        case 5:
            s.flags = 0x7B;
            s.projection[0] = 1.5f;
            s.projection[2] = 4000.0f;
            s.x16 = off(ix, -0x100);
            break;
        // Shapes 6 to 8 are live but carry another word. Here bit 0 differs, so the low half is
        // wrong; in shape 7 bit 16 differs, so the high half is; in shape 8 both are.
        case 6: s.flags = 0x07; s.z = 20; s.value = v ^ 1; break;
        case 7: s.flags = 0x3B; s.value = v ^ 0x10000; s.projection[1] = 2.0f; break;
        default: s.flags = 0x4F; s.z = 9; s.value = ~v; break;
    }
    return s;
}
// Must equal the number of shapes above, the default included, since the loops and the background
// seeding run over it. Tests also name shapes by number (0 for dead, 1 for empty, 1 to 5 for live
// and matching), so a new shape belongs at the end and those conditions need another look.
constexpr int k_shapes = 9;

// Scalars: dead, live for v, live for another value, of an old generation.
PGXPScalar scalared(int state, uint32_t v) {
    const uint32_t gen = pgxp_test_generation();
    PGXPScalar s{};
    // The fraction sets the scalar apart from a plain conversion of the word. It is built from v
    // in all four states; the states differ in the value and generation beside it.
    s.scalar = int32_t(v) + 0.625;
    s.value = state == 2 ? v + 1 : v;
    // States 0 and 3 are both dead, by a generation of 0 or by the previous one. A transfer that
    // drops a scalar leaves generation 0, which is what the table's checks look for.
    s.generation = state == 0 ? 0 : state == 3 ? gen - 1 : gen;
    return s;
}
constexpr int k_scalar_states = 4;

// A copy of the six shadow and scalar stores. Tests use it to compare two ways of making one
// transfer and to go back to a common starting point.
struct TransferStores {
    // The byte counts of the copies below come from these arrays, so their lengths must match
    // those of the global stores.
    PGXPValue gte[32], gtc[32], gpr[Kelvane::k_pgxp_gpr_count];
    PGXPScalar gte_s[32], gtc_s[32], gpr_s[Kelvane::k_pgxp_gpr_count];
    void take() {
        using namespace Kelvane;
        std::memcpy(gte, g_gte, sizeof gte);
        std::memcpy(gtc, g_gtc, sizeof gtc);
        std::memcpy(gpr, g_gpr, sizeof gpr);
        std::memcpy(gte_s, g_gte_s, sizeof gte_s);
        std::memcpy(gtc_s, g_gtc_s, sizeof gtc_s);
        std::memcpy(gpr_s, g_gpr_s, sizeof gpr_s);
    }
    // Brings the stores back to a state saved with take(), so that a second run starts from the
    // same bytes as the first.
    void put() const {
        using namespace Kelvane;
        std::memcpy(g_gte, gte, sizeof gte);
        std::memcpy(g_gtc, gtc, sizeof gtc);
        std::memcpy(g_gpr, gpr, sizeof gpr);
        std::memcpy(g_gte_s, gte_s, sizeof gte_s);
        std::memcpy(g_gtc_s, gtc_s, sizeof gtc_s);
        std::memcpy(g_gpr_s, gpr_s, sizeof gpr_s);
    }
    // Names the first store that differs, empty when none does.
    std::string differs(const TransferStores& o) const {
        // Comparing raw bytes covers whole stores, so a stray write to an entry the transfer
        // should not touch shows up too. It is stricter than comparing fields: floats must agree
        // bit for bit.
        if (std::memcmp(gte, o.gte, sizeof gte)) return "gte";
        if (std::memcmp(gtc, o.gtc, sizeof gtc)) return "gtc";
        if (std::memcmp(gpr, o.gpr, sizeof gpr)) return "gpr";
        if (std::memcmp(gte_s, o.gte_s, sizeof gte_s)) return "gte scalar";
        if (std::memcmp(gtc_s, o.gtc_s, sizeof gtc_s)) return "gtc scalar";
        if (std::memcmp(gpr_s, o.gpr_s, sizeof gpr_s)) return "gpr scalar";
        return "";
    }
};

// Every entry of the three stores holds some shadow and scalar (r0 too), the
// transfer's source the given ones.
void seed_transfer(uint32_t w, uint32_t v, int shape, int scalar) {
    using namespace Kelvane;
    // The background depends on the index alone, so seeding twice with the same arguments in one
    // generation gives the same stores. Each entry has its own word, 0x00010011 for r0 and
    // 0x00090099 for register 8, so a copy from the wrong entry is noticed.
    for (uint32_t i = 0; i < k_pgxp_gpr_count; ++i) {
        const uint32_t bv = 0x00010011u * (i + 1);
        g_gpr[i] = shaped(int(i * 5 + 3) % k_shapes, bv);
        g_gpr_s[i] = scalared(int(i + 1) % k_scalar_states, bv);
        // The GTE stores have 32 entries, while the CPU store is as long as k_pgxp_gpr_count says.
        if (i >= 32) continue;
        // Flipping one bit here and another in the control store gives the same index a different
        // word in each of the three stores.
        g_gte[i] = shaped(int(i * 7 + 2) % k_shapes, bv ^ 0x80);
        g_gte_s[i] = scalared(int(i + 2) % k_scalar_states, bv ^ 0x80);
        g_gtc[i] = shaped(int(i * 3) % k_shapes, bv ^ 0x8000);
        g_gtc_s[i] = scalared(int(i + 3) % k_scalar_states, bv ^ 0x8000);
    }
    // Takes apart what cop2_move put together.
    const uint32_t rt = (w >> 16) & 31, rd = (w >> 11) & 31;
    // MFC2 reads a data register and CFC2 a control register, so their source is rd. The other
    // words are given rt as their source, and when that is r0 it gets a shadow as well, which a
    // transfer from r0 has to ignore.
    switch ((w >> 21) & 31) {
        case 0: g_gte[rd] = shaped(shape, v); g_gte_s[rd] = scalared(scalar, v); break;
        case 2: g_gtc[rd] = shaped(shape, v); g_gtc_s[rd] = scalared(scalar, v); break;
        default: g_gpr[rt] = shaped(shape, v); g_gpr_s[rt] = scalared(scalar, v); break;
    }
}

// The hook's stores after w moved v, and the whole form's.
void run_transfer(uint32_t w, uint32_t v, int shape, int scalar, TransferStores* hook, TransferStores* whole) {
    static const uint32_t no_regs[32] = {};
    seed_transfer(w, v, shape, scalar);
    // The whole form: every transfer as the hook made them before its quick forms.
    Kelvane::pgxp_cop2_whole(no_regs, w, v, 0);
    whole->take();
    // The whole form has just changed the stores, so they are seeded again; otherwise the hook
    // would start from another state and the comparison would mean nothing.
    seed_transfer(w, v, shape, scalar);
    psx_pgxp_cop2(no_regs, w, v, 0);
    hook->take();
}

// MFC2, CFC2, MTC2 and CTC2 from and into r0 and a register, of every source
// shape and scalar, to data and control registers around IR1..3 and the SXY
// FIFO, with 16-bit and wider values, in both modes; other COP2 words.
TEST_F(PgxpGte, TransfersMatchTheWholeForm) {
    // The first four are the register moves. Of the rest, 16 and 31 have the top bit of the field
    // set, which makes the word a GTE command instead of a move.
    const uint32_t subs[] = {0, 2, 4, 6, 1, 5, 16, 31};
    const uint32_t rds[] = {0, 7, 8, 9, 10, 11, 12, 13, 14, 15, 24, 27, 31};
    // These probe the 16-bit limit of IR1 to IR3: 0x123 and 0xFFFFFF80 (-128) fit as signed
    // numbers, 0x8000 fits only as an unsigned one, and the last two are wider.
    const uint32_t values[] = {0x00000123, 0xFFFFFF80, 0x00008000, 0x12345678, 0x00010000};
    TransferStores hook, whole;
    int failures = 0, cases = 0;
    for (int cpu : {1, 0}) {
        pgxp_set_cpu_mode(cpu);
        for (uint32_t sub : subs)
            for (uint32_t rt : {0u, 8u, 31u})
                for (uint32_t rd : rds)
                    for (uint32_t v : values)
                        for (int shape = 0; shape < k_shapes; ++shape)
                            for (int scalar = 0; scalar < k_scalar_states; ++scalar) {
                                const uint32_t w = cop2_move(sub, rt, rd);
                                run_transfer(w, v, shape, scalar, &hook, &whole);
                                ++cases;
                                const std::string d = hook.differs(whole);
                                // The loops make 112,320 combinations, so every failure is counted
                                // but just the first five are printed. The test for a difference
                                // must stay to the left of the increment, or matching cases would
                                // be counted too.
                                if (!d.empty() && ++failures <= 5)
                                    ADD_FAILURE() << "sub " << sub << " rt " << rt << " rd " << rd << std::hex
                                                  << " v " << v << std::dec << " shape " << shape << " scalar "
                                                  << scalar << " cpu " << cpu << ": " << d;
                            }
    }
    EXPECT_EQ(failures, 0);
    // Guards against a pass that comes from loops with nothing to run over.
    EXPECT_GT(cases, 0);
}

// An MFC2 the interpreter takes as leaving its register the empty shadow
// writes that shadow later, as psx_pgxp_regs_untracked does: wherever the
// test says so, that write must leave every store as the hook leaves it.
// The test must say no for a live source and for a scalar the hook copies.
TEST_F(PgxpGte, Mfc2TakenAsEmptyLeavesWhatTheHookLeaves) {
    using namespace Kelvane;
    const uint32_t rds[] = {0, 8, 9, 14, 19, 24, 25, 26, 27, 31};
    const uint32_t values[] = {0x00000123, 0xFFFFFF80, 0x00008000, 0x12345678, 0x00010000};
    TransferStores hook, later;
    int failures = 0, taken = 0, left = 0;
    for (int cpu : {1, 0}) {
        pgxp_set_cpu_mode(cpu);
        for (uint32_t rt : {8u, 31u})
            for (uint32_t rd : rds)
                for (uint32_t v : values)
                    for (int shape = 0; shape < k_shapes; ++shape)
                        for (int scalar = 0; scalar < k_scalar_states; ++scalar) {
                            const uint32_t w = cop2_move(0, rt, rd);
                            seed_transfer(w, v, shape, scalar);
                            const bool empty = psx_pgxp_mfc2_leaves_empty(rd, v);
                            // A scalar travels in CPU mode when it is live and made for v, which
                            // here is scalar state 1. The shadow's own state plays no part in
                            // that.
                            const bool copies_scalar = cpu && pgxp_scalar_live(g_gte_s[rd], v);
                            // This check and the next one demand an exact answer: yes for a dead
                            // source without a scalar to copy, and no for the rest, the live empty
                            // shape 1 included.
                            if (empty && (shape != 0 || copies_scalar) && ++failures <= 5)
                                ADD_FAILURE() << "taken as empty: rd " << rd << " shape " << shape << " scalar "
                                              << scalar << " cpu " << cpu;
                            if (!empty && shape == 0 && !copies_scalar && ++failures <= 5)
                                ADD_FAILURE() << "not taken: rd " << rd << " scalar " << scalar << " cpu " << cpu;
                            if (!empty) {
                                ++left;
                                continue;
                            }
                            ++taken;
                            uint32_t regs[32] = {};
                            // The later write is handed just the register file and a mask, so the
                            // register must already hold v for the empty shadow to be made for the
                            // right word.
                            regs[rt] = v;
                            psx_pgxp_cop2(regs, w, v, 0);
                            hook.take();
                            seed_transfer(w, v, shape, scalar);
                            // Bit n of the mask stands for register n.
                            psx_pgxp_regs_untracked(regs, uint64_t(1) << rt);
                            later.take();
                            const std::string d = later.differs(hook);
                            if (!d.empty() && ++failures <= 5)
                                ADD_FAILURE() << "rt " << rt << " rd " << rd << std::hex << " v " << v << std::dec
                                              << " scalar " << scalar << " cpu " << cpu << ": " << d;
                        }
    }
    EXPECT_EQ(failures, 0);
    // Both answers have to occur; if one never did, the checks behind it would pass without having
    // run.
    EXPECT_GT(taken, 0);
    EXPECT_GT(left, 0);
    // With PGXP off the hook leaves the register alone.
    seed_transfer(cop2_move(0, 8, 25), 5, 0, 0);
    // The same source is accepted here and refused two lines on, so the switch alone makes the
    // difference.
    EXPECT_TRUE(psx_pgxp_mfc2_leaves_empty(25, 5));
    pgxp_set_enabled(0);
    EXPECT_FALSE(psx_pgxp_mfc2_leaves_empty(25, 5));
}

// The interpreter's inline CTC2 copy leaves every store as the hook does
// wherever it takes the transfer, changes nothing where it does not, and
// takes exactly the live sources made for the value, in CPU mode, not r0.
TEST_F(PgxpGte, Ctc2CopiedInlineLeavesWhatTheHookLeaves) {
    const uint32_t rds[] = {0, 4, 5, 7, 13, 24, 26, 31};
    const uint32_t values[] = {0x00000123, 0xFFFFFF80, 0x00008000, 0x12345678, 0x00010000};
    TransferStores hook, inline_form, before;
    int failures = 0, taken = 0, left = 0;
    for (int cpu : {1, 0}) {
        pgxp_set_cpu_mode(cpu);
        for (uint32_t rt : {0u, 8u, 31u})
            for (uint32_t rd : rds)
                for (uint32_t v : values)
                    for (int shape = 0; shape < k_shapes; ++shape)
                        for (int scalar = 0; scalar < k_scalar_states; ++scalar) {
                            const uint32_t w = cop2_move(6, rt, rd);
                            seed_transfer(w, v, shape, scalar);
                            // Taken before the attempt, because a refused copy has to be compared
                            // with the untouched stores.
                            before.take();
                            const bool copied = psx_pgxp_ctc2_copy(rt, rd, v);
                            inline_form.take();
                            // Shape 0 is dead and shapes 6 to 8 were made for another word, which
                            // leaves 1 to 5. The scalar's state does not affect whether the copy
                            // is taken, only what it leaves behind.
                            const bool expect = cpu && rt && shape >= 1 && shape <= 5;
                            if (copied != expect && ++failures <= 5)
                                ADD_FAILURE() << "taken " << copied << ": rt " << rt << " rd " << rd << " shape "
                                              << shape << " cpu " << cpu;
                            if (!copied) {
                                ++left;
                                // After a refusal the transfer is still the hook's to make, so a
                                // half-finished copy would give the hook a changed starting point.
                                if (!inline_form.differs(before).empty() && ++failures <= 5)
                                    ADD_FAILURE() << "changed what it left: rt " << rt << " shape " << shape;
                                continue;
                            }
                            ++taken;
                            // The inline copy has written to the stores, so the hook gets a fresh
                            // start from the same seed.
                            seed_transfer(w, v, shape, scalar);
                            psx_pgxp_cop2(regs, w, v, 0);
                            hook.take();
                            const std::string d = inline_form.differs(hook);
                            if (!d.empty() && ++failures <= 5)
                                ADD_FAILURE() << "rt " << rt << " rd " << rd << std::hex << " v " << v << std::dec
                                              << " shape " << shape << " scalar " << scalar << ": " << d;
                        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(taken, 0);
    EXPECT_GT(left, 0);
    pgxp_set_cpu_mode(1);
    // A live source made for the value 5, in CPU mode and not in r0, meets every condition, so the
    // refusal below can come only from PGXP being off.
    seed_transfer(cop2_move(6, 8, 5), 5, 2, 1);
    EXPECT_TRUE(psx_pgxp_ctc2_copy(8, 5, 5));
    pgxp_set_enabled(0);
    EXPECT_FALSE(psx_pgxp_ctc2_copy(8, 5, 5)) << "with PGXP off the hook leaves the register alone";
}

// An MTC2 or CTC2 from a register holding the empty shadow for its value and
// no scalar for it, or one whose empty shadow is still to be written, taken
// by the interpreter without the hook: every store as the hook leaves it,
// with the write-out before (the hook) or after (the interpreter). Only the
// SXY FIFO's mirrors are left to the hook.
TEST_F(PgxpGte, MoveToGteFromAnEmptyShadowLeavesWhatTheHookLeaves) {
    const uint32_t rds[] = {0, 7, 8, 9, 11, 12, 13, 14, 15, 24, 31};
    const uint32_t values[] = {0x00000123, 0xFFFFFF80, 0x00008000, 0x12345678, 0x00010000};
    TransferStores hook, taken_form, before;
    int failures = 0, taken = 0, left = 0;
    for (int cpu : {1, 0}) {
        pgxp_set_cpu_mode(cpu);
        for (uint32_t sub : {4u, 6u})
            for (uint32_t rt : {8u, 31u})
                for (uint32_t rd : rds)
                    for (uint32_t v : values)
                        for (int shape = 0; shape < k_shapes; ++shape)
                            for (int scalar : {0, 2, 3}) {
                                // Shape 1: the store holds the empty shadow; any other: pending.
                                const bool pending = shape != 1;
                                const uint32_t w = cop2_move(sub, rt, rd);
                                uint32_t regs[32] = {};
                                regs[rt] = v;
                                seed_transfer(w, v, shape, scalar);
                                before.take();
                                // The call gets neither rt nor the source's shadow, so it cannot
                                // check that the source is empty. Whoever calls it must know that
                                // beforehand.
                                const bool took = psx_pgxp_to_gte_empty(sub == 6, rd, v);
                                // Data registers 14 and 15 mirror each other, which the quick form
                                // does not do. Control registers with the same numbers have no
                                // such tie, so CTC2 is taken for all of them.
                                const bool expect = sub == 6 || (rd != 14 && rd != 15);
                                if (took != expect && ++failures <= 5)
                                    ADD_FAILURE() << "taken " << took << ": sub " << sub << " rd " << rd;
                                if (!took) {
                                    ++left;
                                    taken_form.take();
                                    if (!taken_form.differs(before).empty() && ++failures <= 5)
                                        ADD_FAILURE() << "changed what it left: rd " << rd;
                                    continue;
                                }
                                ++taken;
                                // The interpreter's order is the move first and the overdue write
                                // of the source register after it. The hook's run below needs the
                                // reverse, because the hook reads the source's shadow from the
                                // store.
                                if (pending) psx_pgxp_regs_untracked(regs, uint64_t(1) << rt);
                                taken_form.take();
                                // Returns to the exact state before the move, so both orders start
                                // from the same bytes.
                                before.put();
                                if (pending) psx_pgxp_regs_untracked(regs, uint64_t(1) << rt);
                                psx_pgxp_cop2(regs, w, v, 0);
                                hook.take();
                                const std::string d = taken_form.differs(hook);
                                if (!d.empty() && ++failures <= 5)
                                    ADD_FAILURE() << "sub " << sub << " rt " << rt << " rd " << rd << std::hex << " v "
                                                  << v << std::dec << " shape " << shape << " scalar " << scalar
                                                  << " cpu " << cpu << ": " << d;
                            }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(taken, 0);
    EXPECT_GT(left, 0);
    seed_transfer(cop2_move(4, 8, 9), 5, 1, 0);
    before.take();
    pgxp_set_enabled(0);
    // Unlike the two quick forms above, this one still says yes with PGXP off: it counts the
    // transfer as dealt with, and the check below makes sure that nothing was written.
    EXPECT_TRUE(psx_pgxp_to_gte_empty(false, 9, 5));
    hook.take();
    EXPECT_TRUE(hook.differs(before).empty()) << "with PGXP off nothing is written";
}

// A named transfer with a check of its own. Comparing the hook with the whole form would not
// reveal a mistake both share, so the check states the expected result directly.
struct TransferCase {
    const char* name;
    uint32_t word, value;
    // Shape and scalar state of the source, numbered as in shaped() and scalared(); cpu turns CPU
    // mode on or off.
    int shape, scalar, cpu;
    // A plain function pointer, so the lambdas in the table cannot capture anything. What they
    // need of the old state comes in through before.
    void (*check)(const TransferStores& after, const TransferStores& before);
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const TransferCase& c, std::ostream* os) { *os << c.name; }

class PgxpTransfer : public PgxpGte, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(PgxpTransfer, LeavesWhatTheWholeFormLeaves) {
    const TransferCase& c = GetParam();
    pgxp_set_cpu_mode(c.cpu);
    TransferStores before, hook, whole;
    seed_transfer(c.word, c.value, c.shape, c.scalar);
    // run_transfer seeds with the same arguments, so this snapshot is also the state from which
    // both of its runs start.
    before.take();
    run_transfer(c.word, c.value, c.shape, c.scalar, &hook, &whole);
    EXPECT_EQ(hook.differs(whole), "");
    c.check(hook, before);
}

bool live_now(const PGXPValue& s) { return s.generation == pgxp_test_generation(); }
// Empty means live and made for v but with nothing valid in it. A dead shadow does not pass,
// whatever its fields hold.
bool empty_for(const PGXPValue& s, uint32_t v) {
    return live_now(s) && s.value == v && s.flags == 0 && s.x16 == 0 && s.y16 == 0 && s.z == 0;
}

// In the checks, a is the state after the hook and b the state before it. The numbers after the
// value are shape, scalar state and CPU mode.
INSTANTIATE_TEST_SUITE_P(
    Table, PgxpTransfer,
    ::testing::Values(
        TransferCase{"Ctc2FromR0IsEmpty", cop2_move(6, 0, 3), 0x00001234, 3, 1, 1,
                     [](const TransferStores& a, const TransferStores&) {
                         // The seeded r0 has a live fractional shadow and a live scalar for this
                         // very word, and neither may travel.
                         EXPECT_TRUE(empty_for(a.gtc[3], 0x1234));
                         EXPECT_EQ(a.gtc_s[3].generation, 0u);
                     }},
        TransferCase{"Mtc2FromR0IsEmpty", cop2_move(4, 0, 9), 0x00000040, 4, 1, 1,
                     [](const TransferStores& a, const TransferStores&) {
                         EXPECT_TRUE(empty_for(a.gte[9], 0x40));
                         EXPECT_EQ(a.gte_s[9].generation, 0u);
                     }},
        TransferCase{"Ctc2ScalarOfAnotherValueGoesStale", cop2_move(6, 8, 5), 0x00000200, 3, 2, 1,
                     [](const TransferStores& a, const TransferStores& b) {
                         // Shadow and scalar are judged apart: the shadow was made for 0x200 and
                         // is copied, while the scalar was made for 0x201 and is dropped.
                         EXPECT_EQ(a.gtc[5].x16, b.gpr[8].x16);
                         EXPECT_EQ(a.gtc_s[5].generation, 0u);
                     }},
        TransferCase{"Ctc2KeepsTheScalarOfItsValue", cop2_move(6, 8, 6), 0x00012345, 2, 1, 1,
                     [](const TransferStores& a, const TransferStores& b) {
                         EXPECT_EQ(std::memcmp(&a.gtc_s[6], &b.gpr_s[8], sizeof a.gtc_s[6]), 0);
                     }},
        TransferCase{"Mtc2ScalarOfAnotherValueGoesStale", cop2_move(4, 8, 9), 0x00000030, 3, 2, 1,
                     [](const TransferStores& a, const TransferStores&) { EXPECT_EQ(a.gte_s[9].generation, 0u); }},
        TransferCase{"Mtc2ToIr1Of16BitValueKeepsTheScalar", cop2_move(4, 8, 9), 0xFFFFFF80, 3, 1, 1,
                     [](const TransferStores& a, const TransferStores& b) {
                         // 0xFFFFFF80 is -128, which IR1 can hold unchanged, so the scalar still
                         // describes the register. The next two cases fail that test: 0x12345 is
                         // too wide, and 0x8000 does not fit a signed 16-bit number.
                         EXPECT_EQ(std::memcmp(&a.gte_s[9], &b.gpr_s[8], sizeof a.gte_s[9]), 0);
                         EXPECT_EQ(a.gte[9].x16, b.gpr[8].x16);
                     }},
        TransferCase{"Mtc2ToIr2OfWiderValueDropsTheScalar", cop2_move(4, 8, 10), 0x00012345, 3, 1, 1,
                     [](const TransferStores& a, const TransferStores&) { EXPECT_EQ(a.gte_s[10].generation, 0u); }},
        TransferCase{"Mtc2ToIr3OfUnsigned16BitValueDropsTheScalar", cop2_move(4, 8, 11), 0x00008000, 3, 1, 1,
                     [](const TransferStores& a, const TransferStores&) { EXPECT_EQ(a.gte_s[11].generation, 0u); }},
        TransferCase{"Mtc2ToVxyKeepsNoScalar", cop2_move(4, 8, 7), 0x00000010, 3, 1, 1,
                     [](const TransferStores& a, const TransferStores&) { EXPECT_EQ(a.gte_s[7].generation, 0u); }},
        TransferCase{"Mtc2ToIrOutsideCpuModeKeepsNoScalar", cop2_move(4, 8, 9), 0x00000010, 3, 1, 0,
                     [](const TransferStores& a, const TransferStores&) { EXPECT_EQ(a.gte_s[9].generation, 0u); }},
        TransferCase{"Mtc2ToSxy2MirrorsIntoSxyp", cop2_move(4, 8, 14), 0x00200010, 4, 0, 1,
                     [](const TransferStores& a, const TransferStores& b) {
                         EXPECT_EQ(a.gte[14].x16, b.gpr[8].x16);
                         EXPECT_EQ(std::memcmp(&a.gte[15], &a.gte[14], sizeof a.gte[15]), 0);
                         // SXY1 keeps its entry because writing SXY2 replaces the newest vertex
                         // without shifting the FIFO.
                         EXPECT_EQ(std::memcmp(&a.gte[13], &b.gte[13], sizeof a.gte[13]), 0);
                     }},
        TransferCase{"Mtc2ToSxypMirrorsIntoSxy2", cop2_move(4, 8, 15), 0x00200010, 5, 0, 1,
                     [](const TransferStores& a, const TransferStores& b) {
                         EXPECT_EQ(a.gte[15].x16, b.gpr[8].x16);
                         EXPECT_EQ(std::memcmp(&a.gte[14], &a.gte[15], sizeof a.gte[14]), 0);
                         // A write to SXYP does shift the real FIFO, but that is the work of
                         // pgxp_gte_reg_written. The hook by itself must leave SXY1 as it was.
                         EXPECT_EQ(std::memcmp(&a.gte[13], &b.gte[13], sizeof a.gte[13]), 0);
                     }},
        TransferCase{"Mtc2ToSxy1MirrorsNothing", cop2_move(4, 8, 13), 0x00200010, 4, 0, 1,
                     [](const TransferStores& a, const TransferStores& b) {
                         EXPECT_EQ(std::memcmp(&a.gte[14], &b.gte[14], sizeof a.gte[14]), 0);
                         EXPECT_EQ(std::memcmp(&a.gte[12], &b.gte[12], sizeof a.gte[12]), 0);
                     }},
        TransferCase{"Mfc2IntoR0ChangesNothing", cop2_move(0, 0, 14), 0x00200010, 3, 1, 1,
                     [](const TransferStores& a, const TransferStores& b) { EXPECT_EQ(a.differs(b), ""); }},
        TransferCase{"Cfc2IntoR0ChangesNothing", cop2_move(2, 0, 3), 0x00200010, 4, 1, 1,
                     [](const TransferStores& a, const TransferStores& b) { EXPECT_EQ(a.differs(b), ""); }},
        TransferCase{"Mfc2OfAStaleShadowValidatesItsSource", cop2_move(0, 8, 25), 0x00200010, 6, 1, 1,
                     [](const TransferStores& a, const TransferStores&) {
                         EXPECT_EQ(a.gte[25].value, 0x00200010u);
                         // The source was made for 0x00200011, so its low half no longer agrees.
                         // Of flags 0x07, 0x01 goes with that half and 0x04 with the depth,
                         // leaving 0x02 for the matching high half.
                         EXPECT_EQ(a.gte[25].flags, 0x02);
                         // MFC2 corrects the GTE entry in place and then copies it, so both end up
                         // the same. MTC2 and CTC2 correct just the copy, as the cases below
                         // check.
                         EXPECT_EQ(std::memcmp(&a.gpr[8], &a.gte[25], sizeof a.gpr[8]), 0);
                     }},
        TransferCase{"Ctc2OfAStaleShadowLeavesItsSource", cop2_move(6, 8, 2), 0x00200010, 7, 1, 1,
                     [](const TransferStores& a, const TransferStores& b) {
                         EXPECT_EQ(std::memcmp(&a.gpr[8], &b.gpr[8], sizeof a.gpr[8]), 0);
                         EXPECT_EQ(a.gtc[2].value, 0x00200010u);
                         // The source was made for 0x00210010, so here the high half is wrong:
                         // 0x3B loses 0x02, 0x08 and 0x20 and keeps 0x11.
                         EXPECT_EQ(a.gtc[2].flags, 0x11);
                     }},
        TransferCase{"Ctc2OfADeadShadowIsEmpty", cop2_move(6, 8, 1), 0x00000777, 0, 1, 1,
                     [](const TransferStores& a, const TransferStores& b) {
                         EXPECT_TRUE(empty_for(a.gtc[1], 0x777));
                         // The dead shadow does not take the scalar down with it, as that is live
                         // and made for 0x777.
                         EXPECT_EQ(std::memcmp(&a.gtc_s[1], &b.gpr_s[8], sizeof a.gtc_s[1]), 0);
                     }},
        TransferCase{"Mtc2OfADeadShadowIsEmpty", cop2_move(4, 8, 1), 0x00000777, 0, 0, 1,
                     [](const TransferStores& a, const TransferStores&) { EXPECT_TRUE(empty_for(a.gte[1], 0x777)); }},
        TransferCase{"Mtc2OfAStaleShadowLeavesItsSource", cop2_move(4, 8, 0), 0x00200010, 6, 0, 1,
                     [](const TransferStores& a, const TransferStores& b) {
                         EXPECT_EQ(std::memcmp(&a.gpr[8], &b.gpr[8], sizeof a.gpr[8]), 0);
                         EXPECT_EQ(a.gte[0].value, 0x00200010u);
                         EXPECT_EQ(a.gte[0].flags, 0x02);
                     }},
        TransferCase{"Mfc2OfADeadShadowIsEmpty", cop2_move(0, 8, 26), 0x00000777, 0, 1, 1,
                     [](const TransferStores& a, const TransferStores&) {
                         EXPECT_TRUE(empty_for(a.gpr[8], 0x777));
                         // The scalar goes by its own generation and value, not the shadow's.
                         EXPECT_EQ(a.gpr_s[8].generation, pgxp_test_generation());
                     }},
        TransferCase{"Mfc2OutsideCpuModeCarriesNoScalar", cop2_move(0, 8, 27), 0x00000777, 3, 1, 0,
                     [](const TransferStores& a, const TransferStores&) { EXPECT_EQ(a.gpr_s[8].generation, 0u); }},
        TransferCase{"Cfc2OutsideCpuModeIsEmpty", cop2_move(2, 8, 4), 0x00000777, 3, 1, 0,
                     [](const TransferStores& a, const TransferStores&) {
                         // Shape 3 is live and matches the word, so it is the mode that empties
                         // the result: outside CPU mode a move from a control register carries
                         // neither shadow nor scalar.
                         EXPECT_TRUE(empty_for(a.gpr[8], 0x777));
                         EXPECT_EQ(a.gpr_s[8].generation, 0u);
                     }},
        TransferCase{"Ctc2OutsideCpuModeIsEmpty", cop2_move(6, 8, 4), 0x00000777, 3, 1, 0,
                     [](const TransferStores& a, const TransferStores&) {
                         // The same rule in the other direction: the control register gets an
                         // empty shadow for the new word, so nothing of its earlier shadow can be
                         // taken for current.
                         EXPECT_TRUE(empty_for(a.gtc[4], 0x777));
                         EXPECT_EQ(a.gtc_s[4].generation, 0u);
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
