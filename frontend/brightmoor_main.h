// The program's entry point and the values its phases share.
#pragma once
#include <string>

#include "frontend/apply_config.h"
#include "frontend/apply_settings.h"
#include "runtime/config/game_config.h"
#include "runtime/state/netplay.h"

namespace Kelvane {

// The start-up values main keeps for the whole run.
struct StartupValues {
    PsxNetplayConfig netplay;
    std::string config_path;  // empty: no game configuration
    bool has_game = false;    // `game` holds the loaded configuration
    bool game_from_disc = false;  // `game` was read off the disc, not loaded
    Kelvane::GameConfig game;
    GameStartup start;  // what the configuration step settled
    LaunchValues launch;  // after the user settings
};

int brightmoor_main(int argc, char** argv, const char* build_identity);

// The serial the boot disc is checked against: the configuration's id, or the
// disc's own serial when the facts came from the disc (none when it has none).
std::string startup_expected_serial(const StartupValues& values);
// The id mods target: the game's printed id, a plain disc's name included.
std::string startup_mod_game_id(const StartupValues& values);
// The game window's title: the configuration's window_title, else the game's
// name, else its id (a plain disc's serial or file name), else "Brightmoor".
std::string startup_window_title(const StartupValues& values);
// Without a game configuration: the one the boot needs, read off the disc (its
// serial, else the image's name, as the id; its region; the boot file's entry;
// a one-disc roster), with its line. False when the disc names no entry.
bool game_config_from_disc(const std::string& disc, Kelvane::GameConfig& out);

// What the BIOS plan is asked for: the launch values, then PSX_BIOS_HLE and
// PSX_BIOS_HLE_KEEP_INTRO, then a netplay profile that demands a deterministic boot.
struct BootPlanValues {
    int bios_hle, keep_intro, fast_boot;
    // The player chose the BIOS HLE setting (settings.toml or a switch), so
    // hearing that it is unavailable tells him something.
    int bios_hle_asked;
};
BootPlanValues boot_plan_values(const LaunchValues& launch, bool netplay);
// The disc speed of the boot: the game configuration's, or the divisor and
// instant budget a mod asked for; its line when the divisor is not 1.
void boot_apply_disc_speed(const GameStartup& start);
// The mod set of the boot: netplay's agreed set, or the selected mods; 0, or 1
// after its line. Timed as the launch stage "runtime_commit".
int boot_commit_mods(const StartupValues& values, const std::string& disc);
// The game configuration's warm CD routes, registered with the drive (after it
// holds the boot disc), each with its line.
void boot_arm_warm_routes(const std::vector<Kelvane::RuntimeConfig::WarmCdRoute>& routes);

// 1 while a netplay session runs: host pauses are refused then.
int host_pause_refuse_netplay(const char* reason);

}  // namespace Kelvane
