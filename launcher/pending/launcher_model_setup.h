// What the frame and the panels ask of the BIOS staging, setup gates and mod
// list rules that are not built yet (they land in launcher/model/model_setup.h
// and launcher/services/mod_list.h; the caption lookup is answered with the
// commit jobs' stand-ins).
#pragma once

#include "launcher/model/launcher_model.h"
#include "mods/mod_launcher_provider.h"

extern "C" {
bool launcher_model_bios_applies(const LauncherModel* m);
bool launcher_model_can_open_mods(const LauncherModel* m);
int launcher_mod_feature_listed(const VivovaLauncherCModProvider* provider, const VivovaLauncherCModFeature* feature);
}
