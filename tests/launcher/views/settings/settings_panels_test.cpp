// The system, solar, identity, video and audio panels in the view harness:
// the BIOS lines and their colours, the OpenBIOS and FMV optimisation
// buttons, the solar rows and their edits, the identity field, and the
// Settings columns that end level.
#include <gtest/gtest.h>

#include <cstring>

#include "launcher/views/frame/main_frame.h"
#include "launcher/views/settings/settings_panels.h"
#include "launcher/views/widgets/widgets.h"
#include "tests/launcher/views/settings/panel_fixture.h"

namespace {

// Draws the settings panels in the view harness and checks the text, colours and opacity that
// reach the frame, along with the model fields that clicks and typing change. A test sets up the
// model, draws with panel(), then finds captions in the drawn text. Clicks are aimed at those
// captions, so a panel must be drawn before it can be pressed. The last test draws the whole
// launcher frame instead and measures child windows. The panels are reset before and after each
// test, so that an edit left open in one cannot reach the next.
class SettingsPanels : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        launcher_settings_panels_reset();
    }
    void TearDown() override {
        // Runs before the base teardown, in the reverse of SetUp's order, while the base fixture
        // still stands.
        launcher_settings_panels_reset();
        PanelTest::TearDown();
    }
};

TEST_F(SettingsPanels, TheNamedBiosStatusLineTakesItsColourFromTheCheck) {
    // The two flags are independent. The second row has both set: a usable BIOS is in effect while
    // a chosen file was refused, and the refusal replaces the OK line in the warning colour. With
    // an empty status the line is built from the required name, as in "SCPH-1001 required".
    const struct {
        bool ok, rejected;
        const char* status;
        const char* line;
        int colour;
    } cases[] = {
        {true, false, "", "SCPH-1001 OK", TH_SUCCESS},
        {true, true, "That file is not a usable BIOS.", "That file is not a usable BIOS.", TH_WARNING},
        {false, false, "", "SCPH-1001 required", TH_WARNING},
        {false, true, "BIOS verification failed.", "BIOS verification failed.", TH_WARNING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        model->bios_required_name = "SCPH-1001";
        model->bios_ok = c.ok;
        model->bios_unusable = c.rejected;
        // Written for the empty rows too, otherwise the status of the row before would still be
        // shown.
        std::snprintf(model->bios_status, sizeof model->bios_status, "%s", c.status);
        panel(panel_system_draw);
        const std::optional<DrawnText> line = find(c.line);
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->colour, colour_of(c.colour));
        // This line follows bios_ok alone, so the second row still says "Found automatically"
        // beside its warning.
        EXPECT_TRUE(shows(c.ok ? "Found automatically" : "Not selected"));
        EXPECT_TRUE(shows("Select BIO")) << harness->all_text();  // clipped in 120 points by ImGui's font
        EXPECT_FALSE(shows("Clear"));  // no file chosen
    }
    // The model still holds the last row's failed check; the path alone brings out Clear.
    std::snprintf(model->settings.bios_path, sizeof model->settings.bios_path, "%s", "/bios/scph1001.bin");
    panel(panel_system_draw);
    EXPECT_TRUE(shows("/bios/scph1001.bin"));
    EXPECT_TRUE(shows("Clear"));
}

TEST_F(SettingsPanels, UseOpenBiosIsDisabledWithoutAFileAndStillExplainsItself) {
    panel(panel_system_draw);
    EXPECT_TRUE(shows("OpenBIOS"));
    EXPECT_TRUE(shows("Browse"));
    // alpha_of gives -1 for a caption that was not drawn, which is also below 1; the hover that
    // follows asserts that the caption is there.
    EXPECT_LT(alpha_of("Use OpenBIOS"), 1.0f);
    hover(panel_system_draw, "Use OpenBIOS");
    EXPECT_TRUE(shows("OpenBIOS is already selected.")) << harness->all_text();

    std::snprintf(model->settings.bios_path, sizeof model->settings.bios_path, "%s", "/bios/scph5501.bin");
    panel(panel_system_draw);
    EXPECT_FLOAT_EQ(alpha_of("Use OpenBIOS"), 1.0f);
    hover(panel_system_draw, "Use OpenBIOS");
    EXPECT_TRUE(shows("Switch to bundled OpenBIOS (no rebuild).")) << harness->all_text();

    // Another console without a named BIOS offers only Clear once a file is chosen.
    model->profile = &kSystemProfileGba;
    // The path set above is still in place, so this profile has a file to clear. Emptying it below
    // swaps Clear for the "required" line.
    panel(panel_system_draw);
    EXPECT_FALSE(shows("Use OpenBIOS"));
    EXPECT_TRUE(shows("Clear"));
    model->settings.bios_path[0] = '\0';
    panel(panel_system_draw);
    EXPECT_TRUE(shows("Retail GBA BIOS required"));
    EXPECT_FALSE(shows("Clear"));
}

// Stands in for the host's callback. The button is drawn only while pgo_optimize is set, and the
// test hovers it without pressing, so the body and its result play no part.
int fake_job(const char*, char*, size_t, char*, size_t, VivovaLauncherProgressFn, void*) { return 1; }

TEST_F(SettingsPanels, OptimizeFmvPlaybackNeedsAnIdentifiedImageAndNoRunningJob) {
    model->pgo_optimize = fake_job;
    // Each of the first three rows breaks one condition: no identified code, no selection, no
    // path. The fourth meets all three and is held back by the running job alone; the last is the
    // only one enabled.
    const struct {
        bool selected;
        const char* path;
        const char* code;
        bool job;
        bool enabled;
        const char* tip;
    } cases[] = {
        {true, "/games/disc.cue", "--", false, false, "Select a disc image first."},
        {false, "/games/disc.cue", "SLUS-00001", false, false, "Select a disc image first."},
        {true, "", "SLUS-00001", false, false, "Select a disc image first."},
        {true, "/games/disc.cue", "SLUS-00001", true, false, "A build job is already running."},
        {true, "/games/disc.cue", "SLUS-00001", false, true, "Instrument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tip);
        model->image_selected = c.selected;
        std::snprintf(model->image_path, sizeof model->image_path, "%s", c.path);
        // The disc's code is read from image_size_text, whatever the field's name suggests, and
        // "--" there counts as not identified.
        std::snprintf(model->image_size_text, sizeof model->image_size_text, "%s", c.code);
        model->job_running = c.job;
        panel(panel_system_draw);
        EXPECT_TRUE(shows("Train this PC on the intro FMV"));
        // The exact comparison works because an opaque caption has alpha byte 255, and 255 / 255
        // is exactly 1.
        EXPECT_EQ(alpha_of("Optimize FMV Playback") == 1.0f, c.enabled);
        hover(panel_system_draw, "Optimize FMV Playback");
        EXPECT_TRUE(shows(c.tip)) << harness->all_text();
    }
    // Without a callback the button is gone altogether, not dimmed as in the rows above.
    model->pgo_optimize = nullptr;
    panel(panel_system_draw);
    EXPECT_FALSE(shows("Optimize FMV Playback"));
}

TEST_F(SettingsPanels, AnUnsetFullSunShowsNineHundredAndTheSliderStoresItsValue) {
    model->solar_offered = true;
    panel(panel_solar_draw);
    EXPECT_TRUE(shows("SOLAR SENSOR") || shows("S O L A R"));
    EXPECT_TRUE(shows("Live"));
    EXPECT_TRUE(shows("(not set")) << harness->all_text();
    EXPECT_TRUE(shows("us"));
    const std::optional<DrawnText> sun = find("900 W/m\u00b2");
    ASSERT_TRUE(sun.has_value()) << harness->all_text();
    // Zero means unset: 900 is only what the panel displays, and drawing it must not write it to
    // the settings.
    EXPECT_EQ(model->settings.solar_full_sun, 0);
    // The value is drawn on the slider itself, so a point 60 to the right of the text is still on
    // the slider and beyond the 900 mark.
    const ImVec2 right(sun->max.x + 60.0f, (sun->min.y + sun->max.y) / 2);
    panel(panel_solar_draw, right, false);
    // The slider follows the mouse while the button is held, so this call is the one that changes
    // the value.
    panel(panel_solar_draw, right, true);
    panel(panel_solar_draw, right, false);
    EXPECT_GT(model->settings.solar_full_sun, 900);
    EXPECT_LE(model->settings.solar_full_sun, 1200);

    ASSERT_TRUE(press(panel_solar_draw, "Fixed"));
    // Source 1 is the fixed level. It brings its own "0 / 8" row and drops the postal code, which
    // belongs to the live source.
    EXPECT_EQ(model->settings.solar_source, 1);
    panel(panel_solar_draw);
    EXPECT_TRUE(shows("0 / 8"));
    EXPECT_FALSE(shows("Postal code"));
}

TEST_F(SettingsPanels, EnterCommitsThePostalCodeAndCancelLeavesTheCountry) {
    model->solar_offered = true;
    panel(panel_solar_draw);
    ASSERT_TRUE(press(panel_solar_draw, "Edit"));
    EXPECT_TRUE(shows("Save")) << harness->all_text();
    const std::optional<DrawnText> label = find("Postal code");
    ASSERT_TRUE(label.has_value());
    // Forty points past the label lies inside the input box; the click there gives it the keyboard
    // before the text is typed.
    const ImVec2 field(label->max.x + 40.0f, (label->min.y + label->max.y) / 2);
    panel(panel_solar_draw, field, true);
    panel(panel_solar_draw, field, false);
    // The spaces at both ends must not be stored: " 94107 " becomes "94107".
    harness->type(" 94107 ");
    panel(panel_solar_draw, field);
    // Enter goes down only after a draw has taken in the typed characters, and comes up in a later
    // one.
    harness->key(ImGuiKey_Enter, true);
    panel(panel_solar_draw, field);
    harness->key(ImGuiKey_Enter, false);
    panel(panel_solar_draw, field);
    EXPECT_STREQ(model->settings.solar_zip, "94107");
    EXPECT_TRUE(shows("94107"));
    EXPECT_FALSE(shows("Save"));

    std::snprintf(model->settings.solar_country, sizeof model->settings.solar_country, "%s", "de");
    panel(panel_solar_draw);
    const std::optional<DrawnText> edits = find("Edit");
    ASSERT_TRUE(press(panel_solar_draw, "de"));  // the value is not a button
    EXPECT_TRUE(edits.has_value());
    // The second Edit belongs to the country row.
    std::vector<DrawnText> buttons;
    for (const DrawnText& t : texts())
        if (t.text == "Edit") buttons.push_back(t);
    // Checked before buttons[1] is read: one Edit for the postal code, one for the country.
    ASSERT_EQ(buttons.size(), 2u);
    // press() knows a caption only by its text and cannot choose between two equal ones, so the
    // second Edit is clicked by position.
    const ImVec2 at((buttons[1].min.x + buttons[1].max.x) / 2, (buttons[1].min.y + buttons[1].max.y) / 2);
    panel(panel_solar_draw, at, false);
    panel(panel_solar_draw, at, true);
    panel(panel_solar_draw, at, false);
    EXPECT_TRUE(shows("Cancel"));
    ASSERT_TRUE(press(panel_solar_draw, "Cancel"));
    EXPECT_STREQ(model->settings.solar_country, "de");
    EXPECT_FALSE(shows("Cancel"));
}

TEST_F(SettingsPanels, TheIdentityPanelEditsThePlayerNameInPlace) {
    model->identity_note = "Shown in lobbies.";
    panel(panel_identity_draw);
    EXPECT_TRUE(shows("Player name"));
    EXPECT_TRUE(shows("console default"));
    EXPECT_TRUE(shows("Shown in lobbies."));
    // An empty name shows this hint inside the field, so the hint's place is where to click.
    const std::optional<DrawnText> hint = find("console default");
    ASSERT_TRUE(hint.has_value());
    const ImVec2 at(hint->min.x + 4, (hint->min.y + hint->max.y) / 2);
    panel(panel_identity_draw, at, true);
    panel(panel_identity_draw, at, false);
    harness->type("Rin");
    panel(panel_identity_draw, at);
    // No Enter is sent: unlike the postal code, the name is stored as it is typed.
    EXPECT_STREQ(model->settings.player_name, "Rin");
}

TEST_F(SettingsPanels, BasicPanelsFillTheirColumnWhileTheSettingsViewHasTwo) {
    for (bool basic : {true, false}) {
        SCOPED_TRACE(basic);
        model->view = 1;
        // With neither rewind nor the SPU option offered, the video panel counts as basic.
        model->rewind_offered = !basic;
        model->spu_hq_offered = !basic;
        launcher_frame_reset_for_test();
        // Sizes are read after three frames, because a content-sized panel takes its new height a
        // frame late.
        frame();
        frame();
        frame();
        ASSERT_TRUE(g_settings_two_col);
        ImGuiWindow* disp = child("disp");
        ImGuiWindow* audio = child("audio");
        ASSERT_NE(disp, nullptr);
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(launcher_video_panel_basic(model.get()), basic);
        if (basic) {
            // Both panels at 240 points is what makes the columns end level.
            EXPECT_NEAR(disp->Size.y, 240.0f, 1.0f);
            EXPECT_NEAR(audio->Size.y, 240.0f, 1.0f);
        } else {
            EXPECT_GT(disp->Size.y, 240.0f);  // follows its rows
        }
        EXPECT_TRUE(shows("DISPLAY") || shows("D I S P L A Y"));
    }
}

}  // namespace
