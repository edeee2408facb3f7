// feature_implicitly_enabled runs a whole effective-selection pass per query,
// and the launcher asks it per package and version every frame: a catalog of
// 50 packages, each requiring a feature of the next, all switched on from
// the first.
#include <benchmark/benchmark.h>

#include <string>

#include "mods/packages/mod_package_manager.h"

namespace {

using namespace Kelvane;

// `forward`: each package requires the next in id order, so one pass meets
// the whole chain; otherwise the previous one, which takes a pass per link.
ModPackageManager chained_catalog(int packages, bool forward) {
    ModPackageManager m("/mods");
    for (int i = 0; i < packages; ++i) {
        ModPackage p;
        p.id = "pkg" + std::to_string(100 + i);
        p.version = "1.0.0";
        for (const char* id : {"main", "extra", "more"}) {
            ModFeature f;
            f.id = id;
            p.features.push_back(f);
        }
        ModConstraint c;
        c.feature = "main";
        c.kind = ModConstraintKind::requires_feature;
        c.requires_feature = "extra";
        p.constraints.push_back(c);
        if (forward ? i + 1 < packages : i > 0) {
            ModFeatureRequirement r;
            r.feature = "main";
            r.package = "pkg" + std::to_string(forward ? 101 + i : 99 + i);
            r.requires_feature = "main";
            r.version = ">=1.0.0";
            p.requirements.push_back(r);
        }
        m.catalog[p.id][p.version] = p;
    }
    m.set_feature_enabled(forward ? "pkg100" : "pkg149", "main", true, nullptr);
    return m;
}

void BM_FeatureImplicitlyEnabled50(benchmark::State& state) {
    const bool forward = state.range(0) != 0;
    const ModPackageManager m = chained_catalog(50, forward);
    int i = 0;
    for (auto _ : state) {
        const std::string id = "pkg" + std::to_string(100 + (i++ % 50));
        benchmark::DoNotOptimize(m.feature_implicitly_enabled(id, "main"));
    }
    if (!m.feature_implicitly_enabled(forward ? "pkg149" : "pkg100", "main"))
        state.SkipWithError("the chain did not reach the end");
}
// 1: the chain in id order (one pass); 0: against it (a pass per package).
BENCHMARK(BM_FeatureImplicitlyEnabled50)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The pass itself, which every change of the selections or catalog pays once.
void BM_EffectiveSelections50(benchmark::State& state) {
    const ModPackageManager m = chained_catalog(50, state.range(0) != 0);
    for (auto _ : state) {
        std::vector<ModResolution::ImplicitFeature> implicit;
        benchmark::DoNotOptimize(m.effective_selections(&implicit, nullptr, nullptr));
    }
}
BENCHMARK(BM_EffectiveSelections50)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
