// The user's choice for one package and for each of its features, as the
// package manager stores it and state.toml persists it.
#pragma once
#include <map>
#include <string>

namespace Kelvane {

struct ModFeatureSelection {
    bool enabled = false;
    bool enabled_explicit = false;  // chosen (by the user or a requirement); else the manifest's default applies
    std::map<std::string, std::string> values;
    std::map<std::string, std::string> resources;

    bool operator==(const ModFeatureSelection&) const = default;
};

struct ModSelection {
    bool enabled = false;  // decides for packages whose only feature is the legacy one
    std::string version;   // empty = the best catalogued version
    std::map<std::string, std::string> values;
    std::map<std::string, ModFeatureSelection> features;

    bool operator==(const ModSelection&) const = default;
};

}  // namespace Kelvane
