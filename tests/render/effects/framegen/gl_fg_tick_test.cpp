// The edge strips of an in-between frame: along each view edge that the
// moved geometry no longer covers, the last real frame's pixels are copied
// into the frame-generation copy, and nothing else is touched.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/effects/framegen/fg_capture.h"
#include "render/effects/framegen/fg_fit.h"
#include "render/effects/framegen/fg_replay.h"
#include "render/effects/framegen/fg_state.h"
#include "render/effects/framegen/fg_tick.h"
#include "render/gl/draw/gl_surfaces.h"
#include "render/gl/gl_entry.h"
#include "render/gl/gl_state.h"
#include "tests/support/gl_fixture.h"

namespace {

struct Box {
    int x, y, w, h;  // VRAM (or widescreen) pixels
};

struct View {
    // Relative to the display's corner and may reach past it or be inverted: x0 of -5 is cut at
    // the display's edge, while x0 = 50 with x1 = 40 counts as empty and gives no strip.
    float rect[4];    // x0, y0, x1, y1 relative to the display
    float margin[4];  // left, top, right, bottom
};

// Each expected box follows from its view. A strip is the margin's ceiling plus one pixel thick,
// and is cut to the rounded-out rectangle and to the target. A left margin of 2.3 gives 3 + 1 = 4
// columns, starting at 64 + floor(10.5) = 74. A right margin of 5.0 gives 6 columns that end at 64
// + 101 + 1 = 166, so that box starts at 160. Margins of zero or less give no box.
struct StripCase {
    const char* what;
    std::vector<View> views;
    std::vector<Box> strips;  // where the real frame must show through
    // The last three fields may be left off a case; the defaults then mean no widescreen target
    // and a real frame whose rows start at 16, the same row as in the copy.
    int wide_w = 0;           // widescreen target of this width (0: none)
    // Takes the place of the display's x of 64: with 56 here, an x0 of 10.5 becomes 66.5 and the
    // strip starts at column 66.
    int wide_offset = 0;
    int pb_y = 16;  // first row of the real frame in its surface
};

// S sits at (64, 16), 320 x 240: rows 16..255.
const StripCase k_strips[] = {
    {"a left margin of 2.3 gives 4 columns over the rounded-out rows",
     {{{10.5f, 20.7f, 100.2f, 80.9f}, {2.3f, 0, 0, 0}}},
     {{74, 36, 4, 61}}},
    {"top and bottom margins give rows along those edges",
     {{{10.5f, 20.7f, 100.2f, 80.9f}, {0, 1.0f, 0, 0.5f}}},
     {{74, 36, 92, 2}, {74, 95, 92, 2}}},
    {"a right margin ends at the rectangle's ceiling plus one",
     {{{10.5f, 20.7f, 100.2f, 80.9f}, {0, 0, 5.0f, 0}}},
     {{160, 36, 6, 61}}},
    {"a margin wider than the rectangle fills only the rectangle",
     {{{0, 0, 3, 3}, {10.0f, 0, 0, 20.0f}}},
     {{64, 16, 4, 4}}},
    {"zero and negative margins copy nothing", {{{10, 10, 200, 200}, {0, -1.0f, 0, -0.5f}}}, {}},
    {"an empty rectangle is skipped", {{{50, 10, 40, 60}, {3, 3, 3, 3}}}, {}},
    {"a rectangle beyond the display is cut to its width and rows",
     {{{-5, -30, 400, 300}, {1.0f, 0, 0, 1.0f}}},
     {{64, 16, 2, 240}, {64, 254, 320, 2}}},
    {"each view uses its own margins",
     {{{0, 0, 99, 99}, {0, 0, 1.5f, 0}}, {{150, 100, 249, 199}, {0, 0.25f, 0, 0}}},
     {{161, 16, 3, 100}, {214, 116, 100, 2}}},
    {"the real frame's rows are read from its own first row",
     {{{10.5f, 20.7f, 100.2f, 80.9f}, {2.3f, 0, 0, 0}}},
     {{74, 36, 4, 61}},
     0,
     0,
     200},
    {"a widescreen target takes the wide offset and width, not the display x",
     {{{10.5f, 20.7f, 100.2f, 80.9f}, {2.3f, 0, 0, 0}}, {{-80, 0, 420, 50}, {1.0f, 0, 1.0f, 0}}},
     {{66, 36, 4, 61}, {0, 16, 2, 51}, {430, 16, 2, 51}},
     432,
     56},
};

// Each pixel names its own place in a way that survives 5-bit channels.
uint32_t pattern(int x, int y) {
    // Red and green hold the low five bits of x and y; blue holds three more bits of x and two
    // more of y, so the pattern repeats only after 256 columns and 128 rows. Pixel (74, 36) gives
    // r = 10, g = 4 and b = 2 | 1 << 3 = 10.
    const uint32_t r = uint32_t(x) & 31, g = uint32_t(y) & 31,
                   b = ((uint32_t(x) >> 5) & 7) | ((uint32_t(y) >> 5) & 3) << 3;
    // Each five-bit value goes into the top bits of its byte, and alpha is full so that a copied
    // pixel differs from the cleared copy, whose alpha is 0.
    return (r << 3) | (g << 11) | (b << 19) | 0xFF000000u;
}

// Compares the top five bits of each colour and the top bit of alpha, since a surface with 5-bit
// channels and 1-bit alpha keeps no more than that.
bool same_texel(uint32_t a, uint32_t b) { return (a & 0x80F8F8F8u) == (b & 0x80F8F8F8u); }

// Owns one surface's GL objects. The test declares a pair inside the case loop, so each case
// starts on new surfaces and a failed ASSERT still releases them while the context is alive.
struct Surface {
    GLuint tex = 0, rb = 0, fbo = 0;
    ~Surface() {
        if (fbo) g_glDeleteFramebuffers(1, &fbo);
        if (rb) g_glDeleteRenderbuffers(1, &rb);
        if (tex) g_glDeleteTextures(1, &tex);
    }
};

class GlFgTick : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        if (!init()) {
            if (required()) FAIL() << "no GL context";
            GTEST_SKIP();
        }
        saved_scale_ = g_gl_scale.target;
        saved_wide_w_ = g_gl_present_surfaces.wide_w;
    }
    void TearDown() override {
        // This runs after a skipped SetUp too; the members' initial values, scale 1 and width 0,
        // are what gets written then.
        g_gl_scale.target = saved_scale_;
        g_gl_present_surfaces.wide_w = saved_wide_w_;
        fg_replay_power_on_reset();
        fg_fit_power_on_reset();
        GlTest::TearDown();
    }
    int saved_scale_ = 1, saved_wide_w_ = 0;
};

TEST_F(GlFgTick, EdgeStripsCopyTheRealFrameAlongUncoveredViewEdges) {
    for (int sc : {1, 2}) {
        const int W = 1024 * sc, H = 512 * sc;
        std::vector<uint32_t> src_px(size_t(W) * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) src_px[size_t(y) * W + x] = pattern(x, y);
        for (const StripCase& c : k_strips) {
            SCOPED_TRACE(testing::Message() << c.what << ", scale " << sc);
            Surface real, copy;
            ASSERT_EQ(hr_alloc_surface(sc, &real.tex, &real.rb, &real.fbo), 1);
            ASSERT_EQ(hr_alloc_surface(sc, &copy.tex, &copy.rb, &copy.fbo), 1);
            g_glBindTexture(GL_TEXTURE_2D, real.tex);
            g_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            g_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, src_px.data());
            g_glBindTexture(GL_TEXTURE_2D, 0);
            g_glBindFramebuffer(GL_FRAMEBUFFER, copy.fbo);
            g_glDisable(GL_SCISSOR_TEST);
            // Alpha 0 marks a pixel as untouched; the check outside the strips relies on it.
            g_glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            g_glClear(GL_COLOR_BUFFER_BIT);
            g_glBindFramebuffer(GL_FRAMEBUFFER, 0);

            FgFrameSlot S{};
            const int32_t d[4] = {64, 16, 320, 240};
            std::memcpy(S.display, d, sizeof d);
            S.wide_present = c.wide_w > 0;
            S.wide_offset = c.wide_offset;
            g_gl_scale.target = sc;
            // The width stays set after the widescreen case, which is last in the table, so at
            // scale 2 the other cases run with 432 still in place and must go by the flag passed
            // to fg_edge_strips.
            if (c.wide_w) g_gl_present_surfaces.wide_w = c.wide_w;
            g_fg.fit.result = FgFitResult{};
            g_fg.fit.result.views = uint32_t(c.views.size());
            for (size_t v = 0; v < c.views.size(); ++v) {
                std::memcpy(g_fg.fit.result.view[v].rect, c.views[v].rect, sizeof c.views[v].rect);
                // Margins lie in one flat array, four to a view: view 1 uses entries 4 to 7.
                std::memcpy(&g_fg.replay.margin[4 * v], c.views[v].margin, sizeof c.views[v].margin);
            }
            // Scissor left on by earlier drawing must not cut a strip.
            g_glEnable(GL_SCISSOR_TEST);
            g_glScissor(0, 0, 1, 1);
            // 16 and 256 are the display's first row and the row after its last in the copy; the
            // final argument is where the same first row lies in the real frame's surface.
            fg_edge_strips(&S, c.wide_w > 0, real.fbo, copy.fbo, 16, 256, c.pb_y);
            g_glDisable(GL_SCISSOR_TEST);
            ASSERT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));

            std::vector<uint32_t> out(size_t(W) * H);
            g_glBindFramebuffer(GL_READ_FRAMEBUFFER, copy.fbo);
            g_glPixelStorei(GL_PACK_ALIGNMENT, 4);
            g_glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
            g_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            // Stops after eight bad pixels, so that a misplaced strip does not print thousands of
            // failures.
            int wrong = 0;
            for (int y = 0; y < H && wrong < 8; ++y)
                for (int x = 0; x < W && wrong < 8; ++x) {
                    bool in = false;
                    // Strips may overlap, so a pixel counts as inside when at least one box covers
                    // it; the boxes are in unscaled pixels and grow by the scale here.
                    for (const Box& b : c.strips)
                        in = in || (x >= b.x * sc && x < (b.x + b.w) * sc && y >= b.y * sc && y < (b.y + b.h) * sc);
                    const uint32_t got = out[size_t(y) * W + x];
                    // With pb_y = 200 the source lies 184 rows further down at scale 1: row 36 of
                    // the copy must hold row 220 of the real frame. At scale 2 the distance is 368
                    // rows.
                    const int sy = y + (c.pb_y - 16) * sc;
                    const bool ok = in ? same_texel(got, src_px[size_t(sy) * W + x]) : (got >> 24) == 0;
                    if (!ok) {
                        ADD_FAILURE() << "pixel (" << x << ", " << y << ") "
                                      << (in ? "not copied from the real frame" : "copied outside every strip");
                        ++wrong;
                    }
                }
        }
    }
}

}  // namespace
