// The front end's resets, and the registration of the floors below it.
#include "frontend/frontend_power_on.h"

#include "debug/debug_power_on.h"
#include "frontend/boot.h"
#include "frontend/boot_window.h"
#include "frontend/disc_tray.h"
#include "frontend/frontend_debug_host.h"
#include "frontend/frontend_services.h"
#include "frontend/host/host_power_on.h"
#include "frontend/menu_host.h"
#include "frontend/pause_loops.h"
#include "render/gl/gl_power_on.h"
#include "frontend/present/present_power_on.h"
#include "mods/mods_power_on.h"
#include "runtime/config/run_settings.h"
#include "runtime/host/host_osd.h"
#include "runtime/machine/power_on.h"
#include "ui/tessel_ui_psx.h"

void frontend_power_on_register(void) {
    debug_power_on_register();
    frontend_debug_host_register();
    gl_power_on_register();
    mods_power_on_register();
    present_power_on_register();
    // Before the front end's own session resets, which follow the host's.
    host_power_on_register();

    static const PowerOnEntry k_machine[] = {
        {"bounded run", boot_run_power_on_reset},
        {"pause loops", pause_loops_power_on_reset},
        {"boot window", boot_window_power_on_reset},
    };
    for (const PowerOnEntry& e : k_machine) power_on_register(POWER_ON_MACHINE, e.name, e.fn);
    // The window mode a live change asks for (the hot key, the in-game menu).
    run_settings_register_consumer("window mode", RUN_SETTINGS_WINDOW_MODE, pause_window_mode_apply);

    static const PowerOnEntry k_session[] = {
        {"on-screen display", host_osd_power_on_reset},
        {"disc tray", psx_disc_tray_power_on_reset},
        {"runtime menu", psx_runtime_menu_power_on_reset},
        {"front-end services", frontend_services_power_on_reset},
        {"menu host", menu_host_power_on_reset},
        {"menu provider", tessel_ui_psx_power_on_reset},
    };
    for (const PowerOnEntry& e : k_session) power_on_register(POWER_ON_HOST_SESSION, e.name, e.fn);
}
