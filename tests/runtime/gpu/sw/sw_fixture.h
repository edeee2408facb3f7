// Fixture for the software rasteriser tests: a private VRAM bound to
// SW_BACKEND and an expected image that each test edits by hand.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/gpu/sw/sw_internal.h"
#include "runtime/gpu/sw/sw_renderer.h"
#include "tests/support/image_diff.h"

class SwRaster : public ::testing::Test {
protected:
    std::vector<uint16_t> vram = std::vector<uint16_t>(1024 * 512, 0);
    std::vector<uint16_t> expect = std::vector<uint16_t>(1024 * 512, 0);
    const GpuBackend& be = SW_BACKEND;

    void SetUp() override {
        sw_power_on_reset();
        be.init(vram.data());
    }
    void TearDown() override { be.set_scale(1); }

    uint16_t& px(int x, int y) { return vram[(size_t)y * 1024 + x]; }
    uint16_t& ex(int x, int y) { return expect[(size_t)y * 1024 + x]; }
    // Both images get the same starting content.
    void both(int x, int y, uint16_t v) { px(x, y) = v; ex(x, y) = v; }
    void fill_both(int x, int y, int w, int h, uint16_t v) {
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++) both(x + i, y + j, v);
    }
    void expect_span(int y, int x0, int x1, uint16_t v) {
        for (int x = x0; x <= x1; x++) ex(x, y) = v;
    }
    ::testing::AssertionResult vram_as_expected(const std::string& label) {
        return kelvane_test::images_match(vram.data(), expect.data(), 1024, 0, 0, 1024, 512, label);
    }
    // The high-resolution surface must equal the 1x VRAM with every pixel
    // grown to an s x s block, inside the given 1x rectangle.
    ::testing::AssertionResult hr_is_block_copy(int x, int y, int w, int h, const std::string& label) {
        int hw = 0, hh = 0;
        sw_renderer_hr_size(&hw, &hh);
        const uint16_t* hr = sw_renderer_hr_pixels();
        if (!hr) return ::testing::AssertionFailure() << "no high-resolution surface";
        const int s = hw / 1024;
        std::vector<uint16_t> want(hr, hr + (size_t)hw * hh);
        for (int j = 0; j < h * s; j++)
            for (int i = 0; i < w * s; i++)
                want[(size_t)(y * s + j) * hw + x * s + i] = vram[(size_t)(y + j / s) * 1024 + x + i / s];
        return kelvane_test::images_match(hr, want.data(), hw, x * s, y * s, w * s, h * s, label);
    }
};

constexpr uint16_t rgb15(int r, int g, int b) { return (uint16_t)(r | (g << 5) | (b << 10)); }
