// The lazy manifest table a scan builds: rows, their three indexes, the
// exact-entry bitmap and the page watches; the overflow stop; containment;
// and the generations, miss cache, checked list and load freeze.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/core/memory/coherence.h"
#include "runtime/overlay/overlay_lazy.h"
#include "runtime/overlay/overlay_msg.h"
#include "runtime/overlay/shard_cache.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Starts from a zeroed struct, so range_count is 0 and doubles as the write index: two pairs fill
// slots 0 and 1 and leave it at 2. An empty list leaves it at 0, a case the table refuses.
ShardManifestEntry make_entry(uint32_t entry, std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
    ShardManifestEntry e{};
    e.entry = entry;
    e.crc = 1;
    e.valid = 1;
    for (const auto& [start, length] : ranges) {
        e.range_start[e.range_count] = start;
        e.range_length[e.range_count] = length;
        ++e.range_count;
    }
    return e;
}

// The table and the cache index are reached through free functions, so rows would pass from one
// test to the next. Both are reset before and after each test.
class LazyTable : public ::testing::Test {
protected:
    void SetUp() override {
        overlay_lazy_power_on_reset();
        overlay_cache_reset();
    }
    void TearDown() override {
        overlay_lazy_power_on_reset();
        overlay_cache_reset();
    }
};

TEST_F(LazyTable, RowsGoInFrontOfTheirEntryAndDllChainsAndOnEveryPageTheyTouch) {
    const ShardManifestEntry a = make_entry(0x80100000u, {{0x80100000u, 0x40u}});
    // Two ranges over three pages, one of them twice.
    const ShardManifestEntry b = make_entry(0x80101FF0u, {{0x80101FF0u, 0x1010u}, {0x80102800u, 0x10u}});
    // Same entry address as a, but shorter and under another index entry: the two share an entry
    // chain and page 0x100, yet sit in different DLL chains.
    const ShardManifestEntry c = make_entry(0x80100000u, {{0x80100000u, 0x8u}});
    // The first argument is the cache index entry the row belongs to. Rows are numbered in the
    // order they are added: a is 0, b is 1 and c is 2.
    EXPECT_EQ(overlay_lazy_add(3, &a), 1);
    EXPECT_EQ(overlay_lazy_add(3, &b), 1);
    EXPECT_EQ(overlay_lazy_add(5, &c), 1);
    EXPECT_EQ(overlay_loader_lazy_manifest_count(), 3);
    EXPECT_EQ(overlay_loader_lazy_manifest_overflow(), 0);

    const LazyManifestRow* r0 = overlay_lazy_row(0);
    ASSERT_NE(r0, nullptr);
    EXPECT_EQ(r0->cache_entry, 3);
    EXPECT_EQ(r0->match_state, 255);
    EXPECT_EQ(r0->gen_sum, 0u);
    // The manifest is held inside the row, so its bytes are compared whole.
    EXPECT_EQ(0, std::memcmp(&r0->manifest, &a, sizeof a));
    EXPECT_EQ(overlay_lazy_row(3), nullptr);

    // Entry chain of 0x100000: the newest row first.
    EXPECT_EQ(overlay_lazy_entry_head(0x100000u), 2);
    // Each new row becomes the head and links to the former one; -1 ends the chain. The lookup key
    // is the physical address, so the entry 0x80100000 is found under 0x100000.
    EXPECT_EQ(overlay_lazy_row(2)->next_same_hash, 0);
    EXPECT_EQ(overlay_lazy_row(0)->next_same_hash, -1);
    // DLL chain of index entry 3: rows 1 then 0.
    EXPECT_EQ(overlay_lazy_bundle_head(3), 1);
    EXPECT_EQ(overlay_lazy_row(1)->next_in_dll, 0);
    EXPECT_EQ(overlay_lazy_bundle_head(5), 2);
    EXPECT_EQ(overlay_lazy_bundle_head(4), -1);

    int rows[8];
    // Pages are 4 KiB of physical address: 0x100000 / 0x1000 is page 0x100. Unlike the two chains,
    // this list gives the oldest row first.
    ASSERT_EQ(overlay_lazy_page_rows(0x100, rows, 8), 2);  // appended in order
    EXPECT_EQ(rows[0], 0);
    EXPECT_EQ(rows[1], 2);
    EXPECT_EQ(overlay_lazy_page_rows(0x101, rows, 8), 1);
    EXPECT_EQ(overlay_lazy_page_rows(0x102, rows, 8), 1);  // once, though both ranges touch it
    EXPECT_EQ(rows[0], 1);
    // The first range of b ends at 0x101FF0 + 0x1010 = 0x103000. The end is exclusive, so page
    // 0x103 stays empty.
    EXPECT_EQ(overlay_lazy_page_rows(0x103, rows, 8), 0);

    EXPECT_EQ(overlay_exact_entry_test(0x100000u), 1);
    EXPECT_EQ(overlay_exact_entry_test(0x101FF0u), 1);
    // Only the entry word itself has a bit. This address lies inside the range of a and still
    // answers 0.
    EXPECT_EQ(overlay_exact_entry_test(0x100004u), 0);
    // Writes into these pages are watched now.
    EXPECT_NE(overlay_watch_bitmap[0x100 / 32] & (1u << (0x100 % 32)), 0u);
    // One bit per page, 32 to a word: page 0x102 is 258, which is word 8, bit 2.
    EXPECT_NE(overlay_watch_bitmap[0x102 / 32] & (1u << (0x102 % 32)), 0u);

    // A reset has to clear the count, the chains and the exact-entry bits together, or a lookup
    // could lead to a row that is gone.
    overlay_lazy_reset();
    EXPECT_EQ(overlay_loader_lazy_manifest_count(), 0);
    EXPECT_EQ(overlay_lazy_entry_head(0x100000u), -1);
    EXPECT_EQ(overlay_exact_entry_test(0x100000u), 0);
}

TEST_F(LazyTable, EntriesWithoutRangesOrNotValidAreNotEntered) {
    ShardManifestEntry e = make_entry(0x80100000u, {});
    EXPECT_EQ(overlay_lazy_add(0, &e), 0);
    // Rebuilt with a proper range, so that the cleared valid flag is the only ground for refusal.
    e = make_entry(0x80100000u, {{0x80100000u, 4u}});
    e.valid = 0;
    EXPECT_EQ(overlay_lazy_add(0, &e), 0);
    EXPECT_EQ(overlay_lazy_add(0, nullptr), 0);
    EXPECT_EQ(overlay_loader_lazy_manifest_count(), 0);
}

TEST_F(LazyTable, ATableOf65536RowsOverflowsAndTheScanStops) {
    const kelvane_test::ScratchDir scratch("lazy-", KELVANE_TEST_OUT_DIR);
    ASSERT_TRUE(scratch.ok());
    const fs::path root = scratch.path();
    // The location must be set before the scan, which takes its folder from it.
    ASSERT_EQ(overlay_cache_set_location(root.c_str(), "G", 0), 1);
    const fs::path dir = root / "G/gcc/linux-x64/cg18_1bf58ed4_gc00000000_f0";
    fs::create_directories(dir);
    std::ofstream(dir / ".abi_00000022.ok").flush();
    // Two manifests of 40,000 one-word functions each: the second fills the table.
    for (int m = 0; m < 2; ++m) {
        std::string text;
        text.reserve(40000 * 32);
        for (int i = 0; i < 40000; ++i) {
            char lines[64];
            // The two blocks cannot overlap: 40,000 words take 0x27100 bytes, and the second block
            // begins 0x40000 above the first.
            const uint32_t a = 0x80000000u + uint32_t(m) * 0x40000u + uint32_t(i) * 4u;
            std::snprintf(lines, sizeof lines, "F %08X 0\nR %08X 4\n", a, a);
            text += lines;
        }
        char name[32];
        std::snprintf(name, sizeof name, "%08X_00000000", m * 0x40000);
        std::ofstream(dir / (std::string(name) + ".ranges")) << text;
        // placeholder
        std::ofstream(dir / (std::string(name) + ".dll")).put('x');
    }
    scan_cache_dir();
    ASSERT_EQ(g_cache_idx_count, 2);
    EXPECT_EQ(overlay_loader_lazy_manifest_count(), kLazyRowCap);
    EXPECT_EQ(overlay_loader_lazy_manifest_overflow(), 1);
    EXPECT_EQ(g_cache_idx[0].indexed, 40000);
    // The second manifest gets the 65536 - 40000 = 25536 rows left, while its function count stays
    // whole. Its first function without a row is at 0x40000 + 25536 * 4 = 0x58F00.
    EXPECT_EQ(g_cache_idx[1].indexed, kLazyRowCap - 40000);
    EXPECT_EQ(g_cache_idx[1].functions, 40000);
    // The bit of the entry that found no row is set all the same.
    EXPECT_EQ(overlay_exact_entry_test(0x40000u + (kLazyRowCap - 40000) * 4u), 1);
    // A rescan starts the table afresh.
    scan_cache_dir();
    EXPECT_EQ(overlay_loader_lazy_manifest_count(), kLazyRowCap);
}

TEST_F(LazyTable, ContainmentNeedsTheSegmentThenTheEntryOrARange) {
    // The entry and the ranges use different segments on purpose: the segment is matched against
    // the entry's, and the ranges are compared as physical addresses. Range ends are exclusive, so
    // 0x10003C is the last word inside the first range and 0x100040 is out.
    const ShardManifestEntry e = make_entry(0xA0100010u, {{0x80100000u, 0x40u}, {0x80200000u, 0x10u}});
    const struct {
        uint32_t segment, address;
        int expected;
    } cases[] = {
        {0xA0000000u, 0x100010u, 1}, {0xA0000000u, 0x100000u, 1}, {0xA0000000u, 0x10003Cu, 1},
        {0xA0000000u, 0x100040u, 0}, {0xA0000000u, 0x20000Cu, 1}, {0xA0000000u, 0x200010u, 0},
        {0x80000000u, 0x100010u, 0}, {0x00000000u, 0x100010u, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lazy_man_contains(&e, c.segment, c.address), c.expected) << std::hex << c.segment << " " << c.address;
    EXPECT_EQ(lazy_man_contains(nullptr, 0x80000000u, 0), 0);
}

TEST_F(LazyTable, AMissHoldsUntilAnyOfItsThreeGenerationsMoves) {
    const uint32_t addr = 0x00123450u;
    EXPECT_EQ(overlay_lazy_miss_hit(addr), 0);
    overlay_lazy_miss_note(addr);
    EXPECT_EQ(overlay_lazy_miss_hit(addr), 1);
    // The slot keeps the full address, so a neighbour that shares it is not taken for a known
    // miss.
    EXPECT_EQ(overlay_lazy_miss_hit(addr + 0x10000u), 0);  // same slot, other address
    overlay_loader_note_code_write();
    EXPECT_EQ(overlay_lazy_miss_hit(addr), 0);
    // Noted afresh before each further step, because the step before left the old note stale.
    overlay_lazy_miss_note(addr);
    overlay_loader_clear_lazy_miss();
    EXPECT_EQ(overlay_lazy_miss_hit(addr), 0);
    overlay_lazy_miss_note(addr);
    ++g_dirty_ram_code_gen;
    EXPECT_EQ(overlay_lazy_miss_hit(addr), 0);
    // With the old value back, the same note answers again: this generation is compared for
    // equality and its change erases nothing.
    --g_dirty_ram_code_gen;
    EXPECT_EQ(overlay_lazy_miss_hit(addr), 1);
}

TEST_F(LazyTable, AGenerationThatWouldWrapToZeroEmptiesTheMissCacheAndBecomesOne) {
    // Both counters stand one step before the wrap, where adding 1 to 0xFFFFFFFF would give 0 in
    // 32 bits.
    overlay_lazy_set_generations_for_test(0xFFFFFFFFu, 0xFFFFFFFFu);
    overlay_lazy_miss_note(0x1000u);
    overlay_lazy_raise_loader_gen();
    EXPECT_EQ(overlay_lazy_loader_gen(), 1u);
    // Back at the recorded generation the entry still does not answer: it is gone.
    overlay_lazy_set_generations_for_test(0, 0xFFFFFFFFu);
    EXPECT_EQ(overlay_lazy_miss_hit(0x1000u), 0);
    overlay_lazy_miss_note(0x2000u);
    overlay_loader_note_code_write();
    EXPECT_EQ(overlay_lazy_watched_code_gen(), 1u);
    overlay_lazy_set_generations_for_test(0xFFFFFFFFu, 0);
    EXPECT_EQ(overlay_lazy_miss_hit(0x2000u), 0);
}

TEST_F(LazyTable, TheCheckedListKeeps256DistinctBasesUntilCleared) {
    // The 300 calls bring 260 distinct bases. The first 256 fill the list, the next four find it
    // full, and the last 40 repeat bases already listed.
    for (uint32_t i = 0; i < 300; ++i) overlay_lazy_note_checked(0x10000u + (i % 260) * 0x1000u);
    EXPECT_EQ(overlay_lazy_checked_count(), 256);
    // Clearing the misses empties the checked list as well.
    overlay_loader_clear_lazy_miss();
    EXPECT_EQ(overlay_lazy_checked_count(), 0);
    overlay_lazy_note_checked(0x10000u);
    overlay_lazy_note_checked(0x10000u);
    EXPECT_EQ(overlay_lazy_checked_count(), 1);
}

TEST_F(LazyTable, TheLoadFreezeIsReadBack) {
    EXPECT_EQ(overlay_loader_load_frozen(), 0);
    // Any non-zero request is stored and returned as 1.
    EXPECT_EQ(overlay_loader_set_load_freeze(5), 1);
    EXPECT_EQ(overlay_loader_load_frozen(), 1);
    EXPECT_EQ(overlay_loader_set_load_freeze(0), 0);
    EXPECT_EQ(overlay_loader_load_frozen(), 0);
}

}  // namespace
