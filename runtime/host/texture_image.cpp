// PNG and JPEG through stb_image, WebP through libwebp, behind one header check.
#include "runtime/host/texture_image.h"

#include <webp/decode.h>

#include <cstring>
#include <new>

#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include "runtime/host/stb_image_private.h"

namespace {

constexpr uint64_t k_max_pixels = 16777216;
constexpr uint8_t k_png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// stb_image takes an int length; the encoded limit keeps every size inside it.
int stb_length(size_t size) { return int(size); }

bool probe_impl(const uint8_t* data, size_t size, uint64_t max_decoded_bytes, TextureImageProbe& probe,
                std::string& error) {
    if (!data || size == 0) {
        error = "texture image is empty";
        return false;
    }
    if (size > k_texture_image_max_encoded) {
        error = "texture image exceeds 64 MiB encoded limit";
        return false;
    }
    uint32_t kind;
    if (size >= 8 && std::memcmp(data, k_png_signature, 8) == 0) {
        kind = TEXTURE_IMAGE_PNG;
    } else if (size < 2) {
        error = "texture image must be PNG, JPEG, or WebP";
        return false;
    } else if (data[0] == 0xFF && data[1] == 0xD8) {
        kind = TEXTURE_IMAGE_JPEG;
    } else if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0) {
        kind = TEXTURE_IMAGE_WEBP;
    } else {
        error = "texture image must be PNG, JPEG, or WebP";
        return false;
    }

    int64_t width = 0, height = 0;
    if (kind == TEXTURE_IMAGE_WEBP) {
        WebPBitstreamFeatures features;
        if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK) {
            error = "malformed WebP texture image header";
            return false;
        }
        if (features.has_animation) {
            error = "animated WebP texture images are unsupported";
            return false;
        }
        width = features.width;
        height = features.height;
    } else {
        int w = 0, h = 0, comp = 0;
        if (!stbi_info_from_memory(data, stb_length(size), &w, &h, &comp)) {
            error = kind == TEXTURE_IMAGE_PNG ? "malformed PNG texture image header"
                                              : "malformed JPEG texture image header";
            return false;
        }
        width = w;
        height = h;
    }
    if (width < 1 || width > k_texture_image_max_side || height < 1 || height > k_texture_image_max_side) {
        error = "texture image dimensions exceed 8192 pixels per side";
        return false;
    }
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    if (pixels > k_max_pixels || pixels * 4 > max_decoded_bytes) {
        error = "texture image exceeds decoded RGBA budget (maximum 64 MiB)";
        return false;
    }
    probe.width = uint32_t(width);
    probe.height = uint32_t(height);
    probe.kind = kind;
    return true;
}

bool decode_checked(const uint8_t* data, size_t size, const TextureImageProbe& probe, DecodedTextureImage& image,
                    std::string& error) {
    const size_t bytes = size_t(probe.width) * probe.height * 4;
    if (probe.kind == TEXTURE_IMAGE_WEBP) {
        std::vector<uint8_t> pixels(bytes, 0);
        if (!WebPDecodeRGBAInto(data, size, pixels.data(), bytes, int(probe.width * 4))) {
            error = "malformed WebP texture image payload";
            return false;
        }
        image.pixels = std::move(pixels);
    } else {
        int w = 0, h = 0, comp = 0;
        stbi_uc* decoded = stbi_load_from_memory(data, stb_length(size), &w, &h, &comp, 4);
        if (!decoded) {
            error = "malformed PNG/JPEG texture image payload";
            return false;
        }
        if (uint32_t(w) != probe.width || uint32_t(h) != probe.height) {
            stbi_image_free(decoded);
            error = "texture dimensions changed during decode";
            return false;
        }
        try {
            image.pixels.assign(decoded, decoded + bytes);
        } catch (...) {
            stbi_image_free(decoded);
            throw;
        }
        stbi_image_free(decoded);
    }
    image.width = probe.width;
    image.height = probe.height;
    return true;
}

}  // namespace

bool texture_image_probe(const uint8_t* data, size_t size, uint64_t max_decoded_bytes, TextureImageProbe& probe,
                         std::string& error) {
    probe = {};
    error.clear();
    TextureImageProbe found{};
    if (!probe_impl(data, size, max_decoded_bytes, found, error)) return false;
    probe = found;
    return true;
}

bool texture_image_decode(const uint8_t* data, size_t size, uint64_t max_decoded_bytes, DecodedTextureImage& image,
                          std::string& error) {
    image.width = image.height = 0;
    image.pixels.clear();
    error.clear();
    TextureImageProbe probe{};
    if (!probe_impl(data, size, max_decoded_bytes, probe, error)) return false;
    DecodedTextureImage out;
    try {
        if (!decode_checked(data, size, probe, out, error)) return false;
    } catch (const std::bad_alloc&) {
        error = "texture image allocation failed";
        return false;
    }
    image = std::move(out);
    return true;
}

namespace texture_stb {

bool info(const uint8_t* data, size_t size, int* width, int* height) {
    int comp = 0;
    if (!data || size == 0 || size > k_texture_image_max_encoded) return false;
    return stbi_info_from_memory(data, stb_length(size), width, height, &comp) != 0;
}

uint8_t* load_rgba(const uint8_t* data, size_t size, int* width, int* height) {
    int comp = 0;
    if (!data || size == 0 || size > k_texture_image_max_encoded) return nullptr;
    return stbi_load_from_memory(data, stb_length(size), width, height, &comp, 4);
}

void free(uint8_t* pixels) { stbi_image_free(pixels); }

}  // namespace texture_stb
