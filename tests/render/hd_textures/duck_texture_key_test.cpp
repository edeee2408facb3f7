// DuckStation replacement names: the grammar, every validity rule, the
// canonical form, and the XXH3-64 hashes of words and VRAM rectangles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <xxhash.h>

#include "render/hd_textures/duck_texture_key.h"

namespace {

// The ten dash-separated fields take 69 characters. P4 packs 4 texels into a word, so a source of
// 64 words is filled exactly by the 256-texel area.
constexpr const char* k_p4 = "texupload-P4-0123456789ABCDEF-FEDCBA9876543210-64x32-0-0-256x32-P0-15";

std::string p4_with(const std::string& fields_after_hashes) {
    return "texupload-P4-0123456789ABCDEF-FEDCBA9876543210-" + fields_after_hashes;
}

TEST(DuckTextureName, TheP4UploadNameParsesIntoEveryField) {
    DuckTextureKey key;
    ASSERT_EQ(duck_texture_parse_name((std::string(k_p4) + ".png").c_str(), &key), 1);
    EXPECT_EQ(key.texture_hash, 0x0123456789ABCDEFull);
    EXPECT_EQ(key.palette_hash, 0xFEDCBA9876543210ull);
    EXPECT_EQ(key.source_width, 64);
    EXPECT_EQ(key.source_height, 32);
    EXPECT_EQ(key.offset_x, 0);
    EXPECT_EQ(key.offset_y, 0);
    EXPECT_EQ(key.width, 256);
    EXPECT_EQ(key.height, 32);
    EXPECT_EQ(key.kind, DUCK_TEXTURE_TEXUPLOAD);
    EXPECT_EQ(key.mode, DUCK_TEXTURE_P4);
    EXPECT_EQ(key.semitransparent, 0);
    EXPECT_EQ(key.palette_min, 0);
    EXPECT_EQ(key.palette_max, 15);

    // Lower-case hashes give the same key; the canonical form is upper case
    // without the extension.
    DuckTextureKey lower;
    ASSERT_EQ(duck_texture_parse_name(
                  "texupload-P4-0123456789abcdef-fedcba9876543210-64x32-0-0-256x32-P0-15.png", &lower),
              1);
    // This compares raw bytes, so any padding in the record counts too. Both keys start
    // uninitialised, and the parser has to set the whole record for the comparison to hold.
    EXPECT_EQ(std::memcmp(&key, &lower, sizeof key), 0);
    char name[192];
    ASSERT_EQ(duck_texture_format_name(&lower, name, sizeof name), 1);
    EXPECT_STREQ(name, k_p4);
    EXPECT_EQ(std::strlen(name), 69u);
}

struct NameCase {
    const char* label;
    std::string name;
    bool parses;
};

// Accepted and refused neighbours mark a limit from both sides. In P4, offset 4 with width 252
// ends at 256, which is 64 words times 4 texels, and is accepted; the same offset with width 256
// ends at 260 and is refused. P8 has 2 texels a word, so 2 + 126 = 128 fits, and C16 has one, so
// 10 + 7 = 17 overruns a 16-word source.
std::vector<NameCase> name_cases() {
    const std::string p4 = k_p4;
    // A texpage source covers 256 texels by 256 rows, so its width in words follows from the mode:
    // 256 for C16, 128 for P8 and 64 for P4. An area at offset 16 with width 256 would end at 272
    // and is refused.
    const std::string page16 = "texpage-C16-0123456789ABCDEF-256x256-0-0-256x256";
    // The P4 name padded to exactly 192 bytes with leading zeros in offset_y.
    std::string padded = p4_with("64x32-0-" + std::string(192 - 69 + 1, '0') + "-256x32-P0-15");
    // The padded name swaps the single 0 of offset_y for 124 zeros, 69 - 1 + 124 = 192, and stays
    // valid because leading zeros do not change a value. The text 0x has no special meaning: in a
    // size pair it is a width of 0, which is refused, and in a 16-character hash the x is no hex
    // digit. C16 takes seven fields, as it has no palette, while P4 and P8 take ten.
    return {
        {"upper-case extension", p4 + ".PNG", true},
        {"mixed-case webp", p4 + ".WebP", true},
        {"jpg", p4 + ".jpg", true},
        {"jpeg", p4 + ".JPEG", true},
        {"no extension", p4, true},
        {"bmp", p4 + ".bmp", false},
        {"png and a blank", p4 + ".png ", false},
        {"two extensions cut at the first dot", p4 + ".x.png", true},
        {"a dot and no accepted extension", p4 + ".", false},
        {"texpage C16 whole page", page16 + ".png", true},
        {"texpage C16 source width 128", "texpage-C16-0123456789ABCDEF-128x256-0-0-128x256.png", false},
        {"texpage C16 source height 255", "texpage-C16-0123456789ABCDEF-256x255-0-0-256x255.png", false},
        {"texpage P4 page 64 words", "texpage-P4-0123456789ABCDEF-FEDCBA9876543210-64x256-16-8-32x16-P0-15", true},
        {"texpage P8 page 128 words", "texpage-P8-0123456789ABCDEF-FEDCBA9876543210-128x256-0-0-256x256-P0-255",
         true},
        {"texpage area past 256 texels", "texpage-C16-0123456789ABCDEF-256x256-16-0-256x256", false},
        {"upload C16 1024x512", "texupload-C16-0123456789ABCDEF-1024x512-0-0-1024x512", true},
        {"upload C16 wider than VRAM", "texupload-C16-0123456789ABCDEF-1025x1-0-0-1x1", false},
        {"upload C16 taller than VRAM", "texupload-C16-0123456789ABCDEF-1x513-0-0-1x1", false},
        {"C16 odd offset", "texupload-C16-0123456789ABCDEF-16x16-3-5-7x9", true},
        {"C16 area past the source", "texupload-C16-0123456789ABCDEF-16x16-10-0-7x9", false},
        {"C16 area past the source rows", "texupload-C16-0123456789ABCDEF-16x16-0-10-7x7", false},
        {"P4 offset 2", p4_with("64x32-2-0-252x32-P0-15"), false},
        {"P4 offset 4", p4_with("64x32-4-0-252x32-P0-15"), true},
        {"P4 width not a multiple of 4", p4_with("64x32-0-0-254x32-P0-15"), false},
        {"P4 area past 4 texels a word", p4_with("64x32-4-0-256x32-P0-15"), false},
        {"P8 offset 2", "texupload-P8-0123456789ABCDEF-FEDCBA9876543210-64x32-2-0-126x32-P0-255", true},
        {"P8 offset 1", "texupload-P8-0123456789ABCDEF-FEDCBA9876543210-64x32-1-0-126x32-P0-255", false},
        {"P4 palette 0 to 16", p4_with("64x32-0-0-256x32-P0-16"), false},
        {"P8 palette 200 to 100", "texupload-P8-0123456789ABCDEF-FEDCBA9876543210-64x32-0-0-128x32-P200-100", false},
        {"P8 palette 255", "texupload-P8-0123456789ABCDEF-FEDCBA9876543210-64x32-0-0-128x32-P0-255", true},
        {"P8 palette 256", "texupload-P8-0123456789ABCDEF-FEDCBA9876543210-64x32-0-0-128x32-P0-256", false},
        {"palette without P", p4_with("64x32-0-0-256x32-0-15"), false},
        {"palette with lower-case p", p4_with("64x32-0-0-256x32-p0-15"), false},
        {"palette P alone", p4_with("64x32-0-0-256x32-P-15"), false},
        {"STP8 semi-transparent", "texupload-STP8-0123456789ABCDEF-FEDCBA9876543210-64x32-0-0-128x32-P0-255", true},
        {"STC16", "texupload-STC16-0123456789ABCDEF-16x16-0-0-16x16", true},
        {"mode ST alone", "texupload-ST-0123456789ABCDEF-16x16-0-0-16x16", false},
        {"lower-case mode", "texupload-p4-0123456789ABCDEF-FEDCBA9876543210-64x32-0-0-256x32-P0-15", false},
        {"lower-case st", "texupload-stP8-0123456789ABCDEF-FEDCBA9876543210-64x32-0-0-128x32-P0-255", false},
        {"C8 mode", "texupload-C8-0123456789ABCDEF-16x16-0-0-16x16", false},
        {"kind in capitals", "Texupload-C16-0123456789ABCDEF-16x16-0-0-16x16", false},
        {"kind misspelt", "texuploads-C16-0123456789ABCDEF-16x16-0-0-16x16", false},
        {"P4 with 7 fields", "texupload-P4-0123456789ABCDEF-64x32-0-0-256x32", false},
        {"C16 with 10 fields", "texupload-C16-0123456789ABCDEF-FEDCBA9876543210-16x16-0-0-16x16-P0-0", false},
        {"11 fields", p4 + "-1", false},
        {"an empty field", "texupload-C16-0123456789ABCDEF-16x16--0-16x16", false},
        {"hash of 15 digits", "texupload-C16-0123456789ABCDE-16x16-0-0-16x16", false},
        {"hash of 17 digits", "texupload-C16-0123456789ABCDEF0-16x16-0-0-16x16", false},
        {"0x inside a hash", "texupload-C16-0x23456789ABCDEF-16x16-0-0-16x16", false},
        {"non-hex digit in a hash", "texupload-C16-0123456789ABCDEG-16x16-0-0-16x16", false},
        {"plus sign in a number", "texupload-C16-0123456789ABCDEF-16x16-+0-0-16x16", false},
        {"blank in a number", "texupload-C16-0123456789ABCDEF-16x16-0-0 -16x16", false},
        {"size pair 0x16", "texupload-C16-0123456789ABCDEF-0x16-0-0-16x16", false},
        {"size pair 0x0", "texupload-C16-0123456789ABCDEF-16x16-0-0-0x0", false},
        {"size pair with capital X", "texupload-C16-0123456789ABCDEF-16X16-0-0-16x16", false},
        {"size pair without x", "texupload-C16-0123456789ABCDEF-1616-0-0-16x16", false},
        {"size pair with two x", "texupload-C16-0123456789ABCDEF-16x16x1-0-0-16x16", false},
        {"16-bit overflow", "texupload-C16-0123456789ABCDEF-16x16-65536-0-16x16", false},
        {"leading zeros", "texupload-C16-0123456789ABCDEF-0016x016-00-0-016x0016", true},
        {"192 bytes", padded, true},
        {"193 bytes", padded + "0", false},
        {"slash", "sub/" + p4, false},
        {"backslash", "sub\\" + p4, false},
        {"empty", "", false},
        {"extension only", ".png", false},
    };
}

TEST(DuckTextureName, EveryRuleOfTheGrammarHolds) {
    for (const NameCase& c : name_cases()) {
        DuckTextureKey key;
        // A fill pattern instead of zeros makes even a cleared field visible, so a parser that
        // writes part of the record before it refuses the name is caught below.
        std::memset(&key, 0xA5, sizeof key);
        const DuckTextureKey before = key;
        const int parsed = duck_texture_parse_name(c.name.c_str(), &key);
        EXPECT_EQ(parsed, c.parses ? 1 : 0) << c.label << ": " << c.name;
        if (!parsed) {
            EXPECT_EQ(std::memcmp(&key, &before, sizeof key), 0) << c.label << ": the record was touched";
            continue;
        }
        // Every accepted name formats back into a name that parses to the same key.
        char name[192];
        // The result is not compared with the input, which may carry an extension or leading zeros
        // that the canonical form drops. The 192-byte case comes back as 69 characters and so fits
        // the buffer.
        ASSERT_EQ(duck_texture_format_name(&key, name, sizeof name), 1) << c.label;
        DuckTextureKey again;
        ASSERT_EQ(duck_texture_parse_name(name, &again), 1) << c.label;
        EXPECT_EQ(std::memcmp(&key, &again, sizeof key), 0) << c.label;
    }
}

TEST(DuckTextureName, MarkersPalettesAndTheCanonicalForms) {
    DuckTextureKey key;
    // Non-zero offsets and a partial palette range keep a default from passing for a parsed value.
    // The area ends exactly at the source width, 2 + 126 = 128 texels in 64 words, and at row 31
    // of 32.
    ASSERT_EQ(duck_texture_parse_name(
                  "texupload-STP8-0123456789ABCDEF-FEDCBA9876543210-64x32-2-1-126x30-P3-200.webp", &key),
              1);
    // ST is a prefix of the mode field, not a mode of its own: it sets this flag while the mode
    // stays plain P8.
    EXPECT_EQ(key.semitransparent, 1);
    EXPECT_EQ(key.mode, DUCK_TEXTURE_P8);
    EXPECT_EQ(key.palette_min, 3);
    EXPECT_EQ(key.palette_max, 200);
    char name[192];
    ASSERT_EQ(duck_texture_format_name(&key, name, sizeof name), 1);
    EXPECT_STREQ(name, "texupload-STP8-0123456789ABCDEF-FEDCBA9876543210-64x32-2-1-126x30-P3-200");

    // The record still holds the P8 key, so the parser has to write palette_hash as 0 for a C16
    // name, which carries no palette fields. The mixed-case hash and the zero in 0256 also
    // exercise the canonical form.
    ASSERT_EQ(duck_texture_parse_name("texpage-STC16-00000000000000aB-0256x256-0-0-256x0256.jpg", &key), 1);
    EXPECT_EQ(key.kind, DUCK_TEXTURE_TEXPAGE);
    EXPECT_EQ(key.palette_hash, 0u);
    ASSERT_EQ(duck_texture_format_name(&key, name, sizeof name), 1);
    EXPECT_STREQ(name, "texpage-STC16-00000000000000AB-256x256-0-0-256x256");
}

TEST(DuckTextureName, FormattingRefusesBadKeysAndShortBuffers) {
    DuckTextureKey key;
    ASSERT_EQ(duck_texture_parse_name(k_p4, &key), 1);
    char name[192];
    std::memset(name, 'z', sizeof name);
    // The name needs 69 characters plus the terminator, so sizes 60 and 69 are refused rather than
    // filled with a shortened name, and 70 is the smallest that works.
    EXPECT_EQ(duck_texture_format_name(&key, name, 60), 0);
    EXPECT_EQ(duck_texture_format_name(&key, name, 69), 0);
    EXPECT_EQ(duck_texture_format_name(&key, name, 70), 1);
    EXPECT_EQ(duck_texture_format_name(&key, name, 192), 1);
    EXPECT_EQ(duck_texture_format_name(&key, name, 0), 0);
    EXPECT_EQ(duck_texture_format_name(&key, nullptr, 192), 0);
    EXPECT_EQ(duck_texture_format_name(nullptr, name, 192), 0);

    struct Broken {
        const char* label;
        void (*spoil)(DuckTextureKey&);
    };
    // The formatter has to check a key itself, since callers can fill one in without the parser.
    // The two C16 entries also reduce width to 64, because 64 words hold only 64 texels in that
    // mode; with 256 the area rule would refuse the key and the palette rule would go untested.
    const Broken broken[] = {
        {"kind 2", [](DuckTextureKey& k) { k.kind = 2; }},
        {"mode 3", [](DuckTextureKey& k) { k.mode = 3; }},
        {"semitransparent 2", [](DuckTextureKey& k) { k.semitransparent = 2; }},
        {"source width 0", [](DuckTextureKey& k) { k.source_width = 0; }},
        {"source height 513", [](DuckTextureKey& k) { k.source_height = 513; }},
        {"width 0", [](DuckTextureKey& k) { k.width = 0; }},
        {"height 0", [](DuckTextureKey& k) { k.height = 0; }},
        {"P4 palette max 16", [](DuckTextureKey& k) { k.palette_max = 16; }},
        {"palette min above max", [](DuckTextureKey& k) { k.palette_min = 9, k.palette_max = 8; }},
        {"C16 with a palette hash", [](DuckTextureKey& k) { k.mode = DUCK_TEXTURE_C16, k.palette_min = 0, k.palette_max = 0, k.width = 64; }},
        {"C16 with a palette max", [](DuckTextureKey& k) { k.mode = DUCK_TEXTURE_C16, k.palette_hash = 0, k.palette_max = 1, k.width = 64; }},
    };
    for (const Broken& b : broken) {
        DuckTextureKey k = key;
        b.spoil(k);
        EXPECT_EQ(duck_texture_format_name(&k, name, sizeof name), 0) << b.label;
    }
    EXPECT_EQ(duck_texture_parse_name(nullptr, &key), 0);
    EXPECT_EQ(duck_texture_parse_name(k_p4, nullptr), 0);
}

// The values are fixed but scattered over 1024 x 512 words, so a wrong offset, row or word order
// is likely to change a hash. Word 1, for example, is 2654435761 >> 7 cut to 16 bits, which is
// 0x6EF3.
std::vector<uint16_t> test_vram() {
    std::vector<uint16_t> vram(1024 * 512);
    for (size_t i = 0; i < vram.size(); ++i) vram[i] = uint16_t(i * 2654435761u >> 7);
    return vram;
}

// Shifts put the low byte first whatever the byte order of the host, so 0x1234 becomes 0x34, 0x12.
std::vector<uint8_t> le_bytes(const uint16_t* words, size_t count) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i) {
        bytes.push_back(uint8_t(words[i]));
        bytes.push_back(uint8_t(words[i] >> 8));
    }
    return bytes;
}

TEST(DuckTextureHash, WordsHashAsOnePieceWhateverTheStagingSplit) {
    const std::vector<uint16_t> vram = test_vram();
    // The counts lie just below, at and just above 1024 and at several times that, so a hash fed
    // in pieces would show a lost or repeated word at a seam. The reference hashes the same bytes
    // in a single call.
    for (size_t count : {size_t(0), size_t(1), size_t(1023), size_t(1024), size_t(1025), size_t(5000)}) {
        const std::vector<uint8_t> bytes = le_bytes(vram.data(), count);
        EXPECT_EQ(duck_texture_hash_words_le(vram.data(), count), XXH3_64bits(bytes.data(), bytes.size()))
            << count << " words";
    }
    // A null pointer is accepted with a count of zero, where the result is the hash of empty
    // input. With a word to read it is refused, and 0 is the refusal value.
    EXPECT_EQ(duck_texture_hash_words_le(nullptr, 0), XXH3_64bits(nullptr, 0));
    EXPECT_EQ(duck_texture_hash_words_le(nullptr, 1), 0u);
    EXPECT_NE(duck_texture_hash_words_le(vram.data(), vram.size()), 0u);
    EXPECT_EQ(duck_texture_hash_words_le(vram.data(), vram.size() + 1), 0u);
}

TEST(DuckTextureHash, RectanglesHashRowAfterRow) {
    const std::vector<uint16_t> vram = test_vram();
    // The last 24 words of every row of a 3-line rectangle.
    std::vector<uint16_t> stream;
    // Three rows of 24 words give 72 words or 144 bytes, without the 1000 words that lie between
    // the rows in VRAM. The rectangle ends at 1000 + 24 = 1024, exactly on the right edge.
    for (unsigned y = 100; y < 103; ++y)
        for (unsigned x = 1000; x < 1024; ++x) stream.push_back(vram[y * 1024 + x]);
    const std::vector<uint8_t> bytes = le_bytes(stream.data(), stream.size());
    EXPECT_EQ(duck_texture_hash_rect(vram.data(), vram.size(), 1000, 100, 24, 3),
              XXH3_64bits(bytes.data(), bytes.size()));
    // Coordinates are 16-bit values.
    EXPECT_EQ(duck_texture_hash_rect(vram.data(), vram.size(), 0x10000 + 1000, 0x30000 + 100, 0x50000 + 24, 3),
              XXH3_64bits(bytes.data(), bytes.size()));
    EXPECT_EQ(duck_texture_hash_rect(vram.data(), vram.size(), 0, 0, 1024, 512),
              duck_texture_hash_words_le(vram.data(), vram.size()));

    struct Refused {
        const char* label;
        const uint16_t* vram;
        size_t words;
        unsigned x, y, w, h;
    };
    // A rectangle does not wrap round an edge: 1000 + 25 = 1025 overruns the 1024 columns and 500
    // + 13 = 513 the 512 rows. Width 0x10000 becomes 0 when cut to 16 bits. The last case shows
    // that the buffer has to hold the full VRAM even if the rectangle is a single word at its
    // start.
    const Refused refused[] = {
        {"x 1000 w 25", vram.data(), vram.size(), 1000, 0, 25, 1},
        {"y 500 h 13", vram.data(), vram.size(), 0, 500, 1, 13},
        {"w 0", vram.data(), vram.size(), 0, 0, 0, 1},
        {"h 0", vram.data(), vram.size(), 0, 0, 1, 0},
        {"w 0x10000 is 0", vram.data(), vram.size(), 0, 0, 0x10000, 1},
        {"null VRAM", nullptr, vram.size(), 0, 0, 1, 1},
        {"short VRAM", vram.data(), vram.size() - 1, 0, 0, 1, 1},
    };
    for (const Refused& r : refused) EXPECT_EQ(duck_texture_hash_rect(r.vram, r.words, r.x, r.y, r.w, r.h), 0u) << r.label;
}

}  // namespace
