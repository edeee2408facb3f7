// Stand-ins for the views not built yet: each draws nothing.
#include "launcher/views/views_internal.h"

void draw_lobby(LauncherModel*, const LauncherTheme&) {}
void draw_player_name_modal(LauncherModel*, const LauncherTheme&) {}
void draw_network_settings_modal(LauncherModel*, const LauncherTheme&) {}
void draw_host_lobby_modal(LauncherModel*, const LauncherTheme&) {}
void draw_join_lobby_modal(LauncherModel*, const LauncherTheme&) {}
void draw_join_direct_modal(LauncherModel*, const LauncherTheme&) {}
void draw_automatch_modal(LauncherModel*, const LauncherTheme&) {}
void draw_match_found_modal(LauncherModel*, const LauncherTheme&) {}
