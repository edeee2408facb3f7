// DuckStation-layout packs at draw time, against a pack of 20,000
// replacements: a repeated draw answered from the cache, a draw whose page
// changed under it (a fresh lookup), and a VRAM write far from anything
// tracked or sampled.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/duck_pack_bench_keys.h"
#include "render/hd_textures/duck_texture_pack.h"

namespace fs = std::filesystem;

using duck_bench::key_for;
using duck_bench::name_of;

namespace {

struct Scene {
    fs::path root;
    std::vector<uint16_t> vram = std::vector<uint16_t>(k_duck_texture_vram_words);
    DuckTexturePack* pack = nullptr;
    HdTextureDrawQuery query{};

    Scene() {
        for (size_t i = 0; i < vram.size(); ++i) vram[i] = uint16_t(i * 2654435761u >> 9);
        root = fs::temp_directory_path() / ("kelvane-duck-match-bench-" + std::to_string(getpid()));
        std::vector<std::string> names;
        for (int i = 0; i < 19999; ++i) names.push_back(name_of(key_for(i), ".png"));
        // The one the benchmarked draw finds: a C16 area at page (512, 0).
        DuckTextureKey hit{};
        hit.kind = DUCK_TEXTURE_TEXPAGE;
        hit.mode = DUCK_TEXTURE_C16;
        hit.texture_hash = duck_texture_hash_rect(vram.data(), vram.size(), 512, 0, 64, 64);
        hit.source_width = 256;
        hit.source_height = 256;
        hit.width = 64;
        hit.height = 64;
        names.push_back(name_of(hit, ".png"));
        for (size_t i = 0; i < names.size(); ++i) {
            const fs::path folder = root / "replacements" / ("set" + std::to_string(i % 100));
            if (i < 100) fs::create_directories(folder);
            std::ofstream(folder / names[i]);
        }
        char error[256];
        if (!duck_texture_pack_create(root.string().c_str(), &pack, error, sizeof error)) pack = nullptr;
        // A thousand small uploads in the lower half, away from the draw.
        for (int i = 0; i < 1000; ++i)
            duck_texture_pack_track_upload(pack, uint16_t(512 + (i % 64) * 8), uint16_t(256 + (i / 64) * 16), 8, 16,
                                           vram.data(), vram.size());
        query = HdTextureDrawQuery{512, 0, DUCK_TEXTURE_C16, 0, 255, 0, 255, 0, 0, vram.data(), vram.size()};
    }
    ~Scene() {
        duck_texture_pack_destroy(pack);
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

size_t match_once(Scene& s) {
    DuckTextureMatch parts[64];
    size_t count = 0;
    benchmark::DoNotOptimize(duck_texture_pack_match_parts(s.pack, &s.query, 0, parts, 64, &count));
    return count;
}

void BM_DuckMatchRepeatedDraw(benchmark::State& state) {
    Scene& s = scene();
    if (!s.pack) return state.SkipWithError("pack not created");
    size_t parts = match_once(s);
    for (auto _ : state) parts = match_once(s);
    state.counters["parts"] = double(parts);
}
BENCHMARK(BM_DuckMatchRepeatedDraw);

// Each round rewrites one word of the sampled page, so the cached answer and
// every hashed area on that 64-word page go stale.
void BM_DuckMatchChangedDraw(benchmark::State& state) {
    Scene& s = scene();
    if (!s.pack) return state.SkipWithError("pack not created");
    size_t parts = 0;
    for (auto _ : state) {
        duck_texture_pack_invalidate(s.pack, 700, 200, 1, 1);
        parts = match_once(s);
    }
    state.counters["parts"] = double(parts);
}
BENCHMARK(BM_DuckMatchChangedDraw);

void BM_DuckInvalidateFarAway(benchmark::State& state) {
    Scene& s = scene();
    if (!s.pack) return state.SkipWithError("pack not created");
    match_once(s);
    for (auto _ : state) duck_texture_pack_invalidate(s.pack, 64, 100, 16, 16);
    state.counters["uploads_tracked"] = 1000;
}
BENCHMARK(BM_DuckInvalidateFarAway);

}  // namespace
