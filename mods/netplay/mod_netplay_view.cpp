// Own-view rules of a netplay match without a negotiated plan: the features a
// player may keep for what he alone sees, hears or how his controller reads,
// the host-only flag the commits filter by, and whether own-view plug-ins run.
#include <map>
#include <string>
#include <vector>

#include "mods/session/mod_live.h"
#include "mods/session/mod_runtime_state.h"

namespace Kelvane {

std::vector<std::string> mod_runtime_netplay_view_features(const ModResolution& plan) {
    std::map<std::string, bool> eligible;
    const auto mark = [&](const std::string& name, bool ok) {
        const auto [it, inserted] = eligible.emplace(name, ok);
        if (!inserted) it->second = it->second && ok;
    };
    for (const ModResolution::Plugin& p : plan.plugins)
        mark(p.package + "/" + p.feature, p.local_view || p.input || p.host_output || p.host_only);
    for (const ModResolution::Write& w : plan.writes) mark(w.package + "/" + w.feature, false);
    for (const ModResolution::Overlay& o : plan.overlays) mark(o.package + "/" + o.feature, false);
    for (const ModResolution::DerivedDisc& d : plan.derived_discs) mark(d.package + "/*", false);

    std::vector<std::string> names;
    for (const auto& [name, ok] : eligible) {
        if (!ok) continue;
        const std::string whole = name.substr(0, name.find('/')) + "/*";
        if (name != whole && eligible.count(whole)) continue;
        names.push_back(name);
    }
    return names;
}

bool mod_runtime_feature_host_only(const std::string& package, const std::string& feature) {
    const RuntimeMods& s = mod_runtime_state();
    if (!s.initialized) return false;
    const ModPackage* selected = s.manager.selected_package(package);
    if (!selected) return false;
    for (const ModFeature& f : selected->features)
        if (f.id == feature) return f.host_only;
    return false;
}

bool mod_runtime_netplay_view_active() {
    const RuntimeMods& s = mod_runtime_state();
    return s.plan.ok && s.netplay_view && !s.plan.plugins.empty();
}

bool mod_runtime_netplay_input_active() {
    const RuntimeMods& s = mod_runtime_state();
    if (!s.netplay_view || !s.plan.ok) return false;
    for (const ModResolution::Plugin& p : s.plan.plugins)
        if (p.input) return true;
    return false;
}

}  // namespace Kelvane
