// The rules every selection consumer shares (the edits, the effective
// selections, the resolver): the enabled state of a feature, effective option
// values and resource paths, and the in-package feature constraints.
#pragma once
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "mods/packages/mod_package.h"
#include "mods/plan/mod_selection.h"

namespace Kelvane {

// The package's entry, or an empty selection (nothing chosen) when none.
const ModSelection& selection_in(const std::map<std::string, ModSelection>& selections, std::string_view id);
// One feature and, when not the synthetic "legacy" one, nothing else.
bool mod_package_is_legacy(const ModPackage& package);
// Legacy: the package switch; else an explicit choice; else the default.
bool feature_effectively_enabled(const ModFeature& feature, const ModSelection& selection);
// Null for an unknown or the legacy feature, or when the selection has none.
const ModFeatureSelection* find_feature_selection(const ModPackage& package, const ModSelection& selection,
                                                  std::string_view feature_id);
std::string effective_option_value(const ModPackage& package, const ModSelection& selection,
                                   std::string_view feature_id, std::string_view option_id);
// The user's path, else a manifest default that really lies inside the
// package folder, else `generated_default`; possibly empty.
std::filesystem::path effective_resource_path(const ModPackage& package, const ModSelection& selection,
                                              std::string_view feature_id, std::string_view resource_id,
                                              const std::filesystem::path& generated_default);

bool runtime_constraint_satisfied(const ModPackage& package, const ModSelection& selection,
                                  const ModConstraint& constraint, std::string* reason);
// At the first failing constraint: its feature and reason, false.
bool package_constraints_satisfied(const ModPackage& package, const ModSelection& selection,
                                   std::string& failing_feature, std::string& reason);
// Switches on what `feature_id` requires inside the package (not the
// feature itself); `visiting` holds the current path and ends as it began.
bool apply_feature_requirements(const ModPackage& package, ModSelection& selection, const std::string& feature_id,
                                std::set<std::string>& visiting, std::string* error);
// Switches off, until nothing changes, every feature whose requires_feature
// constraint no longer holds.
void cascade_unsatisfied_feature_requirements(const ModPackage& package, ModSelection& selection);
bool conditions_match(const ModPackage& package, const ModSelection& selection, std::string_view feature_id,
                      const ModConditionMap& conditions);

}  // namespace Kelvane
