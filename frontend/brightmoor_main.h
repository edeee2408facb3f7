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
    KelvaneV4::GameConfig game;
    GameStartup start;  // what the configuration step settled
    LaunchValues launch;  // after the user settings
};

int brightmoor_main(int argc, char** argv, const char* build_identity);

// 1 while a netplay session runs: host pauses are refused then.
int host_pause_refuse_netplay(const char* reason);

}  // namespace Kelvane
