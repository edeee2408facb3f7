/*
 * Gives the front end's shared globals their starting values: empty, zero or null, except two
 * default strings and an override that begins at -1; both maps come from a helper that sets their
 * load factor to 1.
 */
#include "frontend/frontend_state.h"

namespace {
template <class Map>
Map with_full_load() {
    Map m;
    m.max_load_factor(1.0f);
    return m;
}
}  // namespace

std::string g_picker_game_name = "Kelvane";
std::string g_bundled_bios_rel = "bios/openbios.bin";
std::string g_bios_exe_dir;
int g_mod_controller_mode_override = -1;
std::unordered_map<std::string, std::string> g_disc_serials =
    with_full_load<std::unordered_map<std::string, std::string>>();
std::unordered_map<std::string, std::string> g_disc_netplay_fps =
    with_full_load<std::unordered_map<std::string, std::string>>();
std::string g_active_config_path;
int g_main_argc = 0;
char** g_main_argv = nullptr;
