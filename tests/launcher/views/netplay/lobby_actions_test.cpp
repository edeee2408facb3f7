// The lobby actions over the recording netplay client: addresses, the lobby
// list, joining, taking a launch, the error codes, the network settings file,
// and the footer's host, automatch and match-start actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/model/system_profiles.h"
#include "launcher/views/netplay/lobby_actions.h"
#include "mods/mod_launcher_provider.h"
#include "tests/launcher/model/model_fixture.h"
#include "tests/support/fake_netplay.h"

namespace {

using Table = VivovaLauncherCNetplayCallbacks;

// Starts from a zeroed record, so the fields not named here are 0, and cuts overlong text at the
// field's size.
VivovaLauncherCNetplayHostAddress addr(const char* a, const char* label = "") {
    VivovaLauncherCNetplayHostAddress e{};
    std::snprintf(e.address, sizeof e.address, "%s", a);
    std::snprintf(e.label, sizeof e.label, "%s", label);
    return e;
}

// The least that counts as a launch: the active flag is set and session and slot stay 0. It serves
// tests where it does not matter which launch it is.
VivovaLauncherCNetplayLaunch active_launch() {
    VivovaLauncherCNetplayLaunch l{};
    l.active = 1;
    return l;
}

// Joins a launchable model to the recording client. Tests set the client's answers through its
// maps and vectors, call one action, then read the recorded calls and the model's fields. The
// starting state passes the disc checks and has no lobby selected, so each test breaks just the
// condition it is about.
class LobbyActions : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        m->netplay_offered = true;
        m->netplay = np.get();
        m->profile = &kSystemProfilePsx;
        // This word goes into the messages, as in "no verified Disc selected".
        m->media_noun = "Disc";
        m->player_count = 2;
        // -1 means that no row is selected; 0 would already be the first lobby.
        m->lobby_selected = -1;
        launchable();
        // Takes no model, so it clears what the actions keep outside it. It runs before and after
        // each test, or one test's pending state could change the next one's result.
        np_actions_reset();
    }
    void TearDown() override {
        np_actions_reset();
        ModelTest::TearDown();
    }
    // A verified disc: PLAY and the netplay disc check pass.
    void launchable() {
        // All of these describe one accepted disc. The tests below undo single fields:
        // image_selected for a refused launch, and disc_verdict, where 1 passes and 3 does not,
        // for refused hosting.
        m->image_selected = true;
        std::strcpy(m->image_path, "/games/game.cue");
        std::strcpy(m->image_size_text, "700 MB");
        m->disc_verdict = 1;
        m->disc_examined = 1;
        std::strcpy(m->disc_identity_text, "SLUS-00001");
    }
    void write(const std::string& text) { file(kNpNetworkSettingsPath, text); }

    FakeNetplay np;
    // A reference to the base fixture's pointer rather than a copy, so it shows whichever model
    // that pointer holds at the time of use.
    std::unique_ptr<LauncherModel>& m = model;
};

TEST_F(LobbyActions, NothingWithoutAModelOrAnOfferedTable) {
    np_refresh_host_ip(nullptr);
    np_refresh_lobby_list(nullptr);
    np_join_selected(nullptr);
    np_try_launch(nullptr);
    // The table is valid here and the model is not, so the action has to return before it asks the
    // client for its error; the empty call list below includes this case.
    np_ingest_last_error(nullptr, np.get());
    np_host_start_match(nullptr);
    // The table pointer stays set, so the flag alone has to stop the calls. A launch and an
    // address are put in place first, to give an action that ignored the flag something to find.
    m->netplay_offered = false;
    np.launch = active_launch();
    np.host_addresses = {addr("10.0.0.2")};
    np_refresh_host_ip(m.get());
    np_join_selected(m.get());
    np_try_launch(m.get());
    np_host_start_match(m.get());
    np_connect_and_list(m.get());
    EXPECT_TRUE(np.calls.empty());
    EXPECT_EQ(m->host_address_count, 0);
}

TEST_F(LobbyActions, HostAddressesSkipEmptyAndRepeatedEntriesAndStopAtEight) {
    np.host_addresses = {addr("10.0.0.2", "Wi-Fi"), addr(""), addr("10.0.0.2", "again"), addr("192.168.1.5", "LAN")};
    for (int i = 0; i < 8; ++i) np.host_addresses.push_back(addr(("172.16.0." + std::to_string(i)).c_str()));
    np_refresh_host_ip(m.get());
    // Index 7 is the last asked for; entries 0..7 give six distinct addresses.
    EXPECT_EQ(np.count("host_address_get"), 8);
    ASSERT_EQ(m->host_address_count, 6);
    // For a repeated address the first entry wins, so its label is not replaced by "again".
    EXPECT_STREQ(m->host_addresses[0].label, "Wi-Fi");
    EXPECT_STREQ(m->host_addresses[1].address, "192.168.1.5");
    EXPECT_STREQ(m->host_addresses[5].address, "172.16.0.3");
    // Nothing preferred: the first address.
    EXPECT_STREQ(m->host_address, "10.0.0.2");
    EXPECT_STREQ(m->preferred_address, "10.0.0.2");

    // The scan stops at the first index the client does not fill.
    np.host_addresses = {addr("10.0.0.9")};
    np.clear_calls();
    np_refresh_host_ip(m.get());
    // Index 0 is filled and index 1 is not, which makes two calls for one address.
    EXPECT_EQ(np.count("host_address_get"), 2);
    EXPECT_EQ(m->host_address_count, 1);
}

TEST_F(LobbyActions, TheHostAddressFollowsThePreferenceWhileThisMachineHasIt) {
    np.host_addresses = {addr("10.0.0.2"), addr("192.168.1.5")};
    // The preferred address is second in the list, so taking the first entry would show up as a
    // wrong host address.
    std::strcpy(m->preferred_address, "192.168.1.5");
    np_refresh_host_ip(m.get());
    EXPECT_STREQ(m->host_address, "192.168.1.5");

    // Gone: the first address replaces the preference.
    std::strcpy(m->preferred_address, "10.9.9.9");
    np_refresh_host_ip(m.get());
    EXPECT_STREQ(m->host_address, "10.0.0.2");
    EXPECT_STREQ(m->preferred_address, "10.0.0.2");

    // No list: the LAN address as "Local network".
    np.host_addresses.clear();
    // The separate local address slot is asked when the list gives nothing.
    np.buffers["local_address"] = "192.168.7.7";
    np_refresh_host_ip(m.get());
    ASSERT_EQ(m->host_address_count, 1);
    EXPECT_STREQ(m->host_addresses[0].label, "Local network");
    EXPECT_STREQ(m->host_address, "192.168.7.7");

    // Nothing at all: "Unavailable", the preference stays.
    np.buffers.clear();
    std::strcpy(m->preferred_address, "192.168.7.7");
    np_refresh_host_ip(m.get());
    EXPECT_EQ(m->host_address_count, 0);
    EXPECT_STREQ(m->host_address, "Unavailable");
    // "Unavailable" is text for the screen, not an address. Copying it into the preference would
    // lose the user's choice when the network is gone for a moment.
    EXPECT_STREQ(m->preferred_address, "192.168.7.7");
}

TEST_F(LobbyActions, RefreshAsksForTheListOfTheCurrentMode) {
    std::strcpy(m->settings.player_name, "Ana");
    m->lobby_selected = 3;
    // Mode 1 is the LAN list: it needs the browse mode and the request, and the lobby server is
    // neither asked about nor connected to.
    m->netplay_mode = 1;
    std::strcpy(m->lobby_status, "old");
    np_refresh_lobby_list(m.get());
    EXPECT_EQ(np.calls, (std::vector<std::string>{"set_browse_mode(1)", "request_lobby_list()"}));
    EXPECT_TRUE(m->lobby_list_requested);
    EXPECT_STREQ(m->lobby_status, "");
    // The selection is a row number, and the new list may put another lobby in that row.
    EXPECT_EQ(m->lobby_selected, -1);

    // The three connection states for mode 2. connect() is called when the client is neither
    // connected nor connecting. The connecting text appears until there is a connection; once
    // connected, the old status stays. The list is requested in all three, without waiting for the
    // connection.
    const struct {
        int connected, connecting;
        std::vector<std::string> calls;
        const char* status;
    } cases[] = {
        {0, 0, {"set_display_name(\"Ana\")", "connected()", "connecting()", "connect()", "request_lobby_list()"},
         "Connecting to lobby server…"},
        {0, 1, {"set_display_name(\"Ana\")", "connected()", "connecting()", "request_lobby_list()"},
         "Connecting to lobby server…"},
        {1, 0, {"set_display_name(\"Ana\")", "connected()", "connecting()", "request_lobby_list()"}, "old"},
    };
    for (const auto& c : cases) {
        np.clear_calls();
        np.ints["connected"] = c.connected;
        np.ints["connecting"] = c.connecting;
        m->netplay_mode = 2;
        m->lobby_list_requested = false;
        // Put back to a real row for each case, so the check for -1 below proves that the refresh
        // cleared it.
        m->lobby_selected = 2;
        std::strcpy(m->lobby_status, "old");
        np_refresh_lobby_list(m.get());
        EXPECT_EQ(np.calls, c.calls) << c.connected << c.connecting;
        EXPECT_STREQ(m->lobby_status, c.status);
        EXPECT_TRUE(m->lobby_list_requested);
        EXPECT_EQ(m->lobby_selected, -1);
    }
    // Connect-and-list keeps the selection; without a name none is sent.
    np.clear_calls();
    m->settings.player_name[0] = '\0';
    m->lobby_selected = 2;
    np_connect_and_list(m.get());
    EXPECT_EQ(np.count("set_display_name"), 0);
    EXPECT_EQ(m->lobby_selected, 2);
    // Without the table LAN refresh still marks the list asked for.
    m->netplay_offered = false;
    m->netplay_mode = 1;
    m->lobby_list_requested = false;
    np.clear_calls();
    np_refresh_lobby_list(m.get());
    EXPECT_TRUE(m->lobby_list_requested);
    EXPECT_TRUE(np.calls.empty());
}

TEST_F(LobbyActions, JoiningTheSelectedLobby) {
    // The id tells the two kinds apart: "lan:" followed by an address is a room to reach directly,
    // any other id belongs to the server. The last number is the lobby's maximum.
    np.lobbies = {fake_lobby("lan:192.168.1.5:7777", "LAN room", 1, 4), fake_lobby("srv-42", "Server room", 1, 1)};
    np.ints["room_player_limit"] = 6;

    // The fixture starts with -1, so this is the case of no selection. Index 5 is past the two
    // rows and gets a different text.
    np_join_selected(m.get());
    EXPECT_STREQ(m->lobby_status, "Select a lobby from the server list.");
    m->lobby_selected = 5;
    np_join_selected(m.get());
    EXPECT_STREQ(m->lobby_status, "Selected lobby is no longer available.");

    m->lobby_selected = 0;
    m->lobby_status[0] = '\0';
    np_join_selected(m.get());
    EXPECT_TRUE(m->lobby_joined);
    // The endpoint is the id without its "lan:" prefix.
    EXPECT_STREQ(m->lan_room_endpoint, "192.168.1.5:7777");
    EXPECT_EQ(m->room_seats, 4);
    EXPECT_STREQ(m->lobby_status, "");
    const std::string join = np.calls.back();
    // Finding the text at position 0 is a starts-with check. The end of the local address is left
    // open, so the comparison does not depend on the exact port.
    EXPECT_EQ(join.rfind("join_lobby(row lan:192.168.1.5:7777, \"\", \"0.0.0.0:77", 0), 0u) << join;

    // A server room empties the LAN endpoint; a maximum of 1 takes the
    // model's limit for its kind.
    m->lobby_selected = 1;
    np_join_selected(m.get());
    // The LAN join was marked as joined at once. The same successful result for a server room
    // leaves the flag false when the action returns.
    EXPECT_FALSE(m->lobby_joined);
    EXPECT_STREQ(m->lan_room_endpoint, "");
    EXPECT_EQ(m->room_seats, 6);
    EXPECT_EQ(np.calls.back(), "room_player_limit(0)");

    // Failures leave the room fields as they were.
    const struct {
        int result;
        const char* status;
    } fails[] = {
        {-3, "No LAN/Direct IP lobby at that address. If the host is online, join from the server list."},
        {-2, "Could not join lobby."},
        {7, "Could not join lobby."},
    };
    for (const auto& f : fails) {
        np.ints["join_lobby"] = f.result;
        // These values differ from what a successful join of this row would set, so any write on
        // the failure path would show.
        m->lobby_joined = true;
        std::strcpy(m->lan_room_endpoint, "keep");
        m->room_seats = 3;
        np_join_selected(m.get());
        EXPECT_STREQ(m->lobby_status, f.status);
        EXPECT_TRUE(m->lobby_joined);
        EXPECT_STREQ(m->lan_room_endpoint, "keep");
        EXPECT_EQ(m->room_seats, 3);
    }

    // A password-protected lobby opens the prompt instead.
    np.lobbies[1].password_required = 1;
    // Text left from an earlier prompt has to be gone when the prompt opens, and no join is sent
    // until a password has been entered.
    std::strcpy(m->join_password, "typed");
    np.clear_calls();
    np_join_selected(m.get());
    EXPECT_TRUE(m->join_password_open);
    EXPECT_STREQ(m->join_password, "");
    EXPECT_EQ(np.count("join_lobby"), 0);
    EXPECT_EQ(np.dirty_records, 0);
}

// The provider's slots are plain function pointers, so the fakes below report through these
// globals. They outlive a test: each test that uses them sets the counter and the result first,
// and the one that sets commit_error puts it back to null.
int commit_calls = 0;
bool commit_ok = false;
const char* commit_error = nullptr;
std::string committed_path;
int fake_commit_netplay(void*, const char* path) {
    ++commit_calls;
    // A null path is recorded as text, so the assignment is defined and a comparison with the
    // expected path fails plainly.
    committed_path = path ? path : "(null)";
    return commit_ok ? 1 : 0;
}
const char* fake_provider_error(void*) { return commit_error; }

TEST_F(LobbyActions, ATakenLaunchStartsTheGameAfterTheNetplayCommit) {
    VivovaLauncherCNetplayLaunch launch{};
    launch.active = 1;
    launch.slot = 1;
    launch.session = 77;
    np.launch = launch;

    // A record whose first field is 0 is no launch.
    np.launch->active = 0;
    np_try_launch(m.get());
    EXPECT_EQ(m->exit_action, 0);
    // An inactive record is left with the client: clearing it would be an answer to a launch that
    // does not exist.
    EXPECT_EQ(np.count("clear_launch"), 0);
    np.launch = launch;

    // A zeroed table with two slots filled in, so the launch path has to manage without the
    // others.
    VivovaLauncherCModProvider p{};
    p.commit_netplay = fake_commit_netplay;
    p.error = fake_provider_error;
    m->mod_provider = &p;
    commit_calls = 0;
    commit_ok = true;
    np_try_launch(m.get());
    EXPECT_EQ(commit_calls, 1);
    // The commit is given the path of the selected game image.
    EXPECT_EQ(committed_path, "/games/game.cue");
    EXPECT_EQ(m->exit_action, 1);
    // The launch details are copied into the settings, where they are still available after the
    // client's record has been cleared.
    EXPECT_EQ(m->settings.netplay.session, 77u);
    EXPECT_EQ(m->settings.netplay.slot, 1);
    EXPECT_EQ(np.count("clear_launch"), 1);
    EXPECT_EQ(np.dirty_records, 0);
}

TEST_F(LobbyActions, ALaunchWithoutAGameImageIsRefusedAndCleared) {
    np.launch = active_launch();
    // The other disc fields still say verified, so this one flag is enough to refuse the launch.
    m->image_selected = false;
    testing::internal::CaptureStderr();
    np_try_launch(m.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "netplay: launch refused: no verified Disc selected\n");
    EXPECT_STREQ(m->lobby_status, "Cannot start: select your Disc first.");
    // Unlike a failed commit, this refusal clears the launch, so the next frame does not meet it
    // again and repeat the message.
    EXPECT_EQ(np.count("clear_launch"), 1);
    EXPECT_EQ(m->exit_action, 0);
}

TEST_F(LobbyActions, AFailedNetplayCommitRunsOncePerPendingLaunch) {
    VivovaLauncherCNetplayLaunch launch{};
    launch.active = 1;
    launch.session = 5;
    np.launch = launch;
    VivovaLauncherCModProvider p{};
    // The error slot stays null here, so the action has to check it before asking for a reason.
    p.commit_netplay = fake_commit_netplay;
    m->mod_provider = &p;
    commit_calls = 0;
    commit_ok = false;
    // Without an error slot: the default text.
    for (int frame = 0; frame < 3; ++frame) np_try_launch(m.get());
    EXPECT_EQ(commit_calls, 1);
    // The plain reason goes to the Mods page, while the lobby status gets it behind "Cannot start:
    // ".
    EXPECT_STREQ(m->mods_message, "The mod operation failed.");
    EXPECT_STREQ(m->lobby_status, "Cannot start: The mod operation failed.");
    // Still pending at the client, and the game does not start.
    EXPECT_EQ(np.count("clear_launch"), 0);
    EXPECT_EQ(m->exit_action, 0);

    // Another launch is tried again, with the provider's reason.
    p.error = fake_provider_error;
    commit_error = "Missing donor disc.";
    // The session number is what makes this a different launch: 6 is not the remembered 5, so the
    // commit is tried again and the count reaches 2.
    np.launch->session = 6;
    np_try_launch(m.get());
    EXPECT_EQ(commit_calls, 2);
    EXPECT_STREQ(m->lobby_status, "Cannot start: Missing donor disc.");
    // An empty reason counts as none.
    commit_error = "";
    np.launch->session = 7;
    np_try_launch(m.get());
    EXPECT_STREQ(m->mods_message, "The mod operation failed.");
    // Earlier failures do not block a later launch: session 8 commits and the game starts.
    commit_ok = true;
    np.launch->session = 8;
    np_try_launch(m.get());
    EXPECT_EQ(m->exit_action, 1);
    // Put back to null so that the pointer does not carry into another test.
    commit_error = nullptr;
}

TEST_F(LobbyActions, EveryErrorCodeGivesItsText) {
    // Each row gives the client's code, its answer on whether ICE is in use, and the status
    // expected. "relay_unavailable" appears twice because that answer picks between two texts.
    // "banana" stands for a code the table does not know: it is shown as it came, behind "Lobby
    // error: ". A new code needs its row here.
    const struct {
        const char* code;
        int ice;
        const char* status;
    } cases[] = {
        {"password_invalid", 0, "That password can't be used. Use a shorter one without control characters."},
        {"need_players", 0, "Need two players before starting."},
        {"missing_endpoints", 0, "Peer connection info missing — have guests rejoin, then retry Play."},
        {"ice_not_connected", 0,
         "Couldn't start: not every player has a connection to the host yet. Wait for each seat to show connected, "
         "remove anyone stuck, and press Play again. Spectators can't join a match carried by the host."},
        {"host_relay_unproven", 0,
         "Couldn't start through the host: a guest hasn't proven it can reach you. Wait for every seat to show "
         "connected, then press Play again."},
        {"host_relay_spectators", 0,
         "A match carried by the host can't include spectators. Remove them and press Play again."},
        {"relay_unavailable", 1,
         "Couldn't start through the host. A guest has no connection to you yet. Wait for each seat to show "
         "connected and remove any spectators."},
        {"relay_unavailable", 0,
         "Couldn't start through the host. A guest can't reach your port, or no public endpoint was found. Check "
         "port forwarding/UPnP and remove any spectators."},
        {"host_slot_fixed", 0, "Host stays in seat 1. Rearrange guests among the other seats."},
        {"not_host", 0, "Only the host can start the match."},
        {"not_all_ready", 0, "Lobby server is outdated (ready gate). Retry Play, or redeploy harnvale main."},
        {"connect_timeout_ice", 0,
         "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
        {"connect_timeout_lan", 0,
         "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby."},
        {"peer_disconnected", 0, "The other player stopped responding. Rejoin to retry."},
        {"transport_unavailable", 0, "Online transport could not start. This build must include ICE/NAT traversal."},
        {"netplay_start_failed", 0, "Netplay could not start. Check the log and retry."},
        {"disc_mismatch", 0, "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
        {"version_mismatch", 0, "Game version does not match the lobby."},
        {"game_mismatch", 0, "This lobby is for a different game."},
        {"peer_needs_mods", 0,
         "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod off."},
        {"peer_not_ready", 0, "Cannot start yet: a player has not selected their copy of the game."},
        {"local_not_ready", 0, "Cannot start yet: select your copy of the game first."},
        {"peer_needs_files", 0,
         "Cannot start yet: a player has not selected the files this lobby's mods need (a ROM of another game)."},
        {"need_mods", 0, "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
        {"mod_offer_too_large", 0, "Too many mods installed to announce to the lobby. Remove some and try again."},
        {"cooldown", 0, "Matchmaking: Cooldown For Declining"},
        {"banana", 0, "Lobby error: banana"},
    };
    for (const auto& c : cases) {
        np.texts["last_error"] = c.code;
        np.ints["ice_in_use"] = c.ice;
        np.clear_calls();
        // Emptied for each row, so a code that writes nothing cannot pass on the text of the row
        // before.
        m->lobby_status[0] = '\0';
        np_ingest_last_error(m.get(), np.get());
        EXPECT_STREQ(m->lobby_status, c.status) << c.code;
        // Taking the error also clears it at the client; otherwise the same code would be reported
        // again at the next call.
        EXPECT_EQ(np.count("clear_last_error"), 1) << c.code;
    }
    // For "cooldown" the client's own automatch text replaces the fixed wording behind
    // "Matchmaking: ". The table row above ran without it and got the default.
    np.texts["automatch_error"] = "declined twice, wait 60 s";
    np.texts["last_error"] = "cooldown";
    np_ingest_last_error(m.get(), np.get());
    EXPECT_STREQ(m->lobby_status, "Matchmaking: declined twice, wait 60 s");
    // Without the ice slot the relay text is the one without ICE.
    np.drop(&Table::ice_in_use);
    np.texts["last_error"] = "relay_unavailable";
    np_ingest_last_error(m.get(), np.get());
    // Compared by its start alone, which is enough to tell the two relay texts apart.
    EXPECT_EQ(std::string(m->lobby_status).rfind("Couldn't start through the host. A guest can't reach", 0), 0u);

    // The netplay offer is not asked: the caller hands the table over.
    m->netplay_offered = false;
    np.texts["last_error"] = "not_host";
    np_ingest_last_error(m.get(), np.get());
    EXPECT_STREQ(m->lobby_status, "Only the host can start the match.");
}

TEST_F(LobbyActions, NameCodesReopenTheirDialogsAndAnEmptyCodeChangesNothing) {
    // A refused name is removed from the settings, so it is not offered to the server again, and
    // the dialog comes back in its forced form. The message goes into the dialog's own error
    // field, so the lobby status keeps its text.
    std::strcpy(m->settings.player_name, "Rude Name");
    np.texts["last_error"] = "name_rejected";
    std::strcpy(m->lobby_status, "kept");
    np_ingest_last_error(m.get(), np.get());
    EXPECT_STREQ(m->name_error, "That name can't be used. Please pick another one.");
    EXPECT_STREQ(m->settings.player_name, "");
    EXPECT_TRUE(m->name_dialog_open);
    EXPECT_TRUE(m->name_dialog_forced);
    EXPECT_STREQ(m->lobby_status, "kept");

    np.texts["last_error"] = "lobby_name_rejected";
    np_ingest_last_error(m.get(), np.get());
    EXPECT_STREQ(m->host_name_error, "That lobby name can't be used. Please rename the lobby.");
    // For a lobby name the host dialog is the one that reopens, with an error field of its own.
    EXPECT_TRUE(m->host_dialog_open);
    EXPECT_EQ(np.count("clear_last_error"), 2);

    np.clear_calls();
    // An empty code and a missing one both mean that there is no error, so nothing is written and
    // nothing is cleared.
    np.texts["last_error"] = "";
    np_ingest_last_error(m.get(), np.get());
    np.texts.erase("last_error");
    np_ingest_last_error(m.get(), np.get());
    EXPECT_EQ(np.count("clear_last_error"), 0);
    EXPECT_STREQ(m->lobby_status, "kept");

    // A long unknown code is cut at the status line.
    np.texts["last_error"] = std::string(400, 'z');
    np_ingest_last_error(m.get(), np.get());
    // One byte of the field is kept for the terminator, so the 400 characters and their prefix are
    // cut to fit.
    EXPECT_EQ(std::strlen(m->lobby_status), sizeof m->lobby_status - 1);
}

TEST_F(LobbyActions, TheNetworkSettingsFileRoundTripsItsThreeLines) {
    std::strcpy(m->lobby_url, "wss://lobby.example:443");
    std::strcpy(m->host_address, "10.0.0.2");
    std::strcpy(m->host_port_text, "7777");
    np_save_network_settings(m.get());
    EXPECT_EQ(read(kNpNetworkSettingsPath), "lobby_url=wss://lobby.example:443\npreferred_ip=10.0.0.2\npreferred_port=7777\n");

    std::strcpy(m->preferred_address, "192.168.1.5");
    np_save_network_settings(m.get());
    // A fresh model, so every value checked below must have come from the file and not from the
    // model that wrote it.
    auto back = std::make_unique<LauncherModel>();
    ASSERT_TRUE(np_load_network_settings(back.get()));
    EXPECT_STREQ(back->lobby_url, "wss://lobby.example:443");
    // The one stored address fills two fields, the host address in use and the preference.
    EXPECT_STREQ(back->host_address, "192.168.1.5");
    EXPECT_STREQ(back->preferred_address, "192.168.1.5");
    EXPECT_STREQ(back->host_port_text, "7777");

    // A value with a line break would add keys of its own: it is left out.
    std::strcpy(m->lobby_url, "x\npreferred_ip=6.6.6.6");
    // A carriage return ends a line for the reader just as a newline does, so this port is left
    // out too, and the address is the one line that remains.
    std::strcpy(m->host_port_text, "77\r7");
    np_save_network_settings(m.get());
    EXPECT_EQ(read(kNpNetworkSettingsPath), "preferred_ip=192.168.1.5\n");
    // No temporary is left beside it.
    int files = 0;
    // Counts the regular files in the settings folder: after several saves there has to be the
    // settings file and nothing else.
    for (const auto& e : std::filesystem::directory_iterator("saves/netplay")) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(LobbyActions, ReadingTheNetworkSettingsFile) {
    std::strcpy(m->lobby_url, "current");
    std::strcpy(m->host_port_text, "7000");
    // There is no file yet: the result is false and the model keeps its values.
    EXPECT_FALSE(np_load_network_settings(m.get()));
    EXPECT_STREQ(m->lobby_url, "current");

    write(std::string("lobby_url=\n") +      // an empty value keeps the URL
          "preferred_port=7100\rjunk=1\n" +    // a carriage return ends the line
          " preferred_port=1\n" +              // a key after a blank is another key
          "PREFERRED_PORT=2\n" +               // keys compare exactly
          "no equals sign\n" +
          "preferred_ip=10.1.1.1\r\n");        // read without the carriage return
    // Lines that cannot be used are skipped one by one and do not make the read fail, so the good
    // port and address still arrive.
    ASSERT_TRUE(np_load_network_settings(m.get()));
    EXPECT_STREQ(m->lobby_url, "current");
    EXPECT_STREQ(m->host_address, "10.1.1.1");
    EXPECT_STREQ(m->preferred_address, "10.1.1.1");
    EXPECT_STREQ(m->host_port_text, "7100");

    // An overlong line: its first 319 characters count, its tail is no line.
    write("lobby_url=" + std::string(330, 'u') + "preferred_port=9\n");
    ASSERT_TRUE(np_load_network_settings(m.get()));
    // The value is cut a second time, at the size of the model's field.
    EXPECT_EQ(std::strlen(m->lobby_url), sizeof m->lobby_url - 1);
    EXPECT_EQ(m->lobby_url[0], 'u');
    // Still the port from the file read before: a key that is missing from the new file leaves its
    // field alone.
    EXPECT_STREQ(m->host_port_text, "7100");
}

TEST_F(LobbyActions, HostLobbyChecksTheDiscAndTheNameThenOpensTheDialog) {
    // No verified disc: the disc's message, or the default.
    m->disc_verdict = 3;
    np_host_lobby_action(m.get());
    EXPECT_STREQ(m->lobby_status, "Mount the supported .cue dump before hosting.");
    std::strcpy(m->disc_message, "This dump has a bad track 2.");
    np_host_lobby_action(m.get());
    EXPECT_STREQ(m->lobby_status, "This dump has a bad track 2.");
    EXPECT_FALSE(m->host_dialog_open);
    EXPECT_FALSE(m->name_dialog_open);
    m->disc_verdict = 1;

    // No name and no account: the Player Name dialog first.
    std::strcpy(m->name_error, "old error");
    std::strcpy(m->name_edit, "old");
    np_host_lobby_action(m.get());
    EXPECT_TRUE(m->name_dialog_open);
    EXPECT_STREQ(m->name_edit, "");
    EXPECT_STREQ(m->name_error, "");
    EXPECT_FALSE(m->host_dialog_open);

    // A signed-in account names the lobby.
    np.ints["sign_in_state"] = 2;
    np.texts["signed_in_name"] = "Bea";
    m->netplay_mode = 2;
    // A password from an earlier lobby must not carry over into the new one unseen.
    std::strcpy(m->lobby_password, "secret");
    np.host_addresses = {addr("10.0.0.2")};
    np_host_lobby_action(m.get());
    EXPECT_TRUE(m->host_dialog_open);
    EXPECT_STREQ(m->lobby_name, "Bea's Lobby");
    EXPECT_STREQ(m->lobby_password, "");
    EXPECT_FALSE(m->hosting_lan);
    // Opening the dialog for an online lobby also starts the connection and asks for the list, and
    // it refreshes the host address checked next.
    EXPECT_EQ(np.count("request_lobby_list"), 1);
    EXPECT_STREQ(m->host_address, "10.0.0.2");

    // A typed name stays; LAN hosting does not connect.
    std::strcpy(m->lobby_name, "Friday Night");
    np.clear_calls();
    m->netplay_mode = 1;
    np_host_lobby_action(m.get());
    EXPECT_STREQ(m->lobby_name, "Friday Night");
    EXPECT_TRUE(m->hosting_lan);
    EXPECT_EQ(np.count("request_lobby_list"), 0);

    // Without an account the player's name names an emptied lobby.
    np.ints["sign_in_state"] = 1;
    std::strcpy(m->settings.player_name, "Cy");
    // The lobby name is filled in when it is empty, which is why "Friday Night" had to be cleared
    // first.
    m->lobby_name[0] = '\0';
    np_host_lobby_action(m.get());
    EXPECT_STREQ(m->lobby_name, "Cy's Lobby");
}

TEST_F(LobbyActions, AutomatchLeavesChoosesOrJoinsTheDefaultQueue) {
    np_automatch_action(m.get(), nullptr, false);
    // The last argument says that the player is already in the queue, so the same button now
    // leaves it. The call before this one had no table and recorded nothing.
    np_automatch_action(m.get(), np.get(), true);
    EXPECT_EQ(np.calls, (std::vector<std::string>{"automatch_cancel()"}));

    // With more than one ruleset the player has to choose, so the picker opens and no queue call
    // is made yet.
    np.rulesets.resize(2);
    np_automatch_action(m.get(), np.get(), false);
    EXPECT_TRUE(m->ruleset_picker_open);
    EXPECT_EQ(np.count("automatch_queue"), 0);

    // One ruleset: straight into the default queue.
    m->ruleset_picker_open = false;
    np.rulesets.resize(1);
    // An old message has to go when the queue is joined, or it would read as the outcome of this
    // attempt.
    std::strcpy(m->lobby_status, "old");
    np_automatch_action(m.get(), np.get(), false);
    EXPECT_FALSE(m->ruleset_picker_open);
    EXPECT_EQ(np.calls.back(), "automatch_queue(\"\")");
    EXPECT_STREQ(m->lobby_status, "");

    // A result other than 0 is a refusal. The client's own reason is shown when it has one, and
    // the general text otherwise.
    np.ints["automatch_queue"] = 1;
    np_automatch_action(m.get(), np.get(), false);
    EXPECT_STREQ(m->lobby_status, "Could not join the automatch queue.");
    np.texts["automatch_error"] = "Queue closed for maintenance";
    np_automatch_action(m.get(), np.get(), false);
    EXPECT_STREQ(m->lobby_status, "Queue closed for maintenance");
}

TEST(LobbyMatchStart, InputDelayAndPredictionFromTheLatency) {
    // Each pair of rows sits on either side of a change. Without rollback the delay starts at 4
    // and gains one about every 33 ms: 33 gives 4, 34 gives 5, 67 gives 6, up to a limit of 20.
    // With rollback it moves in uneven steps, such as 79 giving 5 and 80 giving 7, and is 10 at
    // 200. The largest int checks that the sum does not overflow.
    const struct {
        int latency;
        bool rollback;
        int delay;
    } cases[] = {
        {0, false, 4},   {33, false, 4},  {34, false, 5},   {66, false, 5},  {67, false, 6},
        {1000, false, 20}, {2147483647, false, 20},
        {0, true, 4},    {49, true, 4},   {50, true, 5},    {79, true, 5},   {80, true, 7},
        {119, true, 7},  {120, true, 8},  {160, true, 9},   {199, true, 9},  {200, true, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(np_match_input_delay(c.latency, c.rollback), c.delay) << c.latency << " " << c.rollback;
    // These values fit the delay plus 4, held between 6 and 16: 5 gives 9, 13 would give 17 and is
    // cut to 16, and 0 would give 4 and is raised to 6.
    EXPECT_EQ(np_match_prediction(5), 9);
    EXPECT_EQ(np_match_prediction(13), 16);
    EXPECT_EQ(np_match_prediction(0), 6);
}

TEST_F(LobbyActions, TheHostsMatchStartSetsTheRoomThenStarts) {
    // Sets the latency after the member is made, because the shared helper takes a slot, a name
    // and the self flag.
    auto member = [](int slot, int latency, bool self) {
        VivovaLauncherCNetplayMember r = fake_member(slot, "p", self);
        r.latency_ms = latency;
        return r;
    };
    // The local player's latency does not count; the highest other does.
    np.members = {member(0, 900, true), member(1, 50, false), member(2, -5, false)};
    m->room_rollback = true;
    np_host_start_match(m.get());
    EXPECT_EQ(m->room_input_delay, 5);
    EXPECT_EQ(m->room_prediction, 9);
    // The mode goes out first, ahead of the delay and prediction that were worked out for it.
    EXPECT_EQ(np.calls.front(), "set_rollback_enabled(1)");
    EXPECT_NE(std::find(np.calls.begin(), np.calls.end(), "set_input_delay(5)"), np.calls.end());
    EXPECT_NE(std::find(np.calls.begin(), np.calls.end(), "set_input_prediction(9)"), np.calls.end());
    EXPECT_NE(std::find(np.calls.begin(), np.calls.end(), "set_ready(1)"), np.calls.end());
    EXPECT_STREQ(m->lobby_status, "Starting match…");
    EXPECT_EQ(np.dirty_records, 0);

    // A hand-set delay feeds the prediction, capped at 16.
    np.clear_calls();
    m->room_manual_delay = true;
    m->room_input_delay = 13;
    // With mods missing the host reports itself as not ready, while the first start, with none
    // missing, sent set_ready(1).
    np.ints["mod_missing_count"] = 2;
    np_host_start_match(m.get());
    // The delay the host chose by hand is kept and not worked out again from the latency; it still
    // decides the prediction, where 13 reaches the limit of 16.
    EXPECT_EQ(np.count("set_input_delay"), 0);
    EXPECT_EQ(m->room_prediction, 16);
    EXPECT_NE(std::find(np.calls.begin(), np.calls.end(), "set_ready(0)"), np.calls.end());

    // Delay-sync: no prediction; a refused start says so.
    np.clear_calls();
    m->room_manual_delay = false;
    m->room_rollback = false;
    // 34 ms gives 5 without rollback but would give 4 with it, so this value also shows which of
    // the two rules was used.
    np.members = {member(1, 34, false)};
    np.ints["start_match"] = 1;
    np_host_start_match(m.get());
    EXPECT_EQ(m->room_input_delay, 5);
    EXPECT_EQ(np.count("set_input_prediction"), 0);
    EXPECT_STREQ(m->lobby_status, "Could not start lobby (need at least two players, or server rejected start).");
    // After a refusal the client is not even asked whether a launch is waiting.
    EXPECT_EQ(np.count("launch_pending"), 0);

    // Accepted with a launch waiting: it is taken at once.
    np.ints["start_match"] = 0;
    np.ints["launch_pending"] = 1;
    np.launch = active_launch();
    np_host_start_match(m.get());
    EXPECT_EQ(m->exit_action, 1);
    // Taking the launch replaces "Starting match…" with an empty status, all within the one call.
    EXPECT_STREQ(m->lobby_status, "");

    // Without start_match the start is refused.
    m->exit_action = 0;
    // A client without this slot is treated like one that refuses, with the same text, and the
    // action must not call through the null pointer.
    np.drop(&Table::start_match);
    np_host_start_match(m.get());
    EXPECT_STREQ(m->lobby_status, "Could not start lobby (need at least two players, or server rejected start).");
}

}  // namespace
