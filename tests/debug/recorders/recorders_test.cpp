// Emulation-side recorders: ring wraps, bounded unique tables, the RAM read
// watch, the cycle watch and the one-shot dirty break.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "debug/debug_server.h"
#include "debug/recorders/recorders.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/host/env.h"
#include "tests/support/guest_exe.h"

namespace {

// Feeds the recorders made-up dispatches, reads, cycles and frames, then checks g_debug_rec and
// the ring accessors. The frame and cycle counters are plain globals that the tests set
// themselves, because the read watch compares the frame and the cycle watch takes differences of
// the cycle count. The recorders share one process-wide state, so the fixture resets it before and
// after each test. The last test leaves the direct calls and goes through the memory bus instead.
void set_cycles(uint64_t c) { psx_cycle_count = c; }

class Recorders : public testing::Test {
protected:
    void SetUp() override { debug_server_power_on_reset(); }
    void TearDown() override { debug_server_power_on_reset(); }
};

TEST_F(Recorders, UnknownDispatchRingWrapsWhileTheSequenceCounts) {
    // Runs one pass more than the ring holds. The physical address stays 0x10000 so that the
    // unique table gets a single entry, while i is stored as ra to tell the records apart.
    for (uint32_t i = 0; i <= DEBUG_UNKNOWN_RING; ++i) psx_unknown_dispatch_record(0x80010000u + i * 4, 0x10000u, i, 0, 0);
    EXPECT_EQ(crash_trace_unknown_seq_get(), uint64_t(DEBUG_UNKNOWN_RING) + 1);
    DebugUnknownRecord r{};
    // The argument is a slot, not a sequence number: slot 0 now holds the newest record, and slot
    // 1 still holds sequence 1.
    crash_trace_unknown_get(&r, 0);
    EXPECT_EQ(r.seq, uint64_t(DEBUG_UNKNOWN_RING));  // the 65,537th overwrote slot 0
    EXPECT_EQ(r.ra, uint32_t(DEBUG_UNKNOWN_RING));
    crash_trace_unknown_get(&r, 1);
    EXPECT_EQ(r.seq, 1u);
    EXPECT_EQ(g_debug_rec.unknown_unique_count, 1u);
    EXPECT_EQ(crash_trace_dispatch_seq_get(), 0u);
}

TEST_F(Recorders, UniqueTablesStopCountingWhenFull) {
    // Each pass brings a new physical address, starting at 4, and the last one finds the table
    // full and is not added.
    for (uint32_t i = 1; i <= DEBUG_UNKNOWN_UNIQUE + 1; ++i) psx_unknown_dispatch_record(0, i * 4, 0, 0, 0);
    EXPECT_EQ(g_debug_rec.unknown_unique_count, uint32_t(DEBUG_UNKNOWN_UNIQUE));
    // Address 8 was first recorded at i = 2, so this call makes its count 2 even though the table
    // is full.
    psx_unknown_dispatch_record(0, 8, 0, 0, 0);  // a known address still counts
    uint64_t count = 0;
    for (uint32_t i = 0; i < DEBUG_UNKNOWN_UNIQUE; ++i)
        if (debug_unknown_unique()[i].physical == 8) count = debug_unknown_unique()[i].count;
    EXPECT_EQ(count, 2u);

    // Unique calls are keyed by table and function together: 0x3F through 0xA0 and through 0xB0
    // are two entries, while the sequence counts the four calls.
    for (uint32_t i = 0; i < 3; ++i) psx_bioscall_record(0xA0, 0x3F, 0, 0, 0, 0, 0, 0);
    psx_bioscall_record(0xB0, 0x3F, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(g_debug_rec.bioscall_unique_count, 2u);
    EXPECT_EQ(g_debug_rec.bioscall_seq, 4u);
    EXPECT_EQ(debug_bioscall_ring()[3].table, 0xB0u);
}

TEST_F(Recorders, ReadWatchRecordsOnlyOnItsFrameAndCountsOverflow) {
    // Arms frame 3 for addresses from 0x1000 up to but not including 0x2000. The active flag is
    // set at once, but a read during frame 2 is still not recorded.
    debug_read_watch_arm(3, 0x1000, 0x2000);
    EXPECT_EQ(g_ram_read_watch_active, 1);
    g_frame_count = 2;
    debug_server_trace_ram_read_watch(0x1000, 1);
    EXPECT_EQ(g_debug_rec.rec_count, 0u);
    g_frame_count = 3;
    struct Case {
        uint32_t address;
        bool kept;
    } cases[] = {{0x0FFC, false}, {0x1000, true}, {0x1FFC, true}, {0x2000, false}};
    for (const Case& c : cases) {
        const uint32_t before = g_debug_rec.rec_count;
        debug_server_trace_ram_read_watch(c.address, 0xAB);
        EXPECT_EQ(g_debug_rec.rec_count - before, c.kept ? 1u : 0u) << c.address;
    }
    EXPECT_EQ(debug_read_watch_records()[0].kind, DEBUG_READ_KIND_RAM);
    while (g_debug_rec.rec_count < DEBUG_READ_WATCH_RECORDS) debug_server_trace_ram_read_watch(0x1000, 0);
    // The table is full here. Two more reads leave the stored records alone and only raise the
    // overflow count to 2.
    debug_server_trace_ram_read_watch(0x1000, 0);
    debug_server_trace_ram_read_watch(0x1000, 0);
    EXPECT_EQ(g_debug_rec.rec_count, uint32_t(DEBUG_READ_WATCH_RECORDS));
    EXPECT_EQ(g_debug_rec.rec_overflow, 2u);
}

// A region runs from the anchor to the end address. The end at cycle 1000 has no anchor before it
// and is ignored; then 1050 - 1010 = 40 and 1175 - 1100 = 75. The second hit reaches the limit of
// 2 and disarms the watch.
TEST_F(Recorders, CycleWatchMeasuresRegionsAndDisarmsAtItsLimit) {
    set_cycles(1000);
    debug_cyc_watch_arm(0x80010000u, 0x80010100u, 2);
    const uint32_t anchor = 0x80010000u, end = 0x80010100u;
    struct Step {
        uint64_t cycle;
        uint32_t pc;
    } steps[] = {{1000, end}, {1010, anchor}, {1010, anchor}, {1050, end}, {1100, anchor}, {1175, end}};
    for (const Step& s : steps) {
        set_cycles(s.cycle);
        // The cycle watch is fed through the dirty-break hook. With no dirty break active the hook
        // returns 0 at each step, and a null CPU state is accepted.
        EXPECT_EQ(debug_server_dirty_break_maybe_pause(s.pc, nullptr), 0);
    }
    EXPECT_EQ(g_debug_rec.cyc_hits, 2u);
    EXPECT_EQ(g_debug_rec.cyc_armed, 0u);
    EXPECT_EQ(debug_cyc_watch_ring()[0].cycles, 40u);
    EXPECT_EQ(debug_cyc_watch_ring()[1].cycles, 75u);

    debug_cyc_watch_arm(anchor, 0, 3);  // anchor only: the cycle of each hit
    // Arming again restarts the hit count and the ring. The limit of 3 is reached at cycle 2200,
    // so the hit at 2300 is not counted.
    for (uint64_t c : {2000u, 2100u, 2200u, 2300u}) {
        set_cycles(c);
        debug_server_dirty_break_maybe_pause(anchor | 0x20000000u, nullptr);  // any segment, same physical
    }
    EXPECT_EQ(g_debug_rec.cyc_hits, 3u);
    EXPECT_EQ(debug_cyc_watch_ring()[2].cycles, 2200u);
    EXPECT_EQ(g_debug_rec.cyc_armed, 0u);
}

TEST_F(Recorders, DirtyBreakFiresOnceUntilRearmed) {
    CPUState cpu{};
    // Register 31 is the return address and 29 the stack pointer in the MIPS convention; the break
    // copies both into its record.
    cpu.gpr[31] = 0x80020000u;
    cpu.gpr[4] = 4;
    cpu.gpr[29] = 0x801FFF00u;
    g_debug_rec.dirty_break_active = 1;
    g_debug_rec.dirty_break_lo = 0x80100000u;
    g_debug_rec.dirty_break_hi = 0x80100100u;
    // The upper bound is exclusive, so a PC equal to it does not fire and does not use up the
    // single shot.
    EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80100100u, &cpu), 0);
    EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80100010u, &cpu), 1);
    EXPECT_EQ(g_debug_rec.dirty_target, 0x80100010u);
    EXPECT_EQ(g_debug_rec.dirty_ra, 0x80020000u);
    EXPECT_EQ(g_debug_rec.dirty_sp, 0x801FFF00u);
    // The same PC inside the range now returns 0, and the hit count stays at 1.
    EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80100010u, &cpu), 0);
    EXPECT_EQ(g_debug_rec.dirty_break_hits, 1u);
}

TEST_F(Recorders, FingerprintResetsOnLoadOnlyWhenAsked) {
    g_debug_rec.fp[2] = 99;
    g_debug_rec.fp_total = 5;
    debug_server_note_savestate_loaded();
    EXPECT_EQ(g_debug_rec.fp_total, 5u);
    // The request holds for one load only: the load clears the flag together with the total. Lane
    // 0 goes back to a fixed nonzero start value, while lane 2 goes to zero.
    g_debug_rec.fp_reset_on_load = true;
    debug_server_note_savestate_loaded();
    EXPECT_EQ(g_debug_rec.fp_total, 0u);
    EXPECT_EQ(g_debug_rec.fp[2], 0u);
    EXPECT_EQ(g_debug_rec.fp[0], 0x14650FB0739D0383ull);
    EXPECT_FALSE(g_debug_rec.fp_reset_on_load);
}

TEST_F(Recorders, QuietModeOnlyCountsFramesAndProfileIsEmpty) {
    env_reset_for_test();
    debug_server_set_fmv_quiet(1);
    EXPECT_EQ(debug_server_fmv_quiet(), 1);
    // In quiet mode the frame and history counts still advance, but nothing is added to the
    // fingerprint.
    debug_server_record_frame();
    EXPECT_EQ(g_frame_count, 1u);
    EXPECT_EQ(g_debug_rec.history_count, 1u);
    EXPECT_EQ(g_debug_rec.fp_total, 0u);
    debug_server_set_fmv_quiet(0);
    char buf[256];
    const int n = ce_profile_json(buf, sizeof buf);
    // The current frame prints as 0xFFFFFFFF until something is profiled, which keeps it apart
    // from a real frame 0. The string is built from the returned length, not from a terminator.
    EXPECT_EQ(std::string(buf, size_t(n)),
              "{\"cur_frame\":4294967295,\"cur_entries\":0,\"cur_max_kb\":0,\"trip\":{\"frame\":0,\"kb\":0,"
              "\"base\":\"0x0\",\"dealloc\":\"0x0\",\"sp\":\"0x0\"},\"frames\":[]}");
    uint32_t lt = 0, rt = 0;
    EXPECT_EQ(debug_server_get_trigger_override(&lt, &rt), 0);
}

}  // namespace

TEST_F(Recorders, ArmedReadWatchSeesGuestWordReadsThroughTheBus) {
    const std::string bios = kelvane_test::test_out_dir() + "/bios.bin";
    { std::ofstream(bios, std::ios::binary) << std::string(PSX_BIOS_BYTES, '\0'); }
    // The temporary stream above is destroyed at the end of its statement, so the zero-filled BIOS
    // image is flushed and closed before its path is used here.
    memory_init(bios.c_str());
    g_frame_count = 5;
    debug_read_watch_arm(5, 0x1000, 0x1010);
    psx_write_word(0x80001004u, 0xCAFEF00Du);
    EXPECT_EQ(psx_read_word(0x80001004u), 0xCAFEF00Du);  // KSEG0 view of the watched word
    EXPECT_EQ(psx_read_word(0xA0002000u), 0u);           // outside the window
    // One record proves two things: the write to the watched word is not taken for a read, and
    // 0xA0002000, physical 0x2000, misses the window. The record keeps the physical address,
    // 0x1004 for 0x80001004.
    ASSERT_EQ(g_debug_rec.rec_count, 1u);
    EXPECT_EQ(debug_read_watch_records()[0].address, 0x1004u);
    EXPECT_EQ(debug_read_watch_records()[0].value, 0xCAFEF00Du);
}
