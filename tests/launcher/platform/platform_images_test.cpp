// Image files and textures without a GL context.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's hook, declared here: its header does not ship with
// every compiler install.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                          void (*free_hook)(const volatile void*));
#endif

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

// The largest block asked for while armed; the sanitizer's allocator hook
// sees every allocation of the process.
std::atomic<bool> s_armed{false};
std::atomic<size_t> s_largest{0};
#if defined(__SANITIZE_ADDRESS__)
void on_malloc(const volatile void*, size_t size) {
    if (!s_armed.load(std::memory_order_relaxed)) return;
    size_t seen = s_largest.load(std::memory_order_relaxed);
    while (size > seen && !s_largest.compare_exchange_weak(seen, size)) {
    }
}
void on_free(const volatile void*) {}
#endif

void chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& body) {
    const uint32_t n = uint32_t(body.size());
    for (int i = 3; i >= 0; --i) png.push_back(uint8_t(n >> (8 * i)));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    png.insert(png.end(), typed.begin(), typed.end());
    const uint32_t crc = uint32_t(crc32(0, typed.data(), uInt(typed.size())));
    for (int i = 3; i >= 0; --i) png.push_back(uint8_t(crc >> (8 * i)));
}

// A short PNG whose header claims w x h RGBA pixels (and, when idat_claim is
// given, whose data chunk claims that many bytes, past the end of the file).
std::vector<uint8_t> claimed_png(uint32_t w, uint32_t h, uint32_t idat_claim = 0) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    for (uint32_t v : {w, h})
        for (int i = 3; i >= 0; --i) ihdr.push_back(uint8_t(v >> (8 * i)));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
    if (idat_claim) {
        const size_t at = png.size() - 21;  // the data chunk's length field
        for (int i = 0; i < 4; ++i) png[at + size_t(i)] = uint8_t(idat_claim >> (24 - 8 * i));
    }
    chunk(png, "IEND", {});
    return png;
}

TEST(LauncherImages, AHeaderPastTheDecodeLimitIsRefusedBeforeAnyAllocation) {
#if defined(__SANITIZE_ADDRESS__)
    static const int installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
    ASSERT_NE(installed, 0);
#endif
    const kelvane_test::ScratchDir scratch("kv_img_");
    ASSERT_TRUE(scratch.ok());
    struct Case {
        const char* what;
        uint32_t w, h, idat_claim;
    };
    const Case cases[] = {
        {"17320 a side", 17320, 17320, 0},
        {"8192 by 4096, past the pixel count", 8192, 4096, 0},
        {"one side past 8192", 8193, 1, 0},
        {"12 by 9 with a data chunk claiming 1.4 GB", 12, 9, 0x54000032u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = scratch.path() + "/claimed.png";
        const std::vector<uint8_t> png = claimed_png(c.w, c.h, c.idat_claim);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), long(png.size()));
        int w = 7, h = 7;
        s_largest = 0;
        s_armed = true;
        uint8_t* pixels = launcher_image_load_rgba(path.c_str(), &w, &h);
        s_armed = false;
        EXPECT_EQ(pixels, nullptr);
        launcher_image_free(pixels);
        EXPECT_EQ(w, 0);
        EXPECT_LT(s_largest.load(), size_t(1) << 20);
    }
}

// A FIFO as the icon is refused at once; should the load wait on it after all,
// the guard opens its other end so the case fails instead of hanging.
TEST(LauncherImages, AFifoAsAnImageIsRefusedWithoutWaiting) {
    const kelvane_test::ScratchDir scratch("kv_img_");
    ASSERT_TRUE(scratch.ok());
    const std::string fifo = scratch.path() + "/icon.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto load = std::async(std::launch::async, [&] {
        int w = 0, h = 0;
        uint8_t* pixels = launcher_image_load_rgba(fifo.c_str(), &w, &h);
        const bool refused = pixels == nullptr;
        launcher_image_free(pixels);
        return refused;
    });
    if (load.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        load.wait();
        FAIL() << "the load waited on the FIFO";
    }
    EXPECT_TRUE(load.get());
}

}  // namespace
