// Stand-ins for the views not built yet: each draws nothing, and emoji text
// is shown as written.
#include "launcher/views/views_internal.h"

#include <cstring>

// Gives the frame's page and dialog calls empty bodies that neither read nor change the model or
// the theme. Only emoji_display produces a result.
void draw_lobby_browser(LauncherModel*, const LauncherTheme&) {}
void draw_mods_view(LauncherModel*, const LauncherTheme&) {}
void draw_assist_page(LauncherModel*, const LauncherTheme&) {}
void draw_credits_page(LauncherModel*, const LauncherTheme&) {}
void draw_netplay_mode_page(LauncherModel*, const LauncherTheme&) {}
void draw_signin_page(LauncherModel*, const LauncherTheme&) {}
void draw_setup_wizard_modal(LauncherModel*, const LauncherTheme&) {}
void draw_bios_switch_modal(LauncherModel*, const LauncherTheme&) {}
void draw_bios_play_modal(LauncherModel*, const LauncherTheme&) {}
void draw_pgo_modal(LauncherModel*, const LauncherTheme&) {}
void draw_fmv_timing_modal(LauncherModel*, const LauncherTheme&) {}
void draw_builtin_picker_modal(LauncherModel*, const LauncherTheme&) {}
void draw_skip_launcher_modal(LauncherModel*, const LauncherTheme&) {}
void draw_moderation_list_modal(LauncherModel*, const LauncherTheme&) {}
void draw_report_modal(LauncherModel*, const LauncherTheme&) {}
void draw_restore_defaults_modal(LauncherModel*, const LauncherTheme&) {}

// Copies at most capacity - 1 bytes and always terminates: with capacity 4, "hello" becomes "hel".
// The cut counts bytes, so it can fall inside a multi-byte character. Null text gives an empty
// string, and the early return keeps capacity - 1 from wrapping at zero.
void emoji_display(const char* text, char* out, size_t capacity) {
    if (!out || capacity == 0) return;
    const size_t n = text ? strnlen(text, capacity - 1) : 0;
    if (n) std::memcpy(out, text, n);
    out[n] = '\0';
}
