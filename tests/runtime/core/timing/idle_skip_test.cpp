// Idle-loop skip: observations at the interrupt checks of a waiting guest loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/core/cpu/interp.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/cycles_scale.h"
#include "runtime/core/timing/idle_exit.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/timing/irq_internal.h"
#include "runtime/core/timing/irq_quick.h"
#include "runtime/host/env.h"
#include "tests/runtime/core/timing/cycles_fakes.h"

namespace {

using cyc_test::CycleCore;
using cyc_test::fake;
using cyc_test::kIrq;

constexpr uint32_t k_loop = 0x80010000;
constexpr uint32_t k_quantum = 12;

uint32_t s_written_addr;
uint32_t s_written_val;
void fake_host_write(uint32_t address, uint32_t value) {
    s_written_addr = address;
    s_written_val = value;
}

class IdleSkip : public CycleCore {
protected:
    void SetUp() override {
        CycleCore::SetUp();
        setenv("PSX_IDLE_SKIP", "1", 1);
        unsetenv("PSX_IDLE_SKIP_EXT");
        restart_machine();
    }
    void restart_machine() {
        cyc_test::reset_cycle_core();
        env_reset_for_test();
        fake().distance[kIrq] = 100000;  // next VBlank
        fake().i_mask = 1;
        s_written_addr = s_written_val = 0;
        cpu = cyc_test::fresh_cpu();
    }
    void TearDown() override {
        unsetenv("PSX_IDLE_SKIP");
        unsetenv("PSX_IDLE_SKIP_EXT");
        env_reset_for_test();
        CycleCore::TearDown();
    }
    // The cycles from the next note (a pass of quantum cycles on) to the
    // devices' next event, whose distance counts from where they were last
    // caught up.
    static uint64_t next_note_to_event(uint32_t quantum = k_quantum) {
        return psx_cycles_devices_synced_cycle() + fake().distance[kIrq] - psx_get_cycle_count() - quantum;
    }
    // One loop iteration: quantum cycles, then the check at the loop head.
    uint64_t iterate(uint32_t quantum = k_quantum, uint32_t pc = k_loop) {
        psx_advance_cycles(quantum);
        const uint64_t before = psx_get_cycle_count();
        psx_idle_note_check(&cpu, pc);
        return psx_get_cycle_count() - before;
    }
};

TEST_F(IdleSkip, OffUnlessTheSwitchIsOne) {
    for (const char* v : {"0", "", "yes"}) {
        setenv("PSX_IDLE_SKIP", v, 1);
        env_reset_for_test();
        EXPECT_EQ(psx_idle_skip_is_enabled(), 0) << v;
        for (int i = 0; i < 10; ++i) EXPECT_EQ(iterate(), 0u);
    }
    setenv("PSX_IDLE_SKIP", "1x", 1);
    env_reset_for_test();
    EXPECT_EQ(psx_idle_skip_is_enabled(), 1);
}

TEST_F(IdleSkip, IdenticalIterationsAreSkippedAtTheSixthObservationToTheNextEvent) {
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(iterate(), 0u) << i;
    const uint64_t to_event = next_note_to_event();
    const uint64_t skipped = iterate();
    // Short of the event by less than a pass: the pass that reaches it runs.
    EXPECT_LT(skipped, to_event);
    EXPECT_GE(skipped + k_quantum, to_event);
    EXPECT_EQ(skipped % k_quantum, 0u);
    EXPECT_EQ(g_idle_skip_count, 1u);
    EXPECT_EQ(g_idle_skip_cycles, skipped);
    EXPECT_EQ(g_idle_skip_last_pc, k_loop);
    EXPECT_EQ(g_idle_skip_last_quantum, k_quantum);
    // The streak starts again: the next skip needs four more matching iterations.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(iterate(), 0u);
}

// Each pass as the interpreter runs it: its instructions, then the check at
// the loop's head, whose note comes before the check's own counts.
class IdleSkipCounted : public IdleSkip {
protected:
    static constexpr uint64_t k_pass_insns = 3;
    uint64_t pass() {
        psx_advance_cycles(k_quantum);
        g_dirty_ram_insns_run += k_pass_insns;
        const uint64_t before = psx_get_cycle_count();
        psx_idle_note_check(&cpu, k_loop);
        ++g_irq_stats.cp_entries;
        ++g_irq_stats.cp_fast_empty;
        ++g_irq.fast_maintenance;
        return psx_get_cycle_count() - before;
    }
};

// A jump counts the instructions and the quiet checks of the passes it stands
// for, as running them would.
TEST_F(IdleSkipCounted, AJumpCountsTheInstructionsAndChecksOfThePassesItStandsFor) {
    const uint64_t insns = g_dirty_ram_insns_run, entries = g_irq_stats.cp_entries;
    const uint64_t empty = g_irq_stats.cp_fast_empty;
    const uint32_t fast = g_irq.fast_maintenance;
    const uint32_t distance = fake().distance[kIrq];
    uint64_t skipped = 0, passes = 0, to_event = 0;
    while (!skipped && passes < 12) {
        to_event = next_note_to_event();
        skipped = pass();
        ++passes;
    }
    ASSERT_GT(skipped, 0u);
    EXPECT_EQ(skipped % k_quantum, 0u);
    EXPECT_LT(skipped, to_event) << "the pass that reaches the event runs";
    EXPECT_GE(skipped + k_quantum, to_event) << "the jump stops within a pass of the event";
    const uint64_t ran = passes + skipped / k_quantum;
    EXPECT_EQ(g_dirty_ram_insns_run - insns, ran * k_pass_insns);
    EXPECT_EQ(g_irq_stats.cp_entries - entries, ran);
    EXPECT_EQ(g_irq_stats.cp_fast_empty - empty, ran);
    EXPECT_EQ(g_irq.fast_maintenance - fast, uint32_t(ran));
    // The fourth pass after a jump would jump again (as with no counts), but
    // not over an observation that had an evaluating check.
    fake().distance[kIrq] = distance;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pass(), 0u);
    ++g_irq_stats.cp_entries;
    EXPECT_EQ(pass(), 0u);
    EXPECT_GT(pass(), 0u) << "the observations after it jump";
}

TEST_F(IdleSkip, LoopThatTouchesADeviceIsNeverSkipped) {
    for (int i = 0; i < 40; ++i) {
        g_mmio_access_count++;
        EXPECT_EQ(iterate(), 0u) << i;
    }
    EXPECT_EQ(g_idle_skip_count, 0u);
}

TEST_F(IdleSkip, ChangingQuantumOrRegistersOrStoresDelaysTheSkip) {
    struct Case {
        const char* what;
        void (*disturb)(CPUState*);
    };
    const Case cases[] = {
        {"a register grows", [](CPUState* c) { c->gpr[5] += 1; }},
        {"two registers count down", [](CPUState* c) { c->gpr[5] -= 1; c->gpr[6] -= 1; }},
        {"hi changes", [](CPUState* c) { c->hi += 1; }},
        {"a store", [](CPUState*) { g_guest_store_count++; }},
        {"a device access", [](CPUState*) { g_mmio_access_count++; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart_machine();
        for (int i = 0; i < 4; ++i) iterate();
        c.disturb(&cpu);
        EXPECT_EQ(iterate(), 0u);
        EXPECT_EQ(iterate(), 0u);
        EXPECT_EQ(g_idle_skip_count, 0u);
    }
}

// A register that moves by +1 and -1 in turn comes back every second pass: a
// wait of two passes, jumped by an even number of them (the register as the
// jump found it), short of the event. One moved by +1 and +2 in turn never
// comes back: never skipped, and soon left to run unobserved as a busy loop.
TEST_F(IdleSkip, ARegisterThatFlipsEveryPassIsAWaitOfTwoPasses) {
    uint64_t skipped = 0;
    for (int i = 0; i < 12 && !skipped; ++i) {
        cpu.gpr[3] ^= 1;
        const uint64_t to_event = next_note_to_event();
        const uint32_t before = cpu.gpr[3];
        skipped = iterate();
        EXPECT_EQ(cpu.gpr[3], before) << i;
        if (skipped) {
            EXPECT_LT(skipped, to_event) << i;
            EXPECT_GE(skipped + 2 * k_quantum, to_event) << i;
        }
    }
    EXPECT_GT(skipped, 0u);
    EXPECT_EQ(skipped % (2 * k_quantum), 0u);
    EXPECT_EQ(g_idle_skip_count, 1u);
}

TEST_F(IdleSkip, ARegisterThatNeverComesBackCountsAsBusy) {
    for (int i = 0; i < 12; ++i) {
        cpu.gpr[3] += 1u + uint32_t(i & 1);
        EXPECT_EQ(iterate(), 0u) << i;
    }
    EXPECT_EQ(g_idle_skip_count, 0u);
    EXPECT_EQ(g_idle_busy_pc, k_loop);
}

// The loop at k_loop: t1 (r9) counts down and is tested after its step.
void put_countdown_loop() {
    psx_host_write_word(k_loop, 0x2529FFFF);      // addiu $t1, $t1, -1
    psx_host_write_word(k_loop + 4, 0x1520FFFE);  // bne   $t1, $zero, k_loop
    psx_host_write_word(k_loop + 8, 0);           // nop
}

// A short delay inside a busy routine, entered anew with six passes to go:
// it ends before four observations could confirm it, so it is left to run
// unobserved from its first, and at its next entry with as few from its
// first note on. Entered with many passes to go, it is observed and jumped.
TEST_F(IdleSkip, ACountdownEnteredWithFewPassesToGoIsBusyFromItsFirstObservation) {
    put_countdown_loop();
    const auto enter = [&](uint32_t count, int notes) {
        g_guest_store_count++;  // the routine around it stores
        iterate(k_quantum, k_loop + 0x100);
        cpu.gpr[9] = count;
        uint64_t skipped = 0;
        for (int n = 0; n < notes && cpu.gpr[9] > 1; ++n) {
            cpu.gpr[9]--;
            skipped += iterate();
        }
        return skipped;
    };
    EXPECT_EQ(0u, enter(6, 6));
    EXPECT_EQ(k_loop, g_idle_busy_pc) << "busy from its first observation";
    EXPECT_EQ(0u, enter(6, 1));
    EXPECT_EQ(k_loop, g_idle_busy_pc) << "busy at its next entry's first note";
    EXPECT_GT(enter(100000, 8), 0u) << "entered with many passes to go it is jumped";
    EXPECT_EQ(1u, g_idle_skip_count);
}

TEST_F(IdleSkip, CountdownRegisterLimitsTheSkipToTheLoopsExit) {
    struct Case {
        uint32_t at_sixth;  // the register's value at the sixth observation
        uint32_t skipped_iterations;  // 0xFFFFFFFF: as far as the next event
    };
    // A loop left within 64 passes is not jumped: the jump would not pay for itself.
    // (0xFFFFFFFA: entered at 0, so it runs 2^32 - 1 passes.)
    const Case cases[] = {{100, 99}, {65, 64}, {64, 0}, {40, 0}, {17, 0}, {2, 0}, {1, 0}, {0xFFFFFFFAu, 0xFFFFFFFFu}};
    for (const bool loop_words : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.at_sixth) + (loop_words ? " the loop's words" : " no loop there"));
            restart_machine();
            for (uint32_t a = 0; a < 12; a += 4) psx_host_write_word(k_loop + a, 0);
            if (loop_words) put_countdown_loop();
            cpu.gpr[9] = c.at_sixth + 6;
            for (int i = 0; i < 5; ++i) {
                cpu.gpr[9]--;
                EXPECT_EQ(iterate(), 0u);
            }
            cpu.gpr[9]--;
            const uint64_t to_event = next_note_to_event();
            const uint64_t skipped = iterate();
            if (!loop_words) {
                // Words that are no loop whose exit is read: never jumped.
                EXPECT_EQ(skipped, 0u);
                EXPECT_EQ(cpu.gpr[9], c.at_sixth);
            } else if (c.skipped_iterations == 0xFFFFFFFFu) {
                // Only the next event stops the skip.
                EXPECT_LT(skipped, to_event);
                EXPECT_GE(skipped + k_quantum, to_event);
                EXPECT_EQ(cpu.gpr[9], uint32_t(c.at_sixth - skipped / k_quantum));
            } else {
                EXPECT_EQ(skipped, c.skipped_iterations * k_quantum);
                EXPECT_EQ(cpu.gpr[9], c.at_sixth - c.skipped_iterations);
            }
        }
    }
}

// A short counting loop entered again and again (an outer loop's inner one):
// its exit comes too soon for a jump to pay for the notes, so it is never
// jumped and runs unobserved as a busy loop once its pattern is confirmed.
TEST_F(IdleSkip, AShortCountingLoopEnteredAgainIsLeftToRun) {
    put_countdown_loop();
    for (int entry = 0; entry < 3; ++entry) {
        SCOPED_TRACE(entry);
        cpu.gpr[9] = 30;
        for (int i = 0; i < 8; ++i) {
            cpu.gpr[9]--;
            EXPECT_EQ(iterate(), 0u) << i;
        }
        EXPECT_EQ(g_idle_busy_pc, k_loop);
    }
    EXPECT_EQ(g_idle_skip_count, 0u);
}

// The reader of a counting loop's exit, on loops at k_loop counting t1 (r9):
// the forms it follows and the ones it leaves alone.
TEST_F(IdleSkip, CountingLoopExitsAreReadFromTheLoopsWords) {
    constexpr uint64_t never = UINT64_MAX;
    const struct Case {
        const char* what;
        std::vector<uint32_t> words;
        uint32_t head, step;  // t1 at a pass's head, its change a pass
        bool read;
        uint64_t observations;
    } cases[] = {
        {"step, BNE to 0", {0x2529FFFF, 0x1520FFFE, 0}, 10, 0xFFFFFFFFu, true, 9},
        {"BGTZ, step in the slot", {0x1D20FFFF, 0x2529FFFF}, 10, 0xFFFFFFFFu, true, 10},
        {"an odd distance in steps of 2 never ends", {0x2529FFFE, 0x1520FFFE, 0}, 13, 0xFFFFFFFEu, true, never},
        {"a load in the body", {0x8D2A0000, 0x2529FFFF, 0x1520FFFD, 0}, 10, 0xFFFFFFFFu, false, 0},
        {"a second register carried", {0x256B0001, 0x2529FFFF, 0x1520FFFD, 0}, 10, 0xFFFFFFFFu, false, 0},
        {"a branch elsewhere", {0x2529FFFF, 0x15200005, 0}, 10, 0xFFFFFFFFu, false, 0},
        {"a JR in the slot", {0x2529FFFF, 0x1520FFFE, 0x03E00008}, 10, 0xFFFFFFFFu, false, 0},
        {"a step the words do not make", {0x2529FFFF, 0x1520FFFE, 0}, 10, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t a = 0; a < 16; a += 4) psx_host_write_word(k_loop + a, 0x1000FFFF);
        for (size_t i = 0; i < c.words.size(); ++i) psx_host_write_word(k_loop + uint32_t(4 * i), c.words[i]);
        cpu.gpr[9] = c.head;
        IdleLoopExit e{};
        ASSERT_EQ(idle_loop_exit_read(&cpu, k_loop, 9, c.step, &e), c.read);
        if (!c.read) continue;
        EXPECT_EQ(idle_loop_exit_observations(e, &cpu), c.observations);
        idle_loop_exit_land(e, &cpu, 4);
        EXPECT_EQ(cpu.gpr[9], c.head + 4 * c.step);
    }
}

TEST_F(IdleSkip, NothingIsSkippedPastTheCap) {
    fake().distance[kIrq] = 5000000;
    for (int i = 0; i < 5; ++i) iterate();
    EXPECT_EQ(iterate(), 0u);
    EXPECT_EQ(g_idle_skip_count, 0u);
}

TEST_F(IdleSkip, QuantumAtOrAboveTheBudgetIsNotSkipped) {
    fake().distance[kIrq] = 100000;
    for (int i = 0; i < 5; ++i) iterate(0x8000);
    fake().distance[kIrq] = 0x8000;
    EXPECT_EQ(iterate(0x8000), 0u);
}

TEST_F(IdleSkip, ForbiddenContextsForgetTheLoop) {
    struct Case {
        const char* what;
        int* flag;
    };
    int zero = 0;
    const Case cases[] = {{"call bail", &g_psx_call_bail}, {"lockstep mode", &g_ls_mode}, {"none", &zero}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart_machine();
        for (int i = 0; i < 4; ++i) iterate();
        *c.flag = 1;
        iterate();
        *c.flag = 0;
        zero = 0;
        // Forgotten: six more observations are needed (or one when nothing happened).
        const uint64_t s = iterate();
        if (c.flag == &zero) EXPECT_GT(s, 0u);
        else EXPECT_EQ(s, 0u);
    }
    in_exception = 1;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(iterate(), 0u);
    in_exception = 0;
}

TEST_F(IdleSkip, SuppressionAndReplayPauseTheDetection) {
    g_idle_note_suppress = 1;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(iterate(), 0u);
    g_idle_note_suppress = 0;
    g_ls_replay_active = 1;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(iterate(), 0u);
    g_ls_replay_active = 0;
}

TEST_F(IdleSkip, MemoryCountdownAtACounterSiteIsSkippedWithTheExtension) {
    setenv("PSX_IDLE_SKIP_EXT", "1", 1);
    env_reset_for_test();
    int track = 0;
    uint32_t last_addr = 0, last_val = 0;
    psx_idle_skip_set_host_writer(fake_host_write);
    psx_idle_skip_set_store_tracker(&track, &last_addr, &last_val);
    const uint32_t site = k_loop;
    psx_idle_skip_set_store_counter_sites(&site, 1);
    uint32_t counter = 100;
    auto store_iteration = [&] {
        counter--;
        g_guest_store_count++;
        last_addr = 0x80001000;
        last_val = counter;
        return iterate();
    };
    for (int i = 0; i < 5; ++i) EXPECT_EQ(store_iteration(), 0u) << i;
    EXPECT_EQ(track, 1);
    const uint64_t skipped = store_iteration();
    ASSERT_GT(skipped, 0u);
    const uint32_t n = uint32_t(skipped / k_quantum);
    EXPECT_EQ(s_written_addr, 0x80001000u);
    EXPECT_EQ(s_written_val, counter - n);
    EXPECT_GE(s_written_val, 1u);
}

TEST_F(IdleSkip, StoresWithoutTheExtensionRestartTheTracking) {
    for (int i = 0; i < 20; ++i) {
        g_guest_store_count++;
        EXPECT_EQ(iterate(), 0u);
    }
}

TEST_F(IdleSkip, StateLoadForgetsTheLoop) {
    for (int i = 0; i < 5; ++i) iterate();
    psx_cycles_resync_after_restore(nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(iterate(), 0u);
    EXPECT_GT(iterate(), 0u);
}

// A period of guest time whose first 8 K cycles show nothing like a wait (here
// a loop whose registers move as no wait's do) rests to its end: a wait there,
// even at another loop's head, is not looked at until the next period, where
// it is skipped as ever. The first period of a run rests as any other.
TEST_F(IdleSkip, ABusyStartRestsThePeriodAndTheNextOneSkipsTheWait) {
    constexpr uint64_t k_period = 0x20000, k_window = 0x2000;
    constexpr uint32_t k_wait = k_loop + 0x40;
    for (const uint64_t first : {uint64_t(0), 3 * k_period}) {
        restart_machine();
        ASSERT_LT(psx_get_cycle_count(), k_window / 2) << "the machine starts early in the first period";
        if (first) psx_advance_cycles(first - psx_get_cycle_count());
        fake().distance[kIrq] = 100000;
        const uint64_t start = psx_get_cycle_count() & ~(k_period - 1);
        ASSERT_EQ(start, first);
        while (psx_get_cycle_count() - start < k_window + k_quantum) {
            cpu.gpr[5] += 3;
            cpu.gpr[6] += 1;
            ASSERT_EQ(iterate(), 0u) << first;
        }
        EXPECT_EQ(g_idle_rest_until, start + k_period) << first;
        for (int i = 0; i < 40; ++i) EXPECT_EQ(iterate(k_quantum, k_wait), 0u) << first << " resting " << i;
        EXPECT_EQ(g_idle_skip_count, 0u) << first;
        psx_advance_cycles(start + k_period - psx_get_cycle_count());
        fake().distance[kIrq] = 100000;  // the VBlank passed on the way: the next one
        uint64_t skipped = 0;
        for (int i = 1; i <= 7 && skipped == 0; ++i) skipped = iterate(k_quantum, k_wait);
        EXPECT_GT(skipped, 0u) << first << ": a few observations into the next period skip";
        EXPECT_EQ(g_idle_skip_count, 1u) << first;
    }
}

// A pass slower than a wait's usual one (here 0x500 cycles) promises a wait
// that may yet be skipped, so the period does not rest at its window's end,
// as a pass that leaves the registers as they were does; but only until the
// loop bears it out (a pass as slow again, the same pattern again) or is left
// for another loop first: then the slow pass may have been the loop left and
// entered again between two notes, and the period rests as without it.
TEST_F(IdleSkip, ASlowPassKeepsThePeriodFromRestingOnlyIfTheLoopBearsItOut) {
    constexpr uint64_t k_period = 0x20000, k_window = 0x2000;
    struct Pass {
        uint32_t quantum;
        bool moves;
    };
    const struct {
        const char* name;
        std::vector<Pass> next;
        bool rests;
    } cases[] = {
        {"the next pass fast, counting", {{k_quantum, true}}, true},
        {"the next pass as slow, counting", {{0x500, true}}, false},
        {"the next pass slow but not as slow, counting", {{0x480, true}}, true},
        {"the next passes fast, as the slow one left them", {{k_quantum, false}, {k_quantum, false}}, false},
        {"the next pass fast, as the slow one left them, and no other", {{k_quantum, false}}, true},
    };
    for (const auto& c : cases) {
        restart_machine();
        const uint64_t start = psx_get_cycle_count() & ~(k_period - 1);
        ASSERT_LT(psx_get_cycle_count() - start, k_window / 2) << c.name;
        EXPECT_EQ(iterate(), 0u) << c.name;       // tracking starts
        EXPECT_EQ(iterate(0x500), 0u) << c.name;  // the slow pass: the snapshot
        for (const Pass& p : c.next) {
            if (p.moves) cpu.gpr[5] -= 1;  // a count
            EXPECT_EQ(iterate(p.quantum), 0u) << c.name;
        }
        // Past the window, at another loop's head: the loop is left.
        psx_advance_cycles(start + k_window + k_quantum - psx_get_cycle_count());
        for (int i = 0; i < 3; ++i) EXPECT_EQ(iterate(k_quantum, k_loop + 0x40), 0u) << c.name;
        EXPECT_EQ(g_idle_rest_until == start + k_period, c.rests) << c.name;
    }
}

}  // namespace
