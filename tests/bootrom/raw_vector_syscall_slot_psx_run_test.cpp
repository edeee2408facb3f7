// SYSCALL and BREAK in branch delay slots through psx-run on the boot ROM,
// served by the program's own handler at the raw exception vector: EPC at the
// branch with Cause.BD set, in the interpreter's blocks and its single steps,
// and the handler's JR + RFE resumes the program every time.
#include <gtest/gtest.h>

#include "tests/debug/commands/guest_run.h"

namespace {

using debug_commands_test::GuestRun;

TEST(BootRomDelaySlot, ASyscallInASlotReachesTheProgramsOwnVectorWithBd) {
    GuestRun run("raw_vector_syscall_slot");
    ASSERT_TRUE(run.started());
    bool ended = false;
    for (int i = 0; i < 1200 && !ended; ++i) {
        json_lite::Value v;
        ended = json_lite::parse(debug_commands_test::request(
                                     run.port(), "{\"cmd\":\"mem_words\",\"id\":1,\"addr\":\"0x80100014\",\"count\":1}"),
                                 &v) &&
                v["words"].items.size() == 1 && v["words"][0].str == "0x00000001";
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(ended) << kelvane_test::slurp(run.dir() + "/stderr.txt");
    EXPECT_EQ(run.word(0x80100018), 0u) << "a faulting slot went on to the next instruction";
    // 100 rounds in blocks, one in single steps: a handler run nested would
    // have piled up a dispatch level per exception.
    ASSERT_EQ(run.word(0x80100000), 404u);
    EXPECT_EQ(run.word(0x80100010), 404u);  // every case came back where it resumes
    struct Expect {
        const char* what;
        uint32_t code, bd;
    };
    const Expect cases[] = {{"SYSCALL under a taken BEQ", 8, 1},
                            {"SYSCALL under a JR", 8, 1},
                            {"BREAK under a BNE not taken", 9, 1},
                            {"SYSCALL outside a slot", 8, 0}};
    for (uint32_t i : {0u, 1u, 2u, 3u, 396u, 397u, 398u, 399u, 400u, 401u, 402u, 403u}) {
        const Expect& c = cases[i % 4];
        SCOPED_TRACE(std::string(c.what) + (i < 400 ? " (blocks)" : " (single steps)"));
        const uint32_t rec = 0x80100040 + 16 * i;
        EXPECT_EQ(run.word(rec), c.code);
        EXPECT_EQ(run.word(rec + 4), c.bd);
        EXPECT_EQ(run.word(rec + 8), run.word(rec + 12));  // EPC: the branch, or the SYSCALL itself
        if (i >= 400) {
            EXPECT_LT(run.word(rec + 8), 0x80010000u);
        }
    }
    const std::string err = kelvane_test::slurp(run.dir() + "/stderr.txt");
    EXPECT_EQ(run.quit(), 0);
    EXPECT_EQ(err.find("recursion guard"), std::string::npos) << err;
}

}  // namespace
