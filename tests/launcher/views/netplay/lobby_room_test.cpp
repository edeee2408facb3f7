// The lobby room over the recording netplay client: the snapshot's seat and
// spectator rules, the drop rules, the Join Direct and Host Lobby checks, the
// settings limits and the download gate.
#include <gtest/gtest.h>
#include <imgui.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/model/system_profiles.h"
#include "launcher/views/frame/views_internal.h"
#include "launcher/views/netplay/lobby_dialogs.h"
#include "launcher/views/netplay/lobby_room.h"
#include "tests/launcher/views/support/panel_fakes.h"
#include "tests/launcher/views/support/view_harness.h"
#include "tests/support/fake_netplay.h"

namespace {

using Table = VivovaLauncherCNetplayCallbacks;
using view_test::TextRun;
using view_test::ViewHarness;

// Time moves only when a test changes this value. SetUp puts it back to 100.0, so no test sees the
// seconds another one added.
double s_now = 100.0;
double fake_clock() { return s_now; }

// Required files of the feature "pack/wide" for the files prompt.
std::vector<VivovaLauncherCModResource> s_files;
// The record starts zeroed, so `selected` stays 0 and the file counts as missing until a test sets
// it. snprintf cuts a long id or label at its field.
VivovaLauncherCModResource required_file(const char* id) {
    VivovaLauncherCModResource r{};
    std::snprintf(r.id, sizeof r.id, "%s", id);
    std::snprintf(r.label, sizeof r.label, "File %s", id);
    r.required = 1;
    return r;
}
// body() and click() take a plain two-argument draw function. This adapter supplies the third
// argument, the client, from the model, where SetUp has put it.
void files_prompt(LauncherModel* m, const LauncherTheme& th) { lobby_required_files_prompt(m, th, m->netplay); }

// Fixture for the room views. Each test gets its own harness, recording client and model, but the
// room code also keeps state outside the model (dismissals, the clock, the theme pointer), which
// is why both SetUp and TearDown reset it.
class LobbyRoom : public ::testing::Test {
protected:
    void SetUp() override {
        // The views reach the theme through this global. It points into the harness, a member of
        // this fixture, so TearDown has to clear it before the harness is destroyed.
        g_th = &h.theme;
        lobby_room_reset_for_test();
        lobby_room_set_clock_for_test(fake_clock);
        s_now = 100.0;
        m = std::make_unique<LauncherModel>();
        m->profile = &kSystemProfilePsx;
        m->media_noun = "Disc";
        m->player_count = 2;
        m->netplay_offered = true;
        m->netplay = np.get();
        // Tests start as if already in a room. One that checks that a refused Create does not join
        // has to turn this off first.
        m->lobby_joined = true;
    }
    void TearDown() override {
        lobby_room_reset_for_test();
        g_th = nullptr;
    }
    // Builds a snapshot from whatever the fake client answers at this moment, so a test can change
    // np and call it again. The call also writes to the model: the seat count test reads the
    // stored room_seats afterwards.
    LobbySnapshot snap() {
        LobbySnapshot s;
        np_lobby_snapshot(m.get(), np.get(), &s);
        return s;
    }
    // Draws one view inside a host window that fills the harness display. The fixed position and
    // size, with saved settings off, keep coordinates the same from frame to frame, which the
    // click helpers depend on. It must be called inside h.frame or h.click.
    void body(void (*draw)(LauncherModel*, const LauncherTheme&)) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1280, 720));
        ImGui::Begin("##frame", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        draw(m.get(), h.theme);
        ImGui::End();
    }
    // Clicks the last drawn run holding `label` (dialog titles come first).
    bool click(const std::string& label, void (*draw)(LauncherModel*, const LauncherTheme&)) {
        // ImGui sizes and centres popups from what the previous frame measured, so the first frame
        // may place text where it will not stay. The second frame gives positions that can be
        // clicked.
        h.frame([&] { body(draw); });
        h.frame([&] { body(draw); });
        // A copy and not a pointer, since h.click draws more frames while the position is in use.
        // The loop has no break, so a later match replaces an earlier one: for "Join Direct" the
        // button wins over the title.
        std::optional<TextRun> hit;
        for (const TextRun& t : h.texts())
            if (t.text.find(label) != std::string::npos) hit = t;
        // A label that was not drawn gives false without clicking. Callers wrap the call in
        // ASSERT_TRUE, so the test stops there instead of checking the effects of a click that
        // never happened.
        if (!hit) return false;
        const ImVec2 c((hit->min.x + hit->max.x) / 2, (hit->min.y + hit->max.y) / 2);
        h.click(c.x, c.y, [&] { body(draw); });
        return true;
    }

    // A run reading exactly `text` drawn in theme colour `c`.
    bool run_in(const std::string& text, int c) {
        // Packed the same way ImGui packs its draw colours, so the comparison is exact on all four
        // channels. Text drawn in the right colour but faded does not match.
        const ImU32 want = ImGui::GetColorU32(
            ImVec4(h.theme.colours[c][0], h.theme.colours[c][1], h.theme.colours[c][2], h.theme.colours[c][3]));
        for (const TextRun& t : h.texts())
            if (t.text == text && t.colour == want) return true;
        return false;
    }
    // A disc the host dialog accepts.
    void usable_disc() {
        m->image_selected = true;
        m->disc_verdict = 1;
        m->disc_examined = 1;
        std::strcpy(m->disc_identity_text, "SLUS-00000");
    }

    // Members are destroyed in reverse order: the model goes first, then the client it points to,
    // then the harness. Keep this order, because the model holds a raw pointer to the client.
    ViewHarness h{1280.0f, 720.0f, "psx", true};
    FakeNetplay np;
    std::unique_ptr<LauncherModel> m;
};

TEST_F(LobbyRoom, SeatCountFallsBackAndStaysInTwoToEight) {
    // A reported count below 2 is not used and the model's room_seats takes its place; the result
    // is then held within 2 to 8. So {1, 6} gives 6, {12, 0} gives 8, and {1, 1} falls back to 1
    // and is raised to 2.
    struct Case {
        int reported;  // room_max_players; 0: slot missing
        int room_seats;
        int expect;
    } cases[] = {{1, 6, 6}, {12, 0, 8}, {3, 0, 3}, {1, 1, 2}, {0, 5, 5}};
    for (const Case& c : cases) {
        // The loop never restores a dropped slot, so the case without the slot must stay last.
        if (c.reported)
            np.ints["room_max_players"] = c.reported;
        else
            np.drop(&Table::room_max_players);
        m->room_seats = c.room_seats;
        EXPECT_EQ(snap().seat_count, c.expect) << c.reported << " " << c.room_seats;
        // A usable report is also stored in the model, and stored as it came: with 12 reported the
        // snapshot says 8 seats while room_seats becomes 12.
        if (c.reported >= 2) {
            EXPECT_EQ(m->room_seats, c.reported);
        }
    }
}

TEST_F(LobbyRoom, SpectatorSeatsAreCappedAndNeedABase) {
    np.ints["allow_spectators"] = 1;
    np.ints["max_spectators"] = 9;
    np.ints["spectator_slot_base"] = 8;
    // Spectator rows are counted from the base: slot 9 with base 8 is row 1. Slot 20 would be row
    // 12, beyond the four rows the snapshot keeps.
    np.members = {fake_member(0, "Host", true, true), fake_member(9, "Watcher"), fake_member(20, "Far")};
    np.members[1].spectator = 1;
    np.members[2].spectator = 1;
    LobbySnapshot s = snap();
    EXPECT_EQ(s.spectator_capacity, 4);
    EXPECT_TRUE(s.spectator_present[1]);
    EXPECT_STREQ(s.spectators[1].name, "Watcher");
    EXPECT_TRUE(s.seat_present[0]);
    // Seat slots start at 0, so a base of 0 leaves spectators no range of their own. The capacity
    // drops to 0 although the client still allows spectators and still asks for 9.
    np.ints["spectator_slot_base"] = 0;
    EXPECT_EQ(snap().spectator_capacity, 0);
}

TEST_F(LobbyRoom, LinkedRoomsNeedFourSeatsAndAKindOrTheOffer) {
    // The first row has both the kind and the offer but only three seats, and is refused. The
    // others have four seats: either the kind or the offer is enough alone, and with neither the
    // room is not linked.
    struct Case {
        int seats, kind, link;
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
    // A length strictly below the field size means the terminator lies inside the field, so the
    // cut name can be read as a C string.
    EXPECT_LT(std::strlen(s.seats[0].name), sizeof s.seats[0].name);
}

TEST_F(LobbyRoom, DropRulesAsATable) {
    // `from` is an absolute slot, while `row` counts within the target table. Dropping on
    // spectator row 0 therefore asks for slot 8, the base, as in "move_member(0, 8)". The same
    // drop differs by role: the host moves members directly, a guest can only move itself or ask
    // for a swap.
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
        // The snapshot is made by hand and not taken from the client, so only the rules in
        // lobby_drop_member are tested. Seats 0 and 1 are taken and 2 and 3 are free; row 7 lies
        // outside the four seats.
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
        m->lobby_status[0] = '\0';
        lobby_drop_member(m.get(), np.get(), s, c.from, c.target, c.row);
        std::string made;
        // Asking host_may_spectate is recorded like any other call, so it is skipped here. What
        // remains is the request that would change the room, or an empty string if the drop made
        // none.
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
    // Without the swap slot there is no way to ask the other player, so a drop on a taken seat can
    // only explain itself. Row 1 is shown to the player as P2.
    np.drop(&Table::seat_swap_request);
    lobby_drop_member(m.get(), np.get(), s, 0, 0, 1);
    EXPECT_STREQ(m->lobby_status, "P2 is taken.");
    s.seat_present[1] = false;
    // A nonzero answer from seat_move_self is a refusal. The seat is free in the snapshot by now,
    // so this covers a request that was sent and turned down, not one stopped beforehand.
    np.ints["seat_move_self"] = 1;
    lobby_drop_member(m.get(), np.get(), s, 0, 0, 1);
    EXPECT_STREQ(m->lobby_status, "Could not move to P2 (seat refused by the host).");
}

TEST_F(LobbyRoom, CreateNeedsAGoodPortAndAKnownAddress) {
    // A port is accepted when the whole text is digits and the value lies in 1 to 65535. Both ends
    // of the range are tried, along with 0, 65536, a letter in the middle and empty text.
    struct Case {
        const char* port;
        bool ok;
    } ports[] = {{"0", false}, {"65536", false}, {"77a7", false}, {"", false}, {"1", true}, {"65535", true}};
    for (const Case& c : ports) EXPECT_EQ(np_port_text_ok(c.port), c.ok) << c.port;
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
    // The address is refused before the client is asked. The dialog stays open, with the reason in
    // the status, so the player can correct the text.
    EXPECT_EQ(np.count("join_lobby"), 0);
    EXPECT_STREQ(m->lobby_status, kNpDirectAddressTooLong);
    EXPECT_TRUE(m->join_direct_open);
}

TEST_F(LobbyRoom, JoinDirectPassesTheLanAddressAndKeepsTheEndpoint) {
    m->join_direct_open = true;
    std::strcpy(m->direct_host, "192.168.1.20");
    std::strcpy(m->direct_port, "7777");
    // Zero is the client's success answer. The join then closes the dialog and keeps host and port
    // as a single "host:port" string in the model.
    np.ints["join_lobby"] = 0;
    ASSERT_TRUE(click("Join Direct", draw_join_direct_modal));
    ASSERT_EQ(np.count("join_lobby"), 1);
    EXPECT_STREQ(m->lan_room_endpoint, "192.168.1.20:7777");
    EXPECT_FALSE(m->join_direct_open);
    EXPECT_TRUE(m->lobby_joined);
}

TEST_F(LobbyRoom, SettingsLimitsAndEndpointSplit) {
    // Both limits share the lower end 2 but not the upper: delay stops at 20 and prediction at 16.
    // An input of 35 shows the difference, and 10 passes through both unchanged.
    struct Case {
        int in, delay, prediction;
    } limits[] = {{1, 2, 2}, {0, 2, 2}, {35, 20, 16}, {10, 10, 10}};
    for (const Case& c : limits) {
        EXPECT_EQ(lobby_limit_delay(c.in), c.delay);
        EXPECT_EQ(lobby_limit_prediction(c.in), c.prediction);
    }
    char ip[64], port[16];
    // The colons inside the brackets belong to the address; only the one after "]" separates the
    // port. The brackets stay in the ip text. An endpoint without a port gets 7777.
    lobby_split_endpoint("[::1]:9000", ip, port);
    EXPECT_STREQ(ip, "[::1]");
    EXPECT_STREQ(port, "9000");
    lobby_split_endpoint("host.lan", ip, port);
    EXPECT_STREQ(ip, "host.lan");
    EXPECT_STREQ(port, "7777");
}

TEST_F(LobbyRoom, DownloadsNeedEveryTransferSlotAndAYes) {
    np.ints["mod_can_transfer"] = 1;
    EXPECT_TRUE(lobby_mod_transfer_offered(np.get()));
    np.ints["mod_can_transfer"] = 0;
    EXPECT_FALSE(lobby_mod_transfer_offered(np.get()));
    // The client says yes again, so the missing download slot alone must turn the offer off.
    np.ints["mod_can_transfer"] = 1;
    np.drop(&Table::mod_download_all);
    EXPECT_FALSE(lobby_mod_transfer_offered(np.get()));
    // A second client is used because np has already lost mod_download_all. Here mod_can_transfer
    // is the only slot dropped, and a question that cannot be asked counts as no.
    FakeNetplay none;
    none.drop(&Table::mod_can_transfer);
    EXPECT_FALSE(lobby_mod_transfer_offered(none.get()));
}

TEST_F(LobbyRoom, KeepMySeatDeclinesRequestsForThirtySeconds) {
    np.ints["in_room"] = 1;
    np.ints["room_max_players"] = 2;
    np.members = {fake_member(0, "Me", true, true), fake_member(1, "Bob")};
    // The fake keeps this request pending however often it is answered, so every frame drawn
    // during the declining period meets it again.
    np.swap_name = "Bob";
    np.swap_from = 1;
    g_lobby_rom_dismissed = true;  // the ROM prompt stays closed
    ASSERT_TRUE(click("Keep my seat", draw_lobby)) << h.all_text();
    // At least one and not exactly one: the click answers the request, and further frames drawn by
    // the helper may decline it again.
    EXPECT_GE(np.count("seat_swap_respond"), 1);
    np.clear_calls();
    // The click came at 100.0 and the period is 30 s, so it ends at 130.0. At 110.5 there are 19.5
    // s left: 19 whole seconds plus one shows as 20, so the text does not reach 0 while requests
    // are still declined.
    s_now += 10.5;  // 19.5 s left: the whole seconds plus one
    h.frame([&] { body(draw_lobby); });
    EXPECT_EQ(np.count("seat_swap_respond"), 1);
    EXPECT_NE(h.find_text("Declining seat requests for another 20 s."), nullptr) << h.all_text();
    EXPECT_EQ(h.find_text("wants to swap seats"), nullptr);
    // Now 130.5, half a second past the end. The same pending request must be shown to the player
    // again instead of being declined.
    s_now += 20;
    np.clear_calls();
    h.frame([&] { body(draw_lobby); });
    h.frame([&] { body(draw_lobby); });
    EXPECT_NE(h.find_text("Bob wants to swap seats with you."), nullptr) << h.all_text();
}

TEST_F(LobbyRoom, DefaultLobbyNameFollowsARenamedPlayer) {
    // A lobby name counts as the default when it is empty or matches the one built from the old
    // player name. Only then does it follow the rename from Ann to Bea; "Race night" was chosen by
    // the player and stays.
    struct Case {
        const char* lobby;  // before Save
        const char* expect;
    } cases[] = {{"Ann's Lobby", "Bea's Lobby"}, {"", "Bea's Lobby"}, {"Race night", "Race night"}};
    for (const Case& c : cases) {
        std::strcpy(m->settings.player_name, "Ann");
        std::strcpy(m->lobby_name, c.lobby);
        std::strcpy(m->name_edit, "Bea");
        m->name_dialog_open = true;
        np.clear_calls();
        ASSERT_TRUE(click("Save", draw_player_name_modal)) << h.all_text();
        EXPECT_STREQ(m->settings.player_name, "Bea") << c.lobby;
        EXPECT_STREQ(m->lobby_name, c.expect) << c.lobby;
        EXPECT_EQ(np.count("set_display_name"), 1) << c.lobby;
        EXPECT_FALSE(m->name_dialog_open);
        // One frame with the flag off lets ImGui close the popup before the next round opens it
        // again.
        h.frame([&] { body(draw_player_name_modal); });
    }
}

TEST_F(LobbyRoom, CancelWithoutANameGoesBackToTheGameView) {
    m->settings.player_name[0] = '\0';
    // Any view other than 0 would do. It only has to differ from the game view, so that the
    // change, or its absence in the second half, can be seen.
    m->view = 7;
    m->name_dialog_open = true;
    m->name_dialog_forced = true;
    ASSERT_TRUE(click("Cancel", draw_player_name_modal)) << h.all_text();
    EXPECT_EQ(m->view, 0);
    EXPECT_FALSE(m->name_dialog_forced);
    EXPECT_FALSE(m->name_dialog_open);
    // With a name kept, Cancel only closes.
    std::strcpy(m->settings.player_name, "Ann");
    // Text typed but not saved must not survive Cancel. The edit field goes back to the kept name,
    // so the next opening starts from "Ann".
    std::strcpy(m->name_edit, "Typed");
    m->view = 7;
    m->name_dialog_open = true;
    h.frame([&] { body(draw_player_name_modal); });
    ASSERT_TRUE(click("Cancel", draw_player_name_modal)) << h.all_text();
    EXPECT_EQ(m->view, 7);
    EXPECT_STREQ(m->name_edit, "Ann");
}

TEST_F(LobbyRoom, CreateReportsAPortInUseByTheLobbyKind) {
    usable_disc();
    std::strcpy(m->host_address, "127.0.0.1");
    std::strcpy(m->host_port_text, "7777");
    // The same answer from the client is worded in two ways. For a LAN lobby the player chose the
    // port and is told to change it; otherwise the text speaks of no free port nearby and suggests
    // trying again.
    np.ints["host_lobby"] = -4;
    struct Case {
        bool lan;
        const char* status;
    } cases[] = {{true, "Port 7777 is already in use. Choose a different port for this LAN lobby."},
                 {false, "No free UDP port near 7777. Try again."}};
    for (const Case& c : cases) {
        m->hosting_lan = c.lan;
        m->host_dialog_open = true;
        np.clear_calls();
        ASSERT_TRUE(click("Create Lobby", draw_host_lobby_modal)) << h.all_text();
        // One call per click: the failure is reported and not retried. In the LAN round the view
        // checks the port before it asks the client, so UDP port 7777 has to be free on the
        // machine that runs this test.
        EXPECT_EQ(np.count("host_lobby"), 1) << c.lan;
        EXPECT_STREQ(np_host_create_status_for_test(), c.status);
        EXPECT_TRUE(m->host_dialog_open);
    }
}

TEST_F(LobbyRoom, ALanPortHeldElsewhereIsRefusedBeforeTheClient) {
    usable_disc();
    // A real socket holds the port, because the LAN check asks the operating system and not the
    // fake client. It must stay open until the click is done.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    // The port in the zeroed address is 0, which lets the system pick a free one. getsockname then
    // reads which one it was, in network byte order, hence the ntohs below.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const std::string port = std::to_string(ntohs(a.sin_port));
    std::strcpy(m->host_address, "127.0.0.1");
    std::strcpy(m->host_port_text, port.c_str());
    m->hosting_lan = true;
    m->host_dialog_open = true;
    // Turned off here so that the check after the click can show that the refused Create did not
    // mark the lobby as joined.
    m->lobby_joined = false;
    ASSERT_TRUE(click("Create Lobby", draw_host_lobby_modal)) << h.all_text();
    close(fd);
    EXPECT_EQ(np.count("host_lobby"), 0);
    EXPECT_EQ(std::string(np_host_create_status_for_test()),
              "Port " + port + " is already in use. Choose a different port for this LAN lobby.");
    EXPECT_FALSE(m->lobby_joined);
    // The status is set while the click is handled, so another frame is drawn to see its text in
    // the dialog.
    h.frame([&] { body(draw_host_lobby_modal); });
    EXPECT_NE(h.find_text("is already in use"), nullptr) << h.all_text();
}

TEST_F(LobbyRoom, LinkedLobbyTypeSetsFourSeatsInHostLobby) {
    usable_disc();
    m->host_dialog_open = true;
    m->player_count = 4;
    np.ints["link_available"] = 1;
    struct Case {
        int kind, seats;
        const char* note;
    } cases[] = {{1, 4, "(set by lobby type)"}, {0, 2, "(one console seats 2)"}};
    for (const Case& c : cases) {
        np.ints["lobby_kind"] = c.kind;
        // Three is neither expected result. Reaching 4 for the linked kind and 2 for the plain one
        // shows that the dialog set the count itself, in both directions.
        m->room_max_players = 3;
        h.frame([&] { body(draw_host_lobby_modal); });
        h.frame([&] { body(draw_host_lobby_modal); });
        EXPECT_EQ(m->room_max_players, c.seats) << c.kind;
        EXPECT_NE(h.find_text(c.note), nullptr) << h.all_text();
        // Checks both ways at once: the console line must appear for the linked kind and must be
        // absent for the other.
        EXPECT_EQ(h.find_text("P1/P2 on console A, P3/P4 on console B") != nullptr, c.kind == 1);
    }
}

TEST_F(LobbyRoom, OfferCountdownTurnsToTheWarningColourBelowSixSeconds) {
    np.ints["automatch_state"] = 2;
    VivovaLauncherCNetplayMatchOffer o{};
    std::strcpy(o.opponent_name, "Rival");
    // Six is the last second in the normal colour and five the first in the warning colour, so the
    // two middle rows pin the boundary.
    struct Case {
        int seconds, colour;
    } cases[] = {{9, TH_TEXT}, {6, TH_TEXT}, {5, TH_WARNING}, {1, TH_WARNING}};
    for (const Case& c : cases) {
        o.seconds_left = c.seconds;
        np.offer = o;
        h.frame([&] { body(draw_match_found_modal); });
        h.frame([&] { body(draw_match_found_modal); });
        const std::string line = "Auto-declines in " + std::to_string(c.seconds) + "s";
        EXPECT_TRUE(run_in(line, c.colour)) << line << "\n" << h.all_text();
    }
}

TEST_F(LobbyRoom, ConsoleBIsEmptyOnlyWithoutItsPlayers) {
    // The note depends on both players of console B: either one is enough to remove it. With three
    // seats there is no P4, so P3 alone decides.
    struct Case {
        int seats;
        bool p3, p4, empty;
    } cases[] = {{3, false, false, true}, {3, true, false, false}, {4, false, false, true},
                 {4, true, false, false}, {4, false, true, false}};
    for (const Case& c : cases) {
        LobbySnapshot s{};
        s.seat_count = c.seats;
        s.link_mode = true;
        s.is_host = true;
        s.seats[0] = fake_member(0, "Host", true, true);
        s.seat_present[0] = true;
        // The seat records are filled in every round, and only seat_present changes. A seat whose
        // flag is off has to count as empty even though a name is still stored in it.
        s.seats[2] = fake_member(2, "Three");
        s.seat_present[2] = c.p3;
        s.seats[3] = fake_member(3, "Four");
        s.seat_present[3] = c.p4;
        // draw_lobby_seats also needs the client and a snapshot, so it does not fit the function
        // pointer body() takes. This lambda repeats the same full-size window and captures the
        // snapshot.
        auto draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1280, 720));
            ImGui::Begin("##frame", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            draw_lobby_seats(m.get(), h.theme, np.get(), s);
            ImGui::End();
        };
        h.frame(draw);
        h.frame(draw);
        EXPECT_EQ(h.find_text("Console B is empty") != nullptr, c.empty) << c.seats << c.p3 << c.p4;
        EXPECT_NE(h.find_text("Console B — Players 3 & 4"), nullptr);
    }
}

TEST_F(LobbyRoom, PredictionIsLockedUnderDelaySync) {
    np.ints["is_host"] = 1;
    m->room_settings_open = true;
    m->room_manual_prediction = true;
    for (bool rollback : {true, false}) {
        // The dialog's own choice and the client's answer are set together, so the two agree in
        // each round.
        m->room_rollback = rollback;
        np.ints["rollback_enabled"] = rollback ? 1 : 0;
        h.frame([&] { body(draw_lobby_settings_modal); });
        h.frame([&] { body(draw_lobby_settings_modal); });
        const TextRun* label = h.find_text("Manual Input Prediction");
        const TextRun* delay = h.find_text("Manual Input Delay");
        ASSERT_NE(label, nullptr) << h.all_text();
        ASSERT_NE(delay, nullptr);
        // The lock is seen as fading. The delay label in the same frame is the reference, so the
        // test does not depend on a particular alpha value: prediction must be fainter under delay
        // sync and not fainter under rollback.
        EXPECT_EQ(label->alpha() < delay->alpha(), !rollback) << rollback;
    }
}

// The host's Lobby Mods rows: a switch tells the client the offer changed,
// and an enabled feature's options are drawn through the mod option editors.
TEST_F(LobbyRoom, HostModTogglesTellTheClientAndDrawTheirOptions) {
    panel_test::FakeFeatures mods;
    mods.add("pack", "wide", "Widescreen", false).enabled = 0;
    mods.features[0].option_count = 1;
    // The provider is a table of C function pointers, so these lambdas cannot capture anything.
    // Returning 0 means there is no such option. The record is cleared before it is filled, so
    // fields not named here are zero.
    mods.provider.feature_option_get = [](void*, const char*, const char* id, int i, VivovaLauncherCModOption* o) {
        if (i != 0 || std::strcmp(id, "wide") != 0) return 0;
        *o = VivovaLauncherCModOption{};
        std::snprintf(o->id, sizeof o->id, "width");
        std::snprintf(o->label, sizeof o->label, "Stretch width");
        std::snprintf(o->value, sizeof o->value, "40");
        o->type = 2;
        o->max = 100;
        o->step = 5;
        return 1;
    };
    mods.provider.feature_set_option = [](void*, const char*, const char*, const char*, const char*) { return 1; };
    m->mod_provider = &mods.provider;
    m->room_mods_open = true;
    np.ints["is_host"] = 1;
    for (int i = 0; i < 4; ++i) h.frame([&] { body(draw_lobby_mods_modal); });
    EXPECT_EQ(h.find_text("Stretch width"), nullptr) << "options of a switched-off feature";
    const TextRun* name = h.find_text("Widescreen");
    ASSERT_NE(name, nullptr) << h.all_text();
    // The switch has no text to search for, so the click lands 30 pixels left of the feature's
    // name, at its mid-height. If the row layout changes, this offset has to change with it.
    h.click(name->min.x - 30, (name->min.y + name->max.y) / 2, [&] { body(draw_lobby_mods_modal); });
    // This has to be an ASSERT, since the next line reads the first entry. The feature started at
    // 0, so one click asks for 1.
    ASSERT_EQ(mods.calls.size(), 1u);
    EXPECT_EQ(mods.calls[0], "pack/wide=1");
    EXPECT_EQ(np.count("mod_offer_changed"), 1);
    for (int i = 0; i < 3; ++i) h.frame([&] { body(draw_lobby_mods_modal); });
    EXPECT_NE(h.find_text("Stretch width"), nullptr) << h.all_text();
    // A switch the provider refuses tells nobody.
    mods.fail_enable = true;
    np.clear_calls();
    // Looked up again because several frames have been drawn since the first search, and a text
    // run belongs to the frame it was found in.
    name = h.find_text("Widescreen");
    ASSERT_NE(name, nullptr);
    h.click(name->min.x - 30, (name->min.y + name->max.y) / 2, [&] { body(draw_lobby_mods_modal); });
    // The second call shows that the provider was asked and refused. Without this count, a click
    // that missed the switch would pass the test too.
    EXPECT_EQ(mods.calls.size(), 2u);
    EXPECT_EQ(np.count("mod_offer_changed"), 0);
    // `mods` is local to this test while the model lives until the fixture is destroyed, so the
    // pointer is cleared before it can dangle.
    m->mod_provider = nullptr;
}

TEST_F(LobbyRoom, ModFilesNeededReopensOnlyWhenTheListGrows) {
    panel_test::FakeFeatures mods;
    mods.add("pack", "wide", "Widescreen", false);
    // The file list is at file scope because this lambda must convert to a C function pointer and
    // cannot capture. The count is read on every call, so the list can grow or shrink between
    // frames.
    mods.provider.feature_resource_count = [](void*, const char*, const char* f) {
        return std::strcmp(f, "wide") == 0 ? int(s_files.size()) : 0;
    };
    mods.provider.feature_resource_get = [](void*, const char*, const char*, int i, VivovaLauncherCModResource* r) {
        if (i < 0 || i >= int(s_files.size())) return 0;
        *r = s_files[size_t(i)];
        return 1;
    };
    m->mod_provider = &mods.provider;
    VivovaLauncherCNetplayModPlanEntry e{};
    std::strcpy(e.package_id, "pack");
    std::strcpy(e.package_name, "Pack");
    std::strcpy(e.feature_ids, "wide");
    e.installed = 1;
    np.plan = {e};
    s_files = {required_file("a")};
    auto shown = [&] {
        h.frame([&] { body(files_prompt); });
        h.frame([&] { body(files_prompt); });
        return h.find_text("Mod files needed") != nullptr;
    };
    EXPECT_TRUE(shown()) << h.all_text();
    EXPECT_NE(h.find_text("File a"), nullptr);
    ASSERT_TRUE(click("Later", files_prompt));
    EXPECT_FALSE(shown()) << "the same list stays dismissed";
    // The list goes from one file to two, past the length at the last dismissal, so the prompt
    // returns. After the second "Later" it shrinks back to one, which is not growth, and the
    // prompt stays closed.
    s_files.push_back(required_file("b"));
    EXPECT_TRUE(shown()) << "a new file reopens it";
    ASSERT_TRUE(click("Later", files_prompt));
    s_files.pop_back();
    EXPECT_FALSE(shown()) << "a shorter list does not";
    s_files[0].selected = 1;
    EXPECT_FALSE(shown()) << "nothing missing";
    // The list outlives the test, so it is emptied here to keep its entries out of later ones.
    s_files.clear();
    m->mod_provider = nullptr;
}

// Two seats: the host in P1 and a guest in P2, seen by the host or the guest.
struct SeatsView {
    LobbySnapshot s{};
    explicit SeatsView(bool host_views) {
        s.seat_count = 2;
        s.is_host = host_views;
        // The third argument follows the viewer, so exactly one of the two rows is the viewer's
        // own. The fourth marks the host's row and is the same in both views.
        s.seats[0] = fake_member(0, "Hosty", host_views, true);
        s.seats[1] = fake_member(1, "Guesty", !host_views);
        s.seat_present[0] = s.seat_present[1] = true;
    }
};

TEST_F(LobbyRoom, KickBoxesExplainThemselvesAndKickOnlyGuests) {
    struct Case {
        bool host_views;
        int row;  // 0 the host's row, 1 the guest's
        const char* tip;
        bool kicks;
    } cases[] = {{true, 1, "Kick player", true},
                 {true, 0, "Cannot kick the host", false},
                 {false, 1, "Only the host can kick", false},
                 {false, 0, "Only the host can kick", false}};
    for (const Case& c : cases) {
        SeatsView v(c.host_views);
        auto draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1280, 720));
            ImGui::Begin("##frame", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            draw_lobby_seats(m.get(), h.theme, np.get(), v.s);
            ImGui::End();
        };
        h.frame(draw);
        h.frame(draw);
        const TextRun* head = h.find_text("Kick");
        const TextRun* name = h.find_text(c.row ? "Guesty" : "Hosty");
        ASSERT_TRUE(head && name) << h.all_text();
        // The boxes have no text of their own. The column comes from the centre of the "Kick"
        // heading and the row from the player's name, so together they give the middle of one box.
        const float x = (head->min.x + head->max.x) / 2, y = (name->min.y + name->max.y) / 2;
        np.clear_calls();
        // Only hovers at first, and draws two frames so the tooltip can appear. The click comes
        // afterwards, and on a box that may not kick it must reach no call at all.
        h.mouse_at(x, y);
        h.frame(draw);
        h.frame(draw);
        EXPECT_NE(h.find_text(c.tip), nullptr) << c.tip << "\n" << h.all_text();
        h.click(x, y, draw);
        EXPECT_EQ(np.count("kick_member"), c.kicks ? 1 : 0) << c.tip;
        // Parks the mouse outside the window. If it stayed over the box, the next round could find
        // the tooltip "Kick player" when it searches for the heading "Kick".
        h.mouse_at(-100, -100);
    }
}

TEST_F(LobbyRoom, TheP2CardClickOffersOrAllowsByWhoClicks) {
    // The host's click flips the permission, so allowed 1 asks for 0 and allowed 0 asks for 1, but
    // only while the guest offers a card. The guest's click on the same spot changes its own offer
    // instead.
    struct Case {
        bool host_views;
        int offered, allowed;
        const char* call;
    } cases[] = {{true, 1, 1, "set_guest_memcards_allowed(0)"},
                 {true, 1, 0, "set_guest_memcards_allowed(1)"},
                 {false, 0, 1, "set_memcard_offer"},
                 {true, 0, 1, ""}};
    for (const Case& c : cases) {
        SeatsView v(c.host_views);
        v.s.seats[1].memcard_capable = 1;
        v.s.seats[1].memcard_has_card = 1;
        v.s.seats[1].memcard_offered = c.offered;
        np.ints["guest_memcards_allowed"] = c.allowed;
        auto draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1280, 720));
            ImGui::Begin("##frame", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            draw_lobby_seats(m.get(), h.theme, np.get(), v.s);
            ImGui::End();
        };
        h.frame(draw);
        h.frame(draw);
        const TextRun* name = h.find_text("Guesty");
        ASSERT_NE(name, nullptr) << h.all_text();
        np.clear_calls();
        // The card is a picture without text, so the click is aimed 23 pixels to the right of the
        // end of the name, at its mid-height.
        h.click(name->max.x + 10 + 13, (name->min.y + name->max.y) / 2, draw);
        std::string made;
        for (const std::string& call : np.calls)
            if (call.rfind("set_", 0) == 0) made = call;
        // Compares only as much as the case names, so "set_memcard_offer" leaves the arguments
        // open. An empty expectation would match anything this way; the next line is what proves
        // that no call was made.
        EXPECT_EQ(made.substr(0, std::strlen(c.call)), c.call) << c.host_views << c.offered << c.allowed;
        EXPECT_EQ(made.empty(), !*c.call) << made;
        h.mouse_at(-100, -100);
    }
}

// The room page starts with the host's display sizes, as the netplay pages do.
TEST_F(LobbyRoom, TheRoomOffersTheDisplaySizesWhenTheHostListsTwo) {
    static const char* const one[] = {"Small"};
    static const char* const two[] = {"Small", "Large"};
    // Two frames for each setup, so the texts searched afterwards come from a settled page and not
    // from the previous number of sizes.
    auto page = [&] {
        h.frame([&] { body(draw_lobby); });
        h.frame([&] { body(draw_lobby); });
    };
    m->netplay_choices = one;
    m->netplay_choice_count = 1;
    page();
    EXPECT_EQ(h.find_text("Your display"), nullptr);
    m->netplay_choices = two;
    m->netplay_choice_count = 2;
    // The choice is an index into the list, so 1 is "Large". With a single size there is nothing
    // to choose, and the heading is absent.
    m->settings.netplay_choice = 1;
    page();
    EXPECT_NE(h.find_text("Your display"), nullptr) << h.all_text();
    EXPECT_NE(h.find_text("Large"), nullptr);
    m->netplay_choices = nullptr;
    m->netplay_choice_count = 0;
}

}  // namespace
