// The resolver: which packages take part for one game image, their checks
// against each other, their dependency order, and the compiled, checked and
// fingerprinted plan. Read-only on the manager; problems are lines of text.
#include <algorithm>
#include <set>
#include <string_view>

#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_values.h"
#include "mods/plan/mod_plan.h"
#include "mods/plan/mod_selection_rules.h"
#include "mods/plugins/mod_plugins.h"

namespace Kelvane {

namespace {

// The text after this prefix is the id of the resolver: "builtin:abc" looks up "abc".
constexpr std::string_view k_builtin_prefix = "builtin:";

// An empty digest in a target accepts any image, so a target may be tied to a game, to an
// executable, to a disc or to a combination of them.
bool target_matches(const ModTarget& t, const std::string& game_id, const std::string& exe_sha256,
                    const std::string& disc_sha256) {
    return (t.game_id == "*" || t.game_id == game_id) && (t.exe_sha256.empty() || t.exe_sha256 == exe_sha256) &&
           (t.disc_sha256.empty() || t.disc_sha256 == disc_sha256);
}

// A target names another game when its game id is another's, or, for "*",
// when a digest it gives is another image's. A target that names this game
// with another executable or disc says the mod does not fit this copy.
bool target_names_other_game(const ModTarget& t, const std::string& game_id, const std::string& exe_sha256,
                             const std::string& disc_sha256) {
    // For a named game only the id counts. The digests matter only to a "*" target, where they are
    // the sole hint of which image was meant.
    if (t.game_id != "*") return t.game_id != game_id;
    return (!t.exe_sha256.empty() && t.exe_sha256 != exe_sha256) ||
           (!t.disc_sha256.empty() && t.disc_sha256 != disc_sha256);
}

bool targets_only_other_games(const ModPackage& p, const std::string& game_id, const std::string& exe_sha256,
                              const std::string& disc_sha256) {
    // all_of is true for an empty list, so the first test keeps a package without targets from
    // counting as another game's. In resolve() such a package, once enabled, gets the "does not
    // target" error instead.
    return !p.targets.empty() && std::all_of(p.targets.begin(), p.targets.end(), [&](const ModTarget& t) {
        return target_names_other_game(t, game_id, exe_sha256, disc_sha256);
    });
}

const ModFeature* first_enabled_feature(const ModPackage& package, const ModSelection& selection) {
    for (const ModFeature& f : package.features)
        if (feature_effectively_enabled(f, selection)) return &f;
    return nullptr;
}

bool is_builtin(const ModPackage& package) { return std::string_view(package.resolver).starts_with(k_builtin_prefix); }

// Whether `to` is reachable from `from` through dependencies among `active`.
bool depends_on(const std::string& from, const std::string& to, const ModActivePackages& active) {
    std::set<std::string> seen;
    std::vector<std::string> todo{from};
    while (!todo.empty()) {
        const std::string id = todo.back();
        todo.pop_back();
        const auto it = active.find(id);
        if (it == active.end()) continue;
        for (const ModRequirement& d : it->second->dependencies) {
            if (d.id == to) return true;
            // Each id is queued once, which ends the search even when it runs into a cycle that
            // does not contain `to`.
            if (seen.insert(d.id).second) todo.push_back(d.id);
        }
    }
    return false;
}

// Leaves out, with their reasons, the packages whose dependencies cannot be
// met: missing or disabled, of a version out of range, or in a cycle; then
// the packages that depended on those, until every one left is met.
void refuse_unmet_dependencies(ModActivePackages& active, std::vector<std::string>& refused) {
    for (bool changed = true; changed;) {
        changed = false;
        // Ids are collected and erased after the pass, so every package in a round is judged
        // against the same set and the map is not changed while it is being iterated.
        std::set<std::string> out;
        for (const auto& [id, p] : active) {
            for (const ModRequirement& d : p->dependencies) {
                const auto dep = active.find(d.id);
                if (dep == active.end())
                    refused.push_back(p->id + " requires enabled package " + d.id);
                else if (!version_satisfies(dep->second->version, d.version))
                    refused.push_back(p->id + " requires " + d.id + " " + d.version);
                else
                    continue;
                // Reached for each unmet dependency, so a package with two of them gets two lines
                // but is removed once.
                out.insert(id);
            }
        }
        // Cycles are looked for only when every dependency is present in a fitting version. Only
        // members of a cycle are taken here; a package that merely depends on one is refused in
        // the next round, when its dependency is gone.
        if (out.empty()) {
            for (const auto& [id, p] : active)
                if (depends_on(id, id, active)) {
                    refused.push_back("dependency cycle includes " + id);
                    out.insert(id);
                }
        }
        for (const std::string& id : out) active.erase(id);
        changed = !out.empty();
    }
}

// Adds errors but removes nothing: a single line from here stops resolve() before compilation.
void check_package(const ModPackage& p, const ModActivePackages& active,
                   const std::map<std::string, ModSelection>& selections, std::vector<std::string>& errors) {
    // Conflicts are read from this package's side. If two active packages name each other, both
    // checks add a line.
    for (const std::string& other : p.conflicts)
        if (active.count(other)) errors.push_back(p.id + " conflicts with " + other);
    const ModSelection& selection = selection_in(selections, p.id);
    std::string feature, reason;
    if (!package_constraints_satisfied(p, selection, feature, reason)) errors.push_back(p.id + "/" + feature + ": " + reason);
    if (selections.count(p.id)) {
        for (const ModOption& o : p.options) {
            const ModFeature* f = find_feature(p.features, o.feature);
            // Values stored for a feature that is off are not checked, so an outdated value there
            // does not block the plan.
            if (!f || !feature_effectively_enabled(*f, selection)) continue;
            const std::map<std::string, std::string>* values = nullptr;
            // A legacy feature keeps its values directly on the selection; other features have a
            // record of their own, which may be missing.
            if (f->legacy) values = &selection.values;
            else if (const ModFeatureSelection* fs = find_feature_selection(p, selection, o.feature)) values = &fs->values;
            if (!values) continue;
            const auto v = values->find(o.id);
            // An option without a stored value is skipped; only a stored value can be invalid
            // here.
            if (v != values->end() && !valid_option_value(o, v->second))
                errors.push_back(p.id + "/" + o.feature + ": invalid value for " + o.id);
        }
    }
    if (is_builtin(p)) {
        const std::string id = p.resolver.substr(k_builtin_prefix.size());
        // Checked before anything is compiled, so an unavailable resolver is reported together
        // with the other packages' errors.
        if (!mod_builtin_resolver(id)) errors.push_back(p.id + ": built-in resolver is unavailable: " + id);
    }
}

// `not_seen` must stay 0, because visit() creates missing entries through the map's operator[],
// which sets them to zero.
enum Visit { not_seen = 0, in_progress = 1, done = 2 };

// Depth-first walk that adds a package after its dependencies. If a requires c and b, the order is
// b, c, a. check_plan_conflicts relies on this order, since the first of two conflicting
// contributions stays.
void visit(const std::string& id, const ModActivePackages& active, std::map<std::string, Visit>& state,
           ModResolution& plan) {
    Visit& s = state[id];
    if (s == done) return;
    // Meeting an unfinished package again means a cycle. refuse_unmet_dependencies has already
    // removed those from `active`, so this also keeps the recursion finite should the two ever
    // disagree.
    if (s == in_progress) {
        plan.errors.push_back("dependency cycle includes " + id);
        return;
    }
    s = in_progress;
    const ModPackage* p = active.at(id);
    std::vector<std::string> deps;
    // Filtering by `active` keeps the at() in the recursive call from throwing.
    for (const ModRequirement& d : p->dependencies)
        if (active.count(d.id)) deps.push_back(d.id);
    // Sorted so that the order does not depend on how the manifest lists its dependencies; the
    // package order also shapes the fingerprint.
    std::sort(deps.begin(), deps.end());
    for (const std::string& d : deps) visit(d, active, state, plan);
    state[id] = done;
    plan.packages.push_back(p);
}

// Adds one package's writes to the plan, through its declared patches or a built-in resolver.
// Problems go into `plan.errors`, and the caller goes on with the next package.
void compile_package(const ModPackage& p, const ModSelection& selection, const ModBuiltinResolverContext& context,
                     ModResolution& plan) {
    if (p.resolver == "declarative") {
        compile_package_patches(p, selection, plan);
        return;
    }
    const std::string id = p.resolver.size() > k_builtin_prefix.size() ? p.resolver.substr(k_builtin_prefix.size())
                                                                         : std::string();
    const ModBuiltinResolverFunction* resolver = mod_builtin_resolver(id);
    // Only a record not made by the manifest reader gets here unchecked.
    if (!resolver) {
        plan.errors.push_back(p.id + ": built-in resolver is unavailable: " + id);
        return;
    }
    // A resolver that fails silently still needs a line, or the plan would pass as good. The list
    // is shared by the whole plan, so the generic text appears only when nothing else was
    // reported.
    if (!(*resolver)(p, selection, context, plan.writes, plan.errors) && plan.errors.empty())
        plan.errors.push_back(p.id + ": built-in resolver failed");
}

// Empties what a failed plan would have contributed. The errors, diagnostics, refused packages and
// implicit features stay, so the caller can still show them.
void clear_plan_lists(ModResolution& plan) {
    plan.packages.clear();
    plan.writes.clear();
    plan.overlays.clear();
    plan.derived_discs.clear();
    plan.plugins.clear();
    plan.resources.clear();
}

}  // namespace

ModResolution ModPackageManager::resolve(const std::string& game_id, const std::string& exe_sha256,
                                         const std::string& disc_sha256, bool skip_prepared) const {
    ModResolution plan;
    // Another game's packages switch nothing on through their requirements.
    std::set<std::string> other_games;
    // Judged from the stored selections, because the effective ones are computed next and need
    // this set.
    for (const auto& [id, versions] : catalog) {
        const ModPackage* p = find_selected(catalog, id, selection_in(selections, id));
        if (p && targets_only_other_games(*p, game_id, exe_sha256, disc_sha256)) other_games.insert(id);
    }
    const std::map<std::string, ModSelection> effective =
        effective_selections(&plan.implicit_features, &plan.diagnostics, &plan.errors, &other_games);

    ModActivePackages active;
    for (const auto& [id, versions] : catalog) {
        const ModSelection& selection = selection_in(effective, id);
        const ModPackage* p = find_selected(catalog, id, selection);
        if (!p) {
            // An entry whose version is not installed is an error; a catalog package without an
            // entry is passed over.
            if (effective.count(id)) plan.errors.push_back("selected package/version is not installed: " + id);
            continue;
        }
        // A package with no feature on takes no part and is not tested against the image.
        if (!first_enabled_feature(*p, selection)) continue;
        // One fitting target is enough. If none fits, the package waits for its game when all its
        // targets name others; if at least one names this game with another image, it is an error.
        if (std::any_of(p->targets.begin(), p->targets.end(),
                        [&](const ModTarget& t) { return target_matches(t, game_id, exe_sha256, disc_sha256); }))
            active.emplace(id, p);
        else if (other_games.count(id))
            // One state.toml serves every game: another game's mod waits for it.
            plan.other_games.push_back(id);
        else
            plan.errors.push_back("package does not target this game/image: " + id);
    }

    // Runs before the package checks, so a refused package no longer counts in another's conflict
    // list. Its reasons go to `refused` and do not fail the plan.
    refuse_unmet_dependencies(active, plan.refused);
    for (const auto& [id, p] : active) check_package(*p, active, effective, plan.errors);

    std::map<std::string, Visit> state;
    for (const auto& [id, p] : active) visit(id, active, state, plan);

    // Errors so far come from selection, targets and package checks. Nothing has been compiled
    // yet, so `packages` is the only contribution list to empty.
    if (!plan.errors.empty()) {
        plan.packages.clear();
        return plan;
    }

    const ModBuiltinResolverContext context{active, effective};
    // Goes in dependency order, so a dependency's writes are already in the plan when the packages
    // that need it are compiled.
    for (const ModPackage* p : plan.packages) {
        const ModSelection& selection = selection_in(effective, p->id);
        compile_package(*p, selection, context, plan);
        collect_package_content(*this, *p, selection, active, effective, skip_prepared, plan);
    }

    // Must come before the fingerprint, which should describe the contributions that survive, and
    // before the test for errors, because conflicts are reported there.
    check_plan_conflicts(plan);

    if (plan.errors.empty()) {
        // The fingerprint reads the selections the plan was built from.
        plan.selections = effective;
        plan.fingerprint = plan_fingerprint(plan, disc_sha256);
        plan.ok = true;
    } else {
        clear_plan_lists(plan);
    }
    return plan;
}

}  // namespace Kelvane
