// The resolver's stages over a plan: patch compilation, the conflict checks
// over the compiled plan, and its fingerprint.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "mods/packages/mod_package.h"
#include "mods/plan/mod_contexts.h"
#include "mods/plan/mod_resolution.h"
#include "mods/plan/mod_selection.h"

namespace Kelvane {

class ModPackageManager;

// Appends the package's derived discs (legacy packages) and guarded writes;
// encoding failures become lines of `plan.errors`.
void compile_package_patches(const ModPackage& package, const ModSelection& selection, ModResolution& plan);

// The package's disc overlays, plug-ins and resources under its effective
// selection; `active` and `selections` decide overlays that depend on other
// packages' features. Verified content is read once per call.
void collect_package_content(const ModPackageManager& manager, const ModPackage& package,
                             const ModSelection& selection, const ModActivePackages& active,
                             const std::map<std::string, ModSelection>& selections, bool skip_prepared,
                             ModResolution& plan);

// "main_exe", "disc_raw", and "disc_user" for any other value.
const char* mod_target_name(ModPatchTarget target);
// "main_exe:0x80010000-0x80010001": one contested byte.
std::string byte_resource(ModPatchTarget target, uint64_t address);
// Derived discs, plug-ins, writes, overlays, in that order; the first of any
// conflicting pair stays and every diagnostic's message joins `errors`.
void check_plan_conflicts(ModResolution& plan);

// The text the fingerprint digests, from the plan's final lists and its
// effective selections.
std::string plan_fingerprint_text(const ModResolution& plan, const std::string& source_disc_sha256);
// SHA-256 of that text, 64 lowercase hex digits.
std::string plan_fingerprint(const ModResolution& plan, const std::string& source_disc_sha256);

}  // namespace Kelvane
