// The software menu renderer: its refusals, the layout at two sizes, the
// darkening, scrolling, the header wrap, the font's rules and the toast.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/launcher_theme.h"
#include "ui/vivova_runtime_ui.h"
#include "ui/vivova_runtime_ui_font.h"
#include "ui/vivova_runtime_ui_model.h"

namespace {

// The channels are cut to whole numbers, not rounded. Pixels are compared exactly, so this has to
// agree with the renderer to the last bit.
uint32_t colour(int index) {
    const LauncherTheme t = launcher_theme_by_name("psx");
    const float* c = t.colours[index];
    return 0xFF000000u | uint32_t(c[0] * 255.0f) << 16 | uint32_t(c[1] * 255.0f) << 8 | uint32_t(c[2] * 255.0f);
}

// Ignores the user pointer, which the descriptor below leaves null.
int get_zero(void*, const VivovaRuntimeUiItem*, int32_t* out) {
    *out = 0;
    return 1;
}

struct Menu {
    std::vector<VivovaRuntimeUiItem> items;
    std::vector<std::string> keys;
    VivovaRuntimeUi* ui = nullptr;

    explicit Menu(int rows = 3, const char* title = "Game menu", const char* subtitle = "Mounted: Disc 1") {
        keys.reserve(size_t(rows));
        for (int i = 0; i < rows; ++i) keys.push_back("row" + std::to_string(i));
        // Items are filled once every key is in place. They point into the strings, and a short
        // string keeps its characters inside the object, so a vector that grew later would leave
        // the pointers dangling.
        for (int i = 0; i < rows; ++i) {
            VivovaRuntimeUiItem it{};
            it.key = keys[size_t(i)].c_str();
            it.path = "Disc";
            it.label = it.key;
            it.kind = VIVOVA_UI_RANGE;
            it.max = 9;
            items.push_back(it);
        }
        VivovaRuntimeUiDesc d{};
        d.title = title;
        d.subtitle = subtitle;
        d.items = items.data();
        d.item_count = items.size();
        d.get = get_zero;
        d.platform = "psx";
        ui = vivova_runtime_ui_create(&d);
    }
    ~Menu() { vivova_runtime_ui_destroy(ui); }
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;
};

// An ARGB image whose rows may be longer than its width. The pitch is in bytes, four per pixel,
// and `pad_words` adds pixels at the end of each row. at() checks no bounds, so it can read that
// padding too.
struct Image {
    int w, h, pitch;
    std::vector<uint32_t> px;
    Image(int width, int height, uint32_t fill, int pad_words = 0)
        : w(width), h(height), pitch((width + pad_words) * 4), px(size_t((width + pad_words) * height), fill) {}
    uint32_t at(int x, int y) const { return px[size_t(y) * size_t(pitch / 4) + size_t(x)]; }
    void render(VivovaRuntimeUi* ui) { vivova_runtime_ui_render_argb8888(ui, px.data(), w, h, pitch); }
};

TEST(MenuRender, BadArgumentsLeaveTheImageAlone) {
    Menu m;
    vivova_runtime_ui_open(m.ui);
    // 64 pixels need a pitch of 256 bytes, so 255 is one short. Each other case breaks a single
    // argument and keeps the rest valid.
    const struct {
        const char* name;
        bool model, pixels;
        int width, height, pitch;
    } cases[] = {
        {"no model", false, true, 64, 64, 256},   {"no pixels", true, false, 64, 64, 256},
        {"zero width", true, true, 0, 64, 256},   {"zero height", true, true, 64, 0, 256},
        {"short pitch", true, true, 64, 64, 255}, {"negative width", true, true, -4, 64, 256},
    };
    for (const auto& c : cases) {
        // The buffer is filled anew for each case, so a stray write is blamed on the call that
        // made it.
        std::vector<uint32_t> px(64 * 64, 0x12345678u);
        vivova_runtime_ui_render_argb8888(c.model ? m.ui : nullptr, c.pixels ? px.data() : nullptr, c.width,
                                          c.height, c.pitch);
        EXPECT_EQ(px, std::vector<uint32_t>(64 * 64, 0x12345678u)) << c.name;
    }
}

TEST(MenuRender, TheLayoutScalesWithTheImageHeight) {
    // The panel is min(244s, w - 12s) wide and h - 12s high, centred across. For 640x480 with s =
    // 2 that is 488 by 456, starting at (640 - 488) / 2 = 76. At 200 wide, 200 - 12 = 188 is the
    // smaller width and leaves 6 on each side.
    const struct {
        int w, h;
        int x0, pw, ph;  // the panel, at top 6s
        int s;
    } cases[] = {
        {640, 480, 76, 488, 456, 2},  // s = 2
        {320, 200, 38, 244, 188, 1},  // under 224 lines: s = 1
        {200, 240, 6, 188, 228, 1},   // narrow: width - 12s
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Menu m;
        vivova_runtime_ui_open(m.ui);
        Image img(c.w, c.h, 0xFF808080u);
        img.render(m.ui);
        const int s = c.s, top = 6 * s;
        EXPECT_EQ(img.at(c.x0, top), colour(LAUNCHER_COLOUR_HIGHLIGHT));
        EXPECT_EQ(img.at(c.x0 + c.pw - 1, top + c.ph - 1), colour(LAUNCHER_COLOUR_HIGHLIGHT));
        if (c.x0 > 0) {
            EXPECT_NE(img.at(c.x0 - 1, top), colour(LAUNCHER_COLOUR_HIGHLIGHT));
        }
        // Header and footer rules, and the selection bar of the first row.
        EXPECT_EQ(img.at(c.x0 + 8 * s, 30 * s), colour(LAUNCHER_COLOUR_BORDER));
        EXPECT_EQ(img.at(c.x0 + 8 * s, c.h - 38 * s), colour(LAUNCHER_COLOUR_BORDER));
        // The bar begins 3s above the first row's text at 38s, so at y = 70 when s is 2.
        EXPECT_EQ(img.at(c.x0 + 4 * s, 38 * s - 3 * s), colour(LAUNCHER_COLOUR_RAISED));
    }
}

TEST(MenuRender, TheGameBehindIsDarkenedByTheDim) {
    // The darkening grows in proportion to the dim: 150/255 gives a = 130, so 1.0 gives 221. Each
    // channel keeps 255 - a parts of 255: 0x80 becomes 128 * 125 / 255 = 62 by default and 128 *
    // 34 / 255 = 17 at full dim. The factor 0x010101 repeats the result in all three channels.
    const struct {
        float dim;
        uint32_t corner;
    } cases[] = {
        {150.0f / 255.0f, 0xFF000000u | (0x80u * 125 / 255) * 0x010101u},  // the default: a = 130
        {1.0f, 0xFF000000u | (0x80u * 34 / 255) * 0x010101u},            // a = 221, so still not black
        {2.0f, 0xFF000000u | (0x80u * 34 / 255) * 0x010101u},            // clamped to 1
        {0.0f, 0xFF808080u},
    };
    for (const auto& c : cases) {
        Menu m;
        vivova_runtime_ui_set_backdrop(m.ui, c.dim, 1.0f);
        vivova_runtime_ui_open(m.ui);
        Image img(640, 480, 0x00808080u);  // alpha comes out opaque
        img.render(m.ui);
        // The panel covers x 76 to 563 and y 12 to 467, so both corners show the darkened game and
        // nothing drawn on top.
        EXPECT_EQ(img.at(0, 0), c.corner) << c.dim;
        EXPECT_EQ(img.at(639, 479), c.corner) << c.dim;
    }
}

TEST(MenuRender, ADarkeningOf255IsOpaqueBlack) {
    Menu m;
    vivova_runtime_ui_open(m.ui);
    m.ui->dim = 1.2f;  // past the clamp only by hand: 1.2 * 130 / 0.588 > 255
    Image img(640, 480, 0x00FFFFFFu);
    img.render(m.ui);
    // The product comes to about 265. Held at 255 it leaves nothing of the white pixel; unchecked,
    // 255 - a would drop below zero and spoil the channels.
    EXPECT_EQ(img.at(0, 0), 0xFF000000u);
}

TEST(MenuRender, PaddingBeyondTheWidthIsNeverWritten) {
    Menu m;
    vivova_runtime_ui_open(m.ui);
    vivova_runtime_ui_set_toast(m.ui, "Title", "a very long toast body that is much wider than the image itself");
    // Five extra pixels make each row 305 long. The loop below marks them with a value the
    // renderer has no reason to produce, so any overrun shows.
    Image img(300, 240, 0xFF404040u, 5);
    for (int y = 0; y < img.h; ++y)
        for (int x = img.w; x < img.pitch / 4; ++x) img.px[size_t(y * (img.pitch / 4) + x)] = 0xDEADBEEFu;
    img.render(m.ui);
    for (int y = 0; y < img.h; ++y)
        for (int x = img.w; x < img.pitch / 4; ++x) ASSERT_EQ(img.at(x, y), 0xDEADBEEFu) << x << "," << y;
}

TEST(MenuRender, TheListScrollsSoTheSelectionStaysOnTheLastVisibleRow) {
    Menu m(30);
    vivova_runtime_ui_open(m.ui);
    // Confirm moves from the section list into the page. Only there does Up act on the rows.
    vivova_runtime_ui_handle_input(m.ui, VIVOVA_UI_IN_CONFIRM, 1, 0);
    vivova_runtime_ui_handle_input(m.ui, VIVOVA_UI_IN_UP, 1, 0);  // wraps to row 29
    ASSERT_EQ(m.ui->selected_row, 29u);
    Image img(640, 480, 0xFF000000u);
    img.render(m.ui);
    // 11 rows fit; row 29 is the 11th, its bar at 76 + 10 * 30 - 6.
    EXPECT_EQ(img.at(84, 370), colour(LAUNCHER_COLOUR_RAISED));
    // With row 29 in the last of 11 places, row 19 is at the top, and its bar position at y = 70
    // must be free of the selection.
    EXPECT_NE(img.at(84, 70), colour(LAUNCHER_COLOUR_RAISED));
}

TEST(MenuRender, ATitleAndSubtitleTooLongForOneLineWrapTheHeader) {
    // A wrapped header pushes its rule from 30s to 40s, so from 60 to 80 at s = 2. The selection
    // bar keeps its distance of 10 pixels below the rule and moves from 70 to 90.
    const struct {
        const char* title;
        const char* subtitle;
        int rule_y;  // at s = 2
    } cases[] = {
        {"Game menu", "Mounted: Disc 1", 60},
        {"A rather long game menu title", "and a subtitle that will not fit", 80},
    };
    for (const auto& c : cases) {
        Menu m(3, c.title, c.subtitle);
        vivova_runtime_ui_open(m.ui);
        Image img(640, 480, 0xFF000000u);
        img.render(m.ui);
        EXPECT_EQ(img.at(92, c.rule_y), colour(LAUNCHER_COLOUR_BORDER)) << c.title;
        EXPECT_EQ(img.at(84, c.rule_y + 16 - 6), colour(LAUNCHER_COLOUR_RAISED)) << "the list moves with it";
    }
}

TEST(MenuRender, ALongBreadcrumbIsCutTo255Bytes) {
    const std::string path = std::string(200, 'p') + "/" + std::string(150, 'f') + "/x";
    VivovaRuntimeUiItem it{};
    it.key = "k";
    it.path = path.c_str();
    it.kind = VIVOVA_UI_ACTION;
    VivovaRuntimeUiDesc d{};
    d.items = &it;
    d.item_count = 1;
    d.platform = "psx";
    VivovaRuntimeUi* ui = vivova_runtime_ui_create(&d);
    vivova_runtime_ui_open(ui);
    // The first confirm enters the page, the second opens the folder on its one row.
    vivova_runtime_ui_handle_input(ui, VIVOVA_UI_IN_CONFIRM, 1, 0);
    vivova_runtime_ui_handle_input(ui, VIVOVA_UI_IN_CONFIRM, 1, 0);  // into the folder
    ASSERT_EQ(ui->folder_depth, 1u);
    char crumb[256];
    Kelvane::vivova_ui_breadcrumb(ui, crumb, sizeof crumb, 1);
    // In full the text would be 200 + 3 + 150 = 353 bytes. A buffer of 256 keeps 255 and the
    // closing zero, so 52 of the f's remain after the separator.
    EXPECT_EQ(std::string(crumb).size(), 255u);
    EXPECT_EQ(std::string(crumb).substr(200, 4), " > f");
    Image img(640, 480, 0xFF000000u);
    img.render(ui);  // a title and breadcrumb this long wrap the header
    EXPECT_EQ(img.at(92, 80), colour(LAUNCHER_COLOUR_BORDER));
    vivova_runtime_ui_destroy(ui);
}

TEST(MenuRender, EachRenderCountsTheStatusLineDown) {
    Menu m;
    vivova_runtime_ui_set_status(m.ui, "Hi");
    Image img(640, 480, 0xFF000000u);
    img.render(m.ui);
    EXPECT_EQ(m.ui->status_ticks, 180u) << "a closed menu keeps its status";
    vivova_runtime_ui_open(m.ui);
    vivova_runtime_ui_set_status(m.ui, "Hi");
    img.render(m.ui);
    img.render(m.ui);
    // Each render of an open menu takes off one tick whatever time has passed, so two renders
    // leave 178.
    EXPECT_EQ(m.ui->status_ticks, 178u);
}

TEST(MenuRender, TheFontsRules) {
    using Kelvane::k_vivova_glyph_fallback;
    using Kelvane::vivova_ui_glyph;
    EXPECT_EQ(vivova_ui_glyph(' '), 0u);
    EXPECT_EQ(vivova_ui_glyph('!'), 0x100421084ull);
    for (const unsigned char c : {'"', '$', '&', '*', ';', '@', '\\', '^', '{', '~', '\n'})
        EXPECT_EQ(vivova_ui_glyph(c), k_vivova_glyph_fallback) << int(c);
    // The question mark has a shape of its own, so a text with a real one can be told from a text
    // with an unsupported character.
    EXPECT_NE(vivova_ui_glyph('?'), k_vivova_glyph_fallback);
    // The lower-case ASCII letters lie 32 above the capitals, and both must give the same glyph.
    for (unsigned char c = 'a'; c <= 'z'; ++c) EXPECT_EQ(vivova_ui_glyph(c), vivova_ui_glyph(c - 32)) << c;
    // No character in this range may come out blank; those without a shape of their own get the
    // fallback, which is not zero either.
    for (unsigned char c = '!'; c <= '_'; ++c) EXPECT_NE(vivova_ui_glyph(c), 0u) << c;
}

// The same toast drawn from two texts; true when the images match.
bool same_toast(const char* a, const char* b) {
    // The menu is never opened, so the images hold nothing but the toast, and the second text
    // replaces the first.
    Menu m;
    Image ia(640, 480, 0xFF000000u), ib(640, 480, 0xFF000000u);
    vivova_runtime_ui_set_toast(m.ui, a, "");
    ia.render(m.ui);
    vivova_runtime_ui_set_toast(m.ui, b, "");
    ib.render(m.ui);
    return ia.px == ib.px;
}

TEST(MenuRender, TextIsUpperCaseAndSkipsBytesAboveTheFont) {
    EXPECT_TRUE(same_toast("disc two", "DISC TWO"));
    EXPECT_TRUE(same_toast("A{B", "A\"B")) << "both draw the fallback";
    // Shows that the comparison can fail, without which the matches above would prove little.
    EXPECT_FALSE(same_toast("A{B", "A?B"));
    // The literal is split because B is a hex digit and would otherwise be read as part of the
    // \xA9 escape.
    EXPECT_TRUE(same_toast("A\xC3\xA9" "B", "AB")) << "UTF-8 bytes take no room";
}

// The lowest row of the toast box in the middle column, on a black image.
int toast_bottom(const char* title, const char* body) {
    Menu m;
    vivova_runtime_ui_set_toast(m.ui, title, body);
    Image img(640, 480, 0xFF000000u);
    img.render(m.ui);
    // Later rows overwrite earlier ones, so the lowest drawn row remains, and -1 means that
    // nothing was drawn at all.
    int bottom = -1;
    for (int y = 0; y < img.h; ++y)
        if (img.at(320, y) != 0xFF000000u) bottom = y;
    return bottom;
}

TEST(MenuRender, TheToastHoldsAtMostEightLines) {
    const std::string nine = "1\n2\n3\n4\n5\n6\n7\n8\n9";
    const struct {
        const char* title;
        std::string body;
        int lines;
    } cases[] = {
        {"", "one\ntwo\n", 2},       // a closing newline adds no line
        {"", "one\n\ntwo", 3},       // an empty line in the middle stays
        {"", nine, 8},
        {"Title", nine, 8},          // the title and seven body lines
        {"Title", "", 1},
    };
    for (const auto& c : cases) {
        const int s = 2, top = 4 * s;
        // The box starts at 8 and has 12 pixels besides its lines of 18 each, so two lines end at
        // row 8 + 12 + 36 - 1 = 55 and eight at 163. The - 1 is there because the last row drawn
        // is counted, not the one after it.
        EXPECT_EQ(toast_bottom(c.title, c.body.c_str()), top + 6 * s + 9 * s * c.lines - 1) << c.body;
    }
    EXPECT_EQ(toast_bottom("", ""), -1) << "nothing to show";
}

TEST(MenuRender, AClosedMenuDrawsOnlyItsToast) {
    Menu m;
    Image img(640, 480, 0xFF808080u);
    img.render(m.ui);
    // No toast was set, so not even the darkening may touch the picture.
    EXPECT_EQ(img.px, std::vector<uint32_t>(640 * 480, 0xFF808080u));
}

}  // namespace
