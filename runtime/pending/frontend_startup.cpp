// Start-up services whose owners are not built yet: each answers "not
// available" or "nothing here", never a success it cannot back.
#include <cstdio>

#include "frontend/startup_services.h"

namespace KelvaneV4 {
ModPluginAudit mod_audit_registered_plugins(const std::vector<std::filesystem::path>&) { return {}; }
std::vector<std::string> mod_registered_plugin_ids() { return {}; }
}  // namespace KelvaneV4

extern "C" void launcher_boot_timing_mark(const char*) {}
