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

#include "render/hd_textures/duck_texture_pack.h"

namespace fs = std::filesystem;

namespace {

std::string name_of(DuckTextureKey key, const char* extension) {
    char name[192];
    if (!duck_texture_format_name(&key, name, sizeof name)) return {};
    return std::string(name) + extension;
}

DuckTextureKey key_for(int i) {
    DuckTextureKey key{};
    key.texture_hash = 0x9E3779B97F4A7C15ull * uint64_t(i + 1);
    key.mode = uint8_t(i % 3);
    key.kind = uint8_t((i / 3) % 2);
    static constexpr uint16_t k_page_words[3] = {64, 128, 256};
    static constexpr uint16_t k_tpw[3] = {4, 2, 1};
    if (key.kind == DUCK_TEXTURE_TEXPAGE) {
        key.source_width = k_page_words[key.mode];
        key.source_height = 256;
        key.offset_x = uint16_t((i % 8) * 32);
        key.offset_y = uint16_t((i % 5) * 48);
        key.width = 32;
        key.height = 16;
    } else {
        key.source_width = uint16_t(8 + i % 120);
        key.source_height = uint16_t(8 + i % 200);
        key.width = uint16_t(key.source_width * k_tpw[key.mode]);
        key.height = key.source_height;
    }
    if (key.mode != DUCK_TEXTURE_C16) {
        key.palette_hash = 0xC2B2AE3D27D4EB4Full * uint64_t(i + 7);
        key.palette_max = key.mode == DUCK_TEXTURE_P4 ? 15 : 255;
    }
    return key;
}

void BM_DuckTextureParseName(benchmark::State& state) {
    std::vector<std::string> names;
    for (int i = 0; i < 64; ++i) names.push_back(name_of(key_for(i), i % 2 ? ".png" : ".webp"));
    size_t n = 0;
    DuckTextureKey key;
    for (auto _ : state) {
        benchmark::DoNotOptimize(duck_texture_parse_name(names[n].c_str(), &key));
        benchmark::DoNotOptimize(key);
        n = (n + 1) & 63;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DuckTextureParseName);

void BM_DuckTextureHashRect256(benchmark::State& state) {
    std::vector<uint16_t> vram(1024 * 512);
    for (size_t i = 0; i < vram.size(); ++i) vram[i] = uint16_t(i * 2654435761u >> 9);
    for (auto _ : state) benchmark::DoNotOptimize(duck_texture_hash_rect(vram.data(), vram.size(), 512, 128, 256, 256));
    state.SetBytesProcessed(int64_t(state.iterations()) * 256 * 256 * 2);
}
BENCHMARK(BM_DuckTextureHashRect256);

struct PackTree {
    fs::path root;
    PackTree() {
        root = fs::temp_directory_path() / ("kelvane-duck-bench-" + std::to_string(getpid()));
        for (int i = 0; i < 20000; ++i) {
            const fs::path folder = root / "replacements" / ("set" + std::to_string(i % 100));
            if (i < 100) fs::create_directories(folder);
            std::ofstream(folder / name_of(key_for(i), ".png")).put('\0');
        }
    }
    ~PackTree() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

void BM_DuckTexturePackCreate20000(benchmark::State& state) {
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
        duck_texture_pack_destroy(pack);
    }
    state.counters["entries"] = double(entries);
}
BENCHMARK(BM_DuckTexturePackCreate20000)->Unit(benchmark::kMillisecond);

}  // namespace
