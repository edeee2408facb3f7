// A netplay session's side of the host frame: the session owns the pads (the
// host samples nothing), rollback re-simulations hold the last picture, the
// 24-bit movie divider and the local split-screen crop.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "frontend/command_line.h"
#include "frontend/host/host_input_services.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_input.h"
#include "frontend/present/present_netplay.h"
#include "runtime/config/run_settings.h"
#include "runtime/devices/sio/pad.h"
#include "runtime/host/env.h"
#include "tests/frontend/present/present_fake_host.h"

namespace {

using fake_host::st;

// The session a netplay run would have.
struct Session {
    // Starts at 1, so a test runs inside a session unless it clears this itself.
    int active = 1;
    int finishes = 0;
    int resim = 0;
    uint32_t tick = 0;
    int fmv_media = 0;
    uint32_t remaining = 0;
    int port = 0;
    int32_t split = 0;
    int mdec = 0;
};
// The host callbacks below are lambdas without captures, so they reach the session through this
// one static object. A test changes what the presenter is told by writing a field, with no need to
// install the callbacks again.
Session& ses() {
    static Session s;
    return s;
}

class NetplayTest : public fake_host::Test {
protected:
    // Starts from the shared fake host's table and replaces the netplay, split-screen and
    // movie-decoder entries with readers of ses(). The session is reset first, so the presenter
    // never sees fields left behind by an earlier test.
    void SetUp() override {
        fake_host::Test::SetUp();
        ses() = Session{};
        PresentHostOps o = fake_host::ops();
        o.netplay_active = [] { return ses().active; };
        o.netplay_finish_frame = [] { ses().finishes++; };
        o.netplay_resimulating = [] { return ses().resim; };
        o.netplay_sim_tick = [] { return ses().tick; };
        o.netplay_rb_fmv_media_active = [] { return ses().fmv_media; };
        o.netplay_rb_confirmed_remaining = [] { return ses().remaining; };
        o.netplay_local_port = [] { return ses().port; };
        o.split_screen = [] { return ses().split; };
        o.mdec_recent = [](uint32_t) { return ses().mdec; };
        present_host_set_ops_for_test(&o);
        // The presenter keeps state between frames, such as the rollback watermark and the movie
        // frame count. Without this reset the first frame of a test would be judged against the
        // last one of the test before.
        present_netplay_power_on_reset();
        env_reset_for_test();
    }
    void TearDown() override {
        present_netplay_power_on_reset();
        env_reset_for_test();
        unsetenv("PSX_NET_FMV_PRESENT_DIV");
        // Run settings outlive the fixture, and the crop test leaves its last viewport value in
        // them.
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.netplay.local_viewport = 0; });
        fake_host::Test::TearDown();
    }
};

// With a session, vblank_pad_input finishes the netplay frame once and leaves both the sampler and
// the pad word alone, window or not. Without one it depends on the window: headless the pad is
// released to 0xFFFF, since pad bits are 0 while pressed, and windowed the host samples once.
TEST_F(NetplayTest, TheSessionOwnsThePadsHeadlessAndWindowed) {
    // Its address alone matters: it makes the window pointer non-null, which is what a windowed
    // run looks like here.
    int fake_window = 0;
    void* const saved = g_host_present.window;
    const bool saved_headless = g_headless;
    const struct {
        const char* name;
        bool session, windowed;
        int finishes, samples;
        uint16_t port1;
    } cases[] = {
        {"session, headless", true, false, 1, 0, 0x1234},
        {"session, windowed", true, true, 1, 0, 0x1234},
        {"no session, headless: released", false, false, 0, 0, 0xFFFF},
        {"no session, windowed: the host samples", false, true, 0, 1, 0x1234},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ses() = Session{};
        ses().active = c.session ? 1 : 0;
        st().samples = 0;
        g_host_present.window = c.windowed ? &fake_window : nullptr;
        g_headless = !c.windowed;
        // A recognisable value is put in first, so the check at the end can tell a pad that was
        // left alone from one overwritten with 0xFFFF.
        sio_set_pad_state_slot(0, 0x1234);
        vblank_pad_input();
        EXPECT_EQ(ses().finishes, c.finishes);
        EXPECT_EQ(st().samples, c.samples);
        EXPECT_EQ(sio_get_pad_buttons_slot(0), c.port1);
    }
    // The EXPECT macros do not leave the function on failure, so the saved globals are put back
    // even when a case fails.
    g_host_present.window = saved;
    g_headless = saved_headless;
}

// The rows depend on their order. Neither the row without a session nor the live frame at tick 10
// moves the watermark, so the first replay of tick 10 still presents; that replay does move it,
// and the second one at tick 10 holds. Tick 51 at the end lies past everything before it and
// presents again.
TEST_F(NetplayTest, RollbackReplaysHoldTheLastPictureUntilTheyPassTheFrontier) {
    // One sequence of frames: the watermark and the catch-up clock carry over.
    const struct {
        const char* name;
        int active, resim;
        uint32_t tick;
        int fmv_media;
        uint32_t remaining;
        // True when the call ends the frame without a new picture, false when presentation goes
        // on.
        bool ends;
    } frames[] = {
        {"no session", 0, 1, 10, 0, 0, false},
        {"live frame", 1, 0, 10, 0, 0, false},
        {"replay ahead of the watermark presents", 1, 1, 10, 0, 0, false},
        {"replay at the watermark holds", 1, 1, 10, 0, 0, true},
        {"far behind: one live catch-up picture", 1, 1, 5, 0, 30, false},
        {"and then holds for 150 ms", 1, 1, 6, 0, 30, true},
        {"24 frames behind holds", 1, 1, 7, 0, 24, true},
        {"no tick yet holds", 1, 1, 0, 0, 0, true},
        {"movie media in the replay holds", 1, 1, 50, 1, 0, true},
        {"past the watermark again", 1, 1, 51, 0, 0, false},
    };
    // The catch-up picture writes a line to standard error, which is checked after the loop.
    testing::internal::CaptureStderr();
    for (const auto& f : frames) {
        SCOPED_TRACE(f.name);
        ses().active = f.active;
        ses().resim = f.resim;
        ses().tick = f.tick;
        ses().fmv_media = f.fmv_media;
        ses().remaining = f.remaining;
        EXPECT_EQ(netplay_rollback_hold_ends_frame(), f.ends);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // The numbers come from the fifth row: 30 frames remaining at tick 5. The text after "target="
    // is left out of the comparison.
    EXPECT_NE(err.find("kelvane: rb catchup frontier_rem=30 sim=5 target="), std::string::npos) << err;
}

// Counting from the reset, frame i is presented when i is a multiple of the divisor and skipped
// otherwise. With 3, frames 0 and 3 are shown and 1, 2, 4 and 5 are skipped. Skipping also needs
// 24-bit output, recent movie decoding and an active session; take one away and each frame is
// shown.
TEST_F(NetplayTest, MovieFramesOfASessionArePresentedOneInN) {
    const struct {
        const char* name;
        const char* div;  // PSX_NET_FMV_PRESENT_DIV, null for the default
        int is_24bit, mdec;
        std::vector<bool> skips;
    } cases[] = {
        {"default: every 2nd", nullptr, 1, 1, {false, true, false, true}},
        {"every 3rd", "3", 1, 1, {false, true, true, false, true, true}},
        {"1 presents all", "1", 1, 1, {false, false, false}},
        {"out of range gives 2", "9", 1, 1, {false, true, false}},
        {"15-bit frames are never skipped", nullptr, 0, 1, {false, false}},
        {"no movie decoding", nullptr, 1, 0, {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.div) setenv("PSX_NET_FMV_PRESENT_DIV", c.div, 1);
        else unsetenv("PSX_NET_FMV_PRESENT_DIV");
        // Both resets are needed for each case: the first makes the changed variable visible, the
        // second restarts the frame count. Otherwise a case could begin in the middle of the
        // previous one's cycle and its first frame might be skipped.
        env_reset_for_test();
        present_netplay_power_on_reset();
        ses().mdec = c.mdec;
        for (size_t i = 0; i < c.skips.size(); ++i)
            EXPECT_EQ(netplay_fmv_present_divider_skips(c.is_24bit), bool(c.skips[i])) << "frame " << i;
    }
    // Without a session nothing is skipped.
    setenv("PSX_NET_FMV_PRESENT_DIV", "2", 1);
    env_reset_for_test();
    ses().active = 0;
    ses().mdec = 1;
    // Asked twice in a row, because at a divisor of 2 one of two neighbouring frames would be
    // skipped if the missing session were ignored.
    EXPECT_FALSE(netplay_fmv_present_divider_skips(1));
    EXPECT_FALSE(netplay_fmv_present_divider_skips(1));
}

// The picture is 4 pixels wide and 2 rows high: 1 2 3 4 above 5 6 7 8. Cropping packs the kept
// half of both rows to the front of the same buffer, so port 0 leaves 1 2 5 6 and port 1 leaves 3
// 4 7 8. Port -1, no split, the setting off or no session leave picture and width untouched.
TEST_F(NetplayTest, SplitScreenIsCroppedToTheLocalPlayersHalf) {
    const struct {
        const char* name;
        int viewport, active, port;
        int32_t split;
        bool cropped;
        std::vector<uint32_t> pixels;  // 2 rows
    } cases[] = {
        {"port 1 keeps the left half", 1, 1, 0, 1, true, {1, 2, 5, 6}},
        {"port 2 keeps the right half", 1, 1, 1, 1, true, {3, 4, 7, 8}},
        {"a spectator keeps the whole frame", 1, 1, -1, 1, false, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"no split screen", 1, 1, 0, 0, false, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"local viewport off", 0, 1, 0, 1, false, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"no session", 1, 0, 0, 1, false, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.netplay.local_viewport = c.viewport; });
        ses().active = c.active;
        ses().port = c.port;
        ses().split = c.split;
        std::vector<uint32_t> image = {1, 2, 3, 4, 5, 6, 7, 8};
        // Passed by address: it goes in as the full width and comes back as 2 after a crop.
        int width = 4;
        EXPECT_EQ(crop_present_to_netplay_local_viewport(image.data(), &width, 2), c.cropped);
        EXPECT_EQ(width, c.cropped ? 2 : 4);
        // After a crop the buffer still has old pixels behind the packed rows. Cutting it to width
        // times 2 rows drops them, and an uncropped picture keeps all 8.
        image.resize(size_t(width) * 2);
        EXPECT_EQ(image, c.pixels);
    }
}

}  // namespace
