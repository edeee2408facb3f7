// Matching draws against DuckStation-layout packs: refused queries, the
// cached answer, texpage and texupload parts with their geometry, the ST
// mark, ambiguous names, palette ranges, the part and lookup budgets, and the
// single-part calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/render/hd_textures/duck_vram_fixture.h"

namespace {

using duck_test::draw;
using duck_test::make_pack;
using duck_test::match;
using duck_test::Vram;
using kelvane_test::duck_name;
using kelvane_test::duck_page_key;
using kelvane_test::duck_upload_key;

// The tests name their replacements with hashes taken from this same memory, so a name matches
// because its area holds these words. Changing one word under a replaced area is enough to break
// the match.
Vram patterned() {
    Vram vram;
    vram.fill(0, 0, 1024, 512, 21);
    return vram;
}

// The ASSERT leaves only this helper, so after a failed track the calling test still runs on to
// its own checks.
void track_ok(DuckTexturePack* pack, const Vram& vram, uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
    ASSERT_EQ(duck_test::track(pack, vram, x, y, w, h), 1);
}

// Compares raw bytes, so the path pointers have to be equal as well as the geometry; use it only
// for parts that came from one pack. Sizes are compared first to keep memcmp inside both arrays,
// and empty lists never reach it, since their data() may be null.
bool same_parts(const std::vector<DuckTextureMatch>& a, const std::vector<DuckTextureMatch>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

TEST(DuckPackMatch, InvalidQueriesAnswerZeroAndLeaveTheCachesAlone) {
    const Vram vram = patterned();
    // The pack holds a replacement that the unbroken 64 x 32 query does match, so a zero below
    // comes from the refusal and not from a lack of candidates.
    auto pack = make_pack({duck_name(duck_page_key(DUCK_TEXTURE_C16, vram.hash(512, 0, 64, 32), 0, 0, 64, 32))});
    struct Case {
        const char* name;
        HdTextureDrawQuery q;
    };
    HdTextureDrawQuery no_vram = draw(vram, 512, 0, 2, 0, 63, 0, 31);
    no_vram.vram = nullptr;
    HdTextureDrawQuery short_vram = draw(vram, 512, 0, 2, 0, 63, 0, 31);
    // One word short of the full 1024 x 512 is already refused, even though the sampled box lies
    // far from the end.
    short_vram.vram_words = vram.size() - 1;
    // The rows start from a usable draw and break its geometry or depth. The footprint row is
    // judged by the whole page: a C16 page is 256 words wide, so 832 + 256 = 1088 passes column
    // 1024, although the box itself ends at 832 + 15 = 847.
    const Case cases[] = {
        {"u_min above u_max", draw(vram, 512, 0, 2, 10, 9, 0, 31)},
        {"v_min above v_max", draw(vram, 512, 0, 2, 0, 63, 5, 4)},
        {"depth 3", draw(vram, 512, 0, 3, 0, 63, 0, 31)},
        {"texpage_y 128", draw(vram, 512, 128, 2, 0, 63, 0, 31)},
        {"texpage_x 1000", draw(vram, 1000, 0, 2, 0, 63, 0, 31)},
        {"texpage_x past 1024", draw(vram, 1024, 0, 0, 0, 63, 0, 31)},
        {"a C16 footprint past the edge", draw(vram, 832, 0, 2, 0, 15, 0, 15)},
        {"no VRAM", no_vram},
        {"short VRAM", short_vram},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = match(pack.get(), c.q);
        EXPECT_EQ(r.result, 0);
        EXPECT_TRUE(r.parts.empty());
    }
    // These counters would have moved if a refused query had got as far as the page or answer
    // caches.
    EXPECT_EQ(pack->page_usage, 0u);
    EXPECT_EQ(pack->visit_stamp, 0u);
    for (size_t s = 0; s < duck_pack::k_fast_match_set_count; ++s) ASSERT_EQ(pack->fast_match_sets[s].next, 0) << s;

    const HdTextureDrawQuery q = draw(vram, 512, 0, 2, 0, 63, 0, 31);
    DuckTextureMatch out[2];
    // A marker value: the four calls with a missing argument must return before they write the
    // count, so it still reads 7 afterwards.
    size_t count = 7;
    EXPECT_EQ(duck_texture_pack_match_parts(nullptr, &q, 0, out, 2, &count), -1);
    EXPECT_EQ(duck_texture_pack_match_parts(pack.get(), nullptr, 0, out, 2, &count), -1);
    EXPECT_EQ(duck_texture_pack_match_parts(pack.get(), &q, 0, out, 2, nullptr), -1);
    EXPECT_EQ(duck_texture_pack_match_parts(pack.get(), &q, 0, nullptr, 2, &count), -1);
    EXPECT_EQ(count, 7u);
    // Room for nothing: the part is found, and does not fit.
    EXPECT_EQ(duck_texture_pack_match_parts(pack.get(), &q, 0, nullptr, 0, &count), -1);
    // Asked a second time, because the lack of room has to be reported again when the lookup
    // itself has already been done.
    EXPECT_EQ(duck_texture_pack_match_parts(pack.get(), &q, 0, nullptr, 0, &count), -1);
}

TEST(DuckPackMatch, ARepeatedDrawIsAnsweredFromTheCacheUntilItsVramChanges) {
    Vram vram = patterned();
    // The area is 128 words wide, columns 512 to 639, while the draw below samples only 16 x 16
    // texels of it. That leaves replaced words outside the box for the later write to hit.
    auto pack = make_pack({duck_name(duck_page_key(DUCK_TEXTURE_C16, vram.hash(512, 0, 128, 32), 0, 0, 128, 32))});
    const HdTextureDrawQuery q = draw(vram, 512, 0, DUCK_TEXTURE_C16, 0, 15, 0, 15);
    const auto first = match(pack.get(), q);
    ASSERT_EQ(first.result, 1);
    ASSERT_EQ(first.parts.size(), 1u);
    // The stamp moves when a lookup does real work, so an unchanged stamp is the proof that an
    // answer came from the cache.
    const uint32_t stamp = pack->visit_stamp;
    const auto again = match(pack.get(), q);
    EXPECT_EQ(again.result, 1);
    EXPECT_TRUE(same_parts(first.parts, again.parts));
    EXPECT_EQ(pack->visit_stamp, stamp);

    // A write beside the page: still cached.
    vram.at(300, 5) ^= 1;
    // Column 300 lies left of the page, which starts at 512.
    duck_texture_pack_invalidate(pack.get(), 300, 5, 1, 1);
    EXPECT_TRUE(same_parts(match(pack.get(), q).parts, first.parts));
    EXPECT_EQ(pack->visit_stamp, stamp);

    // A write into the replaced area outside the sampled box, one 64-word
    // page over, changes the group's hash: the draw no longer matches.
    vram.at(600, 5) ^= 1;
    duck_texture_pack_invalidate(pack.get(), 600, 5, 1, 1);
    const auto changed = match(pack.get(), q);
    EXPECT_EQ(changed.result, 0);
    EXPECT_NE(pack->visit_stamp, stamp);
    // Flipping the same bit again restores the word and with it the hash. The invalidate that
    // follows is needed so that the cached zero is dropped and the first answer can return.
    vram.at(600, 5) ^= 1;
    duck_texture_pack_invalidate(pack.get(), 600, 5, 1, 1);
    EXPECT_TRUE(same_parts(match(pack.get(), q).parts, first.parts));
}

TEST(DuckPackMatch, PagesInTheDisplayAreaAreKeptTrueToo) {
    Vram vram = patterned();
    auto pack = make_pack({duck_name(duck_page_key(DUCK_TEXTURE_C16, vram.hash(0, 256, 64, 32), 0, 0, 64, 32))});
    const HdTextureDrawQuery q = draw(vram, 0, 256, DUCK_TEXTURE_C16, 0, 63, 0, 31);
    ASSERT_EQ(match(pack.get(), q).result, 1);
    // Column 10, row 4 of the replaced 64 x 32 area at (0, 256), so the stored hash no longer fits
    // once the write is reported.
    vram.at(10, 260) ^= 1;
    duck_texture_pack_invalidate(pack.get(), 10, 260, 1, 1);
    EXPECT_EQ(match(pack.get(), q).result, 0);
}

TEST(DuckPackMatch, TexpageAndTexuploadPartsComeBackTexpageFirst) {
    const Vram vram = patterned();
    // One hash serves both names, because the texpage area and the upload cover the same 64 x 32
    // words.
    const uint64_t hash = vram.hash(512, 0, 64, 32);
    const std::string page_name = duck_name(duck_page_key(DUCK_TEXTURE_C16, hash, 0, 0, 64, 32));
    const std::string upload_name = duck_name(duck_upload_key(DUCK_TEXTURE_C16, hash, 64, 32));
    auto pack = make_pack({upload_name, page_name});
    // A texupload name is compared with uploads the pack has tracked, so this call has to come
    // before the match.
    track_ok(pack.get(), vram, 512, 0, 64, 32);
    const auto r = match(pack.get(), draw(vram, 512, 0, DUCK_TEXTURE_C16, 0, 63, 0, 31));
    ASSERT_EQ(r.result, 1);
    ASSERT_EQ(r.parts.size(), 2u);
    EXPECT_EQ(r.parts[0].key.kind, DUCK_TEXTURE_TEXPAGE);
    EXPECT_EQ(r.parts[1].key.kind, DUCK_TEXTURE_TEXUPLOAD);
    for (const auto& m : r.parts) {
        // The replacement key is the entry's index plus one, which leaves 0 free to mean that
        // nothing was chosen.
        EXPECT_EQ(std::string(pack->entries[m.replacement_key - 1].path), m.path);
        EXPECT_EQ(m.origin_u, 0);
        EXPECT_EQ(m.origin_v, 0);
        EXPECT_EQ(m.clip_x, 0);
        EXPECT_EQ(m.clip_y, 0);
        EXPECT_EQ(m.clip_w, 64);
        EXPECT_EQ(m.clip_h, 32);
    }
    EXPECT_EQ(pack->uploads[0].source->used_by_draw, 1);
}

TEST(DuckPackMatch, AnUploadPartIsPlacedAndClippedInTexels) {
    Vram vram = patterned();
    vram.fill(0, 480, 256, 1, 4);
    DuckTextureKey key =
        duck_upload_key(DUCK_TEXTURE_P8, vram.hash(520, 10, 16, 16), 16, 16, vram.palette(0, 480, 256));
    // The hash covers the whole upload of 16 x 16 words, while these four fields cut out the
    // replaced part in texels. In P8 a word holds two texels: the upload starts (520 - 512) * 2 =
    // 16 texels into the page, so the part begins at u = 16 + 4 = 20 and v = 10 + 2 = 12.
    key.offset_x = 4;
    key.offset_y = 2;
    key.width = 8;
    key.height = 6;
    auto pack = make_pack({duck_name(key)});
    track_ok(pack.get(), vram, 520, 10, 16, 16);
    struct Case {
        uint8_t u_max;
        int32_t clip_w;
    };
    // The part spans u 20 to 27. A box up to 63 keeps all 8 columns, and one up to 21 keeps
    // columns 20 and 21. Only the clip shrinks; origin and extent still describe the whole part.
    for (const Case c : {Case{63, 8}, Case{21, 2}}) {
        const auto r = match(pack.get(), draw(vram, 512, 0, DUCK_TEXTURE_P8, 0, c.u_max, 0, 31, 0, 480));
        ASSERT_EQ(r.result, 1);
        ASSERT_EQ(r.parts.size(), 1u);
        const DuckTextureMatch& m = r.parts[0];
        EXPECT_EQ(m.replacement_key, 1u);
        EXPECT_EQ(m.origin_u, 20);
        EXPECT_EQ(m.origin_v, 12);
        EXPECT_EQ(m.extent_w, 8);
        EXPECT_EQ(m.extent_h, 6);
        EXPECT_EQ(m.clip_x, 20);
        EXPECT_EQ(m.clip_y, 12);
        EXPECT_EQ(m.clip_w, c.clip_w);
        EXPECT_EQ(m.clip_h, 6);
    }
    // Another palette: no match.
    EXPECT_EQ(match(pack.get(), draw(vram, 512, 0, DUCK_TEXTURE_P8, 0, 63, 0, 31, 16, 480)).result, 0);
    // A sampled box that misses the replaced area.
    EXPECT_EQ(match(pack.get(), draw(vram, 512, 0, DUCK_TEXTURE_P8, 0, 19, 0, 31, 0, 480)).result, 0);
}

TEST(DuckPackMatch, TheSemiTransparencyMarkPicksBetweenTwins) {
    const Vram vram = patterned();
    // The twins share hash and area and differ only in the mark, so nothing else can decide
    // between them.
    const DuckTextureKey plain = duck_page_key(DUCK_TEXTURE_C16, vram.hash(512, 0, 64, 32), 0, 0, 64, 32);
    DuckTextureKey marked = plain;
    marked.semitransparent = 1;
    // Entries follow path order: each twin comes first once.
    for (const auto& order : {std::vector<std::string>{"a/" + duck_name(plain), "b/" + duck_name(marked)},
                              std::vector<std::string>{"a/" + duck_name(marked), "b/" + duck_name(plain)}}) {
        auto pack = make_pack(order);
        const auto q = draw(vram, 512, 0, DUCK_TEXTURE_C16, 0, 63, 0, 31);
        // Going back to 1 on the same pack shows that an answer cached for one mark is not handed
        // to a draw with the other.
        for (int semi : {1, 0, 1}) {
            const auto r = match(pack.get(), q, semi);
            ASSERT_EQ(r.result, 1);
            ASSERT_EQ(r.parts.size(), 1u);
            EXPECT_EQ(r.parts[0].key.semitransparent, semi);
        }
    }
}

TEST(DuckPackMatch, ANameHeldByTwoFilesIsAmbiguous) {
    const Vram vram = patterned();
    const DuckTextureKey key = duck_page_key(DUCK_TEXTURE_C16, vram.hash(512, 0, 64, 32), 0, 0, 64, 32);
    // The two files differ only in extension and so carry the same key. The pack reports 2 and no
    // parts instead of choosing one.
    auto pack = make_pack({duck_name(key, ".png"), duck_name(key, ".webp")});
    const auto r = match(pack.get(), draw(vram, 512, 0, DUCK_TEXTURE_C16, 0, 63, 0, 31));
    EXPECT_EQ(r.result, 2);
    EXPECT_TRUE(r.parts.empty());
    DuckTextureMatch one;
    const auto q = draw(vram, 512, 0, DUCK_TEXTURE_C16, 0, 63, 0, 31);
    EXPECT_EQ(duck_texture_pack_match(pack.get(), &q, &one), 2);
}

TEST(DuckPackMatch, PaletteRangesHashFromThePalettesFirstEntry) {
    Vram vram = patterned();
    // hashed_from is an absolute VRAM column and hashed_count a number of words; together they say
    // which palette words go into the name, while clut_x is where the draw's palette starts.
    struct Case {
        const char* name;
        uint8_t depth;
        uint8_t min, max;
        uint16_t clut_x;
        unsigned hashed_from, hashed_count;
        int result;
    };
    // A reduced range hashes max - min + 1 words: 3-7 gives 5, read from entry 0 and not from
    // entry 3. At column 896 only 1024 - 896 = 128 words remain. The full 8-bit range is cut to
    // those 128, but 0-200 needs 201 and finds no match, while 0-127 ends exactly at the edge.
    const Case cases[] = {
        {"3-7 hashes five words from entry 0", DUCK_TEXTURE_P4, 3, 7, 0, 0, 5, 1},
        {"3-7 from entry 3 does not match", DUCK_TEXTURE_P4, 3, 7, 0, 3, 5, 0},
        {"3-7 over eight words does not match", DUCK_TEXTURE_P4, 3, 7, 0, 0, 8, 0},
        {"the full range", DUCK_TEXTURE_P4, 0, 15, 32, 32, 16, 1},
        {"a palette off the 16-word grid", DUCK_TEXTURE_P4, 0, 15, 40, 40, 16, 0},
        {"the full 8-bit range cut at the edge", DUCK_TEXTURE_P8, 0, 255, 896, 896, 128, 1},
        {"a reduced range past the edge", DUCK_TEXTURE_P8, 0, 200, 896, 896, 201, 0},
        {"a reduced range to the edge", DUCK_TEXTURE_P8, 0, 127, 896, 896, 128, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The area is 16 texels wide, which is 4 words at four texels a word or 8 words at two.
        const unsigned words = c.depth == DUCK_TEXTURE_P4 ? 4 : 8;
        // The min keeps the fixture's own hash inside the row: the 201-word case hashes 128 words
        // here.
        DuckTextureKey key =
            duck_page_key(c.depth, vram.hash(640, 0, words, 16), 0, 0, 16, 16,
                          vram.palette(c.hashed_from, 480, std::min(c.hashed_count, 1024u - c.hashed_from)));
        key.palette_min = c.min;
        key.palette_max = c.max;
        auto pack = make_pack({duck_name(key)});
        const auto r = match(pack.get(), draw(vram, 640, 0, c.depth, 0, 15, 0, 15, c.clut_x, 480));
        EXPECT_EQ(r.result, c.result);
    }
}

TEST(DuckPackMatch, MoreThan64DistinctPartsFailTheWholeAnswer) {
    const Vram vram = patterned();
    struct Case {
        unsigned parts;
        size_t capacity;
        int result;
        size_t count;
    };
    // Too little room fails like too many parts: with 64 parts and space for 63, the answer is -1
    // and no parts, not the first 63.
    for (const Case c : {Case{64, 64, 1, 64}, Case{64, 63, -1, 0}, Case{65, 64, -1, 0}}) {
        SCOPED_TRACE(c.parts);
        std::vector<std::string> names;
        for (uint16_t i = 0; i < c.parts; ++i)
            names.push_back(duck_name(duck_page_key(DUCK_TEXTURE_C16, vram.hash(512 + i, 0, 1, 1), i, 0, 1, 1)));
        auto pack = make_pack(names);
        // The box covers texels 0 to 64 of one row, 65 in all, so the 1 x 1 areas named above all
        // fall inside it.
        const auto q = draw(vram, 512, 0, DUCK_TEXTURE_C16, 0, 64, 0, 0);
        // The second pass repeats the question, so a remembered answer has to respect the capacity
        // just as the first did.
        for (int pass = 0; pass < 2; ++pass) {
            const auto r = match(pack.get(), q, 0, c.capacity);
            EXPECT_EQ(r.result, c.result);
            EXPECT_EQ(r.parts.size(), c.count);
        }
        EXPECT_EQ(duck_texture_pack_match_draw(pack.get(), &q, 0, nullptr), -1);
    }
}

TEST(DuckPackMatch, PartsAreOrderedBySizeKeyAndPosition) {
    const Vram vram = patterned();
    // Entries are sorted by path, so the small ones get the lower keys.
    auto pack = make_pack({
        "a/" + duck_name(duck_page_key(DUCK_TEXTURE_C16, vram.hash(512 + 16, 16, 16, 16), 16, 16, 16, 16)),
        "b/" + duck_name(duck_page_key(DUCK_TEXTURE_C16, vram.hash(512, 0, 16, 16), 0, 0, 16, 16)),
        "c/" + duck_name(duck_page_key(DUCK_TEXTURE_C16, vram.hash(512, 0, 32, 32), 0, 0, 32, 32)),
    });
    const auto r = match(pack.get(), draw(vram, 512, 0, DUCK_TEXTURE_C16, 0, 31, 0, 31));
    ASSERT_EQ(r.result, 1);
    ASSERT_EQ(r.parts.size(), 3u);
    EXPECT_EQ(r.parts[0].extent_w, 32);
    // The two 16 x 16 parts tie on size, and the lower key wins although its part lies further
    // right and down. Position is therefore looked at after the key.
    EXPECT_EQ(r.parts[1].replacement_key, 1u);
    EXPECT_EQ(r.parts[1].clip_x, 16);
    EXPECT_EQ(r.parts[2].replacement_key, 2u);
    EXPECT_EQ(r.parts[2].clip_x, 0);
}

TEST(DuckPackMatch, ALookupOverItsHashBudgetFailsAndIsNotedOnce) {
    const Vram vram = patterned();
    std::vector<std::string> names;
    // Forty areas of different heights, 256 down to 217, cannot share a hash. Together they ask
    // for 256 * 9460 = 2,421,760 words, and the made-up hashes only serve to give the names
    // something to compare.
    for (uint16_t i = 0; i < 40; ++i)
        names.push_back(duck_name(duck_page_key(DUCK_TEXTURE_C16, 0x1000 + i, 0, 0, 256, uint16_t(256 - i))));
    auto pack = make_pack(names);
    // Taken as a baseline, so the check counts only what the lookup adds.
    const uint64_t notes = pack->ignored;
    EXPECT_EQ(match(pack.get(), draw(vram, 512, 0, DUCK_TEXTURE_C16, 0, 255, 0, 255)).result, -1);
    EXPECT_EQ(pack->ignored, notes + 1);
    EXPECT_NE(pack->notes.find("page candidate geometry/hash budget exceeded"), std::string::npos);
    EXPECT_EQ(pack->budget_noted, 1);
    // The -1 is cached like any answer.
    const uint32_t stamp = pack->visit_stamp;
    EXPECT_EQ(match(pack.get(), draw(vram, 512, 0, DUCK_TEXTURE_C16, 0, 255, 0, 255)).result, -1);
    EXPECT_EQ(pack->visit_stamp, stamp);
    // Once the page changed, every group is hashed afresh: over budget again,
    // without a second note.
    duck_texture_pack_invalidate(pack.get(), 512, 0, 1, 1);
    // The box now ends at row 200, which makes this a new question, yet it still touches all forty
    // areas because they start at the page's origin.
    EXPECT_EQ(match(pack.get(), draw(vram, 512, 0, DUCK_TEXTURE_C16, 0, 255, 0, 200)).result, -1);
    EXPECT_EQ(pack->ignored, notes + 1);
}

TEST(DuckPackMatch, TheSinglePartCallsNeedOnePartOverTheWholeBox) {
    Vram vram = patterned();
    const auto left = duck_page_key(DUCK_TEXTURE_C16, vram.hash(512, 0, 32, 16), 0, 0, 32, 16);
    const auto right = duck_page_key(DUCK_TEXTURE_C16, vram.hash(544, 0, 32, 16), 32, 0, 32, 16);
    const auto whole = duck_page_key(DUCK_TEXTURE_C16, vram.hash(512, 0, 64, 16), 0, 0, 64, 16);
    const auto upload = duck_upload_key(DUCK_TEXTURE_C16, vram.hash(512, 0, 64, 16), 64, 16);
    const auto q = draw(vram, 512, 0, DUCK_TEXTURE_C16, 0, 63, 0, 15);
    struct Case {
        const char* name;
        std::vector<std::string> names;
        int result;
        size_t parts;
    };
    // A part counts for the single-part calls only if it covers the whole 64 x 16 box. Two halves
    // give 0 even though both match, two whole parts give 2, and a whole part beside a half gives
    // 1, since the half is passed over.
    const Case cases[] = {
        {"side by side", {duck_name(left), duck_name(right)}, 0, 2},
        {"overlapping whole parts", {duck_name(whole), duck_name(upload)}, 2, 2},
        {"one whole part", {duck_name(whole), duck_name(left)}, 1, 2},
        {"nothing", {duck_name(duck_page_key(DUCK_TEXTURE_C16, 5, 0, 0, 64, 16))}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pack = make_pack(c.names);
        track_ok(pack.get(), vram, 512, 0, 64, 16);
        EXPECT_EQ(match(pack.get(), q).parts.size(), c.parts);
        DuckTextureMatch out;
        // Filling the output with a nonzero pattern proves that a result other than 1 clears it:
        // key 0 and a null path cannot be left over from before.
        std::memset(&out, 0xAB, sizeof out);
        // None of these names carries the semi-transparency mark, yet a draw with mark 1 is
        // expected to get the same result as the call without one.
        EXPECT_EQ(duck_texture_pack_match_draw(pack.get(), &q, 1, &out), c.result);
        EXPECT_EQ(duck_texture_pack_match(pack.get(), &q, &out), c.result);
        if (c.result == 1) {
            EXPECT_EQ(out.extent_w, 64);
            EXPECT_EQ(out.key.kind, DUCK_TEXTURE_TEXPAGE);
        } else {
            EXPECT_EQ(out.replacement_key, 0u);
            EXPECT_EQ(out.path, nullptr);
        }
    }
    // Left unset on purpose of the check below: even with no pack, the call has to write a zero
    // key before it returns -1.
    DuckTextureMatch out;
    EXPECT_EQ(duck_texture_pack_match(nullptr, &q, &out), -1);
    EXPECT_EQ(out.replacement_key, 0u);
}

}  // namespace
