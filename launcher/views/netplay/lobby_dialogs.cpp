/*
 * Draws the netplay popups with Dear ImGui: player name, network settings, hosting, joining from
 * the list or by address, the automatch queues and a found match. The draw functions hold their
 * state in LauncherModel, where a dialog's open flag is set elsewhere, cleared by its buttons and
 * turned into a closed popup at the end of the same frame. Actions go through the client's
 * callback table, which is null here while netplay is unavailable. Hosting and joining both check
 * a UDP port first, call the client, and on success record the room in the model; on failure the
 * dialog stays up with a message.
 */
#include "launcher/views/netplay/lobby_dialogs.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/model/model_setup.h"
#include "launcher/services/net/udp_ports.h"
#include "launcher/views/dashboard/panel_common.h"
#include "launcher/views/frame/views_internal.h"
#include "launcher/views/netplay/chat_panel.h"
#include "launcher/views/netplay/lobby_actions.h"

using namespace panel;

namespace {

using Table = VivovaLauncherCNetplayCallbacks;

constexpr ImGuiWindowFlags kModal = ImGuiWindowFlags_AlwaysAutoResize;
// Last failure of the Host Lobby dialog, kept outside the model. It is emptied on Cancel, on
// success and in frames where the popup is not drawn, so a new opening does not show an old
// message.
char s_host_create_status[160];

// Takes the array by reference, so the size comes from the type and a plain pointer does not
// compile.
template <size_t N>
void set(char (&out)[N], const char* s) {
    np::copy_cut(out, N, s);
}
template <size_t N, class... A>
void setf(char (&out)[N], const char* fmt, A... a) {
    // Text that does not fit is cut but still terminated. Some callers pass a translated string as
    // the format, so a translation must keep the same conversions in the same order.
    std::snprintf(out, N, fmt, a...);
}

// Callers use a null result as "no netplay", so they must test it, or np::has, before calling
// through an entry themselves.
const Table* table_of(const LauncherModel* m) { return np_available(m) ? m->netplay : nullptr; }

bool button(const char* label, float w, float h = 0.0f) { return ImGui::Button(tr(label), ImVec2(w, h)); }

// ImGui drops a character when the filter returns nonzero. This limits the characters, not the
// value: an empty field or 99999 still gets through, which is why np_port_text_ok exists.
int digits_filter(ImGuiInputTextCallbackData* d) { return (d->EventChar >= '0' && d->EventChar <= '9') ? 0 : 1; }
bool digits_field(const char* id, char* buf, size_t size) {
    return ImGui::InputText(id, buf, size, ImGuiInputTextFlags_CallbackCharFilter, digits_filter);
}

// Signed in through the table's account (state 2 of an offered sign-in).
bool signed_in(const Table* t) {
    // sign_in_state is called directly, so the table and that entry are tested first; the && order
    // matters.
    return t && np::has(t, &Table::sign_in_state) && np::ask(t, &Table::sign_in_offered, 0) != 0 &&
           t->sign_in_state(t->user_data) == 2;
}

// Ends the popup the caller began, so it must run once, last, and after BeginPopupModal returned
// true. CloseCurrentPopup acts on the popup being built and therefore has to come before EndPopup.
// Callers pass their flag after drawing the buttons, so a press closes the popup in the same
// frame.
bool end_modal_unless(bool open) {
    if (!open) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return open;
}

// --- Player Name ---

void account_section(LauncherModel* m, const LauncherTheme& th, const Table* t) {
    // Returns before the separator too, so without an offered sign-in the dialog starts directly
    // with the name field.
    if (!t || !np::has(t, &Table::sign_in_state) || np::ask(t, &Table::sign_in_offered, 0) == 0) return;
    const int state = t->sign_in_state(t->user_data);
    if (state == 2) {
        text_in(th, TH_DIM, tr("Signed in as"));
        ImGui::SameLine(0, 6);
        char raw[64], shown[128];
        np::text(t, &Table::signed_in_name, raw);
        emoji_display(raw[0] ? raw : tr("Signed in"), shown, sizeof shown);
        text_in(th, TH_SUCCESS, shown);
        char handle[64];
        if (np::text(t, &Table::signed_in_handle, handle)[0]) {
            ImGui::SameLine(0, 6);
            char at[80];
            setf(at, "@%s", handle);
            text_in(th, TH_DIM, at);
        }
        if (button("Sign out", 120)) {
            np::tell(t, &Table::sign_out);
            m->name_error[0] = '\0';
        }
    } else if (state == 1) {
        text_in(th, TH_ACCENT, tr("Waiting for Discord…"));
        wrapped_in(th, TH_DIM, tr("Finish signing in on the page that opened in your browser, then come back here."), 360);
    } else {
        // Reached for states other than 1 and 2. A failed sign-in (state 3) lands here as well, so
        // the same button serves for another try.
        wrapped_in(th, TH_DIM,
                   tr("Sign in with Discord so your name is yours across sessions. Optional — you can play as a guest."),
                   360);
        if (button("Sign in with Discord", 200)) {
            // Nonzero means the sign-in did not start. The client's own reason is preferred, with
            // a fixed text when it gives none.
            if (np::ask(t, &Table::start_sign_in, 0) != 0) {
                char why[128];
                np::text(t, &Table::sign_in_error, why);
                set(m->name_error, why[0] ? why : "Could not start the sign-in.");
            } else {
                m->name_error[0] = '\0';
            }
        }
        char why[160];
        // The reason is read only in state 3 and drawn apart from name_error, so editing the name
        // does not hide it.
        if (state == 3 && np::text(t, &Table::sign_in_error, why)[0]) wrapped_in(th, TH_WARNING, why, 360);
    }
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
}

// Save: false when the name was refused and the dialog stays.
bool save_player_name(LauncherModel* m, const Table* t) {
    const char* text = m->name_edit;
    // A nonzero answer refuses the name. Without the check_name entry the name passes unchecked.
    if (np::has(t, &Table::check_name) && t->check_name(t->user_data, text) != 0) {
        set(m->name_error, "That name can't be used. Please pick another one.");
        return false;
    }
    // Signed in, the name goes to the account and the client but not into settings.player_name, so
    // the locally saved name is untouched by an account rename.
    if (signed_in(t)) {
        if (np::ask(t, &Table::set_account_name, 0, text) != 0) {
            set(m->name_error, "That name can't be used. Please pick another one.");
            return false;
        }
        np::tell(t, &Table::set_display_name, text);
        return true;
    }
    // Must be built before player_name is overwritten: it tells a lobby name that was merely
    // derived from one the player typed. Going from Ann to Bob, "Ann's Lobby" becomes "Bob's
    // Lobby", while "Friday night" stays. An empty lobby name also gets the new default.
    char old_default[96];
    setf(old_default, "%s's Lobby", m->settings.player_name);
    set(m->settings.player_name, text);
    set(m->player_name_shown, text);
    if (!m->lobby_name[0] || std::strcmp(m->lobby_name, old_default) == 0) {
        // Starts empty so that the player's own name is used when the client supplies no account
        // name.
        char account[64] = {};
        np::text(t, &Table::signed_in_name, account);
        setf(m->lobby_name, "%s's Lobby", account[0] ? account : m->settings.player_name);
    }
    np::tell(t, &Table::set_display_name, static_cast<const char*>(m->settings.player_name));
    return true;
}

// --- Host Lobby ---

void normalise_players(LauncherModel* m, int allowed) {
    // Clamps the seat count to 2 up to the smaller of allowed and 8: 5 seats with 4 allowed gives
    // 4, and 0 or 1 gives 2. The last max keeps 2 even if allowed is below 2.
    int n = m->room_max_players < 3 ? 2 : m->room_max_players;
    n = std::min(std::min(n, allowed), 8);
    m->room_max_players = std::max(n, 2);
}

// Runs the checks that can refuse before anything is sent to host_lobby. A refused lobby name is
// reported under the name field through host_name_error, the other messages at the foot of the
// dialog. The model's room fields are recorded only after the client returned 0.
void create_lobby(LauncherModel* m, const Table* t) {
    const bool lan = m->hosting_lan;
    if (np::has(t, &Table::check_name) && m->lobby_name[0] && t->check_name(t->user_data, m->lobby_name) != 0) {
        set(m->host_name_error, "That lobby name can't be used. Please rename the lobby.");
        return;
    }
    if (!launcher_model_netplay_disc_ok(m)) {
        set(s_host_create_status, m->disc_message[0] ? m->disc_message : "Disc TOC not valid for netplay.");
        return;
    }
    if (!np::has(t, &Table::host_lobby)) return;
    // A LAN room needs no lobby server. For an online room this only starts the connection, which
    // may still be pending when host_lobby is called below.
    if (!lan) np_connect_and_list(m);
    const char* port_text = m->host_port_text[0] ? m->host_port_text : "7777";
    char endpoint[96];
    setf(endpoint, "%s:%s", m->host_address[0] ? m->host_address : "127.0.0.1", port_text);
    const int port = launcher_endpoint_port(endpoint);
    if (!lan) {
        const int free_port = launcher_udp_find_free_port(port, 32);
        if (free_port < 0 ||
            (free_port != port && launcher_endpoint_set_port(endpoint, sizeof endpoint, free_port) != 0)) {
            setf(s_host_create_status, "No free UDP port near %s. Try again.", port_text);
            return;
        }
    } else if (!launcher_udp_port_available(port)) {
        // A LAN room keeps exactly the port that was entered and is refused instead of moved,
        // since guests joining by address have to type that port.
        setf(s_host_create_status, "Port %s is already in use. Choose a different port for this LAN lobby.", port_text);
        return;
    }
    const char* name = m->lobby_name[0] ? m->lobby_name : "Netplay Lobby";
    // The limit differs between LAN and online rooms, so the count is clamped against the kind of
    // room being created right before it is sent.
    normalise_players(m, launcher_model_netplay_room_max_players(m, lan ? 1 : 0));
    // These three options are not arguments of host_lobby, so the client has to be told them
    // before the call.
    np::tell(t, &Table::set_rollback_enabled, m->room_rollback ? 1 : 0);
    np::tell(t, &Table::set_input_prediction, static_cast<int>(m->room_prediction));
    np::tell(t, &Table::set_input_delay, static_cast<int>(m->room_input_delay));
    const int r = t->host_lobby(t->user_data, name, endpoint, m->lobby_password, &m->settings, lan ? 1 : 0,
                                m->room_max_players);
    // The client reports a port problem of its own here. The check above and the client's use of
    // the port are separate steps, so a port can be free in the first and taken in the second; the
    // messages match those of the earlier check.
    if (r == -4) {
        if (lan)
            setf(s_host_create_status, "Port %s is already in use. Choose a different port for this LAN lobby.",
                 port_text);
        else
            setf(s_host_create_status, "No free UDP port near %s. Try again.", port_text);
        return;
    }
    if (r != 0) {
        set(s_host_create_status, "Could not create lobby.");
        return;
    }
    // The port is read back from the endpoint because the search may have changed it: the field
    // then shows 7778 rather than 7777. The fields are set before the save, which writes what the
    // model holds.
    const char* colon = std::strrchr(endpoint, ':');
    set(m->host_port_text, colon ? colon + 1 : "");
    set(m->lan_room_endpoint, endpoint);
    set(m->preferred_address, m->host_address);
    np_save_network_settings(m);
    m->room_seats = m->room_max_players;
    s_host_create_status[0] = '\0';
    // Marks the room as joined for LAN, or when the client has no server connection at this
    // moment. For an online room over a live connection the flag is left as it is.
    if (lan || !np::has(t, &Table::connected) || t->connected(t->user_data) == 0) m->lobby_joined = true;
    m->host_dialog_open = false;
}

void host_address_cell(LauncherModel* m) {
    ImGui::SetNextItemWidth(-1);
    // With no address or a single one there is nothing to choose, so the text is shown read-only,
    // including the "Unavailable" placeholder.
    if (m->host_address_count < 2) {
        ImGui::InputText("##host_ip", m->host_address, sizeof m->host_address, ImGuiInputTextFlags_ReadOnly);
        return;
    }
    // Limits the loops below to the 8 addresses np_refresh_host_ip can fill, whatever the count
    // says.
    const int n = std::min<int>(m->host_address_count, 8);
    int current = 0;
    for (int i = 0; i < n; ++i)
        if (std::strcmp(m->host_addresses[i].address, m->host_address) == 0) {
            current = i;
            break;
        }
    auto label = [&](int i, char (&out)[144]) {
        const VivovaLauncherCNetplayHostAddress& a = m->host_addresses[i];
        if (a.label[0])
            setf(out, "%s (%s)", a.address, a.label);
        else
            setf(out, "%s", a.address);
    };
    char preview[144];
    label(current, preview);
    if (!ImGui::BeginCombo("##host_ip", preview)) return;
    for (int i = 0; i < n; ++i) {
        char text[144];
        label(i, text);
        ImGui::PushID(i);
        if (ImGui::Selectable(text, i == current)) {
            set(m->host_address, m->host_addresses[i].address);
            set(m->preferred_address, m->host_addresses[i].address);
            // The choice is saved as soon as it is made, so cancelling the dialog does not undo
            // it.
            np_save_network_settings(m);
        }
        if (i == current) ImGui::SetItemDefaultFocus();
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

// Draws the form from top to bottom, and the order matters: the lobby type sets the seat count,
// which is then clamped and shown, and the Create button is judged after the address and port have
// been edited. t may be null, so the optional parts test it.
void host_lobby_body(LauncherModel* m, const LauncherTheme& th, const Table* t) {
    text_in(th, TH_DIM, tr("Lobby name"));
    ImGui::SetNextItemWidth(430);
    ImGui::InputText("##host_lobby_name", m->lobby_name, sizeof m->lobby_name);
    // The refusal stays until the name is edited, not for a fixed time.
    if (ImGui::IsItemEdited())
        m->host_name_error[0] = '\0';
    else if (m->host_name_error[0])
        wrapped_in(th, TH_WARNING, m->host_name_error, 430);
    ImGui::Spacing();

    bool kind_shown = false;
    const char* kind_note = "";
    if (t && np::ask(t, &Table::link_available, 0) != 0) {
        kind_shown = true;
        static const char* const kKinds[2] = {"Standard — 1 console, 2 players", "DIR-Irov — 2 consoles, 4 players"};
        text_in(th, TH_DIM, tr("Lobby Type"));
        ImGui::SetNextItemWidth(220);
        // Anything other than 1 counts as 0, which keeps the index inside kKinds.
        const int kind = np::ask(t, &Table::lobby_kind, 0) == 1 ? 1 : 0;
        if (ImGui::BeginCombo("##host_lobby_kind", tr(kKinds[kind]))) {
            for (int k = 0; k < 2; ++k)
                if (ImGui::Selectable(tr(kKinds[k]), k == kind)) np::tell(t, &Table::set_lobby_kind, k);
            ImGui::EndCombo();
        }
        // Asked again instead of reusing kind, because a selection in the combo above may have
        // changed it during this frame.
        if (np::ask(t, &Table::lobby_kind, 0) == 1) {
            ImGui::SameLine();
            text_in(th, TH_DIM, tr("P1/P2 on console A, P3/P4 on console B"));
            // The lobby type dictates the seats in each frame it is shown, so a value chosen
            // earlier does not survive; the Max Players combo is disabled to match.
            m->room_max_players = 4;
            kind_note = "(set by lobby type)";
        } else {
            m->room_max_players = 2;
            kind_note = "(one console seats 2)";
        }
        ImGui::Spacing();
    }

    const bool lan = m->hosting_lan;
    const int allowed = launcher_model_netplay_room_max_players(m, lan ? 1 : 0);
    const int most = std::min(allowed, 8);
    const int online = launcher_model_netplay_room_max_players(m, 0);
    // Comes after the lobby type has set its count, so the room limit has the last word: 4 seats
    // with a limit of 2 become 2.
    normalise_players(m, allowed);
    text_in(th, TH_DIM, tr("Max Players"));
    // Below 3 the sole choice left is 2, and with a lobby type shown the seats are already
    // decided.
    const bool combo_off = allowed < 3 || kind_shown;
    ImGui::BeginDisabled(combo_off);
    ImGui::SetNextItemWidth(140);
    char shown[8];
    setf(shown, "%d", static_cast<int>(m->room_max_players));
    if (ImGui::BeginCombo("##host_max_players", shown)) {
        for (int n = 2; n <= most; ++n) {
            char item[8];
            setf(item, "%d", n);
            const bool current = n == m->room_max_players;
            if (ImGui::Selectable(item, current)) {
                m->room_max_players = n;
                if (t && np::has(t, &Table::set_max_players)) {
                    // The client answers with the rollback setting that goes with the new seat
                    // count: 0 turns it off, a positive value turns it on, and a negative one
                    // leaves room_rollback alone.
                    const int r = t->set_max_players(t->user_data, n);
                    if (r >= 0) m->room_rollback = r != 0;
                }
            }
            if (current) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
    // Explains a limit that comes from LAN hosting rather than from the game. With 2 seats on LAN
    // and 4 online, the notes name both numbers; the "2-player" note below would mislead there, so
    // it is the else branch.
    if (lan && !kind_shown && online > most) {
        ImGui::SameLine();
        char note[64];
        setf(note, tr("(LAN / Direct IP rooms are %d-player)"), most);
        text_in(th, TH_DIM, note);
        setf(note, tr("Host online for up to %d players."), online);
        text_in(th, TH_DIM, note);
    } else if (combo_off) {
        ImGui::SameLine();
        text_in(th, TH_DIM, tr(kind_shown ? kind_note : "(this game is 2-player)"));
    }

    // Needs both the getter and the setter, and is left out for LAN rooms.
    if (t && np::has(t, &Table::spectators_allowed) && np::has(t, &Table::set_spectators_allowed) && !lan) {
        ImGui::Spacing();
        bool allow = t->spectators_allowed(t->user_data) != 0;
        // The setting lives in the client and is read anew each frame; allow is just the
        // checkbox's copy, so a change has to be sent back at once.
        if (ImGui::Checkbox(tr("Allow Spectators"), &allow)) t->set_spectators_allowed(t->user_data, allow ? 1 : 0);
        ImGui::SameLine();
        char note[64];
        setf(note, tr("up to %d, on top of the players"), 4);
        text_in(th, TH_DIM, note);
    }

    ImGui::Spacing();
    if (ImGui::BeginTable("##host_lan_conn", 2, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableSetupColumn("ip", ImGuiTableColumnFlags_WidthFixed, 300);
        ImGui::TableSetupColumn("port", ImGuiTableColumnFlags_WidthFixed, 120);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        text_in(th, TH_DIM, tr("Advertised IP Address"));
        ImGui::TableSetColumnIndex(1);
        text_in(th, TH_DIM, tr("Port"));
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        host_address_cell(m);
        ImGui::TableSetColumnIndex(1);
        ImGui::SetNextItemWidth(-1);
        digits_field("##host_port", m->host_port_text, sizeof m->host_port_text);
        // Saves once, when the field is left after an edit, instead of writing the file at each
        // keystroke.
        if (ImGui::IsItemDeactivatedAfterEdit()) np_save_network_settings(m);
        ImGui::EndTable();
    }

    ImGui::Spacing();
    text_in(th, TH_DIM, tr("Password (optional)"));
    ImGui::SetNextItemWidth(430);
    ImGui::InputText("##host_password", m->lobby_password, sizeof m->lobby_password, ImGuiInputTextFlags_Password);
    ImGui::Spacing();

    if (button("Cancel", 120)) {
        s_host_create_status[0] = '\0';
        // Cancel leaves the typed name, port and password in the model, so they are not restored
        // to earlier values.
        m->host_dialog_open = false;
    }
    ImGui::SameLine();
    // Evaluated after the fields above, so it reflects what was typed in this frame.
    const bool can = np_host_create_enabled(m);
    ImGui::BeginDisabled(!can);
    if (button("Create Lobby", 150) && can) create_lobby(m, t);
    ImGui::EndDisabled();
    // A disabled item does not normally count as hovered, hence the flag. The test refers to the
    // last item, so it has to stay directly behind the Create button.
    if (!launcher_model_netplay_disc_ok(m) && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", m->disc_message[0] ? m->disc_message : tr("Mount the supported .cue dump for netplay."));
    if (s_host_create_status[0]) wrapped_in(th, TH_WARNING, s_host_create_status, 430);
}

// --- Joining ---

void join_with(LauncherModel* m, const Table* t, const VivovaLauncherCNetplayLobbyInfo& row, bool direct) {
    // Shared end of both join dialogs; direct selects the wording, the source of the seat count
    // and which dialog to close. It calls join_lobby without a test, so callers must have checked
    // that the entry exists. bind receives this machine's own endpoint and is needed before the
    // client can be asked.
    char bind[64];
    if (launcher_udp_prepare_guest_bind(bind, sizeof bind) != 0) {
        set(m->lobby_status, "No free UDP port near 7778. Try again.");
        return;
    }
    const int r = t->join_lobby(t->user_data, &row, m->join_password, bind);
    // The client's codes: -3 is no answer from the address, -2 a wrong password, any other nonzero
    // value a refusal. These paths return with the dialog open, and both dialogs draw
    // lobby_status, so the player can correct the entry and retry.
    if (r == -3) {
        set(m->lobby_status, direct ? "No response from that IP:port. Check the host is in the LAN waiting room, UDP "
                                      "is forwarded, and the firewall allows the game port."
                                    : "No LAN/Direct IP lobby at that address.");
        return;
    }
    if (r == -2) {
        set(m->lobby_status, "Incorrect password.");
        return;
    }
    if (r != 0) {
        set(m->lobby_status,
            direct ? "Could not join (lobby full, already started, or game/version mismatch)." : "Could not join lobby.");
        return;
    }
    const bool lan = std::strncmp(row.address, "lan:", 4) == 0;
    m->lobby_joined = lan;
    set(m->lan_room_endpoint, lan ? row.address + 4 : "");
    // A directly joined row carries nothing but the address, so the seats come from the LAN limit.
    // A listed row is used when it names at least 2 seats, else the limit for its kind applies.
    if (direct)
        m->room_seats = launcher_model_netplay_room_max_players(m, 1);
    else
        m->room_seats = row.max_players >= 2 ? row.max_players : launcher_model_netplay_room_max_players(m, lan ? 1 : 0);
    m->lobby_status[0] = '\0';
    if (direct)
        m->join_direct_open = false;
    else
        m->join_password_open = false;
}

void join_direct(LauncherModel* m, const Table* t) {
    // Zeroed so that the client does not read stray values in the fields other than address.
    VivovaLauncherCNetplayLobbyInfo row{};
    const int n = std::snprintf(row.address, sizeof row.address, "lan:%s:%s", m->direct_host, m->direct_port);
    // snprintf returns the length it wanted, so a result equal to the buffer size already means
    // the text was cut. A cut address could still look valid, with port 7777 turned into 777, so
    // it is refused.
    if (n < 0 || static_cast<size_t>(n) >= sizeof row.address) {
        set(m->lobby_status, kNpDirectAddressTooLong);
        return;
    }
    join_with(m, t, row, true);
}

}  // namespace

// Accepts whole numbers from 1 to 65535 written in digits alone. "65535" passes and "65536" fails
// on its last digit; "0" fails at the end, and "007777" passes as 7777. Null and empty text are
// refused.
bool np_port_text_ok(const char* text) {
    if (!text || !text[0]) return false;
    long v = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        v = v * 10 + (*c - '0');
        // Leaving inside the loop also keeps v small, at most 655359 before the test, so a long
        // row of digits cannot overflow it.
        if (v > 65535) return false;
    }
    return v >= 1;
}

bool np_host_create_enabled(const LauncherModel* m) {
    if (!m || !np_port_text_ok(m->host_port_text) || !m->host_address[0]) return false;
    // These placeholders share the field with real addresses and are not empty, so the test above
    // does not catch them.
    if (std::strcmp(m->host_address, "Unavailable") == 0 || std::strcmp(m->host_address, "Detecting...") == 0)
        return false;
    return launcher_model_netplay_disc_ok(m);
}

const char* np_host_create_status_for_test(void) { return s_host_create_status; }

void draw_player_name_modal(LauncherModel* m, const LauncherTheme& th) {
    frame_modal_prepare("Player Name", m->name_dialog_open);
    if (!ImGui::BeginPopupModal("Player Name", nullptr, kModal)) return;
    const Table* t = table_of(m);
    account_section(m, th, t);
    // Read after account_section, whose buttons can change the sign-in during this frame.
    const bool in = signed_in(t);
    text_in(th, TH_DIM, tr(in ? "Display name (other players see this)" : "Player name"));
    ImGui::SetNextItemWidth(320);
    const bool enter = ImGui::InputText("##player_name", m->name_edit, sizeof m->name_edit,
                                        ImGuiInputTextFlags_EnterReturnsTrue);
    if (ImGui::IsItemEdited())
        m->name_error[0] = '\0';
    else if (m->name_error[0])
        wrapped_in(th, TH_WARNING, m->name_error, 320);
    if (button("Cancel", 120)) {
        // Cancel undoes the edit: the account name when signed in, otherwise the saved player
        // name.
        char account[64] = {};
        if (in) np::text(t, &Table::signed_in_name, account);
        if (account[0]) {
            set(m->name_edit, account);
        } else {
            set(m->name_edit, m->settings.player_name);
            // Without an account name or a saved one there is nothing to go back to, so the forced
            // dialog is released and the launcher switches to view 0.
            if (!m->settings.player_name[0]) {
                m->name_dialog_forced = false;
                launcher_model_set_view(m, 0);
            }
        }
        m->name_dialog_open = false;
        m->name_error[0] = '\0';
    }
    ImGui::SameLine();
    // Taken after Cancel, which may have just refilled the buffer.
    const bool empty_name = !m->name_edit[0];
    ImGui::BeginDisabled(empty_name);
    const bool save = button("Save", 120);
    ImGui::EndDisabled();
    // Enter does not pass through the disabled button, so the empty test is repeated here.
    // save_player_name runs last and its refusal keeps the dialog open.
    if ((save || enter) && !empty_name && save_player_name(m, t)) {
        m->name_dialog_open = false;
        m->name_error[0] = '\0';
    }
    end_modal_unless(m->name_dialog_open);
}

void draw_network_settings_modal(LauncherModel* m, const LauncherTheme& th) {
    frame_modal_prepare("Network Settings", m->network_dialog_open);
    ImGui::SetNextWindowSize(ImVec2(520, 0), ImGuiCond_Appearing);
    if (!ImGui::BeginPopupModal("Network Settings", nullptr, kModal)) return;
    const Table* t = table_of(m);
    text_in(th, TH_DIM, tr("Lobby server URL"));
    ImGui::SetNextItemWidth(440);
    const bool enter = ImGui::InputText("##lobby_server_url", m->lobby_url, sizeof m->lobby_url,
                                        ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::Spacing();
    // The field edits m->lobby_url in place, so Cancel has to fetch the URL in use from the
    // client. It asks m->netplay directly and so does not depend on np_available.
    if (button("Cancel", 120)) {
        set(m->lobby_url, np::ask(m->netplay, &Table::lobby_url, static_cast<const char*>(nullptr)));
        m->network_dialog_open = false;
    }
    ImGui::SameLine();
    const bool empty_url = !m->lobby_url[0];
    ImGui::BeginDisabled(empty_url);
    const bool save = button("Save", 120);
    ImGui::EndDisabled();
    if ((save || enter) && !empty_url) {
        // The client learns the new URL, and below it the player's name, before it is told to
        // connect.
        np::tell(t, &Table::set_lobby_url, static_cast<const char*>(m->lobby_url));
        np_save_network_settings(m);
        if (t) {
            if (m->settings.player_name[0])
                np::tell(t, &Table::set_display_name, static_cast<const char*>(m->settings.player_name));
            // Sampled before connect, so the status text goes by the state at the time of the
            // press. A client already connected or connecting gets no second connect, just a new
            // list request.
            const bool connected = np::ask(t, &Table::connected, 0) != 0;
            if (!connected && np::ask(t, &Table::connecting, 0) == 0) np::tell(t, &Table::connect);
            np::tell(t, &Table::request_lobby_list);
            m->lobby_list_requested = true;
            if (!connected) set(m->lobby_status, "Connecting to lobby server…");
        }
        m->network_dialog_open = false;
    }
    end_modal_unless(m->network_dialog_open);
}

void draw_host_lobby_modal(LauncherModel* m, const LauncherTheme& th) {
    frame_modal_prepare("Host Lobby", m->host_dialog_open);
    ImGui::SetNextWindowSize(ImVec2(520, 0), ImGuiCond_Appearing);
    if (!ImGui::BeginPopupModal("Host Lobby", nullptr, kModal)) {
        // Runs whenever the popup is not being drawn, which covers closings that did not go
        // through a button.
        s_host_create_status[0] = '\0';
        return;
    }
    host_lobby_body(m, th, table_of(m));
    end_modal_unless(m->host_dialog_open);
}

void draw_join_lobby_modal(LauncherModel* m, const LauncherTheme& th) {
    frame_modal_prepare("Join Lobby", m->join_password_open);
    if (!ImGui::BeginPopupModal("Join Lobby", nullptr, kModal)) return;
    ImGui::SetNextItemWidth(320);
    ImGui::InputText(tr("Password"), m->join_password, sizeof m->join_password, ImGuiInputTextFlags_Password);
    if (m->lobby_status[0]) wrapped_in(th, TH_WARNING, m->lobby_status, 420);
    ImGui::Spacing();
    if (button("Cancel", 120)) m->join_password_open = false;
    ImGui::SameLine();
    const Table* t = table_of(m);
    // Both entries are needed: one to read the row, the other to join it.
    if (button("Join", 120) && np::has(t, &Table::lobby_get) && np::has(t, &Table::join_lobby)) {
        VivovaLauncherCNetplayLobbyInfo row;
        // The row is read at the moment of the press, from the current selection. If the client
        // has no such row, nothing is joined and the dialog stays open.
        if (np::fill(t, &Table::lobby_get, static_cast<int>(m->lobby_selected), row)) join_with(m, t, row, false);
    }
    end_modal_unless(m->join_password_open);
}

void draw_join_direct_modal(LauncherModel* m, const LauncherTheme& th) {
    frame_modal_prepare("Join Direct", m->join_direct_open);
    if (!ImGui::BeginPopupModal("Join Direct", nullptr, kModal)) return;
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 480);
    ImGui::TextUnformatted(
        tr("Join a LAN/Direct IP lobby by IP (or pick a LAN row from the lobby list after Refresh — hosts announce via "
           "UDP broadcast). The host must create with LAN/Direct IP Only checked and keep the waiting room open. Use "
           "their LAN IP on the same network, or their Public IP with UDP port-forwarded to the host PC. Lobbies on "
           "the lobby server are joined from the server list instead."));
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    ImGui::SetNextItemWidth(280);
    ImGui::InputText(tr("Host IP"), m->direct_host, sizeof m->direct_host);
    ImGui::SetNextItemWidth(160);
    digits_field(tr("Port"), m->direct_port, sizeof m->direct_port);
    ImGui::SetNextItemWidth(280);
    // Uses the same join_password as the Join Lobby dialog; join_with sends that field for both.
    ImGui::InputText(tr("Password (optional)"), m->join_password, sizeof m->join_password,
                     ImGuiInputTextFlags_Password);
    ImGui::Spacing();
    if (m->lobby_status[0]) wrapped_in(th, TH_WARNING, m->lobby_status, 480);
    if (button("Cancel", 120)) m->join_direct_open = false;
    ImGui::SameLine();
    // The digits filter does not check the range, so the port is tested here; join_direct itself
    // checks nothing but the length.
    const bool can = m->direct_host[0] && np_port_text_ok(m->direct_port);
    ImGui::BeginDisabled(!can);
    const bool pressed = button("Join Direct", 140);
    ImGui::EndDisabled();
    const Table* t = table_of(m);
    if (pressed && can && np::has(t, &Table::join_lobby)) join_direct(m, t);
    end_modal_unless(m->join_direct_open);
}

void draw_automatch_modal(LauncherModel* m, const LauncherTheme& th) {
    frame_modal_prepare("Automatch", m->ruleset_picker_open);
    if (!ImGui::BeginPopupModal("Automatch", nullptr, kModal)) return;
    const Table* t = table_of(m);
    wrapped_in(th, TH_TEXT,
               tr("Pick a queue. The server owns these settings for the whole match -- both players agreed to them by "
                  "queueing here, so neither side can change them once a pair is found."),
               420);
    ImGui::Spacing();
    const int n = np::ask(t, &Table::automatch_ruleset_count, 0);
    // Also stops once a queue was picked, so rows after it are not drawn in the closing frame.
    for (int i = 0; i < n && m->ruleset_picker_open; ++i) {
        VivovaLauncherCNetplayRuleset r;
        np::fill(t, &Table::automatch_ruleset_get, i, r);
        ImGui::PushID(i);
        if (ImGui::Button(r.label[0] ? r.label : r.id, ImVec2(280, 34))) {
            // Nonzero means the queue was not joined. The picker closes either way, since it does
            // not draw lobby_status, where the reason goes.
            if (np::ask(t, &Table::automatch_queue, -1, static_cast<const char*>(r.id)) != 0) {
                char why[160];
                np::text(t, &Table::automatch_error, why);
                set(m->lobby_status, why[0] ? why : "Could not join the automatch queue.");
            } else {
                m->lobby_status[0] = '\0';
            }
            m->ruleset_picker_open = false;
        }
        text_in(th, TH_DIM, r.description);
        if (r.release[0]) {
            char line[80];
            setf(line, tr("Release %s"), r.release);
            text_in(th, TH_DIM, line);
        }
        ImGui::Spacing();
        ImGui::PopID();
    }
    // Covers a missing table as well as a server without queues.
    if (n <= 0) text_in(th, TH_WARNING, tr("This server has no automatch queues."));
    if (button("Cancel", 120)) m->ruleset_picker_open = false;
    end_modal_unless(m->ruleset_picker_open);
}

// Follows the client's automatch state instead of a dialog flag: in state 2 the offer awaits this
// player's answer, in state 3 the other player's.
void draw_match_found_modal(LauncherModel* m, const LauncherTheme& th) {
    const Table* t = table_of(m);
    const int state = np::ask(t, &Table::automatch_state, 0);
    const bool pairing = state == 2 || state == 3;
    // True for just the first frame of a pairing; match_found_shown remembers that until the
    // pairing ends. For the states 1, 2, 2, 3, 0 it is true at the first 2 alone, so the popup is
    // opened once per pairing and the next pairing can open it again.
    const bool open_now = pairing && !m->match_found_shown;
    if (!pairing) m->match_found_shown = false;
    if (open_now) m->match_found_shown = true;
    frame_modal_prepare("Match found", open_now);
    if (!ImGui::BeginPopupModal("Match found", nullptr, kModal)) return;
    VivovaLauncherCNetplayMatchOffer offer;
    // The offer's fields are used only when have is true; otherwise the popup falls back to
    // general texts, but Accept and Decline still work.
    const bool have = pairing && np::fill(t, &Table::automatch_offer_get, offer) != 0;
    if (pairing) {
        if (have) {
            np_draw_country_flag(th, offer.opponent_country);
            ImGui::TextUnformatted(offer.opponent_name[0] ? offer.opponent_name : tr("Opponent"));
            char line[96];
            if (offer.opponent_handle[0]) {
                setf(line, "@%s", offer.opponent_handle);
                text_in(th, TH_DIM, line);
            }
            ImGui::Spacing();
            if (offer.queue_name[0]) {
                setf(line, tr("Queue: %s"), offer.queue_name);
                text_in(th, TH_DIM, line);
            }
            // A negative latency stands for unknown; 0 is shown as a measured value.
            if (offer.latency_ms < 0)
                set(line, tr("Estimated latency: unknown"));
            else
                setf(line, tr("Estimated latency: ~%d ms"), offer.latency_ms);
            text_in(th, TH_DIM, line);
            ImGui::Spacing();
        } else {
            ImGui::TextUnformatted(tr("An opponent is ready."));
            ImGui::Spacing();
        }
    }
    if (state == 3) {
        char line[128];
        setf(line, tr("Waiting for %s to accept..."),
             have && offer.opponent_name[0] ? offer.opponent_name : tr("the other player"));
        text_in(th, TH_ACCENT, line);
        ImGui::Spacing();
        text_in(th, TH_DIM, tr("If they decline you go back to the front of the queue, not the back."));
    } else if (state == 2) {
        if (have) {
            char line[64];
            setf(line, tr("Auto-declines in %ds"), offer.seconds_left);
            // Switches to the warning colour for the last five seconds.
            text_in(th, offer.seconds_left < 6 ? TH_WARNING : TH_TEXT, line);
            ImGui::Spacing();
        }
        // The answer does not close the popup. It stays until the client's state changes: state 3
        // replaces the buttons with the waiting text.
        if (button("Accept", 140, 34)) np::tell(t, &Table::automatch_answer, 1);
        ImGui::SameLine();
        if (button("Decline", 140, 34)) np::tell(t, &Table::automatch_answer, 0);
        text_in(th, TH_DIM, tr("Declining or letting this lapse puts you on a short queue cooldown."));
    }
    // Closes the popup as soon as the state read above is neither 2 nor 3, whichever side ended
    // the pairing.
    end_modal_unless(pairing);
}
