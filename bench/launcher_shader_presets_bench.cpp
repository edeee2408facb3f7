// The shader row walks the preset folder on every frame it is drawn: the walk
// over a tree of 2,000 files (1,600 presets in 100 folders, 400 other files,
// one skipped "_" folder), and the row's whole per-frame lookup, the walk plus
// matching a stored path that names no preset (items per second = frames).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "launcher/views/frame/views_internal.h"
#include "launcher/views/settings/shader_presets.h"

namespace {

namespace fs = std::filesystem;

struct PresetTree {
    std::string root;
    PresetTree() {
        char tmpl[] = "/tmp/kv_shader_bench_XXXXXX";
        root = mkdtemp(tmpl);
        const std::string shaders = root + "/assets/shaders";
        for (int d = 0; d < 100; ++d) {
            const std::string dir = shaders + (d == 0 ? "/_passes" : "/pack-" + std::to_string(d));
            fs::create_directories(dir);
            for (int f = 0; f < 20; ++f) {
                const char* ext = f < 8 ? ".glslp" : f < 16 ? ".glsl" : f < 18 ? ".slangp" : ".png";
                std::ofstream(dir + "/crt_preset-" + std::to_string(f) + ext) << "x";
            }
        }
        views_set_asset_base_for_test((root + "/").c_str());
        shader_presets_reset_for_test();
    }
    ~PresetTree() {
        views_set_asset_base_for_test("");
        shader_presets_reset_for_test();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

void BM_ShaderPresetScan2000Files(benchmark::State& state) {
    PresetTree tree;
    for (auto _ : state) {
        refresh_shader_presets();
        benchmark::DoNotOptimize(g_shader_presets.data());
    }
    state.counters["presets"] = double(g_shader_presets.size());
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ShaderPresetScan2000Files)->Unit(benchmark::kMillisecond);

void BM_ShaderRowLookup2000Files(benchmark::State& state) {
    PresetTree tree;
    const std::string custom = tree.root + "/custom.glsl";
    std::ofstream(custom) << "x";
    for (auto _ : state) {
        refresh_shader_presets();
        const ShaderCurrent stored(custom.c_str());
        bool found = false;
        for (const ShaderPresetEntry& p : g_shader_presets) found = found || stored.matches(p);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ShaderRowLookup2000Files)->Unit(benchmark::kMillisecond);

}  // namespace
