// The mod floor's resets, registered with the runtime's power-on list. The
// session's mods are chosen before the machine starts and a reboot keeps them,
// so they are host session state, never part of the machine group.
#include "mods/mods_power_on.h"

#include "mods/plugins/func_override.h"
#include "mods/plugins/mod_host_enh.h"
#include "mods/session/mod_guest_memory.h"
#include "mods/session/mod_plugin_devices.h"
#include "mods/session/mod_runtime_state.h"
#include "runtime/machine/power_on.h"

void mods_power_on_register(void) {
    static const PowerOnEntry k_session[] = {
        // The session, its netplay part, hooks and live options first: the rest are what they leave behind.
        {"mod runtime", Kelvane::mod_runtime_reset_for_test},
        {"function overrides", func_override_reset_for_test},
        {"mod guest memory", Kelvane::mod_guest_memory_reset_for_test},
        {"plug-in devices", Kelvane::mod_plugin_devices_reset_for_test},
        {"host enhancement requests", psx_host_enh_reset},
        {"host enhancement appliers", psx_host_enh_reset_appliers_for_test},
        {"mod internal resolution", psx_mod_internal_resolution_reset},
    };
    for (const PowerOnEntry& e : k_session) power_on_register(POWER_ON_HOST_SESSION, e.name, e.fn);
}
