// What a DuckStation-layout pack knows of VRAM: snapshots of uploads (the
// sources texupload names hash), the copy bracket, and keeping all of it true
// when VRAM is overwritten, reset, or carried over into a reloaded pack.
#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

#include "render/hd_textures/duck_texture_pack_internal.h"
#include "render/hd_textures/hd_textures.h"

namespace duck_pack {

namespace {

inline constexpr size_t k_keep_uploads_below = 8191;  // an untouched upload past this is dropped
inline constexpr size_t k_cut_uploads_below = 8189;   // a hit upload past this is dropped, not cut

// Ranges are half open, so rectangles that merely share an edge do not overlap: x 0 with width 64
// and x 64 are separate.
bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool contains(const Rect& outer, const Rect& inner) {
    return outer.x <= inner.x && outer.y <= inner.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

bool whole_vram(const uint16_t* vram, size_t vram_words) { return vram && vram_words >= k_duck_texture_vram_words; }

bool has_upload_replacements(const DuckTexturePack& pack) {
    return !pack.upload_index[0].empty() || !pack.upload_index[1].empty() || !pack.upload_index[2].empty();
}

// Without upload replacements or dumping nobody needs snapshots, so uploads and copies then skip
// the cost of capturing VRAM.
bool tracking_wanted(const DuckTexturePack& pack) {
    return has_upload_replacements(pack) || gpu_hd_textures_dump_enabled();
}

// Every tracking change of the upload list makes every cached draw answer stale.
void tracking_changed(DuckTexturePack& pack) {
    ++pack.generation;
    pack.match_caches.clear();
}

// Copies wider than the 16-bit width of an invalidation still reset tracking.
void invalidate_wide(DuckTexturePack& pack, unsigned x, unsigned y, unsigned w, unsigned h) {
    // Clamping rather than casting matters: a width of 0x10040 would truncate to 64 and clear a
    // small strip, while 0xFFFF exceeds 1024 and triggers the full reset.
    duck_texture_pack_invalidate(&pack, x, y, uint16_t(std::min(w, 0xFFFFu)), uint16_t(std::min(h, 0xFFFFu)));
}

// A count of zero means the observation used no palette, so no palette write can touch it.
bool palette_line_overlaps(const Observation& o, const Rect& piece) {
    return o.count && overlaps(Rect{o.clut_x, o.clut_y, o.count, 1}, piece);
}

// A page source goes stale through its own pixels or through a palette line it was drawn with,
// which may lie anywhere else in VRAM.
bool page_source_hit(const PageSource& ps, const Rect& piece) {
    if (overlaps(ps.source->rect, piece)) return true;
    for (const Observation& o : ps.source->usages)
        if (palette_line_overlaps(o, piece)) return true;
    return false;
}

bool match_cache_hit(const MatchCache& m, const Rect& piece) {
    static constexpr uint32_t k_page_words[3] = {64, 128, 256};
    // A page is 256 lines high and 64, 128 or 256 words wide by mode, because deeper texels need
    // more words for the same 256 columns.
    if (overlaps(Rect{m.page_x, m.page_y, k_page_words[m.mode % 3], 256}, piece)) return true;
    if (m.mode > DUCK_TEXTURE_P8 || m.palette_x >= 1024) return false;
    // The palette is clipped at the right edge of VRAM: a 256-entry palette at x 1000 is tested as
    // 24 words.
    const uint32_t width = std::min<uint32_t>(1024 - m.palette_x, m.mode == DUCK_TEXTURE_P4 ? 16 : 256);
    return overlaps(Rect{m.palette_x, m.palette_y, width, 1}, piece);
}

// The uploads with `piece` cut out; true when any was dropped or cut.
bool cut_uploads(DuckTexturePack& pack, const Rect& p) {
    const uint32_t max_splits = pack.config.max_vram_write_splits;
    std::vector<Upload> next;
    // Cutting one upload replaces it with at most four pieces, a net growth of three.
    next.reserve(pack.uploads.size() + 3);
    bool changed = false;
    for (Upload& u : pack.uploads) {
        const Rect& r = u.rect;
        if (!overlaps(r, p)) {
            if (next.size() > k_keep_uploads_below) {
                changed = true;
                continue;
            }
            // Entries are moved out of the old list while the loop runs, so an allocation failure
            // midway leaves that list unusable. duck_texture_pack_invalidate therefore clears all
            // tracking on bad_alloc.
            next.push_back(std::move(u));
            continue;
        }
        changed = true;
        // A hit upload is dropped when it has been split too often, is fully covered, or might
        // overflow the list: 8188 entries plus four pieces make 8192.
        if (u.splits >= max_splits || contains(p, r) || next.size() >= k_cut_uploads_below) continue;
        const uint32_t ox1 = std::min(r.x + r.w, p.x + p.w);
        const uint32_t oy0 = std::max(r.y, p.y), oy1 = std::min(r.y + r.h, p.y + p.h);
        const uint32_t splits = u.splits + 1;
        // Full-width strips above and below come first, then the sides between them. Cutting 16,16
        // size 16x16 from 0,0 size 64x64 leaves 64x16 at 0,0, 64x32 at 0,32, 16x16 at 0,16 and
        // 32x16 at 32,16. The pieces share one source, whose snapshot and hash still describe the
        // whole upload.
        if (r.y < p.y) next.push_back(Upload{u.source, Rect{r.x, r.y, r.w, oy0 - r.y}, splits});
        if (r.y + r.h != oy1) next.push_back(Upload{u.source, Rect{r.x, oy1, r.w, r.y + r.h - oy1}, splits});
        if (r.x < p.x) next.push_back(Upload{u.source, Rect{r.x, oy0, p.x - r.x, oy1 - oy0}, splits});
        if (r.x + r.w != ox1) next.push_back(Upload{u.source, Rect{ox1, oy0, r.x + r.w - ox1, oy1 - oy0}, splits});
    }
    pack.uploads.swap(next);
    return changed;
}

template <class List, class Hit>
bool remove_hits(List& list, Hit hit) {
    const size_t before = list.size();
    std::erase_if(list, hit);
    return list.size() != before;
}

// Clears the references in both lists, so that a source leaving pending_sources is not still
// answering draws.
void forget_source(DuckTexturePack& pack, const Source* source) {
    std::erase_if(pack.uploads, [&](const Upload& u) { return u.source.get() == source; });
    std::erase_if(pack.page_sources, [&](const PageSource& p) { return p.source.get() == source; });
}

}  // namespace

// Copies the rectangle out of VRAM, evicting the oldest pending sources until budget and list
// limits allow it. The rectangle must lie inside the 1024x512 words, as rows are copied without a
// bounds check. Returns null when the snapshot cannot be made to fit.
std::shared_ptr<Source> capture_source(DuckTexturePack& pack, const Rect& rect, const uint16_t* vram,
                                       bool page_source) {
    const uint64_t bytes = 2ull * rect.w * rect.h;
    // A snapshot larger than the entire budget is refused first, since evicting everything else
    // would still not make room.
    if (bytes > pack.source_budget_bytes) {
        pack.last_error = "upload snapshot exceeds bounded authoring budget";
        return {};
    }
    for (;;) {
        if (pack.captured_bytes + bytes <= pack.source_budget_bytes && pack.uploads.size() < k_max_uploads &&
            pack.pending_sources.size() < k_max_sources) {
            auto source = std::make_shared<Source>();
            source->rect = rect;
            source->pack = &pack;
            source->page_source = page_source ? 1 : 0;
            source->pixels.resize(size_t(rect.w) * rect.h);
            for (uint32_t row = 0; row < rect.h; ++row)
                std::memcpy(source->pixels.data() + size_t(row) * rect.w, vram + size_t(rect.y + row) * 1024 + rect.x,
                            size_t(rect.w) * 2);
            source->hash = duck_texture_hash_words_le(source->pixels.data(), source->pixels.size());
            pack.pending_sources.push_back(source);
            // captured_bytes follows pending_sources: it grows by two bytes per word here and
            // shrinks by the same amount wherever a source is removed.
            pack.captured_bytes += bytes;
            return source;
        }
        if (pack.pending_sources.empty()) return {};
        // This copy of the pointer keeps the source alive while its list entries and the queue
        // entry are removed below.
        const std::shared_ptr<Source> oldest = pack.pending_sources.front();
        // The source must be finalized while it is still tracked; on failure nothing has been
        // removed and the capture is given up.
        if (!finalize_source(pack, *oldest, false)) return {};
        forget_source(pack, oldest.get());
        pack.captured_bytes -= 2ull * oldest->pixels.size();
        pack.pending_sources.pop_front();
        // The evicted uploads may have answered cached draws.
        tracking_changed(pack);
    }
}

// Finalizes and releases pending sources that no upload or page source refers to any more. Call it
// after changing those lists, since it decides from their current contents.
void retire_unused(DuckTexturePack& pack) {
    std::vector<const Source*> held;
    held.reserve(pack.uploads.size() + pack.page_sources.size());
    for (const Upload& u : pack.uploads) held.push_back(u.source.get());
    for (const PageSource& p : pack.page_sources) held.push_back(p.source.get());
    // Sorting allows the binary search below, instead of walking both lists for each pending
    // source.
    std::sort(held.begin(), held.end());
    for (auto it = pack.pending_sources.begin(); it != pack.pending_sources.end();) {
        Source& source = **it;
        if (std::binary_search(held.begin(), held.end(), &source)) {
            ++it;
            continue;
        }
        if (finalize_source(pack, source, false)) {
            pack.captured_bytes -= 2ull * source.pixels.size();
            it = pack.pending_sources.erase(it);
            continue;
        }
        // An earlier error is kept rather than replaced. The source stays pending and still counts
        // against the budget, so a later pass can try it again.
        if (pack.last_error.empty()) pack.last_error = "texture dump could not be finalized";
        ++it;
    }
}

}  // namespace duck_pack

using namespace duck_pack;

// Call this once VRAM already holds the upload, because the snapshot is read back from it. Returns
// 1 when the upload is tracked or tracking is not wanted, 0 when it is refused or cannot be
// captured.
extern "C" int duck_texture_pack_track_upload(DuckTexturePack* pack, uint16_t x, uint16_t y, uint16_t w, uint16_t h,
                                              const uint16_t* vram, size_t vram_words) {
    if (!pack) return 0;
    // Even a refused upload overwrote VRAM: nothing tracked under it survives.
    duck_texture_pack_invalidate(pack, x, y, w, h);
    if (!whole_vram(vram, vram_words) || y + h > 512 || x + w > 1024 || !w || !h) return 0;
    if (!tracking_wanted(*pack)) return 1;
    try {
        Rect rect{x, y, w, h};
        if (!pack->uploads.empty()) {
            const Upload& last = pack->uploads.back();
            // Taken by value, because the reference to the last upload dies with the pop_back
            // below.
            const Rect s = last.source->rect;
            // Games often send one texture as adjacent strips. A 64x256 strip at x 704 joins one
            // at x 640 into 128x256, provided the limit allows a width of 64.
            const bool side = y == s.y && h == s.h && x == s.x + s.w && w <= pack->config.max_vram_write_coalesce_width;
            const bool stacked =
                x == s.x && w == s.w && y == s.y + s.h && h <= pack->config.max_vram_write_coalesce_height;
            // Only an uncut upload that no draw has used may grow; otherwise the draws recorded
            // against its source would describe a different picture.
            if (last.splits == 0 && !last.source->used_by_draw && (side || stacked)) {
                if (s.w && s.h) {
                    const uint32_t x0 = std::min(s.x, rect.x), y0 = std::min(s.y, rect.y);
                    rect = Rect{x0, y0, std::max(s.x + s.w, rect.x + rect.w) - x0,
                                std::max(s.y + s.h, rect.y + rect.h) - y0};
                }
                // Popping comes first so that retire_unused finds the old source without a holder
                // and frees its bytes before the merged rectangle is captured.
                pack->uploads.pop_back();
                retire_unused(*pack);
            }
        }
        std::shared_ptr<Source> source = capture_source(*pack, rect, vram, false);
        // This runs before the null check because a merge may already have removed the previous
        // upload, even if the capture failed.
        tracking_changed(*pack);
        if (!source) return 0;
        pack->uploads.push_back(Upload{std::move(source), rect, 0});
        return 1;
    } catch (...) {
        tracking_changed(*pack);
        return 0;
    }
}

// First half of the copy bracket: finalizes affected sources while their snapshots are still
// tracked and notes which uploads duck_texture_pack_end_copy must capture again. Any unfinished
// earlier bracket is discarded.
extern "C" int duck_texture_pack_begin_copy(DuckTexturePack* pack, unsigned src_x, unsigned src_y, unsigned dst_x,
                                            unsigned dst_y, unsigned w, unsigned h, const uint16_t* vram,
                                            size_t vram_words) {
    if (!pack || !whole_vram(vram, vram_words)) return 0;
    pack->copy_updates.clear();
    pack->copy_pending = 0;
    // The sum is taken in 64 bits, since a position near the top of the unsigned range would wrap
    // and appear to fit.
    const auto leaves = [&](unsigned at, unsigned size, unsigned limit) { return uint64_t(at) + size > limit; };
    if (leaves(dst_x, w, 1024) || leaves(dst_y, h, 512) || leaves(src_x, w, 1024) || leaves(src_y, h, 512) || !w ||
        !h) {
        invalidate_wide(*pack, dst_x, dst_y, w, h);
        return 0;
    }
    const Rect dst{dst_x, dst_y, w, h};
    // With nothing to track, success is returned without setting copy_pending, so the matching end
    // call finds no bracket and returns 0.
    if (!tracking_wanted(*pack)) {
        invalidate_wide(*pack, dst_x, dst_y, w, h);
        return 1;
    }
    try {
        if (pack->config.convert_copies_to_writes) {
            for (const Upload& u : pack->uploads) {
                if (!overlaps(u.rect, dst)) continue;
                if (!finalize_source(*pack, *u.source, false)) {
                    pack->copy_updates.clear();
                    return 0;
                }
                // Only uploads that hold the whole destination are restored later; partly hit ones
                // are left for the invalidation to cut. Both rectangles are kept because an
                // earlier cut can make the upload smaller than its source, and the split count
                // carries on.
                if (contains(u.rect, dst)) pack->copy_updates.push_back(CopyUpdate{u.source->rect, u.rect, u.splits});
            }
            // Removed here, so the invalidation below does not cut them; they
            // come back re-captured when the copy ends.
            if (remove_hits(pack->uploads, [&](const Upload& u) { return contains(u.rect, dst); }))
                tracking_changed(*pack);
        }
        invalidate_wide(*pack, dst_x, dst_y, w, h);
        pack->copy_rect = dst;
        pack->copy_pending = 1;
        return 1;
    } catch (...) {
        pack->copy_updates.clear();
        return 0;
    }
}

// Second half of the bracket, to be called with the copied pixels in VRAM. Each noted upload gets
// a new source and hash from its full source rectangle but keeps its own cut rectangle.
extern "C" int duck_texture_pack_end_copy(DuckTexturePack* pack, const uint16_t* vram, size_t vram_words) {
    if (!pack || !whole_vram(vram, vram_words) || !pack->copy_pending) return 0;
    // Cleared at once, so a second end without a new begin returns 0 instead of repeating the
    // work.
    pack->copy_pending = 0;
    int result = 1;
    try {
        for (const CopyUpdate& update : pack->copy_updates) {
            std::shared_ptr<Source> source = capture_source(*pack, update.source_rect, vram, false);
            if (!source) {
                result = 0;
                break;
            }
            pack->uploads.push_back(Upload{std::move(source), update.upload_rect, update.splits});
        }
    } catch (...) {
        result = 0;
    }
    pack->copy_updates.clear();
    // Needed on failure as well, since some uploads may have been added before the loop stopped.
    tracking_changed(*pack);
    if (result) ++pack->revision;
    return result;
}

// Drops or cuts whatever depends on the written rectangle. Positions wrap around VRAM, an empty
// size does nothing, and a size beyond 1024x512 resets all tracking.
extern "C" void duck_texture_pack_invalidate(DuckTexturePack* pack, unsigned x, unsigned y, uint16_t w, uint16_t h) {
    if (!pack || !w || !h) return;
    if (w > 1024 || h > 512) {
        duck_texture_pack_reset_tracking(pack);
        return;
    }
    const uint32_t x0 = x & 1023, y0 = y & 511;
    const uint32_t w0 = std::min<uint32_t>(w, 1024 - x0), h0 = std::min<uint32_t>(h, 512 - y0);
    // A write that wraps becomes up to four pieces. At x 1000 with width 64, w0 is 24 and the
    // remaining 40 words land at x 0; pieces with no width or height are skipped.
    const Rect all[4] = {{x0, y0, w0, h0}, {0, y0, w - w0, h0}, {x0, 0, w0, h - h0}, {0, 0, w - w0, h - h0}};
    Rect pieces[4];
    int count = 0;
    for (const Rect& r : all)
        if (r.w && r.h) pieces[count++] = r;

    // The cheap summaries first: most writes touch nothing tracked or cached.
    bool upload_hit = false;
    // Bit masks of what the write touches: one bit per 64x256 page, row times 16 plus column, and
    // one per band of 16 lines. A write at 640,256 sets page bit 26.
    uint32_t pages = 0, rows = 0;
    for (int i = 0; i < count; ++i) {
        const Rect& p = pieces[i];
        for (const Upload& u : pack->uploads)
            if (overlaps(u.rect, p)) {
                upload_hit = true;
                break;
            }
        for (uint32_t pr = p.y / 256; pr <= (p.y + p.h - 1) / 256; ++pr)
            for (uint32_t pc = p.x / 64; pc <= (p.x + p.w - 1) / 64; ++pc) pages |= 1u << (pr * 16 + pc);
        const uint32_t c0 = p.x / 32, c1 = (p.x + p.w - 1) / 32;
        // One bit per 32 words of x: words 64 to 127 are columns 2 and 3, giving mask 12. Column
        // 31 is handled apart because shifting a 32-bit value by 32 is undefined.
        const uint32_t columns = (c1 == 31 ? ~0u : (1u << (c1 + 1)) - 1) & ~((1u << c0) - 1);
        for (uint32_t r = p.y / 16; r <= std::min<uint32_t>((p.y + p.h - 1) / 16, 31); ++r)
            if (pack->clut_usage[r] & columns) rows |= 1u << r;
    }
    // Page sources are searched only when the cheaper tests found nothing, as each one may carry a
    // list of palette uses. If they miss too, revision and generations stay unchanged.
    if (!upload_hit && !rows && !(pages & pack->page_usage)) {
        bool page_source_touched = false;
        for (int i = 0; i < count && !page_source_touched; ++i)
            for (const PageSource& ps : pack->page_sources)
                if (page_source_hit(ps, pieces[i])) {
                    page_source_touched = true;
                    break;
                }
        if (!page_source_touched) return;
    }

    ++pack->revision;
    // A hit upload can affect any cached answer, so everything is cleared. Otherwise only the
    // touched pages and palette bands advance, and answers elsewhere remain valid.
    if (upload_hit) {
        pack->clear_caches();
    } else {
        for (uint32_t bit = 0; bit < 32; ++bit) {
            if (pages & (1u << bit)) ++pack->page_generation[bit / 16][bit % 16];
            if (rows & (1u << bit)) ++pack->clut_generation[bit];
        }
    }
    try {
        bool retire = false;
        for (int i = 0; i < count; ++i) {
            const Rect& p = pieces[i];
            bool hit = false;
            // Checked again for each piece, because cutting for an earlier piece may already have
            // removed the upload that was hit.
            for (const Upload& u : pack->uploads)
                if (overlaps(u.rect, p)) {
                    hit = true;
                    break;
                }
            if (hit && cut_uploads(*pack, p)) retire = true;
            if (remove_hits(pack->page_sources, [&](const PageSource& ps) { return page_source_hit(ps, p); }))
                retire = true;
            std::erase_if(pack->invalidation_list, [&](const Rect& r) { return overlaps(r, p); });
            std::erase_if(pack->match_caches, [&](const MatchCache& m) { return match_cache_hit(m, p); });
        }
        // Retiring waits until all pieces are applied, when the lists show which sources are
        // really unheld.
        if (retire) retire_unused(*pack);
    } catch (const std::bad_alloc&) {
        // Half-cut tracking would answer draws wrongly; none is safe.
        pack->uploads.clear();
        pack->page_sources.clear();
        pack->clear_caches();
    }
}

// Flushes dumps first, while the sources they need still exist, then forgets all uploads, page
// sources and any open copy bracket.
extern "C" void duck_texture_pack_reset_tracking(DuckTexturePack* pack) {
    if (!pack) return;
    const bool flushed = duck_texture_pack_flush_dumps(pack, nullptr, 0) == 1;
    pack->uploads.clear();
    pack->page_sources.clear();
    pack->copy_updates.clear();
    pack->copy_pending = 0;
    // If the flush failed, the pending sources stay together with their byte and usage counts, so
    // the dumps are not lost and the totals still match the queue.
    if (flushed) {
        pack->pending_sources.clear();
        pack->captured_bytes = 0;
        pack->usage_records = 0;
    }
    pack->clear_caches();
    ++pack->revision;
}

// Carries uploads and page sources from src to dst by cloning them; src is not changed. The work
// is done on local lists, and dst's lists are replaced only by the swaps at the end, after
// everything that can fail.
extern "C" int duck_texture_pack_copy_tracking(DuckTexturePack* dst, DuckTexturePack* src) {
    if (!dst || !src) return 0;
    if (dst == src) return 1;
    try {
        std::vector<Upload> uploads = src->uploads;
        std::vector<PageSource> page_sources = src->page_sources;
        std::unordered_map<const Source*, std::shared_ptr<Source>> clones;
        std::deque<std::shared_ptr<Source>> queue;
        uint64_t bytes = 0, records = 0;
        const bool same_root = dst->root == src->root;
        // Each source is cloned once, however many entries share it, so pieces cut from one upload
        // still share a single source in dst.
        auto clone_of = [&](std::shared_ptr<Source>& held) {
            auto [it, fresh] = clones.try_emplace(held.get());
            if (fresh) {
                auto clone = std::make_shared<Source>(*held);
                // The copied back pointer still names the old pack and has to be redirected to the
                // new owner.
                clone->pack = dst;
                // Dumps already written into the old pack's folder are not in the new one.
                if (!same_root && !clone->usages.empty()) clone->dirty = 1;
                queue.push_back(clone);
                bytes += 2ull * clone->pixels.size();
                records += clone->usages.size();
                it->second = std::move(clone);
            }
            held = it->second;
        };
        for (Upload& u : uploads) clone_of(u.source);
        for (PageSource& p : page_sources) clone_of(p.source);
        // The budget is checked before dst is touched. Its own pending dumps must then be written,
        // because the swap below discards their sources.
        if (dst->source_budget_bytes < bytes || duck_texture_pack_flush_dumps(dst, nullptr, 0) != 1) return 0;
        dst->uploads.swap(uploads);
        dst->page_sources.swap(page_sources);
        dst->pending_sources.swap(queue);
        // Assigned rather than added, since the swapped-in clones are now dst's entire queue.
        dst->captured_bytes = bytes;
        dst->usage_records = records;
        dst->copy_updates.clear();
        dst->copy_pending = 0;
        dst->clear_caches();
        ++dst->revision;
        return 1;
    } catch (...) {
        return 0;
    }
}
