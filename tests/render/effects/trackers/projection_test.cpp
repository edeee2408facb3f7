// Projection histories through the real GTE: RTPS and RTPT recorded during a
// guest frame, paired with the previous frame and replayed inside a render
// pass with a blended matrix, the guest's registers untouched.
#include "render/effects/trackers/projection.h"

#include <gtest/gtest.h>

#include <cstring>

#include "frontend/frontend_services.h"
#include "render/gl/gl_state.h"
#include "runtime/core/cpu/gte.h"
#include "runtime/include/cpu_state.h"

namespace {

// Drives a Machine through recorded guest frames and then through a replay, comparing the screen
// coordinates with those of an unrecorded projection. Capture and replay both work by setting the
// global g_psx_projection_command, which sees the projections while it is set. A capture needs
// g_pass_active to be 0 and a replay needs it to be 1, so the tests switch that flag by hand
// between the two. Ending a capture pairs it with the one before, which is why most tests record
// two frames first.
constexpr uint32_t k_rtps = 0x0180001, k_rtpt = 0x0280030;

// Guest registers prepared for a projection. The offsets are 16.16 fixed point, a screen centre of
// 160 by 120. The vertex at x 100, z 400 with translation z 1000 lands at depth 1400, so a
// translation x of 50 gives 150 x 1000 / 1400 + 160, about 267.
struct Machine {
    CPUState cpu;
    Machine() {
        std::memset(&cpu, 0, sizeof cpu);
        gte_power_on_reset();
        gte_write_ctrl(&cpu, 26, 1000);        // H
        gte_write_ctrl(&cpu, 24, 0x00A00000);  // OFX
        gte_write_ctrl(&cpu, 25, 0x00780000);  // OFY
        cpu.gpr[31] = 0x80012348;
        vertices(100, 50, 400);
        matrix(0, 0, 1000);
    }
    void vertices(int16_t x, int16_t y, int16_t z) {
        for (uint8_t v = 0; v < 3; ++v) {
            // x goes in the low half and y in the high half. The cast to uint16_t stops a negative
            // x from extending its sign into y. The three vertices lie 10 apart in x, so RTPT has
            // distinct points to work on.
            gte_write_data(&cpu, uint8_t(2 * v), uint32_t(uint16_t(x + 10 * v)) | (uint32_t(uint16_t(y)) << 16));
            gte_write_data(&cpu, uint8_t(2 * v + 1), uint32_t(uint16_t(z)));
        }
    }
    // Identity rotation with translation (tx, ty, tz).
    void matrix(int32_t tx, int32_t ty, int32_t tz) {
        // Rotation entries are packed two to a register with 0x1000 as 1.0, which puts the
        // diagonal in the low halves of registers 0, 2 and 4. Registers 5 to 7 hold the
        // translation.
        const uint32_t ctrl[8] = {0x1000, 0, 0x1000, 0, 0x1000, uint32_t(tx), uint32_t(ty), uint32_t(tz)};
        for (uint8_t i = 0; i < 8; ++i) gte_write_ctrl(&cpu, i, ctrl[i]);
    }
    uint32_t project(uint32_t command = k_rtps) {
        gte_execute(&cpu, command);
        // The newest screen coordinate: the single vertex after RTPS, the third one after RTPT.
        return gte_read_data(&cpu, 14);  // SXY2
    }
    void ctrl(uint32_t out[8]) {
        for (uint8_t i = 0; i < 8; ++i) out[i] = gte_read_ctrl(&cpu, i);
    }
};

// What a plain projection with translation x gives.
uint32_t plain(int32_t tx, uint32_t command = k_rtps) {
    Machine m;
    m.matrix(tx, 0, 1000);
    return m.project(command);
}

class Projections : public ::testing::Test {
protected:
    void TearDown() override {
        // The flag is global and some tests finish inside a pass, so it has to be cleared or the
        // next test's captures would record nothing.
        g_pass_active = 0;
        psx_projection_destroy(h);
    }
    // One guest frame recording one projection per translation in `txs`.
    void frame(std::initializer_list<int32_t> txs, uint32_t frames = 1, double max_move = 1000.0,
               uint32_t command = k_rtps) {
        psx_projection_capture_begin(h);
        for (int32_t tx : txs) {
            m.matrix(tx, 0, 1000);
            m.project(command);
        }
        psx_projection_capture_end(h, frames, max_move);
    }
    PSXProjectionStats stats() {
        PSXProjectionStats s;
        psx_projection_stats(h, &s);
        return s;
    }
    ProjectionHistory* h = psx_projection_create(64);
    Machine m;
};

TEST_F(Projections, ReplayBlendsTheMatrixForOneCommandOnly) {
    frame({0});
    frame({100});
    EXPECT_EQ(stats().captured, 1u);
    EXPECT_EQ(stats().paired, 1u);
    EXPECT_EQ(stats().moving, 1u);
    EXPECT_EQ(g_psx_projection_command, nullptr) << "no hook between frames";

    g_pass_active = 1;
    // The fraction counts in 65536ths, so 32768 is one half and the translation from 0 to 100
    // replays as 50.
    psx_projection_replay_begin(h, 32768);
    EXPECT_EQ(g_psx_projection_command, psx_projection_command);
    EXPECT_EQ(m.project(), plain(50));
    // Guards the line before it: if both translations landed on the same pixel, a replay that did
    // nothing would pass. It comes after the replaced projection, as plain(100) matches the
    // recorded matrix itself.
    EXPECT_NE(plain(50), plain(100));
    uint32_t after[8];
    m.ctrl(after);
    EXPECT_EQ(int32_t(after[5]), 100) << "the guest's translation is back";
    EXPECT_EQ(stats().replayed, 1u);
    EXPECT_EQ(m.project(), plain(100)) << "each recorded projection is replaced once";
    psx_projection_replay_end(h);
    EXPECT_EQ(g_psx_projection_command, nullptr);
}

TEST_F(Projections, AReplacedRtptLeavesTheControlRegistersAsTheGuestSetThem) {
    frame({0}, 1, 1000.0, k_rtpt);
    frame({200}, 1, 1000.0, k_rtpt);
    m.matrix(200, 0, 1000);
    uint32_t before[8], after[8];
    m.ctrl(before);
    g_pass_active = 1;
    psx_projection_replay_begin(h, 16384);
    // A quarter of the way from 0 to 200 is 50.
    EXPECT_EQ(m.project(k_rtpt), plain(50, k_rtpt));
    m.ctrl(after);
    EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
    EXPECT_EQ(stats().replayed, 1u);
}

TEST_F(Projections, NothingIsCapturedInsideAPassNorReplayedOutsideOne) {
    g_pass_active = 1;
    psx_projection_capture_begin(h);
    // Beginning a capture inside a pass leaves the hook unset, so the projection that follows goes
    // unseen.
    EXPECT_EQ(g_psx_projection_command, nullptr);
    m.project();
    g_pass_active = 0;
    EXPECT_EQ(stats().captured, 0u);

    frame({0});
    frame({100});
    psx_projection_replay_begin(h, 32768);
    EXPECT_EQ(g_psx_projection_command, nullptr);
    EXPECT_EQ(m.project(), plain(100));
}

TEST_F(Projections, AReplayWhosePassEndedIsSwitchedOffByTheNextProjection) {
    frame({0});
    frame({100});
    g_pass_active = 1;
    psx_projection_replay_begin(h, 32768);
    // The pass ends without replay_end. The hook is still set and must notice this itself at the
    // next command, let it run unchanged and remove itself.
    g_pass_active = 0;
    EXPECT_EQ(m.project(), plain(100));
    EXPECT_EQ(g_psx_projection_command, nullptr);
    EXPECT_EQ(stats().replayed, 0u);
}

TEST_F(Projections, AProjectionWhoseMatrixDiffersIsNotReplaced) {
    frame({0});
    frame({100});
    g_pass_active = 1;
    psx_projection_replay_begin(h, 32768);
    // One unit of translation y is enough to differ from the recorded matrix; a replacement asks
    // for an exact match.
    m.matrix(100, 1, 1000);
    const uint32_t got = m.project();
    // The replay is closed before the reference is computed, so the hook has no part in the
    // expected value.
    g_pass_active = 0;
    psx_projection_replay_end(h);
    Machine ref;
    ref.matrix(100, 1, 1000);
    EXPECT_EQ(got, ref.project());
    EXPECT_EQ(stats().replayed, 0u);
}

TEST_F(Projections, TwoIdenticalProjectionsPairNearestFirst) {
    frame({0, 1000});
    // Pairing by order would join 990 with 0 and 10 with 1000. Both moves are 990, within the
    // default max_move, so the limit would not hide such a mistake. By distance, 990 goes to 1000
    // and 10 to 0.
    frame({990, 10});
    EXPECT_EQ(stats().paired, 2u);
    g_pass_active = 1;
    psx_projection_replay_begin(h, 0);  // the previous frame's matrices
    m.matrix(990, 0, 1000);
    EXPECT_EQ(m.project(), plain(1000));
    m.matrix(10, 0, 1000);
    EXPECT_EQ(m.project(), plain(0));
}

TEST_F(Projections, FrameGapsAndLimits) {
    // Gaps from 1 to 8 frames may pair; 0 and 9 leave the projection unmatched. The movement limit
    // grows with the gap: 50 x 2 allows 100, while 101 finds its partner but is rejected.
    struct Case {
        const char* what;
        uint32_t frames;
        double max_move;
        int32_t move;
        uint32_t paired, unmatched, rejected;
    } cases[] = {
        {"one frame", 1, 1000.0, 100, 1, 0, 0},
        {"eight frames", 8, 1000.0, 100, 1, 0, 0},
        {"nine frames", 9, 1000.0, 100, 0, 1, 0},
        {"no frames", 0, 1000.0, 100, 0, 1, 0},
        {"moved max_move x frames", 2, 50.0, 100, 1, 0, 0},
        {"moved further", 2, 50.0, 101, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // Drops the frames of the case before, so that each case starts without a partner.
        psx_projection_invalidate(h);
        frame({0});
        frame({c.move}, c.frames, c.max_move);
        const PSXProjectionStats s = stats();
        EXPECT_EQ(s.paired, c.paired) << c.what;
        EXPECT_EQ(s.unmatched, c.unmatched) << c.what;
        EXPECT_EQ(s.rejected, c.rejected) << c.what;
        g_pass_active = 1;
        psx_projection_replay_begin(h, 32768);
        m.matrix(c.move, 0, 1000);
        EXPECT_EQ(m.project(), c.paired ? plain(c.move / 2) : plain(c.move)) << c.what;
        psx_projection_replay_end(h);
        g_pass_active = 0;
    }
}

TEST_F(Projections, AFractionAbove65536ReplaysAtOne) {
    frame({0});
    frame({100});
    g_pass_active = 1;
    // Clamped to 65536. Without the clamp the translation would overshoot the current 100 and
    // reach about 107.
    psx_projection_replay_begin(h, 70000);
    m.matrix(100, 0, 1000);
    EXPECT_EQ(m.project(), plain(100));
    EXPECT_EQ(stats().replayed, 1u) << "replaced, by the current matrix itself";
}

TEST_F(Projections, AFullCaptureOverflowsAndTheNextMatchSkips) {
    psx_projection_destroy(h);
    // Room for a single projection, so the second one of a frame overflows. TearDown destroys this
    // history in place of the first.
    h = psx_projection_create(1);
    frame({0});
    frame({10, 20});
    EXPECT_EQ(stats().overflow, 1u);
    // The one projection that did fit, 10, gets no partner either: a frame that overflowed is not
    // paired with the one before it.
    EXPECT_EQ(stats().unmatched, 1u);
    frame({30});
    EXPECT_EQ(stats().unmatched, 1u) << "the overflowed frame is no partner";
    // The previous frame, 30, was complete, so pairing resumes at once.
    frame({40});
    EXPECT_EQ(stats().paired, 1u);
}

TEST_F(Projections, AStateLoadAndAPlugInActivationEndEveryHistorysSession) {
    struct Case {
        const char* what;
        // The real entry points of the frontend and the mod runtime are called, so the test also
        // covers their link to the projection histories.
        void (*call)(void);
    } cases[] = {{"state load", psx_frontend_on_savestate_loaded}, {"plug-in activation", mod_runtime_activate_plugins}};
    for (const Case& c : cases) {
        frame({0});
        psx_projection_capture_begin(h);
        // Leaves a capture open with one projection in it; the call must both remove the hook and
        // discard what was recorded.
        m.project();
        ASSERT_EQ(g_psx_projection_command, psx_projection_command);
        c.call();
        EXPECT_EQ(g_psx_projection_command, nullptr) << c.what;
        EXPECT_EQ(stats().captured, 0u) << c.what;
        frame({100});
        EXPECT_EQ(stats().paired, 0u) << c.what << ": nothing from before pairs";
    }
}

TEST_F(Projections, ResetSessionAndNullArguments) {
    frame({0});
    psx_projection_capture_begin(h);
    EXPECT_NE(g_psx_projection_command, nullptr);
    psx_projection_reset_session();
    EXPECT_EQ(g_psx_projection_command, nullptr);
    frame({100});
    EXPECT_EQ(stats().unmatched, 1u) << "nothing from before the reset pairs";

    // Capacities run from 1 to PSX_PROJECTION_MAX_CAPACITY inclusive; anything outside yields null
    // instead of being clamped.
    EXPECT_EQ(psx_projection_create(0), nullptr);
    EXPECT_EQ(psx_projection_create(PSX_PROJECTION_MAX_CAPACITY + 1), nullptr);
    ProjectionHistory* big = psx_projection_create(PSX_PROJECTION_MAX_CAPACITY);
    EXPECT_NE(big, nullptr);
    psx_projection_destroy(big);
    psx_projection_destroy(nullptr);
    psx_projection_invalidate(nullptr);
    psx_projection_capture_begin(nullptr);
    psx_projection_capture_end(nullptr, 1, 1.0);
    psx_projection_replay_begin(nullptr, 1);
    psx_projection_replay_end(nullptr);
    // Ones, so that the zero sum below shows the statistics were cleared and not merely left
    // alone.
    PSXProjectionStats s{1, 1, 1, 1, 1, 1, 1};
    psx_projection_stats(nullptr, &s);
    EXPECT_EQ(s.captured + s.paired + s.moving + s.unmatched + s.rejected + s.overflow + s.replayed, 0u);
    psx_projection_stats(h, nullptr);
    // Called directly and not through the pointer: with neither a capture nor a replay running it
    // returns 0.
    EXPECT_EQ(psx_projection_command(&m.cpu, k_rtps), 0) << "no active history";
}

}  // namespace
