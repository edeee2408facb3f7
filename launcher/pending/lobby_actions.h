// What the netplay pages need of the lobby actions and the mode card, whose
// owner is not built yet (lobby_actions.cpp here answers for them).
#pragma once

#include "frontend/launcher_bridge.h"
#include "ui/launcher_theme.h"

struct LauncherModel;

// A card width x 150 with a title and a wrapped description; true on click.
// The cursor ends 14 below it.
bool np_mode_card(const LauncherTheme& theme, const char* id, const char* title, const char* description,
                  float width, bool accent);
void np_refresh_host_ip(LauncherModel* m);
void np_refresh_lobby_list(LauncherModel* m);
void np_join_selected(LauncherModel* m);
void np_try_launch(LauncherModel* m);
void np_ingest_last_error(LauncherModel* m, const VivovaLauncherCNetplayCallbacks* t);
// Reads the network settings file into the model; false when it could not be
// opened.
bool np_load_network_settings(LauncherModel* m);
