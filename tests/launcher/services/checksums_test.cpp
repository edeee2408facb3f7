// Image digests against published values, at the lengths where the final
// block splits, and CRC-32 against zlib.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "launcher/services/checksums.h"

namespace {

// Each byte gives two digits, high nibble first, so 0xda becomes "da" and n bytes become 2n
// characters. Leading zeros are kept.
std::string hex(const uint8_t* d, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) s += digits[d[i] >> 4], s += digits[d[i] & 15];
    return s;
}

TEST(Checksums, DigestsOfRunsOfTheLetterA) {
    struct Case {
        // Both digests work on 64-byte blocks and append at least nine bytes: 0x80 and an
        // eight-byte length. 55 + 9 = 64 still fits one block, while 56 spills into a second. 63,
        // 64 and 65 straddle the block edge itself.
        size_t length;
        const char* sha256;
        const char* sha1;
    } cases[] = {
        {0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {55, "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318", "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {56, "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a", "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {63, "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34", "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
        {64, "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb", "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {65, "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0", "11655326c708d70319be2610e8a57d9a5b959d3b"},
    };
    for (const Case& c : cases) {
        const std::string data(c.length, 'a');
        uint8_t d256[32], d1[20];
        tesselui_sha256_compute(data.data(), data.size(), d256);
        tesselui_sha1_compute(data.data(), data.size(), d1);
        EXPECT_EQ(hex(d256, 32), c.sha256) << c.length;
        EXPECT_EQ(hex(d1, 20), c.sha1) << c.length;
        char text[42];
        // Stack memory may happen to hold zeros, which would hide a missing terminator; the fill
        // makes it show as a longer string below.
        std::memset(text, 'x', sizeof text);
        tesselui_sha1_hex(d1, text);
        EXPECT_EQ(std::string(text), c.sha1);
        EXPECT_EQ(text[41], 'x');  // 41 bytes written, no more
    }
    // The two-block message of the standard's examples (56 bytes).
    const std::string abc = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    // Words made of one repeated letter look the same in either byte order; this message's do not,
    // so it also catches words loaded the wrong way round.
    uint8_t d1[20];
    tesselui_sha1_compute(abc.data(), abc.size(), d1);
    EXPECT_EQ(hex(d1, 20), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
}

TEST(Checksums, Sha1HexOfZeros) {
    const uint8_t zero[20] = {};
    char text[41];
    tesselui_sha1_hex(zero, text);
    EXPECT_EQ(std::string(text), std::string(40, '0'));
    EXPECT_EQ(text[40], '\0');
}

TEST(Checksums, Crc32IsZlibsAndZeroForNothing) {
    EXPECT_EQ(tesselui_crc32_compute(nullptr, 0), 0u);  // data is not read
    std::vector<uint8_t> data(1031);
    // The value wraps at 256 and 131 is odd, so the pattern repeats only after 256 bytes: 7, 138,
    // 13 and so on.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 131 + 7);
    for (size_t n : {size_t(1), size_t(2), size_t(3), size_t(64), size_t(1031)})
        EXPECT_EQ(tesselui_crc32_compute(data.data(), n), uint32_t(crc32(0, data.data(), uInt(n)))) << n;
    // The usual CRC-32 check value, which holds independently of the linked zlib.
    EXPECT_EQ(tesselui_crc32_compute("123456789", 9), 0xCBF43926u);
}

}  // namespace
