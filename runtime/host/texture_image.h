// Replacement images (PNG, JPEG, WebP) into RGBA8 within fixed limits: 64 MiB
// encoded, 8,192 pixels a side, 16,777,216 pixels, and a decoded-size limit
// of the caller's. The header is checked before anything is allocated.
// Stateless: callable from many threads at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint64_t k_texture_image_max_encoded = 64ull << 20;
inline constexpr uint32_t k_texture_image_max_side = 8192;
inline constexpr uint64_t k_texture_image_max_pixels = 16777216;

enum TextureImageKind : uint32_t { TEXTURE_IMAGE_PNG = 0, TEXTURE_IMAGE_JPEG = 1, TEXTURE_IMAGE_WEBP = 2 };

struct TextureImageProbe {
    uint32_t width, height;
    uint32_t kind;  // TextureImageKind
};

struct DecodedTextureImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;  // 4 x width x height, rows top to bottom
};

// Both clear their outputs first; false with the reason in `error` and the
// outputs left empty, true with them filled. No partial image is returned.
bool texture_image_probe(const uint8_t* data, size_t size, uint64_t max_decoded_bytes, TextureImageProbe& probe,
                         std::string& error);
bool texture_image_decode(const uint8_t* data, size_t size, uint64_t max_decoded_bytes, DecodedTextureImage& image,
                          std::string& error);

// Test-only: the most this thread's decoder held at once (stb_image and zlib
// blocks) since the last reset.
void texture_image_reset_alloc_peak_for_test();
uint64_t texture_image_alloc_peak_for_test();

// The decoder calls for the Hashes.ini pack's decode cache, which reads PNG
// (stb_image) and JPEG (libjpeg-turbo) within the side and pixel
// limits and the PNG inflate bound, without the caller's decoded-size limit.
namespace texture_stb {
// Width and height from the header alone; false when it is not readable, with
// the reason in *error when it is given.
bool info(const uint8_t* data, size_t size, int* width, int* height, std::string* error = nullptr);
// RGBA8 pixels in a buffer released with free(); null on failure, with the
// reason in *error when it is given.
uint8_t* load_rgba(const uint8_t* data, size_t size, int* width, int* height, std::string* error = nullptr);
void free(uint8_t* pixels);
// False for what stb_image must not be given: a PNG whose image data would
// inflate past its header's size or whose data chunk runs past the end of the
// bytes (either makes it reserve what the header does not allow), or more
// than the encoded limit. True for anything else. For decoders that run
// stb_image's PNG reader themselves.
bool payload_within_header(const uint8_t* data, size_t size);
}  // namespace texture_stb
