// The lobby room's Lobby Settings and Lobby Mods dialogs.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/model/model_media.h"
#include "launcher/views/dashboard/panel_common.h"
#include "launcher/views/files/builtin_picker.h"
#include "launcher/views/frame/views_internal.h"
#include "launcher/views/mods/mod_features.h"
#include "launcher/views/mods/mod_options.h"
#include "launcher/views/netplay/lobby_actions.h"
#include "launcher/views/netplay/lobby_room.h"
#include "launcher/views/widgets/cta_widgets.h"

using namespace panel;

namespace {

using Table = VivovaLauncherCNetplayCallbacks;
using Provider = VivovaLauncherCModProvider;

// Draws the room's two modal dialogs, each opened by a flag in the model and closed by clearing
// it. The settings dialog shows how to reach the room and then the match settings; a guest sees
// the same controls disabled. The mods dialog splits by role: the host switches features in the
// mod provider and tells the client that its offer changed, while a guest sees the host's plan and
// can start downloads. sync_settings has to run before the number fields are drawn, since they
// edit the copies it loads into the model. Failed mod actions leave their text in mods_message,
// which the mods dialog prints below its list.
template <size_t N, class... A>
void setf(char (&out)[N], const char* fmt, A... a) {
    // The size comes from the array type, so long text is cut and still terminated. Several
    // callers pass a tr() result as the format, so a translation must keep the same conversions in
    // the same order.
    std::snprintf(out, N, fmt, a...);
}

// A square button that exists for its tooltip; pressing it does nothing.
void help_button(const char* id, const char* text) {
    const float h = ImGui::GetFrameHeight();
    ImGui::Button(id, ImVec2(h, h));
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(360);
        ImGui::TextUnformatted(text);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}
void wrapped_tip(const char* text) {
    // Explains the control drawn just before the call. Disabled items count as hovered here, so a
    // guest can read the tips of settings that only the host can change.
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(360);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void provider_error(LauncherModel* m, const Provider* p) {
    // Works without a provider, without its error callback and with an empty error; each of these
    // ends in the general message.
    const char* e = p && p->error ? p->error(p->user_data) : nullptr;
    np::copy_cut(m->mods_message, sizeof m->mods_message, e && e[0] ? e : "The mod operation failed.");
}

void room_section(LauncherModel* m, const LauncherTheme& th, const Table* t) {
    text_in(th, TH_ACCENT, tr("ROOM"));
    ImGui::Spacing();
    // A room joined by address shows its LAN endpoint and public address. Any other room shows the
    // lobby server and, if the client names one, the match relay.
    if (m->lobby_joined) {
        char ip[64], port[16];
        lobby_split_endpoint(m->lan_room_endpoint, ip, port);
        if (!m->public_ip_fetched) {
            // Set before asking, so a failed lookup is not repeated on each frame; "Unavailable"
            // then stays until the flag is cleared.
            m->public_ip_fetched = true;
            if (!np_available(m) || np::buffer(t, &Table::public_address, m->public_ip) == 0 || !m->public_ip[0])
                np::copy_cut(m->public_ip, sizeof m->public_ip, "Unavailable");
        }
        const float w = ImGui::GetContentRegionAvail().x;
        const float x = ImGui::GetCursorPosX();
        text_in(th, TH_DIM, tr("LAN IP Address"));
        // The label lines up with the port field below. With w = 500 the address takes 396, the
        // gap 8 and the port 96, so the port starts at 404, which is w - 96.
        ImGui::SameLine(x + w - 96);
        text_in(th, TH_DIM, tr("Port"));
        ImGui::SetNextItemWidth(w - 96 - 8);
        np_copyable_readonly_input("##lobby_ip", ip, sizeof ip, th);
        ImGui::SameLine(0, 8);
        ImGui::SetNextItemWidth(96);
        np_copyable_readonly_input("##lobby_port", port, sizeof port, th);
        ImGui::Spacing();
        text_in(th, TH_DIM, tr("Public IP Address"));
        // Leaves room for the 8 pixel gap and the square help button, whose side is the frame
        // height.
        ImGui::SetNextItemWidth(w - ImGui::GetFrameHeight() - 8);
        np_copyable_readonly_input("##lobby_public_ip", m->public_ip, sizeof m->public_ip, th);
        ImGui::SameLine(0, 8);
        help_button("?", tr("Direct IP over the internet needs UDP port forwarding on your router.\n\n1. On your router, "
                            "forward the Port shown above (UDP) from the Public IP Address to this PC's LAN IP "
                            "Address.\n2. Remote friends Join Direct with your Public IP and that Port.\n3. Players on "
                            "your local network can keep using the LAN IP Address.\n\nRouter menus differ (Port "
                            "Forwarding, Virtual Server, or NAT). Leave the lobby open while they connect."));
        return;
    }
    char server[256];
    const char* url = np::ask(t, &Table::lobby_url, static_cast<const char*>(nullptr));
    // The client's own answer wins, then the address kept in the model, then a plain placeholder
    // text.
    np::copy_cut(server, sizeof server, url && url[0] ? url : m->lobby_url[0] ? m->lobby_url : "lobby server");
    text_in(th, TH_DIM, tr("Lobby Server"));
    ImGui::SetNextItemWidth(-1);
    np_copyable_readonly_input("##lobby_server", server, sizeof server, th);
    if (np::has(t, &Table::match_relay_text) && np::buffer(t, &Table::match_relay_text, m->match_relay) &&
        m->match_relay[0]) {
        ImGui::Spacing();
        text_in(th, TH_DIM, tr("Match Relay"));
        ImGui::TextWrapped("%s", m->match_relay);
    }
}

void sync_settings(LauncherModel* m, const Table* t, bool host) {
    // The host's values are loaded once and after that belong to the fields being edited. A guest
    // passes this line on each frame and so follows what the client reports.
    if (host && g_lobby_settings_synced) return;
    if (np::has(t, &Table::input_delay)) m->room_input_delay = t->input_delay(t->user_data);
    // Applied even when the client has no such callback, so a value already in the model also ends
    // up within the limits.
    m->room_input_delay = lobby_limit_delay(m->room_input_delay);
    if (np::has(t, &Table::input_prediction)) m->room_prediction = t->input_prediction(t->user_data);
    m->room_prediction = lobby_limit_prediction(m->room_prediction);
    if (np::has(t, &Table::rollback_enabled)) m->room_rollback = t->rollback_enabled(t->user_data) != 0;
    if (m->lobby_joined) {
        // For a room joined by address both relay choices are switched off and the client's
        // preferences are not read.
        m->room_relay_host = m->room_relay_ice = false;
    } else {
        if (np::has(t, &Table::relay_host_pref)) m->room_relay_host = t->relay_host_pref(t->user_data) != 0;
        if (np::has(t, &Table::relay_via_ice_pref)) m->room_relay_ice = t->relay_via_ice_pref(t->user_data) != 0;
    }
    g_lobby_settings_synced = true;
}

// An integer field limited by `limit` on every change and again on leaving.
void frames_field(const char* id, int32_t* value, int (*limit)(int), const Table* t, void (*Table::*send)(void*, int)) {
    ImGui::SetNextItemWidth(140);
    int v = *value;
    // The widget edits a copy, and only the limited number is stored and sent. With the delay at
    // 20, pressing "+" gives 21, which becomes 20 again.
    if (ImGui::InputInt(id, &v, 1, 1)) {
        *value = limit(v);
        np::tell(t, send, static_cast<int>(*value));
    }
    // Limits and sends once more when the player leaves the field after an edit, so the client
    // ends up with the number the model holds.
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        *value = limit(*value);
        np::tell(t, send, static_cast<int>(*value));
    }
}

void match_settings(LauncherModel* m, const LauncherTheme& th, const Table* t, bool host) {
    ImGui::Dummy(ImVec2(0, 14));
    text_in(th, TH_ACCENT, tr("MATCH SETTINGS"));
    if (!host) {
        ImGui::SameLine();
        text_in(th, TH_DIM, tr(" (set by the host)"));
    }
    ImGui::Spacing();
    // Must come before the fields below, which show and edit the model's copies.
    sync_settings(m, t, host);
    // Covers all the controls down to the last EndDisabled. The inner disabled blocks can only add
    // to it, so a guest cannot reach a field through a ticked manual box.
    ImGui::BeginDisabled(!host);
    const int types = np::ask(t, &Table::connection_type_count, 0);
    if (types > 0 && np::has(t, &Table::connection_type_get) && np::has(t, &Table::connection_type)) {
        const int current = t->connection_type(t->user_data);
        char preview[128];
        // This text stays when the current connection type is not among those the client lists.
        // The search goes by id, because the list index need not match it.
        np::copy_cut(preview, sizeof preview, tr("Unsupported connection type"));
        for (int i = 0; i < types; ++i) {
            int id = 0;
            char label[128];
            if (np::connection_type_get(t, i, id, label, sizeof label) && id == current)
                np::copy_cut(preview, sizeof preview, label);
        }
        if (ImGui::BeginCombo(tr("Connection type"), preview)) {
            for (int i = 0; i < types; ++i) {
                int id = 0;
                char label[128];
                if (!np::connection_type_get(t, i, id, label, sizeof label)) continue;
                // The index keeps two entries with the same label apart.
                ImGui::PushID(i);
                // The choice is not stored here; the preview follows what the client reports as
                // its current type.
                if (ImGui::Selectable(label, id == current)) np::tell(t, &Table::set_connection_type, id);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
    }
    ImGui::TextUnformatted(tr("Manual Input Delay"));
    ImGui::SameLine();
    text_in(th, TH_DIM, tr("(frames)"));
    ImGui::Checkbox("##manual_input_delay", &m->room_manual_delay);
    wrapped_tip(tr("Off (default): at match start the host sets input delay from the highest peer latency in the "
                   "lobby.\n\nOn: use the frame value to the right for every player."));
    ImGui::SameLine();
    // The frame count can be edited only while the manual box is ticked; unticking locks the field
    // but keeps its number.
    ImGui::BeginDisabled(!m->room_manual_delay);
    frames_field("##lobby_input_delay", &m->room_input_delay, lobby_limit_delay, t, &Table::set_input_delay);
    ImGui::EndDisabled();
    ImGui::SameLine();
    help_button("?##input_delay_help",
                tr("Committed input delay D (send lead / buffer).\n\nWith rollback (Disable Rollback off), auto D from "
                   "max peer RTT (§59/§60 WAN-aware):\n  0–50 ms → 4, 50–80 → 5, 80–120 → 7,\n  120–160 → 8, "
                   "160–200 → 9, 200+ → 10.\nForced TURN floors at 6 (lobby RTT underestimates the relay path).\n\n"
                   "With delay-sync (Disable Rollback on), auto D covers one-way RTT at 60 Hz plus a 3-frame jitter "
                   "pad:\n  D = ceil(RTT_ms / 33.3) + 3  (min 3, max 20)\n\nToo low stalls when packets arrive late. "
                   "Too high adds input lag for everyone."));
    ImGui::Spacing();
    // Prediction belongs to rollback, so without rollback the box and the number are both locked.
    ImGui::BeginDisabled(!m->room_rollback);
    ImGui::TextUnformatted(tr("Manual Input Prediction"));
    ImGui::SameLine();
    text_in(th, TH_DIM, tr("(frames)"));
    ImGui::Checkbox("##manual_input_prediction", &m->room_manual_prediction);
    wrapped_tip(tr("Rollback invent runway P. Off (default): host sets P from peer RTT at match start. On: use the "
                   "frame value to the right.\n\nLocked when Disable Rollback is on (delay-sync)."));
    ImGui::SameLine();
    ImGui::BeginDisabled(!m->room_manual_prediction);
    frames_field("##lobby_input_prediction", &m->room_prediction, lobby_limit_prediction, t,
                 &Table::set_input_prediction);
    ImGui::EndDisabled();
    ImGui::SameLine();
    help_button("?##input_prediction_help",
                tr("How far ahead of the remote tip a peer may invent hold-last inputs before stalling "
                   "(phase_lock).\n\nTip: prediction should be 4 + delay.\n\nAuto (checkbox off): P = 4 + D (clamped "
                   "6..16).\nManual: keep the same relationship unless you are deliberately tuning.\n\nOutside this "
                   "window the fast peer freezes until the buffer refills; sustained freezes raise delay."));
    ImGui::EndDisabled();
    if (launcher_model_multitap_analog_available(m)) {
        ImGui::Spacing();
        // The client's value is shown when it offers one, otherwise the saved setting. A change is
        // written to both, so they stay in step.
        bool on = np::has(t, &Table::multitap_analog) ? t->multitap_analog(t->user_data) != 0
                                                      : m->settings.multitap_analog != 0;
        if (ImGui::Checkbox(tr("Multitap analog (hack)"), &on)) {
            m->settings.multitap_analog = on ? 1 : 0;
            np::tell(t, &Table::set_multitap_analog, on ? 1 : 0);
        }
        wrapped_tip(tr("Host-enforced DualShock sticks on multitap tap seats for this match "
                       "(match_caps.multitap_analog). Off = faithful digital taps. Peers apply the host setting at "
                       "launch."));
        ImGui::Spacing();
    }
    ImGui::EndDisabled();
}

// The host's side of the mods dialog: one row per listed feature, with its switch, its origin and,
// while it is on, its options. Each callback of the provider may be absent and is tested before
// use.
void host_mods(LauncherModel* m, const LauncherTheme& th, const Table* t, const Provider* p) {
    ImGui::BeginChild("##lobby_mod_list", ImVec2(520, 300), true);
    const int count = p->feature_count ? p->feature_count(p->user_data) : 0;
    int drawn = 0;
    for (int i = 0; i < count && p->feature_get; ++i) {
        VivovaLauncherCModFeature f{};
        // Features that the provider's list hides are skipped and not counted, so drawn holds the
        // number of visible rows.
        if (!p->feature_get(p->user_data, i, &f) || !launcher_mod_feature_listed(p, &f)) continue;
        ++drawn;
        // Each row uses the same "##en" label. Package and feature id together make it unique,
        // even if two packages use the same feature id.
        ImGui::PushID(f.package_id);
        ImGui::PushID(f.id);
        bool on = f.enabled != 0;
        if (ImGui::Checkbox("##en", &on)) {
            // The provider decides whether the switch takes effect. The client hears of a new
            // offer only after a success, and missing files are asked for only when a feature is
            // switched on.
            if (p->feature_enable && p->feature_enable(p->user_data, f.package_id, f.id, on ? 1 : 0)) {
                f.enabled = on ? 1 : 0;
                np::tell(t, &Table::mod_offer_changed);
                if (on) prompt_missing_mod_resources(m, f.package_id, f.id, 0);
            } else {
                // Puts the local switch back after a refusal, so the options below match the state
                // that really holds.
                on = f.enabled != 0;
                provider_error(m, p);
            }
        }
        ImGui::SameLine();
        if (f.has_diagnostics) {
            text_in(th, TH_WARNING, "!");
            // The hover test refers to the item drawn last, so it has to follow the "!" directly.
            if (f.diagnostic[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", f.diagnostic);
            ImGui::SameLine();
        }
        ImGui::TextUnformatted(f.name);
        if (f.package_name[0] || f.version[0]) {
            ImGui::SameLine();
            char from[320];
            // A package without a name is shown by its id, for example "(mypack 1.2)".
            setf(from, "(%s %s)", f.package_name[0] ? f.package_name : f.package_id, f.version);
            text_in(th, TH_DIM, from);
        }
        // Tests the local switch, so the options appear or vanish in the same frame as the click.
        if (on && f.option_count > 0 && p->feature_option_get) {
            ImGui::Indent(24);
            for (int k = 0; k < f.option_count; ++k) {
                VivovaLauncherCModOption o{};
                if (p->feature_option_get(p->user_data, f.package_id, f.id, k, &o)) draw_mod_feature_option(m, f, o);
            }
            ImGui::Unindent(24);
        }
        ImGui::Separator();
        ImGui::PopID();
        ImGui::PopID();
    }
    // An empty list is explained in one of two ways, depending on whether the provider counts any
    // listed features.
    if (drawn == 0)
        text_in(th, TH_DIM,
                tr(launcher_mod_listed_feature_count(p) > 0 ? "No mods enabled — vanilla match."
                                                             : "No mod features installed."));
    ImGui::EndChild();
}

// Draws the download symbol of one plan row in a square of side l and starts that row's download
// on a click. With can false the symbol is faded and takes no click, but its tooltip still tells
// why.
void download_arrow(LauncherModel* m, const LauncherTheme& th, const Table* t, int index,
                    const VivovaLauncherCNetplayModPlanEntry& e, bool can, float l) {
    char tip[224];
    if (can && e.installed)
        setf(tip, tr("Get %s %s from the host again (replaces your copy — use this if the mod is not working)"),
             e.package_name, e.version);
    else if (can)
        setf(tip, tr("Download %s %s from the host"), e.package_name, e.version);
    else
        setf(tip, tr("%s %s cannot be downloaded from the host in this build"), e.package_name, e.version);
    bool clicked = false;
    if (can)
        clicked = ImGui::InvisibleButton("##get", ImVec2(l, l));
    else
        ImGui::Dummy(ImVec2(l, l));
    // Also works for the Dummy, which is how the faded symbol gets its tooltip.
    const bool hovered = ImGui::IsItemHovered();
    ImVec4 c = can ? col(th, hovered ? TH_ACCENT_STRONG : TH_TEXT) : col(th, TH_DIM);
    if (!can) c.w *= 0.45f;
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (hovered && can) {
        ImVec4 f = c;
        f.w = 0.14f;
        dl->AddRectFilled(a, b, ImGui::GetColorU32(f), 0.2f * l);
    }
    const ImU32 u = ImGui::GetColorU32(c);
    const ImVec2 ctr((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
    // Sizes follow the square: l = 20 gives a half head width of 4.8, a reach of 6 and strokes of
    // 1.8. The stroke is at least 1 pixel, so small text does not make it vanish.
    const float ah = 0.24f * l, tt = 0.3f * l, lw = std::max(0.09f * l, 1.0f);
    // With l = 20 and y counted from the centre, the shaft runs from -6 to 2.1 and the head from
    // 0.3 to 3.72. The tray lies at 4.8, and its side walls rise to 2.52.
    dl->AddLine(ImVec2(ctr.x, ctr.y - tt), ImVec2(ctr.x, ctr.y + 0.35f * tt), u, lw);
    dl->AddTriangleFilled(ImVec2(ctr.x - ah, ctr.y + 0.05f * tt), ImVec2(ctr.x + ah, ctr.y + 0.05f * tt),
                          ImVec2(ctr.x, ctr.y + 0.62f * tt), u);
    dl->AddLine(ImVec2(ctr.x - 1.35f * ah, ctr.y + 0.8f * tt), ImVec2(ctr.x + 1.35f * ah, ctr.y + 0.8f * tt), u, lw);
    dl->AddLine(ImVec2(ctr.x - 1.35f * ah, ctr.y + 0.8f * tt), ImVec2(ctr.x - 1.35f * ah, ctr.y + 0.42f * tt), u, lw);
    dl->AddLine(ImVec2(ctr.x + 1.35f * ah, ctr.y + 0.8f * tt), ImVec2(ctr.x + 1.35f * ah, ctr.y + 0.42f * tt), u, lw);
    if (hovered) ImGui::SetTooltip("%s", tip);
    if (!clicked) return;
    // 0 means the download started and clears the old message, and -2 means another one is still
    // running. Any other result, including the -1 used without a callback, is reported as a
    // failure to start.
    const int r = np::ask(t, &Table::mod_download, -1, index);
    if (r == 0)
        m->mods_message[0] = '\0';
    else if (r == -2)
        setf(m->mods_message, tr("Already downloading — let it finish, then get %s."), e.package_name);
    else
        setf(m->mods_message, tr("Could not start the download for %s."), e.package_name);
}

// The guest's side: the host's plan row by row, then a summary that depends on how many mods are
// missing and whether this client can download them.
void guest_mods(LauncherModel* m, const LauncherTheme& th, const Table* t, const Provider* p) {
    const int plan = np::ask(t, &Table::mod_plan_count, 0);
    const int missing = np::ask(t, &Table::mod_missing_count, 0);
    const int progress = np::ask(t, &Table::mod_download_progress, -1);
    const bool can = lobby_mod_transfer_offered(t);
    bool other_dump = false;
    ImGui::BeginChild("##lobby_plan_list", ImVec2(520, 260), true);
    if (plan == 0) text_in(th, TH_DIM, tr("The host has not enabled any mods — vanilla match."));
    const float l = ImGui::GetTextLineHeight() + 4;
    for (int i = 0; i < plan && np::has(t, &Table::mod_plan_get); ++i) {
        VivovaLauncherCNetplayModPlanEntry e;
        if (!np::fill(t, &Table::mod_plan_get, i, e)) continue;
        // A mod that is not installed and whose status mentions "image" is taken to be for another
        // disc image; this adds the warning below the list that downloading will not help.
        if (!e.installed && std::strstr(e.status, "image")) other_dump = true;
        // Installed packages that the provider's list hides are left out here too. A missing one
        // keeps its row, since the player has to act on it.
        if (e.installed && !launcher_mod_package_listed(p, e.package_id)) continue;
        ImGui::PushID(i);
        text_in(th, e.installed ? TH_SUCCESS : TH_WARNING, e.installed ? "OK" : "--");
        ImGui::SameLine();
        ImGui::TextUnformatted(e.package_name);
        const int row_progress = np::ask(t, &Table::mod_entry_progress, -1, i);
        // A failed download (-2) outranks the status of the plan. Without a status, an installed
        // mod shows none and a missing one reads "not installed".
        const char* status = row_progress == -2 ? "download failed" : e.status[0] ? e.status : e.installed ? "" : "not installed";
        char line[256];
        // Version 1.2 without a status gives just "1.2"; with one it gives "1.2  — not installed".
        // The built-in mark comes last.
        setf(line, "%s%s%s%s", e.version, status[0] ? "  — " : "", tr(status), e.builtin ? "  [built-in]" : "");
        ImGui::SameLine();
        text_in(th, TH_DIM, line);
        ImGui::SameLine();
        const float right = ImGui::GetWindowContentRegionMax().x - l;
        // Moves the symbol to the right edge, unless the text already reaches further; then it
        // stays beside the text and does not cover it.
        if (ImGui::GetCursorPosX() < right) ImGui::SetCursorPosX(right);
        // Only 0 to 99 counts as running. At 100, or at a negative value, the row shows the arrow
        // again.
        if (row_progress >= 0 && row_progress <= 99) {
            ImGui::ProgressBar(row_progress / 100.0f, ImVec2(l, l), "");
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s %d%%", tr("Downloading…"), row_progress);
        } else if (can) {
            download_arrow(m, th, t, i, e, can, l);
        } else {
            download_arrow(m, th, t, i, e, false, l);
        }
        if (e.host_runs[0]) {
            ImGui::Indent(24);
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460);
            const char* at = e.host_runs;
            // Prints one line per entry between line breaks. "a\nb" first gives n = 1 and moves on
            // by 2, then prints "b" and stops at the terminator. The length goes into the format
            // because the pieces are not terminated themselves.
            while (*at) {
                const char* nl = std::strchr(at, '\n');
                const int n = nl ? static_cast<int>(nl - at) : static_cast<int>(std::strlen(at));
                ImGui::PushStyleColor(ImGuiCol_Text, col(th, TH_DIM));
                ImGui::Text("host runs: %.*s", n, at);
                ImGui::PopStyleColor();
                at += n + (nl ? 1 : 0);
            }
            ImGui::PopTextWrapPos();
            ImGui::Unindent(24);
        }
        ImGui::Separator();
        ImGui::PopID();
    }
    ImGui::EndChild();
    // With a plan and nothing missing the good news ends the dialog part. With no plan the list
    // has already said so, and the next test returns without a text.
    if (missing <= 0 && plan > 0) {
        ImGui::Spacing();
        text_in(th, TH_SUCCESS, tr("You have every mod this lobby needs."));
        return;
    }
    if (missing <= 0) return;
    ImGui::Spacing();
    char text[320];
    setf(text, tr("%d mod(s) unavailable. The match cannot start until they are."), missing);
    wrapped_in(th, TH_WARNING, text, 520);
    if (other_dump)
        wrapped_in(th, TH_WARNING,
                   tr("One or more mods target a different dump of this game than yours. Downloading will not help — "
                      "the host and you need the same disc image."),
                   520);
    if (can) {
        setf(text,
             tr("Download All fetches the %d missing mod(s) one after another; the arrow beside a row fetches just "
                "that one. Downloading runs the host's code on your machine — only accept mods from a host you trust."),
             missing);
        wrapped_in(th, TH_DIM, text, 520);
        // Outside 0 to 99 no download is running and the button is offered; otherwise its place is
        // taken by the bar and Cancel.
        if (progress < 0 || progress > 99) {
            if (ImGui::Button(tr(missing == 1 ? "Download" : "Download All"), ImVec2(200, 0))) {
                if (np::ask(t, &Table::mod_download_all, -1) == 0)
                    m->mods_message[0] = '\0';
                else
                    np::copy_cut(m->mods_message, sizeof m->mods_message,
                                 "The download did not start. Leave and re-join to be offered these mods, or install "
                                 "them yourself.");
            }
        } else {
            ImGui::ProgressBar(progress / 100.0f, ImVec2(320, 0));
            ImGui::SameLine();
            if (ImGui::Button(tr("Cancel"), ImVec2(100, 0))) np::tell(t, &Table::mod_download_cancel);
        }
    } else {
        wrapped_in(th, TH_DIM,
                   tr("This build cannot download mods from the host yet. Install them yourself to play. You can stay "
                      "in the lobby — the match simply will not start until every player has them."),
                   520);
    }
    char why[256];
    // Reached only while mods are missing, because the returns above end the function otherwise.
    if (np::buffer(t, &Table::mod_transfer_error, why) && why[0]) {
        setf(text, tr("Transfer failed: %s"), why);
        wrapped_in(th, TH_WARNING, text, 520);
    }
}

}  // namespace

bool lobby_mod_transfer_offered(const VivovaLauncherCNetplayCallbacks* t) {
    // All three callbacks must be present before the client is asked, so the direct call at the
    // end has a valid target and a shown button has something to call.
    return np::has(t, &Table::mod_can_transfer) && np::has(t, &Table::mod_download) &&
           np::has(t, &Table::mod_download_all) && t->mod_can_transfer(t->user_data) != 0;
}

// For example 1 becomes 2 and 25 becomes 20.
int lobby_limit_delay(int frames) { return std::clamp(frames, 2, 20); }
// The lower end matches the delay limit, but the upper end is 16, so 20 becomes 16 here.
int lobby_limit_prediction(int frames) { return std::clamp(frames, 2, 16); }

void lobby_split_endpoint(const char* endpoint, char (&ip)[64], char (&port)[16]) {
    char whole[64];
    // Works on a copy, because the split writes a terminator into the text. "host:7001" gives
    // "host" and "7001"; "host" alone gives port 7777.
    np::copy_cut(whole, sizeof whole, endpoint);
    char* colon = std::strrchr(whole, ':');
    if (!colon) {
        np::copy_cut(ip, sizeof ip, whole);
        np::copy_cut(port, sizeof port, "7777");
        return;
    }
    *colon = '\0';
    np::copy_cut(ip, sizeof ip, whole);
    // The port is taken from the full endpoint and not from the copy, which may have been cut at
    // 63 characters.
    const char* after = std::strrchr(endpoint ? endpoint : "", ':');
    np::copy_cut(port, sizeof port, after ? after + 1 : "7777");
}

void draw_lobby_settings_modal(LauncherModel* m, const LauncherTheme& th) {
    const char* id = "Lobby Settings";
    // The flag asks for the dialog and the popup state tells whether it is already up, so it is
    // opened once and not on each frame.
    if (m->room_settings_open && !ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // The width is fixed at 520; a height of 0 lets the content decide.
    ImGui::SetNextWindowSize(ImVec2(520, 0));
    if (!ImGui::BeginPopupModal(id, &m->room_settings_open, ImGuiWindowFlags_AlwaysAutoResize)) return;
    const Table* t = m->netplay;
    const bool host = np::ask(t, &Table::is_host, 0) != 0;
    room_section(m, th, t);
    match_settings(m, th, t, host);
    ImGui::Spacing();
    if (ImGui::Button(tr("Close"), ImVec2(120, 0))) m->room_settings_open = false;
    // The title bar's close button clears the same flag as Close, so both ways out end here.
    if (!m->room_settings_open) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void draw_lobby_mods_modal(LauncherModel* m, const LauncherTheme& th) {
    const char* id = "Lobby Mods";
    const Provider* p = static_cast<const Provider*>(m->mod_provider);
    // Also waits for a mod provider and for the file picker to close, since a row can ask for a
    // file while the flag stays set.
    if (m->room_mods_open && p && !g_picker.open && !ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(id, &m->room_mods_open, ImGuiWindowFlags_AlwaysAutoResize)) return;
    const Table* t = m->netplay;
    const bool host = np::ask(t, &Table::is_host, 0) != 0;
    wrapped_in(th, TH_DIM,
               tr(host ? "Everyone in this lobby runs the mods you pick here."
                       : "The host picks this lobby's mods. You will run this set when the match starts."),
               520);
    ImGui::Spacing();
    if (p) {
        if (host)
            host_mods(m, th, t, p);
        else
            guest_mods(m, th, t, p);
    }
    // Shared by both roles: provider errors from the host's switches and download messages from
    // the guest's buttons show up here.
    if (m->mods_message[0]) wrapped_in(th, TH_WARNING, m->mods_message, 520);
    ImGui::Spacing();
    if (ImGui::Button(tr("Close"), ImVec2(120, 0))) m->room_mods_open = false;
    // Without a provider there is nothing to list, so an open dialog closes even though its flag
    // is still set.
    if (!m->room_mods_open || !p) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}
