/*
 * Carries out the netplay lobby actions: listing, joining, hosting, queueing, starting a match and
 * keeping the network settings file. The actions call the client through its callback table and
 * leave their outcome in the model as status text, dialog flags or room values. A start goes from
 * np_host_start_match to np_try_launch, which checks the ROM, commits the mods and stores the
 * launch in the settings. Errors the client reports arrive through np_ingest_last_error. The one
 * state kept outside the model is the last launch whose mod commit failed.
 */
#include "launcher/views/netplay/lobby_actions.h"

#include <stdarg.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/model/model_setup.h"
#include "launcher/services/net/udp_ports.h"
#include "launcher/views/netplay/netplay_client.h"
#include "mods/mod_launcher_provider.h"
#include "runtime/host/file_write.h"

namespace {

using Table = VivovaLauncherCNetplayCallbacks;

template <size_t N>
void set(char (&field)[N], const char* text) {
    np::copy_cut(field, N, text);
}

// A formatted line cut at its field (a long code or reason is cut, not lost).
template <size_t N>
__attribute__((format(printf, 2, 3))) void setf(char (&field)[N], const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(field, N, format, args);
    va_end(args);
}

const char* noun(const LauncherModel* m) { return m->media_noun && m->media_noun[0] ? m->media_noun : "ROM"; }

// The launch whose netplay commit failed: the client keeps it pending, and a
// long commit must not run again on every frame for it.
bool s_failed_valid = false;
VivovaLauncherCNetplayLaunch s_failed_launch{};

// Sends the player name, if there is one, before connecting, and connects only when no connection
// is up or under way, so repeated calls start no second attempt. The list is requested in either
// case.
void connect_and_list(LauncherModel* m) {
    const Table* t = m->netplay;
    if (m->settings.player_name[0]) np::tell(t, &Table::set_display_name, static_cast<const char*>(m->settings.player_name));
    const bool connected = np::ask(t, &Table::connected, 0) != 0;
    const bool connecting = np::ask(t, &Table::connecting, 0) != 0;
    if (!connected && !connecting) np::tell(t, &Table::connect);
    np::tell(t, &Table::request_lobby_list);
    m->lobby_list_requested = true;
    if (!connected) set(m->lobby_status, "Connecting to lobby server…");
}

bool has_line_break(const char* s) { return std::strpbrk(s, "\r\n") != nullptr; }

}  // namespace

bool np_available(const LauncherModel* m) { return m && m->netplay_offered && m->netplay; }

// Collects the addresses a host can offer, without blanks or repeats, then selects one. The single
// local address is used only when the client's list gave nothing. With no address at all the
// preferred one is left as it was, so a later refresh can still find it.
void np_refresh_host_ip(LauncherModel* m) {
    if (!np_available(m)) return;
    const Table* t = m->netplay;
    m->host_address_count = 0;
    if (np::has(t, &Table::host_address_get)) {
        // At most eight entries are asked for and stored, so host_addresses needs that much room.
        // The first failed fill ends the list, while a blank entry is only skipped.
        for (int i = 0; i < 8; ++i) {
            VivovaLauncherCNetplayHostAddress e;
            if (!np::fill(t, &Table::host_address_get, i, e)) break;
            if (!e.address[0]) continue;
            bool seen = false;
            for (int k = 0; k < m->host_address_count; ++k)
                if (std::strcmp(m->host_addresses[k].address, e.address) == 0) seen = true;
            if (!seen) m->host_addresses[m->host_address_count++] = e;
        }
    }
    if (m->host_address_count == 0 && np::has(t, &Table::local_address)) {
        char lan[64];
        if (np::buffer(t, &Table::local_address, lan) && lan[0]) {
            VivovaLauncherCNetplayHostAddress& e = m->host_addresses[m->host_address_count++];
            std::memset(&e, 0, sizeof e);
            set(e.address, lan);
            set(e.label, "Local network");
        }
    }
    if (m->host_address_count == 0) {
        set(m->host_address, "Unavailable");
        return;
    }
    char wanted[64];
    set(wanted, m->preferred_address[0] ? m->preferred_address : m->host_address);
    // Index 0 stands when the wanted address is not listed, and it then becomes the preferred
    // address too.
    int pick = 0;
    for (int k = 0; k < m->host_address_count; ++k)
        if (std::strcmp(m->host_addresses[k].address, wanted) == 0) {
            pick = k;
            break;
        }
    set(m->host_address, m->host_addresses[pick].address);
    set(m->preferred_address, m->host_addresses[pick].address);
}

// Mode 1 switches the client's browse mode and asks for the list without connecting; the other
// modes go through the lobby server.
void np_refresh_lobby_list(LauncherModel* m) {
    if (!m) return;
    if (m->netplay_mode == 1) {
        if (np_available(m)) {
            np::tell(m->netplay, &Table::set_browse_mode, 1);
            np::tell(m->netplay, &Table::request_lobby_list);
        }
        m->lobby_list_requested = true;
        m->lobby_status[0] = '\0';
    } else if (np_available(m)) {
        connect_and_list(m);
    }
    // The selection is an index into the old list and could point at another lobby after the
    // refresh.
    m->lobby_selected = -1;
}

void np_connect_and_list(LauncherModel* m) {
    if (np_available(m)) connect_and_list(m);
}

// Joins the selected row, or opens the password dialog and stops when the row needs a password. A
// UDP port is prepared before the join, because join_lobby takes the bind address as an argument.
void np_join_selected(LauncherModel* m) {
    if (!np_available(m)) return;
    const Table* t = m->netplay;
    if (m->lobby_selected < 0) {
        set(m->lobby_status, "Select a lobby from the server list.");
        return;
    }
    VivovaLauncherCNetplayLobbyInfo row;
    if (!np::fill(t, &Table::lobby_get, static_cast<int>(m->lobby_selected), row)) {
        set(m->lobby_status, "Selected lobby is no longer available.");
        return;
    }
    if (row.password_required) {
        m->join_password[0] = '\0';
        m->join_password_open = true;
        return;
    }
    if (!np::has(t, &Table::join_lobby)) return;
    char bind[64] = {};
    if (launcher_udp_prepare_guest_bind(bind, sizeof bind) != 0) {
        set(m->lobby_status, "No free UDP port near 7778. Try again.");
        return;
    }
    const int r = t->join_lobby(t->user_data, &row, "", bind);
    if (r == -3) {
        set(m->lobby_status, "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.");
        return;
    }
    if (r != 0) {
        set(m->lobby_status, "Could not join lobby.");
        return;
    }
    // A "lan:" address is marked as joined right here, and the part after the four-character
    // prefix becomes the room endpoint. Other joins leave lobby_joined false.
    const bool lan = std::strncmp(row.address, "lan:", 4) == 0;
    m->lobby_joined = lan;
    set(m->lan_room_endpoint, lan ? row.address + 4 : "");
    m->room_seats = row.max_players > 1 ? row.max_players : launcher_model_netplay_room_max_players(m, lan ? 1 : 0);
}

// Takes the client's pending launch and has the launcher exit with it. Each way out decides
// whether the launch stays pending: a missing ROM or a success clears it, a failed mod commit does
// not. The settings are touched only after the ROM check and any commit have passed.
void np_try_launch(LauncherModel* m) {
    if (!np_available(m)) return;
    const Table* t = m->netplay;
    if (!np::has(t, &Table::take_launch)) return;
    VivovaLauncherCNetplayLaunch launch;
    if (!np::fill(t, &Table::take_launch, launch) || launch.active == 0) return;
    if (!launcher_model_can_launch(m)) {
        std::fprintf(stderr, "netplay: launch refused: no verified %s selected\n", noun(m));
        setf(m->lobby_status, "Cannot start: select your %s first.", noun(m));
        np::tell(t, &Table::clear_launch);
        return;
    }
    const auto* provider = static_cast<const VivovaLauncherCModProvider*>(m->mod_provider);
    if (provider && provider->commit_netplay) {
        // The client keeps a launch pending after a failed commit: it is tried
        // once, and its error stays shown until another launch comes.
        if (s_failed_valid && std::memcmp(&s_failed_launch, &launch, sizeof launch) == 0) return;
        if (!provider->commit_netplay(provider->user_data, launcher_model_rom_path(m))) {
            const char* e = provider->error ? provider->error(provider->user_data) : nullptr;
            set(m->mods_message, e && e[0] ? e : "The mod operation failed.");
            setf(m->lobby_status, "Cannot start: %s", m->mods_message);
            s_failed_launch = launch;
            s_failed_valid = true;
            return;
        }
    }
    s_failed_valid = false;
    m->settings.netplay = launch;
    np::tell(t, &Table::clear_launch);
    m->exit_action = 1;
}

// Turns the client's last error code into a message or a dialog, then clears it so that it is
// handled once. The order of the tests decides: name codes, first table, relay texts, second
// table, cooldown, and last the bare code.
void np_ingest_last_error(LauncherModel* m, const VivovaLauncherCNetplayCallbacks* t) {
    if (!m || !np::has(t, &Table::last_error)) return;
    char code[256];
    np::text(t, &Table::last_error, code);
    if (!code[0]) return;

    struct Row {
        const char* code;
        const char* text;
    };
    static const Row before_relay[] = {
        {"password_invalid", "That password can't be used. Use a shorter one without control characters."},
        {"need_players", "Need two players before starting."},
        {"missing_endpoints", "Peer connection info missing — have guests rejoin, then retry Play."},
    };
    // Reached only when launcher_model_relay_error_text has no text for the code, so a code that
    // function also knows does not show the wording here.
    static const Row after_relay[] = {
        {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
        {"not_host", "Only the host can start the match."},
        {"not_all_ready", "Lobby server is outdated (ready gate). Retry Play, or redeploy harnvale main."},
        {"connect_timeout_ice", "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
        {"connect_timeout_lan",
         "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby."},
        {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
        {"transport_unavailable", "Online transport could not start. This build must include ICE/NAT traversal."},
        {"netplay_start_failed", "Netplay could not start. Check the log and retry."},
        {"disc_mismatch", "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
        {"version_mismatch", "Game version does not match the lobby."},
        {"game_mismatch", "This lobby is for a different game."},
        {"peer_needs_mods",
         "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod off."},
        {"peer_not_ready", "Cannot start yet: a player has not selected their copy of the game."},
        {"local_not_ready", "Cannot start yet: select your copy of the game first."},
        {"peer_needs_files",
         "Cannot start yet: a player has not selected the files this lobby's mods need (a ROM of another game)."},
        {"need_mods", "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
        {"mod_offer_too_large", "Too many mods installed to announce to the lobby. Remove some and try again."},
    };
    auto lookup = [&](const Row* rows, size_t n) -> const char* {
        for (size_t i = 0; i < n; ++i)
            if (std::strcmp(code, rows[i].code) == 0) return rows[i].text;
        return nullptr;
    };

    const char* text = nullptr;
    if (std::strcmp(code, "name_rejected") == 0) {
        set(m->name_error, "That name can't be used. Please pick another one.");
        // Emptied so that connect_and_list does not send the rejected name again.
        m->settings.player_name[0] = '\0';
        m->name_dialog_open = true;
        m->name_dialog_forced = true;
    } else if (std::strcmp(code, "lobby_name_rejected") == 0) {
        set(m->host_name_error, "That lobby name can't be used. Please rename the lobby.");
        m->host_dialog_open = true;
    } else if ((text = lookup(before_relay, std::size(before_relay)))) {
        set(m->lobby_status, text);
    } else if ((text = launcher_model_relay_error_text(code, np::ask(t, &Table::ice_in_use, 0) != 0 ? 1 : 0))) {
        set(m->lobby_status, text);
    } else if ((text = lookup(after_relay, std::size(after_relay)))) {
        set(m->lobby_status, text);
    } else if (std::strcmp(code, "cooldown") == 0) {
        char why[256];
        np::text(t, &Table::automatch_error, why);
        setf(m->lobby_status, "Matchmaking: %s", why[0] ? why : "Cooldown For Declining");
    } else {
        setf(m->lobby_status, "Lobby error: %s", code);
    }
    np::tell(t, &Table::clear_last_error);
}

// Writes the three network settings as key=value lines for np_load_network_settings. The preferred
// address wins over the shown one. An empty value is still written as a bare "key=", which the
// loader skips.
void np_save_network_settings(LauncherModel* m) {
    if (!m) return;
    ::mkdir("saves", 0777);
    ::mkdir("saves/netplay", 0777);
    const char* ip = m->preferred_address[0] ? m->preferred_address : m->host_address;
    const struct {
        const char* key;
        const char* value;
    } lines[] = {{"lobby_url", m->lobby_url}, {"preferred_ip", ip}, {"preferred_port", m->host_port_text}};
    std::string text;
    for (const auto& l : lines) {
        // A line break inside a value could be read back as another setting, so that entry is left
        // out.
        if (has_line_break(l.value)) continue;
        text += l.key;
        text += '=';
        text += l.value;
        text += '\n';
    }
    psx::atomic_write_file(kNpNetworkSettingsPath, text.data(), text.size());
}

// Reads the file back into the model. Unknown keys, lines without = and empty values change
// nothing; the result says only that the file could be opened.
bool np_load_network_settings(LauncherModel* m) {
    if (!m) return false;
    FILE* f = std::fopen(kNpNetworkSettingsPath, "rb");
    if (!f) return false;
    char line[320];
    bool tail = false;  // the rest of a line longer than the buffer
    while (std::fgets(line, sizeof line, f)) {
        const size_t n = std::strlen(line);
        const bool whole = n > 0 && line[n - 1] == '\n';
        const bool skip = tail;
        // A line longer than 319 characters arrives in pieces. With 700 characters the first 319
        // are parsed as a cut line, then the next 319 and the last 62 are skipped. A last line
        // without a newline sets no tail, since the file has ended.
        tail = !whole && !std::feof(f);
        if (skip) continue;
        line[std::strcspn(line, "\r\n")] = '\0';
        char* eq = std::strchr(line, '=');
        if (!eq || !eq[1]) continue;
        *eq = '\0';
        const char* value = eq + 1;
        if (std::strcmp(line, "lobby_url") == 0) {
            set(m->lobby_url, value);
        } else if (std::strcmp(line, "preferred_ip") == 0) {
            set(m->host_address, value);
            set(m->preferred_address, value);
        } else if (std::strcmp(line, "preferred_port") == 0) {
            set(m->host_port_text, value);
        }
    }
    std::fclose(f);
    return true;
}

// Opens the host dialog once a disc and a name are there. Without a name it opens the name dialog
// instead and returns, so hosting has to be chosen again. The lobby itself is not created here.
void np_host_lobby_action(LauncherModel* m) {
    if (!m) return;
    if (!launcher_model_netplay_disc_ok(m)) {
        set(m->lobby_status, m->disc_message[0] ? m->disc_message : "Mount the supported .cue dump before hosting.");
        return;
    }
    const Table* t = m->netplay;
    char signed_in[64] = {};
    if (np_available(m) && np::ask(t, &Table::sign_in_state, 0) == 2) np::text(t, &Table::signed_in_name, signed_in);
    const char* name = m->settings.player_name;
    if (!signed_in[0] && !name[0]) {
        set(m->name_edit, name);
        m->name_error[0] = '\0';
        m->name_dialog_open = true;
        return;
    }
    m->hosting_lan = m->netplay_mode == 1;
    if (m->netplay_mode != 1 && np_available(m)) connect_and_list(m);
    np_refresh_host_ip(m);
    if (!m->lobby_name[0])
        setf(m->lobby_name, "%s's Lobby", signed_in[0] ? signed_in : name);
    m->lobby_password[0] = '\0';
    m->host_dialog_open = true;
}

// Cancels when already queued, otherwise joins. Two or more rulesets need a choice, so the picker
// opens and nothing is queued yet; with fewer the queue is joined directly.
void np_automatch_action(LauncherModel* m, const VivovaLauncherCNetplayCallbacks* t, bool queued) {
    if (!m || !t) return;
    if (queued) {
        np::tell(t, &Table::automatch_cancel);
        return;
    }
    if (np::ask(t, &Table::automatch_ruleset_count, 0) >= 2) {
        m->ruleset_picker_open = true;
        return;
    }
    if (!np_available(m) || !np::has(t, &Table::automatch_queue)) return;
    if (t->automatch_queue(t->user_data, "") != 0) {
        char why[256];
        np::text(t, &Table::automatch_error, why);
        set(m->lobby_status, why[0] ? why : "Could not join the automatch queue.");
    } else {
        m->lobby_status[0] = '\0';
    }
}

// Picks the input delay for a latency in milliseconds; a negative one counts as 0. With rollback
// the steps give 4 to 10, for example 130 gives 8. Without it every started 33 ms adds one to a
// base of 3: 100 gives (100 + 32) / 33 = 4, so 7. The cap of 17 holds the result at 20, reached
// from 529 on.
int np_match_input_delay(int latency_ms, bool rollback) {
    const int l = std::max(latency_ms, 0);
    if (rollback) {
        if (l < 50) return 4;
        if (l < 80) return 5;
        if (l < 120) return 7;
        if (l < 160) return 8;
        if (l < 200) return 9;
        return 10;
    }
    // The formula would give 3 for 0; this keeps 4 as the lowest delay in both modes.
    if (l == 0) return 4;
    // Latencies near INT_MAX must not wrap before the cap.
    const long long frames = (static_cast<long long>(l) + 32) / 33;
    return static_cast<int>(std::min<long long>(frames, 17)) + 3;
}

// Four more than the delay, kept between 6 and 16: a delay of 8 gives 12, and 12 or more gives 16.
int np_match_prediction(int input_delay) { return std::min(std::max(input_delay, 2) + 4, 16); }

// Settles the room values and asks the client to start. The delay comes from the slowest other
// member and must be set first, because the prediction is derived from room_input_delay. With
// rollback and a worst latency of 130 the delay is 8 and the prediction 12. A manual delay is left
// alone but still feeds an automatic prediction.
void np_host_start_match(LauncherModel* m) {
    if (!np_available(m)) return;
    const Table* t = m->netplay;
    np::tell(t, &Table::set_rollback_enabled, m->room_rollback ? 1 : 0);
    int latency = 0;
    if (np::has(t, &Table::member_count) && np::has(t, &Table::member_get)) {
        const int n = t->member_count(t->user_data);
        for (int i = 0; i < n; ++i) {
            VivovaLauncherCNetplayMember who;
            if (np::fill(t, &Table::member_get, i, who) && !who.is_self) latency = std::max(latency, who.latency_ms);
        }
    }
    if (!m->room_manual_delay && np::has(t, &Table::set_input_delay)) {
        m->room_input_delay = np_match_input_delay(latency, m->room_rollback);
        t->set_input_delay(t->user_data, m->room_input_delay);
    }
    if (m->room_rollback && !m->room_manual_prediction && np::has(t, &Table::set_input_prediction)) {
        m->room_prediction = np_match_prediction(m->room_input_delay);
        t->set_input_prediction(t->user_data, m->room_prediction);
    }
    const bool missing = np::has(t, &Table::mod_missing_count) && t->mod_missing_count(t->user_data) != 0;
    np::tell(t, &Table::set_ready, missing ? 0 : 1);
    if (!np::has(t, &Table::start_match) || t->start_match(t->user_data, &m->settings) != 0) {
        set(m->lobby_status, "Could not start lobby (need at least two players, or server rejected start).");
        return;
    }
    // Cleared before np_try_launch, which may write its own refusal here.
    m->lobby_status[0] = '\0';
    if (np::ask(t, &Table::launch_pending, 0) != 0)
        np_try_launch(m);
    else
        set(m->lobby_status, "Starting match…");
}

// Forgets the failed launch, so the same one would go through the mod commit again.
void np_actions_reset() {
    s_failed_valid = false;
    std::memset(&s_failed_launch, 0, sizeof s_failed_launch);
}
