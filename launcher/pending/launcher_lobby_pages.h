// What the footer needs of the lobby room page and its seat tables, whose
// owners are not built yet (launcher_lobby_pages.cpp answers for them).
#pragma once
#include <cstddef>
#include <cstdint>

#include "frontend/launcher_bridge.h"

struct LauncherModel;

// The room as the page sees it this frame.
struct LobbySnapshot {
    VivovaLauncherCNetplayMember seats[8];
    bool seat_present[8];
    VivovaLauncherCNetplayMember spectators[4];
    bool spectator_present[4];
    int32_t seat_count;
    int32_t spectator_capacity;
    int32_t spectator_base;
    int32_t seated_count;
    int32_t not_ready_count;
    char not_ready_names[160];
    int32_t files_pending_count;
    char files_pending_text[256];
    int32_t local_missing_count;
    char local_missing_names[160];
    bool rom_needed;
    bool is_host;
    bool link_mode;
};

void np_lobby_snapshot(LauncherModel* model, const VivovaLauncherCNetplayCallbacks* callbacks, LobbySnapshot* out);
// Opens the game-image picker of the room.
void lobby_pick_game_rom(LauncherModel* model);
// The player pressed "Later" in "Game ROM needed".
extern bool s_lobby_rom_dismissed;
