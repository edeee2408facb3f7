// DuckStation-layout packs: parsing replacement names, hashing a 256 x 256
// VRAM rectangle with XXH3-64, and creating a pack of 20,000 files in 100
// subfolders (the scan, the parse of every name, the indexes and grids).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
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

// Measures three separate costs of a replacement pack: parsing one file name, hashing one VRAM
// rectangle and creating a whole pack from disk. File names come from key_for and name_of, both
// fixed functions of an index, so every run works on the same input. PackTree lays out the files
// for the creation benchmark, which opens and destroys a pack on them in each iteration.
void BM_DuckTextureParseName(benchmark::State& state) {
    std::vector<std::string> names;
    for (int i = 0; i < 64; ++i) names.push_back(name_of(key_for(i), i % 2 ? ".png" : ".webp"));
    size_t n = 0;
    DuckTextureKey key;
    for (auto _ : state) {
        benchmark::DoNotOptimize(duck_texture_parse_name(names[n].c_str(), &key));
        benchmark::DoNotOptimize(key);
        // The mask works as a wrap because there are 64 names, a power of two.
        n = (n + 1) & 63;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DuckTextureParseName);

void BM_DuckTextureHashRect256(benchmark::State& state) {
    std::vector<uint16_t> vram(1024 * 512);
    for (size_t i = 0; i < vram.size(); ++i) vram[i] = uint16_t(i * 2654435761u >> 9);
    for (auto _ : state) benchmark::DoNotOptimize(duck_texture_hash_rect(vram.data(), vram.size(), 512, 128, 256, 256));
    // The rectangle is 256 x 256 words of two bytes, or 131,072 bytes per hash.
    state.SetBytesProcessed(int64_t(state.iterations()) * 256 * 256 * 2);
}
BENCHMARK(BM_DuckTextureHashRect256);

struct PackTree {
    fs::path root;
    PackTree() {
        root = fs::temp_directory_path() / ("kelvane-duck-bench-" + std::to_string(getpid()));
        for (int i = 0; i < 20000; ++i) {
            const fs::path folder = root / "replacements" / ("set" + std::to_string(i % 100));
            // For the first 100 files i % 100 equals i, so each folder is made once, just before
            // its first file.
            if (i < 100) fs::create_directories(folder);
            // One zero byte stands in for the image, so the tree offers 20,000 names with no
            // picture data behind them.
            std::ofstream(folder / name_of(key_for(i), ".png")).put('\0');
        }
    }
    ~PackTree() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

void BM_DuckTexturePackCreate20000(benchmark::State& state) {
    // Static because the library may call this function several times while settling on an
    // iteration count; the tree is written once and removed at exit.
    static PackTree tree;
    char error[256];
    uint64_t entries = 0;
    for (auto _ : state) {
        DuckTexturePack* pack = nullptr;
        if (!duck_texture_pack_create(tree.root.string().c_str(), &pack, error, sizeof error)) {
            state.SkipWithError(error);
            break;
        }
        DuckTexturePackInfo info;
        duck_texture_pack_get_info(pack, &info);
        entries = info.replacements;
        // Inside the timed loop, so the figure includes tearing the pack down.
        duck_texture_pack_destroy(pack);
    }
    state.counters["entries"] = double(entries);
}
BENCHMARK(BM_DuckTexturePackCreate20000)->Unit(benchmark::kMillisecond);

}  // namespace
