// Freeze check keys and window clamp; the watched-word, interrupt-context,
// GPU hold, stack-domain, dispatch-tail and CD-ROM timing listings with their
// filters, counts and wrap; the cycle watch arm, hits, dump and clear.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "debug/commands/exec_commands.h"
#include "debug/debug_server.h"
#include "debug/recorders/recorders.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/cdrom/drive/cdrom_internal.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/dispatch/precise_slice.h"
#include "runtime/core/memory/guest_store.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"
#include "runtime/devices/dma/gpu_ll.h"
#include "runtime/include/psx_contract.h"
#include "tests/debug/run_command.h"
#include "tests/support/power_on.h"

namespace {

using rings_test::raw;
using rings_test::run;

// Hold records and totals that the GPU hold case fills by hand. They have static storage because
// fake_holds gives out a pointer to the ring and not a copy.
DmaGpuHoldRecord s_holds[GPU_LL_HOLD_RING];
DmaGpuHoldStats s_hold_totals;
// Takes the place of the real hold source. Either pointer may be null, in which case that half is
// skipped, so a caller can ask for the totals alone.
void fake_holds(DmaGpuHoldStats* totals, const DmaGpuHoldRecord** ring) {
    if (totals) *totals = s_hold_totals;
    if (ring) *ring = s_holds;
}

// Each case starts and ends with a power-on, since the cases write straight into global counters
// and rings that would otherwise carry over.
class FreezeCheckCommands : public testing::Test {
protected:
    void SetUp() override { kelvane_test::power_on_all(); }
    void TearDown() override {
        // Withdraws the fake hold source, so that a later case does not read s_holds by accident.
        freeze_check_commands_set_gpu_hold_source_for_test(nullptr);
        kelvane_test::power_on_all();
    }
};

// Collects the sequence numbers in listing order, so one comparison checks which entries are
// listed and that they run from oldest to newest.
std::vector<double> seqs(const json_lite::Value& v) {
    std::vector<double> out;
    for (const auto& e : v["entries"].items) out.push_back(e["seq"].num);
    return out;
}

// Half-open, like the ring positions it is compared with: range(40, 50) gives 40 to 49. Doubles
// match the parser's number type.
std::vector<double> range(uint64_t first, uint64_t end) {
    std::vector<double> out;
    for (uint64_t s = first; s < end; ++s) out.push_back(double(s));
    return out;
}

// The keys are pasted in right after the id, so a non-empty string must begin with its own comma.
std::string with(const char* cmd, const char* keys) { return std::string("{\"cmd\":\"") + cmd + "\",\"id\":1" + keys + "}"; }

TEST_F(FreezeCheckCommands, FreezeCheckKeysAndWindow) {
    // Writes the globals directly, with values that differ from each other, so that each key below
    // is shown to come from its own variable.
    g_slice_fired = 3;
    g_slice_last_first_pc = 0x80012340u;
    g_pczero_count = 2;
    g_debug_last_store_pc = 0x80010044u;
    g_frame_count = 9;
    const auto v = run("{\"cmd\":\"freeze_check\",\"id\":2}");
    std::vector<std::string> keys;
    // The members come in reply order, so the comparison below fails on a key that is missing,
    // added, renamed or moved.
    for (const auto& m : v.members) keys.push_back(m.first);
    const std::vector<std::string> expected = {
        "id", "ok", "current_func", "last_store_pc", "total_checks", "dispatch_count", "in_exception",
        "post_exception_cooldown", "exception_entries", "exception_reentry_blocks", "sio_irq_pending",
        "sio_irq_countdown", "sio_stat", "sio_ctrl", "sio_card_active", "i_stat", "i_mask", "async_rfe_resume_pc",
        "dirty_safe_resume_pc", "async_rfe_set", "async_rfe_fire", "reach_dirty", "reach_traps", "reach_async",
        "dirty_ram_blocks", "dirty_ram_insns", "dirty_ram_aborts", "dirty_ram_guard_yields", "slice_fired",
        "slice_irq_taken", "slice_block", "slice_first_pc", "slice_first_insn", "slice_committed", "slice_istat",
        "slice_imask", "slice_sr", "slice_entry_deliverable", "fn_entry_total", "sio_irq_total", "sio_byte_seq",
        "mc_max_state", "mc_aborts", "mc_read_done", "tx_writes", "psx_cycle_count", "frame_count", "paused",
        "step_count", "run_to", "client_connected", "window", "recent_func_min", "recent_func_max", "recent_total",
        "pczero_count", "pczero_addr", "pczero_ra", "pczero_in_exc", "pczero_async_rfe", "pczero_dirty_safe",
        "nestgate_depth", "nestgate_rfepend", "nestgate_escreason", "nestgate_iec", "hist"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(v["slice_fired"].num, 3);
    EXPECT_EQ(v["slice_first_pc"].str, "0x80012340");
    EXPECT_EQ(v["pczero_count"].num, 2);
    EXPECT_EQ(v["last_store_pc"].str, "0x80010044");
    EXPECT_EQ(v["frame_count"].num, 9);
    // Six characters leave room for 0x and four hex digits, a 16-bit register and not a 32-bit
    // one.
    EXPECT_EQ(v["sio_stat"].str.size(), 6u);
    EXPECT_TRUE(v["hist"].items.empty());
    // The window defaults to 256 and is held between 1 and 65536; 77 lies inside and passes
    // unchanged.
    static const struct {
        const char* keys;
        double window;
    } k_cases[] = {{"", 256}, {",\"window\":0", 1}, {",\"window\":100000", 65536}, {",\"window\":-4", 1}, {",\"window\":77", 77}};
    for (const auto& c : k_cases) EXPECT_EQ(run(with("freeze_check", c.keys))["window"].num, c.window) << c.keys;
}

TEST_F(FreezeCheckCommands, WatchedWordStores) {
    // The ring keeps the newest 32 stores: exactly 32 still lists from 0, while 100 stores leave
    // 68 to 99.
    static const struct {
        uint32_t stores;
        std::vector<double> listed;
    } k_cases[] = {{0, {}}, {5, range(0, 5)}, {32, range(0, 32)}, {100, range(68, 100)}};
    for (const auto& c : k_cases) {
        // Powers on again for each row, so the store sequence starts from 0 and the totals do not
        // add up across rows.
        kelvane_test::power_on_all();
        for (uint32_t i = 0; i < c.stores; ++i) d44_note(i, i + 1);
        const auto v = run("{\"cmd\":\"d44_ring\",\"id\":3}");
        EXPECT_EQ(v["total"].num, c.stores);
        EXPECT_EQ(seqs(v), c.listed) << c.stores;
    }
    // Reads what the last row left behind. Entry 31 is the newest of its 100 stores, number 99,
    // which went from 99 to 100, or 0x63 to 0x64.
    const auto last = run("{\"cmd\":\"d44_ring\",\"id\":4}")["entries"][31];
    EXPECT_EQ(last["old"].str, "0x00000063");
    EXPECT_EQ(last["new"].str, "0x00000064");
}

TEST_F(FreezeCheckCommands, InterruptContexts) {
    for (uint32_t s = 0; s < 50; ++s) {
        PsxIrqContext& r = g_irqctx_ring[s];
        r = {};
        r.seq = s;
        // Two records share each frame, so a frame filter has to return pairs: frame 505 is
        // records 30 and 31.
        r.frame = 490 + s / 2;  // frames 490..514
        // Stored as an unsigned all-ones value, which the reply must print as -1.
        r.dma_exec_depth = uint32_t(-1);
        r.resume_pc = 0x80010000u + s;
    }
    // The counter is the number of the next record. It has to be set by hand because the ring was
    // filled without the recorder, and it is where the reply's total of 50 comes from.
    g_irqctx_seq = 50;
    // Both frame bounds are inclusive. Frames 505 to 506 give records 30 to 33, and a lower bound
    // past the last frame gives an empty list while the total stays 50. A count of 0 still lists
    // one record.
    static const struct {
        const char* keys;
        std::vector<double> listed;
    } k_cases[] = {
        {"", range(0, 50)},
        {",\"count\":10", range(40, 50)},
        {",\"count\":0", range(49, 50)},
        {",\"count\":10,\"frame_lo\":500", range(40, 50)},
        {",\"count\":30,\"frame_lo\":500", range(20, 50)},
        {",\"count\":30,\"frame_lo\":505,\"frame_hi\":506", range(30, 34)},
        {",\"frame_hi\":490", range(0, 2)},
        {",\"frame_lo\":600", {}},
    };
    for (const auto& c : k_cases) {
        const auto v = run(with("irqctx_ring", c.keys));
        EXPECT_EQ(v["total"].num, 50) << c.keys;
        EXPECT_EQ(seqs(v), c.listed) << c.keys;
        // Emitted counts the entries that passed the filters, unlike total, which counts what was
        // recorded.
        EXPECT_EQ(v["emitted"].num, double(c.listed.size())) << c.keys;
    }
    // The newest record is number 49: its address ends in 0x31 and its frame is 490 + 24 = 514.
    const auto e = run(with("irqctx_ring", ",\"count\":1"))["entries"][0];
    EXPECT_EQ(e["dma_depth"].num, -1);
    EXPECT_EQ(e["take_pc"].str, "0x80010031");
    EXPECT_EQ(e["frame"].num, 514);
}

TEST_F(FreezeCheckCommands, ExceptionStatistics) {
    const auto v = run("{\"cmd\":\"irq_exc_stats\",\"id\":5}");
    std::vector<std::string> sources;
    // The sources form an object keyed by name, so the loop gathers the names in order and checks
    // each counter for zero after power-on.
    for (const auto& m : v["src"].members) {
        sources.push_back(m.first);
        EXPECT_EQ(m.second["n"].num, 0);
    }
    // The first eleven names follow the bit order of the interrupt status register, from vblank at
    // bit 0 to lightpen at bit 10; the software source comes last.
    EXPECT_EQ(sources, (std::vector<std::string>{"vblank", "gpu", "cdrom", "dma", "tmr0", "tmr1", "tmr2", "sio0", "sio1",
                                                 "spu", "lightpen", "sw"}));
    EXPECT_EQ(v["deliveries"].num, 0);
    EXPECT_EQ(v["exits"].num, 0);
    EXPECT_EQ(v["exc_cycles"].num, 0);
}

TEST_F(FreezeCheckCommands, GpuListHolds) {
    freeze_check_commands_set_gpu_hold_source_for_test(fake_holds);
    // The eight totals are given in field order; their differing values let the reply text below
    // show where each one ends up.
    s_hold_totals = {5000, 100, 200, 300, 400, 6, 7, 8};
    // Acts as if 5000 holds had passed through the ring: only the newest ringful exists, each
    // record in the slot of its number modulo the ring size. The start would wrap below zero if
    // the ring were longer than 5000.
    for (uint64_t s = 5000 - GPU_LL_HOLD_RING; s < 5000; ++s) {
        DmaGpuHoldRecord& r = s_holds[s % GPU_LL_HOLD_RING];
        r = {};
        r.seq = s;
        // One hundred records to a frame, so frame 48 begins at record 4800.
        r.frame = uint32_t(s / 100);
        r.cycles = 11;
        r.steps = 22;
        r.iterations = 33;
        r.madr = 0x801F0000u;
    }
    EXPECT_EQ(raw("{\"cmd\":\"dma_hold_stats\",\"id\":6}"),
              "{\"id\":6,\"ok\":true,\"frame\":0,\"count\":5000,\"held_cycles\":100,\"host_us\":200,\"words\":300,"
              "\"steps\":400,\"exc_count\":6,\"exc_held_cycles\":7,\"exc_host_us\":8}\n");
    // The default count is 256, hence the start at 4744, and a larger count is capped at the ring
    // size. The count is applied before the frame filter: 300 records reach back to 4700, and an
    // upper frame of 47 then leaves 4700 to 4799, not the 300 newest matches.
    static const struct {
        const char* keys;
        std::vector<double> listed;
    } k_cases[] = {
        {"", range(4744, 5000)},
        {",\"count\":0", range(4999, 5000)},
        {",\"count\":99999", range(5000 - GPU_LL_HOLD_RING, 5000)},
        {",\"count\":300,\"frame_lo\":48", range(4800, 5000)},
        {",\"count\":300,\"frame_hi\":47", range(4700, 4800)},
    };
    for (const auto& c : k_cases) {
        const auto v = run(with("dma_hold_ring", c.keys));
        EXPECT_EQ(v["total"].num, 5000) << c.keys;
        EXPECT_EQ(seqs(v), c.listed) << c.keys;
        EXPECT_EQ(v["emitted"].num, double(c.listed.size())) << c.keys;
    }
    const auto e = run(with("dma_hold_ring", ",\"count\":1"))["entries"][0];
    // The reply's names differ from the record's: the steps field comes out as words and
    // iterations as steps. The values 11, 22 and 33 keep them apart.
    EXPECT_EQ(e["held_cycles"].num, 11);
    EXPECT_EQ(e["words"].num, 22);
    EXPECT_EQ(e["steps"].num, 33);
    EXPECT_EQ(e["madr"].str, "0x801F0000");
    // With no holds counted, the minimum count of 1 must not bring up a record, even though
    // s_holds is still full.
    s_hold_totals = {};
    EXPECT_TRUE(run(with("dma_hold_ring", ",\"count\":0"))["entries"].items.empty());
}

TEST_F(FreezeCheckCommands, StackDomainsAndDispatchTail) {
    // 600 records overrun both rings, so both listings are tested after a wrap. The cycle bases of
    // 1000 and 2000 tell the two rings apart.
    for (uint64_t s = 0; s < 600; ++s) {
        g_spdom_ring[s % PSX_SPDOM_RING_SIZE] = {s, 1000 + s, 0x801FFF00u, 0x80010F00u, 0x80020000u, 0x8001ABCDu,
                                                 0x80004000u, uint32_t(s)};
        g_disp_tail[s % PSX_DISP_TAIL_SIZE] = {2000 + s, 0x80030000u + uint32_t(s), 0x8001000Cu, 0x801FFE00u};
    }
    // The listings work back from these counters, so they must match the number of records written
    // above.
    g_spdom_seq = 600;
    g_disp_tail_seq = 600;
    // Both commands list 64 by default, from 536 on, and at least one. The caps differ with the
    // ring sizes: 512 domain records start at 88, 128 dispatch records at 472.
    static const struct {
        const char* cmd;
        const char* keys;
        std::vector<double> listed;
    } k_cases[] = {
        {"sp_ring", "", range(536, 600)},     {"sp_ring", ",\"count\":0", range(599, 600)},
        {"sp_ring", ",\"count\":9999", range(88, 600)}, {"disp_ring", "", range(536, 600)},
        {"disp_ring", ",\"count\":-1", range(599, 600)}, {"disp_ring", ",\"count\":9999", range(472, 600)},
    };
    for (const auto& c : k_cases) {
        const auto v = run(with(c.cmd, c.keys));
        EXPECT_EQ(v["total"].num, 600) << c.cmd << c.keys;
        EXPECT_EQ(seqs(v), c.listed) << c.cmd << c.keys;
    }
    const auto sp = run(with("sp_ring", ",\"count\":1"))["entries"][0];
    EXPECT_EQ(sp["cycle"].num, 1599);
    EXPECT_EQ(sp["ra"].str, "0x8001ABCD");
    EXPECT_EQ(sp["tcb"].str, "0x80004000");
    // The newest dispatch is number 599, or 0x257, which gives the target 0x80030257 and the cycle
    // 2000 + 599.
    const auto d = run(with("disp_ring", ",\"count\":1"))["entries"][0];
    EXPECT_EQ(d["cycle"].num, 2599);
    EXPECT_EQ(d["target"].str, "0x80030257");
    EXPECT_EQ(d["sp"].str, "0x801FFE00");
}

TEST_F(FreezeCheckCommands, CdromTiming) {
    // Thirty sectors from 990 on get the sequence numbers 0 to 29, so the number is the sector
    // minus 990 in the rows below.
    for (int32_t lba = 990; lba < 1020; ++lba) {
        const uint64_t h = Kelvane::cd_timing_begin_sector(lba);
        // Only sector 1005 is flagged, through the handle its own begin call returned. The two
        // bits of 0x21 show up at the end as data and intc_seen, while dma stays 0.
        if (lba == 1005) Kelvane::cd_timing_flag(h, 0x21);
    }
    // Both sector bounds are inclusive: 1000 to 1010 gives eleven records, 10 to 20. A tail of 0
    // is raised to 1.
    static const struct {
        const char* keys;
        std::vector<double> listed;
    } k_cases[] = {
        {"", range(0, 30)},
        {",\"tail\":5", range(25, 30)},
        {",\"tail\":0", range(29, 30)},
        {",\"lba_lo\":1000,\"lba_hi\":1010", range(10, 21)},
        {",\"lba_hi\":992", range(0, 3)},
        {",\"tail\":3,\"lba_lo\":1000", range(27, 30)},
    };
    for (const auto& c : k_cases) {
        // Fetched as raw text first, since the checks on the closing characters and the single
        // newline cannot be made on a parsed value.
        const std::string text = raw(with("cdrom_timing_dump", c.keys));
        EXPECT_EQ(text.substr(text.size() - 3), "]}\n") << c.keys;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << c.keys;  // the pieces join into one line
        json_lite::Value v;
        ASSERT_TRUE(json_lite::parse(text, &v)) << text.substr(0, 300);
        EXPECT_EQ(v["total"].num, 30) << c.keys;
        EXPECT_EQ(seqs(v), c.listed) << c.keys;
    }
    // Equal bounds pick out exactly one sector, here the flagged one.
    const auto e = run(with("cdrom_timing_dump", ",\"lba_lo\":1005,\"lba_hi\":1005"))["entries"][0];
    EXPECT_EQ(e["lba"].num, 1005);
    EXPECT_EQ(e["data"].num, 1);
    EXPECT_EQ(e["dma"].num, 0);
    EXPECT_EQ(e["intc_seen"].num, 1);
}

TEST_F(FreezeCheckCommands, CycleWatch) {
    EXPECT_EQ(raw("{\"cmd\":\"cyc_watch\",\"id\":7}"), "{\"id\":7,\"ok\":false,\"error\":\"cyc_watch requires pc\"}\n");
    EXPECT_EQ(raw("{\"cmd\":\"cyc_watch\",\"id\":7,\"pc\":\"zz\"}"),
              "{\"id\":7,\"ok\":false,\"error\":\"cyc_watch requires pc\"}\n");
    // A refused request must not leave the watch armed.
    EXPECT_EQ(g_debug_rec.cyc_armed, 0u);
    // Without an end address the watch is a single anchor with region 0, and the limit defaults to
    // 16 hits. The physical form drops the segment bits, turning 0x80020000 into 0x00020000.
    EXPECT_EQ(raw("{\"cmd\":\"cyc_watch\",\"id\":8,\"pc\":\"0x80020000\"}"),
              "{\"id\":8,\"ok\":true,\"anchor\":\"0x80020000\",\"anchor_phys\":\"0x00020000\",\"end\":\"0x00000000\","
              "\"end_phys\":\"0x00000000\",\"region\":0,\"max_hits\":16}\n");
    // The hit limit is held between 1 and 1024. The address in these requests has no 0x prefix and
    // is still read as hex.
    static const struct {
        const char* n;
        double max_hits;
    } k_cases[] = {{"0", 1}, {"-2", 1}, {"5000", 1024}, {"3", 3}};
    for (const auto& c : k_cases)
        EXPECT_EQ(run(std::string("{\"cmd\":\"cyc_watch\",\"id\":9,\"pc\":\"80020000\",\"n\":") + c.n + "}")["max_hits"].num,
                  c.max_hits)
            << c.n;
    // The two addresses use different segments of the same memory, 0xA0000000 and 0x80000000. Both
    // reduce to physical addresses, so they still form one region.
    const auto region = run("{\"cmd\":\"cyc_watch\",\"id\":10,\"pc\":\"0xA0020000\",\"end\":\"0x80020010\",\"n\":2}");
    EXPECT_EQ(region["region"].num, 1);
    EXPECT_EQ(region["anchor_phys"].str, "0x00020000");
    EXPECT_EQ(region["end_phys"].str, "0x00020010");

    // Anchor hits as the recorder takes them, up to the limit.
    run("{\"cmd\":\"cyc_watch\",\"id\":11,\"pc\":\"0x80020000\",\"n\":2}");
    // Three passes against a limit of two: the third must not be recorded, and the dump then shows
    // the watch as no longer armed.
    for (int i = 0; i < 3; ++i) {
        psx_cycle_count += 100;
        debug_server_dirty_break_maybe_pause(0x80020000u, nullptr);
    }
    const std::string text = raw("{\"cmd\":\"cyc_watch_dump\",\"id\":12}");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);  // header, two hits, closing: one line
    json_lite::Value dump;
    ASSERT_TRUE(json_lite::parse(text, &dump)) << text;
    EXPECT_EQ(dump["armed"].num, 0);
    EXPECT_EQ(dump["hits"].num, 2);
    ASSERT_EQ(dump["entries"].items.size(), 2u);
    EXPECT_EQ(dump["entries"][1]["hit_index"].num, 1);
    EXPECT_EQ(dump["entries"][1]["pc"].str, "0x00020000");
    // Compares the difference between the two hits, so the case does not depend on the cycle count
    // at which it began.
    EXPECT_EQ(dump["entries"][1]["cycles"].num - dump["entries"][0]["cycles"].num, 100);

    EXPECT_EQ(raw("{\"cmd\":\"cyc_watch_clear\",\"id\":13}"), "{\"id\":13,\"ok\":true}\n");
    // The clear wipes the addresses and the hits but leaves the limit of 2 from the last arming in
    // place.
    EXPECT_EQ(raw("{\"cmd\":\"cyc_watch_dump\",\"id\":14}"),
              "{\"id\":14,\"ok\":true,\"anchor\":\"0x00000000\",\"anchor_phys\":\"0x00000000\",\"end\":\"0x00000000\","
              "\"end_phys\":\"0x00000000\",\"region\":0,\"armed\":0,\"max_hits\":2,\"hits\":0,\"entries\":[]}\n");
}

}  // namespace
