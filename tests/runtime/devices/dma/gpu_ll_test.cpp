// GPU linked-list walk: the walker's cost and order on its own, and channel 2
// end to end with the CPU hold, statistics, cancellation and state restore.
#include <map>

#include "runtime/devices/dma/dma_internal.h"
#include "tests/runtime/devices/dma/dma_fixture.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/cpu/cpu_record.h"
#include "runtime/core/cpu/interp.h"
#include "tests/support/guest_exe.h"

using namespace dma_test;

namespace {

// ---------------------------------------------------------------- the walker alone

struct Sink {
    // Sparse memory: s_read answers 0 for an address that is not listed, so a test lists just the
    // headers and words it cares about.
    std::map<uint32_t, uint32_t> mem;
    std::vector<std::pair<uint32_t, uint32_t>> emitted;
    // Logs header and payload reads alike, in order, so a test can tell a payload that was never
    // read from one that was read but not emitted.
    std::vector<uint32_t> reads;
    std::vector<uint32_t> refused_nodes;
    int completes = 0;
    bool cut = false;
};

uint32_t s_read(void* c, uint32_t a) {
    auto* s = static_cast<Sink*>(c);
    s->reads.push_back(a);
    auto it = s->mem.find(a);
    return it == s->mem.end() ? 0 : it->second;
}
void s_emit(void* c, uint32_t a, uint32_t w) { static_cast<Sink*>(c)->emitted.push_back({a, w}); }
// Answering false refuses the node. The search goes by node address, so the walker carries on to
// the next node and asks again there.
bool s_begin(void* c, uint32_t node, uint32_t) {
    auto* s = static_cast<Sink*>(c);
    for (uint32_t r : s->refused_nodes)
        if (r == node) return false;
    return true;
}
void s_complete(void* c, bool cut) {
    auto* s = static_cast<Sink*>(c);
    s->completes++;
    s->cut = cut;
}
// Initialised by position, so the entries must keep the field order of gpu_ll_ops. The two null
// entries are callbacks the walker has to do without in these tests.
const gpu_ll_ops k_sink_ops = {nullptr, s_read, nullptr, s_begin, s_emit, s_complete};

// Cycles the walk takes when fed one cycle at a time.
uint32_t walk_cycles(DmaGpuLinkedList& w, Sink& s, uint32_t limit = 1000000) {
    // The limit keeps a walk that never goes inactive from hanging the test run; the cycle count
    // returned then equals the limit and the caller's comparison fails.
    uint32_t n = 0;
    while (w.active && n < limit) {
        dma_gpu_ll_advance(&w, 1, &k_sink_ops, &s);
        ++n;
    }
    return n;
}

TEST(GpuLlWalker, ThreeWordNodeEmitsOverFourCycles) {
    Sink s;
    // The top byte of a header is the word count and the low 24 bits the next address: 0x03FFFFFF
    // is three words followed by the end marker.
    s.mem = {{0x100, 0x03FFFFFFu}, {0x104, 0xA}, {0x108, 0xB}, {0x10C, 0xC}};
    DmaGpuLinkedList w;
    dma_gpu_ll_start(&w, 0x100, GPU_LL_NODE_LIMIT);
    EXPECT_EQ(dma_gpu_ll_cycles_to_event(&w), 1u);
    // Cycle 1 reads the header and each further cycle moves one word, so three cycles give two
    // words and the fourth ends the walk.
    dma_gpu_ll_advance(&w, 3, &k_sink_ops, &s);
    EXPECT_EQ(s.emitted.size(), 2u);
    EXPECT_TRUE(w.active);
    dma_gpu_ll_advance(&w, 1, &k_sink_ops, &s);
    ASSERT_EQ(s.emitted.size(), 3u);
    EXPECT_EQ(s.emitted[2], (std::pair<uint32_t, uint32_t>{0x10C, 0xC}));
    EXPECT_FALSE(w.active);
    EXPECT_EQ(s.completes, 1);
    EXPECT_FALSE(s.cut);
    EXPECT_EQ(w.steps, 4u);
    // An idle walker reports the largest value, meaning no event is due; while active it asked to
    // be serviced after 1 cycle.
    EXPECT_EQ(dma_gpu_ll_cycles_to_event(&w), 0xFFFFFFFFu);
}

TEST(GpuLlWalker, EmptyNodesCostOneCycleEachAndSetTheRank) {
    // Builds the table the way OTC leaves it: the walk starts at the highest slot and each slot
    // links 4 bytes down. With 7 nodes it starts at 0x1018, ends at 0x1000, takes 7 cycles and
    // leaves rank 6, one less than the node count.
    for (uint32_t nodes : {1u, 2u, 7u, 64u}) {
        Sink s;
        for (uint32_t i = 0; i < nodes; ++i)
            s.mem[0x1000 + 4 * i] = i == 0 ? 0x00FFFFFFu : 0x1000 + 4 * (i - 1);
        DmaGpuLinkedList w;
        dma_gpu_ll_start(&w, 0x1000 + 4 * (nodes - 1), GPU_LL_NODE_LIMIT);
        EXPECT_EQ(walk_cycles(w, s), nodes);
        EXPECT_EQ(w.ot_rank, int32_t(nodes) - 1);
        EXPECT_EQ(w.nodes_visited, nodes);
        EXPECT_EQ(s.completes, 1);
    }
}

TEST(GpuLlWalker, OnlyAllOnesEndsTheList) {
    Sink s;
    // The first link has bit 23 set without being the marker. A walker that tested just that bit
    // would stop after one node instead of reading 0x800000.
    s.mem = {{0x100, 0x00800000u}, {0x800000, 0x00FFFFFFu}};
    DmaGpuLinkedList w;
    dma_gpu_ll_start(&w, 0x100, GPU_LL_NODE_LIMIT);
    EXPECT_EQ(walk_cycles(w, s), 2u);
    EXPECT_EQ(s.reads, (std::vector<uint32_t>{0x100, 0x800000}));
}

TEST(GpuLlWalker, NodeLimitCutsALoopShort) {
    Sink s;
    s.mem = {{0x200, 0x00000200u}};  // an empty node pointing at itself
    DmaGpuLinkedList w;
    dma_gpu_ll_start(&w, 0x200, 5);
    walk_cycles(w, s);
    // A cut walk still completes exactly once, with the cut argument set, so the owner of the walk
    // is released in the same way as after a normal end.
    EXPECT_EQ(s.completes, 1);
    EXPECT_TRUE(s.cut);
    EXPECT_EQ(w.cut_short, 1);
    EXPECT_EQ(w.nodes_visited, 5u);
}

TEST(GpuLlWalker, RefusedNodeIsSteppedOverUnread) {
    Sink s;
    s.mem = {{0x100, 0x02000200u}, {0x104, 1}, {0x108, 2}, {0x200, 0x01FFFFFFu}, {0x204, 3}};
    s.refused_nodes = {0x100};
    DmaGpuLinkedList w;
    dma_gpu_ll_start(&w, 0x100, GPU_LL_NODE_LIMIT);
    // Refusing node 0x100 saves no time: its header and two words still cost 3 cycles, and node
    // 0x200 adds 2. Its header has to be read for the count and the link, but 0x104 and 0x108 are
    // not.
    EXPECT_EQ(walk_cycles(w, s), 5u);
    EXPECT_EQ(s.emitted, (std::vector<std::pair<uint32_t, uint32_t>>{{0x204, 3}}));
    EXPECT_EQ(s.reads, (std::vector<uint32_t>{0x100, 0x200, 0x204}));
}

TEST(GpuLlWalker, NothingWithoutOpsReadWordCyclesOrAnActiveWalk) {
    Sink s;
    s.mem = {{0x100, 0x00FFFFFFu}};
    DmaGpuLinkedList w;
    dma_gpu_ll_start(&w, 0x100, GPU_LL_NODE_LIMIT);
    dma_gpu_ll_advance(&w, 0, &k_sink_ops, &s);
    dma_gpu_ll_advance(&w, 5, nullptr, &s);
    // A copy of the constant table with one callback removed. Each of these three calls must leave
    // the walk active and unread, so it could still continue later.
    gpu_ll_ops no_read = k_sink_ops;
    no_read.read_word = nullptr;
    dma_gpu_ll_advance(&w, 5, &no_read, &s);
    EXPECT_TRUE(w.active);
    EXPECT_TRUE(s.reads.empty());
    dma_gpu_ll_cancel(&w);
    dma_gpu_ll_advance(&w, 5, &k_sink_ops, &s);
    EXPECT_TRUE(s.reads.empty());
}

TEST(GpuLlWalker, ImpossiblePhaseIsCutShort) {
    Sink s;
    DmaGpuLinkedList w;
    dma_gpu_ll_start(&w, 0x100, GPU_LL_NODE_LIMIT);
    // No walk reaches this phase by itself; it stands for a damaged state. The walker has to end
    // with the cut flag rather than stay active for ever.
    w.phase = 9;
    dma_gpu_ll_advance(&w, 1, &k_sink_ops, &s);
    EXPECT_TRUE(s.cut);
    EXPECT_FALSE(w.active);
}

// ---------------------------------------------------------------- channel 2

class GpuLlDmaTest : public DmaTest {
protected:
    // CHCR goes last because its start bit, bit 24, sets the channel going with whatever MADR
    // holds. The low bits 0x401 select linked-list mode from RAM to the device.
    void start_list(uint32_t address) {
        wr(madr(2), address);
        wr(bcr(2), 0);
        wr(chcr(2), 0x01000401u);
    }
    // Returns a copy, so a test can hold the counters from before a step and compare them with
    // those after it.
    static DmaGpuOtStats stats() {
        DmaGpuOtStats s{};
        dma_debug_get_gpu_ot_stats(&s);
        return s;
    }
};

// An ordering table cleared by OTC with two packets linked in, as a game builds it.
TEST_F(GpuLlDmaTest, OrderingTableIsWalkedInOrderWithItsCycleCost) {
    enable_all_with_flags();
    // OTC fills four slots downwards from 0x100C: 0x100C links to 0x1008, then 0x1004, then
    // 0x1000, which holds the end marker.
    wr(madr(6), 0x100C);
    wr(bcr(6), 4);
    wr(chcr(6), 0x11000002u);
    // The packet must take over the slot's old link before the slot is pointed at the packet. In
    // the other order the packet would link to itself and the walk would loop.
    put(0x2000, 0x02000000u | get(0x1008));  // two-word packet in slot 0x1008
    put(0x2004, 0xE1000001u);
    put(0x2008, 0xE2000002u);
    put(0x1008, 0x2000);
    put(0x2100, 0x01000000u | get(0x1000));  // one-word packet in the last slot
    put(0x2104, 0xE3000003u);
    put(0x1000, 0x2100);
    // Ones written to bits 24 to 30 clear those flags, while bits 16 to 23 keep the enables set.
    // Together with the cleared i_stat this makes line3() below speak for channel 2 alone.
    wr(kDicr, 0x7FFF0000u);  // acknowledge the OTC flag
    i_stat = 0;
    const uint64_t before = psx_cycle_count;
    // The upper address bits are dropped: the walk begins at physical 0x00100C.
    start_list(0x8000100Cu);
    EXPECT_EQ(psx_cycle_count - before, 9u);  // four empty slots, 2 + 1 + 1 word nodes
    EXPECT_EQ(g_fakes.gpu,
              (std::vector<GpuWord>{{0x2004, 0xE1000001u}, {0x2008, 0xE2000002u}, {0x2104, 0xE3000003u}}));
    EXPECT_FALSE(dma_gpu_linked_list_active());
    EXPECT_EQ(rd(madr(2)), 0x00FFFFFFu);
    EXPECT_EQ(rd(chcr(2)) & 0x01000000u, 0u);
    EXPECT_TRUE(line3());
    const DmaGpuOtStats st = stats();
    EXPECT_EQ(st.last_nodes, 6u);
    EXPECT_EQ(st.last_steps, 9u);
    EXPECT_EQ(st.last_cycles, 9u);
    DmaGpuHoldStats totals{};
    const DmaGpuHoldRecord* ring = nullptr;
    dma_debug_get_gpu_hold(&totals, &ring);
    ASSERT_NE(ring, nullptr);
    ASSERT_GE(totals.holds, 1u);
    // totals.holds counts on past the ring size, so the newest record is at holds - 1 masked by
    // the size; the mask needs GPU_LL_HOLD_RING to be a power of two.
    const DmaGpuHoldRecord& h = ring[(totals.holds - 1) & (GPU_LL_HOLD_RING - 1)];
    EXPECT_EQ(h.cycles, 9u);
    EXPECT_EQ(h.steps, 9u);
    EXPECT_EQ(h.iterations, 9u);
    EXPECT_EQ(h.still_active, 0);
}

TEST_F(GpuLlDmaTest, OneThreeWordNodeCompletesWithEndMarkerInMadr) {
    enable_all_with_flags();
    put(0x300, 0x03FFFFFFu);
    const uint64_t before = psx_cycle_count;
    start_list(0x300);
    EXPECT_EQ(psx_cycle_count - before, 4u);
    EXPECT_EQ(g_fakes.gpu.size(), 3u);
    EXPECT_EQ(rd(madr(2)), 0x00FFFFFFu);
}

TEST_F(GpuLlDmaTest, BatchedCyclesAreFoldedIntoTheHold) {
    enable_all_with_flags();
    put(0x300, 0x03FFFFFFu);
    g_psx_cyc_batch = 10;
    g_psx_cyc_batch_limit = 64;
    const uint64_t before = psx_cycle_count;
    start_list(0x300);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    EXPECT_EQ(g_psx_cyc_batch_limit, 0u);
    // The walk alone costs 4 cycles, so charging it after the batch would give 14. The total of 11
    // is one cycle more than the batch, which shows that the two overlap.
    EXPECT_EQ(psx_cycle_count - before, 11u);  // the batch pays for the walk's first cycles
    EXPECT_FALSE(dma_gpu_linked_list_active());
}

TEST_F(GpuLlDmaTest, LoopIsCutShortAtTheNodeLimit) {
    enable_all_with_flags();
    put(0x400, 0x00000400u);
    start_list(0x400);
    EXPECT_FALSE(dma_gpu_linked_list_active());
    // After a cut MADR keeps the address of the looping node instead of the end marker, yet the
    // interrupt is still raised, so a guest waiting for it goes on.
    EXPECT_EQ(rd(madr(2)), 0x400u);
    EXPECT_EQ(stats().last_nodes, GPU_LL_NODE_LIMIT);
    EXPECT_TRUE(line3());
}

TEST_F(GpuLlDmaTest, StartDuringAnActiveWalkHoldsAgainWithoutRestarting) {
    enable_all_with_flags();
    put(0x500, 0x02FFFFFFu);
    put(0x504, 1);
    put(0x508, 2);
    psx_in_device_service = 1;  // a start made inside the catch-up does not hold
    start_list(0x500);
    psx_in_device_service = 0;
    ASSERT_TRUE(dma_gpu_linked_list_active());
    run(2);  // header and first word
    ASSERT_EQ(g_fakes.gpu.size(), 1u);
    const DmaGpuOtStats before = stats();
    // MADR is moved while the walk runs. The second start finishes the old node, whose last word
    // is 0x508, because the walker keeps its own position.
    wr(madr(2), 0x900);  // a restart would walk from here
    wr(chcr(2), 0x01000401u);
    const DmaGpuOtStats after = stats();
    EXPECT_EQ(after.starts_while_active, before.starts_while_active + 1);
    EXPECT_EQ(after.walks_started, before.walks_started);
    EXPECT_EQ(g_fakes.gpu, (std::vector<GpuWord>{{0x504, 1}, {0x508, 2}}));
    EXPECT_FALSE(dma_gpu_linked_list_active());
}

TEST_F(GpuLlDmaTest, HoldWithoutProgressEndsAndLaterCatchUpsContinue) {
    enable_all_with_flags();
    put(0x600, 0x01FFFFFFu);
    DmaDeviceOps stalled = k_fake_ops;
    // Servicing that does nothing leaves the walk where it was. The hold must notice after one
    // pass that nothing moved, or the CPU would wait for ever.
    stalled.devices_service_to_now = [] {};
    dma_set_device_ops(&stalled);
    start_list(0x600);
    ASSERT_TRUE(dma_gpu_linked_list_active());
    DmaGpuHoldStats totals{};
    const DmaGpuHoldRecord* ring = nullptr;
    dma_debug_get_gpu_hold(&totals, &ring);
    const DmaGpuHoldRecord& h = ring[(totals.holds - 1) & (GPU_LL_HOLD_RING - 1)];
    EXPECT_EQ(h.iterations, 1u);
    EXPECT_EQ(h.still_active, 1);
    // The working ops go back in before time is run, so the two cycles reach the walk: one for the
    // header and one for its word.
    dma_set_device_ops(&k_fake_ops);
    run(2);
    EXPECT_FALSE(dma_gpu_linked_list_active());
    EXPECT_EQ(g_fakes.gpu.size(), 1u);
}

TEST_F(GpuLlDmaTest, DisabledChannelStopsTheWalk) {
    enable_all_with_flags();
    put(0x600, 0x01FFFFFFu);
    psx_in_device_service = 1;
    start_list(0x600);
    psx_in_device_service = 0;
    // Bit 11 of DPCR is the enable of channel 2. With it clear the walk is paused, not cancelled:
    // no event is due, ten cycles move nothing, and setting the bit again lets it finish.
    wr(kDpcr, kAllEnabled & ~0x800u);
    EXPECT_EQ(dma_cycles_to_internal_event(), 0xFFFFFFFFu);
    run(10);
    EXPECT_TRUE(dma_gpu_linked_list_active());
    wr(kDpcr, kAllEnabled);
    run(10);
    EXPECT_FALSE(dma_gpu_linked_list_active());
}

TEST_F(GpuLlDmaTest, CancelRecordsTheWalkAndSetsNoFlag) {
    enable_all_with_flags();
    put(0x700, 0x08FFFFFFu);
    psx_in_device_service = 1;
    start_list(0x700);
    psx_in_device_service = 0;
    // Three of the nine cycles this 8-word node needs: the header and two words. The cancel record
    // must show these 3 steps and the two CHCR reads made below.
    run(3);
    for (int i = 0; i < 2; ++i) rd(chcr(2));
    const DmaGpuOtStats before = stats();
    EXPECT_EQ(before.walk_active, 1);
    // The same mode bits with the start bit clear, which cancels the walk. The 100 cycles run
    // afterwards must bring no more words and no interrupt.
    wr(chcr(2), 0x00000401u);
    const DmaGpuOtStats after = stats();
    EXPECT_EQ(after.walks_cancelled, before.walks_cancelled + 1);
    EXPECT_EQ(after.chcr_reads_during_walk, before.chcr_reads_during_walk);
    const DmaGpuOtCancel& c = after.cancels[(after.cancel_count - 1) & 7];
    EXPECT_EQ(c.steps, 3u);
    EXPECT_EQ(c.chcr_reads, 2u);
    EXPECT_FALSE(dma_gpu_linked_list_active());
    run(100);
    EXPECT_FALSE(line3());
    EXPECT_EQ(g_fakes.gpu.size(), 2u);
}

TEST_F(GpuLlDmaTest, RenderPassWalksToTheEndWithoutGuestTime) {
    enable_all_with_flags();
    put(0x300, 0x03FFFFFFu);
    // With guest time frozen, a hold that waited for the cycle counter could not end. The walk has
    // to run to its end inside the start, still raising the interrupt.
    g_psx_render_pass_active = 1;
    g_psx_guest_time_frozen = 1;
    const uint64_t before = psx_cycle_count;
    start_list(0x300);
    g_psx_render_pass_active = 0;
    g_psx_guest_time_frozen = 0;
    EXPECT_EQ(psx_cycle_count, before);
    EXPECT_EQ(g_fakes.gpu.size(), 3u);
    EXPECT_TRUE(line3());
}

TEST_F(GpuLlDmaTest, RestoredWalkAtPhaseThreeEmitsTheRestOfTheNode) {
    enable_all_with_flags();
    put(0x800, 0x03FFFFFFu);
    put(0x804, 0xA);
    put(0x808, 0xB);
    put(0x80C, 0xC);
    psx_in_device_service = 1;
    start_list(0x800);
    psx_in_device_service = 0;
    run(2);
    ASSERT_EQ(g_fakes.gpu.size(), 1u);
    uint8_t saved[DMA_STATE_BYTES];
    dma_snapshot_write(saved);
    EXPECT_EQ(saved[147], 3);  // phase
    // Wipes the device and the recorded GPU words, so the walk and the two words seen below can
    // come from the saved bytes alone.
    dma_init();
    g_fakes.gpu.clear();
    ASSERT_EQ(dma_snapshot_read(saved, sizeof saved), 1);
    EXPECT_TRUE(dma_gpu_linked_list_active());
    run(2);
    EXPECT_EQ(g_fakes.gpu, (std::vector<GpuWord>{{0x808, 0xB}, {0x80C, 0xC}}));
    EXPECT_FALSE(dma_gpu_linked_list_active());
    EXPECT_EQ(rd(madr(2)), 0x00FFFFFFu);
}

}  // namespace

// ---------------------------------------------------------------- from guest code

namespace {

TEST_F(GpuLlDmaTest, GuestBuiltOrderingTableReachesTheGpuInOrderWithItsCost) {
    const std::vector<uint8_t> exe = kelvane_test::read_file_bytes(kelvane_test::guest_exe_path("dma_ot"));
    ASSERT_GT(exe.size(), 2048u);
    auto le32 = [&](size_t at) { uint32_t v; std::memcpy(&v, &exe[at], 4); return v; };
    // The executable has a 2048-byte header with the entry point at 0x10 and the load address at
    // 0x18; the code follows it. Masking the load address with 0x1FFFFF gives its offset in the 2
    // MB of RAM.
    const uint32_t entry = le32(0x10), load = le32(0x18), size = uint32_t(exe.size() - 2048);
    std::memcpy(memory_get_ram_ptr() + (load & 0x1FFFFF), exe.data() + 2048, size);
    // The code was copied in behind the CPU's back, so the range has to be marked as executable
    // before dirty_ram_run_span is asked to run it.
    dirty_ram_mark_executable_range(load & 0x1FFFFF, size);
    // The program ends in a branch to itself.
    uint32_t stop = 0;
    // 0x1000FFFF is a branch to itself. The scan takes the first one as the stop address, and 0
    // doubles as "not found".
    for (uint32_t off = 0; off + 4 <= size && !stop; off += 4)
        if (le32(2048 + off) == 0x1000FFFFu) stop = load + off;
    ASSERT_NE(stop, 0u);
    CPUState cpu;
    psx_cpu_state_construct(&cpu);
    // Register 29 is the stack pointer; it is placed just below the top of RAM, away from the
    // table and packets.
    cpu.gpr[29] = 0x801FFF00;
    ASSERT_EQ(dirty_ram_run_span(&cpu, entry, stop, 100000), 1);
    // 16 empty slots, a 3-word packet (4 cycles) and a 1-word packet (2 cycles).
    EXPECT_EQ(stats().last_cycles, 22u);
    EXPECT_EQ(g_fakes.gpu, (std::vector<GpuWord>{{0x50004, 0xE1000123u},
                                                 {0x50008, 0xE2000456u},
                                                 {0x5000C, 0xE3000789u},
                                                 {0x50104, 0xE6000000u}}));
    EXPECT_EQ(get(0x100), 0x00000401u);  // the guest saw the channel finished
    EXPECT_EQ(rd(madr(2)), 0x00FFFFFFu);
    EXPECT_TRUE(line3());
    // Bits 31 and 26 are the master flag and the channel 2 flag; bits 23 and 18 are the enables
    // the guest set for them.
    EXPECT_EQ(rd(kDicr), 0x84840000u);
}

}  // namespace
