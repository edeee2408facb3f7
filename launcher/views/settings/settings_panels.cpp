// The Settings view's video and audio panels around the display and audio
// rows, the system panel (BIOS choice, FMV optimisation), the solar sensor
// panel and the Dashboard's online identity panel.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/model/launcher_model.h"
#include "launcher/model/model_media.h"
#include "launcher/model/model_setup.h"
#include "launcher/services/mod_list.h"
#include "launcher/views/files/launcher_pick.h"
#include "launcher/views/frame/main_frame.h"
#include "launcher/views/frame/views_internal.h"
#include "launcher/views/settings/audio_settings.h"
#include "launcher/views/settings/display_settings.h"
#include "launcher/views/settings/settings_panels.h"
#include "launcher/views/settings/settings_rows.h"
#include "launcher/views/widgets/fit_child.h"
#include "launcher/views/widgets/widgets.h"
#include "ui/launcher_theme.h"

namespace {

const char* tr(const char* s) { return launcher_i18n_text(s); }

// `i` is one of the TH_ indices into the theme's colour table; its entry holds red, green, blue
// and alpha in that order.
ImVec4 colour(const LauncherTheme& th, int i) {
    const float* c = th.colours[i];
    return ImVec4(c[0], c[1], c[2], c[3]);
}

// A missing profile or a profile without an id matches nothing, so callers fall through to their
// generic case instead of having to test for null.
bool is_profile(const LauncherModel* m, const char* id) {
    return m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

// The dim row label, aligned to the frame, then the panel gap.
void row_label(const char* text, const LauncherTheme& th) {
    // Lowers the text to the baseline of a framed control, so the label lines up with the button
    // or field that follows. The closing SameLine leaves the cursor on this row, which is why
    // callers can draw the control straight away.
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(colour(th, TH_DIM), "%s", tr(text));
    ImGui::SameLine(0.0f, th.metrics[TH_METRIC_GAP]);
}

// Moves the cursor on this line so that `width` ends at the right edge.
void align_right(float width) {
    // The room is measured from the current cursor, so call this after SameLine and just before
    // the control. With 300 px left and a width of 120 the cursor moves 180 px; when the control
    // is wider than the room the clamp to 0 keeps it from sliding back over the label.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - width));
}

// A content-sized bordered panel, or one filling the given height without
// scrolling when the Settings columns must end level.
void begin_panel(const char* name, bool fill) {
    // A zero size makes the child take all the room left in its parent, while the other branch
    // sizes it to its contents.
    if (fill)
        ImGui::BeginChild(name, ImVec2(0.0f, 0.0f), true,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    else
        views_begin_fit_child(name, 0.0f, true);
}
// `fill` must be the value given to begin_panel, because the two kinds of child are closed by
// different calls.
void end_panel(const char* name, bool fill) {
    if (fill)
        ImGui::EndChild();
    else
        views_end_fit_child(name);
}

// The static title a BIOS pick request keeps while it waits for an answer.
const char* named_bios_picker_title(const char* name) {
    // One buffer serves every request: the pointer stays valid after the return, but the next call
    // overwrites the text. A long name is cut so that the title and its terminator fit in 160
    // bytes.
    static char title[160];
    std::snprintf(title, sizeof title, "Select %s", name);
    return title;
}

// Draws the BIOS choice for a game that names the BIOS it needs: value and picker on the label's
// row, then a status line, then Clear. The name is used unchecked, so panel_system_draw comes here
// only when it is neither null nor empty.
void bios_named(LauncherModel* m, const LauncherTheme& th) {
    const char* name = m->bios_required_name;
    const char* path = m->settings.bios_path;
    const bool chosen = path[0] != '\0';
    const float small = th.metrics[TH_METRIC_SMALL_GAP];
    // A path picked by the player wins over the automatic result, so the "Found automatically"
    // text appears only while the path is empty and the model reports the BIOS as good.
    const char* value = chosen ? path : m->bios_ok ? tr("Found automatically") : tr("Not selected");
    char shown[512];
    // Leaves room for the 120 px button and one small gap: 400 px available with a gap of 8 gives
    // the text 272 px. The floor of 50 keeps the width positive in a very narrow panel.
    elide_left(value, std::max(50.0f, ImGui::GetContentRegionAvail().x - 120.0f - small), shown, sizeof shown);
    ImGui::TextColored(colour(th, chosen ? TH_TEXT : TH_DIM), "%s", shown);
    ImGui::SameLine();
    align_right(120.0f);
    if (ImGui::Button(tr("Select BIOS..."), ImVec2(120.0f, 34.0f)))
        request_bios_picker(m, named_bios_picker_title(name), false);

    const bool ok = m->bios_ok;
    // Success needs both a found BIOS and no unusable mark; a file that was found but is marked
    // unusable still gets the warning colour.
    const int tone = ok ? (m->bios_unusable ? TH_WARNING : TH_SUCCESS) : TH_WARNING;
    ImGui::PushStyleColor(ImGuiCol_Text, colour(th, tone));
    // A wrap position of 0 wraps at the right edge of the content region. This and the colour are
    // pushed on ImGui's stacks, so both pops below must run whichever status text is drawn.
    ImGui::PushTextWrapPos(0.0f);
    if (m->bios_status[0])
        ImGui::TextUnformatted(m->bios_status);
    else
        ImGui::Text("%s %s", name, tr(ok ? "OK" : "required"));
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();

    // Clear undoes a manual pick, so nothing more is drawn without one. It requests an empty path,
    // the same value that `chosen` reads as no selection.
    if (!chosen) return;
    if (ImGui::Button(tr("Clear"), ImVec2(0.0f, 34.0f))) launcher_model_request_bios_path(m, "");
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Forget this file and look for %s automatically (beside the game, then in bios/).", name);
}

// Draws the BIOS choice when no particular BIOS is named. The "gba" profile needs a retail file,
// "psx" can switch between a file and OpenBIOS and may offer the FMV optimisation, and any other
// profile gets only Browse and, after a pick, Clear.
void bios_unnamed(LauncherModel* m, const LauncherTheme& th) {
    const char* path = m->settings.bios_path;
    const bool chosen = path[0] != '\0';
    const bool gba = is_profile(m, "gba"), psx = is_profile(m, "psx");
    const float small = th.metrics[TH_METRIC_SMALL_GAP];
    const char* value = chosen ? path : gba ? tr("Retail GBA BIOS required") : "OpenBIOS";
    char shown[512];
    elide_left(value, std::max(50.0f, ImGui::GetContentRegionAvail().x - 96.0f - small), shown, sizeof shown);
    ImGui::TextColored(colour(th, chosen ? TH_TEXT : TH_DIM), "%s", shown);
    ImGui::SameLine();
    align_right(96.0f);
    if (ImGui::Button(tr("Browse"), ImVec2(96.0f, 34.0f)))
        request_bios_picker(m, gba ? "Select Game Boy Advance BIOS (gba_bios.bin)" : "Select BIOS file", false);
    // Without a selection the other profiles have nothing to clear. "psx" goes on regardless,
    // since its OpenBIOS button is shown even when disabled and the FMV section below does not
    // depend on a chosen file.
    if (!chosen && !psx) return;

    // Repeats the offset row_label gave the value, the translated "BIOS" width plus the gap, so
    // the button on this new line starts under the value. Changing the label in panel_system_draw
    // means changing it here too.
    const float indent = ImGui::CalcTextSize(tr("BIOS")).x + th.metrics[TH_METRIC_GAP];
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent);
    if (!psx) {
        if (ImGui::Button(tr("Clear"), ImVec2(0.0f, 34.0f))) launcher_model_request_bios_path(m, "");
        settings_tip_now(gba ? "Remove this selection. A retail GBA BIOS is required before the game can launch."
                             : "Stop using this BIOS and go back to the one included with this build.");
        return;
    }
    // The button is greyed out while OpenBIOS is already in use. Its tip still appears then,
    // because settings_tip_now also accepts hovering over disabled items.
    ImGui::BeginDisabled(!chosen);
    if (ImGui::Button(tr("Use OpenBIOS"), ImVec2(0.0f, 34.0f)) && chosen) launcher_model_request_bios_path(m, "");
    ImGui::EndDisabled();
    settings_tip_now(chosen ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected.");
    if (!m->pgo_optimize) return;
    ImGui::Dummy(ImVec2(0.0f, 14.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, colour(th, TH_DIM));
    ImGui::TextWrapped("%s", tr("Train this PC on the intro FMV, then rebuild with profile-guided optimization. "
                                "Safe for rollback netplay \u2014 each peer may optimize independently."));
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    // image_size_text holds the image's identity code ("--": not identified).
    const bool no_image = !m->image_selected || !m->image_path[0] || std::strcmp(m->image_size_text, "--") == 0;
    // The optimisation needs an identified image, so a selected file whose code is still "--"
    // blocks it just as a missing one does. A running job blocks it as well.
    const bool blocked = no_image || m->job_running;
    ImGui::BeginDisabled(blocked);
    if (ImGui::Button(tr("Optimize FMV Playback"), ImVec2(0.0f, 34.0f)) && !blocked)
        launcher_model_request_pgo_optimize(m);
    ImGui::EndDisabled();
    // The tip attaches to the last item drawn, so no widget may come between the button and this
    // test. A running job is named first, even when the image is missing too.
    if (blocked)
        settings_tip_now(m->job_running ? "A build job is already running." : "Select a disc image first.");
    else
        settings_tip_now("Instrument \u2192 play intro (~3 min) \u2192 rebuild with PGO. Uses existing generated C "
                         "(no setup wizard).");
}

// --- Solar sensor: the two edits persist across frames until saved or cancelled ---
bool s_zip_editing = false;
// Holds the postal code being typed, at most 15 bytes and the terminator. solar_text_row fills it
// when Edit is pressed, and the setting itself changes only on saving.
char s_zip_buf[16];
bool s_cc_editing = false;
// The country's edit buffer, at most 7 bytes and the terminator; it has its own flag, so both
// fields can be open at once.
char s_cc_buf[8];

// A text setting shown with Edit, or edited with Save and Cancel; Enter saves.
void solar_text_row(LauncherModel* m, const LauncherTheme& th, const char* label, const char* value,
                    const char* empty, const char* input_id, float min_w, bool& editing, char* buf, size_t size,
                    const char* const ids[3], void (*commit)(LauncherModel*, const char*)) {
    const float s = th.metrics[TH_METRIC_SMALL_GAP];
    row_label(label, th);
    // Display state: the stored value, or the dim `empty` text when there is none, with the Edit
    // button at the right edge.
    if (!editing) {
        if (value[0])
            ImGui::TextColored(colour(th, TH_TEXT), "%s", value);
        else
            ImGui::TextColored(colour(th, TH_DIM), "%s", tr(empty));
        ImGui::SameLine();
        align_right(78.0f);
        if (ImGui::Button(ids[0], ImVec2(78.0f, 28.0f))) {
            // Every edit starts from the stored value, so text left over from a cancelled edit
            // never comes back. A value longer than the buffer is cut to fit.
            std::snprintf(buf, size, "%s", value);
            editing = true;
        }
        return;
    }
    // Reserves two 78 px buttons and the two gaps before them. With 400 px available and a gap of
    // 8 the field gets 400 - 156 - 16 = 228 px, and never less than `min_w`.
    ImGui::SetNextItemWidth(std::max(min_w, ImGui::GetContentRegionAvail().x - 156.0f - 2.0f * s));
    // With this flag InputText returns true on Enter instead of on every change, so half-typed
    // text is not committed. Save is skipped in that frame, which keeps one edit from being
    // committed twice.
    if (ImGui::InputText(input_id, buf, size, ImGuiInputTextFlags_EnterReturnsTrue)) {
        commit(m, buf);
        editing = false;
    } else {
        ImGui::SameLine(0.0f, s);
        if (ImGui::Button(ids[1], ImVec2(78.0f, 28.0f))) {
            commit(m, buf);
            editing = false;
        }
    }
    ImGui::SameLine(0.0f, s);
    // Cancel only leaves the edit state. The setting was never touched, and the buffer is refilled
    // at the next Edit.
    if (ImGui::Button(ids[2], ImVec2(78.0f, 28.0f))) editing = false;
}

void draw_solar_controls(LauncherModel* m, const LauncherTheme& th) {
    VivovaLauncherCSettings& st = m->settings;
    const float s = th.metrics[TH_METRIC_SMALL_GAP];
    // Tightens the vertical spacing of all the rows below to 4 px and keeps the horizontal one;
    // the matching pop is at the end of the function.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 4.0f));
    row_label("Light source", th);
    // Width of both source buttons and the gap between them: 200 px with a gap of 8.
    align_right(96.0f * 2.0f + s);
    // ImGui takes the id only from the part starting at "###", so the button stays the same item
    // when the check mark comes or goes.
    if (ImGui::Button(st.solar_source == 0 ? "Live \u2713###solar_live" : "Live###solar_live", ImVec2(96.0f, 28.0f)))
        launcher_model_set_solar_source(m, 0);
    settings_tip_now("Read the current sunlight where you are.");
    ImGui::SameLine(0.0f, s);
    if (ImGui::Button(st.solar_source == 1 ? "Fixed \u2713###solar_fixed" : "Fixed###solar_fixed",
                      ImVec2(96.0f, 28.0f)))
        launcher_model_set_solar_source(m, 1);
    settings_tip_now("Hold a chosen level. Makes no network request.");

    // Source 1 shows the fixed level; any other value shows the location fields and the full-sun
    // scale used for live readings.
    if (st.solar_source == 1) {
        row_label("Level", th);
        align_right(200.0f);
        // The slider works on a copy, and the model is told only in frames where the value
        // changed.
        int level = st.solar_level;
        ImGui::SetNextItemWidth(200.0f);
        if (ImGui::SliderInt("##solarlevel", &level, 0, 8, "%d / 8")) launcher_model_set_solar_manual_step(m, level);
    } else {
        static const char* const zip_ids[3] = {"Edit", "Save", "Cancel"};
        // The "##cc" suffix is not displayed but is part of the id. Without it the buttons of the
        // two text rows would share ids within this panel.
        static const char* const cc_ids[3] = {"Edit##cc", "Save##cc", "Cancel##cc"};
        solar_text_row(m, th, "Postal code", st.solar_zip, "(not set \u2014 sensor stays dark)", "##solarzip", 80.0f,
                       s_zip_editing, s_zip_buf, sizeof s_zip_buf, zip_ids, launcher_model_set_solar_zip);
        solar_text_row(m, th, "Country", st.solar_country, "us", "##solarcc", 60.0f, s_cc_editing, s_cc_buf,
                       sizeof s_cc_buf, cc_ids, launcher_model_set_solar_country);
        row_label("Full sun", th);
        align_right(200.0f);
        // Zero or less counts as not set and shows 900. That default is only displayed; it reaches
        // the settings once the slider is moved.
        int watts = st.solar_full_sun > 0 ? st.solar_full_sun : 900;
        ImGui::SetNextItemWidth(200.0f);
        if (ImGui::SliderInt("##solarfullsun", &watts, 300, 1200, "%d W/m\u00b2"))
            launcher_model_set_solar_full_sun(m, watts);
        settings_tip_now("Irradiance that reads as a full gauge. Lower it in winter or at high latitude.");
    }
    ImGui::PopStyleVar();
}

}  // namespace

void panel_video_draw(LauncherModel* m, const LauncherTheme& th) {
    // Filling is for a basic panel in the two-column layout only; otherwise the panel takes the
    // height of its rows. The flag is read once so that begin and end agree.
    const bool fill = launcher_video_panel_basic(m) && g_settings_two_col;
    begin_panel("disp", fill);
    draw_display_controls(m, th);
    end_panel("disp", fill);
}

void panel_audio_draw(LauncherModel* m, const LauncherTheme& th) {
    const bool fill = launcher_audio_panel_basic(m) && g_settings_two_col;
    begin_panel("audio", fill);
    draw_audio_controls(m, th);
    end_panel("audio", fill);
}

void panel_system_draw(LauncherModel* m, const LauncherTheme& th) {
    if (!m) return;
    // A child window takes its padding when it begins, so the style is popped right afterwards and
    // does not reach anything drawn inside.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14.0f, 8.0f));
    views_begin_fit_child("system", 0.0f, true);
    ImGui::PopStyleVar();
    eyebrow_tracked(tr("SYSTEM"));
    row_label("BIOS", th);
    // Only a non-empty required name leads to the named variant, which relies on this check.
    if (m->bios_required_name && m->bios_required_name[0])
        bios_named(m, th);
    else
        bios_unnamed(m, th);
    views_end_fit_child("system");
}

void panel_solar_draw(LauncherModel* m, const LauncherTheme& th) {
    if (!m) return;
    views_begin_fit_child("solar", 0.0f, true);
    eyebrow_tracked(tr("SOLAR SENSOR"));
    draw_solar_controls(m, th);
    views_end_fit_child("solar");
}

void panel_identity_draw(LauncherModel* m, const LauncherTheme& th) {
    if (!m) return;
    views_begin_fit_child("identity", 0.0f, true);
    eyebrow_tracked(tr("ONLINE"));
    ImGui::TextColored(colour(th, TH_DIM), "%s", tr("Player name"));
    ImGui::SetNextItemWidth(-1.0f);
    // The field edits the settings array in place, with no setter call; the array's size limits
    // the length. The hint shows only while the name is empty.
    ImGui::InputTextWithHint("##identity_name", tr("console default"), m->settings.player_name,
                             sizeof m->settings.player_name);
    settings_tip_now("The name other players see online (the console nickname). Leave empty for the default.");
    if (m->identity_note && m->identity_note[0]) {
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        ImGui::PushStyleColor(ImGuiCol_Text, colour(th, TH_DIM));
        ImGui::TextWrapped("%s", m->identity_note);
        ImGui::PopStyleColor();
    }
    views_end_fit_child("identity");
}

// The edit state lives in this file's statics, not in the model, so a new model alone would not
// clear it. Any open edit is dropped without being committed.
void launcher_settings_panels_reset(void) {
    s_zip_editing = s_cc_editing = false;
    s_zip_buf[0] = s_cc_buf[0] = '\0';
}
