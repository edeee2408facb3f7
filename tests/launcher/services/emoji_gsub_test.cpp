// GSUB ligature lookups on hand-built tables: what they replace, lookup order,
// extension lookups, and tables cut short or pointing outside themselves.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "launcher/services/emoji_gsub.h"

namespace {

using vivova_emoji::GsubLigatures;
using vivova_emoji::ShapedGlyph;

struct Writer {
    std::vector<uint8_t> b;
    size_t u16(uint32_t v) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
        return b.size() - 2;
    }
    void u32(uint32_t v) { u16(v >> 16), u16(v & 0xFFFF); }
    void tag(const char* t) { b.insert(b.end(), t, t + 4); }
    void patch16(size_t at, uint32_t v) { b[at] = uint8_t(v >> 8), b[at + 1] = uint8_t(v); }
    size_t here() const { return b.size(); }
};

struct Lig {
    uint16_t glyph;
    std::vector<uint16_t> components;  // the first included
};

// A GSUB table whose "ccmp" feature names one lookup per entry of `lookups`,
// each a single ligature subtable (behind an extension when asked). Every
// ligature of one lookup starts with the same first glyph.
std::vector<uint8_t> gsub(const std::vector<std::vector<Lig>>& lookups, bool extension = false,
                          const char* feature_tag = "ccmp") {
    Writer w;
    w.u16(1), w.u16(0);
    const size_t script_at = w.u16(0), feature_at = w.u16(0), lookup_at = w.u16(0);
    w.patch16(script_at, uint32_t(w.here()));
    w.u16(0);  // no scripts: features are taken from the feature list
    w.patch16(feature_at, uint32_t(w.here()));
    const size_t features = w.here();
    w.u16(1);
    w.tag(feature_tag);
    w.u16(8);  // the feature right after its one record
    w.u16(0), w.u16(uint32_t(lookups.size()));
    for (size_t i = lookups.size(); i-- > 0;) w.u16(uint32_t(i));  // listed backwards: order is the list's
    (void)features;
    w.patch16(lookup_at, uint32_t(w.here()));
    const size_t list = w.here();
    w.u16(uint32_t(lookups.size()));
    std::vector<size_t> slots;
    for (size_t i = 0; i < lookups.size(); ++i) slots.push_back(w.u16(0));
    for (size_t i = 0; i < lookups.size(); ++i) {
        const size_t lookup = w.here();
        w.patch16(slots[i], uint32_t(lookup - list));
        w.u16(extension ? 7 : 4), w.u16(0), w.u16(1);
        const size_t sub_slot = w.u16(0);
        size_t sub = w.here();
        w.patch16(sub_slot, uint32_t(sub - lookup));
        if (extension) {
            w.u16(1), w.u16(4), w.u32(8);
            sub = w.here();
        }
        // Format 1: coverage of the first glyph, one ligature set.
        w.u16(1);
        const size_t cov_slot = w.u16(0);
        w.u16(1);
        const size_t set_slot = w.u16(0);
        w.patch16(cov_slot, uint32_t(w.here() - sub));
        w.u16(1), w.u16(1), w.u16(lookups[i][0].components[0]);
        const size_t set = w.here();
        w.patch16(set_slot, uint32_t(set - sub));
        w.u16(uint32_t(lookups[i].size()));
        std::vector<size_t> lig_slots;
        for (size_t k = 0; k < lookups[i].size(); ++k) lig_slots.push_back(w.u16(0));
        for (size_t k = 0; k < lookups[i].size(); ++k) {
            w.patch16(lig_slots[k], uint32_t(w.here() - set));
            const Lig& l = lookups[i][k];
            w.u16(l.glyph), w.u16(uint32_t(l.components.size()));
            for (size_t c = 1; c < l.components.size(); ++c) w.u16(l.components[c]);
        }
    }
    return w.b;
}

std::vector<ShapedGlyph> glyphs(std::initializer_list<uint32_t> ids) {
    std::vector<ShapedGlyph> out;
    for (uint32_t g : ids) out.push_back({g, g != 6});  // 6 plays the joiner
    return out;
}

std::vector<uint32_t> ids(const std::vector<ShapedGlyph>& g) {
    std::vector<uint32_t> out;
    for (const ShapedGlyph& s : g) out.push_back(s.glyph);
    return out;
}

TEST(EmojiGsub, LigaturesReplaceTheirRuns) {
    // The longer ligature comes first in its set, as fonts order them.
    for (bool extension : {false, true}) {
        const auto table = gsub({{{90, {5, 6, 7}}, {91, {5, 6}}}}, extension);
        GsubLigatures g;
        ASSERT_TRUE(vivova_emoji::gsub_ligatures_read(table.data(), table.size(), &g)) << extension;
        struct Case {
            std::vector<ShapedGlyph> in;
            std::vector<uint32_t> out;
        } cases[] = {
            {glyphs({5, 6, 7, 8}), {90, 8}},
            {glyphs({5, 6, 8}), {91, 8}},
            {glyphs({8, 5, 6, 7, 5, 6, 7}), {8, 90, 90}},
            {glyphs({5}), {5}},
            {glyphs({6, 7}), {6, 7}},
            {glyphs({}), {}},
        };
        for (Case& c : cases) {
            vivova_emoji::gsub_ligatures_apply(g, &c.in);
            EXPECT_EQ(ids(c.in), c.out) << extension;
            for (const ShapedGlyph& s : c.in) EXPECT_TRUE(s.glyph < 90 || s.visible);
        }
    }
}

TEST(EmojiGsub, LookupsApplyInListOrderAndOnlyForShapingFeatures) {
    // Lookup 0 makes 40 of 1 2; lookup 1 makes 50 of 40 3.
    const auto table = gsub({{{40, {1, 2}}}, {{50, {40, 3}}}});
    GsubLigatures g;
    ASSERT_TRUE(vivova_emoji::gsub_ligatures_read(table.data(), table.size(), &g));
    auto run = glyphs({1, 2, 3});
    vivova_emoji::gsub_ligatures_apply(g, &run);
    EXPECT_EQ(ids(run), (std::vector<uint32_t>{50}));
    // A feature the text is not shaped with changes nothing.
    const auto other = gsub({{{40, {1, 2}}}}, false, "smcp");
    ASSERT_TRUE(vivova_emoji::gsub_ligatures_read(other.data(), other.size(), &g));
    run = glyphs({1, 2});
    vivova_emoji::gsub_ligatures_apply(g, &run);
    EXPECT_EQ(ids(run), (std::vector<uint32_t>{1, 2}));
}

TEST(EmojiGsub, TablesCutShortOrCorruptedAreReadSafely) {
    const auto good = gsub({{{90, {5, 6, 7}}, {91, {5, 6}}}}, true);
    GsubLigatures g;
    EXPECT_FALSE(vivova_emoji::gsub_ligatures_read(nullptr, 0, &g));
    // Every prefix, and every byte set to 0xFF in turn: never a read outside
    // the table (the address checker watches), and whatever is read applies
    // without harm.
    for (size_t n = 0; n <= good.size(); ++n) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(n));
        vivova_emoji::gsub_ligatures_read(cut.data(), cut.size(), &g);
        auto run = glyphs({5, 6, 7});
        vivova_emoji::gsub_ligatures_apply(g, &run);
        EXPECT_FALSE(run.empty());
    }
    for (size_t i = 0; i < good.size(); ++i) {
        std::vector<uint8_t> bad = good;
        bad[i] = 0xFF;
        vivova_emoji::gsub_ligatures_read(bad.data(), bad.size(), &g);
        auto run = glyphs({5, 6, 7});
        vivova_emoji::gsub_ligatures_apply(g, &run);
        EXPECT_FALSE(run.empty());
    }
}

}  // namespace
