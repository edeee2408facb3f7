// Matching draws against tracked uploads: origins, coverage, palette keys,
// wrapping sample rectangles, result codes, and the CRC-32 helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/cdrom/hash.h"
#include "tests/render/hd_textures/hd_pack_fixture.h"

using namespace hd_test;
using kelvane_test::hd_key_name;

namespace {

// Writes a CLUT of `entries` words at (x, y) and returns its hash as the
// pack computes it.
uint32_t put_clut(Vram& vram, uint32_t x, uint32_t y, uint32_t entries, uint16_t seed) {
    std::vector<uint16_t> words(entries);
    // The words depend on the seed and the position, so two palettes written with different seeds
    // hash differently, which the tests that switch palettes rely on.
    for (uint32_t i = 0; i < entries; ++i) {
        words[i] = uint16_t(seed * 977 + i * 13);
        // Columns wrap within the row: with x 1016, entry 8 lands in column 0 of the same row. The
        // row itself is not wrapped, so y has to stay below 512.
        vram.words[size_t(y) * 1024 + ((x + i) & 1023)] = words[i];
    }
    return hd_texture_crc32_words_le(words.data(), words.size());
}

// Builds a draw query with inclusive texel ranges: u 8..71 is 64 texels. A minimum above its
// maximum stands for a range that wraps round the page. The default CLUT position (0, 480) is
// where the tests put their palette. The query keeps a pointer into vram, so vram has to outlive
// it.
HdTextureDrawQuery query(const Vram& vram, uint16_t page_x, uint16_t page_y, uint8_t depth, uint8_t u0, uint8_t u1,
                         uint8_t v0, uint8_t v1, uint16_t clut_x = 0, uint16_t clut_y = 480) {
    HdTextureDrawQuery q{};
    q.page_x = page_x;
    q.page_y = page_y;
    q.depth = depth;
    q.u_min = u0;
    q.u_max = u1;
    q.v_min = v0;
    q.v_max = v1;
    q.clut_x = clut_x;
    q.clut_y = clut_y;
    q.vram = vram.words.data();
    q.vram_words = vram.words.size();
    return q;
}

TEST(HdPackCrc, WordsAreFedLowByteFirst) {
    const uint16_t words[2] = {0x1234, 0xABCD};
    const uint8_t bytes[4] = {0x34, 0x12, 0xCD, 0xAB};
    // 0x1234 enters the CRC as 0x34, 0x12, so the hash is the same as that of the little-endian
    // bytes.
    EXPECT_EQ(hd_texture_crc32_words_le(words, 2), crc32_compute(bytes, 4));
    // Null data or a count of zero gives 0 and not the CRC of some default input.
    EXPECT_EQ(hd_texture_crc32_words_le(nullptr, 2), 0u);
    EXPECT_EQ(hd_texture_crc32_words_le(words, 0), 0u);
    const uint8_t check[9] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // 0xCBF43926 is the well-known check value of standard CRC-32 over the digits 1 to 9. It pins
    // the polynomial, the bit order and the final inversion, which the comparison of the two
    // helpers above could not.
    EXPECT_EQ(crc32_compute(check, 9), 0xCBF43926u);
}

TEST(HdPackCrc, ClutHashesWrapAtTheRightEdgeOfTheirRow) {
    Vram vram;
    struct Case {
        uint32_t x, y;
        uint8_t depth;
        uint32_t entries;
    };
    // Depth 0 reads 16 entries and depth 1 reads 256. Two cases cross the right edge: 1016 + 16
    // covers columns 1016..1023 and 0..7, and 1000 + 256 covers 1000..1023 and 0..231. The last
    // one, from column 519, ends at 774 without wrapping.
    const Case cases[] = {{0, 480, 0, 16}, {1016, 3, 0, 16}, {1000, 511, 1, 256}, {512 + 7, 100, 1, 256}};
    for (const Case& c : cases) {
        const uint32_t hash = put_clut(vram, c.x, c.y, c.entries, uint16_t(c.x + c.y));
        EXPECT_EQ(hd_texture_hash_clut(vram.words.data(), vram.words.size(), c.x, c.y, c.depth), hash) << c.x;
        // The row and column wrap like VRAM addresses.
        EXPECT_EQ(hd_texture_hash_clut(vram.words.data(), vram.words.size(), c.x + 1024, c.y + 512, c.depth), hash);
    }
    // Depths 2 and 3 have no palette to hash and give 0, the same value as null memory or a buffer
    // one word short of the full VRAM.
    EXPECT_EQ(hd_texture_hash_clut(vram.words.data(), vram.words.size(), 0, 480, 2), 0u);
    EXPECT_EQ(hd_texture_hash_clut(vram.words.data(), vram.words.size(), 0, 480, 3), 0u);
    EXPECT_EQ(hd_texture_hash_clut(nullptr, vram.words.size(), 0, 480, 0), 0u);
    EXPECT_EQ(hd_texture_hash_clut(vram.words.data(), vram.words.size() - 1, 0, 480, 0), 0u);
}

// Fixture for draws matched against tracked uploads. The order of calls matters: data() writes the
// words, the test hashes them, open() makes the pack from file names built out of those hashes,
// and track() then registers the same words. Until open() has run, pack is null. Members are
// destroyed in reverse order, so the pack goes before the folder it was made from.
class HdPackMatch : public ::testing::Test {
protected:
    kelvane_test::HdPackFolder dir;
    Vram vram;
    PackPtr pack;

    // Uploads a block and returns its hash without tracking it (the pack is
    // made after the keys are known).
    std::vector<uint16_t> data(int x, int y, int w, int h, uint16_t seed) { return vram.upload(x, y, w, h, seed); }
    // The assertion ends this helper and not the calling test, so a failed open still lets the
    // test run on with a null pack. The same holds for track().
    void open(const std::vector<std::string>& names) {
        pack = make_pack(dir, names);
        ASSERT_NE(pack, nullptr);
    }
    void track(int x, int y, int w, int h, const std::vector<uint16_t>& words) {
        ASSERT_EQ(hd_texture_pack_track_upload(pack.get(), x, y, unsigned(w), unsigned(h), words.data(), words.size(),
                                               nullptr),
                  1);
    }
    // Runs the query and returns the result code: 1 for one match, 0 for none, 2 for an ambiguous
    // one and -1 for a query that cannot be used. Without m the record goes into a local and is
    // dropped.
    int match(const HdTextureDrawQuery& q, HdTexturePackMatch* m = nullptr) {
        HdTexturePackMatch local;
        return hd_texture_pack_match(pack.get(), &q, m ? m : &local);
    }
};

TEST_F(HdPackMatch, AFourBitDrawFindsItsUploadWithTheWordOrigin) {
    const auto words = data(640, 0, 64, 256, 1);
    const uint32_t hash = hd_texture_crc32_words_le(words.data(), words.size());
    const uint32_t clut = put_clut(vram, 0, 480, 16, 2);
    open({hd_key_name(hash, clut)});
    track(640, 0, 64, 256, words);
    HdTexturePackMatch m;
    // Junk bytes first, so that a field the match leaves unwritten shows up in the checks below.
    std::memset(&m, 0xAB, sizeof m);
    ASSERT_EQ(match(query(vram, 640, 0, 0, 8, 71, 0, 63), &m), 1);
    EXPECT_EQ(m.texture_hash, hash);
    EXPECT_EQ(m.palette_key, clut);
    EXPECT_EQ(std::string(m.path), (dir.path() / "pack" / hd_key_name(hash, clut)).string());
    EXPECT_STREQ(m.label, "");
    EXPECT_EQ(m.upload_serial, 1u);
    EXPECT_EQ(m.upload_width, 64);
    EXPECT_EQ(m.upload_height, 256);
    // Origins count VRAM words from the upload's left edge, not texels. At 4 bits a word holds
    // four texels, so u 8 is word 2.
    EXPECT_EQ(m.u_origin, 2);
    EXPECT_EQ(m.v_origin, 0);
    // The raw GPU form: texpage 10 (x 640), 4-bit.
    HdTexturePackMatch raw;
    EXPECT_EQ(hd_texture_pack_match_draw(pack.get(), 10, 0, 480, 8, 71, 0, 63, vram.words.data(), vram.words.size(),
                                         &raw),
              1);
    // The comparison covers the whole record, padding included. It holds because both calls write
    // every byte: m started as 0xAB bytes and raw was never set.
    EXPECT_EQ(std::memcmp(&raw, &m, sizeof m), 0);
    // A draw further in gets its own origin; another palette does not match.
    ASSERT_EQ(match(query(vram, 640, 0, 0, 40, 50, 100, 120), &m), 1);
    // u 40 / 4 is word 10; v counts rows and is taken as it is, 100.
    EXPECT_EQ(m.u_origin, 10);
    EXPECT_EQ(m.v_origin, 100);
    // The second palette goes to columns 16..31, beside the first, so the first hash stays valid.
    // The texture is still tracked, but no file carries its hash together with this palette's.
    put_clut(vram, 16, 480, 16, 3);
    EXPECT_EQ(match(query(vram, 640, 0, 0, 8, 71, 0, 63, 16, 480)), 0);
}

TEST_F(HdPackMatch, AnOverwrittenPartOfTheSampledAreaEndsTheMatch) {
    const auto words = data(640, 0, 64, 256, 1);
    const uint32_t hash = hd_texture_crc32_words_le(words.data(), words.size());
    const uint32_t clut = put_clut(vram, 0, 480, 16, 2);
    open({hd_key_name(hash, clut)});
    track(640, 0, 64, 256, words);
    // The hole is columns 650..653, rows 40..43. u 8..71 samples words 642..657, so a draw over
    // rows 0..63 meets it and one over rows 100..200 does not.
    hd_texture_pack_invalidate(pack.get(), 650, 40, 4, 4);
    EXPECT_EQ(match(query(vram, 640, 0, 0, 8, 71, 0, 63)), 0);
    // Draws beside the hole still match.
    EXPECT_EQ(match(query(vram, 640, 0, 0, 8, 71, 100, 200)), 1);
    const auto later = data(650, 30, 8, 8, 9);
    // A later upload cuts the older one just as a fill does. It takes rows 30..37, so the
    // full-width draw matches down to row 20 and fails once it reaches row 31.
    track(650, 30, 8, 8, later);
    EXPECT_EQ(match(query(vram, 640, 0, 0, 0, 255, 0, 20)), 1);
    EXPECT_EQ(match(query(vram, 640, 0, 0, 0, 255, 0, 31)), 0);
}

TEST_F(HdPackMatch, IndexKeysServeAnyPaletteAndExactKeysWin) {
    const auto a = data(0, 0, 16, 16, 1), b = data(64, 0, 16, 16, 2);
    const uint32_t ha = hd_texture_crc32_words_le(a.data(), a.size());
    const uint32_t hb = hd_texture_crc32_words_le(b.data(), b.size());
    // The palette has 256 entries, so clut is the key an 8-bit draw computes. A 4-bit draw hashes
    // the first 16 words alone and gets another value.
    const uint32_t clut = put_clut(vram, 0, 480, 256, 5);
    // 0xFFFFFFFF in the palette position is the "index" key. Texture a has just that key, while b
    // has it and an exact one, which sets up the precedence check.
    open({hd_key_name(ha, 0xFFFFFFFF), hd_key_name(hb, 0xFFFFFFFF), hd_key_name(hb, clut)});
    track(0, 0, 16, 16, a);
    track(64, 0, 16, 16, b);
    struct Case {
        uint16_t page_x;
        uint8_t depth;
        int result;
        uint32_t palette;
    };
    const Case cases[] = {
        {0, 1, 1, 0xFFFFFFFF},  // 8-bit: only the "index" key
        {0, 0, 1, 0xFFFFFFFF},  // 4-bit
        {64, 1, 1, 0},          // exact CLUT key beats "index" (filled in below)
        {0, 2, 0, 0},           // 15-bit never takes "index"
        {64, 2, 0, 0},
    };
    for (const Case& c : cases) {
        HdTexturePackMatch m;
        // Scales the range so that it spans the 16 uploaded words at any depth: u_max is 63 at 4
        // bits, 31 at 8 bits and 15 at 15 bits.
        const uint8_t u1 = uint8_t((16 << (2 - c.depth)) - 1);
        EXPECT_EQ(match(query(vram, c.page_x, 0, c.depth, 0, u1, 0, 15), &m), c.result)
            << c.page_x << " depth " << int(c.depth);
        if (c.result == 1) {
            // A zero in the table stands for the computed CLUT hash, which is not known when the
            // table is written. Rows that expect no match never get here.
            EXPECT_EQ(m.palette_key, c.palette ? c.palette : clut);
        }
    }
}

TEST_F(HdPackMatch, FifteenBitDrawsUsePaletteZeroAndWrapToColumnZero) {
    // A 15-bit page at x 960 sampling 128 texels reaches 64 words past the edge.
    const auto words = data(960, 256, 128, 16, 4);
    const uint32_t hash = hd_texture_crc32_words_le(words.data(), words.size());
    open({hd_key_name(hash, 0)});
    track(960, 256, 128, 16, words);
    // Columns 960..1023 form one fragment and columns 0..63 the other, so a draw over the full
    // width has to be pieced together from both.
    ASSERT_EQ(upload(pack.get(), 1)->fragments.size(), 2u);
    HdTexturePackMatch m;
    ASSERT_EQ(match(query(vram, 960, 256, 2, 0, 127, 0, 15), &m), 1);
    EXPECT_EQ(m.palette_key, 0u);
    EXPECT_EQ(m.u_origin, 0);
    ASSERT_EQ(match(query(vram, 960, 256, 2, 70, 127, 3, 15), &m), 1);
    // Column 960 + 70 = 1030 wraps to 6. The second fragment starts 64 words into the upload, and
    // 64 + 6 gives 70 again, so the origin refers to the uploaded image and not to the fragment.
    EXPECT_EQ(m.u_origin, 70);  // inside the wrapped fragment at column 6
    EXPECT_EQ(m.v_origin, 3);
    EXPECT_EQ(match(query(vram, 960, 256, 2, 0, 128, 0, 15)), 0);  // one column more than uploaded
    HdTexturePackMatch raw;
    // In the raw texpage value 15 is the page column (15 * 64 = 960), 16 selects the lower half at
    // y 256 and 2 << 7 is the 15-bit depth. The CLUT position plays no part, since the palette key
    // of a 15-bit draw is 0.
    EXPECT_EQ(hd_texture_pack_match_draw(pack.get(), 15 | 16 | (2 << 7), 0, 0, 70, 127, 3, 15, vram.words.data(),
                                         vram.words.size(), &raw),
              1);
    EXPECT_EQ(raw.u_origin, 70);
}

TEST_F(HdPackMatch, WrappingTextureWindowsSampleBothEndsOfThePage) {
    // 4-bit page at 128: u 200..255 then 0..19 are words 50..63 and 0..4.
    const auto left = data(128, 0, 5, 8, 1), right = data(178, 0, 14, 8, 2);
    const auto whole = data(512, 0, 64, 8, 3);
    const uint32_t hl = hd_texture_crc32_words_le(left.data(), left.size());
    const uint32_t hr = hd_texture_crc32_words_le(right.data(), right.size());
    const uint32_t hw = hd_texture_crc32_words_le(whole.data(), whole.size());
    const uint32_t clut = put_clut(vram, 0, 480, 16, 7);
    // The three textures share one palette and each has its key, so a failed match below comes
    // from coverage and not from a missing file.
    open({hd_key_name(hl, clut), hd_key_name(hr, clut), hd_key_name(hw, clut)});
    track(128, 0, 5, 8, left);
    track(178, 0, 14, 8, right);
    track(512, 0, 64, 8, whole);
    // Neither half alone covers both sample rectangles.
    EXPECT_EQ(match(query(vram, 128, 0, 0, 200, 19, 0, 7)), 0);
    EXPECT_EQ(match(query(vram, 128, 0, 0, 200, 255, 0, 7)), 1);
    EXPECT_EQ(match(query(vram, 128, 0, 0, 0, 19, 0, 7)), 1);
    HdTexturePackMatch m;
    // One upload spans the 64 words of the page, so it holds both ends. The origin follows u_min:
    // 200 / 4 = 50, although the smallest sampled word is 0.
    ASSERT_EQ(match(query(vram, 512, 0, 0, 200, 19, 0, 7), &m), 1);
    EXPECT_EQ(m.u_origin, 50);
    // v wraps the same way: rows 250..255 and 0..3 of an 8-row upload do not hold.
    EXPECT_EQ(match(query(vram, 512, 0, 0, 0, 10, 250, 3)), 0);
}

TEST_F(HdPackMatch, AmbiguityAndUnusableQueries) {
    const auto a = data(0, 0, 16, 16, 1);
    const uint32_t ha = hd_texture_crc32_words_le(a.data(), a.size());
    const auto b = data(100, 0, 16, 16, 2);
    const uint32_t hb = hd_texture_crc32_words_le(b.data(), b.size());
    const uint32_t clut = put_clut(vram, 0, 480, 16, 3);
    // The first two names differ just in their extension, so two files claim the same pair of
    // hashes. The third serves the 15-bit draws further down, whose palette key is 0.
    open({hd_key_name(ha, clut), hd_key_name(ha, clut, ".PNG"), hd_key_name(hb, 0)});
    track(0, 0, 16, 16, a);
    HdTexturePackMatch m;
    std::memset(&m, 0xAB, sizeof m);
    EXPECT_EQ(match(query(vram, 0, 0, 0, 0, 63, 0, 15), &m), 2);  // one key in two files
    EXPECT_EQ(m.path, nullptr);
    // The direct lookup by hashes reports the same ambiguity as the match, and accepts a null
    // output.
    EXPECT_EQ(hd_texture_pack_lookup(pack.get(), ha, clut, nullptr), 2);

    // Two uploads that both hold the sampled words: only a record makes that.
    std::vector<uint8_t> rec = {'H', 'D', 'T', '1', 1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    // Writes two uploads with serials 1 and 2 that are otherwise equal: hash hb low byte first,
    // size 16 x 16, and one fragment at (0, 0) showing the whole image. Tracking could not produce
    // this, since the second upload would cut the first away.
    for (uint8_t serial : {1, 2}) {
        const uint8_t upload_rec[32] = {serial, 0, 0, 0, 0, 0, 0, 0, uint8_t(hb), uint8_t(hb >> 8), uint8_t(hb >> 16),
                                        uint8_t(hb >> 24), 16, 0, 16, 0, 1, 0, 0, 0, 0, 0, 0, 0, 16, 0, 16, 0, 0, 0,
                                        0, 0};
        rec.insert(rec.end(), upload_rec, upload_rec + 32);
    }
    // Loading replaces the tracker, so the earlier upload of a is gone and these two are what the
    // draw finds.
    ASSERT_EQ(hd_texture_pack_tracking_state_load(pack.get(), rec.data(), rec.size()), 1);
    // Both uploads cover the draw and both lead to the key of b, yet two candidates still give 2.
    EXPECT_EQ(match(query(vram, 0, 0, 2, 0, 15, 0, 15), &m), 2);

    HdTextureDrawQuery q = query(vram, 0, 0, 2, 0, 15, 0, 15);
    // One word less than 1024 * 512 = 524288 makes the query unusable, even though this draw
    // samples just the first rows.
    q.vram_words = 524287;
    EXPECT_EQ(match(q), -1);
    // The query is rebuilt before the next change so that the short word count does not carry over
    // and hide the effect of depth 3.
    q = query(vram, 0, 0, 3, 0, 15, 0, 15);
    EXPECT_EQ(match(q), -1);
    q = query(vram, 0, 0, 2, 0, 15, 0, 15);
    q.vram = nullptr;
    EXPECT_EQ(match(q), -1);
    EXPECT_EQ(hd_texture_pack_match(pack.get(), nullptr, &m), -1);
    EXPECT_EQ(hd_texture_pack_match(nullptr, &q, &m), -1);
    std::memset(&m, 0xAB, sizeof m);
    // 3 << 7 puts depth 3 into the raw texpage value. A refused call still clears the record, so
    // the 0xAB bytes must be gone afterwards.
    EXPECT_EQ(hd_texture_pack_match_draw(pack.get(), 3 << 7, 0, 0, 0, 15, 0, 15, vram.words.data(), vram.words.size(),
                                         &m),
              -1);
    EXPECT_EQ(m.path, nullptr);
    EXPECT_EQ(m.texture_hash, 0u);
    // A match without a record to fill still answers.
    q = query(vram, 0, 0, 2, 0, 15, 0, 15);
    EXPECT_EQ(hd_texture_pack_match(pack.get(), &q, nullptr), 2);
}

TEST_F(HdPackMatch, TheOldestCoveringUploadIsTakenAndTheMatchChangesNothing) {
    // An untracked-key upload under the draw does not hide a later one with a key.
    const auto plain = data(0, 0, 64, 64, 1);
    const auto keyed = data(300, 0, 16, 16, 2);
    const uint32_t hk = hd_texture_crc32_words_le(keyed.data(), keyed.size());
    open({hd_key_name(hk, 0)});
    track(0, 0, 64, 64, plain);
    track(300, 0, 16, 16, keyed);
    // Serialised state is the measure for "changes nothing": it holds the uploads, their fragments
    // and the next serial.
    const auto before = saved(pack.get());
    HdTexturePackMatch m;
    EXPECT_EQ(match(query(vram, 256, 0, 2, 44, 59, 0, 15), &m), 1);
    EXPECT_EQ(m.upload_serial, 2u);
    // Page column 256 plus u 44 is 300, the left edge of the second upload, so the origin is 0
    // although u starts at 44.
    EXPECT_EQ(m.u_origin, 0);
    // The first upload covers this draw fully, but the pack has no file for its hash, so tracking
    // alone does not make a match.
    EXPECT_EQ(match(query(vram, 0, 0, 2, 0, 15, 0, 15)), 0);
    EXPECT_EQ(saved(pack.get()), before);
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack.get()), 2u);
}

}  // namespace
