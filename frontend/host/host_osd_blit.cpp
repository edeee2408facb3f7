// SDL side of the on-screen display: streaming textures for its ARGB images
// and their placement on the software presentation path.
#include "frontend/host/host_osd_blit.h"

#include <SDL.h>

#include <cstring>

#include "frontend/disc_tray.h"
#include "frontend/frontend_services.h"
#include "frontend/host/host_display.h"
#include "render/gl/gl_host.h"
#include "runtime/host/host_osd.h"

namespace {

// One cached texture per image kind, with the renderer it belongs to.
struct OsdTexture {
    // Null until the first blit; w and h are the size the texture was made with and stay 0 while
    // there is none.
    SDL_Texture* texture;
    int w, h;
};
OsdTexture s_panel_tex, s_vol_tex, s_rewind_tex, s_menu_tex;
// The renderer that the four textures above were made with, null after a release.
SDL_Renderer* s_sdl_ren = nullptr;

// Clearing the slot makes the next blit create a new texture and not use the destroyed one.
void release(OsdTexture& t) {
    if (t.texture) SDL_DestroyTexture(t.texture);
    t = {};
}

// The logical size comes first because SDL scales drawing coordinates by it when one is set; it is
// 0 x 0 otherwise, and then the real output size counts. 640 x 480 stands in when neither is
// usable.
void target_size(SDL_Renderer* r, int* w, int* h) {
    *w = *h = 0;
    SDL_RenderGetLogicalSize(r, w, h);
    if (*w <= 0 || *h <= 0) {
        if (SDL_GetRendererOutputSize(r, w, h) != 0 || *w <= 0 || *h <= 0) {
            *w = 640;
            *h = 480;
        }
    }
}

void blit(SDL_Renderer* r, OsdTexture& t, const uint32_t* px, int w, int h, int x, int y, int dw, int dh) {
    sdl_blit_argb(r, &t.texture, &t.w, &t.h, px, w, h, x, y, dw, dh);
}

}  // namespace

extern "C" uint64_t host_osd_ticks_ms(void) { return host_display_ticks_ms(); }

extern "C" void sdl_blit_argb(SDL_Renderer* renderer, SDL_Texture** texture, int* tex_w, int* tex_h,
                              const uint32_t* pixels, int width, int height, int x, int y, int draw_w, int draw_h) {
    if (!renderer || !texture || !tex_w || !tex_h || !pixels || width <= 0 || height <= 0) return;
    // The size is fixed when a texture is made, so a new image size needs a new texture; otherwise
    // the old one is filled again.
    if (!*texture || *tex_w != width || *tex_h != height || renderer != s_sdl_ren) {
        if (*texture) SDL_DestroyTexture(*texture);
        *tex_w = *tex_h = 0;
        *texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        // The slot is left null with size 0, so the next call tries again.
        if (!*texture) return;
        // Lets the image's alpha show the picture beneath it.
        SDL_SetTextureBlendMode(*texture, SDL_BLENDMODE_BLEND);
        *tex_w = width;
        *tex_h = height;
    }
    void* dst = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(*texture, nullptr, &dst, &pitch) != 0 || !dst) return;
    // Copied row by row because the texture's pitch may exceed the image's row: at width 100 a row
    // has 400 bytes, but with a pitch of 512 row 2 starts at byte 1024.
    const size_t row = size_t(width) * 4;
    for (int j = 0; j < height; ++j)
        std::memcpy(static_cast<uint8_t*>(dst) + size_t(j) * size_t(pitch), pixels + size_t(j) * size_t(width), row);
    SDL_UnlockTexture(*texture);
    const SDL_Rect rect{x, y, draw_w > 0 ? draw_w : width, draw_h > 0 ? draw_h : height};
    SDL_RenderCopy(renderer, *texture, nullptr, &rect);
}

// Draws back to front: menu, rewind browser, panel, volume. Each image has its own texture, so
// showing several at once does not force them to be recreated.
extern "C" void host_osd_draw_sdl(void* handle) {
    SDL_Renderer* renderer = static_cast<SDL_Renderer*>(handle);
    if (!renderer) return;
    if (renderer != s_sdl_ren) {
        // Textures belong to the renderer that made them.
        host_osd_release_sdl();
        // Set after the release, which clears it.
        s_sdl_ren = renderer;
    }
    int tw = 0, th = 0;
    target_size(renderer, &tw, &th);
    const uint32_t* px = nullptr;
    int w = 0, h = 0;
    // The window-sized menu first, so a message about what it just did shows on top.
    if (psx_host_menu_overlay_image(&px, &w, &h)) {
        blit(renderer, s_menu_tex, px, w, h, 0, 0, tw, th);
    }
    if (psx_rewind_overlay_image(&px, &w, &h) && w > 0 && h > 0) {
        // The browser slides in from the bottom edge; small targets show it 1:1.
        const int t = int64_t(h) * th < 3840 ? h : int(int64_t(h) * th / 480);
        // With h = 120 and th = 720, t is 180: slide 0 gives y = 720, just below the target, and
        // slide 1 gives y = 540, fully in view.
        const int y = th - int(psx_rewind_slide() * float(t) + 0.5f);
        blit(renderer, s_rewind_tex, px, w, h, 0, y, tw, t);
    }
    if (host_osd_image(&px, &w, &h)) {
        const HostOsdPlacement p = host_osd_place_panel(tw, th, w, h);
        blit(renderer, s_panel_tex, px, w, h, p.x, p.y, p.w, p.h);
    }
    if (host_osd_volume_image(&px, &w, &h)) {
        const HostOsdPlacement p = host_osd_place_volume(tw, th, w, h);
        blit(renderer, s_vol_tex, px, w, h, p.x, p.y, p.w, p.h);
    }
    // Called on each draw, even when no image was shown.
    host_osd_present_done();
}

// Has to run while the renderer still exists, since SDL destroys a renderer's textures with it and
// these pointers would then dangle. Calling it again is harmless, as the slots are already empty.
extern "C" void host_osd_release_sdl(void) {
    release(s_panel_tex);
    release(s_vol_tex);
    release(s_rewind_tex);
    release(s_menu_tex);
    s_sdl_ren = nullptr;
}
