/*
 * Sends GP1 control words and checks the registers, status bits and side effects they leave
 * behind. The parameter sits in the low 24 bits of each word and the command in the top byte.
 * Several commands do more than store a value: mode and range changes also steer the 24-bit upload
 * span and present hold, and resets act on a GP0 transfer in progress. Tests therefore prepare
 * that shared state first, sometimes by writing the globals directly, and then send the one
 * command under test.
 */
#include <gtest/gtest.h>

#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/host/env.h"
#include "tests/runtime/gpu/core/fake_backend.h"
#include "tests/support/fatal_trap.h"

using namespace gpu_test;

namespace {

struct Gp1 : ::testing::Test {
    void SetUp() override { install_and_init(true); }
};

TEST_F(Gp1, DisplayStartKeepsFourRecentBases) {
    gp1(0x05000000u | 0 | (5u << 10));
    // The list goes by x alone: a second start at x 0 with another y adds no entry.
    gp1(0x05000000u | 0);
    EXPECT_EQ(ws_fb_n, 1);
    EXPECT_EQ(g_gpu.display_area_y, 0u);
    for (uint32_t x : {320u, 640u, 960u}) gp1(0x05000000u | x);
    EXPECT_EQ(ws_fb_n, 4);
    // A fifth x pushes out the oldest entry, 0, so 320 moves to the front and 100 goes last.
    gp1(0x05000000u | 100u);
    EXPECT_EQ(ws_fb_n, 4);
    EXPECT_EQ(ws_fb_base[0], 320);
    EXPECT_EQ(ws_fb_base[3], 100);
    gp1(0x05000000u | 1023u | (511u << 10));
    EXPECT_EQ(g_gpu.display_area_x, 1023u);
    EXPECT_EQ(g_gpu.display_area_y, 511u);
}

TEST_F(Gp1, VerticalRangeBackwardsKeepsPreviousHeight) {
    gp1(0x07000000u | 16u | (256u << 10));
    EXPECT_EQ(g_d24_prev_disp_h, 240u);
    // The end lies above the start, so no height can be taken from it. Both registers store what
    // was sent, while the remembered height stays at 256 - 16 = 240.
    gp1(0x07000000u | 200u | (100u << 10));
    EXPECT_EQ(g_gpu.v_display_y1, 200u);
    EXPECT_EQ(g_gpu.v_display_y2, 100u);
    EXPECT_EQ(g_d24_prev_disp_h, 240u);
}

TEST_F(Gp1, HeightChangeIn24BitArmsPresentHold) {
    gp1(0x08000011u);  // 24-bit, 320
    gp1(0x07000000u | 16u | (256u << 10));
    EXPECT_EQ(g_d24_present_hold, 0);
    // Set by hand so that the reset of the span becomes visible below.
    g_d24_upload_x1 = 700;
    // The height falls from 240 to 192 lines, which arms a hold of three frames and forgets the
    // old upload span.
    gp1(0x07000000u | 40u | (232u << 10));
    EXPECT_EQ(g_d24_present_hold, 3);
    EXPECT_EQ(g_d24_upload_x1, 0);
    for (int i = 0; i < 3; i++) {
        // Each VBlank is followed by one query. Three of them report a hold and the fourth does
        // not.
        gpu_vblank_tick();
        EXPECT_EQ(gpu_depth24_present_hold_tick(), 1) << i;
    }
    gpu_vblank_tick();
    EXPECT_EQ(gpu_depth24_present_hold_tick(), 0);
}

TEST_F(Gp1, DepthChangeResetsUploadSpan) {
    g_d24_upload_x1 = 500;
    // The depth is already 15-bit, so this word changes nothing and the span survives. Only the
    // switch to 24-bit in the next command clears it.
    gp1(0x08000001u);
    EXPECT_EQ(g_d24_upload_x1, 500);
    gp1(0x08000011u);
    EXPECT_EQ(g_d24_upload_x1, 0);
}

TEST_F(Gp1, PalSwitchShowsInStatus) {
    // Bit 3 of the mode word selects PAL and appears as bit 20 of the status.
    gp1(0x08000008u);
    EXPECT_TRUE(gpu_read_gpustat() & (1u << 20));
    gp1(0x08000000u);
    EXPECT_FALSE(gpu_read_gpustat() & (1u << 20));
}

TEST_F(Gp1, InfoRequests) {
    gp1(0x10000007u);
    EXPECT_EQ(gpu_read_gpuread(), 2u);
    gp1(0x10000006u);
    EXPECT_EQ(gpu_read_gpuread(), 2u);
    // Request 8 answers with 0, so the latch is really overwritten and does not just keep the
    // earlier 2.
    gp1(0x10000008u);
    EXPECT_EQ(gpu_read_gpuread(), 0u);
    gp1(0x1F000007u);  // every 0x10-0x1F command is an info request
    EXPECT_EQ(gpu_read_gpuread(), 2u);
}

TEST_F(Gp1, CommandResetAbandonsUpload) {
    // A 2 by 2 upload needs two data words and gets only one, so the parser is left in the middle
    // of the transfer.
    gp0({0xA0000000u, 0, (2u << 16) | 2u, 0x00020001u});
    // Drops the call that opened the upload, leaving only what the reset itself causes.
    clear_calls();
    gp1(0x01000000u);
    EXPECT_EQ(g_gp0.gp0_state, 0);
    EXPECT_EQ(gpu_get_vram()[0], 1);
    EXPECT_EQ(gpu_get_vram()[1], 2);
    auto open = calls_named("vram_upload_open");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].args[0], 0);
    // Pixels already written stay in VRAM, but an abandoned upload is closed without being
    // committed to the backend.
    EXPECT_TRUE(calls_named("vram_transfer_in").empty());
    gp0({0x00020001u});  // a no-op command now, not data
    EXPECT_EQ(gpu_get_vram()[1024], 0);
}

TEST_F(Gp1, CommandResetLeavesDownloadRunning) {
    gp0({0xC0000000u, 0, (1u << 16) | 4u});
    gp1(0x01000000u);
    // Bit 27 reports a download with data still to read; unlike an upload, it survives the command
    // reset.
    EXPECT_TRUE(gpu_read_gpustat() & (1u << 27));
}

TEST_F(Gp1, ResetRestoresRangesAndNtsc) {
    gp1(0x08000008u);
    gp1(0x03000000u);
    gp1(0x06000000u | 100u | (200u << 12));
    gp1(0x07000000u | 30u | (40u << 10));
    gp1(0x00000000u);
    // The display is disabled again and the PAL bit is gone, leaving bit 23 and the ready bits 26
    // and 28.
    EXPECT_EQ(gpu_read_gpustat(), (1u << 23) | (1u << 26) | (1u << 28));
    uint32_t x1, x2, y1, y2, h1, h2;
    gpu_get_crtc_debug(&x1, &x2, &y1, &y2, &h1, &h2);
    EXPECT_EQ(x1, 512u);
    EXPECT_EQ(x2, 3072u);
    EXPECT_EQ(y1, 16u);
    EXPECT_EQ(y2, 256u);
    // Each output is optional, and the check is simply that null pointers are accepted.
    gpu_get_crtc_debug(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(Gp1, UnknownCommandLoggedOnce) {
    testing::internal::CaptureStderr();
    gp1(0x09000001u);
    // The parameter differs but the command is the same, so only the first 0x09 word is logged.
    // Command 0x20 gets its own line.
    gp1(0x09000002u);
    gp1(0x20000000u);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "kelvane: GPU GP1 unknown command 0x09 (word 0x09000001), ignored\n"
              "kelvane: GPU GP1 unknown command 0x20 (word 0x20000000), ignored\n");
}

TEST_F(Gp1, UnknownCommandHaltsWithDebugSwitch) {
    setenv("PSX_GPU_HALT_UNKNOWN", "1", 1);
    env_reset_for_test();
    EXPECT_EQ(kelvane_test::fatal_message_of([] { gpu_write_gp1(0x3F123456u); }),
              "GPU GP1 unknown command 0x3F (word 0x3F123456)");
}

TEST_F(Gp1, DmaDirectionAndDisplayEnable) {
    gp1(0x04000003u);
    uint32_t s = gpu_read_gpustat();
    EXPECT_EQ((s >> 29) & 3, 3u);
    // Bit 25 follows the direction: it is set here for direction 3 and drops for direction 0.
    EXPECT_TRUE(s & (1u << 25));
    gp1(0x04000000u);
    EXPECT_FALSE(gpu_read_gpustat() & (1u << 25));
    // The parameter is a disable flag, so 0 turns the display on and clears bit 23.
    gp1(0x03000000u);
    EXPECT_FALSE(gpu_read_gpustat() & (1u << 23));
    gp1(0x03000001u);
    EXPECT_TRUE(gpu_read_gpustat() & (1u << 23));
}

}  // namespace
