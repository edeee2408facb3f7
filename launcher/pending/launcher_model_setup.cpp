// Neutral answers until the BIOS staging, setup gates and mod list rules are
// built: no BIOS applies, Mods cannot open, and every feature is listed.
#include "launcher/pending/launcher_model_setup.h"

extern "C" {
bool launcher_model_bios_applies(const LauncherModel*) { return false; }
bool launcher_model_can_open_mods(const LauncherModel*) { return false; }
int launcher_mod_feature_listed(const VivovaLauncherCModProvider*, const VivovaLauncherCModFeature* feature) {
    return feature ? 1 : 0;
}
}
