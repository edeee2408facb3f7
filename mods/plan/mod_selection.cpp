// The package manager's selection model: effective values of the stored
// selections, the edits with their checks, and the effective selections
// that cross-package requirements switch on.
#include <set>
#include <system_error>
#include <tuple>

#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_values.h"
#include "mods/plan/mod_selection_rules.h"
#include "runtime/host/text_util.h"

namespace fs = std::filesystem;

namespace Kelvane {

namespace {

// Accepts both separators on every system, so a path is split the same way wherever it was
// written.
bool is_path_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

// Reads the stored selections only. A feature that is on merely because another package requires
// it gives false here; feature_implicitly_enabled answers for those.
bool ModPackageManager::feature_enabled(std::string_view package_id, std::string_view feature_id) const {
    const ModPackage* p = selected_package(package_id);
    const ModFeature* f = p ? find_feature(p->features, feature_id) : nullptr;
    return f && feature_effectively_enabled(*f, selection_in(selections, package_id));
}

std::string ModPackageManager::feature_option_value(std::string_view package_id, std::string_view feature_id,
                                                    std::string_view option_id) const {
    const ModPackage* p = selected_package(package_id);
    return p ? effective_option_value(*p, selection_in(selections, package_id), feature_id, option_id) : std::string();
}

// Takes the values from the plan instead of the stored selections, so implicit changes are
// included. resolve() fills the plan's selections only when it succeeds.
std::string ModPackageManager::feature_option_value(const ModResolution& resolution, std::string_view package_id,
                                                    std::string_view feature_id, std::string_view option_id) const {
    const ModPackage* p = selected_package(package_id);
    return p ? effective_option_value(*p, selection_in(resolution.selections, package_id), feature_id, option_id)
             : std::string();
}

fs::path ModPackageManager::generated_resource_default(std::string_view package_id, std::string_view feature_id,
                                                       std::string_view resource_id) const {
    const auto g = generated_resource_defaults.find(
        std::make_tuple(std::string(package_id), std::string(feature_id), std::string(resource_id)));
    return g == generated_resource_defaults.end() ? fs::path() : g->second;
}

// A resource with a shared source is looked up first in `sources`, then in the other packages'
// stored paths, and is otherwise empty. One without goes straight to its own stored path or
// generated default.
fs::path ModPackageManager::feature_resource_path(std::string_view package_id, std::string_view feature_id,
                                                  std::string_view resource_id) const {
    const ModPackage* p = selected_package(package_id);
    if (!p) return {};
    const ModResource* r = find_resource(p->resources, feature_id, resource_id);
    if (r && !r->shared_source.empty()) {
        if (const auto bound = sources.find(r->shared_source); bound != sources.end()) return bound->second;
        // Another package that uses the same source may already point at it,
        // whether or not its feature is on.
        for (const auto& [id, versions] : catalog) {
            // Packages the user never configured have no entry and are skipped, so a generated
            // default of theirs is not offered here.
            const auto stored = selections.find(id);
            if (stored == selections.end()) continue;
            const ModPackage* other = find_selected(catalog, id, stored->second);
            if (!other) continue;
            for (const ModResource& r2 : other->resources) {
                if (r2.shared_source != r->shared_source) continue;
                fs::path candidate = effective_resource_path(*other, stored->second, r2.feature, r2.id,
                                                             generated_resource_default(id, r2.feature, r2.id));
                // The first path found in catalog order wins.
                if (!candidate.empty()) return candidate;
            }
        }
        return {};
    }
    return effective_resource_path(*p, selection_in(selections, package_id), feature_id, resource_id,
                                   generated_resource_default(package_id, feature_id, resource_id));
}

// The working copy replaces the stored selection only when every constraint
// of the package holds in it.
bool ModPackageManager::commit_if_constraints_hold(const ModPackage& package, std::string_view package_id,
                                                   const std::string& feature_id, ModSelection working,
                                                   std::string* error) {
    std::string failing, reason;
    if (!package_constraints_satisfied(package, working, failing, reason))
        return fail(error, std::string(package_id) + "/" + (failing.empty() ? feature_id : failing) + ": " + reason);
    selections[std::string(package_id)] = std::move(working);
    return true;
}

// Works on the package-wide switch of legacy packages. The two first messages differ on purpose:
// the package may be absent altogether, or present without the selected version.
bool ModPackageManager::set_enabled(std::string_view package_id, bool enabled, std::string* error) {
    if (!catalog.count(std::string(package_id))) return fail(error, "package is not installed");
    const ModPackage* p = selected_package(package_id);
    if (!p) return fail(error, "package/version is not installed");
    if (!mod_package_is_legacy(*p)) return fail(error, "feature-style packages must be enabled per feature");
    selections[std::string(package_id)].enabled = enabled;
    return true;
}

// Changes only the version. Feature and option entries stay stored and are read against the newly
// selected version from then on.
bool ModPackageManager::select_version(std::string_view package_id, std::string_view version, std::string* error) {
    const auto entry = catalog.find(std::string(package_id));
    if (entry == catalog.end() || !entry->second.count(std::string(version)))
        return fail(error, "package version is not installed");
    selections[std::string(package_id)].version = std::string(version);
    return true;
}

bool ModPackageManager::set_option(std::string_view package_id, std::string_view option_id, std::string_view value,
                                   std::string* error) {
    const ModPackage* p = selected_package(package_id);
    if (!p) return fail(error, "package/version is not installed");
    if (!mod_package_is_legacy(*p)) return fail(error, "feature-style package options must name a feature");
    // Options of a legacy package are filed under the feature id "legacy", while their values are
    // stored on the selection itself.
    const ModOption* o = find_option(p->options, "legacy", option_id);
    if (!o) return fail(error, "unknown package option");
    if (!valid_option_value(*o, value)) return fail(error, "invalid option value");
    selections[std::string(package_id)].values[std::string(option_id)] = std::string(value);
    return true;
}

// Edits a copy: requirements first, then the feature's own flag, then the constraint check. A
// failure at any of these leaves the stored selection untouched.
bool ModPackageManager::set_feature_enabled(std::string_view package_id, std::string_view feature_id, bool enabled,
                                            std::string* error) {
    const ModPackage* p = selected_package(package_id);
    const ModFeature* f = p ? find_feature(p->features, feature_id) : nullptr;
    if (!f || f->legacy) return fail(error, "unknown package feature");
    ModSelection w = selection_in(selections, package_id);
    const std::string id(feature_id);
    if (enabled) {
        // Starts empty for each edit; apply_feature_requirements receives it to keep track of its
        // own walk.
        std::set<std::string> visiting;
        if (!apply_feature_requirements(*p, w, id, visiting, error)) return false;
    }
    // This local hides the `fs` namespace alias for the rest of the function.
    ModFeatureSelection& fs = w.features[id];
    fs.enabled = enabled;
    // Set for switching off as well as on, so the entry records a deliberate choice, unlike one
    // that prepare_resources creates just to hold a path.
    fs.enabled_explicit = true;
    // Has to follow the flag change, because it works from the state in `w`.
    if (!enabled) cascade_unsatisfied_feature_requirements(*p, w);
    return commit_if_constraints_hold(*p, package_id, id, std::move(w), error);
}

bool ModPackageManager::set_feature_option(std::string_view package_id, std::string_view feature_id,
                                           std::string_view option_id, std::string_view value, std::string* error) {
    const ModPackage* p = selected_package(package_id);
    const ModFeature* f = p ? find_feature(p->features, feature_id) : nullptr;
    const ModOption* o = p ? find_option(p->options, feature_id, option_id) : nullptr;
    if (!f || !o || f->legacy) return fail(error, "unknown feature option");
    if (!valid_option_value(*o, value)) return fail(error, "invalid feature option value");
    ModSelection w = selection_in(selections, package_id);
    const std::string id(feature_id);
    // Creates the feature's entry if there is none, so an option can be set while the feature is
    // off.
    w.features[id].values[std::string(option_id)] = std::string(value);
    // Requirements may have conditions that depend on option values, so a new value can change
    // which of them apply. The constraints are checked after this, on the settled state.
    cascade_unsatisfied_feature_requirements(*p, w);
    return commit_if_constraints_hold(*p, package_id, id, std::move(w), error);
}

// Checks that the path exists with the right kind before storing it. The content is not read or
// compared with a digest here.
bool ModPackageManager::set_feature_resource_path(std::string_view package_id, std::string_view feature_id,
                                                  std::string_view resource_id, const fs::path& path,
                                                  std::string* error) {
    const ModPackage* p = selected_package(package_id);
    const ModFeature* f = p ? find_feature(p->features, feature_id) : nullptr;
    const ModResource* r = p ? find_resource(p->resources, feature_id, resource_id) : nullptr;
    if (!f || !r || f->legacy) return fail(error, "unknown feature resource");
    if (path.empty()) return fail(error, "resource path is empty");
    const bool want_folder = r->format == "folder" || r->format == "directory";
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    // A failed query becomes file_type::none, which matches neither wanted kind, so a missing or
    // unreadable path is refused by the same test.
    const fs::file_type type = ec ? fs::file_type::none : st.type();
    if (type != (want_folder ? fs::file_type::directory : fs::file_type::regular))
        return fail(error, want_folder ? "selected resource path is not a directory"
                                       : "selected resource path is not a file");
    // A path for a shared source is stored once under the source's name and so applies to each
    // resource that names it; otherwise it belongs to this feature alone.
    if (r->shared_source.empty())
        selections[std::string(package_id)].features[std::string(feature_id)].resources[std::string(resource_id)] =
            path.string();
    else
        sources[r->shared_source] = path;
    return true;
}

// Records a fallback path below the mods root. Nothing here requires the file to exist, so a
// default can be registered before its content is produced.
bool ModPackageManager::set_generated_feature_resource_default(std::string_view package_id,
                                                               std::string_view feature_id,
                                                               std::string_view resource_id,
                                                               const fs::path& relative_path, std::string* error) {
    const ModPackage* p = selected_package(package_id);
    const ModResource* r = p ? find_resource(p->resources, feature_id, resource_id) : nullptr;
    const std::string text = relative_path.string();
    // Rooted in either system's sense: a separator first, "D:" or "\\server".
    if (!r || !r->shared_source.empty() || text.empty() || archive_name_is_rooted(text) ||
        relative_path.has_root_name())
        return fail(error, "invalid generated resource default");
    size_t start = 0;
    // Runs one step past the end so that the last element is checked too. "gen/a.bin" gives "gen"
    // from 0 to 3 and "a.bin" from 4 to 9; "gen/" ends in an empty element and is refused.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !is_path_separator(text[i])) continue;
        const std::string_view element(text.data() + start, i - start);
        // ".." could lead out of the mods root; empty and "." elements are refused as well, so one
        // file is not spelled in several ways.
        if (element.empty() || element == "." || element == "..")
            return fail(error, "generated resource default must stay relative to mods root");
        start = i + 1;
    }
    std::error_code ec;
    fs::path absolute = fs::absolute(root / archive_name_path(text), ec);
    if (ec) return fail(error, ec.message());
    // A second call for the same package, feature and resource replaces the earlier default.
    generated_resource_defaults[std::make_tuple(std::string(package_id), std::string(feature_id),
                                                std::string(resource_id))] = std::move(absolute);
    return true;
}

// Lists stored selections whose package is not in the catalog. They are reported, not deleted, so
// they apply again if the package returns. A package present without the selected version is not
// listed.
std::vector<std::string> ModPackageManager::dormant_selections() const {
    std::vector<std::string> out;
    for (const auto& [id, selection] : selections) {
        const auto entry = catalog.find(id);
        if (entry == catalog.end() || entry->second.empty()) out.push_back(id);
    }
    return out;
}

// Starts from a copy of the stored selections and switches on required features in other packages
// until a pass changes nothing. The stored selections are not modified, and each output pointer
// may be null.
std::map<std::string, ModSelection> ModPackageManager::effective_selections(
    std::vector<ModResolution::ImplicitFeature>* implicit, std::vector<ModResolution::Diagnostic>* diagnostics,
    std::vector<std::string>* messages, const std::set<std::string>* ignored) const {
    std::map<std::string, ModSelection> e = selections;
    // Each requirement is dealt with once, whether it is met, reported or already satisfied. This
    // keeps a problem from being reported again in a later pass and bounds the number of passes,
    // since a change uses up one entry.
    std::set<std::tuple<std::string, std::string, std::string, std::string>> handled;
    const auto report = [&](const std::string& p, const ModFeatureRequirement& t, const std::string& reason) {
        ModResolution::Diagnostic d;
        d.message = p + "/" + t.feature + " requires " + t.package + "/" + t.requires_feature + ", but " + reason;
        d.resource = "requirement:" + t.package + "/" + t.requires_feature;
        d.package = p;
        d.feature = t.feature;
        d.other_package = t.package;
        d.other_feature = t.requires_feature;
        if (messages) messages->push_back(d.message);
        if (diagnostics) diagnostics->push_back(std::move(d));
    };
    // Another pass is needed after a change, because a feature just switched on may have
    // requirements of its own in a package that this pass has already gone by.
    for (bool changed = true; changed && !catalog.empty();) {
        changed = false;
        for (const auto& [p, versions] : catalog) {
            // An ignored package makes no demands, though others may still require its features.
            if (ignored && ignored->count(p)) continue;
            const ModPackage* pk = find_selected(catalog, p, selection_in(e, p));
            if (!pk) continue;
            for (const ModFeatureRequirement& t : pk->requirements) {
                // Read again for each requirement, because an earlier one may have changed or
                // created this package's entry in `e`.
                const ModSelection& sp = selection_in(e, p);
                const ModFeature* f = find_feature(pk->features, t.feature);
                if (!f || !feature_effectively_enabled(*f, sp)) continue;
                // Tested before the requirement is marked as handled, so one whose feature or
                // conditions do not hold yet is looked at again in later passes.
                if (!conditions_match(*pk, sp, t.feature, t.conditions)) continue;
                if (!handled.emplace(p, t.feature, t.package, t.requires_feature).second) continue;
                const auto q_entry = catalog.find(t.package);
                if (q_entry == catalog.end() || q_entry->second.empty()) {
                    report(p, t, "package " + t.package + " is not in this build's mod catalog");
                    continue;
                }
                const ModSelection& sq = selection_in(e, t.package);
                const ModPackage* qk = find_selected(catalog, t.package, sq);
                if (!qk) {
                    report(p, t, "the selected version of " + t.package + " is not installed");
                    continue;
                }
                if (!version_satisfies(qk->version, t.version)) {
                    report(p, t, t.package + " " + qk->version + " does not satisfy " + t.version);
                    continue;
                }
                const ModFeature* g = find_feature(qk->features, t.requires_feature);
                if (!g || g->legacy) {
                    report(p, t, t.package + " " + qk->version + " has no feature " + t.requires_feature);
                    continue;
                }
                // Already on, so there is nothing to change and no implicit feature to record.
                if (feature_effectively_enabled(*g, sq)) continue;
                // Changes are made on a copy, so a failed attempt leaves the required package as
                // it was and only adds a report.
                ModSelection w = sq;
                ModFeatureSelection& on = w.features[g->id];
                on.enabled = true;
                on.enabled_explicit = true;
                std::set<std::string> visiting;
                std::string reason;
                if (apply_feature_requirements(*qk, w, g->id, visiting, &reason)) {
                    e[t.package] = std::move(w);
                    changed = true;
                    // The enabled package and feature come first, then the pair that required
                    // them, in the field order of ImplicitFeature.
                    if (implicit) implicit->push_back({t.package, g->id, p, t.feature});
                } else {
                    report(p, t, reason);
                }
            }
        }
    }
    return e;
}

// True only for a feature that is off in the stored selections but switched on by a requirement.
// The list of such features is cached, since building it goes through the whole catalog.
bool ModPackageManager::feature_implicitly_enabled(std::string_view package_id, std::string_view feature_id) const {
    if (feature_enabled(package_id, feature_id)) return false;
    // The list depends on the catalog and the stored selections, so a change in either rebuilds
    // it. The selections are compared by value, which catches edits made directly to the map.
    if (!implicit_cache_valid_ || implicit_cache_revision_ != catalog_revision_ ||
        implicit_cache_selections_ != selections) {
        // effective_selections appends to the list it is given, so without this the old entries
        // would remain.
        implicit_cache_.clear();
        effective_selections(&implicit_cache_, nullptr, nullptr);
        implicit_cache_selections_ = selections;
        implicit_cache_revision_ = catalog_revision_;
        implicit_cache_valid_ = true;
    }
    for (const ModResolution::ImplicitFeature& i : implicit_cache_)
        if (i.package == package_id && i.feature == feature_id) return true;
    return false;
}

}  // namespace Kelvane
