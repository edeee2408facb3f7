// PNG through stb_image, JPEG through libjpeg-turbo, WebP through libwebp,
// behind one header check.
#include "runtime/host/texture_image.h"

#include "runtime/host/jpeg_reader.h"

#include <webp/decode.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Test-only figures: what this thread's decoder allocations reached.
thread_local uint64_t t_alloc_now = 0;
thread_local uint64_t t_alloc_peak = 0;

// Each block carries its size in front, so free() can count it back.
constexpr size_t k_alloc_head = 16;

// Cleared: stb_image reads parts of its JPEG decoder that a damaged file
// never set (a Huffman table it names but does not define), and the same
// bytes must decode the same way every time.
void* counted_malloc(size_t size) {
    auto* p = static_cast<uint8_t*>(std::calloc(1, size + k_alloc_head));
    if (!p) return nullptr;
    std::memcpy(p, &size, sizeof size);
    t_alloc_now += size;
    if (t_alloc_now > t_alloc_peak) t_alloc_peak = t_alloc_now;
    return p + k_alloc_head;
}

void counted_free(void* block) {
    if (!block) return;
    auto* p = static_cast<uint8_t*>(block) - k_alloc_head;
    size_t size;
    std::memcpy(&size, p, sizeof size);
    t_alloc_now -= size;
    std::free(p);
}

void* counted_realloc(void* block, size_t size) {
    if (!block) return counted_malloc(size);
    auto* p = static_cast<uint8_t*>(block) - k_alloc_head;
    size_t old;
    std::memcpy(&old, p, sizeof old);
    auto* q = static_cast<uint8_t*>(std::realloc(p, size + k_alloc_head));
    if (!q) return nullptr;
    std::memcpy(q, &size, sizeof size);
    t_alloc_now = t_alloc_now - old + size;
    if (t_alloc_now > t_alloc_peak) t_alloc_peak = t_alloc_now;
    return q + k_alloc_head;
}

voidpf zlib_alloc(voidpf, uInt items, uInt size) { return counted_malloc(size_t(items) * size); }
void zlib_free(voidpf, voidpf block) { counted_free(block); }

}  // namespace

#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_MALLOC(size) counted_malloc(size)
#define STBI_REALLOC(block, size) counted_realloc(block, size)
#define STBI_FREE(block) counted_free(block)
#include "runtime/host/stb_image_private.h"

namespace {

constexpr uint64_t k_max_pixels = k_texture_image_max_pixels;
constexpr uint8_t k_png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// stb_image takes an int length; the encoded limit keeps every size inside it.
int stb_length(size_t size) { return int(size); }

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Filter byte plus packed samples for each row of a w x h image.
uint64_t scanline_bytes(uint64_t w, uint64_t h, uint64_t bits) {
    if (w == 0 || h == 0) return 0;
    return h * (1 + (w * bits + 7) / 8);
}

// The inflated size the header allows: every row of every interlace pass.
uint64_t png_raw_limit(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour, uint8_t interlace) {
    static constexpr uint8_t k_channels[7] = {1, 0, 3, 1, 2, 0, 4};
    const uint64_t bits = uint64_t(colour < 7 ? k_channels[colour] : 0) * depth;
    if (bits == 0) return 0;
    if (!interlace) return scanline_bytes(width, height, bits);
    static constexpr uint8_t k_x0[7] = {0, 4, 0, 2, 0, 1, 0}, k_y0[7] = {0, 0, 4, 0, 2, 0, 1};
    static constexpr uint8_t k_dx[7] = {8, 8, 4, 4, 2, 2, 1}, k_dy[7] = {8, 8, 8, 4, 4, 2, 2};
    uint64_t total = 0;
    for (int pass = 0; pass < 7; ++pass) {
        const uint64_t pw = width > k_x0[pass] ? (width - k_x0[pass] + k_dx[pass] - 1) / k_dx[pass] : 0;
        const uint64_t ph = height > k_y0[pass] ? (height - k_y0[pass] + k_dy[pass] - 1) / k_dy[pass] : 0;
        total += scanline_bytes(pw, ph, bits);
    }
    return total;
}

// stb_image grows its inflate buffer until the data ends, whatever the header
// says; a few KiB of deflate can ask for gigabytes. So the IDAT stream is
// inflated here first into a small scratch buffer, and a stream longer than
// the header allows is refused before stb_image sees it. stb_image also
// reserves an IDAT chunk's declared length before reading it, so an IDAT that
// runs past the end of the data is refused here too. Shorter streams and other
// broken chunk framing are left to stb_image, which refuses them.
bool png_inflate_within_header(const uint8_t* data, size_t size) {
    size_t at = 8;
    uint64_t limit = 0;
    bool header = false, raw_deflate = false, started = false;
    // The zlib header may be split over the first IDAT chunks, as stb_image
    // joins them before reading it.
    int wrapper_left = -1;
    z_stream z{};
    z.zalloc = zlib_alloc;
    z.zfree = zlib_free;
    uint64_t produced = 0;
    bool ok = true, ended = false;
    uint8_t scratch[16384];
    // The chunks are walked to the end even after the stream has ended: stb_image
    // reads every IDAT chunk that follows.
    while (ok && at + 8 <= size) {
        const uint32_t length = be32(data + at);
        const uint8_t* type = data + at + 4;
        if (length > size - at - 8) {
            if (std::memcmp(type, "IDAT", 4) == 0) ok = false;
            break;
        }
        const uint8_t* body = data + at + 8;
        at += size_t(length) + 12;
        if (std::memcmp(type, "IHDR", 4) == 0 && !header && length >= 13) {
            limit = png_raw_limit(be32(body), be32(body + 4), body[8], body[9], body[12]);
            header = true;
        } else if (std::memcmp(type, "CgBI", 4) == 0) {
            raw_deflate = true;  // Apple's variant: deflate without the zlib wrapper
        } else if (std::memcmp(type, "IDAT", 4) == 0 && header && !ended) {
            // stb_image copies an empty first IDAT into a buffer it has not
            // made yet (a null pointer); no encoder writes one.
            if (wrapper_left < 0 && length == 0) {
                ok = false;
                break;
            }
            const uint8_t* in = body;
            uint32_t left = length;
            if (!started) {
                // The zlib header is stb_image's to judge; inflate raw past it.
                if (wrapper_left < 0) wrapper_left = raw_deflate ? 0 : 2;
                const uint32_t skip = std::min(uint32_t(wrapper_left), left);
                in += skip;
                left -= skip;
                wrapper_left -= int(skip);
                if (wrapper_left > 0) continue;
                if (inflateInit2(&z, -15) != Z_OK) return false;
                started = true;
            }
            z.next_in = const_cast<Bytef*>(in);
            z.avail_in = left;
            while (z.avail_in > 0) {
                z.next_out = scratch;
                z.avail_out = sizeof scratch;
                const int rc = inflate(&z, Z_NO_FLUSH);
                produced += sizeof scratch - z.avail_out;
                if (produced > limit) {
                    ok = false;
                    break;
                }
                if (rc == Z_STREAM_END) {
                    ended = true;
                    break;
                }
                if (rc != Z_OK && rc != Z_BUF_ERROR) {
                    ok = false;
                    break;
                }
                if (rc == Z_BUF_ERROR && z.avail_out != 0) break;
            }
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
    }
    // The stream may still hold output with no input left to feed it.
    if (ok && started && !ended) {
        for (;;) {
            z.next_out = scratch;
            z.avail_out = sizeof scratch;
            z.next_in = nullptr;
            z.avail_in = 0;
            const int rc = inflate(&z, Z_NO_FLUSH);
            produced += sizeof scratch - z.avail_out;
            if (produced > limit) {
                ok = false;
                break;
            }
            if (rc != Z_OK || z.avail_out != 0) break;
        }
    }
    if (started) inflateEnd(&z);
    return ok;
}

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
    } else if (kind == TEXTURE_IMAGE_JPEG) {
        int w = 0, h = 0;
        if (!jpeg_reader_info(data, size, &w, &h)) {
            error = "malformed JPEG texture image header";
            return false;
        }
        width = w;
        height = h;
    } else {
        int w = 0, h = 0, comp = 0;
        if (!stbi_info_from_memory(data, stb_length(size), &w, &h, &comp)) {
            error = "malformed PNG texture image header";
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
    } else if (probe.kind == TEXTURE_IMAGE_JPEG) {
        std::vector<uint8_t> pixels(bytes);
        if (!jpeg_reader_decode_rgba(data, size, int(probe.width), int(probe.height), pixels.data())) {
            error = "malformed PNG/JPEG texture image payload";
            return false;
        }
        image.pixels = std::move(pixels);
    } else {
        if (!png_inflate_within_header(data, size)) {
            error = "malformed PNG/JPEG texture image payload";
            return false;
        }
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

void texture_image_reset_alloc_peak_for_test() { t_alloc_peak = t_alloc_now; }
uint64_t texture_image_alloc_peak_for_test() { return t_alloc_peak; }

namespace texture_stb {

namespace {

bool refuse(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

// The size and header checks both calls share; true when stb_image may go on.
bool header_usable(const uint8_t* data, size_t size, int* width, int* height, std::string* error) {
    int comp = 0;
    if (!data || size == 0) return refuse(error, "texture image is empty");
    if (size > k_texture_image_max_encoded) return refuse(error, "texture image exceeds 64 MiB encoded limit");
    if (jpeg_reader_is_jpeg(data, size)) {
        if (jpeg_reader_info(data, size, width, height)) return true;
        return refuse(error, "malformed JPEG texture image header");
    }
    if (stbi_info_from_memory(data, stb_length(size), width, height, &comp)) return true;
    if (size >= 8 && std::memcmp(data, k_png_signature, 8) == 0)
        return refuse(error, "malformed PNG texture image header");
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) return refuse(error, "malformed JPEG texture image header");
    return refuse(error, "texture image must be PNG or JPEG");
}

}  // namespace

bool payload_within_header(const uint8_t* data, size_t size) {
    if (!data || size > k_texture_image_max_encoded) return false;
    const bool png = size >= 8 && std::memcmp(data, k_png_signature, 8) == 0;
    return !png || png_inflate_within_header(data, size);
}

bool info(const uint8_t* data, size_t size, int* width, int* height, std::string* error) {
    return header_usable(data, size, width, height, error);
}

uint8_t* load_rgba(const uint8_t* data, size_t size, int* width, int* height, std::string* error) {
    // The declared size first: stb_image sizes its buffers from it.
    int w = 0, h = 0;
    if (!header_usable(data, size, &w, &h, error)) return nullptr;
    if (w < 1 || h < 1 || uint32_t(w) > k_texture_image_max_side || uint32_t(h) > k_texture_image_max_side) {
        refuse(error, "texture image dimensions exceed 8192 pixels per side");
        return nullptr;
    }
    if (uint64_t(w) * uint64_t(h) > k_max_pixels) {
        refuse(error, "texture image exceeds decoded RGBA budget (maximum 64 MiB)");
        return nullptr;
    }
    if (!payload_within_header(data, size)) {
        refuse(error, "malformed PNG/JPEG texture image payload");
        return nullptr;
    }
    if (jpeg_reader_is_jpeg(data, size)) {
        // Allocated as stb_image allocates, so free() takes either.
        auto* pixels = static_cast<uint8_t*>(STBI_MALLOC(size_t(w) * size_t(h) * 4));
        std::string why;
        if (!pixels) {
            refuse(error, "texture image allocation failed");
            return nullptr;
        }
        if (!jpeg_reader_decode_rgba(data, size, w, h, pixels, &why)) {
            STBI_FREE(pixels);
            if (error) *error = "malformed PNG/JPEG texture image payload (" + why + ")";
            return nullptr;
        }
        *width = w;
        *height = h;
        return pixels;
    }
    int comp = 0;
    uint8_t* pixels = stbi_load_from_memory(data, stb_length(size), width, height, &comp, 4);
    if (!pixels && error) {
        // stb_image's own word for it, kept per thread.
        const char* why = stbi_failure_reason();
        *error = "malformed PNG/JPEG texture image payload";
        if (why && why[0]) *error += std::string(" (") + why + ")";
    }
    return pixels;
}

void free(uint8_t* pixels) { stbi_image_free(pixels); }

}  // namespace texture_stb
