/*
 * Draws the row of controls at the bottom of the launcher and acts on its buttons. draw_footer
 * takes position and width from the ImGui cursor, paints a thin line and lets draw_row choose the
 * content by the model's view: the play row with a few options, the lobby browser's actions or
 * those of a joined lobby. Each frame is drawn afresh from the model, the netplay callback table
 * and a lobby snapshot, and clicks change the model or call into netplay. A press on Play goes
 * through the BIOS check, the ROM patch and the mod commit, in that order, before exit_action is
 * set.
 */
#include "launcher/views/frame/footer.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/model/model_rom_patch.h"
#include "launcher/model/model_setup.h"
#include "launcher/views/frame/imgui_compat.h"
#include "launcher/views/frame/views_internal.h"
#include "launcher/views/netplay/lobby_actions.h"
#include "launcher/views/netplay/lobby_room.h"
#include "launcher/views/netplay/netplay_client.h"
#include "launcher/views/widgets/cta_widgets.h"

namespace {

using Table = VivovaLauncherCNetplayCallbacks;

// draw_footer reserves this height after drawing the row, so a taller button would reach past the
// reserved space.
constexpr float kRowH = 46.0f;
constexpr float kPlayW = 210.0f;

// Declared early because draw_footer calls it, while the body stands in the reopened namespace at
// the end.
void draw_row(LauncherModel* m, const LauncherTheme& th, float left, float top, float right);

const char* tr(const char* s) { return launcher_i18n_text(s); }

const char* noun(const LauncherModel* m) { return m->media_noun && m->media_noun[0] ? m->media_noun : "ROM"; }

// Null when np_available says no, even if the model still holds a table.
const Table* table_of(const LauncherModel* m) { return np_available(m) ? m->netplay : nullptr; }

void at(float x, float y) { ImGui::SetCursorScreenPos(ImVec2(x, y)); }

// Translates its label, as tooltip does, so callers pass the untranslated text. The Selectable
// entries of the narrow menu do not come through here and call tr themselves.
bool button(const char* label, float w, float h) { return ImGui::Button(tr(label), ImVec2(w, h)); }

void tooltip(const char* text) {
    // Speaks for the item drawn last, so it has to be called directly after it. The flag lets a
    // disabled entry explain itself too.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", tr(text));
}

// The automatch facts the lobby browser's row reads from the table.
struct Automatch {
    bool supported = false, offered = false, queued = false, found = false;
    int waiting = 0, seconds = 0;
};
Automatch automatch_of(const Table* t) {
    Automatch a;
    // Supported means that the table has the callback at all; offered is the answer that the
    // callback gives. automatch_tip words the two cases differently.
    a.supported = np::has(t, &Table::automatch_offered);
    a.offered = np::ask(t, &Table::automatch_offered, 0) != 0;
    // State 1 is waiting in the queue, 2 and 3 both count as a found match, and other values are
    // neither.
    const int state = np::ask(t, &Table::automatch_state, 0);
    a.queued = state == 1;
    a.found = state == 2 || state == 3;
    a.waiting = np::ask(t, &Table::automatch_waiting, 0);
    a.seconds = np::ask(t, &Table::automatch_seconds, 0);
    return a;
}

const char* automatch_tip(const Automatch& a) {
    // The first obstacle wins: support, then the offer, then a found match. In state 1 with a
    // waiting count of 0, the text says that nobody else is waiting yet.
    if (!a.supported) return "This build has no automatch support yet";
    if (!a.offered) return "This lobby server does not offer automatch";
    if (a.found) return "Answer the match offer to continue";
    if (a.queued && a.waiting >= 1) return "Others are waiting in this queue - click to leave";
    if (a.queued) return "Nobody else is waiting yet - click to leave";
    return "Queue for a match against anyone else waiting";
}

void automatch_caption(const Automatch& a, char* out, size_t size) {
    char raw[64];
    if (a.queued) {
        // A negative time counts as 0. Minutes are not split into hours: 75 seconds read 1:15 and
        // 3600 read 60:00.
        const int s = a.seconds < 0 ? 0 : a.seconds;
        std::snprintf(raw, sizeof raw, "⚡ %s %d:%02d", tr("Queued"), s / 60, s % 60);
    } else {
        std::snprintf(raw, sizeof raw, "⚡ %s", tr("Automatch"));
    }
    char shown[80];
    emoji_display(raw, shown, sizeof shown);
    np::copy_cut(out, size, shown);
}

void open_network_settings(LauncherModel* m, const Table* t) {
    // The address is fetched before the dialog is flagged open, so that the dialog has it from its
    // first frame.
    np::text(t, &Table::lobby_url, m->lobby_url);
    m->network_dialog_open = true;
}

void draw_browser_actions(LauncherModel* m, const LauncherTheme& th, float left, float top, float right) {
    const Table* t = table_of(m);
    const Automatch a = automatch_of(t);
    char label[80];
    automatch_caption(a, label, sizeof label);
    // The button stays enabled while queued, because the same click then leaves the queue. Once a
    // match is found it is disabled until the offer is answered.
    const bool auto_enabled = a.offered && !a.found;
    const bool lan = m->netplay_mode == 1;

    // The wide layout takes 500 on the left, up to the end of Refresh at 380 + 120, and 190 on the
    // right. A kFooterWideMin below 690 would let the two sides overlap.
    if (right - left < kFooterWideMin) {
        at(left, top);
        if (button("Actions##np_footer", 160.0f, kRowH)) ImGui::OpenPopup("##netplay_footer_menu");
        if (ImGui::BeginPopup("##netplay_footer_menu")) {
            ImGui::BeginChild("##np_footer_scroll", ImVec2(220.0f, 168.0f), false,
                              ImGuiWindowFlags_AlwaysVerticalScrollbar);
            if (ImGui::Selectable(tr("Host Lobby"))) np_host_lobby_action(m);
            if (ImGui::Selectable(tr("Network Settings"))) open_network_settings(m, t);
            if (ImGui::Selectable(tr("Refresh"))) np_refresh_lobby_list(m);
            tooltip("Reload server lobbies and rescan LAN/Direct IP");
            if (lan) {
                if (ImGui::Selectable(tr("Join Direct"))) m->join_direct_open = true;
            } else {
                if (ImGui::Selectable(label, false, auto_enabled ? 0 : ImGuiSelectableFlags_Disabled))
                    np_automatch_action(m, t, a.queued);
                tooltip(automatch_tip(a));
            }
            ImGui::EndChild();
            ImGui::EndPopup();
        }
        return;
    }

    at(left, top);
    if (neon_cta("##np_host", "Host Lobby", ImVec2(190.0f, kRowH), true, false)) np_host_lobby_action(m);
    at(left + 200.0f, top);
    if (button("Network Settings", 170.0f, kRowH)) open_network_settings(m, t);
    at(left + 380.0f, top);
    if (button("Refresh", 120.0f, kRowH)) np_refresh_lobby_list(m);
    tooltip("Reload server lobbies and rescan LAN/Direct IP");
    at(right - 190.0f, top);
    if (lan) {
        if (button("Join Direct", 190.0f, kRowH)) m->join_direct_open = true;
        return;
    }
    // The queue state goes along with the click, so that the one button can serve for joining and
    // for leaving.
    if (neon_cta("##np_automatch", label, ImVec2(190.0f, kRowH), auto_enabled, false))
        np_automatch_action(m, t, a.queued);
    if (neon_cta_shows_reason(auto_enabled)) ImGui::SetTooltip("%s", tr(automatch_tip(a)));
    if (a.queued) {
        char waiting[32];
        std::snprintf(waiting, sizeof waiting, "%d waiting", a.waiting);
        const float w = ImGui::CalcTextSize(waiting).x;
        // Centres the count under the button: a text 70 wide starts (190 - 70) / 2 = 60 from the
        // button's left edge, 2 below the row's bottom.
        at(right - 190.0f + (190.0f - w) * 0.5f, top + 48.0f);
        ImGui::PushStyleColor(ImGuiCol_Text, th_colour(th, 12));
        ImGui::TextUnformatted(waiting);
        ImGui::PopStyleColor();
    }
}

void leave_lobby(LauncherModel* m) {
    // Clears the room's local state before telling the netplay side, so no room dialog stays
    // flagged open once the view has changed.
    g_lobby_rom_dismissed = false;
    m->lobby_joined = false;
    m->room_settings_open = false;
    m->room_mods_open = false;
    m->room_seats = 0;
    np::tell(table_of(m), &Table::leave_lobby);
    launcher_model_set_view(m, 3);
    // Reset after the view change, so the flag ends up false whatever launcher_model_set_view did
    // to it.
    m->lobby_list_requested = false;
}

const char* lobby_play_tip(const LobbySnapshot& s) {
    // Reports the first unmet condition, so a host alone in the room hears about the missing
    // player and not about files. Null means that the match can start, and the host's PLAY button
    // is enabled on exactly that.
    if (s.seated_count < 2) return "Waiting for another player to join";
    if (s.rom_needed) return "Select your copy of the game first";
    if (s.local_missing_count > 0) return "Select the files this lobby's mods need first";
    if (s.not_ready_count > 0) return "Waiting for every player to be ready (their copy of the game, or this lobby's mods)";
    if (s.files_pending_count > 0) return "Waiting for every player to select the files this lobby's mods need";
    return nullptr;
}

void draw_play_row(LauncherModel* m, float right, float top) {
    // Back, Start or Backspace brings the focus to the row when nothing else
    // takes the keys.
    const ImGuiIO& io = ImGui::GetIO();
    // Text input, an active item or an open popup blocks the jump, since Backspace and the pad
    // buttons may mean something else there.
    const bool jump = !io.WantTextInput && !ImGui::IsAnyItemActive() &&
                      !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel) &&
                      (vcompat::gamepad_pressed(vcompat::kGamepadFaceRight) || vcompat::gamepad_start_pressed() ||
                       ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Backspace), false));
    // Focus goes to the next widget submitted: QUIT GAME or NETPLAY when one is drawn, otherwise
    // PLAY. The call therefore has to come before them.
    if (jump) ImGui::SetKeyboardFocusHere();

    // The second button starts 210 + 170 + 12 = 392 left of the right edge, which leaves a gap of
    // 12 before PLAY.
    at(right - kPlayW - 170.0f - 12.0f, top);
    if (m->in_game) {
        if (button("QUIT GAME", 170.0f, kRowH)) m->exit_action = 2;
    } else if (np_available(m) && m->view >= 0 && m->view <= 2) {
        if (button("NETPLAY", 170.0f, kRowH)) launcher_model_set_view(m, 8);
    }
    if (m->view == 8) return;

    // A BIOS that blocks play still leaves the button enabled, because footer_play_press answers
    // that case with a prompt instead of a launch.
    const bool enabled = launcher_model_can_launch(m) || launcher_model_bios_blocks_play(m);
    at(right - kPlayW, top);
    if (neon_cta("##play", m->in_game ? "RESUME" : "PLAY", ImVec2(kPlayW, kRowH), enabled, true))
        footer_play_press(m);
    ImGui::SetItemDefaultFocus();
    if (!enabled && neon_cta_shows_reason(enabled)) {
        char tip[512];
        footer_play_tooltip(m, tip, sizeof tip);
        ImGui::BeginTooltip();
        // Just the tip with a verdict message has a line break and may be long, so that one is
        // wrapped. The same test guards the pop, and tip must not change in between, or the wrap
        // stack gets out of balance.
        if (std::strchr(tip, '\n')) ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32.0f);
        ImGui::TextUnformatted(tip);
        if (std::strchr(tip, '\n')) ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
        // With setup supported, a click on the greyed-out button opens the setup.
        if (m->setup_supported && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) &&
            ImGui::IsMouseClicked(ImGuiMouseButton_Left))
            m->setup_open = true;
    }
}

}  // namespace

void footer_play_press(LauncherModel* m) {
    if (!m) return;
    if (launcher_model_bios_blocks_play(m)) {
        launcher_model_bios_play_prompt(m);
        return;
    }
    // Has to succeed before the effective ROM path is read below. On failure an enabled patch
    // leads to view 4, where draw_rom_patch shows the patch status; otherwise the press ends
    // without a change of view.
    if (!launcher_model_prepare_rom_patch(m)) {
        if (m->rom_patch_offered && m->settings.rom_patch_enabled) launcher_model_set_view(m, 4);
        return;
    }
    const auto* provider = static_cast<const VivovaLauncherCModProvider*>(m->mod_provider);
    // When set, this commit object takes the place of mod_commit_launch. Done clears the old
    // message and leaves the launcher, failed shows its text in view 4, and any other result keeps
    // the launcher as it is.
    if (g_launch_commit) {
        const int r = g_launch_commit->launch(provider, m->in_game, launcher_model_effective_rom_path(m));
        if (r == LAUNCHER_MOD_DONE) {
            m->mods_message[0] = '\0';
            m->exit_action = 1;
        } else if (r == LAUNCHER_MOD_FAILED) {
            np::copy_cut(m->mods_message, sizeof m->mods_message, g_launch_commit->failure_text());
            launcher_model_set_view(m, 4);
        }
        return;
    }
    if (mod_commit_launch(m)) m->exit_action = 1;
}

void footer_play_tooltip(const LauncherModel* m, char* out, size_t size) {
    if (!out || size == 0) return;
    // Terminated before the model is checked, so the caller can print the buffer even for a null
    // model.
    out[0] = '\0';
    if (!m) return;
    const char* n = noun(m);
    const int block = launcher_model_launch_block(m);
    // A BIOS required by name comes before the general launch block, since its text can say
    // exactly which one to select.
    if (m->bios_required_name && m->bios_required_name[0] && launcher_model_bios_missing(m)) {
        std::snprintf(out, size, "Select the %s first", m->bios_required_name);
    } else if (block == LAUNCH_BIOS_INVALID) {
        np::copy_cut(out, size, tr("Select a valid BIOS first (or Use OpenBIOS when this build allows it)."));
    } else if (block == LAUNCH_NO_IMAGE) {
        std::snprintf(out, size, "Select a valid %s first", n);
    } else if (block == LAUNCH_DISC_REFUSED) {
        std::snprintf(out, size, "Select a verified %s first", n);
    } else if (block == LAUNCH_JOB_RUNNING) {
        np::copy_cut(out, size, tr("Wait for the current setup job to finish"));
    } else if (m->verdict_message[0]) {
        char headline[64];
        launcher_model_rom_headline(m, headline, sizeof headline);
        // Cut to the tooltip's buffer like every other line here.
        const std::string text = std::string(headline) + "\n" + m->verdict_message;
        std::snprintf(out, size, "%s", text.c_str());
    } else {
        std::snprintf(out, size, "Select a valid %s first", n);
    }
}

void footer_automatch_label(const VivovaLauncherCNetplayCallbacks* t, char* out, size_t size) {
    automatch_caption(automatch_of(t), out, size);
}

const char* footer_automatch_tooltip(const VivovaLauncherCNetplayCallbacks* t) { return automatch_tip(automatch_of(t)); }

void footer_draw_lobby_actions(LauncherModel* m, const LauncherTheme& th, const LobbySnapshot& s, float left,
                               float top, float right) {
    at(left, top);
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.72f, 0.20f, 0.24f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.84f, 0.28f, 0.32f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.58f, 0.14f, 0.18f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 1.0f, 1.0f, 1.0f));
    const bool leave = button("Leave Lobby", 150.0f, kRowH);
    // Matches the four pushes above, and comes before the early return so that the red does not
    // spread to later widgets.
    ImGui::PopStyleColor(4);
    if (leave) {
        leave_lobby(m);
        // The snapshot still describes the lobby just left, so the rest of the row is not drawn
        // from it.
        return;
    }

    at(left + 160.0f, top);
    if (button(s.is_host ? "Settings" : "Room Info", 130.0f, kRowH)) {
        // Cleared before the dialog opens, so that the settings are not taken as already synced
        // from an earlier visit.
        g_lobby_settings_synced = false;
        m->room_settings_open = true;
    }
    tooltip(s.is_host ? "Room address, match settings, and the mod plan" : "Room address and the settings the host chose");
    if (m->mod_provider) {
        at(left + 300.0f, top);
        if (button(s.is_host ? "Mods" : "View Mods", 130.0f, kRowH)) m->room_mods_open = true;
        tooltip(s.is_host ? "Pick the mods everyone in this lobby will run"
                          : "See the mods the host has enabled for this lobby");
    }

    at(right - kPlayW, top);
    if (s.is_host) {
        const char* why = lobby_play_tip(s);
        // Enabled exactly when lobby_play_tip has no objection. The reason test below can
        // therefore pass a plain false: with a reason present, the button was drawn disabled.
        if (neon_cta("##lobby_play", "PLAY", ImVec2(kPlayW, kRowH), why == nullptr, true)) np_host_start_match(m);
        if (why && neon_cta_shows_reason(false)) ImGui::SetTooltip("%s", tr(why));
    } else if (s.rom_needed) {
        // A guest without the game gets a select button in the place of PLAY; once that is
        // settled, just the waiting text remains, because the host alone can start.
        char label[64];
        std::snprintf(label, sizeof label, "Select %s…", noun(m));
        if (neon_cta("##lobby_select_rom", label, ImVec2(kPlayW, kRowH), true, true)) lobby_pick_game_rom(m);
        tooltip("The match cannot start until you select your copy of the game.");
    } else {
        // Centres the line in the row: with a text height of 16 it starts (46 - 16) / 2 = 15 below
        // the top.
        at(right - kPlayW, top + (kRowH - ImGui::GetTextLineHeight()) * 0.5f);
        ImGui::PushStyleColor(ImGuiCol_Text, th_colour(th, 12));
        ImGui::TextUnformatted(tr("Waiting for the host to start…"));
        ImGui::PopStyleColor();
    }
}

void draw_footer(LauncherModel* m, const LauncherTheme& th) {
    if (!m) return;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float avail = ImGui::GetContentRegionAvail().x;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 from = ImGui::GetColorU32(th_colour(th, 6, 0.2f));
    const ImU32 to = ImGui::GetColorU32(th_colour(th, 10, 0.7f));
    // The corners go clockwise from the top left, so giving the first and last the same colour
    // makes the line fade from left to right.
    dl->AddRectFilledMultiColor(p, ImVec2(p.x + avail, p.y + 1.5f), from, to, to, from);
    const float left = p.x, right = p.x + avail;
    const float top = p.y + 1.5f + 22.25f;

    draw_row(m, th, left, top, right);
    // The row's height belongs to the window's content.
    at(left, top);
    ImGui::Dummy(ImVec2(avail, kRowH));
}

namespace {

void draw_row(LauncherModel* m, const LauncherTheme& th, float left, float top, float right) {
    switch (m->view) {
    case 0: {
        at(left, top + (kRowH - ImGui::GetFrameHeight()) * 0.5f);
        bool skip = m->settings.SkipLauncher != 0;
        // This goes through a request, because skipping the launcher is confirmed in a dialog
        // first; the box shows the stored setting again next frame. The heartbeat option beside it
        // is written at once.
        if (ImGui::Checkbox(tr("Skip launcher on boot"), &skip)) launcher_model_request_skip_toggle(m);
        ImGui::SameLine(0.0f, 16.0f);
        bool heartbeat = m->settings.freeze_heartbeat != 0;
        if (ImGui::Checkbox(tr("Heartbeat diagnostics"), &heartbeat)) m->settings.freeze_heartbeat = heartbeat ? 1 : 0;
        tooltip("Logs runtime stats to psx_freeze_heartbeat.json to diagnose freezes (disabled by default)");
        break;
    }
    case 1:
        if (launcher_model_can_restore_defaults(m)) {
            at(left, top + 6.0f);
            if (button("Restore Defaults", 150.0f, 34.0f)) launcher_model_request_restore_defaults(m);
        }
        break;
    case 3:
        draw_browser_actions(m, th, left, top, right);
        // Views 3 and 7 return, as they fill the whole row themselves; the other cases break and
        // get the play row as well.
        return;
    case 7:
        if (np_available(m)) {
            // Filled anew each frame, so the buttons follow players who join, leave or become
            // ready. Without netplay, this view's row stays empty.
            LobbySnapshot snap;
            np_lobby_snapshot(m, m->netplay, &snap);
            footer_draw_lobby_actions(m, th, snap, left, top, right);
        }
        return;
    default:
        break;
    }
    draw_play_row(m, right, top);
}

}  // namespace
