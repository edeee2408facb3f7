/*
 * Covers the register side of the GPU: the status word, GPUREAD, display geometry, VBlank handling
 * and the different kinds of reset. Tests write GP0 and GP1 commands, advance time with
 * gpu_vblank_tick and then read the status word, the display info or the statistics globals.
 * VBlank is where frame state moves on: it flips status bit 31, picks the interlace field, rolls
 * the per-frame statistics and calls the present callback. The reset tests mark what survives, as
 * GP1 00, gpu_init and gpu_power_on_reset each keep a different set of values.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/host/env.h"
#include "tests/runtime/gpu/core/fake_backend.h"

using namespace gpu_test;

namespace {

struct GpuRegs : ::testing::Test {
    void SetUp() override { install_and_init(); }
};

TEST_F(GpuRegs, StatusAfterInitNtscAndPal) {
    // Bit 23 is the disabled display, and bits 26 and 28 report readiness for commands and DMA.
    EXPECT_EQ(gpu_read_gpustat(), (1u << 23) | (1u << 26) | (1u << 28));
    // The standard is applied by gpu_init, so it has to be chosen before that call.
    gpu_set_power_on_video_mode(1);
    gpu_init();
    EXPECT_EQ(gpu_read_gpustat(), (1u << 20) | (1u << 23) | (1u << 26) | (1u << 28));
    // GP1 00 does not restore the power-on standard.
    gp1(0x00000000);
    EXPECT_EQ(gpu_read_gpustat() & (1u << 20), 0u);
}

TEST_F(GpuRegs, StatusComposesEveryField) {
    gp0({0xE1000FFFu});  // page x 15, y 1, semi 3, depth 3, dither, draw to display, texture disable
    gp0({0xE6000003u});
    gp1(0x08000000u | 0x7F);  // hres1 3, vres, PAL, 24-bit, interlace, hres2
    gp1(0x04000002u);
    gp1(0x03000000u);
    uint32_t s = gpu_read_gpustat();
    // The low nine bits of the 0xE1 word appear unchanged at the bottom of the status.
    EXPECT_EQ(s & 0x1FF, 0x1FFu);
    EXPECT_TRUE(s & (1u << 9));
    EXPECT_TRUE(s & (1u << 10));
    // Bits 11 and 12 come from the two mask settings of 0xE6, and bit 15 is the texture disable
    // taken from bit 11 of 0xE1.
    EXPECT_TRUE(s & (1u << 11));
    EXPECT_TRUE(s & (1u << 12));
    EXPECT_TRUE(s & (1u << 15));
    // The bits do not keep their order: the last bit of the mode word, hres2, becomes the lowest
    // of this group at bit 16.
    EXPECT_EQ((s >> 16) & 0x7F, 0x7Fu);  // hres2, hres1, vres, PAL, depth, interlace
    EXPECT_FALSE(s & (1u << 23));
    EXPECT_TRUE(s & (1u << 25));
    EXPECT_EQ((s >> 29) & 3, 2u);
}

TEST_F(GpuRegs, PollHackOffByDefault) {
    // 3000 reads are three times the count at which the switch would act, so a zero here shows
    // that it is off.
    for (int i = 0; i < 3000; i++) gpu_read_gpustat();
    EXPECT_EQ(g_pollhack_vblank_count, 0u);
}

TEST_F(GpuRegs, PollHackFiresOnThousandthRead) {
    setenv("PSX_POLLHACK_VBLANK", "1", 1);
    // Makes the variable just set take effect before the first status read.
    env_reset_for_test();
    for (int i = 0; i < 999; i++) EXPECT_EQ(gpu_read_gpustat() >> 31, 0u);
    EXPECT_EQ(g_pollhack_vblank_count, 0u);
    EXPECT_EQ(gpu_read_gpustat() >> 31, 1u);  // the 1000th read sees the flipped lcf
    EXPECT_EQ(g_pollhack_vblank_count, 1u);
    // A VBlank restarts the count.
    for (int i = 0; i < 500; i++) gpu_read_gpustat();
    gpu_vblank_tick();
    for (int i = 0; i < 999; i++) gpu_read_gpustat();
    EXPECT_EQ(g_pollhack_vblank_count, 1u);
}

TEST_F(GpuRegs, GpureadLatchWithoutTransfer) {
    EXPECT_EQ(gpu_read_gpuread(), 0u);
    gp1(0x10000007u);
    EXPECT_EQ(gpu_read_gpuread(), 2u);
    // Reading does not use up the latch, so an info answer can be read again.
    EXPECT_EQ(gpu_read_gpuread(), 2u);
}

TEST_F(GpuRegs, OddDownloadEndsAfterFirstHalfOfLastWord) {
    uint16_t* v = gpu_get_vram();
    v[5 * 1024 + 10] = 0x1111;
    v[5 * 1024 + 11] = 0x2222;
    v[5 * 1024 + 12] = 0x3333;
    // Three pixels take two words. Bit 27 stays set while the third pixel is outstanding and drops
    // as soon as it is read, with zero in the unused upper half.
    gp0({0xC0000000u, (5u << 16) | 10u, (1u << 16) | 3u});
    EXPECT_TRUE(gpu_read_gpustat() & (1u << 27));
    EXPECT_EQ(gpu_read_gpuread(), 0x22221111u);
    EXPECT_TRUE(gpu_read_gpustat() & (1u << 27));
    EXPECT_EQ(gpu_read_gpuread(), 0x00003333u);
    EXPECT_FALSE(gpu_read_gpustat() & (1u << 27));
    // The last word stays latched.
    EXPECT_EQ(gpu_read_gpuread(), 0x00003333u);
}

TEST_F(GpuRegs, DownloadWrapsAroundVram) {
    uint16_t* v = gpu_get_vram();
    v[511 * 1024 + 1023] = 0xAAAA;
    v[511 * 1024 + 0] = 0xBBBB;
    v[0 * 1024 + 1023] = 0xCCCC;
    v[0] = 0xDDDD;
    // A 2 by 2 block from the last corner touches all four corners of VRAM. Columns wrap within
    // the row and rows wrap from 511 to 0.
    gp0({0xC0000000u, (511u << 16) | 1023u, (2u << 16) | 2u});
    EXPECT_EQ(gpu_read_gpuread(), 0xBBBBAAAAu);
    EXPECT_EQ(gpu_read_gpuread(), 0xDDDDCCCCu);
    EXPECT_FALSE(gpu_read_gpustat() & (1u << 27));
}

// Ranges hold the start in the low bits and the end above it, from bit 12 for horizontal and from
// bit 10 for vertical. The expected info is filled by position, so its values must follow the
// field order of GpuDisplayInfo.
struct DisplayCase {
    uint32_t mode;     // GP1 08 parameter
    uint32_t hrange;   // GP1 06 parameter
    uint32_t vrange;   // GP1 07 parameter
    GpuDisplayInfo want;
};

TEST_F(GpuRegs, DisplayInfoTable) {
    // The PAL case spans 290 lines and loses 10 above the standard start, which leaves 280 in a
    // frame of 288. The NTSC 24-bit case starts 40 - 16 = 24 lines down and shows 250 - 40 = 210.
    // The last case gives height 0 and not the 240-line fallback, because its range is valid but
    // lies wholly out of view.
    const DisplayCase cases[] = {
        // Reset ranges, 256 wide: (3072-512)/10+2 = 258 -> 256.
        {0x00, 512 | 3072u << 12, 16 | 256u << 10, {0, 0, 256, 240, 240, 0, 0, 0, 0, 1}},
        {0x01, 512 | 3072u << 12, 16 | 256u << 10, {0, 0, 320, 240, 240, 0, 0, 0, 0, 1}},
        // Narrower than one dot: width 4.
        {0x01, 512 | 515u << 12, 16 | 256u << 10, {0, 0, 4, 240, 240, 0, 0, 0, 0, 1}},
        // Empty horizontal range keeps the nominal width; hres2 gives 368.
        {0x40, 600 | 600u << 12, 16 | 256u << 10, {0, 0, 368, 240, 240, 0, 0, 0, 0, 1}},
        // Empty vertical range: 240 lines, 480 with vres.
        {0x01, 512 | 3072u << 12, 100 | 50u << 10, {0, 0, 320, 240, 240, 0, 0, 0, 0, 1}},
        {0x05, 512 | 3072u << 12, 100 | 50u << 10, {0, 0, 320, 480, 480, 0, 0, 0, 0, 1}},
        // 640 wide, vres doubles visible lines.
        {0x07, 512 | 3072u << 12, 16 | 256u << 10, {0, 0, 640, 480, 480, 0, 0, 0, 0, 1}},
        // PAL 24-bit, picture above the first standard line.
        {0x19, 512 | 3072u << 12, 10 | 300u << 10, {0, 0, 320, 280, 288, 0, 10, -3, 1, 1}},
        // NTSC 24-bit, picture starts low.
        {0x11, 512 | 3072u << 12, 40 | 250u << 10, {0, 0, 320, 210, 240, 24, 0, 9, 1, 1}},
        // NTSC 15-bit range wholly above the first line.
        {0x01, 512 | 3072u << 12, 2 | 10u << 10, {0, 0, 320, 0, 0, 0, 0, 0, 0, 1}},
    };
    for (const DisplayCase& c : cases) {
        // The cases run one after another on the same GPU, so each sets the mode and both ranges
        // and inherits nothing from the one before.
        gp1(0x08000000u | c.mode);
        gp1(0x06000000u | c.hrange);
        gp1(0x07000000u | c.vrange);
        GpuDisplayInfo d;
        gpu_get_display_info(&d);
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " v " << c.vrange);
        EXPECT_EQ(d.width, c.want.width);
        EXPECT_EQ(d.height, c.want.height);
        EXPECT_EQ(d.frame_height, c.want.frame_height);
        EXPECT_EQ(d.top_offset, c.want.top_offset);
        EXPECT_EQ(d.lines_cut, c.want.lines_cut);
        EXPECT_EQ(d.center_offset_y, c.want.center_offset_y);
        EXPECT_EQ(d.is_24bit, c.want.is_24bit);
        EXPECT_EQ(d.disabled, c.want.disabled);
    }
}

// The callbacks take no arguments, so they count in this shared variable. A test has to zero it
// before it counts.
static int s_presents = 0;
static void count_present() { s_presents++; }
// Arms another present only on the first call. A callback that did so each time would keep the
// flush below from ending.
static void rearm_once() {
    if (++s_presents == 1) gpu_vblank_arm_deferred_present();
}

TEST_F(GpuRegs, VblankPresentsAndFlips) {
    s_presents = 0;
    gpu_set_vblank_callback(count_present);
    gpu_vblank_tick();
    EXPECT_EQ(s_presents, 1);
    EXPECT_EQ(gpu_read_gpustat() >> 31, 1u);
    EXPECT_EQ(gpu_vblank_present_pending(), 0);
    gpu_set_vblank_callback(nullptr);
    // The status bit flips with or without a callback; only the present is left out.
    gpu_vblank_tick();
    EXPECT_EQ(s_presents, 1);
    EXPECT_EQ(gpu_read_gpustat() >> 31, 0u);
}

TEST_F(GpuRegs, InterlaceFieldFollowsLcf) {
    gp1(0x08000020u);
    gpu_vblank_tick();  // lcf 1 -> field 0
    EXPECT_EQ((gpu_read_gpustat() >> 13) & 1, 0u);
    gpu_vblank_tick();  // lcf 0 -> field 1
    EXPECT_EQ((gpu_read_gpustat() >> 13) & 1, 1u);
    // Leaving interlaced mode drops the field bit at once, without waiting for a VBlank.
    gp1(0x08000000u);
    EXPECT_EQ((gpu_read_gpustat() >> 13) & 1, 0u);
}

TEST_F(GpuRegs, DeferredFlushRunsRearmedPresentAgain) {
    s_presents = 0;
    gpu_set_vblank_callback(rearm_once);
    // Arming only marks a present as pending. The callback runs in the flush, which goes on until
    // nothing is armed: one call for this request and one for the request made inside the
    // callback.
    gpu_vblank_arm_deferred_present();
    EXPECT_EQ(gpu_vblank_present_pending(), 1);
    gpu_vblank_flush_present();
    EXPECT_EQ(s_presents, 2);
    EXPECT_EQ(gpu_vblank_present_pending(), 0);
    // Without a callback a pending present is just dropped.
    gpu_set_vblank_callback(nullptr);
    gpu_vblank_arm_deferred_present();
    gpu_vblank_flush_present();
    EXPECT_EQ(gpu_vblank_present_pending(), 0);
    gpu_vblank_arm_deferred_present();
    gpu_vblank_clear_deferred_present();
    EXPECT_EQ(gpu_vblank_present_pending(), 0);
}

TEST_F(GpuRegs, DrawOffsetStatisticsRollAtVblank) {
    // The y offset is an 11-bit signed field from bit 11, so -3 travels as 0x7FD.
    gp0({0xE5000000u | (5u << 11), 0xE5000000u | ((uint32_t)(-3 & 0x7FF) << 11)});
    EXPECT_EQ(g_doff_cnt_this, 2);
    gpu_vblank_tick();
    EXPECT_EQ(g_doff_min_last, -3);
    EXPECT_EQ(g_doff_max_last, 5);
    EXPECT_EQ(g_doff_cnt_last, 2);
    EXPECT_EQ(g_doff_cnt_this, 0);
    // The running maximum restarts near the lowest integer, so that the first offset of the new
    // frame replaces it, even a negative one.
    EXPECT_EQ(g_doff_max_this, (int32_t)0x80000001u);
    gpu_vblank_tick();  // an empty frame keeps the last values
    EXPECT_EQ(g_doff_cnt_last, 2);
}

TEST_F(GpuRegs, ResetRestoresTableValues) {
    gp0({0xE1000200u, 0xE3000000u | 10u, 0xE5000000u | 7u});
    // Moves the display start and also adds an entry to the display-base list, which the last
    // check expects to find after the reset.
    gp1(0x05000000u | 64u);
    gp1(0x00000000u);
    EXPECT_EQ(g_gpu.dither_enabled, 0);
    EXPECT_EQ(g_gpu.draw_area_left, 0);
    EXPECT_EQ(g_gpu.draw_offset_x, 0);
    EXPECT_EQ(g_gpu.display_area_x, 0u);
    EXPECT_EQ(g_gpu.h_display_x1, 512u);
    EXPECT_EQ(g_gpu.h_display_x2, 3072u);
    EXPECT_EQ(g_gpu.v_display_y1, 16u);
    EXPECT_EQ(g_gpu.v_display_y2, 256u);
    EXPECT_EQ(g_gpu.display_disabled, 1);
    EXPECT_EQ(split_recent_left_age, 255);
    // The display-base list survives a reset.
    EXPECT_EQ(ws_fb_n, 1);
}

TEST_F(GpuRegs, PowerOnResetReturnsToProcessStart) {
    // The settings here are ones that gpu_init would keep, along with registers, VRAM and dirty
    // tracking, so the power-on reset has something to undo in each group.
    gpu_set_power_on_video_mode(1);
    gpu_set_vblank_callback(count_present);
    gp0({0xE1000200u, 0xE5000000u | 7u});
    gp1(0x05000000u | 64u);
    gpu_get_vram()[1234] = 0x7FFF;
    gpu_vram_dirty_set_tracking(1);
    gpu_power_on_reset();
    // Process start: zeroed registers, no callback, nothing counted.
    EXPECT_EQ(gpu_read_gpustat(), (1u << 26) | (1u << 28));
    EXPECT_EQ(gpu_get_vram()[1234], 0);
    EXPECT_EQ(gpu_get_gp0_count(), 0u);
    EXPECT_EQ(gpu_get_opcode_count(0xE1), 0u);
    EXPECT_EQ(ws_fb_n, 0);
    EXPECT_EQ(g_doff_cnt_this, 0);
    EXPECT_EQ(g_doff_min_this, 0x7FFFFFFF);
    EXPECT_EQ(gpu_vram_dirty_tracking(), 0);
    s_presents = 0;
    // The count stays at zero because the callback was forgotten along with the rest.
    gpu_vblank_tick();
    EXPECT_EQ(s_presents, 0);
    // gpu_init then brings up NTSC, as the power-on standard was forgotten.
    gpu_init();
    EXPECT_EQ(gpu_read_gpustat(), (1u << 23) | (1u << 26) | (1u << 28));
}

TEST_F(GpuRegs, InitKeepsHostSettings) {
    s_presents = 0;
    gpu_set_power_on_video_mode(1);
    gpu_set_vblank_callback(count_present);
    // A repeated init rebuilds the registers but keeps the chosen video standard and the callback,
    // in contrast to gpu_power_on_reset.
    gpu_init();
    EXPECT_TRUE(gpu_read_gpustat() & (1u << 20));
    gpu_vblank_tick();
    EXPECT_EQ(s_presents, 1);
    // The callback outlives gpu_init, so the test removes its own.
    gpu_set_vblank_callback(nullptr);
}

}  // namespace
