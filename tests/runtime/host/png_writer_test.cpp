// The PNG writer: files a standard reader decodes pixel-exact, stored blocks
// split at 65,535 bytes, valid chunk CRCs and Adler-32.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/host/png_writer.h"
#include "tests/support/guest_exe.h"

// The reader's implementation lives in texture_image_test.cpp of this binary.
#include <stb/stb_image.h>

namespace {

// PNG stores its integers with the high byte first: 00 00 00 0D reads as 13. The casts to uint32_t
// come before the shifts, so a high byte of 0x80 or more does not reach the sign bit of an int.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

std::vector<uint8_t> encode(const std::vector<uint8_t>& rgb, int w, int h) {
    std::FILE* f = std::tmpfile();
    EXPECT_EQ(png_write_rgb(f, rgb.data(), w, h), 1);
    // The writer leaves the stream at the end of what it wrote, so the position is the file's
    // size. It has to be taken before the rewind puts it back to 0.
    std::vector<uint8_t> out(size_t(std::ftell(f)));
    // A stream open for update needs a repositioning call between a write and a read; the rewind
    // is that too.
    std::rewind(f);
    EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
    std::fclose(f);
    return out;
}

// Gives repeatable bytes that differ between channels and pixels: i / 3 is the pixel's index, so
// the first four bytes are 0, 7, 14 and 21 + 1 = 22. Values wrap at 256.
std::vector<uint8_t> pattern(int w, int h) {
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7 + i / 3);
    return rgb;
}

// The data pointer goes into the vector given to chunks(), so that vector must outlive the list.
// The length counts the data alone, without the type or CRC.
struct Chunk {
    std::string type;
    const uint8_t* data;
    uint32_t length;
};

// Walks the chunks, checking each CRC with zlib's.
std::vector<Chunk> chunks(const std::vector<uint8_t>& png) {
    std::vector<Chunk> out;
    size_t pos = 8;
    // Twelve bytes are the least a chunk takes: length, type and CRC with no data, as in IEND.
    while (pos + 12 <= png.size()) {
        const uint32_t len = be32(&png[pos]);
        const uint8_t* type = &png[pos + 4];
        // The CRC covers the type and the data but not the length field, hence 4 + len bytes from
        // the type on.
        const uint32_t crc = uint32_t(crc32(0, type, 4 + len));
        EXPECT_EQ(be32(&png[pos + 8 + len]), crc) << std::string(reinterpret_cast<const char*>(type), 4);
        out.push_back({std::string(reinterpret_cast<const char*>(type), 4), type + 4, len});
        pos += 12 + len;
    }
    // Stray bytes after the last chunk, too few to form another, leave pos short of the size.
    EXPECT_EQ(pos, png.size());
    return out;
}

TEST(PngWriter, OnePixelIsOneStoredBlockOfFourBytes) {
    const std::vector<uint8_t> rgb = {0x12, 0x34, 0x56};
    const std::vector<uint8_t> png = encode(rgb, 1, 1);
    const auto cs = chunks(png);
    ASSERT_EQ(cs.size(), 3u);
    EXPECT_EQ(cs[0].type, "IHDR");
    EXPECT_EQ(cs[2].type, "IEND");
    ASSERT_EQ(cs[1].type, "IDAT");
    const uint8_t* z = cs[1].data;
    // Two bytes of zlib header, five of block header, four raw bytes (a filter byte and one RGB
    // pixel) and four of Adler-32.
    ASSERT_EQ(cs[1].length, 2u + 5u + 4u + 4u);
    EXPECT_EQ(z[0], 0x78);
    // The two header bytes read as one number must divide by 31: 0x7801 is 30,721 = 31 * 991.
    EXPECT_EQ(z[1], 0x01);
    EXPECT_EQ(z[2], 1);  // final stored block
    // Deflate stores the block length low byte first, unlike the big-endian numbers of PNG and
    // zlib. Its complement follows, here 0xFFFB.
    EXPECT_EQ(z[3] | z[4] << 8, 4);
    EXPECT_EQ((z[5] | z[6] << 8), 0xFFFF ^ 4);
    const uint8_t raw[4] = {0, 0x12, 0x34, 0x56};
    // The checksum sits at 2 + 5 + 4 = 11 and covers the raw bytes, the row's filter byte
    // included. Adler-32 starts from 1, not 0.
    EXPECT_EQ(be32(z + 11), uint32_t(adler32(1, raw, 4)));
    int w = 0, h = 0, n = 0;
    uint8_t* px = stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(std::vector<uint8_t>(px, px + 3), rgb);
    stbi_image_free(px);
}

TEST(PngWriter, LargeImagesSplitIntoStoredBlocksOnlyTheLastFinal) {
    struct Case {
        int w, h;
    } cases[] = {{200, 150}, {640, 480}, {21845, 1}, {1, 30000}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> rgb = pattern(c.w, c.h);
        const std::vector<uint8_t> png = encode(rgb, c.w, c.h);
        const auto cs = chunks(png);
        ASSERT_EQ(cs.size(), 3u);
        // Every row carries one filter byte before its pixels. The 21845 x 1 case gives 1 + 65,535
        // = 65,536 bytes, one more than a block holds, so its second block has a single byte.
        const size_t raw_size = (1 + size_t(c.w) * 3) * size_t(c.h);
        const uint8_t* z = cs[1].data;
        size_t pos = 2, blocks = 0, total = 0;
        bool final_seen = false;
        while (!final_seen) {
            final_seen = z[pos] == 1;
            const size_t len = z[pos + 1] | z[pos + 2] << 8;
            EXPECT_EQ(len ^ 0xFFFFu, size_t(z[pos + 3] | z[pos + 4] << 8));
            EXPECT_LE(len, 65535u);
            if (!final_seen) {
                // Blocks before the last must be full, which keeps their number at the minimum
                // checked below.
                EXPECT_EQ(len, 65535u);
            }
            total += len;
            pos += 5 + len;
            ++blocks;
        }
        EXPECT_EQ(total, raw_size);
        // Rounds up: 65,536 raw bytes give 131,070 / 65,535 = 2 blocks.
        EXPECT_EQ(blocks, (raw_size + 65534) / 65535);
        EXPECT_EQ(pos + 4, size_t(cs[1].length));
        std::vector<uint8_t> inflated(raw_size);
        // Goes in as the room in the buffer and comes back as the number of bytes inflated.
        uLongf out_len = uLongf(raw_size);
        ASSERT_EQ(uncompress(inflated.data(), &out_len, cs[1].data, cs[1].length), Z_OK);  // checks Adler-32
        EXPECT_EQ(out_len, raw_size);
        int w = 0, h = 0, n = 0;
        uint8_t* px = stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &n, 3);
        ASSERT_NE(px, nullptr) << c.w << "x" << c.h;
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), px)) << c.w << "x" << c.h;
        stbi_image_free(px);
    }
}

TEST(PngWriter, ChecksumsMatchTheStandardOnes) {
    const std::vector<uint8_t> data = pattern(4000, 7);
    // Length 0 must hand back the starting value. 5,552 is the longest run zlib's Adler-32 sums
    // before it has to reduce, so 5,553 needs a second round; the whole pattern is 84,000 bytes.
    for (size_t len : {size_t(0), size_t(1), size_t(5552), size_t(5553), data.size()}) {
        EXPECT_EQ(png_crc32(0, data.data(), len), uint32_t(crc32(0, data.data(), uInt(len))));
        EXPECT_EQ(png_adler32(1, data.data(), len), uint32_t(adler32(1, data.data(), uInt(len))));
    }
}

TEST(PngWriter, FileWriterReplacesTheTargetWhole) {
    const std::string path = kelvane_test::test_out_dir() + "/png_writer_whole.png";
    // The temporary stream closes at the end of the statement, so the old text is in the file
    // before the writer replaces it.
    std::ofstream(path) << "old";
    const std::vector<uint8_t> rgb = pattern(3, 2);
    ASSERT_EQ(png_write_rgb_file(path.c_str(), rgb.data(), 3, 2), 1);
    int w = 0, h = 0, n = 0;
    uint8_t* px = stbi_load(path.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), px));
    stbi_image_free(px);
    // A folder that does not exist: refused, nothing left behind.
    const std::string bad = kelvane_test::test_out_dir() + "/no_such_dir/x.png";
    EXPECT_EQ(png_write_rgb_file(bad.c_str(), rgb.data(), 3, 2), 0);
    EXPECT_EQ(png_write_rgb(nullptr, rgb.data(), 3, 2), 0);
}

}  // namespace
