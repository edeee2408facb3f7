// Presentation arithmetic that needs no context: window fits, the burst
// length switch, the swap-gap histogram and the PNG writer's block split.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/gl/present/gl_hold.h"
#include "render/gl/present/gl_present.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/present/gl_swap.h"
#include "runtime/host/env.h"
#include "runtime/host/png_writer.h"

namespace {

bool same(const GlFitRect& a, const GlFitRect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
std::string show(const GlFitRect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h);
}

TEST(GlPresentFit, WindowCpuAndHoldFits) {
    struct Case {
        const char* what;
        GlFitRect got, want;
    };
    const GlFitRect fit43 = gl_fit_window(1280, 720, 1);
    const Case cases[] = {
        {"1280x720 at 4:3 is pillarboxed", fit43, {160, 0, 960, 720}},
        {"1280x1024 at 4:3 is letterboxed", gl_fit_window(1280, 1024, 1), {0, 32, 1280, 960}},
        {"exact 4:3 window", gl_fit_window(640, 480, 1), {0, 0, 640, 480}},
        {"16:9 aspect in 1280x720", gl_fit_aspect(1280, 720, 16, 9), {0, 0, 1280, 720}},
        {"16:9 aspect in 1024x768", gl_fit_aspect(1024, 768, 16, 9), {0, 96, 1024, 576}},
        {"stereo 8:3 in 1280x720", gl_fit_aspect(1280, 720, 8, 3), {0, 120, 1280, 480}},
        {"128 CPU lines: 384 high at y=168", gl_fit_cpu_picture(fit43, 320, 128, 0), {160, 168, 960, 384}},
        {"192 CPU lines keep the full height", gl_fit_cpu_picture(fit43, 320, 192, 0), {160, 0, 960, 720}},
        {"crop keeps the left edge", gl_fit_cpu_picture(fit43, 320, 240, 160), {160, 0, 480, 720}},
        {"held 1280x720 copy in 1024x768", hold_fit_window_copy(1280, 720, 1024, 768), {0, 96, 1024, 576}},
        {"held copy of the window's own shape", hold_fit_window_copy(640, 480, 1280, 960), {0, 0, 1280, 960}},
        {"held 4:3 copy in 1280x720", hold_fit_window_copy(640, 480, 1280, 720), {160, 0, 960, 720}},
    };
    for (const Case& c : cases) EXPECT_TRUE(same(c.got, c.want)) << c.what << ": " << show(c.got);
}

TEST(GlPresentFit, DisplayAspectDrivesTheUnforcedFit) {
    gl_renderer_set_display_aspect(16, 9);
    EXPECT_TRUE(same(gl_fit_window(1280, 1024, 0), GlFitRect{0, 152, 1280, 720}));
    EXPECT_TRUE(same(gl_fit_window(1280, 1024, 1), GlFitRect{0, 32, 1280, 960}));
    gl_renderer_set_display_aspect(0, 0);
    EXPECT_TRUE(same(gl_fit_window(1280, 1024, 0), GlFitRect{0, 32, 1280, 960}));
}

TEST(GlPresentFit, BurstLengthIsClampedTo240) {
    struct Case {
        const char* text;
        int want;
    } cases[] = {{"300", 240}, {"240", 240}, {"12", 12}, {"1", 1}, {"0", 0}, {"-5", 0}, {"", 0}, {nullptr, 0}};
    for (const Case& c : cases) EXPECT_EQ(present_shot_burst_length(c.text), c.want) << (c.text ? c.text : "null");
}

TEST(GlPresentFit, SwapGapsFillTheMillisecondHistogram) {
    setenv("PSX_PRESENT_TIMING", "1", 1);
    env_reset_for_test();
    const uint64_t f = 1000000000ull;
    uint64_t t = 5 * f;
    EXPECT_EQ(gl_swap_timing_note(t, f), 0);  // the first swap only starts the clock
    t += 16700000ull;
    EXPECT_EQ(gl_swap_timing_note(t, f), 16);
    t += f;
    EXPECT_EQ(gl_swap_timing_note(t, f), 63);
    EXPECT_EQ(g_swap_gap_ms[16].load(), 1u);
    EXPECT_EQ(g_swap_gap_ms[63].load(), 1u);
    char buf[1024];
    const int n = gl_renderer_swap_timing_json(buf, sizeof buf);
    ASSERT_GT(n, 0);
    ASSERT_LT(n, int(sizeof buf));
    const std::string s(buf);
    EXPECT_EQ(s.rfind("\"measured\":1,\"gap_ms\":[0,", 0), 0u) << s;
    EXPECT_NE(s.find(",0,1,0,"), std::string::npos) << s;
    EXPECT_EQ(s.substr(s.size() - 3), ",1]") << s;
    EXPECT_LT(gl_renderer_swap_timing_json(buf, 10), 64 * 2);

    unsetenv("PSX_PRESENT_TIMING");
    env_reset_for_test();
    EXPECT_EQ(gl_swap_timing_note(t + f / 60, f), 0);
    gl_renderer_swap_timing_json(buf, sizeof buf);
    EXPECT_EQ(std::string(buf).rfind("\"measured\":0,", 0), 0u);
}

// The stored blocks of the IDAT of a w x h picture.
std::vector<std::pair<int, int>> stored_blocks(int w, int h) {
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3, 0x5A);
    std::FILE* f = std::tmpfile();
    EXPECT_EQ(png_write_rgb(f, rgb.data(), w, h), 1);
    std::vector<uint8_t> png(size_t(std::ftell(f)));
    std::rewind(f);
    EXPECT_EQ(std::fread(png.data(), 1, png.size(), f), png.size());
    std::fclose(f);
    std::vector<std::pair<int, int>> blocks;  // (final flag, length)
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t len = uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 |
                             png[at + 3];
        if (std::string(png.begin() + long(at) + 4, png.begin() + long(at) + 8) == "IDAT") {
            const uint8_t* z = &png[at + 8];
            size_t p = 2;
            for (;;) {
                const int fin = z[p] & 1;
                const int n = z[p + 1] | z[p + 2] << 8;
                EXPECT_EQ(n ^ 0xFFFF, z[p + 3] | z[p + 4] << 8);
                blocks.push_back({fin, n});
                p += 5 + size_t(n);
                if (fin) break;
            }
        }
        at += 12 + len;
    }
    return blocks;
}

TEST(GlPresentFit, PngStoredBlocks) {
    struct Case {
        const char* what;
        int w, h;
        std::vector<std::pair<int, int>> want;
    };
    const Case cases[] = {
        {"1x1: one final block of filter byte and three colour bytes", 1, 1, {{1, 4}}},
        {"70,000 raw bytes: 65,535 then 4,465", 23333, 1, {{0, 65535}, {1, 4465}}},
    };
    for (const Case& c : cases) EXPECT_EQ(stored_blocks(c.w, c.h), c.want) << c.what;
}

}  // namespace
