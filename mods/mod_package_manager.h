// The package manager of mod packages. Package-manager operations take an
// optional error text last: false on failure, the text set only then.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "mods/mod_package.h"

namespace KelvaneV4 {

class ModPackageManager {
public:
    // Reads and validates `manifest_path` (the manifest.toml itself) into
    // `out`, which is reset first. On failure `out` is partial and `error`
    // receives "<manifest path>: <reason>". Never throws.
    static bool read_manifest(const std::filesystem::path& manifest_path, ModPackage& out, std::string* error);
};

// Evaluates one ordered_integer constraint with the option values `value_of`
// gives; false (with the explanation in `reason`, when given) when it does
// not hold or the constraint is of another kind.
bool constraint_satisfied(const ModPackage& package, const ModConstraint& constraint,
                          const std::function<std::string(const std::string&)>& value_of, std::string* reason);

}  // namespace KelvaneV4
