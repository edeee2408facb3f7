// The lobby room over the recording netplay client: the snapshot's seat and
// spectator rules, the drop rules, the Join Direct and Host Lobby checks, the
// settings limits and the download gate.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/model/system_profiles.h"
#include "launcher/views/lobby_dialogs.h"
#include "launcher/views/lobby_room.h"
#include "launcher/views/views_internal.h"
#include "tests/launcher/views/view_harness.h"
#include "tests/support/fake_netplay.h"

namespace {

using Table = VivovaLauncherCNetplayCallbacks;
using view_test::TextRun;
using view_test::ViewHarness;

// Feeds the lobby room code from a fake client and checks the snapshots it builds, the client
// calls it makes and the status texts it leaves in the model. Rule tests call the lobby functions
// directly, with a snapshot from snap() or one filled by hand, while dialog tests draw into a
// window and click on labels. The lobby code reads its time from this variable through fake_clock,
// so tests move time forward by adding seconds.
double s_now = 100.0;
double fake_clock() { return s_now; }

class LobbyRoom : public ::testing::Test {
protected:
    void SetUp() override {
        // The views read the theme through this global, which points into the fixture's harness,
        // so TearDown clears it before the harness goes away.
        g_th = &h.theme;
        // The reset comes before the clock is set, so that it cannot undo the fake clock, and it
        // clears room state kept outside the model.
        lobby_room_reset_for_test();
        lobby_room_set_clock_for_test(fake_clock);
        s_now = 100.0;
        m = std::make_unique<LauncherModel>();
        m->profile = &kSystemProfilePsx;
        m->media_noun = "Disc";
        m->player_count = 2;
        m->netplay_offered = true;
        m->netplay = np.get();
        m->lobby_joined = true;
    }
    void TearDown() override {
        lobby_room_reset_for_test();
        g_th = nullptr;
    }
    LobbySnapshot snap() {
        // Built anew on each call, so changes to the fake's numbers or members show up in the next
        // snapshot.
        LobbySnapshot s;
        np_lobby_snapshot(m.get(), np.get(), &s);
        return s;
    }
    void body(void (*draw)(LauncherModel*, const LauncherTheme&)) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1280, 720));
        ImGui::Begin("##frame", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        draw(m.get(), h.theme);
        ImGui::End();
    }
    // Clicks the last drawn run holding `label` (dialog titles come first).
    bool click(const std::string& label, void (*draw)(LauncherModel*, const LauncherTheme&)) {
        // Two frames before the search, so that popups have opened and settled and the click lands
        // where the label finally is.
        h.frame([&] { body(draw); });
        h.frame([&] { body(draw); });
        std::optional<TextRun> hit;
        // Keeps overwriting the hit, so the last match wins. For "Join Direct" that is the button
        // and not the dialog title with the same words.
        for (const TextRun& t : h.texts())
            if (t.text.find(label) != std::string::npos) hit = t;
        if (!hit) return false;
        const ImVec2 c((hit->min.x + hit->max.x) / 2, (hit->min.y + hit->max.y) / 2);
        h.click(c.x, c.y, [&] { body(draw); });
        return true;
    }

    ViewHarness h{1280.0f, 720.0f, "psx", true};
    FakeNetplay np;
    std::unique_ptr<LauncherModel> m;
};

TEST_F(LobbyRoom, SeatCountFallsBackAndStaysInTwoToEight) {
    struct Case {
        int reported;  // room_max_players; 0: slot missing
        int room_seats;
        int expect;
    } cases[] = {{1, 6, 6}, {12, 0, 8}, {3, 0, 3}, {1, 1, 2}, {0, 5, 5}};
    for (const Case& c : cases) {
        if (c.reported)
            np.ints["room_max_players"] = c.reported;
        else
            np.drop(&Table::room_max_players);
        m->room_seats = c.room_seats;
        EXPECT_EQ(snap().seat_count, c.expect) << c.reported << " " << c.room_seats;
        // A usable report is also written back to the model, and as reported: 12 is stored as 12
        // although the snapshot counts 8 seats.
        if (c.reported >= 2) {
            EXPECT_EQ(m->room_seats, c.reported);
        }
    }
}

TEST_F(LobbyRoom, SpectatorSeatsAreCappedAndNeedABase) {
    np.ints["allow_spectators"] = 1;
    np.ints["max_spectators"] = 9;
    np.ints["spectator_slot_base"] = 8;
    // A spectator's place is its slot minus the base: 9 - 8 = 1 for Watcher. Far would be at 20 -
    // 8 = 12, outside the four places.
    np.members = {fake_member(0, "Host", true, true), fake_member(9, "Watcher"), fake_member(20, "Far")};
    np.members[1].spectator = 1;
    np.members[2].spectator = 1;
    LobbySnapshot s = snap();
    EXPECT_EQ(s.spectator_capacity, 4);
    EXPECT_TRUE(s.spectator_present[1]);
    EXPECT_STREQ(s.spectators[1].name, "Watcher");
    EXPECT_TRUE(s.seat_present[0]);
    // A base of 0 would lay the spectators over the player seats, so it leaves no spectator
    // capacity at all.
    np.ints["spectator_slot_base"] = 0;
    EXPECT_EQ(snap().spectator_capacity, 0);
}

TEST_F(LobbyRoom, LinkedRoomsNeedFourSeatsAndAKindOrTheOffer) {
    struct Case {
        int seats, kind, link;
        // Three seats are too few even with both the kind and the link set. From four seats on
        // either one is enough, and with neither the mode stays off.
        bool expect;
    } cases[] = {{3, 1, 1, false}, {4, 1, 0, true}, {4, 0, 1, true}, {4, 0, 0, false}};
    for (const Case& c : cases) {
        np.ints["room_max_players"] = c.seats;
        np.ints["lobby_kind"] = c.kind;
        np.ints["link_available"] = c.link;
        EXPECT_EQ(snap().link_mode, c.expect) << c.seats << c.kind << c.link;
    }
}

TEST_F(LobbyRoom, NamesAreCutAtTheirFields) {
    np.overfill = true;
    np.ints["member_count"] = 1;
    LobbySnapshot s = snap();
    // A length below the field's size means that the terminating zero is still inside the field
    // after the cut.
    EXPECT_LT(std::strlen(s.seats[0].name), sizeof s.seats[0].name);
}

TEST_F(LobbyRoom, DropRulesAsATable) {
    struct Case {
        const char* what;
        bool host;
        int from, target, row;  // target 0 players, 1 spectators
        bool may_spectate;
        const char* call;  // expected call prefix, or "" for none
        const char* status;
    } cases[] = {
        {"onto itself", true, 1, 0, 1, false, "", ""},
        {"guest moves another", false, 0, 0, 2, false, "", ""},
        {"host moves a guest", true, 1, 0, 2, false, "move_member(1, 2)", ""},
        {"host to spectators without leave", true, 0, 1, 0, false, "",
         "This room cannot run the match with the host in the spectator table."},
        {"host to spectators with leave", true, 0, 1, 0, true, "move_member(0, 8)", ""},
        {"guest onto a taken seat", false, 1, 0, 0, false, "seat_swap_request(0)", ""},
        {"guest onto an empty seat", false, 1, 0, 2, false, "seat_move_self(2)", ""},
        {"slot in no table", true, 40, 0, 0, false, "", ""},
        {"row outside the room", true, 1, 0, 7, false, "", ""},
    };
    for (const Case& c : cases) {
        // Filled by hand with player slots 0 to 3 and spectator slots 8 and 9. Slot 40 is
        // therefore in no table, and row 7 lies outside the four seats.
        LobbySnapshot s{};
        s.seat_count = 4;
        s.spectator_capacity = 2;
        s.spectator_base = 8;
        s.is_host = c.host;
        s.seats[0] = fake_member(0, "Hosty", c.host, true);
        s.seats[1] = fake_member(1, "Guest", !c.host);
        s.seat_present[0] = s.seat_present[1] = true;
        np.ints["host_may_spectate"] = c.may_spectate ? 1 : 0;
        np.clear_calls();
        // The status stays in the model between cases, so an old message would otherwise be taken
        // for this case's result.
        m->lobby_status[0] = '\0';
        lobby_drop_member(m.get(), np.get(), s, c.from, c.target, c.row);
        std::string made;
        // Asking whether the host may spectate is a query and not a move, so it is left out. A
        // spectator row becomes a slot by adding the base, so row 0 shows up as move_member(0, 8).
        for (const std::string& call : np.calls)
            if (call.rfind("host_may_spectate", 0) != 0) made = call;
        EXPECT_EQ(made, c.call) << c.what;
        EXPECT_STREQ(m->lobby_status, c.status) << c.what;
    }
}

TEST_F(LobbyRoom, RefusedMovesExplainThemselves) {
    LobbySnapshot s{};
    s.seat_count = 2;
    s.seats[0] = fake_member(0, "Me", true);
    s.seat_present[0] = true;
    s.seats[1] = fake_member(1, "Other");
    s.seat_present[1] = true;
    // Without the swap slot a guest cannot ask for the taken seat, so the drop ends in a message.
    // Rows count from 0 and labels from 1, so row 1 is P2.
    np.drop(&Table::seat_swap_request);
    lobby_drop_member(m.get(), np.get(), s, 0, 0, 1);
    EXPECT_STREQ(m->lobby_status, "P2 is taken.");
    s.seat_present[1] = false;
    // A result other than 0 means that the move was refused. The seat has to be empty to get here,
    // since a taken one leads to the swap path.
    np.ints["seat_move_self"] = 1;
    lobby_drop_member(m.get(), np.get(), s, 0, 0, 1);
    EXPECT_STREQ(m->lobby_status, "Could not move to P2 (seat refused by the host).");
}

TEST_F(LobbyRoom, CreateNeedsAGoodPortAndAKnownAddress) {
    struct Case {
        const char* port;
        bool ok;
    } ports[] = {{"0", false}, {"65536", false}, {"77a7", false}, {"", false}, {"1", true}, {"65535", true}};
    for (const Case& c : ports) EXPECT_EQ(np_port_text_ok(c.port), c.ok) << c.port;
    // The port is good from here on, so the refusals below can only come from the address texts,
    // which are placeholders and not addresses.
    std::strcpy(m->host_port_text, "7777");
    std::strcpy(m->host_address, "Detecting...");
    EXPECT_FALSE(np_host_create_enabled(m.get()));
    std::strcpy(m->host_address, "Unavailable");
    EXPECT_FALSE(np_host_create_enabled(m.get()));
}

TEST_F(LobbyRoom, JoinDirectRefusesAnAddressThatDoesNotFit) {
    m->join_direct_open = true;
    std::strcpy(m->direct_host, "a-very-long-host-name.example.org");  // 33 bytes
    std::strcpy(m->direct_port, "7777");
    ASSERT_TRUE(click("Join Direct", draw_join_direct_modal)) << h.all_text();
    // The length is checked before the client is called, and the dialog stays open so that the
    // address can be corrected.
    EXPECT_EQ(np.count("join_lobby"), 0);
    EXPECT_STREQ(m->lobby_status, kNpDirectAddressTooLong);
    EXPECT_TRUE(m->join_direct_open);
}

TEST_F(LobbyRoom, JoinDirectPassesTheLanAddressAndKeepsTheEndpoint) {
    m->join_direct_open = true;
    std::strcpy(m->direct_host, "192.168.1.20");
    std::strcpy(m->direct_port, "7777");
    // 0 is the client's success result; on it the dialog closes and the endpoint is stored as host
    // and port joined by a colon.
    np.ints["join_lobby"] = 0;
    ASSERT_TRUE(click("Join Direct", draw_join_direct_modal));
    ASSERT_EQ(np.count("join_lobby"), 1);
    EXPECT_STREQ(m->lan_room_endpoint, "192.168.1.20:7777");
    EXPECT_FALSE(m->join_direct_open);
    EXPECT_TRUE(m->lobby_joined);
}

TEST_F(LobbyRoom, SettingsLimitsAndEndpointSplit) {
    struct Case {
        int in, delay, prediction;
    } limits[] = {{1, 2, 2}, {0, 2, 2}, {35, 20, 16}, {10, 10, 10}};
    for (const Case& c : limits) {
        EXPECT_EQ(lobby_limit_delay(c.in), c.delay);
        EXPECT_EQ(lobby_limit_prediction(c.in), c.prediction);
    }
    char ip[64], port[16];
    // The colons inside the brackets belong to the address, so only the one after them starts the
    // port, and the brackets stay in the result.
    lobby_split_endpoint("[::1]:9000", ip, port);
    EXPECT_STREQ(ip, "[::1]");
    EXPECT_STREQ(port, "9000");
    // Without a port in the text the split fills in 7777.
    lobby_split_endpoint("host.lan", ip, port);
    EXPECT_STREQ(ip, "host.lan");
    EXPECT_STREQ(port, "7777");
}

TEST_F(LobbyRoom, DownloadsNeedEveryTransferSlotAndAYes) {
    np.ints["mod_can_transfer"] = 1;
    EXPECT_TRUE(lobby_mod_transfer_offered(np.get()));
    np.ints["mod_can_transfer"] = 0;
    EXPECT_FALSE(lobby_mod_transfer_offered(np.get()));
    np.ints["mod_can_transfer"] = 1;
    np.drop(&Table::mod_download_all);
    EXPECT_FALSE(lobby_mod_transfer_offered(np.get()));
    // A fresh client, because np has already lost another slot and would be refused for that
    // reason alone.
    FakeNetplay none;
    none.drop(&Table::mod_can_transfer);
    EXPECT_FALSE(lobby_mod_transfer_offered(none.get()));
}

TEST_F(LobbyRoom, KeepMySeatDeclinesRequestsForThirtySeconds) {
    np.ints["in_room"] = 1;
    np.ints["room_max_players"] = 2;
    np.members = {fake_member(0, "Me", true, true), fake_member(1, "Bob")};
    np.swap_name = "Bob";
    np.swap_from = 1;
    // A global of the lobby view; left false, the ROM prompt could cover the button that this test
    // clicks.
    s_lobby_rom_dismissed = true;  // the ROM prompt stays closed
    ASSERT_TRUE(click("Keep my seat", draw_lobby)) << h.all_text();
    EXPECT_GE(np.count("seat_swap_respond"), 1);
    np.clear_calls();
    // 30 - 10.5 leaves 19.5 seconds; cut to 19 and raised by one, the text says 20, so the
    // countdown does not show 0 while time is left.
    s_now += 10.5;  // 19.5 s left: the whole seconds plus one
    h.frame([&] { body(draw_lobby); });
    // The fake still reports the same request, so a single drawn frame has to decline it exactly
    // once without showing the question.
    EXPECT_EQ(np.count("seat_swap_respond"), 1);
    EXPECT_NE(h.find_text("Declining seat requests for another 20 s."), nullptr) << h.all_text();
    EXPECT_EQ(h.find_text("wants to swap seats"), nullptr);
    // 30.5 seconds have now passed since the click, just over the limit, so the same pending
    // request is shown to the player again.
    s_now += 20;
    np.clear_calls();
    h.frame([&] { body(draw_lobby); });
    h.frame([&] { body(draw_lobby); });
    EXPECT_NE(h.find_text("Bob wants to swap seats with you."), nullptr) << h.all_text();
}

}  // namespace
