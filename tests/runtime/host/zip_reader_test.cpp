// Package archives: canonical Huffman tables, the raw DEFLATE decoder against
// zlib's output and crafted streams, and the ZIP reader's refusals.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "runtime/host/deflate.h"
#include "runtime/host/zip_reader.h"
#include "tests/support/zip_writer.h"

namespace {

using namespace Kelvane;
using kelvane_test::bytes_of;
using kelvane_test::raw_deflate;
using kelvane_test::zip_archive;
using kelvane_test::ZipFile;

struct HuffmanCase {
    const char* name;
    std::vector<uint8_t> lengths;
    bool ok;
    std::vector<uint16_t> symbols;
};

TEST(ModArchive, BuildHuffmanGivesCanonicalTables) {
    const HuffmanCase cases[] = {
        {"two codes", {1, 1}, true, {0, 1}},
        {"by length then symbol", {2, 1, 3, 3}, true, {1, 0, 2, 3}},
        {"over-subscribed", {1, 1, 1}, false, {}},
        {"all zero", {0, 0, 0}, false, {}},
        {"empty", {}, false, {}},
        {"length 16", {16, 1}, false, {}},
        {"incomplete", {0, 1}, true, {1}},
    };
    for (const HuffmanCase& c : cases) {
        DeflateHuffman h;
        EXPECT_EQ(build_huffman(c.lengths, h), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(h.symbols, c.symbols) << c.name;
        }
    }
    std::vector<uint8_t> fixed(288);
    for (int i = 0; i < 288; ++i) fixed[size_t(i)] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    DeflateHuffman h;
    ASSERT_TRUE(build_huffman(fixed, h));
    EXPECT_EQ(h.counts[7], 24);
    EXPECT_EQ(h.counts[8], 152);
    EXPECT_EQ(h.counts[9], 112);
    EXPECT_EQ(h.symbols[0], 256);
    EXPECT_EQ(h.symbols[23], 279);
    EXPECT_EQ(h.symbols[24], 0);
    EXPECT_EQ(h.symbols[24 + 143], 143);
    EXPECT_EQ(h.symbols[24 + 144], 280);
    EXPECT_EQ(h.symbols[24 + 152], 144);
    EXPECT_EQ(h.symbols.back(), 255);
}

std::vector<uint8_t> sample(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    // Text-like bytes with repeats, so the streams hold matches of every distance.
    for (size_t i = 0; i < n; ++i)
        out[i] = (i > 300 && rng() % 3 == 0) ? out[i - 1 - rng() % 300] : uint8_t('a' + rng() % 20);
    return out;
}

TEST(ModArchive, InflateDecodesWhatZlibWrites) {
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE}) {
        for (size_t n : {size_t(0), size_t(1), size_t(1000), size_t(300000)}) {
            const std::vector<uint8_t> in = sample(n, uint32_t(n + strategy));
            const std::vector<uint8_t> z = raw_deflate(in, strategy);
            std::vector<uint8_t> out;
            ASSERT_TRUE(inflate_deflate(z.data(), z.size(), in.size(), out)) << strategy << " " << n;
            EXPECT_EQ(out, in) << strategy << " " << n;
            // One byte more or less than declared fails.
            EXPECT_FALSE(inflate_deflate(z.data(), z.size(), in.size() + 1, out));
            if (n) {
                EXPECT_FALSE(inflate_deflate(z.data(), z.size(), in.size() - 1, out));
            }
            // Every cut of the stream fails rather than reading past it.
            for (size_t cut : {size_t(0), z.size() / 2, z.size() - 1}) {
                if (cut < z.size() && n > 100) {
                    EXPECT_FALSE(inflate_deflate(z.data(), cut, in.size(), out));
                }
            }
        }
    }
}

TEST(ModArchive, CraftedStreamsFailCleanly) {
    std::vector<uint8_t> out;
    // A stored block: 5 bytes, final.
    const std::vector<uint8_t> stored = {0x01, 0x05, 0x00, 0xFA, 0xFF, 'h', 'e', 'l', 'l', 'o'};
    ASSERT_TRUE(inflate_deflate(stored.data(), stored.size(), 5, out));
    EXPECT_EQ(out, bytes_of("hello"));
    std::vector<uint8_t> bad_complement = stored;
    bad_complement[3] = 0xFB;
    EXPECT_FALSE(inflate_deflate(bad_complement.data(), bad_complement.size(), 5, out));
    EXPECT_TRUE(out.empty());
    // The same block without the final bit and nothing after it.
    std::vector<uint8_t> not_final = stored;
    not_final[0] = 0x00;
    EXPECT_FALSE(inflate_deflate(not_final.data(), not_final.size(), 5, out));
    // Block type 3.
    const std::vector<uint8_t> reserved = {0x07};
    EXPECT_FALSE(inflate_deflate(reserved.data(), reserved.size(), 0, out));
    // Trailing input after the final block is ignored.
    std::vector<uint8_t> trailing = stored;
    trailing.push_back(0xAA);
    EXPECT_TRUE(inflate_deflate(trailing.data(), trailing.size(), 5, out));
    // A distance before the start of the output: fixed block, match of length 3, distance 1, first thing.
    // Bits: BFINAL=1, BTYPE=01, then symbol 257 (0000001, 7 bits), distance code 0 (00000, 5 bits).
    const std::vector<uint8_t> far = {0x03, 0x02, 0x00};
    EXPECT_FALSE(inflate_deflate(far.data(), far.size(), 3, out));
}

TEST(ModArchive, AnIncompleteCodeFailsOnItsHoles) {
    // Dynamic block whose literal code holds one used code of length 1
    // ("0" = literal 'A') plus end-of-block, and whose distance code is
    // incomplete: a stream hitting the unused half of a code fails.
    // Build lengths with zlib's help is not possible; write the bits directly.
    struct Bits {
        std::vector<uint8_t> bytes;
        int used = 0;
        void put(uint32_t v, int n) {
            for (int i = 0; i < n; ++i) {
                if (used % 8 == 0) bytes.push_back(0);
                bytes.back() |= uint8_t(((v >> i) & 1u) << (used % 8));
                ++used;
            }
        }
        // Huffman codes go most significant bit first.
        void code(uint32_t c, int n) {
            for (int i = n - 1; i >= 0; --i) put((c >> i) & 1u, 1);
        }
    };
    Bits b;
    b.put(1, 1);  // final
    b.put(2, 2);  // dynamic
    b.put(0, 5);  // HLIT: 257 lengths
    b.put(0, 5);  // HDIST: 1 length
    b.put(15, 4);  // HCLEN: 19 code-length lengths
    // Code-length code: symbols 1 and 0 and 18 get length 2, the rest 0 (incomplete).
    const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    for (int i = 0; i < 19; ++i) b.put((order[i] == 0 || order[i] == 1 || order[i] == 18) ? 2 : 0, 3);
    // Canonical code-length codes: 0 -> 00, 1 -> 01, 18 -> 10; 11 is a hole.
    // Literal lengths: 'A' (65) and 256 get 1, everything else 0.
    b.code(2, 2);  // 18: 11 + 54 = 65 zeros
    b.put(54, 7);
    b.code(1, 2);  // 'A' length 1
    b.code(2, 2);  // 18: 138 zeros (66..203)
    b.put(127, 7);
    b.code(2, 2);  // 18: 52 zeros (204..255)
    b.put(41, 7);
    b.code(1, 2);  // 256 length 1
    b.code(1, 2);  // distance 0 length 1 (incomplete)
    // Data: 'A' = code 0, end of block = code 1.
    b.code(0, 1);
    b.code(1, 1);
    std::vector<uint8_t> out;
    ASSERT_TRUE(inflate_deflate(b.bytes.data(), b.bytes.size(), 1, out));
    EXPECT_EQ(out, bytes_of("A"));

    // The same header, then the code-length hole "11" where a length is due.
    Bits h;
    h.put(1, 1);
    h.put(2, 2);
    h.put(0, 5);
    h.put(0, 5);
    h.put(15, 4);
    for (int i = 0; i < 19; ++i) h.put((order[i] == 0 || order[i] == 1 || order[i] == 18) ? 2 : 0, 3);
    h.code(3, 2);
    EXPECT_FALSE(inflate_deflate(h.bytes.data(), h.bytes.size(), 1, out));
}

struct ReaderCase {
    const char* name;
    std::vector<uint8_t> archive;
    const char* error;  // "" = reads
};

std::vector<uint8_t> with_count(std::vector<uint8_t> a, uint16_t count) {
    a[a.size() - 12] = uint8_t(count);
    a[a.size() - 11] = uint8_t(count >> 8);
    return a;
}

TEST(ModArchive, TheDirectoryReaderRefusesWhatItCannotTrust) {
    const std::vector<uint8_t> one = zip_archive({{"a.txt", bytes_of("x")}});
    std::vector<uint8_t> truncated = one;
    truncated[truncated.size() - 22 - 46 - 5 + 28] = 200;  // the name length runs past the end
    std::vector<uint8_t> bad_sig = one;
    bad_sig[one.size() - 22 - 46 - 5] = 'X';
    ZipFile encrypted{"e", bytes_of("x")};
    encrypted.flags = 1;
    ZipFile bzip{"b", bytes_of("x")};
    bzip.method = 12;
    ZipFile huge{"h", {}};
    huge.uncompressed_size = 0x10000000u;
    ZipFile one_more{"i", {}};
    one_more.uncompressed_size = 1;
    const ReaderCase cases[] = {
        {"tiny", std::vector<uint8_t>(21), "not a ZIP archive"},
        {"no end record", std::vector<uint8_t>(100, 0), "ZIP end record is missing"},
        {"empty archive", zip_archive({}), ""},
        {"long comment", zip_archive({{"a", bytes_of("1")}}, std::string(65535, 'c')), ""},
        {"4097 records", with_count(zip_archive({}), 4097), "ZIP central directory is invalid"},
        {"directory past the end", with_count(zip_archive({}), 1), "ZIP entry record is invalid"},
        {"bad record signature", bad_sig, "ZIP entry record is invalid"},
        {"encrypted", zip_archive({encrypted}), "encrypted ZIP entries are not supported"},
        {"method 12", zip_archive({bzip}), "ZIP compression method is not supported"},
        {"name truncated", truncated, "ZIP entry name is truncated"},
        {"parent path", zip_archive({{"../x", bytes_of("x")}}), "unsafe ZIP path: ../x"},
        {"rooted", zip_archive({{"/etc/x", bytes_of("x")}}), "unsafe ZIP path: /etc/x"},
        {"backslash parent", zip_archive({{"a\\..\\..\\x", bytes_of("x")}}), "unsafe ZIP path: a/../../x"},
        {"exactly the limit", zip_archive({huge}), ""},
        {"one byte over", zip_archive({huge, one_more}), "expanded archive exceeds the size limit"},
    };
    for (const ReaderCase& c : cases) {
        std::vector<ZipEntry> entries;
        std::string error;
        EXPECT_EQ(read_zip_directory(c.archive, entries, error), !*c.error) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    std::vector<uint8_t> offset_past = zip_archive({});
    offset_past[offset_past.size() - 6] = 0xFF;  // directory offset beyond the archive
    std::vector<ZipEntry> entries;
    std::string error;
    EXPECT_FALSE(read_zip_directory(offset_past, entries, error));
    EXPECT_EQ(error, "ZIP central directory is invalid");
}

TEST(ModArchive, EntriesAreListedAndExtracted) {
    ZipFile deflated{"data\\b.bin", std::vector<uint8_t>(5000, 'z')};
    deflated.method = 8;
    const std::vector<uint8_t> a = zip_archive({{"data/", {}}, deflated, {"c.txt", bytes_of("stored")}});
    std::vector<ZipEntry> entries;
    std::string error;
    ASSERT_TRUE(read_zip_directory(a, entries, error)) << error;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[0].is_directory);
    EXPECT_EQ(entries[0].name, "data/");
    EXPECT_EQ(entries[1].name, "data/b.bin");
    EXPECT_EQ(entries[1].method, 8);
    std::vector<uint8_t> out;
    ASSERT_TRUE(extract_zip_entry(a, entries[1], out, error)) << error;
    EXPECT_EQ(out, std::vector<uint8_t>(5000, 'z'));
    ASSERT_TRUE(extract_zip_entry(a, entries[2], out, error)) << error;
    EXPECT_EQ(out, bytes_of("stored"));

    struct ExtractCase {
        const char* name;
        ZipFile file;
        const char* error;
    };
    ZipFile inconsistent{"s", bytes_of("abc")};
    inconsistent.uncompressed_size = 4;
    ZipFile longer{"d", bytes_of("abcd")};
    longer.method = 8;
    longer.uncompressed_size = 3;
    ZipFile shorter{"d", bytes_of("abcd")};
    shorter.method = 8;
    shorter.uncompressed_size = 5;
    ZipFile crc{"c", bytes_of("abc")};
    crc.crc32 = 1;
    ZipFile payload{"p", bytes_of("abc")};
    payload.compressed_size = 1000;
    const ExtractCase extract_cases[] = {
        {"stored sizes differ", inconsistent, "stored ZIP entry has inconsistent size"},
        {"expands past its size", longer, "cannot inflate ZIP entry: d"},
        {"expands short of its size", shorter, "cannot inflate ZIP entry: d"},
        {"checksum", crc, "ZIP entry checksum failed: c"},
        {"payload past the end", payload, "ZIP entry payload is invalid"},
    };
    for (const ExtractCase& c : extract_cases) {
        const std::vector<uint8_t> archive = zip_archive({c.file});
        ASSERT_TRUE(read_zip_directory(archive, entries, error)) << c.name << error;
        EXPECT_FALSE(extract_zip_entry(archive, entries[0], out, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    ZipEntry wild = entries[0];
    wild.local_header_offset = 0xFFFFFFF0u;
    EXPECT_FALSE(extract_zip_entry(a, wild, out, error));
    EXPECT_EQ(error, "ZIP local entry is invalid");
}

}  // namespace
