// The shader row of the display settings and its folder button.
#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "launcher/model/launcher_model.h"
#include "launcher/model/model_options.h"
#include "launcher/services/mod_list.h"
#include "launcher/views/files/folder_links.h"
#include "launcher/views/files/launcher_links.h"
#include "launcher/views/files/launcher_pick.h"
#include "launcher/views/settings/settings_rows.h"
#include "launcher/views/settings/shader_presets.h"
#include "launcher/views/widgets/widgets.h"
#include "ui/launcher_theme.h"

namespace {

// Looks the text up in the launcher's translations; the fixed labels of this row pass through it
// before they are drawn.
const char* tr(const char* s) { return launcher_i18n_text(s); }

ImVec4 colour(const LauncherTheme& th, int i) {
    const float* c = th.colours[i];
    return ImVec4(c[0], c[1], c[2], c[3]);
}

}  // namespace

// Creating a folder that already exists is no error, so this also serves the usual case. A plain
// file standing at the root path fails the is_directory test, and nothing is opened.
bool shader_open_presets_folder(void) {
    const std::string& root = shader_presets_root();
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    if (ec || !std::filesystem::is_directory(root, ec)) return false;
    std::string url, error;
    if (!launcher_directory_url(root.c_str(), url, error)) return false;
    return launcher_open_link(url.c_str(), LAUNCHER_LINK_FOLDER, nullptr, error);
}

void draw_shader_row(LauncherModel* m, const LauncherTheme& th, float) {
    if (!m || !m->shader_offered) return;
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(colour(th, TH_DIM), "%s", tr("Shader"));
    ImGui::SameLine(0.0f, th.metrics[TH_METRIC_GAP]);

    refresh_shader_presets();
    const char* current = m->settings.Shader;
    const char* preview = current[0] ? tr("Custom") : tr("None");
    {
        // An empty setting matches no entry, so the preview stays "None". Otherwise the first
        // match in name order wins, even when two links lead to one file.
        const ShaderCurrent stored(current);
        for (const ShaderPresetEntry& p : g_shader_presets)
            if (stored.matches(p)) {
                preview = p.name.c_str();
                break;
            }
    }
    const float small = th.metrics[TH_METRIC_SMALL_GAP];
    // The three buttons take 78 + 72 + 64 = 214 points and the gaps 3 * 8 = 24, so with 600 points
    // left the combo gets 362. It never shrinks below 120.
    ImGui::SetNextItemWidth(std::max(120.0f, ImGui::GetContentRegionAvail().x - 78.0f - 72.0f - 64.0f - 3 * small));
    // The preview may point into the list the open combo refreshes.
    const std::string preview_text = preview;
    if (ImGui::BeginCombo("##shader_preset", preview_text.c_str())) {
        if (ImGui::IsWindowAppearing()) refresh_shader_presets();
        if (ImGui::Selectable(tr("None"), current[0] == '\0')) launcher_model_clear_shader_path(m);
        const ShaderCurrent stored(current);
        bool matched = false;
        for (size_t i = 0; i < g_shader_presets.size(); ++i) {
            const ShaderPresetEntry& p = g_shader_presets[i];
            const bool selected = stored.matches(p);
            matched = matched || selected;
            // Names can repeat, since "crt.glsl" and "crt.glslp" both list as "Crt"; the index
            // keeps their ImGui IDs apart.
            ImGui::PushID(int(i));
            if (ImGui::Selectable(p.name.c_str(), selected))
                launcher_model_set_shader_path(m, shader_stored_path(p.path, m->system_name).c_str());
            settings_tip_delayed(p.path.c_str());
            ImGui::PopID();
        }
        // A stored file outside the list gets a greyed, selected entry, so the open list still
        // shows that something is set.
        if (current[0] && !matched) {
            ImGui::BeginDisabled();
            ImGui::Selectable(tr("Custom"), true);
            ImGui::EndDisabled();
        }
        ImGui::EndCombo();
    } else if (current[0]) {
        settings_tip_delayed(current);
    }

    ImGui::SameLine(0.0f, small);
    if (ImGui::Button(tr("Browse"), ImVec2(78.0f, 30.0f)))
        ui_pick_file(m, "Select GLSL shader", {"*.glsl", "*.glslp"}, "GLSL shader (.glsl .glslp)",
                     [m](const char* path) {
                         // A browsed path is stored as it comes, while a listed preset goes
                         // through shader_stored_path. A null path leaves the setting alone.
                         if (path) launcher_model_set_shader_path(m, path);
                     });
    ImGui::SameLine(0.0f, small);
    if (ImGui::Button(tr("Folder"), ImVec2(72.0f, 30.0f))) shader_open_presets_folder();
    settings_tip_delayed("Open assets/shaders to add presets.");
    ImGui::SameLine(0.0f, small);
    // There is nothing to clear while the setting is empty.
    ImGui::BeginDisabled(current[0] == '\0');
    if (ImGui::Button(tr("Clear"), ImVec2(64.0f, 30.0f))) launcher_model_clear_shader_path(m);
    ImGui::EndDisabled();
}
