// The host audio output: the pump against the real SPU output ring, and the
// device on SDL's dummy driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "frontend/host/host_audio.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/devices/spu/audio_trace.h"
#include "runtime/devices/spu/spu.h"
#include "runtime/host/env.h"

namespace {

// Sample value that level_overlay writes; a test may change it between make_frames calls, and
// SetUp puts it back to 10000.
int16_t s_level = 10000;

// Every SPU frame becomes a known level, so the ring's contents can be checked.
void level_overlay(int16_t* frames, int count) {
    // The buffer holds interleaved stereo, so count frames are count * 2 samples.
    for (int i = 0; i < count * 2; ++i) frames[i] = s_level;
}

class HostAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string because a later setenv may invalidate the pointer getenv returned.
        saved_driver_ = std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "";
        unsetenv("KELVANE_AUDIO_LEGACY");
        env_reset_for_test();
        host_audio_power_on_reset();
        spu_set_pcm_overlay(level_overlay);
        s_level = 10000;
        // Settles cycles that have already elapsed, so a later make_frames(n) adds just its own n
        // frames.
        spu_catch_up();
    }
    void TearDown() override {
        // The device goes first, then the hooks. The hooks are process-wide, so leaving the
        // overlay in place would overwrite the audio of later tests.
        psx_host_audio_shutdown();
        spu_set_pcm_overlay(nullptr);
        spu_set_output_gate(nullptr);
        psx_set_midframe_audio_pump(nullptr);
        setenv("SDL_AUDIODRIVER", saved_driver_.c_str(), 1);
        unsetenv("KELVANE_AUDIO_LEGACY");
        env_reset_for_test();
        host_audio_power_on_reset();
    }
    // Produces SPU output without running a CPU: it moves the cycle counter on by 768 per frame
    // and lets the SPU catch up. 5000 frames advance it by 3,840,000 cycles.
    static void make_frames(uint64_t frames) {
        psx_cycle_count += frames * 768;
        spu_catch_up();
    }
    static std::vector<AudioTraceEvent> events_of(uint32_t kind) {
        std::vector<AudioTraceEvent> all(4096);
        // Shrinks the buffer to the number of events really returned; at most 4096 can be fetched.
        all.resize(audio_trace_events_get(all.data(), uint32_t(all.size())));
        std::vector<AudioTraceEvent> out;
        for (const auto& e : all)
            if (e.kind == kind) out.push_back(e);
        return out;
    }
    std::string saved_driver_;
};

TEST_F(HostAudioTest, HeadlessOpensNothingAndTheSinkDropsTheSurplus) {
    testing::internal::CaptureStderr();
    psx_host_audio_start(1, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(sdl_audio_device, 0u);
    EXPECT_EQ(psx_host_audio_ring_ready(), 0);

    make_frames(5000);
    ASSERT_EQ(spu_output_available(), 5000);
    // Started after the frames are made and just before the pump, so the single-event checks below
    // see this pump alone.
    audio_trace_init();
    sdl_audio_pump(true);
    EXPECT_EQ(spu_output_available(), 0);
    EXPECT_EQ(g_turbo_audio_sink_frames, 5000u);  // 2,952 dropped and 2,048 moved
    auto renders = events_of(2);
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_EQ(renders[0].value, 2048);
    auto sinks = events_of(10);
    ASSERT_EQ(sinks.size(), 1u);
    EXPECT_EQ(sinks[0].value, 2048);

    // Without a device the normal pump still drains, so the SPU never backs up.
    make_frames(3000);
    // 3000 frames exceed the 2048 moved by the pump above, so the ring is checked only after two
    // calls.
    sdl_audio_pump(false);
    sdl_audio_pump(false);
    EXPECT_EQ(spu_output_available(), 0);
    // The normal pump leaves the sink counter alone, so it still holds the turbo total.
    EXPECT_EQ(g_turbo_audio_sink_frames, 5000u);
}

TEST_F(HostAudioTest, AFailingDriverLeavesAudioOffWithOneLine) {
    setenv("SDL_AUDIODRIVER", "kelvane-no-such-driver", 1);
    testing::internal::CaptureStderr();
    psx_host_audio_start(0, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    // rfind with position 0 matches only at the start of the string, which makes this a prefix
    // test.
    EXPECT_EQ(err.rfind("kelvane: audio off (", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_EQ(sdl_audio_device, 0u);
    make_frames(100);
    sdl_audio_pump(false);
    EXPECT_EQ(spu_output_available(), 0);
    // Both start at impossible values, so the checks below prove they were written even though the
    // call returns 0.
    double fill = -1;
    int legacy = -1;
    EXPECT_EQ(psx_audio_out_stats(&fill, nullptr, nullptr, nullptr, nullptr, &legacy, nullptr), 0);
    EXPECT_EQ(fill, 0.0);
    EXPECT_EQ(legacy, 0);
}

TEST_F(HostAudioTest, LegacySwitchReadsTheFirstCharacter) {
    struct Case {
        const char* value;  // null: unset
        bool legacy;
    };
    // "0yes" stays off and "yes" turns legacy on, which shows that the rest of the text is
    // ignored; unset and empty both mean off.
    for (const Case& k : {Case{nullptr, false}, Case{"", false}, Case{"0", false}, Case{"0yes", false},
                          Case{"1", true}, Case{"yes", true}}) {
        if (k.value)
            setenv("KELVANE_AUDIO_LEGACY", k.value, 1);
        else
            unsetenv("KELVANE_AUDIO_LEGACY");
        // Needed after each change of the variable, so that the next read sees the new value.
        env_reset_for_test();
        EXPECT_EQ(audio_legacy_mode(), k.legacy) << (k.value ? k.value : "(unset)");
    }
}

TEST_F(HostAudioTest, RingModePlaysAToneWithoutUnderrunsOncePrimed) {
    psx_host_audio_start(0, 200);
    ASSERT_NE(sdl_audio_device, 0u) << SDL_GetError();
    ASSERT_EQ(psx_host_audio_ring_ready(), 1);
    EXPECT_EQ(g_audio_host_rate, 44100);
    RabState* ring = psx_host_audio_ring();
    EXPECT_DOUBLE_EQ(ring->cfg.target_ms, 200.0);

    // A square tone, topped up whenever the ring falls below its target.
    int phase = 0;
    auto feed = [&](int frames) {
        // Rounds up to whole blocks of 256: the first feed asks for 11,025 frames and makes 44
        // blocks, or 11,264 frames, about 255 ms. The level flips once per block.
        for (int done = 0; done < frames; done += 256) {
            s_level = (phase++ & 1) ? 8000 : -8000;
            make_frames(256);
            sdl_audio_pump(false);
        }
    };
    feed(44100 * 250 / 1000);
    RabStats st{};
    // Bounds the wait if the device never pulls; the loop normally ends after half a second of
    // audio has been pulled.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    uint64_t primed_underruns = 0;
    bool primed = false;
    while (std::chrono::steady_clock::now() < deadline) {
        rab_get_stats(ring, &st);
        // Underruns before priming are allowed, so their count at the first primed reading becomes
        // the baseline for the final check.
        if (!primed && ring->primed) {
            primed = true;
            primed_underruns = st.underrun_frames;
        }
        if (primed && st.frames_pulled > 44100 / 2) break;
        // Refills from 30 ms above the 200 ms target; 1024 frames add about 23 ms.
        if (rab_fill_ms(ring) < 230.0) feed(1024);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(primed);
    EXPECT_GT(st.frames_pulled, uint64_t(44100 / 2));
    EXPECT_EQ(st.underrun_frames, primed_underruns);
    EXPECT_EQ(st.overflow_frames, 0u);

    double fill = 0, target = 0, adjust = 1;
    uint64_t under = 1, over = 1;
    int legacy = 1;
    int32_t rate = 0;
    EXPECT_EQ(psx_audio_out_stats(&fill, &target, &under, &over, &adjust, &legacy, &rate), 1);
    EXPECT_EQ(target, 200.0);
    EXPECT_EQ(legacy, 0);
    EXPECT_EQ(rate, 44100);
    EXPECT_LE(std::abs(adjust), 0.005);
    EXPECT_GT(audio_trace_tap_total(2), 0u);

    // TearDown shuts down again, so a second call has to be harmless.
    psx_host_audio_shutdown();
    EXPECT_EQ(sdl_audio_device, 0u);
    EXPECT_EQ(psx_host_audio_ring_ready(), 0);
}

TEST_F(HostAudioTest, FadeInAndFlushThroughThePump) {
    psx_host_audio_start(0, 0);
    ASSERT_NE(sdl_audio_device, 0u) << SDL_GetError();
    psx_sdl_audio_set_paused(sdl_audio_device, 1);  // hold the ring still
    RabState* ring = psx_host_audio_ring();
    // Later positions are taken relative to this one, so anything written during start does not
    // matter.
    const uint64_t base = ring->write_pos;
    // The fade is longer than one 1000-frame pump, so the remaining 764 frames must carry over
    // into the second.
    sdl_audio_fadein_left = 1764;
    make_frames(1000);
    sdl_audio_pump(false);
    make_frames(1000);
    sdl_audio_pump(false);
    ASSERT_EQ(ring->write_pos, base + 2000);
    // write_pos keeps counting past the capacity, hence the modulo; * 2 picks the left sample, and
    // 32768 scales the float back to 16-bit range.
    auto sample = [&](uint64_t n) { return int(ring->ring[((base + n) % uint64_t(ring->capacity)) * 2] * 32768.0f); };
    EXPECT_EQ(sample(0), 0);
    // One fade frame is left here, so the gain is 1763/1764 and 10000 becomes 9994.
    EXPECT_EQ(sample(1763), int(int16_t(10000.0f * (1.0f - 1.0f / 1764.0f))));
    EXPECT_EQ(sample(1764), 10000);
    EXPECT_EQ(sample(1999), 10000);

    // A flush request empties the SPU side and rebases the underrun count.
    make_frames(500);
    g_audio_cycle_resync = 1;
    sdl_audio_pump(false);
    EXPECT_EQ(g_audio_cycle_resync, 0);
    EXPECT_EQ(g_audio_unmute_resync, 1);
    EXPECT_EQ(spu_output_available(), 0);
    // The 500 frames were discarded, not passed on to the host ring.
    EXPECT_EQ(ring->write_pos, base + 2000);

    // Muted: the gate keeps the SPU's frames out of its ring; the midframe pump idles.
    g_audio_gate = 1;
    EXPECT_EQ(spu_output_suppressed(), 1);
    g_audio_gate = 0;
    EXPECT_EQ(spu_output_suppressed(), 0);
}

TEST_F(HostAudioTest, LegacyModeQueuesAndCapsTheQueue) {
    setenv("KELVANE_AUDIO_LEGACY", "1", 1);
    env_reset_for_test();
    psx_host_audio_start(0, 0);
    ASSERT_NE(sdl_audio_device, 0u) << SDL_GetError();
    EXPECT_EQ(psx_host_audio_ring_ready(), 0);
    // A paused device consumes nothing, and the clear then removes anything queued at start, so
    // the size below comes from these pumps alone.
    psx_sdl_audio_set_paused(sdl_audio_device, 1);
    psx_sdl_audio_clear(sdl_audio_device);
    audio_trace_init();
    // Six blocks would be 49,152 bytes, enough to run past the cap.
    for (int i = 0; i < 6; ++i) {
        make_frames(2048);
        sdl_audio_pump(false);
    }
    // 200 ms is 35,280 bytes: the queue stops growing past it.
    const uint32_t q = psx_sdl_audio_queued_size(sdl_audio_device);
    EXPECT_GT(q, 35280u);
    // The queue may overshoot by at most one block of 2048 frames at 4 bytes each.
    EXPECT_LE(q, 35280u + 2048u * 4u);
    EXPECT_FALSE(events_of(3).empty());
    int legacy = 0;
    double fill = 0;
    EXPECT_EQ(psx_audio_out_stats(&fill, nullptr, nullptr, nullptr, nullptr, &legacy, nullptr), 1);
    EXPECT_EQ(legacy, 1);
    // 44,100 frames of 4 bytes make 176,400 bytes per second, so 40,960 queued bytes would read as
    // about 232 ms.
    EXPECT_NEAR(fill, double(q) / 176400.0 * 1000.0, 1e-9);
}

}  // namespace
