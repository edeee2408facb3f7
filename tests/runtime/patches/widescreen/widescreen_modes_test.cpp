/*
 * Checks how the widescreen layer decides, frame by frame, between a wide and a 4:3 picture, and
 * which horizontal margin follows from that. Evidence comes from several sources: recent tags,
 * projected vertices, a guest state word, registered predicates, environment variables and movie
 * playback. The tests set one source at a time and then ask for the game mode, the margin or the
 * 4:3 decision. The movie check is cached per frame, so a test that starts a movie moves to a new
 * frame before asking again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/devices/mdec/mdec.h"
#include "runtime/host/env.h"
#include "tests/runtime/patches/widescreen/ws_test_support.h"

using namespace ws_test;

namespace {

// Frame 5000 leaves room to move stamps and frames back without going below zero. No scene
// evidence is set up here, so a test that wants a wide picture has to supply it.
struct WsModes : ::testing::Test {
    void SetUp() override {
        display();
        set_frame(5000);
    }
};

struct ConfigureCase {
    int32_t num, den, mode;
    int32_t cfg_num, cfg_den, xnum, xden;
};

TEST_F(WsModes, ConfigureReducesTheSqueezeOnlyInProjectionMode) {
    // The squeeze is 4 * den / (3 * num) in lowest terms: 21:9 gives 36/63 = 4/7 and 16:10 gives
    // 40/48 = 5/6. A zero or negative ratio falls back to 4:3, and modes 0 and 2 keep 1/1.
    const ConfigureCase cases[] = {
        {4, 3, 1, 4, 3, 1, 1},   {16, 9, 1, 16, 9, 3, 4}, {0, 0, 1, 4, 3, 1, 1},   {-2, 3, 1, 4, 3, 1, 1},
        {21, 9, 1, 21, 9, 4, 7}, {16, 9, 2, 16, 9, 1, 1}, {16, 9, 0, 16, 9, 1, 1}, {16, 10, 1, 16, 10, 5, 6},
    };
    for (const ConfigureCase& c : cases) {
        gpu_ws_configure(c.num, c.den, 0x80001234u, 1, c.mode);
        SCOPED_TRACE(std::to_string(c.num) + ":" + std::to_string(c.den) + " mode " + std::to_string(c.mode));
        EXPECT_EQ(ws_mode, c.mode);
        EXPECT_EQ(ws_xnum, c.xnum);
        EXPECT_EQ(ws_xden, c.xden);
        EXPECT_EQ(ws_hud_sprt, 1);
        EXPECT_EQ(ws_native_wide_configured(), c.mode == 2 && 3 * c.cfg_num > 4 * c.cfg_den ? 1 : 0);
    }
}

// x1 and x2 are the display range in GPU clocks. 0x260 to 0xC60 is 2560 clocks, which is 320
// pixels at 8 clocks each or 256 at 10.
struct MarginCase {
    const char* what;
    uint32_t mode_word, x1, x2;
    int32_t num, den, mode;
    int32_t manual_anchor;  // 1: a mod holds the view anchor
    int32_t override_value;
    int32_t expected;
};

TEST_F(WsModes, MarginTable) {
    // Forcing 3D takes the scene decision out of the picture, so a margin of 0 comes from the
    // aspect, the mode or the override.
    EnvVar force("PSX_WS_FORCE_3D", "1");
    // A range of 30 pixels is too narrow to be believed and gives the same 53 as 320. An empty
    // range at 640 falls back on the mode's width, whose third of extra pixels gives 107 a side.
    const MarginCase cases[] = {
        {"4:3 projection", 0x08000001u, 0x260, 0xC60, 4, 3, 1, 0, -1, 0},
        {"16:9 projection at 320", 0x08000001u, 0x260, 0xC60, 16, 9, 1, 0, -1, 53},
        {"16:9 projection at 256", 0x08000000u, 0x260, 0xC60, 16, 9, 1, 0, -1, 43},
        {"width below 64 uses 160", 0x08000001u, 0x260, 0x260 + 8 * 30, 16, 9, 1, 0, -1, 53},
        {"empty range keeps the nominal width", 0x08000003u, 0x500, 0x500, 16, 9, 1, 0, -1, 107},
        {"native wide 16:9 at 320", 0x08000001u, 0x260, 0xC60, 16, 9, 2, 0, -1, 53},
        {"native wide with the view anchor", 0x08000001u, 0x260, 0xC60, 16, 9, 2, 1, -1, 106},
        {"override 0 in native wide", 0x08000001u, 0x260, 0xC60, 16, 9, 2, 0, 0, 0},
        {"override 12 in projection", 0x08000001u, 0x260, 0xC60, 16, 9, 1, 0, 12, 12},
        {"native wide at 4:3", 0x08000001u, 0x260, 0xC60, 4, 3, 2, 0, -1, 0},
        {"off", 0x08000001u, 0x260, 0xC60, 16, 9, 0, 0, -1, 0},
    };
    for (const MarginCase& c : cases) {
        SCOPED_TRACE(c.what);
        gpu_ws_settings_reset_for_test();
        display(c.mode_word, c.x1, c.x2);
        gpu_ws_configure(c.num, c.den, 0, 0, c.mode);
        gpu_ws_set_margin_override(c.override_value);
        // Just the rows that ask for an anchor set one, so the reset at the top of the loop keeps
        // it out of the next row.
        if (c.manual_anchor) gpu_ws_set_manual_view_anchor(1, 0);
        EXPECT_EQ(psx_ws_x_margin(), c.expected);
    }
}

TEST_F(WsModes, MarginOverrideMinusOneRestoresTheComputedMargin) {
    EnvVar force("PSX_WS_FORCE_3D", "1");
    gpu_ws_configure(16, 9, 0, 0, 2);
    gpu_ws_set_margin_override(0);
    EXPECT_EQ(psx_ws_x_margin(), 0);
    // -1 means no override, while 0 is a real value that forces the margin away.
    gpu_ws_set_margin_override(-1);
    EXPECT_EQ(psx_ws_x_margin(), 53);
}

TEST_F(WsModes, TwentyFourBitDisplayPresentsFourThreeEvenWhenForced3D) {
    EnvVar force("PSX_WS_FORCE_3D", "1");
    gpu_ws_configure(16, 9, 0, 0, 2);
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    // A 24-bit display is taken for a movie, and that outranks the forced 3D: the extra width
    // drops to 0 as well.
    gp1(0x08000011u);  // 24-bit
    set_frame(5001);   // the movie check runs once per frame
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
    EXPECT_EQ(ws_native_wide_active(), 0);
    EXPECT_EQ(ws_nw_extra(), 0);
}

TEST_F(WsModes, RecentMdecDecodePresentsFourThreeEvenWhenForced3D) {
    EnvVar force("PSX_WS_FORCE_3D", "1");
    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    // Stamping the decode with the current cycle makes it as recent as possible without decoding
    // anything. The query above has already cached its answer for frame 5000, so the change shows
    // at 5001.
    mdec_last_color_decode_cycle = psx_get_cycle_count();
    ASSERT_EQ(mdec_recently_active(30), 1);
    // Cached for the rest of this frame.
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    set_frame(5001);
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
    EXPECT_EQ(psx_ws_x_margin(), 0);
}

TEST_F(WsModes, GameplayGateOverridesProjectionEvidence) {
    const uint32_t addr = 0x80010000u;
    const int32_t values[] = {7, 9};
    psx_host_write_word(addr, 3);
    gpu_ws_configure(16, 9, 0, 0, 1);
    gpu_ws_set_gte_game_mode(1);
    gpu_ws_set_gameplay_state_gate(addr, values, 2);
    // 3000 projected vertices would count as gameplay by themselves. The state word 3 is not among
    // 7 and 9, and the gate has the last word.
    for (int i = 0; i < 1000; i++) psx_ws_note_gte_project(3);
    EXPECT_EQ(ws_game_mode(), 0);
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
    psx_host_write_word(addr, 9);
    EXPECT_EQ(ws_game_mode(), 1);
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
}

TEST_F(WsModes, GateCountIsClampedToSixteen) {
    int32_t values[20];
    // Entries run from 100 up, so 115 is the sixteenth and last one kept, and 117 falls outside.
    for (int i = 0; i < 20; i++) values[i] = 100 + i;
    const uint32_t addr = 0x80010010u;
    psx_host_write_word(addr, 117);  // the 18th value: beyond the clamp
    gpu_ws_set_gameplay_state_gate(addr, values, 20);
    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(ws_game_mode(), 0);
    psx_host_write_word(addr, 115);
    EXPECT_EQ(ws_game_mode(), 1);
}

TEST_F(WsModes, GameModeFromTaggingAndProjections) {
    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(ws_game_mode(), 0);
    // A tag counts for two frames: 5000 - 4998 = 2 passes, 5000 - 4997 = 3 does not.
    ws_last_tag_stamp = 4998;
    EXPECT_EQ(ws_game_mode(), 1);
    ws_last_tag_stamp = 4997;
    EXPECT_EQ(ws_game_mode(), 0);
    gpu_ws_set_gte_game_mode(1);
    // Projections count for longer, 45 frames: 4960 is still good at 5005 and expired at 5006.
    // This evidence is used once the GTE game mode is on.
    set_frame(4960);
    psx_ws_note_gte_project(3);
    set_frame(5005);
    EXPECT_EQ(ws_game_mode(), 1);
    set_frame(5006);
    EXPECT_EQ(ws_game_mode(), 0);
}

TEST_F(WsModes, ProjectionCountsStampWorldFrames) {
    GpuWsDebug d{};
    set_frame(10);
    psx_ws_note_gte_project(47);
    psx_ws_note_gte_project(1);
    set_frame(11);
    psx_ws_note_gte_project(48);
    gpu_ws_get_debug(&d);
    // The count reported is that of the frame before: 47 + 1 from frame 10, seen after frame 11
    // has begun to project.
    EXPECT_EQ(d.gte_verts, 48);
    EXPECT_EQ(d.last_world3d_frame, 11);
    set_frame(13);  // a gap: the previous frame's count is not carried
    psx_ws_note_gte_project(3);
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.gte_verts, 0);
    EXPECT_EQ(d.last_world3d_frame, 11);
}

TEST_F(WsModes, SceneLatchHoldsThreeDForSevenFrames) {
    struct Step {
        uint32_t frame;
        int32_t ovh, world;
        bool is_2d;
    };
    // Overlay evidence starts a hold of seven frames, so 101 lasts through 107. World evidence can
    // extend a running hold, as 115 does through 121, but cannot start one, which is why 123 stays
    // 2D.
    const Step steps[] = {
        {100, 0, 0, true},  {101, 1, 0, false}, {104, 0, 0, false}, {107, 0, 0, false}, {108, 0, 0, true},
        {110, 1, 0, false}, {115, 0, 1, false}, {121, 0, 0, false}, {122, 0, 0, true},  {123, 0, 1, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.frame);
        EXPECT_EQ(ws_scene_is_2d(s.frame, s.ovh, s.world), s.is_2d);
    }
}

// World evidence alone cannot start a hold, so a 2D answer at frame 150 proves that the earlier
// hold is gone.
TEST_F(WsModes, FrameCounterGoingBackClearsTheHeldDecision) {
    EXPECT_FALSE(ws_scene_is_2d(200, 1, 0));
    EXPECT_FALSE(ws_scene_is_2d(202, 0, 1));
    // A state load took the counter back: the world evidence no longer extends the hold.
    EXPECT_TRUE(ws_scene_is_2d(150, 0, 1));
}

TEST_F(WsModes, StateLoadRestartsSceneEvidence) {
    gpu_ws_configure(16, 9, 0, 0, 1);
    ws_last_tag_stamp = 5000;
    EXPECT_FALSE(ws_scene_is_2d(5000, 1, 0));
    ASSERT_EQ(ws_game_mode(), 1);
    ws_reset_frame_state();
    EXPECT_EQ(ws_game_mode(), 0);
    // The tag stamp is moved 1000 frames back, far outside the two-frame window, so old tags
    // cannot count as recent after a load.
    EXPECT_EQ(ws_last_tag_stamp, (int32_t)(5000 - 1000));
    EXPECT_TRUE(ws_scene_is_2d(5001, 0, 1));
}

// The value the predicate returns, changed between steps. 1 keeps the recorded decision, 2 keeps
// it while the display area is the recorded one, and 0 or 5 let the current evidence decide.
int32_t s_retained_answer = 0;
int32_t retained_pred() { return s_retained_answer; }

TEST_F(WsModes, RetainedScenePredicateKeepsTheRecordedDecision) {
    const uint32_t addr = 0x80010020u;
    const int32_t values[] = {1};
    gpu_ws_configure(16, 9, 0, 0, 2);
    gpu_ws_set_gameplay_state_gate(addr, values, 1);
    gpu_ws_set_full_2d(1);
    psx_mod_set_retained_scene_predicate(retained_pred);

    psx_host_write_word(addr, 1);  // gameplay: wide
    // With 0 the live decision, wide, is taken and recorded. The next steps can then tell it apart
    // from the 4:3 that the state word asks for.
    s_retained_answer = 0;
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    psx_host_write_word(addr, 0);  // not gameplay any more: 4:3 unless held
    s_retained_answer = 1;
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    s_retained_answer = 2;  // same display area: still held
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    gp1(0x05000000u | 320u);  // another display area: recorded afresh
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
    s_retained_answer = 1;
    psx_host_write_word(addr, 1);
    // The record was renewed as 4:3 when the display area changed, so the hold now works against
    // the gameplay evidence.
    EXPECT_EQ(gpu_ws_present_native_43(), 1);  // held 4:3
    s_retained_answer = 5;
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    s_retained_answer = 1;
    // The held decision at this point is wide, and the movie still wins once the new frame repeats
    // the movie check.
    gp1(0x08000011u);  // a movie starts
    set_frame(5001);
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
    // The predicate is global and would otherwise be consulted by later tests.
    psx_mod_set_retained_scene_predicate(nullptr);
}

int32_t yes_pred() { return 1; }

TEST_F(WsModes, NativeScenePredicateForcesFourThree) {
    EnvVar force("PSX_WS_FORCE_3D", "1");
    gpu_ws_configure(16, 9, 0, 0, 2);
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    // This predicate outranks the forced 3D, which made the scene wide one line earlier.
    gpu_ws_set_native_scene_predicate(yes_pred);
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
    gpu_ws_set_native_scene_predicate(nullptr);
}

TEST_F(WsModes, WorldScenePredicateMakesNativeWideGameplay) {
    gpu_ws_configure(16, 9, 0, 0, 2);
    // With neither tags nor projections the scene counts as 2D, so the predicate is the sole
    // reason for the wide answer that follows.
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
    psx_mod_set_world_scene_predicate(yes_pred);
    EXPECT_EQ(ws_game_mode(), 1);
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    EXPECT_EQ(ws_native_wide_active(), 1);
    psx_mod_set_world_scene_predicate(nullptr);
}

TEST_F(WsModes, EnvironmentIsReadOnce) {
    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(ws_full_2d_mode(), 0);
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
    // A plain setenv leaves the cached value in place, so the answers stay the same until
    // env_reset_for_test() drops the cache.
    setenv("PSX_WS_FORCE_2D", "1", 1);
    EXPECT_EQ(ws_full_2d_mode(), 0);
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
    env_reset_for_test();
    EXPECT_EQ(ws_full_2d_mode(), 1);
    EXPECT_EQ(ws_game_mode(), 1);
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    unsetenv("PSX_WS_FORCE_2D");
    // The second reset is needed as well: unsetenv alone would leave the cached 1 for the tests
    // that follow.
    env_reset_for_test();
}

TEST_F(WsModes, ForcedValuesMustBeginWithOne) {
    // Being set is not enough, because the value 0 does not force anything.
    EnvVar force("PSX_WS_FORCE_FULLSCREEN", "0");
    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(ws_game_mode(), 0);
}

TEST_F(WsModes, PreciseNclipNeedsAPositiveMargin) {
    EnvVar force("PSX_WS_FORCE_3D", "1");
    gpu_ws_set_precise_nclip(1);
    // The request is remembered, but the answer stays 0 while the margin is 0. Configuring 16:9
    // raises the margin and turns the feature on without a second request.
    EXPECT_EQ(gpu_ws_precise_nclip_enabled(), 0);
    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(gpu_ws_precise_nclip_enabled(), 1);
    gpu_ws_set_precise_nclip(0);
    EXPECT_EQ(gpu_ws_precise_nclip_enabled(), 0);
}

TEST_F(WsModes, DebugRecordAndJson) {
    EnvVar force("PSX_WS_FORCE_3D", "1");
    gpu_ws_configure(16, 9, 0, 0, 1);
    GpuWsDebug d{};
    gpu_ws_get_debug(&d);
    gpu_ws_get_debug(nullptr);
    EXPECT_EQ(d.configured, 1);
    EXPECT_EQ(d.active, 1);
    EXPECT_EQ(d.x_margin, 53);
    EXPECT_EQ(d.xnum, 3);
    EXPECT_EQ(d.xden, 4);
    EXPECT_EQ(d.cur_frame, 5000u);
    EXPECT_EQ(d.auto_ui_prepass_rank, -1);
    char buf[1024];
    // The answer is the number of characters written, without the terminator.
    int32_t n = gpu_ws_debug_json(&d, buf, sizeof buf);
    EXPECT_EQ(n, (int32_t)std::strlen(buf));
    EXPECT_NE(std::string(buf).find("\"squash\":[3,4]"), std::string::npos);
    EXPECT_EQ(buf[0], '{');
    EXPECT_EQ(buf[n - 1], '}');
    char tiny[8];
    // A short buffer cuts the text and still ends in a terminator: 8 bytes hold 7 characters. Size
    // 0 has no room even for that, so the answer is 0.
    EXPECT_EQ(gpu_ws_debug_json(&d, tiny, sizeof tiny), 7);
    EXPECT_EQ(tiny[7], '\0');
    EXPECT_EQ(gpu_ws_debug_json(&d, tiny, 0), 0);
}

}  // namespace
