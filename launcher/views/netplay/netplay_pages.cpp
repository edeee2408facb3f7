/*
 * Draws the netplay screens with ImGui: the choice between LAN and online play, the Discord
 * sign-in, and the lobby browser with its player list and server chat. Each page is redrawn every
 * frame from the LauncherModel and from the host's callback table, which is reached through the
 * np:: helpers so that absent slots yield fallbacks. The pages call the table's pump slot before
 * they read the sign-in or connection state. Pages hand over to one another by setting the view
 * and fields such as netplay_mode and lobby_list_requested. File-level statics hold what must
 * outlast a frame: wait timers, the one-time settings load and the last block list sent.
 */
#include "launcher/views/netplay/netplay_pages.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "launcher/model/launcher_model.h"
#include "launcher/model/model_setup.h"
#include "launcher/services/moderation.h"
#include "launcher/views/frame/views_internal.h"
#include "launcher/views/netplay/chat_panel.h"
#include "launcher/views/netplay/lobby_actions.h"
#include "launcher/views/netplay/netplay_client.h"
#include "launcher/views/widgets/cta_widgets.h"
#include "launcher/views/widgets/widgets.h"
#include "ui/launcher_theme.h"

namespace {

using np::Table;

// Seconds on a monotonic clock, so a change of the system time can't shorten or stretch the waits
// below. Only differences between two readings mean anything.
double steady_now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
// The pages read time through this pointer, which lets a test replace the clock.
double (*s_now)(void) = steady_now;

bool s_network_settings_loaded = false;
// In both timers 0.0 means "not running"; the first frame that sees the wait stores the current
// time.
double s_quiet_signin_since = 0.0;
double s_signin_waiting_since = 0.0;
bool s_blocks_was_connected = false;
// The block list as last handed to the host; np_push_blocks compares against it to avoid sending
// the same list every frame.
char s_blocks_sent[kBlockedListBytes];

// draw_netplay recognises this line by its first ten characters, "Connecting". If the wording
// changes, that test must change with it, or the line is neither cleared nor replaced by the
// failure text.
constexpr const char* kConnecting = "Connecting to lobby server…";

// ImGui wraps at a position inside the window, not at a width, so the cursor's x is added to
// `width`.
void wrapped(const LauncherTheme& th, int i, float width, const char* text) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    text_coloured(th, i, text);
    ImGui::PopTextWrapPos();
}

// Taking the field as an array reference lets the compiler supply its size; a plain pointer does
// not compile here. Text that is too long is cut, and null gives an empty field.
template <size_t N>
void set(char (&field)[N], const char* text) {
    np::copy_cut(field, N, text);
}

// Online mode, list asked afresh, the connection line, then the browser.
void go_online(LauncherModel* m) {
    m->netplay_mode = 2;
    // Clearing this makes the next draw_netplay call np_refresh_lobby_list.
    m->lobby_list_requested = false;
    set(m->lobby_status, kConnecting);
    launcher_model_set_view(m, 3);
}

// Sign-in counts as offered only if its state can be read, it can be started, and the host answers
// nonzero. A host that lacks one of these slots is treated as a guest-only server.
bool sign_in_offered(const Table* t) {
    return np::has(t, &Table::sign_in_state) && np::has(t, &Table::start_sign_in) &&
           np::has(t, &Table::sign_in_offered) && np::ask(t, &Table::sign_in_offered, 0) != 0;
}


// Draws one 32-pixel row per lobby. A join can start from a double click, from Enter or from the
// Join button, and each path goes through np_join_selected, which takes only the model, so
// m->lobby_selected must name the row first.
void lobby_table(LauncherModel* m, const LauncherTheme& th, const Table* t) {
    const int count = np::ask(t, &Table::lobby_count, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(14.0f, 3.0f));
    if (!ImGui::BeginTable("netplay_lobby_table", 5,
                           ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp)) {
        // The style was pushed before BeginTable, so it must be popped on this path too. EndTable,
        // in contrast, is only allowed after BeginTable returned true.
        ImGui::PopStyleVar();
        return;
    }
    ImGui::TableSetupColumn("Lobby", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableSetupColumn("Players", ImGuiTableColumnFlags_WidthFixed, 64.0f);
    ImGui::TableSetupColumn("Spectators", ImGuiTableColumnFlags_WidthFixed, 82.0f);
    ImGui::TableSetupColumn("Latency", ImGuiTableColumnFlags_WidthFixed, 64.0f);
    ImGui::TableSetupColumn("Join", ImGuiTableColumnFlags_WidthFixed, 80.0f);
    ImGui::TableHeadersRow();
    const float line = ImGui::GetTextLineHeight();
    // Centres one text line in the row: a 16-pixel line gives (32 - 16) / 2 = 8.
    const float pad = (32.0f - line) / 2.0f;
    // Read after the push above, so this is the table's own padding of 3 and not the theme's.
    const float cell_pad = ImGui::GetStyle().CellPadding.y;
    // The row's top inside the current cell.
    const auto row_top = [&] { return ImGui::GetCursorPosY() - cell_pad; };
    if (count <= 0) {
        ImGui::TableNextRow(0, 32.0f);
        ImGui::TableSetColumnIndex(0);
        ImGui::SetCursorPosY(row_top() + pad);
        ImGui::TextUnformatted("No lobbies yet - host one.");
    }
    const bool disc_ok = launcher_model_netplay_disc_ok(m);
    for (int i = 0; i < count; ++i) {
        VivovaLauncherCNetplayLobbyInfo row;
        // A lobby that can't be read is skipped, but `i` remains the host's index, so the
        // selection still refers to the right entry.
        if (!np::fill(t, &Table::lobby_get, i, row)) continue;
        ImGui::PushID(i);
        ImGui::TableNextRow(0, 32.0f);

        ImGui::TableSetColumnIndex(0);
        const float top = row_top();
        const float x0 = ImGui::GetCursorPosX();
        // The selectable covers the whole row: 32 less twice the padding of 3 is 26, and the
        // padding makes up the rest. AllowItemOverlap lets the Join button, drawn later on top of
        // it, take its own clicks.
        if (ImGui::Selectable("##lobby_row", m->lobby_selected == i,
                              ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap |
                                  ImGuiSelectableFlags_AllowDoubleClick,
                              ImVec2(0, 32.0f - 2.0f * cell_pad))) {
            m->lobby_selected = i;
            m->lobby_status[0] = '\0';
            // With AllowDoubleClick the selectable reports both clicks, so the first one selects
            // the row and the second one joins.
            if (ImGui::IsMouseDoubleClicked(0)) np_join_selected(m);
        }
        // Enter does for the keyboard what a click and a double click do.
        const ImGuiIO& io = ImGui::GetIO();
        // IsItemFocused refers to the last item submitted, so this test must stay directly after
        // the selectable. WantTextInput keeps an Enter typed into a text field from acting on the
        // table.
        if (ImGui::IsItemFocused() && !io.WantTextInput &&
            (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
             ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false))) {
            if (m->lobby_selected == i) {
                np_join_selected(m);
            } else {
                // On a row that is not selected yet, this branch only selects; joining takes
                // another press.
                m->lobby_selected = i;
                m->lobby_status[0] = '\0';
            }
        }
        // The selectable has moved the cursor on, so it goes back to the cell's left edge to draw
        // the flag and name over the row.
        ImGui::SetCursorPos(ImVec2(x0, top + pad));
        np_draw_country_flag(th, row.country);
        const bool dir = row.kind == 1, locked = row.password_required != 0;
        const char* suffix = dir && locked ? "  [DIR-Irov] [locked]" : dir ? "  [DIR-Irov]" : locked ? "  [locked]" : "";
        char label[96];
        np::copy_cut(label, sizeof label, row.name[0] ? row.name : "Unnamed lobby");
        const size_t used = std::strlen(label);
        // `used` is at most 95, so at least one byte remains for the terminator and the size never
        // reaches zero. A name that fills the buffer loses the suffix.
        np::copy_cut(label + used, sizeof label - used, suffix);
        ImGui::TextUnformatted(label);

        ImGui::TableSetColumnIndex(1);
        ImGui::SetCursorPosY(row_top() + pad);
        ImGui::Text("%d/%d", row.players, row.max_players);

        ImGui::TableSetColumnIndex(2);
        ImGui::SetCursorPosY(row_top() + pad);
        if (row.spectators_allowed && row.max_spectators > 0)
            ImGui::Text("%d/%d", row.spectators, row.max_spectators);
        else
            text_coloured(th, TH_DIM, "No");

        ImGui::TableSetColumnIndex(3);
        ImGui::SetCursorPosY(row_top() + pad);
        char latency[32];
        // A negative latency stands for "no value" and is drawn as a dash; an estimate is dimmed
        // and marked with a tilde, such as "~40 ms".
        if (row.latency_ms < 0) {
            text_coloured(th, TH_DIM, "—");
        } else if (row.latency_estimated) {
            std::snprintf(latency, sizeof latency, "~%d ms", row.latency_ms);
            text_coloured(th, TH_DIM, latency);
        } else {
            ImGui::Text("%d ms", row.latency_ms);
        }

        ImGui::TableSetColumnIndex(4);
        const float cell_top = row_top();
        // Centres the 64-wide button: with 80 available the shift is 8. The max stops a narrower
        // cell from pushing it to the left.
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (ImGui::GetContentRegionAvail().x - 64.0f) / 2));
        // (32 - 24) / 2 = 4 centres the 24-high button in the row.
        ImGui::SetCursorPosY(cell_top + 4.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                            ImVec2(ImGui::GetStyle().FramePadding.x, std::max(0.0f, (24.0f - line) / 2)));
        ImGui::BeginDisabled(!disc_ok);
        const bool join = ImGui::Button("Join", ImVec2(64.0f, 24.0f));
        ImGui::EndDisabled();
        ImGui::PopStyleVar();
        if (join) {
            if (launcher_model_netplay_disc_ok(m)) {
                m->lobby_selected = i;
                m->lobby_status[0] = '\0';
                np_join_selected(m);
            } else {
                set(m->lobby_status, m->disc_message[0] ? m->disc_message : "Mount the supported .cue dump before joining.");
            }
        }
        ImGui::PopID();
    }
    ImGui::EndTable();
    ImGui::PopStyleVar();
}

// Draws the list beside the lobbies. The number in the heading is the host's count, taken before
// blocked players are left out, so it can be higher than the number of rows.
void players_online(LauncherModel* m, const LauncherTheme& th, const Table* t, float height) {
    ImGui::BeginChild("netplay_online", ImVec2(300.0f, height), false, ImGuiWindowFlags_NavFlattened);
    text_coloured(th, TH_ACCENT, "PLAYERS ONLINE");
    ImGui::SameLine();
    const int n = np::ask(t, &Table::online_player_count, 0);
    push_text_colour(th, TH_DIM);
    ImGui::Text("%d", n);
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Players on the lobby server for this game.");
    ImGui::Spacing();
    if (n <= 0) {
        text_coloured(th, TH_DIM, "Nobody else is online for this game.");
        // EndChild must be called whatever BeginChild returned, so the early return needs it as
        // well.
        ImGui::EndChild();
        return;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8.0f, 3.0f));
    if (ImGui::BeginTable("netplay_online_table", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableSetupColumn("Where", ImGuiTableColumnFlags_WidthFixed, 72.0f);
        const float pad = (26.0f - ImGui::GetTextLineHeight()) / 2.0f;
        const float cell_pad = ImGui::GetStyle().CellPadding.y;
        for (int i = 0; i < n; ++i) {
            VivovaLauncherCNetplayOnlinePlayer p;
            if (!np::fill(t, &Table::online_player_get, i, p)) continue;
            // Blocked players are hidden, but the player's own row stays even if that id is on the
            // list. Ignored players are shown with a tag instead.
            if (!p.is_self && vivova_moderation_is_blocked(p.player_id)) continue;
            ImGui::PushID(i);
            ImGui::TableNextRow(0, 26.0f);
            ImGui::TableSetColumnIndex(0);
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() - cell_pad + pad);
            np_draw_country_flag(th, p.country);
            char name[96];
            emoji_display(p.name[0] ? p.name : "Player", name, sizeof name);
            if (p.is_self) {
                text_coloured(th, TH_ACCENT, name);
                ImGui::SameLine(0, 4.0f);
                text_coloured(th, TH_DIM, "(you)");
            } else {
                ImGui::TextUnformatted(name);
                // The menu gets the name as the host gave it, not the display form or the "Player"
                // placeholder.
                np_player_menu(m, th, p.player_id, p.name, nullptr);
                if (vivova_moderation_is_ignored(p.player_id)) {
                    ImGui::SameLine(0, 4.0f);
                    text_coloured(th, TH_DIM, "(ignored)");
                }
            }
            ImGui::TableSetColumnIndex(1);
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() - cell_pad + pad);
            if (p.in_lobby) {
                text_coloured(th, p.hosts_lobby ? TH_SUCCESS : TH_TEXT, p.hosts_lobby ? "Hosting" : "In lobby");
                // The hover test applies to the "Hosting" or "In lobby" text just drawn, so
                // nothing may be drawn in between.
                if (p.lobby_name[0] && ImGui::IsItemHovered()) {
                    char lobby[96];
                    emoji_display(p.lobby_name, lobby, sizeof lobby);
                    ImGui::SetTooltip("%s", lobby);
                }
            } else {
                text_coloured(th, TH_DIM, "Browsing");
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::EndChild();
}

}  // namespace

// Offers the view sizes that the model lists and writes the choice straight into the settings
// through a reference. With fewer than two entries there is nothing to choose, and nothing is
// drawn.
void display_size_choice(LauncherModel* m) {
    if (!m->netplay_choices || m->netplay_choice_count < 2) return;
    int32_t& choice = m->settings.netplay_choice;
    // A stored choice can lie outside the present list or point to a null label; the preview is
    // then empty, and the setting is kept until the player picks another.
    const bool valid = choice >= 0 && choice < m->netplay_choice_count && m->netplay_choices[choice];
    ImGui::SetNextItemWidth(200.0f);
    const bool open = ImGui::BeginCombo("Your display##netplay_view", valid ? m->netplay_choices[choice] : "");
    // Read before the entries are drawn, because IsItemHovered would then refer to the last of
    // them instead of the combo box.
    const bool hovered = ImGui::IsItemHovered();
    if (open) {
        for (int i = 0; i < m->netplay_choice_count; ++i) {
            ImGui::PushID(i);
            if (ImGui::Selectable(m->netplay_choices[i] ? m->netplay_choices[i] : "", choice == i)) choice = i;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    if (hovered) ImGui::SetTooltip("%s", "Only changes your view. Other players can use a different size.");
    ImGui::Spacing();
}

// Called each frame, but sends only on a new connection or after a change. Connecting sends the
// list once, an unchanged list stays quiet, and blocking someone sends it again.
void np_push_blocks(const Table* t) {
    if (!np::has(t, &Table::set_blocked_list)) return;
    static char now[kBlockedListBytes];
    vivova_moderation_blocked_list(now, sizeof now);
    if (np::ask(t, &Table::connected, 0) == 0) {
        // Forgetting the connection makes the next one send the list even if it is unchanged,
        // since the comparison alone would hold it back.
        s_blocks_was_connected = false;
        return;
    }
    if (!s_blocks_was_connected || std::strcmp(now, s_blocks_sent) != 0) {
        // The list is copied first and the copy is sent, so the pointer given to the host refers
        // to static storage.
        np::copy_cut(s_blocks_sent, sizeof s_blocks_sent, now);
        np::tell(t, &Table::set_blocked_list, static_cast<const char*>(s_blocks_sent));
    }
    s_blocks_was_connected = true;
}

void draw_netplay_mode_page(LauncherModel* m, const LauncherTheme& th) {
    if (!m) return;
    const Table* t = m->netplay;
    display_size_choice(m);
    np::tell(t, &Table::pump);
    text_coloured(th, TH_ACCENT, "NETPLAY");
    ImGui::Spacing();
    wrapped(th, TH_DIM, std::min(760.0f, ImGui::GetContentRegionAvail().x),
            "How do you want to play? You can change this any time by coming back here.");
    ImGui::Dummy(ImVec2(0, 18.0f));

    const float avail = ImGui::GetContentRegionAvail().x;
    // Above 900 the cards have a fixed width of 420. Below that they share the space: 800 gives
    // (800 - 30) / 2 = 385 each, and two cards with the 24 gap take 794.
    const float card_w = avail > 900.0f ? 420.0f : (avail - 30.0f) / 2.0f;
    const ImVec2 top = ImGui::GetCursorPos();
    if (np_mode_card(th, "lan", "LAN / Direct IP",
                     "Play with someone on your network, or connect straight to an address they give you. No "
                     "account, no lobby server.",
                     card_w, false)) {
        m->netplay_mode = 1;
        // Clearing this makes draw_netplay ask for the list again, so entries from the other mode
        // are not taken for current ones.
        m->lobby_list_requested = false;
        m->lobby_status[0] = '\0';
        launcher_model_set_view(m, 3);
    }

    const bool offered = sign_in_offered(t);
    const int state = np::ask(t, &Table::sign_in_state, 0);
    // As this file uses them, state 1 is a sign-in in progress, 2 is signed in and 3 is failed
    // with an error text.
    const bool checking = offered && state == 1;
    const double now = s_now();
    if (!checking)
        s_quiet_signin_since = 0.0;
    else if (s_quiet_signin_since == 0.0)
        s_quiet_signin_since = now;
    // The online card is held back for the first five seconds of a check. If the check is first
    // seen at 100.0, the card opens up at 105.0 even if no answer has come.
    const bool early = checking && now - s_quiet_signin_since < 5.0;
    const char* text = !offered ? "Find players on the lobby server. This server does not offer sign-in, so you will "
                                  "play as a guest."
                       : early  ? "Checking your saved sign-in…"
                                : "Find players on the lobby server. Sign in with Discord so your name is yours "
                                  "across sessions.";
    ImGui::SetCursorPos(ImVec2(top.x + card_w + 24.0f, top.y));
    ImGui::BeginDisabled(early);
    const bool online = np_mode_card(th, "online", "Online Netplay", text, card_w, true);
    ImGui::EndDisabled();
    if (online && !early) {
        // Without sign-in on this server, or with one already done, the browser opens directly;
        // otherwise view 9 comes first.
        if (!offered || state == 2)
            go_online(m);
        else
            launcher_model_set_view(m, 9);
    }

    // The cards were placed by absolute position, so the status line is put at a fixed offset
    // below their common top instead of following the last card.
    ImGui::SetCursorPos(ImVec2(top.x, top.y + 190.0f));
    if (offered && state == 2) {
        text_coloured(th, TH_DIM, "Signed in as");
        ImGui::SameLine(0, 6.0f);
        char name[64], shown[128];
        np::text(t, &Table::signed_in_name, name);
        emoji_display(name, shown, sizeof shown);
        text_coloured(th, TH_SUCCESS, shown);
    } else if (checking) {
        text_coloured(th, TH_DIM,
                 early ? "Checking your saved sign-in…"
                       : "Still checking your saved sign-in — you can continue as a guest.");
    } else if (offered && state == 3) {
        char error[256];
        np::text(t, &Table::sign_in_error, error);
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 760.0f);
        push_text_colour(th, TH_WARNING);
        ImGui::Text("Not signed in%s%s", error[0] ? " — " : "", error);
        ImGui::PopStyleColor();
        ImGui::PopTextWrapPos();
    }
}

void draw_signin_page(LauncherModel* m, const LauncherTheme& th) {
    if (!m) return;
    const Table* t = m->netplay;
    if (t) {
        np::tell(t, &Table::pump);
        if (np::ask(t, &Table::sign_in_state, 0) == 2) {
            // Moves on as soon as the host reports a finished sign-in, and returns so that the
            // rest of this page isn't drawn after the view has changed.
            go_online(m);
            return;
        }
    }
    text_coloured(th, TH_ACCENT, "SIGN IN");
    ImGui::Spacing();
    wrapped(th, TH_TEXT, 640.0f,
            "Signing in with Discord gives you a name that is yours across sessions and devices, on this server and "
            "any other that uses it.");
    ImGui::Spacing();
    wrapped(th, TH_DIM, 640.0f,
            "Online play on this server needs an account. LAN and Direct IP do not — go back and pick those to play "
            "without signing in.");
    ImGui::Dummy(ImVec2(0, 16.0f));

    const int state = np::ask(t, &Table::sign_in_state, 0);
    if (state != 1) {
        // Leaving the waiting state stops the timer, so the next attempt gets its full ten
        // seconds.
        s_signin_waiting_since = 0.0;
        if (ImGui::Button("Sign in with Discord", ImVec2(240.0f, 40.0f)) && t) np::ask(t, &Table::start_sign_in, 0);
        char error[256];
        // The error is fetched only in the failed state; np::text returns the buffer, so testing
        // its first character skips an empty message.
        if (state == 3 && np::text(t, &Table::sign_in_error, error)[0]) {
            ImGui::Spacing();
            wrapped(th, TH_WARNING, 640.0f, error);
        }
    } else {
        const double now = s_now();
        if (s_signin_waiting_since == 0.0) s_signin_waiting_since = now;
        text_coloured(th, TH_ACCENT, "Waiting for Discord…");
        wrapped(th, TH_DIM, 640.0f,
                "Finish signing in on the page that opened in your browser. This screen will move on by itself.");
        // Retry appears after more than ten seconds. With a start at 50 it shows just after 60,
        // and a press at 63 restarts the timer, which hides it until after 73.
        if (now - s_signin_waiting_since > 10.0) {
            ImGui::Spacing();
            text_coloured(th, TH_DIM, "Still waiting. If the browser never opened, or you closed the page, start again:");
            ImGui::Spacing();
            if (ImGui::Button("Retry Discord Sign In", ImVec2(240.0f, 36.0f))) {
                s_signin_waiting_since = now;
                np::ask(t, &Table::start_sign_in, 0);
            }
        }
    }
    ImGui::Dummy(ImVec2(0, 20.0f));
    if (ImGui::Button("Back", ImVec2(120.0f, 34.0f))) launcher_model_set_view(m, 8);
}

// Draws the browser for both LAN and online play. The saved settings go to the host before the
// first pump, and the connection state is read after it, so the status line and layout use the
// state as it stands after that call.
void draw_netplay(LauncherModel* m, const LauncherTheme& th) {
    if (!m || !m->netplay_offered || !m->netplay) return;
    const Table* t = m->netplay;
    display_size_choice(m);
    if (!s_network_settings_loaded) {
        // Set before the work is done, so loading is tried once per run of the program, whether or
        // not it succeeds.
        s_network_settings_loaded = true;
        if (np_load_network_settings(m) && m->lobby_url[0])
            np::tell(t, &Table::set_lobby_url, static_cast<const char*>(m->lobby_url));
        np::tell(t, &Table::startup_option_b, 1);
        np::tell(t, &Table::startup_option_a, 1);
        np_refresh_host_ip(m);
    }

    char signed_name[64] = {};
    // An empty account name does not count as signed in, so such a player still needs a local
    // name.
    const bool signed_in = np::ask(t, &Table::sign_in_state, 0) == 2 && np::text(t, &Table::signed_in_name, signed_name)[0];
    // A guest without a name is asked for one. The two dialog flags keep this from running again
    // while the dialog is up, which would overwrite what is being typed in name_edit.
    if (!signed_in && !m->settings.player_name[0] && !m->name_dialog_open && !m->name_dialog_forced) {
        m->name_dialog_forced = true;
        set(m->name_edit, m->settings.player_name);
        m->name_error[0] = '\0';
        m->name_dialog_open = true;
    }
    if (!m->lobby_list_requested) np_refresh_lobby_list(m);

    np::tell(t, &Table::pump);
    np_ingest_last_error(m, t);
    if (np::ask(t, &Table::launch_pending, 0)) np_try_launch(m);

    const bool connected = np::ask(t, &Table::connected, 0) != 0;
    // Only the "Connecting" line is changed here, so other messages stay. The failure text does
    // not start with that word, so it is set once and then left alone.
    const bool connecting_line = std::strncmp(m->lobby_status, "Connecting", 10) == 0;
    if (connected && connecting_line)
        m->lobby_status[0] = '\0';
    else if (!connected && !np::ask(t, &Table::connecting, 0) && m->lobby_list_requested && connecting_line)
        set(m->lobby_status, "Could not reach lobby server.");

    const bool online = m->netplay_mode == 2;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float spacing_y = ImGui::GetStyle().ItemSpacing.y;
    const float chat_gap = std::max(2.0f * spacing_y, 10.0f);
    // Below 880 the player list is dropped and the lobby table gets the full width.
    const bool players = online && np::has(t, &Table::online_player_count) && np::has(t, &Table::online_player_get) &&
                         avail.x >= 880.0f;
    const bool chat = online && np::has(t, &Table::server_chat_send) && np::has(t, &Table::server_chat_count) &&
                      np::has(t, &Table::server_chat_get) && connected;
    // 300 for the player list and 20 for the gap: 900 available leaves 580. Zero tells ImGui to
    // use all the remaining width.
    const float list_w = players ? avail.x - 300.0f - 20.0f : 0.0f;
    // The chat takes 230. With 600 available and a gap of 10, the list gets 600 - 230 - 10 - 2 =
    // 358. At 430 or less the list fills the height and the chat follows below it.
    const float list_h = chat && avail.y > 430.0f ? avail.y - 230.0f - chat_gap - 2.0f : 0.0f;

    // The page's regions join the keyboard order: the table's last row leads
    // on to the players, the chat and the footer.
    ImGui::BeginChild("netplay_lobbies", ImVec2(list_w, list_h), false, ImGuiWindowFlags_NavFlattened);
    text_coloured(th, TH_ACCENT, "LOBBIES");
    if (m->lobby_status[0]) text_coloured(th, TH_WARNING, m->lobby_status);
    ImGui::Spacing();
    np_push_blocks(t);
    np::tell(t, &Table::set_browse_mode, online ? 2 : 1);
    lobby_table(m, th, t);
    ImGui::EndChild();
    // Taken from the finished child, because list_h may be 0, which means "fill". The player list
    // then matches the real height.
    const float drawn_h = ImGui::GetItemRectSize().y;

    if (players) {
        ImGui::SameLine(0, 20.0f);
        players_online(m, th, t, drawn_h);
    }
    if (chat) {
        // ImGui adds its item spacing before and after the dummy, so that is subtracted: a gap of
        // 10 with a spacing of 4 leaves 2. chat_gap is at least twice the spacing, so the height
        // is never negative.
        ImGui::Dummy(ImVec2(0, chat_gap - 2.0f * spacing_y));
        ImGui::BeginChild("netplay_server_chat", ImVec2(0, 230.0f), false, ImGuiWindowFlags_NavFlattened);
        // The slots are passed on as bare pointers, without the np:: guards; this is possible
        // because `chat` is true only if all three are present.
        const ChatPanelIo io{t->user_data, t->server_chat_send, t->server_chat_count, t->server_chat_get};
        draw_chat_panel(m, th, io, "server_chat", "SERVER CHAT",
                        "Everyone online for this game sees this — no history, only what is said while you are here.",
                        "Message everyone playing this game…", "Server chat is not available right now.",
                        m->server_chat_input, &m->server_chat_last_serial, &m->server_chat_refocus);
        ImGui::EndChild();
    }
}

// Null restores the steady clock.
void netplay_pages_set_clock_for_test(double (*now)(void)) { s_now = now ? now : steady_now; }

// Puts the statics back to their starting state, so the next draw loads the settings again and the
// next connection sends the block list. A replaced clock stays in place and must be restored
// separately.
void netplay_pages_reset_for_test(void) {
    s_network_settings_loaded = false;
    s_quiet_signin_since = s_signin_waiting_since = 0.0;
    s_blocks_was_connected = false;
    s_blocks_sent[0] = '\0';
}
