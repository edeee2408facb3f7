// The ROM patch block is not built yet: it draws nothing.
#include "launcher/views/mods_view.h"

void draw_rom_patch(LauncherModel*, const LauncherTheme&) {}
