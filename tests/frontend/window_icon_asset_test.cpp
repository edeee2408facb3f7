// The build puts the window icon in the programs' assets folder, the first
// place the program looks: the build's brightmoor finds it, and it decodes to
// a square picture with clear corners and an opaque middle.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/present/present_icon.h"
#include "runtime/host/texture_image.h"

namespace {

TEST(WindowIconAsset, TheBuildsProgramFindsADecodableIcon) {
    const std::string bin = KELVANE_TOOL_DIR;
    window_icon_reset_for_test((bin + "/brightmoor").c_str());
    const std::string path = psx_window_icon_path(nullptr);
    window_icon_reset_for_test(nullptr);
    ASSERT_EQ(path, bin + "/assets/kelvane.png");

    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    int w = 0, h = 0;
    uint8_t* rgba = texture_stb::load_rgba(file.data(), file.size(), &w, &h);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);
    if (w == 64 && h == 64) {
        const auto alpha = [&](int x, int y) { return rgba[(size_t(y) * 64 + size_t(x)) * 4 + 3]; };
        for (const int x : {0, 63})
            for (const int y : {0, 63}) EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
        EXPECT_EQ(alpha(32, 32), 255);
        EXPECT_EQ(alpha(8, 56), 255);
    }
    texture_stb::free(rgba);
}

}  // namespace
