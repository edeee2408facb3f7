/*
 * Replays the same lists of GPU calls on the software renderer and on the OpenGL renderer and
 * compares the resulting 1024 x 512 words of VRAM. A scene is plain data, a vector of operations
 * with integer arguments, built by hand or from a fixed seed. Fills, copies and flat rectangles
 * have to match word for word, while triangles, lines and textured shapes are judged with a
 * coverage map that separates shape interiors, edges and untouched pixels, each with its own
 * tolerance. The remaining tests look at the GL side alone: state set by a flush, batch contents,
 * one-shot announcements, sampling bounds and clipping. Most GL runs go through the fixture's
 * gl(), which shuts the renderer down afterwards so that the next scene starts afresh.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <array>
#include <functional>

#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/draw/gl_textured.h"
#include "render/gl/gl_state.h"
#include "runtime/gpu/core/gpu.h"
#include "tests/support/gl_dual.h"
#include "tests/support/gl_fixture.h"

namespace {

using gl_dual::Call;
using gl_dual::Op;
using gl_dual::Scene;

// Builds the scene from the seed alone, so a failure repeats on the next run. Vertices stay inside
// VRAM: x reaches at most 699 + 119 = 818 and y at most 379 + 119 = 498. A semi_every of 0 makes
// all triangles opaque; 3 makes numbers 0, 3, 6 and so on semi-transparent.
Scene random_triangles(uint32_t seed, int n, bool shaded, int semi_every) {
    Scene s = {{Op::fill, {0, 0, 1024, 512, 0x0C63}}};
    uint32_t r = seed;
    auto next = [&](int mod) {
        // Unsigned arithmetic wraps at 32 bits, which is well defined. The low bits of such a
        // generator repeat after short periods, so the result is taken from bit 8 upwards.
        r = r * 1103515245u + 12345u;
        return int((r >> 8) % uint32_t(mod));
    };
    for (int i = 0; i < n; ++i) {
        const int ox = next(700), oy = next(380);
        // The semi-transparency setting is written before each triangle, opaque ones included,
        // because it would otherwise carry over from the one before.
        if (semi_every && i % semi_every == 0)
            s.push_back({Op::semi, {1, next(4)}});
        else
            s.push_back({Op::semi, {0, 0}});
        const int x0 = ox + next(120), y0 = oy + next(120), x1 = ox + next(120), y1 = oy + next(120);
        const int x2 = ox + next(120), y2 = oy + next(120);
        // The calls to next() sit in braces, where C++ evaluates them from left to right. As
        // function arguments their order would be unspecified and the scene could differ between
        // compilers.
        if (shaded)
            s.push_back({Op::gouraud_tri, {x0, y0, next(0x8000), x1, y1, next(0x8000), x2, y2, next(0x8000)}});
        else
            s.push_back({Op::flat_tri, {x0, y0, x1, y1, x2, y2, next(0x8000)}});
    }
    return s;
}

// Each end point lies -50 to +49 away from its start, so a line starting near a border can leave
// VRAM. A start at x 999 may end at 1048, and one at x 0 may end at -50, which brings clipping
// into the comparison.
Scene random_lines(uint32_t seed, int n, bool shaded) {
    Scene s = {{Op::fill, {0, 0, 1024, 512, 0x0C63}}};
    uint32_t r = seed;
    auto next = [&](int mod) {
        r = r * 1103515245u + 12345u;
        return int((r >> 8) % uint32_t(mod));
    };
    for (int i = 0; i < n; ++i) {
        const int x0 = next(1000), y0 = next(500), x1 = x0 + next(100) - 50, y1 = y0 + next(100) - 50;
        if (shaded)
            s.push_back({Op::shaded_line, {x0, y0, next(0x8000), x1, y1, next(0x8000)}});
        else
            s.push_back({Op::line, {x0, y0, x1, y1, next(0x8000)}});
    }
    return s;
}

// The name is what a failing test prints. The calls run in order on one VRAM, so mask, area and
// semi-transparency settings last until a later call in the same scene changes them.
struct ExactScene {
    const char* name;
    Scene calls;
};

// Scenes whose VRAM must equal the software renderer's exactly.
const ExactScene k_exact[] = {
    {"fills wrap at both edges, sizes clamp, empty ones draw nothing",
     {{Op::fill, {0, 0, 1024, 512, 0x0421}},
      {Op::fill, {1000, 10, 100, 20, 0x7C00}},
      {Op::fill, {10, 500, 30, 40, 0x03E0}},
      {Op::fill, {1020, 508, 10, 10, 0x001F}},
      {Op::fill, {1040, 600, 8, 8, 0x5555}},
      {Op::fill, {5, 5, 0, 10, 0x7FFF}},
      {Op::fill, {5, 5, 10, -3, 0x7FFF}},
      {Op::fill, {100, 100, 5000, 3, 0x2222}}}},
    {"a fill ignores mask checking and clears the mask bit",
     {{Op::upload, {50, 50, 64, 32, 1}},
      {Op::mask, {0, 1}},
      {Op::fill, {60, 60, 20, 10, 0x1111}},
      {Op::flat_rect, {40, 40, 100, 60, 0x2A2A}}}},
    {"copies with sideways and upward overlaps",
     {{Op::upload, {100, 100, 64, 32, 2}},
      {Op::copy, {100, 100, 110, 100, 64, 32}},
      {Op::copy, {110, 100, 104, 100, 64, 32}},
      {Op::upload, {300, 200, 50, 40, 4}},
      {Op::copy, {300, 200, 300, 190, 50, 40}},
      {Op::copy, {0, 0, 500, 300, 0, 10}},
      {Op::copy, {0, 0, 500, 300, 10, -1}}}},
    {"masked copies: mask set writes bit 15, mask check skips",
     {{Op::upload, {0, 0, 64, 64, 3}},
      {Op::upload, {200, 0, 64, 64, 5}},
      {Op::mask, {1, 0}},
      {Op::copy, {0, 0, 400, 0, 64, 64}},
      {Op::mask, {0, 1}},
      {Op::copy, {0, 0, 200, 0, 64, 64}},
      {Op::upload, {600, 0, 64, 64, 7}},
      {Op::mask, {1, 1}},
      {Op::copy, {0, 0, 600, 0, 64, 64}}}},
    {"flat rectangles in every semi mode with mask set and check",
     {{Op::fill, {0, 0, 512, 256, 0x4210}},
      {Op::upload, {0, 100, 256, 40, 9}},
      {Op::flat_rect, {10, 10, 50, 30, 0x7FFF}},
      {Op::semi, {1, 0}},
      {Op::flat_rect, {20, 20, 50, 30, 0x001F}},
      {Op::semi, {1, 1}},
      {Op::flat_rect, {30, 90, 60, 60, 0x0C63}},
      {Op::semi, {1, 2}},
      {Op::flat_rect, {100, 90, 60, 60, 0x1CE7}},
      {Op::semi, {1, 3}},
      {Op::flat_rect, {170, 90, 60, 60, 0x7FFF}},
      {Op::semi, {0, 0}},
      {Op::mask, {1, 0}},
      {Op::flat_rect, {300, 10, 40, 40, 0x03E0}},
      {Op::mask, {0, 1}},
      {Op::flat_rect, {310, 20, 40, 40, 0x7C00}},
      {Op::flat_rect, {0, 95, 250, 20, 0x0010}},
      {Op::semi, {1, 1}},
      {Op::mask, {1, 1}},
      {Op::flat_rect, {0, 120, 250, 30, 0x0842}},
      {Op::semi, {0, 0}},
      {Op::mask, {0, 0}},
      {Op::flat_rect, {600, 10, 0, 10, 0x7FFF}},
      {Op::flat_rect, {600, 10, 10, -4, 0x7FFF}}}},
    {"rectangles clip to the drawing area",
     {{Op::area, {100, 100, 199, 149}},
      {Op::flat_rect, {80, 80, 200, 200, 0x5294}},
      {Op::area, {0, 0, 1023, 511}},
      {Op::flat_rect, {1000, 500, 40, 40, 0x7FFF}}}},
    {"transfers and pokes, wrapping",
     {{Op::upload, {10, 10, 100, 50, 11}},
      {Op::upload, {1000, 20, 60, 8, 12}},
      {Op::upload, {10, 508, 16, 8, 13}},
      {Op::poke, {5, 5, 0x8001}},
      {Op::poke, {2000, 700, 0x1234}},
      {Op::flat_rect, {0, 0, 40, 40, 0x0421}},
      {Op::poke, {20, 20, 0x7FFF}}}},
};

// Every pair of 5-bit source and destination values in every semi mode, in
// each channel, as 1 x 1 rectangles.
Scene blend_table(int mode) {
    Scene s;
    std::vector<uint16_t> unused;
    for (int d = 0; d < 32; ++d)
        for (int k = 0; k < 32; ++k) {
            // Gives each pair its own pixel in a block 256 wide and 4 high. For d = 9 and k = 3
            // that is x = 3 + 32 * 1 = 35 and y = 1.
            const int x = k + 32 * (d & 7), y = d >> 3;
            s.push_back({Op::semi, {0, 0}});
            // The destination is drawn opaque first, with d in red and blue; the exclusive-or
            // flips the five green bits, giving 31 - d.
            s.push_back({Op::flat_rect, {x, y, 1, 1, (d | (d << 5) | (d << 10)) ^ 0x03E0}});
            s.push_back({Op::semi, {1, mode}});
            // The source has k in red and blue and 31 - k in green. Green thus meets the pair (31
            // - d, 31 - k), which still runs through all 1024 combinations over the table.
            s.push_back({Op::flat_rect, {x, y, 1, 1, k | ((31 - k) << 5) | (k << 10)}});
        }
    return s;
}

// The box marks where a plain software copy goes its own way. A copy of width 100 to x 980 runs to
// 1080, so 56 columns wrap to x 0 to 55. In the overlapping copy, moved down by 10 rows, rows 310
// to 319 still read untouched source rows, and from row 320 on the software reads rows it has
// already overwritten.
struct CutScene {
    const char* name;
    Scene calls;
    // Where the software renderer's own copy differs: the part it wraps or
    // smears (inclusive).
    int x1, y1, x2, y2;
};

// Copies the GPU cuts at the edges and reads whole through the scratch.
const CutScene k_cut[] = {
    {"a copy past the right edge is cut (the software wraps to x 0)",
     {{Op::upload, {900, 0, 124, 20, 6}}, {Op::copy_cut, {900, 0, 980, 30, 100, 10}}}, 0, 30, 55, 39},
    {"a copy past the bottom edge is cut (the software wraps to y 0)",
     {{Op::upload, {0, 480, 32, 32, 8}}, {Op::copy_cut, {0, 480, 100, 500, 32, 30}}}, 100, 0, 131, 17},
    {"a downward self-overlap copies the source whole (the software smears rows)",
     {{Op::upload, {100, 300, 40, 40, 7}}, {Op::copy_cut, {100, 300, 100, 310, 40, 40}}}, 100, 320, 139, 349},
};

class GlPrims : public GlTest {
protected:
    // Runs a scene on a fresh renderer and returns the VRAM. An empty vector means the run
    // produced none, so callers assert on that before comparing.
    std::vector<uint16_t> gl(const Scene& s, int scale = 1) {
        std::vector<uint16_t> v = gl_dual::run_gl(s, scale, window());
        if (!v.empty()) {
            // Checked before the shutdown, while the context still belongs to the scene just
            // drawn.
            EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
        }
        gl_renderer_shutdown();
        return v;
    }
};

TEST_F(GlPrims, ExactScenesMatchTheSoftwareRenderer) {
    for (const ExactScene& sc : k_exact) {
        SCOPED_TRACE(sc.name);
        const std::vector<uint16_t> sw = gl_dual::run_software(sc.calls);
        const std::vector<uint16_t> g = gl(sc.calls);
        ASSERT_FALSE(g.empty());
        // Compares whole words, so a wrong mask bit fails just as a wrong colour does.
        const auto d = gl_dual::differences(sw, g);
        EXPECT_TRUE(d.empty()) << gl_dual::show(d);
    }
}

TEST_F(GlPrims, SemiTransparencyOfEveryValuePairMatches) {
    // Both blending paths must give the software's result for all four modes, so the setting may
    // change how a blend is done but not what it yields here.
    for (int accurate = 0; accurate < 2; ++accurate)
        for (int mode = 0; mode < 4; ++mode) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " accurate " + std::to_string(accurate));
            const Scene sc = blend_table(mode);
            const std::vector<uint16_t> sw = gl_dual::run_software(sc);
            gl_renderer_set_accurate_blending(accurate);
            const std::vector<uint16_t> g = gl(sc);
            // Put back before the assertion, which leaves the function on failure and would
            // otherwise hand the changed setting to later tests.
            gl_renderer_set_accurate_blending(1);
            ASSERT_FALSE(g.empty());
            const auto d = gl_dual::differences(sw, g);
            EXPECT_TRUE(d.empty()) << gl_dual::show(d);
        }
}

// Compares GL with itself. At scale 2 a VRAM pixel is drawn as a block of 2 x 2, and flat shapes
// on whole coordinates fill such blocks evenly, so packing back to one word must lose nothing.
TEST_F(GlPrims, FlatScenesPackTheSameAtTwoTimes) {
    for (const ExactScene& sc : k_exact) {
        SCOPED_TRACE(sc.name);
        const std::vector<uint16_t> one = gl(sc.calls, 1);
        const std::vector<uint16_t> two = gl(sc.calls, 2);
        ASSERT_FALSE(one.empty());
        ASSERT_FALSE(two.empty());
        const auto d = gl_dual::differences(one, two);
        EXPECT_TRUE(d.empty()) << gl_dual::show(d);
    }
}

TEST_F(GlPrims, CopiesPastTheEdgesAreCutAndOverlapsReadWhole) {
    for (const CutScene& sc : k_cut) {
        SCOPED_TRACE(sc.name);
        // With copy_cut the software run follows the GL rules of cutting at the edge and reading
        // the source whole, so the two have to agree exactly.
        const std::vector<uint16_t> model = gl_dual::run_software(sc.calls);
        const std::vector<uint16_t> g = gl(sc.calls);
        ASSERT_FALSE(g.empty());
        const auto d = gl_dual::differences(model, g);
        EXPECT_TRUE(d.empty()) << gl_dual::show(d);
        // The software's own copy: the expected difference, inside the stated part.
        Scene plain = sc.calls;
        // Turns the cut copies into ordinary ones for a second software run. The GL result is
        // kept, since just the reference changes.
        for (Call& c : plain)
            if (c.op == Op::copy_cut) c.op = Op::copy;
        const auto sd = gl_dual::differences(gl_dual::run_software(plain), g);
        // There must be some difference: if the plain copy agreed with GL, the scene would no
        // longer exercise the case it is named for.
        EXPECT_FALSE(sd.empty());
        for (const auto& p : sd)
            EXPECT_TRUE(p.x >= sc.x1 && p.x <= sc.x2 && p.y >= sc.y1 && p.y <= sc.y2)
                << "(" << p.x << "," << p.y << ")";
    }
}

// Limits for one scene. A step of 0 with an outlier share of 0.0 demands exact interiors; an edge
// share of 0.004 allows four differing edge pixels per thousand covered ones.
struct RasterScene {
    const char* name;
    Scene calls;
    int inside_step;          // largest channel difference allowed inside shapes
    double max_outlier_share;  // inside pixels beyond it, per inside pixel
    double max_edge_share;     // edge differences per covered pixel
};

TEST_F(GlPrims, TrianglesAndLinesMatchInsideAndDifferOnlyAtEdges) {
    Scene dithered = random_triangles(7, 60, true, 0);
    // Inserted in front of the opening fill, so dithering is on for the whole scene.
    dithered.insert(dithered.begin(), {Op::dither, {1}});
    // Gouraud: the software steps each edge and then the span, truncating
    // toward the start value each time, while GL interpolates the colour plane
    // exactly and rounds through its 8-bit target (and dithers when asked), so
    // inside values differ by up to two steps, more where the gradient is steep.
    const RasterScene scenes[] = {
        {"random opaque flat triangles", random_triangles(1, 120, false, 0), 0, 0.0, 0.004},
        {"random flat triangles, every third semi-transparent", random_triangles(2, 120, false, 3), 0, 0.0002, 0.005},
        {"random gouraud triangles, dithering off", random_triangles(3, 80, true, 0), 2, 0.003, 0.006},
        {"random gouraud triangles, dithering on", dithered, 3, 0.003, 0.008},
        {"random flat lines", random_lines(4, 150, false), 0, 0.0, 0.07},
        {"random shaded lines", random_lines(5, 150, true), 3, 0.0, 0.07},
    };
    for (const RasterScene& sc : scenes) {
        SCOPED_TRACE(sc.name);
        const std::vector<uint16_t> sw = gl_dual::run_software(sc.calls);
        const std::vector<uint16_t> g = gl(sc.calls);
        ASSERT_FALSE(g.empty());
        // Bit 1 of the map, value 2, marks a covered pixel and bit 0 marks an edge. A value of
        // exactly 2 is therefore inside a shape and away from its edges, and 0 is a pixel no shape
        // should touch.
        const std::vector<uint8_t> map = gl_dual::coverage_map(sc.calls);
        std::vector<gl_dual::Pixel> inside_bad, outside, edge;
        long covered = 0;
        long steps[4] = {};
        for (int i = 0; i < 1024 * 512; ++i) {
            if (map[i] & 2) ++covered;
            // A histogram of the interior differences; the last bucket collects steps of 3 and
            // more. It is filled before the equality test below, so matching pixels count as step
            // 0.
            if (map[i] == 2) ++steps[std::min(gl_dual::channel_step(sw[i], g[i]), 3)];
            if (sw[i] == g[i]) continue;
            // A row holds 1024 words, so the low ten bits are x and the rest is y: index 2053 is
            // (5, 2).
            const gl_dual::Pixel p = {i & 1023, i >> 10, sw[i], g[i]};
            const bool within = gl_dual::channel_step(sw[i], g[i]) <= sc.inside_step;
            // No tolerance applies here. A difference of a single step outside all shapes already
            // means that something was drawn in the wrong place.
            if (map[i] == 0) {
                outside.push_back(p);
            } else if (map[i] & 1) {
                // Edge pixels also get the scene's step allowance; those beyond it count towards
                // the edge share.
                if (!within) edge.push_back(p);
            } else if (!within) {
                inside_bad.push_back(p);
            }
        }
        EXPECT_TRUE(outside.empty()) << gl_dual::show(outside);
        long inside = 0;
        for (uint8_t m : map) inside += m == 2;
        // The division is guarded because a scene may have no interior pixels, as can happen with
        // lines one pixel wide.
        const double outliers = inside ? double(inside_bad.size()) / double(inside) : 0.0;
        EXPECT_LE(outliers, sc.max_outlier_share) << gl_dual::show(inside_bad);
        const double share = covered ? double(edge.size()) / double(covered) : 0.0;
        // Printed on success too, so that the measured share can be compared with the limit before
        // a limit is changed.
        std::printf("[ share    ] %s: %zu edge differences in %ld covered pixels (%.4f %%); inside steps 0/1/2/3+: "
                    "%ld %ld %ld %ld\n",
                    sc.name, edge.size(), covered, share * 100.0, steps[0], steps[1], steps[2], steps[3]);
        EXPECT_LE(share, sc.max_edge_share) << gl_dual::show(edge);
    }
}

// A flush sets everything it relies on: state left behind by anyone else
// changes nothing.
TEST_F(GlPrims, FlushesSetEveryPieceOfStateTheyUse) {
    // The calls mix semi-transparent modes, mask set and check, and flat and gouraud shapes. A
    // pipeline setting missed by a flush should therefore show up in the pixels.
    const Scene prims = {{Op::semi, {1, 1}},
                         {Op::mask, {1, 1}},
                         {Op::flat_tri, {10, 10, 90, 14, 30, 70, 0x1234}},
                         {Op::semi, {1, 2}},
                         {Op::gouraud_tri, {40, 5, 0x7FFF, 100, 60, 0x001F, 8, 50, 0x03E0}},
                         {Op::semi, {0, 0}},
                         {Op::mask, {0, 0}},
                         {Op::flat_tri, {60, 60, 120, 64, 70, 110, 0x4321}}};
    // The fill and the upload give the blends and the mask check something to act on. They are
    // kept apart from the triangles because the second run has to stop between the two.
    Scene base = {{Op::fill, {0, 0, 256, 256, 0x2108}}, {Op::upload, {0, 0, 64, 64, 1}}};
    Scene full = base;
    full.insert(full.end(), prims.begin(), prims.end());
    const std::vector<uint16_t> want = gl(full);
    ASSERT_FALSE(want.empty());
    // Each entry damages one group of GL state. The lambdas run while the renderer is alive, so
    // the program and vertex array names are looked up after they have been created.
    const std::pair<const char*, std::function<void()>> dirt[] = {
        {"blending with reverse subtract", [] {
             g_glEnable(GL_BLEND);
             g_glBlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT);
             g_glBlendFuncSeparate(GL_ZERO, GL_ONE, GL_ZERO, GL_ONE);
         }},
        {"colour writes off", [] { g_glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_FALSE); }},
        {"stencil never passes", [] {
             g_glEnable(GL_STENCIL_TEST);
             g_glStencilFunc(GL_NEVER, 0, 0xFF);
             g_glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
             g_glStencilMask(0);
         }},
        {"another program and vertex array", [] {
             g_glUseProgram(g_gl_programs.present);
             g_glBindVertexArray(g_gl_arrays.present);
         }},
        {"scissor and viewport elsewhere", [] {
             g_glEnable(GL_SCISSOR_TEST);
             g_glScissor(500, 500, 2, 2);
             g_glViewport(3, 3, 10, 10);
         }},
        {"blend constant", [] { g_glBlendColor(1, 1, 1, 1); }},
    };
    for (const auto& [name, mess] : dirt) {
        SCOPED_TRACE(name);
        std::vector<uint16_t> got;
        // Calls run_gl directly instead of gl(), because the renderer has to stay up for the
        // triangles drawn next.
        ASSERT_FALSE(gl_dual::run_gl(base, 1, window()).empty());
        // Same calls as the reference, with foreign state set before the flush.
        for (const Call& c : prims) {
            const int* a = c.a;
            // Handles just the four operations found in prims; another kind added there would be
            // skipped and make the result differ from the reference.
            switch (c.op) {
            case Op::semi: GL_BACKEND.set_semi_transparency(a[0], a[1]); break;
            case Op::mask: GL_BACKEND.set_mask_bits(a[0], a[1]); break;
            case Op::flat_tri: GL_BACKEND.draw_flat_triangle(a[0], a[1], a[2], a[3], a[4], a[5], uint16_t(a[6])); break;
            case Op::gouraud_tri:
                GL_BACKEND.draw_gouraud_triangle(a[0], a[1], uint16_t(a[2]), a[3], a[4], uint16_t(a[5]), a[6], a[7],
                                                 uint16_t(a[8]));
                break;
            default: break;
            }
            // Done after each call and not once at the end, since a change of mask or blend mode
            // may flush the batch in the middle of the list.
            mess();
        }
        // Brings the drawn pixels back into the processor's VRAM. It has to come before the copy
        // below, and the copy before the shutdown.
        ensure_cpu();
        const uint16_t* v = gpu_get_vram();
        got.assign(v, v + 1024 * 512);
        gl_renderer_shutdown();
        const auto d = gl_dual::differences(want, got);
        EXPECT_TRUE(d.empty()) << gl_dual::show(d);
    }
}

// Textures: a 4-bit page at x 512 with its palette at (0, 480), an 8-bit
// page at x 640 with its palette at (0, 481), a 15-bit page at x 768.
Scene textures() {
    // Each page is 256 texels wide, which takes 64 words at four texels per word, 128 at two and
    // 256 at one. The palettes need 16 and 256 words, and they lie on rows 480 and 481, below the
    // pages.
    return {{Op::fill, {0, 0, 1024, 512, 0x0421}},
            {Op::upload, {512, 0, 64, 256, 21}},
            {Op::upload, {0, 480, 16, 1, 23}},
            {Op::upload, {640, 0, 128, 256, 25}},
            {Op::upload, {0, 481, 256, 1, 27}},
            {Op::upload, {768, 0, 256, 256, 29}},
            {Op::poke, {0, 480, 0}},  // palette entry 0 is transparent
            {Op::poke, {5, 481, 0}}};
}

// The low bits give the page's x in units of 64 words: 8 * 64 = 512, 10 * 64 = 640 and 12 * 64 =
// 768. The value shifted by 7 selects the depth, 0 for 4-bit, 1 for 8-bit and 2 for 15-bit. These
// must stay in step with the uploads in textures().
constexpr int k_page4 = 8, k_page8 = 10 | (1 << 7), k_page15 = 12 | (2 << 7);

// Draws each page in its own band, first opaque, then scaled, then once in each semi mode, and
// ends with the texture window and the mask bits.
Scene textured_rects(int raw, int r, int g, int b) {
    Scene s = textures();
    s.push_back({Op::modulation, {r, g, b, raw}});
    const int pages[3] = {k_page4, k_page8, k_page15};
    for (int i = 0; i < 3; ++i) {
        // The bands start at y 10, 100 and 190. At most 64 rows are drawn in each, so they do not
        // overlap.
        const int y = 10 + 90 * i;
        s.push_back({Op::semi, {0, 0}});
        // The comparison adds 1 for the 8-bit page, whose palette is on row 481; the 4-bit page
        // uses row 480.
        s.push_back({Op::tex_rect, {10, y, 64, 64, 3, 7, 0, 480 + (i == 1), pages[i]}});
        s.push_back({Op::tex_rect_scaled, {80, y, 40, 64, 50, 60, 10, 0, 0, 480 + (i == 1), pages[i]}});
        for (int m = 0; m < 4; ++m) {
            s.push_back({Op::semi, {1, m}});
            // The rectangles are 60 wide and 70 apart, so the four modes blend with the background
            // and not with each other.
            s.push_back({Op::tex_rect, {130 + 70 * m, y, 60, 60, 16 * m, 9, 0, 480 + (i == 1), pages[i]}});
        }
    }
    s.push_back({Op::semi, {0, 0}});
    s.push_back({Op::window, {3 | (2 << 5) | (1 << 10) | (1 << 15)}});
    s.push_back({Op::tex_rect, {420, 300, 64, 64, 0, 0, 0, 480, k_page4}});
    // Taken back at once, so that the window affects just the one rectangle above.
    s.push_back({Op::window, {0}});
    s.push_back({Op::mask, {1, 0}});
    s.push_back({Op::tex_rect, {10, 300, 40, 40, 0, 0, 0, 481, k_page8}});
    s.push_back({Op::mask, {0, 1}});
    // Overlaps the rectangle drawn before it with mask set. That one covers x 10 to 49 and y 300
    // to 339, and where it wrote bit 15 the mask check must keep its pixels.
    s.push_back({Op::tex_rect, {0, 290, 80, 80, 100, 100, 0, 0, k_page15}});
    s.push_back({Op::mask, {0, 0}});
    return s;
}

TEST_F(GlPrims, TexturedRectanglesMatchTheSoftwareRenderer) {
    // Raw and neutral texels must come through unchanged, a factor of 128 meaning no change. Other
    // factors involve a multiplication that the two renderers may round differently, hence one
    // step.
    const struct {
        const char* name;
        Scene calls;
        int step;  // largest channel difference allowed
    } scenes[] = {
        {"raw sprites", textured_rects(1, 200, 10, 77), 0},
        {"neutral modulation", textured_rects(0, 128, 128, 128), 0},
        {"modulated", textured_rects(0, 200, 64, 100), 1},
    };
    for (const auto& sc : scenes) {
        SCOPED_TRACE(sc.name);
        const std::vector<uint16_t> sw = gl_dual::run_software(sc.calls);
        const std::vector<uint16_t> g = gl(sc.calls);
        ASSERT_FALSE(g.empty());
        std::vector<gl_dual::Pixel> bad;
        // Takes the differing pixels alone and drops those within the allowed step, so the message
        // shows just the ones that count.
        for (const auto& p : gl_dual::differences(sw, g))
            if (gl_dual::channel_step(p.sw, p.gl) > sc.step) bad.push_back(p);
        EXPECT_TRUE(bad.empty()) << gl_dual::show(bad);
    }
}

TEST_F(GlPrims, TexturedTrianglesMatchInsideAndDifferOnlyAtEdges) {
    Scene s = textures();
    uint32_t r = 31;
    auto next = [&](int mod) {
        r = r * 1103515245u + 12345u;
        return int((r >> 8) % uint32_t(mod));
    };
    const int pages[3] = {k_page4, k_page8, k_page15};
    s.push_back({Op::modulation, {128, 128, 128, 0}});
    for (int i = 0; i < 90; ++i) {
        const int ox = next(400), oy = next(380), page = pages[i % 3];
        // Every fourth triangle is semi-transparent. The mode is drawn from the generator for the
        // opaque ones as well, so the sequence does not depend on that choice.
        s.push_back({Op::semi, {i % 4 == 0, next(4)}});
        const int x0 = ox + next(100), y0 = oy + next(100), x1 = ox + next(100), y1 = oy + next(100);
        const int x2 = ox + next(100), y2 = oy + next(100);
        // Close to one texel per pixel, as games map most surfaces.
        const int bu = next(100), bv = next(100);
        // Each texture coordinate is the base plus the vertex's offset from the triangle's origin
        // plus 0 to 4. With bu = 30, an offset of 40 and 2 added, u is 72. The largest value is 99
        // + 99 + 4 = 202, so no triangle runs off its page.
        s.push_back({Op::tex_tri, {x0, y0, bu + x0 - ox + next(5), bv + y0 - oy + next(5), x1, y1,
                                   bu + x1 - ox + next(5), bv + y1 - oy + next(5), x2, y2, bu + x2 - ox + next(5),
                                   bv + y2 - oy + next(5), 0, 480 + (page == k_page8), page}});
    }
    const std::vector<uint16_t> sw = gl_dual::run_software(s);
    const std::vector<uint16_t> g = gl(s);
    ASSERT_FALSE(g.empty());
    const std::vector<uint8_t> map = gl_dual::coverage_map(s);
    long covered = 0, inside = 0;
    std::vector<gl_dual::Pixel> inside_bad, outside, edge;
    for (int i = 0; i < 1024 * 512; ++i) {
        covered += (map[i] & 2) != 0;
        inside += map[i] == 2;
        if (sw[i] == g[i]) continue;
        const gl_dual::Pixel p = {i & 1023, i >> 10, sw[i], g[i]};
        // The software maps texels from its stepped span ends, so its texel
        // can sit one pixel to either side of GL's exact mapping.
        bool shifted = false;
        // Looks for the GL word among the nine software pixels around this position; the bounds
        // test below keeps the search inside VRAM at the borders.
        for (int j = -1; j <= 1 && !shifted; ++j)
            for (int k = -1; k <= 1; ++k) {
                const int nx = p.x + k, ny = p.y + j;
                if (nx >= 0 && ny >= 0 && nx < 1024 && ny < 512 && g[i] == sw[ny * 1024 + nx]) shifted = true;
            }
        // Tested before the shift, so a stray pixel outside all shapes is reported even when a
        // neighbour happens to hold the same word.
        if (map[i] == 0)
            outside.push_back(p);
        else if (shifted)
            continue;
        else if (map[i] & 1)
            edge.push_back(p);
        else
            inside_bad.push_back(p);
    }
    std::printf("[ share    ] textured triangles: %zu edge and %zu inside differences in %ld covered pixels\n",
                edge.size(), inside_bad.size(), covered);
    EXPECT_TRUE(outside.empty()) << gl_dual::show(outside);
    // Measured: about 3 % of inside pixels (semi-transparent ones over
    // shifted ones below) and 5 % of covered pixels at edges.
    EXPECT_LE(double(inside_bad.size()), 0.04 * double(inside)) << gl_dual::show(inside_bad);
    EXPECT_LE(double(edge.size()), 0.07 * double(covered)) << gl_dual::show(edge);
}

// Bad sizes leave both batches as they were.
TEST_F(GlPrims, EmptyAndNegativeSizesLeaveTheBatchesUntouched) {
    ASSERT_TRUE(init());
    GL_BACKEND.init(gpu_get_vram());
    // Leaves one triangle waiting in the flat batch. If a call below added vertices the count
    // would rise above 3, and if it flushed the batch the count would fall, so an unchanged 3
    // rules out both.
    GL_BACKEND.draw_flat_triangle(0, 0, 10, 0, 0, 10, 0x1234);
    ASSERT_EQ(g_gl_batch.flat.count, 3);
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"rectangle of width 0", [] { GL_BACKEND.draw_flat_rect(5, 5, 0, 4, 1); }},
        {"rectangle of height 0", [] { GL_BACKEND.draw_flat_rect(5, 5, 4, 0, 1); }},
        {"rectangle of negative width", [] { GL_BACKEND.draw_flat_rect(5, 5, -4, 4, 1); }},
        {"fill of width 0", [] { GL_BACKEND.fill_rect(5, 5, 0, 4, 1); }},
        {"fill of negative height", [] { GL_BACKEND.fill_rect(5, 5, 4, -1, 1); }},
        {"copy of width 0", [] { GL_BACKEND.copy_rect(0, 0, 5, 5, 0, 4); }},
        {"copy of negative height", [] { GL_BACKEND.copy_rect(0, 0, 5, 5, 4, -9); }},
    };
    for (const auto& [name, call] : calls) {
        call();
        EXPECT_EQ(g_gl_batch.flat.count, 3) << name;
        // Checked as well, so that a rejected call cannot slip vertices into the other batch
        // unnoticed.
        EXPECT_EQ(g_gl_batch.textured.count, 0) << name;
    }
}

TEST_F(GlPrims, SetScaleClampsAndTheSoftwareStaysAtOneTimes) {
    // Pairs of requested and stored scale: values below 1 become 1 and values above 32 become 32.
    const int cases[][2] = {{0, 1}, {-5, 1}, {1, 1}, {4, 4}, {32, 32}, {40, 32}};
    for (const auto& c : cases) {
        GL_BACKEND.set_scale(c[0]);
        EXPECT_EQ(g_gl_scale.requested, c[1]) << c[0];
    }
    // The requested scale is a global that outlives the test, so it goes back to 1.
    GL_BACKEND.set_scale(1);
}

TEST_F(GlPrims, PrecisePositionsApplyToExactlyOneTriangle) {
    ASSERT_TRUE(init());
    GL_BACKEND.init(gpu_get_vram());
    // The positions are fixed-point numbers with 16 fraction bits: 0x18000 is 1.5, 0xA4000 is
    // 10.25 and 0xB8000 is 11.5.
    GL_BACKEND.set_precise_triangle(1, 0x18000, 0x28000, 0xA4000, 0x20000, 0x10000, 0xB8000);
    GL_BACKEND.draw_flat_triangle(1, 2, 10, 2, 1, 11, 0x1234);
    // The same call without a new announcement must fall back to its whole coordinates, which
    // shows that the first triangle used the precise ones up.
    GL_BACKEND.draw_flat_triangle(1, 2, 10, 2, 1, 11, 0x1234);
    ASSERT_EQ(g_gl_batch.flat.count, 6);
    const float first[6] = {1.5f, 2.5f, 10.25f, 2.0f, 1.0f, 11.5f};
    const float second[6] = {1, 2, 10, 2, 1, 11};
    for (int i = 0; i < 3; ++i) {
        // Exact comparison of floats is fine here, because halves and quarters have exact binary
        // representations.
        EXPECT_EQ(g_gl_batch_vertices.flat[i].x, first[2 * i]) << i;
        EXPECT_EQ(g_gl_batch_vertices.flat[i].y, first[2 * i + 1]) << i;
        EXPECT_EQ(g_gl_batch_vertices.flat[3 + i].x, second[2 * i]) << i;
        EXPECT_EQ(g_gl_batch_vertices.flat[3 + i].y, second[2 * i + 1]) << i;
    }
    // A triangle that draws nothing still uses up the announcement.
    GL_BACKEND.set_precise_triangle(1, 0, 0, 0, 0, 0, 0);
    GL_BACKEND.set_perspective_triangle(1, 1.0f, 1.0f, 1.0f);
    GL_BACKEND.set_depth_triangle(1, 1.0f, 2.0f, 3.0f);
    // All three corners lie on the origin, so there is no area to draw. The flags must still drop,
    // or the next triangle would take positions, weights and depths meant for this one.
    GL_BACKEND.draw_gouraud_triangle(0, 0, 1, 0, 0, 1, 0, 0, 1);
    EXPECT_EQ(g_gl_triangle.xy_valid, 0);
    EXPECT_EQ(g_gl_triangle.q_valid, 0);
    EXPECT_EQ(g_gl_triangle.z_valid, 0);
}

// Weights and depths count only when all three are positive.
TEST(GlPrimsSetters, AnnouncementsNeedThreePositiveValues) {
    const struct {
        int valid;
        float a, b, c;
        int expect;
    } cases[] = {{1, 1, 1, 1, 1}, {0, 1, 1, 1, 0}, {1, 0, 1, 1, 0}, {1, 1, -1, 1, 0}, {1, 1, 1, 0, 0}};
    // The rows cover a full announcement, one marked invalid by the caller, and a zero or negative
    // value in each of the three places. Zero counts as not positive.
    for (const auto& c : cases) {
        GL_BACKEND.set_perspective_triangle(c.valid, c.a, c.b, c.c);
        EXPECT_EQ(g_gl_triangle.q_valid, c.expect);
        GL_BACKEND.set_depth_triangle(c.valid, c.a, c.b, c.c);
        EXPECT_EQ(g_gl_triangle.z_valid, c.expect);
    }
    // An unknown filter number falls back to 0 instead of being stored or clamped to the nearest
    // known one.
    GL_BACKEND.set_texture_filter(7);
    EXPECT_EQ(GL_BACKEND.texture_filter(), 0);
    GL_BACKEND.set_texture_filter(3);
    EXPECT_EQ(GL_BACKEND.texture_filter(), 3);
    // The filter and the announcements are shared with the other tests, so both are reset.
    GL_BACKEND.set_texture_filter(0);
    gl_prims_power_on_reset();
}

}  // namespace

namespace {

// Sampling bounds and the mirror bias of textured triangles and rectangles.
TEST(GlTexBounds, TrianglesAndRectangles) {
    // Bounds are listed as lowest u, lowest v, highest u, highest v. A u rising from 0 to 15 with
    // x gives 0 to 14, because the end value itself is not sampled; falling, it gives 1 to 15 and
    // sign -1. When u depends on both axes, or the triangle has no area, the full range stays and
    // the sign is 0. A u crossing 255 opens the range to the whole page, 0 to 255.
    const struct {
        const char* what;
        int x[3], y[3], u[3], v[3];
        int bounds[4];
        int sign[2];
    } tris[] = {
        {"u grows with x only", {0, 15, 0}, {0, 0, 15}, {0, 15, 0}, {0, 0, 0}, {0, 0, 14, 0}, {1, 0}},
        {"mirrored", {0, 15, 0}, {0, 0, 15}, {15, 0, 15}, {0, 0, 0}, {1, 0, 15, 0}, {-1, 0}},
        {"rotated", {0, 15, 0}, {0, 0, 15}, {0, 15, 7}, {0, 3, 9}, {0, 0, 15, 9}, {0, 0}},
        {"crossing a page", {0, 10, 0}, {0, 0, 10}, {250, 260, 250}, {5, 5, 6}, {0, 5, 255, 5}, {1, 1}},
        {"flat", {0, 5, 10}, {0, 0, 0}, {0, 5, 10}, {0, 0, 0}, {0, 0, 10, 0}, {0, 0}},
    };
    for (const auto& t : tris) {
        int b[4], s[2];
        gl_tex_bounds_triangle(t.x, t.y, t.u, t.v, b, s);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(b[i], t.bounds[i]) << t.what << " " << i;
        EXPECT_EQ(s[0], t.sign[0]) << t.what;
        EXPECT_EQ(s[1], t.sign[1]) << t.what;
    }
    int b[4];
    // The same rule for rectangles: 0 to 16 samples 0 to 15, and the mirrored 16 to 0 samples 1 to
    // 16.
    gl_tex_bounds_rect(0, 0, 16, 16, b);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[2], 15);
    gl_tex_bounds_rect(16, 0, 0, 8, b);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[2], 16);
}

}  // namespace

namespace {

// Projected triangles against the near plane and the drawing-area planes.
TEST(GlClipProjected, NearPlaneAndEdges) {
    // Builds corners already multiplied by their weight w. After division they lie at (x, 10), (x
    // + 5, 10) and (x + 10, 15) whatever the weights are, so a case can move corners through the
    // near plane without moving them on the screen.
    const auto tri = [](double w0, double w1, double w2, double x = 10) {
        std::array<std::array<double, 8>, 3> t = {};
        const double w[3] = {w0, w1, w2};
        for (int i = 0; i < 3; ++i)
            t[i] = {x * w[i] + i * 5 * w[i], 10 * w[i] + (i == 2) * 5 * w[i], w[i], 0, 0, 1, 1, 1};
        return t;
    };
    // The near plane is at w = 1. Cutting off one corner leaves four vertices, a fan of two
    // triangles; cutting off two leaves three. With x = -500 the whole triangle lies left of the
    // limit -1, and nothing remains.
    const struct {
        const char* what;
        std::array<std::array<double, 8>, 3> t;
        int count;
    } cases[] = {
        {"in front", tri(2, 3, 4), 3},
        {"behind the near plane", tri(0.5, 0.2, 0.9), 0},
        {"one vertex behind: a fan of two", tri(0.5, 2, 3), 4},
        {"two vertices behind: a fan of one", tri(0.5, 0.5, 3), 3},
        {"left of the area", tri(2, 2, 2, -500), 0},
    };
    for (const auto& c : cases) {
        // A convex shape gains at most one vertex per clipping plane, so a triangle cut by the
        // near plane and four area planes has at most 3 + 5 = 8 and fits the nine rows.
        double in[3][8], out[9][8];
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 8; ++k) in[i][k] = c.t[i][k];
        const int n = gl_clip_projected(in, -1, 1025, -1, 512, out);
        EXPECT_EQ(n, c.count) << c.what;
        // Vertices made by the cut are interpolated onto w = 1, and the small slack allows for
        // rounding there.
        for (int i = 0; i < n; ++i) EXPECT_GE(out[i][2], 1.0 - 1e-9) << c.what;
    }
}

}  // namespace
