// Float shadow mixer: switch values, verifier transitions, promotion on a real
// voice set, the CD fall-back and a silent stream.
#include <cmath>
#include <cstdlib>
#include <string>

#include "runtime/devices/spu/spu_shadow.h"
#include "runtime/host/env.h"
#include "tests/runtime/devices/spu/spu_fixture.h"

using namespace spu_test;

namespace {

// Helpers for running the same voices with and without the shadow mixer. shadow_on() resets the
// SPU, so start_voices() has to come after it, and play() then renders and collects the output.
class SpuShadowTest : public SpuTest {
protected:
    // A variable that is set overrides the configured value, so both are put back before the base
    // teardown; otherwise one test's choice would decide for the tests after it.
    void TearDown() override {
        unsetenv("PSX_AUDIO_SHADOW");
        spu_shadow_set_enabled(0);
        env_reset_for_test();
        SpuTest::TearDown();
    }
    // The power-on reset clears SPU RAM and the voices, so a set-up made before this call is lost.
    static void shadow_on() {
        spu_shadow_set_enabled(1);
        spu_power_on_reset();
        spu_catch_up();
    }
    static ShadowInfo info() {
        ShadowInfo i;
        spu_shadow_get_info(&i);
        return i;
    }
    // Three looping voices of a square wave; the volume of voice 0 moves every
    // 4096 frames so the mix has a clear envelope to compare.
    static void start_voices() {
        std::vector<uint8_t> ram;
        std::vector<uint8_t> nib(28);
        // One period of a sine-like wave per block, so both interpolations agree.
        const uint8_t wave[28] = {0, 2, 3, 5, 6, 7, 7, 7, 7, 6, 5, 3, 2, 0, 0xE, 0xD, 0xB, 0xA, 0x9, 0x9, 0x9, 0x9, 0x9, 0xA, 0xB, 0xD, 0xE, 0};
        // The nibbles are signed 4-bit values: 0x7 is 7 and 0x9 is -7, so the second half of the
        // table is roughly the first half mirrored below zero.
        for (int i = 0; i < 28; ++i) nib[size_t(i)] = wave[i];
        auto b0 = block(0x02, 0x04, nib);  // loop start
        auto b1 = block(0x02, 0x03, nib);  // end + repeat
        // The second block follows directly at 0x1010. Its end + repeat flags send the voice back
        // to the loop start in the first block, so the voices sound for as long as a test needs.
        ram.insert(ram.end(), b0.begin(), b0.end());
        ram.insert(ram.end(), b1.begin(), b1.end());
        put_ram(0x1000, ram);
        w(kMainVolL, 0x3FFF);
        w(kMainVolR, 0x3FFF);
        w(kSpucnt, 0x8000);
        // The pitches 0x0400, 0x0500 and 0x0600 keep the three voices from running in step.
        for (int k = 0; k < 3; ++k) setup_voice(k, 0x1000, uint16_t(0x0400 + 0x100 * k));
        w(kKonLo, 0x7);
    }
    // Renders frames in steps, moving voice 0's volume, popping the output.
    static std::vector<int16_t> play(int frames) {
        std::vector<int16_t> out;
        // Whole steps of 4096 are rendered, so a frame count that is not a multiple is rounded up.
        // Popping after each step keeps the output ring, which holds 16384 frames, from dropping
        // any.
        for (int done = 0; done < frames; done += 4096) {
            const uint16_t vol = (done / 4096) % 2 ? 0x0800 : 0x3FFF;
            w(voice_reg(0, 0), vol);
            w(voice_reg(0, 2), vol);
            advance(4096);
            auto part = pop_all();
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }
};

// One row of the switch table: the variable's text, the value given to spu_shadow_set_enabled()
// and the answer expected from spu_shadow_enabled().
struct SwitchCase {
    const char* env;  // nullptr: unset
    int configured;
    int expected;
};

// With the variable unset the setting decides. Once it is set the setting is ignored, and text
// that is not one of the accepted words, such as an empty string or "2", means off.
TEST_F(SpuShadowTest, SwitchValuesDecideOverTheSetting) {
    const SwitchCase cases[] = {
        {nullptr, 0, 0}, {nullptr, 1, 1}, {"1", 0, 1},   {"yes", 0, 1}, {"Yes", 0, 1}, {"true", 0, 1},
        {"On", 0, 1},    {"0", 1, 0},     {"no", 1, 0},  {"false", 1, 0}, {"", 1, 0},  {"2", 1, 0},
    };
    for (const SwitchCase& c : cases) {
        if (c.env)
            setenv("PSX_AUDIO_SHADOW", c.env, 1);
        else
            unsetenv("PSX_AUDIO_SHADOW");
        env_reset_for_test();
        spu_shadow_set_enabled(c.configured);
        EXPECT_EQ(c.expected, spu_shadow_enabled()) << (c.env ? c.env : "(unset)") << " cfg " << c.configured;
    }
}

// Feeds one analysis window (65,536 frames) of an amplitude-modulated tone.
int feed_window(ShadowVerifier* v, float console_scale, float shadow_scale, bool shadow_inverted) {
    // The judge runs once per frame and returns 0 until it has a decision, so the last nonzero
    // result is kept: 1 for a good window, 2 for a bad one.
    int verdict = 0;
    for (int i = 0; i < 65536; ++i) {
        // The envelope swings between 0.1 and 0.5 four times per window. The inverted one is loud
        // where this one is quiet, so the average level matches while the envelopes disagree.
        const float mod = 0.3f + 0.2f * std::sin(float(i) * 6.2831853f / 16384.0f);
        const float inv = 0.3f - 0.2f * std::sin(float(i) * 6.2831853f / 16384.0f);
        const float tone = (i & 16) ? 1.0f : -1.0f;
        const float c = console_scale * mod * tone;
        const float s = shadow_scale * (shadow_inverted ? inv : mod) * tone;
        const int r = shadow_verifier_judge(v, c, c, s, s);
        if (r) verdict = r;
    }
    return verdict;
}

// Input scales for one window, with the verdict and the proven flag expected after it. A verdict
// of 0 means that the window decided nothing.
struct VerdictCase {
    const char* name;
    float console_scale, shadow_scale;
    bool inverted;
    int verdict;
    uint8_t proven;
};

TEST_F(SpuShadowTest, VerifierJudgesOneWindow) {
    const VerdictCase cases[] = {
        {"faithful", 1.0f, 1.0f, false, 1, 1},
        {"slightly quieter", 1.0f, 0.9f, false, 1, 1},
        {"silent", 0.0f, 0.0f, false, 0, 0},
        {"below the quiet level", 0.003f, 0.003f, false, 0, 0},
        {"inverted envelope", 1.0f, 1.0f, true, 2, 0},
        {"far too loud", 1.0f, 6.0f, false, 2, 0},
        {"too quiet to calibrate", 1.0f, 0.1f, false, 2, 0},
        {"level off, calibrates first", 1.0f, 0.4f, false, 0, 0},
    };
    for (const VerdictCase& c : cases) {
        ShadowVerifier v;
        shadow_verifier_init(&v);
        EXPECT_EQ(c.verdict, feed_window(&v, c.console_scale, c.shadow_scale, c.inverted)) << c.name;
        EXPECT_EQ(c.proven, v.proven) << c.name;
        // A full window is used up even when it gave no verdict, so the next one starts with an
        // empty history.
        EXPECT_EQ(0u, v.hist_len) << c.name;
    }
}

TEST_F(SpuShadowTest, CalibrationSettlesTheGainAfterThreeMatchingRatios) {
    ShadowVerifier v;
    shadow_verifier_init(&v);
    // Each window gives the ratio 1.0 / 0.4 = 2.5. While the gain is being settled no verdict is
    // given, so all three calls return 0.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(0, feed_window(&v, 1.0f, 0.4f, false));
    EXPECT_EQ(1, v.calibrated);
    EXPECT_NEAR(2.5f, v.gain, 0.1f);
    EXPECT_EQ(3u, v.cal_count);
}

TEST_F(SpuShadowTest, DemotionNeedsThreeBadWindowsAndDoublesTheNextPromotion) {
    ShadowVerifier v;
    shadow_verifier_init(&v);
    ASSERT_EQ(1, feed_window(&v, 1.0f, 1.0f, false));
    ASSERT_EQ(1, v.proven);
    // One good window in between pays back one bad one.
    const bool pattern[] = {true, true, false, true, true};
    // The count of bad windows runs 1, 2, 1, 2, 3 and reaches the limit on the last one. If a good
    // window cleared the count instead, it would end at 2 and the shadow would stay proven.
    for (bool bad : pattern) feed_window(&v, 1.0f, 1.0f, bad);
    EXPECT_EQ(0, v.proven);
    EXPECT_EQ(1u, v.reverts);
    EXPECT_EQ(2u, v.good_required);
    EXPECT_EQ(1, v.low_corr);
    const std::string reason = v.reason;
    // rfind with position 0 matches at the start of the string or not at all, so this is a prefix
    // test.
    EXPECT_EQ(0u, reason.rfind("shadow/canon correlation ", 0)) << reason;
    EXPECT_NE(std::string::npos, reason.find("(driver variant or unsupported feature)"));
    EXPECT_EQ(1, feed_window(&v, 1.0f, 1.0f, false));
    // After one demotion two good windows are required, so the first one is judged good but does
    // not promote yet.
    EXPECT_EQ(0, v.proven);
    EXPECT_EQ(1, feed_window(&v, 1.0f, 1.0f, false));
    EXPECT_EQ(1, v.proven);
}

TEST_F(SpuShadowTest, DegradedMessageIsPrintedWhenTheProvenShadowFails) {
    shadow_on();
    start_voices();
    // One full window is enough for the first promotion; the extra step carries the run past its
    // end.
    play(65536 + 4096);
    ASSERT_EQ(1u, info().proven);
    // Voice 0 turns to noise, which the shadow cannot follow: the console mix
    // now swells with voice 0 while the shadow swells with voice 1.
    testing::internal::CaptureStderr();
    w(kNonLo, 0x1);
    w(kSpucnt, 0xBF00);  // noise clock at its fastest
    // Four windows are played because demotion takes three bad ones. play() cannot be used here,
    // since it would write its own volume pattern to voice 0.
    for (int done = 0; done < 65536 * 4; done += 4096) {
        const bool high = (done / 16384) % 2;  // slower than the verifier's lag search
        w(voice_reg(0, 0), high ? 0x3FFF : 0x0400);
        w(voice_reg(0, 2), high ? 0x3FFF : 0x0400);
        w(voice_reg(1, 0), high ? 0x0400 : 0x3FFF);
        w(voice_reg(1, 2), high ? 0x0400 : 0x3FFF);
        advance(4096);
        pop_all();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    const ShadowInfo i = info();
    EXPECT_EQ(0u, i.proven);
    EXPECT_EQ(1u, i.reverts);
    EXPECT_NE(std::string::npos, err.find("[spu_shadow] DEGRADED: reverting to canon SPU mix \xE2\x80\x94 shadow/canon "
                                          "correlation "))
        << err;
    EXPECT_EQ(0u, std::string(i.reason).rfind("shadow/canon correlation ", 0)) << i.reason;
}

TEST_F(SpuShadowTest, VoiceSetBecomesProvenAndFeedsTheOutputWithoutTouchingSpuState) {
    // The reference run: the console mix alone.
    start_voices();
    const auto console = play(65536 * 2);
    // The reference state and RAM must be copied now, because the second run resets the SPU and
    // overwrites them.
    std::vector<uint8_t> ref_state(spu_snapshot_bytes());
    spu_snapshot_write(ref_state.data());
    std::vector<uint8_t> ref_ram(spu_get_ram_ptr(), spu_get_ram_ptr() + SPU_RAM_BYTES);

    // Both runs have to start from the same clock, or state that depends on the cycle count could
    // differ for reasons unrelated to the shadow.
    psx_cycles_reset_for_boot();
    shadow_on();
    start_voices();
    const auto shadowed = play(65536 * 2);
    std::vector<uint8_t> state(spu_snapshot_bytes());
    spu_snapshot_write(state.data());
    EXPECT_EQ(ref_state, state);
    EXPECT_EQ(0, std::memcmp(ref_ram.data(), spu_get_ram_ptr(), SPU_RAM_BYTES));

    const ShadowInfo i = info();
    EXPECT_EQ(1u, i.enabled);
    EXPECT_EQ(1u, i.proven);
    EXPECT_GE(i.last_corr, 0.5f);
    ASSERT_EQ(console.size(), shadowed.size());
    // Before the first analysis the output is the console mix; afterwards the shadow.
    const size_t first_window = (65536 - 2048) * 2;  // the judging block is already replaced
    EXPECT_TRUE(std::equal(console.begin(), console.begin() + first_window, shadowed.begin()));
    // The comparison starts 8192 samples, or 4096 frames, after the switch and asks for at least
    // one difference up to the end.
    EXPECT_FALSE(std::equal(console.begin() + first_window + 8192, console.end(), shadowed.begin() + first_window + 8192));
}

TEST_F(SpuShadowTest, FirstCdFrameSwitchesBackWithOneMessage) {
    shadow_on();
    start_voices();
    play(65536 + 4096);
    ASSERT_EQ(1u, info().proven);
    // 20000 queued frames outlast the 16384 played below, so CD input is present throughout.
    std::vector<int16_t> cd(2 * 20000, 1000);
    testing::internal::CaptureStderr();
    spu_cd_audio_push(cd.data(), 20000);
    w(kCdVolL, 0x4000);
    w(kCdVolR, 0x4000);
    w(kSpucnt, 0x8001);
    play(8192 * 2);
    const std::string err = testing::internal::GetCapturedStderr();
    // Counts the occurrences of the message, since a plain search could not tell one from many.
    EXPECT_EQ(1u, [&] {
        size_t n = 0;
        for (size_t at = err.find("CD/XA input"); at != std::string::npos; at = err.find("CD/XA input", at + 1)) ++n;
        return n;
    }());
    EXPECT_NE(std::string::npos, err.find("[spu_shadow] CD/XA input: canonical mix immediately"));
    const ShadowInfo i = info();
    // 16384 frames are far less than a window, so this demotion did not wait for the verifier to
    // collect bad ones.
    EXPECT_EQ(0u, i.proven);
    EXPECT_STREQ("CD/XA input uses the complete canonical mix", i.reason);
}

TEST_F(SpuShadowTest, SilentStreamNeverBecomesProven) {
    shadow_on();
    w(kMainVolL, 0x3FFF);
    w(kMainVolR, 0x3FFF);
    w(kSpucnt, 0x8000);
    play(65536 * 3);
    EXPECT_EQ(0u, info().proven);
    // Each 4096-frame advance is mixed in blocks of at most 2048, and the tap holds the latest
    // block, not the whole advance.
    EXPECT_EQ(2048, spu_shadow_tap_count());
    for (int16_t s : pop_all()) ASSERT_EQ(0, s);
}

TEST_F(SpuShadowTest, TapRecordsOnlyWhileEnabled) {
    start_voices();
    advance(100);
    EXPECT_EQ(0, spu_shadow_tap_count());
    shadow_on();
    // The reset in shadow_on() stopped the voices, so they are started again before the tap is
    // read.
    start_voices();
    advance(100);
    EXPECT_EQ(100, spu_shadow_tap_count());
    const ShadowTapFrame& f = spu_shadow_tap_buffer()[99];
    EXPECT_EQ(1u, f.spu_enable);
    EXPECT_EQ(0x3FFF, f.main_left_half);
    EXPECT_EQ(1, f.voices[0].valid);
    // Voices 0 to 2 were keyed on; voice 3 never was, so its tap entry is not valid.
    EXPECT_EQ(0, f.voices[3].valid);
}

}  // namespace
