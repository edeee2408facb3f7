// Present image ring: thumbnail widths, box scaling, slot reuse, fetches and
// the two commands.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "debug/rings/present_image_ring.h"
#include "debug/server/debug_server_core.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/host/env.h"
#include "tests/debug/json_lite.h"
#include "tests/debug/run_command.h"
#include "tests/support/guest_exe.h"

namespace {

using json_lite::Value;

using rings_test::run;

// A powered-on GPU whose VRAM holds noise from seed: every row differs.
void noise_vram(uint32_t seed) {
    // Reset and init run before the fill, so the noise is the last thing written to VRAM before a
    // test draws on it.
    gpu_power_on_reset();
    gpu_init();
    uint16_t* vram = gpu_get_vram();
    for (size_t i = 0; i < 1024 * 512; ++i) {
        // A linear congruential step that wraps at 32 bits. The upper half is stored because the
        // low bits of such a generator repeat after short periods, which would make rows alike.
        seed = seed * 1103515245u + 12345u;
        vram[i] = uint16_t(seed >> 16);
    }
}

// The ring and the environment outlive a single test, so both ends of a test put them back. The
// variable is removed before env_reset_for_test, the same order the switch-off test follows after
// setenv.
class PresentImageRing : public testing::Test {
protected:
    void SetUp() override {
        unsetenv("PSX_PRESENT_IMAGE_RING");
        env_reset_for_test();
        present_image_ring_power_on_reset();
    }
    void TearDown() override {
        unsetenv("PSX_PRESENT_IMAGE_RING");
        env_reset_for_test();
        present_image_ring_power_on_reset();
    }
};

TEST_F(PresentImageRing, ThumbnailWidths) {
    // A thumbnail is 120 rows high and its width keeps the picture's proportions: 256 x 224 gives
    // 256 * 120 / 224 = 137. The result is held between 1 and 720, so 640 x 1 stops at 720 and 1 x
    // 1000 still gets one column. A zero or negative size gives 0.
    static const struct {
        int w, h, thumb;
    } k_cases[] = {{320, 240, 160}, {640, 1, 720}, {1, 1000, 1}, {640, 480, 160}, {368, 240, 184},
                   {256, 224, 137}, {0, 240, 0},   {320, 0, 0},  {-5, 10, 0}};
    for (const auto& c : k_cases) EXPECT_EQ(present_image_ring_thumb_w(c.w, c.h), c.thumb) << c.w << "x" << c.h;
}

std::vector<uint32_t> solid(int w, int h, uint32_t argb) { return std::vector<uint32_t>(size_t(w) * size_t(h), argb); }

TEST_F(PresentImageRing, BoxScalingAveragesTheSourceArea) {
    // 2 x 240: left column red, right column blue; each thumbnail pixel covers
    // two rows of one column (thumbnail 1 x 120).
    std::vector<uint32_t> img(2 * 240);
    for (int y = 0; y < 240; ++y) {
        img[size_t(y) * 2] = 0x00FF0000u;
        img[size_t(y) * 2 + 1] = 0x000000FFu;
    }
    // The last argument is the distance between rows, counted in pixels and not in bytes.
    present_image_ring_push_argb(5, img.data(), 2, 240, 2);
    uint8_t* px = nullptr;
    int w = 0, h = 0;
    // The fetch hands back a malloc-style buffer of three bytes per pixel, which the caller
    // releases with free.
    ASSERT_TRUE(present_image_ring_get_rgb(5, &px, &w, &h));
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 120);
    // (255 + 0) / 2 = 127 red, 127 blue: RGB565 keeps 5 bits each.
    EXPECT_EQ(px[0], 127 & 0xF8);
    EXPECT_EQ(px[1], 0);
    // Same value as the red check, 120, spelled as shifts. The three lost bits come back as zeros;
    // copying the high bits down into them would give 123 instead.
    EXPECT_EQ(px[2], (127 >> 3) << 3);
    std::free(px);
}

// The thumbnail made straight from VRAM equals the one made of the captured
// display, for every width, both heights, a picture that wraps VRAM's right
// edge, a screen kind's colour table and a display switched off.
TEST_F(PresentImageRing, DisplayPushMatchesTheCapturedPicture) {
    // Mode bits 0-1 choose a width of 256, 320, 512 or 640, bit 6 selects 368, bit 2 asks for 480
    // lines and bit 5 turns on interlace. Starting at x = 900, a 320-pixel line runs to 1220 and
    // so wraps past column 1023; y = 500 wraps past row 511 as well.
    static const struct {
        uint32_t mode;  // GP1(08)
        uint32_t x, y;  // display start
        int screen;
        bool off;
    } k_cases[] = {{0x00, 0, 0, 0, false},   {0x01, 0, 0, 0, false},   {0x02, 16, 8, 0, false},
                   {0x03, 0, 0, 0, false},   {0x07, 0, 0, 0, false},   {0x40, 0, 0, 0, false},
                   {0x25, 0, 300, 0, false}, {0x01, 900, 500, 0, false}, {0x27, 800, 0, 0, false},
                   {0x01, 0, 0, 2, false},   {0x01, 0, 0, 0, true}};
    noise_vram(12345);
    for (const auto& c : k_cases) {
        gpu_set_screen_kind(c.screen);
        // Bit 0 of GP1(03) switches the display off.
        gpu_write_gp1(c.off ? 0x03000001u : 0x03000000u);
        gpu_write_gp1(0x08000000u | c.mode);
        gpu_write_gp1(0x05000000u | c.x | (c.y << 10));
        // The horizontal range is 3072 - 512 = 2560 video clocks, which is 320 pixels at the 8
        // clocks per pixel of the 320 mode.
        gpu_write_gp1(0x06000000u | 512u | (3072u << 12));
        // The vertical range covers 256 - 16 = 240 scanlines.
        gpu_write_gp1(0x07000000u | 16u | (256u << 10));
        GpuDisplayInfo d{};
        gpu_get_display_info(&d);
        ASSERT_GT(d.width, 0);
        const int w = d.width < 640 ? d.width : 640, h = d.height < 512 ? d.height : 512;
        // The buffer starts black and stays so when the display is off, which makes black the
        // expected picture for that case.
        std::vector<uint32_t> argb(size_t(w) * size_t(h), 0);
        if (!d.disabled)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) argb[size_t(y) * size_t(w) + size_t(x)] = gpu_display_pixel_argb(&d, x, y);
        // Frame numbers 1 and 2 are used again for the next case, and a fetch by frame takes the
        // lower slot. Without this reset it would return the first case's images.
        present_image_ring_power_on_reset();
        present_image_ring_push_argb(1, argb.data(), w, h, w);
        // No pixels are passed here: the ring reads the display state and VRAM set up above, so
        // nothing may change them between the capture and this call.
        ASSERT_TRUE(present_image_ring_push_display(2)) << c.mode;
        uint8_t *a = nullptr, *b = nullptr;
        int aw = 0, ah = 0, bw = 0, bh = 0;
        ASSERT_TRUE(present_image_ring_get_rgb(1, &a, &aw, &ah));
        ASSERT_TRUE(present_image_ring_get_rgb(2, &b, &bw, &bh));
        EXPECT_EQ(aw, bw) << c.mode;
        EXPECT_EQ(ah, bh) << c.mode;
        // The bytes are compared only when the sizes agree, since otherwise memcmp could read past
        // the smaller buffer.
        if (aw == bw && ah == bh) {
            EXPECT_EQ(0, std::memcmp(a, b, size_t(aw) * size_t(ah) * 3)) << c.mode << " " << c.x;
        }
        std::free(a);
        std::free(b);
    }
    // The fixture restores the ring and the environment but not the GPU, so the screen kind and
    // GPU state are put back here.
    gpu_set_screen_kind(0);
    gpu_power_on_reset();
}

// Thumbnails made one after another from a VRAM that changes a few rows, none,
// rows outside the picture, where the display starts (two buffers in turn),
// the colour table or whether it shows: each equals the one made of that frame's captured display.
TEST_F(PresentImageRing, DisplayPushesFollowEachChange) {
    noise_vram(777);
    const auto place = [](uint32_t x, uint32_t y, bool off) {
        gpu_write_gp1(off ? 0x03000001u : 0x03000000u);
        gpu_write_gp1(0x08000001u);
        gpu_write_gp1(0x05000000u | x | (y << 10));
        gpu_write_gp1(0x06000000u | 512u | (3072u << 12));
        gpu_write_gp1(0x07000000u | 16u | (256u << 10));
    };
    // A pixel of each row in a column every placement below shows, written
    // as the GPU's writers do: they mark the rows.
    const auto poke_rows = [](uint32_t first, uint32_t count, uint16_t v) {
        // The column changes with the row: row 100 writes column 3700 % 200 = 100 and row 101
        // writes column 137. Masking with 511 keeps the row inside VRAM.
        for (uint32_t r = first; r < first + count; ++r) gr_vram_write(int((r * 37u) % 200u), int(r & 511u), v);
    };
    // The order of the steps matters, because VRAM changes carry over. "moved again" pokes rows 2
    // to 4 while the picture starts at row 4, so rows 2 and 3 are out of view; "back, changed"
    // starts at row 0 and must show them along with its own poke of row 4. Rows 300 to 319 lie
    // below a 240-line picture, and row 239 is its last line.
    static const struct {
        const char* what;
        uint32_t x, y;
        bool off;
        int screen;
        uint32_t row, rows;  // rows poked before the push
    } k_steps[] = {
        {"first", 0, 0, false, 0, 0, 0},        {"a few rows", 0, 0, false, 0, 100, 3},
        {"nothing", 0, 0, false, 0, 0, 0},      {"rows below it", 0, 0, false, 0, 300, 20},
        {"one row", 0, 0, false, 0, 239, 1},    {"moved", 8, 4, false, 0, 0, 0},
        {"back", 0, 0, false, 0, 0, 0},         {"moved again", 8, 4, false, 0, 2, 3},
        {"back, changed", 0, 0, false, 0, 4, 1},
        {"wrapping", 900, 500, false, 0, 5, 2}, {"colours", 900, 500, false, 2, 0, 0},
        {"off", 900, 500, true, 2, 7, 1},       {"on again", 900, 500, false, 2, 0, 0},
        {"last rows", 0, 0, false, 0, 200, 40},
    };
    // The ring is reset once and not per step, so that a push follows the pushes of earlier steps.
    // That is what this test adds to the one above.
    present_image_ring_power_on_reset();
    uint32_t frame = 10;
    for (const auto& c : k_steps) {
        // The value is the upper half of a wrapping product, so it changes with the frame number
        // and a poke writes a new colour.
        poke_rows(c.row, c.rows, uint16_t(frame * 2654435761u >> 16));
        gpu_set_screen_kind(c.screen);
        place(c.x, c.y, c.off);
        GpuDisplayInfo d{};
        gpu_get_display_info(&d);
        const int w = d.width < 640 ? d.width : 640, h = d.height < 512 ? d.height : 512;
        std::vector<uint32_t> argb(size_t(w) * size_t(h), 0);
        if (!d.disabled)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) argb[size_t(y) * size_t(w) + size_t(x)] = gpu_display_pixel_argb(&d, x, y);
        ASSERT_TRUE(present_image_ring_push_display(frame)) << c.what;
        present_image_ring_push_argb(frame + 1, argb.data(), w, h, w);
        uint8_t *a = nullptr, *b = nullptr;
        int aw = 0, ah = 0, bw = 0, bh = 0;
        ASSERT_TRUE(present_image_ring_get_rgb(frame, &a, &aw, &ah)) << c.what;
        ASSERT_TRUE(present_image_ring_get_rgb(frame + 1, &b, &bw, &bh)) << c.what;
        EXPECT_EQ(aw, bw) << c.what;
        if (aw == bw && ah == bh) {
            EXPECT_EQ(0, std::memcmp(a, b, size_t(aw) * size_t(ah) * 3)) << c.what;
        }
        std::free(a);
        std::free(b);
        // A step uses two numbers, the even one for the display push and the odd one for the
        // captured picture, so fetches by frame never meet an earlier step's image.
        frame += 2;
    }
    gpu_set_screen_kind(0);
    gpu_power_on_reset();
}

TEST_F(PresentImageRing, The601stImageLandsInSlotZero) {
    const auto img = solid(320, 240, 0x00102030u);
    for (uint32_t i = 0; i < 601; ++i) present_image_ring_push_argb(1000 + i, img.data(), 320, 240, 320);
    int32_t lo = 0, hi = 0;
    EXPECT_EQ(present_image_ring_sequence_span(&lo, &hi), 601);
    // Sequence numbers start at 1 and keep counting after the ring is full. With 600 slots, image
    // 601 replaces image 1 and leaves 2 to 601.
    EXPECT_EQ(lo, 2);
    uint32_t oldest = 0, newest = 0, count = 0;
    EXPECT_EQ(present_image_ring_span(&oldest, &newest, &count), 600u);
    EXPECT_EQ(oldest, 1001u);
    EXPECT_EQ(newest, 1600u);
    uint8_t* px = nullptr;
    uint32_t frame = 0;
    ASSERT_TRUE(present_image_ring_get_sequence_rgb(601, &px, nullptr, nullptr, &frame));
    // Sequence 601 was pushed with i = 600, hence frame 1000 + 600.
    EXPECT_EQ(frame, 1600u);
    std::free(px);
    EXPECT_FALSE(present_image_ring_get_rgb(1000, &px, nullptr, nullptr));  // overwritten
}

TEST_F(PresentImageRing, SameFrameFetchesTheLowerSlotAndPushChecksItsInput) {
    // This push takes ready-made 120-row pictures with four bytes per pixel, red first. The 16 in
    // the calls below is the row length in bytes, 4 pixels * 4.
    std::vector<uint8_t> rgba(size_t(4) * 4 * 120, 0);
    for (size_t i = 0; i < 4; ++i) rgba[4 * i] = 0xFF;  // row 0 red
    present_image_ring_push(7, rgba.data(), 4, 16, 0);
    present_image_ring_push(7, rgba.data(), 4, 16, 1);  // flipped: row 0 lands last
    present_image_ring_push(7, nullptr, 4, 16, 0);
    present_image_ring_push(7, rgba.data(), 0, 16, 0);
    present_image_ring_push(7, rgba.data(), 721, 16, 0);
    // The three refused pushes, with no pixels, width 0 and width 721, use up no sequence number,
    // so the count stops at 2.
    int32_t hi = present_image_ring_sequence_span(nullptr, nullptr);
    EXPECT_EQ(hi, 2);
    uint8_t* px = nullptr;
    ASSERT_TRUE(present_image_ring_get_rgb(7, &px, nullptr, nullptr));
    EXPECT_EQ(px[0], 0xF8);  // the first slot: unflipped
    std::free(px);
    ASSERT_TRUE(present_image_ring_get_sequence_rgb(2, &px, nullptr, nullptr, nullptr));
    EXPECT_EQ(px[0], 0);
    // Byte 119 * 4 * 3 = 1428 is the red byte of the first pixel in the bottom row.
    EXPECT_EQ(px[size_t(119) * 4 * 3], 0xF8);
    std::free(px);
}

TEST_F(PresentImageRing, FrozenOrSwitchedOffRingsTakeNothing) {
    const auto img = solid(320, 240, 0);
    present_image_ring_set_frozen(1);
    present_image_ring_push_argb(1, img.data(), 320, 240, 320);
    EXPECT_EQ(present_image_ring_span(nullptr, nullptr, nullptr), 0u);
    // The ring is thawed first, so the next refusal can come from the environment switch alone.
    present_image_ring_set_frozen(0);
    setenv("PSX_PRESENT_IMAGE_RING", "0", 1);
    env_reset_for_test();
    present_image_ring_push_argb(1, img.data(), 320, 240, 320);
    EXPECT_EQ(present_image_ring_accepting(), 0);
    // The stats command still answers when the ring is switched off; it reports an empty ring.
    EXPECT_EQ(run("{\"cmd\":\"present_image_ring_stats\",\"id\":1}")["count"].num, 0);
}

TEST_F(PresentImageRing, CommandsWriteAPngOfTheThumbnail) {
    const auto img = solid(320, 240, 0x00FF8000u);
    present_image_ring_push_argb(5, img.data(), 320, 240, 320);
    present_image_ring_push_argb(6, img.data(), 320, 240, 320);
    Value v = run("{\"cmd\":\"present_image_ring_stats\",\"id\":1}");
    EXPECT_EQ(v["count"].num, 2);
    EXPECT_EQ(v["newest_sequence"].num, 2);
    EXPECT_EQ(v["capacity"].num, 600);
    EXPECT_FALSE(v["frozen"].b);
    EXPECT_EQ(run("{\"cmd\":\"present_image_ring_get\",\"id\":2,\"path\":\"a.png\"}")["error"].str,
              "need frame or sequence and path");
    EXPECT_EQ(run("{\"cmd\":\"present_image_ring_get\",\"id\":3,\"frame\":99,\"path\":\"a.png\"}")["error"].str,
              "image not in presented-image ring");
    const std::string dir = kelvane_test::test_out_dir();
    // The command accepts a bare file name and writes relative to the working directory, so the
    // test moves into its output directory and later moves back.
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    // Frame 5 is sequence 1 and frame 6 is sequence 2. The request names both keys in conflict,
    // and the sequence wins: the reply is frame 6.
    v = run("{\"cmd\":\"present_image_ring_get\",\"id\":4,\"frame\":5,\"sequence\":2,\"path\":\"thumb.png\"}");
    EXPECT_TRUE(v["ok"].b);
    EXPECT_EQ(v["frame"].num, 6);
    EXPECT_EQ(v["sequence"].num, 2);
    EXPECT_EQ(v["width"].num, 160);
    EXPECT_EQ(v["height"].num, 120);
    v = run("{\"cmd\":\"present_image_ring_get\",\"id\":5,\"frame\":5,\"path\":\"../escape.png\"}");
    EXPECT_EQ(v["error"].str, "png write failed");
    std::filesystem::current_path(old);
    // The file must exceed the raw pixel size of 57,600 bytes. A compressed solid colour would be
    // far smaller, so this expects the pixel data to be stored uncompressed.
    EXPECT_GT(std::filesystem::file_size(dir + "/thumb.png"), 160u * 120u * 3u);
    EXPECT_FALSE(std::filesystem::exists(dir + "/../escape.png"));
}

}  // namespace
