/*
 * Checks that the GPU is reached through the rest of the machine: the interrupt scheduler, the
 * video timing, the memory bus and block DMA. Each test starts the GPU itself, acts through the
 * neighbouring part, and looks for the effect in the status word, VRAM or RAM.
 */
#include <gtest/gtest.h>

#include "runtime/core/timing/irq.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/gpu/core/gpu.h"
#include "tests/runtime/gpu/core/fake_backend.h"

namespace {

// The vblank callback takes no argument, so the count has to live at file level and be zeroed by
// the test.
int s_presents = 0;
void present() { s_presents++; }

TEST(GpuWiring, CoreVblankEventReachesTheGpu) {
    gpu_test::install_and_init();
    interrupts_init();
    s_presents = 0;
    gpu_set_vblank_callback(present);
    uint32_t lcf = gpu_read_gpustat() >> 31;
    interrupts_advance_cycles(g_psx_vblank_cycles);
    interrupts_service_scheduled_events();
    EXPECT_EQ(s_presents, 1);
    // Bit 31 of the status must flip at the vblank, whatever value it began with.
    EXPECT_NE(gpu_read_gpustat() >> 31, lcf);
    // The hook is global and would otherwise stay in place for later tests in this process.
    gpu_set_vblank_callback(nullptr);
}

TEST(GpuWiring, PalModeChangesFrameLength) {
    gpu_test::install_and_init();
    gpu_write_gp1(0x08000008u);
    EXPECT_EQ(psx_video_timing_is_pal(), 1);
    // At the 33,868,800 Hz processor clock, 50 frames a second give 677,376 cycles each and 60
    // give 564,480.
    EXPECT_EQ(g_psx_vblank_cycles, 677376u);
    gpu_write_gp1(0x08000000u);
    EXPECT_EQ(g_psx_vblank_cycles, 564480u);
}

}  // namespace

#include "runtime/core/memory/memory.h"

namespace {

TEST(GpuWiring, BusPortsReachTheGpu) {
    gpu_test::install_and_init();
    // Each port has two roles: 0x1F801814 takes GP1 writes and returns the status, while
    // 0x1F801810 takes GP0 writes and returns GPUREAD.
    psx_write_word(0x1F801814u, 0x03000000u);  // GP1 display on
    EXPECT_EQ(psx_read_word(0x1F801814u) & (1u << 23), 0u);
    psx_write_word(0x1F801810u, 0xE6000001u);  // GP0 mask bits
    EXPECT_TRUE(gpu_read_gpustat() & (1u << 11));
    psx_write_word(0x1F801814u, 0x10000007u);
    EXPECT_EQ(psx_read_word(0x1F801810u), 2u);
}

}  // namespace

#include "runtime/devices/dma/dma.h"

namespace {

TEST(GpuWiring, BlockDmaFeedsGp0AndReadsGpuread) {
    gpu_test::install_and_init();
    dma_init();
    // An upload of 2x1 pixels as a GP0 packet in RAM.
    const uint32_t words[4] = {0xA0000000u, (7u << 16) | 5u, (1u << 16) | 2u, 0x22221111u};
    for (uint32_t i = 0; i < 4; i++) psx_write_word(0x00001000u + 4 * i, words[i]);
    // The old value is kept by the OR so that other channels' settings survive.
    psx_write_word(0x1F8010F0u, psx_read_word(0x1F8010F0u) | 0x800u);  // enable channel 2
    psx_write_word(0x1F8010A0u, 0x00001000u);
    psx_write_word(0x1F8010A4u, (1u << 16) | 4u);  // one block of four words
    psx_write_word(0x1F8010A8u, 0x11000201u);  // from RAM, sync 1 words, start
    uint16_t* v = gpu_get_vram();
    // The low half of a data word is the left pixel, so 0x1111 lands at x 5 and 0x2222 at x 6.
    EXPECT_EQ(v[7 * 1024 + 5], 0x1111);
    EXPECT_EQ(v[7 * 1024 + 6], 0x2222);
    // And back to RAM through GPUREAD.
    gpu_write_gp0(0xC0000000u);
    gpu_write_gp0((7u << 16) | 5u);
    gpu_write_gp0((1u << 16) | 2u);
    psx_write_word(0x1F8010A0u, 0x00002000u);
    psx_write_word(0x1F8010A4u, (1u << 16) | 1u);
    psx_write_word(0x1F8010A8u, 0x01000200u);  // to RAM, sync 1, start
    EXPECT_EQ(psx_read_word(0x00002000u), 0x22221111u);
    EXPECT_FALSE(gpu_read_gpustat() & (1u << 27));
}

}  // namespace
