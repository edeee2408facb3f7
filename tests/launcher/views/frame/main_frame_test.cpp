// The main frame: the header's buttons and where they lead, the lobby
// routing through the client table, the title fallback, the Dashboard and
// Settings layouts with recording panels, and the dialogs' fixed order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/views/dashboard/panel_registry.h"
#include "launcher/views/frame/main_frame.h"
#include "tests/launcher/views/support/view_fixture.h"
#include "tests/support/fake_netplay.h"

namespace {

// Draws the launcher's main frame one or more times per test and reads the result back as drawn
// text, child windows, image boxes and model->view. Each test first sets up the model, a private
// copy of the system profile or a fake netplay client, since the frame takes its content from
// those. The fixture replaces the panel table with panels that append their names to s_drawn, so
// layout tests compare order and positions instead of real panel content. The panel and dialog
// overrides outlive a single frame, so TearDown has to take them back before the next test.
std::vector<std::string> s_drawn;

// Panels that say they were drawn and take some room.
template <int N>
void recording_panel(LauncherModel*, const LauncherTheme&) {
    // Indexed by N, so its order has to match the rows of kRecording: recording_panel<3> logs
    // "save" and sits in the "save" row. A row moved in one place only would log another panel's
    // name.
    static const char* const names[] = {"game", "controller", "identity", "save", "tpak", "video",
                                        "audio", "input", "system", "solar", "hotkeys", "controller_config"};
    s_drawn.push_back(names[N]);
    // The label doubles as the search key for find(), which is how the layout tests get each
    // panel's position.
    ImGui::Button(names[N], ImVec2(120, 40));
}
bool never(const LauncherModel*) { return false; }

// The override takes no count, so the row with a null name has to stay last to end the table.
const LauncherPanel kRecording[] = {
    {"game", 0, 0, nullptr, recording_panel<0>},
    {"controller", 0, 1, nullptr, recording_panel<1>},
    {"identity", 0, 1, nullptr, recording_panel<2>},
    {"save", 0, 2, nullptr, recording_panel<3>},
    {"tpak", 0, 1, never, recording_panel<4>},
    {"video", 1, 0, nullptr, recording_panel<5>},
    {"audio", 1, 1, nullptr, recording_panel<6>},
    {"input", 1, 1, nullptr, recording_panel<7>},
    {"system", 1, 1, nullptr, recording_panel<8>},
    {"solar", 1, 1, nullptr, recording_panel<9>},
    {"hotkeys", 1, 2, nullptr, recording_panel<10>},
    {"controller_config", 2, 2, nullptr, recording_panel<11>},
    {nullptr, 0, 0, nullptr, nullptr},
};

class Frame : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        s_drawn.clear();
        // Goes through global state rather than the model, which is why TearDown passes nullptr
        // for it.
        launcher_panels_override_for_test(kRecording);
        // A copy, so a test can change panel lists, the brand image or the id without touching the
        // shared profile constant.
        profile = kSystemProfilePsx;
        model->profile = &profile;
    }
    void TearDown() override {
        launcher_panels_override_for_test(nullptr);
        // Also clears the dialog rows when a test set none. TheFrameKeepsItsDialogsInOrder depends
        // on this, as it reads the frame's own table.
        launcher_frame_modals_override_for_test(nullptr, 0);
        ViewTest::TearDown();
    }
    // Two frames: content-sized regions settle on the second.
    void settle(float w) {
        frame(w, 720);
        // Drops the names logged by the first frame. Without this each panel would appear twice in
        // s_drawn and the order checks would fail.
        s_drawn.clear();
        frame(w, 720);
    }
    // Screen x of the right edge of the header's drawn text `label`.
    float right_of(const std::string& label) {
        const auto t = find(label);
        return t ? t->max.x : -1.0f;
    }
    // The model holds a pointer to this member, so it has to live as long as the frames that are
    // drawn from it.
    LauncherSystemProfile profile{};
};

TEST_F(Frame, TheDashboardHeaderShowsOnlyWhatTheHostOffers) {
    frame();
    EXPECT_TRUE(shows("Settings"));
    EXPECT_FALSE(shows("Mods"));
    EXPECT_FALSE(shows("Assist Tools"));
    EXPECT_FALSE(shows("Credits"));
    EXPECT_FALSE(shows("< Back"));
    // Right-aligned: the one button ends where the content region ends.
    ImGuiWindow* win = ImGui::FindWindowByName("##launcher");
    ASSERT_NE(win, nullptr);
    const float right = win->ContentRegionRect.Max.x;
    const auto settings = find("Settings");
    ASSERT_TRUE(settings);
    const float centre = (settings->min.x + settings->max.x) / 2;
    // find() gives the box of the text, not of the button, so the check goes by the centre: a
    // button 110 points wide that ends at the right edge has its centre 55 points left of it.
    EXPECT_NEAR(centre, right - 55.0f, 2.0f);

    // Credits text and the assist offer are each enough to bring up their button on the next
    // frame; nothing else in the model changes.
    model->credits = "Thanks";
    model->assist_mode_offered = true;
    frame();
    EXPECT_TRUE(shows("Assist")) << "clipped at 110 points with ImGui's own font";
    EXPECT_TRUE(shows("Credits"));
    ASSERT_TRUE(click("Credits"));
    EXPECT_EQ(model->view, 6);
}

TEST_F(Frame, ModsWaitsForAValidDisc) {
    // An empty provider is enough to make the button appear; only its being enabled depends on the
    // disc.
    VivovaLauncherCModProvider provider{};
    model->mod_provider = &provider;
    frame();
    const auto mods = find("Mods");
    const auto settings = find("Settings");
    ASSERT_TRUE(mods && settings);
    // Compares just the alpha byte of the two text colours: a disabled button is drawn fainter
    // than the enabled one beside it.
    EXPECT_LT(mods->colour >> IM_COL32_A_SHIFT, settings->colour >> IM_COL32_A_SHIFT) << "drawn disabled";
    EXPECT_GT(mods->min.x, settings->max.x);
    // click() reports that the label was found and clicked, not that the button reacted. The
    // unchanged view 0 shows that the click had no effect.
    ASSERT_TRUE(click("Mods"));
    EXPECT_EQ(model->view, 0);
}

TEST_F(Frame, BackLeadsToTheModeChoiceOrTheDashboard) {
    // Keeps the room routing out of the way, which could otherwise change the view before Back is
    // clicked.
    model->netplay_offered = false;
    const struct {
        // The netplay pages 9 and 3 go back to the mode choice 8, and the others, 8 included, go
        // back to the Dashboard 0. View 7, the lobby, is absent because it shows no Back button.
        int from, to;
    } cases[] = {{9, 8}, {3, 8}, {1, 0}, {2, 0}, {4, 0}, {5, 0}, {6, 0}, {8, 0}};
    for (const auto& c : cases) {
        model->view = c.from;
        frame();
        ASSERT_TRUE(click("< Back")) << c.from;
        EXPECT_EQ(model->view, c.to) << "from " << c.from;
    }
    model->view = 0;
    frame();
    EXPECT_FALSE(shows("< Back"));
}

TEST_F(Frame, TheClientsRoomDecidesTheLobbyView) {
    FakeNetplay fake;
    model->netplay = fake.get();
    model->netplay_offered = true;
    // Starts in Settings to show that being in a room pulls the user into the lobby from an
    // unrelated view.
    model->view = 1;
    fake.ints["in_room"] = 1;
    frame();
    EXPECT_EQ(model->view, 7);
    EXPECT_TRUE(shows("LOBBY")) << "the lobby label without a mod provider";
    EXPECT_FALSE(shows("< Back"));

    // Sets everything a room leaves behind, so that the checks after the next frame prove that
    // leaving the room clears it.
    model->room_settings_open = model->room_mods_open = model->lobby_joined = true;
    g_lobby_settings_synced = true;
    fake.ints["in_room"] = 0;
    frame();
    EXPECT_EQ(model->view, 3);
    EXPECT_FALSE(model->room_settings_open || model->room_mods_open || model->lobby_joined);
    EXPECT_FALSE(g_lobby_settings_synced);
    // The routing forgets the request; the browser drawn in the same frame
    // asks for the list again.
    EXPECT_TRUE(model->lobby_list_requested) << "the lobby list is asked for again";

    // Without in_room the model's flag stands in; without netplay nothing moves.
    fake.drop(&VivovaLauncherCNetplayCallbacks::in_room);
    // With the slot gone the client can no longer report a room, so this flag alone has to bring
    // the view from 3 back to 7.
    model->lobby_joined = true;
    frame();
    EXPECT_EQ(model->view, 7);
    // Clearing the joined flag would send the view from 7 to 3 if routing still ran. Staying at 7
    // shows that it stops once netplay is not offered.
    model->netplay_offered = false;
    model->lobby_joined = false;
    frame();
    EXPECT_EQ(model->view, 7);
}

// A provider of three features: Widescreen and Fast Loads enabled, Bloom not.
int feature_count(void*) { return 3; }
int feature_get(void*, int index, VivovaLauncherCModFeature* out) {
    static const char* const names[] = {"Widescreen", "Bloom", "Fast Loads"};
    // Returns 0 and leaves out untouched for an index outside the three names, and 1 when the
    // feature was filled in.
    if (index < 0 || index > 2) return 0;
    std::snprintf(out->name, sizeof out->name, "%s", names[index]);
    out->enabled = index != 1;
    return 1;
}

TEST_F(Frame, TheLobbyLabelNamesTheModsInUse) {
    FakeNetplay fake;
    fake.ints["in_room"] = 1;
    model->netplay = fake.get();
    model->netplay_offered = true;
    VivovaLauncherCModProvider provider{};
    model->mod_provider = &provider;
    // The provider's function pointers are still null here, so the label has to cope with a
    // provider that cannot list features.
    frame();
    EXPECT_TRUE(shows("Mods: vanilla match")) << "a provider without features";
    provider.feature_count = feature_count;
    provider.feature_get = feature_get;
    frame();
    // The first enabled feature is named and the remaining enabled ones are counted: Widescreen
    // and Fast Loads are on, so 2 - 1 gives "+1 more". Bloom is off and does not count.
    EXPECT_TRUE(shows("Mods: Widescreen +1 more"));
}

TEST_F(Frame, ThePlayerNameButtonPrefersTheSignedInName) {
    FakeNetplay fake;
    model->netplay = fake.get();
    model->netplay_offered = true;
    model->view = 8;
    frame();
    EXPECT_TRUE(shows("Set player name"));
    std::snprintf(model->settings.player_name, 64, "Ayla");
    fake.texts["signed_in_name"] = "Ayla#42";
    // In state 1 the client already has a signed-in name, yet the name from the settings is shown.
    // Only state 2 makes the signed-in name win.
    fake.ints["sign_in_state"] = 1;
    frame();
    EXPECT_TRUE(shows("Ayla"));
    EXPECT_FALSE(shows("Ayla#42"));
    fake.ints["sign_in_state"] = 2;
    frame();
    ASSERT_TRUE(click("Ayla#42"));
    EXPECT_TRUE(model->name_dialog_open);
    // The dialog starts from the name on the button, not from the "Ayla" stored in the settings.
    EXPECT_STREQ(model->name_edit, "Ayla#42");
}

TEST_F(Frame, ATitleIsAlwaysShown) {
    model->title = nullptr;
    frame();
    EXPECT_TRUE(shows("this game"));
    // Used as a printf format, this title would read arguments that do not exist, and %n would
    // write through one. Seeing it unchanged on screen shows that it is never treated as a format.
    model->title = "%s%n%s";
    frame();
    EXPECT_TRUE(shows("%s%n%s")) << "drawn as text";
    model->title = "Brightmoor";
    frame();
    EXPECT_TRUE(shows("Brightmoor"));
    EXPECT_TRUE(shows("PLAYSTATION")) << "the subtitle without a wordmark";
}

TEST_F(Frame, TheDashboardSplitsIntoColumnsFrom820Points) {
    // Static because the profile keeps only the pointer, which then stays valid after the test
    // body returns. The null entry ends the list.
    static const char* const dash[] = {"game", "controller", "save", nullptr};
    profile.dashboard_panels = dash;
    settle(820);
    ASSERT_NE(child("dash_l"), nullptr);
    ASSERT_NE(child("dash_r"), nullptr);
    EXPECT_FLOAT_EQ(child("dash_l")->Size.x, 400.0f);
    EXPECT_EQ(s_drawn, (std::vector<std::string>{"game", "controller", "save"}));
    const auto game = find("game"), ctrl = find("controller");
    ASSERT_TRUE(game && ctrl);
    EXPECT_GT(ctrl->min.x, game->max.x) << "side by side";

    // One point below the limit the column children disappear, while the panels keep the same
    // order.
    settle(819);
    EXPECT_EQ(child("dash_l"), nullptr);
    EXPECT_EQ(s_drawn, (std::vector<std::string>{"game", "controller", "save"}));
    const auto game1 = find("game"), ctrl1 = find("controller");
    ASSERT_TRUE(game1 && ctrl1);
    EXPECT_GT(ctrl1->min.y, game1->max.y) << "one under the other";
}

TEST_F(Frame, TheLogoAndWordmarkFitTheirBoxes) {
    // Worked sizes: at 32 high, 1000 x 100 would be 320 wide, so the limit of 130 applies and the
    // height falls to 130 x 100 / 1000 = 13. In the 44 x 33 box the width limits 400 x 100, giving
    // 44 x 100 / 400 = 11.
    const struct {
        const char* brand;  // the profile's brand image name
        LauncherTexture logo;
        float w, h;
    } cases[] = {
        {"brand_psx.tga", {7, 400, 100}, 128, 32},  // a named brand: 32 high, 400 x 32 / 100 wide
        {"brand_psx.tga", {7, 1000, 100}, 130, 13},  // at most 130 wide
        {"", {7, 400, 100}, 44, 11},                  // no name: fitted into 44 x 33
    };
    for (const auto& c : cases) {
        profile.brand_image = c.brand;
        // The first value of each texture is its id, and image_rect(7) finds the drawn image by
        // that id.
        g_view_textures.brand = c.logo;
        frame();
        const auto r = image_rect(7);
        ASSERT_TRUE(r) << c.brand;
        EXPECT_NEAR(r->GetWidth(), c.w, 0.01f) << c.logo.width;
        EXPECT_NEAR(r->GetHeight(), c.h, 0.01f) << c.logo.width;
    }
    g_view_textures.wordmark = LauncherTexture{8, 480, 20};
    frame();
    const auto w = image_rect(8);
    ASSERT_TRUE(w);
    // The 480 x 20 wordmark comes out at half size, 240 x 10, with its proportions kept.
    EXPECT_NEAR(w->GetWidth(), 240.0f, 0.01f);
    EXPECT_NEAR(w->GetHeight(), 10.0f, 0.01f);
    EXPECT_FALSE(shows("PLAYSTATION")) << "the wordmark replaces the subtitle";
}

TEST_F(Frame, DashboardOrderAndItsEdges) {
    // One column: game, controller, tpak, identity, save whatever the list's order.
    static const char* const dash[] = {"save", "identity", "controller", "game", nullptr};
    profile.dashboard_panels = dash;
    // 700 is below the 820 points needed for two columns, so the order seen here is that of the
    // single column.
    settle(700);
    EXPECT_EQ(s_drawn, (std::vector<std::string>{"game", "controller", "identity", "save"}));

    profile.dashboard_panels = nullptr;
    settle(1280);
    EXPECT_TRUE(s_drawn.empty()) << "no list: an empty Dashboard";

    // Without a save panel the game column fills the height.
    static const char* const no_save[] = {"game", "controller", nullptr};
    profile.dashboard_panels = no_save;
    settle(1280);
    // The frame sets these globals while it draws, so they describe the last frame settle() drew.
    EXPECT_TRUE(g_game_fill_h);
    ASSERT_NE(child("dash_l"), nullptr);
    EXPECT_GT(g_game_visible_h, 0.0f);
}

TEST_F(Frame, HotkeysAloneAreFullWidthOffThePlayStation) {
    static const char* const only_hotkeys[] = {"hotkeys", nullptr};
    profile.settings_panels = only_hotkeys;
    // The PlayStation rule goes by the profile's id, so changing it in the copy is enough. With
    // the id left alone, SettingsStacksSideCardsUnderAudio finds hotkeys in a child of the side
    // column.
    profile.id = "snes";
    model->view = 1;
    settle(1280);
    EXPECT_EQ(s_drawn, (std::vector<std::string>{"hotkeys"}));
    EXPECT_EQ(child("set_r_hotkeys"), nullptr) << "drawn directly";
    EXPECT_EQ(child("set_l"), nullptr);
}

TEST_F(Frame, SettingsStacksSideCardsUnderAudio) {
    static const char* const list[] = {"video", "audio", "input", "system", "hotkeys", nullptr};
    profile.settings_panels = list;
    model->view = 1;
    settle(1280);
    EXPECT_TRUE(g_settings_two_col);
    EXPECT_EQ(s_drawn, (std::vector<std::string>{"video", "audio", "input", "system", "hotkeys"}));
    ASSERT_NE(child("set_r_input"), nullptr);
    ASSERT_NE(child("set_r_hotkeys"), nullptr) << "on the PlayStation hotkeys join the side column";
    const auto audio = find("audio"), input = find("input"), video = find("video");
    ASSERT_TRUE(audio && input && video);
    // Input shares audio's left edge and starts below it, so it is stacked in the right column and
    // does not open a third one.
    EXPECT_NEAR(input->min.x, audio->min.x, 2.0f);
    EXPECT_GT(input->min.y, audio->max.y);
    EXPECT_GT(audio->min.x, video->max.x);
    ASSERT_NE(child("set_l"), nullptr);
    EXPECT_FLOAT_EQ(child("set_l")->Size.y, 240.0f) << "a basic video panel in two columns";
    // Offering shaders ends the fixed height of 240. The child then shrinks to the recording
    // button, which is 40 high, plus padding, hence the bound of 100.
    model->shader_offered = true;
    settle(1280);
    EXPECT_LT(child("set_l")->Size.y, 100.0f) << "else as high as its content";

    settle(500);
    EXPECT_FALSE(g_settings_two_col);
}

TEST_F(Frame, DialogsComeInTheirFixedOrder) {
    // Static so that the lambdas below can use it without a capture; a lambda with captures does
    // not convert to the plain function pointer a row holds.
    static std::vector<std::string> order;
    // The static list survives the test body, so a repeated run in the same process would start
    // with old names.
    order.clear();
    static const LauncherFrameModal rows[] = {
        {"a", [](LauncherModel*, const LauncherTheme&) { order.push_back("a"); }, false},
        {"net", [](LauncherModel*, const LauncherTheme&) { order.push_back("net"); }, true},
        {"b", [](LauncherModel*, const LauncherTheme&) { order.push_back("b"); }, false},
    };
    launcher_frame_modals_override_for_test(rows, 3);
    frame();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"})) << "netplay dialogs only with netplay";
    order.clear();
    FakeNetplay fake;
    model->netplay = fake.get();
    model->netplay_offered = true;
    frame();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "net", "b"}));

    // While the loop's commit job runs, no dialog of the frame is drawn.
    LauncherModPreparation prep;
    prep.busy = true;
    g_launch_commit = &prep;
    order.clear();
    frame();
    EXPECT_TRUE(order.empty());
    // The pointer is still set in this frame. Dialogs coming back shows that the busy flag holds
    // them off, not the mere presence of a job.
    prep.busy = false;
    frame();
    // prep is a local, so the global has to let go of it before the test returns.
    g_launch_commit = nullptr;
    EXPECT_EQ(order, (std::vector<std::string>{"a", "net", "b"}));
}

TEST_F(Frame, ADialogOpensOnItsFlagCentredOnTheViewport) {
    bool requested = false, drawn = false;
    // Prepare comes directly before BeginPopupModal and uses the same title, as it has to open and
    // place the popup that the next call begins.
    const auto dialog = [&] {
        frame_modal_prepare("Player Name", requested);
        drawn = ImGui::BeginPopupModal("Player Name", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
        // ImGui requires EndPopup only when BeginPopupModal returned true; calling it otherwise
        // breaks its window stack.
        if (drawn) {
            ImGui::TextUnformatted("Choose a name");
            ImGui::EndPopup();
        }
    };
    frame_of(dialog);
    EXPECT_FALSE(drawn);
    requested = true;
    // An auto-sized window knows its size only after its content has been laid out once, so
    // centring needs further frames to settle.
    for (int i = 0; i < 3; ++i) frame_of(dialog);
    ASSERT_TRUE(drawn);
    ImGuiWindow* win = ImGui::FindWindowByName("Player Name");
    ASSERT_NE(win, nullptr);
    // Half of the 1280 x 720 viewport: 640 across and 360 down.
    EXPECT_NEAR(win->Pos.x + win->Size.x / 2, 640.0f, 1.0f);
    EXPECT_NEAR(win->Pos.y + win->Size.y / 2, 360.0f, 1.0f);
}

TEST_F(Frame, TheFrameKeepsItsDialogsInOrder) {
    const std::vector<std::string> want = {"setup wizard",
                                           "Switch BIOS?",
                                           "BIOS not ready to Play",
                                           "Optimize FMV Playback?",
                                           "Apply FMV Timing Opt?",
                                           "built-in picker",
                                           "Skip the launcher on boot?",
                                           "Player Name",
                                           "Network Settings",
                                           "Host Lobby",
                                           "Join Lobby",
                                           "Join Direct",
                                           "Automatch",
                                           "Match found",
                                           "Ignored & Blocked",
                                           "Report Message",
                                           "Restore default settings?"};
    std::vector<std::string> got;
    size_t count = 0;
    // count-- tests the value before lowering it, so the body runs exactly count times and d never
    // reads past the last row.
    for (const LauncherFrameModal* d = launcher_frame_modals(&count); count--; ++d) {
        got.push_back(d->name);
        // Only these two rows may carry the netplay flag. The other lobby dialogs are in the table
        // without it, so the frame's netplay condition does not hold them back.
        EXPECT_EQ(d->netplay, got.back() == "Automatch" || got.back() == "Match found") << d->name;
        EXPECT_NE(d->draw, nullptr) << d->name;
    }
    EXPECT_EQ(got, want);
}

}  // namespace
