// Replacement image decoding: one 512 x 512 PNG, JPEG and WebP, and a
// Hashes.ini pack of 200 such PNGs preloaded with 1 and 12 workers.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <webp/encode.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/hd_textures/hd_texture_pack.h"
#include "runtime/host/texture_image.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace fs = std::filesystem;

namespace {

// Times decoding one image file from memory, and preloading a folder of 200 PNGs through the
// texture pack. artwork computes RGBA pixels from a seed and encode compresses them to file bytes;
// the decode benchmark uses those bytes directly, while PackFolder writes them to disk for the
// preload benchmark. Making the images is never timed, and neither is creating or destroying a
// pack.
constexpr int k_side = 512;
constexpr int k_pack_images = 200;

// Smooth shading with some texture, closer to game art than noise or flat colour.
std::vector<uint8_t> artwork(uint32_t seed) {
    std::vector<uint8_t> px(size_t(k_side) * k_side * 4);
    uint32_t noise = seed * 2654435761u + 1;
    for (int y = 0; y < k_side; ++y)
        for (int x = 0; x < k_side; ++x) {
            // One step per pixel in row order, so the image depends only on the seed.
            noise = noise * 1103515245u + 12345u;
            uint8_t* p = &px[(size_t(y) * k_side + x) * 4];
            // A horizontal ramp with noise in the two lowest bits: x = 100 with seed 1 gives 50 +
            // 13 = 63, then 60 to 63 after the XOR.
            p[0] = uint8_t((x / 2 + seed * 13) ^ ((noise >> 28) & 3));
            // A vertical ramp whose bit 5 flips on alternate 32-pixel squares, which puts hard
            // edges in the picture.
            p[1] = uint8_t((y / 2) ^ ((x / 32 + y / 32) & 1 ? 0x20 : 0));
            p[2] = uint8_t(((x + y) / 4 + (noise >> 29)) & 0xFF);
            // Alpha climbs 0, 16, ... 240 over the first 16 columns and is 255 after that, so the
            // alpha channel is not constant.
            p[3] = uint8_t(x < 16 ? x * 16 : 255);
        }
    return px;
}

// The stb writers may deliver a file in several pieces, so each call adds to the end of the vector
// passed as context.
void append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// Any kind other than PNG or JPEG is encoded as WebP.
std::vector<uint8_t> encode(uint32_t kind, uint32_t seed) {
    const std::vector<uint8_t> rgba = artwork(seed);
    std::vector<uint8_t> out;
    if (kind == TEXTURE_IMAGE_PNG) {
        stbi_write_png_to_func(append, &out, k_side, k_side, 4, rgba.data(), k_side * 4);
    } else if (kind == TEXTURE_IMAGE_JPEG) {
        std::vector<uint8_t> rgb;
        // JPEG has no alpha, so only three of every four bytes are kept.
        for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
        stbi_write_jpg_to_func(append, &out, k_side, k_side, 3, rgb.data(), 90);
    } else {
        uint8_t* data = nullptr;
        const size_t size = WebPEncodeRGBA(rgba.data(), k_side, k_side, k_side * 4, 90, &data);
        out.assign(data, data + size);
        // libwebp allocated this buffer, so it goes back through WebPFree once the bytes are
        // copied out.
        WebPFree(data);
    }
    return out;
}

void BM_TextureImageDecode512(benchmark::State& state) {
    const uint32_t kind = uint32_t(state.range(0));
    const std::vector<uint8_t> file = encode(kind, 1);
    for (auto _ : state) {
        // Declared inside the loop, so every pass starts with an empty image and its allocation
        // and release are timed.
        DecodedTextureImage image;
        std::string error;
        if (!texture_image_decode(file.data(), file.size(), 64ull << 20, image, error)) {
            // SkipWithError only marks the run as failed; the break is what leaves the loop.
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.SetLabel(kind == TEXTURE_IMAGE_PNG ? "PNG" : kind == TEXTURE_IMAGE_JPEG ? "JPEG" : "WebP");
    state.counters["images_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["file_bytes"] = double(file.size());
}
BENCHMARK(BM_TextureImageDecode512)
    ->Arg(TEXTURE_IMAGE_PNG)
    ->Arg(TEXTURE_IMAGE_JPEG)
    ->Arg(TEXTURE_IMAGE_WEBP)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Creates the folder and its files, and deletes them when destroyed. The process id in the name
// keeps two runs at once apart, and the error_code stops a failed removal from throwing in the
// destructor.
struct PackFolder {
    fs::path dir = fs::temp_directory_path() / ("kelvane-preload-bench-" + std::to_string(getpid()));
    PackFolder() {
        fs::create_directories(dir);
        for (int i = 0; i < k_pack_images; ++i) {
            const std::vector<uint8_t> png = encode(TEXTURE_IMAGE_PNG, uint32_t(i));
            char name[40];
            // Counts from 1 in hex: 00000001 up to 000000c8 for the 200th image.
            std::snprintf(name, sizeof name, "%08x-00000000.png", unsigned(i + 1));
            std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                              std::streamsize(png.size()));
        }
    }
    ~PackFolder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void BM_HdPackPreload200(benchmark::State& state) {
    // Static, so the 200 images are encoded once and serve every worker count; the folder goes
    // when the program exits.
    static PackFolder folder;
    const uint32_t workers = uint32_t(state.range(0));
    for (auto _ : state) {
        // Each pass gets a new pack, so it cannot reuse images an earlier pass loaded into its
        // own.
        state.PauseTiming();
        HdTexturePack* pack = nullptr;
        hd_texture_pack_create(folder.dir.string().c_str(), &pack, nullptr, 0);
        state.ResumeTiming();
        HdTexturePreloadStats stats;
        if (hd_texture_pack_preload(pack, 2ull << 30, workers, &stats) != 1) state.SkipWithError("preload incomplete");
        state.PauseTiming();
        hd_texture_pack_destroy(pack);
        state.ResumeTiming();
    }
    state.counters["images_per_s"] =
        benchmark::Counter(double(state.iterations()) * k_pack_images, benchmark::Counter::kIsRate);
    // kInvert turns the rate round: 200 images in 2 s is 100 a second, or 0.01 s each.
    state.counters["s_per_image"] = benchmark::Counter(double(state.iterations()) * k_pack_images,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Wall-clock time, because the calling thread's CPU time would miss work done on other threads.
BENCHMARK(BM_HdPackPreload200)->Arg(1)->Arg(12)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
