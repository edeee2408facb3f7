// Hashes.ini texture pack with 2,000 tracked uploads: a match for a draw that
// repeats, a match for draws that move across VRAM, tracking one more upload,
// and draws cutting the uploads before they are uploaded again.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/hd_textures/hd_texture_pack.h"

namespace fs = std::filesystem;

namespace {

constexpr int k_uploads = 2000;
constexpr int k_size = 16;  // words per side of each upload
constexpr int k_per_row = 1024 / k_size;

struct Bed {
    fs::path dir;
    HdTexturePack* pack = nullptr;
    std::vector<uint16_t> vram = std::vector<uint16_t>(1024 * 512);
    std::vector<std::vector<uint16_t>> blocks;

    Bed() {
        dir = fs::temp_directory_path() / ("kelvane-hd-bench-" + std::to_string(getpid()));
        fs::create_directories(dir);
        // A 4-bit CLUT clear of every upload.
        for (int i = 0; i < 16; ++i) vram[511 * 1024 + 512 + i] = uint16_t(0x7C00 + i);
        // The draws use this same position and depth 0. The hash is the second half of every file
        // name, so moving the CLUT here alone would leave the draws with a different one.
        const uint32_t clut = hd_texture_hash_clut(vram.data(), vram.size(), 512, 511, 0);
        for (int k = 0; k < k_uploads; ++k) {
            std::vector<uint16_t> words(k_size * k_size);
            // 131 is odd, so the first word, k * 131, differs between uploads even after wrapping
            // at 16 bits, and no two blocks are equal.
            for (size_t i = 0; i < words.size(); ++i) words[i] = uint16_t(k * 131 + i * 7);
            char name[40];
            std::snprintf(name, sizeof name, "%08x-%08x.png", hd_texture_crc32_words_le(words.data(), words.size()),
                          clut);
            // The temporary stream closes at the end of the statement, so each one-byte file is
            // written before the pack is created from the folder.
            std::ofstream(dir / name).put('\0');
            blocks.push_back(std::move(words));
        }
        char error[256];
        if (!hd_texture_pack_create(dir.string().c_str(), &pack, error, sizeof error)) {
            std::fprintf(stderr, "hd bench: %s\n", error);
            return;
        }
        for (int k = 0; k < k_uploads; ++k) track(k);
    }
    ~Bed() {
        hd_texture_pack_destroy(pack);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void track(int k) {
        const int x = (k % k_per_row) * k_size, y = (k / k_per_row) * k_size;
        hd_texture_pack_track_upload(pack, x, y, k_size, k_size, blocks[size_t(k)].data(), blocks[size_t(k)].size(),
                                     nullptr);
    }
    HdTextureDrawQuery draw(int k) const {
        const int x = (k % k_per_row) * k_size, y = (k / k_per_row) * k_size;
        HdTextureDrawQuery q{};
        q.page_x = uint16_t(x & ~63);
        q.page_y = uint16_t(y & 256);
        q.depth = 0;
        q.u_min = uint8_t((x - q.page_x) * 4);
        q.u_max = uint8_t(q.u_min + k_size * 4 - 1);
        q.v_min = uint8_t(y - q.page_y);
        q.v_max = uint8_t(q.v_min + k_size - 1);
        q.clut_x = 512;
        q.clut_y = 511;
        q.vram = vram.data();
        q.vram_words = vram.size();
        return q;
    }
};

Bed& bed() {
    // Built on the first call, before the timed loop, and then shared: each benchmark finds the
    // tracked uploads as the one before left them.
    static Bed b;
    return b;
}

void BM_HdPackMatchRepeatedDraw(benchmark::State& state) {
    Bed& b = bed();
    const HdTextureDrawQuery q = b.draw(777);
    HdTexturePackMatch m;
    for (auto _ : state) benchmark::DoNotOptimize(hd_texture_pack_match(b.pack, &q, &m));
    if (hd_texture_pack_match(b.pack, &q, &m) != 1) state.SkipWithError("the draw did not match");
}
BENCHMARK(BM_HdPackMatchRepeatedDraw);

void BM_HdPackMatchChangedDraw(benchmark::State& state) {
    Bed& b = bed();
    std::vector<HdTextureDrawQuery> draws;
    // 7919 shares no factor with 2,000, so the list holds every upload once, going back 81 at a
    // time: 0, 1919, 1838.
    for (int k = 0; k < k_uploads; ++k) draws.push_back(b.draw((k * 7919) % k_uploads));
    HdTexturePackMatch m;
    size_t i = 0;
    int matched = 0;
    for (auto _ : state) {
        matched += hd_texture_pack_match(b.pack, &draws[i], &m) == 1;
        if (++i == draws.size()) i = 0;
    }
    benchmark::DoNotOptimize(matched);
}
BENCHMARK(BM_HdPackMatchChangedDraw);

void BM_HdPackTrackUploadWith2000Tracked(benchmark::State& state) {
    Bed& b = bed();
    int k = 0;
    for (auto _ : state) {
        b.track(k);  // replaces the upload already there
        if (++k == k_uploads) k = 0;
    }
    state.counters["tracked"] = double(hd_texture_pack_tracking_upload_count(b.pack));
}
BENCHMARK(BM_HdPackTrackUploadWith2000Tracked);

// A draw writes into one upload (a 4 x 4 hole), another cuts a row off its
// neighbour, then the first is uploaded again: the index changes piece by piece.
void BM_HdPackDrawsCutting2000Tracked(benchmark::State& state) {
    Bed& b = bed();
    int k = 0;
    for (auto _ : state) {
        const int x = (k % k_per_row) * k_size, y = (k / k_per_row) * k_size;
        // The hole starts 6 words in and is 4 wide, so 6 words of the upload remain on each side.
        hd_texture_pack_invalidate(b.pack, unsigned(x + 6), unsigned(y + 6), 4, 4);
        const int n = (k + 1) % k_uploads;
        // The neighbour is the next pass's k, so it is uploaded whole again then; after the last
        // pass one upload is left without its top line.
        hd_texture_pack_invalidate(b.pack, unsigned((n % k_per_row) * k_size), unsigned((n / k_per_row) * k_size),
                                   k_size, 1);
        b.track(k);
        if (++k == k_uploads) k = 0;
    }
    state.counters["tracked"] = double(hd_texture_pack_tracking_upload_count(b.pack));
}
BENCHMARK(BM_HdPackDrawsCutting2000Tracked);

}  // namespace
