// What the launcher model asks of its renderer-options and BIOS-staging code,
// not built yet: the renderer choice stays as loaded and the BIOS is unchecked.
#include "launcher/model/launcher_model.h"

extern "C" {
void launcher_model_apply_renderer_settings(LauncherModel*) {}
void launcher_model_refresh_bios_status(LauncherModel*) {}
}
