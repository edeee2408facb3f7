// A resident pack cache hit: a 64 MiB pack read, checked blob by blob and
// matched against the disc's file extents.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mods/session/mod_runtime.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/cdrom/pack/resident_pack.h"
#include "runtime/host/env.h"

namespace {

constexpr uint32_t k_files = 4;
// 16 MiB is 8192 sectors of 2048 bytes, so the four files start at LBA 20, 8212, 16404 and 24596
// and add up to 64 MiB.
constexpr uint32_t k_file_bytes = 16u << 20;
constexpr uint32_t k_first_file_lba = 20;

// Writes v twice, little-endian in p[0..3] and big-endian in p[4..7], as ISO 9660 wants for these
// fields: 2048 becomes 00 08 00 00 00 00 08 00.
void put733(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = uint8_t(v >> (8 * i));
        p[7 - i] = uint8_t(v >> (8 * i));
    }
}

// One directory record of `name` at `lba`, `size` bytes; returns its length.
size_t dir_record(uint8_t* r, const char* name, uint8_t name_len, uint32_t lba, uint32_t size, bool dir) {
    // Records have an even length: a one-byte name gives 34, and the 11 characters of FILE0.BIN;1
    // give 44.
    const size_t len = (33 + name_len + 1) & ~size_t(1);
    std::memset(r, 0, len);
    r[0] = uint8_t(len);
    put733(r + 2, lba);
    put733(r + 10, size);
    r[25] = dir ? 2 : 0;
    r[32] = name_len;
    std::memcpy(r + 33, name, name_len);
    return len;
}

// A 2048-byte-sector ISO 9660 image with FILE0.BIN .. FILE3.BIN of 16 MiB each.
bool write_disc(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::vector<uint8_t> s(2048, 0);
    bool ok = true;
    // Once a write comes up short, ok stays false and later calls write nothing.
    auto put = [&](const std::vector<uint8_t>& sector) { ok = ok && std::fwrite(sector.data(), 1, 2048, f) == 2048; };
    // Sectors are written strictly in order, so each put fixes an LBA: 0 to 15 blank, the volume
    // descriptor at 16, its terminator at 17, the root directory at 18.
    for (int i = 0; i < 16; ++i) put(s);
    std::vector<uint8_t> pvd(2048, 0);
    pvd[0] = 1;
    std::memcpy(pvd.data() + 1, "CD001", 5);
    pvd[6] = 1;
    std::memset(pvd.data() + 40, ' ', 32);
    dir_record(pvd.data() + 156, "\0", 1, 18, 2048, true);
    put(pvd);
    std::vector<uint8_t> end(2048, 0);
    end[0] = 255;
    std::memcpy(end.data() + 1, "CD001", 5);
    end[6] = 1;
    put(end);
    std::vector<uint8_t> root(2048, 0);
    // The root's own entry and its parent entry both point at LBA 18. With the four file records
    // the directory takes 2 * 34 + 4 * 44 = 244 bytes, well inside its one sector.
    size_t at = dir_record(root.data(), "\0", 1, 18, 2048, true);
    at += dir_record(root.data() + at, "\1", 1, 18, 2048, true);
    for (uint32_t i = 0; i < k_files; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "FILE%u.BIN;1", unsigned(i));
        at += dir_record(root.data() + at, name, uint8_t(std::strlen(name)),
                         k_first_file_lba + i * (k_file_bytes / 2048), k_file_bytes, false);
    }
    put(root);
    put(s);  // LBA 19
    for (uint32_t i = 0; i < k_files; ++i)
        for (uint32_t k = 0; k < k_file_bytes / 2048; ++k) {
            // Each word holds the sector's index within the file, then byte 0 becomes the file
            // number, so sectors differ both within a file and between files.
            for (size_t b = 0; b < 2048; b += 4) std::memcpy(&s[b], &k, 4);
            s[0] = uint8_t(i);
            put(s);
        }
    // fclose comes first so the file is closed even after a failed write, and a failed final flush
    // also counts.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

static void BM_ResidentPackCacheHit64MiB(benchmark::State& state) {
    const std::string dir = "/tmp/kelvane_resident_bench_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    if (!write_disc(dir + "/disc.iso")) {
        state.SkipWithError("cannot write the disc");
        return;
    }
    setenv("PSX_RESIDENT_CACHE", (dir + "/cache").c_str(), 1);
    env_reset_for_test();
    Kelvane::mod_runtime_set_fingerprint_for_test("bench-plan");
    cdrom_init((dir + "/disc.iso").c_str());
    std::vector<PSXResidentFileSpec> files;
    std::vector<std::string> names;
    for (uint32_t i = 0; i < k_files; ++i) names.push_back("FILE" + std::to_string(i) + ".BIN");
    // The specs keep pointers into names, so names must be complete first: growing it could move
    // the strings.
    for (const std::string& n : names) files.push_back({n.c_str(), 0, nullptr});
    PSXResidentSpec spec{72, "Bench", "bench-v1", files.data(), k_files, 0, 0, nullptr, nullptr, 0};
    // This untimed call fills the cache that the timed calls then read.
    if (!psx_resident_prepare(&spec)) state.SkipWithError("the first preparation failed");
    for (auto _ : state) benchmark::DoNotOptimize(psx_resident_prepare(&spec));
    std::vector<char> status(4096);
    if (!psx_resident_status_json(status.data(), int32_t(status.size())) ||
        !std::strstr(status.data(), "\"state\":\"verified\""))
        state.SkipWithError("the pack was not loaded from its cache file");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(k_files) * k_file_bytes);
    psx_resident_reset_for_test();
    Kelvane::mod_runtime_set_fingerprint_for_test(nullptr);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ResidentPackCacheHit64MiB)->Unit(benchmark::kMillisecond);
