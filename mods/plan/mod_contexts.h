// What the resolver hands a built-in resolver and resource preparation hands
// a media preparer.
#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "mods/packages/mod_package.h"
#include "mods/plan/mod_selection.h"

namespace Kelvane {

// A fraction (-1.0 when none can be measured) and a text; false cancels.
using ModPrepareProgress = std::function<bool(float fraction, const std::string& text)>;

// Package id -> the package version taking part in a resolution.
using ModActivePackages = std::map<std::string, const ModPackage*>;

struct ModBuiltinResolverContext {
    const ModActivePackages& packages;
    const std::map<std::string, ModSelection>& selections;  // effective
};

struct ModPrepareContext {
    const ModPackage* package = nullptr;
    std::string feature;
    std::filesystem::path source_path;
    std::filesystem::path import_root;
    std::filesystem::path base_dir;  // the folder holding the mods root
    std::map<std::string, std::filesystem::path> inputs;  // every input_only resource; empty when not chosen
    ModPrepareProgress progress;
};

}  // namespace Kelvane
