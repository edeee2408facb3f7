// Matching textured draws against a DuckStation-layout pack: texupload
// replacements through the tracked uploads under the draw, texpage ones
// through the page grid and hashes of VRAM as it is now. A draw repeats every
// frame, so answers sit in a set-associative cache keyed by the tracking
// generation and the generations of the pages and palette rows under it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "render/hd_textures/duck_texture_pack_internal.h"

namespace duck_pack {

namespace {

// The most parts one answer may hold after duplicates are merged; a longer list becomes -1.
// single_part sizes its array by it, so copying an answer there can't run out of room.
inline constexpr size_t k_max_parts = 64;
inline constexpr size_t k_max_raw_parts = 256;
inline constexpr uint32_t k_max_lookup_candidates = 4096;
inline constexpr uint32_t k_max_lookup_groups = 4096;
// Counts only rectangles hashed afresh, at 2 bytes a word: a 128 x 256 word page costs 64 KiB, so
// 64 of them fit and one more word goes over.
inline constexpr uint64_t k_max_lookup_hashed_bytes = 4 * k_mib;
// The width of a 256-texel page in VRAM words, indexed by depth.
inline constexpr uint32_t k_page_words[3] = {64, 128, 256};

// The finalizer of MurmurHash3. The callers keep only the low bits, so the high bits of a key have
// to be mixed down into them first.
uint64_t fmix64(uint64_t x) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    x ^= x >> 33;
    return x;
}

// Gives 4, 2 and 1 for depths 0, 1 and 2. A depth of 3 would give 0 and make the divisions by it
// fail, so query_rect must have accepted the query first.
uint32_t texels_per_word(uint8_t depth) { return 4u >> depth; }

// Far edges are exclusive, so rectangles that only touch do not meet.
bool meets(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Folds the generation of each 64 x 256 word page under the rectangle into one number, in row
// order, so a change to one of them outdates what was stored with the old value. An empty or
// outside rectangle gives 1.
uint32_t page_hash(const DuckTexturePack& pack, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    uint32_t ph = 1;
    if (!w || !h || y > 511 || x > 1023) return ph;
    // Last row and column are inclusive and clamped to VRAM: x 960 with w 128 ends at min(1087,
    // 1023) / 64 = column 15. The check above keeps w and h from being 0, where the subtraction
    // could wrap.
    const uint32_t row1 = std::min(y + h - 1, 511u) / 256, col1 = std::min(x + w - 1, 1023u) / 64;
    for (uint32_t row = y / 256; row <= row1; ++row)
        for (uint32_t col = x / 64; col <= col1; ++col) ph = (ph * 16777619u) ^ pack.page_generation[row][col];
    return ph;
}

// The pages a draw may sample: its whole page footprint. A texpage group
// hashes words of the footprint outside the sampled box too.
uint32_t footprint_pages(const HdTextureDrawQuery& q) {
    // 1, 2 or 4 columns by depth. query_rect already refuses a page that runs past word 1024, so
    // the second bound is only a backstop for queries it accepted.
    return std::min<uint32_t>(k_page_words[q.depth] / 64, (1024 - q.page_x) / 64);
}

// The working state of one uncached lookup. uploads() and pages() append to `raw`; once
// `over_budget` is set the walk stops and the whole answer is discarded, never returned in part.
struct Lookup {
    Lookup(DuckTexturePack& p, const HdTextureDrawQuery& query, const Rect& r)
        : pack(p), q(query), rect(r), tpw(texels_per_word(query.depth)) {}

    DuckTexturePack& pack;
    const HdTextureDrawQuery& q;
    Rect rect;
    uint32_t tpw;
    uint32_t candidates = 0;
    uint32_t groups = 0;
    uint64_t hashed = 0;
    bool over_budget = false;
    DuckTextureMatch raw[k_max_raw_parts];
    size_t raw_count = 0;
    // The palette hash depends on the word count only; most keys share one.
    uint32_t palette_count = 0;
    // Meaningful only while palette_count is nonzero. The counts asked for are at least 1, so the
    // initial 0 forces the first hash.
    uint64_t palette_value = 0;

    // Tells whether the draw's palette, as VRAM holds it now, hashes to the key's value.
    // Direct-colour draws have no palette and accept only a key whose palette hash is 0.
    bool palette_matches(const DuckTextureKey& key) {
        if (q.depth == DUCK_TEXTURE_C16) return key.palette_hash == 0;
        const uint32_t full = q.depth == DUCK_TEXTURE_P4 ? 16 : 256;
        if (key.palette_min > key.palette_max || key.palette_max >= full) return false;
        if (q.clut_x > 1023 || q.clut_x % 16 || q.clut_y > 511) return false;
        uint32_t count;
        if (key.palette_min == 0 && key.palette_max == full - 1) {
            // A full-range palette is cut at the right edge of VRAM: 256 colours from clut_x 960
            // hash as 64 words. A reduced range that would cross the edge is refused instead.
            count = std::min<uint32_t>(full, 1024 - q.clut_x);
        } else {
            if (q.clut_x + key.palette_max > 1023) return false;
            count = uint32_t(key.palette_max) - key.palette_min + 1;
        }
        // A reduced range still starts at the palette's first entry.
        if (count != palette_count) {
            // A key for entries 16 to 31 gives count 16 and so hashes words 0 to 15 of the
            // palette, not 16 to 31.
            palette_value = duck_texture_hash_words_le(q.vram + size_t(q.clut_y) * 1024 + q.clut_x, count);
            palette_count = count;
        }
        return palette_value == key.palette_hash;
    }

    // Counts keys tried, whether or not they match: the 4096th still passes, the next one ends the
    // lookup.
    bool count_candidate() {
        if (++candidates > k_max_lookup_candidates) over_budget = true;
        return !over_budget;
    }

    // Entry `index` as a part with its top-left texel at (ox, oy), within the
    // VRAM rectangle `r` it was found through.
    void test_part(uint32_t index, int64_t ox, int64_t oy, const Rect& r) {
        const Entry& entry = pack.entries[index];
        const DuckTextureKey& key = entry.key;
        if (!palette_matches(key)) return;
        // Signed 64-bit, because a part that starts left of or above the page has a negative
        // origin.
        const int64_t px = q.page_x, py = q.page_y;
        // The clip is the overlap of the VRAM rectangle, the part and the sampled box, in page
        // texels. With 4 texels a word, page_x 64 and r.x 48, the rectangle starts at -64; with
        // u_min 0 the clip then starts at 0, while the origin stays negative so that texels still
        // line up.
        const int64_t left = std::max({(int64_t(r.x) - px) * tpw, ox, int64_t(q.u_min)});
        const int64_t right = std::min({(int64_t(r.x) + r.w - px) * tpw, ox + key.width, int64_t(q.u_max) + 1});
        const int64_t top = std::max({int64_t(r.y) - py, oy, int64_t(q.v_min)});
        const int64_t bottom = std::min({int64_t(q.v_max) + 1, int64_t(r.y) - py + r.h, oy + key.height});
        if (left >= right || top >= bottom) return;
        if (raw_count >= k_max_raw_parts) {
            over_budget = true;
            return;
        }
        DuckTextureMatch& m = raw[raw_count++];
        m.key = key;
        m.replacement_key = uint64_t(index) + 1;
        // Borrowed from the entry's string, also by the cached copies and the caller's; it dangles
        // once that string is changed or destroyed.
        m.path = entry.path.c_str();
        m.origin_u = int32_t(ox);
        m.origin_v = int32_t(oy);
        m.extent_w = key.width;
        m.extent_h = key.height;
        m.clip_x = int32_t(left);
        m.clip_y = int32_t(top);
        m.clip_w = uint16_t(right - left);
        m.clip_h = uint16_t(bottom - top);
    }

    // Finds entries by the hash taken of the whole source, then places each one from the source's
    // original corner. Only the part of the upload still live in VRAM may show it.
    void uploads() {
        const auto& index = pack.upload_index[q.depth];
        for (const Upload& u : pack.uploads) {
            if (!meets(u.rect, rect)) continue;
            Source& s = *u.source;
            // Set before the index is consulted, so sources without a replacement are marked as
            // well.
            s.used_by_draw = 1;
            if (index.empty()) continue;
            const auto found = index.find(s.hash);
            if (found == index.end()) continue;
            for (const uint32_t e : found->second) {
                if (!count_candidate()) return;
                const DuckTextureKey& key = pack.entries[e].key;
                // An equal hash is not enough; the upload's size in words and rows must agree too.
                if (key.source_width != s.rect.w || key.source_height != s.rect.h) continue;
                const Rect area{s.rect.x + key.offset_x / tpw, s.rect.y + key.offset_y, key.width / tpw, key.height};
                if (!meets(area, rect)) continue;
                // The origin in page texels: a source at x 272 on a page at 256, with 4 texels a
                // word and offset_x 8, gives 8 + 4 * 16 = 72. Passing u.rect rather than s.rect
                // keeps the clip off words no longer belonging to this upload.
                test_part(e, int64_t(key.offset_x) + int64_t(tpw) * (int64_t(s.rect.x) - q.page_x),
                          int64_t(s.rect.y) + key.offset_y - q.page_y, u.rect);
                if (over_budget) return;
            }
        }
    }

    // Hashes a VRAM rectangle through a direct-mapped cache. The bit fields of slot_key may
    // overlap for wide rectangles, which only costs collisions, because the slot's own fields are
    // compared in full.
    uint64_t group_hash(const Rect& r) {
        const uint32_t ph = page_hash(pack, r.x, r.y, r.w, r.h);
        const uint64_t slot_key = uint64_t(r.x) | uint64_t(r.y) << 10 | uint64_t(r.w) << 20 | uint64_t(r.h) << 26;
        HashRectEntry& slot =
            pack.hash_rect_cache[fmix64(slot_key ^ (reinterpret_cast<uintptr_t>(q.vram) >> 4)) & 0xFFFF];
        if (slot.vram == q.vram && slot.x == r.x && slot.y == r.y && slot.w == r.w && slot.h == r.h &&
            slot.epoch == pack.cache_epoch && slot.page_hash == ph)
            return slot.hash;
        slot = HashRectEntry{
            q.vram,           r.x, r.y, r.w, r.h, duck_texture_hash_rect(q.vram, q.vram_words, r.x, r.y, r.w, r.h),
            pack.cache_epoch, ph};
        // Charged on a miss only. The slot is already filled, so even a lookup that ends over
        // budget leaves its hash for the next one.
        hashed += 2ull * r.w * r.h;
        if (hashed > k_max_lookup_hashed_bytes) over_budget = true;
        return slot.hash;
    }

    void pages() {
        // Skips 0 when the counter wraps, since 0 is the stamp of a group never visited.
        if (++pack.visit_stamp == 0) pack.visit_stamp = 1;
        const uint32_t stamp = pack.visit_stamp;
        const auto& grid = pack.page_grids[q.depth];
        // Cells are 16 texels wide and both ends count: u 20 to 40 visits columns 1 and 2.
        for (uint32_t row = q.v_min / 16u; row <= q.v_max / 16u; ++row) {
            for (uint32_t col = q.u_min / 16u; col <= q.u_max / 16u; ++col) {
                for (PageGroup* g : grid.cells[row][col]) {
                    // A group is listed in each cell it touches; the stamp has it handled once per
                    // lookup.
                    if (g->visit_stamp == stamp) continue;
                    g->visit_stamp = stamp;
                    // Sharing a cell does not mean overlapping the sampled box, so the exact test
                    // comes before the costly hash.
                    if (!(g->x <= q.u_max && q.u_min < g->x + g->w && g->y <= q.v_max && q.v_min < g->y + g->h))
                        continue;
                    const Rect area{g->x / tpw + q.page_x, g->y + q.page_y, g->w / tpw, g->h};
                    if (!meets(area, rect)) continue;
                    if (++groups > k_max_lookup_groups) {
                        over_budget = true;
                        return;
                    }
                    // Covers the group's whole area, including words this draw does not sample.
                    const uint64_t hash = group_hash(area);
                    if (over_budget) return;
                    const auto found = g->by_hash.find(hash);
                    if (found == g->by_hash.end()) continue;
                    for (const uint32_t e : found->second) {
                        if (!count_candidate()) return;
                        test_part(e, g->x, g->y, area);
                        if (over_budget) return;
                    }
                }
            }
        }
    }
};

// Twins show the same texture at the same place. The semitransparent flag and the replacement key
// are left out, so variants of a texture that differ only in that flag compare equal.
bool same_part(const DuckTextureMatch& a, const DuckTextureMatch& b) {
    return a.key.kind == b.key.kind && a.key.mode == b.key.mode && a.key.texture_hash == b.key.texture_hash &&
           a.key.palette_hash == b.key.palette_hash && a.key.palette_min == b.key.palette_min &&
           a.key.palette_max == b.key.palette_max && a.origin_u == b.origin_u && a.origin_v == b.origin_v &&
           a.extent_w == b.extent_w && a.extent_h == b.extent_h && a.clip_x == b.clip_x && a.clip_y == b.clip_y &&
           a.clip_w == b.clip_w && a.clip_h == b.clip_h;
}

// Texpage parts come first, then larger areas. Entry index and clip position break ties, so the
// order does not depend on which part was found first.
bool earlier_part(const DuckTextureMatch& a, const DuckTextureMatch& b) {
    if (a.key.kind != b.key.kind) return a.key.kind == DUCK_TEXTURE_TEXPAGE;
    const uint32_t area_a = uint32_t(a.extent_w) * a.extent_h, area_b = uint32_t(b.extent_w) * b.extent_h;
    if (area_a != area_b) return area_a > area_b;
    if (a.replacement_key != b.replacement_key) return a.replacement_key < b.replacement_key;
    if (a.clip_y != b.clip_y) return a.clip_y < b.clip_y;
    return a.clip_x < b.clip_x;
}

// Marks the pages and palette cells the draw depends on. Page bits 0 to 15 are the upper row and
// 16 to 31 the lower: page_x 128, page_y 256 at 8 bits sets bits 18 and 19. Palette bits stand for
// 32 words by 16 rows.
void note_sampled(DuckTexturePack& pack, const HdTextureDrawQuery& q) {
    const uint32_t first = q.page_x / 64 + (q.page_y >= 256 ? 16 : 0);
    for (uint32_t i = 0; i < footprint_pages(q); ++i) pack.page_usage |= 1u << (first + i);
    if (q.depth == DUCK_TEXTURE_C16 || q.clut_y > 511 || q.clut_x > 1023) return;
    const uint32_t last = std::min<uint32_t>(q.clut_x + (q.depth == DUCK_TEXTURE_P4 ? 15 : 255), 1023);
    for (uint32_t bit = q.clut_x / 32; bit <= last / 32; ++bit) pack.clut_usage[q.clut_y / 16] |= 1u << bit;
}

// When the parts don't fit it gives -1 and copies none, leaving *out_count at the 0 its caller
// set. The empty case skips memcpy because `out` may be null when capacity is 0.
int copy_out(const std::vector<DuckTextureMatch>& parts, int result, DuckTextureMatch* out, size_t capacity,
             size_t* out_count) {
    if (parts.size() > capacity) return -1;
    if (!parts.empty()) std::memcpy(out, parts.data(), parts.size() * sizeof(DuckTextureMatch));
    *out_count = parts.size();
    return result;
}

}  // namespace

// Establishes what the lookup relies on: a depth that can index the per-mode arrays, ordered
// bounds and a page wholly inside VRAM. `out` is written only on success.
bool query_rect(const HdTextureDrawQuery& q, Rect& out) {
    if (!q.vram || q.vram_words < k_duck_texture_vram_words || q.depth > 2) return false;
    if (q.u_min > q.u_max || q.v_min > q.v_max) return false;
    if (q.page_x % 64 || q.page_x >= 1024 || (q.page_y != 0 && q.page_y != 256)) return false;
    if (q.page_x + k_page_words[q.depth] > 1024) return false;
    const uint32_t tpw = texels_per_word(q.depth);
    // Both ends are rounded down to words before subtracting: u 5 to 10 at 4 texels a word covers
    // words 1 and 2, so w is 2.
    const Rect r{q.page_x + q.u_min / tpw, q.page_y + uint32_t(q.v_min), q.u_max / tpw - q.u_min / tpw + 1u,
                 uint32_t(q.v_max) - q.v_min + 1u};
    if (!r.w || !r.h || q.page_x + q.u_max / tpw >= 1024 || r.y + r.h > 512) return false;
    out = r;
    return true;
}

}  // namespace duck_pack

using namespace duck_pack;

// Returns 1 with the parts in earlier_part order, 0 for no match, 2 when a matched entry's name
// was duplicated, and -1 for bad arguments, an exceeded limit, too small a buffer or failed
// allocation. Only 1 comes with parts.
extern "C" int duck_texture_pack_match_parts(DuckTexturePack* pack, const HdTextureDrawQuery* query,
                                             int semi_transparent, DuckTextureMatch* out, size_t capacity,
                                             size_t* out_count) {
    if (!pack || !query || !out_count || (!out && capacity)) return -1;
    *out_count = 0;
    const HdTextureDrawQuery& q = *query;
    Rect rect;
    if (!query_rect(q, rect)) return 0;
    const uint8_t flag = semi_transparent ? 1 : 0;
    // Fields overlap under the XOR, so different queries can share a signature. It picks the set
    // and rejects quickly; the hit test below still compares each field.
    const uint64_t signature =
        ((uint64_t(flag) << 21) | q.page_x | (uint64_t(q.page_y) << 10) | (uint64_t(q.depth) << 19)) ^
        ((uint64_t(q.clut_x) << 24) | (uint64_t(q.clut_y) << 34)) ^
        ((uint64_t(q.u_min) << 32) | (uint64_t(q.v_min) << 40) | (uint64_t(q.u_max) << 48) |
         (uint64_t(q.v_max) << 56)) ^
        (reinterpret_cast<uintptr_t>(q.vram) >> 4);
    DuckTexturePack::FastMatchSet& set = pack->fast_match_sets[fmix64(signature) & (k_fast_match_set_count - 1)];
    const uint32_t ph = page_hash(*pack, q.page_x, q.page_y, footprint_pages(q) * 64, 256);
    const uint32_t palette_generation =
        q.depth != DUCK_TEXTURE_C16 && q.clut_y <= 511 ? pack->clut_generation[q.clut_y / 16] : 0;

    // Answers of 0, 2 and -1 are cached like matches, so a draw that went over budget is not
    // searched again until a generation moves or its way is replaced.
    for (const auto& way : set.ways) {
        if (way.generation == pack->generation && way.page_hash == ph && way.palette_generation == palette_generation &&
            way.signature == signature && way.page_x == q.page_x && way.page_y == q.page_y &&
            way.palette_x == q.clut_x && way.palette_y == q.clut_y && way.depth == q.depth && way.u_min == q.u_min &&
            way.u_max == q.u_max && way.v_min == q.v_min && way.v_max == q.v_max && way.semi_transparent == flag &&
            way.vram == q.vram)
            return copy_out(way.matches, way.result, out, capacity, out_count);
    }

    try {
        // Noted before anything is hashed, so a write under what this lookup
        // read always moves the generations its answers are kept by.
        note_sampled(*pack, q);
        Lookup lookup(*pack, q, rect);
        lookup.uploads();
        // Skipped once over budget, as the answer is already -1.
        if (!lookup.over_budget) lookup.pages();

        std::vector<DuckTextureMatch> parts;
        int result;
        if (lookup.over_budget) {
            // Noted once while the flag stays set, or a draw repeated each frame would fill the
            // notes.
            if (!pack->budget_noted) {
                note(*pack, "page candidate geometry/hash budget exceeded");
                pack->budget_noted = 1;
            }
            result = -1;
        } else {
            for (size_t i = 0; i < lookup.raw_count; ++i) {
                const DuckTextureMatch& m = lookup.raw[i];
                // The first of two twins stays, unless only the later one has the draw's
                // semitransparency. A part without a twin is kept even if its flag differs from
                // the draw's.
                auto twin = std::find_if(parts.begin(), parts.end(),
                                         [&](const DuckTextureMatch& d) { return same_part(d, m); });
                if (twin == parts.end()) {
                    parts.push_back(m);
                } else if (m.key.semitransparent == flag && twin->key.semitransparent != flag) {
                    *twin = m;
                }
            }
            const bool ambiguous = std::any_of(parts.begin(), parts.end(), [&](const DuckTextureMatch& m) {
                return pack->entries[m.replacement_key - 1].duplicated;
            });
            // Too many parts outranks ambiguity, and ambiguity outranks a match.
            result = parts.size() > k_max_parts ? -1 : ambiguous ? 2 : parts.empty() ? 0 : 1;
            if (result != 1) parts.clear();
            std::stable_sort(parts.begin(), parts.end(), earlier_part);
        }

        // Round robin; the 8-bit counter wraps at 256, a multiple of 4, so the rotation stays
        // even.
        auto& way = set.ways[set.next++ % k_fast_match_ways];
        // Copied before the identifying fields because it can throw: a failed copy then never
        // leaves the new query's signature on a way.
        way.matches = parts;
        way.signature = signature;
        way.page_x = q.page_x;
        way.page_y = q.page_y;
        way.palette_x = q.clut_x;
        way.palette_y = q.clut_y;
        way.depth = q.depth;
        way.u_min = q.u_min;
        way.u_max = q.u_max;
        way.v_min = q.v_min;
        way.v_max = q.v_max;
        way.semi_transparent = flag;
        way.result = int8_t(result);
        way.generation = pack->generation;
        way.page_hash = ph;
        way.palette_generation = palette_generation;
        way.vram = q.vram;
        // Comes after the way is stored, so a call refused for a small buffer can be repeated with
        // a larger one and answered from the cache.
        return copy_out(parts, result, out, capacity, out_count);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

namespace {

// Reduces the parts to the one whose clip covers the entire sampled box: u 0 to 63 needs clip_x 0
// and clip_w 64 or more. None gives 0, two give 2, and `out` stays zeroed unless the result is 1.
int single_part(DuckTexturePack* pack, const HdTextureDrawQuery* query, int semi_transparent, DuckTextureMatch* out) {
    if (!out) return -1;
    *out = {};
    if (!pack || !query) return -1;
    DuckTextureMatch parts[k_max_parts];
    size_t count = 0;
    const int result = duck_texture_pack_match_parts(pack, query, semi_transparent, parts, k_max_parts, &count);
    if (result != 1) return result;
    const DuckTextureMatch* whole = nullptr;
    for (size_t i = 0; i < count; ++i) {
        const DuckTextureMatch& m = parts[i];
        if (m.clip_x <= query->u_min && m.clip_y <= query->v_min && query->u_max < m.clip_x + m.clip_w &&
            query->v_max < m.clip_y + m.clip_h) {
            if (whole) return 2;
            whole = &m;
        }
    }
    if (!whole) return 0;
    *out = *whole;
    return 1;
}

}  // namespace

// Matches as an opaque draw, so among twins the key without the semitransparent flag is preferred.
extern "C" int duck_texture_pack_match(DuckTexturePack* pack, const HdTextureDrawQuery* query, DuckTextureMatch* out) {
    return single_part(pack, query, 0, out);
}

extern "C" int duck_texture_pack_match_draw(DuckTexturePack* pack, const HdTextureDrawQuery* query,
                                            int semi_transparent, DuckTextureMatch* out) {
    return single_part(pack, query, semi_transparent, out);
}
