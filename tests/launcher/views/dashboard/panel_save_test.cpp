// The save panel, the save row and the transfer-pak body in the view harness.
#include <gtest/gtest.h>
#include <imgui.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <optional>
#include <string>

#include "launcher/model/model_media.h"
#include "tests/launcher/views/support/dashboard_fixture.h"
#include "tests/launcher/views/support/panel_fakes.h"
#include "tests/support/fake_zenity.h"
#include "tests/support/scratch_dir.h"

namespace {

// Draws the save panel and the transfer-pak bodies headlessly and judges them by what reached the
// draw lists: child windows, text runs with their colour and alpha, and single vertices. Tests set
// fields on the fixture's model, draw a frame, then read that frame or click in it and look at the
// model again. Everything read belongs to the last frame drawn, so a changed model needs another
// draw before its effect can be checked. Child windows are found by name, with an index for the
// memory card they belong to.
class SavePanel : public DashboardTest {
protected:
    void save(float w = 1280.0f, float h = 720.0f) {
        draw([&] { panel_save_draw(model.get(), theme); }, w, h);
    }
    // Memory-card tiles drawn last frame, in index order.
    int tiles() const {
        // Probes mcc0, mcc1 and so on until a name is missing, so the first missing index is the
        // count. This holds only while tiles are numbered without gaps.
        int n = 0;
        char name[16];
        for (;; ++n) {
            std::snprintf(name, sizeof name, "mcc%d", n);
            if (!child(name)) return n;
        }
    }
};

TEST_F(SavePanel, TilesPerRowFollowTheWidth) {
    model->quick_mods_offered = true;  // three tiles: two cards and Quick Mods
    struct Case {
        float width;
        float tile_w;
        bool second_on_first_row;
    } cases[] = {{250, 250, false}, {640, 300, true}};
    for (const Case& c : cases) {
        // The window padding is added on both sides so that the width left for the tiles is
        // exactly the case's width.
        save(c.width + 2 * ImGui::GetStyle().WindowPadding.x);
        ImGuiWindow* a = child("mcc0");
        ImGuiWindow* b = child("mcc1");
        ImGuiWindow* q = child("mcc2");
        ASSERT_TRUE(a && b && q) << c.width;
        // With 250 points a single tile takes the whole width. With 640, two tiles of 300 leave 40
        // points, too few for a third, so Quick Mods wraps.
        EXPECT_EQ(a->Size.x, c.tile_w) << c.width;
        EXPECT_EQ(b->Pos.y == a->Pos.y, c.second_on_first_row) << c.width;
        EXPECT_GT(q->Pos.y, a->Pos.y) << c.width;  // the third tile starts the next row
        EXPECT_EQ(q->Size.y, 250.0f);
    }
}

TEST_F(SavePanel, CardCountsOutsideOneOrTwoShowTwo) {
    // A local copy, because the shared profile must stay as it is for other tests. The model keeps
    // a pointer to it, so the later change to the copy is seen by the next draw.
    LauncherSystemProfile five = kSystemProfilePsx;
    five.save_slots_shown = 5;
    model->profile = &five;
    save();
    EXPECT_EQ(tiles(), 2);
    five.save_slots_shown = 1;
    save();
    EXPECT_EQ(tiles(), 1);
}

TEST_F(SavePanel, UsedBlocksFillTheirSquaresAndCount) {
    model->memcard_inspected[0] = true;
    // 0x4003 is 0x4000 + 0x0003, that is bits 14, 1 and 0: one bit for each block, three of them
    // set, hence the count 3 of 15.
    model->memcard_used_blocks[0] = 0x4003;  // blocks 0, 1 and 14
    model->settings.card1_enabled = 1;
    save();
    EXPECT_TRUE(shows("3 / 15")) << harness->all_text();
    // The strip's squares (rounded, so read from the vertices): filled in the
    // strong accent colour where used.
    ImGuiWindow* tile = child("mcp0");
    ASSERT_NE(tile, nullptr);
    const ImU32 used = colour_of(TH_ACCENT_STRONG), free_ = colour_of(TH_BUTTON);
    // The strip lies 14 points under the 108-point picture; squares of side b
    // four points apart.
    const ImVec2 o = tile->ContentRegionRect.Min;
    // Fifteen squares have 14 gaps of 4 points between them, 56 in all. A strip 326 points wide
    // gives (326 - 56) / 15 = 18, the largest size; narrower strips shrink the squares. This has
    // to follow the panel's own layout or the vertices will be missed.
    const float b = std::min(18.0f, (tile->ContentRegionRect.GetWidth() - 56.0f) / 15.0f);
    std::string pattern;
    for (int j = 0; j < 15; ++j) {
        const float x = o.x + float(j) * (b + 4);
        // The strip's top is at 108 + 14 = 122 points; half a point of slack on each side admits
        // vertices lying on the edge.
        const ImRect sq(ImVec2(x - 0.5f, o.y + 121.5f), ImVec2(x + b + 0.5f, o.y + 122.5f + b));
        // A square with no vertex in either colour keeps the question mark, so a missing square
        // fails the comparison instead of passing as a free block.
        char mark = '?';
        for (const ImDrawVert& v : tile->DrawList->VtxBuffer)
            if (sq.Contains(v.pos) && (v.col == used || v.col == free_)) mark = v.col == used ? 'X' : '.';
        pattern += mark;
    }
    EXPECT_EQ(pattern, "XX............X");
}

TEST_F(SavePanel, ADisabledCardDimsItsStripAndButtonsButNotTheSwitch) {
    model->settings.card1_enabled = -1;
    model->settings.card2_enabled = 1;
    save();
    ImGuiWindow* off = child("mcp0");
    ASSERT_NE(off, nullptr);
    // Starts at an alpha no text can have, so a label that was not drawn fails the checks below.
    float browse = -1, enabled = -1;
    for (const view_test::TextRun& r : harness->texts(off->DrawList)) {
        if (r.text == "Browse") browse = r.alpha();
        if (r.text == "Enabled") enabled = r.alpha();
    }
    // The button fades to 0.4 while the switch keeps full strength, since it is the control that
    // turns the card back on.
    EXPECT_NEAR(browse, 0.4f, 0.01f) << harness->all_text();
    EXPECT_NEAR(enabled, 1.0f, 0.01f);
    // The other card is at full strength; its name in the strong accent colour.
    ImGuiWindow* on = child("mcp1");
    ASSERT_NE(on, nullptr);
    for (const view_test::TextRun& r : harness->texts(on->DrawList)) {
        if (r.text == "Browse") {
            EXPECT_NEAR(r.alpha(), 1.0f, 0.01f);
        }
        if (r.text == "Memory Card 2") {
            EXPECT_EQ(r.colour, colour_of(TH_ACCENT_STRONG));
        }
    }
}

TEST_F(SavePanel, NewOntoAnExistingFileShowsTheFailureAndLeavesTheFile) {
    const kelvane_test::ScratchDir cards("kv_newcard_");
    ASSERT_TRUE(cards.ok());
    const std::string dir = cards.path(), path = dir + "/mine.mcd";
    const std::string content(4096, '\x42');
    // The stream is a temporary, closed at the end of this statement, so the whole content is on
    // disk before the button is clicked.
    std::ofstream(path, std::ios::binary) << content;
    kelvane_test::FakeZenity zenity;
    zenity.answer(path);  // the save dialog offered "Overwrite" and the user took it
    auto body = [&] { panel_save_draw(model.get(), theme); };
    save();
    ASSERT_TRUE(click_text("New", body)) << harness->all_text();
    save();
    EXPECT_TRUE(shows("mine.mcd already exists")) << harness->all_text();
    std::ifstream f(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), content);
    // The refused file must not become the card either: the first slot's path stays empty.
    EXPECT_STREQ(lm_settings_memcard_path(&model->settings, 0), "");
}

TEST_F(SavePanel, TheQuickModsDiagnosticWinsOverTheModsMessage) {
    panel_test::FakeFeatures fake;
    VivovaLauncherCModFeature& f = fake.add("pkg", "fix", "Fix Camera", true);
    // Only this feature carries a diagnostic. The general mods message is set as well, so hovering
    // this row has two candidates and hovering the other has one.
    f.has_diagnostics = 1;
    std::snprintf(f.diagnostic, sizeof f.diagnostic, "Needs the camera file.");
    fake.add("pkg", "quiet", "Quiet Mode", true);
    fake.add("pkg", "secret", "Not Quick", false);
    model->profile = &kSystemProfilePsx;
    model->mod_provider = &fake.provider;
    model->quick_mods_offered = true;
    model->image_selected = true;
    std::snprintf(model->image_path, sizeof model->image_path, "/discs/game.cue");
    model->disc_verdict = 1;  // the Mods page may open
    std::snprintf(model->mods_message, sizeof model->mods_message, "Changes apply on PLAY.");
    auto body = [&] { panel_save_draw(model.get(), theme); };
    save();
    EXPECT_TRUE(shows("Fix Camera")) << harness->all_text();
    EXPECT_FALSE(shows("Not Quick"));
    const view_test::TextRun* name = harness->find_text("Fix Camera");
    ASSERT_NE(name, nullptr);
    // Aims just inside the left edge of the name at half its height, so the pointer is over the
    // text itself.
    hover(ImVec2(name->min.x + 2, (name->min.y + name->max.y) / 2), body);
    EXPECT_TRUE(shows("Needs the camera file.")) << harness->all_text();
    EXPECT_FALSE(shows("Changes apply on PLAY."));
    const view_test::TextRun* other = harness->find_text("Quiet Mode");
    ASSERT_NE(other, nullptr);
    hover(ImVec2(other->min.x + 2, (other->min.y + other->max.y) / 2), body);
    EXPECT_TRUE(shows("Changes apply on PLAY.")) << harness->all_text();
    // Clicking the name switches the feature.
    ASSERT_TRUE(click_text("Quiet Mode", body));
    // Exactly one call is recorded, turning the feature off; the two hovers before it must not
    // have reached the provider.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"pkg/quiet=0"}));
}

TEST_F(SavePanel, TheBatterySaveNameIsCutToItsRoom) {
    const kelvane_test::ScratchDir saves("kv_sram_");
    ASSERT_TRUE(saves.ok());
    const std::string dir = saves.path();
    const std::string path = dir + "/a-very-long-battery-save-name-for-this-game.srm";
    std::ofstream(path) << "save";
    // The old harness has to go first. Assignment alone would build the new one while the old
    // still lived and destroy the old one afterwards, and both deal with ImGui's single current
    // context.
    harness.reset();
    harness = std::make_unique<view_test::ViewHarness>(1280.0f, 720.0f, "psx", true);  // with "…"
    // The fixture's saved context belonged to the harness just destroyed, so it is fetched again.
    ctx = ImGui::GetCurrentContext();
    model->profile = &kSystemProfileSnes;  // battery saves
    model->battery_save_path = "/no/such/file.srm";
    save(900);
    EXPECT_TRUE(shows("no save yet")) << harness->all_text();
    // The model holds a bare pointer into this string, which therefore has to stay alive and
    // unchanged through the draws below.
    model->battery_save_path = path.c_str();
    save(900);
    EXPECT_TRUE(shows("a-very-long-battery-save-name-for-this-game.srm")) << harness->all_text();
    // The name's run: the text right of "Save" on its line.
    auto shown_name = [&] {
        const view_test::TextRun* label = harness->find_text("Save");
        std::string out;
        // Takes the first run to the right of the label whose top is within 2 points of the
        // label's, which keeps text on other lines out. The result is empty if there is no such
        // run.
        for (const view_test::TextRun& r : harness->texts())
            if (label && r.min.x > label->max.x && std::abs(r.min.y - label->min.y) < 2 && out.empty()) out = r.text;
        return out;
    };
    const std::string ellipsis = "\xE2\x80\xA6";
    save(560);  // room for part of it
    std::string cut = shown_name();
    EXPECT_EQ(cut.rfind("a-very", 0), 0u) << harness->all_text();
    // The ellipsis is 3 bytes in UTF-8, so more than 9 bytes means that more of the name survived
    // than the six characters matched above.
    EXPECT_GT(cut.size(), ellipsis.size() + 6);
    EXPECT_EQ(cut.substr(cut.size() - ellipsis.size()), ellipsis);
    save(300);  // a dozen points of room: the ellipsis alone
    // Looks for the ellipsis as a line of its own directly after the label, which shows that no
    // letter of the name is left before it.
    EXPECT_NE(harness->all_text().find("Save\n" + ellipsis + "\n"), std::string::npos) << harness->all_text();
}

TEST_F(SavePanel, RemovingACartridgeKeepsThePakInserted) {
    model->profile = &kSystemProfileN64;
    model->player_count = 1;
    launcher_model_set_tpak_rom(model.get(), 0, "/carts/pocket.gbc");
    // Setting a cartridge also switches the pak on. This has to hold first, or the same check
    // after the removal would prove nothing.
    ASSERT_TRUE(launcher_model_tpak_enabled(model.get(), 0));
    auto body = [&] { pak_body_transfer(model.get(), theme, 0); };
    draw(body);
    EXPECT_TRUE(shows("pocket.gbc")) << harness->all_text();
    EXPECT_TRUE(shows("Change cartridge..."));
    ASSERT_TRUE(click_text("Remove", body));
    EXPECT_STREQ(model->settings.tpak_rom_path[0], "");
    // The path is now empty and the pak still on, so the enabled state cannot rest on the path
    // alone.
    EXPECT_TRUE(launcher_model_tpak_enabled(model.get(), 0));
    draw(body);
    EXPECT_TRUE(shows("Insert cartridge...")) << harness->all_text();
    EXPECT_TRUE(shows("No cartridge"));
}

TEST_F(SavePanel, NoneOnAPakThatIsOffChangesNothing) {
    model->profile = &kSystemProfileN64;
    model->player_count = 1;
    model->settings.tpak_choice[0] = -1;
    auto body = [&] { pak_kind_picker(model.get(), 0, 200.0f); };
    draw(body);
    ASSERT_TRUE(click_text("None", body));  // opens the combo
    // Holds a copy of the run, since the click below draws new frames.
    std::optional<view_test::TextRun> item;
    // With the combo open the word appears twice, in the closed box and in its list. The list
    // opens below the box, so the lowest run is the item to click.
    for (const view_test::TextRun& r : harness->texts())
        if (r.text == "None" && (!item || r.min.y > item->min.y)) item = r;
    ASSERT_TRUE(item.has_value());
    click_at(ImVec2(item->min.x + 2, (item->min.y + item->max.y) / 2), body);
    // The off state is stored as -1, and choosing the entry that already applies must not replace
    // it with another value.
    EXPECT_EQ(model->settings.tpak_choice[0], -1);
    EXPECT_FALSE(launcher_model_tpak_enabled(model.get(), 0));
}

}  // namespace
