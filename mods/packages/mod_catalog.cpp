// The catalog: the scan of the bundled and installed roots, the move of the
// legacy "packages" layout into the installed root, the developer-channel
// filter, the choice of a selected version and quick-menu visibility.
#include <algorithm>
#include <set>
#include <system_error>

#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_values.h"

namespace fs = std::filesystem;

namespace Kelvane {

namespace {

// A lasting object, so selected_package can bind a reference to it when nothing is stored for a
// package.
const ModSelection k_empty_selection{};

// Builds the "package/feature" key of quick_mods; reads and writes must both use it.
std::string quick_key(std::string_view package_id, std::string_view feature_id) {
    std::string key(package_id);
    key += '/';
    key += feature_id;
    return key;
}

// The sub-folders of `dir` (links to folders count), in listing order. False
// when the listing cannot be opened; a listing that breaks off part-way
// keeps what it saw.
bool list_folders(const fs::path& dir, std::vector<fs::path>& out, std::error_code& open_error) {
    out.clear();
    fs::directory_iterator it(dir, open_error);
    if (open_error) return false;
    for (std::error_code ec; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        // An entry whose type cannot be read is skipped and does not end the listing.
        std::error_code type_ec;
        if (it->is_directory(type_ec)) out.push_back(it->path());
    }
    return true;
}

// An error counts as "not a folder".
bool is_folder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

template <class T>
void erase_owned(std::vector<T>& list, const std::set<std::string>& dropped) {
    std::erase_if(list, [&](const T& item) { return dropped.count(item.feature) != 0; });
}

}  // namespace

ModPackageManager::ModPackageManager(fs::path mods_root) : root(std::move(mods_root)) {}

// Drops what belonged to the old root and leaves the catalog empty until the next scan.
void ModPackageManager::set_root(fs::path new_root) {
    root = std::move(new_root);
    catalog.clear();
    catalog_changed();
    selections.clear();
    sources.clear();
    generated_resource_defaults.clear();
}

// The order matters. Migration runs after the messages are cleared, so its own report survives,
// and before the roots are read, so moved packages appear in this same scan. Bundled packages go
// in first, because the installed pass looks them up to detect shadowing and then replaces equal
// versions.
bool ModPackageManager::scan(std::string* error) {
    catalog.clear();
    catalog_changed();
    scan_messages.clear();
    scan_notes.clear();
    refused_ids.clear();
    migrate_legacy_root();
    if (!scan_root(bundled_root(), ModPackageOrigin::bundled, error)) return false;
    return scan_root(installed_root(), ModPackageOrigin::installed, error);
}

// Expects <root>/<id>/<version>/manifest.toml. A root that does not exist is not an error. A
// folder that cannot be listed does not stop the rest: the first such failure is kept and reported
// at the end, with the packages found so far left in the catalog.
bool ModPackageManager::scan_root(const fs::path& package_root, ModPackageOrigin origin, std::string* error) {
    std::error_code ec;
    const fs::file_status st = fs::status(package_root, ec);
    if (ec || !fs::exists(st)) return true;

    std::error_code first_failure;
    std::vector<fs::path> id_folders, version_folders;
    std::error_code open_ec;
    if (!list_folders(package_root, id_folders, open_ec)) first_failure = open_ec;
    for (const fs::path& id_dir : id_folders) {
        if (!list_folders(id_dir, version_folders, open_ec)) {
            if (!first_failure) first_failure = open_ec;
            continue;
        }
        const std::string id = id_dir.filename().string();
        for (const fs::path& version_dir : version_folders) {
            const fs::path manifest = version_dir / "manifest.toml";
            std::error_code exists_ec;
            // A version folder without a manifest is passed over without a message.
            if (!fs::exists(manifest, exists_ec)) continue;
            ModPackage package;
            std::string reason;
            std::vector<std::string> notes;
            if (!read_manifest(manifest, package, &reason, &notes)) {
                scan_messages.push_back(std::move(reason));
                // The id recorded is the folder name, since a manifest that failed to read has no
                // dependable id of its own.
                refused_ids.insert(id);
                continue;
            }
            // The folder names must agree with the manifest: "hd/1.2.0" holding a manifest for
            // 1.2.1 is refused.
            if (package.id != id || package.version != version_dir.filename().string()) {
                scan_messages.push_back(manifest.string() + ": package path does not match manifest id/version");
                refused_ids.insert(id);
                continue;
            }
            scan_notes.insert(scan_notes.end(), notes.begin(), notes.end());
            if (std::find(excluded_ids.begin(), excluded_ids.end(), package.id) != excluded_ids.end()) continue;
            // A package left with no features after the filter does not enter the catalog.
            if (!developer_features && !strip_developer_features(package)) continue;
            package.origin = origin;
            // Any bundled version of the same id sets the flag, but only an equal version adds a
            // note. With 1.0.0 bundled, installing 1.1.0 sets the flag and keeps both entries;
            // installing 1.0.0 also adds the note and replaces the bundled entry below.
            if (origin == ModPackageOrigin::installed) {
                package.shadows_bundled = false;
                if (auto found = catalog.find(package.id); found != catalog.end())
                    for (const auto& [version, earlier] : found->second) {
                        if (earlier.origin != ModPackageOrigin::bundled) continue;
                        package.shadows_bundled = true;
                        if (version == package.version)
                            scan_notes.push_back(package.id + " " + package.version +
                                                 " is both installed and bundled; using " + manifest.string() +
                                                 " (the bundled " + (earlier.directory / "manifest.toml").string() +
                                                 " is not used)");
                    }
            }
            std::string key = package.version;
            // Assigning over an existing entry is what makes an installed package win over a
            // bundled one of the same version.
            catalog[package.id][std::move(key)] = std::move(package);
        }
    }
    if (first_failure) {
        if (error) *error = "cannot scan packages: " + first_failure.message();
        return false;
    }
    return true;
}

// Runs on every scan and returns at once when there is no legacy folder. Each version is handled
// on its own, so one failure does not hold back the others.
void ModPackageManager::migrate_legacy_root() {
    const fs::path legacy = root / "packages";
    std::error_code ec;
    if (!fs::exists(legacy, ec)) return;
    const fs::path installed = installed_root();
    const fs::path bundled = bundled_root();
    int failures = 0;
    bool listing_failed = false;
    std::vector<fs::path> id_folders, version_folders;
    std::error_code open_ec;
    if (!list_folders(legacy, id_folders, open_ec)) listing_failed = true;
    for (const fs::path& id_dir : id_folders) {
        if (!list_folders(id_dir, version_folders, open_ec)) {
            listing_failed = true;
            continue;
        }
        const fs::path id = id_dir.filename();
        for (const fs::path& version_dir : version_folders) {
            const fs::path version = version_dir.filename();
            std::error_code ignored;
            // The version already exists in a current root, so the legacy copy is deleted, not
            // merged.
            if (is_folder(bundled / id / version) || is_folder(installed / id / version)) {
                fs::remove_all(version_dir, ignored);
                continue;
            }
            std::error_code mk;
            fs::create_directories(installed / id, mk);
            if (mk) {
                ++failures;
                continue;
            }
            const fs::path target = installed / id / version;
            std::error_code mv;
            fs::rename(version_dir, target, mv);
            if (!mv) continue;
            std::error_code cp;
            // A rename can fail, for instance across file systems, so the folder is copied
            // instead. The source is deleted only after a full copy.
            fs::copy(version_dir, target, fs::copy_options::recursive, cp);
            if (!cp) {
                fs::remove_all(version_dir, ignored);
            } else {
                // A half-copied folder would scan as a broken package.
                fs::remove_all(target, ignored);
                ++failures;
            }
        }
    }
    // After any failure the legacy folder stays, so the next scan tries the remaining versions
    // again. Those already moved are gone from it and are not repeated.
    if (failures > 0 || listing_failed) {
        scan_messages.push_back(legacy.string() + ": could not migrate " + std::to_string(failures) +
                                " package version(s) to " + installed.string() + "; the old catalog was left in place");
        return;
    }
    std::error_code ignored;
    // Reached only when every version was moved or already present; this also removes whatever
    // else lies in the legacy folder.
    fs::remove_all(legacy, ignored);
}

// The ids are collected first, because every list that names a feature must lose the same entries;
// an option or patch left behind would point to a feature that is gone. A new per-feature list in
// ModPackage needs its own line here. Returns false when no feature remains.
bool strip_developer_features(ModPackage& package) {
    std::set<std::string> dropped;
    for (const ModFeature& f : package.features)
        if (f.channel == ModChannel::developer) dropped.insert(f.id);
    if (!dropped.empty()) {
        std::erase_if(package.features, [&](const ModFeature& f) { return dropped.count(f.id) != 0; });
        erase_owned(package.options, dropped);
        erase_owned(package.constraints, dropped);
        erase_owned(package.requirements, dropped);
        erase_owned(package.patches, dropped);
        erase_owned(package.overlays, dropped);
        erase_owned(package.plugins, dropped);
        erase_owned(package.resources, dropped);
    }
    return !package.features.empty();
}

// The result points into `catalog` and ends with the entry it points to, so do not keep it across
// a scan.
const ModPackage* find_selected(const ModCatalog& catalog, std::string_view package_id, const ModSelection& selection) {
    const auto entry = catalog.find(std::string(package_id));
    if (entry == catalog.end() || entry->second.empty()) return nullptr;
    const auto& versions = entry->second;
    // No chosen version means the highest one. compare_semver decides, since plain text order
    // would put 1.10.0 before 1.9.0.
    if (selection.version.empty()) {
        const ModPackage* best = nullptr;
        const std::string* best_version = nullptr;
        for (const auto& [version, package] : versions)
            if (!best || compare_semver(version, *best_version) > 0) {
                best = &package;
                best_version = &version;
            }
        return best;
    }
    const auto found = versions.find(selection.version);
    // A chosen version that is not in the catalog gives null, with no fallback to another one.
    return found == versions.end() ? nullptr : &found->second;
}

const ModPackage* ModPackageManager::selected_package(std::string_view package_id) const {
    const auto s = selections.find(std::string(package_id));
    return find_selected(catalog, package_id, s == selections.end() ? k_empty_selection : s->second);
}

// Looks only in the selected version, so a feature found just in another version gives null.
const ModFeature* ModPackageManager::selected_feature(std::string_view package_id, std::string_view feature_id) const {
    const ModPackage* package = selected_package(package_id);
    return package ? find_feature(package->features, feature_id) : nullptr;
}

bool ModPackageManager::quick_visible(std::string_view package_id, std::string_view feature_id) const {
    // A stored choice wins over the manifest's `quick` flag, and it is returned even if the
    // feature is not in the catalog now.
    if (const auto o = quick_mods.find(quick_key(package_id, feature_id)); o != quick_mods.end()) return o->second;
    const ModFeature* feature = selected_feature(package_id, feature_id);
    return feature ? feature->quick : false;
}

bool ModPackageManager::set_quick_visible(std::string_view package_id, std::string_view feature_id, bool visible,
                                          std::string* error) {
    if (!selected_feature(package_id, feature_id)) {
        if (error) *error = "unknown feature: " + quick_key(package_id, feature_id);
        return false;
    }
    // The whole map is kept so that a failed save can restore it exactly, including the case where
    // this key had no entry before. Memory then still matches the state before the call.
    std::map<std::string, bool> kept = quick_mods;
    quick_mods[quick_key(package_id, feature_id)] = visible;
    if (!save_state(error)) {
        quick_mods = std::move(kept);
        return false;
    }
    return true;
}

}  // namespace Kelvane
