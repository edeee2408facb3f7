// Stereo eye pairs through the recording stand-ins of the renderer: the budget
// and its sources, admission, eye failures that keep the old pair, the shed
// streak and the capture pair's checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "render/gl/pass/pass_diag.h"
#include "render/gl/pass/render_stereo.h"
#include "runtime/core/cpu/cpu_record.h"
#include "runtime/gpu/pass/render_pass.h"
#include "runtime/host/env.h"
#include "tests/runtime/core/memory/bus_fixture.h"
#include "tests/support/power_on.h"
#include "tests/support/render_pass_fake.h"

using namespace kelvane_test;

namespace {

// Holds both the answers the fake GL side gives and what it was asked to do. A mode of -1 means
// that no presentation mode has reached it.
struct FakePair {
    int publish_ok = 1;
    int readback_ok = 1;
    int publishes = 0, readbacks = 0, stage_resets = 0;
    uint64_t published_id = 0;
    int32_t views[2][3] = {};
    int mode = -1;
};
FakePair s_fp;
uint64_t s_now_ms = 1000;
uint64_t fake_clock() { return s_now_ms; }

// The initialisers are matched by position, so their order must follow the members of
// RenderStereoGlSide. The lambdas capture nothing, which lets them become plain function pointers;
// their state therefore lives in s_fp.
const RenderStereoGlSide k_fake_side = {
    [] { ++s_fp.stage_resets; },
    [](uint64_t id, uint64_t, const int32_t v[2][3]) {
        ++s_fp.publishes;
        // The call is counted before the refusal, and a refused publish leaves the id and views of
        // the last good pair in place. The tests rely on this to see that the old pair is kept.
        if (!s_fp.publish_ok) return 0;
        s_fp.published_id = id;
        for (int e = 0; e < 2; ++e)
            for (int i = 0; i < 3; ++i) s_fp.views[e][i] = v[e][i];
        return 1;
    },
    [](int, int, void*) {
        ++s_fp.readbacks;
        return s_fp.readback_ok;
    },
    [](int mode) {
        s_fp.mode = mode;
        return 1;
    },
};

// Each test starts from power-on state with the fake GL side and a hand-driven clock installed.
// TearDown takes both out again, because the renderer holds pointers to them beyond the life of
// one test.
class RenderStereo : public BusTest {
protected:
    void SetUp() override {
        power_on_all();
        BusTest::SetUp();
        fake_ = &fake_pass_gl_install();
        s_fp = FakePair{};
        s_now_ms = 1000;
        render_stereo_set_gl_side(&k_fake_side);
        render_stereo_set_clock(fake_clock);
        render_pass_reset_session();
        psx_cpu_state_construct(&cpu_);
        // Register 29 is the MIPS stack pointer; this puts it 256 bytes below the top of the 2 MiB
        // main RAM.
        cpu_.gpr[29] = 0x801FFF00u;
    }
    void TearDown() override {
        render_stereo_set_gl_side(nullptr);
        render_stereo_set_clock(nullptr);
        fake_pass_gl_remove();
        // Without this, a tiny budget set by one test would shed pairs in the tests that follow.
        unsetenv("PSX_STEREO_SHED_BUDGET_MS");
        env_reset_for_test();
        power_on_all();
        BusTest::TearDown();
    }
    static RenderPassRequest request(uint32_t period = 2, uint16_t w = 64, uint16_t h = 32) {
        RenderPassRequest r{};
        r.struct_size = sizeof r;
        // For stereo requests this field carries the period in display fields, not a blend factor.
        // The default of 2 gives a 33.3 ms frame.
        r.alpha_q16 = period;
        r.x = 16;
        r.y = 8;
        r.w = w;
        r.h = h;
        return r;
    }
    static StereoPairStats pair_stats() {
        StereoPairStats s{};
        render_stereo_pair_stats(&s);
        return s;
    }
    static RenderStereoStats eye_stats() {
        RenderStereoStats s{};
        render_stereo_get_stats(&s);
        return s;
    }
    CPUState cpu_{};
    FakePassGl* fake_ = nullptr;
};

// Each eye sets its own view and answers from the table.
struct Eyes {
    int answer[2] = {1, 1};
    int calls = 0;
    int nested = -1;
    RenderStereo* test = nullptr;
    CPUState* cpu = nullptr;
};
// The offset is set from inside the callback, so the views that get published show whether each
// eye's own setting was picked up. The user pointer is dereferenced at once and must not be null.
int eye_cb(CPUState*, void* user, int eye) {
    Eyes* e = static_cast<Eyes*>(user);
    ++e->calls;
    psx_mod_render_view_offset(eye == 0 ? -3 : 3, 0, 0);
    return e->answer[eye];
}

TEST_F(RenderStereo, BudgetSources) {
    uint32_t src = 9;
    EXPECT_NEAR(shed_budget_ms(2, &src), 564480.0 * 2 / 33868.8 * 0.8, 1e-9);
    EXPECT_NEAR(shed_budget_ms(2, &src), 26.667, 0.001);
    EXPECT_EQ(src, 0u);
    struct Case {
        const char* env;
        double mod;
        double want;
        uint32_t source;
    } cases[] = {
        {"1000", 0.0, 564480.0 * 2 / 33868.8 * 0.8, 0},
        {"1000", 7.0, 7.0, 1},
        {"12.5", 7.0, 12.5, 2},
        {"0", 999.0, 999.0, 1},
        {nullptr, 1000.0, 564480.0 * 2 / 33868.8 * 0.8, 0},
    };
    for (const Case& c : cases) {
        if (c.env) setenv("PSX_STEREO_SHED_BUDGET_MS", c.env, 1);
        else unsetenv("PSX_STEREO_SHED_BUDGET_MS");
        env_reset_for_test();
        // The setter returns its argument even for 1000, which the budget lookup then ignores.
        EXPECT_DOUBLE_EQ(psx_mod_stereo_set_budget_ms(c.mod), c.mod);
        EXPECT_NEAR(shed_budget_ms(2, &src), c.want, 1e-9) << (c.env ? c.env : "-") << " " << c.mod;
        EXPECT_EQ(src, c.source) << (c.env ? c.env : "-") << " " << c.mod;
    }
    psx_mod_stereo_reset_budget();
    // Setting a budget five times has not counted as a reset; only the explicit call has.
    EXPECT_EQ(pair_stats().budget_resets, 1u);
}

TEST_F(RenderStereo, ArgumentsAndStatusAreRefused) {
    Eyes eyes;
    struct Case {
        const char* what;
        uint32_t period;
        uint16_t x, w, h;
    } cases[] = {
        {"period 0", 0, 16, 64, 32}, {"period 9", 9, 16, 64, 32}, {"w 0", 2, 16, 0, 32},
        {"h 0", 2, 16, 64, 0},       {"past 1024", 2, 1000, 64, 32},
    };
    uint64_t n = 0;
    // Every bad request counts as refused and names its reason. The last row fails on its right
    // edge, 1000 + 64 = 1064, although position and width are each valid alone.
    for (const Case& c : cases) {
        RenderPassRequest r = request(c.period, c.w, c.h);
        r.x = c.x;
        EXPECT_EQ(psx_mod_render_stereo(&cpu_, &r, eye_cb, &eyes), 0) << c.what;
        ++n;
        EXPECT_EQ(pair_stats().refused, n) << c.what;
        EXPECT_STREQ(eye_stats().last_failure, "arguments") << c.what;
    }
    const RenderPassRequest r = request();
    EXPECT_EQ(psx_mod_render_stereo(&cpu_, &r, nullptr, &eyes), 0);
    fake_->unavailable[1] = 2;
    EXPECT_EQ(psx_mod_render_stereo(&cpu_, &r, eye_cb, &eyes), 0);
    EXPECT_STREQ(eye_stats().last_failure, "status");
    // The five table rows, the missing callback and the unavailable status all count as attempts,
    // seven in total, yet no eye has been run.
    EXPECT_EQ(pair_stats().attempts, n + 2);
    EXPECT_EQ(eyes.calls, 0);
}

// One good pair is published first, so that each later failure has something to keep. The failing
// rows reuse the same request, because a new size would start the policy over.
TEST_F(RenderStereo, PairPublishesBothEyesAndFailureKeepsIt) {
    Eyes eyes;
    const RenderPassRequest r = request();
    ASSERT_EQ(psx_mod_render_stereo(&cpu_, &r, eye_cb, &eyes), 1);
    EXPECT_EQ(eyes.calls, 2);
    EXPECT_EQ(s_fp.published_id, 1u);
    EXPECT_EQ(s_fp.views[0][0], -3);
    EXPECT_EQ(s_fp.views[1][0], 3);
    EXPECT_EQ(fake_pass_gl_calls("stereo_end").size(), 2u);
    StereoPairStats st = pair_stats();
    EXPECT_EQ(st.pairs, 1u);
    EXPECT_EQ(st.last_pair_id, 1u);
    EXPECT_DOUBLE_EQ(st.budget_ms, shed_budget_ms(2, nullptr));
    EXPECT_EQ(eye_stats().checkpoint_reuses, 1u) << "the right eye reuses the left's checkpoint";

    struct Case {
        int left, right, publish;
        const char* reason;
        int eye;
    } cases[] = {
        {0, 1, 1, "eye_refused_or_discarded", 0},
        {1, 0, 1, "eye_refused_or_discarded", 1},
        {1, 1, 0, "pair_publish", 1},
    };
    uint64_t failed = 0;
    for (const Case& c : cases) {
        eyes.answer[0] = c.left;
        eyes.answer[1] = c.right;
        s_fp.publish_ok = c.publish;
        // Read anew for each row, since every failed pair shows the old one for another frame and
        // raises the count by one.
        const uint64_t stale = pair_stats().stale_frames;
        EXPECT_EQ(psx_mod_render_stereo(&cpu_, &r, eye_cb, &eyes), 0) << c.reason;
        st = pair_stats();
        EXPECT_EQ(st.failed, ++failed);
        EXPECT_STREQ(st.last_failed_reason, c.reason);
        // A publish failure is reported against eye 1, the last one rendered, although both eyes
        // succeeded.
        EXPECT_EQ(st.last_failed_eye, c.eye);
        EXPECT_EQ(st.retained_pair_id, 1u);
        EXPECT_EQ(st.last_pair_id, 1u);
        EXPECT_EQ(st.stale_frames, stale + 1);
        EXPECT_EQ(s_fp.published_id, 1u);
    }
}

// The left eye's callback tries to start another pair and a capture pair while the outer pair is
// running. Both must return 0 without disturbing the outer pair, which still completes.
TEST_F(RenderStereo, NestedPairIsRefusedWithoutAnAttempt) {
    struct Nest {
        CPUState* cpu;
        int inner = -1;
        uint64_t attempts_inside = 0;
    } nest{&cpu_};
    auto cb = [](CPUState*, void* user, int eye) {
        Nest* n = static_cast<Nest*>(user);
        if (eye == 0) {
            const RenderPassRequest r = request();
            // The null user pointer is deliberate: eye_cb would crash on it, so the nested call
            // has to be refused before any eye runs.
            n->inner = psx_mod_render_stereo(n->cpu, &r, eye_cb, nullptr);
            StereoPairStats s{};
            render_stereo_pair_stats(&s);
            n->attempts_inside = s.attempts;
            EXPECT_EQ(render_stereo_pair_busy(), 1);
            EXPECT_EQ(psx_mod_render_stereo_status(), RENDER_PASS_BUSY);
            // Two eyes of 64 x 32 pixels at 4 bytes each, so the capture is turned down for being
            // nested and not for a short buffer.
            uint8_t out[64 * 32 * 8];
            EXPECT_EQ(psx_mod_render_capture_rgba_pair(n->cpu, &r, [](CPUState*, void*, uint32_t) { return 1; }, n,
                                                       n, out, sizeof out),
                      0);
        }
        return 1;
    };
    const RenderPassRequest r = request();
    EXPECT_EQ(psx_mod_render_stereo(&cpu_, &r, cb, &nest), 1);
    EXPECT_EQ(nest.inner, 0);
    EXPECT_EQ(nest.attempts_inside, 1u);
    EXPECT_EQ(pair_stats().attempts, 1u);
    EXPECT_EQ(render_stereo_pair_busy(), 0);
    EXPECT_EQ(psx_mod_render_stereo_status(), RENDER_PASS_AVAILABLE);
}

TEST_F(RenderStereo, ShedStreakAndGeometryReset) {
    struct Slow {
        int calls = 0;
    } slow;
    auto cb = [](CPUState*, void* user, int) {
        ++static_cast<Slow*>(user)->calls;
        return 1;
    };
    RenderPassRequest r = request();
    // The pair's time comes from the performance counter: a budget no pair meets.
    setenv("PSX_STEREO_SHED_BUDGET_MS", "0.000001", 1);
    env_reset_for_test();
    // The first pair runs despite the impossible budget, because there is no average time yet to
    // compare with it.
    ASSERT_EQ(psx_mod_render_stereo(&cpu_, &r, cb, &slow), 1);
    StereoPairStats st = pair_stats();
    EXPECT_EQ(st.budget_source, 2u);
    // The shed below depends on this average being over the budget, so the test stops here if it
    // is not.
    ASSERT_GT(st.avg_pair_ms, 0.000001);
    s_now_ms += 5;
    EXPECT_EQ(psx_mod_render_stereo(&cpu_, &r, cb, &slow), 0);
    st = pair_stats();
    EXPECT_EQ(st.shed, 1u);
    EXPECT_EQ(st.shedding, 1);
    EXPECT_EQ(st.shed_streak, 1u);
    EXPECT_EQ(st.stale_frames, 1u);
    EXPECT_EQ(slow.calls, 2) << "a shed pair runs no eye";
    // A new size starts the policy over: the pair is rendered.
    r.w = 32;
    EXPECT_EQ(psx_mod_render_stereo(&cpu_, &r, cb, &slow), 1);
    // The changed width drops the learned average along with the streak, which is why the pair is
    // admitted under the same budget.
    EXPECT_EQ(pair_stats().budget_resets, 1u);
    EXPECT_EQ(slow.calls, 4);
}

TEST_F(RenderStereo, CapturePairChecksItsOutput) {
    int draws = 0;
    auto cb = [](CPUState*, void* user, uint32_t) {
        ++*static_cast<int*>(user);
        return 1;
    };
    const RenderPassRequest r = request(2, 8, 4);
    // The output holds both eyes: 8 * 4 pixels * 4 bytes * 2 eyes = 256 bytes. One byte less is
    // refused before anything is drawn or read back.
    std::vector<uint8_t> out(8 * 4 * 8);
    EXPECT_EQ(psx_mod_render_capture_rgba_pair(&cpu_, &r, cb, &draws, &draws, out.data(), out.size() - 1), 0);
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(s_fp.readbacks, 0);
    EXPECT_EQ(psx_mod_render_capture_rgba_pair(&cpu_, &r, cb, &draws, nullptr, out.data(), out.size()), 0);
    EXPECT_EQ(psx_mod_render_capture_rgba_pair(&cpu_, &r, cb, &draws, &draws, out.data(), out.size()), 1);
    // Two draws in total also show that the call with a null second user pointer drew neither eye.
    // One readback then serves both eyes.
    EXPECT_EQ(draws, 2);
    EXPECT_EQ(s_fp.readbacks, 1);
    EXPECT_EQ(pair_stats().attempts, 0u) << "a capture pair is no stereo attempt";
}

TEST_F(RenderStereo, PresentationModeAndFreshness) {
    EXPECT_EQ(psx_mod_set_stereo_presentation(2), 0);
    // An unsupported mode is refused before it reaches the GL side, so the fake still holds its
    // initial -1.
    EXPECT_EQ(s_fp.mode, -1);
    EXPECT_EQ(psx_mod_set_stereo_presentation(1), 1);
    EXPECT_EQ(s_fp.mode, 1);
    // A pair stays fresh for 24 times the third argument, the limit included: published at 100
    // with 10, it is fresh at 340 and stale at 341. A current time before the publish time counts
    // as not fresh, so the difference cannot wrap to a huge age.
    EXPECT_EQ(render_pass_stereo_pair_fresh(100, 100 + 24 * 10, 10), 1);
    EXPECT_EQ(render_pass_stereo_pair_fresh(100, 101 + 24 * 10, 10), 0);
    EXPECT_EQ(render_pass_stereo_pair_fresh(100, 99, 10), 0);
}

}  // namespace
