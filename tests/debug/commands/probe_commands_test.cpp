// PC probe arming and dump, MMIO and GP1 rings, read-trace ranges, the
// capture freeze frame and the MDEC and FMV status commands, run in-process.
#include <gtest/gtest.h>

#include <string>

#include "debug/debug_server.h"
#include "debug/recorders/phase_sampler.h"
#include "debug/server/debug_startup.h"
#include "runtime/diag/hooks.h"
#include "runtime/include/cpu_state.h"
#include "tests/debug/commands/command_cases.h"
#include "tests/debug/run_command.h"

namespace {

using command_cases::cmd;
using command_cases::err;
using command_cases::ok;
using rings_test::raw;
using rings_test::run;

using ProbeCommands = command_cases::ListeningServer;

// Sends debug commands in-process and compares the replies, mostly as exact text, so that key
// order, number format and the closing newline are part of what is held fixed. The PC probe tests
// arm, note, dump and clear one global probe table and look at it both through the commands and
// through the pc_probe functions. The read-trace test counts on two ranges that are present before
// it adds its own. Tests that depend on the frame write g_frame_count themselves before they send
// a command.
const char* const k_needs = "pc_probe_arm needs pcs=... and/or nd_intro=1..5";

// Each row arms over a table that already holds two probes, so a row that fails shows that a
// refused arm drops the old probes too. The reply, the dump and pc_probe_armed must agree on the
// outcome.
TEST_F(ProbeCommands, ArmingLoadsSetsAndListsOrFailsDisarmedWithTheNewLimit) {
    struct Case {
        std::string args;
        bool armed;
        // sample_max is 32 when n is absent and is held to the range 1 to 64: 500 gives 64 and -5
        // gives 1. It is expected on failed rows as well.
        int n_pcs, sample_max, nd_intro;
        // Compared on armed rows only, because a failed row leaves no probe in slot 0. Addresses
        // are kept without their segment bits, so 0x80010100 is stored as 0x10100. When nd_intro
        // and pcs are both given the preset fills the first slots, which is why that row expects
        // 0x6A608 here.
        uint32_t first_pc;
    } cases[] = {
        {"", false, 0, 32, 0, 0},
        {"\"n\":500", false, 0, 64, 0, 0},  // the limit is kept though arming fails
        {"\"n\":-5,\"nd_intro\":0", false, 0, 1, 0, 0},
        {"\"nd_intro\":1", true, 9, 32, 1, 0x44580},
        {"\"nd_intro\":7", true, 9, 32, 7, 0x44580},  // any other value: the base set
        {"\"nd_intro\":2,\"n\":48", true, 8, 48, 2, 0x44580},
        {"\"nd_intro\":3", true, 8, 32, 3, 0x6A52C},
        {"\"nd_intro\":4,\"pcs\":\"0x80010100\"", true, 10, 32, 4, 0x6A608},
        {"\"nd_intro\":5", true, 8, 32, 5, 0x6AAF0},
        {"\"pcs\":\"0x80010100, 0x80010100 0\"", true, 1, 32, 0, 0x10100},
        {"\"pcs\":\"0\"", false, 0, 32, 0, 0},
    };
    // In the row that lists 0x80010100 twice and then 0, one slot is filled: the repeat and the
    // zero add nothing, and both commas and spaces part the entries. A list holding just 0
    // therefore arms nothing.
    for (const Case& c : cases) {
        pc_probe_parse_list("0x100,0x200");  // whatever was armed before goes
        const std::string reply = raw(cmd("pc_probe_arm", 1, c.args));
        if (c.armed) {
            // The fixed text takes 64 characters and three ints at their widest take 33, so 160
            // bytes cannot cut the expected reply short.
            char want[160];
            std::snprintf(want, sizeof want,
                          "{\"id\":1,\"ok\":true,\"armed\":1,\"n_pcs\":%d,\"sample_max\":%d,\"nd_intro\":%d}\n", c.n_pcs,
                          c.sample_max, c.nd_intro);
            EXPECT_EQ(reply, want) << c.args;
            // The arm reply gives the number of probes but not their addresses, so the first
            // address is read from the table itself.
            EXPECT_EQ(pc_probe_get(0)->pc, c.first_pc) << c.args;
        } else {
            EXPECT_EQ(reply, err(1, k_needs)) << c.args;
        }
        // The error reply does not carry the limit; the dump is where a failed row shows that its
        // n was kept.
        const auto dump = run(cmd("pc_probe_dump", 2));
        EXPECT_EQ(dump["armed"].num, c.armed ? 1 : 0) << c.args;
        EXPECT_EQ(dump["n_pcs"].num, c.n_pcs) << c.args;
        EXPECT_EQ(dump["sample_max"].num, c.sample_max) << c.args;
        EXPECT_EQ(pc_probe_armed(), c.armed ? 1 : 0) << c.args;
    }
}

// Sixteen is the size of the probe table. Entries past it are dropped without an error, and
// entries that are not numbers take no slot.
TEST_F(ProbeCommands, ALongListWithBadEntriesFillsSixteenSlotsAtMost) {
    std::string pcs;
    // Two addresses of 11 characters and one "zz," make 25 characters, so the loop stops at 486
    // with 39 readable entries, far more than the table takes.
    for (int i = 0; pcs.size() < 480; ++i) pcs += (i % 3 == 2 ? "zz," : "0x8001" + std::to_string(1000 + i) + ",");
    // Spaces part entries without adding any, so the padding brings the value to 511 characters,
    // the longest that is accepted, and leaves the probes as they were.
    pcs.resize(511, ' ');
    ASSERT_EQ(pcs.size(), 511u);
    const auto v = run(cmd("pc_probe_arm", 3, "\"pcs\":\"" + pcs + "\""));
    EXPECT_EQ(v["n_pcs"].num, 16);
    EXPECT_EQ(pc_probe_count(), 16u);
    // One character more does not fit the key: refused, the table as it was.
    EXPECT_EQ(raw(cmd("pc_probe_arm", 4, "\"pcs\":\"" + pcs + "1\"")), err(4, "value too long"));
    // An arm that finds no probes empties the table, but a value that is too long is turned away
    // before the table is touched.
    EXPECT_EQ(pc_probe_count(), 16u);
    EXPECT_TRUE(pc_probe_armed());
}

TEST_F(ProbeCommands, HitsAreCountedPerProbeAndTheDumpComesInPieces) {
    ASSERT_EQ(run(cmd("pc_probe_arm", 1, "\"pcs\":\"0x80010100,0x00010200\",\"n\":5"))["n_pcs"].num, 2);
    CPUState cpu{};
    g_frame_count = 7;
    // Registers 8, 30 and 2 are t0, fp and v0 in the MIPS convention and come back as last_t0,
    // last_fp and last_v0. The first hit has t0 at zero and the second does not, so t0_zero and
    // t0_nonzero each reach 1.
    cpu.gpr[8] = 0;
    pc_probe_note(&cpu, 0x80010100);
    cpu.gpr[8] = 0x55;
    cpu.gpr[30] = 0x801FFF00;
    cpu.gpr[2] = 3;
    // The frame moves from 7 to 9 between the two hits, so last_frame shows whether the later hit
    // replaced the earlier one.
    g_frame_count = 9;
    pc_probe_note(&cpu, 0xA0010100);  // another segment of the same address
    pc_probe_note(&cpu, 0x80010104);  // no probe there
    // The second probe was not hit and is still listed, with its counters at zero. The two hits go
    // to the slot's counters while the samples list stays empty.
    EXPECT_EQ(raw(cmd("pc_probe_dump", 2)),
              "{\"id\":2,\"ok\":true,\"armed\":1,\"n_pcs\":2,\"sample_max\":5,\"samples_n\":0,\"slots\":["
              "{\"pc\":\"0x00010100\",\"count\":2,\"t0_zero\":1,\"t0_nonzero\":1,\"last_t0\":\"0x00000055\","
              "\"last_fp\":\"0x801FFF00\",\"last_v0\":\"0x00000003\",\"last_mode\":\"0x00000000\","
              "\"last_depth\":\"0x00000000\",\"last_ot_base\":\"0x00000000\",\"last_ot_index\":\"0x00000000\","
              "\"last_frame\":9}"
              ",{\"pc\":\"0x00010200\",\"count\":0,\"t0_zero\":0,\"t0_nonzero\":0,\"last_t0\":\"0x00000000\","
              "\"last_fp\":\"0x00000000\",\"last_v0\":\"0x00000000\",\"last_mode\":\"0x00000000\","
              "\"last_depth\":\"0x00000000\",\"last_ot_base\":\"0x00000000\",\"last_ot_index\":\"0x00000000\","
              "\"last_frame\":0}"
              "],\"samples\":["
              "]}\n");
    // Clearing removes the probes and disarms, but the next dump still shows the sample_max of 5
    // set by the arm.
    EXPECT_EQ(raw(cmd("pc_probe_clear", 3)), ok(3));
    EXPECT_EQ(raw(cmd("pc_probe_dump", 4)),
              "{\"id\":4,\"ok\":true,\"armed\":0,\"n_pcs\":0,\"sample_max\":5,\"samples_n\":0,\"slots\":["
              "],\"samples\":[]}\n");
    EXPECT_EQ(g_pc_probe_armed, 0u);
}

// Two ranges are present at the start, so the first one added gets slot 2 and six more fit before
// the limit of eight.
TEST_F(ProbeCommands, ReadTraceRangesAppendUpToEight) {
    // A request without one of its bounds uses up no slot: the first complete one still gets slot
    // 2.
    EXPECT_EQ(raw(cmd("rtrace_arm", 1, "\"hi\":\"0x10\"")), err(1, "missing lo"));
    EXPECT_EQ(raw(cmd("rtrace_arm", 2, "\"lo\":\"0x10\"")), err(2, "missing hi"));
    // The bounds are stored without their segment bits, so 0xBF801100 comes back as 0x1F801100.
    EXPECT_EQ(raw(cmd("rtrace_arm", 3, "\"lo\":\"0xBF801100\",\"hi\":\"0x1F801000\"")),
              "{\"id\":3,\"ok\":true,\"slot\":2,\"lo\":\"0x1F801100\",\"hi\":\"0x1F801000\"}\n");
    // The same range is sent five times and takes slots 3 to 7, so equal ranges are not merged.
    for (int slot = 3; slot < 8; ++slot)
        EXPECT_EQ(run(cmd("rtrace_arm", 4, "\"lo\":\"0x10\",\"hi\":\"0x20\""))["slot"].num, slot);
    EXPECT_EQ(raw(cmd("rtrace_arm", 5, "\"lo\":\"0x10\",\"hi\":\"0x20\"")), err(5, "max ranges reached"));
    EXPECT_EQ(raw(cmd("rtrace_arm", 6)), err(6, "max ranges reached"));  // the limit comes first
    EXPECT_EQ(run(cmd("rtrace_stats", 7))["ranges"].num, 8);
    const std::string listed = raw(cmd("rtrace_ranges", 8));
    const std::string head =
        "{\"id\":8,\"ok\":true,\"count\":8,\"ranges\":[{\"slot\":0,\"lo\":\"0x1F801800\",\"hi\":\"0x1F801804\"},{";
    // The head and the tail are compared as text to fix the format; the part between them is
    // parsed and checked for its count and one value.
    EXPECT_EQ(listed.substr(0, head.size()), head);
    json_lite::Value v;
    ASSERT_TRUE(json_lite::parse(listed, &v));
    ASSERT_EQ(v["ranges"].items.size(), 8u);
    EXPECT_EQ(v["ranges"][1]["lo"].str, "0x1F801070");
    EXPECT_EQ(listed.substr(listed.size() - 4), "}]}\n");
}

TEST_F(ProbeCommands, TraceRingsAnswerEmptyAndClearOnlyWhatExists) {
    const std::string empty = ",\"ok\":true,\"total\":0,\"available\":0,\"entries\":[],\"emitted\":0}\n";
    // An address filter, newest, a negative count and a count too large for 32 bits are accepted
    // without an error and leave the empty reply as it is.
    for (const char* args : {"", "\"count\":1", "\"count\":-3,\"addr\":\"0x1F801810\",\"newest\":1",
                             "\"count\":99999999999"}) {
        EXPECT_EQ(raw(cmd("mmio_dump", 1, args)), "{\"id\":1" + empty) << args;
        EXPECT_EQ(raw(cmd("rtrace_dump", 2, args)), "{\"id\":2" + empty) << args;
        EXPECT_EQ(raw(cmd("gp1_dump", 3, args)), "{\"id\":3" + empty) << args;
    }
    EXPECT_EQ(raw(cmd("rtrace_stats", 4)),
              "{\"id\":4,\"ok\":true,\"total\":0,\"capacity\":262144,\"oldest_seq\":0,\"newest_seq\":0,\"ranges\":2}\n");
    // The peek does not create the ring. Earlier work in the same process may have done so, which
    // is why the check after the clear applies only if the ring was absent here.
    const bool had = debug_ring_peek(DEBUG_RING_MMIO_TRACE) != nullptr;
    EXPECT_EQ(raw(cmd("mmio_clear", 5)), ok(5));
    EXPECT_EQ(raw(cmd("rtrace_clear", 6)), ok(6));
    if (!had) {
        EXPECT_EQ(debug_ring_peek(DEBUG_RING_MMIO_TRACE), nullptr);
    }
    auto* ring = static_cast<unsigned char*>(debug_ring_get(DEBUG_RING_MMIO_RTRACE));
    ASSERT_NE(ring, nullptr);
    // 20,971,520 is 80 times the capacity of 262,144 reported above, so this mark sits at the far
    // end of the ring, and a zero there after the clear shows that the clear reaches that far.
    ring[20971519] = 9;
    EXPECT_EQ(raw(cmd("rtrace_clear", 7)), ok(7));
    EXPECT_EQ(ring[20971519], 0);

    // Once the rings are marked not ready, the dumps answer with an error of their own instead of
    // an empty list. This part comes last because the steps above need the rings ready and the
    // test does not switch them back.
    debug_rings_set_ready_for_test(0);
    EXPECT_EQ(raw(cmd("mmio_dump", 8)), err(8, "mmio trace not initialized"));
    EXPECT_EQ(raw(cmd("rtrace_dump", 9)), err(9, "rtrace not initialized"));
    EXPECT_EQ(raw(cmd("gp1_dump", 10)), err(10, "gp1 trace not initialized"));
}

// The rows run as one sequence: the freeze frame set by one row is what the next row starts from,
// so their order matters.
TEST_F(ProbeCommands, CaptureFreezeKeepsItsFrameUntilANewOneIsGiven) {
    struct Case {
        uint64_t now;
        const char* args;
        // freeze is the frame kept after the command, and frozen tells whether the current frame
        // has reached it: with 10 kept, frame 9 gives 0 and frame 10 gives 1.
        int freeze, frozen;
    } cases[] = {
        {20, "", 0, 0},
        {20, "\"frame\":0", 0, 0},             // 0 never freezes
        {20, "\"frame\":10", 10, 1},
        {20, "", 10, 1},                       // absent keeps it
        {20, "\"frame\":-4", 10, 1},           // negative keeps it
        {9, "", 10, 0},
        {10, "", 10, 1},
        {(1ull << 32) + 30, "\"frame\":25", 25, 1},  // the low 32 bits of the counter
    };
    for (const Case& c : cases) {
        g_frame_count = c.now;
        char want[128];
        // In the last row the counter is 2^32 + 30, which is reported as 30 and is past the freeze
        // frame of 25.
        std::snprintf(want, sizeof want, "{\"id\":1,\"ok\":true,\"freeze_frame\":%d,\"cur_frame\":%u,\"frozen\":%d}\n",
                      c.freeze, unsigned(uint32_t(c.now)), c.frozen);
        EXPECT_EQ(raw(cmd("capture_freeze", 1, c.args)), want) << c.args;
    }
}

// The parsed members are walked in the order of the reply, so comparing the collected names with a
// list checks their order as well as their presence.
TEST_F(ProbeCommands, MdecAndFmvStatusKeepTheirKeyOrder) {
    const auto st = run(cmd("mdec_state", 1));
    std::vector<std::string> keys;
    for (const auto& m : st.members) keys.push_back(m.first);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "id", "ok", "command", "expected_halfwords", "input_count", "output_size", "output_pos",
                        "output_depth", "output_signed", "output_bit15", "busy", "input_full", "enable_dma_in",
                        "enable_dma_out", "last_status", "decode_macroblocks", "decode_blocks", "decode_stop_reason",
                        "decode_input_pos", "decode_input_end", "dma_in_words", "dma_out_words",
                        "dma_read_underflows", "trace_total"}));
    // Ten characters is the length of 0x with eight hex digits; pad1 below, at six, has room for
    // four.
    EXPECT_EQ(st["command"].str.size(), 10u);
    EXPECT_EQ(st["trace_total"].num, 0);

    const auto fmv = run(cmd("fmv_state", 2));
    keys.clear();
    for (const auto& m : fmv.members) keys.push_back(m.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "ok", "config_path", "auto_skip_fmv", "fmv_skip_no_xa_hold",
                                              "fmv_skip_total_table", "fmv_skip_movie_id", "mdec_decode_count",
                                              "mdec_decode_macroblocks", "mdec_dma_out_words", "xa_stream_active",
                                              "cd_dataready_fires", "cd_irq_delivered", "pad1"}));
    // The path comes as a string holding the text (null), not as a JSON null, so a client can read
    // the key as a string in this case too.
    EXPECT_EQ(fmv["config_path"].str, "(null)");
    EXPECT_EQ(fmv["pad1"].str.size(), 6u);
    EXPECT_EQ(raw(cmd("mdec_trace_clear", 3)), ok(3));
}

// With no events seq_hi comes out as 0 even when 99 is asked for, while seq_lo is returned as it
// was given. Numbers in quotes are read too, in hex after 0x, so "0x10" gives 16.
TEST_F(ProbeCommands, MdecTraceWorksOutItsWindowOverNoEvents) {
    struct Case {
        const char* args;
        const char* window;
    } cases[] = {
        {"", "\"seq_lo\":0,\"seq_hi\":0"},
        {"\"seq_lo\":5", "\"seq_lo\":5,\"seq_hi\":0"},
        {"\"seq_lo\":\"0x10\",\"seq_hi\":\"99\",\"count\":99999", "\"seq_lo\":16,\"seq_hi\":0"},
        {"\"count\":-1", "\"seq_lo\":0,\"seq_hi\":0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(raw(cmd("mdec_trace", 4, c.args)), std::string("{\"id\":4,\"ok\":true,\"total\":0,\"oldest\":0,") +
                                                         c.window + ",\"entries\":[],\"emitted\":0}\n")
            << c.args;
}

}  // namespace
