// Small drawing routines every view shares: the input-source list of a
// player's combo, section titles, left-elided texts, tick and cross marks,
// label/value table rows, the centred cover or cartridge placeholder and the
// fitted cover image button. They draw into the current ImGui window.
#pragma once
#include <cstddef>

#include "launcher/platform/launcher_platform.h"

struct LauncherModel;
struct LauncherTheme;

// Colours of a LauncherTheme by number, as the views use them.
enum : int {
    TH_WINDOW = 0,
    TH_BACKDROP_MID = 1,
    TH_INSET = 2,
    TH_PANEL = 3,
    TH_BUTTON = 4,
    TH_HOVERED = 5,
    TH_BORDER = 6,
    TH_ACCENT_STRONG = 7,
    TH_ACCENT_DEEP = 8,
    TH_ON_ACCENT = 9,
    TH_ACCENT = 10,
    TH_TEXT = 11,
    TH_DIM = 12,
    TH_SUCCESS = 13,
    TH_WARNING = 14,
    TH_NAV = 15,
    TH_SHADOW = 16,
};
// Metrics by number: the gap between columns and controls.
enum : int { TH_METRIC_GAP = 2 };

// Text in theme colour `index`; the colour alone as a style push (popped with
// ImGui::PopStyleColor).
void text_coloured(const LauncherTheme& theme, int index, const char* text);
void push_text_colour(const LauncherTheme& theme, int index);
// The items of an open input-source combo for `player` (0-based).
void draw_source_selectables(LauncherModel* model, int player);
// A capitalised section title after an accent bar.
void eyebrow_tracked(const char* text);
// `text` shortened from the left with "…" to fit `max_width`, in `out` (at
// most out_size bytes, cut only between characters). Returns `out`.
char* elide_left(const char* text, float max_width, char* out, size_t out_size);
// A tick (ok) or a cross one text line square.
void state_mark(bool ok, const LauncherTheme& theme);
// A row of a three-column table: dim label, value, mark or nothing.
void kv_row(const char* label, const char* value, const LauncherTheme& theme, bool show_mark, bool ok);
// The cover scaled into max_height x width, or a cartridge placeholder, centred.
void hero_boxart_centered(const LauncherTexture& texture, float max_height, float width);
// The cover fitted into width x height, centred, under an invisible button;
// true when clicked.
bool cover_image_button(const LauncherTexture& texture, float width, float height, const char* id);
