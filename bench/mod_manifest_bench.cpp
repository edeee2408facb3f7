// Reading a mod manifest whose file overlay carries a 64 MiB payload: the
// reader reads and hashes every payload in full at every catalog scan.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mods/packages/mod_package_manager.h"
#include "runtime/cdrom/hash.h"

namespace {

namespace fs = std::filesystem;

// Sizes the overlay payload and also the byte count reported per iteration, so the throughput
// stays right if it is changed.
constexpr size_t k_payload_bytes = 64u << 20;

// Writes the high half of each byte first: 0xA7 becomes "a7", and 32 bytes give 64 lower-case
// digits.
std::string hex(const uint8_t digest[32]) {
    static const char k_hex[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 32; ++i) s += {k_hex[digest[i] >> 4], k_hex[digest[i] & 15]};
    return s;
}

// Owns the package directory: the constructor writes payload and manifest, the destructor deletes
// them. It should not be copied, as the first copy destroyed would remove the files under the
// other.
struct Package {
    fs::path dir;
    Package() {
        // The process id keeps two runs at the same time out of each other's files.
        dir = fs::temp_directory_path() / ("kelvane-mod-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::vector<uint8_t> payload(k_payload_bytes);
        uint32_t x = 0x12345678u;
        // A linear congruential step with a fixed start, so the payload repeats from run to run.
        // The top byte is taken because the low bits of such a generator have short periods.
        for (uint8_t& b : payload) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
        // The temporary stream closes at the end of the statement, so the payload is written out
        // before anything reads it.
        std::ofstream(dir / "overlay.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(payload.data()), static_cast<std::streamsize>(payload.size()));
        uint8_t digest[32];
        psx_sha256_compute(payload.data(), payload.size(), digest);
        // The digest written here is that of the payload above, so a change to the payload must
        // come before the hash is taken.
        std::ofstream(dir / "manifest.toml") << "format_version = 11\nid = \"bench.pkg\"\nversion = \"1.0.0\"\n"
                                                "name = \"Bench\"\n[[target]]\ngame_id = \"brightmoor\"\n"
                                                "disc_sha256 = \"" << std::string(64, 'a') << "\"\n"
                                                "[[feature]]\nid = \"main\"\nname = \"Main\"\n"
                                                "[[overlay]]\nfeature = \"main\"\ntarget = \"disc_user\"\noffset = 0\n"
                                                "file = \"overlay.bin\"\nsha256 = \"" << hex(digest) << "\"\n";
    }
    ~Package() {
        // The error_code overload reports failure without throwing; an exception leaving a
        // destructor would end the process.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void BM_ModManifestRead64MiBOverlay(benchmark::State& state) {
    // Built before the loop, so creating the files is not timed, and removed on return even after
    // the break below.
    const Package package;
    Kelvane::ModPackage out;
    std::string error;
    for (auto _ : state) {
        const bool ok = Kelvane::ModPackageManager::read_manifest(package.dir / "manifest.toml", out, &error);
        if (!ok) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(out.overlays.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(k_payload_bytes));
}
// Wall time includes waiting for the file, which CPU time would leave out.
BENCHMARK(BM_ModManifestRead64MiBOverlay)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
