// GSUB ligature lookups (type 4, also behind type 7 extensions), read with
// every offset bounded by the table.
#include "launcher/services/emoji_gsub.h"

#include <algorithm>
#include <cstring>

namespace vivova_emoji {
namespace {

constexpr uint16_t k_ligature = 4;
constexpr uint16_t k_extension = 7;
// Compared as four raw bytes with the tag that opens each feature record.
constexpr const char* k_features[] = {"ccmp", "liga", "clig", "rlig"};

// A big-endian view that does not own its bytes; the buffer must outlive it.
struct Bytes {
    const uint8_t* data;
    size_t size;
    // Written as a subtraction because at + n could wrap; at <= size is tested first so that size
    // - at cannot.
    bool has(size_t at, size_t n) const { return at <= size && n <= size - at; }
    // 0 past the end; callers check `has` for what they must not guess.
    uint16_t u16(size_t at) const { return has(at, 2) ? uint16_t(data[at] << 8 | data[at + 1]) : 0; }
    uint32_t u32(size_t at) const { return has(at, 4) ? uint32_t(u16(at)) << 16 | u16(at + 2) : 0; }
};

// The coverage index of `glyph`, or -1.
int coverage_index(const Bytes& b, size_t at, uint32_t glyph) {
    const uint16_t format = b.u16(at);
    const uint16_t count = b.u16(at + 2);
    if (format == 1) {
        // Checking the whole array once means no probe of the search can read a made-up 0. The
        // search relies on the glyph ids being sorted.
        if (!b.has(at + 4, size_t(count) * 2)) return -1;
        int lo = 0, hi = int(count) - 1;
        while (lo <= hi) {
            const int mid = (lo + hi) / 2;
            const uint16_t g = b.u16(at + 4 + size_t(mid) * 2);
            if (g == glyph) return mid;
            if (g < glyph) lo = mid + 1;
            else hi = mid - 1;
        }
        return -1;
    }
    if (format == 2) {
        if (!b.has(at + 4, size_t(count) * 6)) return -1;
        int lo = 0, hi = int(count) - 1;
        while (lo <= hi) {
            const int mid = (lo + hi) / 2;
            const size_t r = at + 4 + size_t(mid) * 6;
            // Each range holds its first glyph, last glyph and the index of the first: for 10..20
            // starting at 5, glyph 12 has index 7.
            const uint16_t first = b.u16(r), last = b.u16(r + 2);
            if (glyph < first) hi = mid - 1;
            else if (glyph > last) lo = mid + 1;
            else return int(b.u16(r + 4) + (glyph - first));
        }
    }
    return -1;
}

// Tries the ligature subtable at `sub` at position i; true when it replaced.
bool apply_at(const Bytes& b, size_t sub, std::vector<ShapedGlyph>& glyphs, size_t i) {
    if (b.u16(sub) != 1) return false;
    const int index = coverage_index(b, sub + b.u16(sub + 2), glyphs[i].glyph);
    // The reader has checked the array of set offsets up to this count, so a smaller index stays
    // inside it.
    if (index < 0 || index >= int(b.u16(sub + 4))) return false;
    // Offsets nest: a set is relative to the subtable, a ligature to its set.
    const size_t set = sub + b.u16(sub + 6 + size_t(index) * 2);
    const uint16_t count = b.u16(set);
    // The first match wins, so a longer ligature is found only if the font lists it before a
    // shorter one that also fits.
    for (uint16_t k = 0; k < count; ++k) {
        const size_t lig = set + b.u16(set + 2 + size_t(k) * 2);
        const uint16_t components = b.u16(lig + 2);
        // The count includes the first glyph, already matched through the coverage, so only
        // components - 1 ids are stored. Zero would underflow that.
        if (components == 0 || !b.has(lig + 4, size_t(components - 1) * 2)) continue;
        if (i + components > glyphs.size()) continue;
        bool match = true;
        for (uint16_t c = 1; c < components && match; ++c)
            match = glyphs[i + c].glyph == b.u16(lig + 4 + size_t(c - 1) * 2);
        if (!match) continue;
        // The ligature is visible even if it swallowed joiners or tags. With 3 components at i =
        // 0, five glyphs become three.
        glyphs[i] = ShapedGlyph{b.u16(lig), true};
        glyphs.erase(glyphs.begin() + std::ptrdiff_t(i + 1), glyphs.begin() + std::ptrdiff_t(i + components));
        return true;
    }
    return false;
}

}  // namespace

bool gsub_ligatures_read(const uint8_t* table, size_t size, GsubLigatures* out) {
    *out = GsubLigatures{};
    const Bytes b{table, size};
    if (!table || !b.has(0, 10) || b.u16(0) != 1) return false;
    // The script list at offset 4 is not read, so features apply whatever script or language names
    // them.
    const size_t features = b.u16(6), lookups = b.u16(8);
    const uint16_t feature_count = b.u16(features);
    const uint16_t lookup_count = b.u16(lookups);
    // The tag comparison below reads the table directly instead of through Bytes, so the feature
    // records must be proven in range here.
    if (!b.has(features + 2, size_t(feature_count) * 6) || !b.has(lookups + 2, size_t(lookup_count) * 2)) return false;
    // The lookups the features name, applied in lookup-list order.
    std::vector<uint16_t> wanted;
    for (uint16_t f = 0; f < feature_count; ++f) {
        const size_t record = features + 2 + size_t(f) * 6;
        const bool named = std::any_of(std::begin(k_features), std::end(k_features),
                                       [&](const char* tag) { return std::memcmp(table + record, tag, 4) == 0; });
        if (!named) continue;
        const size_t feature = features + b.u16(record + 4);
        const uint16_t n = b.u16(feature + 2);
        if (!b.has(feature + 4, size_t(n) * 2)) return false;
        for (uint16_t k = 0; k < n; ++k) {
            const uint16_t lookup = b.u16(feature + 4 + size_t(k) * 2);
            // An index past the lookup list is dropped without rejecting the table.
            if (lookup < lookup_count) wanted.push_back(lookup);
        }
    }
    // Two features may name the same lookup, which must run once: {5, 2, 5} becomes {2, 5}.
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    for (uint16_t l : wanted) {
        const size_t lookup = lookups + b.u16(lookups + 2 + size_t(l) * 2);
        const uint16_t type = b.u16(lookup);
        const uint16_t subtables = b.u16(lookup + 4);
        if (!b.has(lookup + 6, size_t(subtables) * 2)) return false;
        for (uint16_t s = 0; s < subtables; ++s) {
            size_t sub = lookup + b.u16(lookup + 6 + size_t(s) * 2);
            uint16_t sub_type = type;
            if (type == k_extension) {
                if (b.u16(sub) != 1) continue;
                sub_type = b.u16(sub + 2);
                // The 32-bit offset is relative to the extension subtable itself: one at 100 with
                // offset 5000 leads to 5100.
                sub += b.u32(sub + 4);
            }
            if (sub_type != k_ligature || !b.has(sub, 6)) continue;
            // apply_at reads a set offset by coverage index without a check of its own, relying on
            // this one.
            if (!b.has(sub + 6, size_t(b.u16(sub + 4)) * 2)) return false;
            out->subtables.push_back(uint32_t(sub));
        }
        // Pushed even when the lookup added nothing, which leaves an empty range: 2, 0 and 1
        // subtables give ends 2, 2, 3.
        out->lookup_ends.push_back(uint32_t(out->subtables.size()));
    }
    // The stored offsets refer to this copy, so the caller's buffer may go away afterwards.
    if (!out->subtables.empty()) out->table.assign(table, table + size);
    return true;
}

void gsub_ligatures_apply(const GsubLigatures& gsub, std::vector<ShapedGlyph>* glyphs) {
    if (gsub.subtables.empty()) return;
    const Bytes b{gsub.table.data(), gsub.table.size()};
    size_t first = 0;
    // A lookup passes over all the glyphs before the next begins, so later lookups can join
    // ligatures made by earlier ones.
    for (uint32_t end : gsub.lookup_ends) {
        // The size is read again each time because a match shortens the list. After a match i
        // moves on, so the new ligature is not tried again in the same lookup.
        for (size_t i = 0; i < glyphs->size(); ++i)
            for (size_t s = first; s < end; ++s)
                if (apply_at(b, gsub.subtables[s], *glyphs, i)) break;
        first = end;
    }
}

}  // namespace vivova_emoji
