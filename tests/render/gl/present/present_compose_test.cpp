// The present step's CPU side: smoothing of repeated frames, the frame blend,
// the present ring, the 24-bit cut-over, inert netplay rules and the
// screenshot queue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/present/present_netplay.h"
#include "frontend/present/present_shot.h"
#include "render/gl/present/present_compose.h"
#include "render/gl/present/present_sw.h"
#include "runtime/config/run_settings.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/devices/mdec/mdec.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/host/env.h"

namespace {

struct PresentCompose : ::testing::Test {
    void SetUp() override {
        unsetenv("PSX_FRAME_BLEND");
        unsetenv("PSX_NET_FMV_PRESENT_DIV");
        present_compose_power_on_reset();
        env_reset_for_test();
        present_netplay_power_on_reset();
        present_shot_power_on_reset();
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.smooth_60fps = 0; });
    }
    void TearDown() override {
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.smooth_60fps = 0; });
        mdec_last_color_decode_cycle = k_mdec_no_color_decode;
        unsetenv("PSX_FRAME_BLEND");
        unsetenv("PSX_NET_FMV_PRESENT_DIV");
        env_reset_for_test();
    }
};

std::vector<uint32_t> frame(int w, int h, uint32_t colour) { return std::vector<uint32_t>(size_t(w) * h, colour); }

uint32_t avg(uint32_t a, uint32_t b) { return 0xFF000000u | (((a >> 1) & 0x7F7F7F) + ((b >> 1) & 0x7F7F7F)); }

// 30 FPS content (each picture twice) comes out as real and in-between frames.
TEST_F(PresentCompose, SmoothingTurnsRepeatedFramesIntoInBetweens) {
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.smooth_60fps = 1; });
    const uint32_t P = 0xFF102030, Q = 0xFF203040, R = 0xFF304050;
    const struct {
        uint32_t in, out;
    } steps[] = {{P, P}, {P, P}, {Q, avg(P, Q)}, {Q, Q}, {R, avg(Q, R)}, {R, R}};
    int i = 0;
    for (const auto& s : steps) {
        auto f = frame(64, 48, s.in);
        smooth_60_present(f.data(), 64, 48, 1);
        EXPECT_EQ(f[0], s.out) << "frame " << i;
        EXPECT_EQ(f[64 * 48 - 1], s.out) << "frame " << i;
        ++i;
    }
}

TEST_F(PresentCompose, SmoothingLeavesASceneCutAlone) {
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.smooth_60fps = 1; });
    const uint32_t dark = 0xFF000000, bright = 0xFFFFFFFF;
    for (uint32_t c : {dark, dark}) {
        auto f = frame(32, 32, c);
        smooth_60_present(f.data(), 32, 32, 1);
    }
    auto cut = frame(32, 32, bright);
    smooth_60_present(cut.data(), 32, 32, 1);
    EXPECT_EQ(cut[0], bright);
    EXPECT_EQ(g_smooth_60_state.repeat_seen, 0);
}

TEST_F(PresentCompose, SmoothingDropsItsStateWhenDisabledOrResized) {
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.smooth_60fps = 1; });
    auto f = frame(16, 16, 0xFF111111);
    smooth_60_present(f.data(), 16, 16, 1);
    EXPECT_EQ(g_smooth_60_state.valid, 1);
    smooth_60_present(f.data(), 16, 16, 0);
    EXPECT_EQ(g_smooth_60_state.valid, 0);
    EXPECT_TRUE(g_smooth_60_state.prev.empty());
    smooth_60_present(f.data(), 16, 16, 1);
    auto g = frame(8, 32, 0xFF111111);
    smooth_60_present(g.data(), 8, 32, 1);
    EXPECT_EQ(g_smooth_60_state.width, 8u);
    EXPECT_EQ(g_smooth_60_state.repeat_seen, 0);
}

TEST_F(PresentCompose, FrameBlendNeedsTheSameWidthAndHeight) {
    const uint32_t a = 0xFF204060, b = 0xFF406080;
    const struct {
        int w, h;
        uint32_t colour;
        int blended;
        uint32_t expect;
    } steps[] = {
        {640, 512, a, 0, a},           // first frame is only stored
        {640, 512, b, 1, avg(b, a)},   // 327,680 pixels blend
        {640, 256, a, 0, a},           // another shape: stored, not blended
        {320, 512, b, 0, b},           // same pixel count, other shape: not blended
        {320, 512, a, 1, avg(a, b)},
        {640, 513, b, 0, b},           // larger than the history: untouched
    };
    for (const auto& s : steps) {
        auto f = frame(s.w, s.h, s.colour);
        EXPECT_EQ(present_frame_blend(f.data(), s.w, s.h), s.blended) << s.w << "x" << s.h;
        EXPECT_EQ(f[0], s.expect) << s.w << "x" << s.h;
    }
}

TEST_F(PresentCompose, FrameBlendSwitchIsReadOnce) {
    setenv("PSX_FRAME_BLEND", "1yes", 1);
    EXPECT_EQ(present_frame_blend_enabled(), 1);
    setenv("PSX_FRAME_BLEND", "0", 1);
    EXPECT_EQ(present_frame_blend_enabled(), 1);
    env_reset_for_test();
    EXPECT_EQ(present_frame_blend_enabled(), 0);
}

TEST_F(PresentCompose, RingKeepsTheLast4096Presents) {
    EXPECT_EQ(present_ring_get(0, nullptr), 0);
    for (int i = 0; i < 5000; ++i) present_ring_commit(i % 4, 320 + i % 7, 240, 70000);
    EXPECT_EQ(present_ring_total(), 5000u);
    PresentRingEntry e{};
    const struct {
        uint64_t seq;
        int ok;
    } reads[] = {{5000 - 4096, 1}, {5000 - 4097, 0}, {4999, 1}, {5000, 0}};
    for (const auto& r : reads) EXPECT_EQ(present_ring_get(r.seq, &e), r.ok) << r.seq;
    ASSERT_EQ(present_ring_get(4999, &e), 1);
    EXPECT_EQ(e.kind, 4999 % 4);
    EXPECT_EQ(e.width, 320 + 4999 % 7);
    EXPECT_EQ(e.present_width, 65535) << "saturated";
    EXPECT_EQ(e.fallback, 0);
}

// A movie that starts on a 24-bit display after a quiet stretch: the first two
// staged frames are black, the third shows the movie.
TEST_F(PresentCompose, FirstTwoStagedMovieFramesAreBlank) {
    for (int i = 0; i < 1024 * 512; ++i) g_vram[i] = 0xFFFF;
    GpuDisplayInfo info{};
    info.width = 16;
    info.height = 8;
    info.frame_height = 8;
    info.is_24bit = 1;
    std::vector<uint32_t> px(16 * 8);
    mdec_last_color_decode_cycle = k_mdec_no_color_decode;
    depth24_cutover_tick(1);  // quiet: a gap is seen
    mdec_last_color_decode_cycle = psx_get_cycle_count();
    const uint32_t expect[] = {0xFF000000u, 0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu};
    int n = 0;
    for (uint32_t e : expect) {
        depth24_cutover_tick(1);
        ASSERT_EQ(depth24_stage_scanout(&info, px.data(), 16), 8u);
        EXPECT_EQ(px[3], e) << "staged frame " << n;
        EXPECT_EQ(px[16 * 7 + 3], e) << "staged frame " << n;  // the right columns are a trailing margin
        ++n;
    }
    // A 15-bit frame between disarms a pending blank.
    depth24_cutover_tick(0);
    EXPECT_EQ(g_d24_cutover.blank, 0);
    EXPECT_EQ(g_d24_cutover.saw_gap, 1);
}

// The composed 15-bit frame is what the GPU's display reader gives for every
// pixel, also where the display wraps past VRAM's right edge and after the
// screen colour table changes.
TEST_F(PresentCompose, Composed15BitFrameMatchesTheDisplayReader) {
    for (uint32_t i = 0; i < 1024 * 512; ++i) g_vram[i] = uint16_t(i * 2654435761u >> 7);
    const struct {
        int x, y, w, h, screen_kind;
    } cases[] = {{0, 0, 320, 240, 0}, {900, 500, 256, 20, 0}, {16, 8, 640, 480, 1}, {16, 8, 640, 480, 0}};
    for (const auto& c : cases) {
        gpu_set_screen_kind(c.screen_kind);
        GpuDisplayInfo info{c.x, c.y, c.w, c.h, c.h, 0, 0, 0, 0, 0};
        std::vector<uint32_t> out(size_t(c.w) * c.h);
        present_compose_15bit(&info, out.data());
        int bad = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) bad += out[size_t(y) * c.w + x] != gpu_display_pixel_argb(&info, x, y);
        EXPECT_EQ(bad, 0) << c.x << "," << c.y << " kind " << c.screen_kind;
    }
    // Kind 1 really changes colours, so the table had to follow it.
    GpuDisplayInfo info{0, 0, 64, 1, 1, 0, 0, 0, 0, 0};
    int changed = 0;
    for (int x = 0; x < 64; ++x) {
        gpu_set_screen_kind(0);
        const uint32_t plain = gpu_display_pixel_argb(&info, x, 0);
        gpu_set_screen_kind(1);
        changed += gpu_display_pixel_argb(&info, x, 0) != plain;
    }
    EXPECT_GT(changed, 32);
    gpu_set_screen_kind(0);
}

// Blanking is armed again only after a whole 30-step window without decoding.
TEST_F(PresentCompose, ContinuousMovieDecodingIsNotBlankedAgain) {
    psx_advance_cycles(40u * 338688u);
    const uint64_t now = psx_get_cycle_count();
    constexpr uint64_t k_step = 338688;
    const struct {
        int64_t age_steps;  // -1: no decode ever
        bool arms;
    } ticks[] = {
        {-1, false},  // quiet: a gap is seen
        {0, true},    // decoding starts: the first staged frames blank
        {0, false},   // still decoding
        {5, false},   // a short pause (not within 3 steps, within 30)
        {0, false},   // decoding again without a whole quiet window
        {31, false},  // a whole window without decoding
        {0, true},
    };
    int n = 0;
    for (const auto& t : ticks) {
        mdec_last_color_decode_cycle = t.age_steps < 0 ? k_mdec_no_color_decode : now - uint64_t(t.age_steps) * k_step;
        g_d24_cutover.blank = 0;  // staged frames used any earlier blanks up
        depth24_cutover_tick(1);
        EXPECT_EQ(g_d24_cutover.blank == 2, t.arms) << "tick " << n;
        ++n;
    }
}

TEST_F(PresentCompose, NetplayRulesAreInertWithoutASession) {
    int w = 64;
    std::vector<uint32_t> px(64 * 4, 1);
    EXPECT_FALSE(crop_present_to_netplay_local_viewport(px.data(), &w, 4));
    EXPECT_EQ(w, 64);
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.netplay.local_viewport = 1; });
    EXPECT_EQ(netplay_local_viewport_slot(), -1);
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.netplay.local_viewport = 0; });
    GpuDisplayInfo info{0, 0, 320, 240, 240, 0, 0, 0, 0, 0};
    int x, y, lw, lh;
    EXPECT_FALSE(netplay_game_local_view(&info, &x, &y, &lw, &lh));
    mdec_last_color_decode_cycle = psx_get_cycle_count();
    setenv("PSX_NET_FMV_PRESENT_DIV", "3", 1);
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(netplay_fmv_present_divider_skips(1));
    EXPECT_FALSE(netplay_rollback_hold_ends_frame());
    EXPECT_FALSE(netplay_replay_catchup_should_live_present(24));
}

// Requests keep their own places: a second one never replaces the first, and
// each sequence number stands for its own file.
TEST_F(PresentCompose, ScreenshotRequestsQueueInOrder) {
    uint64_t t1 = 0, t2 = 0;
    ASSERT_EQ(present_shot_request_from("first.png", PRESENT_SHOT_LOCAL, &t1), 1);
    ASSERT_EQ(present_shot_request_from("second.png", PRESENT_SHOT_LOCAL, &t2), 1);
    EXPECT_EQ(t1, 1u);
    EXPECT_EQ(t2, 2u);
    char path[PRESENT_SHOT_PATH_MAX];
    ASSERT_EQ(present_shot_take(path, sizeof path), 1);
    EXPECT_STREQ(path, "first.png");
    present_shot_done(0);
    EXPECT_EQ(present_shot_seq(), 1u);
    EXPECT_EQ(present_shot_result(t1), 0);
    EXPECT_EQ(present_shot_result(t2), -1) << "not taken yet";
    ASSERT_EQ(present_shot_take(path, 4), 1);
    EXPECT_STREQ(path, "sec") << "copied at most size - 1 bytes";
    present_shot_done(1);
    EXPECT_EQ(present_shot_result(t2), 1);
    EXPECT_EQ(present_shot_ok(), 1);
    EXPECT_EQ(present_shot_take(path, sizeof path), 0);
}

TEST_F(PresentCompose, ScreenshotPathsAreBoundedAndRemoteOnesBare) {
    const std::string long_path(PRESENT_SHOT_PATH_MAX, 'a');
    const std::string just_fits(PRESENT_SHOT_PATH_MAX - 1, 'b');
    const struct {
        const char* path;
        int origin;
        int queued;
    } cases[] = {
        {"", PRESENT_SHOT_LOCAL, 0},
        {long_path.c_str(), PRESENT_SHOT_LOCAL, 0},
        {just_fits.c_str(), PRESENT_SHOT_LOCAL, 1},
        {"/tmp/shots/a.png", PRESENT_SHOT_LOCAL, 1},
        {"/tmp/shots/a.png", PRESENT_SHOT_REMOTE, 0},
        {"../a.png", PRESENT_SHOT_REMOTE, 0},
        {"..", PRESENT_SHOT_REMOTE, 0},
        {"c:a.png", PRESENT_SHOT_REMOTE, 0},
        {"shot.png", PRESENT_SHOT_REMOTE, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(present_shot_request_from(c.path, c.origin, nullptr), c.queued) << c.path << " " << c.origin;
    EXPECT_EQ(psx_video_telemetry_capture(long_path.c_str()), 0);
    char path[PRESENT_SHOT_PATH_MAX];
    ASSERT_EQ(present_shot_take(path, sizeof path), 1);
    EXPECT_EQ(std::string(path), just_fits);
}

TEST_F(PresentCompose, ScreenshotQueueRefusesWhenFull) {
    for (int i = 0; i < PRESENT_SHOT_QUEUE; ++i) EXPECT_EQ(present_shot_request("x.png"), 1);
    EXPECT_EQ(present_shot_request("x.png"), 0);
    EXPECT_EQ(present_shot_pending(), PRESENT_SHOT_QUEUE);
}

// The presenter's destination inside the logical presentation.
TEST_F(PresentCompose, DestinationRectangles) {
    const struct {
        int rows, pillarbox, scale, logical_w;
        HostRect expect;
    } cases[] = {
        {224, 1, 1, 640, {0, 16, 640, 448}},   // short frame keeps 240-line proportions
        {240, 1, 1, 640, {0, 0, 640, 480}},
        {480, 1, 2, 1280, {0, 0, 1280, 960}},
        {240, 1, 1, 854, {107, 0, 640, 480}},  // 4:3 inside a 16:9 logical width
        {224, 0, 1, 854, {0, 0, 854, 480}},    // wide frames fill the width
        {1, 1, 1, 640, {0, 239, 640, 2}},
        {112, 1, 2, 1280, {0, 256, 1280, 448}},
    };
    for (const auto& c : cases) {
        const HostRect r = present_sw_dest_rect(c.rows, c.pillarbox, c.scale, c.logical_w);
        EXPECT_EQ(r.x, c.expect.x) << c.rows;
        EXPECT_EQ(r.y, c.expect.y) << c.rows;
        EXPECT_EQ(r.w, c.expect.w) << c.rows;
        EXPECT_EQ(r.h, c.expect.h) << c.rows;
    }
}

}  // namespace
