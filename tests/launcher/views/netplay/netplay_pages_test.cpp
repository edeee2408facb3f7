// The mode choice, the sign-in page and the lobby browser against the fake
// client: the sign-in timers on a test clock, the cards' routes, the browser's
// once-per-run start, the connection line, the lobby rows, the players-online
// column's width rule and the blocked list sent to the matchmaker.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "launcher/model/launcher_model.h"
#include "tests/launcher/views/netplay/netplay_fixture.h"

namespace {

// These tests draw the netplay pages headless and check what appears, where the view number goes
// and which calls reach the fake client. Each page helper hands one drawing function to the
// fixture's `page`, so a test alternates between changing the model, the fake's values or the test
// clock and drawing another frame. The pages keep state in the model from frame to frame, so the
// order of frames inside a test matters. Views 8, 9 and 3 are the mode choice, the sign-in page
// and the lobby browser, and `netplay_mode` is 2 for online and 1 for LAN / Direct IP. Two
// keyboard tests draw the whole UI instead.
class NetplayPages : public NetplayTest {
protected:
    void mode_page() { page([&] { draw_netplay_mode_page(model.get(), theme); }); }
    void signin_page() { page([&] { draw_signin_page(model.get(), theme); }); }
    void browser(float w = 1200, float h = 680) { page([&] { draw_netplay(model.get(), theme); }, w, h); }
    // The state is 1 while a sign-in is being checked or waited for, 2 once signed in and 3 after
    // a failure; one test also writes 0 directly for no sign-in under way. A test that skips this
    // helper gets a server without sign-in, and so the guest route.
    void offer_sign_in(int state) {
        fake.ints["sign_in_offered"] = 1;
        fake.ints["sign_in_state"] = state;
    }
    // Matches a recorded call exactly, arguments included, so `set_browse_mode(1)` and
    // `set_browse_mode(2)` are counted apart. `fake.count` takes the bare name and counts a call
    // whatever its arguments were.
    int sent(const std::string& call) const { return int(std::count(fake.calls.begin(), fake.calls.end(), call)); }
};

TEST_F(NetplayPages, TheOnlineCardWaitsFiveSecondsForASavedSignIn) {
    model->view = 8;
    offer_sign_in(1);
    mode_page();
    ASSERT_TRUE(shows("Checking your saved sign-in…"));
    EXPECT_FALSE(says("Sign in with Discord so your name"));
    // The press succeeds as soon as the card is found, even though it is disabled. The unchanged
    // view on the next line is what proves that the card did nothing.
    ASSERT_TRUE(press("Online Netplay"));
    EXPECT_EQ(model->view, 8) << "disabled while the check runs";

    // The two readings bracket the five seconds: 104.9 is 4.9 seconds into a wait that began at
    // 100, and 105.1 is just past the limit. State 1 never changes, so only the clock can unlock
    // the card.
    g_test_clock = 104.9;
    mode_page();
    EXPECT_FALSE(shows("Still checking"));
    g_test_clock = 105.1;
    mode_page();
    EXPECT_TRUE(shows("Still checking your saved sign-in — you can continue as a guest."));
    EXPECT_TRUE(says("Sign in with Discord so your name is yours"));
    ASSERT_TRUE(press("Online Netplay"));
    EXPECT_EQ(model->view, 9) << "offered and not signed in: the sign-in page";
}

TEST_F(NetplayPages, TheCardsLeadToTheBrowserInTheirMode) {
    model->view = 8;
    mode_page();
    EXPECT_TRUE(says("This server does not offer sign-in, so you will play as a guest."));
    ASSERT_TRUE(press("Online Netplay"));
    EXPECT_EQ(model->view, 3);
    EXPECT_EQ(model->netplay_mode, 2);
    EXPECT_STREQ(model->lobby_status, "Connecting to lobby server…");

    model->view = 8;
    // Seeds a stale status so that the empty string expected below proves the LAN card clears it,
    // rather than finding it empty already.
    std::snprintf(model->lobby_status, sizeof model->lobby_status, "old");
    mode_page();
    ASSERT_TRUE(press("LAN / Direct IP"));
    EXPECT_EQ(model->view, 3);
    EXPECT_EQ(model->netplay_mode, 1);
    EXPECT_STREQ(model->lobby_status, "");

    // Signed in: straight on, with the account's name under the cards.
    model->view = 8;
    // With state 2 the online card goes straight to view 3; the first test showed the same card
    // leading to view 9 when sign-in was offered but not done.
    offer_sign_in(2);
    fake.texts["signed_in_name"] = "Ada";
    mode_page();
    EXPECT_TRUE(shows("Signed in as"));
    EXPECT_TRUE(in_colour("Ada", TH_SUCCESS));
    ASSERT_TRUE(press("Online Netplay"));
    EXPECT_EQ(model->view, 3);

    // A failed sign-in names the client's reason; without one, none.
    model->view = 8;
    offer_sign_in(3);
    fake.texts["sign_in_error"] = "denied";
    mode_page();
    EXPECT_TRUE(in_colour("Not signed in — denied", TH_WARNING));
    fake.texts.erase("sign_in_error");
    mode_page();
    EXPECT_TRUE(shows("Not signed in"));
    // Rules out a dangling dash when the client gives no reason.
    EXPECT_FALSE(shows("Not signed in —"));
}

TEST_F(NetplayPages, RetryAppearsOnlyAfterMoreThanTenSecondsOfWaiting) {
    model->view = 9;
    offer_sign_in(1);
    signin_page();
    EXPECT_TRUE(shows("Waiting for Discord…"));
    EXPECT_FALSE(shows("Sign in with Discord"));
    // Exactly ten seconds is still too early, because the limit must be exceeded. At 110.5 the
    // button appears.
    g_test_clock = 110.0;
    signin_page();
    EXPECT_FALSE(shows("Retry Discord Sign In"));
    g_test_clock = 110.5;
    signin_page();
    ASSERT_TRUE(shows("Retry Discord Sign In"));
    ASSERT_TRUE(press("Retry Discord Sign In"));
    EXPECT_EQ(fake.count("start_sign_in"), 1);
    // The fake stays in state 1 and the clock at 110.5, so the button can only vanish because
    // pressing it restarted the wait.
    signin_page();
    EXPECT_FALSE(shows("Retry Discord Sign In")) << "the wait starts again";

    // Any other state resets the timer and offers the first button.
    fake.ints["sign_in_state"] = 0;
    signin_page();
    ASSERT_TRUE(press("Sign in with Discord"));
    EXPECT_EQ(fake.count("start_sign_in"), 2);
    fake.ints["sign_in_state"] = 1;
    // The first waiting frame after the reset comes at 200, so the wait counts from there. A timer
    // kept from 110.5 would already read 89.5 seconds and show the button.
    g_test_clock = 200.0;
    signin_page();
    EXPECT_FALSE(shows("Retry Discord Sign In"));

    ASSERT_TRUE(press("Back"));
    EXPECT_EQ(model->view, 8);

    // Signed in while waiting: on to the browser, nothing drawn.
    model->view = 9;
    // The page checks for a finished sign-in before it draws, so this one frame changes the view
    // and the mode and leaves no heading behind.
    fake.ints["sign_in_state"] = 2;
    signin_page();
    EXPECT_EQ(model->view, 3);
    EXPECT_EQ(model->netplay_mode, 2);
    EXPECT_FALSE(shows("SIGN IN"));
}

// Without a client table both pages must still draw, and pressing the sign-in button must not call
// through the null pointer.
TEST_F(NetplayPages, TheSignInPageDrawsWithoutATable) {
    model->netplay = nullptr;
    signin_page();
    EXPECT_TRUE(shows("SIGN IN"));
    ASSERT_TRUE(press("Sign in with Discord"));
    mode_page();
    EXPECT_TRUE(shows("NETPLAY"));
}

// Two frames separate what happens once from what happens per frame: the two startup calls are
// sent once, while the browse mode and the pump go out on both frames.
TEST_F(NetplayPages, TheBrowserStartsOnceAndAsksForTheListOncePerVisit) {
    model->view = 3;
    browser();
    browser();
    // Gives the position of a call's first occurrence, or the length of the list if it was never
    // made. The two counts checked first are therefore needed: with the second call missing, the
    // order check would pass anyway.
    const auto at = [&](const std::string& c) {
        return std::find(fake.calls.begin(), fake.calls.end(), c) - fake.calls.begin();
    };
    EXPECT_EQ(sent("startup_option_b(1)"), 1);
    EXPECT_EQ(sent("startup_option_a(1)"), 1);
    EXPECT_LT(at("startup_option_b(1)"), at("startup_option_a(1)"));
    EXPECT_TRUE(model->lobby_list_requested);
    EXPECT_EQ(sent("set_browse_mode(2)"), 2);
    EXPECT_EQ(fake.count("pump"), 2);

    model->netplay_mode = 1;
    browser();
    EXPECT_EQ(sent("set_browse_mode(1)"), 1);

    // No table or no netplay: nothing at all.
    fake.clear_calls();
    model->netplay_offered = false;
    browser();
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_FALSE(shows("LOBBIES"));
}

TEST_F(NetplayPages, ThePlayerWithoutANameIsAskedForOneOnce) {
    model->settings.player_name[0] = '\0';
    browser();
    EXPECT_TRUE(model->name_dialog_open);
    EXPECT_TRUE(model->name_dialog_forced);
    // Closes the dialog as if the player had dismissed it, still without a name. The next frame
    // must not open it again.
    model->name_dialog_open = false;
    browser();
    EXPECT_FALSE(model->name_dialog_open) << "asked once";

    // A signed-in account's name is enough.
    model->name_dialog_forced = false;
    offer_sign_in(2);
    fake.texts["signed_in_name"] = "Ada";
    browser();
    EXPECT_FALSE(model->name_dialog_open);
}

TEST_F(NetplayPages, TheConnectionLineFollowsTheClient) {
    std::snprintf(model->lobby_status, sizeof model->lobby_status, "Connecting to lobby server…");
    fake.ints["connecting"] = 1;
    browser();
    EXPECT_STREQ(model->lobby_status, "Connecting to lobby server…");
    // Neither connecting nor connected: the attempt has ended without success, so the waiting text
    // turns into the failure text.
    fake.ints["connecting"] = 0;
    browser();
    EXPECT_STREQ(model->lobby_status, "Could not reach lobby server.");
    EXPECT_TRUE(in_colour("Could not reach lobby server.", TH_WARNING));

    // The failure text replaced the waiting text, so it is put back to show that a successful
    // connection clears it.
    std::snprintf(model->lobby_status, sizeof model->lobby_status, "Connecting to lobby server…");
    fake.ints["connected"] = 1;
    browser();
    EXPECT_STREQ(model->lobby_status, "");
}

TEST_F(NetplayPages, LobbyRowsShowLatencySpectatorsAndKind) {
    auto row = [](const char* name, int latency, bool estimated) {
        VivovaLauncherCNetplayLobbyInfo r = fake_lobby("id", name, 1, 4);
        r.latency_ms = latency;
        r.latency_estimated = estimated;
        return r;
    };
    // One row for each latency form: a negative value is unknown and shows a dim dash, an estimate
    // gets a tilde and stays dim, and a measured value is plain. The last row has no name, to
    // bring out the substitute title.
    fake.lobbies = {row("Unknown", -1, false), row("Guess", 40, true), row("Measured", 25, false),
                    row("", 30, false)};
    // The tags depend on the fields separately: row 1 has both kind and password, row 2 only the
    // kind and row 3 only the password. When both are present the kind comes before the lock.
    fake.lobbies[1].kind = 1;
    fake.lobbies[1].password_required = 1;
    fake.lobbies[2].kind = 1;
    fake.lobbies[3].password_required = 1;
    fake.lobbies[2].spectators_allowed = 1;
    fake.lobbies[2].max_spectators = 3;
    fake.lobbies[2].spectators = 2;
    browser();
    EXPECT_TRUE(in_colour("—", TH_DIM));
    EXPECT_TRUE(in_colour("~40 ms", TH_DIM));
    EXPECT_TRUE(in_colour("25 ms", TH_TEXT));
    EXPECT_TRUE(shows("Guess  [DIR-Irov] [locked]"));
    EXPECT_TRUE(shows("Measured  [DIR-Irov]"));
    EXPECT_TRUE(shows("Unnamed lobby  [locked]"));
    EXPECT_TRUE(shows("2/3"));
    EXPECT_TRUE(in_colour("No", TH_DIM));
    EXPECT_TRUE(shows("1/4"));
    EXPECT_FALSE(shows("No lobbies yet"));

    ASSERT_TRUE(press("Measured"));
    // The selection is the row's zero-based index in the client's list, and "Measured" is the
    // third entry.
    EXPECT_EQ(model->lobby_selected, 2);

    fake.lobbies.clear();
    browser();
    EXPECT_TRUE(shows("No lobbies yet - host one."));
}

// With the keyboard the lobby view's controls are reached in order: from a
// row of the lobby table, Down goes on past the table to the footer's
// buttons, and Up comes back through the rows.
TEST_F(NetplayPages, TheArrowKeysGoOnFromTheLobbyTableToTheFooter) {
    fake.lobbies = {fake_lobby("a", "First", 1, 2), fake_lobby("b", "Second", 1, 2)};
    model->view = 3;
    // The footer lies outside the netplay page, so the whole UI is drawn here instead of using the
    // `browser` helper.
    const auto whole = [&] { draw_ui(model.get(), theme, 1280, 0); };
    frame();
    frame();
    const std::optional<DrawnText> row = find("First");
    ASSERT_TRUE(row);
    const ImVec2 at((row->min.x + row->max.x) / 2, (row->min.y + row->max.y) / 2);
    // A click takes two frames, one with the button down and one with it released at the same
    // point.
    frame(1280, 720, at, true);
    frame(1280, 720, at, false);
    // Estimates the focused item's screen height by adding the window's position to its
    // window-relative navigation rectangle; index 0 is the main layer. With nothing focused it
    // gives -1, which fails the check on `start` below.
    const auto focused_y = [] {
        const ImGuiContext& g = *GImGui;
        return g.NavWindow && g.NavId ? g.NavWindow->Pos.y + g.NavWindow->NavRectRel[0].GetCenter().y : -1.0f;
    };
    const float start = focused_y();
    ASSERT_GT(start, 0.0f) << "the clicked row has no keyboard focus";
    float lowest = start;
    // Twelve presses are far more than two rows need. The greatest height seen is kept, since y
    // grows downwards and the focus need not end at its lowest point.
    for (int i = 0; i < 12; ++i) {
        harness->press(ImGuiKey_DownArrow, whole);
        lowest = std::max(lowest, focused_y());
    }
    // The footer is the frame's last 92 points.
    EXPECT_GT(lowest, 720.0f - 92.0f) << "Down stayed inside the lobby table (from y " << start << ")";
    float highest = lowest;
    for (int i = 0; i < 12; ++i) {
        harness->press(ImGuiKey_UpArrow, whole);
        highest = std::min(highest, focused_y());
    }
    EXPECT_LE(highest, start) << "Up did not come back to the rows";
}

// The keyboard alone reaches the table of lobbies, as it reaches every other
// list: from the header, where the page starts, Down comes to the rows (not
// past them to the footer), Down and Up move through them, and Enter on a row
// picks it.
TEST_F(NetplayPages, TheKeyboardAloneMovesThroughTheLobbyRows) {
    fake.lobbies = {fake_lobby("a", "First", 1, 2), fake_lobby("b", "Second", 1, 2)};
    model->view = 3;
    const auto whole = [&] { draw_ui(model.get(), theme, 1280, 0); };
    frame();
    frame();
    const auto focused_y = [] {
        const ImGuiContext& g = *GImGui;
        return g.NavWindow && g.NavId ? g.NavWindow->Pos.y + g.NavWindow->NavRectRel[0].GetCenter().y : -1.0f;
    };
    // Rows move as the status line above them comes and goes: found afresh.
    const auto on = [&](const char* row) {
        const std::optional<DrawnText> t = find(row);
        const float y = focused_y();
        return t && y >= t->min.y - 12.0f && y <= t->max.y + 12.0f;
    };
    bool reached = false;
    // Stops at the first press that lands on "First", so the next Down starts from a known row.
    // The limit of 24 keeps a focus that never arrives from looping forever.
    for (int i = 0; i < 24 && !reached; ++i) {
        harness->press(ImGuiKey_DownArrow, whole);
        reached = on("First");
    }
    ASSERT_TRUE(reached) << "Down never came to the first row (focus at y " << focused_y() << ")";
    harness->press(ImGuiKey_DownArrow, whole);
    EXPECT_TRUE(on("Second")) << "focus at y " << focused_y();
    harness->press(ImGuiKey_Enter, whole);
    // Enter selects by index, so the second row gives 1 and, after going Up, the first row gives
    // 0.
    EXPECT_EQ(1, model->lobby_selected);
    harness->press(ImGuiKey_UpArrow, whole);
    EXPECT_TRUE(on("First")) << "focus at y " << focused_y();
    harness->press(ImGuiKey_Enter, whole);
    EXPECT_EQ(0, model->lobby_selected);
}

TEST_F(NetplayPages, JoinNeedsAUsableDisc) {
    fake.lobbies = {fake_lobby("id", "Room", 1, 2)};
    browser();
    const std::optional<DrawnText> join = find("Join");
    ASSERT_TRUE(join);
    // The header's "Join" comes first; the row's button is the second.
    float alpha = -1.0f;
    // Each match overwrites the last, so the loop ends with the opacity of the row's button. If no
    // run matched, the -1 would fail the first check below.
    for (const view_test::TextRun& r : harness->texts())
        if (r.text == "Join") alpha = r.alpha();
    EXPECT_GE(alpha, 0.0f);
    EXPECT_LT(alpha, 1.0f) << "disabled without a checked disc";
}

TEST_F(NetplayPages, PlayersOnlineNeedEightHundredEightyPoints) {
    VivovaLauncherCNetplayOnlinePlayer me{}, other{}, blocked{};
    std::snprintf(me.name, sizeof me.name, "Me");
    me.is_self = 1;
    std::snprintf(other.name, sizeof other.name, "Bo");
    std::snprintf(other.player_id, sizeof other.player_id, "bo-id");
    // Bo hosts a lobby and reads "Hosting". The empty initialisers leave these flags at zero for
    // "Me", who therefore reads "Browsing".
    other.in_lobby = other.hosts_lobby = 1;
    std::snprintf(blocked.name, sizeof blocked.name, "Hidden");
    std::snprintf(blocked.player_id, sizeof blocked.player_id, "bad-id");
    fake.online_players = {me, other, blocked};
    // Moderation is keyed by player id. A blocked player loses the row altogether, while an
    // ignored one keeps it with a tag.
    vivova_moderation_set("bad-id", "Hidden", VIVOVA_MODERATION_BLOCKED);
    vivova_moderation_set("bo-id", "Bo", VIVOVA_MODERATION_IGNORED);

    // 879 and 880 sit on either side of the limit, so an off-by-one in the comparison would show.
    browser(879);
    EXPECT_EQ(child("netplay_online"), nullptr);
    EXPECT_FALSE(shows("PLAYERS ONLINE"));
    browser(880);
    ASSERT_NE(child("netplay_online"), nullptr);
    EXPECT_TRUE(shows("PLAYERS ONLINE"));
    EXPECT_TRUE(in_colour("Me", TH_ACCENT));
    EXPECT_TRUE(shows("(you)"));
    EXPECT_TRUE(shows("(ignored)"));
    EXPECT_TRUE(in_colour("Hosting", TH_SUCCESS));
    EXPECT_TRUE(in_colour("Browsing", TH_DIM));
    EXPECT_FALSE(shows("Hidden")) << "blocked players are left out";

    // LAN / Direct IP has no column at any width.
    model->netplay_mode = 1;
    browser(1200);
    EXPECT_EQ(child("netplay_online"), nullptr);
}

// The list is sent when a connection begins and when the blocked ids change while connected, not
// on each frame.
TEST_F(NetplayPages, TheBlockedListGoesOutOnEveryConnectionAndChange) {
    vivova_moderation_set("b1", "One", VIVOVA_MODERATION_BLOCKED);
    browser();
    EXPECT_EQ(fake.count("set_blocked_list"), 0) << "not connected";
    fake.ints["connected"] = 1;
    browser();
    browser();
    EXPECT_EQ(sent("set_blocked_list(\"b1\")"), 1) << "once per connection";
    fake.ints["connected"] = 0;
    browser();
    fake.ints["connected"] = 1;
    browser();
    EXPECT_EQ(sent("set_blocked_list(\"b1\")"), 2) << "again after reconnecting, unchanged";
    vivova_moderation_set("b2", "Two", VIVOVA_MODERATION_BLOCKED);
    browser();
    EXPECT_EQ(sent("set_blocked_list(\"b1;b2\")"), 1) << "again when it changes";
    vivova_moderation_set("i1", "Three", VIVOVA_MODERATION_IGNORED);
    browser();
    // The total is still three: two sends of the first list, one for each connection, and one of
    // the longer list.
    EXPECT_EQ(fake.count("set_blocked_list"), 3) << "ignoring changes nothing sent";
}

TEST_F(NetplayPages, AFullBlockedListArrivesWhole) {
    std::string want;
    for (int i = 0; i < 512; ++i) {
        char id[40];
        // Each id is padded with zeros to 39 characters, which fills the 40-byte buffer with its
        // terminator. The padding also makes numeric and alphabetical order agree, so the expected
        // string does not depend on which of them the store uses.
        std::snprintf(id, sizeof id, "%039d", i);
        ASSERT_EQ(std::strlen(id), 39u);
        vivova_moderation_set(id, "x", VIVOVA_MODERATION_BLOCKED);
        want += (i ? ";" : "") + std::string(id);
    }
    // Makes sure that the store kept every id, so a short list further on would have to come from
    // the sending side.
    ASSERT_EQ(vivova_moderation_count(), 512);
    fake.ints["connected"] = 1;
    browser();
    ASSERT_EQ(fake.count("set_blocked_list"), 1);
    std::string got;
    for (const std::string& c : fake.calls)
        if (c.rfind("set_blocked_list(", 0) == 0) got = c;
    EXPECT_EQ(got, "set_blocked_list(\"" + want + "\")");
    // 512 ids of 39 characters and 511 separators make 20479, which is 512 times 40 less one.
    EXPECT_EQ(want.size(), 512u * 40u - 1u);
}

TEST_F(NetplayPages, TheServerChatShowsWhileConnectedOnline) {
    browser();
    EXPECT_FALSE(shows("SERVER CHAT"));
    fake.ints["connected"] = 1;
    browser();
    EXPECT_TRUE(shows("SERVER CHAT"));
    ASSERT_NE(child("netplay_server_chat"), nullptr);
    EXPECT_FLOAT_EQ(child("netplay_server_chat")->Size.y, 230.0f);
    // The lobby list leaves room for it when the page is tall enough.
    const float gap = std::max(2 * ImGui::GetStyle().ItemSpacing.y, 10.0f);
    // The page is 680 high by default. With a gap of 10, for example, the lobby list gets 680 -
    // 230 - 10 - 2 = 438.
    EXPECT_FLOAT_EQ(child("netplay_lobbies")->Size.y, 680.0f - 230.0f - gap - 2.0f);
}

TEST_F(NetplayPages, TheDisplaySizeComboNeedsTwoSizes) {
    static const char* const one[] = {"Small"};
    static const char* const two[] = {"Small", "Large"};
    model->netplay_choices = one;
    model->netplay_choice_count = 1;
    mode_page();
    EXPECT_FALSE(shows("Your display"));
    model->netplay_choices = two;
    model->netplay_choice_count = 2;
    // The choice is a zero-based index, so 1 selects "Large".
    model->settings.netplay_choice = 1;
    mode_page();
    EXPECT_TRUE(shows("Your display"));
    EXPECT_TRUE(shows("Large"));
}

}  // namespace
