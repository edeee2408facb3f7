// Region loading over a temporary cache: the choice by tier, whole-DLL match,
// file time and path; containing functions served by page links; refusals;
// a failed load giving way to the next DLL; the checked list; comparison of
// rows with RAM; the cached-CRC query and the rescan.
#include <fcntl.h>
#include <sys/stat.h>

#include "runtime/core/memory/coherence.h"
#include "runtime/overlay/native_policy.h"
#include "tests/runtime/overlay/loader_fixture.h"

namespace {

using namespace loader_test;

// Tests drive the overlay loader through try_load_region, with shard DLLs written to a cache
// directory on disk. A test lays files down with add, lets index_cache or a rescan pick them up,
// asks for a physical address, and then reads the loader's global state: loaded path, checked
// count, manifest rows and cache index. That order matters, since files and their times must be in
// place before indexing. The last tests go below loading, to the two conditions a manifest row
// must meet: its CRC agrees with RAM, and its branches keep their delay slots inside the hashed
// ranges.
constexpr uint32_t kEntry = 0x80100000u;

// Sets access and modification time alike, to whole seconds, so that file order does not depend on
// how fast a test writes. A failed ASSERT here leaves only this helper; the calling test goes on.
void set_write_time(const fs::path& p, time_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

struct Dll {
    const char* tier;
    const char* name;
    const char* variant;
    std::vector<ShardManifestEntry> entries;
    time_t mtime;
};

struct ChoiceCase {
    const char* label;
    std::vector<Dll> dlls;
    uint32_t address;
    const char* loaded;  // file name, or null for none
};

// Flipping one bit guarantees a CRC different from the one passed in. The entry is taken by value,
// so the caller's good entry stays usable beside the stale one.
ShardManifestEntry stale(ShardManifestEntry e) {
    e.crc ^= 1;
    return e;
}

class RegionLoad : public LoaderTest {
protected:
    // The dirty-page bitmap is global and one test installs its own. Clearing it makes tests start
    // with no page dirty, so an address's region base is its own page.
    void SetUp() override {
        LoaderTest::SetUp();
        dirty_ram_set_bitmap_words(nullptr, 0);
    }
    // The time is set last because writing the file would stamp it with the current time. Nothing
    // is indexed here; the caller does that once its files are all in place.
    fs::path add(const Dll& d) {
        const fs::path p = add_shard(tier_dir(d.tier), d.name, d.variant, ManifestSpec{d.entries});
        set_write_time(p, d.mtime);
        return p;
    }
    // Looks only at the first loaded path. The "(none)" text stands for a null path, so that both
    // outcomes compare as strings.
    std::string loaded_name() const {
        const char* p = overlay_loader_loaded_path(0);
        return p ? fs::path(p).filename().string() : std::string("(none)");
    }
};

TEST_F(RegionLoad, TheChosenDllFollowsTierCompletenessTimeAndPath) {
    const ShardManifestEntry f = fn_entry(kEntry);
    const ShardManifestEntry g = fn_entry(kEntry + 0x10, 0x10);
    const ChoiceCase cases[] = {
        {"later file wins in one tier",
         {{"gcc", "00100000_00000001.dll", "good", {f}, 2000}, {"gcc", "00100000_00000002.dll", "good", {f}, 1000}},
         0x100000u, "00100000_00000001.dll"},
        {"equal times: the greater path",
         {{"gcc", "00100000_00000002.dll", "good", {f}, 1000}, {"gcc", "00100000_00000001.dll", "good", {f}, 1000}},
         0x100000u, "00100000_00000002.dll"},
        {"higher tier over a later file",
         {{"tcc", "00100000_00000001.dll", "good", {f}, 9000}, {"gcc", "00100000_00000002.dll", "good", {f}, 1000}},
         0x100000u, "00100000_00000002.dll"},
        {"a DLL matching whole beats a later one that does not",
         {{"gcc", "00100000_00000001.dll", "good", {f}, 1000},
          {"gcc", "00100000_00000002.dll", "multi", {f, stale(g)}, 2000}},
         0x100000u, "00100000_00000001.dll"},
        {"unless the other was built by a higher tier",
         {{"tcc", "00100000_00000001.dll", "good", {f}, 1000},
          {"gcc", "00100000_00000002.dll", "multi", {f, stale(g)}, 2000}},
         0x100000u, "00100000_00000002.dll"},
        {"a complete DLL of another region base still serves the call",
         {{"gcc", "000FF000_00000001.dll", "good", {f}, 1000}}, 0x100000u, "000FF000_00000001.dll"},
        {"an incomplete DLL of another region base does not",
         {{"gcc", "000FF000_00000001.dll", "multi", {f, stale(g)}, 1000}}, 0x100000u, nullptr},
        {"RAM that differs loads nothing", {{"gcc", "00100000_00000001.dll", "good", {stale(f)}, 1000}}, 0x100000u,
         nullptr},
        {"an address past every range loads nothing", {{"gcc", "00100000_00000001.dll", "good", {f}, 1000}},
         0x100040u, nullptr},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Loader state and files of the previous case must both go, or an earlier DLL could answer
        // for this one.
        forget();
        fs::remove_all(root / kGame);
        for (const Dll& d : c.dlls) add(d);
        index_cache();
        EXPECT_EQ(try_load_region(kSegKseg0, c.address), c.loaded ? 1 : 0);
        EXPECT_EQ(loaded_name(), c.loaded ? c.loaded : "(none)");
        EXPECT_EQ(overlay_loader_last_file_found(), c.loaded ? 1 : 0);
    }
}

TEST_F(RegionLoad, AnInteriorAddressIsServedByPageLinksOnlyWithinItsRegionBase) {
    // The function spans 0x100000 to 0x102FFF, so 0x102000 lies inside it but is not its entry.
    add({"gcc", "00100000_00000001.dll", "good", {fn_entry(kEntry, 0x3000)}, 1000});
    index_cache();
    // Pages 0x100 and 0x101 are clean: the base of 0x102000 is its own page.
    EXPECT_EQ(try_load_region(kSegKseg0, 0x102000u), 0);
    EXPECT_EQ(overlay_lazy_checked_count(), 1);
    // One bit stands for one 4 KiB page: word 8 starts at page 8 * 32 = 0x100, and 0x3 sets its
    // two lowest bits. With those pages dirty, the base of 0x102000 moves down to 0x100000, the
    // base in the DLL's name.
    const uint32_t words[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0x3u};  // pages 0x100 and 0x101 dirty
    dirty_ram_set_bitmap_words(words, 9);
    EXPECT_EQ(try_load_region(kSegKseg0, 0x102000u), 1);
    EXPECT_EQ(loaded_name(), "00100000_00000001.dll");
    EXPECT_EQ(overlay_loader_entry_chain(0x100000u), 0);
}

TEST_F(RegionLoad, FreezeResimulationAndTheFloorRefuse) {
    add({"gcc", "00100000_00000001.dll", "good", {fn_entry(kEntry)}, 1000});
    index_cache();
    overlay_loader_set_load_freeze(1);
    EXPECT_EQ(try_load_region(kSegKseg0, 0x100000u), 0);
    overlay_loader_set_load_freeze(0);
    // The floor is a global, so it is saved and put back before the remaining checks.
    const uint32_t floor = g_overlay_region_floor;
    g_overlay_region_floor = 0x200000u;
    EXPECT_EQ(try_load_region(kSegKseg0, 0x100000u), 0);
    EXPECT_EQ(overlay_lazy_checked_count(), 0) << "refused before a region base is recorded";
    g_overlay_region_floor = floor;
    EXPECT_EQ(try_load_region(kSegKseg1, 0x100000u), 0) << "another segment";
    EXPECT_EQ(overlay_loader_loaded_path_count(), 0);
    // The same request now succeeds, which shows that the refusals above came from their
    // conditions and not from an unusable shard.
    EXPECT_EQ(try_load_region(kSegKseg0, 0x100000u), 1);
}

TEST_F(RegionLoad, AFailedLoadIsMarkedAndTheNextDllTriedAtOnce) {
    add({"gcc", "00100000_00000001.dll", "good", {fn_entry(kEntry)}, 1000});
    // Being the later file, this one is tried first. Its load fails, and the same call goes on to
    // the older DLL.
    add({"gcc", "00100000_00000002.dll", "noflush", {fn_entry(kEntry)}, 2000});
    index_cache();
    EXPECT_EQ(try_load_region(kSegKseg0, 0x100000u), 1);
    EXPECT_EQ(loaded_name(), "00100000_00000001.dll");
    const int failed = overlay_cache_find((tier_dir() / "00100000_00000002.dll").c_str());
    // Stops the test before a negative result is used as an array index.
    ASSERT_GE(failed, 0);
    EXPECT_EQ(g_cache_idx[failed].load_failed, 1);
}

TEST_F(RegionLoad, TheCheckedListKeeps256RegionBasesUntilARescan) {
    init();
    // Without dirty pages every step of 0x1000 is a new region base, so 300 distinct bases are
    // offered to a list that holds 256.
    for (uint32_t i = 0; i < 300; ++i) try_load_region(kSegKseg0, 0x100000u + i * 0x1000u);
    EXPECT_EQ(overlay_lazy_checked_count(), 256);
    try_load_region(kSegKseg0, 0x100000u);  // recorded already
    EXPECT_EQ(overlay_lazy_checked_count(), 256);
    const uint32_t gen = overlay_lazy_loader_gen();
    overlay_loader_rescan();
    EXPECT_EQ(overlay_lazy_checked_count(), 0);
    EXPECT_EQ(overlay_lazy_loader_gen(), gen + 1);
}

TEST_F(RegionLoad, ARescanIndexesNewFilesAndLoadsNewResidentShards) {
    init();
    EXPECT_EQ(g_cache_idx_count, 0);
    const fs::path p = add({"gcc", "00100000_00000001.dll", "good", {fn_entry(kEntry)}, 1000});
    overlay_loader_set_load_freeze(1);
    overlay_loader_rescan();
    EXPECT_EQ(g_cache_idx_count, 0) << "frozen";
    overlay_loader_set_load_freeze(0);
    // The marker shares the DLL's name apart from its extension. With it present, the rescan
    // itself produces a candidate, without a call to try_load_region.
    write_text(fs::path(p).replace_extension(".resident"), "kelvane bios resident shard v1");
    overlay_loader_rescan();
    EXPECT_EQ(g_cache_idx_count, 1);
    EXPECT_EQ(overlay_loader_lazy_manifest_count(), 1);
    EXPECT_EQ(overlay_loader_candidate_count(), 1);
}

TEST_F(RegionLoad, RowsCompareWithRamOnlyWhenTheirPagesWereWritten) {
    add({"gcc", "00100000_00000001.dll", "good", {fn_entry(kEntry)}, 1000});
    index_cache();
    ASSERT_EQ(overlay_loader_lazy_manifest_count(), 1);
    // As the checks below show, match_state is 255 before the first comparison, 0 after a match
    // and 1 after a mismatch.
    EXPECT_EQ(overlay_lazy_row(0)->match_state, 255);
    EXPECT_EQ(lazy_man_matches(0), 1);
    EXPECT_EQ(overlay_lazy_row(0)->match_state, 0);
    EXPECT_EQ(overlay_loader_last_crc(), ram_crc(kEntry, 0x40));
    memory_get_ram_ptr()[0x100010] = 0x5A;  // no page write noted: the generations decide
    EXPECT_EQ(lazy_man_matches(0), 1);
    overlay_watch_note_write(0x100010u, 1);
    EXPECT_EQ(lazy_man_matches(0), 0);
    EXPECT_EQ(overlay_lazy_row(0)->match_state, 1);
    EXPECT_EQ(overlay_loader_has_cached_crc(0x100000u, 1), 0);
    // RAM is restored without noting a write, so the row keeps its mismatch while the query, which
    // reads RAM itself, already answers yes. The row recovers only after the note below.
    memory_get_ram_ptr()[0x100010] = 0;
    EXPECT_EQ(overlay_loader_has_cached_crc(0x100000u, 1), 1) << "computed afresh";
    EXPECT_EQ(overlay_loader_has_cached_crc(0x100000u, 2), 0);
    EXPECT_EQ(overlay_lazy_row(0)->match_state, 1) << "the query leaves rows alone";
    overlay_watch_note_write(0x100010u, 1);
    EXPECT_EQ(lazy_man_matches(0), 1);
}

TEST_F(RegionLoad, ABranchWhoseDelaySlotLiesOutsideTheRangesNeverMatches) {
    uint8_t* ram = memory_get_ram_ptr();
    const uint32_t jr_ra = 0x03E00008u;  // jr ra, as the function's last word
    // The word sits at 0x10003C, the end of a 0x40-byte range, so its delay slot at 0x100040 is
    // the first word not covered by the hash.
    std::memcpy(ram + 0x10003C, &jr_ra, 4);
    add({"gcc", "00100000_00000001.dll", "good", {fn_entry(kEntry)}, 1000});
    index_cache();
    EXPECT_EQ(lazy_man_matches(0), 0);
    EXPECT_EQ(try_load_region(kSegKseg0, 0x100000u), 0);
}

struct DelayCase {
    const char* label;
    std::vector<uint32_t> words;  // from 0x100000
    uint32_t length;
    int ok;
};

TEST_F(RegionLoad, TheDelaySlotCheckClassifiesEveryWord) {
    // The words are MIPS instructions, told apart by the top six bits and then by a subfield.
    // 0x10000002 has opcode 4, beq, and 0x50000002 has opcode 20, beql, which is refused even with
    // its slot in range. Under opcode 1 the rt field decides: 16 in 0x04100002 is accepted, 2 in
    // 0x04020002 is not.
    const DelayCase cases[] = {
        {"plain words", {0x24020001u, 0x00000000u}, 8, 1},
        {"jr ra with its slot", {0x03E00008u, 0x00000000u}, 8, 1},
        {"jalr with a branch in its slot", {0x0040F809u, 0x10000001u}, 8, 0},
        {"beq with its slot", {0x10000002u, 0x24020001u}, 8, 1},
        {"slot past the range", {0x10000002u}, 4, 0},
        {"bltzal", {0x04100002u, 0x00000000u}, 8, 1},
        {"regimm with other rt bits", {0x04020002u, 0x00000000u}, 8, 0},
        {"beql", {0x50000002u, 0x00000000u}, 8, 0},
        {"bc0f", {0x41000002u, 0x00000000u}, 8, 0},
        {"mfc0 is plain", {0x40026000u}, 4, 1},
        {"a length that is not whole words", {0x00000000u, 0x00000000u}, 6, 0},
    };
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::memset(memory_get_ram_ptr() + 0x100000, 0, 0x40);
        std::memcpy(memory_get_ram_ptr() + 0x100000, c.words.data(), c.words.size() * 4);
        // A KSEG0 address here and physical ones in the two-range check below reach the same RAM.
        const uint32_t start = 0x80100000u;
        EXPECT_EQ(ranges_delay_slots_hashed(&start, &c.length, 1), c.ok);
    }
    // A slot inside a second range counts.
    const uint32_t starts[2] = {0x100000u, 0x100004u}, lengths[2] = {4, 4};
    // These are the little-endian bytes of jr ra and a nop. The jump fills the first range,
    // 0x100000 to 0x100003, and its slot at 0x100004 is covered only by the second.
    std::memcpy(memory_get_ram_ptr() + 0x100000, "\x08\x00\xE0\x03\x00\x00\x00\x00", 8);
    EXPECT_EQ(ranges_delay_slots_hashed(starts, lengths, 2), 1);
    // No ranges at all counts as a failure, not as a check passed for want of branches.
    EXPECT_EQ(ranges_delay_slots_hashed(starts, lengths, 0), 0);
}

}  // namespace
