#include "frontend/frontend_state.h"

namespace {
template <class Map>
Map with_full_load() {
    Map m;
    m.max_load_factor(1.0f);
    return m;
}
}  // namespace

std::string s_picker_game_name = "Kelvane";
std::string s_bundled_bios_rel = "bios/openbios.bin";
std::string s_bios_exe_dir;
int g_mod_controller_mode_override = -1;
std::unordered_map<std::string, std::string> g_disc_serials =
    with_full_load<std::unordered_map<std::string, std::string>>();
std::unordered_map<std::string, std::string> g_disc_netplay_fps =
    with_full_load<std::unordered_map<std::string, std::string>>();
Kelvane::ButtonMapEntry controller_map[Kelvane::k_controller_map_entries] = {
    {"up", 0x0010, 0, {}},      {"down", 0x0040, 0, {}},     {"left", 0x0080, 0, {}},
    {"right", 0x0020, 0, {}},   {"cross", 0x4000, 0, {}},    {"circle", 0x2000, 0, {}},
    {"square", 0x8000, 0, {}},  {"triangle", 0x1000, 0, {}}, {"l1", 0x0400, 0, {}},
    {"r1", 0x0800, 0, {}},      {"l2", 0x0100, 0, {}},       {"r2", 0x0200, 0, {}},
    {"l3", 0x0002, 0, {}},      {"r3", 0x0004, 0, {}},       {"start", 0x0008, 0, {}},
    {"select", 0x0001, 0, {}},  {"ls_up", 0, 0x0010, {}},    {"ls_down", 0, 0x0040, {}},
    {"ls_left", 0, 0x0080, {}}, {"ls_right", 0, 0x0020, {}}, {"rs_up", 0, 0, {}},
    {"rs_down", 0, 0, {}},      {"rs_left", 0, 0, {}},       {"rs_right", 0, 0, {}},
};
std::unordered_map<std::string, std::vector<Kelvane::ButtonMapEntry>> controller_maps_by_guid =
    with_full_load<std::unordered_map<std::string, std::vector<Kelvane::ButtonMapEntry>>>();
std::string g_active_config_path;
int g_main_argc = 0;
char** g_main_argv = nullptr;
