// Emoji and flag bitmaps: the colour font through FreeType, the probe and its
// names, the flag sheet's loading, presence, letters and box filter.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/services/emoji.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/support/texture_image_writer.h"

namespace {

// These are raw UTF-8 bytes, four for an emoji and three for the joiner, and neighbouring literals
// join into one string. The lengths 4 and 8 passed below are therefore byte counts, not
// characters.
#define GRIN "\xF0\x9F\x98\x80"
#define RI_U "\xF0\x9F\x87\xBA"
#define RI_S "\xF0\x9F\x87\xB8"
#define MAN "\xF0\x9F\x91\xA8"
#define WOMAN "\xF0\x9F\x91\xA9"
#define GIRL "\xF0\x9F\x91\xA7"
#define ZWJ "\xE2\x80\x8D"

// A failed ASSERT_TRUE returns from this helper only, which is also why it returns void. The
// calling test carries on and meets the failure again when it loads the file.
void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(kelvane_test::write_text(path, std::string(bytes.begin(), bytes.end())));
}

// A sheet of w x h pixels, transparent but for the pixels set.
struct Sheet {
    int w, h;
    std::vector<uint8_t> rgba;
    // Zero-filled, so a cell nobody draws in has alpha 0 throughout, which is what makes its flag
    // count as absent.
    Sheet(int w_, int h_) : w(w_), h(h_), rgba(size_t(w_) * size_t(h_) * 4, 0) {}
    void set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        // Rows run top to bottom at four bytes a pixel. Nothing checks the range, so x and y must
        // lie inside the sheet.
        uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
    // Fills the cell of letters first, second ('A'..'Z').
    void fill_cell(char first, char second, uint8_t r, uint8_t g, uint8_t b) {
        // The sheet is a 26 x 26 grid: the first letter picks the row, the second the column. At
        // 520 x 390 a cell is 20 x 15, so "US" starts at x = 18 * 20 = 360 and y = 20 * 15 = 300.
        const int cw = w / 26, ch = h / 26;
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) set((second - 'A') * cw + x, (first - 'A') * ch + y, r, g, b, 255);
    }
    std::string save(const std::string& name) const {
        const std::string path = kelvane_test::test_out_dir() + "/" + name;
        write_file(path, kelvane_test::png_rgba(rgba, w, h));
        return path;
    }
};

bool has_colour(const VivovaEmojiBitmap& b) {
    for (int i = 0; i < b.width * b.height; ++i) {
        const uint8_t* p = b.pixels + size_t(i) * 4;
        // Faint pixels are skipped, and a grey has three equal channels, so one solid pixel with
        // unequal channels is enough.
        if (p[3] > 128 && (p[0] != p[1] || p[1] != p[2])) return true;
    }
    return false;
}

bool has_ink(const VivovaEmojiBitmap& b) {
    for (int i = 0; i < b.width * b.height; ++i)
        if (b.pixels[size_t(i) * 4 + 3] > 128) return true;
    return false;
}

class Emoji : public testing::Test {
protected:
    // The sheet and the font path outlive a single call, so they are cleared on both sides of a
    // test: here against whatever ran before, in TearDown for whatever runs next. Without this,
    // "no sheet yet" expectations would depend on test order.
    void SetUp() override {
        vivova_emoji_flags_reset_for_test();
        vivova_emoji_set_font_path_for_test(nullptr);
    }
    void TearDown() override {
        vivova_emoji_flags_reset_for_test();
        vivova_emoji_set_font_path_for_test(nullptr);
    }
    static bool font_installed() {
        return std::filesystem::exists("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf");
    }
};

TEST_F(Emoji, TheColourFontRendersAGrinningFace) {
    ASSERT_TRUE(font_installed()) << "fonts-noto-color-emoji is one of the build's packages";
    EXPECT_STREQ(vivova_emoji_backend_name(), "freetype");
    EXPECT_EQ(vivova_emoji_backend_available(), 1);
    for (int size : {16, 32, 96}) {
        VivovaEmojiBitmap b{};
        ASSERT_EQ(vivova_emoji_render(GRIN, 4, size, &b), 1) << size;
        EXPECT_GT(b.width, 0);
        // A line of `size` pixels: the picture is about as high.
        EXPECT_GE(b.height, size * 3 / 4) << size;
        // For size 16 the accepted heights are 12 to 21, for 96 they are 72 to 121.
        EXPECT_LE(b.height, size * 5 / 4 + 1) << size;
        ASSERT_NE(b.pixels, nullptr);
        EXPECT_TRUE(has_colour(b)) << size;
        // Straight alpha: a clear pixel carries no colour.
        for (int i = 0; i < b.width * b.height; ++i) {
            if (b.pixels[i * 4 + 3] != 0) continue;
            ASSERT_EQ(b.pixels[i * 4] | b.pixels[i * 4 + 1] | b.pixels[i * 4 + 2], 0);
        }
        // Straight alpha: the face's half-covered rim keeps its full yellow
        // (red near 255) instead of darkening with its coverage.
        int rim = 0;
        for (int i = 0; i < b.width * b.height; ++i) {
            const uint8_t* p = b.pixels + size_t(i) * 4;
            // Nearly clear and nearly solid pixels say little about the alpha form. In between the
            // two differ plainly: at alpha 100, premultiplied red could not exceed 100, far below
            // the 192 asked for.
            if (p[3] <= 20 || p[3] >= 200) continue;
            ++rim;
            EXPECT_GE(p[0], 192) << size << " alpha " << int(p[3]);
        }
        // With no rim pixel at all, the loop above would pass without having checked anything.
        EXPECT_GT(rim, 0) << size;
        vivova_emoji_free(&b);
        EXPECT_EQ(b.pixels, nullptr);
        EXPECT_EQ(b.width, 0);
    }
    // Two emoji side by side are wider than one.
    VivovaEmojiBitmap one{}, two{};
    ASSERT_EQ(vivova_emoji_render_win32(GRIN, 4, 32, &one), 1);
    ASSERT_EQ(vivova_emoji_render_win32(GRIN GRIN, 8, 32, &two), 1);
    // Two pictures should come out at about twice the width; asking for one and a half leaves room
    // for the spacing around a glyph.
    EXPECT_GT(two.width, one.width * 3 / 2);
    EXPECT_EQ(two.height, one.height);
    vivova_emoji_free(&one);
    vivova_emoji_free(&two);
}

TEST_F(Emoji, TheFontsLigaturesDrawAClusterAsOnePicture) {
    ASSERT_TRUE(font_installed());
    VivovaEmojiBitmap single{};
    // The yardstick for the clusters below: one picture at the same pixel size.
    ASSERT_EQ(vivova_emoji_render_win32(GRIN, 4, 48, &single), 1);
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"family", MAN ZWJ WOMAN ZWJ GIRL},
        {"wave with skin tone", "\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBB"},
        {"keycap", "1\xEF\xB8\x8F\xE2\x83\xA3"},
        {"flag not in the sheet", RI_U RI_S},
        {"subdivision flag", "\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xA5\xF3\xA0\x81\xAE"
                             "\xF3\xA0\x81\xA7\xF3\xA0\x81\xBF"},
    };
    for (const Case& c : cases) {
        VivovaEmojiBitmap b{};
        // SetUp dropped the sheet, so even the U and S indicators have to be joined by the font
        // here.
        ASSERT_EQ(vivova_emoji_render(c.text.data(), c.text.size(), 48, &b), 1) << c.what;
        EXPECT_LE(b.width, single.width * 5 / 4) << c.what;  // one picture, not several side by side
        EXPECT_EQ(b.height, single.height) << c.what;
        EXPECT_TRUE(has_ink(b)) << c.what;  // the family is drawn in grey
        vivova_emoji_free(&b);
    }
    // Without a ligature the parts stand side by side.
    VivovaEmojiBitmap apart{};
    // No joiner stands between the two, so they must stay separate glyphs.
    ASSERT_EQ(vivova_emoji_render(MAN GIRL, 8, 48, &apart), 1);
    EXPECT_GT(apart.width, single.width * 3 / 2);
    vivova_emoji_free(&apart);
    vivova_emoji_free(&single);
}

TEST_F(Emoji, RefusalsLeaveTheBitmapOrClearIt) {
    uint8_t marker = 0;
    // Recognisable values tell an untouched bitmap from a cleared one, which the return value 0
    // cannot. The pixels point at a local variable, so such a bitmap must not be passed to
    // vivova_emoji_free.
    const VivovaEmojiBitmap sentinel{7, 9, &marker};
    struct Case {
        const char* text;
        size_t length;
        int size;
    } refused[] = {{GRIN, 4, 0}, {GRIN, 4, -3}, {nullptr, 4, 16}, {GRIN, 0, 16}};
    for (const Case& c : refused) {
        VivovaEmojiBitmap b = sentinel;
        EXPECT_EQ(vivova_emoji_render(c.text, c.length, c.size, &b), 0);
        EXPECT_EQ(b.width, 7);
        EXPECT_EQ(b.pixels, &marker);
        // Set afresh so that the second entry point is judged by itself and not by what the first
        // one left.
        b = sentinel;
        EXPECT_EQ(vivova_emoji_render_win32(c.text, c.length, c.size, &b), 0);
        EXPECT_EQ(b.pixels, &marker);
    }
    EXPECT_EQ(vivova_emoji_render(GRIN, 4, 16, nullptr), 0);
    vivova_emoji_free(nullptr);
    // Accepted arguments that draw nothing: the bitmap is cleared.
    VivovaEmojiBitmap b = sentinel;
    // Text, length and size are all acceptable here, so the call gets past the argument checks and
    // clears the output before finding nothing to draw.
    EXPECT_EQ(vivova_emoji_render("\xEF\xB8\x8F", 3, 16, &b), 0);  // a lone selector draws nothing
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(b.width, 0);
    b = sentinel;
    EXPECT_EQ(vivova_emoji_render_win32(GRIN, 4, 2000, &b), 0);  // beyond 1024 pixels
    EXPECT_EQ(b.pixels, nullptr);
}

TEST_F(Emoji, WithoutTheFontTheBackendIsNone) {
    vivova_emoji_set_font_path_for_test((kelvane_test::test_out_dir() + "/no-such-font.ttf").c_str());
    EXPECT_STREQ(vivova_emoji_backend_name(), "none");
    EXPECT_EQ(vivova_emoji_backend_available(), 0);
    VivovaEmojiBitmap b{};
    EXPECT_EQ(vivova_emoji_render(GRIN, 4, 32, &b), 0);
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(vivova_emoji_render_win32(GRIN, 4, 32, &b), 0);
    // A file that is no font fails the same way.
    const std::string junk = kelvane_test::test_out_dir() + "/junk.ttf";
    // The file exists this time, so the backend name has to depend on the font actually opening,
    // not on the path being there.
    write_file(junk, std::vector<uint8_t>(100, 0x42));
    vivova_emoji_set_font_path_for_test(junk.c_str());
    EXPECT_STREQ(vivova_emoji_backend_name(), "none");
    // The second rasteriser is not provided, whatever the font.
    EXPECT_EQ(vivova_emoji_render_freetype(GRIN, 4, 32, &b), 0);
    EXPECT_STREQ(vivova_emoji_freetype_name(), "none");
}

TEST_F(Emoji, FlagsComeFromTheSheetEvenWhenTheFontWorks) {
    Sheet sheet(520, 390);
    sheet.fill_cell('U', 'S', 10, 20, 200);
    ASSERT_EQ(vivova_emoji_flags_load(sheet.save("flags.png").c_str()), 1);
    VivovaEmojiBitmap b{};
    // 15 is the height of a sheet cell, so the flag is drawn at its own scale and its pixels keep
    // the exact colour that was filled in.
    ASSERT_EQ(vivova_emoji_render(RI_U RI_S, 8, 15, &b), 1);
    EXPECT_EQ(b.width, 20);
    EXPECT_EQ(b.height, 15);
    EXPECT_EQ(b.pixels[0], 10);
    EXPECT_EQ(b.pixels[2], 200);
    EXPECT_EQ(b.pixels[3], 255);
    vivova_emoji_free(&b);
    // Without the font, the sheet's flags still render, and nothing else does.
    vivova_emoji_set_font_path_for_test((kelvane_test::test_out_dir() + "/none.ttf").c_str());
    EXPECT_EQ(vivova_emoji_render(RI_U RI_S, 8, 30, &b), 1);
    EXPECT_EQ(b.width, 40);
    vivova_emoji_free(&b);
    // The swapped letters point at row S, column U, which was left clear, and there is no font to
    // fall back on.
    EXPECT_EQ(vivova_emoji_render(RI_S RI_U, 8, 30, &b), 0);  // not in the sheet
    EXPECT_EQ(vivova_emoji_render(GRIN, 4, 30, &b), 0);
}

TEST_F(Emoji, SheetSizesAndRefusals) {
    Sheet good(520, 390);
    good.fill_cell('U', 'S', 255, 0, 0);
    const std::string good_path = good.save("good.png");
    EXPECT_EQ(vivova_emoji_flags_available(), 0);
    ASSERT_EQ(vivova_emoji_flags_load(good_path.c_str()), 1);
    EXPECT_EQ(vivova_emoji_flags_available(), 1);
    struct Case {
        // The width is size * cell width / cell height + 0.5, cut to a whole number: size 1 gives
        // 20 / 15 + 0.5 = 1.83, hence 1.
        int size, width;
    } sizes[] = {{15, 20}, {30, 40}, {1, 1}, {7, 9}};  // 7 * 20 / 15 + 0.5 = 9.83
    for (const Case& c : sizes) {
        VivovaEmojiBitmap b{};
        ASSERT_EQ(vivova_emoji_flags_render('U', 'S', c.size, &b), 1) << c.size;
        EXPECT_EQ(b.width, c.width) << c.size;
        EXPECT_EQ(b.height, c.size);
        vivova_emoji_free(&b);
    }
    // Refused sheets leave the loaded one in place.
    const std::string dir = kelvane_test::test_out_dir();
    const std::string junk = dir + "/junk.png";
    std::vector<uint8_t> broken = kelvane_test::png_rgba(good.rgba, good.w, good.h);
    // Half the file still has the PNG signature and header, so the refusal has to come from
    // decoding the image data.
    broken.resize(broken.size() / 2);  // cut short
    write_file(junk, broken);
    // 525 and 391 are not multiples of 26; 13 is less than one pixel per cell, once across and
    // once down. The others fail as files: damaged, missing, or a directory.
    const std::string refused[] = {
        Sheet(525, 390).save("wide.png"),  Sheet(520, 391).save("high.png"), Sheet(13, 26).save("narrow.png"),
        Sheet(26, 0 + 13).save("low.png"), junk,                             dir + "/missing.png",
        dir,                               "",
    };
    for (const std::string& path : refused) {
        EXPECT_EQ(vivova_emoji_flags_load(path.c_str()), 0) << path;
        // Asking after each refusal shows that a failed load does not drop the old sheet first.
        EXPECT_EQ(vivova_emoji_flags_has('U', 'S'), 1) << path;
    }
    EXPECT_EQ(vivova_emoji_flags_load(nullptr), 0);
    // A JPEG is no PNG, whatever its name.
    const std::vector<uint8_t> grey(26 * 26, 128);
    write_file(dir + "/grey.png", kelvane_test::jpeg(grey, 26, 26, 1));
    EXPECT_EQ(vivova_emoji_flags_load((dir + "/grey.png").c_str()), 0);
    // A good load replaces the sheet.
    Sheet other(26, 26);
    // At 26 x 26 a cell is a single pixel, so this one pixel is the whole flag.
    other.set(0, 0, 1, 2, 3, 4);  // the cell of "AA"
    ASSERT_EQ(vivova_emoji_flags_load(other.save("other.png").c_str()), 1);
    EXPECT_EQ(vivova_emoji_flags_has('U', 'S'), 0);
    EXPECT_EQ(vivova_emoji_flags_has('A', 'A'), 1);
}

TEST_F(Emoji, LettersCodesAndPresence) {
    char first = 0, second = 0;
    EXPECT_EQ(vivova_emoji_flags_code(RI_U RI_S, 8, &first, &second), 1);
    EXPECT_EQ(first, 'U');
    EXPECT_EQ(second, 'S');
    EXPECT_EQ(vivova_emoji_flags_code("\xF0\x9F\x87\xA6\xF0\x9F\x87\xBF", 8, &first, nullptr), 1);
    EXPECT_EQ(first, 'A');
    // In turn: a byte too many, one indicator only, the code just below A (last byte 0xA5, A being
    // 0xA6), the one just past Z (0xC0, Z being 0xBF), and eight bytes that are plain letters.
    const char* not_codes[] = {RI_U RI_S "x", RI_U, "\xF0\x9F\x87\xA5" RI_S, "\xF0\x9F\x87\xC0" RI_S, "abcdefgh"};
    for (const char* text : not_codes) EXPECT_EQ(vivova_emoji_flags_code(text, std::strlen(text), nullptr, nullptr), 0);
    EXPECT_EQ(vivova_emoji_flags_code(nullptr, 8, nullptr, nullptr), 0);

    EXPECT_EQ(vivova_emoji_flags_has('U', 'S'), 0);  // no sheet yet
    Sheet sheet(52, 52);
    sheet.fill_cell('U', 'S', 0, 0, 255);
    // Cells are 2 x 2 here, so this is x = 9, y = 37, the last pixel of its cell. The search must
    // cover the whole cell and count even alpha 1.
    sheet.set(('E' - 'A') * 2 + 1, ('S' - 'A') * 2 + 1, 0, 255, 0, 1);  // one faint pixel makes "SE" present
    ASSERT_EQ(vivova_emoji_flags_load(sheet.save("flags.png").c_str()), 1);
    struct Case {
        char first, second;
        int has;
    } cases[] = {{'U', 'S', 1}, {'u', 's', 1}, {'U', 's', 1}, {'S', 'U', 0}, {'S', 'E', 1},
                 {'1', 'S', 0}, {'U', '@', 0}, {'[', 'S', 0}, {'A', 'A', 0}};
    // '@' and '[' are the ASCII neighbours of 'A' and 'Z', so they catch a range check that is off
    // by one. Lower case must find the same cell.
    for (const Case& c : cases) EXPECT_EQ(vivova_emoji_flags_has(c.first, c.second), c.has) << c.first << c.second;
    // The faint cell renders mostly clear.
    VivovaEmojiBitmap b{};
    ASSERT_EQ(vivova_emoji_flags_render('s', 'e', 2, &b), 1);
    int clear = 0;
    for (int i = 0; i < b.width * b.height; ++i) clear += b.pixels[i * 4 + 3] == 0;
    // Size 2 equals the cell height, so nothing is blended: of the 2 x 2 pixels only the faint one
    // keeps any alpha.
    EXPECT_EQ(clear, b.width * b.height - 1);
    vivova_emoji_free(&b);
}

TEST_F(Emoji, TheBoxFilterWeightsColourByAlpha) {
    // Cells of 3 x 2: drawn 1 pixel high, a flag is 2 wide and output pixel 0
    // covers column 0, rows 0 and 1 of its cell.
    Sheet sheet(78, 52);
    // "US" starts at x = 54, y = 40. The width for size 1 is 3 / 2 + 0.5 = 2.
    const int x = ('S' - 'A') * 3, y = ('U' - 'A') * 2;
    sheet.set(x, y, 255, 0, 0, 128);  // (x, y + 1) stays fully clear
    sheet.set(x + 2, y, 0, 0, 255, 255);
    ASSERT_EQ(vivova_emoji_flags_load(sheet.save("flags.png").c_str()), 1);
    VivovaEmojiBitmap b{};
    ASSERT_EQ(vivova_emoji_flags_render('U', 'S', 1, &b), 1);
    ASSERT_EQ(b.width, 2);
    ASSERT_EQ(b.height, 1);
    // Pixel 0 averages two source pixels: alpha (128 + 0) / 2 = 64, while red is weighted by
    // alpha, 255 * 128 / 128 = 255. A plain mean would halve the red. Pixel 1 covers columns 1 and
    // 2 in both rows: alpha 255 / 4 = 63.75, rounded to 64.
    const uint8_t want[8] = {255, 0, 0, 64, 0, 0, 255, 64};  // pure red at 64; blue over a box of 4
    for (int i = 0; i < 8; ++i) EXPECT_EQ(b.pixels[i], want[i]) << i;
    vivova_emoji_free(&b);
}

TEST_F(Emoji, FlagRenderRefusalsClearTheBitmap) {
    uint8_t marker = 0;
    VivovaEmojiBitmap b{3, 3, &marker};
    // Unlike vivova_emoji_render, which leaves the bitmap alone on bad arguments, this call clears
    // it on each refusal tested here.
    EXPECT_EQ(vivova_emoji_flags_render('U', 'S', 15, &b), 0);  // no sheet
    EXPECT_EQ(b.pixels, nullptr);
    Sheet sheet(26, 26);
    // "US" is present, so the rows below that use it with a bad size can fail only because of that
    // size. "AB" is a valid pair whose cell is empty.
    sheet.set(('S' - 'A'), ('U' - 'A'), 9, 9, 9, 255);
    ASSERT_EQ(vivova_emoji_flags_load(sheet.save("flags.png").c_str()), 1);
    struct Case {
        char first, second;
        int size;
    } refused[] = {{'U', 'S', 0}, {'U', 'S', -1}, {'U', '1', 15}, {'A', 'B', 15}, {'U', 'S', 1 << 20}};
    for (const Case& c : refused) {
        // The previous call cleared b, so without this reset the later rows would pass even if
        // nothing were written.
        b = VivovaEmojiBitmap{3, 3, &marker};
        EXPECT_EQ(vivova_emoji_flags_render(c.first, c.second, c.size, &b), 0) << c.size;
        EXPECT_EQ(b.pixels, nullptr);
        EXPECT_EQ(b.width, 0);
    }
    EXPECT_EQ(vivova_emoji_flags_render('U', 'S', 15, nullptr), 0);
}

}  // namespace
