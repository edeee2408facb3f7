// What the game, controller and save panels share: theme colours and metrics
// by number, translated captions, base names and regions that size
// themselves to their content.
#pragma once
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

#include "launcher/services/mod_list.h"
#include "launcher/views/frame/main_frame.h"
#include "launcher/views/widgets/widgets.h"
#include "ui/launcher_theme.h"

namespace panel {

inline ImVec4 col(const LauncherTheme& th, int index) {
    const float* c = th.colours[index];
    return ImVec4(c[0], c[1], c[2], c[3]);
}
// Metrics by number: 0 smallest gap, 1 small gap, 2 gap, 3 large gap.
inline float smallest_gap(const LauncherTheme& th) { return th.metrics[0]; }
inline float small_gap(const LauncherTheme& th) { return th.metrics[1]; }
inline float panel_gap(const LauncherTheme& th) { return th.metrics[TH_METRIC_GAP]; }
inline float large_gap(const LauncherTheme& th) { return th.metrics[3]; }

inline const char* tr(const char* text) { return launcher_i18n_text(text); }
inline bool empty(const char* s) { return !s || !s[0]; }

// The part after the last slash or backslash.
inline const char* base_name(const char* path) {
    if (!path) return "";
    const char* b = path;
    for (const char* c = path; *c; ++c)
        if (*c == '/' || *c == '\\') b = c + 1;
    return b;
}

inline void text_in(const LauncherTheme& th, int colour, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, col(th, colour));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}
inline void wrapped_in(const LauncherTheme& th, int colour, const char* text, float wrap_width) {
    ImGui::PushStyleColor(ImGuiCol_Text, col(th, colour));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap_width);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}
inline void spacer(float h) { ImGui::Dummy(ImVec2(0.0f, h)); }

inline ImTextureID texture_id(const LauncherTexture& t) {
    return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t.id));
}
inline bool loaded(const LauncherTexture& t) { return t.id && t.width > 0 && t.height > 0; }
// The image fitted into w x h, aspect kept; zero for an image without size.
inline ImVec2 fit(const LauncherTexture& t, float w, float h) {
    if (t.width <= 0 || t.height <= 0 || w <= 0 || h <= 0) return ImVec2(0, 0);
    const float s = ImMin(w / float(t.width), h / float(t.height));
    return ImVec2(float(t.width) * s, float(t.height) * s);
}

// A child region `width` wide (0: the available width) whose height follows
// its content from the previous frame; `border` draws its frame.
void begin_fit_child(const char* name, float width, bool border, ImGuiWindowFlags flags = 0);
void end_fit_child();
// A child with a transparent background.
void begin_clear_child(const char* name, ImVec2 size, bool border = false, ImGuiWindowFlags flags = 0);
// Forgets the remembered heights (tests start from a fresh frame).
void reset_fit_children();

}  // namespace panel
