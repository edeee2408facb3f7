/*
 * Checks the record of which of the 512 VRAM rows have been written, kept as a mask of eight
 * 64-bit words with row r at bit r % 64 of word r / 64. The state mirror switches its tracking on,
 * reads the count or mask, and clears it. Other readers call gpu_vram_dirty_take, which hands over
 * the rows marked since their last take and starts them afresh. Whenever a consumer has no
 * baseline the answer is every row, so a change is never missed.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend_test.h"
#include "tests/runtime/gpu/core/fake_backend.h"

namespace {

// The Verify tests change the process environment and the marks are global, so both are reset
// before each test.
struct VramDirty : ::testing::Test {
    void SetUp() override {
        gpu_test::forget_env_switches();
        gpu_power_on_reset();
    }
};

TEST_F(VramDirty, TrackingOffReportsEverything) {
    EXPECT_EQ(gpu_vram_dirty_tracking(), 0);
    gpu_vram_dirty_mark_rect(0, 0, 10, 10);
    gpu_vram_dirty_clear();
    // Without tracking there is no knowledge of what changed, so even straight after a clear all
    // rows count as written.
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512);
    EXPECT_EQ(gpu_vram_dirty_any(), 1);
}

TEST_F(VramDirty, BaselineAfterSwitchOnAndClear) {
    EXPECT_EQ(gpu_vram_dirty_set_tracking(1), 1);
    // Switching on does not give a clean start; rows count as unwritten only after the first
    // clear.
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512);
    gpu_vram_dirty_clear();
    EXPECT_EQ(gpu_vram_dirty_row_count(), 0);
    EXPECT_EQ(gpu_vram_dirty_any(), 0);
    // Rows wrap at 512: starting at 510 with height 4 marks 510, 511, 0 and 1. These are the top
    // two bits of word 7 and the low two of word 0.
    gpu_vram_dirty_mark_rect(0, 510, 10, 4);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 4);
    const uint64_t* m = gpu_vram_dirty_mask();
    EXPECT_EQ(m[0], 3ull);
    EXPECT_EQ(m[7], 3ull << 62);
    gpu_vram_dirty_clear();
    // A rectangle with no width or no height touches no row.
    gpu_vram_dirty_mark_rect(0, 0, 0, 10);
    gpu_vram_dirty_mark_rect(0, 0, 10, 0);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 0);
    gpu_vram_dirty_mark_rows(511, 2);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 2);
    gpu_vram_dirty_mark_rows(0, 0);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 2);
    // A height beyond 512 marks each row once and the count stops at 512.
    gpu_vram_dirty_mark_rect(0, 3, 1, 600);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512);
    gpu_vram_dirty_clear();
    gpu_vram_dirty_mark_all();
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512);
    EXPECT_EQ(gpu_vram_dirty_set_tracking(0), 0);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512);
}

TEST_F(VramDirty, GpuInitMarksEverything) {
    gpu_vram_dirty_set_tracking(1);
    gpu_vram_dirty_clear();
    gpu_init();
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512);
}

// The display ring and the thumbnails keep rows of their own: neither the
// state mirror's clear nor another reader's take loses a row for them.
TEST_F(VramDirty, ReadersLearnTheirOwnRows) {
    uint64_t ring[8], thumbs[8];
    EXPECT_EQ(gpu_vram_dirty_take(GPU_VRAM_READER_DISPLAY_RING, ring), 0);  // first look: every row
    for (uint64_t w : ring) EXPECT_EQ(w, ~0ull);
    EXPECT_EQ(gpu_vram_dirty_tracking(), 0);  // the state mirror's reader stays off
    gpu_vram_dirty_mark_rows(5, 2);
    // The thumbnail reader starts here, after rows 5 and 6 were marked, so its next take must not
    // list them.
    EXPECT_EQ(gpu_vram_dirty_take(GPU_VRAM_READER_THUMBNAILS, thumbs), 0);
    gpu_vram_dirty_set_tracking(1);
    gpu_vram_dirty_clear();
    gpu_vram_dirty_mark_rect(0, 100, 4, 1);
    gpu_vram_dirty_clear();  // the state mirror looked
    EXPECT_EQ(gpu_vram_dirty_take(GPU_VRAM_READER_DISPLAY_RING, ring), 1);
    // Rows 5 and 6 were marked while the mirror was off and have since outlived two of its clears;
    // they are bits 5 and 6 of word 0.
    EXPECT_EQ(ring[0], 3ull << 5);
    EXPECT_EQ(ring[1], 1ull << (100 - 64));
    gpu_vram_dirty_mark_rows(511, 1);
    EXPECT_EQ(gpu_vram_dirty_take(GPU_VRAM_READER_THUMBNAILS, thumbs), 1);
    EXPECT_EQ(thumbs[0], 0ull);
    EXPECT_EQ(thumbs[1], 1ull << (100 - 64));
    EXPECT_EQ(thumbs[7], 1ull << 63);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 1);  // the takes left the state mirror's row
    EXPECT_EQ(gpu_vram_dirty_take(GPU_VRAM_READER_DISPLAY_RING, ring), 1);
    EXPECT_EQ(ring[7], 1ull << 63);
    // Nothing was marked since the previous take, so the answer is exact (1) and the mask is
    // empty.
    EXPECT_EQ(gpu_vram_dirty_take(GPU_VRAM_READER_DISPLAY_RING, ring), 1);
    for (uint64_t w : ring) EXPECT_EQ(w, 0ull);
    // A release, a power-on and an unknown reader each answer every row.
    gpu_vram_dirty_release(GPU_VRAM_READER_DISPLAY_RING);
    EXPECT_EQ(gpu_vram_dirty_take(GPU_VRAM_READER_DISPLAY_RING, ring), 0);
    // Readers 3 and 0 are unknown. They get 0 and a full mask, the same answer as a first look.
    EXPECT_EQ(gpu_vram_dirty_take(3, ring), 0);
    for (uint64_t w : ring) EXPECT_EQ(w, ~0ull);
    EXPECT_EQ(gpu_vram_dirty_take(0, ring), 0);
    gpu_power_on_reset();
    EXPECT_EQ(g_psx_vram_dirty_tracking, 0);
    EXPECT_EQ(gpu_vram_dirty_take(GPU_VRAM_READER_THUMBNAILS, thumbs), 0);
    // With only the state mirror off again, the readers' marks go on.
    gpu_vram_dirty_set_tracking(1);
    gpu_vram_dirty_set_tracking(0);
    // The thumbnail take after the power-on registered that reader again, so marking stays on
    // although the mirror is off. Releasing it, the last consumer, turns marking off.
    EXPECT_EQ(g_psx_vram_dirty_tracking, 1);
    gpu_vram_dirty_release(GPU_VRAM_READER_THUMBNAILS);
    EXPECT_EQ(g_psx_vram_dirty_tracking, 0);
}

// Another renderer keeps the processor copy of VRAM unmarked: a change of
// renderer counts as every row written.
TEST_F(VramDirty, ARendererChangeMarksEveryRow) {
    uint64_t rows[8];
    // Registers the reader and gives it a baseline. The later results of 1 with a full mask
    // therefore come from the renderer change and not from a first look.
    gpu_vram_dirty_take(GPU_VRAM_READER_DISPLAY_RING, rows);
    gr_install_backend_for_test(gpu_test::fake_backend());
    EXPECT_EQ(gpu_vram_dirty_take(GPU_VRAM_READER_DISPLAY_RING, rows), 1);
    for (uint64_t w : rows) EXPECT_EQ(w, ~0ull);
    gr_install_backend_for_test(nullptr);
    EXPECT_EQ(gpu_vram_dirty_take(GPU_VRAM_READER_DISPLAY_RING, rows), 1);
    for (uint64_t w : rows) EXPECT_EQ(w, ~0ull);
}

TEST_F(VramDirty, VerifyUnsetIsOff) { EXPECT_EQ(gpu_vram_dirty_verify_enabled(), 0); }
TEST_F(VramDirty, VerifyZeroIsOff) {
    setenv("PSX_NET_VRAM_DIRTY_VERIFY", "0", 1);
    EXPECT_EQ(gpu_vram_dirty_verify_enabled(), 0);
}
TEST_F(VramDirty, VerifyEmptyIsOff) {
    setenv("PSX_NET_VRAM_DIRTY_VERIFY", "", 1);
    EXPECT_EQ(gpu_vram_dirty_verify_enabled(), 0);
}
TEST_F(VramDirty, VerifyOtherIsOn) {
    // The value need not be a number: text other than 0, such as yes, turns the check on.
    setenv("PSX_NET_VRAM_DIRTY_VERIFY", "yes", 1);
    EXPECT_EQ(gpu_vram_dirty_verify_enabled(), 1);
}

}  // namespace
