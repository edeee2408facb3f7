// Shared pieces of the netplay tests: the title profile the golden values
// come from, its settings package, and offered packages in a lobby record.
#pragma once
#include <cstring>

#include "mods/netplay/mod_netplay.h"
#include "tests/mods/mod_catalog_builder.h"

namespace kelvane_test {

inline PSXModNetplayProfile title_profile() {
    PSXModNetplayProfile p{};
    p.plugin_id = "test.title-sim";
    p.version = "1.4.0";
    p.rollback_supported = 1;
    p.savestates_supported = 0;
    p.requires_boot_skip = 1;
    p.aspect_mask = 3;
    p.renderer_plugin_id = "test.title-view";
    p.requires_texture_banks = 1;
    p.settings_package_id = "titleset";
    p.settings_feature_id = "match";
    p.renderer_option_id = "view";
    p.renderer_option_value = "wide";
    return p;
}

inline PSXModNetplayProfile bare_profile() {
    PSXModNetplayProfile p{};
    p.plugin_id = "test.title-sim";
    p.version = "1.4.0";
    return p;
}

inline Kelvane::ModOption choice_option(const std::string& feature, const std::string& id, const std::string& def,
                                          std::initializer_list<const char*> values) {
    Kelvane::ModOption o = make_option(feature, id, Kelvane::ModOptionType::choice, def);
    for (const char* v : values) o.choices.push_back({v, v});
    return o;
}

// 'titleset' 1.2.0, feature 'match': rules 0..9 (1 by default) and arena
// west/east (west by default); feature 'extra' with an option of its own.
inline Kelvane::ModPackage settings_package() {
    Kelvane::ModPackage p = PackageBuilder("titleset", "1.2.0")
                                  .feature("match")
                                  .feature("extra")
                                  .integer_option("match", "rules", "1", 0, 9)
                                  .bool_option("extra", "other")
                                  .get();
    p.options.push_back(choice_option("match", "arena", "west", {"west", "east"}));
    p.targets.push_back({"*", "", ""});
    return p;
}

inline void offer(PsxLobbyMatchCaps& caps, int index, const char* id, const char* version, const char* features) {
    PsxLobbyOfferedPackage& p = caps.packages[index];
    std::strncpy(p.package_id, id, sizeof p.package_id - 1);
    std::strncpy(p.version, version, sizeof p.version - 1);
    std::strncpy(p.features, features, sizeof p.features - 1);
}

}  // namespace kelvane_test
