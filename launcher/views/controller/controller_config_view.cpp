// The Controller view: the cards of one player, from the input source to the
// shortcuts. Bindings, the light gun and shortcuts are in
// controller_bind_cards.cpp.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "launcher/model/model_binds.h"
#include "launcher/model/model_media.h"
#include "launcher/model/model_options.h"
#include "launcher/views/controller/controller_view.h"
#include "launcher/views/controller/controller_view_internal.h"
#include "launcher/views/dashboard/panel_save.h"
#include "launcher/views/frame/views_internal.h"
#include "mods/mod_launcher_provider.h"

namespace cview {

void label_row(const LauncherTheme& th, const char* label) {
    ImGui::AlignTextToFramePadding();
    text_in(th, kMuted, label);
    ImGui::SameLine(0.0f, th.metrics[TH_METRIC_GAP]);
}

// Without a profile or a profile id this matches no system, so the source card then shows only the
// source combo and the deadzone.
bool is_system(const LauncherModel* m, const char* id) {
    return m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

// The result indexes per-player arrays such as pad_names directly, so a config_player of -1 or 8
// must become 0 here.
int player_of(const LauncherModel* m) { return m->config_player >= 0 && m->config_player < 8 ? m->config_player : 0; }

// Source 2 means gamepad; controller_player_pad tests the same number. The settings pointer is
// dereferenced unchecked, so callers pass a player that player_of has already bounded.
bool gamepad_source(LauncherModel* m, int player) { return *lm_settings_source(&m->settings, player) == 2; }

// The source card enables its save, rename and delete buttons by this test. It looks only at the
// settings, so it can hold while the pad is not in the g_pads list.
bool pad_profile_present(LauncherModel* m, int player) {
    return gamepad_source(m, player) && lm_settings_guid(&m->settings, player)[0] != '\0';
}

// A listed button whose name is null also gives "?", so the result can go straight to ImGui as a
// label.
const char* button_name(const LauncherModel* m, int index) {
    if (!m->profile || !m->profile->buttons || index < 0 || index >= m->profile->button_count) return "?";
    const char* n = m->profile->buttons[index].name;
    return n ? n : "?";
}

}  // namespace cview

using namespace cview;

namespace {

// The rename dialogs and saved notes of the source card.
struct RenameDialog {
    // Set by open_rename; rename_dialog clears it on Cancel, on an accepted name, or once the
    // popup is no longer showing.
    bool open;
    // Edited in place by the text field: 63 bytes and the terminator, so a longer pad name is cut
    // when the dialog opens.
    char buf[64];
};
RenameDialog s_snes_rename, s_n64_rename, s_psx_rename;
// Moment on the ImGui::GetTime clock until which the "Input Profile Saved!" note is drawn; 0 means
// no note.
double s_n64_saved_until = 0.0;

// The position in this table is the camera action's index: it selects the entry of camera_labels
// and is what launcher_model_begin_camera_capture receives. Reordering rows here would put names
// beside the wrong keys.
constexpr const char* kActionLabels[12] = {"Look up",         "Look down",      "Look left",   "Look right",
                                           "Roll left",       "Roll right",     "Zoom in",     "Zoom out",
                                           "Sprites smaller", "Sprites larger", "Reset view",  "Toggle Voxel 3D"};
// Display text for the third column, in the order of kActionLabels. It is fixed text and does not
// follow any setting.
constexpr const char* kPadDefaults[12] = {"Right stick up", "Right stick down", "Right stick left", "Right stick right",
                                          "-",              "-",                "-",                "-",
                                          "-",              "-",                "-",                "-"};

// A button that ends at the content region's right edge when there is room,
// else right after the previous one.
void same_line_right_aligned(float width) {
    // SameLine comes first so that the cursor position read below is the spot just after the
    // previous button. With a content edge at 500 and a width of 130 the target is 370: a cursor
    // at 300 moves there, one at 400 stays.
    ImGui::SameLine();
    const float target = ImGui::GetWindowContentRegionMax().x - width;
    if (ImGui::GetCursorPosX() < target) ImGui::SetCursorPosX(target);
}

// Runs every frame for each of the three dialogs and does nothing until its open flag is set. The
// name is edited in d.buf and reaches the model only through the rename callback, on OK or Enter
// with non-empty text.
void rename_dialog(RenameDialog& d, const char* title, const char* prompt, const char* field, bool translated,
                   LauncherModel* m, int player, void (*rename)(LauncherModel*, int, const char*)) {
    if (!d.open) return;
    // OpenPopup is a one-time request, so it is made only while the popup is not yet open.
    if (!ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // False here means the popup is closed, for instance by the cross in its title bar. The flag
    // has to be cleared too, or the next frame would open the popup again. EndPopup must not be
    // called on this path.
    if (!ImGui::BeginPopupModal(title, &d.open, ImGuiWindowFlags_AlwaysAutoResize)) {
        d.open = false;
        return;
    }
    ImGui::TextUnformatted(prompt);
    ImGui::SetNextItemWidth(320.0f);
    // With this flag the field reports true only when Enter is pressed, not on every edit.
    const bool enter = ImGui::InputText(field, d.buf, sizeof d.buf, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::Spacing();
    bool close = false;
    if (ImGui::Button(translated ? tr("Cancel") : "Cancel", ImVec2(120.0f, 0.0f))) close = true;
    ImGui::SameLine();
    const bool empty = d.buf[0] == '\0';
    ImGui::BeginDisabled(empty);
    const bool ok = ImGui::Button("OK", ImVec2(120.0f, 0.0f));
    ImGui::EndDisabled();
    // Disabling the OK button does not stop Enter in the text field, so the empty check is needed
    // here as well.
    if ((ok || enter) && !empty) {
        // The rename callbacks count players from 1 while the view counts from 0: player 0 is
        // passed as 1.
        rename(m, player + 1, d.buf);
        close = true;
    }
    if (close) {
        d.open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Fills the field with the pad's current name and raises the flag. The popup itself is opened by
// the rename_dialog call further down in the same source_card pass.
void open_rename(RenameDialog& d, const LauncherModel* m, int player) {
    std::snprintf(d.buf, sizeof d.buf, "%s", m->pad_names[player]);
    d.open = true;
}

// Systems other than snes, n64 and psx get just the source combo and the deadzone slider. The
// launcher_binds functions take the player counted from 1, hence p + 1, while the launcher_model
// ones take p itself.
void source_card(LauncherModel* m, const LauncherTheme& th, int p) {
    begin_card("cfg_src");
    char title[96];
    std::snprintf(title, sizeof title, "%s %d", tr("CONTROLLER - PLAYER"), p + 1);
    text_in(th, kAccent, title);
    ImGui::Spacing();

    label_row(th, tr("Input source"));
    ImGui::SetNextItemWidth(200.0f);
    if (ImGui::BeginCombo("##csrc", tr(launcher_model_player_src_label(m, p)))) {
        draw_source_selectables(m, p);
        ImGui::EndCombo();
    }

    // Read after the combo, so a source picked in this frame already decides whether the buttons
    // below are enabled.
    const bool present = pad_profile_present(m, p);
    const double now = ImGui::GetTime();
    const char* save_tip = "Store this controller's mapping, name and deadzone so it comes back next time it is selected";
    if (is_system(m, "snes")) {
        ImGui::BeginDisabled(!present);
        ImGui::SameLine();
        if (ImGui::Button("Save Profile")) launcher_binds_save_snes_gamepad(m, p + 1);
        if (present && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", save_tip);
        ImGui::SameLine();
        if (ImGui::Button("Rename")) open_rename(s_snes_rename, m, p);
        same_line_right_aligned(130.0f);
        if (ImGui::Button("Delete Profile", ImVec2(130.0f, 0.0f))) launcher_binds_delete_snes_gamepad(m, p + 1);
        if (present && ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", "Forget this controller's saved profile. The mapping in use is not changed.");
        ImGui::EndDisabled();
    } else if (is_system(m, "n64")) {
        ImGui::BeginDisabled(!present);
        ImGui::SameLine();
        if (ImGui::Button(tr("Save Profile"))) {
            launcher_binds_save_n64_gamepad(m, p + 1);
            // The note stays for 2.5 seconds: a press at 10.0 shows it until 12.5, and a further
            // press starts the time again.
            s_n64_saved_until = now + 2.5;
        }
        if (present && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", save_tip);
        ImGui::SameLine();
        if (ImGui::Button(tr("Rename Gamepad"))) open_rename(s_n64_rename, m, p);
        same_line_right_aligned(130.0f);
        if (ImGui::Button(tr("Delete Gamepad"), ImVec2(130.0f, 0.0f))) launcher_binds_delete_n64_gamepad(m, p + 1);
        if (present && ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", "Forget this controller's saved mapping, name and deadzone.");
        ImGui::EndDisabled();
        if (now < s_n64_saved_until) text_in(th, kAccent, "Input Profile Saved!");
    } else if (is_system(m, "psx")) {
        ImGui::BeginDisabled(!present);
        ImGui::SameLine();
        if (ImGui::Button(tr("Rename Gamepad"))) open_rename(s_psx_rename, m, p);
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 130.0f);
        if (ImGui::Button(tr("Delete Gamepad"), ImVec2(130.0f, 0.0f))) launcher_binds_delete_psx_gamepad(m, p + 1);
        ImGui::EndDisabled();
    }
    // The dialogs are drawn outside the system branches and after EndDisabled, so the disabled
    // state of the buttons never reaches them. The N64 and PSX dialogs share one title and
    // therefore one popup ID; their open flags decide which of them draws.
    rename_dialog(s_snes_rename, "Rename Controller", "Display name for this controller:", "##snes_rename_pad", false,
                  m, p, launcher_binds_rename_snes_gamepad);
    rename_dialog(s_n64_rename, tr("Rename Gamepad"), tr("Display name for this gamepad:"), "##n64_rename_pad", true,
                  m, p, launcher_binds_rename_n64_gamepad);
    rename_dialog(s_psx_rename, tr("Rename Gamepad"), tr("Display name for this gamepad:"), "##rename_pad", true, m,
                  p, launcher_binds_rename_psx_gamepad);

    label_row(th, tr("Deadzone"));
    int32_t* dz = lm_settings_deadzone(&m->settings, p);
    // The slider normally ends at 50, but a stored value above that widens it to 100 so the value
    // can be shown: 40 gives a range of 0 to 50, 60 a range of 0 to 100.
    const int top = *dz > 50 ? 100 : 50;
    // Only this copy is clamped. A stored 120 is shown as 100 and stays 120 until the user moves
    // the slider.
    int value = std::clamp(int(*dz), 0, top);
    ImGui::SetNextItemWidth(240.0f);
    if (ImGui::SliderInt("##dz", &value, 0, top, "%d%%", ImGuiSliderFlags_AlwaysClamp))
        launcher_model_set_deadzone(m, p, value);
    end_card();
}

void pak_card(LauncherModel* m, const LauncherTheme& th, int p) {
    begin_card("cfg_pak");
    eyebrow_tracked(tr("CONTROLLER PAK"));
    // The card has the same id for every player, so the player number is pushed to keep the
    // picker's ImGui state separate for each.
    ImGui::PushID(p);
    pak_kind_picker(m, p, ImGui::GetContentRegionAvail().x);
    ImGui::PopID();
    if (launcher_model_tpak_enabled(m, p)) {
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        pak_body_transfer(m, th, p);
    }
    end_card();
}

void mouse_card(LauncherModel* m, const LauncherTheme& th) {
    begin_card("cfg_mouse");
    text_in(th, kAccent, tr("MOUSE"));
    label_row(th, tr("Sensitivity"));
    // The widgets edit local copies and changes go through the model's functions. The copies are
    // read afresh each frame, so the card always shows what the model holds.
    float sens = m->settings.mouse_sensitivity;
    ImGui::SetNextItemWidth(200.0f);
    if (ImGui::SliderFloat("##msens", &sens, 0.01f, 0.5f, "%.2f")) launcher_model_set_mouse_sensitivity(m, sens);
    bool inv_x = m->settings.mouse_invert_x != 0, inv_y = m->settings.mouse_invert_y != 0;
    if (ImGui::Checkbox("Invert X", &inv_x)) launcher_model_toggle_mouse_invert_x(m);
    ImGui::SameLine();
    if (ImGui::Checkbox("Invert Y", &inv_y)) launcher_model_toggle_mouse_invert_y(m);
    static const char* const kClicks[3] = {"Left click", "Right click", "Middle click"};
    // Without a profile the count is 0 and each combo offers only "None".
    const int count = m->profile ? m->profile->button_count : 0;
    for (int n = 0; n < 3; ++n) {
        ImGui::PushID(n);
        label_row(th, tr(kClicks[n]));
        // A binding outside the profile's list counts as unbound for display: with 12 buttons, a
        // stored 14 shows "None". The stored number is left alone until the user picks an entry.
        const int bound = m->settings.mouse_buttons[n];
        ImGui::SetNextItemWidth(200.0f);
        if (ImGui::BeginCombo("##mbtn", bound < 0 || bound >= count ? "None" : button_name(m, bound))) {
            if (ImGui::Selectable("None", bound < 0 || bound >= count)) launcher_model_set_mouse_bind(m, n, -1);
            for (int b = 0; b < count; ++b) {
                // Entries can carry the same text, such as "?" for unnamed buttons, so the index
                // keeps their IDs apart.
                ImGui::PushID(b);
                if (ImGui::Selectable(button_name(m, b), b == bound)) launcher_model_set_mouse_bind(m, n, b);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::PopID();
    }
    end_card();
}

void motion_card(LauncherModel* m, const LauncherTheme& th) {
    begin_card("cfg_motion");
    text_in(th, kAccent, tr("MOTION"));
    label_row(th, tr("Gyro sensitivity"));
    float sens = m->settings.gyro_sensitivity;
    ImGui::SetNextItemWidth(200.0f);
    if (ImGui::SliderFloat("##gyrosens", &sens, 0.25f, 4.0f, "%.2fx")) launcher_model_set_gyro_sensitivity(m, sens);

    // Both calls look at player 0, which is why the view draws this card for the first player
    // only.
    const GyroMeter g = controller_gyro_meter(m);
    const LauncherPadInfo* pad = controller_player_pad(m, 0);
    ImGui::Spacing();
    if (!g.pad)
        ImGui::TextUnformatted("No gyro controller detected");
    else if (!g.has_gyro)
        ImGui::TextUnformatted("Selected controller has no gyro sensor");
    else
        ImGui::TextUnformatted(pad ? pad->name : "");

    const float w = std::min(ImGui::GetContentRegionAvail().x, 360.0f), h = 26.0f;
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    // Reserves the meter's space in the layout, since draw list shapes do not move the cursor.
    // InvisibleButton does not accept a zero width, hence the minimum of 1.
    ImGui::InvisibleButton("##gyro_meter", ImVec2(std::max(w, 1.0f), h));
    const ImVec2 p1(p0.x + w, p0.y + h);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float rounding = th.metrics[4];
    dl->AddRectFilled(p0, p1, ImGui::GetColorU32(col(th, TH_BUTTON)), rounding);
    dl->AddRect(p0, p1, ImGui::GetColorU32(col(th, TH_BORDER)), rounding, 0, 1.0f);
    const float c = (p0.x + p1.x) * 0.5f;
    // Half the width stands for a fraction of 1, so the side ticks mark fractions 0.4 and 0.8. At
    // a width of 360 they lie 72 and 144 pixels from the centre.
    const float ticks[5] = {c, c - 0.2f * w, c + 0.2f * w, c - 0.4f * w, c + 0.4f * w};
    for (int i = 0; i < 5; ++i)
        dl->AddLine(ImVec2(ticks[i], p0.y + 7.0f), ImVec2(ticks[i], p1.y - 7.0f),
                    ImGui::GetColorU32(col(th, i == 0 ? kMuted : TH_BORDER)), i == 0 ? 2.0f : 1.0f);
    // A fraction of 0.5 at a width of 360 puts the tip 90 pixels right of the centre. Negative
    // fractions go left, so the bar below orders its two ends with min and max.
    const float tip = c + g.fraction * w * 0.5f;
    if (g.fraction != 0.0f)
        dl->AddRectFilled(ImVec2(std::min(c, tip), p0.y + 9.0f), ImVec2(std::max(c, tip), p1.y - 9.0f),
                          ImGui::GetColorU32(col(th, kDetail)), 3.0f);
    dl->AddLine(ImVec2(tip, p0.y + 3.0f), ImVec2(tip, p1.y - 3.0f),
                ImGui::GetColorU32(col(th, g.has_gyro ? TH_SUCCESS : kWarning)), 3.0f);

    ImGui::Text("Output %+.0f / 1536   Sensor %+.2f rad/s", double(g.output), double(g.rate));
    wrapped_in(th, kMuted,
               "A compatible controller motion sensor is used automatically. Mouse drag remains available as a "
               "fallback.");
    end_card();
}

// An enabled feature of the mod provider that adds live camera input.
bool camera_feature_enabled(const LauncherModel* m) {
    const auto* pv = static_cast<const VivovaLauncherCModProvider*>(m->mod_provider);
    // A missing provider or missing callback counts as no camera feature, which hides the camera
    // card.
    if (!pv || !pv->feature_count || !pv->feature_get) return false;
    const int n = pv->feature_count(pv->user_data);
    for (int i = 0; i < n; ++i) {
        // Zeroed for each feature, so a field the callback leaves unset reads as off and nothing
        // carries over from the previous one.
        VivovaLauncherCModFeature f{};
        if (!pv->feature_get(pv->user_data, i, &f)) continue;
        if (f.enabled && f.camera_controls) return true;
    }
    return false;
}

}  // namespace

// The result points into g_pads and shows whatever that slot holds when it is read, so callers
// fetch it again each frame instead of keeping it.
const LauncherPadInfo* controller_player_pad(const LauncherModel* m, int player) {
    if (!m || player < 0 || player >= 8) return nullptr;
    // lm_settings_source and lm_settings_guid take non-const settings; the cast serves only to
    // read through them.
    auto* s = const_cast<VivovaLauncherCSettings*>(&m->settings);
    if (*lm_settings_source(s, player) != 2) return nullptr;
    const int32_t id = m->pad_instance_ids[player];
    const char* guid = lm_settings_guid(s, player);
    for (int i = 0; i < g_pad_count && i < 8; ++i) {
        // An id of 0 means the player has no pad id, so it must not match an entry.
        if (id != 0 && g_pads[i].instance_id == uint32_t(id)) return &g_pads[i];
        // Both GUIDs must be non-empty, or a player without one would match a pad without one.
        if (guid[0] && g_pads[i].guid[0] && std::strcmp(g_pads[i].guid, guid) == 0) return &g_pads[i];
    }
    return nullptr;
}

// A null model is allowed: the pad lookup returns null and every reading stays at zero.
GyroMeter controller_gyro_meter(const LauncherModel* m) {
    GyroMeter g{};
    const LauncherPadInfo* pad = controller_player_pad(m, 0);
    g.pad = pad != nullptr;
    g.has_gyro = pad && pad->gyro_valid;
    g.rate = g.has_gyro ? pad->gyro_z : 0.0f;
    const float sens = m ? m->settings.gyro_sensitivity : 0.0f;
    // The sign is turned, so a negative rate gives a positive output: -2 rad/s at sensitivity 1
    // gives 256, a fraction of about 0.17. At that sensitivity 12 rad/s reaches the limit of 1536.
    float out = g.rate * -128.0f * sens;
    // Must come before the clamp, which would let a NaN through. An infinite value also becomes 0
    // here instead of full deflection.
    if (!std::isfinite(out)) out = 0.0f;
    g.output = std::clamp(out, -1536.0f, 1536.0f);
    g.fraction = g.output / 1536.0f;
    return g;
}

void draw_camera_card(LauncherModel* m, const LauncherTheme& th) {
    // Stays ahead of the table, whose rows read camera_labels.
    launcher_binds_refresh_camera(m);
    begin_card("cfg_camera");
    text_in(th, kAccent, tr("3D CAMERA"));
    text_in(th, kMuted,
            "Active while the enabled Voxel mod is running. Right-stick look is the gamepad default; keyboard actions "
            "use the numpad.");
    ImGui::Spacing();
    if (ImGui::BeginTable("camera_binds", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch, 1.2f);
        ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableSetupColumn("Gamepad default", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableHeadersRow();
        for (int k = 0; k < 12; ++k) {
            // Two actions may show the same key text, and the text is the button's ID, so the row
            // number keeps the buttons apart.
            ImGui::PushID(k);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(kActionLabels[k]);
            ImGui::TableNextColumn();
            // Fixed before the button is drawn. A click that starts a capture in this row changes
            // the model at once, and testing the model again afterwards would pop a colour that
            // was never pushed.
            const bool capturing = m->camera_capture_active && m->camera_capture_index == k;
            if (capturing) ImGui::PushStyleColor(ImGuiCol_Button, col(th, kDetail));
            if (ImGui::Button(capturing ? "[ press a key... ]" : m->camera_labels[k], ImVec2(-FLT_MIN, 0.0f)))
                launcher_model_begin_camera_capture(m, k);
            if (capturing) ImGui::PopStyleColor();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            text_in(th, kMuted, kPadDefaults[k]);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (ImGui::Button("Reset Camera Bindings")) launcher_binds_reset_camera(m);
    if (m->camera_capture_active) text_in(th, kWarning, "Listening... (Esc cancels, Backspace unbinds)");
    end_card();
}

void draw_controller_config_view(LauncherModel* m, const LauncherTheme& th) {
    if (!m) return;
    const int p = player_of(m);
    // Fills in a blank pad name before source_card runs, because its Rename button copies
    // pad_names into the dialog.
    if (is_system(m, "psx") && pad_profile_present(m, p) && !m->pad_names[p][0]) launcher_binds_hydrate_psx_pad_names(m);

    source_card(m, th, p);
    // Ports are counted from the first player: with 2 ports, players 0 and 1 get a pak card.
    if (p < launcher_model_pak_ports(m)) pak_card(m, th, p);
    if (m->mouse_offered && *lm_settings_source(&m->settings, p) == 1) mouse_card(m, th);
    if (p == 0 && m->gyro_offered) motion_card(m, th);
    if (p == 0 && camera_feature_enabled(m)) draw_camera_card(m, th);
    if (m->bindings_hidden) return;
    draw_controller_binding_cards(m, th, p);
}

// These statics outlive a visit to the view, so any new one has to be cleared here too. The
// binding cards keep their own state, which reset_view_state clears.
void controller_view_reset(void) {
    s_snes_rename = RenameDialog{};
    s_n64_rename = RenameDialog{};
    s_psx_rename = RenameDialog{};
    s_n64_saved_until = 0.0;
    cview::reset_view_state();
}
