// A netplay client for tests: every slot of the table records its call with
// its arguments and answers what the test set. Texts and records it serves can
// be overfilled to their last byte, so a caller that does not cut them at their
// buffers shows; a record handed in that was not zeroed is counted.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "launcher/launcher_bridge.h"

// Every slot of the table, in record order.
#define FAKE_NETPLAY_SLOTS(X) \
    X(lobby_url) \
    X(set_lobby_url) \
    X(connect) \
    X(connected) \
    X(pump) \
    X(set_display_name) \
    X(get_display_name) \
    X(request_lobby_list) \
    X(lobby_count) \
    X(lobby_get) \
    X(local_address) \
    X(public_address) \
    X(host_lobby) \
    X(join_lobby) \
    X(leave_lobby) \
    X(in_room) \
    X(is_host) \
    X(member_count) \
    X(member_get) \
    X(move_member) \
    X(set_ready) \
    X(start_match) \
    X(launch_pending) \
    X(clear_launch) \
    X(take_launch) \
    X(host_address_get) \
    X(kick_member) \
    X(last_error) \
    X(clear_last_error) \
    X(input_delay) \
    X(set_input_delay) \
    X(relay_host_pref) \
    X(room_max_players) \
    X(relay_via_ice_pref) \
    X(rollback_enabled) \
    X(set_rollback_enabled) \
    X(input_prediction) \
    X(set_input_prediction) \
    X(multitap_analog) \
    X(set_multitap_analog) \
    X(connecting) \
    X(mod_download_cancel) \
    X(mod_download_progress) \
    X(mod_transfer_error) \
    X(link_available) \
    X(lobby_kind) \
    X(set_lobby_kind) \
    X(mod_offer_changed) \
    X(mod_plan_count) \
    X(mod_plan_get) \
    X(mod_missing_count) \
    X(mod_download_all) \
    X(mod_can_transfer) \
    X(mod_download) \
    X(mod_entry_progress) \
    X(seat_move_self) \
    X(seat_swap_request) \
    X(seat_swap_incoming) \
    X(seat_swap_respond) \
    X(seat_swap_outgoing) \
    X(seat_swap_clear) \
    X(spectators_allowed) \
    X(set_spectators_allowed) \
    X(allow_spectators) \
    X(max_spectators) \
    X(spectator_slot_base) \
    X(set_memcard_offer) \
    X(guest_memcards_allowed) \
    X(set_guest_memcards_allowed) \
    X(chat_send) \
    X(chat_count) \
    X(chat_get) \
    X(host_may_spectate) \
    X(online_player_count) \
    X(online_player_get) \
    X(server_chat_send) \
    X(server_chat_count) \
    X(server_chat_get) \
    X(check_name) \
    X(sign_in_offered) \
    X(start_sign_in) \
    X(sign_in_state) \
    X(signed_in_name) \
    X(signed_in_handle) \
    X(sign_in_error) \
    X(sign_out) \
    X(set_account_name) \
    X(report_chat) \
    X(set_blocked_list) \
    X(set_browse_mode) \
    X(automatch_offered) \
    X(automatch_ruleset_count) \
    X(automatch_ruleset_get) \
    X(automatch_queue) \
    X(automatch_cancel) \
    X(automatch_state) \
    X(automatch_seconds) \
    X(automatch_waiting) \
    X(automatch_offer_get) \
    X(automatch_answer) \
    X(automatch_error) \
    X(connection_type_count) \
    X(connection_type_get) \
    X(connection_type) \
    X(set_connection_type) \
    X(pending_join) \
    X(seats) \
    X(join_preference) \
    X(room_player_limit) \
    X(spectators) \
    X(set_max_players) \
    X(startup_option_a) \
    X(match_relay_text) \
    X(set_can_launch) \
    X(ice_in_use) \
    X(startup_option_b)

struct FakeNetplay {
    using Table = VivovaLauncherCNetplayCallbacks;

    FakeNetplay();
    FakeNetplay(const FakeNetplay&) = delete;
    FakeNetplay& operator=(const FakeNetplay&) = delete;

    // The table to hand over; user_data points at this fake.
    Table table{};
    const Table* get() const { return &table; }

    // Calls in order, each "slot(arg, arg)": integers in decimal, texts quoted
    // (null as null), records and buffers by kind.
    std::vector<std::string> calls;
    int count(const std::string& slot) const;
    void clear_calls() { calls.clear(); }

    // Answers. Integer slots answer `ints[slot]` (0 when unset; the *_count
    // slots answer the size of their list when unset); text slots answer
    // `texts[slot]`, null when unset.
    std::map<std::string, int> ints;
    std::map<std::string, std::string> texts;
    std::vector<VivovaLauncherCNetplayLobbyInfo> lobbies;
    std::vector<VivovaLauncherCNetplayMember> members;
    std::vector<VivovaLauncherCNetplayHostAddress> host_addresses;
    std::vector<VivovaLauncherCNetplayChatLine> chat, server_chat;
    std::vector<VivovaLauncherCNetplayModPlanEntry> plan;
    std::vector<VivovaLauncherCNetplayRuleset> rulesets;
    std::vector<VivovaLauncherCNetplayOnlinePlayer> online_players;
    std::optional<VivovaLauncherCNetplayMatchOffer> offer;
    std::optional<VivovaLauncherCNetplayLaunch> launch;
    // Buffer slots (local_address, public_address, mod_transfer_error,
    // match_relay_text): answered when set.
    std::map<std::string, std::string> buffers;
    // seat_swap_incoming answers while `swap_name` is set.
    std::optional<std::string> swap_name;
    int swap_from = -1;
    // connection_type_get: label (nullopt: null) and id per index.
    std::vector<std::pair<std::optional<std::string>, int>> connection_types;

    // Fill every byte of a served record or buffer with 'x' instead (texts
    // without their NUL), for callers that must cut them.
    bool overfill = false;
    // Records handed to a slot with a non-zero byte.
    int dirty_records = 0;

    // Takes a slot out of the table (a client that does not offer it).
    template <class S>
    void drop(S Table::*slot) {
        table.*slot = nullptr;
    }

    // Used by the slots.
    int int_answer(const char* slot) const;
    const char* text_answer(const char* slot) const;
    void record(const char* slot, const std::vector<std::string>& args);
};

// Short builders for the records tests serve.
VivovaLauncherCNetplayLobbyInfo fake_lobby(const char* address, const char* name, int players, int max_players);
VivovaLauncherCNetplayMember fake_member(int slot, const char* name, bool is_self = false, bool host = false);
VivovaLauncherCNetplayChatLine fake_chat_line(const char* name, const char* text, uint32_t serial);
