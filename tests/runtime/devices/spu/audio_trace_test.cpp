/*
 * Checks the audio trace: an event ring, per-tap sample statistics and the sample rate of each
 * tap. Events and samples feed counters that audio_trace_get_stats copies out, while the events
 * themselves are read back from the ring. This state is global, so each test begins with a
 * power-on reset.
 */
#include <gtest/gtest.h>

#include <vector>

#include "runtime/devices/spu/audio_trace.h"

namespace {

class AudioTraceTest : public ::testing::Test {
protected:
    void SetUp() override { audio_trace_power_on_reset(); }
};

TEST_F(AudioTraceTest, RingKeepsTheNewest524288Events) {
    // The excess of 1000 pushes out events 0 to 999, so the oldest one left has sequence number
    // 1000.
    const uint32_t total = AUDIO_TRACE_RING + 1000;
    for (uint32_t i = 0; i < total; ++i) audio_trace_event(1, i, 0);
    EXPECT_EQ(uint64_t(total), audio_trace_events_total());
    std::vector<AudioTraceEvent> ev(AUDIO_TRACE_RING + 10);
    const uint32_t n = audio_trace_events_get(ev.data(), uint32_t(ev.size()));
    ASSERT_EQ(uint32_t(AUDIO_TRACE_RING), n);
    EXPECT_EQ(1000u, ev[0].seq);
    EXPECT_EQ(1000, ev[0].value);
    EXPECT_EQ(uint64_t(total - 1), ev[n - 1].seq);
    // A short buffer gets the newest events, still oldest first: here total - 3, total - 2 and
    // total - 1.
    EXPECT_EQ(3u, audio_trace_events_get(ev.data(), 3));
    EXPECT_EQ(uint64_t(total - 3), ev[0].seq);
    EXPECT_EQ(0u, audio_trace_events_get(nullptr, 3));
    EXPECT_EQ(0u, audio_trace_events_get(ev.data(), 0));
}

TEST_F(AudioTraceTest, FullScaleNegativeSampleIsNonzeroAndLoud) {
    // Four stereo pairs: (-32768, 0), (0, 0), (256, -256) and (0, 257). Three are nonzero, but
    // only the first and last are loud, because a magnitude of exactly 256 does not count.
    const int16_t frames[] = {-32768, 0, 0, 0, 256, -256, 0, 257};
    audio_trace_pcm(0, frames, 4);
    AudioTraceStats st;
    audio_trace_get_stats(&st);
    EXPECT_EQ(4u, st.frames[0]);
    EXPECT_EQ(3u, st.nonzero_frames[0]);
    EXPECT_EQ(2u, st.loud_frames[0]);
    // The magnitude of -32768 does not fit in 16 signed bits, so it has to be widened before it is
    // negated.
    EXPECT_EQ(32768u, st.peak[0]);
    // Tap 4 is out of range, and a null buffer or a count of zero or less adds nothing.
    audio_trace_pcm(4, frames, 4);
    audio_trace_pcm(1, nullptr, 4);
    audio_trace_pcm(1, frames, 0);
    audio_trace_pcm(1, frames, -1);
    EXPECT_EQ(0u, audio_trace_tap_total(1));
    EXPECT_EQ(0u, audio_trace_tap_total(4));
}

TEST_F(AudioTraceTest, WaterMarksAndCounters) {
    AudioTraceStats st;
    audio_trace_get_stats(&st);
    EXPECT_EQ(0u, st.queue_lowater);
    EXPECT_EQ(0u, st.queue_hiwater);
    // Later events carry this frame number until it is set again; the last event is checked for it
    // below.
    audio_trace_note_frame(77);
    audio_trace_event(2, 0, 500);
    audio_trace_event(2, 0, 300);
    audio_trace_event(2, 0, 900);
    audio_trace_event(3, 0, 0);
    audio_trace_event(4, 0, 0);
    audio_trace_event(5, 0, 0);
    audio_trace_event(6, 0, 0);
    audio_trace_event(6, 0, 0);
    audio_trace_event(9, 123, 0x10000005);
    audio_trace_get_stats(&st);
    EXPECT_EQ(3u, st.pump_calls);
    // The low mark reads 0 before the first pump event, yet ends at 300, so that initial 0 is not
    // taken as a minimum.
    EXPECT_EQ(300u, st.queue_lowater);
    EXPECT_EQ(900u, st.queue_hiwater);
    EXPECT_EQ(1u, st.pump_skips);
    EXPECT_EQ(1u, st.underruns);
    EXPECT_EQ(1u, st.mute_events);
    EXPECT_EQ(2u, st.unmute_events);
    // Kind 9 has no counter checked here but still counts as an event: 3 + 1 + 1 + 1 + 2 + 1 = 9.
    EXPECT_EQ(9u, st.events);
    AudioTraceEvent ev;
    ASSERT_EQ(1u, audio_trace_events_get(&ev, 1));
    EXPECT_EQ(77u, ev.frame);
    EXPECT_EQ(9, ev.kind);
    EXPECT_EQ(0x10000005u, ev.extra);
    audio_trace_get_stats(nullptr);
}

TEST_F(AudioTraceTest, TapRates) {
    for (uint32_t t = 0; t < 4; ++t) EXPECT_EQ(44100, audio_trace_tap_rate(t));
    // A rate of zero is ignored and the tap keeps what it had, be it the default or a rate set
    // earlier.
    audio_trace_set_tap_rate(1, 0);
    EXPECT_EQ(44100, audio_trace_tap_rate(1));
    audio_trace_set_tap_rate(2, 48000);
    EXPECT_EQ(48000, audio_trace_tap_rate(2));
    audio_trace_set_tap_rate(2, 0);
    EXPECT_EQ(48000, audio_trace_tap_rate(2));
    audio_trace_set_tap_rate(7, 22050);
    // An out-of-range tap reports the default rate, whatever was set for it.
    EXPECT_EQ(44100, audio_trace_tap_rate(7));
    audio_trace_init();  // rates survive a reset
    EXPECT_EQ(48000, audio_trace_tap_rate(2));
    EXPECT_EQ(-1, audio_trace_dump_wav(0, "x.wav", 0, 10));
    audio_trace_power_on_reset();  // power-on brings them back
    EXPECT_EQ(44100, audio_trace_tap_rate(2));
}

}  // namespace
