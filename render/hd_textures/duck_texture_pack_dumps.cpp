// Texture dumps of DuckStation-layout packs: draws leave observations on the
// captured sources, finalising turns them into named RGBA images, and the
// pack's worker writes each as a PNG through an exclusive temporary file that
// is then published under its final name without replacing anything.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <system_error>

#include "render/hd_textures/duck_texture_pack_internal.h"
#include "runtime/host/png_writer.h"

namespace duck_pack {

namespace {

// Numbers the temporary files, so two dumps in this process never share a temporary name.
std::atomic<uint64_t> dump_sequence{0};

// The width in words of a 256-texel page, indexed by depth: 64 words of 4 texels, 128 of 2, or 256
// of 1.
constexpr uint32_t k_page_words[3] = {64, 128, 256};
uint32_t texels_per_word(uint8_t depth) { return 4u >> depth; }

// Edges are half-open, so rectangles that only touch do not overlap, and `out` is then left alone.
// Spans 0 to 64 and 32 to 96 give x = 32, w = 32.
bool overlap(const Rect& a, const Rect& b, Rect& out) {
    const uint32_t x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const uint32_t x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    if (x0 >= x1 || y0 >= y1) return false;
    out = Rect{x0, y0, x1 - x0, y1 - y0};
    return true;
}

// The bounding box of both, which may take in area that neither covers: spans 0 to 16 and 32 to 48
// become 0 to 48. An empty `a` is ignored.
Rect united(const Rect& a, const Rect& b) {
    if (!a.w || !a.h) return b;
    const uint32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const uint32_t x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

// Scales 0..31 to 0..255 with rounding and no division: 0 gives 0, 16 gives 132 and 31 gives 255.
// The largest product still fits in 32 bits.
uint8_t expand5(uint32_t c) { return uint8_t((c * 4312815u + 253695u) >> 19); }

// The palette index (4- and 8-bit) or colour word (15-bit) of texel (u, v)
// of the snapshot, with the dumped rectangle's origin at (x, y) in words.
uint32_t texel(const Source& source, const Rect& r, uint8_t depth, uint32_t u, uint32_t v) {
    const uint32_t tpw = texels_per_word(depth);
    // The leftmost texel sits in the lowest bits. At depth 0, u = 6 reads the second word and
    // shifts it by (6 % 4) * 4 = 8.
    const uint16_t word = source.pixels[size_t(r.y + v) * source.rect.w + r.x + u / tpw];
    if (depth == 2) return word;
    const uint32_t bits = depth == 0 ? 4 : 8;
    return (word >> ((u % tpw) * bits)) & ((1u << bits) - 1);
}

// Turns one observation into a queued dump. False when the worker's dump
// error stopped it.
bool queue_observation(DuckTexturePack& pack, Source& source, const Observation& o) {
    const DuckTextureConfig& c = pack.config;
    const uint32_t tpw = texels_per_word(o.depth);
    const Rect r = source.page_source && c.dump_full_texture_pages ? Rect{0, 0, source.rect.w, source.rect.h} : o.rect;
    // Skipping a dump on purpose returns true, since false is reserved for the worker's error.
    if (o.depth == 2 && !c.dump_c16_textures) return true;
    if (r.w * tpw < c.dump_texture_width_threshold || r.h < c.dump_texture_height_threshold) return true;

    DuckTextureKey key{};
    key.kind = source.page_source ? DUCK_TEXTURE_TEXPAGE : DUCK_TEXTURE_TEXUPLOAD;
    key.mode = o.depth;
    // With forced alpha every pixel is written as 255, so both kinds of draw give the same image
    // and share one name.
    key.semitransparent = c.dump_texture_force_alpha_channel ? 0 : o.semi_transparent;
    // A page is hashed over just the dumped rectangle. Its rows are first packed together, because
    // in the snapshot they lie a full source width apart.
    if (source.page_source) {
        std::vector<uint16_t> words;
        words.reserve(size_t(r.w) * r.h);
        for (uint32_t row = 0; row < r.h; ++row) {
            const uint16_t* line = source.pixels.data() + size_t(r.y + row) * source.rect.w + r.x;
            words.insert(words.end(), line, line + r.w);
        }
        key.texture_hash = duck_texture_hash_words_le(words.data(), words.size());
    } else {
        key.texture_hash = source.hash;
    }
    key.source_width = uint16_t(source.rect.w);
    key.source_height = uint16_t(source.rect.h);
    // Rectangles are kept in words, while the key counts texels horizontally, hence the factor.
    key.offset_x = uint16_t(r.x * tpw);
    key.offset_y = uint16_t(r.y);
    key.width = uint16_t(r.w * tpw);
    key.height = uint16_t(r.h);
    const uint32_t width = r.w * tpw, height = r.h;
    if (o.depth != 2) {
        const uint32_t last = o.depth == 0 ? 15 : 255;
        if (!c.reduce_palette_range) {
            key.palette_min = 0;
            key.palette_max = uint8_t(last);
            key.palette_hash = o.palette_hash;
        } else {
            // Starting with the bounds crossed lets the first texel set both of them.
            uint32_t lo = last, hi = 0;
            for (uint32_t v = 0; v < height; ++v)
                for (uint32_t u = 0; u < width; ++u) {
                    const uint32_t index = texel(source, r, o.depth, u, v);
                    lo = std::min(lo, index);
                    hi = std::max(hi, index);
                }
            // The palette may have been cut short at the edge of VRAM. With 64 captured entries,
            // indices are limited to 63, so the hash never reads past them.
            const uint32_t cap = o.count ? o.count - 1u : 0u;
            lo = std::min(lo, cap);
            hi = std::min(hi, cap);
            key.palette_min = uint8_t(lo);
            key.palette_max = uint8_t(hi);
            key.palette_hash = duck_texture_hash_words_le(o.palette, hi - lo + 1);
        }
    }
    const std::string name = stem(key);
    // The name is checked before any pixels are built, so a texture that was already queued costs
    // only its hashing.
    if (name.empty() || pack.dump_history->names.count(name)) return true;

    auto image = std::make_shared<Image>();
    image->width = width;
    image->height = height;
    image->pixels.resize(size_t(width) * height * 4);
    uint8_t* out = image->pixels.data();
    for (uint32_t v = 0; v < height; ++v)
        for (uint32_t u = 0; u < width; ++u, out += 4) {
            const uint32_t t = texel(source, r, o.depth, u, v);
            // Palette entries beyond the captured count are zero from initialisation, so such
            // texels come out fully transparent.
            const uint16_t colour = o.depth == 2 ? uint16_t(t) : o.palette[t];
            out[0] = expand5(colour & 31);
            out[1] = expand5((colour >> 5) & 31);
            out[2] = expand5((colour >> 10) & 31);
            // Without forced alpha, word 0x0000 gives 0, while 0x8000 gives 143 in a
            // semi-transparent draw and 255 in an opaque one.
            out[3] = c.dump_texture_force_alpha_channel ? 255
                     : colour == 0                      ? 0
                     : (colour & 0x8000) && o.semi_transparent ? 143
                                                               : 255;
        }
    const uint64_t bytes = image->pixels.size();
    Dump dump{pack.dumps_dir / (name + ".png"), std::move(image)};

    Worker& w = pack.worker;
    std::unique_lock<std::mutex> lock(w.mutex);
    // The worker must be running before the wait below, as nothing else drains the queue.
    start_worker(pack);
    // An empty queue always takes the dump, so no image can wait forever.
    w.cv.wait(lock, [&] {
        // An error also ends the wait, so the drawing thread gets to report it instead of waiting
        // for room.
        return !w.dump_error.empty() ||
               (w.dump_queue.size() < k_max_queued_dumps &&
                (w.pending_dump_bytes + bytes <= k_max_pending_dump_bytes || w.pending_dump_bytes == 0));
    });
    if (!w.dump_error.empty()) {
        pack.last_error = w.dump_error;
        return false;
    }
    DumpHistory& history = *pack.dump_history;
    // The mutex is held until the history is updated, so the worker cannot take this dump while it
    // may still be withdrawn.
    w.dump_queue.push_back(std::move(dump));
    try {
        // Forgetting the oldest name bounds memory. That texture may be queued again later, but
        // write_dump skips it if its file exists.
        if (history.order.size() >= k_max_dump_history) {
            history.names.erase(history.order.front());
            history.order.pop_front();
        }
        history.order.push_back(name);
        history.names.insert(name);
    } catch (...) {
        // Without this the worker would later subtract bytes that were never added to
        // pending_dump_bytes.
        w.dump_queue.pop_back();
        throw;
    }
    w.pending_dump_bytes += bytes;
    ++pack.dumps_queued;
    w.cv.notify_one();
    return true;
}

// Moves tmp to target unless target exists; true when the dump counts as done.
bool publish(const std::string& tmp, const std::string& target) {
    // The check and the rename are one atomic step, so another process creating the same target in
    // between cannot have its file overwritten.
    if (renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) {
        ::unlink(tmp.c_str());
        // An existing target counts as done: the name is built from the texture's key, so the
        // earlier file is kept.
        return true;
    }
    // Only errors that mean the flag or the call is unsupported lead to the link fallback; others
    // are real failures, and the caller removes the temporary file.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    // File systems without the no-replace rename still refuse a link over an existing name.
    if (::link(tmp.c_str(), target.c_str()) != 0 && errno != EEXIST) return false;
    ::unlink(tmp.c_str());
    return true;
}

}  // namespace

// Returns an empty string on success, which includes the target already existing, and otherwise
// the error text. The worker calls it without holding its mutex, and no exception leaves it.
std::string write_dump(const Dump& dump) {
    try {
        const std::string target = dump.path.string();
        // The temporary file lies beside its target because neither a rename nor a hard link can
        // cross file systems.
        const std::string tmp = target + ".partial-" + std::to_string(dump_sequence.fetch_add(1) + 1);
        std::error_code ec;
        std::filesystem::create_directories(dump.path.parent_path(), ec);
        if (ec) return "cannot create texture dump directory: " + ec.message();
        // This saves encoding a file that is already there; publish() still handles one that
        // appears later.
        if (std::filesystem::exists(dump.path, ec)) return {};
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return "cannot create temporary texture dump PNG";
        std::FILE* file = ::fdopen(fd, "wb");
        // When fdopen fails the descriptor still has to be closed by hand; after it succeeds,
        // fclose does that.
        if (!file) {
            ::close(fd);
            ::unlink(tmp.c_str());
            return "cannot create temporary texture dump PNG";
        }
        int ok;
        {
            std::lock_guard<std::mutex> lock(png_writer_mutex());
            const Image& image = *dump.image;
            ok = png_write_rgba(file, image.pixels.data(), int(image.width), int(image.height));
            // Buffered data can fail to reach the disk as late as the flush or the close, for
            // instance when it is full, so both results count.
            if (std::fflush(file) != 0) ok = 0;
        }
        if (std::fclose(file) != 0) ok = 0;
        if (!ok) {
            ::unlink(tmp.c_str());
            return "cannot write texture dump PNG";
        }
        if (!publish(tmp, target)) {
            ::unlink(tmp.c_str());
            return "cannot publish texture dump PNG";
        }
        return {};
    } catch (const std::exception& e) {
        // An empty message would read as success to the worker, so it is replaced.
        return *e.what() ? e.what() : "texture dump allocation failed";
    } catch (...) {
        return "texture dump allocation failed";
    }
}

// Queues a dump for each observation of the source. With `keep` the observations stay and can go
// on growing; without it they are dropped and their records return to the pack's budget.
bool finalize_source(DuckTexturePack& pack, Source& source, bool keep) {
    if (source.pack != &pack) return true;
    bool failed = false;
    for (const Observation& o : source.usages)
        if (!queue_observation(pack, source, o)) failed = true;
    // After a failure the source stays dirty and keeps its observations for a later attempt; those
    // already queued are then skipped by name.
    if (failed) return false;
    source.dirty = 0;
    if (!keep) {
        pack.usage_records -= source.usages.size();
        source.usages.clear();
    }
    return true;
}

bool finalize_pending(DuckTexturePack& pack, bool dirty_only, bool keep) {
    bool finalized = true;
    // A failing source does not stop the loop, so the rest still get their chance.
    for (const auto& source : pack.pending_sources)
        if (source->pack == &pack && (source->dirty || !dirty_only) && !finalize_source(pack, *source, keep))
            finalized = false;
    return finalized;
}

// Returns true when the draw added something new. False covers a repeat, an unusable palette
// position and a failure; the last is told apart by pack.last_error.
bool record_usage(DuckTexturePack& pack, Source& source, const Rect& rect, const HdTextureDrawQuery& q,
                  bool semi_transparent) {
    source.used_by_draw = 1;
    // Observations are relative to the snapshot: x = 336 in a source at 320 becomes 16. The
    // rectangle must not start before the source, or the unsigned subtraction wraps.
    const Rect rel{rect.x - source.rect.x, rect.y - source.rect.y, rect.w, rect.h};
    Observation o{};
    o.rect = rel;
    o.depth = q.depth;
    o.texpage_x = q.page_x;
    o.texpage_y = q.page_y;
    o.semi_transparent = semi_transparent ? 1 : 0;
    if (q.depth != 2) {
        // The palette must start on a multiple of 16 words and inside the 1024 by 512 VRAM, or the
        // copy below would read outside it.
        if (q.clut_x % 16 || q.clut_x >= 1024 || q.clut_y > 511) return false;
        // An 8-bit palette at x = 960 has only 1024 - 960 = 64 words before the right edge, so the
        // count is 64, not 256.
        o.count = uint16_t(std::min<uint32_t>(q.depth == 0 ? 16 : 256, 1024u - q.clut_x));
        // The palette is copied now because VRAM may hold something else by the time the source is
        // finalised.
        std::memcpy(o.palette, q.vram + size_t(q.clut_y) * 1024 + q.clut_x, size_t(o.count) * 2);
        o.palette_hash = duck_texture_hash_words_le(o.palette, o.count);
        o.clut_x = q.clut_x;
        o.clut_y = q.clut_y;
    }
    for (Observation& old : source.usages) {
        // Uses with the same palette share one record, and the contents are compared as well in
        // case two hashes collide. At depth 2 the count is 0, so all uses of a source merge.
        if (old.depth != o.depth || old.palette_hash != o.palette_hash || old.count != o.count ||
            old.clut_x != o.clut_x || old.clut_y != o.clut_y ||
            std::memcmp(old.palette, o.palette, size_t(o.count) * 2) != 0)
            continue;
        const Rect grown = united(old.rect, rel);
        bool changed = grown.x != old.rect.x || grown.y != old.rect.y || grown.w != old.rect.w || grown.h != old.rect.h;
        old.rect = grown;
        // A first semi-transparent use changes both the key and the alpha values, so it calls for
        // another dump even if the area did not grow.
        if (!changed && o.semi_transparent && !old.semi_transparent) changed = true;
        old.semi_transparent |= o.semi_transparent;
        if (changed) source.dirty = 1;
        return changed;
    }
    // Room is made by finalising the first pending source that still has records. Each pass drops
    // at least one record, so the loop ends.
    while (pack.usage_records >= k_max_usage_records) {
        Source* oldest = nullptr;
        for (const auto& s : pack.pending_sources)
            if (s->pack == &pack && !s->usages.empty()) {
                oldest = s.get();
                break;
            }
        if (!oldest) {
            pack.last_error = "palette record budget exhausted";
            return false;
        }
        if (!finalize_source(pack, *oldest, false)) return false;
    }
    source.usages.push_back(o);
    ++pack.usage_records;
    source.dirty = 1;
    return true;
}

}  // namespace duck_pack

using namespace duck_pack;

// Returns 1 when the draw recorded something new, 0 when there was nothing to record, and -1 with
// a message on error.
extern "C" int duck_texture_pack_dump_draw(DuckTexturePack* pack, const HdTextureDrawQuery* query,
                                           int semi_transparent, char* error, size_t error_size) {
    if (!pack || !query) return -1;
    const HdTextureDrawQuery& q = *query;
    Rect rect;
    if (!query_rect(q, rect)) return 0;
    try {
        {
            // This lock must end with its block, because recording can reach queue_observation,
            // which takes the same mutex.
            std::lock_guard<std::mutex> lock(pack->worker.mutex);
            if (!pack->worker.dump_error.empty()) {
                error_text(error, error_size, pack->worker.dump_error.c_str());
                return -1;
            }
        }
        Rect part;
        // Uploads are marked as used before the depth test, so 15-bit draws count even when they
        // are not dumped.
        for (const Upload& u : pack->uploads)
            if (overlap(u.rect, rect, part)) u.source->used_by_draw = 1;
        if (q.depth == 2 && !pack->config.dump_c16_textures) return 0;
        bool recorded = false;
        if (!pack->config.dump_texture_pages) {
            // Recording may finalise sources but never changes the upload list.
            for (const Upload& u : pack->uploads)
                if (overlap(u.rect, rect, part) && record_usage(*pack, *u.source, part, q, semi_transparent != 0))
                    recorded = true;
        } else {
            const bool paletted = q.depth != 2;
            Source* page = nullptr;
            // One snapshot is kept per depth, page position and palette position; without a
            // palette the last is ignored and stored as zero.
            for (const PageSource& p : pack->page_sources)
                if (p.depth == q.depth && p.source->rect.x == q.page_x && p.source->rect.y == q.page_y &&
                    (!paletted || (p.clut_x == q.clut_x && p.clut_y == q.clut_y))) {
                    page = p.source.get();
                    break;
                }
            if (!page) {
                const Rect area{q.page_x, q.page_y, k_page_words[q.depth], 256};
                std::shared_ptr<Source> source = capture_source(*pack, area, q.vram, true);
                if (!source) return 0;
                pack->page_sources.push_back(PageSource{source, q.depth, uint16_t(paletted ? q.clut_x : 0),
                                                        uint16_t(paletted ? q.clut_y : 0)});
                // The raw pointer stays valid because page_sources now shares ownership of the
                // source.
                page = source.get();
            }
            recorded = record_usage(*pack, *page, rect, q, semi_transparent != 0);
        }
        // The error stays set until duck_texture_pack_reset_dump clears it, so each later draw
        // that gets this far reports it again.
        if (!pack->last_error.empty()) {
            error_text(error, error_size, pack->last_error.c_str());
            return -1;
        }
        // The clock is read once in 256 draws, and a checkpoint follows at most once a second,
        // which keeps the cost per draw low.
        if ((++pack->dump_draw_count & 0xFF) == 0) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= pack->checkpoint_deadline) {
                pack->checkpoint_deadline = now + std::chrono::seconds(1);
                if (duck_texture_pack_checkpoint_dumps(pack, error, error_size) != 1) return -1;
            }
        }
        return recorded ? 1 : 0;
    } catch (const std::exception& e) {
        error_text(error, error_size, *e.what() ? e.what() : "texture dump allocation failed");
    } catch (...) {
        error_text(error, error_size, "texture dump allocation failed");
    }
    return -1;
}

extern "C" int duck_texture_pack_checkpoint_dumps(DuckTexturePack* pack, char* error, size_t error_size) {
    if (!pack) return -1;
    try {
        // Only changed sources are queued, and their observations are kept, so an area that grows
        // later is dumped again under its new key. This does not wait for the files to be written.
        if (!finalize_pending(*pack, true, true)) {
            error_text(error, error_size, pack->last_error.c_str());
            return -1;
        }
        return 1;
    } catch (const std::exception& e) {
        error_text(error, error_size, e.what());
    } catch (...) {
        error_text(error, error_size, "texture dump checkpoint allocation failed");
    }
    return -1;
}

extern "C" void duck_texture_pack_reset_dump(DuckTexturePack* pack) {
    if (!pack) return;
    // The flush comes first so that pending observations still meet the old history, and the
    // errors are cleared last because the flush may set them.
    duck_texture_pack_flush_dumps(pack, nullptr, 0);
    pack->dump_history = std::make_shared<DumpHistory>();
    pack->last_error.clear();
    // The worker writes dump_error from its own thread, so clearing it needs the mutex.
    std::lock_guard<std::mutex> lock(pack->worker.mutex);
    pack->worker.dump_error.clear();
}
