// Stand-ins for the room chat, the player menu and the country flags: nothing
// is drawn.
#include "launcher/pending/launcher_chat_panel.h"

void draw_chat_panel(LauncherModel*, const LauncherTheme&, const ChatPanelIo&, const char*, const char*, const char*,
                     const char*, const char*, char*, uint32_t*, bool*) {}
void np_player_menu(LauncherModel*, const LauncherTheme&, const char*, const char*, const char*) {}
void np_draw_country_flag(const LauncherTheme&, const char*) {}
