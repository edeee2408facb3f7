/*
 * Checks where guest addresses lead for each access width: RAM and its mirrors, scratchpad, BIOS,
 * mod arenas, cache control, interrupt registers and open bus. Most tests write through the bus
 * and then look at the backing memory, registers or counters, or set those directly and read
 * through the bus. Counters and trace rings are global, so tests compare them with values taken
 * beforehand. Tests that need another RAM size call boot again, which also gives them fresh
 * memory.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/core/memory/memory.h"
#include "runtime/core/memory/mod_memory.h"
#include "tests/runtime/core/memory/bus_fixture.h"

using kelvane_test::bios_word;
using kelvane_test::BusTest;

namespace {

TEST_F(BusTest, RamMirrorsFollowTheSizeMode) {
    struct Case {
        bool ram_8mb;
        uint32_t expect_phys;  // where a read of 0x80200000 lands
    };
    // The address is masked with the RAM size less one: 0x200000 & 0x1FFFFF is 0, while 0x200000 &
    // 0x7FFFFF stays 0x200000.
    for (Case c : {Case{false, 0x000000}, Case{true, 0x200000}}) {
        boot(c.ram_8mb);
        set_ram_word(0x000000, 0x11111111);
        set_ram_word(0x200000, 0x22222222);
        EXPECT_EQ(ram_word(c.expect_phys), psx_read_word(0x80200000)) << c.ram_8mb;
        EXPECT_EQ(c.ram_8mb ? 0x800000u : 0x200000u, memory_get_ram_bytes());
        EXPECT_EQ(c.ram_8mb ? 1 : 0, psx_ram_8mb_active());
    }
}

TEST_F(BusTest, SegmentsReachTheSameRam) {
    psx_write_word(0x00001000, 0xCAFEBABE);
    for (uint32_t seg : {0x00000000u, 0x80000000u, 0xA0000000u}) {
        EXPECT_EQ(0xCAFEBABEu, psx_read_word(seg | 0x1000));
        EXPECT_EQ(0xBABEu, psx_read_half(seg | 0x1000));
        // Bytes are little-endian, so offset 3 holds the top byte of 0xCAFEBABE.
        EXPECT_EQ(0xCAu, psx_read_byte(seg | 0x1003));
    }
    psx_write_half(0x80001002, 0x12345);  // only the low 16 bits land
    // Only 0xFF of 0x1FF lands, in the lowest byte. With 0x2345 in the upper half and 0xBA
    // untouched, the word becomes 0x2345BAFF.
    psx_write_byte(0xA0001000, 0x1FF);
    EXPECT_EQ(0x2345BAFFu, ram_word(0x1000));
}

TEST_F(BusTest, SizeRequestAppliesOnlyAtBoot) {
    // The call accepts the request, but size and mask change only when it is applied, so they
    // cannot shift under a running guest.
    EXPECT_EQ(1, psx_mod_set_main_ram_8mb(1));
    EXPECT_EQ(0x200000u, g_psx_ram_size);
    psx_ram_apply_size_request();
    EXPECT_EQ(0x800000u, g_psx_ram_size);
    EXPECT_EQ(0x7FFFFFu, g_psx_ram_mask);
    // Resetting is itself only a request: the size returns to 2 MB at the next apply.
    psx_ram_reset_size_request();
    psx_ram_apply_size_request();
    EXPECT_EQ(0x200000u, g_psx_ram_size);
    EXPECT_EQ(0x1FFFFFu, g_psx_ram_mask);
}

TEST_F(BusTest, ExpansionRegionReadsAllOnesUntilAnArenaMapsIt) {
    EXPECT_EQ(0xFFFFFFFFu, psx_read_word(0x1F000000));
    EXPECT_EQ(0xFFFFu, psx_read_half(0x1F000000));
    EXPECT_EQ(0xFFu, psx_read_byte(0x1F000000));
    psx_write_word(0x1F000000, 0x12345678);  // dropped
    EXPECT_EQ(0xFFFFFFFFu, psx_read_word(0x9F000000));

    // The used size alone decides how much of the arena is mapped; here that is offsets 0x0 to
    // 0xF.
    mod_memory_used = 16;  // a 16-byte allocation
    const uint8_t bytes[4] = {0x78, 0x56, 0x34, 0x12};
    std::memcpy(mod_memory, bytes, 4);
    EXPECT_EQ(0x12345678u, psx_read_word(0x1F000000));
    EXPECT_EQ(0x5678u, psx_read_half(0x9F000000));
    EXPECT_EQ(0x78u, psx_read_byte(0xBF000000));
    // 0x0C is the last word that fits inside the 16 used bytes.
    psx_write_word(0x9F00000C, 0xA5A5A5A5);
    EXPECT_EQ(0xA5A5A5A5u, psx_read_word(0x9F00000C));
    // Past the used size the region is unmapped again.
    EXPECT_EQ(0xFFFFFFFFu, psx_read_word(0x9F000010));
}

TEST_F(BusTest, GpuPacketArenaIsMappedOnlyBelowItsUsedSize) {
    EXPECT_EQ(0u, psx_read_word(0x80800000));  // nothing there: reads 0
    // Eight used bytes map the words at offsets 0 and 4. Outside them this region reads 0, unlike
    // the expansion region, which reads all ones.
    mod_gpu_dma_memory_used = 8;
    psx_write_word(0x80800004, 0x01020304);
    EXPECT_EQ(0x01020304u, psx_read_word(0x00800004));
    // The lowest byte of 0x01020304 is stored first, at arena offset 4.
    EXPECT_EQ(0x04u, mod_gpu_dma_memory[4]);
    psx_write_word(0x80800008, 0xFFFFFFFF);  // beyond the used part: dropped
    EXPECT_EQ(0u, psx_read_word(0x80800008));
}

TEST_F(BusTest, CacheControlIsAWordRegisterAboveKseg2) {
    psx_write_word(0xFFFE0130, 0x1E988);
    EXPECT_EQ(0x1E988u, psx_read_word(0xFFFE0130));
    uint64_t reads = g_kseg2_ignored_reads;
    // Only word accesses reach this register. Narrower reads return 0 and are counted as ignored
    // KSEG2 reads.
    EXPECT_EQ(0u, psx_read_half(0xFFFE0130));
    EXPECT_EQ(reads + 1, g_kseg2_ignored_reads);
    EXPECT_EQ(0u, psx_read_byte(0xFFFE0130));
    EXPECT_EQ(reads + 2, g_kseg2_ignored_reads);

    uint64_t writes = g_kseg2_ignored_writes;
    psx_write_half(0xFFFE0130, 0);  // a KSEG2 store, not cache control
    psx_write_word(0xC0000000, 1);
    EXPECT_EQ(writes + 2, g_kseg2_ignored_writes);
    // The ignored halfword store must leave the register as it was.
    EXPECT_EQ(0x1E988u, psx_read_word(0xFFFE0130));
    EXPECT_EQ(0u, psx_read_word(0xC0001000));
}

TEST_F(BusTest, IsolatedCacheAbsorbsCpuStoresButNotHostStores) {
    struct Case {
        uint32_t cache_ctrl;
        bool scratch_written;
    };
    // Bit 16 of the status register isolates the data cache, which sends CPU stores away from RAM.
    uint32_t sr = 0x10000;
    for (Case c : {Case{0x80, true}, Case{0x81, false}, Case{0x00, false}}) {
        boot(false);
        // Cache control is set before the status register is attached, so this store is not itself
        // made under isolation.
        psx_write_word(0xFFFE0130, c.cache_ctrl);
        memory_set_sr_ptr(&sr);
        EXPECT_EQ(0x10000u, memory_get_sr());
        std::memset(memory_get_scratchpad_ptr(), 0, PSX_SCRATCHPAD_BYTES);
        set_ram_word(0x1000, 0x55555555);
        // With 0x80 the store goes to scratchpad offset 0x1000 & 0x3FF = 0. With 0x81 or 0x00 it
        // reaches neither scratchpad nor RAM.
        psx_write_word(0x80001000, 0xDEADBEEF);
        EXPECT_EQ(0x55555555u, ram_word(0x1000)) << c.cache_ctrl;
        uint32_t scratch0;
        std::memcpy(&scratch0, memory_get_scratchpad_ptr(), 4);
        EXPECT_EQ(c.scratch_written ? 0xDEADBEEFu : 0u, scratch0) << c.cache_ctrl;

        // A host store reaches RAM although isolation is still on, and the depth counter must be
        // back at 0 once it returns.
        psx_host_write_word(0x80001000, 0x0BADF00D);
        EXPECT_EQ(0x0BADF00Du, ram_word(0x1000));
        EXPECT_EQ(0, g_host_store_depth);
        // sr is a local variable, so the bus must stop pointing at it. With no pointer set, the
        // status register reads as 0.
        memory_set_sr_ptr(nullptr);
    }
    EXPECT_EQ(0u, memory_get_sr());
}

TEST_F(BusTest, IsolatedHalfAndByteStoresWriteTheirWidthToScratchpad) {
    uint32_t sr = 0x10000;
    psx_write_word(0xFFFE0130, 0x80);
    memory_set_sr_ptr(&sr);
    // 0x3FE is the last halfword of the 1 KB scratchpad, so both of its bytes still fit.
    psx_write_half(0x800003FE, 0xBEEF);
    psx_write_byte(0x80000010, 0x42);
    const uint8_t* s = memory_get_scratchpad_ptr();
    EXPECT_EQ(0xEF, s[0x3FE]);
    EXPECT_EQ(0xBE, s[0x3FF]);
    EXPECT_EQ(0x42, s[0x10]);
    // The byte store must not widen: the byte next to it stays 0.
    EXPECT_EQ(0, s[0x11]);
    EXPECT_EQ(0u, ram_word(0x3FC));
}

TEST_F(BusTest, ScratchpadAndBios) {
    psx_write_word(0x1F8003FC, 0x01234567);
    EXPECT_EQ(0x01234567u, psx_read_word(0x9F8003FC));
    EXPECT_EQ(0x0123u, psx_read_half(0x1F8003FE));
    EXPECT_EQ(bios_word(0), psx_read_word(0xBFC00000));
    EXPECT_EQ(bios_word(0x1FFFF), psx_read_word(0x9FC7FFFC));
    EXPECT_EQ(bios_word(1) & 0xFFFF, psx_read_half(0x1FC00004));
    // Byte address 7 is the top byte of ROM word 1.
    EXPECT_EQ((bios_word(1) >> 24) & 0xFF, psx_read_byte(0xBFC00007));
    psx_write_word(0xBFC00000, 0);  // ROM: dropped
    EXPECT_EQ(bios_word(0), psx_read_word(0xBFC00000));
    // Unmapped physical space past the ROM.
    EXPECT_EQ(0u, psx_read_word(0x1FC80000));
    EXPECT_EQ(0u, psx_read_word(0x1F900000));
}

TEST_F(BusTest, PeekReadsWithoutSideEffects) {
    set_ram_word(0x1FFFFC, 0xAABBCCDD);
    std::memcpy(memory_get_scratchpad_ptr() + 0x3FC, "\x01\x02\x03\x04", 4);
    // The arena is mapped here, so its refusal below shows that peek does not serve this region
    // even when a normal read would.
    mod_memory_used = 16;
    struct Case {
        uint32_t address;
        int readable;
        uint32_t value;
    };
    const Case cases[] = {
        {0x801FFFFC, 1, 0xAABBCCDD},          // last RAM word
        {0x80200000 | 0x1FFFFC, 1, 0xAABBCCDD},  // mirror
        {0x801FFFFE, 0, 0},                   // misaligned
        {0x1F8003FC, 1, 0x04030201},
        {0xBFC7FFFC, 1, bios_word(0x1FFFF)},
        {0x1F801070, 0, 0},  // device
        {0x1F000000, 0, 0},  // arena
        {0xC0000000, 0, 0},
        {0xFFFE0130, 0, 0},
    };
    // The device row must be refused without a bus access, so the MMIO count may not move.
    uint64_t mmio = g_mmio_access_count;
    for (const Case& c : cases) {
        // The result is preset to all ones, so a peek that reports success without writing a value
        // would fail the comparison.
        uint32_t v = 0xFFFFFFFF;
        EXPECT_EQ(c.readable, psx_peek_word(c.address, &v)) << std::hex << c.address;
        if (c.readable) {
            EXPECT_EQ(c.value, v) << std::hex << c.address;
        }
        // A null result pointer is allowed and only asks whether the address is readable.
        EXPECT_EQ(c.readable, psx_peek_word(c.address, nullptr));
    }
    EXPECT_EQ(mmio, g_mmio_access_count);
}

TEST_F(BusTest, PeekSeesRamInBothSizeModes) {
    boot(true);
    // In 8 MB mode this is the last RAM word.
    EXPECT_EQ(1, psx_peek_word(0x807FFFFC, nullptr));
    boot(false);
    EXPECT_EQ(1, psx_peek_word(0x807FFFFC, nullptr));  // mirrors to 0x1FFFFC
}

TEST_F(BusTest, InterruptStatusAcknowledgeByLane) {
    struct Case {
        int width;
        uint32_t address, value, before, after;
        uint64_t vblank_acks;
    };
    // A store ANDs the status within its own byte lanes: 0 bits acknowledge and 1 bits keep. 0x003
    // & 0xFFFE leaves 0x002. The VBlank count rises only when bit 0 goes from 1 to 0, so 0xFB over
    // 0x005 clears bit 2 and counts nothing.
    const Case cases[] = {
        {16, 0x1F801070, 0xFFFE, 0x003, 0x002, 1},
        {32, 0x1F801070, 0x00000000, 0x7FF, 0x000, 1},
        {32, 0x1F801070, 0xFFFFFFFF, 0x7FF, 0x7FF, 0},
        {8, 0x1F801071, 0x00, 0x7FF, 0x0FF, 0},  // second byte only
        {8, 0x1F801070, 0xFB, 0x005, 0x001, 0},
        {16, 0x1F801072, 0x0000, 0x7FF, 0x7FF, 0},  // no status bits up there
    };
    for (const Case& c : cases) {
        i_stat = c.before;
        uint64_t acks = g_vblank_ack_count;
        if (c.width == 32) psx_write_word(c.address, c.value);
        if (c.width == 16) psx_write_half(c.address, c.value);
        if (c.width == 8) psx_write_byte(c.address, c.value);
        EXPECT_EQ(c.after, i_stat) << std::hex << c.address << " " << c.value;
        EXPECT_EQ(acks + c.vblank_acks, g_vblank_ack_count);
    }
}

TEST_F(BusTest, InterruptMaskWritesByLaneAndTheirTrace) {
    struct Case {
        int width;
        uint32_t address, value, before, after;
    };
    // Mask stores replace their byte lanes and keep only bits 0 to 10. Writing 0x07 to the second
    // byte turns 0x0FF into 0x7FF, and 0xF8 there leaves just the low byte, because bits 11 to 15
    // do not exist.
    const Case cases[] = {
        {8, 0x1F801075, 0x07, 0x0FF, 0x7FF},
        {8, 0x1F801075, 0xF8, 0x7FF, 0x0FF},
        {8, 0x1F801074, 0x00, 0x7FF, 0x700},
        {16, 0x1F801074, 0xFFFF, 0x000, 0x7FF},
        {16, 0x1F801076, 0xFFFF, 0x001, 0x001},
        {32, 0x1F801074, 0xFFFFF70F, 0x000, 0x70F},
    };
    for (const Case& c : cases) {
        i_mask = c.before;
        int next = 0, total = 0;
        // The position returned before the store is the slot the store will fill.
        memory_get_imask_trace(&next, &total);
        if (c.width == 32) psx_write_word(c.address, c.value);
        if (c.width == 16) psx_write_half(c.address, c.value);
        if (c.width == 8) psx_write_byte(c.address, c.value);
        EXPECT_EQ(c.after, i_mask) << std::hex << c.address << " " << c.value;
        int next2 = 0, total2 = 0;
        const PsxImaskTraceRecord* ring = memory_get_imask_trace(&next2, &total2);
        // Each store adds one record, even the one to the upper half that changes nothing.
        EXPECT_EQ(total + 1, total2);
        EXPECT_EQ((next + 1) % 4096, next2);
        EXPECT_EQ(c.before, ring[next].old_mask);
        EXPECT_EQ(c.after, ring[next].new_mask);
        EXPECT_EQ(c.width, ring[next].width);
    }
    // These reads depend on the last table row, which leaves the mask at 0x70F.
    EXPECT_EQ(0x70Fu, psx_read_word(0x1F801074));
    EXPECT_EQ(0x07u, psx_read_byte(0x1F801075));
}

TEST_F(BusTest, InterruptMaskBit7Counters) {
    i_mask = 0;
    // The counters follow changes of bit 7, not stores: four stores here give one switch on and
    // one switch off.
    uint32_t on = memory_get_imask_bit7_set_count(), off = memory_get_imask_bit7_clear_count();
    g_debug_last_store_pc = 0x80012340;
    psx_write_half(0x1F801074, 0x80);
    psx_write_half(0x1F801074, 0x80);  // already set: not switched on again
    psx_write_byte(0x1F801075, 0x00);  // lane without bit 7: stays
    psx_write_word(0x1F801074, 0x00);
    EXPECT_EQ(on + 1, memory_get_imask_bit7_set_count());
    EXPECT_EQ(off + 1, memory_get_imask_bit7_clear_count());
    int next = 0;
    const PsxImaskTraceRecord* ring = memory_get_imask_trace(&next, nullptr);
    // The position is one past the newest record. Adding 4095 modulo 4096 steps back one slot and
    // also works when the position is 0.
    const PsxImaskTraceRecord& last = ring[(next + 4095) % 4096];
    EXPECT_EQ(1, last.bit7_cleared);
    EXPECT_EQ(0x80012340u, last.store_pc);
}

TEST_F(BusTest, InterruptRegisterReadsByLane) {
    i_stat = 0x5A5;
    i_mask = 0x3C3;
    EXPECT_EQ(0x5A5u, psx_read_word(0x1F801070));
    EXPECT_EQ(0x5A5u, psx_read_half(0x1F801070));
    EXPECT_EQ(0u, psx_read_half(0x1F801072));
    // Byte 1 of 0x5A5 is 0x05; the upper half of both registers reads 0.
    EXPECT_EQ(0x05u, psx_read_byte(0x1F801071));
    EXPECT_EQ(0x3C3u, psx_read_word(0x1F801074));
    EXPECT_EQ(0x03u, psx_read_byte(0x1F801075));
}

TEST_F(BusTest, OpenBusCounting) {
    struct Case {
        int width;
        bool write;
        uint32_t address;
        uint64_t counted;
    };
    // The same address can count or not depending on width: 0x1F802040 is open bus only for
    // halfwords. Counted or not, each access reads 0 and adds one to the MMIO total.
    const Case cases[] = {
        {32, false, 0x1F802040, 0}, {16, false, 0x1F802040, 1}, {8, false, 0x1F802040, 0},
        {32, true, 0x1F802040, 0},  {16, true, 0x1F802040, 1},  {8, true, 0x1F802040, 0},
        {32, false, 0x1F801018 + 0x50, 1},  // 0x1F801068: between RAM size and I_STAT
        {16, false, 0x1F801800, 1},         // CD-ROM has no halfword port
        {16, false, 0x1F801810, 1},         // GPUREAD is word only
        {8, false, 0x1F801054, 1},          // SIO byte reads stop at 0x1F80104F
        {8, true, 0x1F801C00, 1},           // SPU takes no bytes
        {8, false, 0x1F801100, 1},          // timers take no byte reads
        {32, true, 0x1F803000, 1},
    };
    for (const Case& c : cases) {
        uint64_t before = c.write ? g_io_openbus_writes : g_io_openbus_reads;
        uint64_t mmio = g_mmio_access_count;
        // Stays 0 for writes, so the check after the branch holds for both directions.
        uint32_t v = 0;
        if (c.write) {
            if (c.width == 32) psx_write_word(c.address, 1);
            if (c.width == 16) psx_write_half(c.address, 1);
            if (c.width == 8) psx_write_byte(c.address, 1);
        } else {
            if (c.width == 32) v = psx_read_word(c.address);
            if (c.width == 16) v = psx_read_half(c.address);
            if (c.width == 8) v = psx_read_byte(c.address);
        }
        uint64_t after = c.write ? g_io_openbus_writes : g_io_openbus_reads;
        EXPECT_EQ(0u, v);
        EXPECT_EQ(c.counted, after - before) << c.width << (c.write ? " w " : " r ") << std::hex << c.address;
        EXPECT_EQ(mmio + 1, g_mmio_access_count);
    }
}

TEST_F(BusTest, MemoryControlAndRamSizeRegistersKeepWhatIsStored) {
    psx_write_word(0x1F801000, 0x1F000000);
    // A store at offset 6 fills the upper half of the word at offset 4, giving 0xABCD0000 over the
    // zeros left by boot.
    psx_write_half(0x1F801006, 0xABCD);
    psx_write_byte(0x1F80103F, 0x77);
    EXPECT_EQ(0x1F000000u, psx_read_word(0x1F801000));
    EXPECT_EQ(0xABCD0000u, psx_read_word(0x1F801004));
    EXPECT_EQ(0xABCDu, psx_read_half(0x1F801006));
    EXPECT_EQ(0x77000000u, psx_read_word(0x1F80103C));
    psx_write_word(0x1F801060, 0x00000B88);
    // Only the second byte changes, so 0x0B88 becomes 0x0C88.
    psx_write_byte(0x1F801061, 0x0C);
    EXPECT_EQ(0x00000C88u, psx_read_word(0x1F801060));
    EXPECT_EQ(0x0C88u, psx_read_half(0x1F801060));
    EXPECT_EQ(0x0Cu, psx_read_byte(0x1F801061));
}

TEST_F(BusTest, StoreCountersAndLastStoreTracking) {
    uint64_t stores = g_guest_store_count;
    // Tracking the last store is optional, while the store count rises whether it is on or off.
    g_psx_track_last_store = 1;
    psx_write_word(0x80010000, 0x1234);
    EXPECT_EQ(0x80010000u, g_guest_last_store_addr);
    EXPECT_EQ(0x1234u, g_guest_last_store_val);
    psx_write_byte(0x80010000, 0x1);
    // A byte store sets the address to all ones, so an earlier word store is not mistaken for the
    // latest one.
    EXPECT_EQ(0xFFFFFFFFu, g_guest_last_store_addr);
    g_psx_track_last_store = 0;
    psx_write_half(0x80010000, 0x1);
    EXPECT_EQ(stores + 3, g_guest_store_count);
}

TEST_F(BusTest, InitClearsGuestMemoryAndKeepsCacheControl) {
    psx_write_word(0x80001000, 1);
    psx_write_word(0x1F800000, 2);
    psx_write_word(0x1F801000, 3);
    i_stat = 4;
    i_mask = 5;
    // Cache control is the one register written here that a second memory_init must leave alone.
    psx_write_word(0xFFFE0130, 0x804);
    memory_init(bios_path_.c_str());
    EXPECT_EQ(0u, psx_read_word(0x80001000));
    EXPECT_EQ(0u, psx_read_word(0x1F800000));
    EXPECT_EQ(0u, psx_read_word(0x1F801000));
    EXPECT_EQ(0u, i_stat);
    EXPECT_EQ(0u, i_mask);
    EXPECT_EQ(0x804u, psx_read_word(0xFFFE0130));
    uint32_t sum = 0;
    // The checksum is the 32-bit sum of all 131072 ROM words, and overflow simply wraps.
    for (uint32_t i = 0; i < PSX_BIOS_BYTES / 4; ++i) sum += bios_word(i);
    EXPECT_EQ(sum, memory_get_bios_checksum());
}

}  // namespace
