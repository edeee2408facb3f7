// Power-on of every module between tests.
#include "tests/support/power_on.h"

#include "frontend/frontend_power_on.h"
#include "frontend/host/host_button_names.h"
#include "runtime/config/game_options.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/core/dispatch/scheduler.h"
#include "runtime/host/env.h"
#include "runtime/machine/power_on.h"
#include "runtime/patches/site_patches.h"
#include "runtime/patches/widescreen.h"
#include "runtime/patches/widescreen/ws_sites.h"
#include "runtime/patches/widescreen/ws_tags.h"
#include "runtime/state/rewind.h"

namespace kelvane_test {

void power_on_all() {
    // Switches first: a test that sets one in its environment sees it read afresh.
    env_reset_for_test();
    host_button_names_reset_for_test();
    psx_scheduler_settings_reset_for_test();
    game_options_reset_for_test();
    gte_projection_warnings_reset_for_test();
    psx_rewind_reset_for_test();
    gpu_ws_settings_reset_for_test();
    gpu_ws_sites_settings_reset_for_test();
    psx_site_patches_reset_for_test();
    ws_tags_settings_reset();
    frontend_power_on_register();
    machine_power_on_reset();
    host_session_power_on_reset();
}

}  // namespace kelvane_test
