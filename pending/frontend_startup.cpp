// Start-up services of the mod runtime (the plug-in audit) and the launcher
// (boot timing), neither built yet: each answers "nothing here", never a
// success it cannot back.
#include <cstdio>

#include "frontend/startup_services.h"

namespace KelvaneV4 {
ModPluginAudit mod_audit_registered_plugins(const std::vector<std::filesystem::path>&) {
    ModPluginAudit audit;
    audit.unavailable = "not available in this build";
    return audit;
}
std::vector<std::string> mod_registered_plugin_ids() { return {}; }
}  // namespace KelvaneV4

extern "C" void launcher_boot_timing_mark(const char*) {}
