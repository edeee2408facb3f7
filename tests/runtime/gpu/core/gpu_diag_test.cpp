/*
 * Checks the GPU core's diagnostics: upload and download histories, shaded quad capture, VRAM
 * peeks, correction settings with their counters, and the projective scope. Transfers are sent as
 * real GP0 words, so the records come from the core's own transfer handling, and are then read
 * back by index through getters. Since this state is global, the fixture resets it before and
 * after each test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/diag/hooks.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_diag.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/patches/pgxp.h"
#include "runtime/patches/widescreen.h"
#include "tests/runtime/gpu/core/fake_backend.h"

using namespace gpu_test;

namespace {

// The recorder variant of the fake is installed here. Clearing debug_cpu_ptr in TearDown is
// essential: a test points it at a CPUState on its own stack, which is gone once the test returns.
struct GpuDiag : ::testing::Test {
    void SetUp() override {
        gpu_power_on_reset();
        install_and_init(true);
    }
    void TearDown() override {
        debug_cpu_ptr = nullptr;
        g_debug_current_func_addr = 0;
        g_psx_render_pass_active = 0;
        gpu_diag_power_on_reset();
    }
};

// Unlike a masked packer, this needs coordinates from 0 to 65535; a negative x would overwrite y.
uint32_t pos(int x, int y) { return (uint32_t)y << 16 | (uint32_t)x; }

// Two pixels of 16 bits make exactly one data word, so the transfer is complete when this returns
// and the next command can follow.
void upload(int x, int y, uint32_t first_word) { gp0({0xA0000000u, pos(x, y), pos(2, 1), first_word}); }

void download(int x, int y) {
    gp0({0xC0000000u, pos(x, y), pos(2, 1)});
    // One read fetches both pixels and so ends the transfer.
    gpu_read_gpuread();
}

TEST_F(GpuDiag, UploadHistoryFillsOnceThenStops) {
    // Column and data both follow the index, so the last record must show x 127 and first word
    // 0x10000 + 127 = 0x1007F.
    for (int i = 0; i < 128; ++i) upload(i, 1, 0x10000u + uint32_t(i));
    ASSERT_EQ(gpu_get_a0_count(), 128u);
    uint16_t x = 0, y = 0, w = 0, h = 0;
    uint32_t first = 0, second = 0, words = 0;
    ASSERT_EQ(gpu_get_a0_history(127, &x, &y, &w, &h, &first, &second, &words), 1);
    EXPECT_EQ(x, 127);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(first, 0x1007Fu);
    EXPECT_EQ(words, 1u);
    // The 129th upload is not recorded and its data touches no record.
    gp0({0xA0000000u, pos(500, 5), pos(4, 1), 0xAAAAAAAAu, 0xBBBBBBBBu});
    EXPECT_EQ(gpu_get_a0_count(), 128u);
    ASSERT_EQ(gpu_get_a0_history(127, &x, &y, &w, &h, &first, &second, &words), 1);
    EXPECT_EQ(first, 0x1007Fu);
    EXPECT_EQ(words, 1u);
    EXPECT_EQ(gpu_get_a0_history(128, &x, &y, &w, &h, &first, &second, &words), 0);
    // A GPU reset keeps the history.
    gp1(0x00000000u);
    EXPECT_EQ(gpu_get_a0_count(), 128u);
}

TEST_F(GpuDiag, UploadRecordsGuestContext) {
    memory_power_on_reset();
    CPUState cpu{};
    cpu.gpr[29] = 0x801FFFF0u;  // four words below the end of 2 MiB RAM
    cpu.gpr[31] = 0x80012345u;
    cpu.gpr[17] = 17;
    cpu.gpr[18] = 18;
    cpu.gpr[4] = 4;
    cpu.gpr[5] = 5;
    for (uint32_t k = 0; k < 4; ++k) psx_write_word(0x801FFFF0u + 4 * k, 0xC0DE0000u + k);
    debug_cpu_ptr = &cpu;
    g_debug_current_func_addr = 0x80040000u;
    // Eight pixels need four words. The fifth lies beyond the transfer, so the record must count
    // 4.
    gp0({0xA0000000u, pos(0, 0), pos(8, 1), 1, 2, 3, 4, 5});
    uint32_t func = 0, sp = 0, ra = 0, r17 = 0, stack[10];
    // The filler is non-zero to show that slots past the end of RAM are written as 0 and not
    // merely skipped.
    std::memset(stack, 0xEE, sizeof stack);
    ASSERT_EQ(gpu_get_a0_extra(0, &func, &sp, &ra, &r17, stack), 1);
    EXPECT_EQ(func, 0x80040000u);
    EXPECT_EQ(sp, 0x801FFFF0u);
    EXPECT_EQ(ra, 0x80012345u);
    EXPECT_EQ(r17, 17u);
    ASSERT_EQ(g_psx_ram_size, 0x200000u);
    const uint32_t held = 4;  // reading stops at the end of RAM
    for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(stack[k], k < held ? 0xC0DE0000u + k : 0u) << k;
    uint32_t r18 = 0, r4 = 0, r5 = 0, frame = 99;
    ASSERT_EQ(gpu_get_a0_src(0, &r18, &r4, &r5, &frame), 1);
    EXPECT_EQ(r18, 18u);
    EXPECT_EQ(r4, 4u);
    EXPECT_EQ(r5, 5u);
    uint32_t words = 0, w2 = 0;
    // Callers may pass null for the fields they do not want.
    ASSERT_EQ(gpu_get_a0_history(0, nullptr, nullptr, nullptr, nullptr, nullptr, &w2, &words), 1);
    EXPECT_EQ(words, 4u);
    EXPECT_EQ(w2, 2u);
}

// Unlike the upload history, this one overwrites its oldest entries. After 300 transfers with room
// for 256, index 0 is number 300 - 256 = 44, while the total still counts all of them.
TEST_F(GpuDiag, DownloadHistoryIsARing) {
    for (int i = 0; i < 300; ++i) download(i, 0);
    EXPECT_EQ(gpu_get_c0_total(), 300u);
    EXPECT_EQ(gpu_get_c0_count(), 256u);
    uint16_t x = 0;
    uint32_t words = 0;
    ASSERT_EQ(gpu_get_c0_history(0, &x, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 &words),
              1);
    EXPECT_EQ(x, 44);  // the 45th transfer
    EXPECT_EQ(words, 1u);
    ASSERT_EQ(gpu_get_c0_history(255, &x, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr),
              1);
    EXPECT_EQ(x, 299);
    EXPECT_EQ(gpu_get_c0_history(256, &x, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr),
              0);
}

TEST_F(GpuDiag, DownloadWordsStopWithTransfer) {
    gpu_get_vram()[0] = 0x1111;
    gpu_get_vram()[1] = 0x2222;
    download(0, 0);
    gpu_read_gpuread();  // the transfer is over: the latch repeats, nothing is recorded
    uint32_t first = 0, words = 0;
    ASSERT_EQ(gpu_get_c0_history(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &first, nullptr,
                                 &words),
              1);
    EXPECT_EQ(words, 1u);
    EXPECT_EQ(gpu_get_c0_count(), 1u);
}

TEST_F(GpuDiag, ShadedQuadCapture) {
    const int32_t xs[4] = {1, 2, 3, 4}, ys[4] = {5, 6, 7, 8};
    const uint32_t cs[4] = {0xFF112233u, 2, 3, 4};
    gpu_diag_sq_capture(xs, ys, cs);  // not armed
    gpu_arm_shaded_quad_capture();
    // Forty offers, but only 32 fit, and the extras must not overwrite stored quads. The top byte
    // of a colour is dropped on the way in.
    for (int i = 0; i < 40; ++i) gpu_diag_sq_capture(xs, ys, cs);
    GpuShadedQuad out[GPU_SHADED_QUAD_CAPACITY];
    EXPECT_EQ(gpu_get_shaded_quad_capture(out), 32u);
    EXPECT_EQ(out[31].x[3], 4);
    EXPECT_EQ(out[0].colour[0], 0x112233u);
    gpu_diag_sq_capture(xs, ys, cs);  // disarmed
    EXPECT_EQ(gpu_get_shaded_quad_capture(nullptr), 32u);
    // Arming again discards the previous capture instead of adding to it.
    gpu_arm_shaded_quad_capture();
    EXPECT_EQ(gpu_get_shaded_quad_capture(nullptr), 0u);
}

TEST_F(GpuDiag, VramPeek) {
    gpu_get_vram()[511 * 1024 + 1023] = 0x7ABC;
    EXPECT_EQ(gpu_vram_peek(1023, 511), 0x7ABC);
    // Cleared so that the final check speaks only for the two peeks outside the 1024 by 512 range:
    // they answer 0 without calling the backend.
    clear_calls();
    EXPECT_EQ(gpu_vram_peek(1024, 0), 0);
    EXPECT_EQ(gpu_vram_peek(0, 512), 0);
    EXPECT_TRUE(calls().empty());
}

TEST_F(GpuDiag, Gp0RingAnswersEmpty) {
    gpu_gp0_ring_set_frozen(1);
    EXPECT_EQ(gpu_gp0_ring_total(), 0u);
    EXPECT_EQ(gpu_gp0_ring_capacity(), 0u);
    EXPECT_EQ(gpu_gp0_ring_max_words(), 12u);
    EXPECT_EQ(gpu_gp0_ring_dump_frame(0, nullptr, 0), 0u);
    uint64_t a = 7, b = 7;
    // Starts from sevens to prove that both outputs are actually set to 0.
    gpu_gp0_ring_frame_span(&a, &b);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 0u);
}

// PGXP has to be on when at least one of the four settings is on, and off when none is.
TEST_F(GpuDiag, PgxpEnableRule) {
    struct {
        int texture, geometry, nclip, native_wide, pgxp;
    } rows[] = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 1}, {0, 0, 0, 1, 1}, {1, 0, 0, 1, 1},
                {0, 1, 0, 0, 1}, {0, 0, 1, 0, 1}, {0, 0, 1, 1, 1}};
    for (auto r : rows) {
        // Switched off before each row; otherwise a row expecting 1 could pass on what the
        // previous row left behind.
        pgxp_set_enabled(0);
        gpu_set_native_wide_projection_correction(r.native_wide);
        gte_geometry_correction_set(r.geometry);
        // Configured is enough: no margin is needed for PGXP to track.
        gpu_ws_set_precise_nclip(r.nclip);
        gpu_texture_correction_set(r.texture);
        EXPECT_EQ(gpu_texture_correction_enabled(), r.texture);
        EXPECT_EQ(pgxp_enabled(), r.pgxp) << r.texture << r.geometry << r.nclip << r.native_wide;
    }
    gpu_ws_set_precise_nclip(0);
    gte_geometry_correction_set(0);
    gpu_set_native_wide_projection_correction(0);
    pgxp_set_enabled(0);
}

TEST_F(GpuDiag, TextureCorrectionStats) {
    // Each number selects one counter: 0 comes up twice and 4 three times, matching calls 2 and
    // no_depth 3. The values 5 and -1 fall outside and must change nothing.
    for (int which : {0, 0, 1, 2, 3, 4, 4, 4, 5, -1}) gpu_diag_texcorr_count(which);
    uint64_t calls = 0, applied = 0, disabled = 0, no_source = 0, no_depth = 0;
    gpu_texture_correction_stats(&calls, &applied, &disabled, &no_source, &no_depth);
    EXPECT_EQ(calls, 2u);
    EXPECT_EQ(applied, 1u);
    EXPECT_EQ(disabled, 1u);
    EXPECT_EQ(no_source, 1u);
    EXPECT_EQ(no_depth, 3u);
    gpu_texture_correction_stats(nullptr, nullptr, nullptr, nullptr, nullptr);
    gpu_diag_note_native_wide_projection_vertex();
    EXPECT_EQ(gpu_native_wide_projection_vertices(), 1u);
}

// Three things must hold together: the mod switch is on, a render pass is active and a scope is
// open. Begin returns 1 whether or not it opens anything, so the enabled query is what tells the
// cases apart.
TEST_F(GpuDiag, ProjectiveScope) {
    EXPECT_EQ(gpu_render_projective_begin(), 1);  // off: nothing opens
    g_psx_render_pass_active = 1;
    EXPECT_EQ(gpu_render_projective_enabled(), 0);
    psx_mod_set_render_projective(1);
    EXPECT_EQ(gpu_render_projective_enabled(), 0);
    EXPECT_EQ(gpu_render_projective_begin(), 1);
    EXPECT_EQ(gpu_render_projective_begin(), 1);
    EXPECT_EQ(gpu_render_projective_enabled(), 1);
    gpu_render_projective_end();  // one end closes a scope opened twice
    EXPECT_EQ(gpu_render_projective_enabled(), 0);
    EXPECT_EQ(gpu_render_projective_begin(), 1);
    // Ending the render pass is enough to turn the effect off, even with the scope still open.
    g_psx_render_pass_active = 0;
    EXPECT_EQ(gpu_render_projective_enabled(), 0);
    gpu_render_projective_end();
}

TEST_F(GpuDiag, TextureBanksNeedOpenGl) {
    EXPECT_EQ(psx_mod_texture_banks_supported(), 0);  // software backend
}

}  // namespace
