// Settings rows: label on the left, one control ending at the right edge.
#include "launcher/views/settings/settings_rows.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "launcher/services/mod_list.h"
#include "launcher/views/files/launcher_pick.h"
#include "launcher/views/frame/imgui_compat.h"
#include "launcher/views/widgets/widgets.h"
#include "ui/launcher_theme.h"

// In each choice the first member is the value that rows compare and return, and the second is the
// label, translated when drawn. Rows match on the value, not on the position in the list.
const SettingsChoice kScaleChoices[6] = {{1, "1x"}, {2, "2x"}, {3, "3x"}, {4, "4x"}, {5, "5x"}, {6, "6x"}};
const SettingsChoice kRunAheadChoices[5] = {
    {0, "Off"}, {1, "1 frame"}, {2, "2 frames"}, {3, "3 frames"}, {4, "4 frames"}};

namespace {

const char* tr(const char* s) { return launcher_i18n_text(s); }

ImVec4 colour(const LauncherTheme& th, int i) {
    const float* c = th.colours[i];
    return ImVec4(c[0], c[1], c[2], c[3]);
}

struct LabelTip {
    const char* label;
    const char* tip;
};
// row_label_right looks tips up by the untranslated label, with an exact match. Rewording a row's
// label without changing it here silently loses the tip; labels not listed, such as "Fullscreen",
// simply have none.
const LabelTip kLabelTips[] = {
    {"Volume", "Adjust output volume without changing game speed."},
    {"Sample rate", "Choose the host audio output sample rate; game speed is unchanged."},
    {"High-quality SPU", "Enhanced audio processing where supported; audible differences can be subtle."},
    {"VSync",
     "Synchronize presentation with the display to reduce tearing. This does not increase game simulation speed."},
    {"Renderer", "Choose the graphics backend. OpenGL is needed for external texture replacements."},
    {"Internal resolution",
     "Choose the resolution used to draw the game; higher settings require more GPU work."},
    {"Dynamic resolution", "Allow internal resolution to decrease when the GPU cannot keep up."},
    {"Lowest resolution", "Lowest resolution permitted by dynamic resolution."},
    {"Antialiasing", "Smooth polygon edges; higher quality can require more GPU work."},
    {"FMV filtering", "Choose how original video frames are scaled. This does not add video detail."},
    {"Language", "Select the launcher interface language. The game's own language may be selected separately."},
};

// A combo of `width` over the choices with the given preview; the chosen value
// or `current`.
int choice_combo(const char* id, float width, const SettingsChoice* choices, int count, int current,
                 const char* preview) {
    // Stays `current` while the popup is closed or nothing is clicked, so callers detect a pick by
    // comparing the result with what they passed in.
    int result = current;
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo(id, preview)) {
        for (int i = 0; i < count; ++i) {
            const bool selected = choices[i].value == current;
            if (ImGui::Selectable(tr(choices[i].label), selected)) result = choices[i].value;
            // Puts the keyboard or gamepad focus on the present choice when the popup opens.
            if (selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    return result;
}

// Sizes a combo for its widest label, so the control keeps its width whichever choice is active.
// Beside the text it needs padding on both sides and the square arrow button: a widest label of 80
// with padding 8 and a frame height of 30 asks for 80 + 16 + 30 = 126 px, before the minimum and
// the row's room are applied.
float combo_width(const char* row_label, const LauncherTheme& th, const SettingsChoice* choices, int count) {
    float widest = 0.0f;
    for (int i = 0; i < count; ++i) settings_measure_label(choices[i].label, &widest);
    const ImGuiStyle& st = ImGui::GetStyle();
    const float wanted = std::max(kSettingsMinControl, widest + 2.0f * st.FramePadding.x + ImGui::GetFrameHeight());
    return settings_control_width(wanted, settings_row_room(row_label, th));
}

// Read only by vsync_combo_w, to measure the labels. The values follow the order of display, not
// their numeric order.
const SettingsChoice kVsyncChoices[3] = {{2, "Off"}, {1, "On"}, {3, "Adaptive"}};

}  // namespace

// Limits the wanted width to the room, but the minimum wins over both. If the minimum were 100,
// wanting 200 in a room of 150 gives 150, and in a room of 60 gives 100, so the control then runs
// past the room.
float settings_control_width(float wanted, float room) {
    wanted = std::max(wanted, kSettingsMinControl);
    return std::max(wanted <= room ? wanted : room, kSettingsMinControl);
}

// Call this before the label is drawn, while the cursor is at the start of the row, because the
// label's width is subtracted here. In a narrow panel the result can be negative;
// settings_control_width copes with that.
float settings_row_room(const char* label, const LauncherTheme& th) {
    return ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize(tr(label)).x - th.metrics[TH_METRIC_GAP];
}

// Draws the dim label with its tip and leaves the cursor where a control of `control_width` ends
// at the right edge. The control must be the next item and use that same width.
void row_label_right(const char* label, const LauncherTheme& th, float control_width) {
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, colour(th, TH_DIM));
    ImGui::TextUnformatted(tr(label));
    ImGui::PopStyleColor();
    // The hover test refers to the label just drawn, so it has to stay ahead of any other item.
    if (ImGui::IsItemHovered())
        for (const LabelTip& t : kLabelTips)
            if (std::strcmp(t.label, label) == 0) ImGui::SetTooltip("%s", tr(t.tip));
    ImGui::SameLine(0.0f, 0.0f);
    // With 300 px left after the label and a control of 120 the shift is 180. When the control
    // barely fits or does not fit, the theme's gap is kept and the control extends to the right
    // instead of touching the label.
    const float shift = std::max(th.metrics[TH_METRIC_GAP], ImGui::GetContentRegionAvail().x - control_width);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + shift);
}

// Returns the picked value, or `current` when nothing was picked; storing it is left to the
// caller.
int settings_combo_row(const char* label, const LauncherTheme& th, const char* id, const SettingsChoice* choices,
                       int count, int current) {
    const float w = combo_width(label, th, choices, count);
    row_label_right(label, th, w);
    // Remains empty when `current` matches none of the choices, so the combo is then drawn without
    // a text.
    const char* preview = "";
    for (int i = 0; i < count; ++i)
        if (choices[i].value == current) preview = tr(choices[i].label);
    return choice_combo(id, w, choices, count, current, preview);
}

// The untyped pointer lets this serve as the callback of launcher_model_each_cycle_label; it must
// point to a float, which grows to the widest text seen. Start it at 0. The text is translated
// before measuring, and a null text counts as empty.
void settings_measure_label(const char* text, void* max_width) {
    if (!max_width) return;
    float& w = *static_cast<float*>(max_width);
    w = std::max(w, ImGui::CalcTextSize(tr(text ? text : "")).x);
}

// Measures the labels the cycle reports, so the button does not change size as the player steps
// through them. `extra` is taken off the room for whatever the caller draws on the same row.
// Unlike combo_width it adds no arrow, as the control is a plain button.
float settings_cycle_width(const LauncherModel* m, LauncherCycleFn cycle, LauncherLabelFn label,
                           const char* row_label, const LauncherTheme& th, float extra) {
    float widest = 0.0f;
    launcher_model_each_cycle_label(m, cycle, label, settings_measure_label, &widest);
    const float wanted = std::max(kSettingsMinControl, widest + 2.0f * ImGui::GetStyle().FramePadding.x);
    return settings_control_width(wanted, settings_row_room(row_label, th) - extra);
}

bool settings_cycle_row(LauncherModel* m, const char* row_label, const LauncherTheme& th, const char* scope,
                        LauncherCycleFn cycle, LauncherLabelFn label, bool enabled, const char* shown) {
    const float w = settings_cycle_width(m, cycle, label, row_label, th);
    row_label_right(row_label, th, w);
    // The button's text is also its id, and two rows may both read "Off"; the pushed scope keeps
    // them apart. Rows with the same label need different scopes.
    ImGui::PushID(scope ? scope : row_label);
    ImGui::BeginDisabled(!enabled);
    // A given `shown` replaces the model's label and is drawn as it is, without translation.
    const bool pressed = ImGui::Button(shown ? shown : tr(label(m)), ImVec2(w, 30.0f));
    ImGui::EndDisabled();
    ImGui::PopID();
    // The result is true only when the value was actually stepped, so callers can react to it as a
    // change.
    if (pressed && enabled) cycle(m);
    return pressed && enabled;
}

bool settings_check_row(const char* row_label, const LauncherTheme& th, const char* id, bool checked,
                        float control_width) {
    row_label_right(row_label, th, control_width > 0.0f ? control_width : ImGui::GetFrameHeight());
    // The checkbox toggles a local copy that is then dropped. True means it was clicked; the
    // caller must flip its own setting, or the box shows the old state again in the next frame.
    bool v = checked;
    return ImGui::Checkbox(id, &v);
}

void settings_folder_browse(LauncherModel* m, const LauncherTheme& th, const char* folder, const char* title,
                            void (*set)(LauncherModel*, const char*)) {
    const float small = th.metrics[TH_METRIC_SMALL_GAP];
    // Keeps 78 px for the Browse button and one small gap, with a floor of 50 px for the path.
    const float room = std::max(50.0f, ImGui::GetContentRegionAvail().x - 78.0f - small);
    char shown[512];
    elide_left(folder[0] ? folder : tr("(not set)"), room, shown, sizeof shown);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(colour(th, TH_DIM), "%s", shown);
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(small, ImGui::GetContentRegionAvail().x - 78.0f));
    // The callback copies the model pointer and the setter, so it uses none of this call's locals.
    // The model must still exist when it runs.
    if (ImGui::Button(tr("Browse"), ImVec2(78.0f, 30.0f)))
        ui_pick_folder(m, title, [m, set](const char* path) {
            // A null path leaves the folder unchanged.
            if (path) set(m, path);
        });
}

float vsync_combo_w(const LauncherTheme& th) { return combo_width("VSync", th, kVsyncChoices, 3); }

void row_fullscreen(LauncherModel* m, const LauncherTheme& th) {
    const SettingsChoice choices[3] = {
        {0, launcher_model_fullscreen_name(0)}, {1, launcher_model_fullscreen_name(1)},
        {2, launcher_model_fullscreen_name(2)}};
    const float w = combo_width("Fullscreen", th, choices, 3);
    row_label_right("Fullscreen", th, w);
    const int current = m->settings.Fullscreen;
    const int picked = choice_combo("##fullscreen", w, choices, 3, current, tr(launcher_model_fullscreen_label(m)));
    // The setter runs only on a real change, not in every frame the row is drawn.
    if (picked != current) launcher_model_set_fullscreen(m, picked);
}

void draw_aspect_row(LauncherModel* m, const LauncherTheme& th) {
    // The row needs either a non-empty list of aspects or a non-zero mask; with neither there is
    // nothing to cycle through.
    if (!((m->aspects && m->aspect_count > 0) || m->aspect_mask != 0)) return;
    const char* label = m->aspect_row_label && m->aspect_row_label[0] ? m->aspect_row_label : "Aspect ratio";
    const bool tag = m->aspect_experimental;
    // The 8 px are the gap drawn before the tag further down, so the two numbers must stay equal
    // for the tag to end at the right edge.
    const float tag_w = tag ? ImGui::CalcTextSize("EXPERIMENTAL").x + 8.0f : 0.0f;
    const float w = settings_cycle_width(m, launcher_model_cycle_aspect, launcher_model_aspect_label, label, th);
    row_label_right(label, th, w + tag_w);
    ImGui::PushID("aspect_ratio");
    if (ImGui::Button(launcher_model_aspect_label(m), ImVec2(w, 30.0f))) launcher_model_cycle_aspect(m);
    ImGui::PopID();
    if (tag) {
        ImGui::SameLine(0.0f, 8.0f);
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(colour(th, TH_WARNING), "EXPERIMENTAL");
    }
    if (m->aspect_tooltip && m->aspect_tooltip[0]) settings_tip_delayed(m->aspect_tooltip);
}

// Returns false and draws nothing when no mod forces VSync off. True means that this row has taken
// the place of the normal VSync row, so the caller should not draw that as well.
bool draw_vsync_overridden_row(LauncherModel* m, const LauncherTheme& th) {
    const char* by = launcher_model_vsync_forced_off_by(m);
    if (!by) return false;
    const float w = vsync_combo_w(th);
    row_label_right("VSync", th, w);
    ImGui::BeginDisabled();
    ImGui::SetNextItemWidth(w);
    // The disabled combo only displays "Off" and leaves the stored setting alone. EndCombo may be
    // called only if BeginCombo returned true.
    if (ImGui::BeginCombo("##vsync_overridden", tr("Off"))) ImGui::EndCombo();
    ImGui::EndDisabled();
    ImGui::PushStyleColor(ImGuiCol_Text, colour(th, TH_DIM));
    ImGui::TextWrapped("%s %s", tr("Off while this mod is on:"), by);
    ImGui::PopStyleColor();
    return true;
}

// Call this directly after the item it describes, since ImGui tests the last one drawn. Disabled
// items count too, which lets a tip explain why a button is greyed out. Pass false for `translate`
// when the text should appear as it is.
void settings_tip_now(const char* text, bool translate) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", translate ? tr(text) : text);
}

void settings_tip_delayed(const char* text, bool translate) {
    if (vcompat::item_hovered_for(vcompat::kHoverDelayNormal, ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", translate ? tr(text) : text);
}

// Accepts both kinds of separator and ignores trailing ones: "/games/mods/" gives "mods", "mods"
// stays "mods", "/" stays "/", and null gives an empty string.
std::string settings_last_component(const char* path) {
    std::string s = path ? path : "";
    while (!s.empty() && (s.back() == '/' || s.back() == '\\')) s.pop_back();
    const size_t cut = s.find_last_of("/\\");
    if (s.empty()) return path ? path : "";  // separators only: shown as given
    return cut == std::string::npos ? s : s.substr(cut + 1);
}
