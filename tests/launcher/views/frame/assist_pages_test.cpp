// The Assist Tools and Credits pages and the ROM patch block in the view
// harness: what shows with and without host tables, the PSX controller
// column, the speed slider's range, "Clear" and the Browse request.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "launcher/model/model_options.h"
#include "launcher/views/controller/controller_view.h"
#include "launcher/views/dashboard/panel_common.h"
#include "tests/launcher/views/support/view_fixture.h"

namespace {

// The model is handed this pointer and a separate count, so assist_count must match the number of
// entries.
const char* const kActions[] = {"Rewind", "Turbo"};

// Draws one page at a time in a bare host window. SetUp offers two actions and a speed from 2 to 8
// in steps of 1, set to 4, and the tests change these as needed. The controller view and the
// fitted panels keep state outside the model, so they are reset separately.
class AssistPages : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        controller_view_reset();
        panel::reset_fit_children();
        model->assist_actions = kActions;
        model->assist_count = 2;
        model->fast_forward_min = 2;
        model->fast_forward_max = 8;
        model->fast_forward_unit = 1;
        model->settings.fast_forward_speed = 4;
    }
    void TearDown() override {
        // The override can hold references to a test's local variables, so it must not outlive
        // that test.
        rom_patch_picker_override_for_test(nullptr);
        controller_view_reset();
        ViewTest::TearDown();
    }
    template <class F>
    void host(F&& page) {
        // ImGui applies position and size to the next window begun, so both calls come before
        // Begin. Filling the whole view leaves the page as much room as there is.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1280, 720));
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
        page(model.get(), theme);
        ImGui::End();
    }
    void draw(void (*page)(LauncherModel*, const LauncherTheme&)) {
        // ImGui lays out some content from sizes measured in the frame before, so the first frame
        // measures and the second shows the settled page.
        frame_of([&] { host(page); });
        frame_of([&] { host(page); });
    }
    void click_on(void (*page)(LauncherModel*, const LauncherTheme&), ImVec2 p) {
        // A click takes three frames: the pointer arrives with the button up so that the item
        // becomes hovered, then it is pressed, then released. ImGui buttons act on the release by
        // default.
        for (bool down : {false, true, false}) {
            input(1280, 720, p, down);
            harness->frame([&] { host(page); });
        }
    }
    // A column heading: drawn as a run of its own.
    bool heading(const char* text) const {
        // Needs the whole text to match, since "Controller" also begins the note about hidden
        // controller shortcuts.
        for (const DrawnText& t : texts())
            if (t.text == text) return true;
        return false;
    }
    static ImVec2 centre(const DrawnText& t) { return ImVec2((t.min.x + t.max.x) / 2, (t.min.y + t.max.y) / 2); }
};

TEST_F(AssistPages, WithoutHostTablesOnlyTheSwitchDescriptionAndSliderShow) {
    model->bindings_in_settings = false;
    draw(draw_assist_page);
    EXPECT_TRUE(shows("EnableAssistTools/Cheats"));
    EXPECT_TRUE(shows("Thisoptionalhostmodeenables"));
    EXPECT_TRUE(shows("FAST-FORWARDSPEED"));
    EXPECT_TRUE(shows("4x"));
    // SetUp does supply the actions, but their rows belong to the shortcuts block, which is
    // switched off here.
    EXPECT_FALSE(shows("Rewind"));
    EXPECT_FALSE(shows("HOSTSHORTCUTS"));
    EXPECT_FALSE(shows("ResetHostShortcuts"));

    // The switch writes 0 or 1.
    const std::optional<DrawnText> sw = find("Enable Assist Tools / Cheats");
    ASSERT_TRUE(sw);
    // The click lands on the words, so the label has to be part of the switch.
    click_on(draw_assist_page, centre(*sw));
    EXPECT_EQ(model->settings.assist_mode, 1);
    model->assist_mode_label = "Host words.";
    draw(draw_assist_page);
    EXPECT_TRUE(shows("Hostwords."));
}

struct RangeCase {
    int32_t min, max, unit;
    bool slider;
};

TEST_F(AssistPages, TheSpeedSliderNeedsARangeAndWholeUnits) {
    // The range 2..2 leaves nothing to slide over, and 2..8 contains no whole unit of 10. A unit
    // of 0 still gives a slider, so it must not be used as a divisor as it stands.
    const RangeCase cases[] = {{2, 8, 1, true}, {2, 2, 1, false}, {2, 8, 10, false}, {3, 4, 0, true}};
    for (const RangeCase& c : cases) {
        model->fast_forward_min = c.min;
        model->fast_forward_max = c.max;
        model->fast_forward_unit = c.unit;
        model->settings.fast_forward_speed = c.min;
        draw(draw_assist_page);
        EXPECT_EQ(shows("FAST-FORWARDSPEED"), c.slider) << c.min << ".." << c.max << " / " << c.unit;
    }
    // The slider's far right is the host's maximum.
    model->fast_forward_min = 2;
    model->fast_forward_max = 8;
    model->fast_forward_unit = 1;
    model->settings.fast_forward_speed = 4;
    draw(draw_assist_page);
    const std::optional<DrawnText> value = find("4x");
    ASSERT_TRUE(value);
    // The offset is counted from the middle of the value text and reaches the slider's right end.
    // If the slider's width or the place of its text changes, 176 has to change too.
    click_on(draw_assist_page, ImVec2(centre(*value).x + 176, centre(*value).y));
    EXPECT_EQ(model->settings.fast_forward_speed, 8);
}

TEST_F(AssistPages, APsxKeyboardPlayerGetsTwoColumnsAndTheNote) {
    model->bindings_in_settings = true;
    *lm_settings_source(&model->settings, 0) = 1;
    // The shortcut is stored as an SDL scancode and has to appear as the key's name, F5.
    model->settings.assist_key[0] = SDL_SCANCODE_F5;
    draw(draw_assist_page);
    EXPECT_TRUE(shows("HOSTSHORTCUTS"));
    EXPECT_TRUE(shows("Pressacontrollerbuttonorchord."));
    EXPECT_TRUE(heading("Keyboard"));
    EXPECT_FALSE(heading("Controller"));
    EXPECT_TRUE(shows("F5"));
    EXPECT_TRUE(shows("Controllershortcutshidden:setPlayer1'sinputsourcetoagamepad."));
    EXPECT_TRUE(shows("ResetHostShortcuts"));

    // On a gamepad that is not listed the note says so.
    *lm_settings_source(&model->settings, 0) = 2;
    // The column stays hidden as it does for a keyboard player, but the reason given is a
    // different one.
    draw(draw_assist_page);
    EXPECT_TRUE(shows("Controllershortcutshidden:Player1'sgamepadisnotconnected."));

    // Listed: the third column, "select + " only for single buttons.
    g_pad_count = 1;
    g_pads[0] = LauncherPadInfo{};
    // The player's pad counts as connected when its stored instance id is among the listed pads,
    // so both ids are 5.
    g_pads[0].instance_id = 5;
    model->pad_instance_ids[0] = 5;
    *lm_settings_assist_pad(&model->settings, 0) = 1;
    *lm_settings_assist_pad(&model->settings, 1) = 1000 + 1 + 16;
    model->assist_mode_offered = true;
    draw(draw_assist_page);
    EXPECT_TRUE(shows("ASSISTCONTROLS"));
    EXPECT_TRUE(heading("Controller"));
    const std::string a = settings_pad_button_label(0);
    // A single button is shown with "select + " in front because it fires only while Select is
    // held. The second action's chord already contains select, so the prefix must not be added
    // again.
    EXPECT_TRUE(shows("select+" + a));
    EXPECT_TRUE(shows(a + "+select"));
    EXPECT_FALSE(shows("select+" + a + "+select"));
    EXPECT_TRUE(shows("Single-buttonshortcutsfirewithSelectheld"));
    EXPECT_TRUE(shows("ResetAssistControls"));

    // Other consoles always have the column and no Select rule.
    model->profile = &kSystemProfileSnes;
    *lm_settings_source(&model->settings, 0) = 1;
    // The source is back to 1, which hid the column on the PSX, so it is the profile that brings
    // the column back.
    draw(draw_assist_page);
    EXPECT_TRUE(heading("Controller"));
    EXPECT_FALSE(shows("select+"));
    EXPECT_FALSE(shows("Controllershortcutshidden"));
}

TEST_F(AssistPages, CreditsShowTheTextOrTheFallback) {
    draw(draw_credits_page);
    EXPECT_TRUE(shows("CREDITS"));
    EXPECT_TRUE(shows("Creditshavenotbeensuppliedforthistitle."));
    // The %s must come out as written. Used as a format string, the text would make ImGui read an
    // argument that was not passed.
    model->credits = "Made by %s people";
    draw(draw_credits_page);
    EXPECT_TRUE(shows("Madeby%speople"));
}

TEST_F(AssistPages, ClearWaitsForAPatchAndBrowseAsksForThreePatterns) {
    draw(draw_rom_patch);
    EXPECT_FALSE(shows("ROMPATCH")) << "not offered";

    model->rom_patch_offered = true;
    std::vector<std::string> asked;
    std::string title, label;
    // Stands in for the file dialog and answers inside the click itself, first with null and then
    // with a path. It captures the locals above by reference, so they are declared first.
    rom_patch_picker_override_for_test([&](LauncherModel*, const char* t, std::vector<std::string> patterns,
                                           const char* filter, std::function<void(const char*)> on_pick) {
        title = t;
        label = filter;
        asked = patterns;
        on_pick(nullptr);  // cancelled: nothing changes
        on_pick("/tmp/fix.ips");
    });
    draw(draw_rom_patch);
    EXPECT_TRUE(shows("ROMPATCH"));
    EXPECT_TRUE(shows("Nopatchselected"));
    const view_test::TextRun* clear = harness->find_text("Clear");
    ASSERT_NE(clear, nullptr);
    // Whether the button is disabled is judged by its text: ImGui draws disabled items with
    // reduced alpha.
    EXPECT_LT(clear->alpha(), 0.9f);

    const std::optional<DrawnText> browse = find("Browse");
    ASSERT_TRUE(browse);
    click_on(draw_rom_patch, centre(*browse));
    EXPECT_EQ(title, "Select ROM patch");
    EXPECT_EQ(label, "ROM patches");
    EXPECT_EQ(asked, (std::vector<std::string>{"*.ips", "*.ips32", "*.bps"}));
    EXPECT_STREQ(model->settings.rom_patch_path, "/tmp/fix.ips");
    // Picking a patch also switches it on, and Clear below undoes both.
    EXPECT_EQ(model->settings.rom_patch_enabled, 1);

    draw(draw_rom_patch);
    EXPECT_TRUE(shows("/tmp/fix.ips"));
    // Looked up again after the redraw, as the earlier pointer belongs to the text of a past
    // frame.
    clear = harness->find_text("Clear");
    ASSERT_NE(clear, nullptr);
    EXPECT_GT(clear->alpha(), 0.9f);
    const std::optional<DrawnText> clear_at = find("Clear");
    click_on(draw_rom_patch, centre(*clear_at));
    EXPECT_STREQ(model->settings.rom_patch_path, "");
    EXPECT_EQ(model->settings.rom_patch_enabled, 0);
}

}  // namespace
