// The start-up fill of the run's settings from the configuration files: each
// step one change of the record, taken in the fixed order the front end calls
// them (docs/layout.md). The switches' steps are run_settings_switches.h's.
#pragma once
#include <cstdint>

#include "runtime/config/game_config.h"
#include "runtime/config/user_settings.h"

namespace Kelvane {

// What the game's file decides: video, geometry correction, presentation,
// movies, the title's look and audio, netplay's disc requirements and local
// viewport.
void run_settings_fill_game(const GameConfig& gc);
// What settings.toml decides over it: the keys present in the file, the
// switch PSX_GTE_FOV_SCALE over the field of view; a Vulkan renderer the game
// does not offer is OpenGL.
void run_settings_fill_user(const UserSettings& s, bool offer_vulkan);
// What the launcher's working copy decides over both: every value it shows,
// the hot keys at their defaults where it holds none; the legacy movie skip
// and turbo loads off.
void run_settings_fill_launcher(const UserSettings& w);

// A stored pad hot-key code, or the hot key's default when it is not one.
int32_t validated_hotkey_code(int32_t code, int32_t fallback);
// 1..5 in steps of 0.1; 4.0 for a value that is not finite.
double fast_forward_speed_from(double value);

}  // namespace Kelvane
