// The launcher re-resolves the selections on every edit: one resolve over 20
// packages without donors (patches, options, dependencies, overlays from
// files), and the load of a 64 MiB donor disc of 2048-byte sectors.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_values.h"
#include "mods/plan/mod_media.h"
#include "runtime/cdrom/hash.h"

namespace {

namespace fs = std::filesystem;
using namespace Kelvane;

// Creates the per-process directory on demand. Both benchmarks share its name, and each deletes
// the whole directory when done, so no file here outlives the benchmark that wrote it.
fs::path scratch(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("kelvane-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir / name;
}

// Builds pkg100 to pkg119 in memory as one dependency chain, with patches and overlays spaced so
// that no two touch the same bytes.
ModPackageManager catalog_of_20(const fs::path& payload, const std::string& payload_sha, bool overlays) {
    ModPackageManager m("/mods");
    for (int i = 0; i < 20; ++i) {
        ModPackage p;
        p.id = "pkg" + std::to_string(100 + i);
        p.name = p.id;
        p.version = "1.2.0";
        p.targets.push_back({"*", "", ""});
        for (const char* id : {"main", "extra"}) {
            ModFeature f;
            f.id = id;
            f.default_enabled = true;
            p.features.push_back(f);
        }
        ModOption o;
        o.feature = "main";
        o.id = "speed";
        o.label = "Speed";
        o.type = ModOptionType::integer;
        o.default_value = "3";
        o.min = 0;
        o.max = 255;
        p.options.push_back(o);
        // Each package but the first needs the one before it: pkg105 asks for pkg104 at ^1.0.0,
        // which version 1.2.0 satisfies. This makes a chain of 19 links.
        if (i > 0) p.dependencies.push_back({"pkg" + std::to_string(99 + i), "^1.0.0"});
        for (int k = 0; k < 6; ++k) {
            ModPatch patch;
            patch.feature = k % 2 ? "extra" : "main";
            // Packages lie 64 bytes apart and their patches 8 apart, so i = 2, k = 3 lands at
            // 0x80010098. The last patch of a package ends at byte 44, clear of the next package.
            patch.offset = 0x80010000 + (i * 64 + k * 8);
            patch.expected = {0, 0, 0, 0};
            // The first patch takes its bytes from the speed option, encoded as a little-endian
            // word: 3 becomes 03 00 00 00, as long as the four expected bytes.
            if (k == 0) {
                patch.from_option = "speed";
                patch.from_encoding = ModValueEncoding::u32le;
            } else {
                patch.replace = {uint8_t(i), uint8_t(k), 0, 0};
            }
            p.patches.push_back(patch);
        }
        if (overlays) {
            ModOverlay overlay;
            overlay.feature = "main";
            overlay.target = ModPatchTarget::disc_user;
            // Overlays of 2048 bytes start 4096 apart, so they do not overlap.
            overlay.offset = 0x10000 + i * 0x1000;
            overlay.file = payload;
            overlay.size = 2048;
            overlay.sha256 = payload_sha;
            p.overlays.push_back(overlay);
        }
        m.catalog[p.id][p.version] = p;
        // Gives package i the speed i in place of the default 3; 0 to 19 lies within the option's
        // range of 0 to 255.
        m.selections[p.id].features["main"].values["speed"] = std::to_string(i);
    }
    return m;
}

void BM_Resolve20Packages(benchmark::State& state) {
    // The length must equal the overlay size set in catalog_of_20, and the digest is taken over
    // these same bytes.
    const std::vector<uint8_t> bytes(2048, 0x5A);
    const fs::path payload = scratch("payload.bin");
    std::ofstream(payload, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 2048);
    uint8_t d[32];
    psx_sha256_compute(bytes.data(), bytes.size(), d);
    const ModPackageManager m = catalog_of_20(payload, sha256_hex(d), state.range(0) != 0);
    const std::string disc(64, 'd');
    for (auto _ : state) {
        ModResolution plan = m.resolve("SLUS-00001", "", disc, true);
        // Counting the packages as well catches a plan that is marked ok but has left some out.
        if (!plan.ok || plan.packages.size() != 20) state.SkipWithError("the plan did not resolve");
        benchmark::DoNotOptimize(plan);
    }
    fs::remove_all(payload.parent_path());
}
// 1: each package also overlays 2 KiB from a file, re-read and re-hashed per call.
BENCHMARK(BM_Resolve20Packages)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LoadDonorDisc64MiB(benchmark::State& state) {
    constexpr uint32_t sectors = 32768;
    std::vector<uint8_t> image(size_t(sectors) * 2048);
    // Stores each word's own offset, so the sectors differ from one another.
    for (size_t i = 0; i < image.size(); i += 4) std::memcpy(&image[i], &i, 4);
    // ISO 9660 puts the primary volume descriptor in sector 16. It is cleared first because the
    // fill above has already written there.
    uint8_t* pvd = image.data() + 16 * 2048;
    std::memset(pvd, 0, 2048);
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    // The volume size is stored in both byte orders, little-endian from byte 80 and big-endian up
    // to byte 87. For 32768 sectors these are 00 80 00 00 and 00 00 80 00.
    for (int b = 0; b < 4; ++b) {
        pvd[80 + b] = uint8_t(sectors >> (8 * b));
        pvd[87 - b] = uint8_t(sectors >> (8 * b));
    }
    // The block size 2048 is 0x0800, again in both orders: bytes 128 and 129 hold 00 08, bytes 130
    // and 131 hold 08 00. The two zeros come from the memset.
    pvd[129] = 0x08, pvd[130] = 0x08;
    uint8_t d[32];
    // Hashed after the descriptor is in place, so the digest matches the file written below.
    psx_sha256_compute(image.data(), image.size(), d);
    const std::string sha = sha256_hex(d);
    const fs::path path = scratch("donor.iso");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    for (auto _ : state) {
        // Declared inside the loop, so the loop gives up its reference to one image before loading
        // the next.
        std::shared_ptr<const std::vector<uint8_t>> out;
        std::string error;
        if (!load_mod_media(path, "psx-disc", image.size(), sha, out, &error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
    fs::remove_all(path.parent_path());
}
BENCHMARK(BM_LoadDonorDisc64MiB)->Unit(benchmark::kMillisecond);

}  // namespace
