// Fast forward, load acceleration, FMV auto-skip and the frame's audio, with
// a fake CD-ROM, MDEC and SPU.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "frontend/host/host_audio.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_fastforward.h"
#include "runtime/config/run_settings.h"
#include "runtime/core/memory/memory.h"
#include "runtime/devices/sio/pad.h"
#include "runtime/host/env.h"
#include "tests/frontend/present/present_fake_host.h"

namespace {

using fake_host::st;

class FastForwardTest : public fake_host::Test {
protected:
    void TearDown() override {
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.loads.turbo_loads = 0; });
        g_present_fastforward.load_wall_multiplier = 0;
        run_settings_change(0, [&](Kelvane::RunSettings& rs) {
            rs.audio.turbo_sink = 0;
            rs.movies.auto_skip = 0;
            rs.movies.skip_no_xa = 0;
            rs.movies.skip_total_table = 0;
            rs.movies.skip_movie_id = 0;
        });
        unsetenv("PSX_FAST_FORWARD_SPEED");
        env_reset_for_test();
        present_cadence_settings_reset_for_test();
        fake_host::Test::TearDown();
    }
    // One host frame's share: load/FMV/audio, then the fast-forward and FMV
    // decimation; 1 when the frame would be presented.
    int frame(int* paced = nullptr) {
        load_accel_fmv_audio_tick();
        int p = 0;
        if (fast_forward_frame_step(&p)) return 0;
        if (paced) *paced = p;
        return fmv_skip_decimate() ? 0 : 1;
    }
};

TEST_F(FastForwardTest, TwoAndAHalfTimesPresentsEveryThirdFramePacedAt667ms) {
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.present.fast_forward_speed = 2.5; });
    st().turbo = 1;
    std::string presented;
    int paced_presents = 0;
    for (int i = 0; i < 9; ++i) {
        int paced = 0;
        const int p = frame(&paced);
        presented += p ? 'P' : '-';
        paced_presents += p && paced;
    }
    EXPECT_EQ(presented, "--P--P--P");
    EXPECT_EQ(paced_presents, 3);
    ASSERT_EQ(st().waits.size(), 9u);
    for (double w : st().waits) EXPECT_NEAR(w, 6.67, 0.01);
    EXPECT_EQ(g_present_cadence.fast_forward_active, 1);
    const std::vector<std::string> want = {"Fast forward: 2.5x"};
    EXPECT_EQ(st().osd, want);
    EXPECT_EQ(st().osd_ms, std::vector<int>{900});

    st().turbo = 0;
    EXPECT_EQ(frame(), 1);
    EXPECT_EQ(g_present_fastforward.skip, 0);
}

TEST_F(FastForwardTest, MaxPresentsOneInFourUnpaced) {
    setenv("PSX_FAST_FORWARD_SPEED", "max", 1);
    env_reset_for_test();
    st().turbo = 1;
    std::string presented;
    for (int i = 0; i < 8; ++i) {
        int paced = 0;
        const int p = frame(&paced);
        presented += p ? 'P' : '-';
        if (p) {
            EXPECT_EQ(paced, 1);  // keeps the wall pacer off
        }
    }
    EXPECT_EQ(presented, "---P---P");
    EXPECT_TRUE(st().waits.empty());
    const std::vector<std::string> want = {"Fast forward: max"};
    EXPECT_EQ(st().osd, want);
    EXPECT_EQ(st().osd_ms, std::vector<int>{900});
}

TEST_F(FastForwardTest, KeyIgnoredWithoutFocusAndInToggleMode) {
    const struct {
        int focused, toggle_mode, turbo, latched;
        bool active;
    } cases[] = {
        {1, 0, 1, 0, true}, {0, 0, 1, 0, false}, {1, 1, 1, 0, false}, {0, 1, 0, 1, true},
    };
    for (const auto& c : cases) {
        present_fastforward_power_on_reset();
        st().waits.clear();
        st().focused = c.focused;
        run_settings_change(
            0, [&](Kelvane::RunSettings& rs) { rs.present.fast_forward_toggles = uint8_t(c.toggle_mode); });
        st().turbo = c.turbo;
        g_present_fastforward.manual_latched = c.latched;
        frame();
        EXPECT_EQ(st().waits.size(), c.active ? 1u : 0u);
    }
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.present.fast_forward_toggles = 0; });
}

TEST_F(FastForwardTest, LoadAccelerationOnsetAndRelease) {
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.loads.turbo_loads = 1; });
    //                      first 3 loading frames off, 4th on; 6 frames of release, 7th off
    const char* loading = "LLLLL.......L";
    const char* accel = "...XXXXXXXX..";
    for (int i = 0; loading[i]; ++i) {
        st().cd_loading = loading[i] == 'L';
        load_accel_fmv_audio_tick();
        EXPECT_EQ(load_acceleration_active(), accel[i] == 'X') << "frame " << i;
        EXPECT_EQ(g_present_cadence.fast_forward_active, accel[i] == 'X') << "frame " << i;
    }
}

TEST_F(FastForwardTest, LoadAccelerationNeedsTheGameStartedAndTheSetting) {
    const struct {
        int enabled, started;
    } cases[] = {{0, 1}, {1, 0}};
    for (const auto& c : cases) {
        present_fastforward_power_on_reset();
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.loads.turbo_loads = c.enabled; });
        st().game_started = c.started;
        st().cd_loading = 1;
        for (int i = 0; i < 10; ++i) load_accel_fmv_audio_tick();
        EXPECT_EQ(load_acceleration_active(), 0);
    }
}

TEST_F(FastForwardTest, BootSkipPresentsEveryThirtiethFrameAndStillWallPaces) {
    st().boot_turbo = 1;  // load acceleration itself is off
    const int multipliers[] = {0, 2};
    for (int m : multipliers) {
        present_fastforward_power_on_reset();
        st().waits.clear();
        g_present_fastforward.load_wall_multiplier = m;
        int presents = 0, paced_presents = 0;
        for (int i = 0; i < 60; ++i) {
            int paced = 0;
            if (frame(&paced)) {
                ++presents;
                paced_presents += paced;
            }
        }
        EXPECT_EQ(presents, 2);
        EXPECT_EQ(g_present_fastforward.loads_frames, 60u);
        if (m == 0) {
            EXPECT_EQ(paced_presents, 0);  // the wall pacer paces them
            EXPECT_TRUE(st().waits.empty());
        } else {
            EXPECT_EQ(paced_presents, 2);
            ASSERT_EQ(st().waits.size(), 60u);
            EXPECT_NEAR(st().waits[0], g_present_cadence.pacer_period_ms / 2, 1e-9);
        }
    }
}

TEST_F(FastForwardTest, LoadTransitionsAreRecorded) {
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.loads.turbo_loads = 1; });
    st().ticks = 1234;
    const char* loading = "..LLLL...";
    for (int i = 0; loading[i]; ++i) {
        st().cd_loading = loading[i] == 'L';
        st().cd_read = st().cd_loading;
        load_accel_fmv_audio_tick();
    }
    LoadTransition rows[8];
    const uint32_t n = load_transitions_get(rows, 8);
    ASSERT_EQ(n, 3u);  // loading starts, acceleration joins on the 4th frame, loading ends
    EXPECT_EQ(rows[0].read, 1);
    EXPECT_EQ(rows[0].load, 1);
    EXPECT_EQ(rows[0].turbo, 0);
    EXPECT_EQ(rows[0].load_run, 1);
    EXPECT_EQ(rows[0].host_ms, 1234u);
    EXPECT_EQ(rows[1].turbo, 1);
    EXPECT_EQ(rows[1].load_run, 4);
    EXPECT_EQ(rows[2].load, 0);
    EXPECT_EQ(rows[2].turbo, 1);  // the release keeps it on
    char json[512];
    ASSERT_EQ(load_transitions_json(json, sizeof json), 1);
    EXPECT_NE(std::string(json).find("\"load_run\":4"), std::string::npos);
}

TEST_F(FastForwardTest, FmvSkipWritesTheEndTotalOrPressesStart) {
    const uint32_t table = 0x80010000u, movie = 0x80010100u;
    const struct {
        uint32_t table;
        bool start;
    } cases[] = {{table, false}, {0, true}};
    for (const auto& c : cases) {
        present_fastforward_power_on_reset();
        psx_write_byte(movie, 2);
        psx_host_write_half(table + 4, 0x1234);
        sio_set_pad_state_slot(0, 0xFFFF);
        run_settings_change(0, [&](Kelvane::RunSettings& rs) {
            rs.movies.auto_skip = 1;
            rs.movies.skip_total_table = c.table;
            rs.movies.skip_movie_id = movie;
        });
        st().xa = 1;
        st().mdec = 1;
        load_accel_fmv_audio_tick();
        EXPECT_EQ(fmv_skip_acting(), 1);
        EXPECT_EQ(psx_read_half(table + 4), c.start ? 0x1234u : 3u);
        EXPECT_EQ(sio_get_pad_buttons_slot(0), c.start ? 0xFFF7 : 0xFFFF);
    }
}

TEST_F(FastForwardTest, FmvSkipArmedFourFramesAfterTheLastDecode) {
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.movies.auto_skip = 1; });
    st().xa = 1;
    const uint32_t decodes[] = {1, 2, 2, 2, 2, 2, 3, 3};
    const int acting[] = {1, 1, 1, 1, 1, 0, 1, 1};
    for (int i = 0; i < 8; ++i) {
        st().mdec = decodes[i];
        load_accel_fmv_audio_tick();
        EXPECT_EQ(fmv_skip_acting(), acting[i]) << "frame " << i;
    }
    // Without XA nothing is armed unless asked.
    present_fastforward_power_on_reset();
    st().xa = 0;
    st().mdec = 10;
    load_accel_fmv_audio_tick();
    EXPECT_EQ(fmv_skip_acting(), 0);
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.movies.skip_no_xa = 1; });
    st().mdec = 11;
    load_accel_fmv_audio_tick();
    EXPECT_EQ(fmv_skip_acting(), 1);
}

TEST_F(FastForwardTest, FmvSkipFadesOutMutesAndPresentsOneInThirty) {
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.movies.auto_skip = 1; });
    st().xa = 1;
    int presents = 0;
    for (int i = 0; i < 60; ++i) {
        st().mdec = uint32_t(i + 1);  // a new frame decoded every VBlank
        presents += frame();
        EXPECT_EQ(g_audio_gate, 1);
    }
    EXPECT_EQ(presents, 2);
    EXPECT_TRUE(st().pumps.empty());
    // One block, fading from full to nearly silent.
    ASSERT_EQ(st().out.size(), 1764u * 2);
    EXPECT_EQ(st().out[0], 10000);
    EXPECT_EQ(st().out[1], 10000);
    EXPECT_EQ(st().out[882 * 2], 5000);
    EXPECT_EQ(st().out[1763 * 2], int16_t(10000.0 * (1.0 - 1763.0 / 1764.0)));
    for (size_t i = 2; i < st().out.size(); i += 2) EXPECT_LE(st().out[i], st().out[i - 2]);
}

TEST_F(FastForwardTest, AudioReturnsEightFramesAfterTheSkipWithFadeIn) {
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.movies.auto_skip = 1; });
    st().xa = 1;
    st().mdec = 1;
    load_accel_fmv_audio_tick();
    st().xa = 0;  // the movie is over
    g_audio_unmute_resync = 0;
    for (int i = 0; i < 8; ++i) {
        load_accel_fmv_audio_tick();
        EXPECT_TRUE(st().pumps.empty()) << "frame " << i;
    }
    load_accel_fmv_audio_tick();
    ASSERT_EQ(st().pumps.size(), 1u);
    EXPECT_EQ(st().pumps[0], 0);
    EXPECT_EQ(sdl_audio_fadein_left, 1764);
    EXPECT_EQ(g_audio_unmute_resync, 1);
    EXPECT_EQ(g_audio_gate, 0);
}

TEST_F(FastForwardTest, TurboSinkWhileAcceleratedThenFadeIn) {
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.audio.turbo_sink = 1; });
    st().boot_turbo = 1;
    load_accel_fmv_audio_tick();
    EXPECT_EQ(g_audio_gate, 2);
    EXPECT_EQ(g_present_fastforward.audio_sink_active, 1);
    st().boot_turbo = 0;
    sdl_audio_fadein_left = 0;
    load_accel_fmv_audio_tick();
    EXPECT_EQ(g_audio_gate, 0);
    EXPECT_EQ(g_present_fastforward.audio_sink_active, 0);
    EXPECT_EQ(sdl_audio_fadein_left, 1764);
    const std::vector<int> want = {1, 0};
    EXPECT_EQ(st().pumps, want);
}

}  // namespace
