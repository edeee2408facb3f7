// The SXY FIFO shadow, COP2 transfers, precise projection and the GPU's precise vertices.
#include <gtest/gtest.h>

#include "runtime/patches/pgxp.h"

namespace {

constexpr uint32_t k_swc2 = 0x3A, k_lwc2 = 0x32;
constexpr uint32_t I(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
    return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF);
}
constexpr uint32_t cop2_move(uint32_t sub, uint32_t rt, uint32_t rd) { return 0x12u << 26 | sub << 21 | rt << 16 | rd << 11; }
constexpr int32_t fx(double v) { return int32_t(v * 65536.0); }
constexpr uint32_t sxy(int16_t x, int16_t y) { return uint16_t(x) | uint32_t(uint16_t(y)) << 16; }

PGXPValue shadow(uint32_t value, int32_t x16, int32_t y16, uint16_t flags, uint16_t z = 0) {
    PGXPValue v{};
    v.x16 = x16;
    v.y16 = y16;
    v.z = z;
    v.flags = flags;
    v.value = value;
    return v;
}

class PgxpGte : public ::testing::Test {
  protected:
    void SetUp() override {
        pgxp_set_enabled(1);
        pgxp_set_position_fallback(0);
    }
    const uint32_t regs[32] = {};
};

TEST_F(PgxpGte, PushedVertexStoredBySwc2IsPreciseForTheGpu) {
    const uint32_t v = sxy(100, 50);
    pgxp_gte_push_sxy(fx(100.375), fx(50.25), 1234, v);
    psx_pgxp_cop2(regs, I(k_swc2, 4, 14, 0), v, 0x80010008);
    int32_t x = 0, y = 0;
    uint16_t z = 0;
    EXPECT_EQ(pgxp_get_precise_vertex(0x80010008, v, 100, 50, &x, &y, &z), 2);
    EXPECT_EQ(x, fx(100.375));
    EXPECT_EQ(y, fx(50.25));
    EXPECT_EQ(z, 1234);
    EXPECT_EQ(pgxp_probe_precise_vertex(0x80010008), 2);
    uint64_t st[27];
    pgxp_get_stats(st);
    EXPECT_EQ(st[0], 1u);   // lookups
    EXPECT_EQ(st[1], 1u);   // dataflow_hit
    EXPECT_EQ(st[8], 1u);   // w_valid
    EXPECT_EQ(st[9], 1u);   // produced
}

TEST_F(PgxpGte, FifoShiftsOnEveryPush) {
    for (int i = 0; i < 3; ++i) pgxp_gte_push_sxy(fx(i + 0.5), fx(i), 0, sxy(int16_t(i), int16_t(i)));
    int32_t x = 0, y = 0;
    for (uint32_t slot = 0; slot < 4; ++slot) {
        ASSERT_EQ(pgxp_get_gte_sxy(slot, &x, &y), 1);
        EXPECT_EQ(x, fx((slot < 3 ? slot : 2) + 0.5));
    }
    pgxp_gte_reg_written(15, sxy(7, 7));  // a plain write to SXYP
    EXPECT_EQ(pgxp_get_gte_sxy(2, &x, &y), 0);
    EXPECT_EQ(pgxp_get_gte_sxy(1, &x, &y), 1);
    EXPECT_EQ(x, fx(2.5));
}

TEST_F(PgxpGte, Mtc2ToSxypOfAPreciseRegisterMakesSxy2Precise) {
    const uint32_t v = sxy(30, 40);
    const PGXPValue s = shadow(v, fx(30.5), fx(40.25), 0x03);
    pgxp_test_seed_gpr(8, &s);
    pgxp_gte_push_sxy(fx(1), fx(1), 0, sxy(1, 1));
    pgxp_gte_reg_written(15, v);  // the GTE's own write comes first
    psx_pgxp_cop2(regs, cop2_move(4, 8, 15), v, 0);
    int32_t x = 0, y = 0;
    ASSERT_EQ(pgxp_get_gte_sxy_checked(2, v, 1, &x, &y), 1);
    EXPECT_EQ(x, fx(30.5));
    ASSERT_EQ(pgxp_get_gte_sxy(3, &x, &y), 1);
    ASSERT_EQ(pgxp_get_gte_sxy(1, &x, &y), 1);
    EXPECT_EQ(x, fx(1));
}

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

struct VertexCase {
    const char* name;
    float tolerance;
    int32_t x16;
    uint16_t flags;
    int want;
    int32_t want_x16;
    uint16_t want_z;
};

class PgxpVertex : public PgxpGte, public ::testing::WithParamInterface<VertexCase> {};

TEST_P(PgxpVertex, AcceptanceTest) {
    const VertexCase& c = GetParam();
    pgxp_set_tolerance(c.tolerance);
    const uint32_t v = sxy(10, 20);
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
    pgxp_invalidate_all();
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
    const PGXPValue s = shadow(flagged, fx(2058.25), fx(20.5), 0x03);
    pgxp_test_seed_word(0x80005000, &s);
    int32_t x = 0, y = 0;
    uint16_t z = 0;
    EXPECT_EQ(pgxp_get_precise_vertex(0x80005000, flagged, 10, 20, &x, &y, &z), 2);
    EXPECT_EQ(x, fx(10.25));
}

TEST_F(PgxpGte, ProjectionRecomputesFromFullPrecision) {
    int32_t x = 0, y = 0;
    // mac z 0x10000 (sz 16), h 8: v = 8 * 65536 / 0x10000 = 8.
    EXPECT_EQ(pgxp_project_precise(0x1800, 0x2000, 0x10000, 12, 1, 2, 16, 8, 0, 0, 1, 1, &x, &y), 1);
    EXPECT_EQ(x, 0x1800 * 8);
    EXPECT_EQ(y, 0x2000 * 8);
    // H >= 2 * SZ: the GTE's division overflows, no precise answer.
    EXPECT_EQ(pgxp_project_precise(0x1800, 0x2000, 0x10000, 12, 1, 2, 16, 32, 0, 0, 1, 1, &x, &y), 0);
    // Saturated inputs need preserve projection.
    EXPECT_EQ(pgxp_project_precise(0x10000000, 0x2000, 0x10000, 12, 0x7FFF, 2, 16, 8, 0, 0, 1, 1, &x, &y), 0);
    pgxp_set_preserve_projection(1);
    EXPECT_EQ(pgxp_project_precise(0x10000000, 0x2000, 0x10000, 12, 0x7FFF, 2, 16, 8, 0, 0, 1, 1, &x, &y), 2);
}

TEST_F(PgxpGte, MvmvaWithFarColourTranslationMakesNoScalars) {
    pgxp_set_cpu_mode(1);
    PgxpMvmvaOp op{};
    op.matrix = 0;
    op.vector = 0;
    op.translation = 2;
    op.shift = 12;
    op.mac[0] = 5;
    pgxp_gte_mvmva(&op);
    EXPECT_EQ(pgxp_test_gte(25)->value, 5u);
    EXPECT_EQ(pgxp_test_gte(25)->flags, 0);
}

TEST_F(PgxpGte, PreciseWordLoadCountsItsMisses) {
    int32_t x = 0, y = 0;
    uint16_t z = 0;
    EXPECT_EQ(pgxp_load_precise_word(0x80006000, 1, &x, &y, &z), 0);
    const PGXPValue s = shadow(sxy(3, 4), fx(3.5), fx(4.5), 0x07, 9);
    pgxp_test_seed_word(0x80006000, &s);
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

}  // namespace
