// Audio rows; every tooltip here shows at once and as written.
#include "launcher/views/settings/audio_settings.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/model/launcher_model.h"
#include "launcher/model/model_media.h"
#include "launcher/model/model_options.h"
#include "launcher/services/mod_list.h"
#include "launcher/views/settings/settings_rows.h"
#include "launcher/views/widgets/widgets.h"
#include "ui/launcher_theme.h"

namespace {

// Draws the audio panel afresh on each call from the model's current settings, keeping no state of
// its own. draw_audio_controls is the entry: it decides which rows the model offers and calls the
// row helpers from top to bottom. A row shows a value from the model and, when clicked, hands the
// change to a launcher_model function, so the model stays the owner of the settings.
const char* tr(const char* s) { return launcher_i18n_text(s); }

ImVec4 colour(const LauncherTheme& th, int i) {
    const float* c = th.colours[i];
    return ImVec4(c[0], c[1], c[2], c[3]);
}

void cycle_freq(LauncherModel* m) { launcher_model_cycle_freq(m); }

void row_volume(LauncherModel* m, const LauncherTheme& th) {
    row_label_right("Volume", th, 150.0f);
    ImGui::PushID("vol");
    if (ImGui::Button("-", ImVec2(32.0f, 30.0f))) launcher_model_volume_delta(m, -5);
    ImGui::SameLine(0.0f, 6.0f);
    char text[16];
    std::snprintf(text, sizeof text, "%d%s", m->settings.Volume, "%");
    // The slot's corner has to be read before Dummy, which reserves the 74 by 30 space and moves
    // the cursor on. The text then goes straight to the draw list and takes no layout room, so "+"
    // stays put whatever the number's width. A text 34 wide starts (74 - 34) * 0.5 = 20 pixels in.
    const ImVec2 slot = ImGui::GetCursorScreenPos();
    const ImVec2 size = ImGui::CalcTextSize(text);
    ImGui::Dummy(ImVec2(74.0f, 30.0f));
    ImGui::GetWindowDrawList()->AddText(ImVec2(slot.x + (74.0f - size.x) * 0.5f, slot.y + (30.0f - size.y) * 0.5f),
                                        ImGui::GetColorU32(ImGuiCol_Text), text);
    ImGui::SameLine(0.0f, 6.0f);
    if (ImGui::Button("+", ImVec2(32.0f, 30.0f))) launcher_model_volume_delta(m, 5);
    settings_tip_now("Adjust the game's output volume.");
    ImGui::PopID();
}

void row_device(LauncherModel* m, const LauncherTheme& th) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(colour(th, TH_DIM), "%s", tr("Output device"));
    ImGui::SameLine(0.0f, th.metrics[TH_METRIC_GAP]);
    ImGui::SetNextItemWidth(-1.0f);
    // BeginCombo returns false while the list is closed, and EndCombo may only follow a true
    // result, hence the early return.
    if (!ImGui::BeginCombo("##audiodev", tr(launcher_model_audio_device_label(m)))) return;
    const char* current = m->settings.audio_device;
    // An empty stored name means the system default; picking this entry passes null instead of a
    // name.
    if (ImGui::Selectable(tr("(system default)"), current[0] == '\0')) launcher_model_set_audio_device(m, nullptr);
    for (int i = 0; i < m->audio_device_count; ++i) {
        const char* name = m->audio_devices[i];
        if (!name || !name[0]) continue;
        // The slot index serves as the ID, so two devices with the same name remain separate
        // entries.
        ImGui::PushID(i);
        if (ImGui::Selectable(name, std::strcmp(name, current) == 0)) launcher_model_set_audio_device(m, name);
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

void row_msu1(LauncherModel* m, const LauncherTheme& th) {
    // Checkbox flips only this local copy; the model changes through the toggle call.
    bool on = m->settings.Msu1Enabled != 0;
    if (ImGui::Checkbox(tr("Enable MSU-1 music"), &on)) launcher_model_toggle_msu1(m);
    const char* help = m->msu1_patch_note;
    if (help && help[0]) {
        ImGui::SameLine(0.0f, 6.0f);
        ImGui::TextColored(colour(th, TH_ACCENT_STRONG), "(?)");
        // Refers to the last item drawn, so this test must directly follow the "(?)" text.
        if (ImGui::IsItemHovered()) {
            ImGui::BeginTooltip();
            ImGui::PushTextWrapPos(360.0f);
            ImGui::TextUnformatted(help);
            ImGui::PopTextWrapPos();
            ImGui::EndTooltip();
        }
    }
    ImGui::SameLine(0.0f, 14.0f);
    settings_folder_browse(m, th, m->settings.Msu1Dir, "Select MSU-1 music folder", launcher_model_set_msu1_dir);
}

}  // namespace

void draw_audio_controls(LauncherModel* m, const LauncherTheme& th) {
    if (!m) return;
    eyebrow_tracked(tr("AUDIO"));
    // Without a profile the rate counts as adjustable; only a profile with fixed_audio_rate set
    // hides the row.
    if (!(m->profile && m->profile->fixed_audio_rate)) {
        settings_cycle_row(m, "Sample rate", th, nullptr, cycle_freq, launcher_model_freq_label);
        settings_tip_now("Choose the host audio output sample rate. Game and music speed stay unchanged.");
    }
    row_volume(m, th);
    if (m->audio_device_count > 0 && m->audio_devices) row_device(m, th);
    if (m->spu_hq_offered) {
        if (settings_check_row("High-quality SPU", th, "##spuhq", m->settings.spu_hq != 0))
            launcher_model_toggle_spu_hq(m);
        settings_tip_now("Enhance supported SPU voices after verification. CD/XA movie audio immediately uses the "
                         "full original mix; other unsupported mixes fall back after verification. No extra delay "
                         "is added.");
    }
    if (m->msu1_offered) row_msu1(m, th);
    if (m->language_count > 0) {
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        eyebrow_tracked(tr("LOCALIZATION"));
        settings_cycle_row(m, "Language", th, nullptr, launcher_model_cycle_language, launcher_model_language_label);
    }
}
