// Draw acquisition: the query and its refusals, the Hashes.ini answer, one
// DuckStation part, compositions with their refusals, masks and alpha rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/render/hd_textures/hd_session_fixture.h"

namespace {

using namespace hd_session_test;
namespace fs = std::filesystem;

// Follows a draw from its page word and UV bounds to the image handed back. The first fixture uses
// the public calls: configure a session, track the upload, then acquire, in that order, since
// tracking needs the pack in place. Its draws are answered by a key-named image, by one
// DuckStation part as it is, or by a composition of parts over decoded VRAM. The second fixture
// skips matching and passes hand-made parts and pixels to the composer, to reach its limits, alpha
// rules, filtering and cache.
constexpr int k_page15 = 0x108;  // x 512, 15-bit
// The low four bits count 64-word columns, so 10 gives 640, and bits 7 and 8 hold the depth, here
// 0. The page above reads as 8 x 64 = 512 with depth 2.
constexpr int k_page4 = 0x00A;   // x 640, 4-bit

// Keeps one image that is reused by successive draws, so an answer is valid only until the next
// draw.
class Acquire : public SessionTest {
protected:
    void TearDown() override {
        // The image may still hold a lease, so it is given back before the session is torn down.
        gpu_hd_textures_release_image(&img);
        SessionTest::TearDown();
    }
    int draw(int page, HdUvBounds b, int semi = 0, uint32_t window = 0, int clut_x = 0, int clut_y = 480) {
        // Releases the previous answer first, as the acquire below overwrites the structure that
        // holds its lease.
        gpu_hd_textures_release_image(&img);
        return gpu_hd_textures_acquire_gl_draw(page, clut_x, clut_y, &b, window, semi, &img);
    }
    // A DuckStation pack with one 15-bit upload replacement for the 16 x 16
    // words at (512, 0), as a w x h image of one colour; uploads them.
    fs::path duck_with_upload_part(int w, int h, bool semi = false) {
        // Must come before the key is made: the file name carries the hash of these words.
        fill(512, 0, 16, 16, 61);
        DuckTextureKey key = kelvane_test::duck_upload_key(DUCK_TEXTURE_C16,
                                                           duck_texture_hash_rect(vram.data(), vram.size(), 512, 0, 16, 16), 16, 16);
        // Becomes part of the file name, so the part is offered as a semi-transparent one.
        key.semitransparent = semi ? 1 : 0;
        const fs::path root = dir.folder("duck");
        write_file(root / "replacements" / kelvane_test::duck_name(key), solid_png(w, h, 200, 10, 20));
        const Configured c = configure(root, 1, 0);
        EXPECT_EQ(c.result, 1) << c.message;
        // Tracked after configuring, so that the new pack sees the upload.
        gpu_hd_textures_track_upload(512, 0, 16, 16);
        return root;
    }
    // The stride is in bytes, with 4 bytes to a pixel.
    const uint8_t* pixel(int x, int y) const { return img.pixels + size_t(y) * size_t(img.stride) + size_t(x) * 4; }

    GpuHdTextureImage img = {};
};

TEST_F(Acquire, QueryBoundsAndTextureWindow) {
    struct Case {
        const char* name;
        int page;
        HdUvBounds b;
        uint32_t window;
        bool ok;
        int u_min, u_max, v_min, v_max;
    };
    // The window packs mask x, mask y, offset x and offset y in five bits each, in units of 8
    // texels. Mask x 31 clears all but the low three bits of u, so 40 to 200 folds to 0 to 7;
    // offset 3 moves that to 24 to 31. With mask y 1 and offset y 1, v 0 to 7 becomes 8 to 15.
    const Case cases[] = {
        {"plain", k_page4, {5, 2, 20, 10}, 0, true, 5, 20, 2, 10},
        {"depth 3", 0x180, {0, 0, 15, 15}, 0, false, 0, 0, 0, 0},
        {"ub above 255", k_page4, {0, 0, 256, 15}, 0, false, 0, 0, 0, 0},
        {"ua above ub", k_page4, {9, 0, 8, 15}, 0, false, 0, 0, 0, 0},
        {"negative va", k_page4, {0, -1, 8, 15}, 0, false, 0, 0, 0, 0},
        {"vb above 255", k_page4, {0, 0, 8, 256}, 0, false, 0, 0, 0, 0},
        {"mask x 31, offset x 0", k_page4, {40, 0, 200, 15}, 31, true, 0, 7, 0, 15},
        {"mask x 31, offset x 3", k_page4, {0, 0, 255, 15}, 31 | (3 << 10), true, 24, 31, 0, 15},
        {"mask y 1, offset y 1", k_page4, {0, 0, 15, 7}, (1 << 5) | (1 << 15), true, 0, 15, 8, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HdTextureDrawQuery q;
        ASSERT_EQ(hd_session::build_query(c.page, 16, 481, &c.b, c.window, &q), c.ok);
        // A refused query has no result to compare.
        if (!c.ok) continue;
        EXPECT_EQ(q.page_x, 640);
        EXPECT_EQ(q.page_y, 0);
        EXPECT_EQ(q.depth, 0);
        EXPECT_EQ(int(q.u_min), c.u_min);
        EXPECT_EQ(int(q.u_max), c.u_max);
        EXPECT_EQ(int(q.v_min), c.v_min);
        EXPECT_EQ(int(q.v_max), c.v_max);
        EXPECT_EQ(q.clut_x, 16);
        EXPECT_EQ(q.clut_y, 481);
        EXPECT_EQ(q.vram, vram.data());
        EXPECT_EQ(q.vram_words, 524288u);
    }
    HdTextureDrawQuery q;
    const HdUvBounds b = {0, 0, 15, 15};
    // Bit 4 selects the lower half of VRAM, so 0x11F means x 15 x 64 = 960, y 256 and depth 2.
    EXPECT_TRUE(hd_session::build_query(0x1F | 0x100, 0, 0, &b, 0, &q));
    EXPECT_EQ(q.page_x, 960);
    EXPECT_EQ(q.page_y, 256);
    EXPECT_EQ(q.depth, 2);
    // With no VRAM bound, even bounds that were accepted just above are refused.
    gpu_hd_textures_bind_vram(nullptr);
    EXPECT_FALSE(hd_session::build_query(k_page4, 0, 0, &b, 0, &q));
}

TEST_F(Acquire, ADrawWithoutAQueryIsOnlyCounted) {
    ASSERT_EQ(configure(dir.folder("pack"), 1, 1).result, 1);
    upload(640, 0, 8, 32, 5);
    // Three draws that cannot form a query: depth 3, a right edge of 256, and a left edge beyond
    // the right one. They still raise the draw count, but start no dump.
    EXPECT_EQ(draw(0x180 | 10, {0, 0, 31, 31}), 0);
    EXPECT_EQ(draw(k_page4, {0, 0, 256, 31}), 0);
    EXPECT_EQ(draw(k_page4, {20, 0, 10, 31}), 0);
    const GpuHdTexturesDiag d = diag();
    EXPECT_EQ(d.draw_queries, 3u);
    EXPECT_EQ(d.matched_draws + d.ready_draws, 0u);
    EXPECT_EQ(d.pending_dump_sources, 0u) << "nothing dumped";
    // The same draw with a usable rectangle is dumped.
    draw(k_page4, {0, 0, 31, 31});
    EXPECT_EQ(diag().pending_dump_sources, 1u);
    // Replayed draws are not.
    gpu_hd_textures_suppress_dumps(1);
    // A fresh upload on page 11, x 704, would add a second dump source if dumps were not
    // suppressed.
    upload(704, 0, 8, 32, 6);
    draw(11, {0, 0, 31, 31});
    EXPECT_EQ(diag().pending_dump_sources, 1u);
}

TEST_F(Acquire, WithoutASessionOrWithReplacementsOffNothingIsAnswered) {
    EXPECT_EQ(draw(k_page15, {0, 0, 15, 15}), 0);
    duck_with_upload_part(32, 32);
    // The same folder again, now with replacements off, so a matching file exists but must not be
    // used.
    ASSERT_EQ(configure(dir.path() / "duck", 0, 1).result, 1);
    EXPECT_EQ(draw(k_page15, {0, 0, 15, 15}), 0);
    EXPECT_EQ(img.lease, nullptr);
    // The test draws twice, but the draw made before any session does not show in the count.
    EXPECT_EQ(diag().draw_queries, 1u);
    // Releasing a null image is allowed.
    gpu_hd_textures_release_image(nullptr);
}

TEST_F(Acquire, HashesIniImageOfA4BitDrawStartsAtItsVramWord) {
    // The upload begins at texel 4 of the page; the draw at texel 5.
    fill(641, 0, 8, 16, 71);
    // Sixteen distinct palette entries; the palette hash is part of the image's key.
    for (unsigned i = 0; i < 16; ++i) at(i, 480) = uint16_t(0x8000 | (i * 2049));
    std::vector<uint16_t> words;
    // Gathers the upload row by row without the 1024-word stride, because the texture hash covers
    // the tightly packed rectangle.
    for (unsigned r = 0; r < 16; ++r)
        for (unsigned c = 0; c < 8; ++c) words.push_back(at(641 + c, r));
    const uint32_t texture = hd_texture_crc32_words_le(words.data(), words.size());
    const uint32_t palette = hd_texture_hash_clut(vram.data(), vram.size(), 0, 480, 0);
    const fs::path root = dir.folder("flat");
    // The 8 x 16 words hold 32 x 16 texels at 4 bits, so this image is at twice their size.
    write_file(root / kelvane_test::hd_key_name(texture, palette), solid_png(64, 32, 1, 2, 3));
    ASSERT_EQ(configure(root, 1, 0).result, 1);
    gpu_hd_textures_track_upload(641, 0, 8, 16);
    ASSERT_EQ(draw(k_page4, {5, 2, 20, 10}), 1);
    EXPECT_EQ(img.kind, 1);
    // The origin is that of the upload, not of the draw: word 641 is one word into the page, and a
    // word holds four 4-bit texels.
    EXPECT_EQ(img.u_origin, 4);
    EXPECT_EQ(img.v_origin, 0);
    EXPECT_EQ(img.u_extent, 32);
    EXPECT_EQ(img.v_extent, 16);
    EXPECT_EQ(img.width, 64);
    EXPECT_EQ(img.stride, 256);
    // The cast comes before the shift, as shifting a 32-bit value by 32 is undefined. The texture
    // hash fills the upper half and the palette hash the lower.
    EXPECT_EQ(img.key, uint64_t(texture) << 32 | palette);
    EXPECT_EQ(img.generation, hd_session::g_hd_stamps.generation);
    ASSERT_NE(img.pixels, nullptr);
    EXPECT_EQ(img.pixels[0], 1);
    const GpuHdTexturesDiag d = diag();
    EXPECT_EQ(d.matched_draws, 1u);
    EXPECT_EQ(d.ready_draws, 1u);
    gpu_hd_textures_release_image(&img);
    EXPECT_EQ(img.pixels, nullptr);
    EXPECT_EQ(img.lease, nullptr);
}

TEST_F(Acquire, ADrawTheHashesIniPackMissesGetsNoDuckStationAnswer) {
    // The folder holds both layouts: a key-named image and a DuckStation part.
    fill(512, 0, 16, 16, 61);
    const DuckTextureKey key = kelvane_test::duck_upload_key(
        DUCK_TEXTURE_C16, duck_texture_hash_rect(vram.data(), vram.size(), 512, 0, 16, 16), 16, 16);
    // Both folders hold a part that fits the draw. The first also has a key-named image that does
    // not match it, which is enough to make it a Hashes.ini pack.
    for (const char* name : {"both", "duck_only"}) {
        const fs::path root = dir.folder(name);
        write_file(root / "replacements" / kelvane_test::duck_name(key), solid_png(32, 32, 9, 9, 9));
        if (std::string(name) == "both") write_file(root / kelvane_test::hd_key_name(0xABCD, 0), solid_png(4, 4, 1, 1, 1));
    }
    ASSERT_EQ(configure(dir.path() / "both", 1, 0).result, 1);
    ASSERT_NE(current()->hd_pack, nullptr);
    gpu_hd_textures_track_upload(512, 0, 16, 16);
    // A miss in the key-named pack is final, although a fitting part lies in the same folder.
    EXPECT_EQ(draw(k_page15, {0, 0, 15, 15}), 0);
    EXPECT_EQ(diag().matched_draws, 0u);
    ASSERT_EQ(configure(dir.path() / "duck_only", 1, 0).result, 1);
    // Changing the pack drops earlier tracking, so the upload is announced again.
    gpu_hd_textures_track_upload(512, 0, 16, 16);
    // The control: the same draw is answered once the key-named image is absent, so the part
    // itself was usable.
    EXPECT_EQ(draw(k_page15, {0, 0, 15, 15}), 1);
    EXPECT_EQ(img.kind, 2);
}

TEST_F(Acquire, OnePartCoveringTheDrawIsAnsweredAsItIs) {
    struct Case {
        bool semi;
        int kind;
    };
    // The kind tells the two apart: 2 for an opaque part, 3 for a semi-transparent one.
    for (const Case c : {Case{false, 2}, Case{true, 3}}) {
        SCOPED_TRACE(c.kind);
        kelvane_test::HdPackFolder d;
        duck_with_upload_part(32, 32, c.semi);
        ASSERT_EQ(draw(k_page15, {0, 0, 15, 15}, c.semi ? 1 : 0), 1);
        EXPECT_EQ(img.kind, c.kind);
        EXPECT_EQ(img.u_origin, 0);
        EXPECT_EQ(img.v_origin, 0);
        // Extents count texels while width counts pixels, so 16 against 32 is a 2x image.
        EXPECT_EQ(img.u_extent, 16);
        EXPECT_EQ(img.v_extent, 16);
        EXPECT_EQ(img.width, 32);
        EXPECT_EQ(img.stride, 128);
        EXPECT_EQ(img.key, 1u);
        ASSERT_NE(img.pixels, nullptr);
        // A single part that covers the draw goes out directly, without a composition being built.
        EXPECT_EQ(diag().composition_builds, 0u);
        gpu_hd_textures_release_image(&img);
        gpu_hd_textures_shutdown();
        // The two rounds write different file names, so the folder is emptied to leave the second
        // with its own part alone.
        fs::remove_all(dir.path() / "duck");
    }
}

TEST_F(Acquire, APartCoveringHalfTheDrawIsComposedOverTheDrawsOwnTexture) {
    duck_with_upload_part(32, 32);
    // Page texels 16 to 31 lie at x 528 to 543. They have no replacement, so the composition must
    // fill them from VRAM.
    fill(528, 0, 16, 16, 62);
    ASSERT_EQ(draw(k_page15, {0, 0, 31, 15}), 1);
    EXPECT_EQ(img.kind, 4);
    EXPECT_EQ(img.u_origin, 0);
    EXPECT_EQ(img.u_extent, 32);
    EXPECT_EQ(img.v_extent, 16);
    ASSERT_EQ(img.width, 64) << "the part's 2x scale";
    ASSERT_EQ(img.height, 32);
    // The top bit marks a composition's key and keeps it apart from the small key of a plain part.
    EXPECT_NE(img.key >> 63, 0u);
    // Left: the part. Right: VRAM at (528 + u, v), as RGBA8.
    EXPECT_EQ(pixel(10, 10)[0], 200);
    EXPECT_EQ(pixel(10, 10)[3], 255);
    const uint16_t c = at(528 + 5, 3);
    // Output pixel (43, 7) at 2x is texel (21, 3), five columns into the right half.
    const uint8_t* p = pixel(2 * 21 + 1, 2 * 3 + 1);
    // Five bits are widened to eight with rounding: 0 stays 0, 16 gives 4095 / 31 = 132 and 31
    // gives 255.
    EXPECT_EQ(p[0], (255 * (c & 31) + 15) / 31);
    EXPECT_EQ(p[1], (255 * ((c >> 5) & 31) + 15) / 31);
    EXPECT_EQ(p[2], (255 * ((c >> 10) & 31) + 15) / 31);
    EXPECT_EQ(p[3], 128) << "mask bit set";
    const uint64_t key = img.key;
    // The same draw again is a cache hit with the same key.
    ASSERT_EQ(draw(k_page15, {0, 0, 31, 15}), 1);
    EXPECT_EQ(img.key, key);
    const GpuHdTexturesDiag d = diag();
    EXPECT_EQ(d.composition_builds, 1u);
    EXPECT_EQ(d.composition_hits, 1u);
    // Counted when built, so the cache hit adds nothing to the 64 x 32.
    EXPECT_EQ(d.composition_pixels, 64u * 32u);
    // A lease outlives the cache it came from.
    gpu_hd_textures_reset_tracking();
    EXPECT_TRUE(current()->composition_lru.empty());
    EXPECT_EQ(pixel(10, 10)[0], 200);
}

// Compositions built straight from leased pixels.
class Compose : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // The pack folder is empty; it is there to give the composer a live session with a cache.
        ASSERT_EQ(configure(dir.folder("pack"), 1, 0).result, 1);
        fill(512, 0, 64, 64, 81);
        q = {};
        q.page_x = 512;
        q.depth = 2;
        q.u_max = 15;
        q.v_max = 15;
        q.vram = vram.data();
        q.vram_words = vram.size();
    }
    // By default the part shows all of itself, as clip and extent agree. The replacement key is
    // what sets one test part apart from another in the signature.
    DuckTextureMatch part(uint64_t key, int u, int v, int w, int h, bool semi = false) {
        DuckTextureMatch m{};
        m.replacement_key = key;
        m.key.semitransparent = semi ? 1 : 0;
        m.origin_u = m.clip_x = u;
        m.origin_v = m.clip_y = v;
        m.extent_w = m.clip_w = uint16_t(w);
        m.extent_h = m.clip_h = uint16_t(h);
        return m;
    }
    std::shared_ptr<hd_session::Composition> compose(const std::vector<DuckTextureMatch>& parts,
                                                     const std::vector<DuckTexturePixels>& px, uint64_t mask) {
        hd_session::Signature sig;
        uint16_t clut[256] = {};
        // The signature comes from the same query and parts as the composition, so the two cannot
        // disagree. Pixels pair with parts by index, and bit i of the mask says that part i has
        // been decoded.
        hd_session::build_signature(*current(), q, clut, parts.data(), parts.size(), &sig);
        return hd_session::compose(*current(), q, clut, sig, parts.data(), parts.size(), px.data(), mask);
    }
    static std::vector<uint8_t> opaque(int w, int h, uint8_t grey) {
        std::vector<uint8_t> px(size_t(w) * h * 4, grey);
        for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
        return px;
    }
    // Only borrows the vector's memory, so the vector must outlive the compose call.
    static DuckTexturePixels lease(std::vector<uint8_t>& rgba, uint32_t w, uint32_t h) {
        return DuckTexturePixels{rgba.data(), w, h, w * 4, nullptr};
    }
    HdTextureDrawQuery q{};
};

TEST_F(Compose, RefusedAtTheEdgeOfVramOrWhenTooLarge) {
    std::vector<uint8_t> small(16 * 16 * 4, 255), wide(8193 * 4, 255);
    const std::vector<DuckTextureMatch> one = {part(1, 0, 0, 16, 16)};
    EXPECT_NE(compose(one, {lease(small, 16, 16)}, 1), nullptr);
    // Rows end at 511, and 257 + 255 is 512, one too far.
    q.page_y = 257;
    q.v_max = 255;
    q.v_min = 0;
    EXPECT_EQ(compose(one, {lease(small, 16, 16)}, 1), nullptr) << "page_y + v_max = 512";
    q.page_y = 256;
    EXPECT_NE(compose(one, {lease(small, 16, 16)}, 1), nullptr) << "511 is inside";
    // Back to a valid row, so that the next refusal has the width as its sole cause.
    q.page_y = 0;
    q.v_max = 15;
    // A draw of one texel takes its scale from the part, so an image 8,193 pixels wide asks for an
    // output just as wide, one above the limit.
    q.u_max = 0;
    const std::vector<DuckTextureMatch> thin = {part(2, 0, 0, 1, 1)};
    EXPECT_EQ(compose(thin, {lease(wide, 8193, 1)}, 1), nullptr) << "8,193 pixels wide";
    EXPECT_NE(compose(thin, {lease(wide, 8192, 1)}, 1), nullptr);
    q.depth = 1;
    q.page_x = 960;
    // At 8 bits two texels share a word, so u 255 is word 127, and 960 + 127 = 1087 lies beyond
    // column 1023.
    q.u_max = 255;
    EXPECT_EQ(compose(one, {lease(small, 16, 16)}, 1), nullptr) << "960 + 127 words";
}

TEST_F(Compose, EachDecodedMaskIsItsOwnComposition) {
    q.u_max = 31;
    std::vector<uint8_t> a = opaque(16, 16, 100), b = opaque(16, 16, 50);
    const std::vector<DuckTextureMatch> parts = {part(1, 0, 0, 16, 16), part(2, 16, 0, 16, 16)};
    const std::vector<DuckTexturePixels> px = {lease(a, 16, 16), lease(b, 16, 16)};
    const auto first = compose(parts, px, 1);
    const auto full = compose(parts, px, 3);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(full, nullptr);
    // The signature is the same and only the mask differs. Sharing a key would let the incomplete
    // image stand in for the full one once the second part is decoded.
    EXPECT_NE(first->key, full->key);
    EXPECT_EQ(current()->composition_lru.size(), 2u);
    EXPECT_EQ(diag().composition_builds, 2u);
    // The partial one shows VRAM where the second part would be.
    EXPECT_NE(first->pixels[size_t(20) * 4], 50);
    EXPECT_EQ(full->pixels[size_t(20) * 4], 50);
    hd_session::Signature sig;
    uint16_t clut[256] = {};
    hd_session::build_signature(*current(), q, clut, parts.data(), parts.size(), &sig);
    // Lookup needs the mask as well as the signature, and returns the very object that was built.
    EXPECT_EQ(hd_session::find_composition(*current(), sig, 3), full);
    EXPECT_EQ(current()->composition_lru.front(), full);
    EXPECT_EQ(hd_session::find_composition(*current(), sig, 1), first);
    EXPECT_EQ(current()->composition_lru.front(), first) << "a hit moves to the front";
}

TEST_F(Compose, AlphaRulesOfSemiTransparentAndOpaqueParts) {
    struct Case {
        bool semi;
        uint8_t r, g, b, a;
        uint8_t want_r, want_a;
    };
    // In a semi-transparent part, alpha 250 counts as solid and 100 or 200 as blended, stored as
    // 255 and 128. Black at 250 becomes a hole, while blended black stays visible. An opaque part
    // just splits between 127 and 128: below it the pixel is cleared, colour included, and from
    // there on it is solid, black too.
    const Case cases[] = {
        {true, 90, 80, 70, 200, 90, 128},  {true, 0, 0, 0, 250, 0, 0},     {true, 90, 80, 70, 250, 90, 255},
        {true, 0, 0, 0, 0, 0, 0},          {true, 0, 0, 0, 100, 0, 128},   {false, 90, 80, 70, 128, 90, 255},
        {false, 90, 80, 70, 127, 0, 0},    {false, 0, 0, 0, 255, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.semi) + " alpha " + std::to_string(c.a));
        std::vector<uint8_t> px(16 * 16 * 4);
        for (size_t i = 0; i < px.size(); i += 4) px[i] = c.r, px[i + 1] = c.g, px[i + 2] = c.b, px[i + 3] = c.a;
        // Mixing alpha, class and red into the key gives all eight cases different signatures.
        const auto comp = compose({part(uint64_t(c.a) + c.semi * 1000 + c.r, 0, 0, 16, 16, c.semi)}, {lease(px, 16, 16)}, 1);
        ASSERT_NE(comp, nullptr);
        EXPECT_EQ(comp->pixels[0], c.want_r);
        EXPECT_EQ(comp->pixels[3], c.want_a);
    }
}

TEST_F(Compose, LinearFilteringBlendsOnlyNeighboursOfTheSameClass) {
    const fs::path root = dir.duck("lin", {}, kelvane_test::duck_config({"ReplacementScaleLinearFilter: true"}));
    // Replaces the session from SetUp, whose pack does not filter.
    ASSERT_EQ(configure(root, 1, 0).result, 1);
    ASSERT_EQ(duck_texture_pack_linear_filter(current()->duck_pack), 1);
    q.u_max = 1;
    q.v_max = 0;
    // An 8-pixel part that supplies nothing sets the scale: 8 output columns
    // over two texels. The second part's two pixels are stretched over them.
    std::vector<uint8_t> scale(8 * 4, 255);
    DuckTextureMatch wide = part(1, 0, 0, 2, 1);
    // With no clip width it covers no texel, yet its 8 pixels over 2 texels still raise the output
    // to 4x.
    wide.clip_w = 0;
    struct Case {
        uint8_t right_alpha;
        int column;
        uint8_t red, alpha;
    };
    // Column 3 has its centre at 3.5 x 2 / 8 = 0.875 source pixels, 0.375 past the centre of the
    // left one, so red is 0.375 x 200 = 75; column 4 gives 0.625 x 200 = 125. The pixel that
    // contains the point decides between solid and hole, so with a transparent right pixel column
    // 3 stays solid and column 4 is empty.
    const Case cases[] = {
        {255, 0, 0, 255},    // X 0.125: both taps on the left pixel
        {255, 3, 75, 255},   // X 0.875: 3/8 of the right one
        {255, 4, 125, 255},  // X 1.125
        {0, 3, 0, 255},      // the transparent neighbour is left out
        {0, 4, 0, 0},        // a transparent deciding pixel is a hole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        std::vector<uint8_t> px = {0, 0, 0, 255, 200, 0, 0, c.right_alpha};
        const auto comp = compose({wide, part(2, 0, 0, 2, 1)}, {lease(scale, 8, 1), lease(px, 2, 1)}, 3);
        ASSERT_NE(comp, nullptr);
        ASSERT_EQ(comp->width, 8);
        EXPECT_EQ(comp->pixels[size_t(c.column) * 4], c.red);
        EXPECT_EQ(comp->pixels[size_t(c.column) * 4 + 3], c.alpha);
        // The signature does not cover pixel contents and is the same in every round, so the
        // cached result is dropped before the next one.
        gpu_hd_textures_reset_tracking();
    }
}

TEST_F(Compose, TheCacheDropsItsOldestToStayWithinItsBudget) {
    std::vector<uint8_t> px(16 * 16 * 4, 255);
    // Each composition takes 16 x 16 x 4 = 1,024 bytes, so 4,096 of them make 4 MiB and the last
    // one forces one out.
    for (uint64_t k = 1; k <= 4097; ++k) ASSERT_NE(compose({part(k, 0, 0, 16, 16)}, {lease(px, 16, 16)}, 1), nullptr);
    EXPECT_EQ(current()->composition_lru.size(), 4096u);
    EXPECT_EQ(current()->composition_bytes, 4096u * 16 * 16 * 4);
    // The first word after the signature's head is the first part's replacement key, and the back
    // of the list is the least recently used entry.
    EXPECT_EQ(current()->composition_lru.back()->signature[hd_session::k_signature_head], 2u) << "key 1 left first";
}

}  // namespace
