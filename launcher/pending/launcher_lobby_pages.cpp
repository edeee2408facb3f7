// Stand-ins for the lobby room page and its seat tables: an empty room and no
// picker.
#include "launcher/pending/launcher_lobby_pages.h"

#include <cstring>

bool s_lobby_rom_dismissed = false;

void np_lobby_snapshot(LauncherModel*, const VivovaLauncherCNetplayCallbacks*, LobbySnapshot* out) {
    if (out) std::memset(out, 0, sizeof *out);
}

void lobby_pick_game_rom(LauncherModel*) {}
