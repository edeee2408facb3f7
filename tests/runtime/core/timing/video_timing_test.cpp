/*
 * Drives the video clock and the SPU sample events by hand and checks when VBlank is raised, held
 * back or left out of the distance to the next event. Fakes answer for the card port, the SPU and
 * the timers out of plain globals, so a test sets a global, moves time and then reads i_stat or a
 * distance. Time has two parts here: psx_cycle_count ages the card hold and the sample grid, while
 * the place in the frame moves through interrupts_advance_cycles and
 * interrupts_set_cycles_since_vblank. A test that moves only the cycle count needs a service call
 * before i_stat can change.
 */
#include "runtime/host/env.h"
#include "tests/runtime/core/timing/irq_fixture.h"

using namespace irq_test;

namespace {

int g_pumps = 0;
void count_pump() { g_pumps++; }

uint32_t g_seq = 0;
int g_card_active = 0;
uint32_t g_spucnt = 0;
// All ones stands for no interrupt in sight, so the timers stay out of the distance until a test
// lowers this.
uint32_t g_timer_distance = 0xFFFFFFFFu;
uint32_t fake_seq() { return g_seq; }
int fake_card() { return g_card_active; }
uint32_t fake_spucnt() { return g_spucnt; }
// Answers only when the mask holds bit 4, timer 0's line, so a masked timer cannot shorten the
// distance.
uint32_t fake_timers(uint32_t mask) { return (mask & 0x10) ? g_timer_distance : 0xFFFFFFFFu; }

class VideoTimingTest : public IrqTest {
protected:
    void SetUp() override {
        // The base set-up has to come first: it takes the device table away, which would undo the
        // fakes if it ran after them.
        IrqTest::SetUp();
        g_pumps = 0;
        g_seq = 0;
        g_card_active = 0;
        g_spucnt = 0;
        g_timer_distance = 0xFFFFFFFFu;
        PsxDeviceOps ops{};
        ops.sio_get_seq = fake_seq;
        ops.sio_card_protocol_active = fake_card;
        ops.spu_ctrl_read = fake_spucnt;
        ops.timers_cycles_to_irq = fake_timers;
        psx_cycles_set_device_ops(&ops);
        // A second init, so that the controller starts with the fakes already in place.
        interrupts_init();
    }
};

// The return value and the generation both tell a real change from a repeat: setting the standard
// already in force returns 0 and leaves the generation alone.
TEST_F(VideoTimingTest, PalAndBackChangesTheGenerationTwice) {
    uint32_t gen = psx_video_timing_generation();
    EXPECT_EQ(0, psx_video_timing_set_pal(0));
    EXPECT_EQ(gen, psx_video_timing_generation());
    EXPECT_EQ(1, psx_video_timing_set_pal(1));
    // The 33,868,800 Hz CPU clock over 50 frames a second gives 677,376 cycles, and over 60 gives
    // the 564,480 below. A line is the frame over its line count, rounded down: 677,376 / 314 =
    // 2,157 and 564,480 / 263 = 2,146.
    EXPECT_EQ(677376u, g_psx_vblank_cycles);
    EXPECT_EQ(2157u, g_psx_hblank_cycles);
    EXPECT_EQ(314u, g_psx_lines_per_frame);
    EXPECT_EQ(1, psx_video_timing_is_pal());
    EXPECT_EQ(0, psx_video_timing_set_pal(1));
    EXPECT_EQ(1, psx_video_timing_set_pal(0));
    EXPECT_EQ(gen + 2, psx_video_timing_generation());
    EXPECT_EQ(564480u, g_psx_vblank_cycles);
    EXPECT_EQ(2146u, g_psx_hblank_cycles);
    EXPECT_EQ(263u, g_psx_lines_per_frame);
}

TEST_F(VideoTimingTest, MaskedVBlankDoesNotBoundTheNextEventButStillRaises) {
    i_mask = 0;
    interrupts_set_cycles_since_vblank(1000);
    EXPECT_EQ(0xFFFFFFFFu, cycles_to_next_event());
    i_mask = 1;
    EXPECT_EQ(564480u - 1000u, cycles_to_next_event());
    i_mask = 0x10;
    g_timer_distance = 50;
    EXPECT_EQ(50u, cycles_to_next_event());
    i_mask = 0;
    EXPECT_EQ(0xFFFFFFFFu, cycles_to_next_event());  // the timer's own line is masked too

    // The mask is still 0 here. It decides what can be delivered and so what bounds the next
    // event, but the frame still ends and sets bit 0 of i_stat.
    interrupts_advance_cycles(564480 - 1000);
    EXPECT_EQ(1u, i_stat & 1);
    EXPECT_EQ(0u, interrupts_get_cycles_since_vblank());
    EXPECT_EQ(564480u, interrupts_cycles_to_vblank());
}

TEST_F(VideoTimingTest, EveryFrameRaisesVBlankAndPumpsAudio) {
    psx_set_midframe_audio_pump(count_pump);
    uint64_t raised = g_vblank_raise_count;
    for (int f = 0; f < 4; f++) {
        // One cycle short of the frame, then the last one, which pins the raise to the exact
        // cycle.
        interrupts_advance_cycles(564479);
        EXPECT_EQ(raised + uint64_t(f), g_vblank_raise_count);
        interrupts_advance_cycles(1);
        EXPECT_EQ(raised + uint64_t(f) + 1, g_vblank_raise_count);
        i_stat = 0;
    }
    EXPECT_EQ(4, g_pumps);
}

TEST_F(VideoTimingTest, ThreeFramesAtOnceRaiseThreeTimes) {
    psx_set_midframe_audio_pump(count_pump);
    uint64_t raised = g_vblank_raise_count;
    // One call crosses three frame ends, and the 17 cycles left over must carry into the next
    // frame.
    interrupts_advance_cycles(3 * 564480 + 17);
    EXPECT_EQ(raised + 3, g_vblank_raise_count);
    EXPECT_EQ(3, g_pumps);
    EXPECT_EQ(17u, interrupts_get_cycles_since_vblank());
}

TEST_F(VideoTimingTest, VBlankWaitsForTheHandlerToFinish) {
    in_exception = 1;
    interrupts_advance_cycles(564480);
    EXPECT_EQ(0u, i_stat);
    in_exception = 0;
    // No cycles pass between the two checks: the VBlank stayed due, and the service call alone
    // lets it through.
    interrupts_service_scheduled_events();
    EXPECT_EQ(1u, i_stat);
}

TEST_F(VideoTimingTest, CardTransferHoldsVBlankForTenFramesAfterLastProgress) {
    const uint64_t frame = 564480;
    g_card_active = 1;
    psx_cycle_count = frame;
    interrupts_advance_cycles(uint32_t(frame));
    EXPECT_EQ(0u, i_stat);  // progress at cycle 0 is one frame old
    // The transfer keeps moving: every progress renews the hold.
    psx_cycle_count = 9 * frame;
    // A changed sequence number counts as progress, stamped with the cycle count when the service
    // call notices it. Noted at 9 frames, it holds until 19, so at 18 the VBlank still waits.
    g_seq = 5;
    interrupts_service_scheduled_events();
    psx_cycle_count = 18 * frame;
    interrupts_service_scheduled_events();
    EXPECT_EQ(0u, i_stat);
    psx_cycle_count = 19 * frame;  // ten frames without progress: goes ahead
    interrupts_service_scheduled_events();
    EXPECT_EQ(1u, i_stat);
    // An idle card never holds it.
    i_stat = 0;
    g_card_active = 0;
    interrupts_advance_cycles(uint32_t(frame));
    EXPECT_EQ(1u, i_stat);
}

// While a card exchange holds a due VBlank, the VBlank is no event to step
// to at every cycle: its distance is what is left of the hold (the card's own
// bytes are the port's events), and it is due again once the hold runs out.
TEST_F(VideoTimingTest, AHeldVBlankIsDueWhenTheHoldRunsOut) {
    const uint64_t frame = 564480;
    g_card_active = 1;
    psx_cycle_count = 3 * frame;
    g_seq = 7;
    // Puts the frame 10 cycles past its end, so the VBlank is overdue from the start and only the
    // hold keeps it back.
    interrupts_set_cycles_since_vblank(uint32_t(frame) + 10);
    interrupts_service_scheduled_events();  // progress noted at 3 frames
    EXPECT_EQ(0u, i_stat);
    psx_cycle_count = 5 * frame;
    // Progress at 3 frames plus ten frames of hold ends at 13, which is 8 frames from here.
    EXPECT_EQ(uint32_t(8 * frame), interrupts_cycles_to_vblank());
    psx_cycle_count = 13 * frame - 1;
    EXPECT_EQ(1u, interrupts_cycles_to_vblank());
    interrupts_service_scheduled_events();
    EXPECT_EQ(0u, i_stat);
    psx_cycle_count = 13 * frame;
    EXPECT_EQ(0u, interrupts_cycles_to_vblank());
    interrupts_service_scheduled_events();
    EXPECT_EQ(1u, i_stat);
    // Held for an exception handler, it stays due at every step.
    i_stat = 0;
    psx_cycle_count = 14 * frame;
    g_seq = 8;
    interrupts_set_cycles_since_vblank(uint32_t(frame));
    in_exception = 1;
    // The card is still active with a new sequence number, yet the distance is 0: a running
    // handler has no known end to count down to.
    EXPECT_EQ(0u, interrupts_cycles_to_vblank());
    in_exception = 0;
    g_card_active = 0;
    EXPECT_EQ(0u, interrupts_cycles_to_vblank());
}

// Sample events lie on multiples of 768 cycles, 44,100 a second. They need bit 6 of the SPU
// control word and a pump to call; without either, the distance is all ones and a service pumps
// nothing.
TEST_F(VideoTimingTest, SampleEventsFollowTheSwitchAndSpuControl) {
    psx_set_midframe_audio_pump(count_pump);
    g_spucnt = 0x40;
    psx_cycle_count = 700;
    EXPECT_EQ(68u, psx_spu_sample_event_cycles_to_next());
    psx_cycle_count = 768;
    // On a boundary the distance is to the next one, so it reads 768 and not 0.
    EXPECT_EQ(768u, psx_spu_sample_event_cycles_to_next());
    psx_spu_sample_event_service();
    EXPECT_EQ(1, g_pumps);
    psx_cycle_count = 769;
    // Still inside the sample already serviced at 768, so no second pump.
    psx_spu_sample_event_service();
    EXPECT_EQ(1, g_pumps);
    g_spucnt = 0;
    EXPECT_EQ(0xFFFFFFFFu, psx_spu_sample_event_cycles_to_next());
    // A new boundary, so only the cleared control bit can be what stops the pump here.
    psx_cycle_count = 1536;
    psx_spu_sample_event_service();
    EXPECT_EQ(1, g_pumps);
    g_spucnt = 0x40;
    psx_set_midframe_audio_pump(nullptr);
    EXPECT_EQ(0xFFFFFFFFu, psx_spu_sample_event_cycles_to_next());
    PsxSpuSampleEventStats st{};
    psx_spu_sample_event_stats(&st);
    EXPECT_EQ(1u, st.service_pumps);
    EXPECT_GE(st.ctrl_rejects, 1u);
    EXPECT_GE(st.pump_null_rejects, 1u);
}

TEST_F(VideoTimingTest, SampleEventSwitchOnlyExactZeroTurnsItOff) {
    struct Case {
        const char* value;
        bool on;
    } cases[] = {{"00", true}, {"0", false}, {"1", true}, {"", true}, {"0x", true}};
    psx_set_midframe_audio_pump(count_pump);
    g_spucnt = 0x40;
    psx_cycle_count = 0;
    for (const Case& c : cases) {
        setenv("PSX_SPU_SAMPLE_EVENTS", c.value, 1);
        // The reset has to follow the change to the environment so that the next query sees the
        // new text.
        env_reset_for_test();
        EXPECT_EQ(c.on ? 768u : 0xFFFFFFFFu, psx_spu_sample_event_cycles_to_next()) << '"' << c.value << '"';
    }
    unsetenv("PSX_SPU_SAMPLE_EVENTS");
    env_reset_for_test();
    EXPECT_EQ(768u, psx_spu_sample_event_cycles_to_next());
}

TEST_F(VideoTimingTest, VBlankDuringCheckIsDeliveredToTheHandler) {
    i_mask = 1;
    cpu.cop0[PSX_COP0_SR] = 0x401;
    // A full frame has already passed while i_stat is still 0, so the VBlank can only appear if
    // the check services events before it looks at the lines.
    interrupts_set_cycles_since_vblank(564480);
    cpu.cop0[PSX_COP0_CAUSE] = 0x100;  // a software interrupt makes the check evaluate
    cpu.cop0[PSX_COP0_SR] |= 0x100;
    // Acknowledges both sources, leaving nothing pending when the handler returns.
    g_probe.action = [](CPUState* c) {
        i_stat = 0;
        c->cop0[PSX_COP0_CAUSE] &= ~0x100u;
    };
    psx_check_interrupts_at(&cpu, 0x80010000);
    ASSERT_EQ(1, g_probe.calls);
    EXPECT_EQ(0x400u, g_probe.first.cause & 0x400);  // VBlank was raised by the check's service step
    // The newest ring entry is the one before the running sequence number, wrapped by the mask.
    EXPECT_EQ(1u, g_irqctx_ring[(g_irqctx_seq - 1) & (PSX_IRQCTX_RING - 1)].vblank_pending);
}

}  // namespace
