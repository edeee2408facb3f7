/*
 * Turns pixel arrays into encoded images held in memory, and assembles other PNG and WebP streams
 * field by field. The encoders pass rows to stb, libjpeg, libwebp or the project's PNG writer and
 * return the result as a vector, releasing the library's buffer where there is one. The assembled
 * PNGs go through chunk(), so their framing and CRCs are right even when the contents do not match
 * the header. png_rgba8_raw_bytes gives the length at which png_inflating_to's data fits its
 * header.
 */
#include "tests/support/texture_image_writer.h"

#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

#include "runtime/host/png_writer.h"

// The implementation lives in image_diff.cpp of this library.
#include <stb/stb_image_write.h>

namespace kelvane_test {

namespace {

// Output callback for the stb writers, with the target vector as context. It adds to the end
// because stb may deliver one image in several pieces.
void append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// Most significant byte first, as PNG stores its integers: 0x01020304 becomes 01 02 03 04.
void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}

// Least significant byte first, as RIFF stores its integers. Only the low `bytes` bytes are kept,
// which gives WebP its 24-bit sizes: 255 in 3 bytes becomes FF 00 00.
void put_le(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The length field counts the data alone, while the CRC covers type and data together, hence the
// joined copy. `type` must have at least four characters.
void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put_be32(out, uint32_t(data.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put_be32(out, png_crc32(0, typed.data(), typed.size()));
}

}  // namespace

std::vector<uint8_t> test_rgba(int width, int height, uint32_t seed) {
    std::vector<uint8_t> px(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &px[(size_t(y) * width + x) * 4];
            // Red runs from 0 to 255 across the width and green down the height. The max() keeps a
            // one-pixel side from dividing by zero.
            p[0] = uint8_t(x * 255 / std::max(1, width - 1));
            p[1] = uint8_t(y * 255 / std::max(1, height - 1));
            // Blue steps by 16 between 8x8 blocks and wraps at 256. The seed enters only here and
            // in alpha.
            p[2] = uint8_t((seed * 37 + (x / 8 + y / 8) * 16) & 0xFF);
            // Alpha stays within 192 to 255, so no pixel is fully transparent and the colours keep
            // their meaning through encoders that discard hidden ones.
            p[3] = uint8_t(255 - ((seed * 11 + x + y) & 0x3F));
        }
    return px;
}

std::vector<uint8_t> png_rgba(const std::vector<uint8_t>& rgba, int width, int height) {
    std::vector<uint8_t> out;
    if (!stbi_write_png_to_func(append, &out, width, height, 4, rgba.data(), width * 4))
        throw std::runtime_error("png write failed");
    return out;
}

std::vector<uint8_t> png_rgb_stored(const std::vector<uint8_t>& rgb, int width, int height) {
    char* buffer = nullptr;
    size_t size = 0;
    // The writer wants a FILE*, so a memory stream stands in for a file. Its buffer and size are
    // only dependable after a flush or close, which is why fclose comes before the copy.
    std::FILE* f = open_memstream(&buffer, &size);
    if (!f) throw std::runtime_error("open_memstream failed");
    const int ok = png_write_rgb(f, rgb.data(), width, height);
    std::fclose(f);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    // Tested after the buffer is freed, so a failed write does not leak it.
    if (!ok) throw std::runtime_error("png_write_rgb failed");
    return out;
}

std::vector<uint8_t> jpeg(const std::vector<uint8_t>& pixels, int width, int height, int components, int quality) {
    std::vector<uint8_t> out;
    if (!stbi_write_jpg_to_func(append, &out, width, height, components, pixels.data(), quality))
        throw std::runtime_error("jpeg write failed");
    return out;
}

std::vector<uint8_t> jpeg_libjpeg(const std::vector<uint8_t>& pixels, int width, int height, int components,
                                  bool progressive, int quality) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager has to be set before jpeg_create_compress, which can already report
    // errors. The standard one ends the process on a fatal error instead of returning here.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 libjpeg allocates the output itself and may replace it as it
    // grows. The final pointer and size are there after jpeg_finish_compress, and the caller frees
    // the memory.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. Quality and progression come
    // after, since this call would overwrite them.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    const size_t stride = size_t(width) * size_t(components);
    // libjpeg advances next_scanline itself. All rows must be written before jpeg_finish_compress,
    // so `pixels` needs height x stride bytes.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + size_t(c.next_scanline) * stride);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

std::vector<uint8_t> webp_lossy(const std::vector<uint8_t>& rgba, int width, int height, float quality) {
    uint8_t* data = nullptr;
    const size_t size = WebPEncodeRGBA(rgba.data(), width, height, width * 4, quality, &data);
    // libwebp reports failure as size 0. On success the buffer is its own and goes back through
    // WebPFree.
    if (!size) throw std::runtime_error("webp encode failed");
    std::vector<uint8_t> out(data, data + size);
    WebPFree(data);
    return out;
}

// The simple lossless call may change the colour of fully transparent pixels, so an exact
// comparison needs pixels with some alpha, such as those from test_rgba.
std::vector<uint8_t> webp_lossless(const std::vector<uint8_t>& rgba, int width, int height) {
    uint8_t* data = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &data);
    if (!size) throw std::runtime_error("webp encode failed");
    std::vector<uint8_t> out(data, data + size);
    WebPFree(data);
    return out;
}

std::vector<uint8_t> png_header_only(uint32_t width, uint32_t height, size_t total) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    // Bit depth 8, colour type 6 (RGBA), then compression, filter and interlace methods 0. With
    // the two sizes this makes the 13 bytes an IHDR must have.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", {0x78, 0x9C, 0x01, 0x02, 0x03, 0x04});
    // Up to here the file is 63 bytes: 8 of signature, 25 of IHDR, 18 of IDAT and 12 of IEND. A
    // smaller `total` adds nothing.
    chunk(out, "IEND", {});
    while (out.size() < total) out.push_back(0x55);
    return out;
}

std::vector<uint8_t> png_inflating_to(uint32_t width, uint32_t height, uint64_t inflated, bool interlaced,
                                      size_t idat_chunks) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, uint8_t(interlaced ? 1 : 0)});
    chunk(out, "IHDR", ihdr);
    // Zeros are filter-0 rows of black: a valid image when the length fits.
    std::vector<uint8_t> zeros(1 << 20, 0), stream;
    std::vector<uint8_t> buffer(1 << 16);
    z_stream z{};
    if (deflateInit(&z, 9) != Z_OK) throw std::runtime_error("deflateInit failed");
    uint64_t left = inflated;
    int rc = Z_OK;
    // The input goes in by blocks of at most 1 MiB, so a huge `inflated` never needs that much
    // memory. The body runs at least once, so a length of 0 still yields a complete, empty zlib
    // stream.
    do {
        const size_t take = size_t(std::min<uint64_t>(left, zeros.size()));
        left -= take;
        z.next_in = zeros.data();
        z.avail_in = uInt(take);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer means deflate may hold more, so it is drained before next_in is set
        // to the next block.
        do {
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            rc = deflate(&z, flush);
            stream.insert(stream.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
        } while (z.avail_out == 0);
    } while (left > 0 || rc != Z_STREAM_END);
    deflateEnd(&z);
    // Rounded up, so the last chunk takes the remainder: 10 bytes over 3 chunks gives 4, 4 and 2.
    const size_t per = (stream.size() + idat_chunks - 1) / std::max<size_t>(idat_chunks, 1);
    for (size_t at = 0; at < stream.size(); at += per)
        chunk(out, "IDAT", std::vector<uint8_t>(stream.begin() + long(at),
                                                stream.begin() + long(std::min(stream.size(), at + per))));
    chunk(out, "IEND", {});
    return out;
}

// One filter byte per row plus 4 bytes per pixel. Interlaced, the seven Adam7 passes are added up
// with rows of their own: 5x5 takes 105 bytes plain, but 111 in passes, which have 11 rows in all.
uint64_t png_rgba8_raw_bytes(uint32_t width, uint32_t height, bool interlaced) {
    if (!interlaced) return uint64_t(height) * (1 + 4ull * width);
    static const uint32_t x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
    static const uint32_t dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    uint64_t total = 0;
    for (int p = 0; p < 7; ++p) {
        // Columns of this pass, rounded up. The comparison comes first because the unsigned
        // subtraction would wrap when the image ends before the pass starts.
        const uint64_t w = width > x0[p] ? (width - x0[p] + dx[p] - 1) / dx[p] : 0;
        const uint64_t h = height > y0[p] ? (height - y0[p] + dy[p] - 1) / dy[p] : 0;
        // A pass without columns or without rows has no filter bytes either, so it adds nothing.
        if (w && h) total += h * (1 + 4 * w);
    }
    return total;
}

std::vector<uint8_t> webp_animated_header(uint32_t width, uint32_t height) {
    std::vector<uint8_t> body = {'W', 'E', 'B', 'P', 'V', 'P', '8', 'X'};
    // The VP8X payload is 10 bytes: 4 of flags and two 3-byte sizes, which the format stores less
    // one.
    put_le(body, 10, 4);
    body.insert(body.end(), {0x02, 0, 0, 0});  // animation flag
    put_le(body, width - 1, 3);
    put_le(body, height - 1, 3);
    body.insert(body.end(), {'A', 'N', 'I', 'M'});
    put_le(body, 6, 4);
    put_le(body, 0, 4);  // background colour
    put_le(body, 0, 2);  // loop count
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out the first 8 bytes of the file: 36 here, for 44 bytes in all. No
    // frame follows the ANIM chunk.
    put_le(out, uint32_t(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace kelvane_test
