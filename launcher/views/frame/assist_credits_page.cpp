// The Assist Tools page (view 5), the Credits page (view 6) and the ROM patch
// block at the top of the Mods view, with the shortcut rows the Controller
// view's shortcuts card shares.
#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <utility>

#include "launcher/model/model_rom_patch.h"
#include "launcher/views/controller/controller_view.h"
#include "launcher/views/controller/controller_view_internal.h"
#include "launcher/views/files/launcher_pick.h"
#include "launcher/views/frame/assist_shortcuts.h"
#include "launcher/views/frame/views_internal.h"

using namespace cview;

namespace {

// While this holds a function, Browse in draw_rom_patch calls it in place of ui_pick_file. Nothing
// in the drawing code clears it, so passing an empty function to the setter brings the normal
// picker back.
RomPatchPickFn s_pick_override;

const char* const kNoDescription =
    "This optional host mode enables game-specific convenience features. The game window should disclose when it is "
    "active.";

// Both the row and the column have to match, so a capture changes the caption of a single button
// in the table. assist_capture keeps a capture started for another kind of binding from lighting
// up a row with the same index.
bool assist_capture_of(const LauncherModel* m, int action, bool pad) {
    return m->capture_active && m->assist_capture && m->capture_pad == pad && m->capture_index == action;
}

// The accessor wants mutable settings, hence the cast; the value is just read here. There is no
// range check, so callers keep action within 0 to 7.
int32_t assist_pad_code(const LauncherModel* m, int action) {
    return *lm_settings_assist_pad(const_cast<VivovaLauncherCSettings*>(&m->settings), action);
}

bool any_single_button(const LauncherModel* m) {
    for (int i = 0; i < m->assist_count && i < 8; ++i) {
        const int32_t c = assist_pad_code(m, i);
        // Codes 1 to 999 count as a single button or axis: 5 matches, 0 and 1000 do not.
        // assist_pad_text uses the same range for its "select + " prefix, so change both together
        // or the note and the labels disagree.
        if (c >= 1 && c <= 999) return true;
    }
    return false;
}

// The region's fitted child, bordered, the full width.
struct Page {
    // Ties begin_card and end_card to a scope, so that the early returns in draw_assist_page still
    // close the card.
    explicit Page(const char* id) { begin_card(id); }
    ~Page() { end_card(); }
};

void picked_patch(LauncherModel* m, const char* path) {
    // A cancelled dialog arrives as null; that and an empty path leave the current patch as it
    // was.
    if (path && path[0]) launcher_model_set_rom_patch(m, path);
}

}  // namespace

bool assist_controller_column(const LauncherModel* m) {
    if (!is_system(m, "psx")) return true;
    return controller_player_pad(m, 0) != nullptr;
}

void assist_key_text(const LauncherModel* m, int action, char* out, size_t size) {
    // An action outside 0 to 7 falls back to code 0 and so reads "(unbound)". SDL gives an empty
    // string, not null, for a scancode without a name, which is why the first character is tested
    // as well.
    const int32_t code = action >= 0 && action < 8 ? m->settings.assist_key[action] : 0;
    const char* name = code >= 1 ? SDL_GetScancodeName(SDL_Scancode(code)) : nullptr;
    std::snprintf(out, size, "%s", name && name[0] ? name : "(unbound)");
}

void assist_pad_text(const LauncherModel* m, int action, char* out, size_t size) {
    const int32_t code = action >= 0 && action < 8 ? assist_pad_code(m, action) : 0;
    char label[96];
    settings_pad_label(code, label, sizeof label);
    if (is_system(m, "psx") && code >= 1 && code <= 999)
        std::snprintf(out, size, "select + %s", label);
    else
        std::snprintf(out, size, "%s", label);
}

void assist_table(LauncherModel* m, const AssistTableLook& look, bool with_pad) {
    // Capped at 8 because the key and pad helpers treat a higher index as unbound. assist_actions
    // is indexed without a null check, so the caller has to make sure that it is set.
    const int count = std::min(int(m->assist_count), 8);
    // EndTable may run only when BeginTable returned true. The column count has to agree with the
    // setup calls and the cells below, which is why with_pad is tested in all three places.
    if (!ImGui::BeginTable(look.id, with_pad ? 3 : 2, look.flags)) return;
    ImGui::TableSetupColumn("Action", look.column_flags, look.columns[0]);
    ImGui::TableSetupColumn("Keyboard", look.column_flags, look.columns[1]);
    if (with_pad) ImGui::TableSetupColumn("Controller", look.column_flags, look.columns[2]);
    ImGui::TableHeadersRow();
    for (int i = 0; i < count; ++i) {
        // ImGui derives a button's identity from its caption, and several rows can read
        // "(unbound)". The row index keeps rows apart, and the inner "key" and "pad" keep the two
        // buttons of one row apart.
        ImGui::PushID(i);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(m->assist_actions[i] ? m->assist_actions[i] : "");
        ImGui::TableNextColumn();
        // Room for the longest pad text: "select + " has 9 characters and the label at most 95,
        // which makes 105 bytes with the terminator.
        char text[112];
        assist_key_text(m, i, text, sizeof text);
        ImGui::PushID("key");
        if (ImGui::Button(assist_capture_of(m, i, false) ? look.key_capture : text, ImVec2(look.button_width, 0.0f)))
            launcher_model_begin_assist_capture(m, i, 0);
        ImGui::PopID();
        if (with_pad) {
            ImGui::TableNextColumn();
            assist_pad_text(m, i, text, sizeof text);
            ImGui::PushID("pad");
            if (ImGui::Button(assist_capture_of(m, i, true) ? look.pad_capture : text, ImVec2(look.button_width, 0.0f)))
                launcher_model_begin_assist_capture(m, i, 1);
            ImGui::PopID();
        }
        ImGui::PopID();
    }
    ImGui::EndTable();
}

void assist_notes(LauncherModel* m, const LauncherTheme& th, bool with_pad, bool single_needs_column) {
    if (!is_system(m, "psx")) return;
    // With single_needs_column false the Select rule shows even while the Controller column is
    // hidden; with true it goes away together with the column.
    if ((with_pad || !single_needs_column) && any_single_button(m))
        wrapped_in(th, kMuted,
                   "Single-button shortcuts fire with Select held; capture two buttons together for a chord without "
                   "Select.");
    if (!with_pad)
        wrapped_in(th, kMuted,
                   *lm_settings_source(&m->settings, 0) == 2
                       ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                       : "Controller shortcuts hidden: set Player 1's input source to a gamepad.");
}

void draw_assist_page(LauncherModel* m, const LauncherTheme& th) {
    if (!m) return;
    Page page("assist_tools_page");
    eyebrow_tracked("ASSIST TOOLS / CHEATS");
    // The checkbox edits a local bool, and the integer setting is written back as 1 or 0 just when
    // the user changes it. The speed slider below works on a copy in the same way.
    bool on = m->settings.assist_mode != 0;
    if (ImGui::Checkbox("Enable Assist Tools / Cheats", &on)) m->settings.assist_mode = on ? 1 : 0;
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    const char* description = m->assist_mode_label && m->assist_mode_label[0] ? m->assist_mode_label : kNoDescription;
    wrapped_in(th, kMuted, description);

    // Equal limits leave nothing to choose, so the slider needs a minimum below the maximum. A
    // speed of 3 is displayed as "3x".
    if (m->fast_forward_unit < 2 && m->fast_forward_min < m->fast_forward_max) {
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        text_in(th, kAccent, "FAST-FORWARD SPEED");
        text_in(th, kMuted, "Target emulation speed while Fast-forward is held or latched.");
        int speed = m->settings.fast_forward_speed;
        ImGui::SetNextItemWidth(360.0f);
        if (ImGui::SliderInt("##assist_fast_forward_speed", &speed, m->fast_forward_min, m->fast_forward_max, "%dx"))
            m->settings.fast_forward_speed = speed;
    }

    if (!m->bindings_in_settings) return;
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    // assist_table relies on this test: without a name array its rows could not be read.
    if (m->assist_count < 1 || !m->assist_actions) return;
    const bool assist = m->assist_mode_offered;
    text_in(th, kAccent, assist ? "ASSIST CONTROLS" : "HOST SHORTCUTS");
    text_in(th, kMuted,
            assist ? "Global controls; they only operate while Assist Tools is enabled."
                   : "Press a controller button or chord.");
    // Asked once, so that the table's columns and the notes under it agree within the frame.
    const bool with_pad = assist_controller_column(m);
    // The widths belong together: buttons of 170 sit in fixed columns of 180. The initialiser goes
    // by position, so it has to follow the field order of AssistTableLook.
    static const AssistTableLook kPageLook = {
        "assist_binds", ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_RowBg, ImGuiTableColumnFlags_WidthFixed,
        {150.0f, 180.0f, 180.0f}, 170.0f, "[ press a key... ]", "[ press a button... ]"};
    assist_table(m, kPageLook, with_pad);
    assist_notes(m, th, with_pad, true);
    if (ImGui::Button(assist ? "Reset Assist Controls" : "Reset Host Shortcuts"))
        launcher_model_reset_assist_bindings(m);
    if (m->capture_active && m->assist_capture)
        text_in(th, kWarning, "Listening... (Esc cancels, Backspace unbinds)");
}

void draw_credits_page(LauncherModel* m, const LauncherTheme& th) {
    if (!m) return;
    Page page("credits_page");
    eyebrow_tracked("CREDITS");
    wrapped_in(th, TH_TEXT,
               m->credits && m->credits[0] ? m->credits : "Credits have not been supplied for this title.");
}

void draw_rom_patch(LauncherModel* m, const LauncherTheme& th) {
    if (!m || !m->rom_patch_offered) return;
    // The result is not tested because ImGui wants EndChild after every BeginChild, even when the
    // child is clipped.
    ImGui::BeginChild("##rom_patch", ImVec2(0.0f, 170.0f), true);
    eyebrow_tracked("ROM PATCH");
    bool on = m->settings.rom_patch_enabled != 0;
    // The model makes the change, and the box is read from the settings again next frame, so it
    // shows what the model kept.
    if (ImGui::Checkbox("Enable ROM patch", &on)) launcher_model_toggle_rom_patch(m);
    // Pushes both buttons to the right edge. With 600 available, Browse starts at 600 - 95 - 70 -
    // 8 = 427 and ends at 522, then after the gap of 8 Clear runs from 530 to 600.
    ImGui::SameLine(ImGui::GetContentRegionAvail().x - 95.0f - 70.0f - 8.0f);
    if (ImGui::Button("Browse...", ImVec2(95.0f, 28.0f))) {
        std::vector<std::string> patterns = {"*.ips", "*.ips32", "*.bps"};
        // The built-in browser may answer in a later frame, so the callback holds the model
        // pointer by value and no reference to a local. The model has to outlive the request.
        auto on_pick = [m](const char* path) { picked_patch(m, path); };
        if (s_pick_override)
            s_pick_override(m, "Select ROM patch", std::move(patterns), "ROM patches", on_pick);
        else
            ui_pick_file(m, "Select ROM patch", std::move(patterns), "ROM patches", on_pick);
    }
    ImGui::SameLine(0.0f, 8.0f);
    // Taken after Browse, because a native dialog can deliver its answer before ui_pick_file
    // returns.
    const char* path = m->settings.rom_patch_path;
    ImGui::BeginDisabled(path[0] == '\0');
    if (ImGui::Button("Clear", ImVec2(70.0f, 28.0f))) launcher_model_clear_rom_patch(m);
    ImGui::EndDisabled();
    char shown[384];
    elide_left(path[0] ? path : "No patch selected", ImGui::GetContentRegionAvail().x, shown, sizeof shown);
    text_in(th, kMuted, shown);
    // The hover test refers to the item drawn last, so it has to stay directly behind the path
    // text. The path goes through "%s" so that a percent sign in a file name is not read as a
    // format.
    if (path[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", path);
    if (m->rom_patch_note && m->rom_patch_note[0]) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(m->rom_patch_note);
        ImGui::PopTextWrapPos();
    }
    if (m->patch_status[0]) text_in(th, TH_ACCENT_STRONG, m->patch_status);
    ImGui::EndChild();
    if (m->mod_provider) ImGui::Dummy(ImVec2(0.0f, 8.0f));
}

void rom_patch_picker_override_for_test(RomPatchPickFn fn) { s_pick_override = std::move(fn); }
