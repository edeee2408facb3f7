// GTE precision tracking: the geometry-correction cache and its checkpoints,
// speculation and the replay sandbox, frame-generation sources, the
// post-effect projection record and the tables' memory.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "runtime/diag/hooks.h"
#include "runtime/core/cpu/gte.h"
#include "runtime/core/cpu/gte_enhance.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/patches/pgxp.h"

namespace {

// RTPS projects V0 alone, while RTPT projects V0, V1 and V2 in one command. Both words have bit 19
// (sf) set; the variants written out further down clear it or add lm.
constexpr uint32_t k_rtps = 0x0180001;
constexpr uint32_t k_rtpt = 0x0280030;

// Packs x into the low half and y into the high half, as the GTE's XY registers hold them. The
// casts through uint16_t stop a negative x from spreading its sign bits over y: xy(-1024, 120) is
// 0x0078FC00.
uint32_t xy(int x, int y) { return (uint32_t)(uint16_t)x | ((uint32_t)(uint16_t)y << 16); }

// A CPU with a simple camera: rotation is the identity (0x1000 is 1.0 in 4.12), translation is
// zero, the screen centre is (160, 120) in 16.16 and H is 1000. A vertex at depth 1000 therefore
// lands at (x + 160, y + 120), which is where the screen numbers in these tests come from. The
// tracking state lies outside the CPUState, so both constructor and destructor reset it.
struct Machine {
    CPUState cpu;
    Machine() {
        psx_cycles_reset_for_boot();
        gte_power_on_reset();
        std::memset(&cpu, 0, sizeof cpu);
        gte_write_ctrl(&cpu, 0, 0x1000);
        gte_write_ctrl(&cpu, 2, 0x1000);
        gte_write_ctrl(&cpu, 4, 0x1000);
        gte_write_ctrl(&cpu, 24, 160u << 16);
        gte_write_ctrl(&cpu, 25, 120u << 16);
        gte_write_ctrl(&cpu, 26, 1000);
    }
    ~Machine() { gte_power_on_reset(); }
    // One RTPS of (x, y, z) with OFX moved by a sub-pixel amount; answers SXY2.
    uint32_t project(int x, int y, int z, int32_t ofx_frac = 0, uint32_t r31 = 0) {
        // OFX is 16.16, so ofx_frac 0x4000 moves the result a quarter pixel. The unsigned addition
        // also takes negative amounts: -(2 << 16) turns 160 into 158.
        gte_write_ctrl(&cpu, 24, (160u << 16) + (uint32_t)ofx_frac);
        gte_write_data(&cpu, 0, xy(x, y));
        gte_write_data(&cpu, 1, (uint32_t)z);
        // The return address in r31 is what the source table takes its call site from, so tests
        // can tell callers apart by it.
        cpu.gpr[31] = r31;
        gte_execute(&cpu, k_rtps);
        return gte_read_data(&cpu, 14);
    }
};

// The result of one cache lookup; x and y are 16.16 and mean something only when found is set.
struct Lookup {
    bool found;
    int32_t x, y;
};
// Uses the counting lookup, so each call on a point inside the grid shows up in the statistics.
// Tests that must leave the counters alone call the probe instead.
Lookup look(uint32_t sxy) {
    Lookup l{false, 0, 0};
    l.found = gte_geometry_correction_lookup(sxy, &l.x, &l.y);
    return l;
}

// The FIFO shadows a projection leaves with PGXP on: with the geometry cache
// off the step makes only the push, with it on the whole precise step.
struct PushRun {
    PGXPValue fifo[4];
    // The generation current at the end of the run is kept beside the shadows, because a shadow is
    // live only if its own generation equals it.
    uint32_t gen, sxy2;
};
PushRun push_run(bool cache, uint32_t command, int x, int y, int z) {
    Machine m;
    pgxp_power_on_reset();
    gte_geometry_correction_set(cache ? 1 : 0);  // which may switch PGXP: on after it
    pgxp_set_enabled(1);
    // Three different vertices are loaded so that RTPT fills the FIFO with distinct values. RTPS
    // reads only the first pair, and the other two have no effect on it.
    gte_write_data(&m.cpu, 0, xy(x, y));
    gte_write_data(&m.cpu, 1, (uint32_t)z);
    gte_write_data(&m.cpu, 2, xy(-x / 2, y / 3));
    gte_write_data(&m.cpu, 3, (uint32_t)(z + 7));
    gte_write_data(&m.cpu, 4, xy(x / 5, -y));
    gte_write_data(&m.cpu, 5, (uint32_t)(z * 2));
    gte_execute(&m.cpu, command);
    PushRun r{};
    // Registers 12 to 15 are the screen FIFO, so fifo[2] is the shadow of SXY2. The values are
    // copied because the next run resets PGXP.
    for (uint32_t i = 0; i < 4; ++i) r.fifo[i] = *pgxp_test_gte(12 + i);
    r.gen = pgxp_test_generation();
    r.sxy2 = gte_read_data(&m.cpu, 14);
    return r;
}

// Runs each command on each vertex twice, with the cache off and then on, and compares everything
// the push left behind. A difference means that the short path and the full precise step have
// drifted apart.
TEST(GtePrecision, PushedVertexIsTheSameWithTheCacheOffAndOn) {
    const uint32_t commands[] = {k_rtps, 0x0100001 /* sf 0 */, 0x0180401 /* lm */, k_rtpt};
    struct Vertex {
        int x, y, z;
    };
    // Near, far, past the precise limit, at depth 0 and at the int16 edges.
    const Vertex vertices[] = {{100, -50, 1000}, {-3000, 2000, 200}, {30000, -30000, 5}, {7, 3, 0}, {-32768, 32767, 1}};
    for (uint32_t command : commands)
        for (const Vertex& v : vertices) {
            const PushRun off = push_run(false, command, v.x, v.y, v.z);
            const PushRun on = push_run(true, command, v.x, v.y, v.z);
            EXPECT_EQ(off.sxy2, on.sxy2);
            for (int i = 0; i < 4; ++i) {
                const PGXPValue &a = off.fifo[i], &b = on.fifo[i];
                const auto at = [&] {
                    return "command " + std::to_string(command) + " vertex " + std::to_string(v.x) + "," +
                           std::to_string(v.y) + "," + std::to_string(v.z) + " slot " + std::to_string(i);
                };
                // Compares whether each shadow is live, not the raw numbers, since the two runs
                // need not end in the same generation.
                EXPECT_EQ(a.generation == off.gen, b.generation == on.gen) << at();
                EXPECT_EQ(a.x16, b.x16) << at();
                EXPECT_EQ(a.y16, b.y16) << at();
                EXPECT_EQ(a.z, b.z) << at();
                EXPECT_EQ(a.flags, b.flags) << at();
                EXPECT_EQ(a.value, b.value) << at();
                // A byte comparison, so the two projections must match in representation and not
                // just in value.
                EXPECT_EQ(std::memcmp(a.projection, b.projection, sizeof a.projection), 0) << at();
            }
            // Without this check two runs that both pushed nothing would agree and the test would
            // pass.
            EXPECT_EQ(off.fifo[2].generation, off.gen) << "the push made SXY2 live";
        }
    // push_run leaves PGXP switched on when it returns, so the cache is turned off and PGXP reset
    // before other tests run.
    gte_geometry_correction_set(0);
    pgxp_power_on_reset();
}

TEST(GtePrecision, CacheMapsTheScreenPointToThePreciseProjection) {
    Machine m;
    ASSERT_EQ(gte_geometry_correction_enabled(), 0);
    gte_geometry_correction_set(1);
    ASSERT_EQ(gte_geometry_correction_enabled(), 1);
    // With OFX at 160.25 the precise x is 260.25, or 0x01044000, while the register holds only the
    // whole pixel 260. The fraction is what shows that the answer comes from the cache and not
    // from SXY2.
    const uint32_t sxy = m.project(100, 50, 1000, 0x4000);
    ASSERT_EQ(sxy, xy(260, 170));
    const Lookup l = look(sxy);
    ASSERT_TRUE(l.found);
    EXPECT_EQ(l.x, 0x01044000);
    EXPECT_EQ(l.y, 0x00AA0000);
    int32_t px = 0;
    // The probe gives the same answer as the lookup and accepts a null pointer for a coordinate
    // the caller does not want.
    EXPECT_TRUE(gte_geometry_correction_lookup_probe(sxy, &px, nullptr));
    EXPECT_EQ(px, 0x01044000);
    uint32_t lookups, hits, unrec, ambig;
    gte_geometry_correction_stats(&lookups, &hits, &unrec, &ambig);
    EXPECT_EQ(lookups, 1u);  // the probe does not count
    EXPECT_EQ(hits, 1u);
    EXPECT_EQ(gte_geometry_correction_hits(), 1u);
    // No projection has landed on (0, 0), so the lookup is counted but filed as unrecorded, not as
    // a hit.
    EXPECT_FALSE(look(xy(0, 0)).found);
    gte_geometry_correction_stats(nullptr, nullptr, &unrec, nullptr);
    EXPECT_EQ(unrec, 1u);
    // Outside the grid: no answer and nothing counted.
    EXPECT_FALSE(look(xy(1024, 0)).found);
    gte_geometry_correction_stats(&lookups, nullptr, nullptr, nullptr);
    // Two lookups are the hit and the unrecorded point; the one at x 1024 lies outside the grid
    // and adds nothing.
    EXPECT_EQ(lookups, 2u);
}

// A cell can hold one precise position for its pixel. When a second, different one arrives the
// cell cannot say which is meant, so it refuses to answer for the rest of the generation.
TEST(GtePrecision, TwoPrecisePositionsOnOnePixelAreAmbiguousUntilTheNextGeneration) {
    Machine m;
    gte_geometry_correction_set(1);
    const uint32_t a = m.project(100, 50, 1000, 0x1000);
    // The same position again keeps the cell usable.
    ASSERT_EQ(m.project(100, 50, 1000, 0x1000), a);
    EXPECT_TRUE(look(a).found);
    // 260.5 after 260.0625: both truncate to pixel 260, so the packed point is equal while the
    // precise positions differ.
    ASSERT_EQ(m.project(100, 50, 1000, 0x8000), a);
    EXPECT_FALSE(look(a).found);
    uint32_t ambig = 0;
    gte_geometry_correction_stats(nullptr, nullptr, nullptr, &ambig);
    EXPECT_EQ(ambig, 1u);
    // Invalidation advances the generation, and cells stamped with an older one no longer match.
    // That clears the ambiguous mark too, so the next projection can fill the cell afresh.
    gte_precision_timeline_invalidate();
    EXPECT_FALSE(look(a).found);  // now unrecorded
    m.project(100, 50, 1000, 0x8000);
    const Lookup l = look(a);
    ASSERT_TRUE(l.found);
    EXPECT_EQ(l.x, 0x01048000);
}

// Screen coordinates are clamped to -1024..1023, so many different vertices share an edge value
// and no single precise position belongs to it. For example x 2000 would land at 2160 and is
// stored as 1023.
TEST(GtePrecision, SaturatedEdgePointsAreNeverCached) {
    Machine m;
    gte_geometry_correction_set(1);
    struct Case {
        int x, y;
        uint32_t sxy;
    };
    const Case cases[] = {{2000, 0, xy(1023, 120)}, {0, -3000, xy(160, -1024)}, {-2000, 0, xy(-1024, 120)}};
    for (const Case& c : cases) {
        ASSERT_EQ(m.project(c.x, c.y, 1000), c.sxy);
        EXPECT_FALSE(gte_geometry_correction_lookup_probe(c.sxy, nullptr, nullptr)) << c.x << "," << c.y;
    }
    // One pixel inside the edge is cached.
    const uint32_t in = m.project(862, 0, 1000);
    ASSERT_EQ(in, xy(1022, 120));
    EXPECT_TRUE(gte_geometry_correction_lookup_probe(in, nullptr, nullptr));
}

TEST(GtePrecision, GenerationWrapZeroesTheCacheAndRestartsAtOne) {
    Machine m;
    gte_geometry_correction_set(1);
    ASSERT_EQ(gte_precision_generation(), 2u);  // switching on invalidates once
    // Set by hand so that the cell is stamped with 1, the very number the counter restarts at
    // after its wrap.
    gte_precision_set_generation_for_test(1);
    const uint32_t a = m.project(100, 50, 1000);
    ASSERT_TRUE(look(a).found);
    // Jumps to the last value before the wrap without touching the cells. The cell no longer
    // matches, but it is still there with its old stamp.
    gte_precision_set_generation_for_test(0xFFFFFFFFu);
    EXPECT_FALSE(look(a).found);
    gte_precision_timeline_invalidate();
    EXPECT_EQ(gte_precision_generation(), 1u);
    // The cell written under generation 1 must not come back.
    EXPECT_FALSE(look(a).found);
}

// While a checkpoint is open, cell writes are journalled, so rolling back undoes both kinds of
// change: a cell that became ambiguous and a cell that was new. The generation stays as it was, so
// cells from before the checkpoint remain valid.
TEST(GtePrecision, CleanRollbackRestoresCellsAndGeneration) {
    Machine m;
    gte_geometry_correction_set(1);
    const uint32_t a = m.project(100, 50, 1000, 0x1000);
    const uint32_t g0 = gte_precision_generation();
    gte_precision_checkpoint_begin();
    gte_precision_checkpoint_begin();  // nested: only the outermost journals
    m.project(100, 50, 1000, 0x2000);  // makes a ambiguous
    // The vertex on the axis lands on (160, 120), a cell that was empty before the checkpoint and
    // must be empty again after it.
    const uint32_t b = m.project(0, 0, 1000);
    EXPECT_FALSE(look(a).found);
    EXPECT_TRUE(look(b).found);
    gte_precision_checkpoint_rollback();
    EXPECT_FALSE(look(a).found);  // inner rollback restores nothing
    // The outermost rollback is the one that restores: a gets back its 260.0625 and b disappears.
    gte_precision_checkpoint_rollback();
    EXPECT_EQ(gte_precision_generation(), g0);
    const Lookup l = look(a);
    ASSERT_TRUE(l.found);
    EXPECT_EQ(l.x, 0x01041000);
    EXPECT_FALSE(look(b).found);
    // A rollback with no checkpoint open changes nothing.
    gte_precision_checkpoint_rollback();
    EXPECT_TRUE(look(a).found);
}

// If the journal misses even one cell it cannot restore the old state exactly. The rollback then
// drops the whole cache by advancing the generation, which loses good cells but cannot leave a
// wrong one.
TEST(GtePrecision, LossyJournalEndsInAFullInvalidation) {
    Machine m;
    gte_geometry_correction_set(1);
    const uint32_t a = m.project(100, 50, 1000);
    const uint32_t g0 = gte_precision_generation();
    gte_precision_checkpoint_begin();
    gte_precision_refuse_alloc_for_test(1);  // the journal cannot grow
    m.project(0, 0, 1000);
    gte_precision_refuse_alloc_for_test(0);
    gte_precision_checkpoint_rollback();
    EXPECT_EQ(gte_precision_generation(), g0 + 1);
    // This cell was not touched inside the checkpoint, yet it goes too, because the invalidation
    // covers the whole cache.
    EXPECT_FALSE(look(a).found);
    // The next checkpoint is clean again.
    const uint32_t b = m.project(0, 0, 1000);
    // An empty, complete journal: the loss recorded earlier must not carry over, so this rollback
    // leaves the generation and b alone.
    gte_precision_checkpoint_begin();
    gte_precision_checkpoint_rollback();
    EXPECT_EQ(gte_precision_generation(), g0 + 1);
    EXPECT_TRUE(look(b).found);
}

// Speculative sections nest. Inside one, lookups find nothing, projections still compute but are
// not recorded, and an invalidation is remembered and carried out when the outermost section ends.
TEST(GtePrecision, SpeculationDefersInvalidationAndHidesTheCache) {
    Machine m;
    gte_geometry_correction_set(1);
    const uint32_t a = m.project(100, 50, 1000);
    const uint32_t g0 = gte_precision_generation();
    gte_precision_speculative_begin();
    gte_precision_speculative_begin();
    EXPECT_FALSE(look(a).found);
    gte_precision_timeline_invalidate();
    EXPECT_EQ(gte_precision_generation(), g0);
    const uint32_t b = m.project(0, 0, 1000);  // not written while speculative
    int32_t x, y;
    uint16_t z;
    EXPECT_EQ(gte_precision_load_word(0x100, b, &x, &y, &z), 0);
    // Leaves the inner section only; the depth is still 1, so the remembered invalidation has to
    // wait.
    gte_precision_speculative_end();
    EXPECT_EQ(gte_precision_generation(), g0);
    gte_precision_speculative_end();
    // One step for the one request made inside the section.
    EXPECT_EQ(gte_precision_generation(), g0 + 1);
    EXPECT_FALSE(look(b).found);
    gte_precision_speculative_end();  // at depth 0: nothing
    EXPECT_EQ(gte_precision_generation(), g0 + 1);
}

// In the sandbox a projection must give the same registers as outside it while the cache, the
// source table and the post-effect record stay as they were. All three features are switched on
// first so that there is something that could be recorded.
TEST(GtePrecision, ReplaySandboxComputesTheSameButRecordsNothing) {
    Machine m;
    // Built before the features are enabled, because its constructor resets the shared state and
    // would switch them off again.
    Machine plain;
    gte_geometry_correction_set(1);
    gte_fg_source_set(1);
    gte_postfx_projection_enable(1);
    ASSERT_TRUE(gte_replay_side_effects_begin());
    // The sandbox does not nest: a second begin is refused, and a single end closes it.
    EXPECT_FALSE(gte_replay_side_effects_begin());
    EXPECT_EQ(gte_replay_sandbox_active(), 1);
    const uint32_t a = m.project(100, 50, 1000);
    EXPECT_FALSE(gte_geometry_correction_lookup_probe(a, nullptr, nullptr));
    GteFgSource src[2];
    EXPECT_EQ(gte_fg_source_lookup(a, src), 0);
    int32_t out[3];
    EXPECT_FALSE(gte_postfx_projection_read(out));
    gte_replay_side_effects_end();
    EXPECT_EQ(gte_replay_sandbox_active(), 0);
    EXPECT_EQ(a, xy(260, 170));
    plain.project(100, 50, 1000);
    // Compares all 64 registers of both machines, so a side effect on flags, depths or
    // intermediate values would also show.
    for (uint8_t i = 0; i < 32; ++i) {
        EXPECT_EQ(gte_read_data(&m.cpu, i), gte_read_data(&plain.cpu, i)) << "data " << (int)i;
        EXPECT_EQ(gte_read_ctrl(&m.cpu, i), gte_read_ctrl(&plain.cpu, i)) << "ctrl " << (int)i;
    }
    // The same projection after the sandbox has closed is recorded again, so the misses above were
    // due to the sandbox.
    m.project(100, 50, 1000);
    EXPECT_TRUE(gte_geometry_correction_lookup_probe(a, nullptr, nullptr));
}

// Memory for the large tables is taken at the first enable, so a plain run pays nothing for them.
// The expected counts are six tables for the sources and one for the cache.
TEST(GtePrecision, LargeTablesExistOnlyAfterTheirFirstEnable) {
    Machine m;
    for (int i = 0; i < 50; ++i) {
        m.project(i, -i, 500 + i);
        gte_execute(&m.cpu, k_rtpt);
        gte_execute(&m.cpu, 0x1400006);
    }
    EXPECT_EQ(gte_precision_tables_allocated(), 0);
    gte_geometry_correction_set(0);  // switching off allocates nothing
    EXPECT_EQ(gte_precision_tables_allocated(), 0);
    gte_fg_source_set(1);
    EXPECT_EQ(gte_precision_tables_allocated(), 6);
    gte_geometry_correction_set(1);
    EXPECT_EQ(gte_precision_tables_allocated(), 7);
    gte_fg_source_set(0);
    gte_geometry_correction_set(0);  // disabling keeps the cache
    // Switching the sources off gives their six tables back, 7 - 6 = 1; the cache's table stays
    // allocated.
    EXPECT_EQ(gte_precision_tables_allocated(), 1);
}

TEST(GtePrecision, AllocationFailureSwitchesTheFeatureOffAndEmulationGoesOn) {
    Machine m;
    // Refuses allocations until it is called with 0. Both enables must then leave their feature
    // off, and projection must go on without the tables.
    gte_precision_refuse_alloc_for_test(1);
    gte_geometry_correction_set(1);
    EXPECT_EQ(gte_geometry_correction_enabled(), 0);
    gte_fg_source_set(1);
    EXPECT_EQ(gte_fg_source_enabled(), 0);
    EXPECT_EQ(gte_precision_tables_allocated(), 0);
    EXPECT_EQ(m.project(100, 50, 1000), xy(260, 170));
    gte_precision_refuse_alloc_for_test(0);
}

// Holds the global frame counter at 10 for one test and puts it to 0 afterwards, since the age of
// a source is measured against it.
struct FgFrame {
    FgFrame() { g_frame_count = 10; }
    ~FgFrame() { g_frame_count = 0; }
};

TEST(GtePrecision, SourceIsFoundForFourFramesAfterItsNote) {
    Machine m;
    FgFrame frame;
    gte_fg_source_set(1);
    // The recorded call site is r31 without its top bit, so 0x80012348 gives 0x00012348.
    const uint32_t a = m.project(100, 50, 1000, 0, 0x80012348);
    GteFgSource src[2];
    ASSERT_EQ(gte_fg_source_lookup(a, src), 1);
    EXPECT_EQ(src[0].call_site, 0x00012348u);
    EXPECT_EQ(src[0].x, 100);
    EXPECT_EQ(src[0].y, 50);
    EXPECT_EQ(src[0].z, 1000);
    EXPECT_EQ(src[0].h, 1000);
    EXPECT_NE(src[0].hash, 0u);
    // Noted in frame 10, the source answers at ages 1 to 4 and is gone at age 5, in frame 15.
    for (uint64_t f = 11; f <= 14; ++f) {
        g_frame_count = f;
        EXPECT_EQ(gte_fg_source_lookup(a, src), 1) << "frame " << f;
    }
    g_frame_count = 15;
    EXPECT_EQ(gte_fg_source_lookup(a, src), 0);
    // x 2000 is outside the screen range, so there is no cell to look in.
    EXPECT_EQ(gte_fg_source_lookup(xy(2000, 0), src), 0);
}

TEST(GtePrecision, SourcesOfOnePixelKeepTheSmallerHashThenASecondThenConflict) {
    FgFrame frame;
    // Two notes of one vertex from two call sites: whichever order, the
    // smaller hash stays.
    uint32_t kept[2];
    for (int order = 0; order < 2; ++order) {
        // A new Machine for each order, so that the second round starts with an empty table.
        Machine m;
        gte_fg_source_set(1);
        const uint32_t sites[2] = {0x80010000u, 0x80020000u};
        m.project(100, 50, 1000, 0, sites[order]);
        const uint32_t a = m.project(100, 50, 1000, 0, sites[1 - order]);
        GteFgSource src[2];
        ASSERT_EQ(gte_fg_source_lookup(a, src), 1);
        kept[order] = src[0].hash;
    }
    EXPECT_EQ(kept[0], kept[1]);

    Machine m;
    gte_fg_source_set(1);
    const uint32_t a = m.project(100, 50, 1000);
    // Within 2 units it is the same vertex; 3 units away it is another one
    // (the offset moves it back onto the same pixel).
    ASSERT_EQ(m.project(102, 50, 1000, -(2 << 16)), a);
    GteFgSource src[2];
    ASSERT_EQ(gte_fg_source_lookup(a, src), 1);
    // 97 + 163 is also 260. Whichever of 100 and 102 the cell kept, 97 is at least 3 units away
    // and takes the second place.
    ASSERT_EQ(m.project(97, 50, 1000, 3 << 16), a);
    ASSERT_EQ(gte_fg_source_lookup(a, src), 2);
    EXPECT_EQ(src[1].x, 97);
    // The two sources come back in the order they were noted.
    EXPECT_GT(src[1].seq, src[0].seq);
    ASSERT_EQ(m.project(94, 50, 1000, 6 << 16), a);  // a third: conflict
    EXPECT_EQ(gte_fg_source_lookup(a, src), 0);
    // The next frame starts the cell over.
    g_frame_count = 11;
    m.project(94, 50, 1000, 6 << 16);
    ASSERT_EQ(gte_fg_source_lookup(a, src), 1);
    EXPECT_EQ(src[0].x, 94);
}

// The record holds H, OFX and OFY of a published projection, in that order. A projection publishes
// only while the feature is on, and a null output pointer is refused.
TEST(GtePrecision, PostEffectRecordFollowsPublishingOnly) {
    Machine m;
    int32_t out[3] = {0, 0, 0};
    EXPECT_FALSE(gte_postfx_projection_read(out));
    m.project(1, 2, 1000);
    EXPECT_FALSE(gte_postfx_projection_read(out));
    gte_postfx_projection_enable(1);
    EXPECT_FALSE(gte_postfx_projection_read(nullptr));
    m.project(1, 2, 1000, 0x123);
    ASSERT_TRUE(gte_postfx_projection_read(out));
    EXPECT_EQ(out[0], 1000);
    // OFX is handed out as raw 16.16, so the sub-pixel part 0x123 survives.
    EXPECT_EQ(out[1], (160 << 16) + 0x123);
    EXPECT_EQ(out[2], 120 << 16);
    gte_postfx_projection_enable(0);
    EXPECT_FALSE(gte_postfx_projection_read(out));
    // On again: the old publication belongs to an older state and is refused
    // until the next projection publishes anew.
    gte_postfx_projection_enable(1);
    EXPECT_FALSE(gte_postfx_projection_read(out));
    m.project(1, 2, 1000);
    EXPECT_TRUE(gte_postfx_projection_read(out));
    EXPECT_EQ(out[1], 160 << 16);
}

// One thread publishes while another reads. The three published values depend on each other, so a
// read that mixes two publications breaks the relation and is counted as torn.
TEST(GtePrecision, PostEffectReaderOnAnotherThreadNeverSeesATornRecord) {
    Machine m;
    gte_postfx_projection_enable(1);
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> reads{0}, torn{0};
    std::thread reader([&] {
        int32_t out[3];
        while (!stop.load()) {
            // Nothing is published at first, so a refused read is normal and is tried again.
            if (!gte_postfx_projection_read(out)) continue;
            reads.fetch_add(1);
            // The writer keeps OFY = -OFX and H = OFX & 0xFFFF.
            if (out[2] != -out[1] || out[0] != (out[1] & 0xFFFF)) torn.fetch_add(1);
        }
    });
    // Runs for at least 400000 publications and until the reader has managed 1000 reads, so a slow
    // start of the thread does not leave the test empty. The limit inside the loop ends it if the
    // reader never gets there.
    for (int32_t i = 1; i < 400000 || reads.load() < 1000; ++i) {
        Kelvane::GTE::postfx_publish((uint32_t)(i & 0xFFFF), i, -i);
        if (i > 50000000) break;
    }
    // The flag must be set before join, or the reader would loop forever. Do not put an ASSERT
    // between starting and joining the thread: its early return would destroy a joinable
    // std::thread, which terminates the program.
    stop.store(true);
    reader.join();
    // Without a successful read the torn count would be zero for no reason.
    EXPECT_GT(reads.load(), 0u);
    EXPECT_EQ(torn.load(), 0u);
}

// These entry points can be called at any time but record nothing. The dumps return 0, write an
// empty string when the buffer has room, leave a buffer of size 0 alone and accept a null pointer.
TEST(GtePrecision, StoreAndDebugPlaceholdersAreQuiet) {
    Machine m;
    gte_precision_store_word(0x80000100, 14);
    gte_precision_store_word(0x80000100, 3);
    gte_precision_invalidate_word();
    EXPECT_EQ(gte_rtp_ring_total(), 0u);
    EXPECT_EQ(gte_latch_total(), 0u);
    EXPECT_EQ(gte_intpl_ring_total(), 0u);
    // Filled with x so that a written terminator, or a write that should not happen, is visible.
    char buf[8] = "xxxxxxx";
    EXPECT_EQ(gte_rtp_ring_dump_json(buf, sizeof buf, 1, 2), 0);
    EXPECT_STREQ(buf, "");
    buf[0] = 'x';
    EXPECT_EQ(gte_fstat_dump_json(buf, 0), 0);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(gte_latch_dump_json(nullptr, 8), 0);
    EXPECT_EQ(gte_intpl_ring_dump_json(buf, 8), 0);
}

}  // namespace
