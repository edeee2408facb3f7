// The display settings rows, in the order of each layout.
#include "launcher/views/settings/display_settings.h"

#include <imgui.h>

#include <algorithm>

#include "launcher/model/launcher_model.h"
#include "launcher/model/model_media.h"
#include "launcher/model/model_options.h"
#include "launcher/services/mod_list.h"
#include "launcher/views/settings/settings_rows.h"
#include "launcher/views/settings/shader_presets.h"
#include "launcher/views/widgets/widgets.h"
#include "ui/launcher_theme.h"

namespace {

// Draws the display panel from one of two null-terminated tables, a full and a basic layout,
// chosen by what the model offers. Each table entry pairs a test that says whether the row shows
// with the function that draws it, and may have a function for a caption that varies.
// draw_display_controls and display_row_captions walk the same table with the same tests, so the
// captions follow the rows in content and order. Rows read the settings anew on each draw and send
// changes to launcher_model functions, except the render-pipeline switches, which write their
// settings fields directly.
const char* tr(const char* s) { return launcher_i18n_text(s); }

// A theme colour is four floats in the order ImVec4 takes them. The index is not checked, so pass
// one of the theme's own TH_ constants.
ImVec4 colour(const LauncherTheme& th, int i) {
    const float* c = th.colours[i];
    return ImVec4(c[0], c[1], c[2], c[3]);
}

// TextWrapped takes a format string, so the text goes through "%s" and a percent sign in it prints
// as written; TextUnformatted needs no such care. The pushed colour must be popped on both paths,
// or it would tint whatever is drawn next.
void dim_text(const LauncherTheme& th, const char* text, bool wrapped) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour(th, TH_DIM));
    if (wrapped)
        ImGui::TextWrapped("%s", text);
    else
        ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

// A label in the dim text colour followed by the panel gap, not right-aligned.
void plain_label(const char* label, const LauncherTheme& th) {
    ImGui::AlignTextToFramePadding();
    dim_text(th, tr(label), false);
    ImGui::SameLine(0.0f, th.metrics[TH_METRIC_GAP]);
}

// Cycle operations in the form the label walk takes.
void cycle_window_size(LauncherModel* m) { launcher_model_cycle_window_size(m); }
void cycle_supersampling(LauncherModel* m) { launcher_model_cycle_supersampling(m); }
void cycle_aa(LauncherModel* m) { launcher_model_cycle_aa(m); }
void cycle_texture_filter(LauncherModel* m) { launcher_model_toggle_texture_filter(m); }
void cycle_screen_kind(LauncherModel* m) { launcher_model_cycle_screen_kind(m); }
void cycle_interp_fps(LauncherModel* m) { launcher_model_cycle_interp_fps(m); }

// The combo rule of a settings row over `count` labels from `label_at`.
template <typename LabelAt>
float list_combo_width(const char* row_label, const LauncherTheme& th, int count, LabelAt label_at) {
    // Sizes the combo for its widest label, so the control keeps its width when another entry is
    // picked. Frame padding counts on both sides and one frame height is added for the square
    // arrow button: a widest label of 120 with padding 8 and frame height 30 asks for 120 + 16 +
    // 30 = 166, unless kSettingsMinControl is larger. The row's free room is then taken into
    // account.
    float widest = 0.0f;
    for (int i = 0; i < count; ++i) settings_measure_label(label_at(i), &widest);
    const float wanted = std::max(kSettingsMinControl, widest + 2.0f * ImGui::GetStyle().FramePadding.x +
                                                           ImGui::GetFrameHeight());
    return settings_control_width(wanted, settings_row_room(row_label, th));
}

// --- Tests of the rows ---
bool always(const LauncherModel*) { return true; }
bool window_size(const LauncherModel* m) { return m->window_size_offered; }
// The exact opposite of window_size, so the full layout shows one of the two window rows and not
// both.
bool window_scale_full(const LauncherModel* m) { return !m->window_size_offered; }
bool integer_scale(const LauncherModel* m) { return m->integer_scale_offered; }
bool renderer(const LauncherModel* m) { return launcher_model_renderer_offered(m); }
bool internal_resolution(const LauncherModel* m) { return launcher_model_internal_resolution_offered(m); }
// Stands in for the internal resolution row: the model's flag is set, but
// launcher_model_internal_resolution_offered says no. The two rows therefore cannot show together.
bool supersampling(const LauncherModel* m) {
    return !launcher_model_internal_resolution_offered(m) && m->internal_resolution_offered;
}
bool screen_layout(const LauncherModel* m) { return m->display_layout_count > 0; }
// Either source of choices is enough: a list of aspects that has entries, or a non-zero mask.
bool aspect(const LauncherModel* m) { return (m->aspects && m->aspect_count > 0) || m->aspect_mask != 0; }
bool scaling_filter(const LauncherModel* m) { return m->scaling_filter_offered; }
// The filter rows exclude one another in a fixed order: scaling filter first, then texture
// filtering, then linear filtering. With both of the first two offered, only the scaling filter
// shows.
bool texture_filter(const LauncherModel* m) { return !m->scaling_filter_offered && m->texture_filter_offered; }
bool linear_filter_full(const LauncherModel* m) {
    return !m->scaling_filter_offered && !m->texture_filter_offered && !m->hides_linear_filter;
}
// Needs no texture filter test, because an offered texture filter already selects the full layout
// and this test belongs to the basic one.
bool linear_filter_basic(const LauncherModel* m) { return !m->scaling_filter_offered && !m->hides_linear_filter; }
bool frame_blend(const LauncherModel* m) { return m->frame_blend_offered; }
bool antialiasing(const LauncherModel* m) { return m->aa_offered; }
bool fmv_filter(const LauncherModel* m) { return m->fmv_filter_offered; }
bool affine(const LauncherModel* m) { return m->affine_filter_offered; }
bool shader(const LauncherModel* m) { return m->shader_offered; }
bool screen_kind(const LauncherModel* m) { return m->screen_kind_offered; }
bool scanlines(const LauncherModel* m) { return m->scanlines_offered; }
// Follows the current setting as well as the offer, so the strength row disappears while scanlines
// are off.
bool scanline_strength(const LauncherModel* m) { return m->scanlines_offered && m->settings.scanlines != 0; }
// Renderer index 0 hides this row even when interpolation is offered. The stored interpolation
// setting is left as it is and counts again once another renderer is chosen.
bool frame_interp(const LauncherModel* m) { return m->frame_interp_offered && m->settings.renderer != 0; }
// Builds on frame_interp, so whatever hides the interpolation switch hides its target too.
bool interp_target(const LauncherModel* m) { return frame_interp(m) && m->settings.frame_interpolation != 0; }
// The row also shows when vsync is not offered but something forces it off, which lets the
// overridden form of the row appear.
bool vsync(const LauncherModel* m) { return m->vsync_offered || launcher_model_vsync_forced_off_by(m); }
bool skip_fmv(const LauncherModel* m) { return m->skip_fmv_offered; }
bool rewind(const LauncherModel* m) { return m->rewind_offered; }
bool run_ahead(const LauncherModel* m) { return m->run_ahead_offered; }
bool hdpack(const LauncherModel* m) { return m->hdpack_offered; }
bool pipeline(const LauncherModel* m) { return launcher_model_render_pipeline_offered(m); }

// The model may supply its own caption for this row; a null or empty one falls back to the
// standard text.
const char* aspect_caption(const LauncherModel* m) {
    return m->aspect_row_label && m->aspect_row_label[0] ? m->aspect_row_label : "Aspect ratio";
}

// --- The rows ---
void row_window_size(LauncherModel* m, const LauncherTheme& th) {
    settings_cycle_row(m, "Window size", th, nullptr, cycle_window_size, launcher_model_window_size_label);
}

void row_window_scale(LauncherModel* m, const LauncherTheme& th) {
    // Stored values below 2 are shown as 1, so 0 or a negative number still matches a choice. The
    // pick is compared with this adjusted value: with 0 stored, the row reads 1 and nothing is
    // written until a different scale is picked.
    const int current = m->settings.WindowScale < 2 ? 1 : m->settings.WindowScale;
    const int picked = settings_combo_row("Window scale", th, "##window_scale", kScaleChoices, 6, current);
    if (picked != current) launcher_model_set_scale(m, picked);
}

void row_integer_scale(LauncherModel* m, const LauncherTheme& th) {
    if (settings_check_row("Integer scaling", th, "##intscale", m->settings.integer_scale != 0))
        launcher_model_toggle_integer_scale(m);
}

void row_renderer(LauncherModel* m, const LauncherTheme& th) {
    const int count = launcher_model_renderer_count(m);
    // The width is worked out first because the label and the combo must both be given the same
    // value to line up.
    const float w =
        list_combo_width("Renderer", th, count, [m](int i) { return launcher_model_renderer_label_at(m, i); });
    row_label_right("Renderer", th, w);
    ImGui::SetNextItemWidth(w);
    if (ImGui::BeginCombo("##renderer", tr(launcher_model_renderer_label(m)))) {
        for (int i = 0; i < count; ++i) {
            const char* label = launcher_model_renderer_label_at(m, i);
            // Entries without a label are skipped but not renumbered: i is the value stored in
            // settings.renderer, so a blank entry 1 leaves the next one as 2.
            if (!label || !label[0]) continue;
            ImGui::PushID(i);
            const bool selected = i == m->settings.renderer;
            if (ImGui::Selectable(tr(label), selected)) launcher_model_set_renderer(m, i);
            // Puts the keyboard or gamepad focus on the current choice when the list opens.
            if (selected) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    settings_tip_delayed(launcher_model_renderer_label(m), true);
    // An optional note from the model goes on its own line below the combo, unwrapped here, while
    // the internal resolution row wraps its note.
    const char* note = launcher_model_renderer_note(m);
    if (note && note[0]) dim_text(th, tr(note), false);
}

void row_internal_resolution(LauncherModel* m, const LauncherTheme& th) {
    const int count = launcher_model_internal_resolution_count(m);
    const float w = list_combo_width("Internal resolution", th, count,
                                     [m](int i) { return launcher_model_internal_resolution_label_at(m, i); });
    row_label_right("Internal resolution", th, w);
    ImGui::SetNextItemWidth(w);
    // The current entry comes from a model function and not from a settings field. It is read once
    // before the list, so a pick made inside the loop moves the highlight only on the next draw.
    const int current = launcher_model_internal_resolution_index(m);
    if (ImGui::BeginCombo("##internal_resolution", tr(launcher_model_internal_resolution_label(m)))) {
        for (int i = 0; i < count; ++i) {
            const char* label = launcher_model_internal_resolution_label_at(m, i);
            if (!label || !label[0]) continue;
            ImGui::PushID(i);
            if (ImGui::Selectable(tr(label), i == current)) launcher_model_set_internal_resolution(m, i);
            if (i == current) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    settings_tip_delayed("Renders the game at this height, not an upscale.\nCost grows with the square of the "
                         "scale.\nMatch display uses your monitor's full resolution.\nApplies when the game "
                         "starts.\nAuto renders at your monitor's resolution and steps down\nwhen the game would "
                         "miss frames, then back up.\nNetplay: your view only; other players are unaffected.",
                         true);
    const char* note = launcher_model_internal_resolution_note(m);
    if (note && note[0]) dim_text(th, tr(note), true);
}

void row_supersampling(LauncherModel* m, const LauncherTheme& th) {
    settings_cycle_row(m, "Supersampling", th, "supersampling", cycle_supersampling,
                       launcher_model_supersampling_label);
    settings_tip_delayed("Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay (OpenGL): "
                         "present quality via GPU FBO;\nCPU VRAM authority stays at 1x for snaps/digests.");
}

void row_screen_layout(LauncherModel* m, const LauncherTheme& th) {
    settings_cycle_row(m, "Screen layout", th, "screen_layout", launcher_model_cycle_display_layout,
                       launcher_model_display_layout_label);
}

void row_scaling_filter(LauncherModel* m, const LauncherTheme& th) {
    settings_cycle_row(m, "Scaling filter", th, nullptr, launcher_model_cycle_scaling_filter,
                       launcher_model_scaling_filter_label);
}

void row_texture_filter(LauncherModel* m, const LauncherTheme& th) {
    settings_cycle_row(m, "Texture filtering", th, nullptr, cycle_texture_filter,
                       launcher_model_texture_filter_label);
}

void row_linear_filter(LauncherModel* m, const LauncherTheme& th) {
    if (settings_check_row("Linear filtering", th, "##filter", m->settings.LinearFiltering != 0))
        launcher_model_toggle_filter(m);
}

void row_frame_blend(LauncherModel* m, const LauncherTheme& th) {
    if (settings_check_row("Frame blending", th, "##frame_blend", m->settings.FrameBlend != 0))
        launcher_model_toggle_frame_blend(m);
    settings_tip_delayed("Average each frame with the previous one.\nSteadies alternate-frame flicker "
                         "transparency\n(thrusters, explosions) as a CRT would; costs a\nlittle motion ghosting.");
}

void row_antialiasing(LauncherModel* m, const LauncherTheme& th) {
    settings_cycle_row(m, "Antialiasing", th, "antialiasing", cycle_aa, launcher_model_aa_label);
}

void row_fmv_filter(LauncherModel* m, const LauncherTheme& th) {
    // Antialiasing set to 0 counts only if the model offers it. In that case the row is passed
    // "Nearest" in place of the stored filter's label, and the stored FMV filter itself is not
    // changed, so it returns when antialiasing is switched on again.
    const bool hard = m->aa_offered && m->settings.anti_aliasing == 0;
    settings_cycle_row(m, "FMV filtering", th, "fmv_filter", launcher_model_cycle_fmv_filter,
                       launcher_model_fmv_filter_label, !hard, hard ? tr("Nearest") : nullptr);
    if (hard) settings_tip_delayed("Antialiasing is off, so video is presented with hard pixels.");
}

void row_affine(LauncherModel* m, const LauncherTheme& th) {
    if (settings_check_row("Affine background smoothing", th, "##affine_filter", m->settings.affine_filter != 0))
        launcher_model_toggle_affine_filter(m);
}

void row_shader(LauncherModel* m, const LauncherTheme& th) { draw_shader_row(m, th, 0.0f); }

void row_screen_kind(LauncherModel* m, const LauncherTheme& th) {
    settings_cycle_row(m, "Screen model", th, nullptr, cycle_screen_kind, launcher_model_screen_kind_label);
}

void row_scanlines(LauncherModel* m, const LauncherTheme& th) {
    plain_label("Scanlines", th);
    // The caption has already been drawn by plain_label, so the checkbox has only a hidden "##"
    // ID. As elsewhere, it flips a local copy and the toggle call changes the model.
    bool on = m->settings.scanlines != 0;
    if (ImGui::Checkbox("##scanlines", &on)) launcher_model_toggle_scanlines(m);
    settings_tip_delayed("Darkens the gaps between display lines for a CRT look.\nApplied at the console's own "
                         "scanline pitch; cleanest when the\nwindow is at least twice the console's line count "
                         "tall.");
}

void row_scanline_strength(LauncherModel* m, const LauncherTheme& th) {
    plain_label("Scanline strength", th);
    ImGui::PushID("scanline_strength");
    // The slider edits a copy in whole percent, and the setter runs each time the value changes,
    // so also during a drag. The range starts at 1 because switching scanlines off is the
    // checkbox's job. The doubled percent sign in the format prints one, as in "50%".
    int pct = launcher_model_scanline_strength_pct(m);
    ImGui::SetNextItemWidth(150.0f);
    if (ImGui::SliderInt("##scanline_strength", &pct, 1, 100, "%d%%"))
        launcher_model_set_scanline_strength_pct(m, pct);
    ImGui::PopID();
}

void row_frame_interp(LauncherModel* m, const LauncherTheme& th) {
    if (settings_check_row("Frame interpolation", th, "##fi", m->settings.frame_interpolation != 0))
        launcher_model_toggle_frame_interp(m);
}

void row_interp_target(LauncherModel* m, const LauncherTheme& th) {
    settings_cycle_row(m, "Presentation target", th, nullptr, cycle_interp_fps, launcher_model_interp_fps_label);
}

void row_vsync_full(LauncherModel* m, const LauncherTheme& th) {
    // A true result means the overridden form has been drawn in place of the normal control, so
    // the row must stop here or VSync would appear twice.
    if (draw_vsync_overridden_row(m, th)) return;
    const float w = vsync_combo_w(th);
    row_label_right("VSync", th, w);
    ImGui::SetNextItemWidth(w);
    if (ImGui::BeginCombo("##vsync_mode", tr(launcher_model_vsync_label(m)))) {
        // The values are the stored mode numbers, listed in the order the user sees them, not in
        // numeric order. Reordering this list changes only the display; changing a number changes
        // what is saved.
        for (int mode : {2, 1, 3}) {
            const bool selected = m->settings.VSync == mode;
            if (ImGui::Selectable(tr(launcher_model_vsync_mode_name(mode)), selected)) launcher_model_set_vsync(m, mode);
            if (selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    settings_tip_delayed("On: the swap waits for the panel \u2014 no tearing.\nOff: swap immediately \u2014 lowest "
                         "display latency, may tear.\nAdaptive: vsync while the game keeps up, immediate when it "
                         "drops below the refresh rate.\n\nThe runtime still paces frames to the console's own rate "
                         "either way, so Off does not run the game fast.");
}

void row_vsync_basic(LauncherModel* m, const LauncherTheme& th) {
    if (draw_vsync_overridden_row(m, th)) return;
    // Mode 2 is the one value shown unticked. A stored 3, which the full layout can set, therefore
    // appears here as a ticked box.
    if (settings_check_row("VSync", th, "##vsync", m->settings.VSync != 2)) launcher_model_toggle_vsync(m);
    settings_tip_delayed("On: the swap waits for the panel \u2014 no tearing.\nOff: swap immediately \u2014 lowest "
                         "display latency, may tear.\n\nThe runtime still paces frames to the console's own rate "
                         "either way, so Off does not run the game fast.");
}

void row_skip_fmv(LauncherModel* m, const LauncherTheme& th) {
    if (settings_check_row("Skip FMVs", th, "##skipfmv", m->settings.auto_skip_fmv != 0))
        launcher_model_toggle_skip_fmv(m);
}

void row_rewind(LauncherModel* m, const LauncherTheme& th) {
    if (settings_check_row("Rewind", th, "##rewind_enabled", m->settings.rewind_enabled != 0))
        launcher_model_toggle_rewind_enabled(m);
    settings_tip_delayed("Preview earlier moments and continue from one (F8, or Select+R3).\nTurning rewind off "
                         "clears the stored history.");
}

// Rewind buffer and interval stay listed while rewind is off, unlike scanline strength, which
// vanishes. The last argument tells the row whether rewind is on.
void row_rewind_buffer(LauncherModel* m, const LauncherTheme& th) {
    settings_cycle_row(m, "Rewind buffer", th, nullptr, launcher_model_cycle_rewind_depth,
                       launcher_model_rewind_depth_label, m->settings.rewind_enabled != 0);
    settings_tip_delayed("How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nKeeping more history "
                         "uses more memory.\nTakes effect on the next launch.");
}

void row_rewind_interval(LauncherModel* m, const LauncherTheme& th) {
    settings_cycle_row(m, "Rewind interval", th, nullptr, launcher_model_cycle_rewind_interval,
                       launcher_model_rewind_interval_label, m->settings.rewind_enabled != 0);
    settings_tip_delayed("Frames between rewind snapshots (1 / 4 / 8 / 12 / 15).\nSmaller intervals give finer "
                         "control when choosing a moment.\nTakes effect on the next launch.");
}

void row_run_ahead(LauncherModel* m, const LauncherTheme& th) {
    const int current = m->settings.RunAhead;
    const int picked = settings_combo_row("Run-ahead", th, "##run_ahead", kRunAheadChoices, 5, current);
    settings_tip_delayed("Emulate ahead and show a frame from the future, so\nthe game's own input lag is hidden. "
                         "Each frame of depth\ncosts one extra emulated frame -- start at 1.\n\nLocal only: the "
                         "runtime turns it off during netplay,\nwhere a peer's input cannot be predicted.");
    // Passes on real changes only; redrawing the row with the same choice leaves the model alone.
    if (picked != current) launcher_model_set_run_ahead(m, picked);
}

void row_hd_textures(LauncherModel* m, const LauncherTheme& th) {
    bool on = m->settings.hdpack_enabled != 0;
    if (ImGui::Checkbox(tr("HD textures"), &on)) launcher_model_toggle_hdpack(m);
    ImGui::SameLine(0.0f, 14.0f);
    const char* dir = m->settings.hdpack_dir;
    // Shows just the last part of the folder path, or a placeholder when none is set. The folder
    // cannot be changed in this row, in contrast to the basic layout's HD texture pack row.
    const std::string last = dir[0] ? settings_last_component(dir) : std::string(tr("(none selected)"));
    char shown[512];
    // The room is measured after SameLine, so it is what remains to the right of the checkbox.
    // Measured earlier, it would be too wide and the name could run past the panel.
    elide_left(last.c_str(), ImGui::GetContentRegionAvail().x, shown, sizeof shown);
    ImGui::AlignTextToFramePadding();
    dim_text(th, shown, false);
    // The row shows a shortened name, so the tooltip gives the whole path; with no folder set
    // there is nothing to add.
    if (dir[0]) settings_tip_now(dir);
}

void pipeline_row(const LauncherTheme& th, const char* label, const char* id, int32_t& field,
                  bool enabled, const char* tip) {
    // BeginDisabled and EndDisabled run on every call, whatever the flag, so the pair always
    // balances. The field is a reference into the model's settings and is flipped in place: any
    // non-zero value becomes 0, and 0 becomes 1. The second check of enabled keeps a disabled row
    // from writing.
    ImGui::BeginDisabled(!enabled);
    if (settings_check_row(label, th, id, field != 0, kSettingsMinControl) && enabled) field = field ? 0 : 1;
    ImGui::EndDisabled();
    settings_tip_delayed(tip);
}

void rows_render_pipeline(LauncherModel* m, const LauncherTheme& th) {
    VivovaLauncherCSettings& s = m->settings;
    pipeline_row(th, "Render thread", "##render_thread", s.render_thread, true,
                 "Draws on a separate thread so the game keeps running while a frame renders.\nTurn off if you see "
                 "stutter or glitches. Applies at next launch.");
    // Asked after the Render thread row has run, so a click on that switch is already in the
    // settings by now. While the two dependent switches are disabled their stored values are kept,
    // not cleared, and they show them again unchanged when re-enabled.
    const bool children = launcher_model_render_pipeline_children_enabled(m);
    pipeline_row(th, "Present thread", "##present_thread", s.present_thread, children,
                 "Shows finished frames from another thread so waiting for the display never stalls "
                 "drawing.\nNeeds Render thread. Applies at next launch.");
    pipeline_row(th, "Smooth motion", "##frame_generation", s.frame_generation, children,
                 "Adds extra in-between frames up to your display's refresh rate, made from the camera.\nAdds up "
                 "to one frame of delay. Needs Render thread. Applies at next launch.");
}

void row_hd_pack_basic(LauncherModel* m, const LauncherTheme& th) {
    bool on = m->settings.hdpack_enabled != 0;
    if (ImGui::Checkbox(tr("HD texture pack"), &on)) launcher_model_toggle_hdpack(m);
    ImGui::SameLine(0.0f, 14.0f);
    // The chooser gets the setter as a function, so a newly chosen folder reaches the model
    // without this row handling it.
    settings_folder_browse(m, th, m->settings.hdpack_dir, "Select HD pack folder (contains hires.txt)",
                           launcher_model_set_hdpack_dir);
}

// The three render-pipeline switches count as one row, "Render thread".
const DisplayRow kFullRows[] = {
    {"Window size", window_size, row_window_size, nullptr},
    {"Window scale", window_scale_full, row_window_scale, nullptr},
    {"Integer scaling", integer_scale, row_integer_scale, nullptr},
    {"Renderer", renderer, row_renderer, nullptr},
    {"Internal resolution", internal_resolution, row_internal_resolution, nullptr},
    {"Supersampling", supersampling, row_supersampling, nullptr},
    {"Fullscreen", always, row_fullscreen, nullptr},
    {"Screen layout", screen_layout, row_screen_layout, nullptr},
    {"Aspect ratio", aspect, draw_aspect_row, aspect_caption},
    {"Scaling filter", scaling_filter, row_scaling_filter, nullptr},
    {"Texture filtering", texture_filter, row_texture_filter, nullptr},
    {"Linear filtering", linear_filter_full, row_linear_filter, nullptr},
    {"Frame blending", frame_blend, row_frame_blend, nullptr},
    {"Antialiasing", antialiasing, row_antialiasing, nullptr},
    {"FMV filtering", fmv_filter, row_fmv_filter, nullptr},
    {"Affine background smoothing", affine, row_affine, nullptr},
    {"Shader", shader, row_shader, nullptr},
    {"Screen model", screen_kind, row_screen_kind, nullptr},
    {"Scanlines", scanlines, row_scanlines, nullptr},
    {"Scanline strength", scanline_strength, row_scanline_strength, nullptr},
    {"Frame interpolation", frame_interp, row_frame_interp, nullptr},
    {"Presentation target", interp_target, row_interp_target, nullptr},
    {"VSync", vsync, row_vsync_full, nullptr},
    {"Skip FMVs", skip_fmv, row_skip_fmv, nullptr},
    {"Rewind", rewind, row_rewind, nullptr},
    {"Rewind buffer", rewind, row_rewind_buffer, nullptr},
    {"Rewind interval", rewind, row_rewind_interval, nullptr},
    {"Run-ahead", run_ahead, row_run_ahead, nullptr},
    {"HD textures", hdpack, row_hd_textures, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// Array order is screen order, and the entry with a null draw function ends the walk, so it must
// stay last. Window scale needs no condition here because an offered window size selects the full
// layout. Rows such as Fullscreen and Run-ahead share their functions with the full table, while
// VSync and the HD pack have simpler or different ones.
const DisplayRow kBasicRows[] = {
    {"Window scale", always, row_window_scale, nullptr},
    {"Render thread", pipeline, rows_render_pipeline, nullptr},
    {"Fullscreen", always, row_fullscreen, nullptr},
    {"Screen layout", screen_layout, row_screen_layout, nullptr},
    {"Aspect ratio", aspect, draw_aspect_row, aspect_caption},
    {"Integer scaling", integer_scale, row_integer_scale, nullptr},
    {"Scaling filter", scaling_filter, row_scaling_filter, nullptr},
    {"Linear filtering", linear_filter_basic, row_linear_filter, nullptr},
    {"Affine background smoothing", affine, row_affine, nullptr},
    {"Frame blending", frame_blend, row_frame_blend, nullptr},
    {"Run-ahead", run_ahead, row_run_ahead, nullptr},
    {"VSync", vsync, row_vsync_basic, nullptr},
    {"Shader", shader, row_shader, nullptr},
    {"HD texture pack", hdpack, row_hd_pack_basic, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// One offered feature from this list is enough for the full layout, and a null model gives false.
// The list covers features whose rows exist only in kFullRows. Features with a row in both tables,
// such as shader, run-ahead or frame blending, do not count. A new row added to the full table
// alone needs its flag here too, or a model offering nothing else from the list would never show
// it.
bool display_full_layout(const LauncherModel* m) {
    return m && (m->window_size_offered || launcher_model_renderer_offered(m) || m->internal_resolution_offered ||
                 m->aa_offered || m->texture_filter_offered || m->screen_kind_offered || m->scanlines_offered ||
                 m->fmv_filter_offered || m->frame_interp_offered || m->skip_fmv_offered || m->rewind_offered);
}

// Returns a pointer to a static table, which the caller must not free. Walk it until draw is null,
// as it carries no count.
const DisplayRow* display_layout_rows(const LauncherModel* m) {
    return display_full_layout(m) ? kFullRows : kBasicRows;
}

std::vector<std::string> display_row_captions(const LauncherModel* m) {
    std::vector<std::string> out;
    if (!m) return out;
    // A row's caption function wins over its fixed caption, so a model with its own aspect label
    // is listed under that label. Captions are returned untranslated. A row that draws several
    // switches, like the render pipeline, adds a single caption.
    for (const DisplayRow* r = display_layout_rows(m); r->draw; ++r)
        if (r->shown(m)) out.push_back(r->caption_of ? r->caption_of(m) : r->caption);
    return out;
}

void draw_display_controls(LauncherModel* m, const LauncherTheme& th) {
    if (!m) return;
    eyebrow_tracked(tr("DISPLAY"));
    // Each test runs just before its own row and not for all rows up front. A setting changed by
    // one row can therefore show or hide the rows below it in the same pass, as ticking Scanlines
    // does for the strength row beneath.
    for (const DisplayRow* r = display_layout_rows(m); r->draw; ++r)
        if (r->shown(m)) r->draw(m, th);
}
