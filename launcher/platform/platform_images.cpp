// Image files for the launcher's icon and textures, decoded by stb_image.
#include <cstdlib>

#include "launcher/platform/launcher_platform.h"

#define STBI_NO_HDR
#define STBI_NO_LINEAR
#include "runtime/host/stb_image_private.h"

extern "C" {

uint8_t* launcher_image_load_rgba(const char* path, int* w, int* h) {
    if (w) *w = 0;
    if (h) *h = 0;
    if (!path || !path[0]) return nullptr;
    int iw = 0, ih = 0, channels = 0;
    // stbi_load reduces 16-bit images to 8 bits per channel.
    stbi_uc* pixels = stbi_load(path, &iw, &ih, &channels, 4);
    if (!pixels) return nullptr;
    if (iw <= 0 || ih <= 0) {
        stbi_image_free(pixels);
        return nullptr;
    }
    if (w) *w = iw;
    if (h) *h = ih;
    return pixels;
}

void launcher_image_free(uint8_t* pixels) {
    if (pixels) stbi_image_free(pixels);
}

LauncherTexture* launcher_texture_load_colorkey(LauncherTexture* t, const char* path, int tolerance) {
    return launcher_texture_load_impl(t, path, tolerance < 0 ? 0 : tolerance);
}

}  // extern "C"
