// The lobby room page: the room's snapshot, the seat column, the chat, the
// seat-swap question and the room's prompts.
#include "launcher/views/netplay/lobby_room.h"
#include "launcher/views/netplay/netplay_pages.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/model/model_setup.h"
#include "launcher/views/dashboard/panel_common.h"
#include "launcher/views/files/builtin_picker.h"
#include "launcher/views/frame/views_internal.h"
#include "launcher/views/netplay/chat_panel.h"
#include "launcher/views/netplay/lobby_actions.h"

using namespace panel;

// Runs the lobby room page, one pass per frame. draw_lobby pumps the client through its callback
// table, reports what this machine can offer, copies the room into a LobbySnapshot, and draws the
// seat column, the chat and the dialogs from that copy. The snapshot must follow the pump, and the
// dialogs come after both columns because they depend on its fields. Between frames the file keeps
// the end of the seat-request decline window, the "Later" answer of the ROM prompt and an optional
// test clock.
bool g_lobby_rom_dismissed = false;

namespace {

using Table = VivovaLauncherCNetplayCallbacks;

// Moment on the now() clock until which incoming swap requests are refused without a question. 0
// means no window is running.
double s_swap_decline_until = 0.0;
double (*s_clock)(void) = nullptr;

double now() { return s_clock ? s_clock() : ImGui::GetTime(); }

bool is_psx(const LauncherModel* m) { return m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0; }

// Appends "%s%s" (separator unless first, then the item) within the field.
template <size_t N>
void append_item(char (&out)[N], const char* item) {
    // The search stops at N - 1, so the size handed to snprintf is at least 1 and a full field
    // just stays cut. The field must start out terminated: "" plus "Ann" gives "Ann", and adding
    // "Bob" gives "Ann, Bob".
    const size_t used = strnlen(out, N - 1);
    std::snprintf(out + used, N - used, "%s%s", used ? ", " : "", item);
}

// Tells the room which BIOS the match will use, judged from the seated players. The host's choice
// of OpenBIOS decides first; otherwise one player without the dump is enough to turn the green
// text into the fallback warning.
void bios_agreement(const LauncherModel* m, const LauncherTheme& th, const LobbySnapshot& s) {
    if (!is_psx(m)) return;
    bool any = false, host_seated = false, host_openbios = true, all_scph = true;
    for (int i = 0; i < s.seat_count; ++i) {
        if (!s.seat_present[i]) continue;
        const VivovaLauncherCNetplayMember& who = s.seats[i];
        any = true;
        if (who.host) {
            // A host whose BIOS is not known yet counts as using OpenBIOS.
            host_seated = true;
            host_openbios = who.bios_known ? who.uses_openbios != 0 : true;
        }
        // An unknown BIOS counts as a missing dump. The host is tested here too, so "all users
        // agree" covers each seated player.
        if (!who.bios_known || !who.has_scph_dump) all_scph = false;
    }
    // With no host among the seats, host_openbios would still hold its starting value and the text
    // would state a choice nobody made.
    if (!any || !host_seated) return;
    ImGui::Spacing();
    const char* note = "\nNote: Save states are not cross compatible with SCPH1001 and OpenBIOS sessions";
    char text[256];
    if (host_openbios)
        std::snprintf(text, sizeof text, "%s%s", tr("Host has selected OpenBIOS for this session."), tr(note));
    else if (all_scph)
        std::snprintf(text, sizeof text, "%s%s", tr("All users agree on proprietary BIOS SCPH1001.bin for this session."),
                      tr(note));
    else
        std::snprintf(text, sizeof text, "%s%s",
                      tr("1 or more users lacks proprietary BIOS, using OpenBIOS for this session instead."), tr(note));
    wrapped_in(th, host_openbios || all_scph ? TH_SUCCESS : TH_WARNING, text, ImGui::GetContentRegionAvail().x);
}

void seat_column(LauncherModel* m, const LauncherTheme& th, const Table* t, const LobbySnapshot& s) {
    text_in(th, TH_ACCENT, tr("PLAYERS"));
    ImGui::SameLine(0, 0);
    char line[160];
    std::snprintf(line, sizeof line, tr("  %d / %d seated"), s.seated_count, s.seat_count);
    text_in(th, TH_DIM, line);
    if (m->lobby_status[0]) wrapped_in(th, TH_WARNING, m->lobby_status, ImGui::GetContentRegionAvail().x);
    draw_lobby_seats(m, th, t, s);
    bios_agreement(m, th, s);
    if (np::has(t, &Table::seat_swap_outgoing)) {
        const int out = t->seat_swap_outgoing(t->user_data);
        // A refusal (-1) stays on the page until the player presses OK, an answer of 2 is cleared
        // at once without a text, and 1 shows the waiting line for as long as the client reports
        // it.
        if (out == -1) {
            text_in(th, TH_WARNING, tr("That player kept their seat."));
            ImGui::SameLine();
            if (ImGui::SmallButton("OK##swapres")) np::tell(t, &Table::seat_swap_clear);
        } else if (out == 2) {
            np::tell(t, &Table::seat_swap_clear);
        } else if (out == 1) {
            text_in(th, TH_DIM, tr("Waiting for the other player to accept the seat swap…"));
        }
    }
    const double left = s_swap_decline_until - now();
    if (left > 0) {
        // The fraction is dropped and one added, so 29.4 s left reads 30 and 0.3 s left reads 1;
        // the line does not show 0 while requests are still being declined.
        std::snprintf(line, sizeof line, tr("Declining seat requests for another %d s."), static_cast<int>(left) + 1);
        text_in(th, TH_DIM, line);
    }
    if (s.is_host && (np::has(t, &Table::move_member) || np::has(t, &Table::kick_member))) {
        ImGui::Spacing();
        text_in(th, TH_DIM,
                tr(s.spectator_capacity > 0
                       ? "Drag a row to move a player; drag between the tables to move somebody in or out of play."
                       : "Drag a row to move a player to another seat."));
    }
}

void side_column(LauncherModel* m, const LauncherTheme& th, const Table* t) {
    // The panel needs sending, counting and reading together, so a client lacking one of the three
    // gets the plain notice instead.
    if (np::has(t, &Table::chat_send) && np::has(t, &Table::chat_count) && np::has(t, &Table::chat_get)) {
        const ChatPanelIo io{t->user_data, t->chat_send, t->chat_count, t->chat_get};
        draw_chat_panel(m, th, io, "lobby_chat", tr("CHAT"), tr("Say hello — everyone in the room sees this."),
                        tr("Message the lobby…"), tr("Chat is not available in this room."), m->chat_input,
                        &m->chat_last_serial, &m->chat_refocus);
        return;
    }
    text_in(th, TH_ACCENT, tr("CHAT"));
    ImGui::Spacing();
    wrapped_in(th, TH_DIM, tr("This build does not have lobby chat."), ImGui::GetContentRegionAvail().x);
}

void swap_question(const LauncherTheme& th, const Table* t, const LobbySnapshot& s) {
    char name[64];
    int from = -1;
    const char* id = "Swap seats?";
    if (np::has(t, &Table::seat_swap_incoming) && np::seat_swap_incoming(t, name, from)) {
        // Inside the decline window the request is answered with 0 and the dialog is not opened,
        // so a repeated request does not interrupt the player.
        if (now() < s_swap_decline_until) {
            np::tell(t, &Table::seat_swap_respond, 0);
        } else if (!ImGui::IsPopupOpen(id)) {
            ImGui::OpenPopup(id);
        }
    } else {
        // name is not initialised above. Without a request it becomes an empty string, which the
        // dialog text below replaces with "Another player".
        name[0] = '\0';
    }
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    char line[160];
    std::snprintf(line, sizeof line, tr("%s wants to swap seats with you."), name[0] ? name : tr("Another player"));
    ImGui::TextUnformatted(line);
    // from is a wire slot and stays -1 when no request named one, which drops this line. With
    // spectator_base 8, slot 9 reads S2 (9 - 8 + 1); slot 2 reads P3.
    if (from >= 0) {
        if (s.spectator_capacity > 0 && from >= s.spectator_base)
            std::snprintf(line, sizeof line, tr("They are watching from S%d; you would move there and they would take your seat."),
                          from - s.spectator_base + 1);
        else
            std::snprintf(line, sizeof line, tr("They are in P%d; you would move there."), from + 1);
        text_in(th, TH_DIM, line);
    }
    if (ImGui::Button(tr("Swap"), ImVec2(120, 0))) {
        np::tell(t, &Table::seat_swap_respond, 1);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button(tr("Keep my seat"), ImVec2(140, 0))) {
        np::tell(t, &Table::seat_swap_respond, 0);
        // Refusing by hand also starts a 30 second window in which further requests are declined
        // automatically.
        s_swap_decline_until = now() + 30.0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void rom_prompt(LauncherModel* m, const LauncherTheme& th, const LobbySnapshot& s) {
    const char* id = "Game ROM needed";
    // "Later" holds only while the ROM stays missing: once it is present the flag is cleared, so
    // losing it again brings the prompt back. The prompt also waits while the file picker is open.
    if (!s.rom_needed) {
        g_lobby_rom_dismissed = false;
    } else if (!g_lobby_rom_dismissed && !g_picker.open && !ImGui::IsPopupOpen(id)) {
        ImGui::OpenPopup(id);
    }
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    // The ROM can become available while the dialog is up, and the dialog then closes by itself.
    // EndPopup is still due here because BeginPopupModal returned true.
    if (!s.rom_needed) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    const char* title = m->title && m->title[0] ? m->title : "this game";
    const char* noun = m->media_noun && m->media_noun[0] ? m->media_noun : "ROM";
    char text[640];
    std::snprintf(text, sizeof text,
                  tr("Every player runs the match from their own copy of %s. Select your %s so the match can start."),
                  title, noun);
    wrapped_in(th, TH_TEXT, text, 520);
    // The prompt shows only while the game cannot launch, so an image already selected at this
    // point is named as one that was not accepted.
    if (m->image_selected && m->image_path[0]) {
        ImGui::Spacing();
        std::snprintf(text, sizeof text, tr("%s is not a recognized copy of %s."), m->image_path, title);
        wrapped_in(th, TH_WARNING, text, 520);
    }
    ImGui::Spacing();
    char label[64];
    std::snprintf(label, sizeof label, tr("Select %s…"), noun);
    if (ImGui::Button(label, ImVec2(180, 0))) lobby_pick_game_rom(m);
    ImGui::SameLine();
    if (ImGui::Button(tr("Later"), ImVec2(120, 0))) {
        g_lobby_rom_dismissed = true;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace

void np_lobby_snapshot(LauncherModel* m, const Table* t, LobbySnapshot* out) {
    if (!out) return;
    // Zeroing marks the seats as empty and terminates the text fields, which append_item relies
    // on.
    std::memset(out, 0, sizeof *out);
    if (!m) return;
    LobbySnapshot& s = *out;
    s.is_host = np::ask(t, &Table::is_host, 0) != 0;
    const int count = np::ask(t, &Table::member_count, 0);
    // A client answer of 2 or more is stored in room_seats; a smaller one falls back to the stored
    // number, then to the model's own limit. seat_count is clamped to 2..8 to fit the arrays,
    // while raw keeps the unclamped number for the link test at the end.
    int raw = np::ask(t, &Table::room_max_players, 0);
    if (raw >= 2)
        m->room_seats = raw;
    else
        raw = m->room_seats > 0 ? m->room_seats : launcher_model_netplay_room_max_players(m, m->lobby_joined ? 1 : 0);
    s.seat_count = std::clamp(raw, 2, 8);
    if (np::ask(t, &Table::allow_spectators, 0) != 0) {
        s.spectator_capacity = std::clamp(np::ask(t, &Table::max_spectators, 0), 0, 4);
        s.spectator_base = np::ask(t, &Table::spectator_slot_base, 0, 0);
        // Spectator slots must start above player slot 0. Without a positive base they could not
        // be told apart from seats, so the room is treated as having none.
        if (s.spectator_base <= 0) s.spectator_capacity = 0;
    }
    for (int i = 0; i < count && np::has(t, &Table::member_get); ++i) {
        VivovaLauncherCNetplayMember who;
        if (!np::fill(t, &Table::member_get, i, who)) continue;
        if (who.spectator) {
            // Wire slot to spectator row: base 8 and slot 9 give row 1. Rows outside the capacity
            // are dropped, which also keeps the index inside the array of four.
            const int k = who.slot - s.spectator_base;
            if (k < 0 || k >= s.spectator_capacity) continue;
            s.spectators[k] = who;
            s.spectator_present[k] = who.name[0] != '\0';
        } else if (who.slot >= 0 && who.slot < 8) {
            s.seats[who.slot] = who;
            // A member with an empty name leaves the seat marked as free.
            s.seat_present[who.slot] = who.name[0] != '\0';
        }
    }
    for (int i = 0; i < s.seat_count; ++i) {
        if (!s.seat_present[i]) continue;
        ++s.seated_count;
        const VivovaLauncherCNetplayMember& who = s.seats[i];
        if (who.host) continue;
        // This list names other guests who have the mods but lack files for them. The local player
        // is left out because local_missing_names covers that case.
        if (who.files_known && !who.is_self && who.missing_mods == 0 && who.missing_files > 0) {
            ++s.files_pending_count;
            const std::string labels = lobby_files_labels(m, who.file_keys);
            char item[400];
            std::snprintf(item, sizeof item, "%s (%s)", who.name, labels.c_str());
            append_item(s.files_pending_text, item);
        }
        // A guest with missing mods counts as not ready even after pressing ready. The host was
        // skipped above and is in neither list.
        if (!who.ready || (who.files_known && who.missing_mods > 0)) {
            ++s.not_ready_count;
            append_item(s.not_ready_names, who.name);
        }
    }
    const std::vector<LobbyMissingFile> missing = lobby_local_missing_files(m, t);
    s.local_missing_count = static_cast<int32_t>(missing.size());
    for (const LobbyMissingFile& f : missing) append_item(s.local_missing_names, f.resource.label);
    s.rom_needed = !launcher_model_can_launch(m);
    // Rooms of up to 3 seats do not use link mode. In larger ones lobby kind 1 turns it on, and
    // for other kinds the client's link_available decides.
    if (raw <= 3)
        s.link_mode = false;
    else if (np::ask(t, &Table::lobby_kind, 0) == 1)
        s.link_mode = true;
    else
        s.link_mode = np::ask(t, &Table::link_available, 0) != 0;
}

void draw_lobby(LauncherModel* m, const LauncherTheme& th) {
    if (!m || !np_available(m)) return;
    const Table* t = m->netplay;
    display_size_choice(m);
    // The pump runs before the last error and the room are read, so the frame shows what it
    // brought in.
    np::tell(t, &Table::pump);
    np_ingest_last_error(m, t);
    if (is_psx(m) && np::has(t, &Table::set_memcard_offer))
        t->set_memcard_offer(t->user_data, lobby_memcard_has_card(m), -1);
    np::tell(t, &Table::set_can_launch, launcher_model_can_launch(m) ? 1 : 0);
    // Tried again on each frame for as long as the client reports a pending launch. The launch
    // ability was reported to the client just above.
    if (np::ask(t, &Table::launch_pending, 0) != 0) np_try_launch(m);
    // Without an in_room callback the model's lobby_joined flag stands in. Outside a room the
    // return below skips the dialogs as well as the columns.
    const bool in_room = np::has(t, &Table::in_room) ? t->in_room(t->user_data) != 0 : m->lobby_joined;
    if (!in_room) {
        text_in(th, TH_DIM, tr("Leaving lobby…"));
        return;
    }
    LobbySnapshot s;
    np_lobby_snapshot(m, t, &s);

    const float w = ImGui::GetContentRegionAvail().x;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    // From 920 up the columns sit side by side: at exactly 920 the seats get 520, the gap 20 and
    // the chat 380. Narrower pages stack them, with the chat in a box 320 high.
    if (w >= 920) {
        ImGui::BeginChild("lobby_seats", ImVec2(w - 380 - 20, 0));
        seat_column(m, th, t, s);
        ImGui::EndChild();
        ImGui::SameLine(0, 20);
        ImGui::BeginChild("lobby_side", ImVec2(380, 0));
        side_column(m, th, t);
        ImGui::EndChild();
    } else {
        begin_fit_child("lobby_seats", w, false);
        seat_column(m, th, t, s);
        end_fit_child();
        ImGui::Dummy(ImVec2(0, 12));
        ImGui::BeginChild("lobby_side", ImVec2(w, 320));
        side_column(m, th, t);
        ImGui::EndChild();
    }
    ImGui::PopStyleColor();

    draw_lobby_settings_modal(m, th);
    swap_question(th, t, s);
    rom_prompt(m, th, s);
    // Read before the mods dialog is drawn, because drawing it can clear room_mods_open. The files
    // prompt therefore stays away in the frame in which that dialog closes.
    const bool mods_open = m->room_mods_open && m->mod_provider && !g_picker.open;
    draw_lobby_mods_modal(m, th);
    // The missing ROM comes first; the files prompt waits until it is settled.
    if (!mods_open && !s.rom_needed) lobby_required_files_prompt(m, th, t);
}

void lobby_room_set_clock_for_test(double (*clock)(void)) { s_clock = clock; }

void lobby_room_reset_for_test(void) {
    s_swap_decline_until = 0.0;
    g_lobby_rom_dismissed = false;
    s_clock = nullptr;
    // The required-files memory is kept with the seat code, so it has its own reset.
    lobby_seats_reset();
}
