// DuckStation-layout packs off the draw path: asking for and leasing an image
// already decoded, handing a texture dump to the worker, and preloading a pack
// of 200 images on 12 threads.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/duck_pack_bench_keys.h"
#include "render/hd_textures/duck_texture_pack.h"
#include "runtime/host/png_writer.h"

namespace fs = std::filesystem;

using duck_bench::key_for;
using duck_bench::name_of;

namespace {

// A pack folder of `count` 64 x 64 PNG texupload replacements (C16 keys).
struct PackFolder {
    // Each benchmark here fills a temporary folder with PNG replacements through PackFolder, opens
    // a pack on it and times one operation on that pack. The pack returned by open belongs to the
    // caller, who destroys it before the PackFolder goes out of scope and deletes the files.
    // Requests and dumps work on one pack for the whole run, while the preload needs a newly
    // opened pack in every iteration.
    fs::path root;
    explicit PackFolder(const char* tag, int count) {
        root = fs::temp_directory_path() / (std::string("kelvane-duck-") + tag + "-" + std::to_string(getpid()));
        fs::create_directories(root / "replacements");
        std::vector<uint8_t> rgba(64 * 64 * 4);
        for (int i = 0; i < count; ++i) {
            // Adding i shifts the byte pattern, so up to 256 images all have different contents.
            for (size_t p = 0; p < rgba.size(); ++p) rgba[p] = uint8_t(p * 31 + i);
            // For index 6i + 2 the mode is (6i + 2) % 3 = 2 and the kind is (2i) % 2 = 0, whatever
            // i is.
            DuckTextureKey key = key_for(i * 6 + 2);  // C16 texupload
            // Replaces the varying sizes from key_for with those of the PNG. A C16 texel fills one
            // VRAM word, so source and texel widths are equal.
            key.source_width = 64;
            key.source_height = 64;
            key.width = 64;
            key.height = 64;
            std::FILE* f = std::fopen((root / "replacements" / name_of(key, ".png")).c_str(), "wb");
            // A file that cannot be created is left out and the pack is just smaller; the preload
            // benchmark's "loaded" counter would show it.
            if (!f) continue;
            png_write_rgba(f, rgba.data(), 64, 64);
            std::fclose(f);
        }
    }
    ~PackFolder() {
        // The error_code overload reports failure without throwing, which matters in a destructor.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    DuckTexturePack* open() const {
        DuckTexturePack* pack = nullptr;
        char error[256];
        // Gives null on failure and drops the error text, so callers report a message of their
        // own.
        if (!duck_texture_pack_create(root.string().c_str(), &pack, error, sizeof error)) return nullptr;
        return pack;
    }
};

void BM_DuckRequestAcquireResident(benchmark::State& state) {
    PackFolder folder("resident", 1);
    DuckTexturePack* pack = folder.open();
    if (!pack) return state.SkipWithError("pack not created");
    while (duck_texture_pack_request_decode(pack, 1) == 0) std::this_thread::yield();
    for (auto _ : state) {
        benchmark::DoNotOptimize(duck_texture_pack_request_decode(pack, 1));
        DuckTexturePixels lease;
        benchmark::DoNotOptimize(duck_texture_pack_acquire_decoded(pack, 1, &lease));
        // Giving the lease back in the same iteration means none is outstanding when the pack is
        // destroyed.
        duck_texture_pixels_release(&lease);
    }
    duck_texture_pack_destroy(pack);
}
BENCHMARK(BM_DuckRequestAcquireResident);

// Each round tracks a changed 16 x 16 upload, reports a draw of it and
// checkpoints: the source becomes one 16 x 16 RGBA dump queued for the worker.
void BM_DuckDumpHandOff(benchmark::State& state) {
    PackFolder folder("dump", 1);
    DuckTexturePack* pack = folder.open();
    if (!pack) return state.SkipWithError("pack not created");
    std::vector<uint16_t> vram(k_duck_texture_vram_words);
    for (size_t i = 0; i < vram.size(); ++i) vram[i] = uint16_t(i * 2654435761u >> 9);
    uint16_t round = 0;
    // Texels 0 to 63 at four per word span 16 words and rows 0 to 15 span 16 lines, the same area
    // as the upload tracked below.
    const HdTextureDrawQuery query{512, 0, DUCK_TEXTURE_P4, 0, 63, 0, 15, 0, 480, vram.data(), vram.size()};
    for (auto _ : state) {
        // Word 512 is the upload's top left corner, so its contents change every round. The
        // counter is 16 bits wide and repeats after 65,536 rounds.
        vram[512] = ++round;
        duck_texture_pack_track_upload(pack, 512, 0, 16, 16, vram.data(), vram.size());
        benchmark::DoNotOptimize(duck_texture_pack_dump_draw(pack, &query, 0, nullptr, 0));
        benchmark::DoNotOptimize(duck_texture_pack_checkpoint_dumps(pack, nullptr, 0));
    }
    // Waits for queued dumps before the info is read, so the counter includes them; this falls
    // outside the timed loop.
    duck_texture_pack_flush_dumps(pack, nullptr, 0);
    DuckTexturePackInfo info;
    duck_texture_pack_get_info(pack, &info);
    state.counters["dumps"] = double(info.dumped_textures);
    duck_texture_pack_destroy(pack);
    std::error_code ec;
    fs::remove_all(folder.root / "dumps", ec);
}
BENCHMARK(BM_DuckDumpHandOff)->Unit(benchmark::kMicrosecond);

void BM_DuckPreload200On12Threads(benchmark::State& state) {
    PackFolder folder("preload", 200);
    uint32_t loaded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Opened anew with the clock stopped, because a pack that was already preloaded would have
        // its images in memory.
        DuckTexturePack* pack = folder.open();
        state.ResumeTiming();
        if (!pack) return state.SkipWithError("pack not created");
        DuckTexturePreloadReport report;
        benchmark::DoNotOptimize(duck_texture_pack_preload(pack, 2ull << 30, 12, &report));
        loaded = report.loaded;
        state.PauseTiming();
        duck_texture_pack_destroy(pack);
        state.ResumeTiming();
    }
    state.counters["loaded"] = loaded;
    state.SetItemsProcessed(int64_t(state.iterations()) * 200);
}
// Wall time is used because the decoding runs on other threads, whose work the calling thread's
// CPU time would miss.
BENCHMARK(BM_DuckPreload200On12Threads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
