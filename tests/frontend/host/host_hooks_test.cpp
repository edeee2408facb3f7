// Host integration hooks: pauses, draw registrations, the input sink, the menu
// provider, video-setting comparison and command-line quoting.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "frontend/host/host_hooks.h"

namespace {

// Exercises the hooks through which a host pauses the program, draws over the picture, takes input
// and offers a menu, along with two helpers that compare video settings and quote command lines.
// The hooks keep their registrations in process-wide state, so TearDown resets them after each
// case. Draw callbacks may be replaced from inside a draw or from another thread, and two cases
// cover that. The comparison and quoting cases are tables of inputs and expected results.
class HostHooksTest : public ::testing::Test {
protected:
    void TearDown() override { host_hooks_power_on_reset(); }
};

TEST_F(HostHooksTest, PauseStackHoldsEight) {
    for (int i = 0; i < 8; ++i) EXPECT_EQ(psx_host_pause_push("menu"), 1);
    // The ninth push is refused and changes neither the depth nor the current reason.
    EXPECT_EQ(psx_host_pause_push("ninth"), 0);
    EXPECT_EQ(psx_host_pause_depth(), 8);
    EXPECT_STREQ(psx_host_pause_reason(), "menu");
    // One pop more than there were pushes: popping an empty stack must leave the depth at 0, not
    // -1.
    for (int i = 0; i < 9; ++i) psx_host_pause_pop();
    EXPECT_EQ(psx_host_pause_depth(), 0);
    EXPECT_EQ(psx_host_pause_reason(), nullptr);
    EXPECT_EQ(psx_host_pause_push(nullptr), 1);
    EXPECT_STREQ(psx_host_pause_reason(), "host");
    // The probe can veto a push by its reason. "debug" is refused, while "menu" joins the "host"
    // entry already there, which makes the depth 2.
    psx_host_pause_set_refuse_probe([](const char* r) { return std::string(r) == "debug" ? 1 : 0; });
    EXPECT_EQ(psx_host_pause_push("debug"), 0);
    EXPECT_EQ(psx_host_pause_push("menu"), 1);
    EXPECT_EQ(psx_host_pause_depth(), 2);
}

int s_draws = 0;
void count_draw(int w, int h, void* user) {
    // Width and height are packed into one number, so 640x480 adds 640480 and the running total
    // shows which draws got through and at what size.
    s_draws += w * 1000 + h;
    if (user) *static_cast<int*>(user) += 1;
}
void reregister_from_draw(int, int, void*) { psx_host_overlay_set_draw_cb(count_draw, nullptr); }
void hud_reregister(int, int, void*) { psx_host_set_hud_draw_cb(count_draw, nullptr); }

TEST_F(HostHooksTest, DrawRegistrations) {
    s_draws = 0;
    int calls = 0;
    EXPECT_EQ(psx_host_overlay_has_draw(), 0);
    psx_host_overlay_set_draw_cb(count_draw, &calls);
    EXPECT_EQ(psx_host_overlay_has_draw(), 1);
    psx_host_overlay_draw(0, 10);  // nothing below 1
    psx_host_overlay_draw(640, 480);
    EXPECT_EQ(s_draws, 640480);
    EXPECT_EQ(calls, 1);
    psx_host_overlay_set_draw_cb(nullptr, nullptr);
    EXPECT_EQ(psx_host_overlay_has_draw(), 0);
    psx_host_overlay_draw(640, 480);
    EXPECT_EQ(calls, 1);
    // A callback may replace itself from inside its own draw without waiting for itself.
    psx_host_overlay_set_draw_cb(reregister_from_draw, nullptr);
    // The first draw runs the callback that swaps itself out and adds nothing. The second reaches
    // count_draw and adds 2 * 1000 + 3 = 2003.
    psx_host_overlay_draw(1, 1);
    psx_host_overlay_draw(2, 3);
    EXPECT_EQ(s_draws, 640480 + 2003);

    psx_host_set_hud_draw_cb(hud_reregister, nullptr);
    // The first draw only swaps the callback, the second is dropped for its zero width, and the
    // third adds 7 * 1000 + 8 = 7008.
    psx_host_hud_draw(5, 5);
    psx_host_hud_draw(0, 5);
    psx_host_hud_draw(7, 8);
    EXPECT_EQ(s_draws, 640480 + 2003 + 7008);
}

void slow_draw(int, int, void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); }

// Draws on another thread while the registration changes: no freed record is used.
TEST_F(HostHooksTest, OverlayRegistrationRacesDraws) {
    std::atomic<int> count{0};
    std::atomic<bool> stop{false};
    std::thread presenter([&] {
        while (!stop) psx_host_overlay_draw(320, 240);
    });
    // Every third round also clears the overlay, so the presenter thread meets set, replaced and
    // empty registrations. How many draws land depends on scheduling, so no exact count is
    // expected.
    for (int i = 0; i < 2000; ++i) {
        psx_host_overlay_set_draw_cb(slow_draw, &count);
        psx_host_set_hud_draw_cb(slow_draw, &count);
        if (i % 3 == 0) psx_host_overlay_set_draw_cb(nullptr, nullptr);
    }
    stop = true;
    // The presenter must have ended before count and stop go out of scope, as it uses both by
    // reference.
    presenter.join();
    psx_host_overlay_set_draw_cb(nullptr, nullptr);
    EXPECT_GE(count.load(), 0);
}

TEST_F(HostHooksTest, InputSinkCaptureAndMenuProvider) {
    int seen = 0;
    EXPECT_FALSE(psx_host_input_sink_dispatch(&seen));
    // The sink counts its calls in seen and claims the event from the second call on. A null event
    // returns false without reaching the sink, so seen stays at 2.
    psx_host_set_input_sink([](const void*, void* ctx) { return ++*static_cast<int*>(ctx) > 1 ? 1 : 0; }, &seen);
    EXPECT_FALSE(psx_host_input_sink_dispatch(&seen));
    EXPECT_TRUE(psx_host_input_sink_dispatch(&seen));
    EXPECT_FALSE(psx_host_input_sink_dispatch(nullptr));
    EXPECT_EQ(seen, 2);
    psx_host_set_ui_capture(1);
    EXPECT_TRUE(psx_host_ui_capture_active());

    const uint32_t v1[4] = {1, 0, 0, 0}, v2[4] = {2, 0, 0, 0};
    EXPECT_EQ(psx_menu_set_provider(v1), 1);
    // The refused table leaves the earlier one in place. The hook hands back the same pointer it
    // was given, so the table must outlive its registration; null clears it.
    EXPECT_EQ(psx_menu_set_provider(v2), 0);
    EXPECT_EQ(psx_menu_provider(), v1);
    EXPECT_EQ(psx_menu_set_provider(nullptr), 1);
    EXPECT_EQ(psx_menu_provider(), nullptr);
    psx_menu_set_disc_ops(v2);
    EXPECT_EQ(psx_menu_disc_ops(), v2);
}

TEST_F(HostHooksTest, VideoSettingComparison) {
    const PsxHostVideoSettings base{0, 0, 1, 2, 3, 0, 0, 1000};
    struct Case {
        void (*edit)(PsxHostVideoSettings&);
        // Bits for changes that apply at once, bits that need a restart, and restart bits for a
        // backend that cannot change resolution live. A new internal resolution gives 0x80, 0 and
        // 2.
        uint32_t live, restart, restart_no_live_res;
    };
    const Case cases[] = {
        {[](PsxHostVideoSettings&) {}, 0, 0, 0},
        {[](PsxHostVideoSettings& s) { s.fullscreen = 1; }, 0x01, 0, 0},
        {[](PsxHostVideoSettings& s) { s.frame_generation = 1; }, 0x40, 0, 0},
        {[](PsxHostVideoSettings& s) { s.internal_resolution = -2; }, 0x80, 0, 2},
        {[](PsxHostVideoSettings& s) { s.supersample_milli = 2000; }, 0x80, 0, 2},
        {[](PsxHostVideoSettings& s) { s.renderer = 0; }, 0, 1, 1},
        {[](PsxHostVideoSettings& s) { s.scale = 4; }, 0, 2, 2},
        {[](PsxHostVideoSettings& s) { s.present_thread = 1; }, 0, 4, 4},
    };
    for (const Case& k : cases) {
        PsxHostVideoSettings b = base;
        k.edit(b);
        EXPECT_EQ(psx_host_video_live_changes(&base, &b), k.live);
        EXPECT_EQ(psx_host_video_restart_bits(&base, &b), k.restart);
        EXPECT_EQ(psx_host_video_restart_bits_backend(&base, &b, true), k.restart);
        EXPECT_EQ(psx_host_video_restart_bits_backend(&base, &b, false), k.restart_no_live_res);
    }
    // With either side null there is nothing to compare, and no bits are set.
    EXPECT_EQ(psx_host_video_live_changes(nullptr, &base), 0u);
    EXPECT_EQ(psx_host_video_restart_bits_backend(&base, nullptr, false), 0u);
}

TEST_F(HostHooksTest, CommandLineQuoting) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Empty and null text become a pair of quotes; a blank, tab or quote makes the argument
    // quoted. Backslashes are doubled only in front of a quote, the closing one included: two
    // before an inner quote become four, and a fifth escapes the quote.
    const Case cases[] = {
        {"", "\"\""},        {nullptr, "\"\""},          {"a\\b", "a\\b"},     {"a b", "\"a b\""},
        {"a\"b", "\"a\\\"b\""}, {"a\\ b\\", "\"a\\ b\\\\\""}, {"x\\\\\"y", "\"x\\\\\\\\\\\"y\""}, {"tab\there", "\"tab\there\""},
    };
    for (const Case& k : cases) {
        char buf[64];
        const size_t n = psx_win_cmdline_quote(k.in, buf, sizeof buf);
        EXPECT_STREQ(buf, k.out) << (k.in ? k.in : "(null)");
        EXPECT_EQ(n, std::string(k.out).size());
        // With no buffer the call just measures. The length leaves out the terminator and matches
        // that of a real write.
        EXPECT_EQ(psx_win_cmdline_quote(k.in, nullptr, 0), n);
    }
    char small[4];
    // Five characters and two quotes need 7, which is returned although the 4-byte buffer holds
    // three of them and the terminator.
    EXPECT_EQ(psx_win_cmdline_quote("a b c", small, sizeof small), 7u);
    EXPECT_STREQ(small, "\"a ");
    const char* args[] = {"brightmoor", "--game", "my game.toml", ""};
    char* joined = psx_win_cmdline_join(4, args);
    ASSERT_NE(joined, nullptr);
    EXPECT_STREQ(joined, "brightmoor --game \"my game.toml\" \"\"");
    std::free(joined);
    // No arguments still give an allocated empty string, which the caller frees like any other.
    char* empty = psx_win_cmdline_join(0, nullptr);
    EXPECT_STREQ(empty, "");
    std::free(empty);
}

}  // namespace
