/*
 * Compares GL's presenting shaders with the same arithmetic done in double precision on the
 * processor. A small fixed picture is drawn through gl_present_draw or gl_interp_draw into an
 * off-screen texture, read back and held against a value computed for each output pixel, within a
 * tolerance given in colour steps. Scanlines and gamma are global settings, so each case sets them
 * before drawing and each test puts the defaults back at its end. The last test needs no GL
 * context: it checks how settings are limited, and when a change asks for a redraw.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/gl/draw/gl_coherence.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_present.h"
#include "tests/support/gl_fixture.h"

namespace {

// The picture is small and not square, so swapped axes show up, and quarter and triple sizes come
// out as whole numbers.
constexpr int k_tw = 16, k_th = 12;

struct Rgb {
    double r, g, b;
};

// The test picture: fixed pseudo-random colours, top row first.
std::vector<uint8_t> picture() {
    // Takes the top byte of each step, the best mixed one. Alpha is fixed at 255, though the
    // generator still advances for it.
    std::vector<uint8_t> p(k_tw * k_th * 4);
    uint32_t x = 12345;
    for (size_t i = 0; i < p.size(); ++i) {
        x = x * 1103515245u + 12345u;
        p[i] = (i % 4 == 3) ? 255 : uint8_t(x >> 24);
    }
    return p;
}

// Samples the picture as a texture unit would, with colours from 0 to 1 and row 0 at the top. It
// keeps only a reference, so the vector must outlive it.
struct Reference {
    const std::vector<uint8_t>& img;
    Rgb texel(int i, int j) const {
        // Coordinates beyond the edge repeat the border texel, so filters may ask for neighbours
        // such as -1 or 16 without checks of their own.
        i = std::clamp(i, 0, k_tw - 1);
        j = std::clamp(j, 0, k_th - 1);
        const uint8_t* p = &img[(j * k_tw + i) * 4];
        return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
    }
    Rgb nearest(double u, double v) const { return texel(int(std::floor(u * k_tw)), int(std::floor(v * k_th))); }
    // Texel centres lie at half positions, hence the - 0.5. For u = 0.5, x is 7.5, so columns 7
    // and 8 are mixed half and half.
    Rgb linear(double u, double v) const {
        const double x = u * k_tw - 0.5, y = v * k_th - 0.5;
        const int i = int(std::floor(x)), j = int(std::floor(y));
        const double fx = x - i, fy = y - j;
        const Rgb a = texel(i, j), b = texel(i + 1, j), c = texel(i, j + 1), d = texel(i + 1, j + 1);
        auto mix = [](double p, double q, double t) { return p + (q - p) * t; };
        return {mix(mix(a.r, b.r, fx), mix(c.r, d.r, fx), fy), mix(mix(a.g, b.g, fx), mix(c.g, d.g, fx), fy),
                mix(mix(a.b, b.b, fx), mix(c.b, d.b, fx), fy)};
    }
    Rgb sample(bool lin, double u, double v) const { return lin ? linear(u, v) : nearest(u, v); }
};

// One drawing set-up. The tolerance allows for the limited precision of GPU filtering and is wider
// where sample positions or weights are themselves computed in the shader.
struct Case {
    const char* what;
    int linear, sharp, chroma;
    int scan_on;
    float scan_strength;
    float gamma;
    int out_w, out_h;
    double tolerance;  // in 1/255 steps
};

const Case k_cases[] = {
    {"nearest", 0, 0, 0, 0, 0.5f, 1.0f, 48, 36, 1},
    {"linear", 1, 0, 0, 0, 0.5f, 1.0f, 48, 36, 1},
    {"sharp bilinear", 1, 1, 0, 0, 0.5f, 1.0f, 48, 36, 2},
    {"bicubic", 1, 2, 0, 0, 0.5f, 1.0f, 48, 36, 2},
    {"area average, quarter size", 1, 3, 0, 0, 0.5f, 1.0f, 4, 3, 1},
    {"area average, upscaled", 1, 3, 0, 0, 0.5f, 1.0f, 32, 24, 1},
    {"chroma smoothing", 0, 0, 1, 0, 0.5f, 1.0f, 32, 24, 1},
    {"scanlines at 3x", 0, 0, 0, 1, 0.5f, 1.0f, 48, 36, 1},
    {"scanlines at 1x do nothing", 0, 0, 0, 1, 1.0f, 1.0f, 16, 12, 1},
    {"scanlines fading in at 1.67x", 0, 0, 0, 1, 1.0f, 1.0f, 32, 20, 1},
    {"gamma 2.2", 0, 0, 0, 0, 0.5f, 2.2f, 32, 24, 1},
    {"gamma 0.5 with scanlines", 1, 0, 0, 1, 0.75f, 0.5f, 32, 24, 1},
};

// The stages run in a fixed order: filter, chroma, clamp, scanlines, gamma. Gamma is not linear,
// so swapping it with an earlier stage would give other colours.
Rgb expected(const Reference& ref, const Case& c, int px, int py) {
    // Samples are taken at pixel centres. Row 0 of 36 gives v = 0.986, the bottom of the picture.
    const double u = (px + 0.5) / c.out_w;
    const double v = 1.0 - (py + 0.5) / c.out_h;  // GL rows run bottom-up
    const bool lin = c.linear != 0;
    Rgb out{};
    if (c.sharp == 1) {
        // Flattens the middle of each texel and blends only near its borders. At 3x the band is
        // 1/3: an offset of 0.2 from the centre reads the pure texel, while 0.4 becomes (0.4 -
        // 1/3) x 3 = 0.2. At 1x the band is 0 and positions stay as they are.
        auto axis = [](double t, double scale) {
            // Below 1 the band would turn negative and the clamp's limits would cross.
            scale = std::max(scale, 1.0);
            const double cc = t - std::floor(t) - 0.5;
            const double band = 0.5 - 0.5 / scale;
            return std::floor(t) + (cc - std::clamp(cc, -band, band)) * scale + 0.5;
        };
        const double x = axis(u * k_tw, double(c.out_w) / k_tw) / k_tw;
        const double y = axis(v * k_th, double(c.out_h) / k_th) / k_th;
        out = ref.sample(lin, std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0));
    } else if (c.sharp == 2) {
        const double tx = u * k_tw - 0.5, ty = v * k_th - 0.5;
        const int i1 = int(std::floor(tx)), j1 = int(std::floor(ty));
        const double fx = tx - i1, fy = ty - j1;
        // Cubic weights for four neighbouring texels. They add up to 1: f = 0 gives 0, 1, 0, 0 and
        // f = 0.5 gives -0.0625, 0.5625, 0.5625, -0.0625. The negative ones can push a colour out
        // of range, which the later clamp catches.
        auto w = [](double f, double* o) {
            o[0] = f * (-0.5 + f * (1.0 - 0.5 * f));
            o[1] = 1.0 + f * f * (-2.5 + 1.5 * f);
            o[2] = f * (0.5 + f * (2.0 - 1.5 * f));
            o[3] = f * f * (-0.5 + 0.5 * f);
        };
        double wx[4], wy[4];
        w(fx, wx);
        w(fy, wy);
        for (int b = 0; b < 4; ++b)
            for (int a = 0; a < 4; ++a) {
                const Rgb t = ref.texel(i1 - 1 + a, j1 - 1 + b);
                out.r += t.r * wx[a] * wy[b];
                out.g += t.g * wx[a] * wy[b];
                out.b += t.b * wx[a] * wy[b];
            }
    } else if (c.sharp == 3) {
        // The size of one output pixel in texels, split into one to eight samples an axis. At
        // quarter size it is 4, giving two samples at -1 and +1; each falls between two texels, so
        // linear sampling averages all four. At 2x it is 0.5 and one centred sample remains.
        const double fpx = 1.0 / (double(c.out_w) / k_tw), fpy = 1.0 / (double(c.out_h) / k_th);
        const int nx = std::clamp(int(std::ceil(fpx / 2)), 1, 8), ny = std::clamp(int(std::ceil(fpy / 2)), 1, 8);
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const double ox = (i + 0.5) * fpx / nx - 0.5 * fpx, oy = (j + 0.5) * fpy / ny - 0.5 * fpy;
                const Rgb t = ref.sample(lin, std::clamp((u * k_tw + ox) / k_tw, 0.0, 1.0),
                                         std::clamp((v * k_th + oy) / k_th, 0.0, 1.0));
                out.r += t.r / (nx * ny);
                out.g += t.g / (nx * ny);
                out.b += t.b / (nx * ny);
            }
    } else {
        out = ref.sample(lin, u, v);
    }
    if (c.chroma) {
        // Only the colour differences are smoothed, over the 3 x 3 texels around the pixel, with
        // weights 4, 2 and 1 sixteenths for centre, side and corner. Brightness comes from the
        // filtered colour, so edges stay sharp.
        const int ai = int(std::floor(u * k_tw)), aj = int(std::floor(v * k_th));
        double cb = 0, cr = 0;
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) {
                const Rgb s = ref.texel(ai + i, aj + j);
                const double wt = (2 - std::abs(i)) * (2 - std::abs(j)) / 16.0;
                cb += wt * (-0.168736 * s.r - 0.331264 * s.g + 0.5 * s.b);
                cr += wt * (0.5 * s.r - 0.418688 * s.g - 0.081312 * s.b);
            }
        const double y = 0.299 * out.r + 0.587 * out.g + 0.114 * out.b;
        out = {y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb};
    }
    // Has to come before gamma, since a fractional power of a negative number is not a number.
    out = {std::clamp(out.r, 0.0, 1.0), std::clamp(out.g, 0.0, 1.0), std::clamp(out.b, 0.0, 1.0)};
    if (c.scan_on) {
        // The effect fades in between 1x and 2x: 12 lines give 0, 20 lines give 0.67, and 24 or
        // more give 1.
        const double gate = std::clamp(double(c.out_h) / k_th - 1.0, 0.0, 1.0);
        if (gate > 0) {
            // p is the position inside a source row. The middle keeps full brightness and the
            // borders darken most: at 3x the outer lines have p = 1/6, so strength 0.5 leaves 0.75
            // of the light.
            const double p = v * k_th - std::floor(v * k_th);
            const double k = 1.0 - c.scan_strength * gate * (1.0 - std::sin(M_PI * p));
            out = {out.r * k, out.g * k, out.b * k};
        }
    }
    if (c.gamma != 1.0f) out = {std::pow(out.r, 1.0 / c.gamma), std::pow(out.g, 1.0 / c.gamma),
                                std::pow(out.b, 1.0 / c.gamma)};
    return out;
}

using GlPresent = GlTest;

TEST_F(GlPresent, EveryFilterScanlineAndGammaMatchesTheReference) {
    ASSERT_TRUE(init());
    const std::vector<uint8_t> img = picture();
    const Reference ref{img};
    const GLuint src = make_tex(GL_RGBA8, k_tw, k_th, GL_RGBA, GL_UNSIGNED_BYTE);
    g_glBindTexture(GL_TEXTURE_2D, src);
    g_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, k_tw, k_th, GL_RGBA, GL_UNSIGNED_BYTE, img.data());
    g_glBindTexture(GL_TEXTURE_2D, 0);
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.what);
        const GLuint dst = make_tex(GL_RGBA8, c.out_w, c.out_h, GL_RGBA, GL_UNSIGNED_BYTE);
        GLuint fbo = 0;
        ASSERT_TRUE(make_fbo(&fbo, dst, 0));
        // Neither setting is an argument of the draw, so both must be in place before it; each
        // case sets both, so nothing carries over from the one before.
        gl_renderer_set_scanlines(c.scan_on, c.scan_strength);
        gl_renderer_set_post_gamma(c.gamma);
        g_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl_present_draw(src, {k_tw, k_th, {0, 0, 1, 1}, 0, 0, c.out_w, c.out_h, c.linear, c.sharp, c.chroma});
        std::vector<uint8_t> out(size_t(c.out_w) * c.out_h * 4);
        // Bound again so that the read comes from this target, whatever the draw left bound.
        g_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        g_glReadPixels(0, 0, c.out_w, c.out_h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        gl_state_settle();
        double worst = 0;
        for (int py = 0; py < c.out_h; ++py)
            for (int px = 0; px < c.out_w; ++px) {
                const Rgb e = expected(ref, c, px, py);
                const uint8_t* g = &out[(size_t(py) * c.out_w + px) * 4];
                worst = std::max({worst, std::fabs(g[0] - e.r * 255), std::fabs(g[1] - e.g * 255),
                                  std::fabs(g[2] - e.b * 255)});
            }
        // The extra half step covers the rounding to 8 bits, since the reference is not rounded.
        EXPECT_LE(worst, c.tolerance + 0.5) << "largest difference " << worst << "/255";
        g_glDeleteFramebuffers(1, &fbo);
        g_glDeleteTextures(1, &dst);
    }
    g_glDeleteTextures(1, &src);
    gl_renderer_set_scanlines(0, 0.5f);
    gl_renderer_set_post_gamma(1.0f);
}

TEST_F(GlPresent, InterpolationBlendsAndSnapsChangingPixels) {
    ASSERT_TRUE(init());
    const std::vector<uint8_t> a = picture();
    std::vector<uint8_t> b = a;
    // Left half changes a little, right half a lot.
    for (int y = 0; y < k_th; ++y)
        for (int x = 0; x < k_tw; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                // A rise of at most 10 is below 0.04 of the range, so the left half always blends.
                // Inverting gives mixed changes on the right, from slight near 128 to full at the
                // extremes, so the threshold's slope is exercised too.
                uint8_t& v = b[(y * k_tw + x) * 4 + ch];
                v = x < k_tw / 2 ? uint8_t(std::min(255, v + 10)) : uint8_t(255 - v);
            }
    GLuint tex[2];
    for (int i = 0; i < 2; ++i) {
        tex[i] = make_tex(GL_RGBA8, k_tw, k_th, GL_RGBA, GL_UNSIGNED_BYTE);
        g_glBindTexture(GL_TEXTURE_2D, tex[i]);
        g_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, k_tw, k_th, GL_RGBA, GL_UNSIGNED_BYTE, (i ? b : a).data());
    }
    g_glBindTexture(GL_TEXTURE_2D, 0);
    const int ow = 32, oh = 24;
    const GLuint dst = make_tex(GL_RGBA8, ow, oh, GL_RGBA, GL_UNSIGNED_BYTE);
    GLuint fbo = 0;
    ASSERT_TRUE(make_fbo(&fbo, dst, 0));
    struct Case {
        float alpha;
        int mode;
        float gamma;
    };
    for (const Case& c : {Case{0.3f, 0, 1.0f}, Case{0.3f, 1, 1.0f}, Case{0.7f, 1, 1.0f}, Case{0.5f, 0, 2.0f}}) {
        SCOPED_TRACE(c.alpha * 10 + c.mode * 100);
        gl_renderer_set_post_gamma(c.gamma);
        g_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl_interp_draw(tex[0], tex[1], c.alpha, c.mode, {k_tw, k_th, {0, 0, 1, 1}, 0, 0, ow, oh, 0, 0, 0});
        std::vector<uint8_t> out(size_t(ow) * oh * 4);
        g_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        g_glReadPixels(0, 0, ow, oh, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        gl_state_settle();
        double worst = 0;
        for (int py = 0; py < oh; ++py)
            for (int px = 0; px < ow; ++px) {
                // Integer division gives the nearest texel at 2x, and the row is flipped: output
                // row 0 reads picture row 11.
                const int tx = px * k_tw / ow, ty = k_th - 1 - py * k_th / oh;
                const uint8_t* pa = &a[(ty * k_tw + tx) * 4];
                const uint8_t* pb = &b[(ty * k_tw + tx) * 4];
                double change = 0;
                for (int ch = 0; ch < 3; ++ch) change = std::max(change, std::fabs(pb[ch] - pa[ch]) / 255.0);
                double al = c.alpha;
                if (c.mode == 1) {
                    // In mode 1 the largest channel change decides. Up to 0.08 the plain blend is
                    // kept, from 0.20 the pixel jumps to the nearer picture, with a smooth step
                    // between. A change of 0.14 with alpha 0.3 gives safe = 0.5 and a weight of
                    // 0.15.
                    const double t = std::clamp((change - 0.08) / 0.12, 0.0, 1.0);
                    const double safe = 1.0 - t * t * (3 - 2 * t);
                    const double snapped = c.alpha >= 0.5 ? 1.0 : 0.0;
                    al = snapped + (c.alpha - snapped) * safe;
                }
                for (int ch = 0; ch < 3; ++ch) {
                    double e = (pa[ch] + (pb[ch] - pa[ch]) * al) / 255.0;
                    // Gamma is applied to the blended colour, not to the two pictures separately.
                    e = std::pow(e, 1.0 / c.gamma);
                    worst = std::max(worst, std::fabs(out[(size_t(py) * ow + px) * 4 + ch] - e * 255));
                }
            }
        EXPECT_LE(worst, 1.5) << "largest difference " << worst << "/255";
    }
    gl_renderer_set_post_gamma(1.0f);
    g_glDeleteFramebuffers(1, &fbo);
    g_glDeleteTextures(1, &dst);
    g_glDeleteTextures(2, tex);
}

TEST(GlPresentSettings, StoredValues) {
    // A zero denominator is refused and 4:3 takes its place; the return value is the stored
    // numerator. The sum below packs both parts into one number.
    EXPECT_EQ(gl_renderer_set_display_aspect(16, 0), 4);
    int n = 0, d = 0;
    gl_renderer_get_display_aspect(&n, &d);
    EXPECT_EQ(n * 10 + d, 43);
    EXPECT_EQ(gl_renderer_set_display_aspect(16, 9), 16);
    gl_renderer_set_display_aspect(4, 3);

    gl_renderer_set_fmv_filter(2);
    gl_renderer_set_fmv_filter(7);
    gl_renderer_set_fmv_filter(-1);
    // Values outside the known filters, 7 and -1, are ignored and not clamped, so the earlier 2
    // survives.
    EXPECT_EQ(gl_renderer_fmv_filter(), 2);
    gl_renderer_set_fmv_filter(0);

    struct Scan {
        float in, stored;
    };
    for (const Scan& s : {Scan{1.5f, 1.0f}, Scan{-1.0f, 0.0f}, Scan{0.25f, 0.25f}}) {
        // Starts outside the valid range, so a getter that wrote nothing would be noticed.
        float got = -5;
        EXPECT_EQ(gl_renderer_set_scanlines(1, s.in), 1);
        EXPECT_EQ(gl_renderer_get_scanlines(&got), 1);
        EXPECT_EQ(got, s.stored);
    }
    gl_renderer_set_scanlines(0, 0.5f);

    struct Gamma {
        float in, stored;
        bool redraw;
    };
    gl_renderer_set_post_gamma(1.0f);
    // The order matters, as each row is compared with the value stored before it. 1.003 counts as
    // 1 and changes nothing; 10 and 0.1 are limited to 3 and 0.5; NAN falls back to 1, a change
    // from 0.5; the last 1 is no change.
    const Gamma gammas[] = {{1.003f, 1.0f, false}, {10.0f, 3.0f, true}, {0.1f, 0.5f, true},
                            {NAN, 1.0f, true},      {1.0f, 1.0f, false}};
    for (const Gamma& g : gammas) {
        SCOPED_TRACE(g.in);
        // Both traces of a redraw are cleared first, so what is seen below comes from this one
        // call.
        for (uint64_t& t : g_gl_coherence.present_dirty) t = 0;
        g_force_present_remaining = 0;
        gl_renderer_set_post_gamma(g.in);
        EXPECT_EQ(gl_renderer_get_post_gamma(), g.stored);
        // A real change forces two presents and marks the tiles dirty, of which one word is
        // sampled; an unchanged value must do neither.
        EXPECT_EQ(g_force_present_remaining == 2, g.redraw);
        EXPECT_EQ(g_gl_coherence.present_dirty[5] == ~0ull, g.redraw);
    }
    // The marks and the forced count are global and would otherwise reach later tests.
    for (uint64_t& t : g_gl_coherence.present_dirty) t = 0;
    g_force_present_remaining = 0;
}

}  // namespace
