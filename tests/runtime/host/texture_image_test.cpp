// The texture image decoder: every refusal with its message, the limits at
// their edges, and PNG, JPEG and WebP back to the written pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime/host/texture_image.h"
#include "tests/support/stb_png_reader.h"
#include "tests/support/texture_image_writer.h"

using namespace kelvane_test;

namespace {

constexpr uint64_t k_64mib = 64ull << 20;

// Gives the largest difference of one byte. Vectors of unequal size start at 256, above the 255
// two bytes can differ by, so they cannot pass as equal.
int max_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int worst = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// A literal's bytes, zeros inside it included.
template <size_t N>
std::vector<uint8_t> bytes(const char (&text)[N]) {
    // N counts the literal's terminator, which is dropped. Taking the length from the type rather
    // than from strlen is what keeps the zeros inside.
    return std::vector<uint8_t>(text, text + N - 1);
}

// Averages over the first vector's size and compares the common part alone, so callers check the
// sizes first. An empty first vector gives 0.
double mean_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return a.empty() ? 0 : sum / double(a.size());
}

TEST(TextureImage, EveryRefusalHasItsMessage) {
    std::vector<uint8_t> bad_png_header = png_header_only(16, 16);
    // Offset 12 is the first letter of the chunk type, after the 8 signature bytes and the 4 of
    // the length.
    bad_png_header[12] = 'X';  // "IHDR" no more
    std::vector<uint8_t> bad_jpeg = {0xFF, 0xD8, 0x00, 0x11, 0x22, 0x33};
    std::vector<uint8_t> bad_webp = bytes("RIFF\x10\x00\x00\x00WEBPVP8 garbage!");
    // The same file as above with its header left intact: the probe accepts it and the decoder
    // then finds no usable pixel data.
    std::vector<uint8_t> bad_png_payload = png_header_only(16, 16);
    std::vector<uint8_t> lossy = webp_lossy(test_rgba(64, 64, 1), 64, 64);
    // Half the file still holds the frame header, so the probe succeeds and the fault appears in
    // the payload.
    lossy.resize(lossy.size() / 2);
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        uint64_t limit;
        const char* message;
    };
    // The budget rows sit close to their limits. 8192 x 2048 needs exactly 64 MiB and fails
    // against a caller's 32 MiB. 4097 x 4097 needs 67,141,636 bytes, above 67,108,864, and fails
    // although the caller allows any size, so the decoder has a ceiling of its own. 16 x 16 needs
    // 1,024 bytes against a limit of 1,023. The message names 64 MiB whichever limit was hit.
    const std::vector<Case> cases = {
        {"no bytes", {}, k_64mib, "texture image is empty"},
        {"seven bytes of a PNG signature", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A}, k_64mib,
         "texture image must be PNG, JPEG, or WebP"},
        {"one byte", {0xFF}, k_64mib, "texture image must be PNG, JPEG, or WebP"},
        {"GIF", bytes("GIF89a\x01\x00\x01\x00"), k_64mib, "texture image must be PNG, JPEG, or WebP"},
        {"RIFF without WEBP", bytes("RIFF\x04\x00\x00\x00WAVEfmt "), k_64mib,
         "texture image must be PNG, JPEG, or WebP"},
        {"PNG without IHDR", bad_png_header, k_64mib, "malformed PNG texture image header"},
        {"JPEG without frame", bad_jpeg, k_64mib, "malformed JPEG texture image header"},
        {"WebP without a frame", bad_webp, k_64mib, "malformed WebP texture image header"},
        {"animated WebP", webp_animated_header(64, 64), k_64mib, "animated WebP texture images are unsupported"},
        {"8193 x 1", png_header_only(8193, 1), k_64mib, "texture image dimensions exceed 8192 pixels per side"},
        {"1 x 8193", png_header_only(1, 8193), k_64mib, "texture image dimensions exceed 8192 pixels per side"},
        {"8192 x 2048 under 32 MiB", png_header_only(8192, 2048), 32ull << 20,
         "texture image exceeds decoded RGBA budget (maximum 64 MiB)"},
        {"4097 x 4097 pixels", png_header_only(4097, 4097), ~0ull,
         "texture image exceeds decoded RGBA budget (maximum 64 MiB)"},
        {"one byte over the caller's limit", png_header_only(16, 16), 16 * 16 * 4 - 1,
         "texture image exceeds decoded RGBA budget (maximum 64 MiB)"},
        {"PNG with a junk payload", bad_png_payload, k_64mib, "malformed PNG/JPEG texture image payload"},
        {"cut WebP", lossy, k_64mib, "malformed WebP texture image payload"},
    };
    for (const Case& c : cases) {
        // The old text and the sevens are planted so that a call which leaves its outputs alone is
        // noticed, on refusal and on success.
        std::string error = "old";
        TextureImageProbe probe{7, 7, 7};
        // The wording of the message sorts the cases: payload faults get past the probe and are
        // refused by the decoder, while the others must fail in both with the same message.
        const bool header_only_fault = std::string(c.message).find("payload") == std::string::npos;
        EXPECT_EQ(texture_image_probe(c.data.data(), c.data.size(), c.limit, probe, error), !header_only_fault)
            << c.name;
        if (header_only_fault) {
            EXPECT_EQ(error, c.message) << c.name;
            EXPECT_EQ(probe.width + probe.height + probe.kind, 0u) << c.name;
        } else {
            EXPECT_EQ(error, "") << c.name;
        }
        DecodedTextureImage image;
        // Stale contents again: a refused decode must leave the image empty, not holding the
        // previous picture.
        image.width = 3;
        image.pixels.assign(12, 1);
        EXPECT_FALSE(texture_image_decode(c.data.data(), c.data.size(), c.limit, image, error)) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
        EXPECT_EQ(image.width + image.height, 0u) << c.name;
        EXPECT_TRUE(image.pixels.empty()) << c.name;
    }
    std::string error;
    TextureImageProbe probe;
    // A null pointer counts as an empty image even when the size given with it is not zero.
    EXPECT_FALSE(texture_image_probe(nullptr, 10, k_64mib, probe, error));
    EXPECT_EQ(error, "texture image is empty");
}

TEST(TextureImage, TheEncodedAndDecodedLimitsSitExactlyAtSixtyFourMebibytes) {
    // 8,192 x 2,048 is exactly 64 MiB of RGBA.
    const auto big = png_header_only(8192, 2048);
    TextureImageProbe probe;
    std::string error;
    // The caller's limit is inclusive: a decoded size equal to it passes.
    ASSERT_TRUE(texture_image_probe(big.data(), big.size(), k_64mib, probe, error)) << error;
    EXPECT_EQ(probe.width, 8192u);
    EXPECT_EQ(probe.height, 2048u);
    EXPECT_EQ(probe.kind, uint32_t(TEXTURE_IMAGE_PNG));
    // A valid header with padding up to the encoded limit passes the size test.
    std::vector<uint8_t> file = png_header_only(4, 4, size_t(k_64mib));
    ASSERT_EQ(file.size(), size_t(k_64mib));
    EXPECT_TRUE(texture_image_probe(file.data(), file.size(), k_64mib, probe, error)) << error;
    // One byte past 67,108,864 turns the same valid header into a refusal, so here the file's size
    // decides and not the 4 x 4 picture.
    file.push_back(0);
    EXPECT_FALSE(texture_image_probe(file.data(), file.size(), k_64mib, probe, error));
    EXPECT_EQ(error, "texture image exceeds 64 MiB encoded limit");
}

TEST(TextureImage, ImagesDecodeToTheirPixels) {
    // Neither side is a multiple of 8 (37 = 4 * 8 + 5, 21 = 2 * 8 + 5), so the last JPEG blocks
    // reach past the picture and must be cropped.
    const int w = 37, h = 21;
    const auto rgba = test_rgba(w, h, 5);
    // The opaque copy is what a format without alpha should give back: the same colours with alpha
    // 255.
    std::vector<uint8_t> rgb, grey(size_t(w) * h), opaque = rgba;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
        opaque[i + 3] = 255;
    }
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(i * 3);
    // Full black: the colour channels come through as they are stored.
    std::vector<uint8_t> cmyk;
    for (size_t i = 0; i < rgba.size(); i += 4) cmyk.insert(cmyk.end(), {rgba[i], rgba[i + 1], rgba[i + 2], 255});
    std::vector<uint8_t> grey_rgba;
    for (uint8_t g : grey) grey_rgba.insert(grey_rgba.end(), {g, g, g, 255});
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        uint32_t kind;
        // A reference to one of the vectors above, which must therefore live as long as the table.
        const std::vector<uint8_t>& expected;
        double tolerance;  // mean difference per byte; 0 means exact
    };
    // Lossless files must match byte for byte. JPEG and lossy WebP change the values, so they are
    // held to a mean difference instead. The progressive and CMYK rows take the decoder through
    // other JPEG layouts, with the same pixels expected.
    const std::vector<Case> cases = {
        {"PNG RGBA", png_rgba(rgba, w, h), TEXTURE_IMAGE_PNG, rgba, 0},
        {"PNG RGB, stored", png_rgb_stored(rgb, w, h), TEXTURE_IMAGE_PNG, opaque, 0},
        {"JPEG RGB", jpeg(rgb, w, h, 3, 95), TEXTURE_IMAGE_JPEG, opaque, 4},
        {"JPEG grey", jpeg(grey, w, h, 1, 95), TEXTURE_IMAGE_JPEG, grey_rgba, 4},
        {"JPEG RGB, progressive", jpeg_libjpeg(rgb, w, h, 3, true, 95), TEXTURE_IMAGE_JPEG, opaque, 4},
        {"JPEG grey, progressive", jpeg_libjpeg(grey, w, h, 1, true, 95), TEXTURE_IMAGE_JPEG, grey_rgba, 4},
        {"JPEG CMYK", jpeg_libjpeg(cmyk, w, h, 4, false, 95), TEXTURE_IMAGE_JPEG, opaque, 4},
        {"WebP lossless", webp_lossless(rgba, w, h), TEXTURE_IMAGE_WEBP, rgba, 0},
        {"WebP lossy", webp_lossy(rgba, w, h, 95), TEXTURE_IMAGE_WEBP, rgba, 6},
    };
    for (const Case& c : cases) {
        TextureImageProbe probe;
        std::string error;
        ASSERT_TRUE(texture_image_probe(c.file.data(), c.file.size(), k_64mib, probe, error)) << c.name << error;
        EXPECT_EQ(probe.kind, c.kind) << c.name;
        EXPECT_EQ(probe.width, uint32_t(w));
        EXPECT_EQ(probe.height, uint32_t(h));
        DecodedTextureImage image;
        ASSERT_TRUE(texture_image_decode(c.file.data(), c.file.size(), k_64mib, image, error)) << c.name << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(image.width, uint32_t(w));
        EXPECT_EQ(image.height, uint32_t(h));
        // Stops the test on a wrong size, because the mean below would skip over missing pixels.
        ASSERT_EQ(image.pixels.size(), size_t(w) * h * 4) << c.name;
        if (c.tolerance == 0) {
            // The largest difference is used here, since a mean could hide a single wrong byte.
            EXPECT_EQ(max_difference(image.pixels, c.expected), 0) << c.name;
        } else {
            EXPECT_LE(mean_difference(image.pixels, c.expected), c.tolerance) << c.name;
        }
        // The PNGs read back the same through the test's own reader.
        if (c.kind == TEXTURE_IMAGE_PNG) {
            int rw = 0, rh = 0, rc = 0;
            // Asking for four channels makes the reader add alpha 255 to the RGB file, so both
            // results have the same layout.
            stbi_uc* read = stbi_load_from_memory(c.file.data(), int(c.file.size()), &rw, &rh, &rc, 4);
            ASSERT_NE(read, nullptr) << c.name;
            EXPECT_EQ(std::vector<uint8_t>(read, read + size_t(rw) * rh * 4), image.pixels) << c.name;
            stbi_image_free(read);
        }
        // Alpha stays exact where the format has none.
        if (c.kind == TEXTURE_IMAGE_JPEG) {
            // Starts at the first alpha byte and steps a pixel at a time. The mean above could let
            // a slightly wrong alpha through.
            for (size_t i = 3; i < image.pixels.size(); i += 4) ASSERT_EQ(image.pixels[i], 255) << c.name;
        }
    }
}

// The entropy-coded data of a JPEG: a scan that a marker cuts short decodes
// with the rest blank, as a truncated file always has; data that names a code
// no table holds is refused. Both through either decoder entry, the Hashes.ini
// one also behind fill bytes before the start marker.
TEST(TextureImage, DamagedJpegScansDecodeOrAreRefusedWhole) {
    const int w = 64, h = 64;
    std::vector<uint8_t> rgb;
    for (int i = 0; i < w * h; ++i) rgb.insert(rgb.end(), {uint8_t(i * 7), uint8_t(i >> 4), uint8_t(200)});
    const std::vector<uint8_t> good = jpeg(rgb, w, h, 3, 90);
    size_t scan = 0;
    // Looks for the start-of-scan marker, FF DA, from just after the two bytes of the start
    // marker.
    for (size_t i = 2; i + 3 < good.size(); ++i)
        if (good[i] == 0xFF && good[i + 1] == 0xDA) {
            // The segment's length field counts its own two bytes, so adding it to i + 2 lands on
            // the first byte of coded data. For three components the length is 12 and the data
            // begins at i + 14.
            scan = i + 2 + (size_t(good[i + 2]) << 8 | good[i + 3]);
            break;
        }
    ASSERT_GT(scan, 0u);
    // Makes sure the 40 bytes copied below lie inside the file.
    ASSERT_GT(good.size(), scan + 64);
    const std::vector<uint8_t> head(good.begin(), good.begin() + std::ptrdiff_t(scan));
    std::vector<uint8_t> cut = head;
    cut.insert(cut.end(), good.begin() + std::ptrdiff_t(scan), good.begin() + std::ptrdiff_t(scan + 40));
    // A start marker in the middle of the scan ends the coded data after 40 bytes; the end marker
    // closes the file.
    cut.insert(cut.end(), {0xFF, 0xD8, 0xFF, 0xD9});
    std::vector<uint8_t> ones = head;
    // In coded data FF 00 stands for one FF byte, so this is 512 one-bits in a row. JPEG reserves
    // the code made of all ones, so no table can match it.
    for (int i = 0; i < 64; ++i) ones.insert(ones.end(), {0xFF, 0x00});
    ones.insert(ones.end(), {0xFF, 0xD9});
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool decodes;
    };
    const std::vector<Case> cases = {
        {"whole", good, true},
        {"a scan cut short by a marker", cut, true},
        {"a scan of codes no table holds", ones, false},
    };
    for (const Case& c : cases) {
        DecodedTextureImage image;
        std::string error;
        EXPECT_EQ(texture_image_decode(c.file.data(), c.file.size(), k_64mib, image, error), c.decodes)
            << c.name << ": " << error;
        if (c.decodes) {
            EXPECT_EQ(image.pixels.size(), size_t(w) * h * 4) << c.name;
        } else {
            EXPECT_EQ(error, "malformed PNG/JPEG texture image payload") << c.name;
        }
        // Fill bytes of FF may stand before a marker. The second copy checks that the stb entry
        // gives the same answer with 16 of them in front.
        std::vector<uint8_t> filled(16, 0xFF);
        filled.insert(filled.end(), c.file.begin(), c.file.end());
        for (const std::vector<uint8_t>* file : std::vector<const std::vector<uint8_t>*>{&c.file, &filled}) {
            int dw = 0, dh = 0;
            std::string why;
            uint8_t* pixels = texture_stb::load_rgba(file->data(), file->size(), &dw, &dh, &why);
            EXPECT_EQ(pixels != nullptr, c.decodes) << c.name << ": " << why;
            if (pixels) {
                EXPECT_EQ(dw, w);
                EXPECT_EQ(dh, h);
                // The block leading the scan decodes the same whatever follows it.
                EXPECT_EQ(pixels[0], image.pixels[0]) << c.name;
            } else {
                // Searching backwards from position 0 tests for a prefix, so the reason may carry
                // more text after the message.
                EXPECT_EQ(why.rfind("malformed PNG/JPEG texture image payload", 0), 0u) << why;
            }
            // The pixels belong to the caller. The refused file reaches this line with a null
            // pointer.
            texture_stb::free(pixels);
        }
    }
}

TEST(TextureImage, ManyThreadsDecodeAtOnce) {
    const auto rgba = test_rgba(48, 48, 9);
    const std::vector<std::vector<uint8_t>> files = {png_rgba(rgba, 48, 48), webp_lossless(rgba, 48, 48)};
    std::vector<std::thread> threads;
    // Each thread counts in its own slot, so no lock is needed; the slots are read after the
    // joins.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 8; ++i) {
                DecodedTextureImage image;
                std::string error;
                // Adding the thread's number makes neighbouring threads start on different
                // formats, so PNG and WebP decoding can overlap.
                const auto& f = files[size_t(i + t) % files.size()];
                // Both files are lossless, so the pixels must equal the source exactly. A failed
                // decode counts as wrong without looking at the pixels.
                if (!texture_image_decode(f.data(), f.size(), k_64mib, image, error) || image.pixels != rgba)
                    ++wrong[size_t(t)];
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// The inflated data of a PNG may not outgrow what its header implies; the
// refusal comes before stb_image allocates for it.
TEST(TextureImage, APngThatInflatesPastItsHeaderIsRefusedWithBoundedMemory) {
    // By PNG's layout the plain image inflates to 64 * (1 + 256) = 16,448 bytes. Interlaced, the
    // same 16,384 pixel bytes are spread over 120 rows in seven passes, each row with a filter
    // byte, which makes 16,504.
    const uint64_t flat = png_rgba8_raw_bytes(64, 64, false), laced = png_rgba8_raw_bytes(64, 64, true);
    // stb_image reserves an IDAT chunk's declared length before reading it.
    std::vector<uint8_t> long_idat = png_inflating_to(64, 64, flat);
    for (size_t i = 12; i + 4 <= long_idat.size(); ++i)
        if (std::memcmp(long_idat.data() + i, "IDAT", 4) == 0) {
            // The claim is a big-endian length, 0x54000032 or about 1.4 billion. It goes four
            // bytes before the type, where the chunk's length field stands.
            const uint8_t claim[4] = {0x54, 0x00, 0x00, 0x32};
            std::memcpy(long_idat.data() + i - 4, claim, 4);
            break;
        }
    // The zlib header split over two chunks, the second declared past the end.
    const std::vector<uint8_t> split_idat = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x04, 0x08, 0x06, 0x00, 0x00, 0x01, 0x68, 0xf4, 0xcf,
        0xf7, 0x00, 0x00, 0x00, 0x01, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x9c, 0x3c, 0x00, 0x01, 0x02,
        0x00, 0x06, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x49, 0x45, 0x4e, 0x44, 0x60, 0x82};
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool decodes;
    };
    // The accepted sizes are exact and the next byte is refused, for plain and interlaced rows
    // alike. Splitting the data over several chunks must not change the answer, so the bound
    // applies to their sum and not to each chunk.
    const std::vector<Case> cases = {
        {"exactly the header's rows", png_inflating_to(64, 64, flat), true},
        {"the header's rows over three IDAT chunks", png_inflating_to(64, 64, flat, false, 3), true},
        {"one byte more", png_inflating_to(64, 64, flat + 1), false},
        {"interlaced, exactly its passes", png_inflating_to(64, 64, laced, true), true},
        {"interlaced, one byte more", png_inflating_to(64, 64, laced + 1, true), false},
        {"100 MiB behind a 64 x 64 header", png_inflating_to(64, 64, 100ull << 20), false},
        {"100 MiB over 40 IDAT chunks", png_inflating_to(64, 64, 100ull << 20, false, 40), false},
        {"an IDAT chunk claiming 1.4 GB, past the end of the file", long_idat, false},
        {"a one-byte IDAT, then one claiming 16 MB past the end", split_idat, false},
    };
    for (const Case& c : cases) {
        // The peak is kept between calls, so it is reset before each decode to measure that one
        // alone.
        texture_image_reset_alloc_peak_for_test();
        DecodedTextureImage image;
        std::string error;
        EXPECT_EQ(texture_image_decode(c.file.data(), c.file.size(), k_64mib, image, error), c.decodes)
            << c.name << ": " << error;
        // One MiB leaves ample room for the 16,384 bytes of pixels but not for 100 MiB of inflated
        // data or the claimed chunk sizes. It is checked for accepted files too.
        EXPECT_LT(texture_image_alloc_peak_for_test(), 1ull << 20) << c.name;
        if (!c.decodes) {
            EXPECT_EQ(error, "malformed PNG/JPEG texture image payload") << c.name;
        } else {
            // The generated image data is all zeros, so the accepted files decode to transparent
            // black.
            EXPECT_EQ(image.pixels, std::vector<uint8_t>(64 * 64 * 4, 0)) << c.name;
        }
        // The Hashes.ini pack's stb_image path keeps the same bound.
        texture_image_reset_alloc_peak_for_test();
        int w = 0, h = 0;
        uint8_t* pixels = texture_stb::load_rgba(c.file.data(), c.file.size(), &w, &h);
        // This path must agree with the decoder above on every file in the table, both on what it
        // accepts and on what it refuses.
        EXPECT_EQ(pixels != nullptr, c.decodes) << c.name;
        EXPECT_LT(texture_image_alloc_peak_for_test(), 1ull << 20) << c.name;
        texture_stb::free(pixels);
    }
}

// The Hashes.ini pack's stb_image path refuses a declared size past the
// decoder's limits before decoding.
TEST(TextureImage, TheStbPathRefusesDeclaredSizesPastTheLimits) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    // Both sizes are one past the 8,192 limit, one in width and one in height, and one for each
    // format. The files carry image data to match their headers, so the refusal comes from the
    // declared size and not from a damaged payload.
    const std::vector<Case> cases = {
        {"8193 x 1", png_inflating_to(8193, 1, png_rgba8_raw_bytes(8193, 1, false))},
        {"JPEG 1 x 8193", jpeg(std::vector<uint8_t>(8193, 128), 1, 8193, 1)},
    };
    for (const Case& c : cases) {
        texture_image_reset_alloc_peak_for_test();
        int w = 0, h = 0;
        uint8_t* pixels = texture_stb::load_rgba(c.file.data(), c.file.size(), &w, &h);
        EXPECT_EQ(pixels, nullptr) << c.name;
        // The refusal must also come without a large allocation on the way.
        EXPECT_LT(texture_image_alloc_peak_for_test(), 1ull << 20) << c.name;
        texture_stb::free(pixels);
    }
}

}  // namespace
