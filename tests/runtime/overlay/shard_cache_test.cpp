// The scan of a shard cache tree: folder order, index fields, ABI preflight
// and its marker, manifests against folder segments, the index cap, the
// hash-mismatch warning, the inventory, and backend resolution.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/host/env.h"
#include "runtime/overlay/overlay_lazy.h"
#include "runtime/overlay/overlay_msg.h"
#include "runtime/overlay/shard_cache.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Builds shard cache trees in a scratch folder, scans them and checks the index, messages and
// marker files that result. Compiled shard variants are copied under the names the scan expects,
// with a manifest of address ranges beside them where a test wants one; scan_cache_dir() then
// fills the global table g_cache_idx. That table, the cache location and the last message are
// shared by the whole process, so the fixture clears them before and after each test. The location
// must be set before a scan, since it decides which folders are read. The later tests take paths,
// backend choice and the placeholder calls on their own.
constexpr uint32_t kConfigHash = 0x00C0FFEEu;
const std::string kGame = "SLES-12345";
// The folder name the build under test reads: 1bf58ed4 is the codegen hash, and gc is followed by
// kConfigHash as eight lower-case hex digits. If either changes, this must change too, or the scan
// finds nothing.
const std::string kTag = "cg18_1bf58ed4_gc00c0ffee_f0";

// The variants are built as .so files; add_shard() copies them to .dll names, the ending the index
// looks for on this platform too.
std::string shard_so(const char* variant) { return std::string(KELVANE_SHARD_DIR) + "/shard_" + variant + ".so"; }

void write_text(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The segment line must bring its own newline, as it is put straight before the F line.
std::string manifest_for(uint32_t entry, const char* segment_line = "") {
    // Room for the header and short lines; snprintf() would cut a longer segment line and leave
    // the manifest incomplete.
    char text[160];
    // F keeps the entry address as given, while R names the same place in the 0x80000000 segment:
    // 0xA0100000 is masked to 0x00100000 and becomes 0x80100000.
    std::snprintf(text, sizeof text, "# kelvane overlay provenance hosted-v1\n%sF %08X 1\nR %08X 40\n", segment_line,
                  entry, 0x80000000u | (entry & 0x7FFFFFu));
    return text;
}

class ShardCache : public ::testing::Test {
protected:
    kelvane_test::ScratchDir scratch{"shard-cache-", KELVANE_TEST_OUT_DIR};
    fs::path root;

    void SetUp() override {
        overlay_cache_reset();
        overlay_lazy_power_on_reset();
        overlay_loader_msg_clear();
        ASSERT_TRUE(scratch.ok());
        root = scratch.path();
        // Comes after the resets, which would otherwise clear the location again.
        ASSERT_EQ(overlay_cache_set_location(root.c_str(), kGame.c_str(), kConfigHash), 1);
    }
    void TearDown() override {
        overlay_cache_reset();
        overlay_lazy_power_on_reset();
        overlay_loader_msg_clear();
        // Unset before env_reset_for_test(), so that the next test does not read the old value.
        unsetenv("PSX_OVERLAY_CACHE_INVENTORY");
        env_reset_for_test();
    }

    // Without `seg` this is the folder for segment 0x80000000; the other two segments have
    // subfolders inside it.
    fs::path tier_dir(const char* tier, const char* seg = nullptr) const {
        fs::path d = root / kGame / tier / "linux-x64" / kTag;
        return seg ? d / seg : d;
    }
    // A shard file of the variant under `name`, with a manifest when given.
    fs::path add_shard(const fs::path& dir, const std::string& name, const char* variant,
                       const std::string& manifest = "") {
        fs::create_directories(dir);
        const fs::path p = dir / name;
        // Overwriting lets a test put another variant under the same name.
        fs::copy_file(shard_so(variant), p, fs::copy_options::overwrite_existing);
        // replace_extension() changes the path it is called on, so it works on a copy and p keeps
        // its .dll name. Without a manifest argument a .ranges file already there is left alone.
        if (!manifest.empty()) write_text(fs::path(p).replace_extension(".ranges"), manifest);
        return p;
    }
    // 00000022 is hexadecimal for 34, so the variants abi33 and abi35 used further down miss it by
    // one on either side.
    std::string marker(const fs::path& dir) const { return (dir / ".abi_00000022.ok").string(); }
};

TEST_F(ShardCache, SixFoldersAreIndexedInOrderWithRegionCrcSegmentAndTier) {
    // Added out of order on purpose: the index follows folders, then names.
    add_shard(tier_dir("tcc", "seg-kseg1"), "A0100000_00000006.dll", "kseg1", manifest_for(0xA0100000u, "S A0000000\n"));
    add_shard(tier_dir("tcc"), "80100000_00000004.dll", "good", manifest_for(0x80100000u));
    add_shard(tier_dir("gcc", "seg-kuseg"), "00100000_00000002.dll", "good", manifest_for(0x00100000u, "S 0\n"));
    add_shard(tier_dir("gcc"), "80200000_00000001.dll", "good", manifest_for(0x80200000u));
    // With three parts in the name the middle one is the CRC, and lower-case digits are accepted.
    add_shard(tier_dir("gcc"), "80100000_abcdef01_00000000.dll", "good", manifest_for(0x80100000u));
    add_shard(tier_dir("gcc", "seg-kseg1"), "A0100000_00000003.dll", "kseg1", manifest_for(0xA0100000u, "S A0000000\n"));
    add_shard(tier_dir("tcc", "seg-kuseg"), "00100000_00000005.dll", "good", manifest_for(0x00100000u, "S 0\n"));
    write_text(tier_dir("gcc") / "readme.txt", "not a shard");
    // Named like a shard except for its ending, so it must stay out of the index.
    write_text(tier_dir("gcc") / "80300000_00000009.so", "not a shard name");

    scan_cache_dir();

    struct Want {
        const char* name;
        uint32_t region, crc, segment;
        int tier;
    };
    // The order is gcc before tcc, and in each tier the plain folder, then seg-kuseg, then
    // seg-kseg1. Names sort within a folder, so 80100000 comes before 80200000 although it was
    // added later.
    const Want want[] = {
        {"80100000_abcdef01_00000000.dll", 0x80100000u, 0xABCDEF01u, 0x80000000u, 2},
        {"80200000_00000001.dll", 0x80200000u, 1, 0x80000000u, 2},
        {"00100000_00000002.dll", 0x00100000u, 2, 0x00000000u, 2},
        {"A0100000_00000003.dll", 0xA0100000u, 3, 0xA0000000u, 2},
        {"80100000_00000004.dll", 0x80100000u, 4, 0x80000000u, 1},
        {"00100000_00000005.dll", 0x00100000u, 5, 0x00000000u, 1},
        {"A0100000_00000006.dll", 0xA0100000u, 6, 0xA0000000u, 1},
    };
    // Fatal on purpose: with fewer entries the loop below would read table slots that were not
    // filled.
    ASSERT_EQ(g_cache_idx_count, 7);
    for (int i = 0; i < 7; ++i) {
        const ShardCacheEntry& e = g_cache_idx[i];
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(fs::path(e.path).filename().string(), want[i].name);
        EXPECT_EQ(e.region, want[i].region);
        EXPECT_EQ(e.image_crc, want[i].crc);
        EXPECT_EQ(e.segment, want[i].segment);
        EXPECT_EQ(e.tier, want[i].tier);
        EXPECT_EQ(e.manifest_ok, 1);
        EXPECT_EQ(e.functions, 1);
        EXPECT_EQ(e.indexed, 1);
        // -1 marks an entry that is indexed but not loaded.
        EXPECT_EQ(e.loaded_stamp, -1);
        EXPECT_EQ(e.bios_resident, 0);
        EXPECT_NE(e.write_time, 0u);
        EXPECT_EQ(overlay_cache_tier_of_path(e.path), want[i].tier);
    }
    // Every folder passed its preflight.
    for (const char* tier : {"gcc", "tcc"})
        for (const char* seg : {static_cast<const char*>(nullptr), "seg-kuseg", "seg-kseg1"})
            EXPECT_TRUE(fs::exists(marker(tier_dir(tier, seg)))) << tier << " " << (seg ? seg : "");
}

TEST_F(ShardCache, ScanningAgainAddsNothingAndPathsMatchIgnoringCase) {
    add_shard(tier_dir("gcc"), "80100000_0000abcd.dll", "good", manifest_for(0x80100000u));
    // Differs from the file above in letter case alone: two files on a case-sensitive file system,
    // yet one index entry.
    add_shard(tier_dir("gcc"), "80100000_0000ABCD.dll", "good", manifest_for(0x80100000u));
    scan_cache_dir();
    ASSERT_EQ(g_cache_idx_count, 1);
    scan_cache_dir();
    EXPECT_EQ(g_cache_idx_count, 1);
    std::string other = g_cache_idx[0].path;
    // toupper() needs a value in the range of unsigned char, hence the cast. Slashes become
    // backslashes as well, so the lookup has to ignore both differences.
    for (char& c : other) c = c == '/' ? '\\' : char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(overlay_cache_find(other.c_str()), 0);
    EXPECT_EQ(overlay_cache_path_equal("a/B\\c", "A\\b/C"), 1);
    // A path that is a prefix of the other must not count as equal.
    EXPECT_EQ(overlay_cache_path_equal("a/b", "a/bc"), 0);
}

TEST_F(ShardCache, WriteTimeIsTheFilesLastWriteInWindowsUnits) {
    const fs::path p = add_shard(tier_dir("gcc"), "80100000_00000001.dll", "good", manifest_for(0x80100000u));
    // The first element is the access time and the second the modification time. They differ in
    // the fraction, so reading the wrong one would show.
    const timespec times[2] = {{1700000000, 0}, {1700000000, 1234500}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    scan_cache_dir();
    ASSERT_EQ(g_cache_idx_count, 1);
    // Windows counts 100 ns steps from 1601, which lies 11644473600 seconds before 1970. The
    // 1234500 ns become 12345 steps.
    EXPECT_EQ(g_cache_idx[0].write_time, (1700000000ull + 11644473600ull) * 10000000ull + 12345ull);
}

// Six files go in. The two with another ABI number, the one without that export and the text file
// are refused, which makes 4; good and noflush remain.
TEST_F(ShardCache, PreflightRejectsOtherTagsAndMissingExportsKeepsFilesAndSweepsAgain) {
    const fs::path dir = tier_dir("gcc");
    add_shard(dir, "80100000_00000001.dll", "good", manifest_for(0x80100000u));
    const fs::path a33 = add_shard(dir, "80200000_00000002.dll", "abi33", manifest_for(0x80200000u));
    const fs::path a35 = add_shard(dir, "80300000_00000003.dll", "abi35", manifest_for(0x80300000u));
    const fs::path none = add_shard(dir, "80400000_00000004.dll", "noabi", manifest_for(0x80400000u));
    add_shard(dir, "80500000_00000005.dll", "noflush", manifest_for(0x80500000u));
    write_text(dir / "80600000_00000006.dll", "not a library");

    scan_cache_dir();
    EXPECT_EQ(std::string(overlay_loader_last_msg()),
              "abi preflight: rejected 4 stale DLL(s), kept 2 in " + dir.string());
    ASSERT_EQ(g_cache_idx_count, 2);
    std::vector<std::string> kept;
    for (int i = 0; i < g_cache_idx_count; ++i) kept.push_back(fs::path(g_cache_idx[i].path).filename().string());
    // Sorted so that the comparison does not depend on the index order.
    std::sort(kept.begin(), kept.end());
    // A missing overlay_flush_cycles is the load's refusal, not the preflight's.
    EXPECT_EQ(kept, (std::vector<std::string>{"80100000_00000001.dll", "80500000_00000005.dll"}));
    // Refusal keeps a file out of the index but does not delete it.
    EXPECT_TRUE(fs::exists(a33) && fs::exists(a35) && fs::exists(none));
    // The marker would make later scans skip the check, so it must not appear while a refused file
    // is still in the folder.
    EXPECT_FALSE(fs::exists(marker(dir)));

    // Swept again at the next scan, until every DLL passes.
    overlay_loader_msg_clear();
    scan_cache_dir();
    EXPECT_NE(std::string(overlay_loader_last_msg()).find("rejected 4 stale"), std::string::npos);
    EXPECT_EQ(g_cache_idx_count, 2);
    // With the four refused files gone, the next scan passes the folder and writes the marker. The
    // noflush shard is still there and does not stand in the way.
    for (const fs::path& p : {a33, a35, none, dir / "80600000_00000006.dll"}) fs::remove(p);
    overlay_loader_msg_clear();
    scan_cache_dir();
    EXPECT_STREQ(overlay_loader_last_msg(), "");
    EXPECT_TRUE(fs::exists(marker(dir)));
    EXPECT_EQ(fs::file_size(marker(dir)), 0u);
}

TEST_F(ShardCache, AFolderWithItsMarkerIsNotCheckedAgain) {
    const fs::path dir = tier_dir("gcc");
    add_shard(dir, "80200000_00000002.dll", "abi33", manifest_for(0x80200000u));
    // Written by hand before the first scan. The abi33 shard, which the preflight would refuse, is
    // then indexed without a message, which shows that the marker's presence alone decides.
    write_text(marker(dir), "");
    scan_cache_dir();
    EXPECT_EQ(g_cache_idx_count, 1);
    EXPECT_STREQ(overlay_loader_last_msg(), "");
}

TEST_F(ShardCache, AManifestNamingAnotherSegmentThanItsFolderIsLeftOut) {
    const fs::path dir = tier_dir("gcc");
    add_shard(dir, "A0100000_00000001.dll", "kseg1", manifest_for(0xA0100000u, "S A0000000\n"));
    add_shard(dir, "80100000_00000002.dll", "good");  // no manifest at all
    // Lacks the header line that manifest_for() writes. add_shard() is called below without a
    // manifest, so it does not replace this file.
    write_text(dir / "80200000_00000003.ranges", "F 80200000 1\n");
    add_shard(dir, "80200000_00000003.dll", "good");  // an invalid one
    scan_cache_dir();
    ASSERT_EQ(g_cache_idx_count, 3);
    for (int i = 0; i < 3; ++i) {
        // The shards are still indexed, but with no usable manifest and no functions.
        EXPECT_EQ(g_cache_idx[i].manifest_ok, 0) << g_cache_idx[i].path;
        EXPECT_EQ(g_cache_idx[i].functions, 0) << g_cache_idx[i].path;
    }
    const std::string mpath = (dir / "A0100000_00000001.ranges").string();
    // A0100000 sorts last in the folder, so its message is the one left at the end.
    EXPECT_EQ(std::string(overlay_loader_last_msg()),
              "manifest " + mpath + " names segment 0xA0000000, its directory 0x80000000 -- left to the interpreter");
}

TEST_F(ShardCache, TheResidentMarkerIsReadFromTheFirst255Bytes) {
    const fs::path dir = tier_dir("gcc");
    add_shard(dir, "80100000_00000001.dll", "good", manifest_for(0x80100000u));
    add_shard(dir, "80200000_00000002.dll", "good", manifest_for(0x80200000u));
    add_shard(dir, "80300000_00000003.dll", "good", manifest_for(0x80300000u));
    // The text need not begin the file, as the two characters in front show.
    write_text(dir / "80100000_00000001.resident", "x kelvane bios resident shard v1\n");
    // The marker text is 30 characters long, so after 230 blanks it ends at byte 260, and the part
    // within the first 255 does not match.
    write_text(dir / "80200000_00000002.resident", std::string(230, ' ') + "kelvane bios resident shard v1");
    write_text(dir / "80300000_00000003.resident", "kelvane bios resident shard v2");
    scan_cache_dir();
    ASSERT_EQ(g_cache_idx_count, 3);
    EXPECT_EQ(g_cache_idx[0].bios_resident, 1);
    EXPECT_EQ(g_cache_idx[1].bios_resident, 0);  // the marker ends past byte 255
    EXPECT_EQ(g_cache_idx[2].bios_resident, 0);
    EXPECT_EQ(cache_path_is_bios_resident((dir / "80100000_00000001.dll").c_str()), 1);
    // The .resident file beside it is the same, but a path that ends in .so is not accepted.
    EXPECT_EQ(cache_path_is_bios_resident((dir / "80100000_00000001.so").c_str()), 0);
}

TEST_F(ShardCache, TheIndexStopsAt4096WithItsMessage) {
    const fs::path dir = tier_dir("gcc");
    fs::create_directories(dir);
    // These files hold one byte and are no libraries. Without the marker the preflight would
    // refuse them and the index would stay empty instead of filling up.
    write_text(marker(dir), "");
    for (int i = 0; i < kCacheIdxCap + 1; ++i) {
        char name[32];
        // Steps of 4 give each file its own region; the last of the 4097 is 80104000.
        std::snprintf(name, sizeof name, "%08X_00000000.dll", 0x80100000u + uint32_t(i) * 4u);
        std::ofstream(dir / name).put('x');
    }
    scan_cache_dir();
    EXPECT_EQ(g_cache_idx_count, kCacheIdxCap);
    EXPECT_EQ(std::string(overlay_loader_last_msg()),
              "*** CACHE INDEX FULL (4096): further DLLs in " + dir.string() +
                  " are being IGNORED \xE2\x80\x94 their regions will run interpreted. Raise CACHE_IDX_CAP.");
}

TEST_F(ShardCache, AnEmptyIndexWarnsOfShardsUnderAnotherTag) {
    // Same layout as the folder this build reads but with config hash 00000001, as if another
    // configuration had written it.
    const fs::path other = root / kGame / "tcc" / "linux-x64" / "cg18_1bf58ed4_gc00000001_f0";
    add_shard(other, "80100000_00000001.dll", "good");
    // Another tag folder without shards, which the warning must not name.
    fs::create_directories(root / kGame / "tcc" / "linux-x64" / "cg17_empty");
    fs::create_directories(tier_dir("tcc"));
    ::testing::internal::CaptureStderr();
    scan_cache_dir();
    scan_cache_dir();  // a rescan finds it again and says nothing more
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_cache_idx_count, 0);
    const std::string tdir = (root / kGame / "tcc" / "linux-x64").string();
    const std::string full =
        "*** OVERLAY CACHE HASH MISMATCH: this build reads " + tdir + "/" + kTag + " but shards exist under " + tdir +
        "/cg18_1bf58ed4_gc00000001_f0. The autocompile is writing to a DIFFERENT codegen/config hash than this "
        "runtime reads -> ALL overlays run INTERPRETED (slow). Fix overlay_autocompile_cmd's "
        "--codegen/--runtime-include to match THIS build's framework.";
    // The last message keeps at most 255 characters; the error stream has it whole, once.
    EXPECT_EQ(std::string(overlay_loader_last_msg()), full.substr(0, 255));
    EXPECT_EQ(err, "kelvane: " + full + "\n");
    overlay_loader_msg("%s", full.c_str());
    EXPECT_EQ(std::strlen(overlay_loader_last_msg()), 255u);
}

TEST_F(ShardCache, TheInventoryListsEveryEntryWithTheHostsArchitecture) {
    const fs::path dir = tier_dir("gcc");
    add_shard(dir, "80100000_00000001.dll", "good", manifest_for(0x80100000u));
    add_shard(dir, "80200000_00000002.dll", "good", manifest_for(0x80200000u));
    write_text(dir / "80200000_00000002.resident", "kelvane bios resident shard v1");
    // Must come before env_reset_for_test(), so that the scan sees the new value.
    setenv("PSX_OVERLAY_CACHE_INVENTORY", "1", 1);
    env_reset_for_test();
    ::testing::internal::CaptureStderr();
    scan_cache_dir();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Entries are listed by file name without their folder, and the BIOS note appears just for the
    // shard with a resident file.
    EXPECT_EQ(err,
              "overlay cache scan: 2 shared library file(s) indexed [arch=linux-x64]\n"
              "  [0] 80100000_00000001.dll (region=0x80100000, functions=1)\n"
              "  [1] 80200000_00000002.dll (region=0x80200000, functions=1, BIOS-resident)\n");
    // Set to "0" the variable counts as off, the same as if it were unset.
    setenv("PSX_OVERLAY_CACHE_INVENTORY", "0", 1);
    env_reset_for_test();
    ::testing::internal::CaptureStderr();
    scan_cache_dir();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(ShardCache, FolderNamesFollowTheFormat) {
    char dir[kCachePathMax];
    ASSERT_EQ(overlay_cache_shard_dir("gcc", dir, sizeof dir), 1);
    EXPECT_EQ(std::string(dir), root.string() + "/SLES-12345/gcc/linux-x64/cg18_1bf58ed4_gc00c0ffee_f0");
    // The path does not fit in 20 bytes, and the call reports failure instead of returning a
    // shortened one.
    EXPECT_EQ(overlay_cache_shard_dir("gcc", dir, 20), 0);
    EXPECT_EQ(overlay_loader_codegen_hash(), 0x1BF58ED4u);
    EXPECT_STREQ(overlay_loader_arch_abi(), "linux-x64");
}

// The longest root is 511 characters and the longest game id 63. One more in either makes the call
// fail, and the folder lookup after it fails too, so no shortened location is used. The third call
// takes both at their limits.
TEST(ShardCacheLocation, ARootOrGameIdThatWouldBeCutLeavesTheCacheUnset) {
    overlay_cache_reset();
    char dir[kCachePathMax];
    EXPECT_EQ(overlay_cache_set_location(std::string(512, 'r').c_str(), "g", 0), 0);
    EXPECT_EQ(overlay_cache_shard_dir("gcc", dir, sizeof dir), 0);
    EXPECT_EQ(overlay_cache_set_location("/r", std::string(64, 'g').c_str(), 0), 0);
    EXPECT_EQ(overlay_cache_shard_dir("gcc", dir, sizeof dir), 0);
    EXPECT_EQ(overlay_cache_set_location(std::string(511, 'r').c_str(), std::string(63, 'g').c_str(), 0), 1);
    EXPECT_EQ(overlay_cache_shard_dir("gcc", dir, sizeof dir), 1);
    overlay_cache_reset();
    scan_cache_dir();  // unset: nothing to scan
    EXPECT_EQ(g_cache_idx_count, 0);
}

struct SegmentCase {
    const char* path;
    uint32_t segment;
};

TEST(ShardCachePaths, SegmentComesFromTheFolderThatHoldsTheFile) {
    // The whole folder name must match, whatever its case, so seg-kseg10 and seg-kuseg2 do not
    // count. Just the folder directly around the file is looked at: in seg-kuseg/c/x.dll that is
    // c. Whatever is not recognised falls back to 0x80000000.
    const SegmentCase cases[] = {
        {"c/seg-kuseg/x.dll", 0x00000000u}, {"c/SEG-KUSEG/x.dll", 0x00000000u}, {"c/Seg-Kseg1/x.dll", 0xA0000000u},
        {"c/seg-kseg0/x.dll", 0x80000000u}, {"c/seg-kseg2/x.dll", 0x80000000u}, {"c/seg-kseg10/x.dll", 0x80000000u},
        {"c/seg-kuseg2/x.dll", 0x80000000u}, {"seg-kuseg/c/x.dll", 0x80000000u}, {"c\\seg-kuseg\\x.dll", 0x00000000u},
        {"x.dll", 0x80000000u},
    };
    for (const SegmentCase& c : cases) EXPECT_EQ(overlay_cache_segment_of_path(c.path), c.segment) << c.path;
}

TEST(ShardCachePaths, TierOfAPathOutsideTheIndexComesFromItsFirstTierComponent) {
    // Empties the index, so the tier has to come from the path's text.
    overlay_cache_reset();
    // The first matching component from the left wins, so /c/tcc/gcc/ gives 1. A component must
    // match whole, and gccx gives 0.
    const std::pair<const char*, int> cases[] = {
        {"/c/gcc/x/y.dll", 2}, {"/c/TCC/x/y.dll", 1}, {"/c/tcc/gcc/y.dll", 1}, {"C:\\c\\Gcc\\y.dll", 2},
        {"/c/gccx/y.dll", 0},  {"/c/x/y.dll", 0},
    };
    for (const auto& [path, tier] : cases) EXPECT_EQ(overlay_cache_tier_of_path(path), tier) << path;
}

struct BackendCase {
    const char* env;  // null: unset
    const char* wish;
    int gcc_available;
    int expected;
};

// A known value in the variable beats the wish; an empty, unknown or wrongly cased one is passed
// over and the wish decides. An absent or unknown wish works like "auto", which gives 1 with gcc
// available and 3 without. "gcc" stays 1 even when gcc is not available, so availability matters
// just for "auto".
TEST(OverlayBackend, ResolvesFromTheSwitchThenTheWish) {
    const BackendCase cases[] = {
        {nullptr, nullptr, 1, 1},        {nullptr, nullptr, 0, 3},        {nullptr, "", 0, 3},
        {nullptr, "gcc", 0, 1},          {nullptr, "gcc", 1, 1},          {nullptr, "tcc", 1, 3},
        {nullptr, "auto-no-gcc", 1, 3},  {nullptr, "auto", 1, 1},         {nullptr, "auto", 0, 3},
        {nullptr, "clang", 0, 3},        {"auto", "gcc", 0, 3},           {"auto", "tcc", 1, 1},
        {"gcc", "tcc", 0, 1},            {"tcc", "gcc", 1, 3},            {"auto-no-gcc", "gcc", 1, 3},
        {"", "tcc", 1, 3},               {"bogus", "tcc", 1, 3},          {"GCC", nullptr, 0, 3},
    };
    for (const BackendCase& c : cases) {
        if (c.env) setenv("PSX_OVERLAY_BACKEND", c.env, 1);
        else unsetenv("PSX_OVERLAY_BACKEND");
        // Needed in each round, because the variable has just changed.
        env_reset_for_test();
        EXPECT_EQ(overlay_backend_resolve(c.wish, c.gcc_available), c.expected)
            << (c.env ? c.env : "(unset)") << " / " << (c.wish ? c.wish : "(null)") << " / " << c.gcc_available;
        // The last resolved backend is kept for later callers.
        EXPECT_EQ(overlay_backend_active(), c.expected);
    }
    // These tests have no fixture to clean up after them, so the variable is removed here.
    unsetenv("PSX_OVERLAY_BACKEND");
    env_reset_for_test();
}

// Unknown codes such as 0 and 99 fall back to "auto" instead of a null pointer, so the result can
// be printed directly.
TEST(OverlayBackend, NamesOfTheCodes) {
    EXPECT_STREQ(overlay_backend_name(1), "gcc");
    EXPECT_STREQ(overlay_backend_name(2), "auto");
    EXPECT_STREQ(overlay_backend_name(3), "tcc");
    EXPECT_STREQ(overlay_backend_name(4), "auto-no-gcc");
    EXPECT_STREQ(overlay_backend_name(0), "auto");
    EXPECT_STREQ(overlay_backend_name(99), "auto");
}

// The calls answer 0 or null even for /tmp, which exists on the platform, and closing a null
// handle does nothing visible.
TEST(OverlayPosixSeam, PlaceholdersStayInert) {
    char out[8] = "x";
    EXPECT_EQ(psx_overlay_posix_scan_cache_dir("/tmp", 2), 0);
    EXPECT_EQ(psx_overlay_posix_find_other_cache_tag("/tmp", "cg", out, sizeof out), 0);
    EXPECT_EQ(psx_overlay_posix_library_open("/tmp/x.so"), nullptr);
    EXPECT_EQ(psx_overlay_posix_library_symbol(nullptr, "x"), nullptr);
    EXPECT_EQ(psx_overlay_posix_library_entry(nullptr, 0), nullptr);
    psx_overlay_posix_library_close(nullptr);
}

}  // namespace
