// The start-up fill of the run's settings from the configuration files: each
// step one change of the record, taken in the fixed order the front end calls
// them (docs/layout.md). The switches' steps are run_settings_switches.h's.
#pragma once
#include <cstdint>

#include "runtime/config/game_config.h"

namespace Kelvane {

// What the game's file decides: video, geometry correction, presentation,
// movies, the title's look and audio, netplay's disc requirements and local
// viewport.
void run_settings_fill_game(const GameConfig& gc);

}  // namespace Kelvane
