// Replacement images from hostile bytes: the header check and the decoder
// agree on the size, a decoded image holds exactly its pixels, and what the
// decoder holds at once stays within a few times the input and the header's
// pixels, however far the compressed data claims to inflate.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "runtime/host/texture_image.h"

namespace {

constexpr const char* k_target = "texture_image";
constexpr uint64_t k_limit = 64ull << 20;

// Room for stb_image's copies of the input, its working rows and the image.
uint64_t allowed_peak(size_t size, const TextureImageProbe& probe) {
    return 2ull * size + 64ull * probe.width * probe.height + (1ull << 20);
}

}  // namespace

extern "C" int fuzz_texture_image(const uint8_t* data, size_t size) {
    TextureImageProbe probe{};
    std::string error;
    texture_image_reset_alloc_peak_for_test();
    const bool probed = texture_image_probe(data, size, k_limit, probe, error);
    KELVANE_FUZZ_CHECK(k_target, probed == error.empty());
    KELVANE_FUZZ_CHECK(k_target, probed || (probe.width == 0 && probe.height == 0));
    KELVANE_FUZZ_CHECK(k_target, texture_image_alloc_peak_for_test() <= 2ull * size + (1ull << 20));

    DecodedTextureImage image;
    texture_image_reset_alloc_peak_for_test();
    const bool decoded = texture_image_decode(data, size, k_limit, image, error);
    KELVANE_FUZZ_CHECK(k_target, decoded == error.empty());
    KELVANE_FUZZ_CHECK(k_target, !decoded || probed);
    KELVANE_FUZZ_CHECK(k_target, texture_image_alloc_peak_for_test() <= allowed_peak(size, probe));
    if (decoded) {
        KELVANE_FUZZ_CHECK(k_target, image.width == probe.width && image.height == probe.height);
        KELVANE_FUZZ_CHECK(k_target, image.pixels.size() == 4ull * image.width * image.height);
    } else {
        KELVANE_FUZZ_CHECK(k_target, image.width == 0 && image.height == 0 && image.pixels.empty());
    }

    // The Hashes.ini pack's path: within the same bound, and PNG and JPEG
    // that decode here decode there too.
    // Its header check takes what stb_image takes (a JPEG behind fill bytes
    // too), so the bound follows the size that header declares.
    int w = 0, h = 0, hw = 0, hh = 0;
    if (!texture_stb::info(data, size, &hw, &hh)) hw = hh = 0;
    texture_image_reset_alloc_peak_for_test();
    uint8_t* pixels = texture_stb::load_rgba(data, size, &w, &h);
    KELVANE_FUZZ_CHECK(k_target, texture_image_alloc_peak_for_test() <=
                                     allowed_peak(size, TextureImageProbe{uint32_t(w), uint32_t(h), 0}) +
                                         allowed_peak(size, TextureImageProbe{uint32_t(hw), uint32_t(hh), 0}) +
                                         allowed_peak(size, probe));
    if (pixels) KELVANE_FUZZ_CHECK(k_target, w >= 1 && h >= 1 && uint32_t(w) <= k_texture_image_max_side);
    if (decoded && probe.kind != TEXTURE_IMAGE_WEBP) KELVANE_FUZZ_CHECK(k_target, pixels != nullptr);
    texture_stb::free(pixels);
    return 0;
}
