// What plug-ins and the front end change or read while the game runs: the
// live option overrides in front of the committed plan and the netplay
// own-view rules. Main (emulation) thread only.
#pragma once
#include <string>
#include <vector>

#include "mods/mod_resolution.h"

namespace KelvaneV4 {

// Empties the live overrides; every plan installation does.
void reset_live_option_overrides();

// Features of `plan` that may run for one player's own view, in byte order.
std::vector<std::string> mod_runtime_netplay_view_features(const ModResolution& plan);
// The host-only flag of the feature in the package's selected version.
bool mod_runtime_feature_host_only(const std::string& package, const std::string& feature);

}  // namespace KelvaneV4
