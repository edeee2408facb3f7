// The span routines of textured primitives against the plain per-pixel path:
// a table of random textured and shaded-textured triangles and textured
// rectangles, over every depth, blending variant, mask rule, window and
// modulation kind, must leave the same VRAM (and high-resolution surface)
// whichever path draws them.
#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/gpu/sw/sw_tex_span.h"
#include "tests/runtime/gpu/sw/sw_fixture.h"

namespace {

struct Rng {
    uint32_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    int range(int lo, int hi) { return lo + (int)(next() % (uint32_t)(hi - lo + 1)); }
};

enum Kind { k_textured = 0, k_shaded = 1, k_rect = 2 };

struct Case {
    int kind, depth, blend, masks, window, scale;
    uint32_t seed;
    int page = -1;  // texture page x (0..15), or -1 for a random one right of x = 512
};

std::string label(const Case& c) {
    return "kind" + std::to_string(c.kind) + "_d" + std::to_string(c.depth) + "_b" + std::to_string(c.blend) +
           "_m" + std::to_string(c.masks) + "_w" + std::to_string(c.window) + "_s" + std::to_string(c.scale) +
           "_seed" + std::to_string(c.seed) + (c.page >= 0 ? "_p" + std::to_string(c.page) : "");
}

class SwTexturedPaths : public SwRaster {
protected:
    void TearDown() override {
        Kelvane::g_sw_textured_reference = false;
        SwRaster::TearDown();
    }

    // Random state and one primitive, drawn from the same seed each time.
    void draw(const Case& c) {
        Rng r{c.seed};
        be.set_semi_transparency(c.blend >= 0, c.blend < 0 ? r.range(0, 3) : c.blend);
        be.set_mask_bits(c.masks & 1, c.masks >> 1);
        be.set_texture_window(c.window ? (r.next() & 0xFFFFF) | 1u : 0u);
        const int mod_pick = r.range(0, 2);  // neutral, raw, random
        be.set_color_modulation(mod_pick == 2 ? r.range(0, 255) : 128, mod_pick == 2 ? r.range(0, 255) : 128,
                                mod_pick == 2 ? r.range(0, 255) : 128, mod_pick == 1);
        be.set_texture_filter(r.range(0, 4) == 0);
        // Drawing stays left of x = 512 and textures right of it, so the span
        // routines, not the per-pixel path kept for self-overlap, draw nearly
        // every case.
        // Wrapped columns of an edge page reach x = 191: draw right of them.
        const int ax1 = r.range(0, 100) + (c.page >= 0 ? 200 : 0), ay1 = r.range(0, 100);
        const int ax2 = r.range(300, 511), ay2 = r.range(200, 511);
        be.set_draw_area(ax1, ay1, ax2, ay2);
        const int random_page = r.range(8, 15);
        const int texpage = (c.page >= 0 ? c.page : random_page) | (r.range(0, 1) << 4) | (c.depth << 7);
        const int clut_x = r.range(32, 63) * 16, clut_y = r.range(0, 511);
        // Centred in the drawing area, reaching past its edges now and then.
        const int cx = r.range(ax1 - 20, ax2 + 20), cy = r.range(ay1 - 20, ay2 + 20);
        if (c.kind == k_rect) {
            be.draw_textured_rect(cx, cy, r.range(1, 120), r.range(1, 90), r.range(0, 255), r.range(0, 255), clut_x,
                                  clut_y, texpage);
            return;
        }
        int x[3], y[3], u[3], v[3];
        uint32_t col[3];
        for (int i = 0; i < 3; i++) {
            x[i] = cx + r.range(-140, 140);
            y[i] = cy + r.range(-100, 100);
            u[i] = r.range(0, 255);
            v[i] = r.range(0, 255);
            col[i] = r.next() & 0xFFFFFF;
        }
        if (r.range(0, 3) == 0) {
            // Weights from far to near, some tiny.
            const float q[3] = {(float)r.range(1, 1000) / 250.0f, (float)r.range(1, 1000) / 250.0f,
                                r.range(0, 5) == 0 ? 1e-13f : (float)r.range(1, 1000) / 250.0f};
            be.set_perspective_triangle(1, q[0], q[1], q[2]);
        }
        if (c.kind == k_textured)
            be.draw_textured_triangle(x[0], y[0], u[0], v[0], x[1], y[1], u[1], v[1], x[2], y[2], u[2], v[2], clut_x,
                                      clut_y, texpage);
        else
            be.draw_shaded_textured_triangle(x[0], y[0], u[0], v[0], col[0], x[1], y[1], u[1], v[1], col[1], x[2], y[2],
                                             u[2], v[2], col[2], clut_x, clut_y, texpage, r.range(0, 3) == 0);
    }
};

TEST_F(SwTexturedPaths, SpanRoutinesMatchThePerPixelPath) {
    std::vector<Case> cases;
    uint32_t seed = 0x9E3779B9u;
    for (int kind = 0; kind < 3; kind++)
        for (int depth = 0; depth < 4; depth++)
            for (int blend = -1; blend < 4; blend++)
                for (int masks = 0; masks < 4; masks++)
                    for (int window = 0; window < 2; window++) {
                        seed = seed * 747796405u + 2891336453u;
                        const int scale = (seed >> 28) < 3 ? 2 + (int)((seed >> 26) & 1) : 1;
                        cases.push_back({kind, depth, blend, masks, window, scale, seed | 1u});
                    }
    // Pages at the right edge of VRAM, whose 8- and 15-bit columns run past
    // x = 1023 and wrap, beside the last ones that do not.
    for (int kind = 0; kind < 2; kind++)
        for (int depth = 0; depth < 3; depth++)
            for (int page : {12, 14, 15})
                for (int blend = -1; blend < 1; blend++)
                    for (int window = 0; window < 2; window++) {
                        seed = seed * 747796405u + 2891336453u;
                        cases.push_back({kind, depth, blend, 0, window, 1, seed | 1u, page});
                    }
    Rng fill{12345};
    std::vector<uint16_t> start(vram.size()), fast(vram.size()), hr_start, hr_fast;
    int drawn = 0;
    for (const Case& c : cases) {
        be.set_scale(c.scale);
        // Random VRAM with transparent and semi-transparent texels and masked pixels.
        for (uint16_t& p : vram) {
            const uint32_t n = fill.next();
            p = (n & 7) == 0 ? 0 : (uint16_t)(n >> 8);
        }
        std::copy(vram.begin(), vram.end(), start.begin());
        int hw = 0, hh = 0;
        sw_renderer_hr_size(&hw, &hh);
        uint16_t* hr = Kelvane::g_hr;
        if (hr) {
            for (size_t i = 0; i < (size_t)hw * hh; i++) hr[i] = (uint16_t)(fill.next() >> 9);
            hr_start.assign(hr, hr + (size_t)hw * hh);
        }

        Kelvane::g_sw_textured_reference = false;
        draw(c);
        std::copy(vram.begin(), vram.end(), fast.begin());
        if (hr) hr_fast.assign(hr, hr + (size_t)hw * hh);

        std::copy(start.begin(), start.end(), vram.begin());
        if (hr) std::copy(hr_start.begin(), hr_start.end(), hr);
        Kelvane::g_sw_textured_reference = true;
        draw(c);
        Kelvane::g_sw_textured_reference = false;

        ASSERT_TRUE(kelvane_test::images_match(fast.data(), vram.data(), 1024, 0, 0, 1024, 512, label(c)));
        if (hr) {
            ASSERT_TRUE(kelvane_test::images_match(hr_fast.data(), hr, hw, 0, 0, hw, hh, label(c) + "_hr"));
        }
        if (fast != start) drawn++;
    }
    // The table is only a proof if most primitives reached the screen.
    EXPECT_GE(drawn * 5, (int)cases.size() * 4);
}

// A primitive that draws over its own CLUT sees the entries it has already
// written, pixel by pixel, as the per-pixel rules say.
TEST_F(SwTexturedPaths, DrawingOverItsOwnClutSeesEachWrite) {
    // A 4-bit page (x = 512) of index 1; CLUT at (0, 0), entry 1 semi-transparent red 5.
    for (int v = 0; v < 4; v++)
        for (int u = 0; u < 16; u++) px(512 + u, v) = 0x1111;
    px(1, 0) = 0x8000 | rgb15(5, 0, 0);
    // Additive blending: pixel 1 doubles entry 1, and pixels 2 and 3 then read
    // the doubled entry.
    be.set_semi_transparency(1, 1);
    be.draw_textured_rect(0, 0, 4, 1, 0, 0, 0, 0, 8);
    EXPECT_EQ(px(0, 0), 0x8000 | rgb15(5, 0, 0));
    EXPECT_EQ(px(1, 0), 0x8000 | rgb15(10, 0, 0));
    EXPECT_EQ(px(2, 0), 0x8000 | rgb15(10, 0, 0));
    EXPECT_EQ(px(3, 0), 0x8000 | rgb15(10, 0, 0));
}

}  // namespace
