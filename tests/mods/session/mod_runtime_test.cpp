// The mod session: start-up, plan installation, stock range checks, derived
// discs through the Debian xdelta3 decoder, fingerprints and save-state scope.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "mods/packages/mod_values.h"
#include "mods/session/mod_runtime.h"
#include "mods/session/mod_runtime_state.h"
#include "runtime/cdrom/hash.h"
#include "runtime/patches/site_patches.h"
#include "tests/mods/mod_test_dir.h"
#include "tests/support/chd_writer.h"
#include "tests/support/disc_writer.h"

namespace fs = std::filesystem;
using namespace Kelvane;
using kelvane_test::ModTestDir;

namespace {

// Computes the expected digests directly from bytes in memory, apart from the file and range
// readers under test.
std::string hex_of(const std::string& bytes) {
    uint8_t d[32];
    psx_sha256_compute(bytes.data(), bytes.size(), d);
    return sha256_hex(d);
}

// Reads in binary mode, so line endings stay as they are. A file that cannot be opened gives an
// empty string and no error.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A byte pattern that differs at every position of a few sectors.
std::string pattern(size_t n, unsigned seed) {
    std::string s(n, '\0');
    // The factor 131 is odd, so 256 bytes in a row take 256 different values, and the shift by 8
    // moves the next run along by one. With seed 1, byte 0 is 7 and byte 256 is 8, so reading from
    // the wrong place changes the digest.
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
    return s;
}

// Supplies a temporary folder and short access to the global session state. The tests set fields
// of that state directly when they need a situation that the public calls would not produce.
class ModRuntimeTest : public ::testing::Test {
protected:
    // A decoder path in the developer's environment would otherwise change which program the
    // derived disc tests run.
    void SetUp() override { unsetenv("KELVANE_XDELTA3"); }
    // Undoes what tests leave in process-wide places: the decoder switch, the immediate selectors
    // and their live flag.
    void TearDown() override {
        unsetenv("KELVANE_XDELTA3");
        psx_mod_immediate_reset();
        g_psx_mod_immediate_live = 0;
    }
    RuntimeMods& s() { return mod_runtime_state(); }
    ModTestDir dir;
};

TEST_F(ModRuntimeTest, QuotesWindowsArguments) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"C:\\games\\disc.bin", "C:\\games\\disc.bin"},
        {"C:\\my games\\disc.bin", "\"C:\\my games\\disc.bin\""},
        {"C:\\my games\\", "\"C:\\my games\\\\\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"tab\there", "\"tab\there\""},
        {"line\nfeed", "\"line\nfeed\""},
        {"v\vt", "\"v\vt\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quote_windows_argument(c.in), c.out) << c.in;
}

// The keyword matches in either case and after leading blanks. A line whose quote is not closed is
// passed over and the next FILE line is used, a REM line does not count, and the name is resolved
// against the folder of the sheet and normalised, so sub/../yes.bin becomes yes.bin.
TEST_F(ModRuntimeTest, CueSheetNamesTheRawImage) {
    const struct {
        std::string sheet;
        std::string name;  // empty: refused
    } cases[] = {
        {"  file \"My Game (Disc 1).bin\" BINARY\n", "My Game (Disc 1).bin"},
        {"FILE plain.bin BINARY\n", "plain.bin"},
        {"\tFILE\tplain.bin\tBINARY\r\n", "plain.bin"},
        {"FILE \"broken.bin BINARY\nFILE next.bin BINARY\n", "next.bin"},
        {"REM FILE no.bin\nFILE sub/../yes.bin BINARY\n", "yes.bin"},
        {"FILE\n  TRACK 01 MODE2/2352\n", ""},
        {"TRACK 01 MODE2/2352\n", ""},
    };
    for (const auto& c : cases) {
        const fs::path cue = dir.write("disc.cue", c.sheet);
        s().session_disc = cue;
        const fs::path got = raw_image_path();
        if (c.name.empty()) {
            EXPECT_TRUE(got.empty()) << c.sheet;
            EXPECT_EQ(s().last_error, "disc CUE has no source file: " + cue.string());
        } else {
            EXPECT_EQ(got, (dir.dir() / c.name).lexically_normal()) << c.sheet;
        }
    }
    s().session_disc = dir.dir() / "missing.cue";
    EXPECT_TRUE(raw_image_path().empty());
    EXPECT_EQ(s().last_error, "cannot open disc CUE: " + (dir.dir() / "missing.cue").string());
    // Something that is not a CUE sheet is returned as it is. The file does not even exist here,
    // so this step does not check for it.
    s().session_disc = dir.dir() / "disc.iso";
    EXPECT_EQ(raw_image_path(), dir.dir() / "disc.iso");
}

// Stock images of four data sectors with distinct bytes in every sector.
struct StockDiscs {
    std::vector<std::vector<uint8_t>> user;
    // One set of user data in four forms: plain 2048-byte sectors, raw 2352-byte sectors, a sheet
    // that names the raw file, and a CHD made from raw sectors.
    fs::path cooked, raw_bin, cue, chd;
};

// Uses EXPECT and not ASSERT, because the fatal form returns without a value and does not compile
// in a function that returns one. Sector i is filled with seed i + 1.
StockDiscs write_stock(const ModTestDir& dir) {
    StockDiscs d;
    for (unsigned i = 0; i < 4; ++i) {
        const std::string b = pattern(2048, i + 1);
        d.user.emplace_back(b.begin(), b.end());
    }
    d.cooked = dir.dir() / "cooked.iso";
    d.raw_bin = dir.dir() / "raw.bin";
    d.cue = dir.dir() / "raw.cue";
    d.chd = dir.dir() / "disc.chd";
    EXPECT_TRUE(kelvane_test::write_cooked_image(d.cooked.string(), d.user));
    EXPECT_TRUE(kelvane_test::write_raw_image(d.raw_bin.string(), d.user));
    // The sheet names its data file without a folder, so it resolves only because both are written
    // to the same place.
    EXPECT_TRUE(kelvane_test::write_text(d.cue.string(), "FILE \"raw.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"));
    kelvane_test::ChdTrackSpec track;
    track.type = "MODE2_RAW";
    // Built from the same user data and sector numbers as raw.bin. The fingerprint test relies on
    // the decoded CHD matching that file byte for byte.
    for (uint32_t i = 0; i < 4; ++i) track.sectors.push_back(kelvane_test::make_raw_sector(i, d.user[i]));
    EXPECT_TRUE(kelvane_test::write_chd(d.chd.string(), {track}, {}));
    return d;
}

// The digest is taken over the stock bytes that an overlay would replace. For a user-data range
// this must skip the bytes between sectors: 16 bytes at 2040 are the last 8 of sector 0 and the
// first 8 of sector 1, which lie apart in a raw file.
TEST_F(ModRuntimeTest, StockRangesHashOnlyTheOverlayBytes) {
    const StockDiscs d = write_stock(dir);
    const std::string raw = read_file(d.raw_bin);
    // Works out the expected user bytes one at a time from the sector list, so it needs no
    // knowledge of how an image is laid out.
    auto user_bytes = [&](uint64_t offset, size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i) out += char(d.user[(offset + i) / 2048][(offset + i) % 2048]);
        return out;
    };
    const struct {
        fs::path disc;
        ModPatchTarget target;
        uint64_t offset;
        size_t length;
        std::string stock;  // the bytes the range must hash over
    } cases[] = {
        {d.cooked, ModPatchTarget::disc_user, 2040, 16, user_bytes(2040, 16)},
        // 8 bytes at 24 + 2040 and 8 at 2352 + 24 of the raw file.
        {d.cue, ModPatchTarget::disc_user, 2040, 16, raw.substr(24 + 2040, 8) + raw.substr(2352 + 24, 8)},
        {d.raw_bin, ModPatchTarget::disc_user, 100, 5000, user_bytes(100, 5000)},
        {d.cue, ModPatchTarget::disc_raw, 2300, 3000, raw.substr(2300, 3000)},
        {d.chd, ModPatchTarget::disc_user, 2040, 16, user_bytes(2040, 16)},
        {d.chd, ModPatchTarget::disc_raw, 2300, 3000, raw.substr(2300, 3000)},
    };
    for (const auto& c : cases) {
        s().session_disc = c.disc;
        ModResolution plan;
        ModResolution::Overlay o;
        o.target = c.target;
        o.offset = c.offset;
        // Only the length of the payload matters for the check. Its content differs from the stock
        // bytes, so hashing the payload by mistake would fail.
        o.payload.assign(c.length, 0xEE);
        o.expected_sha256 = hex_of(c.stock);
        o.package = "pkg";
        o.feature = "f";
        plan.overlays = {o};
        EXPECT_TRUE(verify_stock_overlay_ranges(plan)) << c.disc << " " << c.offset << ": " << s().last_error;
        // One extra byte in the hashed text gives a digest that is well formed but wrong, so the
        // failure comes from the comparison.
        plan.overlays[0].expected_sha256 = hex_of(c.stock + "x");
        EXPECT_FALSE(verify_stock_overlay_ranges(plan));
        EXPECT_EQ(s().last_error, "pkg/f: stock overlay range checksum failed");
        plan.overlays[0].expected_sha256.clear();  // nothing expected: not checked
        EXPECT_TRUE(verify_stock_overlay_ranges(plan));
    }
}

// With 8 bytes checked, a start 4 bytes before the end of user data runs 4 bytes over: 8188 plus 8
// is 8196 of 8192. The raw case starts exactly at the end, at 9408. A missing image and a missing
// CHD give different messages.
TEST_F(ModRuntimeTest, StockRangeFailures) {
    const StockDiscs d = write_stock(dir);
    const struct {
        fs::path disc;
        ModPatchTarget target;
        uint64_t offset;
        std::string error;
    } cases[] = {
        {d.cooked, ModPatchTarget::disc_user, 4 * 2048 - 4, "overlay expected range exceeds stock image"},
        {d.cue, ModPatchTarget::disc_raw, 4 * 2352, "overlay expected range exceeds stock image"},
        {d.chd, ModPatchTarget::disc_user, 4 * 2048 - 4, "overlay expected range exceeds stock CHD"},
        {dir.dir() / "gone.iso", ModPatchTarget::disc_raw, 0,
         "cannot open stock image range: " + (dir.dir() / "gone.iso").string()},
        {dir.dir() / "gone.chd", ModPatchTarget::disc_raw, 0,
         "cannot open stock CHD range: " + (dir.dir() / "gone.chd").string()},
    };
    for (const auto& c : cases) {
        s().session_disc = c.disc;
        ModResolution plan;
        ModResolution::Overlay o;
        o.target = c.target;
        o.offset = c.offset;
        o.payload.assign(8, 1);
        // An overlay with no expected digest is not checked at all, so some value has to be set
        // here for the range to be read.
        o.expected_sha256 = std::string(64, '0');
        plan.overlays = {o};
        EXPECT_FALSE(verify_stock_overlay_ranges(plan));
        EXPECT_EQ(s().last_error, c.error);
    }
}

// The indexes map a sector to positions in the plan's lists. Raw addresses are divided by 2352, so
// 4704 and 4705 both fall in sector 2 and give entries 0 and 3; user addresses are divided by
// 2048, so 4095 falls in sector 1. The executable write at position 1 appears in neither index.
TEST_F(ModRuntimeTest, SectorIndexes) {
    ModResolution& plan = s().plan;
    plan = ModResolution();
    auto write = [](ModPatchTarget t, uint64_t a) {
        ModResolution::Write w;
        w.target = t;
        w.address = a;
        w.expected = {0};
        w.replacement = {1};
        return w;
    };
    plan.writes = {write(ModPatchTarget::disc_raw, 4704), write(ModPatchTarget::main_exe, 0x80010000),
                   write(ModPatchTarget::disc_user, 4095), write(ModPatchTarget::disc_raw, 4705)};
    ModResolution::Overlay user;
    user.target = ModPatchTarget::disc_user;
    // Ten bytes from 2045 reach 2054 and so touch user sectors 0 and 1. An overlay must be listed
    // under each sector it touches.
    user.offset = 2045;
    user.payload.assign(10, 0);
    ModResolution::Overlay raw = user;
    raw.target = ModPatchTarget::disc_raw;
    // Two bytes at 7055 and 7056 lie on both sides of the border between raw sectors 2 and 3.
    raw.offset = 2352 * 3 - 1;
    raw.payload.assign(2, 0);
    // The user overlay is listed twice so that one sector has two entries, and the expected lists
    // 0, 2 show that plan order is kept.
    plan.overlays = {user, raw, user};
    build_disc_index();
    using Index = RuntimeMods::SectorIndex;
    EXPECT_EQ(s().raw_write_index, (Index{{2, {0, 3}}}));
    EXPECT_EQ(s().user_write_index, (Index{{1, {2}}}));
    EXPECT_EQ(s().user_overlay_index, (Index{{0, {0, 2}}, {1, {0, 2}}}));
    EXPECT_EQ(s().raw_overlay_index, (Index{{2, {1}}, {3, {1}}}));
}

// A plan that did not resolve goes into the preview, with its errors joined by line breaks for the
// caller, while the fingerprint in force is still that of the earlier plan.
TEST_F(ModRuntimeTest, FailedPlanKeepsTheInstalledOne) {
    s().initialized = true;
    ModResolution installed;
    installed.ok = true;
    installed.fingerprint = std::string(64, 'a');
    ASSERT_TRUE(install_plan(installed, false, false, nullptr));
    EXPECT_TRUE(s().plan_committed);
    ModResolution bad;
    bad.errors = {"first problem", "second problem"};
    std::string error;
    EXPECT_FALSE(install_plan(bad, false, false, &error));
    EXPECT_EQ(error, "first problem\nsecond problem");
    EXPECT_EQ(s().preview.errors, bad.errors);
    EXPECT_EQ(mod_runtime_fingerprint(), std::string(64, 'a'));
}

TEST_F(ModRuntimeTest, InitializeAnEmptyFolderAndCommit) {
    // Starts with text in it, so a call that succeeds without touching the error cannot be told
    // from one that clears it; only the results are checked here.
    std::string error = "x";
    // Before initialisation a commit succeeds and installs nothing.
    EXPECT_TRUE(mod_runtime_commit("disc.cue", error, true));
    EXPECT_FALSE(s().plan_committed);
    const fs::path exe = dir.write("game.exe", "PS-X EXE body");
    ASSERT_TRUE(mod_runtime_initialize(dir.dir() / "mods", "Game 1/EU", 0x80010000, exe.string(), error)) << error;
    EXPECT_EQ(s().exe_sha256, hex_of("PS-X EXE body"));
    // The entry is kept without its segment bits, so 0x80010000 is stored as 0x00010000.
    EXPECT_EQ(s().plan_entry, 0x00010000u);
    EXPECT_EQ(mod_runtime_root(), dir.dir() / "mods");
    const StockDiscs d = write_stock(dir);
    ASSERT_TRUE(mod_runtime_commit(d.cue.string(), error, true)) << error;
    EXPECT_TRUE(s().plan_committed);
    EXPECT_TRUE(mod_runtime_effective_disc_path().empty());
    // The sheet was passed, but the digest is that of the raw file it names. The effective disc
    // path above stays empty because no derived disc was needed.
    EXPECT_EQ(s().measured_disc_sha256, hex_of(read_file(d.raw_bin)));
    // An empty executable path is no failure.
    ASSERT_TRUE(mod_runtime_initialize(dir.dir() / "mods", "", 0, "", error));
    EXPECT_TRUE(s().exe_sha256.empty());
    // Initialising again withdraws the earlier commit, so the next session has to commit its own
    // plan.
    EXPECT_FALSE(s().plan_committed);
}

// The last argument of the commit decides whether a digest already measured may be used again: the
// second call with true adds nothing to the counter, while the call with false measures anew.
TEST_F(ModRuntimeTest, CommitMeasuresTheDiscOncePerLocalLaunch) {
    std::string error;
    ASSERT_TRUE(mod_runtime_initialize(dir.dir() / "mods", "G", 0, "", error));
    const StockDiscs d = write_stock(dir);
    // The counter may already have been raised by other tests in this process, so the checks use
    // the difference from this value.
    const uint64_t before = psx_mod_counter_value("startup.disc_hash");
    ASSERT_TRUE(mod_runtime_commit(d.cue.string(), error, true));
    ASSERT_TRUE(mod_runtime_commit(d.cue.string(), error, true));
    EXPECT_EQ(psx_mod_counter_value("startup.disc_hash"), before + 1);
    ASSERT_TRUE(mod_runtime_commit(d.cue.string(), error, false));
    EXPECT_EQ(psx_mod_counter_value("startup.disc_hash"), before + 2);
}

// The launcher's commit and the boot's name another game's mod once between
// them; a game set after start-up (a disc chosen late) takes it in, with its
// entry, and a new session names it again.
TEST_F(ModRuntimeTest, AnotherGamesModIsNamedOncePerSession) {
    // The package targets game B and is enabled by default, so under game A only the game id keeps
    // it out of the plan.
    dir.write("mods/installed/for.b/1.0.0/manifest.toml",
              "format_version = 3\nid = \"for.b\"\nversion = \"1.0.0\"\nname = \"B\"\n"
              "[[target]]\ngame_id = \"B\"\n[[feature]]\nid = \"main\"\nname = \"Main\"\n"
              "default_enabled = true\n");
    std::string error;
    const StockDiscs d = write_stock(dir);
    const std::string line = "kelvane: mods for other games, not applied: for.b\n";
    // Collects the output of n commits as one text, so the caller can check that a line appears
    // once across them and not once in each.
    const auto commits = [&](int n) {
        ::testing::internal::CaptureStdout();
        for (int i = 0; i < n; ++i) EXPECT_TRUE(mod_runtime_commit(d.cue.string(), error, true)) << error;
        return ::testing::internal::GetCapturedStdout();
    };
    ASSERT_TRUE(mod_runtime_initialize(dir.dir() / "mods", "A", 0, "", error)) << error;
    std::string out = commits(2);
    const size_t first = out.find(line);
    EXPECT_NE(first, std::string::npos) << out;
    // Searching again from just after the first hit proves that the second commit did not repeat
    // the line.
    EXPECT_EQ(out.find(line, first + 1), std::string::npos) << out;
    mod_runtime_set_game("B", 0x80012000);
    EXPECT_EQ(s().plan_entry, 0x00012000u);
    out = commits(1);
    EXPECT_EQ(out.find("not applied"), std::string::npos) << out;
    // The package that was left out for game A is now in the plan, without a new initialisation.
    ASSERT_EQ(s().plan.packages.size(), 1u);
    ASSERT_TRUE(mod_runtime_initialize(dir.dir() / "mods", "A", 0, "", error)) << error;
    EXPECT_NE(commits(1).find(line), std::string::npos);
}

// A progress callback that returns false cancels the preparation. The test stops at the first
// report and then at the last, and in both cases the call fails and no state.toml is written.
TEST_F(ModRuntimeTest, ProgressCancelsAtEitherPoint) {
    std::string error;
    ASSERT_TRUE(mod_runtime_initialize(dir.dir() / "mods", "G", 0, "", error));
    const StockDiscs d = write_stock(dir);
    for (const std::string stop : {"Checking selected content", "Content ready"}) {
        // The second round checks whether the session disc was set, so nothing may be left from
        // the round before.
        mod_runtime_state().session_disc.clear();
        std::vector<std::string> seen;
        const ModPrepareProgress progress = [&](float, const std::string& text) {
            seen.push_back(text);
            return text != stop;
        };
        EXPECT_FALSE(mod_runtime_prepare_for_launcher(d.cue.string(), &error, progress));
        EXPECT_EQ(error, "Preparation canceled.");
        EXPECT_EQ(seen.back(), stop);
        // The disc is recorded between the two reports: a stop at the first leaves it empty, a
        // stop at the last leaves it set.
        EXPECT_EQ(s().session_disc.empty(), stop == "Checking selected content");
        EXPECT_FALSE(fs::exists(dir.dir() / "mods" / "state.toml"));
    }
    // Neither canceled run counts as a finished preparation, so there is nothing cached to use.
    EXPECT_FALSE(mod_runtime_try_prepare_cached(d.cue.string()));
}

TEST_F(ModRuntimeTest, ImageFingerprints) {
    const StockDiscs d = write_stock(dir);
    std::string digest, error;
    ASSERT_TRUE(sha256_file(d.cue, digest, &error));
    EXPECT_EQ(digest, hex_of(read_file(d.raw_bin)));  // the data file, not the sheet
    ASSERT_TRUE(sha256_file(d.chd, digest, &error)) << error;
    EXPECT_EQ(digest, hex_of(read_file(d.raw_bin)));  // decoded raw sectors
    // An empty path is accepted and gives an empty digest, unlike a named file that is missing.
    ASSERT_TRUE(sha256_file(fs::path(), digest, &error));
    EXPECT_TRUE(digest.empty());
    EXPECT_FALSE(sha256_file(dir.dir() / "none.iso", digest, &error));
    EXPECT_EQ(error, "cannot fingerprint image: " + (dir.dir() / "none.iso").string());
    dir.write("bad.chd", "not a chd");
    EXPECT_FALSE(sha256_file(dir.dir() / "bad.chd", digest, &error));
    EXPECT_EQ(error, "cannot decode image fingerprint: " + (dir.dir() / "bad.chd").string());
}

// A derived disc built from the raw stock image by a patch xdelta3 encodes.
class DerivedDiscTest : public ModRuntimeTest {
protected:
    // Makes a real delta from the stock image to a changed copy and describes it in a plan. Root
    // and session disc are set by hand instead of through initialisation. If the tool is missing,
    // the skip here keeps the test bodies from running.
    void SetUp() override {
        ModRuntimeTest::SetUp();
        if (!fs::exists("/usr/bin/xdelta3"))
            GTEST_SKIP() << "the xdelta3 tool makes these deltas and is not installed (scripts/install-deps.sh)";
        stock = write_stock(dir);
        target = read_file(stock.raw_bin);
        // Replaces six bytes with six, so the size stays equal and only the digest tells the
        // target from the stock image.
        target.replace(5000, 6, "CHANGE");
        const fs::path target_file = dir.write("target.bin", target);
        patch = dir.dir() / "mods" / "installed" / "p" / "disc.vcdiff";
        // The encoder does not create folders, so the one for the patch has to exist before it
        // runs.
        fs::create_directories(patch.parent_path());
        const std::string cmd = "/usr/bin/xdelta3 -e -f -s '" + stock.raw_bin.string() + "' '" + target_file.string() +
                                "' '" + patch.string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        s().manager.root = dir.dir() / "mods";
        s().session_disc = stock.cue;
        // The plan's fingerprint names the cache file, so this made-up value makes its path known
        // in advance.
        plan.fingerprint = std::string(64, 'c');
        ModResolution::DerivedDisc disc;
        disc.kind = "xdelta3";
        disc.patch = patch;
        disc.patch_sha256 = hex_of(read_file(patch));
        disc.output_size = target.size();
        disc.output_sha256 = hex_of(target);
        disc.package = "p";
        plan.derived_discs = {disc};
    }
    // The expected place of the finished disc: the cache folder under mods, named after the plan's
    // fingerprint.
    fs::path cached() const { return dir.dir() / "mods" / "cache" / (std::string(64, 'c') + ".bin"); }
    StockDiscs stock;
    std::string target;
    fs::path patch;
    ModResolution plan;
};

TEST_F(DerivedDiscTest, BuildsOnceThenReusesTheCache) {
    fs::path effective;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(prepare_derived_disc(plan, effective)) << s().last_error;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(effective, cached());
    EXPECT_EQ(read_file(effective), target);
    EXPECT_EQ(out, "kelvane: building derived disc for p...\nkelvane: cached derived disc " + cached().string() + "\n");
    // Exactly one entry in the cache folder means that the temporary output did not stay beside
    // the finished disc.
    EXPECT_EQ(std::distance(fs::directory_iterator(cached().parent_path()), fs::directory_iterator()), 1);
    // The second time the decoder is not needed at all.
    setenv("KELVANE_XDELTA3", (dir.dir() / "no-decoder").c_str(), 1);
    // Forgets the session as a new start would, so the second build can rely only on the file in
    // the cache. The root and the disc then have to be set again.
    mod_runtime_reset_for_test();
    s().manager.root = dir.dir() / "mods";
    s().session_disc = stock.cue;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(prepare_derived_disc(plan, effective)) << s().last_error;
    // No output means that no build was started. With the decoder path pointing nowhere, a build
    // could not have succeeded either.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(effective, cached());
    // A changed patch is caught before the cache is looked at.
    std::ofstream(patch, std::ios::app) << "x";
    EXPECT_FALSE(prepare_derived_disc(plan, effective));
    EXPECT_EQ(s().last_error, "p: derived-disc patch checksum failed");
    // The path from the earlier success is cleared, so a caller that ignores the result does not
    // go on with the old disc.
    EXPECT_TRUE(effective.empty());
}

// Goes through the ways of finding and starting the decoder: one that exits with an error, one
// that is named but missing, one beside the mods folder, the system one, and a file that cannot be
// executed.
TEST_F(DerivedDiscTest, DecoderFailures) {
    fs::path effective;
    // The temporary carries the process id in its name. The path is built here so that its absence
    // can be checked after the failure.
    const fs::path temp = cached().parent_path() / (std::string(64, 'c') + ".tmp." + std::to_string(::getpid()));
    setenv("KELVANE_XDELTA3", "/bin/false", 1);
    mod_runtime_reset_for_test();
    s().manager.root = dir.dir() / "mods";
    s().session_disc = stock.cue;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(prepare_derived_disc(plan, effective));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(s().last_error, "trusted xdelta3 decoder failed with exit code 1");
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(cached()));
    // A missing decoder named by the switch.
    setenv("KELVANE_XDELTA3", (dir.dir() / "none").c_str(), 1);
    mod_runtime_reset_for_test();
    s().manager.root = dir.dir() / "mods";
    s().session_disc = stock.cue;
    EXPECT_FALSE(prepare_derived_disc(plan, effective));
    EXPECT_EQ(s().last_error,
              "this mod needs the trusted xdelta3 decoder, but it is missing: " + (dir.dir() / "none").string());
    // An empty switch falls back to the decoder beside the mods folder.
    setenv("KELVANE_XDELTA3", "", 1);
    mod_runtime_reset_for_test();
    s().manager.root = dir.dir() / "mods";
    s().session_disc = stock.cue;
    const fs::path beside = dir.dir() / "xdelta3";
    // Exit code 3 marks this script. Seeing it in the message proves that the file beside the mods
    // folder ran, and not the system decoder.
    dir.write("xdelta3", "#!/bin/sh\nexit 3\n");
    ::chmod(beside.c_str(), 0755);
    EXPECT_EQ(xdelta_decoder_path(), beside);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(prepare_derived_disc(plan, effective));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(s().last_error, "trusted xdelta3 decoder failed with exit code 3");
    // Without one beside it, Debian's.
    fs::remove(beside);
    EXPECT_EQ(xdelta_decoder_path(), fs::path("/usr/bin/xdelta3"));
    // A decoder that cannot start.
    dir.write("xdelta3", "not a program");
    ::chmod(beside.c_str(), 0644);
    // The file lacks the execute permission, so the start itself fails. System error 13 is EACCES
    // on Linux, and it is reported differently from a decoder that ran and returned a code.
    EXPECT_FALSE(run_xdelta_decode(beside, stock.raw_bin, patch, temp, target.size()));
    EXPECT_EQ(s().last_error, "cannot start trusted xdelta3 decoder (system error 13)");
}

// A few hundred bytes of delta that decode to far more than the manifest
// declares: the decoder is stopped one byte past the declared size and its
// output goes.
TEST_F(DerivedDiscTest, ADeltaThatDecodesLargerThanDeclaredIsStoppedAtTheLimit) {
    // 16 MiB of one repeated byte compress to a very small delta, while the plan below declares an
    // output of only 1 MiB.
    const fs::path big = dir.write("big.bin", std::string(16u << 20, 'Z'));
    const fs::path bomb = patch.parent_path() / "bomb.vcdiff";
    const std::string cmd =
        "/usr/bin/xdelta3 -e -f -s '" + stock.raw_bin.string() + "' '" + big.string() + "' '" + bomb.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_LT(fs::file_size(bomb), 64u << 10) << "the delta is small";
    // A reference into the plan, so the changes below apply to what prepare_derived_disc gets. The
    // patch digest must match the new file, or the call would stop at the checksum and not reach
    // the decoder.
    ModResolution::DerivedDisc& d = plan.derived_discs[0];
    d.patch = bomb;
    d.patch_sha256 = hex_of(read_file(bomb));
    d.output_size = 1u << 20;
    fs::path effective;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(prepare_derived_disc(plan, effective));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(s().last_error, "trusted xdelta3 decoder wrote more than the declared output size of 1048576 bytes");
    EXPECT_TRUE(effective.empty());
    // The cache folder still exists but holds nothing, neither a partial output nor a finished
    // disc.
    EXPECT_EQ(std::distance(fs::directory_iterator(cached().parent_path()), fs::directory_iterator()), 0)
        << "the temporary was removed";
    // A size no CD has is refused before anything runs.
    d.output_size = 2000000000;
    EXPECT_FALSE(prepare_derived_disc(plan, effective));
    EXPECT_EQ(s().last_error, "p: derived disc output_size is larger than any CD image");
}

// A decoder that never ends is stopped by the time-out, one that spins by its
// CPU limit; either way the temporary goes.
TEST_F(DerivedDiscTest, ADecoderThatNeverEndsIsStopped) {
    // Each row can be ended by one limit only. The sleeper uses almost no CPU time, so its 300 ms
    // of wall time must stop it; the spinner may run for 30 seconds of wall time, so its one CPU
    // second must. Both scripts first create the file named by argument 7, the output, so there is
    // a temporary to remove, and exec makes sleep replace the shell.
    const struct {
        const char* name;
        const char* script;
        unsigned cpu_seconds, wall_ms;
    } cases[] = {
        {"sleeps", "#!/bin/sh\n: > \"$7\"\nexec sleep 60\n", 30, 300},
        {"spins", "#!/bin/sh\n: > \"$7\"\nwhile :; do :; done\n", 1, 30000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path decoder = dir.write(std::string("decoder-") + c.name, c.script);
        ::chmod(decoder.c_str(), 0755);
        setenv("KELVANE_XDELTA3", decoder.c_str(), 1);
        mod_runtime_reset_for_test();
        // Set after the reset, so the short limits are the ones in force when the decoder starts.
        mod_runtime_set_decoder_limits_for_test(c.cpu_seconds, c.wall_ms);
        s().manager.root = dir.dir() / "mods";
        s().session_disc = stock.cue;
        fs::path effective;
        const auto start = std::chrono::steady_clock::now();
        testing::internal::CaptureStdout();
        EXPECT_FALSE(prepare_derived_disc(plan, effective));
        testing::internal::GetCapturedStdout();
        // 20 seconds is less than the 60-second sleep and less than the spinner's wall limit, so
        // passing it means that the intended limit ended the run.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(s().last_error, "trusted xdelta3 decoder ran out of time");
        EXPECT_EQ(std::distance(fs::directory_iterator(cached().parent_path()), fs::directory_iterator()), 0);
    }
    // Keeps the short limits of the last row from reaching later tests, whose real decoders need
    // more time.
    mod_runtime_set_decoder_limits_for_test(0, 0);
}

// Size and digest are checked separately. The first run has the right digest and a declared size
// one byte too large; the second has the right size and a wrong digest. Neither leaves a file in
// the cache folder.
TEST_F(DerivedDiscTest, OutputChecks) {
    fs::path effective;
    plan.derived_discs[0].output_size += 1;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(prepare_derived_disc(plan, effective));
    EXPECT_EQ(s().last_error, "p: derived disc has the wrong output size");
    plan.derived_discs[0].output_size -= 1;
    plan.derived_discs[0].output_sha256 = std::string(64, '0');
    EXPECT_FALSE(prepare_derived_disc(plan, effective));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(s().last_error, "p: derived disc checksum failed");
    EXPECT_FALSE(fs::exists(cached()));
    EXPECT_EQ(std::distance(fs::directory_iterator(cached().parent_path()), fs::directory_iterator()), 0);
}

// Walks through the states in which the scope is refused, then through the plans that decide its
// value. An empty scope means that states are shared; otherwise the scope is a digest that
// separates them.
TEST_F(ModRuntimeTest, SaveStateScope) {
    std::string scope = "x", error = "x";
    // Never set up: shared.
    EXPECT_TRUE(mod_runtime_savestate_scope(scope, error));
    EXPECT_EQ(scope, "");
    // A root alone is enough to count as set up. From here on the answer must come from a session,
    // and there is none yet.
    s().manager.root = dir.dir();
    EXPECT_FALSE(mod_runtime_savestate_scope(scope, error));
    EXPECT_EQ(error, "Save-state mod catalog is unavailable");
    // A state file that cannot be read: the refusal names it and says why.
    dir.write("mods/state.toml", "format_version = 3\n");
    std::string init;
    EXPECT_FALSE(mod_runtime_initialize(dir.dir() / "mods", "G", 0, "", init));
    EXPECT_FALSE(mod_runtime_savestate_scope(scope, error));
    EXPECT_EQ(error, "Save-state mod catalog is unavailable: " + (dir.dir() / "mods" / "state.toml").string() +
                         ": unsupported state format_version");
    EXPECT_TRUE(mod_runtime_initialize(dir.dir() / "empty", "G", 0, "", init)) << init;
    // A later initialisation that succeeds must remove the stored reason, or the next refusal
    // would still name the old file.
    EXPECT_TRUE(s().init_error.empty());
    s().manager.root = dir.dir();
    // Initialised but without a commit, which is a separate refusal with its own message.
    s().initialized = true;
    EXPECT_FALSE(mod_runtime_savestate_scope(scope, error));
    EXPECT_EQ(error, "Save-state content plan has not been committed");

    // The plan refers to packages by pointer, so these two must live as long as the cases that use
    // them.
    ModPackage shared, isolated;
    shared.id = "a";
    isolated.id = "b";
    isolated.save_compatibility = "isolated";
    const std::string fp = hex_of("plan");
    // Rebuilds the text whose digest is the scope while immediates are live: a version line, the
    // scope that would apply otherwise, and 64 selector values with commas. Selector 5 is 7 to
    // match the activation below.
    auto immediates_text = [](const std::string& line) {
        std::string t = "kelvane/fixed-immediates/v1\n" + line + "\n";
        for (int i = 0; i < 64; ++i) t += (i == 5 ? "7," : "0,");
        return hex_of(t);
    };
    // Has neither a digest nor loaded bytes, so its content cannot be vouched for.
    ModResolution::Resource unverified;
    unverified.package = "b";
    unverified.feature = "f";
    unverified.id = "r";
    // One isolated package is enough to make the plan's fingerprint the scope. Live immediates
    // replace the scope by a digest over it, even for shared packages. Isolated packages are
    // refused when a resource is unverified, when the plan is not usable, or when the fingerprint
    // has 64 characters but in upper case.
    const struct {
        std::vector<const ModPackage*> packages;
        bool ok;
        std::string fingerprint;
        bool unverified_resource;
        bool live;
        bool result;
        std::string scope;
    } cases[] = {
        {{&shared}, true, fp, false, false, true, ""},
        {{&shared}, true, fp, false, true, true, immediates_text("")},
        {{&shared, &isolated}, true, fp, false, false, true, fp},
        {{&shared, &isolated}, true, fp, false, true, true, immediates_text(fp)},
        {{&isolated}, true, fp, true, false, false, ""},
        {{&isolated}, true, std::string(64, 'A'), false, false, false, ""},
        {{&isolated}, false, fp, false, false, false, ""},
    };
    // Selectors are set between the begin and end calls of an activation, the same way a plug-in's
    // activation would set them.
    psx_mod_immediate_begin_activation();
    psx_mod_set_immediate_selector(5, 7);
    psx_mod_immediate_end_activation();
    for (const auto& c : cases) {
        s().plan_committed = true;
        s().plan = ModResolution();
        s().plan.packages = c.packages;
        s().plan.ok = c.ok;
        s().plan.fingerprint = c.fingerprint;
        if (c.unverified_resource) s().plan.resources = {unverified};
        g_psx_mod_immediate_live = c.live ? 1 : 0;
        EXPECT_EQ(mod_runtime_savestate_scope(scope, error), c.result);
        EXPECT_EQ(scope, c.scope);
        EXPECT_EQ(error, c.result ? "" : "Isolated save states require a verified content plan");
    }
}

// Netplay needs both a digest and the loaded bytes of a resource, since the digest alone is
// refused. After that the plan's fingerprint is compared with the one given for the session, and
// with none given there is nothing to fail.
TEST_F(ModRuntimeTest, SessionFingerprintAndResources) {
    ModResolution plan;
    ModResolution::Resource r;
    r.package = "p";
    r.feature = "f";
    r.id = "pack";
    r.sha256 = std::string(64, '1');
    plan.resources = {r};
    std::string error;
    EXPECT_FALSE(netplay_resources_verified(plan, &error));
    EXPECT_EQ(error, "p/f: netplay requires a verified size and SHA-256 for resource pack");
    // One byte is enough, because this check asks whether verified content is present and does not
    // hash it again.
    plan.resources[0].bytes = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1});
    EXPECT_TRUE(netplay_resources_verified(plan, &error));

    EXPECT_TRUE(mod_runtime_verify_session_plan_fp(&error));  // none to match
    std::string init_error;
    ASSERT_TRUE(mod_runtime_initialize(dir.dir() / "mods", "G", 0, "", init_error));
    // Taken from this machine's own plan, so setting it as the session's value must match whatever
    // the digest is.
    const std::string local = mod_runtime_plan_fingerprint_portable();
    ASSERT_EQ(local.size(), 64u);
    mod_runtime_set_session_plan_fp(local);
    EXPECT_TRUE(mod_runtime_verify_session_plan_fp(&error));
    const std::string host = std::string(64, 'f');
    mod_runtime_set_session_plan_fp(host);
    EXPECT_FALSE(mod_runtime_verify_session_plan_fp(&error));
    // The message shows the first 16 characters of both fingerprints.
    EXPECT_EQ(error, "this machine resolves the session's mods differently from the host (host " +
                         host.substr(0, 16) + ", here " + local.substr(0, 16) + ")");
    // A re-initialisation forgets the session fingerprint.
    ASSERT_TRUE(mod_runtime_initialize(dir.dir() / "mods", "G", 0, "", init_error));
    EXPECT_TRUE(mod_runtime_session_plan_fp().empty());
}

// A folder resource of the texture plug-in with no chosen path gets one named after the game, with
// characters that do not suit a file name replaced: Game 1/EU becomes Game_1_EU. An empty game id
// gives the name game.
TEST_F(ModRuntimeTest, TexturePackFoldersGetDefaults) {
    const auto manifest = [](const std::string& id) {
        return "format_version = 11\nid = \"" + id + "\"\nversion = \"1.0.0\"\nname = \"T\"\n[[target]]\n"
               "game_id = \"*\"\n[[feature]]\nid = \"hd\"\nname = \"HD\"\ndefault_enabled = true\n[[plugin]]\n"
               "feature = \"hd\"\nid = \"psx.hd-textures\"\n[[resource]]\nfeature = \"hd\"\nid = \"pack\"\n"
               "label = \"Pack\"\nformat = \"folder\"\n";
    };
    dir.write("mods/installed/tex/1.0.0/manifest.toml", manifest("tex"));
    std::string error;
    ASSERT_TRUE(mod_runtime_initialize(dir.dir() / "mods", "Game 1/EU", 0, "", error)) << error;
    const fs::path pack = s().manager.feature_resource_path("tex", "hd", "pack");
    EXPECT_EQ(pack, dir.dir() / "mods" / "texture-packs" / "Game_1_EU");
    EXPECT_TRUE(fs::is_directory(pack / "replacements"));
    EXPECT_TRUE(fs::is_directory(pack / "dumps"));
    ASSERT_TRUE(mod_runtime_initialize(dir.dir() / "mods", "", 0, "", error)) << error;
    // The second start with another game id gives another folder, so the first default was not
    // kept as if the user had chosen it.
    EXPECT_EQ(s().manager.feature_resource_path("tex", "hd", "pack"), dir.dir() / "mods" / "texture-packs" / "game");
    // A chosen path gets no default and no folders.
    const fs::path chosen = dir.dir() / "chosen";
    dir.write("mods/state.toml", "format_version = 2\n[[feature]]\npackage_id = \"tex\"\nid = \"hd\"\n"
                                 "enabled = true\nresources = { pack = \"" + chosen.string() + "\" }\n");
    ASSERT_TRUE(mod_runtime_initialize(dir.dir() / "mods", "Other", 0, "", error)) << error;
    EXPECT_EQ(s().manager.feature_resource_path("tex", "hd", "pack"), chosen);
    EXPECT_FALSE(fs::exists(dir.dir() / "mods" / "texture-packs" / "Other"));
    // Only default folders are created. A chosen path is returned even when nothing exists there,
    // and it is left that way.
    EXPECT_FALSE(fs::exists(chosen));
}

// The resource names a texture game but has no pack behind it, so feature hd is refused. Feature
// other has no such resource, and the check lets it pass.
TEST_F(ModRuntimeTest, TexturePackCheckRefusesAFeatureWithoutAPack) {
    ModPackage p;
    p.id = "tex";
    ModResource r;
    r.feature = "hd";
    r.id = "pack";
    r.format = "folder";
    r.texture_game_id = "G";
    p.resources = {r};
    std::string error;
    EXPECT_FALSE(texture_install_check(p, "hd", &error, true));
    EXPECT_EQ(error, "No texture pack installed");
    EXPECT_TRUE(texture_install_check(p, "other", &error, true));
}

}  // namespace
