/*
 * Checks how a pack is built from the disc, stored in a cache file and loaded again. Each test
 * adjusts the fixture's spec, file list, mod fingerprint or cache folder, calls
 * psx_resident_prepare, and then reads the pack, the newest record's state and error, the counters
 * and the files on disk. A first call normally builds and writes; a second call with the same
 * request loads and verifies. The rest cover refused requests, damaged caches, modified files,
 * derived blobs, pruning, and packs that live in memory only. Several tests change the process
 * environment, and must reset the cached values before preparing.
 */
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "runtime/host/env.h"
#include "tests/runtime/cdrom/pack/resident_test_support.h"

using namespace restest;

namespace {

std::vector<uint8_t> read_all(const fs::path& p) { return kelvane_test::read_file_bytes(p.string()); }
// Truncates first, so a shorter replacement leaves no tail of the old file behind.
void write_all(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()), b.size());
}

}  // namespace

TEST_F(PackTest, FirstBuildsWithOneSharedBlobThenLoadsVerified) {
    // Counters run on across tests, so they are compared with their value at the start and not
    // with fixed numbers.
    const uint64_t prepared = counter("resident.prepared"), verified = counter("resident.verified");
    PSXResidentPack* p = psx_resident_prepare(&spec);
    ASSERT_NE(nullptr, p) << record()->error;
    EXPECT_EQ("prepared", record()->state);
    EXPECT_EQ(4u, p->files.size());
    EXPECT_EQ(3u, p->blobs.size());  // A.BIN and SAME.BIN share one
    EXPECT_EQ(p->files[0].blob, p->files[1].blob);
    // 6144 + 10240 + 2048 bytes, each blob at a multiple of 16.
    EXPECT_EQ(6144u + 10240u + 2048u, p->data.size());
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(lbas[i], p->files[i].lba) << i;
        EXPECT_EQ(contents[i].size(), p->files[i].size) << i;
        EXPECT_EQ(1u, p->files[i].stock) << i;
    }
    EXPECT_EQ(0u, p->modified);
    EXPECT_EQ(prepared + 1, counter("resident.prepared"));
    const fs::path path = record()->path;
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::path(cache) / "Brightmoor", path.parent_path());
    EXPECT_EQ(0u, path.filename().string().rfind("tex-v1-", 0));
    EXPECT_EQ(".pack", path.extension().string());
    // The cache file is a 64-byte header, 20 bytes per file, 48 per blob, a 32-byte hash of all
    // that, then the data: 64 + 80 + 144 + 32 + 18432 = 18752.
    EXPECT_EQ(64u + 20 * 4 + 48 * 3 + 32 + p->data.size(), fs::file_size(path));
    // Copied now, so the comparison below does not rely on p after the second prepare.
    const std::vector<uint8_t> data = p->data;

    PSXResidentPack* q = psx_resident_prepare(&spec);
    ASSERT_NE(nullptr, q);
    EXPECT_EQ("verified", record()->state);
    EXPECT_EQ(verified + 1, counter("resident.verified"));
    EXPECT_EQ(data, q->data);
    // The index has one entry per file, not per blob, and must be there after a load as well as
    // after a build.
    EXPECT_EQ(4u, q->lba_index.size());
    // The prepared counter did not move again, so the second pack really came from the cache.
    EXPECT_EQ(prepared + 1, counter("resident.prepared"));
}

TEST_F(PackTest, WithoutAModPlanThePackIsBuiltEveryTimeAndNeverCached) {
    // Without a fingerprint a cached pack could not be tied to the mods in force, so both rounds
    // must build. Not even the cache folder may be created.
    Kelvane::mod_runtime_set_fingerprint_for_test("");
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(nullptr, psx_resident_prepare(&spec));
        EXPECT_EQ("prepared (uncached: no mod plan)", record()->state);
        EXPECT_EQ("", record()->path);
    }
    EXPECT_FALSE(fs::exists(cache));
}

TEST_F(PackTest, RefusedRequestsTouchNoRecord) {
    const std::string bad_sha(63, 'a');
    struct Case {
        const char* what;
        // The lambdas must be without captures to convert to this pointer type, so the bad hash is
        // passed in as an argument.
        void (*spoil)(PSXResidentSpec&, std::vector<PSXResidentFileSpec>&, const char*);
    } cases[] = {
        {"size 71", [](PSXResidentSpec& s, auto&, const char*) { s.size = 71; }},
        {"null title", [](PSXResidentSpec& s, auto&, const char*) { s.title = nullptr; }},
        {"empty title", [](PSXResidentSpec& s, auto&, const char*) { s.title = ""; }},
        {"title with dot", [](PSXResidentSpec& s, auto&, const char*) { s.title = "a.b"; }},
        {"title with slash", [](PSXResidentSpec& s, auto&, const char*) { s.title = "a/b"; }},
        {"title with colon", [](PSXResidentSpec& s, auto&, const char*) { s.title = "a:b"; }},
        {"title with backslash", [](PSXResidentSpec& s, auto&, const char*) { s.title = "a\\b"; }},
        {"empty format", [](PSXResidentSpec& s, auto&, const char*) { s.format = ""; }},
        {"format with blank", [](PSXResidentSpec& s, auto&, const char*) { s.format = "tex v1"; }},
        {"format with slash", [](PSXResidentSpec& s, auto&, const char*) { s.format = "../x"; }},
        {"no files", [](PSXResidentSpec& s, auto&, const char*) { s.files = nullptr; }},
        {"zero files", [](PSXResidentSpec& s, auto&, const char*) { s.file_count = 0; }},
        {"strict 2", [](PSXResidentSpec& s, auto&, const char*) { s.strict = 2; }},
        {"empty name", [](PSXResidentSpec&, auto& f, const char*) { f[2].name = ""; }},
        {"null name", [](PSXResidentSpec&, auto& f, const char*) { f[0].name = nullptr; }},
        {"sha of 63", [](PSXResidentSpec&, auto& f, const char* bad) { f[1].sha256 = bad; }},
    };
    for (const Case& c : cases) {
        // The previous case may have spoiled the file list, so each one starts from a fresh list
        // and a fresh copy of the spec.
        rebuild_files();
        PSXResidentSpec s = spec;
        c.spoil(s, specs, bad_sha.c_str());
        const uint64_t before = counter("resident.invalid_spec");
        EXPECT_EQ(nullptr, psx_resident_prepare(&s)) << c.what;
        EXPECT_EQ(before + 1, counter("resident.invalid_spec")) << c.what;
        // A malformed request leaves no record, unlike a failed build, which is recorded with its
        // error; only the counter shows it.
        EXPECT_TRUE(Kelvane::resident_records().empty()) << c.what;
    }
    const uint64_t before = counter("resident.invalid_spec");
    EXPECT_EQ(nullptr, psx_resident_prepare(nullptr));
    EXPECT_EQ(before + 1, counter("resident.invalid_spec"));
}

TEST_F(PackTest, EveryRequestFieldChangesTheCacheFileName) {
    ASSERT_NE(nullptr, psx_resident_prepare(&spec));
    const std::string base = record()->path;
    // Well formed but not the hash of the file. The spec is not strict, so the pack is still built
    // and gets a name to compare.
    const std::string other_sha(64, '0');
    struct Case {
        const char* what;
        void (*change)(PSXResidentSpec&, std::vector<PSXResidentFileSpec>&, const char*);
    } cases[] = {
        {"expected size", [](PSXResidentSpec&, auto& f, const char*) { f[0].expected_size = 5000; }},
        {"sha256", [](PSXResidentSpec&, auto& f, const char* o) { f[3].sha256 = o; }},
        {"no sha256", [](PSXResidentSpec&, auto& f, const char*) { f[3].sha256 = nullptr; }},
        {"strict", [](PSXResidentSpec& s, auto&, const char*) { s.strict = 1; }},
        {"max file bytes", [](PSXResidentSpec& s, auto&, const char*) { s.max_file_bytes = 1u << 20; }},
        {"title", [](PSXResidentSpec& s, auto&, const char*) { s.title = "Other"; }},
        {"format", [](PSXResidentSpec& s, auto&, const char*) { s.format = "tex-v2"; }},
        {"file order", [](PSXResidentSpec&, auto& f, const char*) { std::swap(f[0], f[2]); }},
    };
    for (const Case& c : cases) {
        rebuild_files();
        PSXResidentSpec s = spec;
        c.change(s, specs, other_sha.c_str());
        ASSERT_NE(nullptr, psx_resident_prepare(&s)) << c.what;
        const Kelvane::ResidentRecord& r = Kelvane::resident_records().back();
        std::string path;
        // The title and format cases add records of their own, so the path is looked up by the
        // pair just requested.
        for (const auto& rec : Kelvane::resident_records())
            if (rec.title == s.title && rec.format == s.format) path = rec.path;
        // Only the last path component is compared: another title also changes the folder, and
        // that alone must not pass.
        EXPECT_NE(fs::path(base).filename(), fs::path(path).filename()) << c.what;
        (void)r;
    }
    rebuild_files();
    // The request is unchanged here; the mod fingerprint alone must lead to a new name and a new
    // build.
    Kelvane::mod_runtime_set_fingerprint_for_test("plan-2");
    ASSERT_NE(nullptr, psx_resident_prepare(&spec));
    EXPECT_EQ("prepared", record()->state);
    EXPECT_NE(base, record()->path);
}

TEST_F(PackTest, DamagedCacheFilesAreRebuilt) {
    ASSERT_NE(nullptr, psx_resident_prepare(&spec));
    const fs::path path = record()->path;
    const std::vector<uint8_t> good = read_all(path);
    // 64 + 80 + 144 = 288: the bytes covered by the hash, which is stored right behind them at 288
    // to 319. The data starts at 320.
    const size_t tables = 64 + 20 * 4 + 48 * 3;
    // The tables' hash recomputed after a change, so only the deeper checks see it.
    auto rehash = [&](std::vector<uint8_t> b) {
        uint8_t h[32];
        psx_sha256_compute(b.data(), tables, h);
        std::memcpy(b.data() + tables, h, 32);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        auto b = good;
        // The data fills the last 18432 bytes, so this lies well inside it, out of reach of the
        // tables' hash.
        b[b.size() - 100] ^= 1;  // a data byte
        cases.push_back({"flipped data byte", b});
    }
    {
        auto b = good;
        b[64] ^= 1;  // file 0's LBA, table hash left stale
        cases.push_back({"stale table hash", b});
    }
    {
        auto b = good;
        b[64] += 1;  // file 0's LBA
        // The hash is valid again, so the load has to notice that the LBA no longer agrees with
        // the disc.
        cases.push_back({"changed extent", rehash(b)});
    }
    {
        auto b = good;
        // 5000 becomes 5001, which still pads to three sectors, so a comparison of padded sizes
        // would not catch it.
        b[64 + 4] += 1;  // file 0's size
        cases.push_back({"changed size", rehash(b)});
    }
    cases.push_back({"truncated tail", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    // The header is whole, but the tables it announces are missing.
    cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 64)});
    cases.push_back({"empty", {}});
    {
        auto b = good;
        // The four bytes read 0x7FFFFFFF in little-endian order, far more records than an
        // 18752-byte file can hold.
        b[16] = 0xFF;  // a huge derived count
        b[17] = 0xFF;
        b[18] = 0xFF;
        b[19] = 0x7F;
        cases.push_back({"huge count", b});
    }
    {
        auto b = good;
        // The largest 64-bit value: adding the 320 bytes before the data would wrap round to 319,
        // so a plain sum could look small enough.
        for (int i = 0; i < 8; ++i) b[56 + i] = 0xFF;  // data size
        cases.push_back({"huge data size", b});
    }
    {
        auto b = good;
        const size_t blob0 = 64 + 20 * 4;
        b[blob0 + 7] = 0x10;  // blob 0's offset far beyond the data
        cases.push_back({"blob outside", rehash(b)});
    }
    {
        auto b = good;
        // Three blobs have indexes 0 to 2, so 9 points past the table.
        b[64 + 16] = 9;  // file 0's blob index
        cases.push_back({"blob index", rehash(b)});
    }
    for (const Case& c : cases) {
        write_all(path, c.bytes);
        const uint64_t rejected = counter("resident.cache_rejected");
        PSXResidentPack* p = psx_resident_prepare(&spec);
        ASSERT_NE(nullptr, p) << c.what;
        EXPECT_EQ("prepared", record()->state) << c.what;
        EXPECT_EQ(rejected + 1, counter("resident.cache_rejected")) << c.what;
        // The rebuild replaces the damaged file and gives the same bytes as the first build, so
        // the same input must always produce the same file.
        EXPECT_EQ(good, read_all(path)) << c.what;
    }
}

TEST_F(PackTest, StrictRefusesAModifiedFileAndLaxKeepsIt) {
    // Valid hex of the right length, so the request is accepted and only the comparison with the
    // file fails.
    const std::string wrong(64, 'f');
    specs[2].sha256 = wrong.c_str();
    spec.strict = 1;
    const uint64_t failed = counter("resident.prepare_failed");
    EXPECT_EQ(nullptr, psx_resident_prepare(&spec));
    EXPECT_EQ("failed", record()->state);
    EXPECT_EQ("DATA/C.BIN: differs from the original disc", record()->error);
    EXPECT_EQ(failed + 1, counter("resident.prepare_failed"));
    spec.strict = 0;
    specs[3].sha256 = nullptr;
    PSXResidentPack* p = psx_resident_prepare(&spec);
    ASSERT_NE(nullptr, p);
    // The successful attempt clears the error left in the record by the strict one.
    EXPECT_EQ("", record()->error);
    EXPECT_EQ(0u, psx_resident_file_stock(p, 2));
    EXPECT_EQ(0u, psx_resident_file_stock(p, 3));  // no reference hash
    EXPECT_EQ(1u, psx_resident_file_stock(p, 0));
    // Two files count as modified: file 2 with the wrong hash, and file 3 because nothing vouches
    // for it without a reference hash.
    EXPECT_EQ(2u, psx_resident_modified_files(p));
    // An expected size that differs makes a matching hash count as modified.
    rebuild_files();
    // The file is 5000 bytes and its hash still matches; being one byte off the expected size is
    // enough to lose the stock mark.
    specs[0].expected_size = 4999;
    p = psx_resident_prepare(&spec);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0u, psx_resident_file_stock(p, 0));
}

TEST_F(PackTest, MissingAndOversizedFilesFailWithTheReadersReason) {
    specs[1].name = "NOPE.BIN";
    EXPECT_EQ(nullptr, psx_resident_prepare(&spec));
    EXPECT_EQ("NOPE.BIN: not found on the disc", record()->error);
    rebuild_files();
    // Both A.BIN (5000 bytes) and DATA/C.BIN (9000) exceed 4096; the error names the one that
    // comes first in the list.
    spec.max_file_bytes = 4096;
    EXPECT_EQ(nullptr, psx_resident_prepare(&spec));
    EXPECT_EQ("A.BIN: unsupported size 5000", record()->error);
    EXPECT_EQ("failed", record()->state);
}

namespace {

// Passed through the spec's user pointer: picks how the callback behaves and logs the file indexes
// it is called with.
struct DeriveSetup {
    int mode;  // 0 good, 1 other file, 2 fails, 3 fails with the sink's error
    std::vector<uint32_t> calls;
};

// Runs once per file and returns 0 to fail the whole build. In the good mode it emits two blobs
// per file, tag 1 with the file's own bytes and tag 2 with a short summary.
int32_t derive(PSXResidentSink* sink, uint32_t i, const uint8_t* data, uint32_t length, int32_t stock, void* user) {
    auto* d = static_cast<DeriveSetup*>(user);
    d->calls.push_back(i);
    const uint8_t key[16] = {1, 2, 3};
    // Emits for file 0 while file 1 is being handled; a callback may only add blobs to the file it
    // was called for.
    if (d->mode == 1 && i == 1) return psx_resident_emit(sink, 0, 7, key, data, 16);
    if (d->mode == 2 && i == 2) return 0;
    if (d->mode == 3 && i == 0) return psx_resident_emit(sink, 99, 0, nullptr, data, 4);
    // The whole file again (shares its blob) and a small summary.
    if (!psx_resident_emit(sink, i, 1, key, data, length)) return 0;
    // The index in the first byte makes the four summaries differ, so none of them can share a
    // blob.
    const uint8_t summary[3] = {uint8_t(i), uint8_t(stock), 0xEE};
    return psx_resident_emit(sink, i, 2, nullptr, summary, 3);
}

}  // namespace

TEST_F(PackTest, DeriveCallbackAddsBlobsAndItsMistakesFail) {
    DeriveSetup d{0, {}};
    spec.derive = derive;
    spec.user = &d;
    PSXResidentPack* p = psx_resident_prepare(&spec);
    ASSERT_NE(nullptr, p) << record()->error;
    // The callback sees the files in list order, once each.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3}), d.calls);
    // Two blobs for each of four files, numbered in the order they were emitted: record 0 is file
    // 0 with tag 1, record 7 is file 3 with tag 2.
    EXPECT_EQ(8u, psx_resident_derived_count(p));
    // The three file blobs, then one summary blob per distinct summary.
    EXPECT_EQ(3u + 4u, p->blobs.size());
    uint32_t file = 9, tag = 0, size = 0;
    uint8_t key[16];
    const uint8_t* b = psx_resident_derived(p, 0, &file, &tag, key, &size);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(0u, file);
    EXPECT_EQ(1u, tag);
    EXPECT_EQ(1, key[0]);
    // The callback is given the padded length, 6144 and not 5000. That is why its copy equals the
    // file's blob and the two share one address.
    EXPECT_EQ(6144u, size);
    EXPECT_EQ(psx_resident_file(p, 0, nullptr, nullptr), b);
    b = psx_resident_derived(p, 7, &file, &tag, key, &size);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(3u, file);
    EXPECT_EQ(2u, tag);
    // A null key at emit reads back as zeros.
    EXPECT_EQ(0, key[0]);
    EXPECT_EQ(3u, size);
    EXPECT_EQ(0xEE, b[2]);
    EXPECT_EQ(nullptr, psx_resident_derived(p, 8, nullptr, nullptr, nullptr, nullptr));
    // The derived records come back from the cache file.
    PSXResidentPack* again = psx_resident_prepare(&spec);
    ASSERT_NE(nullptr, again);
    // The fingerprint and request are the same as before, so the derived records must survive the
    // trip through the cache file.
    EXPECT_EQ("verified", record()->state);
    EXPECT_EQ(8u, psx_resident_derived_count(again));

    const std::pair<int, const char*> failures[] = {
        {1, "SAME.BIN: derived blob names another file"},
        {2, "DATA/C.BIN: derive failed"},
        {3, "A.BIN: derive failed"},
    };
    // Turns caching off. The spec is otherwise unchanged, so the good pack would be loaded from
    // the cache and the failing callback would not run.
    Kelvane::mod_runtime_set_fingerprint_for_test("");
    for (const auto& f : failures) {
        // Assigned in place, as spec.user still points at d.
        d = {f.first, {}};
        EXPECT_EQ(nullptr, psx_resident_prepare(&spec)) << f.second;
        EXPECT_EQ(f.second, record()->error);
        EXPECT_EQ("failed", record()->state);
    }
    EXPECT_EQ(0, psx_resident_emit(nullptr, 0, 0, nullptr, nullptr, 0));
}

TEST_F(PackTest, KeepPrunesOnlyTheOldestPacksOfTheSameFormat) {
    const fs::path folder = fs::path(cache) / "Brightmoor";
    fs::create_directories(folder);
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 5; ++i) {
        const fs::path p = folder / ("tex-v1-old" + std::to_string(i) + ".pack");
        write_all(p, {1, 2, 3});
        // Ages run from 10 hours for old0 down to 6 for old4, so the modification time decides
        // which go first.
        fs::last_write_time(p, now - std::chrono::hours(10 - i));
    }
    // Older than all the others, so they would go first if pruning looked at age alone. Each
    // misses either the "tex-v1-" start or the ".pack" end.
    for (const char* other : {"mesh-v1-a.pack", "tex-v1-old9.pack.bak", "tex-v1x.pack"}) {
        write_all(folder / other, {1});
        fs::last_write_time(folder / other, now - std::chrono::hours(100));
    }
    // The pack just written is not counted: three older ones stay beside it, and old0 and old1 go.
    spec.keep = 3;
    ASSERT_NE(nullptr, psx_resident_prepare(&spec));
    EXPECT_FALSE(fs::exists(folder / "tex-v1-old0.pack"));
    EXPECT_FALSE(fs::exists(folder / "tex-v1-old1.pack"));
    for (int i = 2; i < 5; ++i) EXPECT_TRUE(fs::exists(folder / ("tex-v1-old" + std::to_string(i) + ".pack"))) << i;
    EXPECT_TRUE(fs::exists(record()->path));
    EXPECT_TRUE(fs::exists(folder / "mesh-v1-a.pack"));
    EXPECT_TRUE(fs::exists(folder / "tex-v1-old9.pack.bak"));
    EXPECT_TRUE(fs::exists(folder / "tex-v1x.pack"));  // "tex-v1x" is another format
}

TEST_F(PackTest, AFailedCacheWriteKeepsAWorkingMemoryOnlyPack) {
    // The cache folder's parent is a plain file: nothing can be written there.
    write_all(fs::path(dir) / "blocker", {1});
    setenv("PSX_RESIDENT_CACHE", (dir + "/blocker").c_str(), 1);
    // Environment values are remembered after the first read, so the new setting takes effect only
    // after this reset.
    env_reset_for_test();
    const uint64_t failed_writes = counter("resident.cache_write_failed");
    PSXResidentPack* p = psx_resident_prepare(&spec);
    ASSERT_NE(nullptr, p);
    // Only the start of the text is compared, as the rest depends on the path.
    EXPECT_EQ(0u, record()->state.rfind("prepared (memory only: cannot write ", 0)) << record()->state;
    EXPECT_EQ(failed_writes + 1, counter("resident.cache_write_failed"));
    // The failed write costs only the cache: the pack in memory must answer lookups as usual.
    EXPECT_EQ(4u, psx_resident_file_count(p));
    uint32_t size = 0;
    const uint8_t* a = psx_resident_file(p, 0, &size, nullptr);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(0, std::memcmp(a, contents[0].data(), size));
}

TEST_F(PackTest, NoCacheDirectoryMeansMemoryOnly) {
    unsetenv("PSX_RESIDENT_CACHE");
    env_reset_for_test();
    // Copied into strings, because the pointers from getenv may not outlive the changes to the
    // environment below.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const std::string xdg_saved = xdg ? xdg : "";
    unsetenv("HOME");
    unsetenv("XDG_CACHE_HOME");
    PSXResidentPack* p = psx_resident_prepare(&spec);
    // Restored before the first assertion, since a failing ASSERT leaves the test at once and
    // later tests need these variables.
    if (!home.empty()) setenv("HOME", home.c_str(), 1);
    if (xdg) setenv("XDG_CACHE_HOME", xdg_saved.c_str(), 1);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ("prepared (memory only: no cache directory)", record()->state);
    EXPECT_EQ("", record()->path);
}

TEST_F(PackTest, XdgCacheHomeHoldsThePerUserCache) {
    unsetenv("PSX_RESIDENT_CACHE");
    env_reset_for_test();
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const std::string xdg_saved = xdg ? xdg : "";
    setenv("XDG_CACHE_HOME", (dir + "/xdg").c_str(), 1);
    ASSERT_NE(nullptr, psx_resident_prepare(&spec));
    if (xdg)
        setenv("XDG_CACHE_HOME", xdg_saved.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
    // The per-user cache has a "seamless" folder below the title, whereas a folder set by
    // PSX_RESIDENT_CACHE holds the title folder directly.
    EXPECT_EQ(fs::path(dir) / "xdg" / "Brightmoor" / "seamless", fs::path(record()->path).parent_path());
    EXPECT_TRUE(fs::exists(record()->path));
    const auto perms = fs::status(fs::path(dir) / "xdg" / "Brightmoor").permissions();
    // The folder gives no rights to group or others, and the pack itself is readable and writable
    // by its owner only.
    EXPECT_EQ(fs::perms::none, perms & (fs::perms::group_all | fs::perms::others_all));
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, fs::status(record()->path).permissions());
}

TEST_F(PackTest, APlantedLinkAtTheTemporaryNameIsNotFollowed) {
    ASSERT_NE(nullptr, psx_resident_prepare(&spec));
    const fs::path path = record()->path;
    // The first prepare was needed to learn the path. With the pack gone, the next one has to
    // build and write again.
    fs::remove(path);
    const fs::path victim = fs::path(dir) / "victim.txt";
    write_all(victim, {'k', 'e', 'e', 'p'});
    // The writer's temporary name is the final path plus the process id and ".tmp", so the link
    // sits exactly where it will write.
    const fs::path tmp = path.string() + "." + std::to_string(::getpid()) + ".tmp";
    fs::create_symlink(victim, tmp);
    ASSERT_NE(nullptr, psx_resident_prepare(&spec));
    EXPECT_EQ("prepared", record()->state);
    // Writing through the link would have replaced these four bytes with pack data.
    EXPECT_EQ((std::vector<uint8_t>{'k', 'e', 'e', 'p'}), read_all(victim));
    EXPECT_TRUE(fs::exists(path));
    // Renaming the link itself into place would leave a link here, so the final path must be a
    // real file.
    EXPECT_FALSE(fs::is_symlink(path));
}
