// The controller card, the input options and the hotkey grid in the view
// harness.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <set>
#include <string>

#include "launcher/model/model_media.h"
#include "tests/launcher/views/support/dashboard_fixture.h"
#include "tests/support/fake_netplay.h"

namespace {

// The fixture draws the controller, input and hotkey panels from a model and reads back the text
// runs, image rectangles and model fields that result. A test sets the model first, then draws,
// then asks. The queries see what was drawn last, so a change of state shows only after another
// draw. The click helpers take the drawing itself as an argument, because a click has to be played
// to a panel while it is being drawn.
class ControllerPanel : public DashboardTest {
protected:
    void card(float w = 1280.0f) {
        draw([&] { panel_controller_draw(model.get(), theme); }, w);
    }
    std::function<void()> body() {
        return [&] { panel_controller_draw(model.get(), theme); };
    }
    void hotkeys(float inner_width) {
        // The grid's width is the bordered region's content width.
        const float pad = 2.0f * ImGui::GetStyle().WindowPadding.x;
        // pad already holds both sides of one region, so this adds two regions' worth of padding.
        // With a style padding of 8, pad is 16 and an inner width of 1000 is drawn at 1032.
        draw([&] { panel_hotkeys_draw(model.get(), theme); }, inner_width + 2.0f * pad);
    }
    // Distinct left edges of the hotkey buttons drawn last frame.
    int hotkey_columns_drawn() const {
        // Buttons of one column share a left edge, so the set ends up with one entry per column
        // however many rows there are.
        std::set<int> xs;
        // Only unbound buttons are counted, so a column in which every hotkey has a binding would
        // be missed.
        for (const view_test::TextRun& r : harness->texts())
            if (r.text.rfind("(unbound", 0) == 0) xs.insert(int(r.min.x));  // a narrow cell clips the ")"
        return int(xs.size());
    }
};

TEST_F(ControllerPanel, OnePlayerShowsNoTabs) {
    model->profile = &kSystemProfileSnes;
    model->player_count = 1;
    card();
    EXPECT_FALSE(shows("PLAYER 1")) << harness->all_text();  // the tab caption; the eyebrow is the widget's
    EXPECT_EQ(controller_player_tab(), 0);
    model->player_count = 2;
    // The seat count is read again on each draw, so the second player brings the tabs without any
    // reset.
    card();
    EXPECT_TRUE(shows("PLAYER 1")) << harness->all_text();
    EXPECT_TRUE(shows("PLAYER 2"));
}

TEST_F(ControllerPanel, DroppingBelowTheSelectedTabGoesBackToTheFirstPlayer) {
    model->player_count = 3;
    model->settings.multitap = 1;  // three seats on the PlayStation
    card();
    ASSERT_TRUE(shows("PLAYER 3")) << harness->all_text();
    // The tabs' captions read as one run; the third ends it.
    const view_test::TextRun* tabs = harness->find_text("PLAYER 3");
    // Four points in from the right end of the run falls on the last caption. Tabs count from 0,
    // so player 3 is tab 2.
    click_at(ImVec2(tabs->max.x - 4, (tabs->min.y + tabs->max.y) / 2), body());
    EXPECT_EQ(controller_player_tab(), 2);
    model->settings.multitap = 0;  // back to two
    card();
    // The draw corrects the selection. Tab 2 with two seats left goes to 0, not to the nearest
    // remaining tab, 1.
    EXPECT_EQ(controller_player_tab(), 0);
    EXPECT_FALSE(shows("PLAYER 3"));
}

TEST_F(ControllerPanel, AKeyboardPlayerSeesTheDigitalPadAndADisabledAnalog) {
    // The three ids are made up but distinct, so image_rect can tell which picture the card chose.
    g_view_textures.pad = LauncherTexture{951, 240, 156};
    g_view_textures.pad_analog = LauncherTexture{952, 240, 156};
    g_view_textures.pad_digital = LauncherTexture{953, 240, 156};
    model->pad_modes_offered = true;
    model->pad_mode_per_player = true;
    model->settings.SourceP1 = 1;  // keyboard
    card();
    EXPECT_TRUE(image_rect(953).has_value());
    EXPECT_FALSE(image_rect(952).has_value());
    const auto r = image_rect(953);
    ASSERT_TRUE(r.has_value());
    // The 240 x 156 picture is drawn at half size, which keeps its shape.
    EXPECT_EQ(r->GetWidth(), 120.0f);
    EXPECT_EQ(r->GetHeight(), 78.0f);
    const view_test::TextRun* analog = harness->find_text("Analog");
    ASSERT_NE(analog, nullptr) << harness->all_text();
    EXPECT_LT(analog->alpha(), 1.0f);
    // The mask drops the alpha byte, which differs for a disabled choice, and compares the three
    // colour channels alone.
    EXPECT_EQ(analog->colour & 0x00FFFFFFu, colour_of(TH_DIM) & 0x00FFFFFFu);

    model->settings.SourceP1 = 2;  // a gamepad: the mode decides
    *lm_settings_pad_mode(&model->settings, 0) = 2;
    // Mode 2 gives the digital pad, the same picture as for the keyboard. Only the change to mode
    // 1 below proves that the stored mode now counts.
    card();
    EXPECT_TRUE(image_rect(953).has_value());
    *lm_settings_pad_mode(&model->settings, 0) = 1;
    card();
    EXPECT_TRUE(image_rect(952).has_value());
    EXPECT_FALSE(image_rect(953).has_value());
    EXPECT_NEAR(harness->find_text("Analog")->alpha(), 1.0f, 0.01f);
}

TEST_F(ControllerPanel, ATransferPakFrontEndGetsAnEmptyCard) {
    model->profile = &kSystemProfileN64;
    model->pak_offered = true;
    card();
    // Not even a heading may remain. The test sets both the profile and the offer and tries
    // neither alone.
    EXPECT_EQ(harness->all_text(), "");
}

TEST_F(ControllerPanel, StatusAndConfigure) {
    card();
    EXPECT_TRUE(shows("not assigned")) << harness->all_text();
    model->settings.SourceP1 = 2;
    card();
    EXPECT_TRUE(shows("connected"));
    ASSERT_TRUE(click_text("Configure", body()));
    // The button acts through the model: it changes the view and stores the player counted from 0,
    // so player 1 is 0.
    EXPECT_EQ(model->view, 2);
    EXPECT_EQ(model->config_player, 0);
}

TEST_F(ControllerPanel, HotkeyColumnsByWidth) {
    // A column needs 280 points: 600 / 280 is 2.14 and gives two, 500 / 280 is 1.79 and gives one.
    const std::pair<float, int> cases[] = {{1000, 3}, {600, 2}, {500, 1}};
    for (auto [w, cols] : cases) {
        hotkeys(w);
        EXPECT_EQ(hotkey_columns_drawn(), cols) << w << "\n" << harness->all_text();
    }
}

TEST_F(ControllerPanel, MaskZeroWithSolarShowsTheThreeSolarHotkeys) {
    LauncherSystemProfile none = kSystemProfileN64;  // mask 0
    model->profile = &none;
    model->solar_offered = true;
    // The three solar hotkeys are 11, 12 and 13, and each gets a different state: 11 stays
    // unbound, 12 shows its label and 13 waits for a key.
    std::snprintf(model->hotkey_labels[12], sizeof model->hotkey_labels[12], "F7");
    model->hotkey_capture_active = true;
    model->hotkey_capture_index = 13;
    hotkeys(1000);
    EXPECT_TRUE(shows("Solar level up")) << harness->all_text();
    EXPECT_TRUE(shows("Solar level down"));
    EXPECT_TRUE(shows("Resume live solar"));
    EXPECT_FALSE(shows("Fullscreen"));
    EXPECT_TRUE(shows("(unbound)"));  // 11 has no binding
    EXPECT_TRUE(shows("F7"));
    EXPECT_TRUE(shows("[ press... ]"));
    ASSERT_TRUE(click_text("(unbound)", [&] { panel_hotkeys_draw(model.get(), theme); }));
    // There is one capture index for all hotkeys, so clicking another button moves the wait from
    // 13 to 11.
    EXPECT_EQ(model->hotkey_capture_index, 11);
}

TEST_F(ControllerPanel, InputOptionsShowOnlyWhatIsAvailable) {
    auto input = [&] { panel_input_draw(model.get(), theme); };
    model->player_count = 2;
    draw(input);
    EXPECT_FALSE(shows("Multitap"));
    model->player_count = 4;
    draw(input);
    EXPECT_TRUE(shows("Multitap")) << harness->all_text();
    ASSERT_TRUE(click_text("Multitap", input));
    EXPECT_TRUE(launcher_model_multitap_enabled(model.get()));
}

TEST_F(ControllerPanel, TheNetplaySeatComesFromTheLaunchOrTheMemberList) {
    FakeNetplay np;
    model->netplay = np.get();
    model->netplay_offered = true;
    EXPECT_EQ(controller_netplay_seat(model.get()), 1);  // nothing known
    // Slots count from 0 and seats from 1, so Bo in slot 3 sits in seat 4.
    np.members = {fake_member(0, "Ana"), fake_member(3, "Bo"), fake_member(-1, "Cy")};
    std::snprintf(model->settings.player_name, sizeof model->settings.player_name, "Bo");
    EXPECT_EQ(controller_netplay_seat(model.get()), 4);
    std::snprintf(model->settings.player_name, sizeof model->settings.player_name, "Cy");
    EXPECT_EQ(controller_netplay_seat(model.get()), 3);  // a negative slot: its place in the list
    model->settings.player_name[0] = '\0';
    // With no player name in the settings, the display name that netplay reports is matched
    // against the members instead.
    np.texts["get_display_name"] = "Ana";
    EXPECT_EQ(controller_netplay_seat(model.get()), 1);
    np.texts["get_display_name"] = "Nobody";
    // A name that matches no member gives the same seat as knowing nothing.
    EXPECT_EQ(controller_netplay_seat(model.get()), 1);
    VivovaLauncherCNetplayLaunch launch{};
    launch.active = 1;
    launch.slot = 1;
    np.launch = launch;
    np.ints["take_launch"] = 1;
    // The name still matches nobody, so seat 2 can only come from slot 1 of the launch.
    EXPECT_EQ(controller_netplay_seat(model.get()), 2);
    card();
    EXPECT_TRUE(shows("PLAYER 1")) << harness->all_text();  // the first tab; the eyebrow reads the seat
    // This also keeps the model from pointing at np after np goes out of scope.
    model->netplay = nullptr;
    EXPECT_EQ(controller_netplay_seat(model.get()), 1);
}

}  // namespace
