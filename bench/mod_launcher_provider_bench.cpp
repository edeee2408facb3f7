// A launcher reads every package, feature and option record of the mod
// provider each frame; the getters walk the catalog from the start on every
// call. 50 packages of 3 features with 2 options each.
#include <benchmark/benchmark.h>

#include <string>

#include "mods/mod_launcher_provider.h"
#include "mods/session/mod_runtime_state.h"

namespace {

using namespace Kelvane;

// Writes packages straight into the manager's catalog. Ids start at pkg100 so that they sort as
// text in the same order as their numbers.
void fill_catalog(ModPackageManager& m, int packages) {
    for (int i = 0; i < packages; ++i) {
        ModPackage p;
        p.id = "pkg" + std::to_string(100 + i);
        p.version = "1.0.0";
        p.name = "Package " + std::to_string(i);
        p.description = std::string(200, 'd');
        for (const char* id : {"main", "extra", "more"}) {
            ModFeature f;
            f.id = id;
            f.name = id;
            p.features.push_back(f);
            for (const char* option : {"a", "b"}) {
                ModOption o;
                o.feature = id;
                // The feature id is part of the option id, so the six options of a package stay
                // distinct, such as main_a and extra_a.
                o.id = std::string(id) + "_" + option;
                o.label = o.id;
                o.type = ModOptionType::integer;
                o.default_value = "1";
                o.max = 9;
                p.options.push_back(o);
            }
        }
        m.catalog[p.id][p.version] = p;
    }
    // The map was edited directly, so the manager has to be told once the packages are in.
    m.catalog_changed();
}

void BM_ProviderFullEnumeration50(benchmark::State& state) {
    mod_runtime_reset_for_test();
    // Fills the runtime's own manager, after the reset has cleared what an earlier benchmark left
    // in it.
    fill_catalog(mod_runtime_state().manager, 50);
    const VivovaLauncherCModProvider* p = mod_runtime_launcher_provider();
    VivovaLauncherCModPackage package;
    VivovaLauncherCModFeature feature;
    VivovaLauncherCModOption option;
    int records = 0;
    for (auto _ : state) {
        // Restarted on each pass, so the value checked after the loop is that of one enumeration.
        records = 0;
        const int packages = p->package_count(p->user_data);
        for (int i = 0; i < packages; ++i) {
            // A failed read is passed over without being counted, which leaves the total short and
            // trips the check at the end.
            if (!p->package_get(p->user_data, i, &package)) continue;
            ++records;
            // Adds the getter's return value, so the total comes out right if a successful read
            // returns 1.
            for (int o = 0; o < package.option_count; ++o) records += p->option_get(p->user_data, package.id, o, &option);
        }
        const int features = p->feature_count(p->user_data);
        for (int i = 0; i < features; ++i) {
            if (!p->feature_get(p->user_data, i, &feature)) continue;
            ++records;
            // Reaches the same options a second time, now through their feature, using the ids
            // from the record just read.
            for (int o = 0; o < feature.option_count; ++o)
                records += p->feature_option_get(p->user_data, feature.package_id, feature.id, o, &option);
        }
        benchmark::DoNotOptimize(records);
    }
    // 50 packages, 50 * 3 * 2 = 300 options by package, 50 * 3 = 150 features and the 300 options
    // again by feature make 800.
    if (records != 50 + 300 + 150 + 300) state.SkipWithError("not every record was read");
    state.counters["records"] = records;
    mod_runtime_reset_for_test();
}
BENCHMARK(BM_ProviderFullEnumeration50)->Unit(benchmark::kMicrosecond);

}  // namespace
