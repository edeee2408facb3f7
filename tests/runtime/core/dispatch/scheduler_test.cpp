// Scheduler loop over thread control blocks built in guest RAM, with
// hand-written contract functions standing in for translated BIOS code.
#include "runtime/core/dispatch/scheduler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <cstring>
#include <fstream>
#include <sstream>

#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/cpu/traps.h"
#include "runtime/host/env.h"
#include "tests/support/power_on.h"
#include "tests/support/fatal_trap.h"

namespace {

constexpr uint32_t kPcb = 0x80003000;
constexpr uint32_t kBase = 0x80004000;
constexpr uint32_t kTcbA = kBase;
constexpr uint32_t kTcbB = kBase + 192;
// Resume addresses are in the uncached ROM segment; the dispatch entries below hold the same
// places as physical addresses, so 0xBFC01000 is found as 0x1FC01000.
constexpr uint32_t kPcA = 0xBFC01000, kPcAcont = 0xBFC01100, kPcB = 0xBFC02000;
constexpr uint32_t kPcResume = 0xBFC03000, kPcLobby = 0xBFC03100;

uint32_t g_log[32];
uint32_t g_log_n = 0;
// Holds s0 at the moment of the log letter with the same index, which shows whose registers were
// live.
uint32_t g_s0_seen[32];
// Calls past the 32nd are dropped, so a runaway switch loop cannot write past the arrays.
void note(uint32_t v, const CPUState* cpu) {
    if (g_log_n < 32) {
        g_s0_seen[g_log_n] = cpu->gpr[16];
        g_log[g_log_n++] = v;
    }
}

// ra is set first because the deterministic switch takes it as A's resume address: that mode does
// not come back from the call and goes on in fn_thread_a_cont, while host fibers return here. s0
// gets a marker so that a lost save shows up.
void fn_thread_a(CPUState* cpu) {
    note('A', cpu);
    cpu->gpr[16] = 0xAAAA;
    cpu->gpr[31] = kPcAcont;
    psx_sched_change_thread(cpu, kTcbB);
    note('a', cpu);  // reached only when the switch came back here (host fibers)
    cpu->pc = 0;
}
void fn_thread_a_cont(CPUState* cpu) {
    note('C', cpu);
    cpu->pc = 0;
}
// Overwrites s0 in the shared CPUState before ending with pc 0. A sees 0xAAAA afterwards only if
// its own context is restored.
void fn_thread_b(CPUState* cpu) {
    note('B', cpu);
    cpu->gpr[16] = 0xBBBB;
    cpu->pc = 0;
}
void fn_resume_target(CPUState* cpu) {
    note('R', cpu);
    psx_scheduler_resume_at(kPcAcont);
}
// The 'x' must not appear in the log: inside the loop the request leaves through the scheduler and
// does not return here.
void fn_lobby(CPUState* cpu) {
    note('L', cpu);
    psx_request_return_to_lobby();
    note('x', cpu);
}

// Ping-pong between two fibers: each switch comes back after the call.
void fn_ping(CPUState* cpu) {
    note('P', cpu);
    psx_sched_change_thread(cpu, kTcbB);
    note('p', cpu);
    psx_sched_change_thread(cpu, kTcbB);
    note('q', cpu);
    cpu->pc = 0;
}
void fn_pong(CPUState* cpu) {
    note('O', cpu);
    psx_sched_change_thread(cpu, kTcbA);
    note('o', cpu);
    cpu->pc = 0;
}

// ChangeThread reached the way guest code reaches it: SYSCALL with a0 = 3.
void fn_thread_a_syscall(CPUState* cpu) {
    note('S', cpu);
    cpu->gpr[16] = 0xAAAA;
    cpu->gpr[31] = kPcAcont;
    cpu->gpr[4] = 3;
    cpu->gpr[5] = kTcbB;
    psx_syscall(cpu, 0);
    note('s', cpu);
    cpu->pc = 0;
}

// Thread B asks for a resume-at (as a state load does) with its own registers.
constexpr uint32_t kPcBResume = 0xBFC06000, kPcResumeCheck = 0xBFC06100;
uint32_t g_tcb_at_resume = 0;
void fn_thread_b_resume(CPUState* cpu) {
    note('b', cpu);
    cpu->gpr[16] = 0xB0B0;
    cpu->gpr[17] = 0xB1B1;
    cpu->hi = 0xB2B2;
    psx_scheduler_resume_at(kPcResumeCheck);
}
// The checks are made here because s1 and hi are live now; in deterministic mode A's context
// replaces them before the run ends.
void fn_resume_check(CPUState* cpu) {
    note('K', cpu);
    g_tcb_at_resume = psx_sched_current_tcb(cpu);
    EXPECT_EQ(0xB1B1u, cpu->gpr[17]);
    EXPECT_EQ(0xB2B2u, cpu->hi);
    cpu->pc = 0;
}

const PsxBiosDispatchEntry k_entries[] = {
    {0x1FC01000, fn_thread_a},      {0x1FC01100, fn_thread_a_cont}, {0x1FC02000, fn_thread_b},
    {0x1FC03000, fn_resume_target}, {0x1FC03100, fn_lobby},         {0x1FC04000, fn_ping},
    {0x1FC04100, fn_pong},          {0x1FC05000, fn_thread_a_syscall}, {0x1FC06000, fn_thread_b_resume},
    {0x1FC06100, fn_resume_check},
};
const PsxBiosDispatchTable k_table = {k_entries, uint32_t(std::size(k_entries)), 0, 0, 0, 0, 0, 0, 0, 0, nullptr};
void fake_dispatch(CPUState* cpu, uint32_t pc) { psx_dispatch_loop(&k_table, cpu, pc, 0); }
void fake_dispatch_call(CPUState* cpu, uint32_t pc, uint32_t stop) { psx_dispatch_loop(&k_table, cpu, pc, stop); }
const PsxBiosImage k_image = {0, 0, 0, 0, 0, 0x80000, 0, 0, "", "FAKE", 1};
const PsxBiosBackend k_backend = {&k_image, fake_dispatch, fake_dispatch_call, nullptr, 0, nullptr, 0};

uint32_t rd(uint32_t a) { return psx_read_word(a); }
void wr(uint32_t a, uint32_t v) { psx_write_word(a, v); }
// Registers 1 to 31 are stored from offset 0x0C, so s0, number 16, is at 0x0C + 60 = 0x48.
// Register 0 has no slot and must not be passed.
uint32_t reg_slot(uint32_t tcb, uint32_t r) { return tcb + 0x0C + (r - 1) * 4; }

class Scheduler : public ::testing::Test {
protected:
    CPUState cpu{};
    void SetUp() override {
        unsetenv("PSX_HLE_SCHEDULER");
        unsetenv("PSX_FIBER_STACK_KB");
        env_reset_for_test();
        std::memset(memory_get_ram_ptr(), 0, 0x800000);
        psx_dispatch_reset_for_test();
        fntrace_reset_for_test();
        psx_scheduler_reset_for_test();
        std::memset(&cpu, 0, sizeof cpu);
        cpu.delay_reg = 32;
        cpu.read_word = psx_read_word;
        cpu.write_word = psx_write_word;
        cpu.read_half = psx_read_half;
        cpu.write_half = psx_write_half;
        cpu.read_byte = psx_read_byte;
        cpu.write_byte = psx_write_byte;
        // The interrupt code now points into this fixture's cpu, so TearDown has to take the
        // pointer back before the object goes.
        psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
        interrupts_init();
        g_log_n = 0;
        ASSERT_TRUE(psx_bios_activate(&k_backend));
        // Two live threads, A current.
        wr(PSX_GUEST_PCB_PTR, kPcb);
        wr(PSX_GUEST_TCB_BASE, kBase);
        // Room for four blocks, of which two are in use: the valid addresses are kBase plus 0,
        // 192, 384 and 576.
        wr(PSX_GUEST_TCB_BYTES, 4 * 192);
        wr(kPcb, kTcbA);
        wr(kTcbA, PSX_TCB_IN_USE);
        wr(kTcbA + PSX_TCB_EPC, kPcA);
        // The low mode bits are stored as after an exception, pushed by two: the restore turns
        // 0x14 into 0x05, so A starts with interrupts enabled.
        wr(kTcbA + PSX_TCB_SR, 0x40000404 | 0x10);
        wr(kTcbB, PSX_TCB_IN_USE);
        wr(kTcbB + PSX_TCB_EPC, kPcB);
        wr(reg_slot(kTcbB, 16), 0xBB00);
        wr(reg_slot(kTcbB, 29), 0x801FE000);
    }
    void TearDown() override {
        psx_irq_set_cause_ptr(nullptr);
        unsetenv("PSX_HLE_SCHEDULER");
        unsetenv("PSX_FIBER_STACK_KB");
        env_reset_for_test();
        psx_scheduler_reset_for_test();
        psx_dispatch_reset_for_test();
    }
    std::string log() const { return std::string(g_log, g_log + g_log_n); }
};

std::string crash_file() {
    std::ifstream in(kelvane_test::crash_path());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A is saved with kPcAcont as its resume address and B runs. When B ends with pc 0 the loop goes
// back to A, which goes on at that address and logs C, not the 'a' after its call.
TEST_F(Scheduler, DeterministicSwitchRunsTargetThenResumesOldThread) {
    psx_scheduler_run(&cpu);
    EXPECT_EQ("ABC", log());
    EXPECT_EQ(0xBB00u, g_s0_seen[1]);  // B's own registers
    EXPECT_EQ(0xAAAAu, g_s0_seen[2]);  // A's registers saved at the switch
    EXPECT_EQ(kTcbA, psx_sched_current_tcb(&cpu));
    EXPECT_EQ(0u, g_sched_return_tcb);
    EXPECT_EQ((uint32_t)PSX_SCHED_EXIT, g_sched_escape[PSX_SCHED_CMD]);
    EXPECT_EQ(0u, g_in_scheduler_run);
    EXPECT_EQ(kPcAcont, rd(kTcbA + PSX_TCB_EPC));
    EXPECT_EQ(2u, g_sched_escape_seq);  // the switch and the return-block switch
}

TEST_F(Scheduler, HostFiberSwitchRunsTargetOnItsOwnFiberAndComesBack) {
    setenv("PSX_HLE_SCHEDULER", "0", 1);
    env_reset_for_test();
    ASSERT_EQ(0, psx_hle_scheduler_enabled());
    psx_scheduler_run(&cpu);
    EXPECT_EQ("ABa", log());
    EXPECT_EQ(0xBB00u, g_s0_seen[1]);
    EXPECT_EQ(0xAAAAu, g_s0_seen[2]);  // A's context restored after the switch
    EXPECT_EQ(kTcbA, psx_sched_current_tcb(&cpu));
    EXPECT_EQ(2u, g_pc0_reason);
    const PsxHostThread* b = psx_find_host_thread(kTcbB);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(1u, b->finished);
    EXPECT_NE(nullptr, g_main_fiber);
}

TEST_F(Scheduler, ChangeThreadSystemCallSwitchesInBothModes) {
    wr(kTcbA + PSX_TCB_EPC, 0xBFC05000);
    psx_scheduler_run(&cpu);
    EXPECT_EQ("SBC", log());

    g_log_n = 0;
    psx_scheduler_reset_for_test();
    setenv("PSX_HLE_SCHEDULER", "0", 1);
    env_reset_for_test();
    wr(kPcb, kTcbA);
    // The first run left kPcAcont in A's block, so the entry address is written again; otherwise
    // the second run would start at the continuation.
    wr(kTcbA + PSX_TCB_EPC, 0xBFC05000);
    psx_scheduler_run(&cpu);
    EXPECT_EQ("SBs", log());
    EXPECT_EQ(0xAAAAu, g_s0_seen[2]);
}

TEST_F(Scheduler, HostFibersAreResumedWhereTheySwitchedAway) {
    setenv("PSX_HLE_SCHEDULER", "0", 1);
    env_reset_for_test();
    wr(kTcbA + PSX_TCB_EPC, 0xBFC04000);
    wr(kTcbB + PSX_TCB_EPC, 0xBFC04100);
    psx_scheduler_run(&cpu);
    // A logs P and switches; B logs O and switches; A comes back with p and switches again; B
    // comes back with o and ends; that returns control to A, which logs q.
    EXPECT_EQ("POpoq", log());
    EXPECT_EQ(kTcbA, psx_sched_current_tcb(&cpu));
    const PsxHostThread* b = psx_find_host_thread(kTcbB);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(1u, b->finished);
    EXPECT_EQ((uint32_t)PSX_SCHED_EXIT, g_sched_escape[PSX_SCHED_CMD]);
}

// An escape asked for on the switched-to thread (on its own fiber in host-fiber
// mode) runs with that thread's registers and leaves it the current thread.
TEST_F(Scheduler, EscapeFromASwitchedToThreadKeepsItsRegistersInBothModes) {
    struct Case {
        const char* hle;
        const char* log;
    };
    // In deterministic mode B's end after K still leads back to A's saved address, hence the C. On
    // host fibers the run ends with K, and A's 'a' is not reached.
    const Case cases[] = {{"1", "AbKC"}, {"0", "AbK"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hle);
        g_log_n = 0;
        g_tcb_at_resume = 0;
        psx_scheduler_reset_for_test();
        setenv("PSX_HLE_SCHEDULER", c.hle, 1);
        env_reset_for_test();
        wr(kPcb, kTcbA);
        wr(kTcbA + PSX_TCB_EPC, kPcA);
        wr(kTcbB + PSX_TCB_EPC, kPcBResume);
        psx_scheduler_run(&cpu);
        EXPECT_EQ(c.log, log());
        ASSERT_GE(g_log_n, 3u);
        EXPECT_EQ(0xB0B0u, g_s0_seen[2]) << "the resume PC runs with the requester's registers";
        EXPECT_EQ(kTcbB, g_tcb_at_resume) << "the thread words stay as they were at the request";
        EXPECT_EQ(0u, g_in_scheduler_run);
    }
}

// A handler that makes thread B current (what a ChangeThread inside it does).
void handler_switches_to_b(CPUState* cpu, uint32_t) {
    wr(kPcb, kTcbB);
    cpu->pc = 0;
}

// A thread switch made by the interrupt handler long-jumps to the scheduler
// loop, at once or deferred to the next check; with no loop running there is
// nowhere to jump, so it stops with a report instead of using a stale buffer.
TEST_F(Scheduler, InterruptThreadSwitchOutsideTheLoopStops) {
    // checks is the number of interrupt checks needed to reach the stop: one when the switch is
    // made at once, two when it is put off.
    struct Case {
        const char* defer;
        int checks;
    };
    const Case cases[] = {{"0", 1}, {"1", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defer);
        setenv("PSX_DEFER_SWITCH", c.defer, 1);
        env_reset_for_test();
        interrupts_init();
        // The handler of the previous case left B current; without this the second case would have
        // no switch to make.
        wr(kPcb, kTcbA);
        psx_irq_set_handler_dispatch(handler_switches_to_b);
        psx_write_word(0x1F801074, 1);  // I_MASK: VBlank
        psx_irq_raise(0, 0);
        cpu.cop0[PSX_COP0_SR] = 0x401;
        g_psx_dispatch_depth = 1;  // inside a dispatch: a switch may wait for the next check
        const std::string msg = kelvane_test::fatal_message_of([&] {
            for (int i = 0; i < c.checks; ++i) psx_check_interrupts_at(&cpu, 0x80010000);
        });
        EXPECT_EQ("scheduler: long jump requested outside the scheduler loop", msg);
        EXPECT_EQ(0u, g_in_scheduler_run);
        g_psx_dispatch_depth = 0;
    }
    // The handler and PSX_DEFER_SWITCH are not covered by TearDown, so they are put back here for
    // the tests that follow.
    psx_irq_set_handler_dispatch(nullptr);
    unsetenv("PSX_DEFER_SWITCH");
    env_reset_for_test();
    interrupts_init();
}

TEST_F(Scheduler, InvalidCurrentBlockFallsBackToExistingPc) {
    wr(kPcb, kBase + 100);  // not a multiple of 192 from the base
    // A's block still says kPcA, so a log of C shows that the block was passed over and pc used.
    cpu.pc = kPcAcont;
    psx_scheduler_run(&cpu);
    EXPECT_EQ("C", log());
}

TEST_F(Scheduler, NonDispatchableResumePcInCurrentBlockIsFatal) {
    // The block itself is valid here, so its bad resume address stops the run; there is no
    // fallback to pc as there is for a bad block.
    wr(kTcbA + PSX_TCB_EPC, 0);
    const std::string msg = kelvane_test::fatal_message_of([&] { psx_scheduler_run(&cpu); });
    EXPECT_EQ("scheduler: TCB 0x80004000 has non-dispatchable resume PC 0x00000000", msg);
    EXPECT_EQ(msg + "\n", crash_file());
}

TEST_F(Scheduler, ResumeAtDispatchesTheResumePcDirectly) {
    // fn_resume_target asks for kPcAcont, which runs next as C. The top-level flag outlives the
    // run and stays set until it is cleared.
    wr(kTcbA + PSX_TCB_EPC, kPcResume);
    psx_scheduler_run(&cpu);
    EXPECT_EQ("RC", log());
    EXPECT_EQ(1, psx_scheduler_top_level_resume_active());
    psx_scheduler_top_level_resume_clear();
    EXPECT_EQ(0, psx_scheduler_top_level_resume_active());
}

TEST_F(Scheduler, ResumeAtRefusesTheSentinelAndZero) {
    EXPECT_EQ("savestate restore: non-dispatchable resume PC 0x80000048",
              kelvane_test::fatal_message_of([] { psx_scheduler_resume_at(0x80000048); }));
    EXPECT_EQ("savestate restore: non-dispatchable resume PC 0x80000048\n", crash_file());
    EXPECT_EQ("savestate restore: non-dispatchable resume PC 0x00000000",
              kelvane_test::fatal_message_of([] { psx_scheduler_resume_at(0); }));
}

TEST_F(Scheduler, ReturnToLobbyLeavesTheLoop) {
    wr(kTcbA + PSX_TCB_EPC, kPcLobby);
    psx_scheduler_run(&cpu);
    EXPECT_EQ("L", log());
    EXPECT_EQ((uint32_t)PSX_SCHED_LOBBY, g_sched_escape[PSX_SCHED_CMD]);
    EXPECT_EQ(1, psx_return_to_lobby_requested());
    psx_clear_return_to_lobby();
    EXPECT_EQ(0, psx_return_to_lobby_requested());
    // Outside the loop the request is only noted.
    psx_request_return_to_lobby();
    EXPECT_EQ(1, psx_return_to_lobby_requested());
}

TEST_F(Scheduler, ChangeThreadToTheRunningThreadOnlyReportsIt) {
    cpu.gpr[31] = 0x1234;
    cpu.gpr[16] = 0x55;
    psx_sched_change_thread(&cpu, kTcbA);
    const PsxThreadEventRecord e = psx_sched_last_thread_event();
    // Kind 5 reports a switch to the thread already running, with the same block in a and b and ra
    // in extra. Nothing is saved: s0 is 0x55 in the CPU, yet its slot still holds the 0 from
    // SetUp.
    EXPECT_EQ(5u, e.kind);
    EXPECT_EQ(kTcbA, e.a);
    EXPECT_EQ(kTcbA, e.b);
    EXPECT_EQ(0x1234u, e.extra);
    EXPECT_EQ(0x55u, cpu.gpr[16]);
    EXPECT_EQ(kTcbA, psx_sched_current_tcb(&cpu));
    EXPECT_EQ(0u, rd(reg_slot(kTcbA, 16)));
}

// Kind 4 covers a target that is not a valid block and a missing current block; kind 7 is a valid
// block that is not in use. The last call shows the order: B is still free, but with no PCB
// pointer the answer is 4, so that check comes first.
TEST_F(Scheduler, ChangeThreadRefusals) {
    psx_sched_change_thread(&cpu, 0);
    EXPECT_EQ(4u, psx_sched_last_thread_event().kind);
    psx_sched_change_thread(&cpu, kBase + 8);
    EXPECT_EQ(4u, psx_sched_last_thread_event().kind);
    wr(kTcbB, PSX_TCB_FREE);
    psx_sched_change_thread(&cpu, kTcbB);
    EXPECT_EQ(7u, psx_sched_last_thread_event().kind);
    wr(PSX_GUEST_PCB_PTR, 0);
    psx_sched_change_thread(&cpu, kTcbB);
    EXPECT_EQ(4u, psx_sched_last_thread_event().kind);
    EXPECT_EQ(0u, psx_sched_current_tcb(&cpu));
}

TEST_F(Scheduler, SaveAndRestorePushAndPopTheModeStack) {
    for (uint32_t r = 1; r < 32; ++r) cpu.gpr[r] = 0x100 + r;
    cpu.hi = 0x11;
    cpu.lo = 0x22;
    // The save shifts the mode bits left by two, as an exception does: 0x05 becomes 0x14. The
    // restore shifts them back and fills with zeros, which gives 0x05 again.
    cpu.cop0[PSX_COP0_SR] = 0x40000F05;
    cpu.cop0[PSX_COP0_CAUSE] = 0x400;
    psx_save_context_to_tcb(&cpu, kTcbB, 0x80010000);
    EXPECT_EQ(0x40000F14u, rd(kTcbB + PSX_TCB_SR));
    // Register 26 held 0x11A but is saved as 0; on restore it receives the resume address instead.
    EXPECT_EQ(0u, rd(reg_slot(kTcbB, 26)));
    EXPECT_EQ(0x101u, rd(reg_slot(kTcbB, 1)));
    EXPECT_EQ(0x11Fu, rd(reg_slot(kTcbB, 31)));
    EXPECT_EQ(0x80010000u, rd(kTcbB + PSX_TCB_EPC));
    EXPECT_EQ(0x11u, rd(kTcbB + PSX_TCB_HI));
    EXPECT_EQ(0x400u, rd(kTcbB + PSX_TCB_CAUSE));
    EXPECT_EQ(0u, g_thread_ctx_ring[0].kind);

    // Starts from a copy so that the memory callbacks stay in place. The general registers and SR
    // are then cleared, so the values checked there must come from the block.
    CPUState other = cpu;
    std::memset(other.gpr, 0, sizeof other.gpr);
    other.cop0[PSX_COP0_SR] = 0;
    EXPECT_EQ(0x80010000u, psx_restore_context_from_tcb(&other, kTcbB));
    EXPECT_EQ(0x40000F05u, other.cop0[PSX_COP0_SR]);
    EXPECT_EQ(0x80010000u, other.gpr[26]);
    EXPECT_EQ(0x11Fu, other.gpr[31]);
    EXPECT_EQ(0x22u, other.lo);
    EXPECT_EQ(1u, g_thread_ctx_ring[1].kind);
}

TEST_F(Scheduler, SentinelResumePcIsNeverSavedOrRestored) {
    EXPECT_EQ("fatal: exception sentinel 0x80000048 persisted in TCB 0x800040C0 resume PC (save_context_to_tcb)",
              kelvane_test::fatal_message_of([&] { psx_save_context_to_tcb(&cpu, kTcbB, 0x80000048); }));
    wr(kTcbB + PSX_TCB_EPC, 0x80000048);
    EXPECT_EQ("fatal: exception sentinel 0x80000048 persisted in TCB 0x800040C0 resume PC (restore_context_from_tcb)",
              kelvane_test::fatal_message_of([&] { psx_restore_context_from_tcb(&cpu, kTcbB); }));
}

TEST_F(Scheduler, BlockValidityAndState) {
    EXPECT_EQ(PSX_TCB_IN_USE, psx_tcb_state(&cpu, kTcbB));
    EXPECT_EQ(0u, psx_tcb_state(&cpu, 0));
    EXPECT_EQ(0u, psx_tcb_state(&cpu, kBase - 192));
    // kBase + 768 is the first address past the four blocks; kBase + 191 below is inside the table
    // but not at the start of a block.
    EXPECT_EQ(0u, psx_tcb_state(&cpu, kBase + 4 * 192));
    EXPECT_EQ(0, psx_tcb_valid(&cpu, kBase + 191));
    // With a table size of 0 no address is in range, not even a block that still marks itself in
    // use.
    wr(PSX_GUEST_TCB_BYTES, 0);
    EXPECT_EQ(0, psx_tcb_valid(&cpu, kTcbA));
    EXPECT_EQ(1, psx_is_dispatchable(0x80010000));
    EXPECT_EQ(0, psx_is_dispatchable(0x80000048));
    EXPECT_EQ(0, psx_is_dispatchable(0));
}

TEST_F(Scheduler, HostThreadTableIsBounded) {
    // The reset in SetUp leaves the table empty, so exactly PSX_HOST_THREAD_SLOTS requests succeed
    // and the next one stops with a report.
    for (uint32_t i = 0; i < PSX_HOST_THREAD_SLOTS; ++i) ASSERT_NE(nullptr, psx_alloc_host_thread());
    EXPECT_EQ("BIOS thread fiber table full", kelvane_test::fatal_message_of([] { psx_alloc_host_thread(); }));
}

TEST_F(Scheduler, ThreadModeSwitch) {
    struct Case {
        const char* value;  // null = unset
        int fallback;
        int expect;
    };
    // "0" turns the mode off and other text, such as "yes", turns it on. An empty value counts as
    // unset: then the default decides, which is why the empty string appears with both 0 and 1.
    const Case cases[] = {{"0", 1, 0}, {"1", 0, 1}, {"yes", 0, 1}, {"", 0, 0}, {"", 1, 1}, {nullptr, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        psx_scheduler_reset_for_test();
        if (c.value)
            setenv("PSX_HLE_SCHEDULER", c.value, 1);
        else
            unsetenv("PSX_HLE_SCHEDULER");
        env_reset_for_test();
        psx_hle_scheduler_set_default(c.fallback);
        EXPECT_EQ(c.expect, psx_hle_scheduler_enabled());
    }
}

TEST_F(Scheduler, FiberStackSize) {
    struct Case {
        const char* value;
        uint32_t kb;
    };
    // Sizes are in KiB with a floor of 256, so 100 becomes 256, while 257 is kept without rounding
    // up. Empty and unset both give 1024, or 1048576 bytes.
    const Case cases[] = {{"100", 256}, {"", 1024}, {nullptr, 1024}, {"257", 257}, {"4096", 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        psx_scheduler_reset_for_test();
        if (c.value)
            setenv("PSX_FIBER_STACK_KB", c.value, 1);
        else
            unsetenv("PSX_FIBER_STACK_KB");
        env_reset_for_test();
        EXPECT_EQ(c.kb * 1024u, psx_fiber_stack_bytes());
    }
}

}  // namespace
