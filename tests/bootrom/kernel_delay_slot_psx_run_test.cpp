// Faults in branch delay slots through psx-run on the boot ROM: a handler sees
// EPC at the branch with Cause.BD set, in the interpreter's blocks and in its
// single steps below 0x10000 — the program's own unresolved-exception entry
// behind the kernel, or its own raw vector in the kernel's place.
#include <gtest/gtest.h>

#include "tests/debug/commands/guest_run.h"

namespace {

using debug_commands_test::GuestRun;

struct Expect {
    const char* what;
    uint32_t code, bd;
};

// Waits for the program's end flag, then checks the record of each exception
// in `records` against the case table (cycled), the last `low` of them made in
// single steps below 0x10000.
void check_records(GuestRun& run, uint32_t total, const std::vector<uint32_t>& records, const Expect* cases,
                   uint32_t case_count, uint32_t low) {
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
    ASSERT_EQ(run.word(0x80100000), total);
    EXPECT_EQ(run.word(0x80100010), total);  // every case came back where it resumes
    for (uint32_t i : records) {
        const Expect& c = cases[i % case_count];
        const bool single = i >= total - low;
        SCOPED_TRACE(std::string(c.what) + (single ? " (single steps)" : " (blocks)"));
        const uint32_t rec = 0x80100040 + 16 * i;
        EXPECT_EQ(run.word(rec), c.code);
        EXPECT_EQ(run.word(rec + 4), c.bd);
        EXPECT_EQ(run.word(rec + 8), run.word(rec + 12));  // EPC: the branch, or the faulting word itself
        if (single) {
            EXPECT_LT(run.word(rec + 8), 0x80010000u);
        }
    }
}

TEST(BootRomDelaySlot, EveryFaultInASlotNamesTheBranchWithBd) {
    GuestRun run("kernel_fault_delay_slot");
    ASSERT_TRUE(run.started());
    const Expect cases[] = {{"BREAK under a taken BEQ", 9, 1},
                            {"misaligned load under a BNE not taken", 4, 1},
                            {"misaligned store under a branch", 5, 1},
                            {"reserved word under a JR", 10, 1},
                            {"BREAK outside a slot", 9, 0}};
    std::vector<uint32_t> all;
    for (uint32_t i = 0; i < 20; ++i) all.push_back(i);
    check_records(run, 20, all, cases, 5, 5);
    EXPECT_EQ(run.quit(), 0);
}

// The program's own vector: a SYSCALL in a slot reaches it as the CPU raises
// it, and hundreds of exceptions it resumes from with JR + RFE leave nothing
// behind that would trip the dispatch recursion guard.
TEST(BootRomDelaySlot, ASyscallInASlotReachesTheProgramsOwnVectorWithBd) {
    GuestRun run("raw_vector_syscall_slot");
    ASSERT_TRUE(run.started());
    const Expect cases[] = {{"SYSCALL under a taken BEQ", 8, 1},
                            {"SYSCALL under a JR", 8, 1},
                            {"BREAK under a BNE not taken", 9, 1},
                            {"SYSCALL outside a slot", 8, 0}};
    check_records(run, 404, {0, 1, 2, 3, 396, 397, 398, 399, 400, 401, 402, 403}, cases, 4, 4);
    const std::string err = kelvane_test::slurp(run.dir() + "/stderr.txt");
    EXPECT_EQ(run.quit(), 0);
    EXPECT_EQ(err.find("recursion guard"), std::string::npos) << err;
}

}  // namespace
