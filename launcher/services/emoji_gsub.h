// The ligature substitutions of an OpenType font's GSUB table, which turn a
// colour font's glyph runs (joined people, skin tones, keycaps, flags) into the
// single glyphs it draws for them. Only ligature lookups of the ccmp, liga,
// clig and rlig features are applied; contextual lookups are not.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vivova_emoji {

struct GsubLigatures {
    std::vector<uint8_t> table;       // the GSUB table's bytes
    std::vector<uint32_t> subtables;  // offsets of ligature subtables, in lookup order, each ending a lookup
    std::vector<uint32_t> lookup_ends;  // index into `subtables` where each lookup ends
};

struct ShapedGlyph {
    uint32_t glyph;
    bool visible;  // false for joiners and tags the font has glyphs for
};

// Reads the ligature lookups; false (and `out` empty) for a table that does
// not hold together. Every offset is checked against the table's size.
bool gsub_ligatures_read(const uint8_t* table, size_t size, GsubLigatures* out);
// Replaces each run the lookups name by its ligature, lookup by lookup.
void gsub_ligatures_apply(const GsubLigatures& gsub, std::vector<ShapedGlyph>* glyphs);

}  // namespace vivova_emoji
