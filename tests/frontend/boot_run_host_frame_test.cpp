// A bounded machine run drives the host frame at every VBlank: without a
// window the pacer's clock is never even read, so the guest runs as fast as
// the host can emulate it.
#include <gtest/gtest.h>

#include "runtime/diag/hooks.h"
#include "frontend/command_line.h"
#include "frontend/present/present_pacer.h"
#include "frontend/present/present_vblank.h"
#include "tests/runtime/state/state_machine_support.h"

namespace {

int s_clock_reads;
uint64_t counting_counter(void) { return uint64_t(++s_clock_reads); }
uint64_t counting_frequency(void) {
    ++s_clock_reads;
    return 1000000;
}
void counting_sleep(uint32_t) { ++s_clock_reads; }

TEST(BootRunHostFrame, AHeadlessMachineRunIsNeverPaced) {
    const FramePacerClock clock = {counting_counter, counting_frequency, counting_sleep};
    frame_pacer_set_clock(&clock);
    const bool cases[] = {true, false};  // --headless, and no window yet
    for (const bool headless : cases) {
        SCOPED_TRACE(headless);
        CPUState cpu{};
        ASSERT_NE(0u, state_test::boot_guest(&cpu, "gpu_demo"));
        g_headless = headless;
        s_clock_reads = 0;
        const uint64_t first = g_frame_count;
        const uint64_t frames = state_test::run_frames(&cpu, 20);
        g_headless = false;
        EXPECT_EQ(frames, 20u);
        EXPECT_EQ(g_frame_count, first + 20);  // one host frame per VBlank
        EXPECT_EQ(vblank_present_last_result().skipped, 1);
        EXPECT_EQ(g_present_vblank.pacer.next_deadline, 0u);
        EXPECT_EQ(s_clock_reads, 0);
    }
    frame_pacer_set_clock(nullptr);
}

}  // namespace
