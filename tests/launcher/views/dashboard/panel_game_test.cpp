// The game card in the view harness: the cover's room, the gallery's arrows
// and counter, the verdict headline, the locked image, the built-in browse
// button and "Copy details".
#include <gtest/gtest.h>
#include <imgui.h>

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/launcher/views/support/dashboard_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

// These tests draw the game card and check what it shows: the cover and its size, the gallery, the
// verdict, the notices and the copied report. Its input is the model plus a few globals for the
// visible height, the textures, the gallery and a failed picker, and these must be set before
// game() draws. The tests on this fixture put made-up textures straight into the globals.
// GameGallery, further down, fills the gallery from a real folder through a fake loader.
class GamePanel : public DashboardTest {
protected:
    void game(float w = 1280.0f, float h = 720.0f) {
        draw([&] { panel_game_draw(model.get(), theme); }, w, h);
    }
    std::function<void()> body() {
        return [&] { panel_game_draw(model.get(), theme); };
    }
    static LauncherTexture fake(uint32_t id, int w, int h) { return LauncherTexture{id, w, h}; }
};

TEST_F(GamePanel, TheCoverTakesWhatTheCardLeavesUpTo368AndNothingBelow96) {
    g_view_textures.boxart = fake(901, 200, 400);  // taller than wide: the height decides
    struct Case {
        float visible;
        float want;  // 0: no cover
    } cases[] = {{2000, 368}, {700, 700 - 2 * theme.metrics[3] - 372}, {515, 0}};
    // The cover gets the visible height less two margins and the 372 points that the rest of the
    // card needs. With a margin of 24, a height of 700 leaves 280, while 515 leaves 95, one short
    // of the minimum.
    for (const Case& c : cases) {
        g_game_visible_h = c.visible;
        game();
        const auto r = image_rect(901);
        if (c.want == 0) {
            EXPECT_FALSE(r.has_value()) << c.visible;
            continue;
        }
        ASSERT_TRUE(r.has_value()) << c.visible;
        EXPECT_NEAR(r->GetHeight(), c.want, 0.5f) << c.visible;
    }
}

TEST_F(GamePanel, ThreeCoversWrapAroundWithTheCounter) {
    g_game_visible_h = 2000;
    std::snprintf(model->disc_serial, sizeof model->disc_serial, "SLUS-00001");
    // The gallery is rebuilt when its key differs from the model's serial. Without this line the
    // first draw would throw away the textures set below.
    g_artwork.key = "SLUS-00001";  // already built for this serial
    g_artwork.textures = {fake(911, 100, 140), fake(912, 100, 140), fake(913, 100, 140)};
    game();
    EXPECT_TRUE(shows("1 / 3")) << harness->all_text();
    EXPECT_TRUE(image_rect(911).has_value());
    ImGuiWindow* w = child("game");
    ASSERT_NE(w, nullptr);
    // "previous" is the arrow at the left edge of the card, level with the cover.
    const ImRect cover = *image_rect(911);
    // Half a frame height in from the content edge falls inside the arrow, and the cover's middle
    // gives the height to click at.
    const ImVec2 left(w->ContentRegionRect.Min.x + ImGui::GetFrameHeight() / 2, (cover.Min.y + cover.Max.y) / 2);
    click_at(left, body());
    game();
    // The index counts from 0 and the counter from 1. Going back from 0 wraps to 2, shown as 3.
    EXPECT_EQ(g_artwork.index, 2u);
    EXPECT_TRUE(shows("3 / 3")) << harness->all_text();
    EXPECT_TRUE(image_rect(913).has_value()) << harness->all_text() << (ImGui::GetTopMostPopupModal() ? "modal" : "");
    const ImVec2 right(w->ContentRegionRect.Max.x - ImGui::GetFrameHeight() / 2, left.y);
    click_at(right, body());
    // The counter and cover are checked on a fresh draw, after the click has changed the index.
    game();
    EXPECT_EQ(g_artwork.index, 0u);
    EXPECT_TRUE(shows("1 / 3"));

    // One cover: no arrows, no counter.
    g_artwork.textures.resize(1);
    // The index is back at 0 by now, so it still fits a gallery of one.
    game();
    EXPECT_FALSE(shows("1 / 1"));
    EXPECT_EQ(harness->find_text("/"), nullptr);
}

TEST_F(GamePanel, AnEmptyGalleryShowsTheBoxArtOrSaysNoCoverIsReadable) {
    g_game_visible_h = 2000;
    game();  // an empty serial matches the empty gallery: nothing is scanned
    EXPECT_TRUE(shows("No readable cover images in this folder.")) << harness->all_text();
    g_view_textures.boxart = fake(901, 100, 140);
    game();
    EXPECT_FALSE(shows("No readable cover images"));
    EXPECT_TRUE(image_rect(901).has_value());
}

TEST_F(GamePanel, VerdictHeadlinesByState) {
    struct Case {
        bool selected;
        int verdict;
        const char* text;
        ImU32 colour;
    } cases[] = {
        {false, 1, "No disc selected", colour_of(TH_DIM)},
        {true, 1, "Disc verified", colour_of(TH_SUCCESS)},
        {true, 2, "Disc verified (warnings)", colour_of(TH_WARNING)},
        {true, 3, "Disc verification failed", ImGui::GetColorU32(ImVec4(0.945f, 0.322f, 0.322f, 1.0f))},
        {true, 5, "Disc not recognized", colour_of(TH_WARNING)},
    };
    // The first row has the verdict of a verified disc but no image, so it passes only if the
    // selection is looked at before the verdict.
    for (const Case& c : cases) {
        model->image_selected = c.selected;
        model->disc_verdict = c.verdict;
        game();
        const view_test::TextRun* t = harness->find_text(c.text);
        ASSERT_NE(t, nullptr) << c.text << "\n" << harness->all_text();
        EXPECT_EQ(t->colour, c.colour) << c.text;
    }
    // The "none" icon goes with an unrecognised disc.
    g_view_textures.verdict_none = fake(931, 32, 32);
    // Both icons are present, so the absence of 932 shows a choice and not a missing texture.
    g_view_textures.verdict_ok = fake(932, 32, 32);
    model->disc_verdict = 5;
    game();
    EXPECT_TRUE(image_rect(931).has_value());
    EXPECT_FALSE(image_rect(932).has_value());
}

TEST_F(GamePanel, ALockedImageOffersNoBrowsing) {
    model->image_locked = true;
    game();
    EXPECT_TRUE(shows("This disc was chosen before the game started.")) << harness->all_text();
    // The text stops before the noun, so the button is caught whatever medium it names.
    EXPECT_FALSE(shows("Browse For"));
    model->image_locked = false;
    game();
    EXPECT_TRUE(shows("Browse For Disc"));
}

TEST_F(GamePanel, TheBuiltInBrowserIsOfferedOnlyAfterTheDesktopPickerFailed) {
    game();
    EXPECT_TRUE(shows("Browse For Disc")) << harness->all_text();
    EXPECT_FALSE(shows("(built-in)"));
    EXPECT_FALSE(shows("could not run"));
    // The failure is kept in a global outside the model. Once it is set, the card adds the notice
    // and the button's caption changes.
    g_native_picker_failed = true;
    game();
    EXPECT_TRUE(shows("The desktop file picker could not run.")) << harness->all_text();
    EXPECT_TRUE(shows("Browse For Disc (built-in)"));
}

TEST_F(GamePanel, CopyDetailsPutsTheReportOnTheClipboard) {
    model->profile = &kSystemProfileSnes;
    model->media_noun = "ROM";
    model->image_selected = true;
    std::snprintf(model->image_path, sizeof model->image_path, "/roms/game.sfc");
    game();
    EXPECT_FALSE(shows("details"));  // only with a detail line
    std::snprintf(model->verdict_message, sizeof model->verdict_message, "This file is not the supported ROM.");
    game();
    // The small button clips the descender of "p" in the harness font.
    ASSERT_TRUE(shows("details")) << harness->all_text();
    ASSERT_TRUE(click_text("details", body()));
    char want[2048];
    // The expected text is built from the same model, so a change of wording in the report does
    // not break the comparison. The File line is checked separately below, as a fixed point.
    launcher_model_rom_report(model.get(), want, sizeof want);
    ASSERT_NE(ImGui::GetClipboardText(), nullptr);
    EXPECT_STREQ(ImGui::GetClipboardText(), want);
    EXPECT_NE(std::string(want).find("File: /roms/game.sfc\n"), std::string::npos) << want;
}

TEST_F(GamePanel, NoticesForAMissingBiosTheErrorAndTheMsu1Offer) {
    model->bios_used = true;
    model->bios_required_name = "SCPH-1001";
    std::snprintf(model->settings.bios_path, sizeof model->settings.bios_path, "/no/such/bios.bin");
    // The BIOS status is worked out from the fields above, so the refresh has to come after them
    // and before the draw.
    launcher_model_refresh_bios_status(model.get());
    std::snprintf(model->job_message, sizeof model->job_message, "Could not read the image.");
    model->msu1_patch_pending = true;
    // All the notices are due in this one draw, which shows that none of them hides another.
    game();
    EXPECT_TRUE(shows("SCPH-1001 required")) << harness->all_text();
    EXPECT_TRUE(shows("Select it in Settings > System."));
    EXPECT_TRUE(shows("Could not read the image."));
    EXPECT_TRUE(shows("MSU-1 patch available"));
    EXPECT_TRUE(shows("Skip (Play Unpatched)")) << harness->all_text();
}

}  // namespace

namespace {

// Covers from a folder: a fake loader reads "WxH" from each file (anything
// else does not decode) and counts what it hands out and gets back.
struct FakeCovers {
    // The loader and release are plain functions without an object, so their counts have to be
    // static.
    static inline int loaded = 0, freed = 0;
    // The text "5000x5000" is read as a number, the letter x and a number. Anything else leaves
    // the texture with id 0 and does not raise the count. Successful loads get the ids 961, 962
    // and so on.
    static LauncherTexture* load(LauncherTexture* t, const char* path) {
        *t = LauncherTexture{};
        std::ifstream f(path);
        int w = 0, h = 0;
        char x = 0;
        if (f >> w >> x >> h && x == 'x') *t = LauncherTexture{uint32_t(960 + ++loaded), w, h};
        return t;
    }
    // An empty texture does not count as freed. Clearing the id keeps a second release of the same
    // texture from being counted again.
    static void release(LauncherTexture* t) {
        if (t->id) ++freed;
        t->id = 0;
    }
};

// Runs the card over a real folder with the fake loader in place. The tests write their covers
// before the first draw, because that draw scans the folder and decodes them; later files would go
// unseen until the serial changes.
class GameGallery : public GamePanel {
protected:
    void SetUp() override {
        GamePanel::SetUp();
        ASSERT_TRUE(art.ok());
        root = art.path();
        std::filesystem::create_directories(root + "/SLUS-00001");
        // Static counts outlive a test, so each one starts them again from zero.
        FakeCovers::loaded = FakeCovers::freed = 0;
        artwork_gallery_set_textures_for_test(FakeCovers::load, FakeCovers::release);
        model->artwork_dir = root.c_str();
        std::snprintf(model->disc_serial, sizeof model->disc_serial, "SLUS-00001");
    }
    void TearDown() override {
        GamePanel::TearDown();
    }
    void cover(const char* name, const char* content) {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before anything reads it.
        std::ofstream(root + "/SLUS-00001/" + name) << content;
    }
    kelvane_test::ScratchDir art{"kv_art_"};
    std::string root;
};

TEST_F(GameGallery, CoversOverTheBudgetAreFreedAndSmallerOnesStillLoad) {
    cover("front.png", "5000x5000");
    cover("back.png", "5000x5000");  // 50,000,000 would pass the budget
    cover("disc.png", "100x100");
    cover("extra.png", "not a picture");
    g_game_visible_h = 2000;
    game();
    // The paths keep every picture file found, while the textures hold only those that decoded and
    // fitted the budget.
    ASSERT_EQ(g_artwork.paths.size(), 4u);
    ASSERT_EQ(g_artwork.textures.size(), 2u);
    EXPECT_EQ(g_artwork.textures[0].width, 5000);
    EXPECT_EQ(g_artwork.textures[1].width, 100);
    // The fourth file does not decode and so is not counted as loaded.
    EXPECT_EQ(FakeCovers::loaded, 3);
    EXPECT_EQ(FakeCovers::freed, 1);  // the second, at once
    EXPECT_TRUE(shows("1 / 2")) << harness->all_text();
    // Decoded once per serial, not per frame.
    game();
    EXPECT_EQ(FakeCovers::loaded, 3);
    // A new serial releases the old covers and scans again.
    std::snprintf(model->disc_serial, sizeof model->disc_serial, "SLUS-00002");
    game();
    // The one freed for the budget and the two on show make three, so everything loaded has been
    // given back.
    EXPECT_EQ(FakeCovers::freed, 3);
    EXPECT_TRUE(g_artwork.textures.empty());
    // The key is taken over even though this serial has no folder, so the empty result stands and
    // is not looked up again on the next frame.
    EXPECT_EQ(g_artwork.key, "SLUS-00002");
}

TEST_F(GameGallery, UnreadableCoversAreLeftOut) {
    cover("front.png", "broken");
    cover("back.jpg", "");
    g_game_visible_h = 2000;
    game();
    // Both files pass the scan, which goes by name and size, and fail only when decoded.
    EXPECT_EQ(g_artwork.paths.size(), 2u);
    EXPECT_TRUE(g_artwork.textures.empty());
    EXPECT_TRUE(shows("No readable cover images in this folder.")) << harness->all_text();
}

}  // namespace
