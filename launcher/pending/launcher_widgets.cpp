// Provisional stand-ins for the main frame's widgets: each draws nothing.
#include "launcher/pending/launcher_widgets.h"

// Supplies the layout state with fixed starting values and empty widget bodies; elide_left alone
// does work.
float g_game_visible_h = 0.0f;
bool g_game_fill_h = false;
bool g_save_fill_h = false;

void draw_source_selectables(LauncherModel*, int) {}
void eyebrow_tracked(const char*) {}
// Cuts by buffer size and ignores the width: with out_size 4, "abcdef" becomes "abc". Null text
// gives an empty string.
char* elide_left(const char* text, float, char* out, size_t out_size) {
    if (out && out_size) {
        size_t n = 0;
        for (; text && text[n] && n + 1 < out_size; ++n) out[n] = text[n];
        out[n] = '\0';
    }
    return out;
}
void state_mark(bool, const LauncherTheme&) {}
void kv_row(const char*, const char*, const LauncherTheme&, bool, bool) {}
void hero_boxart_centered(const LauncherTexture&, float, float) {}
