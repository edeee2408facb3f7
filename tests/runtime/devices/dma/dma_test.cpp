// DMA controller: registers, DICR flag rules, channel transfers and their
// timing, paced channels, host CD writes, the CD DMA log and the state section.
#include "tests/runtime/devices/dma/dma_fixture.h"

#include <string>

#include "runtime/devices/dma/dma_internal.h"
#include "tests/support/fatal_trap.h"

using namespace dma_test;

namespace {

// ---------------------------------------------------------------- registers and DICR

TEST_F(DmaTest, ResetValuesAndRegisterWindow) {
    // The reset value carries priorities only: no field has its bit 3 set, so a channel has to be
    // enabled before it can run.
    EXPECT_EQ(rd(kDpcr), 0x07654321u);
    EXPECT_EQ(rd(kDicr), 0u);
    wr(madr(4), 0x80012345u);
    wr(bcr(4), 0x00100010u);
    wr(chcr(4), 0x00000200u);
    EXPECT_EQ(rd(madr(4)), 0x80012345u);
    EXPECT_EQ(rd(bcr(4)), 0x00100010u);
    EXPECT_EQ(rd(chcr(4)), 0x00000200u);
    // The fourth word of a channel's 16 bytes is no register: the write is dropped and it reads 0.
    wr(madr(4) + 12, 0xFFFFFFFFu);
    EXPECT_EQ(rd(madr(4) + 12), 0u);
    // Past DICR the window falls through to open bus, and those accesses are counted.
    const uint64_t reads = g_io_openbus_reads, writes = g_io_openbus_writes;
    EXPECT_EQ(rd(0x1F8010F8u), 0u);
    wr(0x1F8010FCu, 1);
    EXPECT_EQ(g_io_openbus_reads, reads + 1);
    EXPECT_EQ(g_io_openbus_writes, writes + 1);
}

TEST_F(DmaTest, MaskedWritesMergeLanes) {
    wr(madr(1), 0x11223344u);
    // Only the bits under the mask come from the new value: 0x11223344 keeps 0x1122 and 0x44 and
    // takes 0xAA.
    dma_write_masked(madr(1), 0x0000AA00u, 0x0000FF00u);
    EXPECT_EQ(rd(madr(1)), 0x1122AA44u);
    dma_write_masked(kDpcr, 0xFFFFFFFFu, 0x000000FFu);
    EXPECT_EQ(rd(kDpcr), 0x076543FFu);
}

TEST_F(DmaTest, MasterEnableWithPendingFlagRaisesOnceWhileMasterWasClear) {
    enable_all_with_flags();
    wr(madr(6), 0x100);
    wr(bcr(6), 1);
    wr(chcr(6), 0x11000002u);  // OTC completes at once and sets flag 6
    ASSERT_TRUE(line3());
    // Flags are cleared by writing ones, so a zero write leaves flag 6 standing. Bit 31 drops out
    // because the master enable is gone.
    wr(kDicr, 0x00000000u);  // master enable off, flag stays
    EXPECT_EQ(rd(kDicr), 0x40000000u);
    i_stat = 0;
    // Turning the master on over a standing flag is an edge and raises the line, although the
    // channel's own enable bit is now clear. The same write again finds bit 31 already set and
    // raises nothing.
    wr(kDicr, 0x00800000u);
    EXPECT_TRUE(line3());
    EXPECT_EQ(rd(kDicr), 0xC0800000u);
    i_stat = 0;
    wr(kDicr, 0x00800000u);
    EXPECT_FALSE(line3());
}

TEST_F(DmaTest, FlagsAcknowledgeWithOnesAndBit31IsComputed) {
    enable_all_with_flags();
    // Both channels finish inside the CHCR write, setting flags at bits 29 and 30, hence
    // 0x60000000.
    for (uint32_t c : {5u, 6u}) {
        wr(bcr(c), 1);
        wr(chcr(c), 0x01000000u);
    }
    EXPECT_EQ(rd(kDicr) & 0x7F000000u, 0x60000000u);
    EXPECT_EQ(rd(kDicr) >> 31, 1u);
    wr(kDicr, 0x20FF0000u);  // acknowledge channel 5 only
    EXPECT_EQ(rd(kDicr) & 0x7F000000u, 0x40000000u);
    wr(kDicr, 0x40FF0000u);
    EXPECT_EQ(rd(kDicr), 0x00FF0000u);
    wr(kDicr, 0x80008000u);  // bit 31 is not writable; bit 15 forces the master flag
    // Bit 31 reads as 1 because bit 15 forces it, not because it was written. The saved section
    // shows the difference: bytes 88 to 91 hold DICR low byte first, without the computed bit.
    EXPECT_EQ(rd(kDicr), 0x80008000u);
    uint8_t section[DMA_STATE_BYTES];
    dma_snapshot_write(section);
    EXPECT_EQ(uint32_t(section[88]) | uint32_t(section[89]) << 8 | uint32_t(section[90]) << 16 |
                  uint32_t(section[91]) << 24,
              0x00008000u);
}

TEST_F(DmaTest, ForceBitRaisesWhenMasterWasClear) {
    wr(kDicr, 0x00008000u);
    EXPECT_TRUE(line3());
    i_stat = 0;
    // The forced flag is already up, so writing it again is no edge.
    wr(kDicr, 0x00008000u);
    EXPECT_FALSE(line3());
}

// The ordering-table clear links each word to the one below it, the last
// ending the table, over plain pages, the kernel area and the wrap below 0,
// each word a store the bus counts.
TEST_F(DmaTest, OrderingTableClearLinksEveryWordAcrossPagesAndTheWrap) {
    struct Case {
        uint32_t madr, words;
    } const cases[] = {
        {0x80103FFCu, 0x1800},  // three plain pages, the lowest in part
        {0x00100FFEu, 3},       // an unaligned start: the word holding it
        {0x00010FFCu, 0x0800},  // down into the kernel area
        {0x00000008u, 6},       // below address 0 into the top of RAM
        {0x80104000u, 1},       // one word: the end alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.madr);
        // A fresh set-up for each case clears RAM, since the check below the table expects a word
        // that nothing has stored to.
        SetUp();
        enable_all_with_flags();
        const uint64_t stores = g_guest_store_count;
        wr(madr(6), c.madr);
        wr(bcr(6), c.words);
        wr(chcr(6), 0x11000002u);
        EXPECT_EQ(g_guest_store_count - stores, c.words);
        uint32_t a = c.madr & g_psx_ram_mask;
        for (uint32_t i = 0; i < c.words; ++i) {
            // The link is cut to 24 bits, the store address to the size of RAM. In the case
            // starting at 8, the word at 0 therefore links to 0xFFFFFC while the next store lands
            // in the top word of RAM.
            ASSERT_EQ(get(a & ~3u), i + 1 < c.words ? (a - 4) & 0xFFFFFCu : 0x00FFFFFFu) << "word " << i;
            a = (a - 4) & g_psx_ram_mask;
        }
        EXPECT_EQ(get(a & ~3u), 0u) << "the word below the table is left alone";
        EXPECT_EQ(rd(kDicr) & 0x40000000u, 0x40000000u);
    }
}

// A start on a disabled channel stays visible in CHCR but moves nothing. Enabling the channel
// afterwards does not pick it up, however long it waits: starting is decided by the CHCR write.
TEST_F(DmaTest, StartWhileChannelDisabledWaitsAndDpcrDoesNotStartIt) {
    wr(kDicr, 0x00FF0000u);
    wr(madr(6), 0x100);
    wr(bcr(6), 1);
    wr(chcr(6), 0x01000000u);  // default DPCR leaves channel 6 disabled
    EXPECT_EQ(rd(chcr(6)) & 0x01000000u, 0x01000000u);
    EXPECT_EQ(get(0x100), 0u);
    wr(kDpcr, kAllEnabled);
    run(100);
    EXPECT_EQ(rd(chcr(6)) & 0x01000000u, 0x01000000u);
    EXPECT_EQ(get(0x100), 0u);
    EXPECT_EQ(rd(kDicr) & 0x7F000000u, 0u);
}

TEST_F(DmaTest, WriteWithoutTheStartLaneStartsAndStopsNothing) {
    enable_all_with_flags();
    wr(madr(6), 0x100);
    wr(bcr(6), 1);
    // The value carries the start bit, but the mask leaves out the top byte, so the write does not
    // count as a start. The second write covers that byte and runs the clear at once.
    dma_write_masked(chcr(6), 0x01000000u, 0x0000FFFFu);
    EXPECT_EQ(get(0x100), 0u);
    dma_write_masked(chcr(6), 0x01000000u, 0xFF000000u);
    EXPECT_EQ(get(0x100), 0x00FFFFFFu);
}

// ---------------------------------------------------------------- channel work

TEST_F(DmaTest, OrderingTableClear) {
    enable_all_with_flags();
    struct Case {
        uint32_t madr, bcr;
        std::vector<std::pair<uint32_t, uint32_t>> expect;
    };
    const Case cases[] = {
        {0x100, 1, {{0x100, 0x00FFFFFFu}, {0xFC, 0}}},
        {0x100, 4, {{0x100, 0xFC}, {0xFC, 0xF8}, {0xF8, 0xF4}, {0xF4, 0x00FFFFFFu}, {0xF0, 0}}},
        {0x80000200u, 2, {{0x200, 0x1FC}, {0x1FC, 0x00FFFFFFu}}},
    };
    for (const Case& c : cases) {
        // The cases overlap around 0x100, so the words an earlier one linked must be gone first.
        std::memset(memory_get_ram_ptr(), 0, 0x1000);
        wr(madr(6), c.madr);
        wr(bcr(6), c.bcr);
        wr(chcr(6), 0x11000003u);  // direction and step bits are ignored
        for (auto [a, v] : c.expect) EXPECT_EQ(get(a), v) << std::hex << a;
        // The clear leaves MADR at its start value, while CHCR loses the start and trigger bits
        // and keeps the rest.
        EXPECT_EQ(rd(madr(6)), c.madr);
        EXPECT_EQ(rd(chcr(6)), 0x00000003u);
    }
}

TEST_F(DmaTest, GpuBlockTransferCompletesOneCyclePerWordLater) {
    enable_all_with_flags();
    for (uint32_t i = 0; i < 16; ++i) put(0x1000 + 4 * i, 0xE1000000u + i);
    wr(madr(2), 0x1000);
    wr(bcr(2), 0x00010010u);
    wr(chcr(2), 0x01000201u);
    // The words reach the GPU inside the CHCR write; only the completion is timed. One block of 16
    // words ends 16 cycles later, and until then the start bit stays set and the line stays low,
    // though MADR already reads the end address, 0x1000 + 16 * 4.
    ASSERT_EQ(g_fakes.gpu.size(), 16u);
    EXPECT_EQ(g_fakes.gpu[3], (GpuWord{0x100C, 0xE1000003u}));
    EXPECT_EQ(rd(madr(2)), 0x1040u);
    // The argument is an interrupt mask: 8 is bit 3, the DMA line.
    EXPECT_EQ(dma_cycles_to_irq(8), 16u);
    run(15);
    EXPECT_FALSE(line3());
    EXPECT_EQ(rd(chcr(2)) & 0x01000000u, 0x01000000u);
    run(1);
    EXPECT_TRUE(line3());
    EXPECT_EQ(rd(chcr(2)) & 0x01000000u, 0u);
}

TEST_F(DmaTest, GpuBlockCountZeroMovesNothingAndCompletesAtOnce) {
    enable_all_with_flags();
    wr(madr(2), 0x80001002u);
    // A block count of 0 means no words here, not 65,536 blocks. MADR is still reduced to a RAM
    // word address: 0x80001002 loses the segment and the low two bits.
    wr(bcr(2), 0x00000010u);
    wr(chcr(2), 0x01000201u);
    EXPECT_TRUE(g_fakes.gpu.empty());
    EXPECT_TRUE(line3());
    EXPECT_EQ(rd(madr(2)), 0x1000u);
}

TEST_F(DmaTest, GpuReadBackAndImmediateModes) {
    enable_all_with_flags();
    wr(madr(2), 0x2000);
    // Two blocks of two words, so the four GPUREAD values fill 0x2000 to 0x200C.
    wr(bcr(2), 0x00020002u);
    wr(chcr(2), 0x01000200u);  // sync 1, to RAM: 4 words of GPUREAD
    EXPECT_EQ(get(0x2000), 0x11110000u);
    EXPECT_EQ(get(0x200C), 0x11110003u);
    // Lets the 4-cycle completion pass so the channel is free for the next start.
    run(4);
    wr(madr(2), 0x3000);
    wr(bcr(2), 0x00000003u);
    wr(chcr(2), 0x01000000u);  // sync 0, to RAM: nothing, done at once
    EXPECT_EQ(get(0x3000), 0u);
    EXPECT_EQ(rd(chcr(2)), 0u);
    wr(madr(2), 0x3000);
    wr(bcr(2), 0x00000002u);
    wr(chcr(2), 0x01000003u);  // sync 0, from RAM, stepping backwards
    ASSERT_EQ(g_fakes.gpu.size(), 2u);
    // Stepping back from 0x3000, the second word comes from 0x2FFC and MADR ends one word lower,
    // at 0x2FF8.
    EXPECT_EQ(g_fakes.gpu[1].source, 0x2FFCu);
    EXPECT_EQ(rd(madr(2)), 0x2FF8u);
}

TEST_F(DmaTest, SpuTransferCompletes48CyclesPerWordAfterTheStart) {
    enable_all_with_flags();
    for (uint32_t i = 0; i < 256; ++i) put(0x4000 + 4 * i, i);
    wr(madr(4), 0x4000);
    wr(bcr(4), 0x00010100u);
    wr(chcr(4), 0x01000201u);
    ASSERT_EQ(g_fakes.spu_in.size(), 256u);
    EXPECT_EQ(g_fakes.spu_in[255], 255u);
    // 256 words at 48 cycles each make 12,288. The words themselves were handed over at the start,
    // as for the GPU.
    EXPECT_EQ(dma_cycles_to_irq(8), 12288u);
    // With the DMA line masked there is no interrupt to wait for, whatever is pending.
    EXPECT_EQ(dma_cycles_to_irq(0), 0xFFFFFFFFu);
    run(12287);
    EXPECT_FALSE(line3());
    run(1);
    EXPECT_TRUE(line3());
}

TEST_F(DmaTest, CancellingAnSpuTransferLeavesTheFlagClear) {
    enable_all_with_flags();
    wr(madr(4), 0x4000);
    wr(bcr(4), 0x00010100u);
    wr(chcr(4), 0x01000201u);
    run(100);
    // Writing CHCR without the start bit drops the armed completion. The wait runs well past the
    // 12,288 cycles it would have taken, so a late flag would show.
    wr(chcr(4), 0x00000201u);
    run(20000);
    EXPECT_FALSE(line3());
    EXPECT_EQ(rd(kDicr) & 0x7F000000u, 0u);
    EXPECT_EQ(dma_cycles_to_internal_event(), 0xFFFFFFFFu);
}

TEST_F(DmaTest, RenderPassCompletesTimedTransfersAtOnce) {
    enable_all_with_flags();
    // The render pass only has to be active during the start: these 16 words would otherwise take
    // 768 cycles, and the line is up without any time passing.
    g_psx_render_pass_active = 1;
    wr(madr(4), 0x4000);
    wr(bcr(4), 0x00000010u);
    wr(chcr(4), 0x01000001u);
    g_psx_render_pass_active = 0;
    EXPECT_TRUE(line3());
}

TEST_F(DmaTest, PioReadsAndDropsOrStoresZero) {
    enable_all_with_flags();
    put(0x5000, 0xDEADBEEFu);
    wr(madr(5), 0x5000);
    wr(bcr(5), 1);
    // Nothing drives this port in the set-up: a transfer to RAM stores 0 over the old word, steps
    // MADR by 4 and completes at once.
    wr(chcr(5), 0x01000000u);
    EXPECT_EQ(get(0x5000), 0u);
    EXPECT_EQ(rd(madr(5)), 0x5004u);
    EXPECT_TRUE(line3());
}

TEST_F(DmaTest, InsaneSyncOneLengthIsFatal) {
    enable_all_with_flags();
    wr(madr(4), 0x4000);
    // A block size of 0 counts as 65,536 words, so nine blocks ask for 589,824 words, the 0x90000
    // of the message.
    wr(bcr(4), 0x00090000u);  // 9 blocks of 65,536 words
    const std::string msg = kelvane_test::fatal_message_of([] { dma_write(chcr(4), 0x01000201u); });
    EXPECT_EQ(msg, "DMA ch4 insane transfer length 0x90000 words (MADR=0x00004000 BCR=0x00090000 CHCR=0x01000201)");
}

// ---------------------------------------------------------------- MDEC

TEST_F(DmaTest, MdecOutMovesOneWordPer14Cycles) {
    enable_all_with_flags();
    wr(madr(1), 0x6000);
    wr(bcr(1), 0x00020001u);
    wr(chcr(1), 0x01000200u);
    EXPECT_EQ(g_fakes.mdec_events, (std::vector<uint32_t>{0x6000}));
    run(13);
    EXPECT_EQ(get(0x6000), 0u);
    EXPECT_EQ(dma_cycles_to_internal_event(), 1u);
    run(1);
    EXPECT_EQ(get(0x6000), 0x33330000u);
    EXPECT_EQ(get(0x6004), 0u);
    EXPECT_EQ(dma_cycles_to_internal_event(), 14u);
    run(14);
    EXPECT_EQ(get(0x6004), 0x33330001u);
    EXPECT_TRUE(line3());
    // The end note carries the address after the last word and the word count: 0x6000 + 2 * 4 and
    // 2.
    EXPECT_EQ(g_fakes.mdec_events, (std::vector<uint32_t>{0x6000, 0x6008, 2}));
}

TEST_F(DmaTest, MdecInRunsInBulkWithinTheBudget) {
    enable_all_with_flags();
    for (uint32_t i = 0; i < 64; ++i) put(0x7000 + 4 * i, 0xA000u + i);
    wr(madr(0), 0x7000);
    wr(bcr(0), 0x00040010u);
    wr(chcr(0), 0x01000201u);
    // Four blocks of 16 make 64 words at one per cycle, so 10 cycles move 10.
    run(10);
    EXPECT_EQ(g_fakes.mdec_in.size(), 10u);
    g_fakes.mdec_in_limit = 20;  // the decoder fills up
    // Of the 30 cycles only 10 find room before the limit of 20.
    run(30);
    EXPECT_EQ(g_fakes.mdec_in.size(), 20u);
    // While the decoder is full no event can be foretold: the transfer resumes when a later
    // catch-up finds room, not at a known cycle.
    EXPECT_EQ(dma_cycles_to_internal_event(), 0xFFFFFFFFu);
    g_fakes.mdec_in_limit = 0xFFFFFFFFu;
    // More than the 44 words left need; the transfer stops at its length and MADR ends at 0x7000 +
    // 64 * 4.
    run(100);
    ASSERT_EQ(g_fakes.mdec_in.size(), 64u);
    EXPECT_EQ(g_fakes.mdec_in[63], 0xA03Fu);
    EXPECT_TRUE(line3());
    EXPECT_EQ(rd(madr(0)), 0x7100u);
}

TEST_F(DmaTest, MdecInWrongDirectionEndsAtOnce) {
    enable_all_with_flags();
    wr(madr(0), 0x7000);
    wr(bcr(0), 0x10);
    // Channel 0 feeds the decoder, so a transfer to RAM has no work. It still ends through a timed
    // event one cycle later and sets its flag, but no word moves.
    wr(chcr(0), 0x01000000u);
    EXPECT_EQ(dma_cycles_to_internal_event(), 1u);
    run(1);
    EXPECT_TRUE(line3());
    EXPECT_TRUE(g_fakes.mdec_in.empty());
}

// ---------------------------------------------------------------- CD-ROM

TEST_F(DmaTest, CdromStreamsOneWordPerCycleWhileDataIsReady) {
    enable_all_with_flags();
    for (uint32_t i = 0; i < 8; ++i) g_fakes.cd_words.push_back(0xC0DE0000u + i);
    wr(madr(3), 0x8000);
    wr(bcr(3), 0x00000008u);
    wr(chcr(3), 0x11000000u);
    EXPECT_TRUE(dma_cdrom_transfer_active());
    // One word per cycle: three words fill 0x8000 to 0x8008 and 0x800C is still untouched.
    run(3);
    EXPECT_EQ(get(0x8008), 0xC0DE0002u);
    EXPECT_EQ(get(0x800C), 0u);
    g_fakes.cd_gate = false;  // the sector stops coming: the transfer waits
    run(100);
    EXPECT_EQ(get(0x800C), 0u);
    EXPECT_EQ(rd(chcr(3)) & 0x01000000u, 0x01000000u);
    g_fakes.cd_gate = true;
    // Five words were left, and five cycles with the gate open finish them: the pause changes
    // neither the addresses nor the order.
    run(5);
    EXPECT_EQ(get(0x801C), 0xC0DE0007u);
    EXPECT_TRUE(line3());
    EXPECT_FALSE(dma_cdrom_transfer_active());
    // The hooks get the whole range once, 8 words as 32 bytes, even though the transfer stopped in
    // between.
    EXPECT_EQ(g_fakes.captures_before, (std::vector<uint32_t>{0x8000, 32}));
    EXPECT_EQ(g_fakes.captures_on, (std::vector<uint32_t>{0x8000, 32}));
    const uint32_t n = cd_dma_log_get_total();
    ASSERT_GE(n, 1u);
    int32_t tag;
    uint32_t a, len;
    // The total is a running count, so the newest entry has index n - 1. Reading from the end
    // keeps the test independent of entries made earlier.
    ASSERT_EQ(cd_dma_log_get_entry(n - 1, &tag, &a, &len), 1);
    EXPECT_EQ(tag, 1234);
    EXPECT_EQ(a, 0x8000u);
    EXPECT_EQ(len, 32u);
    const DmaCdromHistoryRecord* hist = nullptr;
    const uint64_t seq = dma_debug_get_cdrom_history(&hist);
    ASSERT_GE(seq, 1u);
    // The history count also keeps running, so the ring slot of the newest record is the count
    // less one, modulo the ring size.
    const DmaCdromHistoryRecord& h = hist[(seq - 1) % DMA_CDROM_HISTORY_RING];
    EXPECT_EQ(h.completed, 1);
    EXPECT_EQ(h.words_moved, 8u);
    EXPECT_EQ(h.first_words[0], 0xC0DE0000u);
    EXPECT_EQ(h.end_address, 0x8020u);
}

TEST_F(DmaTest, CdromTransferIntoTheHighWindowIsNeitherCapturedNorLogged) {
    enable_all_with_flags();
    for (uint32_t i = 0; i < 4; ++i) g_fakes.cd_words.push_back(i);
    const uint32_t before = cd_dma_log_get_total();
    // The words still arrive and the flag is still set at this address; only the capture hooks and
    // the log leave it out.
    wr(madr(3), 0x1E0000);
    wr(bcr(3), 4);
    wr(chcr(3), 0x11000000u);
    run(10);
    EXPECT_TRUE(line3());
    EXPECT_TRUE(g_fakes.captures_before.empty());
    EXPECT_TRUE(g_fakes.captures_on.empty());
    EXPECT_EQ(cd_dma_log_get_total(), before);
}

TEST_F(DmaTest, CdromSectorWordCountAndDirectionFromRam) {
    enable_all_with_flags();
    g_fakes.cd_sector_words = 6;
    for (uint32_t i = 0; i < 6; ++i) g_fakes.cd_words.push_back(i + 1);
    wr(madr(3), 0x9000);
    // With BCR at 0 the length comes from the device's sector word count. Six words from 0x9000
    // put the last one at 0x9014.
    wr(bcr(3), 0);
    wr(chcr(3), 0x11000000u);
    run(6);
    EXPECT_EQ(get(0x9014), 6u);
    EXPECT_TRUE(line3());
    i_stat = 0;
    // Acknowledges channel 3's flag and keeps the enables, so a new flag would count as an edge
    // and show on the line.
    wr(kDicr, 0x08FF0000u);
    wr(chcr(3), 0x11000001u);  // from RAM: cleared, no flag
    EXPECT_EQ(rd(chcr(3)), 0x00000001u);
    EXPECT_FALSE(line3());
}

TEST_F(DmaTest, CdromCancelKeepsStartAndStoresCancelledHistory) {
    enable_all_with_flags();
    g_fakes.cd_words.push_back(7);
    wr(madr(3), 0xA000);
    wr(bcr(3), 4);
    wr(chcr(3), 0x11000000u);
    // Only one of the four words is queued, so the transfer has moved one and is waiting when the
    // CHCR write cancels it. The history then shows an unfinished record with one word moved, and
    // no flag is set.
    run(5);
    wr(chcr(3), 0);
    EXPECT_FALSE(dma_cdrom_transfer_active());
    const DmaCdromHistoryRecord* hist = nullptr;
    const uint64_t seq = dma_debug_get_cdrom_history(&hist);
    ASSERT_GE(seq, 1u);
    EXPECT_EQ(hist[(seq - 1) % DMA_CDROM_HISTORY_RING].completed, 0);
    EXPECT_EQ(hist[(seq - 1) % DMA_CDROM_HISTORY_RING].words_moved, 1u);
    EXPECT_FALSE(line3());
}

TEST_F(DmaTest, HostCdromWrite) {
    std::vector<uint8_t> data(16);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i);
    // Refused in turn: an address off a word boundary, a length that is not whole words, a missing
    // buffer and a range that ends 8 bytes past RAM.
    EXPECT_FALSE(dma_host_cdrom_write(0x1002, data.data(), 16, 5));
    EXPECT_FALSE(dma_host_cdrom_write(0x1000, data.data(), 6, 5));
    EXPECT_FALSE(dma_host_cdrom_write(0x1000, nullptr, 16, 5));
    EXPECT_FALSE(dma_host_cdrom_write(g_psx_ram_size - 8, data.data(), 16, 5));
    // A length of 0 succeeds even without a buffer, but the capture hooks are not called.
    EXPECT_TRUE(dma_host_cdrom_write(0x1000, nullptr, 0, 5));
    EXPECT_TRUE(g_fakes.captures_before.empty());
    const uint32_t before = cd_dma_log_get_total();
    // The segment bits are dropped, so the hook sees 0x1000, and the bytes land in order, which
    // reads back low byte first as 0x03020100.
    EXPECT_TRUE(dma_host_cdrom_write(0x80001000u, data.data(), 16, 77));
    EXPECT_EQ(get(0x1000), 0x03020100u);
    EXPECT_EQ(get(0x100C), 0x0F0E0D0Cu);
    // The execution markers are back at their idle values, so later stores are not taken for this
    // channel's.
    EXPECT_EQ(g_dma_exec_depth, 0);
    EXPECT_EQ(g_dma_cur_ch, -1);
    EXPECT_EQ(cd_dma_log_get_total(), before + 1);
    EXPECT_EQ(g_fakes.captures_on, (std::vector<uint32_t>{0x1000, 16}));
    EXPECT_TRUE(dma_host_cdrom_write(0x2000, data.data(), 16, -1));  // negative tag: not logged
    EXPECT_EQ(cd_dma_log_get_total(), before + 1);
}

TEST_F(DmaTest, CdDmaLogAnswersOnlyItsLast65536Entries) {
    const uint32_t base = cd_dma_log_get_total();
    uint8_t word[4] = {};
    // The tag is the loop count, which shows which entries survive: three more than the ring holds
    // push out tags 0, 1 and 2, so tag 3 is the oldest left.
    for (uint32_t i = 0; i < CD_DMA_LOG_ENTRIES + 3; ++i) ASSERT_TRUE(dma_host_cdrom_write(0x1000, word, 4, int32_t(i)));
    const uint32_t total = cd_dma_log_get_total();
    EXPECT_EQ(total, base + CD_DMA_LOG_ENTRIES + 3);
    int32_t tag = 0;
    // One step too old. A refusal also sets the tag to -1, so the caller does not keep a stale
    // value.
    EXPECT_EQ(cd_dma_log_get_entry(total - CD_DMA_LOG_ENTRIES - 1, &tag, nullptr, nullptr), 0);
    EXPECT_EQ(tag, -1);
    // Index total is the entry not yet written, so the valid indices run from total - 65,536 to
    // total - 1.
    EXPECT_EQ(cd_dma_log_get_entry(total, &tag, nullptr, nullptr), 0);
    ASSERT_EQ(cd_dma_log_get_entry(total - CD_DMA_LOG_ENTRIES, &tag, nullptr, nullptr), 1);
    EXPECT_EQ(tag, 3);
    ASSERT_EQ(cd_dma_log_get_entry(total - 1, &tag, nullptr, nullptr), 1);
    EXPECT_EQ(tag, int32_t(CD_DMA_LOG_ENTRIES + 2));
}

// ---------------------------------------------------------------- distances and diagnostics

TEST_F(DmaTest, DeliverableDistanceCountsOnlyEnabledFlags) {
    wr(kDpcr, kAllEnabled);
    // The enable bits start at bit 16, so bit 20 belongs to channel 4 and channel 2 stays without
    // one.
    wr(kDicr, 0x00800000u | (1u << 20));  // master on, channel 4 enabled
    wr(madr(2), 0x1000);
    wr(bcr(2), 0x00010010u);
    wr(chcr(2), 0x01000201u);
    EXPECT_EQ(dma_cycles_to_irq(8), 16u);
    // Channel 2 will finish in 16 cycles but cannot set an enabled flag, so it gives nothing to
    // deliver. Channel 4 with one word, 48 cycles away, is then the nearest.
    EXPECT_EQ(dma_cycles_to_deliverable_irq(8), 0xFFFFFFFFu);
    wr(madr(4), 0x1000);
    wr(bcr(4), 1);
    wr(chcr(4), 0x01000001u);
    EXPECT_EQ(dma_cycles_to_deliverable_irq(8), 48u);
    EXPECT_EQ(dma_cycles_to_deliverable_irq(0), 0xFFFFFFFFu);
    // The internal distance ignores the enables: channel 2 still has to finish at 16 to drop its
    // start bit.
    EXPECT_EQ(dma_cycles_to_internal_event(), 16u);
    DmaDebugState st{};
    dma_debug_get_state(&st);
    EXPECT_EQ(st.ch[4].pending, 1u);
    // For a pending completion the two progress fields hold the words and the cycles: 1 and 48.
    EXPECT_EQ(st.ch[4].progress0, 1u);
    EXPECT_EQ(st.ch[4].progress1, 48u);
}

TEST_F(DmaTest, TraceRecordsStartsCompletionsAndDicrWrites) {
    // Empties the ring so that the records of this test start at index 0.
    dma_debug_clear_trace();
    enable_all_with_flags();
    wr(madr(6), 0x100);
    wr(bcr(6), 2);
    wr(chcr(6), 0x11000002u);
    const DmaTraceRecord* ring = nullptr;
    const uint64_t seq = dma_debug_get_trace(&ring);
    // The set-up writes DPCR and DICR, but only the DICR write leaves a record. The start and the
    // completion of the clear follow it, both from the one CHCR write.
    ASSERT_EQ(seq, 3u);
    EXPECT_EQ(ring[0].kind, uint32_t('W'));
    EXPECT_EQ(ring[0].channel, -1);
    EXPECT_EQ(ring[1].kind, uint32_t('S'));
    EXPECT_EQ(ring[1].words, 2u);
    EXPECT_EQ(ring[2].kind, uint32_t('C'));
    EXPECT_EQ(ring[2].channel, 6);
    // Flag 6 and the computed bit 31 over the enables written before.
    EXPECT_EQ(ring[2].dicr_after, 0xC0FF0000u);
}

// ---------------------------------------------------------------- state section

TEST_F(DmaTest, StateSectionRoundTripsAPendingCompletion) {
    enable_all_with_flags();
    wr(madr(4), 0x4000);
    wr(bcr(4), 0x00000010u);
    wr(chcr(4), 0x01000001u);
    // Part-way on purpose: 16 words take 768 cycles, so 668 must be left after the restore, not a
    // full count.
    run(100);
    uint8_t saved[DMA_STATE_BYTES];
    ASSERT_EQ(dma_snapshot_bytes(), 253u);
    dma_snapshot_write(saved);
    // A null buffer must be accepted and change nothing.
    dma_snapshot_write(nullptr);
    // Drops the armed completion, so the one found below can only come from the section.
    dma_init();
    ASSERT_EQ(dma_snapshot_read(saved, sizeof saved), 1);
    EXPECT_EQ(dma_cycles_to_irq(8), 16u * 48 - 100);
    run(16 * 48 - 100);
    EXPECT_TRUE(line3());
}

// Every record of the section busy at once: paced MDEC and CD-ROM transfers
// waiting on their devices, a walk part-way into a node and a timed SPU completion.
TEST_F(DmaTest, StateSectionWritesReadsAndWritesAgainByteIdentically) {
    enable_all_with_flags();
    // A decoder that is not ready keeps the transfer active through all the runs that follow; the
    // closed CD gate does the same for channel 3.
    g_fakes.mdec_in_ready = false;
    wr(madr(0), 0x2000);
    wr(bcr(0), 0x00030020u);
    wr(chcr(0), 0x01000201u);
    run(5);
    g_fakes.cd_gate = false;
    wr(madr(3), 0x3000);
    wr(bcr(3), 0x00000040u);
    wr(chcr(3), 0x11000000u);
    run(7);
    wr(madr(4), 0x4000);
    wr(bcr(4), 0x00000010u);
    wr(chcr(4), 0x01000001u);
    run(11);
    // A list node: the top byte gives 3 words to send and the low 24 bits end the list.
    put(0x900, 0x03FFFFFFu);
    psx_in_device_service = 1;  // no hold: the walk stays part-way
    wr(madr(2), 0x900);
    wr(bcr(2), 0);
    wr(chcr(2), 0x01000401u);
    psx_in_device_service = 0;
    run(2);
    uint8_t first[DMA_STATE_BYTES];
    dma_snapshot_write(first);
    EXPECT_EQ(first[92], 1);           // MDEC in active
    EXPECT_EQ(first[128], 1);          // CD-ROM active
    EXPECT_EQ(first[146], 1);          // walker active
    EXPECT_EQ(first[147], 3);          // walker emitting words
    // The timed completions start at byte 190 with 9 bytes per channel, the active flag first, so
    // channel 4 is at 226. Seven of them end at 253, the size of the section.
    EXPECT_EQ(first[190 + 4 * 9], 1);  // SPU completion armed
    EXPECT_EQ(first[128 + 14] | (first[128 + 15] << 8), 0x3000);
    // Clears the live state first, so a field the read left out would come back as its reset value
    // and break the comparison.
    dma_power_on_reset();
    ASSERT_EQ(dma_snapshot_read(first, sizeof first), 1);
    uint8_t second[DMA_STATE_BYTES];
    dma_snapshot_write(second);
    EXPECT_EQ(std::memcmp(first, second, sizeof first), 0);
}

TEST_F(DmaTest, PowerOnResetEmptiesTheRingsAndTheWalkStatistics) {
    enable_all_with_flags();
    uint8_t word[4] = {1, 2, 3, 4};
    // Fills one store after another so that no count below is 0 already: this write goes into the
    // CD log, the channel 3 transfer into the history and the trace.
    ASSERT_TRUE(dma_host_cdrom_write(0x1000, word, 4, 7));
    for (uint32_t i = 0; i < 2; ++i) g_fakes.cd_words.push_back(i);
    wr(madr(3), 0x8000);
    wr(bcr(3), 2);
    wr(chcr(3), 0x11000000u);
    run(4);
    // One node with one word, which ends the list. The CHCR read after its start adds to the read
    // count of the walk statistics.
    put(0x600, 0x01FFFFFFu);
    wr(madr(2), 0x600);
    wr(bcr(2), 0);
    wr(chcr(2), 0x01000401u);
    rd(chcr(2));
    ASSERT_GT(cd_dma_log_get_total(), 0u);
    ASSERT_GT(dma_debug_get_cdrom_history(nullptr), 0u);
    ASSERT_GT(dma_debug_get_trace(nullptr), 0u);

    dma_power_on_reset();
    EXPECT_EQ(cd_dma_log_get_total(), 0u);
    int32_t tag = 0;
    EXPECT_EQ(cd_dma_log_get_entry(0, &tag, nullptr, nullptr), 0);
    EXPECT_EQ(dma_debug_get_cdrom_history(nullptr), 0u);
    EXPECT_EQ(dma_debug_get_trace(nullptr), 0u);
    DmaGpuOtStats ot{};
    dma_debug_get_gpu_ot_stats(&ot);
    EXPECT_EQ(ot.walks_started, 0u);
    EXPECT_EQ(ot.walks_completed, 0u);
    EXPECT_EQ(ot.chcr_reads, 0u);
    DmaGpuHoldStats hold{};
    dma_debug_get_gpu_hold(&hold, nullptr);
    EXPECT_EQ(hold.holds, 0u);
    // The reset covers the registers as well as the records, and the execution markers go back to
    // idle.
    EXPECT_EQ(rd(kDpcr), 0x07654321u);
    EXPECT_EQ(rd(kDicr), 0u);
    EXPECT_EQ(g_dma_exec_depth, 0);
    EXPECT_EQ(g_dma_cur_ch, -1);
}

TEST_F(DmaTest, StateSectionOfWrongSizeOrImpossibleValuesIsRefusedWhole) {
    enable_all_with_flags();
    // A marker in channel 5's address, a register the rest of the test can overwrite without
    // starting anything.
    wr(madr(5), 0x1234);
    // One byte longer than the section, so the call with 254 has real memory behind it. The exact
    // size is required: one short and one over are both refused.
    uint8_t good[DMA_STATE_BYTES + 1];
    dma_snapshot_write(good);
    EXPECT_EQ(dma_snapshot_read(good, 252), 0);
    EXPECT_EQ(dma_snapshot_read(good, 254), 0);
    struct Damage {
        const char* what;
        size_t offset;
        uint8_t byte;
    };
    // Each case changes one byte of a good section to a value that cannot be true beside the
    // others: word index 5 in a node of 0 words, say, or a stored DICR bit 31, which is computed
    // on reading and so is not part of the state.
    const Damage damage[] = {
        {"walker phase 4", 147, 4},
        {"word index above words in node", 146 + 20, 5},
        {"walker active with phase 0", 146, 1},
        {"active flag 2", 92, 2},
        {"mdec remaining above total", 92 + 6, 1},
        {"cd start unaligned", 128 + 14, 2},
        {"dicr bit 31", 91, 0x80},
        {"delayed active 7", 190 + 9 * 4, 7},
    };
    for (const Damage& d : damage) {
        uint8_t bad[DMA_STATE_BYTES];
        std::memcpy(bad, good, sizeof bad);
        bad[d.offset] = d.byte;
        // Differs from the 0x1234 in the section, so a read that copied registers before finding
        // the damage would be caught.
        wr(madr(5), 0x5555);
        EXPECT_EQ(dma_snapshot_read(bad, sizeof bad), 0) << d.what;
        EXPECT_EQ(rd(madr(5)), 0x5555u) << d.what;
    }
    // The undamaged section is taken after all the refusals and brings the marker back, so it was
    // the changed byte that got the others refused.
    EXPECT_EQ(dma_snapshot_read(good, DMA_STATE_BYTES), 1);
    EXPECT_EQ(rd(madr(5)), 0x1234u);
}

}  // namespace
