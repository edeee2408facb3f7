// Upload tracking: every finished upload is kept as the fragments of it still
// intact in VRAM, so a draw can be traced back to the upload it samples. A
// coarse index of 32 x 32-word cells keeps cutting and matching local.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "render/hd_textures/hd_texture_pack_internal.h"

namespace hd_pack {

// Splits a rectangle that runs over the right or bottom edge of VRAM into up to four pieces, with
// src_x and src_y giving each piece's place in the original. x = 1000 with w = 64 yields 24 words
// at x = 1000 and 40 words at x = 0 with src_x = 24. A size of zero or beyond VRAM yields no
// pieces.
Pieces physical_fragments(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    Pieces out;
    if (w < 1 || w > k_vram_width || h < 1 || h > k_vram_height) return out;
    // Masking also wraps negative coordinates that were cast to unsigned: -8 becomes column 1016.
    const uint32_t x0 = x & (k_vram_width - 1), y0 = y & (k_vram_height - 1);
    const uint32_t w0 = std::min(w, k_vram_width - x0), h0 = std::min(h, k_vram_height - y0);
    const uint32_t w1 = w - w0, h1 = h - h0;
    out.piece[out.count++] = {x0, y0, w0, h0, 0, 0};
    if (w1 > 0) out.piece[out.count++] = {0, y0, w1, h0, w0, 0};
    if (h1 > 0) out.piece[out.count++] = {x0, 0, w0, h1, 0, h0};
    if (w1 > 0 && h1 > 0) out.piece[out.count++] = {0, 0, w1, h1, w0, h0};
    return out;
}

// Right and bottom edges are exclusive, so rectangles that merely touch do not overlap.
bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

static Rect rect_of(const Fragment& f) { return {f.x, f.y, f.w, f.h}; }

// Appends what is left of f outside r, without clearing out: full-width strips above and below,
// then the parts left and right of the cut between them. The pieces do not overlap, and their
// source offsets move with them. Cutting 32 x 32 at (16, 16) from 64 x 64 at (0, 0) leaves two 64
// x 16 strips and two 16 x 32 sides; the right side starts at x = 48 with its source moved by (48,
// 16).
void subtract_fragment(const Fragment& f, const Rect& r, std::vector<Fragment>& out) {
    if (!overlaps(rect_of(f), r)) {
        out.push_back(f);
        return;
    }
    const uint32_t ix0 = std::max(f.x, r.x), ix1 = std::min(f.x + f.w, r.x + r.w);
    const uint32_t iy0 = std::max(f.y, r.y), iy1 = std::min(f.y + f.h, r.y + r.h);
    if (iy0 > f.y) out.push_back({f.x, f.y, f.w, iy0 - f.y, f.src_x, f.src_y});
    if (f.y + f.h > iy1) out.push_back({f.x, iy1, f.w, f.y + f.h - iy1, f.src_x, f.src_y + iy1 - f.y});
    if (ix0 > f.x) out.push_back({f.x, iy0, ix0 - f.x, iy1 - iy0, f.src_x, f.src_y + iy0 - f.y});
    if (f.x + f.w > ix1)
        out.push_back({ix1, iy0, f.x + f.w - ix1, iy1 - iy0, f.src_x + ix1 - f.x, f.src_y + iy0 - f.y});
}

namespace {

Rect bounding(const std::vector<Fragment>& fragments) {
    // Without this exit the starting values would yield a meaningless rectangle for an empty list.
    if (fragments.empty()) return {0, 0, 0, 0};
    uint32_t x0 = UINT32_MAX, y0 = UINT32_MAX, x1 = 0, y1 = 0;
    for (const Fragment& f : fragments) {
        x0 = std::min(x0, f.x);
        y0 = std::min(y0, f.y);
        x1 = std::max(x1, f.x + f.w);
        y1 = std::max(y1, f.y + f.h);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Smallest rectangle around both. An empty rectangle at (0, 0) would still pull the result to the
// origin, which is why callers assign the first box instead of growing from an empty extent.
Rect grow(const Rect& a, const Rect& b) {
    const uint32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const uint32_t x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

// Both ends are inclusive.
struct CellSpan {
    uint32_t col0, col1, row0, row1;
};

// Needs a non-empty rectangle, because the last word is found by subtracting 1. x = 30 with w = 4
// covers words 30 to 33 and so columns 0 and 1.
CellSpan cells_under(const Rect& r) {
    return {r.x >> 5, std::min((r.x + r.w - 1) >> 5, k_cell_columns - 1), r.y >> 5,
            std::min((r.y + r.h - 1) >> 5, k_cell_rows - 1)};
}

uint32_t upload_index_cell(uint32_t column, uint32_t row) { return column + k_cell_columns * row; }

// Enters the upload's position under its serial and its serial in the cells under its bounding
// box. The cells are also noted in the upload, so its list must be empty on entry and its box up
// to date.
void upload_index_add(HdTexturePack& pack, size_t position) {
    Upload& u = pack.uploads[position];
    if (u.fragments.empty() || u.w == 0 || u.h == 0) return;
    pack.uploads_by_serial[u.serial] = position;
    const CellSpan span = cells_under({u.x, u.y, u.w, u.h});
    for (uint32_t row = span.row0; row <= span.row1; ++row)
        for (uint32_t col = span.col0; col <= span.col1; ++col) {
            const uint32_t cell = upload_index_cell(col, row);
            pack.cells[cell].push_back(u.serial);
            u.cells.push_back(uint16_t(cell));
        }
}

// Uses the cells noted when the upload was added, so it works whatever the box holds now.
void upload_index_remove(HdTexturePack& pack, Upload& u) {
    for (uint16_t cell : u.cells) {
        auto& serials = pack.cells[cell];
        serials.erase(std::remove(serials.begin(), serials.end(), u.serial), serials.end());
    }
    u.cells.clear();
    pack.uploads_by_serial.erase(u.serial);
}

void upload_index_clear(HdTexturePack& pack) {
    for (auto& cell : pack.cells) cell.clear();
    pack.uploads_by_serial.clear();
    for (Upload& u : pack.uploads) u.cells.clear();
    pack.tracked_extent = {0, 0, 0, 0};
}

bool extent_empty(const Rect& r) { return r.w == 0 || r.h == 0; }

// Needed after uploads are dropped, as growing can never shrink the extent. A plain cut leaves the
// extent as it is; being too large costs invalidate an early exit but misses nothing.
void recompute_extent(HdTexturePack& pack) {
    pack.tracked_extent = {0, 0, 0, 0};
    bool first = true;
    for (const Upload& u : pack.uploads) {
        const Rect b{u.x, u.y, u.w, u.h};
        pack.tracked_extent = first ? b : grow(pack.tracked_extent, b);
        first = false;
    }
}

// Drops the uploads left without fragments, keeping the order of the rest;
// only the positions that moved are re-entered, the cells name serials.
void drop_empty_uploads(HdTexturePack& pack) {
    size_t out = 0;
    for (size_t i = 0; i < pack.uploads.size(); ++i) {
        if (pack.uploads[i].fragments.empty()) continue;
        // Nothing has moved before the first gap, and skipping those uploads avoids moving one
        // onto itself.
        if (out != i) {
            pack.uploads[out] = std::move(pack.uploads[i]);
            pack.uploads_by_serial[pack.uploads[out].serial] = out;
        }
        ++out;
    }
    pack.uploads.resize(out);
    recompute_extent(pack);
}

// Empties the upload but leaves its slot in the list, so the positions of the others stay valid.
// drop_empty_uploads has to follow to close the gap.
void drop_upload(HdTexturePack& pack, Upload& u) {
    upload_index_remove(pack, u);
    u.fragments.clear();
    u.x = u.y = u.w = u.h = 0;
}

// Cuts a written area out of the tracked uploads: the index supplies candidates, their fragments
// lose the overlapping words, and the index follows the smaller boxes.
void invalidate(HdTexturePack& pack, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    if (extent_empty(pack.tracked_extent)) return;
    // Summed in 64 bits, since a negative coordinate arrives as a value near 2^32. A wrapping
    // rectangle skips the quick test below, which compares unwrapped coordinates.
    const bool wraps = uint64_t(x) + w > k_vram_width || uint64_t(y) + h > k_vram_height;
    if (!wraps && !overlaps({x, y, w, h}, pack.tracked_extent)) return;
    const Pieces pieces = physical_fragments(x, y, w, h);
    Rect rects[4];
    for (int i = 0; i < pieces.count; ++i) rects[i] = rect_of(pieces.piece[i]);
    // A separate list, because the loop edits the cells these serials come from.
    std::vector<uint64_t> serials;
    upload_index_collect(pack, rects, pieces.count, serials);

    bool emptied = false;
    std::vector<Fragment> kept;
    for (uint64_t serial : serials) {
        const auto found = pack.uploads_by_serial.find(serial);
        if (found == pack.uploads_by_serial.end()) continue;
        // Copied out because upload_index_remove erases this map entry and ends the iterator,
        // while the upload keeps its position.
        const size_t position = found->second;
        Upload& u = pack.uploads[position];
        for (int i = 0; i < pieces.count && !u.fragments.empty(); ++i) {
            if (!overlaps({u.x, u.y, u.w, u.h}, rects[i])) continue;
            kept.clear();
            // The box can be hit in a gap between fragments. kept then equals the old list, and
            // cut stays false so that neither the split count nor the index is touched.
            bool cut = false;
            for (const Fragment& f : u.fragments) {
                cut = cut || overlaps(rect_of(f), rects[i]);
                subtract_fragment(f, rects[i], kept);
            }
            if (!cut) continue;
            u.fragments.swap(kept);
            // An upload cut ever finer is no longer one a draw will be traced to.
            if (u.fragments.empty() || ++u.splits > k_max_upload_splits ||
                u.fragments.size() > k_max_upload_fragments) {
                drop_upload(pack, u);
                emptied = true;
            } else {
                // Taken out under the old cells and entered again under the new box, at the same
                // position.
                upload_index_remove(pack, u);
                const Rect b = bounding(u.fragments);
                u.x = b.x, u.y = b.y, u.w = b.w, u.h = b.h;
                upload_index_add(pack, position);
            }
        }
    }
    // Left until after the loop, because closing gaps moves uploads and would break the references
    // and positions in use there.
    if (emptied) drop_empty_uploads(pack);
}

}  // namespace

// Gathers the serials filed under the cells the rectangles touch. Sharing a cell does not prove an
// overlap, so callers still test the fragments.
void upload_index_collect(const HdTexturePack& pack, const Rect* rects, int count, std::vector<uint64_t>& out) {
    out.clear();
    for (int i = 0; i < count; ++i) {
        if (rects[i].w == 0 || rects[i].h == 0) continue;
        const CellSpan span = cells_under(rects[i]);
        for (uint32_t row = span.row0; row <= span.row1; ++row)
            for (uint32_t col = span.col0; col <= span.col1; ++col) {
                const auto& cell = pack.cells[upload_index_cell(col, row)];
                out.insert(out.end(), cell.begin(), cell.end());
            }
    }
    // An upload spanning several cells is found several times. Sorting puts the repeats side by
    // side, as unique requires, and gives matching its ascending order.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

// Derives the cells, serial map and extent from pack.uploads alone, whose boxes and fragments must
// already be set.
void upload_index_rebuild(HdTexturePack& pack) {
    upload_index_clear(pack);
    bool first = true;
    for (size_t i = 0; i < pack.uploads.size(); ++i) {
        Upload& u = pack.uploads[i];
        u.cells.clear();
        upload_index_add(pack, i);
        const Rect b{u.x, u.y, u.w, u.h};
        pack.tracked_extent = first ? b : grow(pack.tracked_extent, b);
        first = false;
    }
}

// The pointer refers into pack.uploads, so it holds until that list is changed.
const Upload* find_upload(const HdTexturePack& pack, uint64_t serial) {
    const auto found = pack.uploads_by_serial.find(serial);
    return found == pack.uploads_by_serial.end() ? nullptr : &pack.uploads[found->second];
}

}  // namespace hd_pack

using namespace hd_pack;

// Hashes the upload, cuts its area out of older ones and records it as intact. Invalid arguments
// return 0 before tracking is touched, and hash is non-zero at most on success.
extern "C" int hd_texture_pack_track_upload(HdTexturePack* pack, int x, int y, unsigned w, unsigned h,
                                            const uint16_t* words, uint64_t word_count, uint32_t* hash) {
    if (hash) *hash = 0;
    const uint32_t w16 = uint16_t(w), h16 = uint16_t(h);
    if (!pack || !words || w16 < 1 || w16 > k_vram_width || h16 < 1 || h16 > k_vram_height) return 0;
    if (word_count < uint64_t(w16) * h16) return 0;
    const uint32_t crc = hd_texture_crc32_words_le(words, uint64_t(w16) * h16);
    // Must run before the new upload is added, or it would cut that one away as well.
    invalidate(*pack, uint32_t(x), uint32_t(y), w16, h16);
    // Only a loaded record can bring the serials to their end; the next one
    // would wrap to 0, which no record may hold. The old data is still gone.
    if (pack->next_serial == UINT64_MAX) return 0;

    Upload u{};
    u.serial = pack->next_serial++;
    u.hash = crc;
    u.width = uint16_t(w16);
    u.height = uint16_t(h16);
    const Pieces pieces = physical_fragments(uint32_t(x), uint32_t(y), w16, h16);
    u.fragments.assign(pieces.piece, pieces.piece + pieces.count);
    const Rect b = bounding(u.fragments);
    u.x = b.x, u.y = b.y, u.w = b.w, u.h = b.h;
    // New uploads go to the back and closing gaps keeps the order, so the front is the one tracked
    // longest. Dropping it before the push keeps the new position correct.
    if (pack->uploads.size() >= k_max_tracked_uploads) {
        drop_upload(*pack, pack->uploads.front());
        drop_empty_uploads(*pack);
    }
    // Read before the push, since the first upload sets the extent instead of growing it.
    const bool first = pack->uploads.empty();
    pack->uploads.push_back(std::move(u));
    upload_index_add(*pack, pack->uploads.size() - 1);
    pack->tracked_extent = first ? b : grow(pack->tracked_extent, b);
    if (hash) *hash = crc;
    return 1;
}

// An oversized area is ignored, not clamped, while x and y may lie outside VRAM and wrap.
extern "C" void hd_texture_pack_invalidate(HdTexturePack* pack, unsigned x, unsigned y, unsigned w, unsigned h) {
    const uint32_t w16 = uint16_t(w), h16 = uint16_t(h);
    if (!pack || w16 == 0 || w16 > k_vram_width || h16 == 0 || h16 > k_vram_height) return;
    invalidate(*pack, x, y, w16, h16);
}

// next_serial keeps counting, so serials from before the reset are not handed out again.
extern "C" void hd_texture_pack_reset_tracking(HdTexturePack* pack) {
    if (!pack) return;
    pack->uploads.clear();
    for (auto& cell : pack->cells) cell.clear();
    pack->uploads_by_serial.clear();
    pack->tracked_extent = {0, 0, 0, 0};
}

extern "C" uint64_t hd_texture_pack_tracking_upload_count(const HdTexturePack* pack) {
    return pack ? pack->uploads.size() : 0;
}

// Lists the uploads still holding the word at (x, y), newest position first, as comma-separated
// JSON objects without enclosing brackets. Coordinates are not wrapped here. Returns the number of
// objects written.
extern "C" int hd_texture_pack_debug_uploads_at(const HdTexturePack* pack, unsigned x, unsigned y, char* text,
                                                size_t size) {
    if (!text || size == 0) return 0;
    text[0] = '\0';
    if (!pack) return 0;
    size_t used = 0;
    int count = 0;
    char object[256];
    for (auto it = pack->uploads.rbegin(); it != pack->uploads.rend(); ++it) {
        const Fragment* hit = nullptr;
        for (const Fragment& f : it->fragments)
            if (f.x <= x && x < f.x + f.w && f.y <= y && y < f.y + f.h) {
                hit = &f;
                break;
            }
        if (!hit) continue;
        const int n = std::snprintf(
            object, sizeof object,
            "%s{\"serial\":%llu,\"hash\":\"%08x\",\"w\":%u,\"h\":%u,\"rect\":[%u,%u,%u,%u],\"src\":[%u,%u],"
            "\"in_pack\":%d}",
            count ? "," : "", (unsigned long long)it->serial, it->hash, unsigned(it->width), unsigned(it->height),
            hit->x, hit->y, hit->w, hit->h, hit->src_x, hit->src_y, hd_texture_pack_has_texture(pack, it->hash));
        // Stops at the first object that does not fit together with its terminator, so the text
        // ends on a whole object. With 10 bytes used and n = 90, size must be at least 101.
        if (n < 0 || size_t(n) >= sizeof object || used + size_t(n) + 1 > size) break;
        // Copies the terminator too; the next object overwrites it.
        std::memcpy(text + used, object, size_t(n) + 1);
        used += size_t(n);
        ++count;
    }
    return count;
}
