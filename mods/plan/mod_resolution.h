// The resolved mod plan: what the user's selections contribute to one game
// image, the problems found and the plan's fingerprint. A plain value: every
// nested record is a value, and `packages` points into the catalog.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mods/packages/mod_package.h"
#include "mods/plan/mod_selection.h"

namespace Kelvane {

struct ModResolution {
    // A guarded write: whole-range (`replacement` as long as `expected`) or
    // sparse (`fields`), never both.
    struct Write {
        struct Field {
            uint64_t offset = 0;  // from `address`
            std::vector<uint8_t> bytes;
        };
        ModPatchTarget target = ModPatchTarget::main_exe;
        uint64_t address = 0;  // guest address for main_exe, byte offset on the disc
        std::vector<uint8_t> expected;
        std::vector<uint8_t> replacement;
        std::vector<Field> fields;
        std::string package;
        std::string feature;
    };
    struct Overlay {
        ModPatchTarget target = ModPatchTarget::disc_raw;
        uint64_t offset = 0;
        std::vector<uint8_t> payload;
        std::string sha256;
        std::string expected_sha256;  // of the stock bytes; may be empty
        std::string package;
        std::string feature;
    };
    struct DerivedDisc {
        std::string kind;
        std::filesystem::path patch;
        std::string patch_sha256;
        uint64_t output_size = 0;
        std::string output_sha256;
        std::string package;
    };
    struct Plugin {
        std::string id;
        std::string package;
        std::string feature;
        // Netplay role: at most one is set.
        bool local_view = false;
        bool input = false;
        bool host_output = false;
        bool host_only = false;
    };
    struct Resource {
        std::string package;
        std::string feature;
        std::string id;
        std::filesystem::path path;
        std::string format;
        std::string sha256;
        // Verified content, shared by every copy of the plan.
        std::shared_ptr<const std::vector<uint8_t>> bytes;
    };
    struct Diagnostic {
        std::string message;
        std::string resource;
        std::string package;
        std::string feature;
        std::string other_package;
        std::string other_feature;
    };
    struct ImplicitFeature {
        std::string package;
        std::string feature;
        std::string required_by_package;
        std::string required_by_feature;
    };

    bool ok = false;
    std::string fingerprint;
    std::vector<const ModPackage*> packages;
    std::vector<Write> writes;
    std::vector<Overlay> overlays;
    std::vector<DerivedDisc> derived_discs;
    std::vector<Plugin> plugins;
    std::vector<Resource> resources;
    std::vector<Diagnostic> diagnostics;
    std::vector<ImplicitFeature> implicit_features;
    std::map<std::string, ModSelection> selections;
    std::vector<std::string> errors;
    // Enabled packages left out because a dependency is missing, out of range
    // or circular, one line per reason; the plan goes on without them.
    std::vector<std::string> refused;
    // Enabled packages whose every target names another game: not active
    // here, not in the plan, its fingerprint or its errors.
    std::vector<std::string> other_games;
};

}  // namespace Kelvane
