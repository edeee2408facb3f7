// The views the frame calls that are not built yet: the panels, the footer,
// the pages of views 3 to 9 and the dialogs. Each draws nothing until its own
// file replaces its stand-in in views_later.cpp.
#pragma once
#include <cstddef>

struct LauncherModel;
struct LauncherTheme;

// Panels of the registry.
void panel_game_draw(LauncherModel* m, const LauncherTheme& th);
void panel_controller_draw(LauncherModel* m, const LauncherTheme& th);
void panel_identity_draw(LauncherModel* m, const LauncherTheme& th);
void panel_save_draw(LauncherModel* m, const LauncherTheme& th);
void panel_tpak_draw(LauncherModel* m, const LauncherTheme& th);
void panel_video_draw(LauncherModel* m, const LauncherTheme& th);
void panel_audio_draw(LauncherModel* m, const LauncherTheme& th);
void panel_input_draw(LauncherModel* m, const LauncherTheme& th);
void panel_system_draw(LauncherModel* m, const LauncherTheme& th);
void panel_solar_draw(LauncherModel* m, const LauncherTheme& th);
void panel_hotkeys_draw(LauncherModel* m, const LauncherTheme& th);
void panel_controller_config_draw(LauncherModel* m, const LauncherTheme& th);

// The footer band and the bodies of views 3 to 9.
void draw_footer(LauncherModel* m, const LauncherTheme& th);
void draw_lobby_browser(LauncherModel* m, const LauncherTheme& th);     // 3
void draw_mods_view(LauncherModel* m, const LauncherTheme& th);         // 4
void draw_assist_page(LauncherModel* m, const LauncherTheme& th);       // 5
void draw_credits_page(LauncherModel* m, const LauncherTheme& th);      // 6
void draw_lobby(LauncherModel* m, const LauncherTheme& th);             // 7
void draw_netplay_mode_page(LauncherModel* m, const LauncherTheme& th); // 8
void draw_signin_page(LauncherModel* m, const LauncherTheme& th);       // 9

// The dialogs, each opened by its own model flag.
void draw_setup_wizard_modal(LauncherModel* m, const LauncherTheme& th);
void draw_bios_switch_modal(LauncherModel* m, const LauncherTheme& th);
void draw_bios_play_modal(LauncherModel* m, const LauncherTheme& th);
void draw_pgo_modal(LauncherModel* m, const LauncherTheme& th);
void draw_fmv_timing_modal(LauncherModel* m, const LauncherTheme& th);
void draw_builtin_picker_modal(LauncherModel* m, const LauncherTheme& th);
void draw_skip_launcher_modal(LauncherModel* m, const LauncherTheme& th);
void draw_player_name_modal(LauncherModel* m, const LauncherTheme& th);
void draw_network_settings_modal(LauncherModel* m, const LauncherTheme& th);
void draw_host_lobby_modal(LauncherModel* m, const LauncherTheme& th);
void draw_join_lobby_modal(LauncherModel* m, const LauncherTheme& th);
void draw_join_direct_modal(LauncherModel* m, const LauncherTheme& th);
void draw_automatch_modal(LauncherModel* m, const LauncherTheme& th);
void draw_match_found_modal(LauncherModel* m, const LauncherTheme& th);
void draw_moderation_list_modal(LauncherModel* m, const LauncherTheme& th);
void draw_report_modal(LauncherModel* m, const LauncherTheme& th);
void draw_restore_defaults_modal(LauncherModel* m, const LauncherTheme& th);

// Emoji clusters of `text` as sprite code points in `out` (capacity bytes).
void emoji_display(const char* text, char* out, size_t capacity);
