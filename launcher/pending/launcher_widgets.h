// Provisional: the main frame's small widgets, theme colour numbers and the
// layout state the panels read, until the view routing lands.
#pragma once
#include <cstddef>

#include "launcher/platform/launcher_platform.h"

struct LauncherModel;
struct LauncherTheme;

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
enum : int { TH_METRIC_GAP = 2 };

void draw_source_selectables(LauncherModel* model, int player);
void eyebrow_tracked(const char* text);
char* elide_left(const char* text, float max_width, char* out, size_t out_size);
void state_mark(bool ok, const LauncherTheme& theme);
void kv_row(const char* label, const char* value, const LauncherTheme& theme, bool show_mark, bool ok);
void hero_boxart_centered(const LauncherTexture& texture, float max_height, float width);

extern float g_game_visible_h;
extern bool g_game_fill_h;
extern bool g_save_fill_h;
