// The package manager of mod packages: the mods folder, the catalog of
// package versions found there and the user's choices. Package-manager
// operations take an optional error text last: false on failure, the text
// set only then. No internal locking; callers serialise access.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "mods/packages/mod_package.h"
#include "mods/plan/mod_contexts.h"
#include "mods/plan/mod_resolution.h"
#include "mods/plan/mod_selection.h"

namespace Kelvane {

// Package id -> version text -> package, both in byte order.
using ModCatalog = std::map<std::string, std::map<std::string, ModPackage>>;

class ModPackageManager {
public:
    explicit ModPackageManager(std::filesystem::path root);

    std::map<std::tuple<std::string, std::string, std::string>, std::filesystem::path> generated_resource_defaults;
    std::filesystem::path root;
    bool developer_features = true;
    std::vector<std::string> scan_messages;
    // What the last scan noticed without refusing a package: keys no reader
    // asks for, a version both installed and bundled.
    std::vector<std::string> scan_notes;
    // Package folder ids whose manifest the last scan refused.
    std::set<std::string> refused_ids;
    ModCatalog catalog;
    std::vector<std::string> excluded_ids;
    std::map<std::string, ModSelection> selections;
    std::map<std::string, bool> quick_mods;  // "<package id>/<feature id>" -> visible
    std::map<std::string, std::filesystem::path> sources;

    // Empties the catalog, selections, sources and generated defaults.
    void set_root(std::filesystem::path new_root);
    std::filesystem::path installed_root() const { return root / "installed"; }
    std::filesystem::path bundled_root() const { return root / "bundled"; }

    // Rebuilds the catalog: legacy migration, then bundled, then installed.
    bool scan(std::string* error);
    const ModPackage* selected_package(std::string_view package_id) const;
    const ModFeature* selected_feature(std::string_view package_id, std::string_view feature_id) const;
    bool quick_visible(std::string_view package_id, std::string_view feature_id) const;
    // Records an override and saves state.toml; rolled back when the save fails.
    bool set_quick_visible(std::string_view package_id, std::string_view feature_id, bool visible, std::string* error);

    // Effective values of the stored selections.
    bool feature_enabled(std::string_view package_id, std::string_view feature_id) const;
    std::string feature_option_value(std::string_view package_id, std::string_view feature_id,
                                     std::string_view option_id) const;
    // The same over the effective selections a plan was built from.
    std::string feature_option_value(const ModResolution& resolution, std::string_view package_id,
                                     std::string_view feature_id, std::string_view option_id) const;
    std::filesystem::path generated_resource_default(std::string_view package_id, std::string_view feature_id,
                                                     std::string_view resource_id) const;
    std::filesystem::path feature_resource_path(std::string_view package_id, std::string_view feature_id,
                                                std::string_view resource_id) const;

    // Edits of the stored selections. Each works on a copy and replaces the
    // stored selection only when every check passes; none saves.
    bool set_enabled(std::string_view package_id, bool enabled, std::string* error);
    bool select_version(std::string_view package_id, std::string_view version, std::string* error);
    bool set_option(std::string_view package_id, std::string_view option_id, std::string_view value,
                    std::string* error);
    bool set_feature_enabled(std::string_view package_id, std::string_view feature_id, bool enabled,
                             std::string* error);
    bool set_feature_option(std::string_view package_id, std::string_view feature_id, std::string_view option_id,
                            std::string_view value, std::string* error);
    bool set_feature_resource_path(std::string_view package_id, std::string_view feature_id,
                                   std::string_view resource_id, const std::filesystem::path& path,
                                   std::string* error);
    // `relative_path` is relative to the mods root and may not leave it.
    bool set_generated_feature_resource_default(std::string_view package_id, std::string_view feature_id,
                                                std::string_view resource_id,
                                                const std::filesystem::path& relative_path, std::string* error);
    // Ids of stored selections that name no catalogued package, in order.
    std::vector<std::string> dormant_selections() const;

    // The stored selections with every cross-package requirement applied;
    // each output is optional and appended to. The requirements of packages
    // in `ignored` (made for another game) switch nothing on.
    std::map<std::string, ModSelection> effective_selections(std::vector<ModResolution::ImplicitFeature>* implicit,
                                                             std::vector<ModResolution::Diagnostic>* diagnostics,
                                                             std::vector<std::string>* messages,
                                                             const std::set<std::string>* ignored = nullptr) const;
    // On only because another package's feature requires it. The launcher
    // asks per package every frame, so the pass's answer is kept until the
    // selections or the catalog change.
    bool feature_implicitly_enabled(std::string_view package_id, std::string_view feature_id) const;
    // Code that edits `catalog` in place (not through scan, set_root or the
    // installer) calls this so kept answers are not reused.
    void catalog_changed() { ++catalog_revision_; }

    // state.toml in the mods root.
    bool load_state(std::string* error);
    bool save_state(std::string* error) const;
    // A TOML basic string: quotes, backslashes, LF and CR escaped, other
    // control bytes as \uXXXX.
    static std::string quote_toml(std::string_view text);

    // Installs a package archive into installed/<id>/<version> through a
    // staging folder published with one rename; the catalog gains the entry.
    bool install_archive(const std::filesystem::path& archive, std::string* installed_id,
                         std::string* installed_version, std::string* error);
    // Removes one installed version that nothing uses or requires.
    bool remove_version(std::string_view package_id, std::string_view version, std::string* error);

    // Reads and validates `manifest_path` (the manifest.toml itself) into
    // `out`, which is reset first. On failure `out` is partial and `error`
    // receives "<manifest path>: <reason>". Never throws.
    static bool read_manifest(const std::filesystem::path& manifest_path, ModPackage& out, std::string* error,
                              std::vector<std::string>* notes = nullptr);

    // ---- Resolution and resource preparation ----
    // The stored selections as one checked, ordered plan for the game image;
    // every problem is a line of the plan's `errors`. With `skip_prepared`
    // (previews) packages that name a media preparer contribute no resources
    // and no resource-backed overlays.
    ModResolution resolve(const std::string& game_id, const std::string& exe_sha256, const std::string& disc_sha256,
                          bool skip_prepared) const;
    // Runs the media preparer of every enabled feature of the packages that
    // name one and target `game_id`, and records what they produced as the
    // selected resource paths. All or nothing: on failure the selections
    // stay as they were. Nothing is saved.
    bool prepare_resources(const std::string& game_id, const std::filesystem::path& source_path,
                           const std::filesystem::path& import_root, std::string* error,
                           const ModPrepareProgress& progress);

private:
    uint64_t catalog_revision_ = 0;
    mutable bool implicit_cache_valid_ = false;
    mutable uint64_t implicit_cache_revision_ = 0;
    mutable std::map<std::string, ModSelection> implicit_cache_selections_;
    mutable std::vector<ModResolution::ImplicitFeature> implicit_cache_;

    bool commit_if_constraints_hold(const ModPackage& package, std::string_view package_id,
                                    const std::string& feature_id, ModSelection working, std::string* error);
    void migrate_legacy_root();
    bool scan_root(const std::filesystem::path& package_root, ModPackageOrigin origin, std::string* error);
};

// Removes developer-channel features and everything they own; false when no
// feature is left.
bool strip_developer_features(ModPackage& package);
// The version a selection names, or the highest by compare_semver when it
// names none (of equal ones the first in byte order); null when absent.
const ModPackage* find_selected(const ModCatalog& catalog, std::string_view package_id, const ModSelection& selection);

// Evaluates one ordered_integer constraint with the option values `value_of`
// gives; false (with the explanation in `reason`, when given) when it does
// not hold or the constraint is of another kind.
bool constraint_satisfied(const ModPackage& package, const ModConstraint& constraint,
                          const std::function<std::string(const std::string&)>& value_of, std::string* reason);

}  // namespace Kelvane
