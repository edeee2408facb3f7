// Start-up wiring of the front-end services: what the boot hands to the mod
// runtime, the disc tray and the guest-cycle-scale gate once the CD-ROM drive
// holds its roster.
#include "frontend/apply_settings.h"
#include "frontend/disc_tray.h"
#include "frontend/frontend_services.h"
#include "frontend/startup_services.h"
#include "mods/session/mod_runtime.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/timing/cycles_scale.h"

namespace {

// The hook's user data lives as long as the hook does: the whole process.
Kelvane::DiscInsertedContext s_disc_context;

}  // namespace

namespace Kelvane {

void frontend_services_on_boot(LaunchValues& launch, std::string& disc_text, const std::filesystem::path& settings_path,
                               const std::string& game_id) {
    present_session_reset();
    if (cdrom_disc_roster_count() >= 2)
        mod_runtime_set_mounted_disc_resolver(psx_frontend_mounted_disc_path, psx_frontend_mounted_disc_number);
    else
        mod_runtime_set_mounted_disc_resolver(nullptr, nullptr);
    psx_disc_tray_reset_session();
    s_disc_context = {&launch.selected_disc_number, &disc_text, &launch.selected_disc, settings_path, game_id};
    psx_disc_tray_set_host_hook(frontend_on_disc_inserted, &s_disc_context);
    psx_runtime_menu_init();
    psx_guest_cycle_scale_set_ram_reader(gcs_gate_read_ram);
}

const DiscInsertedContext& frontend_services_disc_context(void) { return s_disc_context; }

}  // namespace Kelvane
