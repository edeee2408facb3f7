// What the setup wizard's files share: theme colours, wrapped and spaced
// text, and closing a popup from outside its window.
#pragma once
#include <imgui.h>

#include "ui/launcher_theme.h"

inline ImVec4 setup_colour(const LauncherTheme& th, int index) {
    const float* c = th.colours[index];
    return ImVec4(c[0], c[1], c[2], c[3]);
}
// An empty vertical space `h` high.
inline void setup_gap(float h) { ImGui::Dummy(ImVec2(0.0f, h)); }
// Text wrapped at the right edge of the content region, in theme colour `index`.
void setup_wrapped(const LauncherTheme& th, int index, const char* format, ...) IM_FMTARGS(3);
// Closes the popup `name` (and any above it) when it is open at any level.
void setup_close_popup(const char* name);
// Closes "Setup progress" once its job has ended.
void setup_end_progress_modal(void);
