// Launcher images (the window icon, covers and flags) from hostile bytes: any
// format stb_image reads, refused by the header before a decode past the
// limits, and a decoded image exactly its header's size within them.
#include <cstdint>

#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "launcher/platform/launcher_platform.h"
#include "runtime/host/texture_image.h"

extern "C" int fuzz_launcher_image(const uint8_t* data, size_t size) {
    int w = -1, h = -1;
    uint8_t* pixels = launcher_image_decode_rgba(data, size, &w, &h);
    if (pixels) {
        KELVANE_FUZZ_CHECK("launcher_image", w >= 1 && h >= 1);
        KELVANE_FUZZ_CHECK("launcher_image", uint32_t(w) <= k_texture_image_max_side &&
                                                 uint32_t(h) <= k_texture_image_max_side);
        KELVANE_FUZZ_CHECK("launcher_image", uint64_t(w) * uint64_t(h) <= k_texture_image_max_pixels);
        volatile uint8_t touch = pixels[0] ^ pixels[size_t(w) * size_t(h) * 4 - 1];  // the whole image is there
        (void)touch;
    } else {
        KELVANE_FUZZ_CHECK("launcher_image", w == 0 && h == 0);
    }
    launcher_image_free(pixels);
    return 0;
}
