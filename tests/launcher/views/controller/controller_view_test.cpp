// The Controller view in the view harness: pad code labels, the deadzone
// range, profile buttons, duplicate keys, the binding grid's layout, fast
// forward presets, Map All waiting for a held pad (virtual SDL pad, events
// through the loop's routing) and the motion meter.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/input/psx_kb_binds.h"
#include "launcher/model/model_binds.h"
#include "launcher/model/model_options.h"
#include "launcher/views/controller/controller_view.h"
#include "launcher/views/dashboard/panel_common.h"
#include "tests/launcher/platform/virtual_pad.h"
#include "tests/launcher/views/support/panel_fakes.h"
#include "tests/launcher/views/support/view_fixture.h"

namespace {

// The buffer holds 96 bytes, so a label longer than 95 characters comes back cut; the chord check
// below relies on that size.
std::string pad_label(int32_t code) {
    char out[96];
    settings_pad_label(code, out, sizeof out);
    return out;
}

struct LabelCase {
    int32_t code;
    const char* want;
};

// The table shows how a code is put together. 0 is unbound, and small codes are the SDL button
// plus one: 5 is button 4, shown as select. 100 and 101 are the two directions of the first axis.
// From 1000 on, the rest is a set of button bits: 1000 + 1 + 16 has bits 0 and 4, so it reads as
// the first button plus select. 1000 itself has no bits and counts as unbound.
TEST(PadLabels, CodesReadAsButtonsAxesAndChords) {
    // Names that depend on the label function or on SDL are fetched, not spelled out, so the
    // expected chord is built from the same pieces as the real one.
    const std::string a = settings_pad_button_label(0);
    const std::string leftx = SDL_GameControllerGetStringForAxis(SDL_CONTROLLER_AXIS_LEFTX);
    const std::string chord = a + " + select", plus = leftx + "+", minus = leftx + "-";
    const LabelCase cases[] = {
        {0, "(unbound)"},     {1000, "(unbound)"},   {-5, "(unbound)"},  {1, a.c_str()},
        {5, "select"},        {8, "l3"},             {9, "r3"},          {10, "l1"},
        {11, "r1"},           {30, "button"},        {99, "button"},     {101, plus.c_str()},
        {100, minus.c_str()}, {999, "axis+"}, {1000 + 1 + 16, chord.c_str()},
    };
    for (const LabelCase& c : cases) EXPECT_EQ(pad_label(c.code), c.want) << c.code;
    // Every bit of a chord: cut at 95 characters, the snprintf result kept.
    EXPECT_EQ(pad_label(1000 + 0x7FFFFFF).size(), 95u);
    char tiny[4];
    // As with snprintf, the result is the length the whole label needs, 9 for `(unbound)`,
    // although only three characters and the terminator fit in four bytes.
    EXPECT_EQ(settings_pad_label(0, tiny, sizeof tiny), 9);
    EXPECT_STREQ(tiny, "(un");

    EXPECT_STREQ(settings_pad_button_label(SDL_CONTROLLER_BUTTON_BACK), "select");
    EXPECT_STREQ(settings_pad_button_label(SDL_CONTROLLER_BUTTON_LEFTSTICK), "l3");
    // An index at or beyond the last SDL button, or below zero, gets the generic word.
    EXPECT_STREQ(settings_pad_button_label(SDL_CONTROLLER_BUTTON_MAX), "button");
    EXPECT_STREQ(settings_pad_button_label(-1), "button");
}

// Draws the Controller view in a host window at the origin, large enough that nothing has to be
// scrolled. The view and the key store keep state outside the model, so both are reset before and
// after each test.
class ControllerView : public ViewTest {
protected:
    void SetUp() override {
        // The base set-up has to run first; the lines below already use the model.
        ViewTest::SetUp();
        vez_psx_binds_reset_for_test();
        controller_view_reset();
        model->settings.gyro_sensitivity = 1.0f;
        model->settings.mouse_sensitivity = 0.1f;
    }
    void TearDown() override {
        controller_view_reset();
        vez_psx_binds_reset_for_test();
        ViewTest::TearDown();
    }
    // Submits the view once inside a window without decoration. It must run within a harness
    // frame, which is why callers pass it as a lambda.
    void body() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kW, kH));
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
        draw_controller_config_view(model.get(), theme);
        ImGui::End();
    }
    // Tall enough for every card at once.
    static constexpr float kW = 1280, kH = 2400;
    // Two frames: the cards take their content's height on the second.
    void draw() {
        frame_of([&] { body(); }, kW, kH);
        frame_of([&] { body(); }, kW, kH);
    }
    // The text drawn as one run equal to `label` (blanks ignored).
    std::optional<DrawnText> exact(const std::string& label) const {
        // The label loses its blanks because the drawn text is collected without them. Unlike a
        // search for a part, the whole run must match, so `Q` does not hit a longer caption; the
        // first match wins.
        std::string want;
        for (char c : label)
            if (c != ' ') want += c;
        for (const DrawnText& t : texts())
            if (t.text == want) return t;
        return std::nullopt;
    }
    // One frame with the mouse at a point and the button up or down. A click or a hover is built
    // from several of these.
    void at(ImVec2 mouse, bool down) {
        input(kW, kH, mouse, down);
        harness->frame([&] { body(); });
    }
    // ImGui needs to see the pointer over an item before the press, and a button reacts on the
    // release, so a click takes three frames: hover, press, release.
    void click_at(ImVec2 p) {
        at(p, false);
        at(p, true);
        at(p, false);
    }
    ImVec2 centre(const DrawnText& t) { return ImVec2((t.min.x + t.max.x) / 2, (t.min.y + t.max.y) / 2); }
    bool tooltip_shown() const {
        // ImGui keeps windows from earlier frames in this list; `Active` limits the search to
        // those submitted in the current one.
        for (ImGuiWindow* w : ctx->Windows)
            if (w->Active && (w->Flags & ImGuiWindowFlags_Tooltip)) return true;
        return false;
    }
    // Source 1 is the keyboard and 2 a pad. The tests write the setting directly instead of
    // working the source combo.
    void on_keyboard(int player = 0) { *lm_settings_source(&model->settings, player) = 1; }
    void on_pad(const char* guid, int player = 0) {
        *lm_settings_source(&model->settings, player) = 2;
        // Plain copies into the model's fixed buffers: the GUID has to be short enough to fit.
        std::strcpy(lm_settings_guid(&model->settings, player), guid);
        std::strcpy(model->pad_names[player], "Pad");
    }
};

// The slider's upper end depends on the stored value: with 70 stored it reaches 100, with 40 only
// 50. Clicking at the far right reads that end back.
TEST_F(ControllerView, TheDeadzoneSliderWidensAboveFiftyOnTheNextFrame) {
    *lm_settings_deadzone(&model->settings, 0) = 70;
    draw();
    std::optional<DrawnText> shown = find("70%");
    ASSERT_TRUE(shown);
    // The slider is 240 wide around its centred text: its far right end is
    // its maximum.
    const ImVec2 c = centre(*shown);
    // Half the width is 120, so 117 to the right of the centre is still inside the slider, three
    // points from its edge.
    click_at(ImVec2(c.x + 117, c.y));
    EXPECT_EQ(*lm_settings_deadzone(&model->settings, 0), 100);

    *lm_settings_deadzone(&model->settings, 0) = 40;
    // A fresh draw is needed after the change: the click must meet a slider whose range was
    // already worked out from 40.
    draw();
    shown = find("40%");
    ASSERT_TRUE(shown);
    click_at(ImVec2(centre(*shown).x + 117, centre(*shown).y));
    EXPECT_EQ(*lm_settings_deadzone(&model->settings, 0), 50);
}

TEST_F(ControllerView, SnesProfileButtonsAreDisabledWithoutTooltipsOnTheKeyboard) {
    model->profile = &kSystemProfileSnes;
    on_keyboard();
    draw();
    // ImGui's own font is wider than the program's: the last button's caption
    // is cut in its 130 points.
    for (const char* label : {"Save Profile", "Rename", "Delete Profi"}) {
        const view_test::TextRun* run = harness->find_text(label);
        ASSERT_NE(run, nullptr) << label;
        // ImGui draws disabled items with reduced alpha, so the opacity of the caption tells
        // whether its button is enabled.
        EXPECT_LT(run->alpha(), 0.9f) << label;
    }
    std::optional<DrawnText> save = find("Save Profile");
    // The pointer rests on the button for two frames, so a missing tooltip is not just one that
    // had no time to appear. The pad half of the test hovers in the same way and does get one.
    at(centre(*save), false);
    at(centre(*save), false);
    EXPECT_FALSE(tooltip_shown());

    // The same three buttons come alive once a pad is the source. The text is looked up again
    // because the cards may have moved.
    on_pad("03000000aabb");
    draw();
    save = find("Save Profile");
    ASSERT_TRUE(save);
    EXPECT_GT(harness->find_text("Save Profile")->alpha(), 0.9f);
    at(centre(*save), false);
    at(centre(*save), false);
    EXPECT_TRUE(tooltip_shown());
    EXPECT_NE(harness->all_text().find("Store this controller's mapping"), std::string::npos);
}

// The same key in a primary and in an alternate slot counts as a duplicate. Both places must be
// drawn in the warning colour, while a key used once keeps its normal one.
TEST_F(ControllerView, PsxKeysBoundTwiceShowInTheWarningColourAndNameEachOther) {
    on_keyboard();
    draw();
    std::strcpy(model->key_labels[0][6], "Q");      // Cross, primary
    std::strcpy(model->alt_key_labels[0][5], "Q");  // Circle, alternate
    std::strcpy(model->key_labels[0][7], "Z");      // Square, once
    draw();
    // The theme colour goes through the same packing as drawn text, so the two can be compared as
    // whole 32-bit values.
    const ImU32 warning = ImGui::GetColorU32(ImVec4(theme.colours[TH_WARNING][0], theme.colours[TH_WARNING][1],
                                                    theme.colours[TH_WARNING][2], theme.colours[TH_WARNING][3]));
    int warned = 0;
    for (const DrawnText& t : texts()) {
        if (t.text == "Q") warned += t.colour == warning;
        if (t.text == "Z") {
            EXPECT_NE(t.colour, warning);
        }
    }
    // Exactly two: the primary slot of Cross and the alternate slot of Circle.
    EXPECT_EQ(warned, 2);
    EXPECT_TRUE(shows("KEYBOARDBINDINGS-PLAYER1"));

    // The Cross slot: its tooltip names Circle.
    std::vector<DrawnText> qs;
    for (const DrawnText& t : texts())
        if (t.text == "Q") qs.push_back(t);
    ASSERT_EQ(qs.size(), 2u);
    const std::optional<DrawnText> cross = exact("Cross");
    ASSERT_TRUE(cross);
    // Both slots read `Q`, so the one belonging to Cross is found by its row: its top lies within
    // 4 points of the name. The other is then Circle's.
    const DrawnText& cross_q = std::abs(qs[0].min.y - cross->min.y) < 4 ? qs[0] : qs[1];
    at(centre(cross_q), false);
    at(centre(cross_q), false);
    const std::string all = harness->all_text();
    EXPECT_NE(all.find("Also bound to: Circle"), std::string::npos) << all;
    EXPECT_NE(all.find("Primary bind: Q"), std::string::npos) << all;
}

// keybinds.ini that cannot be read: a rebind lasts only for the session, and
// the keyboard card says so and why.
TEST_F(ControllerView, PsxKeysThatCannotBeSavedSaySoOnTheCard) {
    on_keyboard();
    draw();
    // First the normal case, so the warning further down can only come from the unreadable file.
    EXPECT_FALSE(shows("Changesarenotsaved"));
    // The fixture works in a scratch folder; a folder stands where the file goes.
    std::filesystem::create_directory("keybinds.ini");
    // The store may report the problem on stderr; capturing it keeps the test log quiet, and the
    // text itself is not checked.
    testing::internal::CaptureStderr();
    vez_psx_binds_init("keybinds.ini");
    testing::internal::GetCapturedStderr();
    draw();
    const std::string all = harness->all_text();
    EXPECT_NE(all.find("Changes are not saved: keybinds.ini cannot be read (not a regular file)"), std::string::npos)
        << all;
}

// The SNES list of twelve runs down the columns: by the formula below, the first row shows entries
// 0, 4 and 8, and entry 1 starts the second row. With a count that does not match the grid,
// entries follow list order in rows of four.
TEST_F(ControllerView, TheGridFollowsTheProfilesOrderOrFallsBackToFourColumns) {
    model->profile = &kSystemProfileSnes;
    on_keyboard();
    draw();
    // SNES: 3 x 4, cell i shows order[i / 3 + (i % 3) x 4].
    const LauncherButton* b = kSystemProfileSnes.buttons;
    const std::optional<DrawnText> first = exact(b[0].name), second = exact(b[4].name), third = exact(b[8].name),
                                   below = exact(b[1].name);
    ASSERT_TRUE(first && second && third && below);
    // Positions are compared with a small tolerance, since only the row or the column matters and
    // not the exact point.
    EXPECT_NEAR(first->min.y, second->min.y, 2);
    EXPECT_NEAR(first->min.y, third->min.y, 2);
    EXPECT_LT(first->min.x, second->min.x);
    EXPECT_LT(second->min.x, third->min.x);
    EXPECT_GT(below->min.y, first->min.y + 4);
    EXPECT_NEAR(below->min.x, first->min.x, 2);

    // Ten buttons do not fill the grid: list order over four columns.
    LauncherSystemProfile ten = kSystemProfileSnes;
    // Ten entries cannot fill a grid of twelve cells. The profile is a local copy, so the shared
    // one stays unchanged for other tests.
    ten.button_count = 10;
    model->profile = &ten;
    draw();
    // Entries 0 to 3 share the first row and entry 4 opens the next one under entry 0, which
    // proves the width of four columns.
    const std::optional<DrawnText> c0 = exact(b[0].name), c3 = exact(b[3].name), c4 = exact(b[4].name);
    ASSERT_TRUE(c0 && c3 && c4);
    EXPECT_NEAR(c0->min.y, c3->min.y, 2);
    EXPECT_GT(c3->min.x, c0->min.x);
    EXPECT_GT(c4->min.y, c0->min.y + 4);
    EXPECT_NEAR(c4->min.x, c0->min.x, 2);
}

// The walk is driven by the view: whenever it is drawn and finds no capture running, it starts one
// for the next cell. Each step in this test is therefore to end the capture and draw again.
TEST_F(ControllerView, AutoMapAllWalksTheGridInOrderAndEscapeEndsIt) {
    model->profile = &kSystemProfileSnes;
    on_keyboard();
    draw();
    const std::optional<DrawnText> start = find("Auto Map All");
    ASSERT_TRUE(start);
    click_at(centre(*start));
    EXPECT_TRUE(controller_automap_running());
    // The click only starts the walk; the capture for the first cell is looked for after another
    // draw.
    draw();
    // The first cell's button is capturing; the grid's second cell is A.
    ASSERT_TRUE(model->capture_active);
    EXPECT_FALSE(model->capture_pad);
    EXPECT_EQ(model->capture_index, 0);
    EXPECT_TRUE(shows("AutoMap1/12-pressUp"));
    EXPECT_TRUE(shows("CancelAutoMap"));
    // The walk does not ask how a capture ended. A cancelled one moves it on just as a bound key
    // would.
    launcher_model_cancel_capture(model.get());  // as the loop does on a bound key
    draw();
    // The walk follows the grid and not the list: the second cell of the first row is entry 4.
    EXPECT_EQ(model->capture_index, 4);
    EXPECT_TRUE(shows("AutoMap2/12-pressA"));

    // Escape between captures ends it.
    launcher_model_cancel_capture(model.get());
    // The capture is cancelled first so that Escape reaches the walk itself. It is handled during
    // a single frame; the draw further down only refreshes the captions.
    harness->key(ImGuiKey_Escape, true);
    frame_of([&] { body(); }, kW, kH);
    harness->key(ImGuiKey_Escape, false);
    EXPECT_FALSE(controller_automap_running());
    draw();
    EXPECT_TRUE(shows("AutoMapAll"));
    EXPECT_FALSE(shows("CancelAutoMap"));
}

// Enter and the OK button share one rule: with an empty field the name stays and the dialog
// remains open, with text the name is stored and the dialog closes.
TEST_F(ControllerView, ThePsxRenameDialogRenamesOnEnterAndRefusesAnEmptyName) {
    on_pad("03000000feed");
    draw();
    const std::optional<DrawnText> rename = find("Rename Gamepad");
    ASSERT_TRUE(rename);
    click_at(centre(*rename));
    draw();
    EXPECT_TRUE(shows("Displaynameforthisgamepad:"));
    const view_test::TextRun* ok = harness->find_text("OK");
    ASSERT_NE(ok, nullptr);
    EXPECT_GT(ok->alpha(), 0.9f) << "the field starts with the current name";

    // The field has the keyboard focus after a click; its text is replaced.
    std::optional<DrawnText> field;  // the lowest "Pad": the dialog's, not the source combo's
    for (const DrawnText& t : texts())
        if (t.text == "Pad" && (!field || t.min.y > field->min.y)) field = t;
    ASSERT_TRUE(field);
    click_at(centre(*field));
    // Ctrl+A selects the current name and Backspace deletes it, which leaves the field empty while
    // it still has the focus.
    harness->modifiers(true, false, false);
    harness->press(ImGuiKey_A, [&] { body(); });
    harness->modifiers(false, false, false);
    harness->press(ImGuiKey_Backspace, [&] { body(); });
    draw();
    ok = harness->find_text("OK");
    ASSERT_NE(ok, nullptr);
    EXPECT_LT(ok->alpha(), 0.9f) << "OK waits for a name";
    harness->press(ImGuiKey_Enter, [&] { body(); });
    EXPECT_STREQ(model->pad_names[0], "Pad") << "an empty name renames nothing";

    // The refused Enter took the focus from the field, so it needs another click before typing
    // reaches it.
    click_at(centre(*field));  // Enter left the field
    harness->type("Arcade");
    frame_of([&] { body(); }, kW, kH);
    harness->press(ImGuiKey_Enter, [&] { body(); });
    draw();
    EXPECT_STREQ(model->pad_names[0], "Arcade");
    EXPECT_FALSE(shows("Displaynameforthisgamepad:"));
}

TEST_F(ControllerView, TheCameraCardListsTwelveActionsAndMarksTheCapture) {
    // Each of the twelve slots gets a label of its own, so the drawn text shows which slots the
    // card has read.
    for (int k = 0; k < 12; ++k) std::snprintf(model->camera_labels[k], 32, "Key%d", k);
    // The card is drawn on its own here because the full view shows it only when a mod provider
    // offers camera input.
    auto card = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kW, kH));
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
        draw_camera_card(model.get(), theme);
        ImGui::End();
    };
    frame_of(card, kW, kH);
    frame_of(card, kW, kH);
    for (const char* label : {"3DCAMERA", "Lookup", "ToggleVoxel3D", "Rightstickup", "Gamepaddefault",
                              "ResetCameraBindings"})
        EXPECT_TRUE(shows(label)) << label;
    EXPECT_TRUE(exact("Key11"));
    EXPECT_FALSE(shows("Listening"));
    model->camera_capture_active = true;
    model->camera_capture_index = 3;
    frame_of(card, kW, kH);
    // The slot being captured shows the prompt in place of its key, so the old label must be gone
    // from the frame.
    EXPECT_FALSE(exact("Key3"));
    EXPECT_TRUE(shows("[pressakey...]"));
    EXPECT_TRUE(shows("Listening...(Esccancels,Backspaceunbinds)"));
    // Without a provider the view leaves it out.
    draw();
    EXPECT_EQ(child("cfg_camera"), nullptr);
}

// Three things must come together for the card: a feature that is enabled, that same feature
// asking for camera input, and the first player's page. The test adds them step by step.
TEST_F(ControllerView, TheCameraCardWaitsForAnEnabledFeatureWithCameraInput) {
    panel_test::FakeFeatures mods;
    mods.add("p", "plain", "Plain", false);                      // enabled, no camera input
    mods.add("p", "voxel", "Voxel", false).camera_controls = 1;  // camera input, switched off below
    // `voxel` wants camera input but is switched off, and `plain` is on without wanting any.
    // Neither is enough, and they must not be combined into a match.
    mods.features.back().enabled = 0;
    model->mod_provider = &mods.provider;
    draw();
    EXPECT_EQ(child("cfg_camera"), nullptr);

    mods.add("p", "voxel2", "Voxel 2", false).camera_controls = 1;  // enabled with camera input
    mods.add("p", "voxel3", "Voxel 3", false).camera_controls = 1;
    draw();
    EXPECT_NE(child("cfg_camera"), nullptr);
    int titles = 0;
    for (const DrawnText& t : texts()) titles += t.text == "3DCAMERA";
    EXPECT_EQ(titles, 1) << "one card however many features qualify";

    model->config_player = 1;
    draw();
    EXPECT_EQ(child("cfg_camera"), nullptr) << "only the first player's page has it";
    // The fake provider lives on this function's stack, so the model must let go of it before the
    // test body ends.
    model->mod_provider = nullptr;
}

TEST_F(ControllerView, FastForwardPresetsAreStoredBeyondTheHostsMaximum) {
    static const char* const kActions[] = {"Rewind"};
    model->assist_actions = kActions;
    model->assist_count = 1;
    // A unit of 10 stands for normal speed, so 20 is shown as 2x and the host's maximum of 30 as
    // 3x.
    model->fast_forward_unit = 10;
    model->fast_forward_min = 10;
    model->fast_forward_max = 30;
    model->settings.fast_forward_speed = 20;
    on_keyboard();
    draw();
    EXPECT_TRUE(shows("HOSTSHORTCUTS"));
    const std::optional<DrawnText> five = find("5x");
    ASSERT_TRUE(five);
    click_at(centre(*five));
    // The 5x preset stores 50 although the host's maximum is 30: presets are not clamped.
    EXPECT_EQ(model->settings.fast_forward_speed, 50);
    // The slider clamps to the host's range.
    draw();
    const std::optional<DrawnText> slider = find("5.0x");
    ASSERT_TRUE(slider);
    // The far right end of the slider gives the host's maximum, so the stored value falls from 50
    // to 30 as soon as the slider is used.
    click_at(ImVec2(centre(*slider).x + 105, centre(*slider).y));
    EXPECT_EQ(model->settings.fast_forward_speed, 30);
}

// Checks the cards once with the bindings visible, so that their absence afterwards is due to the
// flag and not to a missing condition.
TEST_F(ControllerView, BindingsHiddenStopsAfterTheDeviceCards) {
    static const char* const kActions[] = {"Rewind"};
    model->assist_actions = kActions;
    model->assist_count = 1;
    model->zapper_offered = true;
    on_keyboard();
    draw();
    EXPECT_NE(child("cfg_binds"), nullptr);
    EXPECT_NE(child("cfg_zapper"), nullptr);
    EXPECT_NE(child("cfg_assist_binds"), nullptr);
    model->bindings_hidden = true;
    draw();
    // The source card must remain: the flag removes the binding cards below it, not the choice of
    // device.
    EXPECT_NE(child("cfg_src"), nullptr);
    EXPECT_EQ(child("cfg_binds"), nullptr);
    EXPECT_EQ(child("cfg_zapper"), nullptr);
    EXPECT_EQ(child("cfg_assist_binds"), nullptr);
}

// The meter has three states: no pad with the selected GUID, a pad with a gyro, and a pad without
// one. The first must read as zero without a pad rather than show old data.
TEST_F(ControllerView, TheMotionMeterStaysCentredWithoutAGyroPadAndClampsItsOutput) {
    model->gyro_offered = true;
    on_pad("03000000gyro");
    draw();
    EXPECT_TRUE(shows("Nogyrocontrollerdetected"));
    GyroMeter g = controller_gyro_meter(model.get());
    EXPECT_FALSE(g.pad);
    EXPECT_EQ(g.fraction, 0.0f);
    const ImGuiWindow* card = child("cfg_motion");
    ASSERT_NE(card, nullptr);
    // No bar: the only detail-coloured rectangles are none.
    const ImU32 detail = ImGui::GetColorU32(ImVec4(theme.colours[TH_ACCENT_STRONG][0], theme.colours[TH_ACCENT_STRONG][1],
                                                   theme.colours[TH_ACCENT_STRONG][2], theme.colours[TH_ACCENT_STRONG][3]));
    // Text is left out by the glyph flag and thin lines by the height limit, so a filled bar in
    // the accent colour is the only thing this can find.
    for (const view_test::Quad& q : harness->quads(card->DrawList))
        EXPECT_FALSE(!q.glyph && q.colour[0] == detail && q.max.y - q.min.y > 4) << "a bar was drawn";

    // The pad list is filled by hand, with the GUID the settings select; no SDL device is
    // involved.
    g_pad_count = 1;
    g_pads[0] = LauncherPadInfo{};
    std::strcpy(g_pads[0].guid, "03000000gyro");
    std::strcpy(g_pads[0].name, "Motion Pad");
    g_pads[0].gyro_valid = 1;
    struct Case {
        float rate, sens, output;
    } cases[] = {{1.0f, 1.0f, -128.0f}, {-2.0f, 2.0f, 512.0f}, {100.0f, 4.0f, -1536.0f}, {-100.0f, 1.0f, 1536.0f}};
    // The output is rate x sensitivity x -128, limited to 1536 on either side. A rate of -2 at
    // sensitivity 2 gives 512; 100 at 4 would be -51200 and stops at -1536. The fraction is the
    // output divided by 1536, so it stays between -1 and 1.
    for (const Case& c : cases) {
        g_pads[0].gyro_z = c.rate;
        model->settings.gyro_sensitivity = c.sens;
        g = controller_gyro_meter(model.get());
        EXPECT_TRUE(g.pad && g.has_gyro);
        EXPECT_FLOAT_EQ(g.output, c.output) << c.rate;
        EXPECT_FLOAT_EQ(g.fraction, c.output / 1536.0f);
    }
    draw();
    EXPECT_TRUE(shows("MotionPad"));
    // The last case is still in place: -100 at sensitivity 1 would be 12800 and is shown as the
    // limit.
    EXPECT_TRUE(shows("Output+1536/1536"));
    g_pads[0].gyro_valid = 0;
    draw();
    EXPECT_TRUE(shows("Selectedcontrollerhasnogyrosensor"));
}

// Map All with a pad button held: the first capture waits for the release
// and the next press binds (virtual SDL pad, events through the loop's
// routing).
class ControllerViewPad : public ControllerView {
protected:
    void SetUp() override {
        ControllerView::SetUp();
        // Virtual pads need SDL's controller subsystem. Without it the tests of this class cannot
        // run, hence the hard assertion.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    // The base tear-down comes last, after the pads are detached and the count is cleared, so it
    // no longer finds any pad in the list.
    void TearDown() override {
        launcher_platform_reset_for_test();
        detach_virtual_pads();
        g_pad_count = 0;
        ControllerView::TearDown();
    }
    // Takes the event by value because the routing wants a pointer it may write through; a test
    // can then send the same event again unchanged.
    void send(SDL_Event e) { views_route_event(&platform, model.get(), &e); }
    // The capture's status line: `start`, then the Map All suffix (its dash
    // is not in ImGui's own font).
    bool status_line_is(const std::string& start) const {
        const view_test::TextRun* r = harness->find_text(start);
        // The last 7 characters must be `Map All`, and the line must be longer than both parts
        // together, which leaves room for the separator without spelling it out.
        return r && r->text.size() > start.size() + 7 && r->text.compare(r->text.size() - 7, 7, "Map All") == 0;
    }
    // A listed pad whose instance id is not 0, which the model reads as none:
    // the first pad SDL opens gets 0, so two are attached.
    const LauncherPadInfo* attach() {
        if (attach_virtual_pad() < 0 || attach_virtual_pad() < 0) return nullptr;
        // Polling fills the global list that the view reads, so a pad counts as present only after
        // this call.
        g_pad_count = launcher_input_poll(g_pads, 8, 0);
        for (int i = 0; i < g_pad_count; ++i)
            if (g_pads[i].instance_id != 0) return &g_pads[i];
        return nullptr;
    }
    LauncherPlatform platform{};
};

// Follows the capture through its states: armed while a button is held, disarmed once the release
// has been noticed, then bound by the next press. Without the armed state, the button still held
// from before would be bound at once.
TEST_F(ControllerViewPad, MapAllWithAHeldButtonWaitsForTheReleaseThenBinds) {
    const LauncherPadInfo* pad = attach();
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    const uint32_t id = pad->instance_id;
    on_pad(pad->guid);
    model->pad_instance_ids[0] = int32_t(id);
    SDL_Joystick* j = SDL_JoystickFromInstanceID(SDL_JoystickID(id));
    ASSERT_NE(j, nullptr);
    ASSERT_EQ(SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED), 0);
    // Setting the virtual button only records it; SDL has to update before the held state can be
    // read.
    SDL_GameControllerUpdate();
    ASSERT_FALSE(launcher_input_gamepad_at_rest(id));

    draw();
    // Copied into a string, because the label in the model is expected to change.
    const std::string up_before = model->pad_labels[0][0];
    EXPECT_TRUE(shows("GAMEPADBINDINGS-PLAYER1"));
    const std::optional<DrawnText> map_all = find("Map All Bindings");
    ASSERT_TRUE(map_all);
    click_at(centre(*map_all));
    ASSERT_TRUE(model->capture_active && model->capture_pad && model->map_all_active);
    EXPECT_EQ(model->capture_index, 0);
    EXPECT_TRUE(model->capture_armed);
    draw();
    // Captions are cut at 140 points with ImGui's own font.
    EXPECT_TRUE(shows("[releasebu"));
    EXPECT_TRUE(status_line_is("Release Button (Esc cancels, Backspace unbinds)"));

    // Still held: a press only keeps waiting.
    SDL_Event e{};
    // The event is made by hand and routed directly. It names D-pad Up, while the button really
    // held on the virtual pad is A.
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.which = SDL_JoystickID(id);
    e.cbutton.button = SDL_CONTROLLER_BUTTON_DPAD_UP;
    send(e);
    EXPECT_TRUE(model->capture_armed);
    EXPECT_EQ(model->capture_index, 0);

    ASSERT_EQ(SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, SDL_RELEASED), 0);
    SDL_GameControllerUpdate();
    // This press only lets the capture notice that the pad is at rest. It clears the armed flag
    // and is not bound itself, so the index has not moved yet.
    send(e);  // the release is seen
    EXPECT_FALSE(model->capture_armed);
    draw();
    EXPECT_TRUE(shows("[pressabu"));
    send(e);  // the next press binds Up and moves on to Down
    EXPECT_EQ(model->capture_index, 1);
    EXPECT_TRUE(model->map_all_active);
    // The new label proves that the binding was stored, not merely that the walk went on.
    EXPECT_NE(model->pad_labels[0][0], up_before);
}

// The counterpart to the test above: with nothing held, the capture starts unarmed and asks for an
// input right away.
TEST_F(ControllerViewPad, AClickWithThePadAtRestCapturesAtOnce) {
    const LauncherPadInfo* pad = attach();
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    on_pad(pad->guid);
    model->pad_instance_ids[0] = int32_t(pad->instance_id);
    draw();
    const std::optional<DrawnText> map_all = find("Map All Bindings");
    ASSERT_TRUE(map_all);
    click_at(centre(*map_all));
    EXPECT_TRUE(model->capture_active);
    EXPECT_FALSE(model->capture_armed);
    draw();
    EXPECT_TRUE(status_line_is("Map an input to Up (Esc cancels, Backspace unbinds)"));
}

}  // namespace
