#include <csetjmp>

#include "runtime/core/timing/video_timing.h"
#include "runtime/host/env.h"
#include "tests/runtime/core/timing/irq_fixture.h"

using namespace irq_test;

namespace {

constexpr uint32_t kResume = 0x80010000;

TEST_F(IrqTest, RaiseSetsStatusAndCauseBit10OnlyWhenMasked) {
    psx_irq_raise(2, 0);
    EXPECT_EQ(4u, i_stat);
    EXPECT_EQ(0u, cpu.cop0[PSX_COP0_CAUSE] & 0x400);
    i_mask = 4;
    psx_irq_refresh_cause_ip2();
    EXPECT_EQ(0x400u, cpu.cop0[PSX_COP0_CAUSE] & 0x400);
    psx_irq_raise(11, 0);  // not a line of the controller
    psx_irq_raise(40, 0);
    EXPECT_EQ(4u, i_stat);
}

TEST_F(IrqTest, VBlankDeliveryPushesSrAndSetsEpcAndCause) {
    i_mask = 1;
    i_stat = 1;
    cpu.cop0[PSX_COP0_SR] = 0x401;
    cpu.cop0[PSX_COP0_CAUSE] = 0x7C;  // stale exception code
    psx_check_interrupts_at(&cpu, kResume);
    ASSERT_EQ(1, g_probe.calls);
    EXPECT_EQ(0x80001234u, g_probe.first.pc);
    EXPECT_EQ(0x80001234u, g_probe.first.k0);  // the vector's LUI/ADDIU register gets the address
    EXPECT_EQ(0x404u, g_probe.first.sr);        // IEc/KUc moved to IEp/KUp
    EXPECT_EQ(kResume, g_probe.first.epc);
    EXPECT_EQ(0x400u, g_probe.first.cause);     // code 0, IP2 set
    EXPECT_EQ(1, g_probe.first.in_exc);
    EXPECT_EQ(kResume, cpu.cop0[PSX_COP0_EPC]);
    // The handler returned without RFE: the mode stack is popped, the handler state left.
    EXPECT_EQ(0x401u, cpu.cop0[PSX_COP0_SR]);
    EXPECT_EQ(0, psx_get_in_exception());
    EXPECT_EQ(0u, exception_nest_depth);
}

// The post-load probe's delivery counter moves with each delivered VBlank
// interrupt and with nothing else.
TEST_F(IrqTest, DeliveredVBlanksAreCounted) {
    const uint64_t before = g_vblank_deliver_count;
    i_mask = 4;
    i_stat = 4;  // CD-ROM only
    cpu.cop0[PSX_COP0_SR] = 0x401;
    psx_check_interrupts_at(&cpu, kResume);
    EXPECT_EQ(before, g_vblank_deliver_count);
    i_mask = 1;
    i_stat = 1;
    psx_advance_cycles(10000);  // past the cooldown
    psx_check_interrupts_at(&cpu, kResume);
    EXPECT_EQ(before + 1, g_vblank_deliver_count);
}

TEST_F(IrqTest, BevSelectsTheRomVector) {
    i_mask = i_stat = 1;
    cpu.cop0[PSX_COP0_SR] = 0x401 | (1u << 22);
    psx_check_interrupts_at(&cpu, kResume);
    ASSERT_EQ(1, g_probe.calls);
    EXPECT_EQ(0xBFC00180u, g_probe.first.pc);
}

TEST_F(IrqTest, NothingIsDeliveredWhileMaskedOrDisabled) {
    struct Case {
        uint32_t sr, stat, mask;
    } cases[] = {{0x400, 1, 1}, {0x001, 1, 1}, {0x401, 1, 0}, {0x401, 0, 1}};
    for (const Case& c : cases) {
        interrupts_init();
        g_probe = Probe{};
        cpu.cop0[PSX_COP0_SR] = c.sr;
        i_stat = c.stat;
        i_mask = c.mask;
        psx_check_interrupts_at(&cpu, kResume);
        EXPECT_EQ(0, g_probe.calls) << std::hex << c.sr << " " << c.stat << " " << c.mask;
        EXPECT_EQ(0, psx_interrupt_delivery_needed(&cpu));
    }
}

TEST_F(IrqTest, SoftwareInterruptWithSrBit10ClearOnlyWithoutEnabledHardwareLine) {
    cpu.cop0[PSX_COP0_SR] = 0x101;  // IEc + IM0, IM2 clear
    cpu.cop0[PSX_COP0_CAUSE] = 0x100;
    i_mask = 1;
    i_stat = 1;  // an enabled hardware line is pending: the masked fast path returns
    psx_check_interrupts_at(&cpu, kResume);
    EXPECT_EQ(0, g_probe.calls);
    i_stat = 0;
    psx_check_interrupts_at(&cpu, kResume);
    ASSERT_EQ(1, g_probe.calls);
    EXPECT_EQ(kResume, g_probe.first.epc);
}

TEST_F(IrqTest, UnchangedIStatCoolsDownFor8192Cycles) {
    i_mask = i_stat = 1;
    cpu.cop0[PSX_COP0_SR] = 0x401;
    psx_check_interrupts_at(&cpu, kResume);
    ASSERT_EQ(1, g_probe.calls);
    psx_cycle_count = 8191;
    psx_check_interrupts_at(&cpu, kResume);
    EXPECT_EQ(1, g_probe.calls);
    uint64_t cooldown = 0;
    psx_interrupt_delivery_diag(nullptr, nullptr, nullptr, nullptr, &cooldown, nullptr);
    EXPECT_EQ(0, psx_interrupt_delivery_needed(&cpu));
    psx_cycle_count = 8192;
    EXPECT_EQ(1, psx_interrupt_delivery_needed(&cpu));
    psx_check_interrupts_at(&cpu, kResume);
    EXPECT_EQ(2, g_probe.calls);
}

TEST_F(IrqTest, AcknowledgingTheControllerLineLeavesNoCooldown) {
    i_mask = 0x81;
    i_stat = 0x81;
    cpu.cop0[PSX_COP0_SR] = 0x401;
    g_probe.action = [](CPUState*) { i_stat &= ~0x80u; };  // ack bit 7 only; VBlank stays pending
    psx_check_interrupts_at(&cpu, kResume);
    ASSERT_EQ(1, g_probe.calls);
    g_probe.action = nullptr;
    psx_check_interrupts_at(&cpu, kResume);  // same cycle, no cooldown
    EXPECT_EQ(2, g_probe.calls);
}

TEST_F(IrqTest, AcknowledgingEverythingCoolsDownFor128Cycles) {
    i_mask = i_stat = 1;
    cpu.cop0[PSX_COP0_SR] = 0x401;
    g_probe.action = [](CPUState*) { i_stat = 0; };
    psx_check_interrupts_at(&cpu, kResume);
    ASSERT_EQ(1, g_probe.calls);
    i_stat = 1;
    psx_cycle_count = 127;
    psx_check_interrupts_at(&cpu, kResume);
    EXPECT_EQ(1, g_probe.calls);
    psx_cycle_count = 128;
    psx_check_interrupts_at(&cpu, kResume);
    EXPECT_EQ(2, g_probe.calls);
}

TEST_F(IrqTest, ZeroResumePcUsesTheSentinelAndClearsItsWord) {
    put_word(PSX_EXCEPTION_SENTINEL, 0xDEADBEEF);
    i_mask = i_stat = 1;
    cpu.cop0[PSX_COP0_SR] = 0x401;
    g_probe.action = [](CPUState* c) {
        EXPECT_EQ(3u, g_exc_escape_reason);
        c->gpr[8] = 0x1111;
    };
    cpu.gpr[8] = 0x2222;
    psx_check_interrupts(&cpu);
    ASSERT_EQ(1, g_probe.calls);
    EXPECT_EQ(PSX_EXCEPTION_SENTINEL, g_probe.first.epc);
    EXPECT_EQ(0u, get_word(PSX_EXCEPTION_SENTINEL));
    EXPECT_EQ(0x2222u, cpu.gpr[8]);  // sentinel deliveries always put registers back
}

TEST_F(IrqTest, MisalignedOrOutOfRangeResumeFallsBackToTheSentinel) {
    for (uint32_t resume : {0x80010002u, 0x80400000u, 0x1F801070u}) {
        interrupts_init();
        g_probe = Probe{};
        i_mask = i_stat = 1;
        cpu.cop0[PSX_COP0_SR] = 0x401;
        psx_check_interrupts_at(&cpu, resume);
        ASSERT_EQ(1, g_probe.calls);
        EXPECT_EQ(PSX_EXCEPTION_SENTINEL, g_probe.first.epc) << std::hex << resume;
    }
    interrupts_init();
    g_probe = Probe{};
    i_mask = i_stat = 1;
    cpu.cop0[PSX_COP0_SR] = 0x401;
    psx_check_interrupts_at(&cpu, 0xBFC01000u);  // ROM code is a valid EPC
    EXPECT_EQ(0xBFC01000u, g_probe.first.epc);
}

TEST_F(IrqTest, RfeToEpcRestoresRegistersUnderTheDefaultRule) {
    i_mask = i_stat = 1;
    cpu.cop0[PSX_COP0_SR] = 0x401;
    cpu.gpr[8] = 0x2222;
    cpu.hi = 5;
    g_probe.action = [](CPUState* c) {
        c->gpr[8] = 0x1111;
        c->hi = 6;
        i_stat = 0;
        guest_rfe(c);
        ADD_FAILURE() << "RFE escape did not leave the handler";
    };
    psx_check_interrupts_at(&cpu, kResume);
    ASSERT_EQ(1, g_probe.calls);
    EXPECT_EQ(0x2222u, cpu.gpr[8]);
    EXPECT_EQ(5u, cpu.hi);
    EXPECT_EQ(0x401u, cpu.cop0[PSX_COP0_SR]);  // RFE popped it; no second pop
    const PsxIrqContext& e = g_irqctx_ring[(g_irqctx_seq - 1) & (PSX_IRQCTX_RING - 1)];
    EXPECT_EQ(1u, e.reason);
    EXPECT_EQ(1u, e.same_thread);
    EXPECT_EQ(1u, e.restored);
    EXPECT_EQ(kResume, e.exit_pc);
}

TEST_F(IrqTest, SameThreadRestoreZeroNeverRestoresUnlessTheSentinelWasUsed) {
    setenv("PSX_SAME_THREAD_RESTORE", "0", 1);
    env_reset_for_test();
    i_mask = i_stat = 1;
    cpu.cop0[PSX_COP0_SR] = 0x401;
    cpu.gpr[8] = 0x2222;
    g_probe.action = [](CPUState* c) {
        c->gpr[8] = 0x1111;
        i_stat = 0;
        guest_rfe(c);
    };
    psx_check_interrupts_at(&cpu, kResume);
    ASSERT_EQ(1, g_probe.calls);
    EXPECT_EQ(0x1111u, cpu.gpr[8]);

    // Sentinel EPC, handler returns without RFE: reason 3 restores.
    interrupts_init();
    g_probe = Probe{};
    i_mask = i_stat = 1;
    cpu.gpr[8] = 0x2222;
    g_probe.action = [](CPUState* c) { c->gpr[8] = 0x1111; };
    psx_check_interrupts_at(&cpu, 0);
    ASSERT_EQ(1, g_probe.calls);
    EXPECT_EQ(0x2222u, cpu.gpr[8]);
}

TEST_F(IrqTest, RestoreStateEscapeDispatchesTheRestoredPc) {
    i_mask = i_stat = 1;
    cpu.cop0[PSX_COP0_SR] = 0x401;
    g_probe.action = [](CPUState* c) {
        if (g_probe.calls == 1) {
            c->pc = 0x80020000;
            psx_restore_state_escape();
            ADD_FAILURE() << "restore escape returned";
        }
    };
    psx_check_interrupts_at(&cpu, kResume);
    ASSERT_EQ(2, g_probe.calls);
    EXPECT_EQ(0x80020000u, g_probe.last.pc);
    const PsxIrqContext& e = g_irqctx_ring[(g_irqctx_seq - 1) & (PSX_IRQCTX_RING - 1)];
    EXPECT_EQ(1u, e.restore_escapes);
    EXPECT_EQ(0, psx_get_in_exception());
}

TEST_F(IrqTest, EscapesOutsideTheHandlerDoNothing) {
    psx_rfe_mark_escape();
    EXPECT_EQ(0u, g_rfe_escape_pending);
    psx_restore_state_escape();
    psx_exception_longjmp();
    psx_rfe_escape_check(&cpu);
    SUCCEED();
}

TEST_F(IrqTest, NestedDeliveryIsBlockedWhileAnEscapeIsPending) {
    i_mask = i_stat = 1;
    cpu.cop0[PSX_COP0_SR] = 0x401;
    g_probe.action = [](CPUState* c) {
        if (g_probe.calls > 1) return;
        c->cop0[PSX_COP0_SR] |= 0x401;  // handler re-enables interrupts
        psx_rfe_mark_escape();           // ...but an RFE is already pending
        psx_check_interrupts_at(c, 0x80001300);
    };
    psx_check_interrupts_at(&cpu, kResume);
    EXPECT_EQ(1, g_probe.calls);
    uint64_t blocks = 0;
    psx_get_freeze_diag(nullptr, nullptr, nullptr, nullptr, nullptr, &blocks);
    EXPECT_EQ(1u, blocks);
}

TEST_F(IrqTest, DispatchEntryCheckRunsOncePerCycleAndPc) {
    uint64_t entries0 = 0, entries1 = 0;
    i_mask = 1;
    i_stat = 1;
    cpu.cop0[PSX_COP0_SR] = 0x001;  // pending but masked: fast path, no latch
    psx_check_interrupts_dispatch_entry(&cpu, kResume);
    psx_interrupt_check_path_diag(&entries0, nullptr, nullptr, nullptr, nullptr, nullptr);
    psx_irq_arm_compiled_resume_pc(kResume);
    EXPECT_EQ(kResume, psx_last_irq_check_pc());
    cpu.cop0[PSX_COP0_SR] = 0x401;
    g_probe.action = [](CPUState*) { i_stat = 0; };
    psx_check_interrupts_dispatch_entry(&cpu, kResume);  // delivers; latches cycle 0, pc kResume
    EXPECT_EQ(1, g_probe.calls);
    EXPECT_TRUE(psx_interrupts_checked_at_current_cycle(kResume | 0xA0000000u));
    psx_interrupt_check_path_diag(&entries1, nullptr, nullptr, nullptr, nullptr, nullptr);
    psx_check_interrupts_dispatch_entry(&cpu, kResume);
    uint64_t entries2 = 0;
    psx_interrupt_check_path_diag(&entries2, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(entries1, entries2);
    EXPECT_EQ(entries0 + 1, entries1);
}

TEST_F(IrqTest, FrozenTimeSkipsTheCheck) {
    i_mask = i_stat = 1;
    cpu.cop0[PSX_COP0_SR] = 0x401;
    g_psx_guest_time_frozen = 1;
    psx_check_interrupts_at(&cpu, kResume);
    EXPECT_EQ(0, psx_interrupt_delivery_needed(&cpu));
    g_psx_guest_time_frozen = 0;
    EXPECT_EQ(0, g_probe.calls);
}

TEST_F(IrqTest, FastPathsCountWithoutEvaluating) {
    i_mask = 1;
    cpu.cop0[PSX_COP0_SR] = 0x401;
    for (int i = 0; i < 20000; i++) psx_check_interrupts_at(&cpu, kResume);  // nothing pending
    i_stat = 1;
    cpu.cop0[PSX_COP0_SR] = 0x400;  // pending but IEc clear
    for (int i = 0; i < 5; i++) psx_check_interrupts_at(&cpu, kResume);
    uint64_t masked = 0, empty = 0, evals = 0;
    psx_interrupt_check_path_diag(nullptr, &masked, &empty, nullptr, &evals, nullptr);
    EXPECT_EQ(5u, masked);
    EXPECT_EQ(20000u, empty);
    EXPECT_EQ(0u, evals);
    EXPECT_EQ(20005u, psx_interrupt_fast_maintenance());
}

TEST_F(IrqTest, ResyncAfterRestoreClearsHandlerStateAndLatches) {
    psx_irq_arm_compiled_resume_pc(kResume);
    in_exception = 1;
    exception_nest_depth = 2;
    g_rfe_escape_pending = 1;
    interrupts_resync_after_restore();
    EXPECT_EQ(0, psx_get_in_exception());
    EXPECT_EQ(0u, exception_nest_depth);
    EXPECT_EQ(0u, g_rfe_escape_pending);
    EXPECT_EQ(0u, psx_compiled_irq_resume_pc());
    EXPECT_EQ(~uint64_t(0), psx_last_irq_check_cycle());
}

TEST_F(IrqTest, ArmIgnoresZeroAndUnalignedPcs) {
    psx_irq_arm_compiled_resume_pc(0);
    psx_irq_arm_compiled_resume_pc(0x80010001);
    EXPECT_EQ(0u, psx_compiled_irq_resume_pc());
    psx_irq_arm_compiled_resume_pc(kResume);
    EXPECT_EQ(kResume, psx_compiled_irq_resume_pc());
    psx_irq_clear_resume_latches();
    EXPECT_EQ(0u, psx_last_irq_check_pc());
}

TEST_F(IrqTest, SnapshotSafety) {
    EXPECT_EQ(1, psx_irq_resume_context_snapshot_safe_at(kResume));
    psx_snapshot_host_call_begin();
    EXPECT_EQ(0, psx_irq_resume_context_snapshot_safe_at(kResume));
    EXPECT_EQ(0u, psx_snapshot_host_call_end());
    EXPECT_EQ(0u, psx_snapshot_host_call_end());  // never below zero
    g_cosim_dirty_pump_site = 5;
    g_dirty_safe_resume_pc = kResume;
    EXPECT_EQ(0, psx_irq_resume_context_snapshot_safe_at(kResume));  // site 5 is unsafe
    g_cosim_dirty_pump_site = 2;
    EXPECT_EQ(1, psx_irq_resume_context_snapshot_safe_at(kResume | 0x20000000u));
    EXPECT_EQ(0, psx_irq_resume_context_snapshot_safe_at(kResume + 4));
    g_cosim_dirty_pump_site = 9;
    EXPECT_EQ(0, psx_irq_resume_context_snapshot_safe_at(kResume));
    g_cosim_dirty_pump_site = 0;
    g_dirty_safe_resume_pc = 0;
}

// ---- thread switches made by the handler

TEST_F(IrqTest, HandlerThreadSwitchWithDeferOffLongJumpsToTheScheduler) {
    setenv("PSX_DEFER_SWITCH", "0", 1);
    env_reset_for_test();
    make_threads();
    i_mask = i_stat = 1;
    cpu.cop0[PSX_COP0_SR] = 0x401;
    g_psx_dispatch_depth = 1;
    g_probe.action = [](CPUState*) {
        i_stat = 0;
        put_word(0x1000, kTcbB);  // the BIOS's ChangeThread makes B current
    };
    volatile bool jumped = false;
    g_in_scheduler_run = 1;  // this test's jump buffer stands in for the loop
    if (setjmp(g_scheduler_jmpbuf) == 0) {
        psx_check_interrupts_at(&cpu, kResume);
    } else {
        jumped = true;
    }
    g_in_scheduler_run = 0;
    ASSERT_TRUE(jumped);
    EXPECT_EQ(1u, g_sched_escape[0]);
    EXPECT_EQ(kTcbB, g_sched_escape[1]);
    EXPECT_EQ(0u, g_sched_escape[2]);
    EXPECT_EQ(kTcbB, current_tcb());
    EXPECT_EQ(0u, psx_compiled_irq_resume_pc());
}

TEST_F(IrqTest, HandlerThreadSwitchIsDeferredToTheNextSafePoint) {
    make_threads();
    i_mask = i_stat = 1;
    cpu.cop0[PSX_COP0_SR] = 0x401;
    cpu.gpr[8] = 0x2222;
    g_psx_dispatch_depth = 1;  // nested native frames are live
    g_probe.action = [](CPUState* c) {
        i_stat = 0;
        c->gpr[8] = 0x1111;
        put_word(0x1000, kTcbB);
    };
    volatile int phase = 0;
    g_in_scheduler_run = 1;  // this test's jump buffer stands in for the loop
    if (setjmp(g_scheduler_jmpbuf) == 0) {
        psx_check_interrupts_at(&cpu, kResume);
        phase = 1;
        EXPECT_EQ(kTcbA, current_tcb());  // the old block is current again until the switch
        EXPECT_EQ(kResume, cpu.pc);
        EXPECT_EQ(0x2222u, cpu.gpr[8]);
        EXPECT_EQ(0x401u, cpu.cop0[PSX_COP0_SR]);
        EXPECT_EQ(1, psx_interrupt_delivery_needed(&cpu));
        psx_cycle_count = 1000;
        psx_check_interrupts_at(&cpu, 0x80010100);
        phase = 3;
    } else {
        phase = phase == 1 ? 2 : 4;
    }
    g_in_scheduler_run = 0;
    ASSERT_EQ(2, phase);
    EXPECT_EQ(kTcbB, current_tcb());
    EXPECT_EQ(1u, g_sched_escape[0]);
    EXPECT_EQ(kTcbB, g_sched_escape[1]);
    EXPECT_EQ(0, psx_interrupt_delivery_needed(&cpu));
}

TEST_F(IrqTest, DeferredSwitchIsDroppedWhenTheBlockChangedMeanwhile) {
    make_threads();
    i_mask = i_stat = 1;
    cpu.cop0[PSX_COP0_SR] = 0x401;
    g_psx_dispatch_depth = 1;
    g_probe.action = [](CPUState*) {
        i_stat = 0;
        put_word(0x1000, kTcbB);
    };
    psx_check_interrupts_at(&cpu, kResume);
    ASSERT_EQ(1, psx_interrupt_delivery_needed(&cpu));
    put_word(0x1000, kTcbB);  // someone else switched already
    psx_cycle_count = 1000;
    psx_check_interrupts_at(&cpu, 0x80010100);
    EXPECT_EQ(0, psx_interrupt_delivery_needed(&cpu));
}

TEST_F(IrqTest, SyscallChangeThreadInsideTheHandlerLeavesIntoTheCurrentBlock) {
    make_threads();
    put_word(kTcbA + 0x0C + 4 * 3, 0xAAAA0004);  // r4
    put_word(kTcbA + 0x0C + 4 * 25, 0xAAAA001A); // r26
    put_word(kTcbA + 0x88, 0x80030000);          // resume PC
    put_word(kTcbA + 0x94, 0x40C);               // saved SR, stack pushed
    i_mask = i_stat = 1;
    cpu.cop0[PSX_COP0_SR] = 0x401;
    g_probe.action = [](CPUState* c) {
        i_stat = 0;
        c->gpr[4] = 3;
        c->gpr[5] = kTcbB;
        psx_syscall(c, 0);
        ADD_FAILURE() << "ChangeThread inside the handler returned";
    };
    psx_check_interrupts_at(&cpu, kResume);
    ASSERT_EQ(1, g_probe.calls);
    EXPECT_EQ(0x80030000u, cpu.pc);
    const PsxIrqContext& e = g_irqctx_ring[(g_irqctx_seq - 1) & (PSX_IRQCTX_RING - 1)];
    EXPECT_EQ(2u, e.reason);
    EXPECT_EQ(0x80030000u, e.exit_pc);
    EXPECT_EQ(0xAAAA0004u, cpu.gpr[4]);  // the block's context, not the interrupted one
    EXPECT_EQ(0x403u, cpu.cop0[PSX_COP0_SR]);
}

TEST_F(IrqTest, ContextRingRecordsEachDelivery) {
    i_mask = 5;
    i_stat = 5;
    cpu.cop0[PSX_COP0_SR] = 0x401;
    cpu.gpr[29] = 0x801FFF00;
    uint64_t seq0 = g_irqctx_seq;
    psx_check_interrupts_at(&cpu, kResume);
    ASSERT_EQ(seq0 + 1, g_irqctx_seq);
    const PsxIrqContext& e = g_irqctx_ring[seq0 & (PSX_IRQCTX_RING - 1)];
    EXPECT_EQ(seq0, e.seq);
    EXPECT_EQ(5u, e.i_stat);
    EXPECT_EQ(1u, e.vblank_pending);
    EXPECT_EQ(0x801FFF00u, e.sp_entry);
    EXPECT_EQ(kResume, e.resume_pc);
    uint64_t d0 = 0, d2 = 0, d1 = 0;
    psx_irq_source_stats(0, &d0, nullptr);
    psx_irq_source_stats(2, &d2, nullptr);
    psx_irq_source_stats(1, &d1, nullptr);
    EXPECT_EQ(1u, d0);
    EXPECT_EQ(1u, d2);
    EXPECT_EQ(0u, d1);
    uint64_t exits = 0, cycles = 0, c0 = 0, c2 = 0;
    psx_irq_exception_totals(&exits, &cycles);
    psx_irq_source_stats(0, nullptr, &c0);
    psx_irq_source_stats(2, nullptr, &c2);
    EXPECT_EQ(1u, exits);  // one handler run, though two lines were pending
    EXPECT_EQ(c0, cycles);
    EXPECT_EQ(c2, cycles);
}

TEST_F(IrqTest, CosimHashCoversSinceVBlankAndHandlerFlag) {
    uint64_t a = interrupts_cosim_hash(0xCBF29CE484222325ull);
    interrupts_set_cycles_since_vblank(7);
    uint64_t b = interrupts_cosim_hash(0xCBF29CE484222325ull);
    EXPECT_NE(a, b);
    uint32_t since = 0, inexc = 9;
    interrupts_cosim_dump(&since, &inexc);
    EXPECT_EQ(7u, since);
    EXPECT_EQ(0u, inexc);
}

}  // namespace
