// The lobby room page (view 7): the room copied once per frame into a
// LobbySnapshot, the seat tables with their drop rules, kick and P2 memory
// card, the room's required mod files, and the room's own dialogs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/launcher_bridge.h"
#include "mods/mod_launcher_provider.h"

struct LauncherModel;
struct LauncherTheme;

// The room as the page sees it this frame.
struct LobbySnapshot {
    VivovaLauncherCNetplayMember seats[8];
    bool seat_present[8];
    VivovaLauncherCNetplayMember spectators[4];
    bool spectator_present[4];
    int32_t seat_count;          // 2..8
    int32_t spectator_capacity;  // 0..4
    int32_t spectator_base;      // wire slot of spectator seat 0
    int32_t seated_count;
    int32_t not_ready_count;
    char not_ready_names[160];
    int32_t files_pending_count;
    char files_pending_text[256];
    int32_t local_missing_count;
    char local_missing_names[160];
    bool rom_needed;
    bool is_host;
    bool link_mode;  // a two-console DIR-Irov room
};

// Fills the snapshot and stores the room's seat count in room_seats.
void np_lobby_snapshot(LauncherModel* model, const VivovaLauncherCNetplayCallbacks* callbacks, LobbySnapshot* out);
// Opens the game-image picker of the room.
void lobby_pick_game_rom(LauncherModel* model);
// The player pressed "Later" in "Game ROM needed".
extern bool g_lobby_rom_dismissed;

// One seat table as the room page describes it.
struct LobbySeatTable {
    const VivovaLauncherCNetplayMember* members;
    const bool* present;
    int count;
    int base;  // wire slot of row 0
    bool spectator;
    const char* prefix;  // "P" or "S"
};
// The room's tables: players, and spectators when the room has seats for them.
int lobby_seat_tables(const LobbySnapshot& s, LobbySeatTable out[2]);
// A row of wire slot `from` dropped on row `row` of table `target`; refusals
// go to lobby_status.
void lobby_drop_member(LauncherModel* model, const VivovaLauncherCNetplayCallbacks* t, const LobbySnapshot& s,
                       int from, int target, int row);
// The seat tables of the page, in the page's order.
void draw_lobby_seats(LauncherModel* model, const LauncherTheme& theme, const VivovaLauncherCNetplayCallbacks* t,
                      const LobbySnapshot& s);
// The player's slot-1 card can go to the match: enabled, and no path yet, no
// inspector, or an inspection that found it (0 outside the PlayStation profile).
int lobby_memcard_has_card(const LauncherModel* model);

// A required file of the room's mods the player has not selected.
struct LobbyMissingFile {
    std::string package_id, feature_id, package_name;
    VivovaLauncherCModResource resource;
};
// The labels of the required resources of ";"-separated "package/feature"
// keys, joined with ", " (a key without any: its feature id).
std::string lobby_files_labels(const LauncherModel* model, const char* keys);
std::vector<LobbyMissingFile> lobby_local_missing_files(const LauncherModel* model,
                                                        const VivovaLauncherCNetplayCallbacks* t);
// The "Mod files needed" prompt: opens when new missing files appear.
void lobby_required_files_prompt(LauncherModel* model, const LauncherTheme& theme,
                                 const VivovaLauncherCNetplayCallbacks* t);

// The room's Lobby Settings and Lobby Mods dialogs (drawn by draw_lobby).
void draw_lobby_settings_modal(LauncherModel* model, const LauncherTheme& theme);
void draw_lobby_mods_modal(LauncherModel* model, const LauncherTheme& theme);
// The input delay and prediction limits of the settings dialog.
// Download controls are shown only when the client offers the transfer
// slots and says yes: a download runs the host's code here.
bool lobby_mod_transfer_offered(const VivovaLauncherCNetplayCallbacks* t);
int lobby_limit_delay(int frames);
int lobby_limit_prediction(int frames);
// "host:port" of a LAN room split at its last ':' (no ':': port "7777").
void lobby_split_endpoint(const char* endpoint, char (&ip)[64], char (&port)[16]);

// Tests: the clock of the seat-request decline timer (null: Dear ImGui's),
// and the page's memory back to the start of a run.
void lobby_room_set_clock_for_test(double (*now)(void));
void lobby_room_reset_for_test(void);
// The required-files memory back to the start of a run.
void lobby_seats_reset(void);
