// One frame of the built-in browser, drawn with Dear ImGui.
#include <imgui.h>

#include <cfloat>
#include <filesystem>

#include "launcher/views/files/builtin_picker.h"
#include "launcher/views/frame/views_internal.h"
#include "ui/launcher_theme.h"

namespace {

// Draws the browser from g_picker and turns each control's input into a call on one of the picker
// steps. The order matters: folder changes made above the rows are listed in the same frame, while
// a click on a folder row shows in the next one. Confirm or Cancel ends the pick through
// builtin_picker_finish. The numbers here index the theme's colour table.
enum : int { k_strong_accent = 7, k_dim_text = 12, k_warning = 14 };

ImVec4 theme_colour(const LauncherTheme& theme, int index) {
    const float* c = theme.colours[index];
    return ImVec4(c[0], c[1], c[2], c[3]);
}

void draw_rows(const std::vector<PickerEntry>& entries) {
    for (const PickerEntry& e : entries) {
        const std::string file = std::filesystem::path(e.path).filename().string();
        // ImGui hides what follows "##" but counts it in the widget's ID, so the path keeps the
        // rows' IDs apart.
        const std::string label = (e.is_dir ? "[Folder] " : "") + file + "##" + e.path;
        const bool selected = !e.is_dir && e.path == g_picker.name;
        // A folder click rewrites g_picker.dir, but the rows being walked are a separate list, so
        // the loop finishes on the old folder.
        if (ImGui::Selectable(label.c_str(), selected)) builtin_picker_click(e);
    }
}

}  // namespace

void draw_builtin_rom_picker_contents(LauncherModel*, const LauncherTheme& theme, bool in_popup) {
    BuiltinPickerState& p = g_picker;
    ImGui::TextColored(theme_colour(theme, k_strong_accent), "%s", p.title);
    ImGui::TextColored(theme_colour(theme, k_dim_text), "%s",
                       "Built-in browser (no desktop file-picker service required)");
    if (!p.filter_label.empty())
        ImGui::TextColored(theme_colour(theme, k_dim_text), "Showing: %s", p.filter_label.c_str());
    ImGui::Dummy(ImVec2(0.0f, 6.0f));

    ImGui::TextUnformatted(launcher_i18n_text("Folder"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(500.0f);
    if (ImGui::InputText("##builtin_picker_directory", p.dir, sizeof p.dir, ImGuiInputTextFlags_EnterReturnsTrue))
        builtin_picker_folder_entered();
    if (ImGui::Button("Up", ImVec2(82.0f, 30.0f))) builtin_picker_up();
    ImGui::SameLine();
    if (ImGui::Button("Home", ImVec2(82.0f, 30.0f))) builtin_picker_home();

    // Listed anew every frame, so what is on disk shows at once.
    const std::vector<PickerEntry> entries = builtin_picker_entries();
    ImGui::BeginChild("##builtin_picker_entries", ImVec2(0.0f, 300.0f), true);
    draw_rows(entries);
    ImGui::EndChild();

    if (p.kind == PICK_OPEN || p.kind == PICK_SAVE) {
        ImGui::TextUnformatted(p.kind == PICK_SAVE ? "Save as" : "File");
        ImGui::SameLine();
        if (p.focus_name) {
            // Applies to the next widget, so it must come before the InputText; clearing the flag
            // gives focus once instead of every frame.
            ImGui::SetKeyboardFocusHere();
            p.focus_name = false;
        }
        ImGui::SetNextItemWidth(-FLT_MIN);
        if (ImGui::InputText("##builtin_picker_selected", p.name, sizeof p.name)) builtin_picker_name_edited();
    }
    if (p.message[0]) ImGui::TextColored(theme_colour(theme, k_warning), "%s", p.message);
    ImGui::Dummy(ImVec2(0.0f, 6.0f));

    if (ImGui::Button(builtin_picker_confirm_label(), ImVec2(180.0f, 34.0f))) {
        std::string path;
        if (builtin_picker_confirm(path)) {
            if (in_popup) ImGui::CloseCurrentPopup();
            builtin_picker_finish(path.c_str());
            // Finish has reset g_picker, and the callback may already have opened another pick in
            // it; going on to Cancel could act on that new state.
            return;
        }
    }
    ImGui::SameLine();
    if (ImGui::Button(launcher_i18n_text("Cancel"), ImVec2(110.0f, 34.0f))) {
        if (in_popup) ImGui::CloseCurrentPopup();
        builtin_picker_finish(nullptr);
    }
}
