/*
 * Checks the CRC-32 and SHA-256 routines against published digests and against themselves, feeding
 * the same bytes whole and in pieces. The file variant is compared with the in-memory one, and its
 * error codes are pinned down.
 */
#include "runtime/cdrom/hash.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"

// High nibble first and in lower case, so that the result compares directly with the digest
// literals.
static std::string hex(const uint8_t* d, size_t n) {
    static const char* k = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += k[d[i] >> 4];
        s += k[d[i] & 15];
    }
    return s;
}

TEST(Crc32, KnownValues) {
    EXPECT_EQ(0u, crc32_compute("", 0));
    EXPECT_EQ(0xCBF43926u, crc32_compute("123456789", 9));
}

TEST(Crc32, SplitUpdatesEqualOneCall) {
    std::vector<uint8_t> buf(1000);
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = uint8_t(i * 31 + 7);
    // crc32_update takes and returns the running state, so the result of one part goes unchanged
    // into the next. A cut of 0 also shows that an empty part leaves the state alone.
    const uint32_t whole = crc32_update(0xFFFFFFFFu, buf.data(), buf.size());
    for (size_t cut : {0u, 1u, 7u, 8u, 13u, 999u}) {
        uint32_t c = crc32_update(0xFFFFFFFFu, buf.data(), cut);
        c = crc32_update(c, buf.data() + cut, buf.size() - cut);
        EXPECT_EQ(whole, c) << cut;
    }
}

TEST(Sha256, StandardVectorsAndPaddingBoundaries) {
    struct Case {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const auto& c : cases) {
        uint8_t out[32];
        psx_sha256_compute(c.input.data(), c.input.size(), out);
        EXPECT_EQ(c.digest, hex(out, 32)) << c.input;
    }
    // 55/56/63/64-byte inputs: incremental byte-by-byte equals one-shot.
    for (size_t n : {55u, 56u, 63u, 64u, 65u, 119u, 120u}) {
        // Padding needs at least 9 bytes: 55 + 9 fills one 64-byte block and 119 + 9 fills two,
        // while 56 and 120 spill into a further block.
        std::vector<uint8_t> in(n);
        for (size_t i = 0; i < n; ++i) in[i] = uint8_t(i * 5 + n);
        uint8_t one[32], inc[32];
        psx_sha256_compute(in.data(), n, one);
        PsxSha256Ctx ctx;
        psx_sha256_init(&ctx);
        for (size_t i = 0; i < n; ++i) psx_sha256_update(&ctx, &in[i], 1);
        psx_sha256_final(&ctx, inc);
        EXPECT_EQ(hex(one, 32), hex(inc, 32)) << n;
    }
    // 56 'a's (two-block padding) checked against a known digest.
    std::string a56(56, 'a');
    uint8_t out[32];
    psx_sha256_compute(a56.data(), a56.size(), out);
    EXPECT_EQ("b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a", hex(out, 32));
}

TEST(Sha256, FileResultsAndErrors) {
    const std::string dir = kelvane_test::test_out_dir();
    const std::string path = dir + "/f.bin";
    // 2 MiB is a multiple of 64 and 123 leaves 59 bytes over, so the file's last partial block
    // also needs an extra padding block.
    std::vector<uint8_t> data(0x100000 * 2 + 123);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 17);
    ASSERT_TRUE(kelvane_test::write_text(path, std::string(data.begin(), data.end())));
    uint8_t a[32], b[32];
    ASSERT_EQ(0, psx_sha256_file(path.c_str(), a));
    psx_sha256_compute(data.data(), data.size(), b);
    EXPECT_EQ(hex(b, 32), hex(a, 32));
    // 1 means the file could not be opened, 2 that reading failed. Both calls reuse a, whose
    // digest has been compared by now.
    EXPECT_EQ(1, psx_sha256_file((dir + "/missing").c_str(), a));
    EXPECT_EQ(2, psx_sha256_file(dir.c_str(), a));  // a folder opens but cannot be read
    EXPECT_FALSE(Kelvane::host_sha256_bytes(data.data(), data.size(), a));
}
