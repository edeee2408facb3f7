// Two copies of one DuckStation-layout pack follow the same random uploads,
// fills, copies, resets and draws over one VRAM model; the second forgets its
// caches before every draw, so each cached answer of the first is checked
// against a fresh lookup.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/render/hd_textures/duck_vram_fixture.h"

namespace {

using duck_test::draw;
using duck_test::match;
using duck_test::Vram;
using kelvane_test::duck_config;
using kelvane_test::duck_name;
using kelvane_test::duck_page_key;
using kelvane_test::duck_upload_key;

constexpr uint32_t k_seeds = 4;
constexpr uint16_t k_clut_y = 496;

// Replacements for 16 x 16-word tiles of each seed: as uploads (C16, and P4
// with the palette at (0, 496)), and as texpage areas at a page's origin and
// 16 texels in; a 32 x 16 area that crosses into the page's second 64 words;
// plus a larger area that random VRAM rarely matches.
std::vector<std::string> names_for(const Vram& tiles) {
    std::vector<std::string> names;
    const uint64_t palette = tiles.palette(0, k_clut_y, 16);
    for (uint32_t s = 0; s < k_seeds; ++s) {
        const uint64_t hash = tiles.hash(s * 16, 0, 16, 16);
        const std::string dir = "s" + std::to_string(s) + "/";
        names.push_back(dir + duck_name(duck_upload_key(DUCK_TEXTURE_C16, hash, 16, 16)));
        DuckTextureKey part = duck_upload_key(DUCK_TEXTURE_P4, hash, 16, 16, palette);
        part.offset_x = 8;
        part.width = 32;
        part.height = 8;
        names.push_back(dir + duck_name(part));
        names.push_back(dir + duck_name(duck_page_key(DUCK_TEXTURE_C16, hash, 0, 0, 16, 16)));
        names.push_back(dir + duck_name(duck_page_key(DUCK_TEXTURE_C16, hash, 16, 0, 16, 16)));
        DuckTextureKey marked = duck_page_key(DUCK_TEXTURE_C16, hash, 16, 0, 16, 16);
        marked.semitransparent = 1;
        names.push_back(dir + duck_name(marked));
        names.push_back(dir + duck_name(duck_page_key(DUCK_TEXTURE_P4, hash, 0, 0, 64, 16, palette)));
        names.push_back(dir + duck_name(duck_page_key(DUCK_TEXTURE_P8, hash, 0, 0, 32, 16, palette + s)));
        names.push_back(dir +
                        duck_name(duck_page_key(DUCK_TEXTURE_C16, tiles.hash(s * 32, 32, 32, 16), 48, 0, 32, 16)));
    }
    names.push_back(duck_name(duck_page_key(DUCK_TEXTURE_C16, 77, 0, 0, 64, 64)));
    return names;
}

void expect_same(const duck_test::Parts& a, const duck_test::Parts& b, int step) {
    ASSERT_EQ(a.result, b.result) << "step " << step;
    ASSERT_EQ(a.parts.size(), b.parts.size()) << "step " << step;
    for (size_t i = 0; i < a.parts.size(); ++i) {
        DuckTextureMatch x = a.parts[i], y = b.parts[i];
        ASSERT_STREQ(x.path, y.path) << "step " << step;
        x.path = y.path = nullptr;
        ASSERT_EQ(std::memcmp(&x, &y, sizeof x), 0) << "step " << step << " part " << i;
    }
}

TEST(DuckPackProperty, CachedAnswersEqualFreshOnesOver10000Steps) {
    Vram tiles;
    for (uint32_t s = 0; s < k_seeds; ++s) {
        tiles.fill(s * 16, 0, 16, 16, s);
        tiles.fill(s * 32, 32, 32, 16, s);
    }
    tiles.fill(0, k_clut_y, 16, 1, 99);
    kelvane_test::HdPackFolder dir;
    const auto root = dir.duck("pack", names_for(tiles),
                               duck_config({"MaxVRAMWriteSplits: 2", "MaxVRAMWriteCoalesceWidth: 16",
                                            "MaxVRAMWriteCoalesceHeight: 16", "ConvertCopiesToWrites: true"}));
    duck_test::Opened a = duck_test::open(root), b = duck_test::open(root);
    ASSERT_EQ(a.result, 1) << a.error;
    ASSERT_EQ(b.result, 1) << b.error;
    DuckTexturePack* cached = a.pack.get();
    DuckTexturePack* fresh = b.pack.get();

    Vram vram;
    vram.fill(0, k_clut_y, 16, 1, 99);
    std::mt19937 rng(20261219);
    auto pick = [&](std::initializer_list<unsigned> values) { return *(values.begin() + rng() % values.size()); };
    auto both_invalidate = [&](unsigned x, unsigned y, unsigned w, unsigned h) {
        duck_texture_pack_invalidate(cached, x, y, uint16_t(w), uint16_t(h));
        duck_texture_pack_invalidate(fresh, x, y, uint16_t(w), uint16_t(h));
    };
    // Draws repeat: half of them ask one of the last eight questions again.
    std::vector<HdTextureDrawQuery> recent(8, draw(vram, 512, 0, DUCK_TEXTURE_C16, 0, 15, 0, 15));
    int matched = 0, repeated = 0;
    for (int step = 0; step < 10000; ++step) {
        const unsigned op = rng() % 100;
        if (op < 30) {
            // A tile (or a stray size) at a page origin, 16 words in, or beside.
            const unsigned page = pick({256, 512, 512, 640, 768, 960});
            const unsigned y = pick({0, 0, 16, 32, 256});
            unsigned x, w, h = pick({16, 16, 16, 8});
            if (rng() % 3 == 0) {  // the area across 64 words
                x = page + 48;
                w = 32;
            } else {
                x = page + pick({0, 16, 32, 64}) + pick({0, 0, 0, 4});
                w = pick({16, 16, 16, 8, 32});
            }
            const uint32_t seed = rng() % (k_seeds + 1);
            for (unsigned r = 0; r < h; ++r)
                for (unsigned c = 0; c < w; ++c)
                    vram.at((x + c) & 1023, (y + r) & 511) = uint16_t((seed * 0x9E37u) ^ (r * 131u + c * 7u + seed));
            const uint16_t tx = uint16_t(x & 1023), ty = uint16_t(y & 511);
            if (rng() % 3 == 0) {
                // Drawn rather than uploaded: the pack hears of it as a write only.
                both_invalidate(tx, ty, w, h);
            } else {
                EXPECT_EQ(
                    duck_texture_pack_track_upload(cached, tx, ty, uint16_t(w), uint16_t(h), vram.data(), vram.size()),
                    duck_texture_pack_track_upload(fresh, tx, ty, uint16_t(w), uint16_t(h), vram.data(), vram.size()));
            }
        } else if (op < 42) {
            // Anywhere, or small near the 64-word steps of a page's top rows.
            const bool near = rng() % 2;
            const unsigned x = near ? pick({256, 512, 576, 640}) + pick({48, 64, 72}) + rng() % 16 : 240 + rng() % 800;
            const unsigned y = near ? rng() % 32 : rng() % 300;
            const unsigned w = 1 + rng() % (near ? 8 : 40), h = 1 + rng() % (near ? 8 : 40);
            const uint16_t value = uint16_t(rng());
            for (unsigned r = 0; r < h; ++r)
                for (unsigned c = 0; c < w; ++c) vram.at((x + c) & 1023, (y + r) & 511) = value;
            both_invalidate(x, y, w, h);
        } else if (op < 52) {
            const unsigned sx = 500 + rng() % 400, sy = rng() % 280, dx = 500 + rng() % 400, dy = rng() % 280;
            const unsigned w = 1 + rng() % 48, h = 1 + rng() % 48;
            const int begun = duck_texture_pack_begin_copy(cached, sx, sy, dx, dy, w, h, vram.data(), vram.size());
            ASSERT_EQ(begun, duck_texture_pack_begin_copy(fresh, sx, sy, dx, dy, w, h, vram.data(), vram.size()));
            vram.copy(sx, sy, dx, dy, w, h);
            if (!begun) both_invalidate(dx, dy, w, h);
            EXPECT_EQ(duck_texture_pack_end_copy(cached, vram.data(), vram.size()),
                      duck_texture_pack_end_copy(fresh, vram.data(), vram.size()));
        } else if (op < 56) {
            duck_texture_pack_reset_tracking(cached);
            duck_texture_pack_reset_tracking(fresh);
        } else {
            HdTextureDrawQuery q = recent[rng() % recent.size()];
            if (rng() % 2) {
                const uint8_t depth = uint8_t(pick({0, 1, 2, 2}));
                const uint8_t u_min = uint8_t(pick({0, 8, 16, 40, 48, 48})), v_min = uint8_t(pick({0, 4, 16}));
                const unsigned u_max = std::min(255u, u_min + pick({0, 7, 15, 15, 31, 63, 100}));
                const unsigned v_max = std::min(255u, v_min + pick({0, 7, 15, 31}));
                q = draw(vram, uint16_t(pick({256, 512, 512, 640, 768})), uint16_t(pick({0, 0, 256})), depth, u_min,
                         uint8_t(u_max), v_min, uint8_t(v_max), uint16_t(pick({0, 0, 16, 8})),
                         uint16_t(pick({k_clut_y, k_clut_y, 480})));
            } else {
                ++repeated;
            }
            const int semi = rng() % 4 == 0;
            const auto got = match(cached, q, semi);
            fresh->clear_caches();
            const auto want = match(fresh, q, semi);
            expect_same(got, want, step);
            if (got.result == 1) ++matched;
            recent[step % recent.size()] = q;
        }
        ASSERT_EQ(duck_test::upload_rects(*cached), duck_test::upload_rects(*fresh)) << "step " << step;
    }
    // The walk has to reach real answers and real cache hits to mean anything.
    EXPECT_GT(matched, 200);
    EXPECT_GT(repeated, 500);
}

}  // namespace
