// A temporary shard cache for the loader's tests: fixture shard libraries
// copied in under shard names, manifests written by our own writer with CRCs
// of live guest RAM, and the loader forgotten before and after each test.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/cdrom/hash.h"
#include "runtime/core/memory/memory.h"
#include "runtime/host/env.h"
#include "runtime/overlay/overlay_msg.h"
#include "runtime/overlay/shard_cache.h"
#include "runtime/overlay/shard_loader.h"
#include "tests/support/scratch_dir.h"

namespace loader_test {

namespace fs = std::filesystem;

inline constexpr uint32_t kConfigHash = 0x00C0FFEEu;
inline const char* const kGame = "SLES-12345";
inline const char* const kTag = "cg18_1bf58ed4_gc00c0ffee_f0";

// Every switch start-up reads, cleared around each test.
inline const char* const kLoaderSwitches[] = {
    "PSX_RUNTIME_PERF_DIAG",      "PSX_OVERLAY_IMAGE_WARM",     "PSX_NATIVE_BLOCK",
    "PSX_OVERLAY_NATIVE_OFF",     "PSX_OVERLAY_IRQ_SUPPRESS",   "PSX_OVERLAY_IRQ_RATELIMIT",
    "PSX_OVERLAY_IRQ_BUDGET",     "PSX_OVERLAY_IRQ_NO_CDROM",   "PSX_OVERLAY_IRQ_DEFER_CDROM",
    "PSX_OVERLAY_IRQ_POST_PUMP",  "PSX_OVERLAY_DIFF",           "PSX_OVERLAY_DIFF_ADDR",
    "PSX_OVERLAY_CACHE_INVENTORY",
};

inline std::string shard_so(const char* variant) {
    return std::string(KELVANE_SHARD_DIR) + "/shard_" + variant + ".so";
}

inline void write_text(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The CRC-32 of guest RAM at a KSEG0 or physical address.
inline uint32_t ram_crc(uint32_t address, uint32_t length) {
    return crc32_compute(memory_get_ram_ptr() + (address & 0x1FFFFFFFu), length);
}

// One function over one range starting at its entry, with the CRC of RAM now.
inline ShardManifestEntry fn_entry(uint32_t entry, uint32_t length = 0x40) {
    ShardManifestEntry e{};
    e.entry = entry;
    e.valid = 1;
    e.range_count = 1;
    e.range_start[0] = 0x80000000u | (entry & 0x7FFFFFu);
    e.range_length[0] = length;
    e.crc = ram_crc(entry, length);
    return e;
}

struct ManifestSpec {
    std::vector<ShardManifestEntry> entries;
    int provenance = 1;
    bool pair = false;
    uint64_t pair_id = 0x1122334455667788ull;
    bool segment_line = false;
    uint32_t segment = kSegKseg0;
};

inline std::string manifest_text(const ManifestSpec& spec) {
    Kelvane::ShardManifest m;
    m.provenance = spec.provenance;
    m.has_segment_line = spec.segment_line;
    m.segment = spec.segment;
    m.has_pair = spec.pair;
    m.pair_id = spec.pair_id;
    m.entries = spec.entries;
    return Kelvane::shard_manifest_write(m);
}

class LoaderTest : public ::testing::Test {
protected:
    // Short, so that messages with a path fit the 255 characters of the last message.
    kelvane_test::ScratchDir scratch{"kl-", "/tmp"};
    fs::path root;

    void SetUp() override {
        forget();
        ASSERT_TRUE(scratch.ok());
        root = fs::canonical(scratch.path());
    }
    void TearDown() override { forget(); }
    static void forget() {
        overlay_loader_reset_for_test();
        for (const char* name : kLoaderSwitches) unsetenv(name);
        env_reset_for_test();
    }

    fs::path tier_dir(const char* tier = "gcc", const char* seg = nullptr) const {
        fs::path d = root / kGame / tier / "linux-x64" / kTag;
        return seg ? d / seg : d;
    }
    // A copy of the variant named `name`, with its manifest when one is given.
    fs::path add_shard(const fs::path& dir, const std::string& name, const char* variant,
                       const std::string& manifest = "") const {
        fs::create_directories(dir);
        const fs::path p = dir / name;
        fs::copy_file(shard_so(variant), p, fs::copy_options::overwrite_existing);
        if (!manifest.empty()) write_text(fs::path(p).replace_extension(".ranges"), manifest);
        return p;
    }
    fs::path add_shard(const fs::path& dir, const std::string& name, const char* variant,
                       const ManifestSpec& spec) const {
        return add_shard(dir, name, variant, manifest_text(spec));
    }
    // The cache indexed as start-up would, without starting the loader.
    void index_cache() const {
        ASSERT_EQ(overlay_cache_set_location(root.c_str(), kGame, kConfigHash), 1);
        scan_cache_dir();
    }
    void init() const { overlay_loader_init(root.c_str(), kGame, kConfigHash); }
    static std::string msg() { return overlay_loader_last_msg(); }
};

}  // namespace loader_test
