// Image files and textures without a GL context.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "launcher/platform/launcher_platform.h"
#include "runtime/host/png_writer.h"
#include "tests/support/scratch_dir.h"

namespace {

TEST(LauncherImages, APngLoadsAsRgbaAndBadFilesGiveNull) {
    const kelvane_test::ScratchDir scratch("kv_img_");
    ASSERT_TRUE(scratch.ok());
    const std::string folder = scratch.path();
    const std::string png = std::string(folder) + "/two.png";
    const uint8_t rgb[] = {255, 0, 0, 0, 0, 255};  // red, blue
    ASSERT_EQ(png_write_rgb_file(png.c_str(), rgb, 2, 1), 1);
    int w = 0, h = 0;
    uint8_t* pixels = launcher_image_load_rgba(png.c_str(), &w, &h);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    const uint8_t want[] = {255, 0, 0, 255, 0, 0, 255, 255};
    EXPECT_EQ(std::memcmp(pixels, want, sizeof want), 0);
    launcher_image_free(pixels);
    launcher_image_free(nullptr);

    const std::string junk = std::string(folder) + "/junk.png";
    std::ofstream(junk) << "not an image";
    w = h = 7;
    EXPECT_EQ(launcher_image_load_rgba(junk.c_str(), &w, &h), nullptr);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(launcher_image_load_rgba((std::string(folder) + "/missing.png").c_str(), &w, &h), nullptr);
    EXPECT_EQ(launcher_image_load_rgba(nullptr, &w, &h), nullptr);
}

TEST(LauncherImages, FreeingATextureClearsItsIdAndLoadsGiveNoTextureYet) {
    LauncherTexture t = {5, 10, 10};
    launcher_texture_free(&t);  // no GL context: nothing to delete, the id still goes
    EXPECT_EQ(t.id, 0u);
    launcher_texture_free(&t);
    launcher_texture_free(nullptr);
    LauncherTexture k = {1, 2, 3};
    EXPECT_EQ(launcher_texture_load_colorkey(&k, "/no/such.png", -5), &k);
    EXPECT_EQ(k.id, 0u);
    EXPECT_EQ(k.width, 0);
}

}  // namespace
