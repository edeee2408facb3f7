// Mixer paths, catch-up, CD audio input, capture buffers and the output ring.
#include "tests/runtime/devices/spu/spu_fixture.h"

using namespace spu_test;

namespace {

// The plain SpuTest fixture is enough here; the named subclass gives these mixer tests their own
// suite name.
class SpuMixTest : public SpuTest {};

// Builds interleaved stereo in which the left sample is base + i and the right sample its
// negation, so one value tells both frame and channel. Values are cut to 16 bits, so with a large
// n they wrap: frame 47200 from base 0 reads as -18336.
std::vector<int16_t> cd_frames(int n, int16_t base) {
    std::vector<int16_t> v(size_t(n) * 2);
    for (int i = 0; i < n; ++i) {
        v[size_t(i) * 2] = int16_t(base + i);
        v[size_t(i) * 2 + 1] = int16_t(-(base + i));
    }
    return v;
}

TEST_F(SpuMixTest, CatchUpRendersOneFramePerSevenHundredSixtyEightCycles) {
    psx_cycle_count += 767;
    spu_catch_up();
    EXPECT_EQ(0, spu_output_available());
    psx_cycle_count += 1;
    spu_catch_up();
    EXPECT_EQ(1, spu_output_available());
    psx_cycle_count += 768 * 3 + 500;  // the remainder waits for the next call
    spu_catch_up();
    EXPECT_EQ(4, spu_output_available());
    // 500 cycles were left over from the last call, so 268 more complete a frame of 768.
    psx_cycle_count += 268;
    spu_catch_up();
    EXPECT_EQ(5, spu_output_available());
    // Time going backwards re-anchors without rendering.
    psx_cycle_count -= 1000;
    spu_catch_up();
    EXPECT_EQ(5, spu_output_available());
    psx_cycle_count += 768;
    spu_catch_up();
    EXPECT_EQ(6, spu_output_available());
    SpuDebugInfo info;
    spu_debug_info(&info);
    EXPECT_EQ(6u, info.render_frames);
}

TEST_F(SpuMixTest, DisabledSpuOutputsSilenceAndLeavesTheCdRingAlone) {
    const auto cd = cd_frames(100, 1000);
    spu_cd_audio_push(cd.data(), 100);
    w(kCdVolL, 0x7FFF);
    w(kCdVolR, 0x7FFF);
    w(kMainVolL, 0x3FFF);
    w(kMainVolR, 0x3FFF);
    w(kSpucnt, 0x0001);  // CD audio on, SPU off
    advance(50);
    for (int16_t s : pop_all()) ASSERT_EQ(0, s);
    SpuDebugInfo info;
    spu_debug_info(&info);
    EXPECT_EQ(100u, info.cd_frames_queued);
    EXPECT_EQ(0u, info.cd_underflow_frames);
    EXPECT_EQ(0u, ram16(0));  // no capture either
    w(kSpucnt, 0x8001);
    advance(10);
    spu_debug_info(&info);
    // The ring was still full at 100 after 50 disabled frames, and the ten frames rendered since
    // the enable each took one.
    EXPECT_EQ(90u, info.cd_frames_queued);
    const auto out = pop_all();
    ASSERT_EQ(20u, out.size());
    // (1000 x 0x7FFF) >> 15 = 999, then x 0x7FFE >> 15 = 998.
    EXPECT_EQ(998, out[0]);
    EXPECT_EQ(-1000, out[1]);  // the shifts round toward minus infinity
    // Raw CD samples land in the capture buffers.
    EXPECT_EQ(1000, int16_t(ram16(0x000)));
    EXPECT_EQ(-1000, int16_t(ram16(0x400)));
    // Capture addresses are in bytes, so offset 0x012 holds the tenth 16-bit sample, 1000 + 9.
    EXPECT_EQ(1009, int16_t(ram16(0x012)));
}

TEST_F(SpuMixTest, CdUnderflowCountsOnlyAfterTheFirstPushSinceReset) {
    w(kSpucnt, 0x8001);
    advance(20);
    SpuDebugInfo info;
    spu_debug_info(&info);
    EXPECT_EQ(0u, info.cd_underflow_frames);
    const auto cd = cd_frames(5, 1);
    spu_cd_audio_push(cd.data(), 5);
    advance(20);
    spu_debug_info(&info);
    // Twenty frames are rendered against five queued ones, which leaves 15 without CD data. The 20
    // frames rendered before the push must not be in this count.
    EXPECT_EQ(15u, info.cd_underflow_frames);
    spu_cd_audio_reset();
    advance(20);
    spu_debug_info(&info);
    EXPECT_EQ(0u, info.cd_underflow_frames);
    // With CD audio off the ring is consumed but no underflow is counted.
    spu_cd_audio_push(cd.data(), 5);
    w(kSpucnt, 0x8000);
    advance(20);
    spu_debug_info(&info);
    EXPECT_EQ(0u, info.cd_frames_queued);
    EXPECT_EQ(0u, info.cd_underflow_frames);
}

TEST_F(SpuMixTest, OversizedCdPushKeepsTheNewestFrames) {
    const auto cd = cd_frames(400000, 0);
    spu_cd_audio_push(cd.data(), 400000);
    SpuDebugInfo info;
    spu_debug_info(&info);
    // The ring holds 352800 frames, so 400000 pushed at once lose the oldest 47200. The pushed
    // counter still counts all of them.
    EXPECT_EQ(352800u, info.cd_frames_queued);
    EXPECT_EQ(47200u, info.cd_frames_dropped);
    EXPECT_EQ(400000u, info.cd_frames_pushed);
    // The CD section is a 4-byte frame count followed by 4 bytes per stereo frame, oldest first,
    // so the first sample read at offset 4 is frame 47200.
    EXPECT_EQ(4u + 4u * 352800u, spu_cd_snapshot_bytes());
    std::vector<uint8_t> snap(spu_cd_snapshot_bytes());
    spu_cd_snapshot_write(snap.data());
    int16_t first[2];
    std::memcpy(first, snap.data() + 4, 4);
    EXPECT_EQ(int16_t(47200), first[0]);
    // A push into a nearly full ring drops the oldest queued frames.
    spu_cd_audio_push(cd.data(), 10);
    spu_debug_info(&info);
    EXPECT_EQ(352800u, info.cd_frames_queued);
    EXPECT_EQ(47210u, info.cd_frames_dropped);
    AudioTraceStats st;
    audio_trace_get_stats(&st);
    EXPECT_EQ(400010u, st.frames[1]);
    AudioTraceEvent ev;
    ASSERT_EQ(1u, audio_trace_events_get(&ev, 1));
    EXPECT_EQ(7, ev.kind);
    EXPECT_EQ(352800u, ev.extra);
}

TEST_F(SpuMixTest, FullOutputRingKeepsTheNewestFramesAndCountsDrops) {
    w(kSpucnt, 0x8001);
    w(kCdVolL, 0x7FFF);
    w(kMainVolL, 0x3FFF);
    // The drop counter is compared with its value at the start, so the test does not depend on it
    // being zero here.
    const uint64_t drops0 = spu_output_overflow_drops();
    const auto cd = cd_frames(16384 + 2048, 1);
    spu_cd_audio_push(cd.data(), 16384 + 2048);
    advance(16384);
    EXPECT_EQ(16384, spu_output_available());
    advance(2048);
    EXPECT_EQ(16384, spu_output_available());
    EXPECT_EQ(drops0 + 2048, spu_output_overflow_drops());
    int16_t f[2];
    ASSERT_EQ(1, spu_output_pop(f, 1));
    // 18432 frames went into a ring of 16384, so the first 2048 are gone and the oldest survivor
    // carries CD value 2049. Through the two volume steps it becomes 2048 and then 2047.
    EXPECT_EQ(((2049 * 0x7FFF) >> 15) * 0x7FFE >> 15, f[0]);
    spu_output_drop(100);
    EXPECT_EQ(16283, spu_output_available());
    // Dropping more frames than are queued just empties the ring; a pop from it then returns 0.
    spu_output_drop(1 << 20);
    EXPECT_EQ(0, spu_output_available());
    EXPECT_EQ(0, spu_output_pop(f, 1));
}

// The gate and the overlay are plain functions without a context argument, so the tests steer and
// observe them through these globals. A test that relies on them must set them first.
int g_gate = 0;
int gate() { return g_gate; }
int g_overlay_frames = 0;
// count is in stereo frames, so twice as many samples are overwritten. The constant 7 makes
// replaced output easy to recognise.
void overlay(int16_t* frames, int count) {
    g_overlay_frames += count;
    for (int i = 0; i < count * 2; ++i) frames[i] = 7;
}

TEST_F(SpuMixTest, GateKeepsFramesOutButTheSpuStillAdvancesAndTheOverlayEditsBlocks) {
    w(kSpucnt, 0x8001);
    const auto cd = cd_frames(100, 1);
    spu_cd_audio_push(cd.data(), 100);
    spu_set_output_gate(gate);
    g_gate = 1;
    advance(40);
    EXPECT_EQ(0, spu_output_available());
    SpuDebugInfo info;
    spu_debug_info(&info);
    // The 40 gated frames still took their CD input: 100 - 40 = 60.
    EXPECT_EQ(60u, info.cd_frames_queued);
    g_gate = 0;
    g_overlay_frames = 0;
    spu_set_pcm_overlay(overlay);
    advance(5);
    EXPECT_EQ(5, g_overlay_frames);
    const auto out = pop_all();
    ASSERT_EQ(10u, out.size());
    for (int16_t s : out) EXPECT_EQ(7, s);
    AudioTraceStats st;
    audio_trace_get_stats(&st);
    // Both trace counters include the gated frames: 40 + 5 = 45.
    EXPECT_EQ(45u, st.frames[0]);
    EXPECT_EQ(45u, st.frames[3]);
}

TEST_F(SpuMixTest, LongCatchUpIsMixedInBlocksOfAtMost2048Frames) {
    w(kSpucnt, 0x8000);
    g_overlay_frames = 0;
    int calls = 0;
    // The overlay is passed as a capture-free lambda, which cannot reach the local counter
    // directly. A static pointer can be used without a capture and is set again on each run.
    static int* s_calls = nullptr;
    s_calls = &calls;
    spu_set_pcm_overlay([](int16_t*, int count) {
        EXPECT_LE(count, 2048);
        (*s_calls)++;
    });
    advance(5000);
    // 5000 frames split into 2048 + 2048 + 904.
    EXPECT_EQ(3, calls);
    EXPECT_EQ(5000, spu_output_available());
}

TEST_F(SpuMixTest, NoiseVoicePlaysTheLfsr) {
    w(kSpucnt, 0x8000 | (0xF << 10) | (3 << 8));  // fastest noise clock
    w(kMainVolL, 0x3FFF);
    // The sample data is all zero, so nonzero output has to come from the noise generator.
    put_ram(0x1000, block(0x00, 0x02, std::vector<uint8_t>(28, 0)));
    setup_voice(0, 0x1000, 0x1000);
    w(kNonLo, 1);
    key_on(0);
    advance(64);
    int nonzero = 0;
    for (int16_t s : pop_all()) nonzero += s != 0;
    EXPECT_GT(nonzero, 50);
    SpuGlobalState gs;
    spu_get_global_state(&gs);
    EXPECT_NE(0u, gs.noise_lfsr);
    EXPECT_EQ(1u, gs.non);
}

// Each capture buffer is 0x400 bytes, or 512 samples. The status bit is clear while the first 256
// are written, set for the second 256, and clear again when the position wraps.
TEST_F(SpuMixTest, CaptureHalfShowsInStatus) {
    w(kSpucnt, 0x8000);
    advance(255);
    EXPECT_EQ(0u, r(kSpustat) & 0x800);
    advance(1);
    EXPECT_EQ(0x800u, r(kSpustat) & 0x800);
    advance(256);
    EXPECT_EQ(0u, r(kSpustat) & 0x800);
}

}  // namespace
