// Resource preparation: media preparers produce the content a package cannot
// ship (data taken from the user's own media), and what they produce becomes
// the selected path of the package's verified resources.
#include <algorithm>
#include <exception>
#include <utility>

#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_values.h"
#include "mods/plan/mod_selection_rules.h"
#include "mods/plugins/mod_plugins.h"
#include "runtime/diag/launch_timing.h"

namespace fs = std::filesystem;

namespace Kelvane {

namespace {

constexpr const char* k_canceled = "Preparation canceled.";

// Looks at the game id alone, not at the digests a target may give. A package without targets
// matches no game here.
bool targets_game(const ModPackage& package, const std::string& game_id) {
    return std::any_of(package.targets.begin(), package.targets.end(),
                       [&](const ModTarget& t) { return t.game_id == game_id || t.game_id == "*"; });
}

// State of one prepare_resources call. It holds references to the caller's arguments, so it must
// not outlive that call. Outputs collect in `working`, and `failure` holds the text for the
// caller.
struct Preparation {
    const ModPackageManager& manager;
    const std::string& game_id;
    const fs::path& source_path;
    const fs::path& import_root;
    const ModPrepareProgress& progress;
    std::map<std::string, ModSelection>& working;
    std::string failure;

    // Returns false so that a step can record its reason and give up in one statement.
    bool fail(std::string text) {
        failure = std::move(text);
        return false;
    }

    // Runs the preparer for one feature: gathers the inputs, calls it, then checks what it
    // returned. Each false return leaves its reason in `failure` and ends the whole run.
    bool feature(const ModPackage& package, const ModFeature& feature) {
        const MediaPreparer* preparer = mod_media_preparer(package.prepare);
        if (!preparer || !preparer->prepare) return fail(package.name + ": media preparer is not installed");
        // The callback is optional, and a false return from it cancels the preparation before the
        // preparer has started.
        if (progress && !progress(-1.0f, "Preparing " + feature.name)) return fail(k_canceled);

        ModPrepareContext context;
        context.package = &package;
        context.feature = feature.id;
        context.source_path = source_path;
        context.import_root = import_root;
        context.base_dir = manager.root.parent_path();
        context.progress = progress;
        for (const ModResource& r : package.resources) {
            if (r.feature != feature.id || !r.input_only) continue;
            // The stored selections: outputs of this call are not inputs yet.
            fs::path path = manager.feature_resource_path(package.id, feature.id, r.id);
            if (path.empty() && r.required) return fail(package.name + ": select " + r.label);
            // An optional input without a path is still entered, as an empty path, so the preparer
            // finds an entry for each declared input of the feature.
            context.inputs[r.id] = std::move(path);
        }

        std::map<std::string, fs::path> outputs;
        std::string error;
        {
            // The block limits the timing to the preparer call. On a failure or an exception the
            // scope ends without set_ok().
            HostLaunchTimingScope scope(k_launch_media_provider, package.id.c_str(), feature.id.c_str());
            if (!preparer->prepare(context, outputs, error)) return fail(package.name + ": " + error);
            scope.set_ok();
        }

        // An output is accepted only if the package declares it for this feature as a non-input
        // resource with a digest. One bad entry fails the run, and entries already written to
        // `working` are discarded with it.
        for (const auto& [id, path] : outputs) {
            const ModResource* r = find_resource(package.resources, feature.id, id);
            if (!r || r->input_only || r->sha256.empty())
                return fail("preparer returned an undeclared or unverified output");
            // A feature entry made here stays off and not explicit.
            working[package.id].features[feature.id].resources[id] = path.string();
        }
        // Checks the other direction: a required resource the preparer left out is a failure,
        // while an optional one may be absent.
        for (const ModResource& r : package.resources)
            if (r.feature == feature.id && !r.input_only && r.required && !outputs.count(r.id))
                return fail(package.name + ": preparer omitted " + r.label);
        return true;
    }

    bool run() {
        // Uses the effective selections, so features switched on by another package's requirements
        // are prepared too. They are computed once, before any outputs are recorded.
        const std::map<std::string, ModSelection> effective = manager.effective_selections(nullptr, nullptr, nullptr);
        for (const auto& entry : manager.catalog) {
            const std::string& id = entry.first;
            const ModPackage* package = manager.selected_package(id);
            if (!package || package->prepare.empty() || !targets_game(*package, game_id)) continue;
            const ModSelection& selection = selection_in(effective, id);
            for (const ModFeature& f : package->features)
                if (feature_effectively_enabled(f, selection) && !feature(*package, f)) return false;
        }
        // Last point at which the caller can cancel; after this the outputs replace the stored
        // selections.
        if (progress && !progress(-1.0f, "Verifying prepared content")) return fail(k_canceled);
        return true;
    }
};

}  // namespace

// All or nothing: the preparers' outputs go into a copy of the selections, which replaces the
// original only after every feature has succeeded. On failure `selections` is unchanged and
// `error`, if given, receives the reason.
bool ModPackageManager::prepare_resources(const std::string& game_id, const fs::path& source_path,
                                          const fs::path& import_root, std::string* error,
                                          const ModPrepareProgress& progress) {
    std::map<std::string, ModSelection> working = selections;
    // The initializers follow the declaration order of the fields in Preparation; the last, empty
    // one is `failure`.
    Preparation run{*this, game_id, source_path, import_root, progress, working, {}};
    bool ok = false;
    try {
        ok = run.run();
    } catch (const std::exception& e) {
        // A standard exception from a preparer or a filesystem call becomes an ordinary failure
        // with its text as the reason.
        run.failure = e.what();
    }
    if (!ok) {
        if (error) *error = run.failure;
        return false;
    }
    selections = std::move(working);
    return true;
}

}  // namespace Kelvane
