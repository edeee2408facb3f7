// The resampling ring and the pump's arithmetic, without a device.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "frontend/host/audio_ring.h"

namespace {

// Checks a stereo resampling ring through its C calls, feeding it constant signals and reading
// both the pulled samples and the state's own fields. A Ring initialises the state from a config,
// passes interleaved frames in and out, and frees the state when the test ends. The ring stays
// silent until its fill has reached the target, so tests that need sound first push more than 7938
// frames, which is 180 ms at 44100 Hz. The last tests cover three helpers that need no ring and
// work on plain counts and sample buffers.
RabConfig host_config(double target_ms = 180.0) {
    RabConfig c;
    rab_config_defaults(&c);
    c.in_rate = 44100.0;
    c.out_rate = 44100.0;
    c.target_ms = target_ms;
    return c;
}

struct Ring {
    RabState st{};
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function and do not
    // compile in a constructor.
    explicit Ring(const RabConfig& c) { EXPECT_EQ(rab_init(&st, &c), 0); }
    ~Ring() { rab_free(&st); }
    void push_const(int frames, int16_t value) {
        std::vector<int16_t> buf(size_t(frames) * 2, value);
        rab_push(&st, buf.data(), frames);
    }
    std::vector<int16_t> pull(int frames) {
        std::vector<int16_t> out(size_t(frames) * 2);
        rab_pull(&st, out.data(), frames);
        return out;
    }
};

TEST(AudioRing, InitRefusesBadConfigurations) {
    struct Case {
        const char* what;
        void (*edit)(RabConfig&);
        int want;
    };
    // Each edit breaks (or keeps) one property of a working config, and the return code tells
    // which check refused it: 2 for channels, 3 for taps, 4 for taps and phases together, 5 for
    // rates.
    const Case cases[] = {
        {"defaults", [](RabConfig&) {}, 0},
        {"mono", [](RabConfig& c) { c.channels = 1; }, 0},
        {"three channels", [](RabConfig& c) { c.channels = 3; }, 2},
        {"no channels", [](RabConfig& c) { c.channels = 0; }, 2},
        {"odd taps", [](RabConfig& c) { c.taps = 31; }, 3},
        {"two taps", [](RabConfig& c) { c.taps = 2; }, 3},
        {"30 taps, 8 phases", [](RabConfig& c) { c.taps = 30; c.phases = 8; }, 4},
        {"zero input rate", [](RabConfig& c) { c.in_rate = 0; }, 5},
        {"negative output rate", [](RabConfig& c) { c.out_rate = -44100; }, 5},
        {"NaN rate", [](RabConfig& c) { c.in_rate = std::nan(""); }, 5},
    };
    for (const Case& k : cases) {
        RabConfig c = host_config();
        k.edit(c);
        RabState st{};
        EXPECT_EQ(rab_init(&st, &c), k.want) << k.what;
        // Freeing must also work after a refused init, and must leave no table pointer behind that
        // a second free could use.
        rab_free(&st);
        EXPECT_EQ(st.table, nullptr);
    }
    RabConfig c = host_config();
    EXPECT_EQ(rab_init(nullptr, &c), 1);
    RabState st{};
    EXPECT_EQ(rab_init(&st, nullptr), 1);
    rab_free(nullptr);
}

TEST(AudioRing, CapacityFollowsTargetAndMaximum) {
    for (auto [target, frames] : {std::pair{180.0, 12382}, std::pair{500.0, 23848}}) {
        Ring r(host_config(target));
        EXPECT_EQ(r.st.capacity, frames) << target;
        EXPECT_DOUBLE_EQ(r.st.read_pos, 15.0);
    }
}

TEST(AudioRing, EveryPhaseHasUnitDcGain) {
    for (double out_rate : {44100.0, 22050.0, 48000.0}) {
        RabConfig c = host_config();
        c.out_rate = out_rate;
        Ring r(c);
        for (int p = 0; p < c.phases; ++p) {
            double sum = 0;
            // The coefficients of phase p lie in one row of c.taps entries. A sum of 1 keeps a
            // constant signal at its level wherever the read position falls between two frames.
            for (int k = 0; k < c.taps; ++k) sum += r.st.table[p * c.taps + k];
            EXPECT_NEAR(sum, 1.0, 1e-5) << "phase " << p << " at " << out_rate;
        }
    }
}

TEST(AudioRing, ConstantInputComesOutUnchangedOnceRampedUp) {
    Ring r(host_config());
    r.push_const(8000, 12000);  // above the 180 ms target
    auto out = r.pull(400);     // past the 3 ms ramp
    for (int i = 200; i < 400; ++i) {
        EXPECT_NEAR(out[size_t(i) * 2], 12000, 1) << i;
        EXPECT_NEAR(out[size_t(i) * 2 + 1], 12000, 1) << i;
    }
}

// The read position starts at 15, so the fill is 7938 - 15 = 7923 frames at first and 7903 after a
// pull of 20. That is 35 frames or 0.8 ms below the target. The comparison with 1.0 is exact,
// since inside the deadband no correction at all may be applied.
TEST(AudioRing, FillInsideTheDeadbandKeepsTheStepAtOne) {
    Ring r(host_config());
    r.push_const(7938, 100);  // exactly 180 ms
    for (int i = 0; i < 200; ++i) {
        r.pull(20);
        r.push_const(20, 100);  // fill stays within 1 ms of the target
        ASSERT_EQ(r.st.step, 1.0) << i;
    }
}

TEST(AudioRing, SustainedOverfillTrimsWithinTheSlewAndTheLimit) {
    for (double kp : {0.02, 1.0}) {
        RabConfig c = host_config();
        c.kp = kp;
        Ring r(c);
        const double want_fill = 198.0 * 44.1;  // 10 % above the target
        // The 15 extra frames make up for the starting read position: 8746 written minus 15 leaves
        // a fill of 8731.
        r.push_const(int(want_fill) + 15, 0);
        const double slew_per_frame = 0.0075 / 44100.0;
        double prev = 0;
        // Eight seconds is ample time to settle: at 0.0075 per second the adjustment needs about
        // 0.67 s to reach the 0.005 limit.
        for (int i = 0; i < 44100 / 64 * 8; ++i) {  // eight seconds of 64-frame pulls
            r.pull(64);
            // Top up to hold the fill where it is.
            const double fill = double(r.st.write_pos) - r.st.read_pos;
            r.push_const(int(std::lround(want_fill - fill)), 0);
            const double a = r.st.adjust;
            ASSERT_LE(std::fabs(a - prev), slew_per_frame * 64 + 1e-12);
            ASSERT_LE(std::fabs(a), 0.005 + 1e-12);
            ASSERT_GE(a, 0.0);
            prev = a;
        }
        // A fill 10 % too high asks for 0.1 * kp. With kp 0.02 that is 0.002, below the limit;
        // with kp 1.0 it is 0.1, which is cut to 0.005.
        EXPECT_NEAR(r.st.adjust, kp == 1.0 ? 0.005 : 0.002, kp == 1.0 ? 1e-9 : 2e-4);
        EXPECT_GT(r.st.step, 1.0);
    }
}

TEST(AudioRing, PullBeforePrimingIsSilentAndCountsNoUnderrun) {
    Ring r(host_config());
    r.push_const(1000, 5000);  // below target
    auto out = r.pull(256);
    for (int16_t s : out) ASSERT_EQ(s, 0);
    RabStats st{};
    rab_get_stats(&r.st, &st);
    EXPECT_EQ(st.underrun_frames, 0u);
    EXPECT_EQ(st.frames_pulled, 256u);
    EXPECT_EQ(st.frames_pushed, 1000u);
    EXPECT_EQ(r.st.primed, 0);
}

TEST(AudioRing, PushingIntoAFullRingDropsTheOldestFrameEach) {
    Ring r(host_config());
    // Full once write - read reaches capacity - 1; the read position starts at 15.
    const int64_t room = r.st.capacity - 1 + 15;
    r.push_const(int(room), 1);
    RabStats st{};
    rab_get_stats(&r.st, &st);
    EXPECT_EQ(st.overflow_frames, 0u);
    r.push_const(37, 1);
    rab_get_stats(&r.st, &st);
    EXPECT_EQ(st.overflow_frames, 37u);
    // Each dropped frame moves the read position on by one, so the fill stays at capacity - 1.
    EXPECT_DOUBLE_EQ(r.st.read_pos, 15.0 + 37.0);
}

TEST(AudioRing, StarvedAfterPrimingHoldsTheLastFrameAndFadesWithin3ms) {
    Ring r(host_config());
    r.push_const(8000, 20000);
    const size_t n = 8300;  // more than was pushed: the ring runs dry
    auto out = r.pull(int(n));
    RabStats st{};
    rab_get_stats(&r.st, &st);
    // Every frame after the first starved one is starved, and counted.
    const uint64_t starved = st.underrun_frames;
    // The lower bound makes sure that the whole 133-frame fade lies inside the pulled block, so
    // the silence check below has frames to look at.
    ASSERT_GT(starved, 133u);
    ASSERT_LT(starved, 400u);
    const size_t first_starved = n - size_t(starved);
    EXPECT_NEAR(out[(first_starved - 1) * 2], 20000, 1);
    EXPECT_NE(out[first_starved * 2], 0);  // held, not cut
    // Silent 3 ms (133 frames) after the first starved frame.
    for (size_t i = first_starved + 133; i < n; ++i) ASSERT_EQ(out[i * 2], 0) << i;
    for (size_t i = first_starved + 1; i < n; ++i) ASSERT_LE(out[i * 2], out[(i - 1) * 2]);
    // New input brings the sound back.
    r.push_const(400, 20000);
    // 400 frames are far below the target, so sound here shows that a ring once primed does not
    // wait to be filled up again.
    auto again = r.pull(200);
    EXPECT_NEAR(again[199 * 2], 20000, 1);
}

TEST(AudioRing, PumpSplitDropsTheSurplus) {
    struct Case {
        int32_t available, moved, dropped;
    };
    for (const Case& k : {Case{5000, 2048, 2952}, Case{2048, 2048, 0}, Case{2049, 2048, 1}, Case{0, 0, 0},
                          Case{-3, 0, 0}, Case{7, 7, 0}}) {
        int32_t dropped = -1;
        // A negative count is taken as nothing available, so -3 moves 0 and drops 0.
        EXPECT_EQ(rab_pump_split(k.available, 2048, &dropped), k.moved) << k.available;
        EXPECT_EQ(dropped, k.dropped) << k.available;
    }
}

TEST(AudioRing, FadeInRunsAcrossCallsHoweverSplit) {
    // The splits fall inside the ramp, just before its end, on its end and after it. With 3000 the
    // second call starts with nothing left and must leave its samples alone.
    for (int first : {1, 100, 1000, 1763, 1764, 3000}) {
        std::vector<int16_t> all(4000 * 2, 10000);
        int32_t left = 1764;
        rab_fade_in(all.data(), first, &left, 1764);
        rab_fade_in(all.data() + size_t(first) * 2, 4000 - first, &left, 1764);
        EXPECT_EQ(left, 0);
        EXPECT_EQ(all[0], 0) << first;
        // The gain is 1 - left / 1764, so the first frame is silent and the last ramp frame still
        // lies just below full level: 9994 of 10000.
        EXPECT_EQ(all[1763 * 2], int16_t(10000.0f * (1.0f - 1.0f / 1764.0f))) << first;
        for (int i = 0; i < 1764; ++i)
            ASSERT_EQ(all[size_t(i) * 2], int16_t(10000.0f * (1.0f - float(1764 - i) / 1764.0f))) << first << " " << i;
        for (int i = 1764; i < 4000; ++i) ASSERT_EQ(all[size_t(i) * 2 + 1], 10000) << first << " " << i;
    }
}

TEST(AudioRing, VolumeScalesWithTruncationTowardZero) {
    struct Case {
        int32_t percent;
        int16_t in, out;
    };
    // Percentages are held to 0..100, so 150 does not amplify and -5 mutes. At 50 %, -3 gives -1.5
    // and becomes -1, where rounding down would give -2.
    for (const Case& k : {Case{100, -3, -3}, Case{100, 32767, 32767}, Case{150, 1000, 1000}, Case{50, -3, -1},
                          Case{50, 3, 1}, Case{50, -32768, -16384}, Case{0, 1234, 0}, Case{-5, 1234, 0}}) {
        int16_t f[2] = {k.in, k.in};
        rab_scale_volume(f, 1, k.percent);
        EXPECT_EQ(f[0], k.out) << k.percent << " " << k.in;
        EXPECT_EQ(f[1], k.out);
    }
}

}  // namespace
