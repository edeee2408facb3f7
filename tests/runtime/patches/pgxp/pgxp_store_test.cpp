// Shadow store: address mapping, generations, suppression, enable and session arming.
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/core/memory/memory.h"
#include "runtime/host/env.h"
#include "runtime/patches/pgxp.h"

namespace {

// Checks the bookkeeping of the PGXP shadow store through its public calls and test hooks: which
// entry an address maps to, when an entry is live, and which switches a session ends up with. Most
// tests enable PGXP, seed or look up entries, then change state and compare the generation counter
// with the value it had before. An entry is live while its generation equals the current one, so a
// single counter step makes all older entries stale. The switches, the counter and the store are
// global to the process, so each test sets up the state it depends on, or relies on the starting
// values.
PGXPValue precise(uint32_t value, int32_t x16, int32_t y16, uint16_t z = 0) {
    PGXPValue v{};
    v.x16 = x16;
    v.y16 = y16;
    v.z = z;
    // A non-zero z adds bit 0x04 to the flags, while the default 0 leaves 0x03. The generation
    // stays 0 here; seeding stamps the current one.
    v.flags = uint16_t(z ? 0x07 : 0x03);
    v.value = value;
    return v;
}

// A missing shadow counts as not live. The fields are not looked at, since stale entries keep
// theirs.
bool live(const PGXPValue* v) { return v && v->generation == pgxp_test_generation(); }

// The first lookup must come before PGXP is enabled, because enabling is what creates the RAM
// entries.
TEST(PgxpStore, NothingIsAllocatedUntilTheFirstEnable) {
    EXPECT_EQ(pgxp_test_word(0x80001000), nullptr);
    EXPECT_NE(pgxp_test_word(0x1F800010), nullptr);  // the scratchpad store is static
    pgxp_set_enabled(1);
    EXPECT_NE(pgxp_test_word(0x80001000), nullptr);
    EXPECT_EQ(pgxp_enabled(), 1);
    EXPECT_EQ(pgxp_active(), 1);
    EXPECT_EQ(psx_pgxp_interp_live(), 1);
}

TEST(PgxpStore, AliasesOfOneWordShareOneShadow) {
    pgxp_set_enabled(1);
    const uint32_t mask = g_psx_ram_mask;
    const PGXPValue* base = pgxp_test_word(0x00001000);
    struct Case {
        uint32_t address;
        const PGXPValue* expected;
    } cases[] = {
        {0x80001000, base},
        {0xA0001000, base},
        {0x00001002, base},
        {0x00001000 + (mask == 0x1FFFFF ? 0x200000u : 0u), base},  // the first mirror of 2 MB
        {0x00001000 + (mask == 0x1FFFFF ? 0x600000u : 0u), base},  // the last
        {0xA0001003, base},
        {0x9F800010, pgxp_test_word(0x1F800010)},
        {0xBF800013, pgxp_test_word(0x1F800010)},
        {0x40001000, base},  // bit 30 below KSEG2
        {0x7F800010, pgxp_test_word(0x1F800010)},
        {0x60800004, pgxp_test_word(0x00800004)},
        {0x3F8003FC, pgxp_test_word(0x1F8003FC)},
        {0x80800004, pgxp_test_word(0x00800004)},
        {0xA0FFFFFC, pgxp_test_word(0x00FFFFFC)},
        {0x9F0FFFFC, pgxp_test_word(0x1F0FFFFC)},
        {0x1F801000, nullptr},  // I/O ports
        {0x1F800400, nullptr},
        {0x1FC00000, nullptr},  // BIOS
        {0x01000000, nullptr},
        {0x1EFFFFFC, nullptr},
        {0xC0001000, nullptr},  // KSEG2: the bus drops its stores and reads 0
        {0xE0800004, nullptr},
        {0xFF800010, nullptr},
        {0xDF000008, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(pgxp_test_word(c.address), c.expected) << std::hex << c.address;
    // Scratchpad offset 16 is entry 4; the mod areas follow RAM in one store.
    EXPECT_EQ(pgxp_test_word(0x1F800010) - pgxp_test_word(0x1F800000), 4);
    EXPECT_EQ(pgxp_test_word(0x00800004) - pgxp_test_word(0x00000000), 0x200001);
    EXPECT_EQ(pgxp_test_word(0x1F000008) - pgxp_test_word(0x00000000), 0x400002);
    EXPECT_EQ(pgxp_test_word(0x1F100000), nullptr);
    EXPECT_EQ(pgxp_test_word(0x00FFFFFC) - pgxp_test_word(0x00000000), 0x3FFFFF);
    EXPECT_EQ(pgxp_test_word(0x1F0FFFFC) - pgxp_test_word(0x00000000), 0x43FFFF);
    EXPECT_EQ(pgxp_test_word(0x1F8003FC) - pgxp_test_word(0x1F800000), 0xFF);
}

TEST(PgxpStore, InvalidationLeavesFieldsButMakesTheShadowStale) {
    pgxp_set_enabled(1);
    pgxp_test_set_generation(5);
    // The word holds y 20 (0x0014) and x 16 (0x0010), and the shadow holds x 16.5 (0x108000 /
    // 65536) and y 20.0.
    const PGXPValue v = precise(0x00140010, 0x108000, 0x140000, 7);
    ASSERT_EQ(pgxp_test_seed_word(0x80002000, &v), 1);
    pgxp_invalidate_all();
    const PGXPValue* e = pgxp_test_word(0x80002000);
    EXPECT_EQ(pgxp_test_generation(), 6u);
    EXPECT_FALSE(live(e));
    // The old position is still readable, so code using an entry has to check its generation
    // first.
    EXPECT_EQ(e->x16, 0x108000);
    EXPECT_EQ(e->generation, 5u);
}

// Stepping past 0xFFFFFFFF would reach 0, the generation of a zeroed entry, and later steps could
// make old entries look live again. Wiping everything and restarting at 1 avoids both. One seed
// each goes to RAM, the scratchpad and a register so that all three are seen to be cleared.
TEST(PgxpStore, GenerationWrapWipesEveryStoreAndRestartsAtOne) {
    pgxp_set_enabled(1);
    pgxp_test_set_generation(0xFFFFFFFF);
    const PGXPValue v = precise(0x10, 0x100000, 0);
    pgxp_test_seed_word(0x80003000, &v);
    pgxp_test_seed_word(0x1F800020, &v);
    pgxp_test_seed_gpr(4, &v);
    pgxp_invalidate_all();
    EXPECT_EQ(pgxp_test_generation(), 1u);
    for (const PGXPValue* e : {pgxp_test_word(0x80003000), pgxp_test_word(0x1F800020), pgxp_test_gpr(4)}) {
        EXPECT_EQ(e->generation, 0u);
        EXPECT_EQ(e->x16, 0);
        EXPECT_EQ(e->value, 0u);
    }
}

// Begin and end return the nesting depth. The request made at depth 2 stays pending through the
// inner end and is carried out once at depth 0; the extra end must not step the counter again.
TEST(PgxpStore, InvalidationWhileSuppressedWaitsForTheOutermostEnd) {
    pgxp_set_enabled(1);
    const uint32_t g = pgxp_test_generation();
    EXPECT_EQ(pgxp_suppress_begin(), 1);
    EXPECT_EQ(pgxp_active(), 0);
    EXPECT_EQ(pgxp_suppress_begin(), 2);
    pgxp_invalidate_all();
    EXPECT_EQ(pgxp_test_generation(), g);
    EXPECT_EQ(pgxp_suppress_end(), 1);
    EXPECT_EQ(pgxp_test_generation(), g);
    EXPECT_EQ(pgxp_active(), 0);
    EXPECT_EQ(pgxp_suppress_end(), 0);
    EXPECT_EQ(pgxp_test_generation(), g + 1);
    EXPECT_EQ(pgxp_active(), 1);
    EXPECT_EQ(pgxp_suppress_end(), 0);  // unbalanced end is ignored
    EXPECT_EQ(pgxp_test_generation(), g + 1);
}

TEST(PgxpStore, EnablingTwiceDoesNothingAndEachChangeStepsTheGeneration) {
    pgxp_set_enabled(1);
    const uint32_t g = pgxp_test_generation();
    pgxp_set_enabled(1);
    EXPECT_EQ(pgxp_test_generation(), g);
    pgxp_set_enabled(0);
    EXPECT_EQ(pgxp_active(), 0);
    pgxp_set_enabled(1);
    // One step for switching off and one for switching on again.
    EXPECT_EQ(pgxp_test_generation(), g + 2);
}

TEST(PgxpStore, ChangingProjectionTrackingInvalidates) {
    pgxp_set_enabled(1);
    const uint32_t g = pgxp_test_generation();
    pgxp_set_projection_tracking(1);
    // Any non-zero argument is stored as 1, so 5 after 1 is no change and costs no second
    // invalidation.
    pgxp_set_projection_tracking(5);
    EXPECT_EQ(pgxp_test_generation(), g + 1);
    EXPECT_EQ(pgxp_projection_tracking(), 1);
}

TEST(PgxpStore, FailedAllocationLeavesPgxpOffAndTheScopeClosed) {
    pgxp_test_fail_allocation(1);
    pgxp_set_enabled(1);
    EXPECT_EQ(pgxp_enabled(), 0);
    EXPECT_EQ(pgxp_active(), 0);
    EXPECT_EQ(pgxp_test_word(0x80000000), nullptr);
    // The failure is armed again for the scope's own attempt to enable PGXP. The plain enable
    // afterwards succeeds without clearing the hook, so an armed failure is used up by one attempt
    // and a failed enable can be retried.
    pgxp_test_fail_allocation(1);
    EXPECT_EQ(pgxp_projective_scope_begin(), 0);
    EXPECT_EQ(pgxp_cpu_mode(), 0);
    pgxp_set_enabled(1);
    EXPECT_EQ(pgxp_enabled(), 1);
}

// Unlike suppression, the scope does not nest: the refused second begin returns 0 and needs no
// matching end, so one end closes it.
TEST(PgxpStore, ProjectiveScopeForcesCpuModeAndRestores) {
    pgxp_set_cpu_mode(0);
    ASSERT_EQ(pgxp_projective_scope_begin(), 1);
    EXPECT_EQ(pgxp_projective_scope_begin(), 0);  // already open
    EXPECT_EQ(pgxp_enabled(), 1);
    EXPECT_EQ(pgxp_cpu_mode(), 1);
    pgxp_projective_scope_end();
    EXPECT_EQ(pgxp_enabled(), 0);
    EXPECT_EQ(pgxp_active(), 0);
    EXPECT_EQ(pgxp_cpu_mode(), 0);
}

TEST(PgxpStore, ModRequestCarriesCpuAndCullOnlyWithOn) {
    // Starting at 9 shows that both outputs are written as 0 even when no request is on.
    int32_t cpu = 9, cull = 9;
    pgxp_mod_request(0, 1, 1);
    EXPECT_EQ(pgxp_mod_requested(&cpu, &cull), 0);
    EXPECT_EQ(cpu, 0);
    EXPECT_EQ(cull, 0);
    pgxp_mod_request(1, 1, 0);
    // Taking the request also clears it, so the query after it finds nothing.
    EXPECT_EQ(pgxp_mod_request_take(&cpu, &cull), 1);
    EXPECT_EQ(cpu, 1);
    EXPECT_EQ(pgxp_mod_requested(&cpu, &cull), 0);
}

// mod holds the on, cpu and cull arguments of pgxp_mod_request. The table fills cfg and want by
// position, so reordering the fields of either struct can change what a row means while it still
// compiles.
struct ArmCase {
    const char* name;
    const char* env_cpu;  // nullptr: unset
    const char* env_cull;
    PgxpSessionConfig cfg;
    int32_t mod[3];
    PgxpSessionResult want;
};

class PgxpSessionArm : public ::testing::TestWithParam<ArmCase> {
  protected:
    // Removes the variables a case may have set, then resets the env state so that the next test
    // does not see them.
    void TearDown() override {
        unsetenv("PSX_PGXP_CPU_MODE");
        unsetenv("PSX_PGXP_CULLING");
        env_reset_for_test();
    }
};

TEST_P(PgxpSessionArm, DecidesTheSwitches) {
    const ArmCase& c = GetParam();
    // Clears all four variables, not just the two a case sets, so that values from the surrounding
    // environment cannot decide the result. The reset must follow the last setenv and come before
    // arming.
    for (const char* n : {"PSX_GEOMETRY_CORRECTION", "PSX_PERSPECTIVE_TEXTURING", "PSX_PGXP_CPU_MODE",
                          "PSX_PGXP_CULLING"})
        unsetenv(n);
    if (c.env_cpu) setenv("PSX_PGXP_CPU_MODE", c.env_cpu, 1);
    if (c.env_cull) setenv("PSX_PGXP_CULLING", c.env_cull, 1);
    env_reset_for_test();
    pgxp_mod_request(c.mod[0], c.mod[1], c.mod[2]);
    // Starting at -1 exposes a field that arming leaves unwritten.
    PgxpSessionResult r{-1, -1, -1, -1};
    int32_t report[12] = {};
    psx_pgxp_session_arm(&r, &c.cfg, report);
    EXPECT_EQ(r.geometry, c.want.geometry);
    EXPECT_EQ(r.texture, c.want.texture);
    EXPECT_EQ(r.cpu, c.want.cpu);
    EXPECT_EQ(r.culling, c.want.culling);
    EXPECT_EQ(pgxp_cpu_mode(), c.want.cpu);
    EXPECT_EQ(pgxp_culling(), c.want.culling);
    // Unset reports -1. Otherwise the first character decides: "1" gives 1, while "0" and the
    // empty string give 0.
    EXPECT_EQ(report[5], c.env_cpu ? (c.env_cpu[0] && c.env_cpu[0] != '0') : -1);
    EXPECT_EQ(report[7], c.mod[0]);
    int32_t cpu = 0, cull = 0;
    EXPECT_EQ(pgxp_mod_requested(&cpu, &cull), 0);  // taken
    EXPECT_EQ(pgxp_enabled(), (c.want.geometry || c.want.texture) ? 1 : 0);
}

// A mod request with on set also turns on geometry and texture, which is why the second row wants
// texture 1 although its config has 0. There the variable "0" still overrides both the config's
// and the mod's request for CPU mode.
INSTANTIATE_TEST_SUITE_P(
    Table, PgxpSessionArm,
    ::testing::Values(
        ArmCase{"SettingsAlone", nullptr, nullptr, {1, 1, 1, 0.5f, 1, 0, 0, 0, 0, 0}, {0, 0, 0}, {1, 1, 1, 0}},
        ArmCase{"EnvZeroBeatsSettingsAndMod", "0", nullptr, {1, 0, 1, 0.5f, 1, 0, 0, 0, 0, 0}, {1, 1, 0},
                {1, 1, 0, 0}},
        ArmCase{"EmptyEnvCountsAsZero", "", nullptr, {1, 0, 1, 0.5f, 1, 0, 0, 0, 0, 0}, {1, 1, 0}, {1, 1, 0, 0}},
        ArmCase{"ModOnlyWithoutRequestStaysOff", nullptr, nullptr, {1, 1, 1, 0.5f, 1, 0, 0, 0, 1, 0}, {0, 0, 0},
                {0, 0, 0, 0}},
        ArmCase{"ModRequestArmsEverything", nullptr, nullptr, {0, 0, 0, 0.5f, 1, 0, 0, 0, 1, 0}, {1, 1, 1},
                {1, 1, 1, 1}},
        ArmCase{"NetplayNeverCulls", nullptr, "1", {1, 0, 0, 0.5f, 1, 0, 0, 0, 0, 1}, {1, 0, 1}, {1, 1, 0, 0}},
        ArmCase{"CullingNeedsGeometry", nullptr, "1", {0, 1, 0, 0.5f, 1, 0, 0, 0, 0, 0}, {0, 0, 0},
                {0, 1, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Null result and report pointers are accepted. The first arm passes tolerance 2.0 and fallback 0
// with their set flags at 0, so the starting 0.5 and 1 must survive; the second raises the flags
// and both values take effect.
TEST(PgxpStore, SessionArmAppliesToleranceAndFallbackOnlyWhenSet) {
    PgxpSessionConfig cfg{0, 0, 0, 2.0f, 0, 0, 0, 1, 0, 0};
    psx_pgxp_session_arm(nullptr, &cfg, nullptr);
    EXPECT_FLOAT_EQ(pgxp_tolerance(), 0.5f);
    EXPECT_EQ(pgxp_position_fallback(), 1);
    EXPECT_EQ(pgxp_preserve_projection(), 1);
    cfg.tolerance_set = cfg.position_fallback_set = 1;
    psx_pgxp_session_arm(nullptr, &cfg, nullptr);
    EXPECT_FLOAT_EQ(pgxp_tolerance(), 2.0f);
    EXPECT_EQ(pgxp_position_fallback(), 0);
}

// Suppression and the checkpoint are left open on purpose: the reset has to bring both depths to 0
// without matching ends, and set the generation to 1 instead of stepping it.
TEST(PgxpStore, PowerOnReturnsEverythingToStart) {
    pgxp_set_enabled(1);
    pgxp_set_cpu_mode(1);
    pgxp_suppress_begin();
    pgxp_checkpoint_begin();
    pgxp_power_on_reset();
    EXPECT_EQ(pgxp_enabled(), 0);
    EXPECT_EQ(pgxp_cpu_mode(), 0);
    EXPECT_EQ(pgxp_test_suppress_depth(), 0);
    EXPECT_EQ(pgxp_checkpoint_depth(), 0);
    EXPECT_EQ(pgxp_test_generation(), 1u);
    EXPECT_EQ(psx_pgxp_interp_live(), 0);
}

}  // namespace
