// Live options and own-view rules until their owner is built: no override to
// empty, no feature qualifies for a player's own view, none is host-only.
#include "mods/mod_live.h"

namespace KelvaneV4 {
void reset_live_option_overrides() {}
std::vector<std::string> mod_runtime_netplay_view_features(const ModResolution&) { return {}; }
bool mod_runtime_feature_host_only(const std::string&, const std::string&) { return false; }
}  // namespace KelvaneV4
