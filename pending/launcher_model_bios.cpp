// What the launcher model asks of its BIOS-staging code, not built yet: the
// BIOS is unchecked and a picked BIOS is not taken.
#include "launcher/model/launcher_model.h"

extern "C" {
void launcher_model_refresh_bios_status(LauncherModel*) {}
void launcher_model_request_bios_path(LauncherModel*, const char*) {}
}
