// feature_implicitly_enabled runs a whole effective-selection pass per query,
// and the launcher asks it per package and version every frame: a catalog of
// 50 packages, each requiring a feature of the next, all switched on from
// the first.
#include <benchmark/benchmark.h>

#include <string>

#include "mods/mod_package_manager.h"

namespace {

using namespace KelvaneV4;

ModPackageManager chained_catalog(int packages) {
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
        if (i + 1 < packages) {
            ModFeatureRequirement r;
            r.feature = "main";
            r.package = "pkg" + std::to_string(101 + i);
            r.requires_feature = "main";
            r.version = ">=1.0.0";
            p.requirements.push_back(r);
        }
        m.catalog[p.id][p.version] = p;
    }
    m.set_feature_enabled("pkg100", "main", true, nullptr);
    return m;
}

void BM_FeatureImplicitlyEnabled50(benchmark::State& state) {
    const ModPackageManager m = chained_catalog(50);
    int i = 0;
    for (auto _ : state) {
        const std::string id = "pkg" + std::to_string(100 + (i++ % 50));
        benchmark::DoNotOptimize(m.feature_implicitly_enabled(id, "main"));
    }
    if (!m.feature_implicitly_enabled("pkg149", "main")) state.SkipWithError("the chain did not reach the end");
}
BENCHMARK(BM_FeatureImplicitlyEnabled50)->Unit(benchmark::kMicrosecond);

}  // namespace
