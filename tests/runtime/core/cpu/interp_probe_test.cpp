// Armed PC probes see every execution of their instruction: the interpreter
// leaves its cached blocks and steps each instruction through the hooked path.
#include "tests/runtime/core/cpu/interp_harness.h"

#include "debug/recorders/phase_sampler.h"

namespace interp_test {
namespace {

class PcProbeHook : public InterpTest {
protected:
    void TearDown() override { pc_probe_clear(); }

    // t0 = 100; v0 = 0; loop: v0 += 1; t0 -= 1; bne t0, zero, loop (a nop in the slot); jr ra.
    uint32_t load_loop() {
        const uint32_t bne_back = mips::i(5, 8, 0, uint32_t(-3));
        put_words(0x80010000, {mips::addiu(8, 0, 100), mips::addiu(2, 0, 0), mips::addiu(2, 2, 1),
                               mips::addiu(8, 8, -1), bne_back, mips::nop(), mips::jr(31), mips::nop()});
        return 0x80010000;
    }
};

TEST_F(PcProbeHook, EachPassOfACachedLoopCountsOnce) {
    const uint32_t entry = load_loop();
    ASSERT_TRUE(run(entry));  // once unprobed: the loop's blocks are cached now
    ASSERT_EQ(cpu.gpr[2], 100u);
    pc_probe_parse_list("0x80010008 0xA0010014 0x80010018 0x80010020");
    ASSERT_TRUE(pc_probe_armed());
    ASSERT_TRUE(run(entry));
    EXPECT_EQ(cpu.gpr[2], 100u);
    EXPECT_EQ(pc_probe_get(0)->count, 100u);  // the loop body
    EXPECT_EQ(pc_probe_get(0)->t0_nonzero, 100u);
    EXPECT_EQ(pc_probe_get(0)->last_v0, 99u);  // seen before the instruction runs
    EXPECT_EQ(pc_probe_get(1)->count, 100u);   // the delay slot
    EXPECT_EQ(pc_probe_get(1)->last_t0, 0u);
    EXPECT_EQ(pc_probe_get(1)->t0_zero, 1u);
    EXPECT_EQ(pc_probe_get(2)->count, 1u);     // the return
    EXPECT_EQ(pc_probe_get(3)->count, 0u);     // never reached

    pc_probe_set_armed(0);  // disarmed: the table stays, nothing more is counted
    ASSERT_TRUE(run(entry));
    EXPECT_EQ(pc_probe_get(0)->count, 100u);
}

// The boundary probe's watch list (PSX_XPROBE_WATCH, the xprobe_watch
// command): hex or decimal addresses apart by blanks, commas or semicolons,
// kept as physical addresses, up to the first item that is no number.
TEST(XprobeWatch, ListsReadAddressesUpToTheFirstThatIsNoNumber) {
    struct Row {
        const char* text;
        std::vector<uint32_t> want;
    };
    const Row rows[] = {
        {"0x80012340,0xA0001000", {0x12340, 0x1000}},
        {" 0x80012340; 70000\t,,0x1F801070 ", {0x12340, 70000, 0x1F801070}},
        {"0x80012340 x 0x80012344", {0x12340}},
        {"", {}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(int(r.want.size()), dirty_ram_xprobe_watch_set(r.text)) << r.text;
        uint32_t got[32] = {};
        const int n = dirty_ram_xprobe_watch_get(got, 32);
        EXPECT_EQ(r.want, std::vector<uint32_t>(got, got + n)) << r.text;
    }
}

}  // namespace
}  // namespace interp_test
