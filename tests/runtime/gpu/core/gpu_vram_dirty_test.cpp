#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/gpu/core/gpu.h"
#include "tests/runtime/gpu/core/fake_backend.h"

namespace {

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
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512);
    EXPECT_EQ(gpu_vram_dirty_any(), 1);
}

TEST_F(VramDirty, BaselineAfterSwitchOnAndClear) {
    EXPECT_EQ(gpu_vram_dirty_set_tracking(1), 1);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512);
    gpu_vram_dirty_clear();
    EXPECT_EQ(gpu_vram_dirty_row_count(), 0);
    EXPECT_EQ(gpu_vram_dirty_any(), 0);
    gpu_vram_dirty_mark_rect(0, 510, 10, 4);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 4);
    const uint64_t* m = gpu_vram_dirty_mask();
    EXPECT_EQ(m[0], 3ull);
    EXPECT_EQ(m[7], 3ull << 62);
    gpu_vram_dirty_clear();
    gpu_vram_dirty_mark_rect(0, 0, 0, 10);
    gpu_vram_dirty_mark_rect(0, 0, 10, 0);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 0);
    gpu_vram_dirty_mark_rows(511, 2);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 2);
    gpu_vram_dirty_mark_rows(0, 0);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 2);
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
    setenv("PSX_NET_VRAM_DIRTY_VERIFY", "yes", 1);
    EXPECT_EQ(gpu_vram_dirty_verify_enabled(), 1);
}

}  // namespace
