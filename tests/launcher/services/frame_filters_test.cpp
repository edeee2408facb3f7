// Frame blending and the flash guard on small frames: per-channel rounding,
// the remembered frame, pitch gaps, damping steps, reversal holds and counters.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "launcher/services/frame_filters.h"

namespace {

// A frame of width x height pixels, rows `pitch` bytes apart; the gap bytes
// hold 0xEE so a write into them shows.
struct Frame {
    int32_t width, height, pitch;
    std::vector<uint8_t> bytes;
    Frame(int32_t w, int32_t h, int32_t pitch_ = 0) : width(w), height(h), pitch(pitch_ ? pitch_ : w * 4) {
        bytes.assign(size_t(pitch) * size_t(h), 0xEE);
    }
    uint8_t* px(int x, int y) { return &bytes[size_t(y) * size_t(pitch) + size_t(x) * 4]; }
    void fill(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = px(x, y);
                p[0] = r, p[1] = g, p[2] = b, p[3] = a;
            }
    }
    bool gaps_untouched() const {
        for (int y = 0; y < height; ++y)
            for (int i = width * 4; i < pitch; ++i)
                if (bytes[size_t(y) * size_t(pitch) + size_t(i)] != 0xEE) return false;
        return true;
    }
};

using Blend = std::unique_ptr<VivovaFrameBlend, decltype(&vivova_frame_blend_destroy)>;
using Guard = std::unique_ptr<VivovaFlashGuard, decltype(&vivova_flash_guard_destroy)>;
Blend make_blend() { return Blend(vivova_frame_blend_create(), vivova_frame_blend_destroy); }
Guard make_guard() { return Guard(vivova_flash_guard_create(), vivova_flash_guard_destroy); }

int blend(VivovaFrameBlend* s, Frame& f) { return vivova_frame_blend_apply(s, f.bytes.data(), f.width, f.height, f.pitch); }
int hold(VivovaFrameBlend* s, Frame& f) {
    return vivova_frame_blend_apply_holding(s, f.bytes.data(), f.width, f.height, f.pitch);
}
int guard(VivovaFlashGuard* s, Frame& f) { return vivova_flash_guard_apply(s, f.bytes.data(), f.width, f.height, f.pitch); }

TEST(FrameBlend, EachChannelIsTheFloorOfItsAverage) {
    struct Case {
        uint8_t a, b, mixed;
    } cases[] = {{255, 1, 128}, {0, 255, 127}, {1, 0, 0}, {255, 255, 255}, {0, 0, 0}, {200, 100, 150}, {3, 4, 3}};
    // 9 pixels wide: the 4-pixel steps and the tail both run; a pitch gap of 12 bytes.
    for (const Case& c : cases) {
        auto s = make_blend();
        Frame first(9, 3, 48), second(9, 3, 48);
        // Neighbouring channels hold the opposite pair, so a carry between
        // channels would show.
        first.fill(c.a, c.b, c.a, c.b);
        second.fill(c.b, c.a, c.b, c.a);
        EXPECT_EQ(blend(s.get(), first), 0);  // the first frame passes
        EXPECT_EQ(first.px(0, 0)[0], c.a);
        EXPECT_EQ(blend(s.get(), second), 1);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 9; ++x)
                for (int ch = 0; ch < 4; ++ch) ASSERT_EQ(second.px(x, y)[ch], c.mixed) << int(c.a) << "," << int(c.b);
        EXPECT_TRUE(second.gaps_untouched());
    }
}

TEST(FrameBlend, OutputMixesTwoConsecutiveInputsAndHoldingKeepsTheMemory) {
    auto s = make_blend();
    Frame f(5, 2);
    f.fill(0, 0, 0, 0);
    blend(s.get(), f);
    f.fill(100, 100, 100, 100);
    EXPECT_EQ(blend(s.get(), f), 1);
    EXPECT_EQ(f.px(4, 1)[0], 50);
    // The next frame mixes with the input 100, not with the shown 50.
    f.fill(200, 200, 200, 200);
    EXPECT_EQ(blend(s.get(), f), 1);
    EXPECT_EQ(f.px(0, 0)[0], 150);
    // Two holding calls both mix with the remembered 200.
    for (uint8_t v : {0, 100}) {
        f.fill(v, v, v, v);
        EXPECT_EQ(hold(s.get(), f), 1);
        EXPECT_EQ(f.px(2, 1)[1], (v + 200) / 2);
    }
    f.fill(0, 0, 0, 0);
    EXPECT_EQ(blend(s.get(), f), 1);
    EXPECT_EQ(f.px(0, 0)[2], 100);
}

TEST(FrameBlend, ASizeChangeResetAndBadArgumentsStartOverOrChangeNothing) {
    auto s = make_blend();
    Frame small(2, 2), big(3, 2);
    small.fill(10, 10, 10, 10);
    big.fill(50, 50, 50, 50);
    blend(s.get(), small);
    EXPECT_EQ(blend(s.get(), big), 0);  // a size change passes unchanged
    EXPECT_EQ(big.px(0, 0)[0], 50);
    // A holding call right after a size change only starts over: the frame is
    // neither changed nor remembered, and the next normal call passes.
    EXPECT_EQ(hold(s.get(), small), 0);
    EXPECT_EQ(small.px(0, 0)[0], 10);
    EXPECT_EQ(blend(s.get(), small), 0);
    EXPECT_EQ(hold(s.get(), small), 1);
    vivova_frame_blend_reset(s.get());
    EXPECT_EQ(hold(s.get(), small), 0);
    EXPECT_EQ(blend(s.get(), small), 0);

    Frame f(4, 2);
    const std::vector<uint8_t> before = f.bytes;
    EXPECT_EQ(vivova_frame_blend_apply(nullptr, f.bytes.data(), 4, 2, 16), 0);
    EXPECT_EQ(vivova_frame_blend_apply(s.get(), nullptr, 4, 2, 16), 0);
    EXPECT_EQ(vivova_frame_blend_apply(s.get(), f.bytes.data(), 0, 2, 16), 0);
    EXPECT_EQ(vivova_frame_blend_apply(s.get(), f.bytes.data(), 4, -1, 16), 0);
    EXPECT_EQ(vivova_frame_blend_apply(s.get(), f.bytes.data(), 4, 2, 15), 0);
    EXPECT_EQ(vivova_frame_blend_apply_holding(s.get(), f.bytes.data(), 4, 2, 15), 0);
    EXPECT_EQ(f.bytes, before);
    // The state was untouched: the 2x2 history still mixes.
    EXPECT_EQ(hold(s.get(), small), 1);
    vivova_frame_blend_reset(nullptr);
    vivova_frame_blend_destroy(nullptr);
}

TEST(FlashGuard, ACutIsEasedOverTwoFrames) {
    auto s = make_guard();
    Frame f(6, 5, 32);  // odd sizes: samples at columns 0 and 4 of rows 0, 2, 4
    f.fill(0, 0, 0, 77);
    EXPECT_EQ(guard(s.get(), f), 0);
    const uint8_t shown[] = {11, 22, 255};
    const int damped[] = {1, 1, 0};
    for (int i = 0; i < 3; ++i) {
        f.fill(255, 255, 255, 200);
        EXPECT_EQ(guard(s.get(), f), damped[i]) << i;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                ASSERT_EQ(f.px(x, y)[0], shown[i]) << i;
                ASSERT_EQ(f.px(x, y)[2], shown[i]) << i;
                ASSERT_EQ(f.px(x, y)[3], 200) << i;  // alpha is the frame's
            }
        EXPECT_TRUE(f.gaps_untouched());
    }
    VivovaFlashGuardStats st;
    vivova_flash_guard_get_stats(s.get(), &st);
    EXPECT_EQ(st.frames, 4u);
    EXPECT_EQ(st.damped_frames, 2u);
    EXPECT_EQ(st.flashes, 0u);
    EXPECT_EQ(st.largest_step, 255);
    EXPECT_EQ(st.holding, 0);
}

TEST(FlashGuard, AlternationIsHeldAsOneFlash) {
    auto s = make_guard();
    Frame f(8, 4);
    for (int i = 0; i < 60; ++i) {
        const uint8_t v = i % 2 ? 255 : 0;
        f.fill(v, v, v, uint8_t(i));
        guard(s.get(), f);
        ASSERT_EQ(f.px(7, 3)[1], i % 2 ? 11 : 0) << i;
        ASSERT_EQ(f.px(7, 3)[3], uint8_t(i)) << i;
    }
    VivovaFlashGuardStats st;
    vivova_flash_guard_get_stats(s.get(), &st);
    EXPECT_EQ(st.flashes, 1u);
    EXPECT_EQ(st.damped_frames, 30u);
    EXPECT_EQ(st.holding, 1);
    // The last reversal's frame was the first of its hold; it ends 44 frames
    // later, however steady the picture is by then.
    for (int j = 0; j < 44; ++j) {
        f.fill(255, 255, 255, 0);
        guard(s.get(), f);
        vivova_flash_guard_get_stats(s.get(), &st);
        ASSERT_EQ(st.holding, j < 43 ? 1 : 0) << j;
    }
    EXPECT_EQ(f.px(0, 0)[0], 255);
    EXPECT_EQ(st.flashes, 1u);
}

TEST(FlashGuard, LimitClampingAndTheGuardSwitchedOff) {
    auto s = make_guard();
    EXPECT_EQ(vivova_flash_guard_get_limit(s.get()), 12);
    struct Case {
        int32_t set, stored;
    } cases[] = {{300, 255}, {-5, 0}, {0, 0}, {255, 255}, {40, 40}};
    for (const Case& c : cases) {
        vivova_flash_guard_set_limit(s.get(), c.set);
        EXPECT_EQ(vivova_flash_guard_get_limit(s.get()), c.stored) << c.set;
    }
    EXPECT_EQ(vivova_flash_guard_get_limit(nullptr), 0);
    vivova_flash_guard_set_limit(s.get(), 0);
    Frame f(4, 4);
    for (uint8_t v : {0, 255, 0}) {
        f.fill(v, v, v, v);
        EXPECT_EQ(guard(s.get(), f), 0);
        EXPECT_EQ(f.px(1, 1)[0], v);
    }
    VivovaFlashGuardStats st;
    std::memset(&st, 0x5A, sizeof st);
    vivova_flash_guard_get_stats(s.get(), &st);
    EXPECT_EQ(st.frames, 0u);
    vivova_flash_guard_get_stats(nullptr, &st);  // cleared
    EXPECT_EQ(st.frames, 0u);
    EXPECT_EQ(st.largest_step, 0);
    vivova_flash_guard_get_stats(s.get(), nullptr);
}

TEST(FlashGuard, DampingStaysBetweenTheShownAndTheNewPicture) {
    // Per channel, the damped value lies between the last shown and the new
    // one, rounding towards the shown one, whatever the direction.
    auto s = make_guard();
    Frame f(4, 2);
    f.fill(200, 10, 130, 5);
    guard(s.get(), f);
    f.fill(10, 200, 120, 6);  // channels 0 and 1 change by 190, channel 2 by -10
    EXPECT_EQ(guard(s.get(), f), 1);
    // factor 12 * 256 / 190 = 16: 200 + floor(-190 * 16 / 256) = 200 - 12
    const uint8_t want[] = {188, 21, 129, 6};
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(f.px(3, 1)[ch], want[ch]) << ch;
}

TEST(FlashGuard, SizeChangesResetsAndOnePixelFrames) {
    auto s = make_guard();
    Frame one(1, 1);
    one.fill(0, 0, 0, 9);
    EXPECT_EQ(guard(s.get(), one), 0);
    one.fill(255, 0, 0, 9);
    EXPECT_EQ(guard(s.get(), one), 1);  // the single pixel is the sample
    EXPECT_EQ(one.px(0, 0)[0], 11);
    // A size change restarts detection but keeps the counters.
    Frame two(2, 1);
    two.fill(255, 255, 255, 1);
    EXPECT_EQ(guard(s.get(), two), 0);
    EXPECT_EQ(two.px(1, 0)[0], 255);
    VivovaFlashGuardStats st;
    vivova_flash_guard_get_stats(s.get(), &st);
    EXPECT_EQ(st.frames, 3u);
    EXPECT_EQ(st.damped_frames, 1u);
    vivova_flash_guard_reset(s.get());
    two.fill(0, 0, 0, 1);
    EXPECT_EQ(guard(s.get(), two), 0);  // first frame after a reset
    // Bad arguments change nothing, counters included.
    EXPECT_EQ(vivova_flash_guard_apply(s.get(), two.bytes.data(), 2, 1, 7), 0);
    EXPECT_EQ(vivova_flash_guard_apply(s.get(), nullptr, 2, 1, 8), 0);
    EXPECT_EQ(vivova_flash_guard_apply(nullptr, two.bytes.data(), 2, 1, 8), 0);
    EXPECT_EQ(vivova_flash_guard_apply(s.get(), two.bytes.data(), 0, 1, 8), 0);
    vivova_flash_guard_get_stats(s.get(), &st);
    EXPECT_EQ(st.frames, 4u);
    vivova_flash_guard_reset(nullptr);
    vivova_flash_guard_destroy(nullptr);
}

}  // namespace
