// Effective enabled state, option values and resource paths of a selection,
// and the constraints that tie the features of one package together.
#include "mods/plan/mod_selection_rules.h"

#include <system_error>

#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_values.h"

namespace fs = std::filesystem;

namespace Kelvane {

// Merges a stored selection with the package manifest to find what actually applies: a stored
// choice wins, otherwise the manifest's default does. The constraint checks read feature state and
// option values through the same lookups as other callers, so they judge effective values rather
// than raw entries. Two functions write to the selection: one switches on what a feature needs,
// the other switches off features whose needs are unmet. The reference returned here points into
// the caller's map or to a shared empty selection, so it must not outlive the map.
const ModSelection& selection_in(const std::map<std::string, ModSelection>& selections, std::string_view id) {
    static const ModSelection k_no_selection{};
    const auto s = selections.find(std::string(id));
    return s == selections.end() ? k_no_selection : s->second;
}

bool mod_package_is_legacy(const ModPackage& package) {
    return package.features.size() == 1 && package.features[0].legacy;
}

bool feature_effectively_enabled(const ModFeature& feature, const ModSelection& selection) {
    if (feature.legacy) return selection.enabled;
    // An entry alone is not a choice: one created just to hold a value has enabled_explicit false
    // and must still follow default_enabled.
    if (const auto s = selection.features.find(feature.id); s != selection.features.end() && s->second.enabled_explicit)
        return s->second.enabled;
    return feature.default_enabled;
}

const ModFeatureSelection* find_feature_selection(const ModPackage& package, const ModSelection& selection,
                                                  std::string_view feature_id) {
    const ModFeature* f = find_feature(package.features, feature_id);
    if (!f || f->legacy) return nullptr;
    const auto s = selection.features.find(std::string(feature_id));
    return s == selection.features.end() ? nullptr : &s->second;
}

std::string effective_option_value(const ModPackage& package, const ModSelection& selection,
                                   std::string_view feature_id, std::string_view option_id) {
    const ModFeature* f = find_feature(package.features, feature_id);
    // Legacy options live in the selection's own values map, those of other features in the
    // feature's entry. An unknown feature takes the else branch and gets null there.
    if (f && f->legacy) {
        if (const auto v = selection.values.find(std::string(option_id)); v != selection.values.end())
            return v->second;
    } else if (const ModFeatureSelection* fs = find_feature_selection(package, selection, feature_id)) {
        // Presence decides, not content: a stored empty string is returned as the value, whereas
        // effective_resource_path treats an empty path as no choice.
        if (const auto v = fs->values.find(std::string(option_id)); v != fs->values.end()) return v->second;
    }
    const ModOption* o = find_option(package.options, feature_id, option_id);
    return o ? o->default_value : std::string();
}

namespace {

// A manifest default that stays inside the package folder once links are
// resolved, of the kind the resource names; empty otherwise.
fs::path checked_package_default(const ModPackage& package, const ModResource& resource) {
    const fs::path m = package.directory / archive_name_path(resource.default_path);
    const bool want_folder = resource.format == "folder" || resource.format == "directory";
    std::error_code ec;
    // The status call follows links, so the type is that of the target. A missing file or an error
    // matches neither kind, and the default is refused without throwing.
    const fs::file_status st = fs::status(m, ec);
    const fs::file_type type = ec ? fs::file_type::none : st.type();
    if (type != (want_folder ? fs::file_type::directory : fs::file_type::regular)) return {};
    std::error_code ec_m, ec_dir;
    const fs::path canonical_m = fs::canonical(m, ec_m);
    const fs::path canonical_dir = fs::canonical(package.directory, ec_dir);
    if (ec_m || ec_dir) return {};
    // Both paths are canonical here, so real locations are compared. With the package at /p/a, a
    // link to /p/b/x gives ../b/x, whose first component is refused below; /p/a/x gives x and
    // passes.
    const fs::path rel = canonical_m.lexically_relative(canonical_dir);
    if (rel.empty() || rel.is_absolute()) return {};
    if (*rel.begin() == "..") return {};
    return m;
}

}  // namespace

fs::path effective_resource_path(const ModPackage& package, const ModSelection& selection,
                                 std::string_view feature_id, std::string_view resource_id,
                                 const fs::path& generated_default) {
    const ModFeature* f = find_feature(package.features, feature_id);
    // Legacy and unknown features get an empty path, not even generated_default.
    if (!f || f->legacy) return {};
    if (const ModFeatureSelection* fs = find_feature_selection(package, selection, feature_id)) {
        const auto chosen = fs->resources.find(std::string(resource_id));
        if (chosen != fs->resources.end() && !chosen->second.empty()) return fs::path(chosen->second);
    }
    const ModResource* r = find_resource(package.resources, feature_id, resource_id);
    // A default the manifest names decides alone: a refused one never falls
    // back to a generated default.
    if (r && !r->default_path.empty() && !package.directory.empty()) return checked_package_default(package, *r);
    return generated_default;
}

bool runtime_constraint_satisfied(const ModPackage& package, const ModSelection& selection,
                                  const ModConstraint& constraint, std::string* reason) {
    const ModFeature* f = find_feature(package.features, constraint.feature);
    // A constraint binds only while its own feature is on; otherwise it counts as met.
    if (!f || !feature_effectively_enabled(*f, selection)) return true;
    switch (constraint.kind) {
    case ModConstraintKind::requires_feature: {
        const ModFeature* g = find_feature(package.features, constraint.requires_feature);
        const std::string label = g && !g->name.empty() ? g->name : constraint.requires_feature;
        if (!g || !feature_effectively_enabled(*g, selection)) {
            if (reason) *reason = "requires " + label + " to be enabled";
            return false;
        }
        if (constraint.requires_option.empty()) return true;
        // Strings are compared exactly, so 01 does not satisfy 1. An untouched option whose
        // default matches is enough.
        if (effective_option_value(package, selection, constraint.requires_feature, constraint.requires_option) ==
            constraint.requires_value)
            return true;
        if (reason) {
            const ModOption* o = find_option(package.options, constraint.requires_feature, constraint.requires_option);
            const std::string option_label = o && !o->label.empty() ? o->label : constraint.requires_option;
            *reason = "requires " + label + " " + option_label + " = " + constraint.requires_value;
        }
        return false;
    }
    case ModConstraintKind::ordered_integer:
        return constraint_satisfied(
            package, constraint,
            [&](const std::string& option) {
                return effective_option_value(package, selection, constraint.feature, option);
            },
            reason);
    }
    // A kind without a case above counts as failed, so a new kind needs its own case.
    if (reason) *reason = "unsupported constraint kind";
    return false;
}

bool package_constraints_satisfied(const ModPackage& package, const ModSelection& selection,
                                   std::string& failing_feature, std::string& reason) {
    for (const ModConstraint& c : package.constraints) {
        std::string own;
        if (!runtime_constraint_satisfied(package, selection, c, &own)) {
            failing_feature = c.feature;
            reason = std::move(own);
            return false;
        }
    }
    return true;
}

// Walks the requirements depth first, marking each as an explicit choice so that its default no
// longer decides. On failure, what was already switched on stays in the selection, so a caller
// wanting all or nothing must work on a copy.
bool apply_feature_requirements(const ModPackage& package, ModSelection& selection, const std::string& feature_id,
                                std::set<std::string>& visiting, std::string* error) {
    // Ends cycles: with A requiring B and B requiring A, the second visit to A returns true at
    // once.
    if (!visiting.insert(feature_id).second) return true;
    for (const ModConstraint& c : package.constraints) {
        if (c.kind != ModConstraintKind::requires_feature || c.feature != feature_id) continue;
        const ModFeature* g = find_feature(package.features, c.requires_feature);
        if (!g || g->legacy) {
            if (error) *error = feature_id + ": has an invalid feature requirement";
            visiting.erase(feature_id);
            return false;
        }
        ModFeatureSelection& required = selection.features[c.requires_feature];
        required.enabled = true;
        required.enabled_explicit = true;
        // Replaces any value already stored; if two constraints demand different values, the one
        // applied last stays.
        if (!c.requires_option.empty()) required.values[c.requires_option] = c.requires_value;
        if (!apply_feature_requirements(package, selection, c.requires_feature, visiting, error)) {
            visiting.erase(feature_id);
            return false;
        }
    }
    visiting.erase(feature_id);
    return true;
}

// Repeats because switching one feature off can break a constraint already passed. With A needs B
// listed before B needs C, and C off, the first pass drops B, the second drops A and the third
// finds nothing to do. Nothing is switched on here, so the loop must end.
void cascade_unsatisfied_feature_requirements(const ModPackage& package, ModSelection& selection) {
    for (bool changed = true; changed;) {
        changed = false;
        for (const ModConstraint& c : package.constraints) {
            if (c.kind != ModConstraintKind::requires_feature) continue;
            const ModFeature* f = find_feature(package.features, c.feature);
            // Legacy must be skipped: its state comes from selection.enabled, so the write below
            // would not switch it off and the loop would never end.
            if (!f || f->legacy || !feature_effectively_enabled(*f, selection)) continue;
            if (runtime_constraint_satisfied(package, selection, c, nullptr)) continue;
            ModFeatureSelection& off = selection.features[c.feature];
            off.enabled = false;
            off.enabled_explicit = true;
            changed = true;
        }
    }
}

// All conditions must hold, so an empty map matches. An undeclared option with no stored value
// reads as empty and matches only an empty condition value.
bool conditions_match(const ModPackage& package, const ModSelection& selection, std::string_view feature_id,
                      const ModConditionMap& conditions) {
    for (const auto& [option, value] : conditions)
        if (effective_option_value(package, selection, feature_id, option) != value) return false;
    return true;
}

}  // namespace Kelvane
