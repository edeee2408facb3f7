// Stand-ins for the lobby room page and the emoji text layer: an empty room,
// no picker, and emoji text shown as written.
#include "launcher/pending/launcher_lobby_pages.h"

#include <cstring>

bool s_lobby_rom_dismissed = false;

void np_lobby_snapshot(LauncherModel*, const VivovaLauncherCNetplayCallbacks*, LobbySnapshot* out) {
    if (out) std::memset(out, 0, sizeof *out);
}

void lobby_pick_game_rom(LauncherModel*) {}

void emoji_display(const char* text, char* out, size_t capacity) {
    if (!out || capacity == 0) return;
    const size_t n = text ? strnlen(text, capacity - 1) : 0;
    if (n) std::memcpy(out, text, n);
    out[n] = '\0';
}
