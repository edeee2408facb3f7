// Reads the PNG files our writer makes (8-bit RGB, stored deflate blocks,
// filter 0 on every row) back into packed RGB for tests.
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kelvane_test {

struct StoredPng {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;   // width x 3 bytes per row
    std::vector<uint8_t> idat;  // the IDAT chunk data as written
};

inline uint32_t png_be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Empty string on success, else what was wrong.
inline std::string read_stored_png(const std::string& path, StoredPng* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return "cannot open " + path;
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (b.size() < 8 || !std::equal(sig, sig + 8, b.begin())) return "no PNG signature";
    size_t at = 8;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence 12 bytes besides
    // the data. The CRC is stepped over, not checked.
    while (at + 12 <= b.size()) {
        const uint32_t len = png_be32(&b[at]);
        const std::string type(b.begin() + long(at) + 4, b.begin() + long(at) + 8);
        if (at + 12 + len > b.size()) return "chunk past the end";
        const uint8_t* data = &b[at + 8];
        if (type == "IHDR") {
            out->width = int(png_be32(data));
            out->height = int(png_be32(data + 4));
            if (data[8] != 8 || data[9] != 2) return "not 8-bit RGB";
        } else if (type == "IDAT") {
            // Data split over several chunks is joined here. Nothing clears idat first, so `out`
            // has to be fresh for each file.
            out->idat.insert(out->idat.end(), data, data + len);
        } else if (type == "IEND") {
            break;
        }
        at += 12 + len;
    }
    const std::vector<uint8_t>& z = out->idat;
    // Two header bytes plus the 4-byte checksum at the end of a zlib stream make 6.
    if (z.size() < 6 || z[0] != 0x78) return "no zlib header";
    std::vector<uint8_t> raw;
    size_t p = 2;
    for (;;) {
        if (p + 5 > z.size()) return "short stored block";
        const int final = z[p] & 1;
        // Bits 1 and 2 hold the block type, 0 for stored. Stored data ends on a byte boundary, so
        // the next block header starts at a whole byte.
        if ((z[p] >> 1) & 3) return "compressed block";
        const uint32_t n = uint32_t(z[p + 1]) | uint32_t(z[p + 2]) << 8;
        // Steps over the header byte, the length and its two-byte complement, which is not
        // compared.
        p += 5;
        if (p + n > z.size()) return "block past the end";
        raw.insert(raw.end(), z.begin() + long(p), z.begin() + long(p + n));
        p += n;
        if (final) break;
    }
    // Each row has one filter byte before its pixels: 640 pixels take 640 * 3 + 1 = 1921 bytes.
    const size_t row = size_t(out->width) * 3 + 1;
    if (raw.size() != row * size_t(out->height)) return "wrong image size";
    out->rgb.clear();
    for (int y = 0; y < out->height; ++y) {
        if (raw[size_t(y) * row] != 0) return "row filter not 0";
        out->rgb.insert(out->rgb.end(), raw.begin() + long(size_t(y) * row + 1), raw.begin() + long(size_t(y + 1) * row));
    }
    return "";
}

}  // namespace kelvane_test
