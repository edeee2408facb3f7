// The interrupt timing a machine state carries: the hold a handler's return
// sets, counted from the restored cycle count, and refusals that change nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/runtime/core/timing/irq_fixture.h"

namespace {

using namespace irq_test;

constexpr uint32_t kResume = 0x80010100u;

uint64_t hold_left() {
    uint64_t left = 0;
    psx_get_freeze_diag(nullptr, nullptr, nullptr, &left, nullptr, nullptr);
    return left;
}

TEST_F(IrqTest, TheHoldAfterAHandlerComesBackWithTheState) {
    i_mask = i_stat = 1;
    cpu.cop0[PSX_COP0_SR] = 0x401;
    psx_check_interrupts_at(&cpu, kResume);  // the line stays raised: 8,192 cycles of hold
    ASSERT_EQ(1, g_probe.calls);
    psx_cycle_count = 1000;
    uint8_t saved[PSX_IRQ_TIMING_STATE_BYTES];
    ASSERT_EQ(1, interrupts_timing_state_write(saved, sizeof saved));
    ASSERT_EQ(1, interrupts_timing_state_valid(saved, sizeof saved));

    // A fresh controller at the state's cycle count takes the hold up once the
    // whole state is in; one without the section has none.
    for (const bool with_section : {true, false}) {
        SCOPED_TRACE(with_section);
        interrupts_init();
        psx_cycle_count = 1000;
        i_mask = i_stat = 1;  // as the controller's own section puts them back
        interrupts_timing_state_clear();
        if (with_section) {
            ASSERT_EQ(1, interrupts_timing_state_read(saved, sizeof saved));
        }
        interrupts_resync_after_restore();
        EXPECT_EQ(with_section ? 7192u : 0u, hold_left());
        g_probe.calls = 0;
        psx_cycle_count = 8191;
        psx_check_interrupts_at(&cpu, kResume);
        EXPECT_EQ(with_section ? 0 : 1, g_probe.calls);
        psx_cycle_count = 8192;
        psx_check_interrupts_at(&cpu, kResume);
        EXPECT_EQ(1, g_probe.calls);
    }
}

TEST_F(IrqTest, AnInterruptTimingSectionOutOfRangeIsRefusedWhole) {
    uint8_t good[PSX_IRQ_TIMING_STATE_BYTES] = {};
    good[0] = 0x80;  // 128 cycles of hold
    good[4] = 1;     // a deferred switch
    good[8] = 0x20;
    good[12] = 0xC0;
    EXPECT_EQ(1, interrupts_timing_state_valid(good, sizeof good));
    struct Case {
        const char* what;
        int at;
        uint8_t value;
    } const cases[] = {{"hold of 8,193 cycles", 0, 0x01}, {"switch flag 2", 4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t bad[sizeof good];
        std::memcpy(bad, good, sizeof bad);
        if (c.at == 0) {
            bad[0] = 0x01;
            bad[1] = 0x20;  // 0x2001
        } else {
            bad[c.at] = c.value;
        }
        EXPECT_EQ(0, interrupts_timing_state_valid(bad, sizeof bad));
        EXPECT_EQ(0, interrupts_timing_state_read(bad, sizeof bad));
        interrupts_resync_after_restore();
        EXPECT_EQ(0u, hold_left()) << "a refused section left something behind";
    }
    EXPECT_EQ(0, interrupts_timing_state_valid(good, sizeof good - 1));
    EXPECT_EQ(0, interrupts_timing_state_read(nullptr, sizeof good));
}

}  // namespace
