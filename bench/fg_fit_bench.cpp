// The camera fit and the placement at half way over one real frame: 4,000
// sourced triangles in four views, each view's camera turned and moved.
#include <benchmark/benchmark.h>

#include <vector>

#include "render/effects/framegen/fg_fit.h"
#include "tests/render/effects/framegen/fg_scene.h"

namespace {

void BM_FgCamFitAndPlace(benchmark::State& state) {
    FgFramePair f;
    for (uint32_t v = 1; v <= 4; ++v) {
        f.camera = FgMotion::turn(0.2, 1, 0.1 * v, 0.02 * v, 5.0 * v, -3, 12);
        f.triangles(1000, v);
    }
    FgPrimList a = f.older.list(), b = f.newer.list();
    FgCamParams prm;
    fg_cam_defaults(&prm);
    FgFitResult res{};
    std::vector<FgVertexPlacement> pl(3 * b.count);
    std::vector<float> x(3 * b.count), y(3 * b.count), margins(4 * k_fg_fit_views);
    for (auto _ : state) {
        const int ok = fg_cam_fit(&a, &b, &prm, &res, pl.data());
        fg_cam_place(&b, &res, pl.data(), 0.5f, x.data(), y.data(), margins.data());
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(x.data());
    }
    if (!res.ok) state.SkipWithError(res.reason ? res.reason : "fit failed");
    state.counters["triangles"] = double(b.count);
}
BENCHMARK(BM_FgCamFitAndPlace)->Unit(benchmark::kMillisecond);

}  // namespace
