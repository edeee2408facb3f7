// The footer in the headless harness: PLAY's enable rules, press and tooltips,
// QUIT GAME and NETPLAY, the lobby browser's two layouts, the room's row and
// the call-to-action button.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <memory>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/model/system_profiles.h"
#include "launcher/views/frame/footer.h"
#include "launcher/views/frame/views_internal.h"
#include "launcher/views/netplay/lobby_room.h"
#include "launcher/views/widgets/cta_widgets.h"
#include "mods/mod_launcher_provider.h"
#include "tests/launcher/views/support/view_harness.h"
#include "tests/support/fake_netplay.h"

namespace {

using view_test::TextRun;
using view_test::ViewHarness;
using Table = VivovaLauncherCNetplayCallbacks;

// Draws the footer alone in a bare window, presses its buttons by caption and reads the outcome
// from the model, the fake netplay client's call counts or the next frame's text. Each Footer test
// starts from a model that can launch and spoils or adds just what it needs. The view number and
// the netplay and in-game flags select the row, while the mod provider and g_launch_commit decide
// what pressing PLAY leads to. Further tests cover the lobby room's row, the call-to-action button
// and two netplay widgets, and the last one presses PLAY inside the launcher's full frame.
struct Provider {
    int commits = 0;
    bool ok = true;
    const char* error = nullptr;
};
int provider_commit(void* user, const char*) {
    auto* p = static_cast<Provider*>(user);
    // Counted before the result is chosen, so failed commits count too.
    ++p->commits;
    return p->ok ? 1 : 0;
}
const char* provider_error(void* user) { return static_cast<Provider*>(user)->error; }

class Footer : public ::testing::Test {
protected:
    void SetUp() override {
        // The global borrows the harness's theme. TearDown runs before the fixture's members are
        // destroyed, so the pointer is dropped while the theme still exists.
        g_th = &h.theme;
        g_launch_commit = nullptr;
        m = std::make_unique<LauncherModel>();
        m->profile = &kSystemProfilePsx;
        m->media_noun = "Disc";
        m->player_count = 2;
        launchable();
    }
    void TearDown() override {
        // Tests point this at a preparation object on their own stack, which is gone by now.
        // Clearing it here also covers a test that an ASSERT ended early.
        g_launch_commit = nullptr;
        g_th = nullptr;
    }
    // The smallest state in which PLAY is enabled. The tooltip test spoils these fields one at a
    // time, for example with a size text of "--" or a disc verdict of 0 or 3.
    void launchable() {
        m->image_selected = true;
        std::strcpy(m->image_path, "/games/game.cue");
        std::strcpy(m->image_size_text, "700 MB");
        m->disc_verdict = 1;
    }
    // The buttons need the offer, and their actions need the client's table, so both are set
    // together.
    void netplay() {
        m->netplay_offered = true;
        m->netplay = np.get();
    }
    // The footer at the bottom of a window `width` wide without padding, so
    // the available width is the window's.
    void body(float width, void (*extra)() = nullptr) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, 720));
        // Begin reads the padding when the window starts, so the style is popped straight after it
        // and does not reach windows opened from inside the footer.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("##frame", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::PopStyleVar();
        ImGui::SetCursorPos(ImVec2(0, 600));
        draw_footer(m.get(), h.theme);
        if (extra) extra();
        ImGui::End();
    }
    void frame(float width = 1280) {
        h.frame([&] { body(width); });
    }
    // Clicks the centre of a drawn caption; false when it is not drawn.
    bool click(const std::string& label, float width = 1280) {
        // Draws first, so the caption's position comes from the same width that the click is then
        // played on. A different width could move or fold the row.
        frame(width);
        const TextRun* t = h.find_text(label);
        if (!t) return false;
        // The click's own frames must draw the same body again, or the button would be missing
        // when the mouse is pressed.
        h.click((t->min.x + t->max.x) / 2, (t->min.y + t->max.y) / 2, [&] { body(width); });
        return true;
    }
    bool shown(const std::string& label) const { return h.find_text(label) != nullptr; }
    // Hovers the caption for two frames (the mouse then leaves).
    void hover(const std::string& label, float width = 1280) {
        frame(width);
        const TextRun* t = h.find_text(label);
        // In a helper an ASSERT returns to the test and does not end it; it is here because t is
        // dereferenced next.
        ASSERT_NE(t, nullptr) << label;
        h.mouse_at((t->min.x + t->max.x) / 2, (t->min.y + t->max.y) / 2);
        frame(width);
        // ImGui measures a new auto-sized window in a frame that it keeps hidden, so the tooltip's
        // text can be found after the second one.
        frame(width);
        h.mouse_at(-1000, -1000);
    }

    // Debian's fonts, as a run has them: the captions fit their buttons.
    ViewHarness h{1280.0f, 720.0f, "psx", true};
    FakeNetplay np;
    std::unique_ptr<LauncherModel> m;
};

// Three states are compared: launchable, held by the BIOS, and held with nothing to ask about. The
// middle one keeps PLAY bright because its press has a use, opening the prompt, yet it must not
// set exit_action.
TEST_F(Footer, PlayIsEnabledByALaunchableImageOrABiosBlock) {
    frame();
    const TextRun* play = h.find_text("PLAY");
    ASSERT_NE(play, nullptr) << h.all_text();
    // Theme colour 9 is the caption's ink. Its full alpha means enabled, and a lower one means
    // dimmed.
    EXPECT_FLOAT_EQ(play->alpha(), h.theme.colours[9][3]);
    // PLAY's right edge is the row's: 210 wide, centred content.
    EXPECT_GT(play->min.x, 1280 - 210);

    // Only the BIOS blocks: enabled, and the press only opens the prompt.
    m->bios_used = true;
    std::strcpy(m->settings.bios_path, "/bios/scph.bin");
    ASSERT_TRUE(click("PLAY"));
    EXPECT_TRUE(m->bios_play_prompt);
    EXPECT_EQ(m->exit_action, 0);

    // Neither: dimmed, and a click does nothing.
    m->settings.bios_path[0] = '\0';
    m->bios_play_prompt = false;
    // True says no more than that the caption was found, since a disabled button is drawn too. The
    // checks below show that the click had no effect.
    ASSERT_TRUE(click("PLAY"));
    EXPECT_LT(h.find_text("PLAY")->alpha(), h.theme.colours[9][3]);
    EXPECT_FALSE(m->bios_play_prompt);
    EXPECT_EQ(m->exit_action, 0);
}

// Covers the press with and without a preparation object. Success sets exit_action to 1 in both
// cases, but a failed commit moves to the Mods view only when g_launch_commit is set.
TEST_F(Footer, APressCommitsTheModsAndHandlesEachResult) {
    // No preparation object and no provider: the synchronous commit passes.
    ASSERT_TRUE(click("PLAY"));
    EXPECT_EQ(m->exit_action, 1);

    Provider pv;
    VivovaLauncherCModProvider p{};
    p.user_data = &pv;
    p.commit = provider_commit;
    p.error = provider_error;
    m->mod_provider = &p;
    LauncherModPreparation prep;
    g_launch_commit = &prep;

    m->exit_action = 0;
    // Left over from an earlier failure; a successful commit must clear it.
    std::strcpy(m->mods_message, "old");
    footer_play_press(m.get());
    // The commit has already finished when the press returns, so the launch goes through without
    // another frame.
    EXPECT_EQ(pv.commits, 1);
    EXPECT_EQ(m->exit_action, 1);
    EXPECT_STREQ(m->mods_message, "");

    // 3: the reason on the Mods view.
    m->exit_action = 0;
    pv.ok = false;
    pv.error = "Disc build failed.";
    footer_play_press(m.get());
    EXPECT_EQ(m->exit_action, 0);
    EXPECT_EQ(m->view, 4);
    EXPECT_STREQ(m->mods_message, "Disc build failed.");

    // 2: a commit is running; the loop finishes the launch.
    m->view = 0;
    m->mods_message[0] = '\0';
    // Set by hand to imitate a commit in progress. The press must then change neither the view nor
    // exit_action.
    prep.busy = true;
    footer_play_press(m.get());
    EXPECT_EQ(m->exit_action, 0);
    EXPECT_EQ(m->view, 0);
    prep.busy = false;

    // The synchronous commit's failure stays on the current view.
    g_launch_commit = nullptr;
    // The provider still fails here, so what differs from the earlier failure is the missing
    // preparation object.
    footer_play_press(m.get());
    EXPECT_EQ(m->view, 0);
    EXPECT_STREQ(m->mods_message, "Disc build failed.");
    EXPECT_EQ(m->exit_action, 0);
}

// The patch is enabled but names a missing file. Its failure has to stop the launch before the
// provider is asked, which the commit count of 0 shows.
TEST_F(Footer, AFailingRomPatchGoesToTheModsView) {
    Provider pv;
    VivovaLauncherCModProvider p{};
    p.user_data = &pv;
    p.commit = provider_commit;
    m->mod_provider = &p;
    m->rom_patch_offered = true;
    m->settings.rom_patch_enabled = 1;
    std::strcpy(m->settings.rom_patch_path, "/patches/missing.ips");
    footer_play_press(m.get());
    EXPECT_EQ(m->view, 4);
    EXPECT_EQ(m->exit_action, 0);
    EXPECT_EQ(pv.commits, 0);
}

// Each row starts from a launchable model and breaks one thing, so its text can come from that
// cause alone. The last row breaks nothing and gets the general sentence.
TEST_F(Footer, TheDisabledPlayTooltipNamesTheFirstMissingThing) {
    const struct {
        const char* what;
        void (*set)(LauncherModel*);
        const char* tip;
    } cases[] = {
        {"bios file",
         [](LauncherModel* m) {
             m->bios_used = true;
             m->bios_required_name = "SCPH-1001 BIOS";
         },
         "Select the SCPH-1001 BIOS first"},
        {"bios", [](LauncherModel* m) { m->bios_used = true; },
         "Select a valid BIOS first (or Use OpenBIOS when this build allows it)."},
        {"no image", [](LauncherModel* m) { m->image_selected = false; }, "Select a valid Disc first"},
        {"unidentified", [](LauncherModel* m) { std::strcpy(m->image_size_text, "--"); }, "Select a valid Disc first"},
        {"unknown disc", [](LauncherModel* m) { m->disc_verdict = 0; }, "Select a verified Disc first"},
        {"refused disc", [](LauncherModel* m) { m->disc_verdict = 3; }, "Select a verified Disc first"},
        {"job", [](LauncherModel* m) { m->job_running = true; }, "Wait for the current setup job to finish"},
        {"detail",
         [](LauncherModel* m) {
             // This is a different field from disc_verdict, which launchable has set to 1. The
             // message is added on a second line below the heading.
             m->verdict = 2;
             std::strcpy(m->verdict_message, "Track 2 differs.");
         },
         "Disc not verified\nTrack 2 differs."},
        {"other", [](LauncherModel*) {}, "Select a valid Disc first"},
    };
    // Every round resets the whole model, because a flag such as bios_used left from an earlier
    // row would win over the cause being tested.
    for (const auto& c : cases) {
        *m = LauncherModel{};
        // The reset also wiped what SetUp had filled in, so the profile and the noun are put back
        // before the tooltip is asked for.
        m->profile = &kSystemProfilePsx;
        m->media_noun = "Disc";
        launchable();
        c.set(m.get());
        char tip[512];
        footer_play_tooltip(m.get(), tip, sizeof tip);
        EXPECT_STREQ(tip, c.tip) << c.what;
    }
    // The noun falls back to ROM.
    m->media_noun = nullptr;
    m->image_selected = false;
    char tip[64];
    footer_play_tooltip(m.get(), tip, sizeof tip);
    EXPECT_STREQ(tip, "Select a valid ROM first");

    // Shown while hovering the disabled button; a click there opens setup.
    m->setup_supported = true;
    hover("PLAY");
    EXPECT_TRUE(shown("Select a valid ROM first")) << h.all_text();
    // The same disabled button that explains itself on hover leads to the setup wizard when
    // clicked, provided setup is supported.
    ASSERT_TRUE(click("PLAY"));
    EXPECT_TRUE(m->setup_open);
}

// View 8 is the choice of netplay mode. It drops PLAY and RESUME, while QUIT GAME stays for as
// long as a game is running.
TEST_F(Footer, InGameShowsQuitAndResumeAndTheModeChoiceHasNoPlay) {
    m->in_game = true;
    frame();
    EXPECT_TRUE(shown("RESUME"));
    EXPECT_FALSE(shown("PLAY"));
    ASSERT_TRUE(click("QUIT GAME"));
    EXPECT_EQ(m->exit_action, 2);

    m->exit_action = 0;
    m->view = 8;
    frame();
    EXPECT_TRUE(shown("QUIT GAME"));
    EXPECT_FALSE(shown("RESUME"));

    // NETPLAY beside PLAY on views 0 to 2 while netplay is offered.
    m->in_game = false;
    netplay();
    // View 5 is the counterexample: it keeps PLAY but lies outside the range that offers NETPLAY.
    for (int view : {0, 1, 2, 5}) {
        m->view = view;
        frame();
        EXPECT_EQ(shown("NETPLAY"), view <= 2) << view;
        EXPECT_TRUE(shown("PLAY")) << view;
    }
    m->view = 8;
    frame();
    EXPECT_FALSE(shown("NETPLAY"));
    EXPECT_FALSE(shown("PLAY"));
    m->view = 2;
    ASSERT_TRUE(click("NETPLAY"));
    // NETPLAY leads to the mode choice and does not join or queue for anything yet.
    EXPECT_EQ(m->view, 8);
}

TEST_F(Footer, DashboardAndSettingsRows) {
    frame();
    EXPECT_TRUE(shown("Skip launcher on boot"));
    ASSERT_TRUE(click("Heartbeat diagnostics"));
    // This toggle takes effect at once, whereas the skip toggle below leaves its setting at 0 and
    // raises a confirmation flag.
    EXPECT_EQ(m->settings.freeze_heartbeat, 1);
    // The skip toggle asks first.
    ASSERT_TRUE(click("Skip launcher on boot"));
    EXPECT_EQ(m->settings.SkipLauncher, 0);
    EXPECT_TRUE(m->skip_confirm);

    m->view = 1;
    frame();
    // Being on the settings view is not enough: without stored defaults there is nothing to
    // restore, so the button is missing until has_defaults is set.
    EXPECT_FALSE(shown("Restore Defaults"));
    m->has_defaults = true;
    frame();
    ASSERT_TRUE(click("Restore Defaults")) << h.all_text();
    EXPECT_TRUE(m->restore_confirm);
}

// Checks both sides of the limit: 707 points show the single Actions button, 708 show the full
// row.
TEST_F(Footer, TheBrowserRowFoldsIntoAPopupBelow708Points) {
    netplay();
    m->view = 3;
    m->netplay_mode = 2;
    frame(707);
    EXPECT_TRUE(shown("Actions"));
    EXPECT_FALSE(shown("Host Lobby"));
    frame(708);
    EXPECT_FALSE(shown("Actions"));
    EXPECT_TRUE(shown("Host Lobby"));
    EXPECT_TRUE(shown("Network Settings")) << h.all_text();
    EXPECT_TRUE(shown("Refresh"));
    EXPECT_TRUE(shown("Automatch"));

    // The popup's rows, and its Network Settings with the client's URL.
    np.texts["lobby_url"] = "wss://lobby.example";
    ASSERT_TRUE(click("Actions", 707));
    // The click opens the popup; this further frame draws its rows so that they can be found.
    frame(707);
    EXPECT_TRUE(shown("Host Lobby")) << h.all_text();
    EXPECT_TRUE(shown("Automatch"));
    const TextRun* ns = h.find_text("Network Settings");
    ASSERT_NE(ns, nullptr);
    // The position comes from the frame with the popup open, and the width stays at 707 so that
    // the popup remains part of what is drawn.
    h.click((ns->min.x + ns->max.x) / 2, (ns->min.y + ns->max.y) / 2, [&] { body(707); });
    EXPECT_TRUE(m->network_dialog_open);
    // Opening the dialog fills the model's field from the client's text, so the dialog starts with
    // the address in use.
    EXPECT_STREQ(m->lobby_url, "wss://lobby.example");

    // LAN mode offers Join Direct in the automatch place.
    m->netplay_mode = 1;
    // At 708 points the row is wide again, so the button is pressed directly and not through the
    // popup.
    ASSERT_TRUE(click("Join Direct", 708));
    EXPECT_TRUE(m->join_direct_open);
}

// The entry depends on the offer, the queue state and the waiting count, in that order. State 0 is
// idle, 1 is queued, and 2 and 3 both mean that a match offer needs an answer.
TEST_F(Footer, TheAutomatchEntryReadsTheQueue) {
    netplay();
    const struct {
        bool drop;
        int offered, state, waiting;
        const char* tip;
    } cases[] = {
        {true, 0, 0, 0, "This build has no automatch support yet"},
        {false, 0, 0, 0, "This lobby server does not offer automatch"},
        {false, 1, 2, 0, "Answer the match offer to continue"},
        {false, 1, 3, 0, "Answer the match offer to continue"},
        {false, 1, 1, 2, "Others are waiting in this queue - click to leave"},
        {false, 1, 1, 0, "Nobody else is waiting yet - click to leave"},
        {false, 1, 0, 0, "Queue for a match against anyone else waiting"},
    };
    for (const auto& c : cases) {
        FakeNetplay f;
        // Removes the callback from the table, which must read differently from a callback that is
        // present and answers 0: the first concerns the build, the second the server.
        if (c.drop) f.drop(&Table::automatch_offered);
        f.ints["automatch_offered"] = c.offered;
        f.ints["automatch_state"] = c.state;
        f.ints["automatch_waiting"] = c.waiting;
        EXPECT_STREQ(footer_automatch_tooltip(f.get()), c.tip);
    }
    char label[80];
    np.ints["automatch_state"] = 1;
    // 125 seconds are 2 full minutes and 5 left over, shown with two digits as 2:05.
    np.ints["automatch_seconds"] = 125;
    // The label goes through the emoji layer (the bolt may become a sprite).
    char want[80];
    footer_automatch_label(np.get(), label, sizeof label);
    emoji_display("⚡ Queued 2:05", want, sizeof want);
    EXPECT_STREQ(label, want);
    // Without a client table the label is the plain one, so the function has to accept null.
    footer_automatch_label(nullptr, label, sizeof label);
    emoji_display("⚡ Automatch", want, sizeof want);
    EXPECT_STREQ(label, want);

    // Queued in the wide row: the count under the button, and a press leaves.
    m->view = 3;
    m->netplay_mode = 2;
    np.ints["automatch_offered"] = 1;
    np.ints["automatch_waiting"] = 3;
    // 900 points is above the folding limit, so the entry stands in the row itself.
    frame(900);
    EXPECT_TRUE(shown("3 waiting"));
    // State 1 from the label check above still holds, so the button says Queued and pressing it
    // means leaving.
    ASSERT_TRUE(click("Queued", 900));
    EXPECT_EQ(np.count("automatch_cancel"), 1);
    // A match offer waits: the entry is disabled.
    np.ints["automatch_state"] = 2;
    // Forgets the cancel counted above, so that the sum of 0 below covers this click alone.
    np.clear_calls();
    ASSERT_TRUE(click("Automatch", 900));
    EXPECT_EQ(np.count("automatch_cancel") + np.count("automatch_queue"), 0);
}

// Steps one room through host, guest and leaving by changing the snapshot between frames. The row
// takes its state from that snapshot, while its actions go to the fake client.
TEST_F(Footer, TheRoomRowForHostAndGuest) {
    netplay();
    LobbySnapshot s{};
    s.is_host = true;
    s.seated_count = 1;
    Provider pv;
    VivovaLauncherCModProvider p{};
    p.user_data = &pv;
    m->mod_provider = &p;
    // Captures the snapshot by reference, so each change to s shows in the next frame without a
    // new lambda.
    auto room = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1400, 720));
        ImGui::Begin("##room", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        footer_draw_lobby_actions(m.get(), h.theme, s, 0, 600, 1280);
        ImGui::End();
    };
    h.frame(room);
    EXPECT_NE(h.find_text("Settings"), nullptr);
    EXPECT_NE(h.find_text("Mods"), nullptr);
    ASSERT_NE(h.find_text("PLAY"), nullptr);
    // Copied by value because later frames replace the harness's text, and this position is used
    // again for the hovers and the click.
    const TextRun play_run = *h.find_text("PLAY");
    const TextRun* play = &play_run;
    // One seated player is too few to start, so the host's PLAY is dimmed at first.
    EXPECT_LT(play->alpha(), h.theme.colours[9][3]);

    // The disabled PLAY explains the first thing that holds the start.
    const struct {
        // The rows show which reason wins. With two seated and all three counts at 1, the host's
        // own missing files are named; clearing that count brings up the readiness text, and
        // clearing that one too leaves the pending files.
        int seated, missing_local, not_ready, files_pending;
        bool rom;
        const char* tip;
    } cases[] = {
        {1, 0, 0, 0, false, "Waiting for another player to join"},
        {2, 0, 0, 0, true, "Select your copy of the game first"},
        {2, 1, 1, 1, false, "Select the files this lobby's mods need first"},
        {2, 0, 1, 1, false, "Waiting for every player to be ready (their copy of the game, or this lobby's mods)"},
        {2, 0, 0, 1, false, "Waiting for every player to select the files this lobby's mods need"},
    };
    for (const auto& c : cases) {
        s.seated_count = c.seated;
        s.local_missing_count = c.missing_local;
        s.not_ready_count = c.not_ready;
        s.files_pending_count = c.files_pending;
        s.rom_needed = c.rom;
        h.mouse_at((play->min.x + play->max.x) / 2, (play->min.y + play->max.y) / 2);
        h.frame(room);
        // Two frames for the same reason as in the fixture's hover helper: the tooltip's first one
        // is hidden.
        h.frame(room);
        EXPECT_NE(h.find_text(c.tip), nullptr) << c.tip << "\n" << h.all_text();
    }
    // Everyone ready: PLAY starts the match.
    s = LobbySnapshot{};
    s.is_host = true;
    // Two seated players with every other count at 0 leave nothing to hold the start.
    s.seated_count = 2;
    h.click((play->min.x + play->max.x) / 2, (play->min.y + play->max.y) / 2, room);
    EXPECT_EQ(np.count("start_match"), 1);

    // A guest still without the game image selects it; others wait.
    s.is_host = false;
    s.rom_needed = true;
    h.frame(room);
    EXPECT_NE(h.find_text("Select Disc"), nullptr) << h.all_text();
    EXPECT_NE(h.find_text("Room Info"), nullptr);
    EXPECT_NE(h.find_text("View Mods"), nullptr);
    s.rom_needed = false;
    h.frame(room);
    EXPECT_NE(h.find_text("Waiting for the host to start"), nullptr);

    // Leaving clears the room and goes back to the list.
    m->view = 7;
    // These values are all set to something that leaving must undo, since a fresh model would pass
    // the checks below by itself.
    m->lobby_joined = true;
    m->room_seats = 4;
    m->room_settings_open = true;
    m->lobby_list_requested = true;
    // This is a global and not part of the model, so it would carry over into other tests if
    // leaving did not reset it.
    g_lobby_rom_dismissed = true;
    const TextRun* leave = h.find_text("Leave Lobby");
    ASSERT_NE(leave, nullptr);
    h.click((leave->min.x + leave->max.x) / 2, (leave->min.y + leave->max.y) / 2, room);
    EXPECT_EQ(np.count("leave_lobby"), 1);
    EXPECT_EQ(m->view, 3);
    EXPECT_FALSE(m->lobby_joined);
    EXPECT_EQ(m->room_seats, 0);
    EXPECT_FALSE(m->room_settings_open);
    EXPECT_FALSE(m->lobby_list_requested);
    EXPECT_FALSE(g_lobby_rom_dismissed);
}

// Runs the same input against a disabled and an enabled button. Keyboard and mouse are tried
// separately because each could slip past the disabled state on its own.
TEST_F(Footer, ADisabledCallToActionNeverFires) {
    bool enabled = false, fired = false, focus = false;
    auto cta = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 200));
        ImGui::Begin("##cta", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::SetCursorScreenPos(ImVec2(100, 50));
        // The request applies to the next item, so it has to stand directly before the button.
        if (focus) ImGui::SetKeyboardFocusHere();
        // Dropped after one frame, or the focus would be forced back again in each frame of the
        // key presses.
        focus = false;
        // The call stands on the left because || skips its right side: with the operands swapped
        // the button would no longer be drawn once it had fired. Keeping the old value matters
        // since a press spans several frames.
        fired = neon_cta("##go", "", ImVec2(210, 46), enabled, true) || fired;
        ImGui::End();
    };
    for (bool on : {false, true}) {
        enabled = on;
        fired = false;
        focus = true;
        // Gives the focus request a frame to be made before a key arrives.
        h.frame(cta);
        h.press(ImGuiKey_Space, cta);
        EXPECT_EQ(fired, on) << "space " << on;
        fired = false;
        h.press(ImGuiKey_Enter, cta);
        // Enter is checked for the disabled button alone; nothing is claimed here about what it
        // does to an enabled one.
        if (!on) {
            EXPECT_FALSE(fired) << "enter";
        }
        fired = false;
        // The button starts at 100, 50 and measures 210 by 46, so its middle is 205, 73.
        h.click(205, 73, cta);
        EXPECT_EQ(fired, on) << "click " << on;
    }

    // An icon alone is centred as 21 points of content.
    h.frame(cta);
    const ImDrawList* list = nullptr;
    // The window's draw list is picked by its owner's name, because the vertices of other lists
    // must not take part in the search.
    for (const ImDrawList* l : h.lists())
        if (l->_OwnerName && std::strcmp(l->_OwnerName, "##cta") == 0) list = l;
    ASSERT_NE(list, nullptr);
    // The loop above ended with the button enabled, so the icon is expected in the full ink and
    // not in a dimmed one.
    const ImU32 ink = ImGui::GetColorU32(ImVec4(h.theme.colours[9][0], h.theme.colours[9][1],
                                                h.theme.colours[9][2], h.theme.colours[9][3]));
    bool found = false;
    // Tries each run of three neighbouring vertices as the icon's triangle; the bound keeps the
    // last read, i + 2, inside the buffer.
    for (int i = 0; i + 2 < list->VtxBuffer.Size; ++i) {
        const ImDrawVert* v = &list->VtxBuffer[i];
        if (v[0].col != ink || v[1].col != ink || v[2].col != ink) continue;
        // With 21 points of content the left edge is 100 + (210 - 21) / 2 = 194.5. The triangle
        // then reaches right to 205.5 and lies 6.05 above and below the middle line at 73.
        const float ox = 100 + (210 - kNeonPlayIconWidth) / 2;
        found = found || (v[0].pos.x == ox && v[1].pos.x == ox && v[2].pos.x == ox + 11 &&
                          v[0].pos.y == 73 - 6.05f && v[1].pos.y == 73 + 6.05f && v[2].pos.y == 73);
    }
    EXPECT_TRUE(found);
}

}  // namespace

namespace {

// First looks for the accent colours in the drawn vertices, then uses the keyboard alone to reach
// the disabled button and read its reason.
TEST_F(Footer, ADisabledPlayIsFlatAndGreyAndTheKeyboardLearnsWhy) {
    // Any vertex of PLAY's face in the accent colours, at any alpha.
    const auto accent_on_play = [&] {
        const TextRun* play = h.find_text("PLAY");
        if (!play) return false;
        const auto rgb = [](const float* c) {
            // The alpha bits are cut from both sides of the comparison, so a faded accent still
            // counts as accent.
            return ImGui::GetColorU32(ImVec4(c[0], c[1], c[2], 1.0f)) & ~IM_COL32_A_MASK;
        };
        const ImU32 a = rgb(h.theme.colours[TH_ACCENT_STRONG]), b = rgb(h.theme.colours[TH_ACCENT_DEEP]);
        for (const ImDrawList* l : h.lists())
            for (const ImDrawVert& v : l->VtxBuffer) {
                // The caption's box is grown by 110 sideways and 26 up and down to take in the
                // face around the word.
                const bool inside = v.pos.x >= play->min.x - 110 && v.pos.x <= play->max.x + 110 &&
                                    v.pos.y >= play->min.y - 26 && v.pos.y <= play->max.y + 26;
                const ImU32 c = v.col & ~IM_COL32_A_MASK;
                // Vertices with an alpha of zero are passed over because they paint nothing.
                if (inside && (v.col & IM_COL32_A_MASK) && (c == a || c == b)) return true;
            }
        return false;
    };
    // The disabled state comes last on purpose for what follows: image_selected stays false for
    // the keyboard steps below.
    for (bool launchable_now : {true, false}) {
        m->image_selected = launchable_now;
        frame();
        EXPECT_EQ(accent_on_play(), launchable_now) << launchable_now;
    }
    // Backspace brings the keys to PLAY, and its reason shows as on hover.
    frame();
    // Checked before the key is pressed, so the text found afterwards must come from the focus and
    // not from a tooltip that was already up.
    EXPECT_FALSE(shown("Select a valid Disc first"));
    h.press(ImGuiKey_Backspace, [&] { body(1280); });
    frame();
    EXPECT_TRUE(shown("Select a valid Disc first")) << h.all_text();
    h.press(ImGuiKey_Space, [&] { body(1280); });
    // Space reaches the focused button but must not start the game while it is disabled.
    EXPECT_EQ(m->exit_action, 0);
}

// During a game the row begins with QUIT GAME. An exit_action of 2 shows that Space landed there,
// since RESUME is a different button.
TEST_F(Footer, BackspaceBringsTheFocusToTheRowsFirstButton) {
    m->in_game = true;
    frame();
    h.press(ImGuiKey_Backspace, [&] { body(1280); });
    h.press(ImGuiKey_Space, [&] { body(1280); });
    EXPECT_EQ(m->exit_action, 2);
}

// Draws a mode card with a read-only address field below it, and checks the card's size, colour
// and click before trying to edit the field.
TEST_F(Footer, TheModeCardAndTheCopyableField) {
    bool clicked = false;
    float after = 0;
    char text[32] = "203.0.113.9:7777";
    auto page = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, 600));
        ImGui::Begin("##cards", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::SetCursorScreenPos(ImVec2(40, 40));
        // As with the call-to-action button, the call comes before || so that the card is drawn in
        // every frame and an earlier click is kept.
        clicked = np_mode_card(h.theme, "online", "Online Netplay", "Play with anyone on the lobby server.", 360,
                               true) || clicked;
        // Read between the two widgets, this is the card's bottom plus its gap: from a top of 40,
        // a height of 150 and a gap of 14 give 204.
        after = ImGui::GetCursorScreenPos().y;
        np_copyable_readonly_input("##addr", text, sizeof text, h.theme);
        ImGui::End();
    };
    h.frame(page);
    EXPECT_FLOAT_EQ(after, 40 + 150 + 14);
    const TextRun* title = h.find_text("Online Netplay");
    ASSERT_NE(title, nullptr);
    // The card starts at 40, so the title is inset by about 20.
    EXPECT_NEAR(title->min.x, 60, 2);
    const float* accent = h.theme.colours[10];
    EXPECT_EQ(title->colour, ImGui::GetColorU32(ImVec4(accent[0], accent[1], accent[2], accent[3])));
    // Lies inside the card, which covers 40 to 400 across and 40 to 190 down, and well away from
    // its title.
    h.click(200, 120, page);
    EXPECT_TRUE(clicked);

    // The field takes no typing.
    const TextRun* field = h.find_text("203.0.113.9");
    ASSERT_NE(field, nullptr);
    // The click puts the cursor into the field; without it the keys below would go elsewhere and
    // the check would prove nothing.
    h.click(field->min.x + 4, (field->min.y + field->max.y) / 2, page);
    h.type("x");
    // Typed characters are taken in when the next frame runs, so one is drawn before Backspace
    // follows.
    h.frame(page);
    h.press(ImGuiKey_Backspace, page);
    // Neither the added x nor the deletion may have reached the caller's buffer.
    EXPECT_STREQ(text, "203.0.113.9:7777");
}

}  // namespace

#include "tests/launcher/views/support/view_fixture.h"

namespace {

// Uses the fixture for the launcher's whole frame, so the footer's place comes from the real
// layout and not from a window built by the test.
class FooterInFrame : public ViewTest {};

TEST_F(FooterInFrame, PlayEndsTheFrameBelowTheBodyAndStartsTheGame) {
    // The same launchable state as in the Footer fixture, needed here again because this fixture
    // has a model of its own.
    model->image_selected = true;
    std::strcpy(model->image_path, "/games/game.cue");
    std::strcpy(model->image_size_text, "700 MB");
    model->disc_verdict = 1;
    frame();
    // "PLAY" alone: the header's system name holds it too.
    std::optional<DrawnText> play;
    // Compares the whole text, since a search for part of it would also match the system name in
    // the header.
    for (const DrawnText& t : texts())
        if (t.text == "PLAY") play = t;
    ASSERT_TRUE(play.has_value());
    // The row's right part of the window, under everything else.
    EXPECT_GT(play->min.x, 1280 - 210 - 16);
    // PLAY must lie in the lowest 92 points of the 720 high window.
    EXPECT_GT(play->min.y, 720 - 92);
    ASSERT_TRUE(shows("Skip launcher on boot"));
    const ImVec2 at((play->min.x + play->max.x) / 2, (play->min.y + play->max.y) / 2);
    // A click takes three frames: the mouse arrives, the button goes down, and the release
    // completes it. Pressing in the first frame would give the button no chance to be hovered
    // beforehand.
    frame(1280, 720, at, false);
    frame(1280, 720, at, true);
    frame(1280, 720, at, false);
    EXPECT_EQ(model->exit_action, 1);
}

}  // namespace
