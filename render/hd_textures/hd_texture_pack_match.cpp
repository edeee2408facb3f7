// Matching a textured draw: the oldest tracked upload that still holds every
// word the draw can sample gives the texture hash, the draw's CLUT the
// palette key. Runs on every textured draw, so it looks only at the uploads
// indexed under the sampled area and allocates nothing once warm.
#include <bit>
#include <cstring>
#include <vector>

#include "render/hd_textures/hd_texture_pack_internal.h"
#include "runtime/cdrom/hash.h"

namespace hd_pack {

namespace {

// Scratch of the matching thread (the tracker's thread): reused between draws.
struct MatchScratch {
    // Candidate serials in ascending order without repeats, as upload_index_collect leaves them.
    std::vector<uint64_t> serials;
    // What is still uncovered, and the result of the current cut. They are swapped after each cut
    // so both keep their capacity.
    std::vector<Fragment> remaining, next;
};
thread_local MatchScratch s_scratch;

// Takes and returns the raw CRC state. The caller seeds it with 0xFFFFFFFF and inverts the end
// result, so a run split in two can be chained. Words are hashed low byte first on either kind of
// host: 0x1234 goes in as 34 12.
uint32_t crc32_words(uint32_t crc, const uint16_t* words, uint64_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        return crc32_update(crc, words, count * 2);
    } else {
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t bytes[2] = {uint8_t(words[i]), uint8_t(words[i] >> 8)};
            crc = crc32_update(crc, bytes, 2);
        }
        return crc;
    }
}

// Cuts the upload's fragments out of the rectangle one after another; the rectangle is covered
// once nothing is left. A 64-word-wide rectangle over two fragments of 32 words shrinks to its
// right half, then to nothing, although neither fragment holds it alone.
bool covered(const Rect& rect, const Upload& u, MatchScratch& s) {
    s.remaining.assign(1, Fragment{rect.x, rect.y, rect.w, rect.h, 0, 0});
    for (const Fragment& f : u.fragments) {
        s.next.clear();
        const Rect cut{f.x, f.y, f.w, f.h};
        for (const Fragment& piece : s.remaining) subtract_fragment(piece, cut, s.next);
        s.remaining.swap(s.next);
        if (s.remaining.empty()) return true;
    }
    return s.remaining.empty();
}

}  // namespace

}  // namespace hd_pack

using namespace hd_pack;

extern "C" uint32_t hd_texture_crc32_words_le(const uint16_t* words, uint64_t count) {
    if (!words || count == 0) return 0;
    return ~crc32_words(0xFFFFFFFFu, words, count);
}

// Returns 0 for a direct-colour depth or unusable VRAM. The size check matters because the masked
// row and column below may address any word of VRAM.
extern "C" uint32_t hd_texture_hash_clut(const uint16_t* vram, uint64_t vram_words, uint32_t clut_x,
                                         uint32_t clut_y, uint8_t depth) {
    if (depth >= 2 || !vram || vram_words < k_vram_words) return 0;
    const uint32_t entries = depth == 0 ? 16 : 256;
    const uint32_t x = clut_x & (k_vram_width - 1);
    const uint16_t* row = vram + size_t(clut_y & (k_vram_height - 1)) * k_vram_width;
    // A palette running past x = 1023 continues at column 0 of the same row.
    const uint32_t first = std::min(entries, k_vram_width - x);
    // With x = 1016 and 16 entries, first is 8: columns 1016 to 1023 are hashed, then columns 0 to
    // 7 on the same CRC state. The result equals that of the same 16 words stored in one run.
    uint32_t crc = crc32_words(0xFFFFFFFFu, row + x, first);
    if (first < entries) crc = crc32_words(crc, row, entries - first);
    return ~crc;
}

// Returns -1 for an unusable query, 0 for no match, 1 for a match and 2 when the choice is
// ambiguous. The result is cleared first and filled just before returning 1, so any other answer
// leaves it empty.
extern "C" int hd_texture_pack_match(const HdTexturePack* pack, const HdTextureDrawQuery* query,
                                     HdTexturePackMatch* match) {
    if (match) *match = {};
    if (!pack || !query || query->depth > 2 || !query->vram || query->vram_words < k_vram_words) return -1;
    const HdTextureDrawQuery& q = *query;
    // Turns texels into 16-bit words: four texels per word at depth 0, two at depth 1, one at
    // depth 2.
    const uint32_t shift = q.depth == 0 ? 2 : q.depth == 1 ? 1 : 0;

    struct Range {
        uint32_t lo, hi;
    };
    // A maximum below the minimum means the coordinate runs past 255 and starts again at 0. u_min
    // = 240 with u_max = 15 becomes 240..255 and 0..15.
    Range us[2], vs[2];
    const int u_count = q.u_max < q.u_min ? 2 : 1;
    const int v_count = q.v_max < q.v_min ? 2 : 1;
    if (u_count == 2) {
        us[0] = {q.u_min, 255};
        us[1] = {0, q.u_max};
    } else {
        us[0] = {q.u_min, q.u_max};
    }
    if (v_count == 2) {
        vs[0] = {q.v_min, 255};
        vs[1] = {0, q.v_max};
    } else {
        vs[0] = {q.v_min, q.v_max};
    }
    // Two u ranges times two v ranges, each split into up to four pieces at the VRAM edges, gives
    // 16 at most.
    Rect rects[16];
    int rect_count = 0;
    for (int v = 0; v < v_count; ++v)
        for (int u = 0; u < u_count; ++u) {
            // Both ends are shifted before subtracting. At depth 0, u 3..4 touches words 0 and 1,
            // so the width is 2; shifting the difference instead would give 1 and miss a word.
            const Pieces pieces = physical_fragments(
                q.page_x + (us[u].lo >> shift), q.page_y + vs[v].lo, (us[u].hi >> shift) - (us[u].lo >> shift) + 1,
                vs[v].hi - vs[v].lo + 1);
            for (int i = 0; i < pieces.count; ++i)
                rects[rect_count++] = {pieces.piece[i].x, pieces.piece[i].y, pieces.piece[i].w, pieces.piece[i].h};
        }
    if (rect_count == 0) return -1;

    const uint32_t clut_hash = q.depth == 2 ? 0 : hd_texture_hash_clut(q.vram, q.vram_words, q.clut_x, q.clut_y, q.depth);
    MatchScratch& s = s_scratch;
    upload_index_collect(*pack, rects, rect_count, s.serials);

    const EntryRecord* accepted_entry = nullptr;
    const Upload* accepted_upload = nullptr;
    // Ascending serials mean the oldest candidate is tried first. The entry lookup comes before
    // the coverage test because it is cheaper, and an upload without an entry cannot make the
    // match ambiguous.
    for (uint64_t serial : s.serials) {
        const Upload* u = find_upload(*pack, serial);
        if (!u) continue;
        auto entry = pack->entries.find(make_key(u->hash, clut_hash));
        // The exact palette wins; an entry keyed with k_index_palette is the fallback for draws
        // that use a CLUT.
        if (entry == pack->entries.end() && q.depth != 2) entry = pack->entries.find(make_key(u->hash, k_index_palette));
        if (entry == pack->entries.end()) continue;
        if (u->fragments.empty()) continue;
        bool all = true;
        for (int i = 0; i < rect_count && all; ++i) all = covered(rects[i], *u, s);
        if (!all) continue;
        // A second covering upload with an entry, or an entry marked duplicate, gives 2 instead of
        // an arbitrary pick.
        if (entry->second.duplicate || accepted_entry) return 2;
        accepted_entry = &entry->second;
        accepted_upload = u;
    }
    if (!accepted_entry) return 0;
    if (match) {
        match->texture_hash = accepted_entry->texture_hash;
        match->palette_key = accepted_entry->palette_key;
        // path and label point into the entry's own strings, so they must not be used after that
        // entry is changed or destroyed.
        match->path = accepted_entry->png_path.c_str();
        match->label = accepted_entry->label.c_str();
        match->upload_serial = accepted_upload->serial;
        match->upload_width = accepted_upload->width;
        match->upload_height = accepted_upload->height;
        // The first sampled word, wrapped into VRAM, is located inside the upload. With page_x =
        // 320, u_min = 16 and depth 0, px is 324; in a fragment at x = 320 with src_x = 0,
        // u_origin is 4. The origin counts words, not texels.
        const uint32_t px = (q.page_x + (uint32_t(q.u_min) >> shift)) & (k_vram_width - 1);
        const uint32_t py = (q.page_y + uint32_t(q.v_min)) & (k_vram_height - 1);
        for (const Fragment& f : accepted_upload->fragments)
            if (f.x <= px && px < f.x + f.w && f.y <= py && py < f.y + f.h) {
                match->u_origin = uint16_t(px - f.x + f.src_x);
                match->v_origin = uint16_t(py - f.y + f.src_y);
                break;
            }
    }
    return 1;
}

// Unpacks texpage: bits 0-3 are the page column in steps of 64 words, bit 4 the page row in steps
// of 256 lines, bits 7-8 the depth. 0x9A gives page_x = 640, page_y = 256 and depth 1.
extern "C" int hd_texture_pack_match_draw(const HdTexturePack* pack, uint32_t texpage, uint32_t clut_x,
                                          uint32_t clut_y, uint8_t u_min, uint8_t u_max, uint8_t v_min,
                                          uint8_t v_max, const uint16_t* vram, uint64_t vram_words,
                                          HdTexturePackMatch* match) {
    const uint32_t depth = (texpage >> 7) & 3;
    if (depth == 3) {
        if (match) *match = {};
        return -1;
    }
    HdTextureDrawQuery q{};
    q.page_x = uint16_t((texpage & 15) * 64);
    q.page_y = uint16_t(((texpage >> 4) & 1) * 256);
    q.depth = uint8_t(depth);
    q.u_min = u_min;
    q.u_max = u_max;
    q.v_min = v_min;
    q.v_max = v_max;
    q.clut_x = uint16_t(clut_x);
    q.clut_y = uint16_t(clut_y);
    q.vram = vram;
    q.vram_words = vram_words;
    return hd_texture_pack_match(pack, &q, match);
}

// Uses the same result codes as matching, but looks up the exact key without falling back to
// k_index_palette.
extern "C" int hd_texture_pack_lookup(const HdTexturePack* pack, uint32_t texture_hash, uint32_t palette_key,
                                      HdTexturePackEntryInfo* info) {
    if (info) *info = {};
    if (!pack) return -1;
    const auto entry = pack->entries.find(make_key(texture_hash, palette_key));
    if (entry == pack->entries.end()) return 0;
    if (entry->second.duplicate) return 2;
    if (info) {
        info->texture_hash = entry->second.texture_hash;
        info->palette_key = entry->second.palette_key;
        info->path = entry->second.png_path.c_str();
        info->label = entry->second.label.c_str();
    }
    return 1;
}

extern "C" uint32_t hd_texture_pack_identity(const HdTexturePack* pack) { return pack ? pack->identity : 0; }

extern "C" int hd_texture_pack_has_texture(const HdTexturePack* pack, uint32_t texture_hash) {
    return pack && pack->texture_hashes.count(texture_hash) ? 1 : 0;
}
