// The glowing call-to-action button of PLAY and the netplay actions, the
// netplay mode card, and the read-only field whose text can be copied.
#pragma once
#include <imgui.h>

#include <cstddef>

#include "ui/launcher_theme.h"

// Theme colour `i` with its alpha scaled.
inline ImVec4 th_colour(const LauncherTheme& th, int i, float alpha_scale = 1.0f) {
    const float* c = th.colours[i];
    return ImVec4(c[0], c[1], c[2], c[3] * alpha_scale);
}

// Content width of the play triangle (11) and its gap (10).
inline constexpr float kNeonPlayIconWidth = 21.0f;

// True when pressed while enabled. Disabled, it is drawn flat and grey, never
// hovered and never pressed, but keyboard navigation still lands on it.
// Colours come from g_th.
bool neon_cta(const char* id, const char* label, const ImVec2& size, bool enabled, bool play_icon);
// After neon_cta: whether its reason should show, on hover, and also on
// keyboard focus while disabled, so a keyboard user learns why.
bool neon_cta_shows_reason(bool enabled);
// A card width x 150 with a title and a wrapped description; true on click.
// The cursor ends 14 below it.
bool np_mode_card(const LauncherTheme& theme, const char* id, const char* title, const char* description,
                  float width, bool accent);
// A read-only text field over `buffer` (capacity `size`): selectable and
// copyable, never edited.
void np_copyable_readonly_input(const char* id, char* buffer, size_t size, const LauncherTheme& theme);
