// The main frame's owner (the view routing) is not built yet: a frame draws
// nothing.
#include "launcher/views/views_internal.h"

void draw_ui(LauncherModel*, const LauncherTheme*, float) {}

// The room settings dialog's "copied the room's settings" flag.
bool g_lobby_settings_synced = false;
