// The shipped-file lookup, the fonts and the style a run builds, and the CRT
// backdrop's draw lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/views/frame/imgui_compat.h"
#include "launcher/views/frame/views_internal.h"
#include "tests/launcher/views/support/view_harness.h"

namespace {

using view_test::Quad;
using view_test::ViewHarness;

// One lookup: the program folder, the path asked for and the expected result. A null relative path
// must act like an empty one.
struct AssetCase {
    const char* base;
    const char* relative;
    const char* want;
};

TEST(LauncherAssets, PathsJoinUnderTheProgramFolderUnlessAbsolute) {
    // A slash is added only if the base lacks one and there is something to join, so "/opt/kv"
    // with "" stays as it is. Backslashes become slashes in both parts, and ".." is kept
    // unresolved. A path is absolute if it starts with either slash, or with a letter, a colon and
    // a slash.
    const AssetCase cases[] = {
        {"/opt/kv/", "assets/img/pad.tga", "/opt/kv/assets/img/pad.tga"},
        {"/opt/kv", "assets\\fonts\\a.ttf", "/opt/kv/assets/fonts/a.ttf"},
        {"C:\\Games\\kv\\", "assets/img/x.tga", "C:/Games/kv/assets/img/x.tga"},
        {"/opt/kv/", "", "/opt/kv/"},
        {"/opt/kv", "", "/opt/kv"},
        {"/opt/kv/", nullptr, "/opt/kv/"},
        {"/opt/kv/", "/abs/file.png", "/abs/file.png"},
        {"/opt/kv/", "\\abs\\file.png", "/abs/file.png"},
        {"/opt/kv/", "D:\\covers\\a.png", "D:/covers/a.png"},
        {"/opt/kv/", "D:x", "/opt/kv/D:x"},    // no slash after the colon: relative
        {"/opt/kv/", "1:/x", "/opt/kv/1:/x"},  // not a letter
        {"/opt/kv/", "../up.txt", "/opt/kv/../up.txt"},
    };
    for (const AssetCase& c : cases) {
        views_set_asset_base_for_test(c.base);
        EXPECT_EQ(asset(c.relative), c.want) << c.base << " + " << (c.relative ? c.relative : "(null)");
    }
    // Null removes the override, both for the check below and for the tests that run after this
    // one.
    views_set_asset_base_for_test(nullptr);
    // SDL's own base path: the test program's folder.
    EXPECT_EQ(asset("x"), std::string(KELVANE_TOOL_DIR) + "/x");
}

ImVec4 theme_colour(const LauncherTheme& t, int i) {
    return ImVec4(t.colours[i][0], t.colours[i][1], t.colours[i][2], t.colours[i][3]);
}

// Exact comparison works because the style takes the theme's values over without arithmetic. Alpha
// is compared too.
bool same(const ImVec4& a, const ImVec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

TEST(LauncherStyle, TheStyleComesFromThePsxTheme) {
    // ImGui::GetStyle() needs a live context, which comes from the harness, so h must be created
    // first.
    ViewHarness h;
    const LauncherTheme t = launcher_theme_by_name("psx");
    const ImGuiStyle& s = ImGui::GetStyle();
    // One metric feeds several style fields: m[2] sets the horizontal frame padding and item
    // spacing, m[1] the vertical ones, m[3] both window paddings. Changing one theme number
    // therefore moves several things.
    const float* m = t.metrics;
    EXPECT_EQ(s.WindowPadding.x, m[3]);
    EXPECT_EQ(s.WindowPadding.y, m[3]);
    EXPECT_EQ(s.FramePadding.x, m[2]);
    EXPECT_EQ(s.FramePadding.y, m[1]);
    EXPECT_EQ(s.ItemSpacing.x, m[2]);
    EXPECT_EQ(s.ItemSpacing.y, m[1]);
    EXPECT_EQ(s.WindowRounding, m[5]);
    EXPECT_EQ(s.ChildRounding, m[5]);
    EXPECT_EQ(s.FrameRounding, m[4]);
    EXPECT_EQ(s.GrabRounding, m[4]);
    EXPECT_EQ(s.ChildBorderSize, 1.0f);
    EXPECT_EQ(s.FrameBorderSize, 1.0f);
    // Pairs an ImGui slot with an index into the theme's colours. Slots share indexes: 2 serves
    // the child, popup and scrollbar backgrounds.
    const struct {
        ImGuiCol slot;
        int colour;
    } colours[] = {
        {ImGuiCol_Text, 11},
        {ImGuiCol_TextDisabled, 12},
        {ImGuiCol_WindowBg, 0},
        {ImGuiCol_ChildBg, 2},
        {ImGuiCol_PopupBg, 2},
        {ImGuiCol_ScrollbarBg, 2},
        {ImGuiCol_Border, 6},
        {ImGuiCol_Separator, 6},
        {ImGuiCol_ScrollbarGrab, 6},
        {ImGuiCol_FrameBg, 4},
        {ImGuiCol_Button, 4},
        {ImGuiCol_FrameBgHovered, 5},
        {ImGuiCol_FrameBgActive, 5},
        {ImGuiCol_ButtonHovered, 5},
        {ImGuiCol_Header, 5},
        {ImGuiCol_HeaderHovered, 5},
        {ImGuiCol_ScrollbarGrabHovered, 5},
        {ImGuiCol_ButtonActive, 7},
        {ImGuiCol_HeaderActive, 7},
        {ImGuiCol_CheckMark, 7},
        {vcompat::kColNavCursor, 15},
    };
    for (const auto& c : colours) EXPECT_TRUE(same(s.Colors[c.slot], theme_colour(t, c.colour))) << c.slot;
    // Untouched slots keep ImGui's dark colours.
    ImGuiStyle dark;
    // Writes into the local copy, so the style under test is left alone.
    ImGui::StyleColorsDark(&dark);
    EXPECT_TRUE(same(s.Colors[ImGuiCol_TitleBg], dark.Colors[ImGuiCol_TitleBg]));
    EXPECT_TRUE(same(vcompat::text_link_colour(), theme_colour(t, 10)));
}

TEST(LauncherFonts, TheDebianFontsGiveLatinKanaAndArrows) {
    ViewHarness h(1280, 720, "psx", true);
    ImFont* f = ImGui::GetIO().Fonts->Fonts[0];
    ASSERT_EQ(f, g_emoji_font);
    // Samples a capital letter, an accented letter, a dash, one hiragana, one katakana, an arrow
    // and a block. The lookup without fallback returns null for a missing glyph, where the
    // ordinary one would return a substitute and hide the gap.
    for (unsigned c : {unsigned('A'), 0xE9u, 0x2014u, 0x3042u, 0x30A2u, 0x2190u, 0x25A0u})
        EXPECT_NE(f->FindGlyphNoFallback(ImWchar(c)), nullptr) << std::hex << c;
    // The glyphs may be rasterised at another size and scaled, so only the product is the size on
    // screen.
    EXPECT_FLOAT_EQ(f->FontSize * f->Scale, launcher_theme_by_name("psx").metrics[7]);
    EXPECT_EQ(f->ConfigData->OversampleH, 2);
    EXPECT_EQ(f->ConfigData->OversampleV, 2);
    // The glyphs come from Lato, not ImGui's own font.
    EXPECT_EQ(std::string(f->ConfigData->Name).find("ProggyClean"), std::string::npos) << f->ConfigData->Name;
}

TEST(LauncherFonts, MissingFontsFallBackToTheBuiltInOneAtTheTextSize) {
    ViewHarness h;
    // Covers files that are missing, an empty path and a file that is no font.
    g_font_paths = {"/nonexistent/a.ttf", "", "/nonexistent/c.ttf", "/etc/hostname"};
    views_build_fonts_and_style(h.theme, 1.0f, false);
    ASSERT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 1);
    EXPECT_NE(ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback('A'), nullptr);
    // ImGui's built-in font has no kana, so null here shows that nothing else was merged in.
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(0x3042), nullptr);
    EXPECT_FLOAT_EQ(ImGui::GetIO().Fonts->Fonts[0]->FontSize, h.theme.metrics[7]);
}

TEST(LauncherFonts, AScaleChangeRebuildsOnceAndADirtyAtlasOnce) {
    ViewHarness h;
    int builds = 0;
    // Asks first and builds only when due, so the build itself has to settle the due state, or
    // every frame would build again.
    auto frame = [&](float scale) {
        if (views_fonts_due(scale)) {
            views_build_fonts_and_style(h.theme, scale, false);
            ++builds;
        }
    };
    // The harness has already built at 1.0, so the first two calls do nothing. The step to 2.0
    // builds once, and the repeats find nothing to do.
    for (float s : {1.0f, 1.0f, 2.0f, 2.0f, 2.0f}) frame(s);
    EXPECT_EQ(builds, 1);
    // Laid out in points whatever the density.
    EXPECT_FLOAT_EQ(ImGui::GetIO().Fonts->Fonts[0]->FontSize * ImGui::GetIO().Fonts->Fonts[0]->Scale,
                    h.theme.metrics[7]);
    // The flag forces a build at an unchanged scale. That build clears it, so the second frame
    // adds none and the total is 2.
    g_emoji_atlas_dirty = true;
    frame(2.0f);
    frame(2.0f);
    EXPECT_EQ(builds, 2);
    EXPECT_FALSE(g_emoji_atlas_dirty);
}

ImU32 u32(const LauncherTheme& t, int i, float alpha_scale = 1.0f) {
    ImVec4 c = theme_colour(t, i);
    // Alpha is scaled before the conversion, which rounds each channel to 8 bits; scaling
    // afterwards could differ by a step.
    c.w *= alpha_scale;
    return ImGui::ColorConvertFloat4ToU32(c);
}

// Gives the area's top and height and the number of scanlines expected. With the flag set there is
// one per started 3 pixels: 600 gives 200, 7 gives 3.
struct BackdropCase {
    float y, h;
    bool scanlines;
    size_t lines;
};

TEST(LauncherBackdrop, GradientsGlowAndScanlinesOnlyWithTheFlag) {
    const BackdropCase cases[] = {
        {0, 600, false, 0},
        {0, 600, true, 200},
        {10, 7, true, 3},  // y 10, 13, 16
        {40, 0, true, 0},
    };
    for (const BackdropCase& c : cases) {
        ViewHarness h;
        h.theme.scanlines = c.scanlines ? 1 : 0;
        h.frame([&] { draw_crt_background(ImVec2(5, c.y), ImVec2(800, c.h)); });
        const std::vector<Quad> bg = h.quads(ImGui::GetBackgroundDrawList());
        // Two gradients and the glow are drawn, in that order, even at height 0.
        ASSERT_EQ(bg.size(), 3u) << c.h;
        // The gradients meet at 42% of the height, at 252 for a height of 600. Corners 0 and 1 are
        // the top ones, 2 and 3 the bottom ones, so colour 0 fades to colour 1 at the split and
        // back again.
        const float split = c.y + 0.42f * c.h;
        const LauncherTheme& t = h.theme;
        EXPECT_EQ(bg[0].min.y, c.y);
        EXPECT_FLOAT_EQ(bg[0].max.y, split);
        EXPECT_EQ(bg[0].colour[0], u32(t, 0));
        EXPECT_EQ(bg[0].colour[1], u32(t, 0));
        EXPECT_EQ(bg[0].colour[2], u32(t, 1));
        EXPECT_EQ(bg[0].colour[3], u32(t, 1));
        EXPECT_FLOAT_EQ(bg[1].min.y, split);
        EXPECT_EQ(bg[1].max.y, c.y + c.h);
        EXPECT_EQ(bg[1].colour[0], u32(t, 1));
        EXPECT_EQ(bg[1].colour[2], u32(t, 0));
        EXPECT_EQ(bg[2].min.y, c.y);
        EXPECT_EQ(bg[2].max.y, c.y + 90.0f);  // whatever the height
        // The glow keeps one colour and fades from a tenth of its alpha at the top to nothing 90
        // pixels below.
        EXPECT_EQ(bg[2].colour[0], u32(t, 7, 0.1f));
        EXPECT_EQ(bg[2].colour[3], u32(t, 7, 0.0f));
        for (const Quad& q : bg) {
            EXPECT_EQ(q.min.x, 5.0f);
            EXPECT_EQ(q.max.x, 805.0f);
        }
        const std::vector<Quad> fg = h.quads(ImGui::GetForegroundDrawList());
        ASSERT_EQ(fg.size(), c.lines) << c.h;
        for (size_t i = 0; i < fg.size(); ++i) {
            // Compares the middle of each line, so its thickness does not matter: from y 10 the
            // centres are 10.5, 13.5 and 16.5.
            EXPECT_FLOAT_EQ((fg[i].min.y + fg[i].max.y) / 2.0f, c.y + 3.0f * float(i) + 0.5f);
            EXPECT_EQ(fg[i].colour[0], u32(t, 16));
        }
    }
}

}  // namespace
