// The on-screen display on an SDL software renderer drawing into a surface:
// the panel and the bar land where the layout puts them, scaled pixel for pixel.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "frontend/host/host_osd_blit.h"
#include "frontend/osd/osd_panel.h"
#include "render/gl/gl_host.h"
#include "runtime/host/host_osd.h"
#include "runtime/state/savestate.h"
#include "runtime/state/savestate_menu.h"

namespace {

// Owns a surface and the software renderer that draws into it, so tests can read back the drawn
// pixels. Creation may fail and leave the renderer null, which is why each test asserts on it
// before drawing.
struct Canvas {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    Canvas(int w, int h) {
        surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (surface) renderer = SDL_CreateSoftwareRenderer(surface);
        if (renderer) {
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
        }
    }
    ~Canvas() {
        // The display's SDL resources go first, while the renderer they were made with still
        // exists. The surface goes last because the renderer draws into it.
        host_osd_release_sdl();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }
    uint32_t at(int x, int y) const {
        // The pitch is in bytes, so a quarter of it is the row length in 32-bit pixels. SDL may
        // batch draw calls, so callers flush the renderer before reading.
        return static_cast<const uint32_t*>(surface->pixels)[size_t(y) * size_t(surface->pitch / 4) + size_t(x)];
    }
};

// Every pixel of the drawn rectangle is the image's pixel at 1/scale.
::testing::AssertionResult drawn_scaled(const Canvas& c, const uint32_t* px, int w, int h, const HostOsdPlacement& p) {
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            // Integer division repeats each image pixel in a scale by scale block: at scale 2,
            // drawn columns 4 and 5 both come from image column 2.
            const uint32_t want = px[size_t(y / p.scale) * size_t(w) + size_t(x / p.scale)];
            const uint32_t got = c.at(p.x + x, p.y + y);
            if (got != want)
                return ::testing::AssertionFailure() << "at " << x << "," << y << ": " << std::hex << got << " want " << want;
        }
    (void)h;
    return ::testing::AssertionSuccess();
}

class HostOsdBlit : public ::testing::Test {
protected:
    // The display state is shared by the whole process, so it is reset on both sides of a test to
    // keep messages from carrying over.
    void SetUp() override { host_osd_power_on_reset(); }
    void TearDown() override { host_osd_power_on_reset(); }
};

}  // namespace

TEST_F(HostOsdBlit, PanelAndBarLandWhereTheLayoutPutsThem) {
    Canvas c(1280, 960);
    ASSERT_NE(nullptr, c.renderer) << SDL_GetError();
    host_osd_push("Rewind", 5000);
    host_osd_show_volume(60, 5000);
    host_osd_draw_sdl(c.renderer);
    SDL_RenderFlush(c.renderer);

    const uint32_t* px = nullptr;
    int w = 0, h = 0;
    ASSERT_TRUE(host_osd_image(&px, &w, &h));
    const HostOsdPlacement panel = host_osd_place_panel(1280, 960, w, h);
    EXPECT_EQ(2, panel.scale);
    EXPECT_EQ(16, panel.x);
    EXPECT_TRUE(drawn_scaled(c, px, w, h, panel));
    // The canvas was cleared to opaque black and the panel starts at x 16, so this pixel lies just
    // outside its corner.
    EXPECT_EQ(0xFF000000u, c.at(15, 15));  // the margin stays untouched

    ASSERT_TRUE(host_osd_volume_image(&px, &w, &h));
    const HostOsdPlacement bar = host_osd_place_volume(1280, 960, w, h);
    EXPECT_EQ(1280 - 16 - 64, bar.x);
    EXPECT_EQ(240, bar.y);
    EXPECT_TRUE(drawn_scaled(c, px, w, h, bar));
}

// A save refused from the open save-state menu shows its message on top of
// the menu, not hidden under it.
TEST_F(HostOsdBlit, ARefusalFromTheSaveStateMenuShowsOverTheMenu) {
    Canvas c(1280, 960);
    ASSERT_NE(nullptr, c.renderer) << SDL_GetError();
    // The menu has to be open before the save is refused, so that both are there to be drawn in
    // the same pass.
    psx_savestate_menu_set_state(1, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, savestate_request_save(0));  // nothing configured: refused
    testing::internal::GetCapturedStderr();
    host_osd_draw_sdl(c.renderer);
    SDL_RenderFlush(c.renderer);
    // The fixture resets only the display, so the menu is closed and reset here, ahead of
    // assertions that could leave the test early.
    psx_savestate_menu_set_state(0, 0);
    psx_savestate_menu_power_on_reset();

    const uint32_t* px = nullptr;
    int w = 0, h = 0;
    ASSERT_TRUE(host_osd_image(&px, &w, &h));
    EXPECT_TRUE(drawn_scaled(c, px, w, h, host_osd_place_panel(1280, 960, w, h)));
}

TEST_F(HostOsdBlit, BlitReusesItsTextureAndHonoursOddWidths) {
    Canvas c(64, 64);
    ASSERT_NE(nullptr, c.renderer) << SDL_GetError();
    std::vector<uint32_t> img(33 * 5);
    // The multiplier scatters the colours so a skewed or shifted row shows up as a mismatch. Alpha
    // is forced to 255, so blending cannot alter the values compared later.
    for (size_t i = 0; i < img.size(); ++i) img[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    SDL_Texture* tex = nullptr;
    int tw = 0, th = 0;
    host_osd_draw_sdl(c.renderer);  // remembers the renderer
    sdl_blit_argb(c.renderer, &tex, &tw, &th, img.data(), 33, 5, 3, 7, 0, 0);
    ASSERT_NE(nullptr, tex);
    EXPECT_EQ(33, tw);
    EXPECT_EQ(5, th);
    SDL_Texture* first = tex;
    sdl_blit_argb(c.renderer, &tex, &tw, &th, img.data(), 33, 5, 3, 7, 0, 0);
    // An unchanged size must keep the same texture instead of making a new one on each blit.
    EXPECT_EQ(first, tex);
    SDL_RenderFlush(c.renderer);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 33; ++x) ASSERT_EQ(img[size_t(y) * 33 + size_t(x)], c.at(3 + x, 7 + y)) << x << "," << y;
    // 11 by 15 is 165 pixels, the same as 33 by 5, so the buffer is still exactly large enough
    // while both dimensions change.
    sdl_blit_argb(c.renderer, &tex, &tw, &th, img.data(), 11, 15, 0, 0, 0, 0);
    EXPECT_EQ(11, tw);
    EXPECT_EQ(15, th);
    // The blit hands the texture to its caller through the pointer, so the test destroys it before
    // Canvas destroys the renderer.
    SDL_DestroyTexture(tex);
    // Nothing to draw: no texture is made.
    SDL_Texture* none = nullptr;
    sdl_blit_argb(c.renderer, &none, &tw, &th, nullptr, 10, 10, 0, 0, 0, 0);
    EXPECT_EQ(nullptr, none);
}

TEST_F(HostOsdBlit, DrawingClearsThePendingWipe) {
    Canvas c(640, 480);
    ASSERT_NE(nullptr, c.renderer) << SDL_GetError();
    host_osd_set_status("x");
    // Clearing the status leaves no text to show, yet one more present is due to wipe the old text
    // from the screen. Drawing settles that.
    host_osd_set_status(nullptr);
    EXPECT_TRUE(host_osd_needs_present());
    host_osd_draw_sdl(c.renderer);
    EXPECT_FALSE(host_osd_needs_present());
}
