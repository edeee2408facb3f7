// Faults in branch delay slots through psx-run on the boot ROM: the program's
// own unresolved-exception entry sees EPC at the branch with Cause.BD set, in
// the interpreter's blocks and in its single steps below 0x10000.
#include <gtest/gtest.h>

#include "tests/debug/commands/guest_run.h"

namespace {

using debug_commands_test::GuestRun;

TEST(BootRomDelaySlot, EveryFaultInASlotNamesTheBranchWithBd) {
    GuestRun run("kernel_fault_delay_slot");
    ASSERT_TRUE(run.started());
    // The program's end flag, asked until the server listens and the flag is up.
    bool ended = false;
    for (int i = 0; i < 1200 && !ended; ++i) {
        json_lite::Value v;
        ended = json_lite::parse(debug_commands_test::request(
                                     run.port(), "{\"cmd\":\"mem_words\",\"id\":1,\"addr\":\"0x80100014\",\"count\":1}"),
                                 &v) &&
                v["words"].items.size() == 1 && v["words"][0].str == "0x00000001";
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(run.word(0x80100018), 0u) << "a faulting slot went on to the next instruction";
    ASSERT_EQ(run.word(0x80100000), 20u);
    EXPECT_EQ(run.word(0x80100010), 20u);  // every case came back where it resumes
    struct Expect {
        const char* what;
        uint32_t code, bd;
    };
    const Expect cases[] = {{"BREAK under a taken BEQ", 9, 1},
                            {"misaligned load under a BNE not taken", 4, 1},
                            {"misaligned store under a branch", 5, 1},
                            {"reserved word under a JR", 10, 1},
                            {"BREAK outside a slot", 9, 0}};
    for (uint32_t i = 0; i < 20; ++i) {
        const Expect& c = cases[i % 5];
        SCOPED_TRACE(std::string(c.what) + (i < 15 ? " (blocks)" : " (single steps)"));
        const uint32_t rec = 0x80100040 + 16 * i;
        EXPECT_EQ(run.word(rec), c.code);
        EXPECT_EQ(run.word(rec + 4), c.bd);
        EXPECT_EQ(run.word(rec + 8), run.word(rec + 12));  // EPC: the branch, or the BREAK itself
        if (i >= 15) {
            EXPECT_LT(run.word(rec + 8), 0x80010000u);
        }
    }
    EXPECT_EQ(run.quit(), 0);
}

}  // namespace
