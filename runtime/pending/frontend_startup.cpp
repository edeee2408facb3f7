// Start-up services whose owners are not built yet: each answers "not
// available" or "nothing here", never a success it cannot back.
#include <cstdio>

#include "frontend/startup_services.h"

namespace KelvaneV4 {
namespace regional {
int startup(int, char**) { return -1; }
std::vector<std::string> profiles() { return {}; }
std::filesystem::path self() { return {}; }
std::string selected_disc() { return {}; }
}  // namespace regional

ModPluginAudit mod_audit_registered_plugins(const std::vector<std::filesystem::path>&) { return {}; }
std::vector<std::string> mod_registered_plugin_ids() { return {}; }
}  // namespace KelvaneV4

std::string resolve_existing_runtime_path(const char*, const char*) { return {}; }

extern "C" void launcher_boot_timing_mark(const char*) {}
extern "C" void psx_host_pause_set_refuse_probe(int (*)(void)) {}

namespace Kelvane {
bool frontend_apply_game_config(const KelvaneV4::GameConfig&, StartupValues&) { return false; }
int frontend_run_after_config(int, char**, CommandLine&, StartupValues&) { return -1; }
}  // namespace Kelvane
