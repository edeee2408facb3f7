// The on-screen display: toasts, lines and the volume bar as the presenters
// see them, and the panel and bar pixels against golden images made by an
// independent reference drawing of the same rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/osd/osd_font.h"
#include "frontend/osd/osd_panel.h"
#include "runtime/host/host_osd.h"
#include "tests/support/image_diff.h"
#include "tests/support/guest_exe.h"

using namespace Kelvane;

namespace {

// Time in milliseconds as the display reads it. Tests move it by hand, so expiry can be checked on
// the exact millisecond without sleeping.
uint64_t s_now = 0;
uint64_t fake_clock() { return s_now; }

class Osd : public ::testing::Test {
protected:
    // Every fixture test starts from a reset display at time 100000, so a toast, line or due wipe
    // left by an earlier test cannot count as something to present.
    void SetUp() override {
        host_osd_power_on_reset();
        s_now = 100000;
        host_osd_set_clock_for_test(fake_clock);
    }
    void TearDown() override { host_osd_power_on_reset(); }
};

struct Image {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
};

// Copies the pixels, so the result stays usable after later calls change the display. When nothing
// is shown the call returns false and px stays empty, which the tests take as the sign of an
// expired panel.
Image panel() {
    Image img;
    const uint32_t* p = nullptr;
    if (host_osd_image(&p, &img.w, &img.h)) img.px.assign(p, p + size_t(img.w) * size_t(img.h));
    return img;
}

Image bar() {
    Image img;
    const uint32_t* p = nullptr;
    if (host_osd_volume_image(&p, &img.w, &img.h)) img.px.assign(p, p + size_t(img.w) * size_t(img.h));
    return img;
}

// The size is known only after drawing, so the buffer first gets the largest panel and is then cut
// down. Cutting the tail is enough because rows are packed at the returned width, not at the
// maximum width.
Image compose(const char* text) {
    Image img;
    img.px.resize(k_osd_panel_max_w * k_osd_panel_max_h);
    osd_compose_panel(text, img.px.data(), &img.w, &img.h);
    img.px.resize(size_t(img.w) * size_t(img.h));
    return img;
}

// FNV-1a over the little-endian bytes of the pixels.
uint64_t digest(const std::vector<uint32_t>& px) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint32_t p : px)
        for (int k = 0; k < 4; ++k) {
            // Takes the low byte first by shifting, so the digest does not depend on the byte
            // order of the machine that runs the test.
            h ^= (p >> (8 * k)) & 0xFF;
            h *= 0x100000001b3ull;
        }
    return h;
}

// Leaves a PNG beside the test's output for a look when a digest disagrees.
::testing::AssertionResult matches(const Image& img, int w, int h, uint64_t want, const std::string& label) {
    // The digest covers the pixels but not the shape, so a 32x240 and a 240x32 image with the same
    // pixel sequence would hash alike. The size is therefore compared first.
    if (img.w != w || img.h != h)
        return ::testing::AssertionFailure() << label << ": " << img.w << "x" << img.h << ", want " << w << "x" << h;
    const uint64_t got = digest(img.px);
    if (got == want) return ::testing::AssertionSuccess();
    // The label becomes the file name, so two checks sharing a label would overwrite each other's
    // picture.
    kelvane_test::write_png_argb(kelvane_test::test_out_dir() + "/" + label + ".png", img.px.data(), img.w, img.h);
    return ::testing::AssertionFailure() << label << ": digest 0x" << std::hex << got << ", want 0x" << want;
}

}  // namespace

TEST(OsdFont, HoldsTheNinetyFivePrintableGlyphs) {
    // Space (0x20) to tilde (0x7E) inclusive: 0x7E - 0x20 + 1 = 95.
    static_assert(sizeof k_font8x8_basic / sizeof k_font8x8_basic[0] == 95);
    // One byte per row from the top, with bit 0 as the leftmost pixel: 0x0C sets bits 2 and 3, the
    // third and fourth pixels from the left.
    const uint8_t a[8] = {0x0C, 0x1E, 0x33, 0x33, 0x3F, 0x33, 0x33, 0x00};
    EXPECT_EQ(0, std::memcmp(osd_glyph('A'), a, 8));
    const uint8_t tilde[8] = {0x6E, 0x3B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(osd_glyph('~'), tilde, 8));
    // Compares addresses, so the fallback has to be the table's own '?' glyph and not a copy. The
    // values sit just outside both ends of the printable range and among the high bytes.
    for (uint8_t c : {uint8_t(0x00), uint8_t(0x1F), uint8_t(0x7F), uint8_t(0x80), uint8_t(0xFF)})
        EXPECT_EQ(osd_glyph('?'), osd_glyph(c)) << int(c);
}

// Each font pixel is a 2x2 block; glyph c of a line starts at x = 4 + 16c.
TEST(OsdPanel, DrawsGlyphsDoubledAndUnknownBytesAsQuestionMarks) {
    // Every row stands twice because of the doubling. Two cells of 16 plus a margin of 4 on each
    // side make 40 columns, and one line of 16 plus the same margins makes 24 rows.
    const char* const golden[] = {
        "........................................", "........................................",
        "........................................", "........................................",
        "........####..........########..........", "........####..........########..........",
        "......########......####....####........", "......########......####....####........",
        "....####....####............####........", "....####....####............####........",
        "....####....####..........####..........", "....####....####..........####..........",
        "....############........####............", "....############........####............",
        "....####....####........................", "....####....####........................",
        "....####....####........####............", "....####....####........####............",
        "........................................", "........................................",
        "........................................", "........................................",
        "........................................", "........................................",
    };
    // 0xE9 alone is not a complete UTF-8 sequence, so it has to come out as '?'.
    const Image img = compose("A\xE9");
    ASSERT_EQ(40, img.w);
    ASSERT_EQ(24, img.h);
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x)
            ASSERT_EQ(golden[y][x] == '#' ? k_osd_text : k_osd_background, img.px[size_t(y) * 40 + size_t(x)])
                << x << "," << y;
}

// Whether the cell at column `col` of the first line shows `glyph`.
bool cell_shows(const Image& img, int col, const uint8_t* glyph) {
    // Reads one pixel from each 2x2 block, its top left one, which is enough to tell glyphs apart.
    // The column is not checked against the width, so callers assert the width first.
    for (int j = 0; j < 8; ++j)
        for (int b = 0; b < 8; ++b) {
            const bool on = (glyph[j] >> b & 1) != 0;
            // For column 1, row 0, bit 2 this is x = 4 + 16 + 4 = 24, y = 4.
            const size_t at = size_t(4 + 2 * j) * size_t(img.w) + size_t(4 + 16 * col + 2 * b);
            if ((img.px[at] == k_osd_text) != on) return false;
        }
    return true;
}

TEST(OsdPanel, DrawsTheDashQuotesAndSpanishLettersOfTheTexts) {
    // The dash follows 14 characters, so it lands in cell 14. It takes three bytes but one cell,
    // hence the size less 2 below.
    const std::string toast = "Rewind is off \xE2\x80\x94 enable it in Settings";
    const Image img = compose(toast.c_str());
    ASSERT_EQ(int(toast.size() - 2) * 16 + 8, img.w);  // one cell for the dash
    EXPECT_TRUE(cell_shows(img, 14, osd_glyph_of(0x2014)));
    EXPECT_FALSE(cell_shows(img, 14, osd_glyph('?')));
    for (const Font8x8Extra& e : k_font8x8_extra) EXPECT_NE(osd_glyph_of(e.code_point), osd_glyph('?')) << e.code_point;
    const char* const spanish = "\xC2\xA1\xC3\xA1\xC3\xA9\xC3\xAD\xC3\xB3\xC3\xBA\xC3\xB1\xC3\x91\xC2\xBF"
                                "\xE2\x80\x9C\xE2\x80\x9D\xC2\xAB\xC2\xBB";
    // The same 13 characters as the bytes above, in the same order, since the loop pairs them by
    // index. For example C3 A1 decodes to 0xC0 + 0x21 = 0xE1.
    const uint32_t code_points[] = {0xA1, 0xE1, 0xE9, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xBF, 0x201C, 0x201D, 0xAB, 0xBB};
    const Image marks = compose(spanish);
    ASSERT_EQ(13 * 16 + 8, marks.w);
    for (int i = 0; i < 13; ++i) {
        EXPECT_TRUE(cell_shows(marks, i, osd_glyph_of(code_points[i]))) << i;
        // Needed beside the check above: a code point without a glyph would fall back to '?' on
        // both sides and still match.
        EXPECT_FALSE(cell_shows(marks, i, osd_glyph('?'))) << i;
    }
    // A sequence cut short stays one '?' per byte.
    const Image cut = compose("a\xE2\x80");
    ASSERT_EQ(3 * 16 + 8, cut.w);
    EXPECT_TRUE(cell_shows(cut, 1, osd_glyph('?')));
}

TEST(OsdPanel, MatchesGoldenImages) {
    struct Case {
        const char* label;
        std::string text;
        int w, h;
        uint64_t digest;
    };
    // Seven times nine characters is exactly 63, trailing space included, which gives a width of
    // 63 * 16 + 8 = 1016.
    std::string kelvane;
    for (int i = 0; i < 7; ++i) kelvane += "Kelvane! ";
    // Width follows the longest drawn line: 20 characters give 328. Five lines yield the height of
    // three, 3 * 16 + 8 = 56, so the rest are dropped. Eighty characters stop at 64 cells, 1032
    // wide. Empty text still has the height of one line and only the margins as width.
    const Case cases[] = {
        {"panel_63", kelvane.substr(0, 63), 1016, 24, 0xf91e70264e639f85ull},
        {"panel_three_lines", "Saved slot 3\nfps 59.94 / 60\nspu 12 voices  cd 2x", 328, 56, 0x7893f1e97990cdd5ull},
        {"panel_five_lines", "one\ntwo\nthree\nfour\nfive", 88, 56, 0xbde56c33587d4075ull},
        {"panel_80_wide", std::string(80, 'x'), 1032, 24, 0x5af3e7e3aceba525ull},
        {"panel_high_bytes", "caf\xC3\xA9 \x7F~", 120, 24, 0x416ee586c2ef3875ull},
        {"panel_empty", "", 8, 24, 0xbe0895f2af850125ull},
    };
    for (const Case& c : cases) EXPECT_TRUE(matches(compose(c.text.c_str()), c.w, c.h, c.digest, c.label));
}

TEST(OsdPanel, VolumeBarMatchesGoldenImages) {
    const struct {
        int percent;
        uint64_t digest;
    } cases[] = {{0, 0x9badd40cc5c55b25ull}, {37, 0xe435389568e42b65ull}, {50, 0xf2715e99d4243aa5ull},
                 {100, 0xe723a5dce61ec825ull}};
    for (const auto& c : cases) {
        Image img;
        // The bar composer reports no size, so the caller sets it. The literal 32 and 240 in the
        // check then pin the two constants.
        img.w = k_osd_bar_w;
        img.h = k_osd_bar_h;
        img.px.resize(k_osd_bar_w * k_osd_bar_h);
        osd_compose_volume_bar(c.percent, img.px.data());
        EXPECT_TRUE(matches(img, 32, 240, c.digest, "bar_" + std::to_string(c.percent)));
    }
}

TEST_F(Osd, ToastShowsItsFirst63Characters) {
    // The cut to 63 belongs to the push: the composer itself draws up to 64 cells, as the 80
    // character golden case shows.
    host_osd_push(std::string(100, 'W').c_str(), 1000);
    const Image a = panel();
    EXPECT_EQ(63 * 16 + 8, a.w);
    EXPECT_EQ(24, a.h);
    const Image b = compose(std::string(63, 'W').c_str());
    EXPECT_EQ(b.px, a.px);
}

TEST_F(Osd, NothingToShowGivesNullAndZeros) {
    // The outputs start with junk, so the checks prove that a false return overwrites them. The
    // pointer is compared and never read through.
    const uint32_t* p = reinterpret_cast<const uint32_t*>(1);
    int w = 5, h = 5;
    EXPECT_FALSE(host_osd_image(&p, &w, &h));
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(0, w);
    EXPECT_EQ(0, h);
    EXPECT_FALSE(host_osd_volume_image(&p, &w, &h));
    host_osd_push("", 100);
    host_osd_push(nullptr, 100);
    EXPECT_FALSE(host_osd_needs_present());
}

TEST_F(Osd, ToastOfDurationZeroLastsTwoSecondsThenAsksForOneMorePresent) {
    host_osd_push("Fast forward: off", 0);
    // One millisecond short of the default 2000 the toast still shows; at exactly 2000 it is gone.
    s_now += 1999;
    EXPECT_TRUE(host_osd_needs_present());
    EXPECT_EQ(17 * 16 + 8, panel().w);
    s_now += 1;
    EXPECT_TRUE(host_osd_needs_present());  // retired here; the wipe is still due
    EXPECT_TRUE(panel().px.empty());
    // Asking does not use up the wipe, and neither did fetching the image. It stays due until the
    // present is reported done.
    EXPECT_TRUE(host_osd_needs_present());
    host_osd_present_done();
    EXPECT_FALSE(host_osd_needs_present());
}

TEST_F(Osd, NegativeDurationAlsoMeansTwoSeconds) {
    host_osd_push("x", -5);
    s_now += 1999;
    EXPECT_FALSE(panel().px.empty());
    s_now += 1;
    // No call to host_osd_needs_present comes first here, so fetching the image must notice the
    // expiry by itself.
    EXPECT_TRUE(panel().px.empty());
}

TEST_F(Osd, ToastHidesTheStatusLineUntilItExpires) {
    host_osd_set_status("60 FPS");
    host_osd_push("Saved slot 1", 500);
    EXPECT_EQ(compose("Saved slot 1").px, panel().px);
    // The status line was kept under the toast and returns at the moment of expiry without being
    // set again.
    s_now += 500;
    EXPECT_EQ(compose("60 FPS").px, panel().px);
    host_osd_set_status(nullptr);
    EXPECT_TRUE(host_osd_needs_present());
    host_osd_present_done();
    EXPECT_FALSE(host_osd_needs_present());
}

TEST_F(Osd, DiagnosticsJoinBelowThePrimaryLine) {
    // Returns 1 when it takes new text. It returns 0 for repeated text, with null and "" counting
    // as equal, and also when both lines are cleared, as further down, although the panel does
    // change then.
    EXPECT_EQ(1, host_osd_set_diagnostics("gpu 12ms", nullptr));
    EXPECT_EQ(0, host_osd_set_diagnostics("gpu 12ms", ""));  // unchanged
    EXPECT_EQ(compose("gpu 12ms").px, panel().px);
    // Null removes the first line and leaves no gap: the second moves up to the top.
    EXPECT_EQ(1, host_osd_set_diagnostics(nullptr, "spu ok"));
    EXPECT_EQ(compose("spu ok").px, panel().px);
    host_osd_push("Hello", 1000);
    EXPECT_EQ(1, host_osd_set_diagnostics("a", "b"));
    EXPECT_EQ(compose("Hello\na\nb").px, panel().px);
    EXPECT_EQ(0, host_osd_set_diagnostics("", ""));
    EXPECT_EQ(compose("Hello").px, panel().px);
    // Long lines are cut to 63 characters on the way in.
    EXPECT_EQ(1, host_osd_set_diagnostics(std::string(90, 'd').c_str(), nullptr));
    // 90 and 70 characters both become the same 63, so the second call counts as unchanged.
    EXPECT_EQ(0, host_osd_set_diagnostics(std::string(70, 'd').c_str(), nullptr));
}

TEST_F(Osd, ClearedDiagnosticsAskForOneWipe) {
    host_osd_set_diagnostics("x", "y");
    host_osd_present_done();
    // Visible diagnostics keep asking for presents even after one is done; the single last present
    // comes only once they are cleared.
    EXPECT_TRUE(host_osd_needs_present());
    host_osd_set_diagnostics(nullptr, nullptr);
    EXPECT_TRUE(host_osd_needs_present());
    host_osd_present_done();
    EXPECT_FALSE(host_osd_needs_present());
}

TEST_F(Osd, VolumeAdjustClampsAndShowsAFullBar) {
    host_volume_set(98);
    EXPECT_FALSE(host_osd_needs_present());  // setting shows no bar
    EXPECT_EQ(100, host_volume_adjust(+5));
    EXPECT_EQ(100, host_volume_get());
    const Image b = bar();
    ASSERT_EQ(32, b.w);
    ASSERT_EQ(240, b.h);
    int filled = 0;
    // Adds one for each filled row. Inside the 4 pixel border rows 4 to 235 remain, 232 in all,
    // and a full bar fills every one.
    for (int y = 4; y < 236; ++y) filled += b.px[size_t(y) * 32 + 10] == k_osd_bar_fill;
    EXPECT_EQ(232, filled);
    EXPECT_TRUE(matches(b, 32, 240, 0xe723a5dce61ec825ull, "bar_adjusted_100"));

    host_volume_set(3);
    EXPECT_EQ(0, host_volume_adjust(-5));
    const Image empty = bar();
    for (int y = 4; y < 236; ++y)
        for (int x = 4; x < 28; ++x) ASSERT_EQ(k_osd_background, empty.px[size_t(y) * 32 + size_t(x)]) << x << "," << y;
    EXPECT_EQ(k_osd_bar_border, empty.px[0]);
    host_volume_set(250);
    EXPECT_EQ(100, host_volume_get());
    host_volume_set(-4);
    EXPECT_EQ(0, host_volume_get());
}

TEST_F(Osd, VolumeBarExpiresAndAsksForOneMorePresent) {
    // Returns the end time, now plus the duration, and draws 140 as 100, so the digest is that of
    // the full bar.
    const uint64_t until = host_osd_show_volume(140, 300);
    EXPECT_EQ(s_now + 300, until);
    EXPECT_TRUE(host_osd_needs_present());
    EXPECT_TRUE(matches(bar(), 32, 240, 0xe723a5dce61ec825ull, "bar_clamped_100"));
    s_now = until;
    EXPECT_TRUE(host_osd_needs_present());  // the retiring call
    EXPECT_TRUE(host_osd_needs_present());  // the wipe
    EXPECT_TRUE(bar().px.empty());
    host_osd_present_done();
    EXPECT_FALSE(host_osd_needs_present());
}

TEST_F(Osd, ImageCopiesRefuseBuffersThatAreTooSmall) {
    host_osd_push("abc", 1000);
    std::vector<uint32_t> out(56 * 24);
    int w = 0, h = 0;
    // The capacity counts pixels, not bytes: "abc" needs (3 * 16 + 8) * 24 = 1344, and 1343 is
    // refused.
    EXPECT_FALSE(host_osd_image_copy(out.data(), 56 * 24 - 1, &w, &h));
    EXPECT_EQ(0, w);
    ASSERT_TRUE(host_osd_image_copy(out.data(), 56 * 24, &w, &h));
    EXPECT_EQ(56, w);
    EXPECT_EQ(compose("abc").px, out);
}

TEST(OsdLayout, ScaleAndMarginFollowTheTargetHeight) {
    const struct {
        // The scale is a whole number, at least 1 even for a target 100 high. It is also capped:
        // in proportion to 2160 giving 4, a height of 6000 would give 11, but 8 is expected.
        int w, h, scale;
    } cases[] = {{3840, 2160, 4}, {640, 400, 1}, {640, 480, 1}, {1920, 1080, 2}, {8000, 6000, 8}, {100, 100, 1}};
    for (const auto& c : cases) {
        const HostOsdPlacement p = host_osd_place_panel(c.w, c.h, 100, 24);
        EXPECT_EQ(c.scale, p.scale) << c.h;
        EXPECT_EQ(8 * c.scale, p.x) << c.h;
        EXPECT_EQ(8 * c.scale, p.y) << c.h;
        EXPECT_EQ(100 * c.scale, p.w);
        EXPECT_EQ(24 * c.scale, p.h);
    }
    const HostOsdPlacement v = host_osd_place_volume(3840, 2160, 32, 240);
    // At scale 4 the bar is 128x960 and the margin 32, so it stands against the right edge at x =
    // 3680, centred at y = 600.
    EXPECT_EQ(3840 - 32 - 128, v.x);
    EXPECT_EQ((2160 - 960) / 2, v.y);
    EXPECT_EQ(128, v.w);
    EXPECT_EQ(960, v.h);
    // Too small a target: both fall back to the margin.
    const HostOsdPlacement small = host_osd_place_volume(30, 200, 32, 240);
    EXPECT_EQ(8, small.x);
    EXPECT_EQ(8, small.y);
}
