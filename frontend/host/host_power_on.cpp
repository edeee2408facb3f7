// The host side's resets, registered with the runtime's power-on list. They
// belong to the host session, not to the machine: a reboot keeps them.
#include "frontend/host/host_power_on.h"

#include "frontend/host/bmr_launcher_window.h"
#include "frontend/host/host_audio.h"
#include "frontend/host/host_hooks.h"
#include "frontend/host/host_input.h"
#include "frontend/host/host_platform.h"
#include "frontend/host/keybinds.h"
#include "frontend/host/local_mouse.h"
#include "frontend/host/pad_pipeline.h"
#include "runtime/machine/power_on.h"

void host_power_on_register(void) {
    static const PowerOnEntry k_resets[] = {
        {"host platform", host_platform_power_on_reset},
        {"host audio", host_audio_power_on_reset},
        {"host input", host_input_power_on_reset},
        {"host hooks", host_hooks_power_on_reset},
        {"pad pipeline", pad_pipeline_power_on_reset},
        {"local mouse", psx_local_mouse_clear},
        {"keyboard binds", psx_keybinds_power_on_reset},
        {"game launcher", bmr_launcher_power_on_reset},
    };
    for (const PowerOnEntry& e : k_resets) power_on_register(POWER_ON_HOST_SESSION, e.name, e.fn);
}
