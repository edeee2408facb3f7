// A screenshot while frame generation holds a real frame back: the held
// frame is not what the swap shows, so the shot waits for a picture that is
// shown, an in-between frame or the held one when its turn comes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "frontend/present/present_shot.h"
#include "render/effects/framegen/fg_state.h"
#include "render/effects/framegen/fg_tick.h"
#include "render/gl/gl_entry.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_swap.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/png_stored_reader.h"

namespace {

constexpr int k_w = 64, k_h = 48;

class GlFgShot : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped() || HasFailure()) return;
        ASSERT_TRUE(init_sized(k_w, k_h));
        present_shot_power_on_reset();
    }
    void TearDown() override {
        g_fg.swap.capture_real = g_fg.swap.presenting = g_fg.swap.real_kept = 0;
        present_shot_power_on_reset();
        GlTest::TearDown();
    }
    // The window's back buffer filled with one colour, as a present leaves it.
    static void paint(float r, float g, float b) {
        g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g_glDisable(GL_SCISSOR_TEST);
        g_glViewport(0, 0, k_w, k_h);
        g_glClearColor(r, g, b, 1.0f);
        g_glClear(GL_COLOR_BUFFER_BIT);
    }
    // The real frame composed and held back, as frame generation asks.
    static void hold_real() {
        g_fg.swap.capture_real = 1;
        gl_swap_with_osd();
        g_fg.swap.capture_real = 0;
    }
    static std::string centre(const std::string& path) {
        kelvane_test::StoredPng png;
        const std::string error = kelvane_test::read_stored_png(path, &png);
        std::remove(path.c_str());
        if (!error.empty()) return error;
        const uint8_t* p = &png.rgb[(size_t(k_h / 2) * k_w + k_w / 2) * 3];
        return p[0] > 200 && p[1] < 50 && p[2] < 50 ? "red" : p[2] > 200 && p[0] < 50 && p[1] < 50 ? "blue" : "other";
    }
};

TEST_F(GlFgShot, AShotIsOfTheNextPictureShownNotOfTheHeldRealFrame) {
    const struct {
        const char* what;
        bool in_between;  // an in-between frame is shown before the held one
        const char* shot;
    } cases[] = {{"an in-between frame first", true, "blue"}, {"the held frame next", false, "red"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = std::string("gl_fg_shot_") + (c.in_between ? "between" : "held") + ".png";
        std::remove(path.c_str());
        ASSERT_EQ(present_shot_request(path.c_str()), 1);
        const uint64_t seq = present_shot_seq();
        paint(1, 0, 0);
        hold_real();
        EXPECT_EQ(g_fg.swap.real_kept, 1);
        EXPECT_EQ(present_shot_seq(), seq) << "the held frame is not shown yet";
        if (c.in_between) {
            paint(0, 0, 1);
            g_fg.swap.presenting = 1;
            gl_swap_with_osd();
            g_fg.swap.presenting = 0;
        }
        fg_present_real();
        ASSERT_EQ(present_shot_seq(), seq + 1);
        EXPECT_EQ(present_shot_ok(), 1);
        EXPECT_EQ(centre(path), c.shot);
    }
}

}  // namespace
