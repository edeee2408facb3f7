/*
 * Issues guest stores under a chosen store PC and checks which reach RAM, then tests the
 * comparison of kernel RAM with ROM and the guest TTY buffer. A store test first arranges RAM, the
 * game-started state and the BIOS CRC, then writes and reads RAM back, so a dropped store shows as
 * an unchanged word. The comparison tests pass plain byte arrays and need no bus. The TTY buffer
 * is shared by the whole process, so each TTY test resets it before its first character.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/memory/guest_store.h"
#include "runtime/core/memory/memory.h"
#include "runtime/host/env.h"
#include "runtime/include/psx_contract.h"
#include "tests/runtime/core/memory/bus_fixture.h"

using kelvane_test::bios_word;
using kelvane_test::BusTest;

namespace {

const uint32_t k_scph1001_crc = 0x37157331;

class StoreFilterTest : public BusTest {
protected:
    // Copies the ROM word at rom_off to RAM, as the BIOS does when it relocates code.
    void relocate(uint32_t ram_off, uint32_t rom_off) { set_ram_word(ram_off, bios_word(rom_off / 4)); }
    // The PC goes into the global first because the filter takes it from there, not from the call.
    // It stays set afterwards, so a later direct write runs under the same PC.
    void store_from(uint32_t pc, uint32_t address, uint32_t value) {
        g_debug_last_store_pc = pc;
        psx_write_word(address, value);
    }
};

TEST_F(StoreFilterTest, BiosStoresToAddressZeroAreDroppedOnlyAfterGameStart) {
    set_ram_word(0, 0x3C1A0000);
    // Before the game starts, this PC and address store normally. The value left here is also what
    // the dropped stores below must leave in place.
    store_from(0x80012434, 0x80000000, 0x11111111);
    EXPECT_EQ(0x11111111u, ram_word(0));
    fntrace_restore_game_started(1);
    for (uint32_t pc : {0x80012434u, 0x800125ACu, 0xBFC04E90u, 0xBFC04EF0u, 0xBFC05164u, 0xBFC0D634u}) {
        store_from(pc, 0x80000000, 0x22222222);
        EXPECT_EQ(0x11111111u, ram_word(0)) << std::hex << pc;
    }
    store_from(0x80012438, 0x80000000, 0x33333333);  // another PC lands
    EXPECT_EQ(0x33333333u, ram_word(0));
}

// A drop needs the matching CRC and the ROM's word in RAM at the store PC. Each site is tried with
// the wrong CRC, with both conditions met, and with altered code.
TEST_F(StoreFilterTest, RelocatedShellStoresDependOnTheBiosImage) {
    // The ram offset is pc without its top address bit, and rom is 0x18000 below ram: 0x56EB4 -
    // 0x18000 = 0x3EEB4.
    struct Site {
        uint32_t pc, ram, rom;
    };
    const Site sites[] = {{0x80056EB4, 0x56EB4, 0x3EEB4},
                          {0x800585E4, 0x585E4, 0x405E4},
                          {0x80058788, 0x58788, 0x40788},
                          {0x80059C50, 0x59C50, 0x41C50}};
    fntrace_restore_game_started(1);
    for (const Site& s : sites) {
        relocate(s.ram, s.rom);
        psx_bios_image.crc32 = 0x12345678;  // not the SCPH-1001 image
        set_ram_word(0, 0);
        store_from(s.pc, 0x80000000, 0xAAAA0001);
        EXPECT_EQ(0xAAAA0001u, ram_word(0)) << std::hex << s.pc;

        psx_bios_image.crc32 = k_scph1001_crc;
        // Word 0 still holds the value kept by the previous store, so it is cleared to make a drop
        // read as 0.
        set_ram_word(0, 0);
        store_from(s.pc, 0x80000000, 0xAAAA0002);
        EXPECT_EQ(0u, ram_word(0)) << std::hex << s.pc;

        // The complement differs from the ROM word in every bit, so the code check cannot match by
        // chance.
        set_ram_word(s.ram, ~bios_word(s.rom / 4));  // shell code not in place
        store_from(s.pc, 0x80000000, 0xAAAA0003);
        EXPECT_EQ(0xAAAA0003u, ram_word(0)) << std::hex << s.pc;
    }
}

TEST_F(StoreFilterTest, KernelStoresIntoTheFirstSixteenBytes) {
    fntrace_restore_game_started(1);
    psx_bios_image.crc32 = k_scph1001_crc;
    relocate(0xF00, 0x10A00);
    struct Case {
        uint32_t address;
        bool dropped;
    };
    // 0x8000000C is the last protected word and 0x80000010 the first one outside. Masking with
    // 0xFF turns these addresses into RAM offsets 0x0C and 0x10.
    for (Case c : {Case{0x80000004, true}, Case{0x8000000C, true}, Case{0x80000010, false}}) {
        set_ram_word(c.address & 0xFF, 0x5A5A5A5A);
        // The stored value is 0, so a kept store reads back 0 and a dropped one leaves the
        // 0x5A5A5A5A seed.
        store_from(0x00000F00, c.address, 0x0);
        EXPECT_EQ(c.dropped ? 0x5A5A5A5Au : 0u, ram_word(c.address & 0xFF)) << std::hex << c.address;
    }
    // A mirror of the same word is the same physical store.
    set_ram_word(4, 0x5A5A5A5A);
    // With 2 MB of RAM, 0x200004 & 0x1FFFFF is 4, so the filter has to work on the wrapped
    // address.
    store_from(0x00000F00, 0x80200004, 0x0);
    EXPECT_EQ(0x5A5A5A5Au, ram_word(4));
    // Halfword stores are never filtered.
    g_debug_last_store_pc = 0x00000F00;
    // Same PC and same word as the dropped store above, but the low half is cleared: 0x5A5A5A5A
    // becomes 0x5A5A0000.
    psx_write_half(0x80000004, 0);
    EXPECT_EQ(0x5A5A0000u, ram_word(4));
}

TEST_F(StoreFilterTest, CardEventGuardKeepsADeliveredEvent) {
    setenv("PSX_DRAV_CARD_EVCB_PROTECT", "1", 1);
    // Called after each change of the variable, so that a setting read earlier does not stay in
    // effect.
    env_reset_for_test();
    fntrace_restore_game_started(1);
    psx_bios_image.crc32 = k_scph1001_crc;
    relocate(0x1CE4, 0x117E4);
    // The store targets the status word of an event block: class sits 4 bytes before it, spec 4
    // bytes after and mode 8 bytes after.
    const uint32_t status = 0x6000;
    struct Case {
        uint32_t cls, spec, mode, stored;
        bool dropped;
    };
    // The first row is dropped, and each row that lands differs from it in one field: spec 0x0001,
    // mode 0x1000, class 0xF0000010 or stored value 0x1000.
    const Case cases[] = {
        {0xF0000011, 0x0100, 0x2000, 0x2000, true},   {0xF0000011, 0x0004, 0x2000, 0x2000, true},
        {0xF0000011, 0x8000, 0x2000, 0x2000, true},   {0xF0000011, 0x0001, 0x2000, 0x2000, false},
        {0xF0000011, 0x0100, 0x1000, 0x2000, false},  {0xF0000010, 0x0100, 0x2000, 0x2000, false},
        {0xF0000011, 0x0100, 0x2000, 0x1000, false},
    };
    for (const Case& c : cases) {
        set_ram_word(status - 4, c.cls);
        // 0x4000 marks the event as delivered. It is written again for each row because a kept
        // store replaces it.
        set_ram_word(status, 0x4000);
        set_ram_word(status + 4, c.spec);
        set_ram_word(status + 8, c.mode);
        store_from(0x00001CE4, 0x80000000 | status, c.stored);
        EXPECT_EQ(c.dropped ? 0x4000u : c.stored, ram_word(status)) << std::hex << c.spec << " " << c.mode;
    }
    // Off unless the switch starts with "1".
    setenv("PSX_DRAV_CARD_EVCB_PROTECT", "0", 1);
    env_reset_for_test();
    // These are the values of the first, dropped row, so only the switch can make this store land.
    set_ram_word(status - 4, 0xF0000011);
    set_ram_word(status, 0x4000);
    set_ram_word(status + 4, 0x0100);
    set_ram_word(status + 8, 0x2000);
    store_from(0x00001CE4, 0x80000000 | status, 0x2000);
    EXPECT_EQ(0x2000u, ram_word(status));
    // The environment belongs to the process, so the variable is removed before other tests run.
    unsetenv("PSX_DRAV_CARD_EVCB_PROTECT");
    env_reset_for_test();
}

TEST_F(StoreFilterTest, WatchedVariableRingRecordsKeptStores) {
    // The ring is global and may already hold records, so the test works from the current sequence
    // number instead of assuming 0.
    uint64_t seq = g_d44_seq;
    set_ram_word(0x79D44, 7);
    store_from(0x80031234, 0x80079D44, 8);
    ASSERT_EQ(seq + 1, g_d44_seq);
    // The number read before the store names the slot it fills, modulo the ring size.
    const PsxWatchedWordStore& r = g_d44_ring[seq % PSX_WATCHED_WORD_RING_SIZE];
    EXPECT_EQ(seq, r.seq);
    EXPECT_EQ(7u, r.old_value);
    EXPECT_EQ(8u, r.new_value);
    EXPECT_EQ(0x80031234u, r.store_pc);
    psx_write_half(0x80079D44, 1);  // halfword stores are not watched
    EXPECT_EQ(seq + 1, g_d44_seq);
}

TEST_F(StoreFilterTest, LowBootScratchClear) {
    // Five words are filled but only the first four may be cleared; the word at 0x10 shows that
    // the clear stops there.
    for (uint32_t a = 0; a < 0x14; a += 4) set_ram_word(a, 0xFFFFFFFF);
    memory_clear_low_boot_scratch();
    for (uint32_t a = 0; a < 0x10; a += 4) EXPECT_EQ(0u, ram_word(a));
    EXPECT_EQ(0xFFFFFFFFu, ram_word(0x10));
}

// ---- Kernel patch ranges --------------------------------------------------------

class KernelPatchCmpTest : public ::testing::Test {
protected:
    void SetUp() override {
        ram_.assign(PSX_RAM_MAX_BYTES, 0);
        rom_.assign(PSX_BIOS_BYTES, 0);
        // RAM from k_lo and ROM from k_rom_off get the same 0x2000 bytes. RAM address 0x1080
        // therefore pairs with ROM offset 0x10000 + (0x1080 - 0x500) = 0x10B80.
        for (uint32_t i = 0; i < 0x2000; ++i) rom_[k_rom_off + i] = ram_[k_lo + i] = uint8_t(i * 7);
    }
    // Here n counts start/end pairs, not array elements, and each end is exclusive. The result is
    // 1 for a difference and 0 for a match.
    int cmp(const uint32_t* ranges, uint32_t n, uint32_t from, uint32_t to, uint64_t* skips) {
        return psx_kernel_patch_cmp(ranges, n, ram_.data(), rom_.data(), k_lo, k_rom_off, from, to, skips);
    }
    static constexpr uint32_t k_lo = 0x500;
    static constexpr uint32_t k_rom_off = 0x10000;
    std::vector<uint8_t> ram_, rom_;
};

TEST_F(KernelPatchCmpTest, DifferencesInsideARangeAreSkipped) {
    const uint32_t ranges[] = {0x1080, 0x1090};
    for (uint32_t x = 0x1080; x < 0x1090; ++x) ram_[x] ^= 0xFF;
    uint64_t skips = 0;
    EXPECT_EQ(0, cmp(ranges, 1, 0x1000, 0x1100, &skips));
    EXPECT_EQ(1u, skips);
    EXPECT_EQ(1, cmp(nullptr, 0, 0x1000, 0x1100, nullptr));
    // One changed byte just before the range, and later one at its exclusive end, must each be
    // reported. The second XOR restores the first byte so the two checks stay separate.
    ram_[0x107F] ^= 1;
    EXPECT_EQ(1, cmp(ranges, 1, 0x1000, 0x1100, nullptr));
    ram_[0x107F] ^= 1;
    ram_[0x1090] ^= 1;
    EXPECT_EQ(1, cmp(ranges, 1, 0x1000, 0x1100, nullptr));
}

TEST_F(KernelPatchCmpTest, WalkRules) {
    // The first pair ends before each span begins and the last starts after each span ends, so
    // neither may add to the skip count.
    const uint32_t ranges[] = {0x0800, 0x0810, 0x1080, 0x1090, 0x3000, 0x3010};
    for (uint32_t x = 0x1080; x < 0x1090; ++x) ram_[x] ^= 0xFF;
    struct Case {
        uint32_t from, to;
        int differs;
        uint64_t skips;
    };
    const Case cases[] = {
        {0x1100, 0x1000, 0, 0},  // empty span
        {0x1000, 0x1000, 0, 0},
        {0x1088, 0x1100, 0, 1},  // a range that began before `from` is still skipped
        {0x1000, 0x1084, 0, 1},  // span ends inside the range
        {0x0900, 0x1080, 0, 0},  // range starts at `to`: walk stops
        {0x0900, 0x1081, 0, 1},
    };
    for (const Case& c : cases) {
        uint64_t skips = 0;
        EXPECT_EQ(c.differs, cmp(ranges, 3, c.from, c.to, &skips)) << std::hex << c.from << "-" << c.to;
        EXPECT_EQ(c.skips, skips) << std::hex << c.from << "-" << c.to;
    }
}

TEST_F(KernelPatchCmpTest, BytesOutsideTheImagesNeverCompareEqual) {
    EXPECT_EQ(1, cmp(nullptr, 0, 0x400, 0x600, nullptr));            // before the window
    // RAM and ROM agree wherever both exist, so the result comes from the bounds alone: 0x10000 +
    // 0x80000 passes the end of the 0x80000-byte ROM.
    EXPECT_EQ(1, cmp(nullptr, 0, 0x500, 0x500 + 0x80000, nullptr));  // past the ROM
}

TEST(KernelPatchEnds, MatchesOnlyRangeEnds) {
    const uint32_t ranges[] = {0x27B4, 0x27E4, 0x281C, 0x282C, 0x357C, 0x358C};
    EXPECT_EQ(1, psx_kernel_patch_ends_at(ranges, 3, 0x27E4));
    EXPECT_EQ(1, psx_kernel_patch_ends_at(ranges, 3, 0x358C));
    EXPECT_EQ(0, psx_kernel_patch_ends_at(ranges, 3, 0x27B4));
    // 0x358C ends the third pair, which a count of 2 leaves out.
    EXPECT_EQ(0, psx_kernel_patch_ends_at(ranges, 2, 0x358C));
    EXPECT_EQ(0, psx_kernel_patch_ends_at(nullptr, 3, 0x27E4));
    EXPECT_EQ(0, psx_kernel_patch_range_ends_at(0x27E4));  // nothing cached yet
}

// ---- Guest TTY -------------------------------------------------------------------

TEST(GuestTty, LongLinesBreakAt256Characters) {
    psx_guest_tty_reset();
    ::testing::internal::CaptureStderr();
    // The 256th character completes a line by itself, and the other 44 wait in the buffer.
    for (int i = 0; i < 300; ++i) psx_guest_tty_putchar(uint8_t('a' + i % 26));
    std::string first = ::testing::internal::GetCapturedStderr();
    std::string expect;
    for (int i = 0; i < 256; ++i) expect += char('a' + i % 26);
    EXPECT_EQ("tty: " + expect + "\n", first);

    ::testing::internal::CaptureStderr();
    // CR and LF together must release the pending text as one line, with no empty line after it.
    psx_guest_tty_putchar('\r');
    psx_guest_tty_putchar('\n');
    std::string second = ::testing::internal::GetCapturedStderr();
    std::string rest;
    for (int i = 256; i < 300; ++i) rest += char('a' + i % 26);
    EXPECT_EQ("tty: " + rest + "\n", second);
}

TEST(GuestTty, CarriageReturnDoesNotStartALineAfterAFullOne) {
    psx_guest_tty_reset();
    ::testing::internal::CaptureStderr();
    // Exactly 256 characters leave the line buffer empty, so the CR that follows must print
    // nothing.
    for (int i = 0; i < 256; ++i) psx_guest_tty_putchar('x');
    psx_guest_tty_putchar('\r');
    psx_guest_tty_putchar('y');
    psx_guest_tty_putchar('\n');
    std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ("tty: " + std::string(256, 'x') + "\ntty: y\n", out);
}

TEST(GuestTty, SnapshotKeepsTheNewestBytes) {
    psx_guest_tty_reset();
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 70000; ++i) psx_guest_tty_putchar(uint8_t('0' + i % 10));
    ::testing::internal::GetCapturedStderr();
    char buf[16] = {};
    uint64_t total = 0;
    // A short buffer gets the newest bytes in order: characters 69990 to 69999 are the digits 0 to
    // 9.
    EXPECT_EQ(10u, psx_guest_tty_snapshot(buf, 10, &total));
    EXPECT_EQ(70000u, total);
    EXPECT_EQ(std::string("0123456789"), std::string(buf, 10));

    std::string all(70000, '\0');
    EXPECT_EQ(65536u, psx_guest_tty_snapshot(all.data(), all.size(), nullptr));
    // Of 70000 bytes the last 65536 are kept, so the oldest is number 4464, the digit 4.
    EXPECT_EQ('0' + (70000 - 65536) % 10, all[0]);
    // A null buffer copies nothing, yet the total is still reported.
    EXPECT_EQ(0u, psx_guest_tty_snapshot(nullptr, 10, &total));
    EXPECT_EQ(70000u, total);

    psx_guest_tty_reset();
    EXPECT_EQ(0u, psx_guest_tty_snapshot(buf, 10, &total));
    EXPECT_EQ(0u, total);
}

}  // namespace
