// A disc with several files mounted in the drive, a private cache folder and
// the mod plan fingerprint under test control.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mods/session/mod_runtime.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/cdrom/hash.h"
#include "runtime/cdrom/pack/resident_internal.h"
#include "runtime/cdrom/pack/resident_pack.h"
#include "runtime/host/env.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"

namespace restest {

namespace fs = std::filesystem;

// Each snprintf writes two digits and a terminator that the next round overwrites. The last one
// lands in out[64], which is why 64 digits need 65 bytes.
inline std::string sha_hex(const uint8_t* d, size_t n) {
    uint8_t h[32];
    psx_sha256_compute(d, n, h);
    char out[65];
    for (int i = 0; i < 32; ++i) std::snprintf(out + 2 * i, 3, "%02x", h[i]);
    return out;
}

// The multiplier repeats every 256 bytes, so without the `i >> 11` term all 2048-byte sectors
// would be identical. With it, byte 0 of sector 1 is seed + 1.
inline std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + seed + (i >> 11));
    return v;
}

// The whole sectors of `data` as the disc holds them (zero after the end).
inline std::vector<uint8_t> padded(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> v(data);
    // Rounds up to whole sectors: 5000 bytes become 3 sectors (6144), one byte becomes 2048, and
    // an empty input stays empty.
    v.resize((data.size() + 2047) / 2048 * 2048, 0);
    return v;
}

inline uint64_t counter(const char* name) { return psx_mod_counter_value(name); }

class PackTest : public ::testing::Test {
protected:
    void SetUp() override {
        psx_resident_reset_for_test();
        dir = kelvane_test::test_out_dir();
        cache = dir + "/cache";
        setenv("PSX_RESIDENT_CACHE", cache.c_str(), 1);
        env_reset_for_test();
        Kelvane::mod_runtime_set_fingerprint_for_test("plan-1");
        // The first two files hold the same bytes and so share one hash. The third spans five
        // sectors and the last fills one byte of its sector.
        contents = {pattern(5000, 1), pattern(5000, 1), pattern(9000, 2), {0x42}};
        std::vector<kelvane_test::IsoFile> files = {
            {"A.BIN", contents[0]}, {"SAME.BIN", contents[1]}, {"DATA/C.BIN", contents[2]}, {"ONE.BIN", contents[3]}};
        sectors = kelvane_test::build_iso_sectors(files, "PACKDISC", 2, &lbas);
        if (raw_image()) {
            kelvane_test::write_raw_image(dir + "/disc.bin", sectors);
            cdrom_init((dir + "/disc.bin").c_str());
        } else {
            kelvane_test::write_cooked_image(dir + "/disc.iso", sectors);
            cdrom_init((dir + "/disc.iso").c_str());
        }
        // Hashes cover the zero-padded sectors, not the exact file length. They are appended, so
        // this counts on the fresh fixture that gtest builds for each test.
        for (size_t i = 0; i < names.size(); ++i) {
            const std::vector<uint8_t> p = padded(contents[i]);
            hashes.push_back(sha_hex(p.data(), p.size()));
        }
        rebuild_files();
    }
    void TearDown() override {
        Kelvane::mod_runtime_set_fingerprint_for_test(nullptr);
        unsetenv("PSX_RESIDENT_CACHE");
        env_reset_for_test();
        psx_resident_reset_for_test();
    }
    // Raw 2352-byte sectors, as the drive's resident reads need.
    virtual bool raw_image() const { return false; }
    // The specs borrow c_str() pointers from names and hashes, and spec.files points into specs.
    // Call this again after changing any of the three, or spec keeps dangling pointers or an old
    // count.
    void rebuild_files() {
        specs.clear();
        for (size_t i = 0; i < names.size(); ++i) specs.push_back({names[i].c_str(), 0, hashes[i].c_str()});
        spec.files = specs.data();
        spec.file_count = uint32_t(specs.size());
    }
    // Returns the first record matching the title and format of spec, or null when there is none.
    Kelvane::ResidentRecord* record() {
        for (auto& r : Kelvane::resident_records())
            if (r.title == spec.title && r.format == spec.format) return &r;
        return nullptr;
    }
    std::vector<fs::path> packs_in(const std::string& folder) {
        std::vector<fs::path> out;
        std::error_code ec;
        // The error_code overloads do not throw, so a folder that does not exist gives an empty
        // list. Directory order is unspecified.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path());
        return out;
    }

    std::string dir, cache;
    // Runs parallel to contents and hashes: one index means the same file in all three.
    std::vector<std::string> names = {"A.BIN", "SAME.BIN", "DATA/C.BIN", "ONE.BIN"};
    std::vector<std::vector<uint8_t>> contents;
    std::vector<std::vector<uint8_t>> sectors;
    std::vector<uint32_t> lbas;
    std::vector<std::string> hashes;
    std::vector<PSXResidentFileSpec> specs;
    PSXResidentSpec spec{72, "Brightmoor", "tex-v1", nullptr, 0, 0, 0, nullptr, nullptr, 0};
};

}  // namespace restest
