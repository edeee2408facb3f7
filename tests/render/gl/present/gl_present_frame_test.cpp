// GL presentation in real windows: fit, bezel, the unchanged-frame skip,
// screenshots against the software picture, window tiles, the hold, and the
// GL state every present leaves for the batches.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "frontend/host/host_hooks.h"
#include "frontend/host/host_window_gl.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_shot.h"
#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/draw/gl_surfaces.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_hold.h"
#include "render/gl/present/gl_present.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/present/gl_swap.h"
#include "render/gl/present/present_compose.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/sw/sw_renderer.h"
#include "runtime/host/host_osd.h"
#include "runtime/host/png_writer.h"
#include "tests/support/png_stored_reader.h"
#include "runtime/host/env.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/texture_image_writer.h"

namespace {

// Test picture: a 15-bit pattern over the whole of VRAM.
void fill_vram_pattern(uint32_t seed) {
    // A plain linear generator: the unsigned product wraps by definition, so one seed gives the
    // same picture on every run and platform. Bits 9 to 23 are used because the low bits of such a
    // generator repeat quickly, and the mask keeps bit 15 clear.
    uint16_t* v = gpu_get_vram();
    uint32_t r = seed;
    for (int i = 0; i < 1024 * 512; ++i) {
        r = r * 1103515245u + 12345u;
        v[i] = uint16_t((r >> 9) & 0x7FFF);
    }
}

// Shared fixture. It clears the present bookkeeping that outlives a single test, but leaves
// opening the window to each test through bring_up, because sizes and scales differ and VRAM and
// the environment often have to be prepared first.
class GlPresentFrameTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // The base set-up may have skipped or failed; the test body will not run then, so nothing
        // more is prepared.
        if (IsSkipped() || HasFailure()) return;
        g_present_cadence.host_refresh_hz = 0.0;  // vsync never owns the cadence here
        // Forced presents left over from an earlier test would draw frames that the skip counts
        // expect to be dropped.
        g_force_present_remaining = 0;
        g_gl_present.last_path = k_path_forgotten;
    }
    // The variable is removed before env_reset_for_test, the same pairing the tests use after
    // setenv, so a later test does not start with high-resolution windows turned on.
    void TearDown() override {
        unsetenv("PSX_GL_HIRES_WINDOW");
        env_reset_for_test();
        GlTest::TearDown();
    }
    // Context on a w x h window at `scale`, VRAM bound and uploaded.
    bool bring_up(int w, int h, int scale = 1) { return init_sized(w, h, scale); }
    // The last presented window picture (the hold's window copy), RGBA rows bottom first.
    std::vector<uint8_t> window_picture(int* w, int* h) {
        *w = g_hold_tw;
        *h = g_hold_th;
        // Four bytes a pixel, with g_hold_tw and g_hold_th as the size, so a test can compare *w
        // and *h with the window it asked for.
        std::vector<uint8_t> px(size_t(*w) * size_t(*h) * 4);
        // The hold's copy is read because the contents of a window's back buffer are undefined
        // after a swap. The read therefore works at any time after a present.
        g_glBindFramebuffer(GL_FRAMEBUFFER, g_hold_fbo);
        g_glPixelStorei(GL_PACK_ALIGNMENT, 1);
        g_glReadPixels(0, 0, *w, *h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        // The framebuffer was bound here with a raw GL call; settling puts the state back in order
        // before the renderer draws again.
        gl_state_settle();
        return px;
    }
    // g_pres_seq counts recorded presents, so the newest entry sits one below it, wrapped to the
    // ring's length. At least one present must have been recorded, or the subtraction wraps round.
    const GlPresentEvent& last_pres() { return g_pres_ring[(g_pres_seq - 1) % k_pres_ring_entries]; }
};

TEST_F(GlPresentFrameTest, PicturesFitTheWindowAndTheBezelShowsOnlyInABorder) {
    // Expected placements for a 4:3 picture. 640 x 480 is exactly 4:3 and leaves no border. At 720
    // lines the picture is 720 x 4 / 3 = 960 wide, and the remaining 320 columns are split into
    // 160 on either side.
    struct Case {
        int win_w, win_h;
        GlFitRect want;
        bool border;
    } cases[] = {{640, 480, {0, 0, 640, 480}, false}, {1280, 720, {160, 0, 960, 720}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.win_w) + "x" + std::to_string(c.win_h));
        // VRAM is written before bring_up because bring_up uploads it. All rows but the first stay
        // black, which makes the bezel's red easy to tell from the picture.
        std::memset(gpu_get_vram(), 0, 1024 * 512 * 2);
        for (int i = 0; i < 320; ++i) gpu_get_vram()[i] = 0x7C00;  // a blue top row
        ASSERT_TRUE(bring_up(c.win_w, c.win_h));
        const uint8_t red[4 * 4] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
        ASSERT_EQ(gl_renderer_set_bezel(red, 2, 2), 1);
        EXPECT_EQ(gl_renderer_has_bezel(), 1);
        // Taken before the present so that the check below proves that exactly one event was
        // recorded and last_pres belongs to this call.
        const uint64_t seq = g_pres_seq;
        EXPECT_EQ(gl_renderer_present_vram(0, 0, 320, 240, 0, 1), 1);
        ASSERT_EQ(g_pres_seq, seq + 1);
        const GlPresentEvent& e = last_pres();
        EXPECT_EQ(e.path, 0);
        EXPECT_EQ(e.dst_x, c.want.x);
        EXPECT_EQ(e.dst_y, c.want.y);
        EXPECT_EQ(e.dst_w, c.want.w);
        EXPECT_EQ(e.dst_h, c.want.h);
        int w = 0, h = 0;
        const std::vector<uint8_t> px = window_picture(&w, &h);
        ASSERT_EQ(w, c.win_w);
        ASSERT_EQ(h, c.win_h);
        // Rows run bottom first, so the first pixel is the window's bottom left corner. With a
        // border it shows the red bezel; without one it is the picture's own black bottom row,
        // which the bezel must not cover.
        const uint8_t* corner = &px[0];
        EXPECT_EQ(corner[0] == 255 && corner[1] == 0 && corner[2] == 0, c.border);
        // Row h - 1 is the top of the window. Two columns in from the picture's left edge keeps
        // the sample off the boundary with the bezel, and byte 2 is blue.
        const uint8_t* top = &px[(size_t(h - 1) * w + size_t(c.want.x + 2)) * 4];  // picture's top row
        EXPECT_GE(top[2], 240);
        // A null image removes the bezel and still reports success.
        EXPECT_EQ(gl_renderer_set_bezel(nullptr, 0, 0), 1);
        EXPECT_EQ(gl_renderer_has_bezel(), 0);
        // Each case needs its own window size, so the context is closed before the next bring_up.
        gl_renderer_shutdown();
    }
}

TEST_F(GlPresentFrameTest, UnchangedFramesAreSkippedUntilATileChangesOrPresentsAreForced) {
    fill_vram_pattern(7);
    ASSERT_TRUE(bring_up(640, 480));
    // An overlay that still wants to be shown would make an unchanged frame present again, so the
    // on-screen display is emptied and checked first.
    host_osd_power_on_reset();
    ASSERT_FALSE(host_osd_needs_present());
    // The counters run on across presents, so every later expectation is an offset from these two
    // values.
    const uint64_t skip0 = g_gl_present.probe_skips, swap0 = g_gl_present.probe_swaps;
    // Two identical requests: the first draws and swaps, the second finds nothing changed and only
    // counts as a skip.
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    EXPECT_EQ(g_gl_present.probe_swaps, swap0 + 1);
    EXPECT_EQ(g_gl_present.probe_skips, skip0 + 1);
    // One dirty 16 x 16 tile inside the rectangle presents again.
    present_dirty_rect(160, 112, 175, 127, 1);
    // The corners are inclusive: columns 160 to 175 and rows 112 to 127 are 16 each and start on
    // multiples of 16, so the mark stays within a single tile.
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    EXPECT_EQ(g_gl_present.probe_swaps, swap0 + 2);
    EXPECT_EQ(g_gl_present.probe_skips, skip0 + 1);
    // A tile outside it does not.
    present_dirty_rect(400, 300, 415, 315, 1);
    // Column 400 lies beyond 320 and row 300 beyond 240, so the mark does not touch the presented
    // rectangle and the frame counts as unchanged.
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    EXPECT_EQ(g_gl_present.probe_skips, skip0 + 2);
    // After an invalidation the next eight are drawn, the ninth is skipped again.
    gl_renderer_invalidate_present();
    // Invalidating also forgets the held picture, so it cannot be shown again in place of a new
    // frame.
    EXPECT_EQ(g_hold_kind, k_hold_none);
    for (int i = 0; i < 8; ++i) gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    // Two swaps from before plus the eight forced ones make ten, although VRAM did not change
    // during the loop.
    EXPECT_EQ(g_gl_present.probe_swaps, swap0 + 10);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    EXPECT_EQ(g_gl_present.probe_skips, skip0 + 3);
    // A wide origin without a surface presents nothing.
    g_gl_present_surfaces.wide_w = 400;
    // A wide width is set but no surface has base 123. The call must report 0, and the swap count
    // below must stay at ten.
    EXPECT_EQ(gl_renderer_present_wide_fbo(123, 0, 240, 0), 0);
    g_gl_present_surfaces.wide_w = 0;
    EXPECT_EQ(g_gl_present.probe_swaps, swap0 + 10);
}

TEST_F(GlPresentFrameTest, AnExposedWindowDrawsTheUnchangedFrameOnceAgain) {
    fill_vram_pattern(9);
    ASSERT_TRUE(bring_up(640, 480));
    host_osd_power_on_reset();
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    const uint64_t skip0 = g_gl_present.probe_skips, swap0 = g_gl_present.probe_swaps;
    gl_renderer_note_window_exposed();
    gl_renderer_note_window_exposed();
    for (int i = 0; i < 3; ++i) gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    EXPECT_EQ(g_gl_present.probe_swaps, swap0 + 1);
    EXPECT_EQ(g_gl_present.probe_skips, skip0 + 2);
}

TEST_F(GlPresentFrameTest, ScreenshotEqualsTheSoftwarePictureAtOneToOneNearest) {
    fill_vram_pattern(99);
    ASSERT_TRUE(bring_up(640, 480));
    const std::string path = "gl_present_shot.png";
    // A file left by an earlier run would otherwise be read as this run's result.
    std::remove(path.c_str());
    // The request only arms the shot; the next present that qualifies writes it. The sequence
    // number moves when a shot finishes, and present_shot_ok tells whether that one succeeded.
    ASSERT_EQ(present_shot_request(path.c_str()), 1);
    const uint64_t seq = present_shot_seq();
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    ASSERT_EQ(present_shot_seq(), seq + 1);
    ASSERT_EQ(present_shot_ok(), 1);
    kelvane_test::StoredPng png;
    ASSERT_EQ(kelvane_test::read_stored_png(path, &png), "");
    ASSERT_EQ(png.width, 640);
    ASSERT_EQ(png.height, 480);
    GpuDisplayInfo info{};
    info.width = 320;
    info.height = 240;
    std::vector<uint32_t> sw(320 * 240);
    // The software path composes the same 320 x 240 area without GL and serves as the reference,
    // one word a pixel with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
    present_compose_15bit(&info, sw.data());
    int worst = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            // The window is twice the picture in both directions, so halving the coordinates finds
            // the source pixel: (639, 479) reads (319, 239). Both pictures have their top row
            // first, so no flip is needed.
            const uint32_t want = sw[size_t(y / 2) * 320 + size_t(x / 2)];
            const uint8_t* got = &png.rgb[(size_t(y) * 640 + size_t(x)) * 3];
            const int d[3] = {std::abs(int(got[0]) - int((want >> 16) & 255)),
                              std::abs(int(got[1]) - int((want >> 8) & 255)), std::abs(int(got[2]) - int(want & 255))};
            for (int k : d) {
                // A failure is reported only when it exceeds the worst so far, which keeps a
                // broken picture from printing 300,000 lines: differences of 3, 3 and 5 print two.
                if (k > worst)
                    ADD_FAILURE() << x << "," << y << " got " << int(got[0]) << " " << int(got[1]) << " "
                                  << int(got[2]) << " want " << std::hex << want;
                worst = std::max(worst, k);
            }
        }
    EXPECT_EQ(worst, 0);
}

// A frame whose drawing began while the window had another size is laid out
// for that size: the shot waits for the next frame, drawn whole at the size
// it is read at.
TEST_F(GlPresentFrameTest, AShotWaitsForAFrameDrawnWholeAtTheWindowsSize) {
    fill_vram_pattern(7);
    ASSERT_TRUE(bring_up(640, 480));
    const std::string path = "gl_present_resized_shot.png";
    std::remove(path.c_str());
    gl_window_size_held_since_frame_began(0, 0);
    // Stages a frame that is already open and was begun at 320 x 240, while the real window is 640
    // x 480.
    g_gl_present.frame_open = 1;
    g_gl_present.frame_w = 320;
    g_gl_present.frame_h = 240;
    ASSERT_EQ(present_shot_request(path.c_str()), 1);
    const uint64_t seq = present_shot_seq();
    // This present ends the mismatched frame. The request has to stay pending: no sequence step
    // and no file on disk.
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    EXPECT_EQ(present_shot_seq(), seq) << "a frame begun at 320 x 240 was shot";
    EXPECT_FALSE(std::filesystem::exists(path));
    // Nothing in VRAM changed since the last call, yet the waiting shot must be taken now, so the
    // unchanged-frame skip may not swallow it.
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    ASSERT_EQ(present_shot_seq(), seq + 1);
    EXPECT_EQ(present_shot_ok(), 1);
    kelvane_test::StoredPng png;
    ASSERT_EQ(kelvane_test::read_stored_png(path, &png), "");
    EXPECT_EQ(png.width, 640);
    EXPECT_EQ(png.height, 480);
}

// Flat rectangles of several 5-bit values, uploaded by the processor and drawn
// by GL (fill, untextured rectangle, raw textured sprite), presented 2x
// nearest: the screenshot and the window equal the software picture of the
// same VRAM channel for channel, with accurate blending on and off.
TEST_F(GlPresentFrameTest, FlatColoursShowAsTheSoftwarePictureInBothBlendingModes) {
    const int levels[10] = {0, 1, 3, 7, 12, 16, 24, 28, 30, 31};
    // Indices wrap at ten, so callers may pass i + 1 or i + 2 freely. The offsets 3 and 7 give the
    // channels different levels, which exposes swapped channels: colour(0) has red 0, green 7 and
    // blue 28, or 0x70E0.
    const auto colour = [&](int i) {
        return uint16_t(levels[i % 10] | levels[(i + 3) % 10] << 5 | levels[(i + 7) % 10] << 10);
    };
    // The page column counts in units of 64, so 8 gives 512; bit 4 selects row 256; the 2 in bits
    // 7 and 8 selects direct 15-bit texels.
    constexpr int k_page15 = 8 | (1 << 4) | (2 << 7);  // 15-bit page at VRAM (512, 256)
    for (const int accurate : {1, 0}) {
        SCOPED_TRACE(accurate ? "accurate blending" : "accurate blending off");
        // Both passes must start from the same empty VRAM and the same drawing state, or the
        // second would be compared with leftovers of the first.
        std::memset(gpu_get_vram(), 0, 1024 * 512 * 2);
        sw_power_on_reset();
        gl_prims_power_on_reset();
        host_osd_power_on_reset();
        ASSERT_TRUE(bring_up(640, 480));
        gl_renderer_set_accurate_blending(accurate);
        // Texel columns 16j to 16j + 15 of the page hold colour j (black would
        // carry bit 15 so that it draws).
        std::vector<uint16_t> texels(size_t(160) * 60), block(size_t(32) * 60);
        for (int v = 0; v < 60; ++v)
            for (int u = 0; u < 160; ++u) texels[size_t(v * 160 + u)] = colour(u / 16) ? colour(u / 16) : 0x8000;
        // The texture page lies outside the displayed 320 x 240, so it does not appear in the
        // picture itself.
        GL_BACKEND.vram_transfer_in(512, 256, 160, 60, texels.data());
        // A factor of 128 leaves a texel's brightness unchanged on this hardware, so the sprites
        // must show the texel colours exactly.
        GL_BACKEND.set_color_modulation(128, 128, 128, 1);
        for (int i = 0; i < 10; ++i) {
            // Each i is a column 32 wide, split into four bands of 60 rows: upload, fill,
            // rectangle and sprite, holding colours i to i + 3. For i = 9, x is 288 and the sprite
            // uses colour 2.
            const int x = 32 * i, j = (i + 3) % 10;
            std::fill(block.begin(), block.end(), colour(i));
            GL_BACKEND.vram_transfer_in(x, 0, 32, 60, block.data());
            GL_BACKEND.fill_rect(x, 60, 32, 60, colour(i + 1));
            GL_BACKEND.draw_flat_rect(x, 120, 32, 60, colour(i + 2));
            // A colour is only 16 texels wide in the page, so two sprites side by side cover the
            // 32 columns without reaching the next colour.
            GL_BACKEND.draw_textured_rect(x, 180, 16, 60, 16 * j, 0, 0, 0, k_page15);
            GL_BACKEND.draw_textured_rect(x + 16, 180, 16, 60, 16 * j, 0, 0, 0, k_page15);
        }
        const std::string path = "gl_present_levels.png";
        std::remove(path.c_str());
        ASSERT_EQ(present_shot_request(path.c_str()), 1);
        const uint64_t seq = present_shot_seq();
        gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
        ASSERT_EQ(present_shot_seq(), seq + 1);
        ASSERT_EQ(present_shot_ok(), 1);
        int ww = 0, wh = 0;
        const std::vector<uint8_t> window = window_picture(&ww, &wh);
        // Three of the four bands were drawn by GL. This brings them back to the VRAM array, which
        // the checks below and the software picture depend on.
        ensure_cpu();
        for (int i = 0; i < 10; ++i) {
            // Column 20 of each cell falls in the second sprite, and rows 30, 90, 150 and 210 are
            // the middles of the bands, away from any edge. Checking VRAM first separates a
            // drawing error from a presenting one.
            const uint16_t* v = gpu_get_vram() + 32 * i + 20;
            EXPECT_EQ(v[30 * 1024], colour(i)) << "uploaded " << i;
            EXPECT_EQ(v[90 * 1024], colour(i + 1)) << "filled " << i;
            EXPECT_EQ(v[150 * 1024], colour(i + 2)) << "drawn " << i;
            // Bit 15 is a flag and not part of the colour, so it is left out for the sprite.
            EXPECT_EQ(v[210 * 1024] & 0x7FFF, colour((i + 3) % 10)) << "sprite " << i;
        }
        GpuDisplayInfo info{};
        info.width = 320;
        info.height = 240;
        std::vector<uint32_t> sw(320 * 240);
        present_compose_15bit(&info, sw.data());
        kelvane_test::StoredPng png;
        ASSERT_EQ(kelvane_test::read_stored_png(path, &png), "");
        ASSERT_EQ(png.width, 640);
        ASSERT_EQ(png.height, 480);
        ASSERT_EQ(ww, 640);
        ASSERT_EQ(wh, 480);
        int shot_diffs = 0, window_diffs = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const uint32_t want = sw[size_t(y / 2) * 320 + size_t(x / 2)];
                const uint8_t* shot = &png.rgb[(size_t(y) * 640 + size_t(x)) * 3];
                // The window copy has its bottom row first and the screenshot its top row first,
                // hence 479 - y here only.
                const uint8_t* win = &window[(size_t(479 - y) * 640 + size_t(x)) * 4];
                for (int c = 0; c < 3; ++c) {
                    // Channels 0, 1 and 2 are shifted down by 16, 8 and 0, which picks red, green
                    // and blue.
                    const int w8 = int(want >> (16 - 8 * c)) & 255;
                    // Every difference is counted but only the first eight are printed, so the
                    // final count stays true while the log stays short.
                    if (shot[c] != w8 && ++shot_diffs <= 8)
                        ADD_FAILURE() << "screenshot " << x << "," << y << " channel " << c << ": " << int(shot[c])
                                      << " want " << w8;
                    if (win[c] != w8 && ++window_diffs <= 8)
                        ADD_FAILURE() << "window " << x << "," << y << " channel " << c << ": " << int(win[c])
                                      << " want " << w8;
                }
            }
        EXPECT_EQ(shot_diffs, 0);
        EXPECT_EQ(window_diffs, 0);
        // The setting is switched back on so that later tests do not inherit the second pass's
        // value.
        gl_renderer_set_accurate_blending(1);
        gl_renderer_shutdown();
    }
}

TEST_F(GlPresentFrameTest, EveryKindOfPresentLeavesTheStateTheBatchesExpect) {
    // A fill, then triangles and a line drawn after the present under test.
    auto scene = [] {
        // The scene mixes flat, shaded, line and rectangle drawing and reaches well beyond the
        // displayed area. A viewport, scissor, blend mode or program left behind by the present
        // would therefore change some pixel of VRAM.
        const GpuBackend& b = GL_BACKEND;
        b.draw_flat_triangle(10, 10, 200, 30, 60, 180, 0x1234);
        b.draw_gouraud_triangle(300, 20, 0x7C00, 500, 200, 0x03E0, 320, 260, 0x001F);
        b.draw_line(0, 300, 600, 320, 0x7FFF);
        b.draw_flat_rect(700, 100, 50, 40, 0x4210);
    };
    // The member is a plain function pointer, so the lambdas below may not capture anything.
    struct Kind {
        const char* what;
        void (*present)();
    };
    // Static because a lambda without captures can still use it; an ordinary local would not
    // compile there.
    static std::vector<uint32_t> cpu(320 * 240, 0xFF336699u);
    // The entry without a present has to come first: its VRAM becomes the reference that the
    // others are compared with.
    const Kind kinds[] = {
        {"no present", [] {}},
        {"VRAM", [] { gl_renderer_present_vram(0, 0, 320, 240, 1, 0); }},
        {"VRAM with a toast and a screenshot",
         [] {
             host_osd_push("toast", 5000);
             present_shot_request("gl_present_state_shot.png");
             gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
         }},
        {"CPU pixels", [] { gl_renderer_present(cpu.data(), 320, 240, 1, 1, 0); }},
        {"blank", [] { gl_renderer_present_blank(); }},
        {"held picture",
         [] {
             // There must be a picture to hold, so an ordinary present comes before the repeat.
             gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
             gl_renderer_present_hold_last();
         }},
        {"wide surface",
         [] {
             g_gl_present_surfaces.wide_w = 400;
             g_gl_present_surfaces.wide_off = 40;
             g_gl_present_surfaces.wide_fast = 1;
             // The surface is entered in the table only when its allocation succeeded; the check
             // after the loop catches the other case.
             if (wide_alloc_surface(1, &g_gl_present_surfaces.wide_tex[0], &g_gl_present_surfaces.wide_rb[0],
                                    &g_gl_present_surfaces.wide_fbo[0])) {
                 g_gl_present_surfaces.wide_base[0] = 0;
                 g_gl_present_surfaces.wide_as[0] = 1;
             }
             gl_renderer_present_wide_fbo(0, 0, 240, 0);
             g_gl_present_surfaces.wide_fast = 0;
         }},
    };
    std::vector<uint16_t> reference;
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        std::memset(gpu_get_vram(), 0, 1024 * 512 * 2);
        sw_power_on_reset();
        gl_prims_power_on_reset();
        host_osd_power_on_reset();
        // Each kind gets a fresh context, so state left by one present cannot hide or cause a
        // difference in the next.
        ASSERT_TRUE(bring_up(640, 480));
        GL_BACKEND.fill_rect(0, 0, 1024, 512, 0x0C63);
        k.present();
        scene();
        // The scene exists only on the GL side until this call; the copy taken below would
        // otherwise miss it.
        ensure_cpu();
        std::vector<uint16_t> v(gpu_get_vram(), gpu_get_vram() + 1024 * 512);
        if (reference.empty()) {
            reference = v;
        } else {
            int diffs = 0;
            for (size_t i = 0; i < v.size(); ++i) diffs += v[i] != reference[i];
            EXPECT_EQ(diffs, 0);
        }
        // Cleared only after VRAM was copied, so the wide layout does not reach the next context.
        g_gl_present_surfaces.wide_w = g_gl_present_surfaces.wide_off = 0;
        gl_renderer_shutdown();
    }
    // Proves that the wide entry really built its surface. Without one it would draw nothing and
    // match the reference for the wrong reason.
    EXPECT_EQ(g_gl_present_surfaces.wide_fbo_creates, 1u);
}

TEST_F(GlPresentFrameTest, HighResolutionWindowTilesAlignMergeAndKeepTheBudget) {
    // The variable has to be set, and earlier readings forgotten, before bring_up, since the mode
    // is expected to be on as soon as the context exists.
    setenv("PSX_GL_HIRES_WINDOW", "1", 1);
    env_reset_for_test();
    // Tiles grow outwards to multiples of 64: 100 to 420 becomes 64 to 448. A tile costs 8 bytes
    // for each output texel, so 384 x 512 at 4x is exactly 24 MiB: a 23 MiB budget refuses it and
    // 24 MiB still fits. A budget of 0 does not refuse.
    struct Case {
        int scale;
        uint64_t budget_mib;
        int x0, x1;
        bool made;
        int want0, want1;
    } cases[] = {
        {2, 0, 100, 420, true, 64, 448},
        {4, 23, 0, 384, false, 0, 0},  // 384 x 4,096 x 16 bytes is 24 MiB
        {4, 24, 0, 384, true, 0, 384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale * 1000 + c.x0);
        gl_surfaces_power_on_reset();
        ASSERT_TRUE(bring_up(640, 480, c.scale));
        ASSERT_EQ(gl_renderer_hiw(), 1);
        ASSERT_EQ(gl_renderer_out_scale(), c.scale);
        g_gl_present_surfaces.vram_budget = c.budget_mib << 20;
        // Both requests run while the output is captured, so that a repeated refusal can be shown
        // to print one message, not two.
        testing::internal::CaptureStdout();
        HiwTile* t = hiw_ensure(c.x0, c.x1);
        hiw_ensure(c.x0, c.x1);
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_EQ(t != nullptr, c.made) << log;
        if (t) {
            EXPECT_EQ(t->x0, c.want0);
            EXPECT_EQ(t->x1, c.want1);
            EXPECT_EQ(g_gl_present_surfaces.hiw_grows, 1u) << "a request inside a tile makes nothing";
            const uint64_t grows = g_gl_present_surfaces.hiw_grows;
            // Ten columns inside either edge the request is already covered, so the same tile
            // comes back and the growth counter stays still.
            EXPECT_EQ(hiw_ensure(c.want0 + 10, c.want1 - 10), t);
            EXPECT_EQ(g_gl_present_surfaces.hiw_grows, grows);
            // A present of that area reads the tile.
            EXPECT_EQ(gl_renderer_present_vram(c.x0, 0, c.x1 - c.x0, 240, 0, 1), 1);
        } else {
            const std::string msg = "does not fit beside 0 tiles";
            EXPECT_NE(log.find(msg), std::string::npos) << log;
            // The first and last occurrence are the same position only if the text appears once.
            EXPECT_EQ(log.find(msg), log.rfind(msg)) << "the refusal is printed once";
        }
        gl_renderer_shutdown();
    }
}

// What a draw callback was called with.
struct DrawCalls {
    int calls = 0, w = 0, h = 0;
};
void count_draws(int w, int h, void* user) {
    // The user pointer is the DrawCalls given at registration; the size of the latest call
    // overwrites the one before.
    auto* d = static_cast<DrawCalls*>(user);
    d->calls += 1;
    d->w = w;
    d->h = h;
}

TEST_F(GlPresentFrameTest, TheHudAndTheMenuDrawOverEveryPresentWithTheWindowSize) {
    fill_vram_pattern(6);
    ASSERT_TRUE(bring_up(640, 480));
    DrawCalls hud, menu;
    psx_host_set_hud_draw_cb(count_draws, &hud);
    psx_host_overlay_set_draw_cb(count_draws, &menu);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    // Showing the held picture again has to run both callbacks as well, since overlays are drawn
    // for each present.
    ASSERT_EQ(gl_renderer_present_hold_last(), 1);
    // The callbacks hold pointers to locals of this test, hence their removal before the results
    // are checked.
    psx_host_set_hud_draw_cb(nullptr, nullptr);
    psx_host_overlay_set_draw_cb(nullptr, nullptr);
    for (const DrawCalls* d : {&hud, &menu}) {
        EXPECT_EQ(d->calls, 2) << "the present and the held picture";
        EXPECT_EQ(d->w, 640);
        EXPECT_EQ(d->h, 480);
    }
}

TEST_F(GlPresentFrameTest, TheHeldPictureShowsTheSameTwice) {
    fill_vram_pattern(5);
    ASSERT_TRUE(bring_up(640, 480));
    EXPECT_EQ(gl_renderer_present_hold_last(), 0) << "nothing held yet";
    // A size of zero becomes 1 x 1, so the hold's texture always has some storage; the next
    // present brings it back to the window's size.
    hold_ensure_tex(0, 0);
    EXPECT_EQ(g_hold_tw, 1);
    EXPECT_EQ(g_hold_th, 1);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    int w = 0, h = 0;
    const std::vector<uint8_t> first = window_picture(&w, &h);
    // Repeating the held picture must not alter it. Any scaling or filtering applied anew would
    // add up and show as a difference between the three readings.
    ASSERT_EQ(gl_renderer_present_hold_last(), 1);
    const std::vector<uint8_t> second = window_picture(&w, &h);
    ASSERT_EQ(gl_renderer_present_hold_last(), 1);
    const std::vector<uint8_t> third = window_picture(&w, &h);
    EXPECT_TRUE(first == second);
    EXPECT_TRUE(second == third);
    gl_renderer_present_blank();
    EXPECT_EQ(g_gl_present.last_path, k_path_blank);
    const std::vector<uint8_t> blank = window_picture(&w, &h);
    // The centre pixel's red byte is 0, so the patterned picture has really been replaced.
    EXPECT_EQ(blank[(size_t(h / 2) * w + size_t(w / 2)) * 4], 0);
}

}  // namespace

namespace {

TEST_F(GlPresentFrameTest, AtMostFourWindowTilesWithinTheBudget) {
    setenv("PSX_GL_HIRES_WINDOW", "1", 1);
    env_reset_for_test();
    gl_surfaces_power_on_reset();
    ASSERT_TRUE(bring_up(640, 480, 2));
    ASSERT_EQ(gl_renderer_hiw(), 1);
    // 64 x 512 at 2x is 131,072 output texels, or 1 MiB at 8 bytes each, so four tiles fill the
    // budget exactly. Their union, all 1,024 columns, would need 16 MiB.
    g_gl_present_surfaces.vram_budget = 4ull << 20;  // four 64-column tiles at 2x, never their union
    testing::internal::CaptureStdout();
    // Each request widens to a 64-column tile starting at x, and the gaps between them keep the
    // four apart.
    for (int x : {0, 256, 512, 768}) ASSERT_NE(hiw_ensure(x + 8, x + 40), nullptr) << x;
    EXPECT_EQ(g_gl_present_surfaces.hiw_count, 4);
    EXPECT_EQ(hiw_ensure(960, 1000), nullptr);
    // This span widens to 896 to 1,024 and is refused too, but without a second message, even
    // though its columns differ from the first.
    EXPECT_EQ(hiw_ensure(900, 1000), nullptr);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_gl_present_surfaces.hiw_count, 4);
    const std::string msg = "kelvane: GL high-resolution window [960,1024) at 2x does not fit beside 4 tiles";
    EXPECT_NE(log.find(msg), std::string::npos) << log;
    EXPECT_EQ(log.find("does not fit"), log.rfind("does not fit")) << log;
    // A bigger budget lets the union replace them all.
    g_gl_present_surfaces.vram_budget = 0;
    testing::internal::CaptureStdout();
    // The union runs from the first tile's 0 to the new one's 1,024, and one tile takes the place
    // of the four. The limit of four is kept by merging, not by dropping one.
    HiwTile* t = hiw_ensure(960, 1000);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(g_gl_present_surfaces.hiw_count, 1);
    EXPECT_EQ(t->x0, 0);
    EXPECT_EQ(t->x1, 1024);
}

TEST_F(GlPresentFrameTest, SurfacesFailCleanlyAndTheWideCentreIsCopied) {
    fill_vram_pattern(3);
    ASSERT_TRUE(bring_up(640, 480));
    // The names start at 1 so that the checks can tell a function that clears its outputs on
    // failure from one that leaves them alone.
    GLuint tex = 1, rb = 1, fbo = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(hr_alloc_surface(64, &tex, &rb, &fbo), 0);  // 65,536 texels wide
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(tex | rb | fbo, 0u);
    tex = rb = fbo = 1;
    // Without a wide width there is no size to allocate, so this request must fail in the same
    // way.
    g_gl_present_surfaces.wide_w = 0;
    EXPECT_EQ(wide_alloc_surface(1, &tex, &rb, &fbo), 0);
    EXPECT_EQ(tex | rb | fbo, 0u);
    ASSERT_EQ(hr_alloc_surface(1, &tex, &rb, &fbo), 1);
    EXPECT_EQ(g_gl_present_surfaces.last_fbo_status, GLenum(GL_FRAMEBUFFER_COMPLETE));

    // 400 columns are the 320 of the picture plus a margin of 40 on each side; the base is the
    // VRAM column that the centre shows.
    g_gl_present_surfaces.wide_w = 400;
    g_gl_present_surfaces.wide_off = 40;
    g_gl_present_surfaces.wide_fast = 1;
    ASSERT_EQ(wide_alloc_surface(1, &g_gl_present_surfaces.wide_tex[0], &g_gl_present_surfaces.wide_rb[0],
                                 &g_gl_present_surfaces.wide_fbo[0]),
              1);
    g_gl_present_surfaces.wide_base[0] = 100;
    // The lookup wants the exact base: one column off gives 0, not the nearest surface.
    EXPECT_EQ(pass_wide_fbo_for(100), g_gl_present_surfaces.wide_fbo[0]);
    EXPECT_EQ(pass_wide_fbo_for(101), 0u);
    // The pattern must have reached GL before the blit, or the centre would be copied from a
    // target that does not hold it yet.
    flush_cpu_upload();
    wide_blit_center(g_gl_present_surfaces.wide_fbo[0], 100);
    // The copied part is marked stale: columns 40 to 40 + 320 = 360, down to row 512.
    EXPECT_EQ(g_gl_present_surfaces.stale_x0[0], 40);
    EXPECT_EQ(g_gl_present_surfaces.stale_x1[0], 360);
    EXPECT_EQ(g_gl_present_surfaces.stale_y1[0], 512);
    std::vector<uint8_t> wide(400 * 4 * 4), hr(320 * 4 * 4);
    g_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    g_glBindFramebuffer(GL_FRAMEBUFFER, g_gl_present_surfaces.wide_fbo[0]);
    g_glReadPixels(0, 200, 400, 4, GL_RGBA, GL_UNSIGNED_BYTE, wide.data());
    g_glBindFramebuffer(GL_FRAMEBUFFER, g_gl_surfaces.target_fbo);
    g_glReadPixels(100, 200, 320, 4, GL_RGBA, GL_UNSIGNED_BYTE, hr.data());
    gl_state_settle();
    for (int y = 0; y < 4; ++y) {
        // Skipping the 40 margin columns of each wide row lines it up with column 100 of the main
        // target. Four rows are enough to catch a shift in either direction.
        EXPECT_EQ(0, std::memcmp(&wide[(size_t(y) * 400 + 40) * 4], &hr[size_t(y) * 320 * 4], 320 * 4)) << y;
        EXPECT_EQ(wide[size_t(y) * 400 * 4 + 3], 0) << "the margin stays transparent";
    }
    // A render-pass read of the same area.
    g_gl_present_surfaces.pass_x = 100;
    g_gl_present_surfaces.pass_y = 200;
    g_gl_present_surfaces.pass_w = 8;
    g_gl_present_surfaces.pass_h = 2;
    uint8_t* rgba = nullptr;
    uint16_t* raw = nullptr;
    size_t rgba_cap = 0, raw_cap = 0;
    // The buffers start as null with capacity 0, and the call allocates them and reports their
    // sizes in bytes: 8 x 2 pixels at 4 bytes is 64, at 2 bytes 32. The caller frees them.
    ASSERT_EQ(pass_verify_read(&rgba, &rgba_cap, &raw, &raw_cap), 1);
    EXPECT_EQ(rgba_cap, 8u * 2 * 4);
    EXPECT_EQ(raw_cap, 8u * 2 * 2);
    EXPECT_EQ(0, std::memcmp(rgba, hr.data(), 8 * 4));
    // The raw words are compared without bit 15, which carries no colour.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(raw[i] & 0x7FFF, gpu_get_vram()[200 * 1024 + 100 + i] & 0x7FFF);
    std::free(rgba);
    std::free(raw);
    g_gl_present_surfaces.pass_w = g_gl_present_surfaces.pass_h = 0;
    g_gl_present_surfaces.wide_fast = 0;
    g_gl_present_surfaces.wide_w = g_gl_present_surfaces.wide_off = 0;
    // These three come from the direct hr_alloc_surface call and belong to the test, so it deletes
    // them itself.
    g_glDeleteFramebuffers(1, &fbo);
    g_glDeleteTextures(1, &tex);
    g_glDeleteRenderbuffers(1, &rb);
}

TEST_F(GlPresentFrameTest, OverlaysAreSqueezedAndBezelImagesAreSizedBeforeDecoding) {
    ASSERT_TRUE(bring_up(640, 480));
    g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g_glViewport(0, 0, 640, 480);
    g_glClearColor(0, 0, 0, 1);
    g_glClear(GL_COLOR_BUFFER_BIT);
    const std::vector<uint32_t> img(4 * 4, 0xFFFF0000u);
    gl_draw_osd_image(img.data(), 4, 4, 40, 8, 630, 0, 640, 480);  // 30 columns past the edge
    std::vector<uint8_t> row(640 * 4);
    g_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The image was placed at y = 0 from the top, which is GL row 479.
    g_glReadPixels(0, 479, 640, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    gl_state_settle();
    // Column 629 lies just left of the image and must stay black; 630 to 639 must be red to the
    // very edge of the window.
    EXPECT_EQ(row[629 * 4], 0);
    for (int x = 630; x < 640; ++x) EXPECT_EQ(row[size_t(x) * 4], 255) << x;

    // The 1080-line and 4,800-line placements the overlays use.
    const HostOsdPlacement p1080 = host_osd_place_panel(1920, 1080, 100, 20);
    EXPECT_EQ(p1080.scale, 2);
    EXPECT_EQ(p1080.x, 16);
    EXPECT_EQ(p1080.w, 200);
    EXPECT_EQ(host_osd_place_panel(8000, 4800, 100, 20).scale, 8);

    // Bezel images: the header's size is checked before any pixel is decoded.
    const uint8_t rgb[3 * 2 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::FILE* f = std::tmpfile();
    ASSERT_EQ(png_write_rgb(f, rgb, 3, 2), 1);
    // The write position after encoding is the file's length, so it must be read before the
    // rewind.
    std::vector<uint8_t> png(size_t(std::ftell(f)));
    std::rewind(f);
    ASSERT_EQ(std::fread(png.data(), 1, png.size(), f), png.size());
    std::fclose(f);
    int w = 0, h = 0;
    EXPECT_EQ(gl_renderer_set_bezel_image(png.data(), png.size(), &w, &h), 1);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(gl_renderer_has_bezel(), 1);
    std::vector<uint8_t> huge = png;
    // The eight signature bytes, the chunk length and the chunk name take 16 bytes, so the
    // big-endian width is at 16 to 19.
    huge[16] = 0x00, huge[17] = 0x01, huge[18] = 0x00, huge[19] = 0x00;  // IHDR width 65,536
    EXPECT_EQ(gl_renderer_set_bezel_image(huge.data(), huge.size(), &w, &h), 0);
    // Twenty bytes end right after the width, so the height is missing and the image must be
    // refused.
    EXPECT_EQ(gl_renderer_set_bezel_image(png.data(), 20, &w, &h), 0);
    EXPECT_EQ(gl_renderer_has_bezel(), 1) << "a refused image keeps the bezel";

    // JPEG too, and no picture of more pixels than an 8K display has, whose
    // decode alone would take 256 MB: a damaged 8000 x 8000 JPEG decodes blank.
    std::vector<uint8_t> jpg = kelvane_test::jpeg(std::vector<uint8_t>(rgb, rgb + sizeof rgb), 3, 2, 3, 90);
    EXPECT_EQ(gl_renderer_set_bezel_image(jpg.data(), jpg.size(), &w, &h), 1);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    // Looks for the baseline frame header, FF C0. Two length bytes and one precision byte follow
    // the marker, so the height is at i + 5 and the width at i + 7, high byte first: 8000 is
    // stored as 31, 64. The bound keeps i + 8 inside the data.
    for (size_t i = 0; i + 8 < jpg.size(); ++i)
        if (jpg[i] == 0xFF && jpg[i + 1] == 0xC0) {
            jpg[i + 5] = 8000 >> 8, jpg[i + 6] = 8000 & 255, jpg[i + 7] = 8000 >> 8, jpg[i + 8] = 8000 & 255;
            break;
        }
    // Set to 0 so that the last check shows that a refused image reports no size.
    w = h = 0;
    EXPECT_EQ(gl_renderer_set_bezel_image(jpg.data(), jpg.size(), &w, &h), 0);
    EXPECT_EQ(w, 0);
}

TEST_F(GlPresentFrameTest, BurstOf300CapturesTheCapOf240) {
    // The wish for 300 exceeds the limit, so the burst has to end at 240. The request's name
    // serves as a prefix for the numbered files.
    setenv("PSX_PRESENT_SHOT_BURST", "300", 1);
    env_reset_for_test();
    ASSERT_TRUE(bring_up(64, 48));
    const uint64_t seq = present_shot_seq();
    ASSERT_EQ(present_shot_request("gl_burst"), 1);
    // One present short of the limit, the sequence number may not move yet: a burst counts as a
    // single shot when it is complete.
    for (int i = 0; i < 239; ++i) gl_renderer_present_blank();
    EXPECT_EQ(present_shot_seq(), seq) << "still capturing";
    gl_renderer_present_blank();
    EXPECT_EQ(present_shot_seq(), seq + 1);
    EXPECT_EQ(present_shot_ok(), 1);
    // The first, a middle and the last file are read back. The format pads to at least two digits,
    // giving 00, 99 and 239.
    for (int i : {0, 99, 239}) {
        char name[64];
        std::snprintf(name, sizeof name, "gl_burst_%02d_r_f0.png", i);
        kelvane_test::StoredPng png;
        EXPECT_EQ(kelvane_test::read_stored_png(name, &png), "") << name;
        EXPECT_EQ(png.width, 64);
        std::remove(name);
    }
    // Clears the whole series; the three already removed simply fail to be removed again.
    for (int i = 0; i < 240; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "gl_burst_%02d_r_f0.png", i);
        std::remove(name);
    }
    // TearDown clears only the high-resolution variable, so this one has to be taken back here.
    unsetenv("PSX_PRESENT_SHOT_BURST");
    env_reset_for_test();
}

}  // namespace
