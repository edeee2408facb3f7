/*
 * Draws the launcher's compact controller panel, which shows one player at a time, and separate
 * panels for input options and hotkeys. The selected tab is the only state kept here; the
 * controller panel limits it to the visible players before anything uses it, and the tab row may
 * then change it. Everything else is read from the model each frame, and clicks go back through
 * launcher_model functions, so the widgets hold no settings of their own. The netplay seat is
 * worked out separately and only changes the first player's title.
 */
#include "launcher/views/controller/panel_controller.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/model/model_media.h"
#include "launcher/model/model_options.h"
#include "launcher/views/dashboard/panel_common.h"
#include "launcher/views/dashboard/panel_layout.h"
#include "launcher/views/dashboard/panel_save.h"
#include "launcher/views/frame/imgui_compat.h"
#include "launcher/views/frame/views_internal.h"

using panel::col;
using panel::spacer;
using panel::tr;

namespace {

// Counted from 0. It can outlast a drop in the number of players, so panel_controller_draw clamps
// it on every draw.
int32_t s_player_tab = 0;

// Stands in when the profile lists no modes. The ids matter: pad_image shows the digital picture
// for 2, and draw_mode_row locks 1 for the keyboard.
const LauncherPadMode kBuiltinModes[2] = {{1, "Analog", 0}, {2, "D-Pad", 0}};

// 0 is unassigned, 1 the keyboard and 2 a gamepad.
int source_of(LauncherModel* m, int p) { return *lm_settings_source(&m->settings, p); }
// The first player keeps a mode of their own; the others share one.
int pad_mode_of(LauncherModel* m, int p) { return *lm_settings_pad_mode(&m->settings, p == 0 ? 0 : 1); }
bool has_mode_list(const LauncherModel* m) { return m->profile && m->profile->pad_mode_count > 0 && m->profile->pad_modes; }

// Without an analog picture in the profile the general pad image is used, whatever the mode. A
// keyboard player on the built-in modes gets the digital picture even if analog is stored. The
// texture may not be loaded, so the caller checks before drawing it.
const LauncherTexture& pad_image(LauncherModel* m, int p) {
    if (!m->profile || panel::empty(m->profile->pad_image_analog)) return g_view_textures.pad;
    if (source_of(m, p) == 1 && !has_mode_list(m)) return g_view_textures.pad_digital;
    return pad_mode_of(m, p) == 2 ? g_view_textures.pad_digital : g_view_textures.pad_analog;
}

// Pushes four colours; each caller must match it with PopStyleColor(4).
void push_button_colours(const LauncherTheme& th, int normal, int hovered, int pressed, int text) {
    ImGui::PushStyleColor(ImGuiCol_Button, col(th, normal));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, col(th, hovered));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, col(th, pressed));
    ImGui::PushStyleColor(ImGuiCol_Text, col(th, text));
}

void draw_tabs(LauncherModel* m, const LauncherTheme& th, int n) {
    const float w = shared_button_width(ImGui::GetContentRegionAvail().x, n, 120.0f);
    char label[48];
    for (int i = 0; i < n; ++i) {
        if (i) ImGui::SameLine(0.0f, 4.0f);
        // ImGui takes the ID from the part after "###", so the button stays the same one when the
        // translated text changes.
        std::snprintf(label, sizeof label, "%s %d###ptab%d", tr("PLAYER"), i + 1, i);
        if (i == s_player_tab)
            push_button_colours(th, TH_ACCENT_STRONG, TH_ACCENT_STRONG, TH_ACCENT_STRONG, TH_ON_ACCENT);
        else
            push_button_colours(th, TH_BUTTON, TH_HOVERED, TH_ACCENT_STRONG, source_of(m, i) ? TH_TEXT : TH_DIM);
        // panel_controller_draw reads the tab after this row, so the new player's card appears in
        // the same frame.
        if (ImGui::Button(label, ImVec2(w, 30.0f))) s_player_tab = i;
        ImGui::PopStyleColor(4);
    }
    spacer(panel::small_gap(th));
}

void draw_mode_row(LauncherModel* m, const LauncherTheme& th, int p, float card_w) {
    const bool listed = has_mode_list(m);
    const LauncherPadMode* modes = listed ? m->profile->pad_modes : kBuiltinModes;
    // At most 8 of the profile's modes are drawn, so k is also the number of buttons sharing the
    // width.
    const int k = listed ? std::min(m->profile->pad_mode_count, 8) : 2;
    const float w = shared_button_width(card_w, k, 0.0f);
    const int current = pad_mode_of(m, p);
    // With the built-in modes a keyboard player cannot choose analog. A profile with its own mode
    // list has no such lock.
    const bool keyboard_digital = source_of(m, p) == 1 && !listed;
    for (int i = 0; i < k; ++i) {
        if (i) ImGui::SameLine(0.0f, 4.0f);
        ImGui::PushID(i);
        // Tested first when choosing colours, so a locked mode stays dim even when it is the
        // stored one.
        const bool locked = keyboard_digital && modes[i].id == 1;
        if (locked)
            push_button_colours(th, TH_BUTTON, TH_BUTTON, TH_BUTTON, TH_DIM);
        else if (modes[i].id == current)
            push_button_colours(th, TH_ACCENT_STRONG, TH_ACCENT_STRONG, TH_ACCENT_STRONG, TH_ON_ACCENT);
        else
            push_button_colours(th, TH_BUTTON, TH_HOVERED, TH_ACCENT_STRONG, TH_TEXT);
        ImGui::BeginDisabled(locked);
        // A mode without a label gives a blank button; the pushed index still gives it an ID of
        // its own.
        if (ImGui::Button(tr(modes[i].label ? modes[i].label : ""), ImVec2(w, 30.0f)))
            launcher_model_set_pad_mode(m, p, modes[i].id);
        ImGui::EndDisabled();
        ImGui::PopStyleColor(4);
        ImGui::PopID();
    }
    spacer(6.0f);
}

void draw_status(const LauncherTheme& th, bool connected, float half) {
    const char* text = tr(connected ? "connected" : "not assigned");
    // The extra 18 is the dot's 10 pixels and a gap of 8. In a half of 150, a text of 70 makes 88,
    // so the group starts 31 pixels in.
    const float tw = ImGui::CalcTextSize(text).x + 18.0f;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // Text wider than the space starts at the left edge instead of running out over the Configure
    // button.
    const float x = start.x + ImMax(0.0f, (half - tw) * 0.5f);
    const float y = start.y + (32.0f - ImGui::GetTextLineHeight()) * 0.5f;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 centre(x + 5.0f, y + ImGui::GetTextLineHeight() * 0.5f);
    if (connected)
        dl->AddCircleFilled(centre, 5.0f, ImGui::GetColorU32(col(th, TH_SUCCESS)));
    else
        dl->AddCircle(centre, 5.0f, ImGui::GetColorU32(col(th, TH_DIM)), 0, 1.5f);
    // Drawn in place: the line's text offset belongs to the button beside it.
    dl->AddText(ImVec2(x + 10.0f + 8.0f, y), ImGui::GetColorU32(col(th, connected ? TH_SUCCESS : TH_DIM)), text);
    // The dot and text are drawn without taking layout space, so this reserves it, as high as the
    // Configure button beside it.
    ImGui::Dummy(ImVec2(half, 32.0f));
}

// Tests the item drawn last, so it has to be called directly after the widget it explains.
void tooltip_wrapped(const char* text) {
    if (!vcompat::item_hovered_for(vcompat::kHoverDelayNormal)) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(320.0f);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

}  // namespace

// Gives the seat counted from 1. An active launch with a slot decides first, then the lobby member
// with the player's name, and 1 is the answer when neither is found.
int controller_netplay_seat(const LauncherModel* m) {
    const np::Table* t = m ? m->netplay : nullptr;
    if (!t || !t->user_data) return 1;
    if (np::has(t, &np::Table::take_launch)) {
        VivovaLauncherCNetplayLaunch launch;
        // A launch that is inactive or has a negative slot is passed over and the lobby is
        // searched instead. Slot 2 gives seat 3.
        if (np::fill(t, &np::Table::take_launch, launch) && launch.active && launch.slot >= 0) return launch.slot + 1;
    }
    char name[64];
    np::copy_cut(name, sizeof name, m->settings.player_name);
    // The name from the settings goes first; the netplay display name is asked for only when that
    // is blank.
    if (!name[0]) np::text(t, &np::Table::get_display_name, name);
    if (!name[0] || !np::has(t, &np::Table::member_count) || !np::has(t, &np::Table::member_get)) return 1;
    const int n = np::ask(t, &np::Table::member_count, 0);
    for (int i = 0; i < n; ++i) {
        VivovaLauncherCNetplayMember member;
        if (!np::fill(t, &np::Table::member_get, i, member)) continue;
        // A member without a slot is seated by list position: index 1 with slot -1 gives seat 2.
        // With equal names the first member in the list wins.
        if (std::strcmp(member.name, name) == 0) return (member.slot >= 0 ? member.slot : i) + 1;
    }
    return 1;
}

int controller_player_tab(void) { return s_player_tab; }
void panel_controller_reset(void) { s_player_tab = 0; }

void panel_controller_draw(LauncherModel* m, const LauncherTheme& th) {
    if (!m || m->pak_offered) return;
    const int n = std::clamp(launcher_model_visible_player_count(m), 1, 8);
    // Has to come before the tabs and before p is read, because a lower player count could leave
    // the stored tab past the end.
    s_player_tab = player_tab_clamp(s_player_tab, n);
    if (n >= 2) draw_tabs(m, th, n);
    const int p = s_player_tab;
    const float W = ImGui::GetContentRegionAvail().x;
    const float G = panel::panel_gap(th);
    const bool has_port = p < launcher_model_pak_ports(m);
    // With a gap of 16 the split needs a width of 616; at 800 each half is 392. It depends on the
    // port and not on the pak card being shown, so the player card keeps its width when that card
    // comes or goes.
    const bool split = has_port && W >= 600.0f + G;
    const float card_w = split ? (W - G) / 2.0f : W;

    // The outer child only groups the card into one item, so that SameLine can later place the pak
    // card beside it. Its background is painted when it begins, so the transparent colour is
    // popped at once and the inner card keeps the theme's own.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    panel::begin_fit_child("pc", card_w, false);
    ImGui::PopStyleColor();
    char name[32];
    std::snprintf(name, sizeof name, "player%d", p);
    panel::begin_fit_child(name, 0.0f, true);
    const float cw = ImGui::GetContentRegionAvail().x;
    char title[64];
    // With netplay on offer the first tab shows the local player's seat, which can differ from 1.
    // The other tabs keep their plain number.
    if (p == 0 && m->netplay_offered)
        std::snprintf(title, sizeof title, "%s %d / %s", tr("PLAYER"), controller_netplay_seat(m), tr("NETPLAY"));
    else
        std::snprintf(title, sizeof title, "%s %d", tr("PLAYER"), p + 1);
    eyebrow_tracked(title);

    const LauncherTexture& img = pad_image(m, p);
    // Without a loaded texture an empty area of the same limits is used, so the controls below
    // keep their place.
    const ImVec2 size = panel::loaded(img) ? panel::fit(img, 120.0f, 78.0f) : ImVec2(120.0f, 78.0f);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImMax(0.0f, (cw - size.x) * 0.5f));
    if (panel::loaded(img))
        ImGui::Image(panel::texture_id(img), size);
    else
        ImGui::Dummy(size);
    spacer(6.0f);

    if (m->pad_modes_offered && m->pad_mode_per_player) draw_mode_row(m, th, p, cw);

    ImGui::SetNextItemWidth(cw);
    if (ImGui::BeginCombo("##src", tr(launcher_model_player_src_label(m, p)))) {
        draw_source_selectables(m, p);
        ImGui::EndCombo();
    }
    spacer(4.0f);
    const float S = panel::small_gap(th);
    const float half = (cw - S) / 2.0f;
    if (ImGui::Button(tr("Configure"), ImVec2(half, 32.0f))) launcher_model_open_config(m, p);
    ImGui::SameLine(0.0f, S);
    draw_status(th, source_of(m, p) != 0, half);
    if (has_port) {
        spacer(6.0f);
        pak_kind_picker(m, p, cw);
    }
    panel::end_fit_child();
    panel::end_fit_child();

    if (launcher_model_tpak_enabled(m, p)) {
        if (split)
            ImGui::SameLine(0.0f, G);
        else
            spacer(G);
        draw_pak_card(m, th, p, card_w);
    }
}

void panel_input_draw(LauncherModel* m, const LauncherTheme& th) {
    if (!m) return;
    struct Row {
        const char* label;
        int (*available)(const LauncherModel*);
        int (*enabled)(const LauncherModel*);
        void (*toggle)(LauncherModel*);
        const char* tooltip;
    };
    // Each row carries its own model functions, so a new option needs only an entry here. A null
    // tooltip means none is shown.
    static const Row rows[] = {
        {"Multitap", launcher_model_multitap_available, launcher_model_multitap_enabled, launcher_model_toggle_multitap,
         "Enable SCPH-1070 multitap for 3+ player seats. Off limits Play Local to two native controller ports. "
         "Netplay lobbies with 3 or more players always use multitap."},
        {"Multitap analog (hack)", launcher_model_multitap_analog_available, launcher_model_multitap_analog_enabled,
         launcher_model_toggle_multitap_analog,
         "Allow DualShock sticks on multitap tap seats (not faithful \xE2\x80\x94 many titles expect digital taps). "
         "Saved to game.toml / settings. Netplay hosts can enforce this for the lobby."},
        {"Virtual Stylus", launcher_model_virtual_stylus_available, launcher_model_virtual_stylus_enabled,
         launcher_model_toggle_virtual_stylus, nullptr},
    };
    panel::begin_fit_child("input", 0.0f, true);
    eyebrow_tracked(tr("INPUT"));
    bool first = true;
    for (const Row& r : rows) {
        if (!r.available(m)) continue;
        // The gap goes before every shown row except the first, so hidden rows leave no empty
        // space.
        if (!first) spacer(panel::small_gap(th));
        first = false;
        bool on = r.enabled(m) != 0;
        // The checkbox edits a copy, and the model is toggled only when the copy really differs
        // from its state.
        if (ImGui::Checkbox(tr(r.label), &on) && on != (r.enabled(m) != 0)) r.toggle(m);
        if (r.tooltip) tooltip_wrapped(tr(r.tooltip));
    }
    panel::end_fit_child();
}

void panel_hotkeys_draw(LauncherModel* m, const LauncherTheme& th) {
    if (!m) return;
    panel::begin_fit_child("hotkeys", 0.0f, true);
    eyebrow_tracked(tr("HOTKEYS"));
    // Bit i stands for hotkey i, and both loops below go through the same 18 bits. With none set,
    // no table is opened.
    const uint32_t visible = visible_hotkeys(m);
    float widest = 0.0f;
    for (unsigned i = 0; i < 18; ++i)
        if (visible >> i & 1) widest = ImMax(widest, ImGui::CalcTextSize(tr(launcher_hotkey_name(i))).x);
    const int cols = hotkey_columns(ImGui::GetContentRegionAvail().x);
    if (visible && ImGui::BeginTable("hk", cols)) {
        for (unsigned i = 0; i < 18; ++i) {
            if (!(visible >> i & 1)) continue;
            ImGui::TableNextColumn();
            // Several hotkeys can show the same text, such as "(unbound)", so the index keeps
            // their buttons apart.
            ImGui::PushID(int(i));
            const char* name = tr(launcher_hotkey_name(i));
            ImGui::AlignTextToFramePadding();
            panel::text_in(th, TH_DIM, name);
            // Every button at the same place in its cell.
            ImGui::SameLine(0.0f, widest - ImGui::CalcTextSize(name).x + 16.0f);
            // Kept in a constant because the click below can start a capture; the colour push and
            // pop must see the same answer.
            const bool capturing = m->hotkey_capture_active && m->hotkey_capture_index == int(i);
            const char* bound = m->hotkey_labels[i][0] ? m->hotkey_labels[i] : tr("(unbound)");
            if (capturing) ImGui::PushStyleColor(ImGuiCol_Button, col(th, TH_ACCENT_STRONG));
            if (ImGui::Button(capturing ? tr("[ press... ]") : bound, ImVec2(130.0f, 0.0f)))
                launcher_model_begin_hk_capture(m, int(i));
            if (capturing) ImGui::PopStyleColor();
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    panel::end_fit_child();
}

void panel_controller_config_draw(LauncherModel* m, const LauncherTheme& th) { draw_controller_config_view(m, th); }
