// Front-end state that exists before main runs.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace Kelvane {

// One pad button's host sources; the second mask is used by the left-stick
// directions only.
struct ButtonMapEntry {
    const char* name;
    uint16_t mask;
    uint16_t stick_mask;
    std::vector<std::string> sources;
};

constexpr int k_controller_map_entries = 24;

}  // namespace Kelvane

extern std::string s_picker_game_name;
extern std::string s_bundled_bios_rel;
extern std::string s_bios_exe_dir;
extern int g_mod_controller_mode_override;
extern std::unordered_map<std::string, std::string> g_disc_serials;
extern std::unordered_map<std::string, std::string> g_disc_netplay_fps;
extern Kelvane::ButtonMapEntry controller_map[Kelvane::k_controller_map_entries];
extern std::unordered_map<std::string, std::vector<Kelvane::ButtonMapEntry>> controller_maps_by_guid;
extern std::string g_active_config_path;
extern int g_main_argc;
extern char** g_main_argv;
