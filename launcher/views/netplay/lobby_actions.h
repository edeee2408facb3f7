// What the lobby pages, their dialogs and the footer do through the host's
// netplay client: this machine's addresses, the lobby list, joining, taking
// a match launch, the client's error codes as texts, the network settings
// file, and the footer's host, automatch and match-start actions. None of
// them blocks. Each does nothing without a model, and most of them nothing
// unless netplay is offered and the table is there; texts for the player go
// to the model's lobby_status unless another field is named.
#pragma once

#include "launcher/launcher_bridge.h"

struct LauncherModel;

// Relative to the working folder.
inline constexpr const char* kNpNetworkSettingsPath = "saves/netplay/network settings";

// Netplay is offered and the table is there.
bool np_available(const LauncherModel* m);

// Rebuilds host_addresses (at most 8, no empty or repeated address; the LAN
// address as "Local network" when the client lists none) and picks
// host_address: the preferred one when this machine still has it, else the
// first. Without any: "Unavailable", the preference stays.
void np_refresh_host_ip(LauncherModel* m);
// Asks for the lobby list of the current mode; the selection goes to -1.
void np_refresh_lobby_list(LauncherModel* m);
// Connects to the lobby server when not connected or connecting, and asks for
// the list; the selection stays.
void np_connect_and_list(LauncherModel* m);
// Joins the lobby in row lobby_selected (a password-protected one opens the
// password prompt instead).
void np_join_selected(LauncherModel* m);
// Takes a pending launch: refused without a launchable image, then the mod
// provider's netplay commit, then the game starts (exit_action 1). A commit
// that failed is not tried again for the same pending launch.
void np_try_launch(LauncherModel* m);
// The client's last error code as text, then acknowledged. An empty code
// changes nothing.
void np_ingest_last_error(LauncherModel* m, const VivovaLauncherCNetplayCallbacks* t);

// The three settings, one "key=value" line each. A value holding a line
// break is left out (it would add lines of its own). Nothing is reported.
void np_save_network_settings(LauncherModel* m);
// Reads the file into the model; false when it could not be opened (the
// model is then unchanged).
bool np_load_network_settings(LauncherModel* m);

// The footer's Host Lobby: checks the disc and the player's name, then
// prepares and opens the Host Lobby dialog.
void np_host_lobby_action(LauncherModel* m);
// The footer's automatch entry over the table it read, and whether the
// player is queued: leave the queue, choose a ruleset, or join the default.
void np_automatch_action(LauncherModel* m, const VivovaLauncherCNetplayCallbacks* t, bool queued);

// Match start, pressed by the host in the room: the delay-sync or rollback
// input delay from the highest member latency, the prediction window, the
// ready flag, then the start.
int np_match_input_delay(int latency_ms, bool rollback);
int np_match_prediction(int input_delay);
void np_host_start_match(LauncherModel* m);

// Power-on state: no launch whose commit failed. Each run starts with it.
void np_actions_reset();
