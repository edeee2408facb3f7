// High-resolution-window mode: VRAM stays at 1x and the displayed columns are
// drawn again at the window scale from the replay queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "render/gl/draw/gl_coherence.h"
#include "render/gl/gl_context.h"
#include "runtime/host/env.h"
#include "tests/support/gl_dual.h"
#include "tests/support/gl_fixture.h"

namespace {

using gl_dual::Call;
using gl_dual::Op;
using gl_dual::Scene;

class GlWindowReplay : public GlTest {
protected:
    void TearDown() override {
        GlTest::TearDown();
        unsetenv("PSX_GL_MAX_DIM");
        unsetenv("PSX_GL_HIRES_WINDOW");
        env_reset_for_test();
    }
};

constexpr int k_page15 = 10 | (2 << 7);  // 15-bit texels at x 640

// A texture upload first (the window comes after it), then every kind of
// draw the batches queue: fills, flat and shaded triangles, rectangles in the
// semi modes, mask set and check, lines, textured rectangles and triangles,
// an upload into the displayed area with a draw over it, and copies from
// inside and outside the window, overlapping both ways and mask-checked.
Scene window_scene() {
    return {
        {Op::upload, {640, 0, 64, 64, 3}},
        {Op::fill, {0, 0, 320, 240, 0x2108}},
        {Op::flat_tri, {10, 10, 150, 20, 40, 200, 0x001F}},
        {Op::gouraud_tri, {160, 10, 0x7C00, 310, 60, 0x03E0, 200, 230, 0x001F}},
        {Op::semi, {1, 0}},
        {Op::flat_rect, {20, 150, 90, 60, 0x03FF}},
        {Op::semi, {1, 1}},
        {Op::flat_rect, {60, 170, 90, 50, 0x7C1F}},
        {Op::semi, {1, 2}},
        {Op::flat_rect, {200, 150, 60, 60, 0x1CE7}},
        {Op::semi, {1, 3}},
        {Op::flat_rect, {230, 100, 70, 40, 0x7FE0}},
        {Op::semi, {0, 0}},
        {Op::mask, {1, 0}},
        {Op::flat_rect, {100, 40, 40, 40, 0x0210}},
        {Op::mask, {0, 1}},
        {Op::flat_rect, {90, 30, 80, 60, 0x4000}},
        {Op::mask, {0, 0}},
        {Op::modulation, {128, 128, 128, 1}},
        {Op::tex_rect, {170, 120, 64, 64, 0, 0, 0, 0, k_page15}},
        {Op::modulation, {200, 100, 60, 0}},
        {Op::tex_tri, {10, 100, 0, 0, 120, 110, 63, 0, 50, 230, 20, 63, 0, 0, k_page15}},
        {Op::fill, {280, 200, 30, 30, 0x7C00}},
        {Op::upload, {200, 20, 40, 30, 5}},
        {Op::flat_rect, {205, 25, 10, 10, 0x7FFF}},
        {Op::copy, {20, 150, 180, 20, 60, 50}},
        {Op::copy, {640, 0, 250, 180, 40, 40}},
        {Op::copy, {100, 100, 110, 105, 50, 30}},
        {Op::copy, {150, 100, 140, 96, 40, 30}},
        {Op::mask, {1, 1}},
        {Op::copy, {200, 20, 90, 30, 60, 40}},
        {Op::mask, {0, 0}},
        // Wider than the 512 columns a 4x chunk may take: forwards from
        // outside the window, and backwards over itself.
        {Op::copy, {400, 0, 0, 205, 600, 20}},
        {Op::copy, {0, 60, 30, 60, 560, 20}},
        // Lines, drawn 4 pixels wide in the window and as at 1x in VRAM.
        {Op::line, {5, 235, 315, 120, 0x7FFF}},
        {Op::shaded_line, {300, 5, 0x001F, 180, 110, 0x7C00}},
    };
}

// The tile comes into being when the display is first read.
void read_display_once() {
    std::vector<uint32_t> out(size_t(320 * 4) * (240 * 4));
    int w = 0, h = 0;
    gl_read_display_argb(0, 0, 320, 240, out.data(), 320 * 4 * 4, int(out.size()), &w, &h);
}

uint32_t expected_rgb(uint16_t p) {
    return (uint32_t(p & 31) << 19) | (uint32_t((p >> 5) & 31) << 11) | (uint32_t((p >> 10) & 31) << 3);
}

int channel_gap(uint32_t a, uint32_t b) {
    int m = 0;
    for (int sh : {0, 8, 16}) m = std::max(m, std::abs(int((a >> sh) & 255) - int((b >> sh) & 255)));
    return m;
}

TEST_F(GlWindowReplay, WindowAtFourTimesShowsTheOneTimesPicture) {
    const Scene scene = window_scene();
    // The reference: the whole VRAM at 1x.
    const std::vector<uint16_t> plain = gl_dual::run_gl(scene, 1, window());
    ASSERT_FALSE(plain.empty());
    gl_renderer_shutdown();

    setenv("PSX_GL_MAX_DIM", "2048", 1);
    setenv("PSX_GL_HIRES_WINDOW", "1", 1);
    env_reset_for_test();
    const std::vector<uint16_t> vram = gl_dual::run_gl_split(scene, 4, window(), 1, read_display_once);
    ASSERT_FALSE(vram.empty());
    ASSERT_EQ(1, gl_renderer_hiw());
    ASSERT_EQ(4, gl_renderer_out_scale());
    ASSERT_EQ(1, gl_renderer_hr_scale());

    // VRAM keeps lines as the 1x run draws them: every pixel is the 1x run's.
    const std::vector<gl_dual::Pixel> differ = gl_dual::differences(plain, vram);
    EXPECT_TRUE(differ.empty()) << "VRAM in window mode: " << gl_dual::show(differ);
    Scene lines;
    for (const Call& c : scene)
        if (c.op == Op::line || c.op == Op::shaded_line) lines.push_back(c);
    const std::vector<uint8_t> near_line = gl_dual::coverage_map(lines);

    std::vector<uint32_t> out(size_t(1280) * 960);
    int w = 0, h = 0;
    ASSERT_EQ(1280 * 960, gl_read_display_argb(0, 0, 320, 240, out.data(), 1280 * 4, int(out.size()), &w, &h));
    ASSERT_EQ(1280, w);
    ASSERT_EQ(960, h);
    int far = 0, line_far = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint32_t sample = out[size_t(y * 4) * 1280 + size_t(x * 4)];
            if (channel_gap(sample, expected_rgb(vram[y * 1024 + x])) <= 8) continue;
            if (!near_line[size_t(y) * 1024 + size_t(x)]) {
                ++far;
                continue;
            }
            // Lines are drawn 4 pixels wide at 4x: along a slope the block's
            // top-left sample may see the line, or what it covers, one pixel
            // over.
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int nx = std::clamp(x + dx, 0, 319), ny = std::clamp(y + dy, 0, 239);
                    const uint32_t other = out[size_t(ny * 4) * 1280 + size_t(nx * 4)];
                    near = channel_gap(sample, expected_rgb(vram[ny * 1024 + nx])) <= 8 ||
                           channel_gap(other, expected_rgb(vram[y * 1024 + x])) <= 8;
                }
            if (!near) ++line_far;
        }
    // The top-left sample sits off the 1x pixel centre: shaded colours may
    // move by one 5-bit step, and edges may fall the other way.
    EXPECT_LE(far, 320 * 240 * 4 / 1000);
    EXPECT_EQ(0, line_far) << "a line sample matches no 1x pixel next to it";
}

}  // namespace
