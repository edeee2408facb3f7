// Front-end state that exists before main runs.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

// The gamepad maps live with the host input (frontend/host/host_input.h).

extern std::string g_picker_game_name;
extern std::string g_bundled_bios_rel;
extern std::string g_bios_exe_dir;
extern int g_mod_controller_mode_override;
extern std::unordered_map<std::string, std::string> g_disc_serials;
extern std::unordered_map<std::string, std::string> g_disc_netplay_fps;
extern std::string g_active_config_path;
extern int g_main_argc;
extern char** g_main_argv;
