// The wide capture refuses when there is no wide picture to take.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "debug/recorders/wide_png.h"
#include "tests/support/guest_exe.h"

namespace {

TEST(WidePng, WideCaptureWithoutAWideSurfaceWritesNoFile) {
    const std::string path = kelvane_test::test_out_dir() + "/wide_capture_refused.png";
    std::filesystem::remove(path);
    int w = -1, h = -1;
    const char* why = write_wide_png(path.c_str(), &w, &h);
    ASSERT_NE(why, nullptr);
    // The software backend has wide surfaces; without native wide engaged
    // there is still nothing to capture.
    EXPECT_STREQ(why, "native-wide not engaged (extra=0; need a wide game frame)");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(w, -1);
}

}  // namespace
