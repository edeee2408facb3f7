/*
 * Checks that the GPU is joined to the rest of the machine: the scheduled VBlank reaches its
 * callback and status, a GP1 mode write changes the global frame length, and bus words reach both
 * ports. The state is global, so each test sets the GPU up anew.
 */
#include <gtest/gtest.h>

#include "runtime/core/irq.h"
#include "runtime/core/video_timing.h"
#include "runtime/gpu/gpu.h"
#include "tests/gpu/fake_backend.h"

namespace {

int s_presents = 0;
void present() { s_presents++; }

TEST(GpuWiring, CoreVblankEventReachesTheGpu) {
    gpu_test::install_and_init();
    gpu_set_vblank_callback(present);
    uint32_t lcf = gpu_read_gpustat() >> 31;
    interrupts_advance_cycles(g_psx_vblank_cycles);
    interrupts_service_scheduled_events();
    EXPECT_EQ(s_presents, 1);
    EXPECT_NE(gpu_read_gpustat() >> 31, lcf);
    gpu_set_vblank_callback(nullptr);
}

TEST(GpuWiring, PalModeChangesFrameLength) {
    gpu_test::install_and_init();
    gpu_write_gp1(0x08000008u);
    EXPECT_EQ(psx_video_timing_is_pal(), 1);
    // The CPU clock of 33868800 Hz divided by 50 frames a second gives 677376 cycles; divided by
    // 60 it gives the 564480 expected below.
    EXPECT_EQ(g_psx_vblank_cycles, 677376u);
    gpu_write_gp1(0x08000000u);
    EXPECT_EQ(g_psx_vblank_cycles, 564480u);
}

}  // namespace

#include "runtime/core/memory.h"

namespace {

TEST(GpuWiring, BusPortsReachTheGpu) {
    gpu_test::install_and_init();
    psx_write_word(0x1F801814u, 0x03000000u);  // GP1 display on
    EXPECT_EQ(psx_read_word(0x1F801814u) & (1u << 23), 0u);
    psx_write_word(0x1F801810u, 0xE6000001u);  // GP0 mask bits
    EXPECT_TRUE(gpu_read_gpustat() & (1u << 11));
    psx_write_word(0x1F801814u, 0x10000007u);
    EXPECT_EQ(psx_read_word(0x1F801810u), 2u);
}

}  // namespace
