// What the Lobby Mods dialog and the required-files prompt need of the mod
// option editors and the resource picker, whose owner is not built yet
// (launcher_mod_options.cpp answers for them).
#pragma once
#include <functional>

#include "mods/mod_launcher_provider.h"

struct LauncherModel;

void draw_mod_feature_option(LauncherModel* m, const VivovaLauncherCModFeature& feature,
                             const VivovaLauncherCModOption& option);
using ModResourceDone = std::function<void(const char* path, bool ok)>;
void pick_mod_feature_resource(LauncherModel* m, const char* package_id, const char* feature_id,
                               const VivovaLauncherCModResource& resource, ModResourceDone done);
