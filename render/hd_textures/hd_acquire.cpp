// The answer for one textured draw: which replacement image it samples and
// where that image sits in the draw's texture coordinates. The Hashes.ini pack
// alone answers when there is one; otherwise one DuckStation part, or an image
// composed from the draw's own VRAM texture and its parts, kept in an LRU so it
// is built once per signature and decoded-part mask. Nothing here waits for a
// decode: a draw whose pixels are not ready keeps its VRAM texture.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "render/gl/draw/gl_hd_cache.h"
#include "render/hd_textures/hd_session_internal.h"

using namespace hd_session;

namespace {

constexpr size_t k_max_compositions = 4096;
// Counted at four bytes per pixel: one picture of the maximum 8192x8192 takes 256 MiB, so two of
// them fill the cache.
constexpr uint64_t k_max_composition_bytes = 512ull << 20;
constexpr int64_t k_max_composition_side = 8192;

// The decoded parts of one composition; all 64 go back with it.
struct DecodedParts {
    // Zeroed at the start because the destructor passes every slot to the release call, including
    // those no decode filled.
    DuckTexturePixels lease[k_max_parts] = {};
    DecodedParts() = default;
    // A copy would hand the same pixel leases back twice.
    DecodedParts(const DecodedParts&) = delete;
    DecodedParts& operator=(const DecodedParts&) = delete;
    ~DecodedParts() {
        for (DuckTexturePixels& l : lease) duck_texture_pixels_release(&l);
    }
};

// Texel columns and rows the draw samples once the texture window is applied.
void windowed_range(int lo, int hi, int mask, int offset, uint8_t* out_min, uint8_t* out_max) {
    if (mask == 0) {
        *out_min = uint8_t(lo);
        *out_max = uint8_t(hi);
        return;
    }
    // The window replaces the masked bits, in steps of 8 texels, with the offset's. With mask 1
    // and offset 1, texels 0 to 7 are read from 8 to 15.
    const int clear = ~(mask * 8), set = (offset & mask) * 8;
    int mn = 255, mx = 0;
    // Every texel is mapped, because the ends alone can mislead: with mask 1 and offset 0, 4 to 12
    // map to 4..7 and 0..4, a range of 0 to 7, while both ends map to 4.
    for (int t = lo; t <= hi; ++t) {
        const int w = (t & clear) | set;
        mn = std::min(mn, w);
        mx = std::max(mx, w);
        if (mn == 0 && mx == 255) break;
    }
    *out_min = uint8_t(mn);
    *out_max = uint8_t(mx);
}

// Passes the draw to the dump side. The first failure is remembered with its message and stops
// further dumping for this session.
void hand_to_dumps(Session& s, const HdTextureDrawQuery& q, int semi) {
    if (!s.dump || s.dump_failed || g_hd.dumps_suppressed) return;
    char message[256] = "";
    if (duck_texture_pack_dump_draw(s.duck_pack, &q, semi, message, sizeof message) < 0) {
        s.dump_failed = true;
        s.dump_message = message;
    }
}

// Turns a texel column into a VRAM word column: four 4-bit texels, two 8-bit texels or one 16-bit
// texel share a word.
unsigned word_shift(uint8_t depth) { return depth == 0 ? 2 : depth == 1 ? 1 : 0; }

// Direct colour has no palette and yields 0, so read_clut copies nothing and the signature hashes
// no palette words.
size_t clut_entries(uint8_t depth) { return depth == 0 ? 16 : depth == 1 ? 256 : 0; }

void read_clut(const HdTextureDrawQuery& q, uint16_t* clut) {
    const size_t n = clut_entries(q.depth);
    const uint16_t* line = q.vram + size_t(q.clut_y & 511) * 1024;
    // A palette that runs past the right edge continues at the start of the same line: from x
    // 1020, entry 4 is read at column 0.
    for (size_t i = 0; i < n; ++i) clut[i] = line[(q.clut_x + i) & 1023];
}

}  // namespace

namespace hd_session {

// Turns the draw state into a query, or returns false with q untouched for missing, reversed or
// out-of-range bounds, depth value 3, or when native VRAM is not available.
bool build_query(int texpage, int clut_x, int clut_y, const HdUvBounds* b, uint32_t window, HdTextureDrawQuery* q) {
    if (!b || b->u_min < 0 || b->v_min < 0 || b->u_max > 255 || b->v_max > 255 || b->u_min > b->u_max ||
        b->v_min > b->v_max)
        return false;
    // Bits 7 and 8 hold the depth, the low four bits the page column and bit 4 the lower half of
    // VRAM. 0x9A therefore means depth 1 at 640,256.
    const int depth = (texpage >> 7) & 3;
    if (depth == 3 || !g_hd.native_vram) return false;
    *q = {};
    q->page_x = uint16_t((texpage & 15) * 64);
    q->page_y = uint16_t((texpage & 16) ? 256 : 0);
    q->depth = uint8_t(depth);
    // The window packs four 5-bit fields: the u mask in the lowest bits, then the v mask, the u
    // offset and the v offset.
    windowed_range(b->u_min, b->u_max, int(window & 31), int((window >> 10) & 31), &q->u_min, &q->u_max);
    windowed_range(b->v_min, b->v_max, int((window >> 5) & 31), int((window >> 15) & 31), &q->v_min, &q->v_max);
    q->clut_x = uint16_t(clut_x);
    q->clut_y = uint16_t(clut_y);
    q->vram = g_hd.native_vram;
    q->vram_words = k_vram_words;
    return true;
}

// Collects what determines the composed picture: bounds, hashes of the sampled texels and palette,
// the filter and each part's placement. A new input to compose has to be added here, or stale
// pictures will be found.
void build_signature(const Session& s, const HdTextureDrawQuery& q, const uint16_t* clut,
                     const DuckTextureMatch* parts, size_t count, Signature* sig) {
    const unsigned sh = word_shift(q.depth);
    uint64_t* w = sig->words;
    w[0] = uint64_t(q.depth) << 32 | uint64_t(q.page_y) << 16 | q.page_x;
    w[1] = uint64_t(q.u_min) | uint64_t(q.v_min) << 8 | uint64_t(q.u_max) << 16 | uint64_t(q.v_max) << 24;
    // The width is counted in words, including partly used ones: 4-bit columns 5 to 18 lie in
    // words 1 to 4, so four words are hashed.
    w[2] = duck_texture_hash_rect(q.vram, size_t(q.vram_words), q.page_x + (q.u_min >> sh), q.page_y + q.v_min,
                                  (q.u_max >> sh) - (q.u_min >> sh) + 1u, unsigned(q.v_max - q.v_min) + 1u);
    w[3] = duck_texture_hash_words_le(clut, clut_entries(q.depth));
    // Included so that changing the filter does not bring back a picture built with the other one.
    w[4] = duck_texture_pack_linear_filter(s.duck_pack) ? 1 : 0;
    size_t n = k_signature_head;
    for (size_t j = 0; j < count; ++j) {
        const DuckTextureMatch& p = parts[j];
        w[n++] = p.replacement_key;
        w[n++] = uint32_t(p.origin_u);
        w[n++] = uint32_t(p.origin_v);
        w[n++] = p.extent_w;
        w[n++] = p.extent_h;
        w[n++] = uint32_t(p.clip_x);
        w[n++] = uint32_t(p.clip_y);
        w[n++] = p.clip_w;
        w[n++] = p.clip_h;
        w[n++] = p.key.semitransparent;
    }
    sig->count = n;
}

uint64_t composition_hash(const Signature& sig, uint64_t mask) {
    // Mixing in the mask gives a partial picture and a later, fuller one for the same draw
    // separate cache entries.
    uint64_t h = mask ^ (uint64_t(sig.count) * 0x9E3779B97F4A7C15ull);
    for (size_t i = 0; i < sig.count; ++i) {
        h = (h ^ sig.words[i]) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 30;
    }
    return h;
}

std::shared_ptr<Composition> find_composition(Session& s, const Signature& sig, uint64_t mask) {
    const uint64_t hash = composition_hash(sig, mask);
    const auto bucket = s.composition_index.find(hash);
    if (bucket == s.composition_index.end()) return nullptr;
    for (Composition* c : bucket->second) {
        // Different signatures can share a hash, so the mask and all signature words are compared
        // before a picture is accepted.
        if (c->mask != mask || c->signature.size() != sig.count ||
            !std::equal(c->signature.begin(), c->signature.end(), sig.words))
            continue;
        ++s.diag.composition_hits;
        c->lru_stamp = ++s.lru_clock;
        // Splicing moves the node to the front without invalidating iterators, so the stored
        // lru_position remains correct.
        s.composition_lru.splice(s.composition_lru.begin(), s.composition_lru, c->lru_position);
        return *c->lru_position;
    }
    return nullptr;
}

}  // namespace hd_session

namespace {

// Evicts the picture at the back of the list, which must not be empty. The local pointer keeps it
// alive while the raw pointer in the index is removed; a lease that still holds it keeps its
// pixels beyond that.
void drop_oldest(Session& s) {
    std::shared_ptr<Composition> victim = s.composition_lru.back();
    auto bucket = s.composition_index.find(victim->hash);
    if (bucket != s.composition_index.end()) {
        auto& list = bucket->second;
        list.erase(std::remove(list.begin(), list.end(), victim.get()), list.end());
        if (list.empty()) s.composition_index.erase(bucket);
    }
    // This must equal the byte count compose added, or the running total drifts.
    s.composition_bytes -= uint64_t(victim->width) * uint64_t(victim->height) * 4;
    s.composition_lru.pop_back();
}

// 16-bit VRAM colour as RGBA8: 5-bit channels rounded to 8 bits; 0 is
// transparent, the mask bit half transparent.
uint32_t rgba_of(uint16_t c) {
    // Adding 15 before dividing by 31 rounds to nearest: 16 becomes 132 and 31 becomes 255.
    const uint32_t r = (255u * (c & 31) + 15) / 31, g = (255u * ((c >> 5) & 31) + 15) / 31,
                   b = (255u * ((c >> 10) & 31) + 15) / 31;
    // Only the all-zero word is clear; 0x8000, black with the mask bit, becomes half-transparent
    // black.
    const uint32_t a = c == 0 ? 0 : (c & 0x8000) ? 128 : 255;
    return r | g << 8 | b << 16 | a << 24;
}

struct Rgba {
    uint8_t r, g, b, a;
};

// How a replacement pixel lands in the picture: semi-transparent parts keep
// half transparency below 243, and treat opaque black as a hole.
Rgba part_pixel(const uint8_t* p, bool semi) {
    const uint8_t r = p[0], g = p[1], b = p[2], a = p[3];
    // For a semi-transparent part, black with alpha 200 becomes half-transparent black, but with
    // alpha 250 a hole. Other parts use a plain cut-off: alpha 127 is a hole, 128 is opaque.
    if (semi) {
        if (r == 0 && g == 0 && b == 0 && a == 0) return {0, 0, 0, 0};
        if (a < 243) return {r, g, b, 128};
        if (r || g || b) return {r, g, b, 255};
        return {0, 0, 0, 0};
    }
    if (a >= 128) return {r, g, b, 255};
    return {0, 0, 0, 0};
}

// Coordinates outside the image repeat its edge pixels. The image needs at least one pixel each
// way, or the clamp limits would be reversed.
const uint8_t* pixel_at(const DuckTexturePixels& img, long x, long y) {
    x = std::clamp<long>(x, 0, long(img.width) - 1);
    y = std::clamp<long>(y, 0, long(img.height) - 1);
    return img.pixels + size_t(y) * img.stride + size_t(x) * 4;
}

Rgba sample_linear(const DuckTexturePixels& img, double X, double Y, bool semi) {
    // The nearest pixel alone decides transparency, so filtering leaves the outline of holes and
    // half-transparent areas as hard as without it.
    const Rgba decide = part_pixel(pixel_at(img, long(std::floor(X)), long(std::floor(Y))), semi);
    if (decide.a == 0) return {0, 0, 0, 0};
    // Pixel centres lie at half positions: X 2.5 gives pixel 2 alone, while X 3.0 weighs pixels 2
    // and 3 equally.
    const double fx = X - 0.5, fy = Y - 0.5;
    const long x0 = long(std::floor(fx)), y0 = long(std::floor(fy));
    const double ax = fx - double(x0), ay = fy - double(y0);
    const long xs[4] = {x0, x0 + 1, x0, x0 + 1}, ys[4] = {y0, y0, y0 + 1, y0 + 1};
    const double weights[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
    double sum[3] = {0, 0, 0}, total = 0;
    for (int i = 0; i < 4; ++i) {
        const Rgba n = part_pixel(pixel_at(img, xs[i], ys[i]), semi);
        // Neighbours of another transparency class are left out, so the black of a hole does not
        // bleed into the edge. Dividing by the remaining weight restores full brightness.
        if (n.a == 0 || n.a != decide.a) continue;
        sum[0] += weights[i] * n.r;
        sum[1] += weights[i] * n.g;
        sum[2] += weights[i] * n.b;
        total += weights[i];
    }
    if (total <= 0) return decide;
    auto channel = [&](double v) { return uint8_t(std::clamp(long(v / total + 0.5), 0L, 255L)); };
    return {channel(sum[0]), channel(sum[1]), channel(sum[2]), decide.a};
}

// Fills the whole picture with the draw's VRAM texels, enlarged by nearest sampling, so areas
// without a decoded part still show the original texture.
void base_layer(const HdTextureDrawQuery& q, const uint16_t* clut, Composition& c) {
    const unsigned sh = word_shift(q.depth);
    const int64_t N = int64_t(q.u_max) - q.u_min + 1, M = int64_t(q.v_max) - q.v_min + 1;
    const int64_t W = c.width, H = c.height;
    uint32_t row_texels[256];
    std::vector<uint16_t> column(static_cast<size_t>(W));
    // Maps each output column's centre to a texel: with 4 texels over 8 pixels, columns 0 and 1
    // take texel 0, and 2 and 3 take texel 1.
    for (int64_t x = 0; x < W; ++x) column[size_t(x)] = uint16_t(((2 * x + 1) * N) / (2 * W));
    int64_t decoded_row = -1;
    for (int64_t y = 0; y < H; ++y) {
        const int64_t row = q.v_min + ((2 * y + 1) * M) / (2 * H);
        // Enlarged rows repeat, so a texel row is decoded once and reused until the source row
        // changes; the initial -1 forces the first decode.
        if (row != decoded_row) {
            const uint16_t* line = q.vram + size_t(q.page_y + row) * 1024;
            for (int64_t i = 0; i < N; ++i) {
                const unsigned u = unsigned(q.u_min + i);
                const uint16_t word = line[q.page_x + (u >> sh)];
                uint16_t colour = word;
                // The low bits of u choose the index within the word: 4-bit column 6 is in word 1,
                // shifted right by 8.
                if (q.depth == 0) colour = clut[(word >> ((u & 3) * 4)) & 15];
                else if (q.depth == 1) colour = clut[(word >> ((u & 1) * 8)) & 255];
                row_texels[i] = rgba_of(colour);
            }
            decoded_row = row;
        }
        uint32_t* out = reinterpret_cast<uint32_t*>(c.pixels.data() + size_t(y) * size_t(W) * 4);
        for (int64_t x = 0; x < W; ++x) out[x] = row_texels[column[size_t(x)]];
    }
}

// Paints one decoded part over the picture inside its clip rectangle. Holes are written as well
// and erase what lies below, so when parts overlap the later one wins.
void part_layer(const HdTextureDrawQuery& q, const DuckTextureMatch& p, const DuckTexturePixels& img, bool linear,
                Composition& c) {
    const double N = double(q.u_max) - q.u_min + 1, M = double(q.v_max) - q.v_min + 1;
    const double W = c.width, H = c.height;
    const double cx = p.clip_x, cy = p.clip_y, cw = p.clip_w, ch = p.clip_h;
    // These bounds are rounded outward and limited to the picture; the centre tests in the loops
    // then make the exact decision.
    const long x0 = std::clamp<long>(long(std::floor((cx - q.u_min) * W / N)), 0, long(W));
    const long x1 = std::clamp<long>(long(std::ceil((cx - q.u_min + cw) * W / N)), 0, long(W));
    const long y0 = std::clamp<long>(long(std::floor((cy - q.v_min) * H / M)), 0, long(H));
    const long y1 = std::clamp<long>(long(std::ceil((cy - q.v_min + ch) * H / M)), 0, long(H));
    if (x0 >= x1 || y0 >= y1) return;
    const bool semi = p.key.semitransparent != 0;
    for (long y = y0; y < y1; ++y) {
        const double sy = (double(y) + 0.5) * M / H + q.v_min;
        // The half-open test gives a pixel on the border of two adjacent clips to just one of
        // them.
        if (!(cy <= sy && sy < cy + ch)) continue;
        // Image position is measured from the part's origin, not its clip, so a clipped part shows
        // the right section. The division needs a nonzero extent, which compose checks before
        // calling.
        const double Y = double(img.height) * (sy - p.origin_v) / p.extent_h;
        uint8_t* out = c.pixels.data() + size_t(y) * size_t(c.width) * 4;
        for (long x = x0; x < x1; ++x) {
            const double sx = (double(x) + 0.5) * N / W + q.u_min;
            if (!(cx <= sx && sx < cx + cw)) continue;
            const double X = double(img.width) * (sx - p.origin_u) / p.extent_w;
            const Rgba px = linear ? sample_linear(img, X, Y, semi)
                                   : part_pixel(pixel_at(img, long(std::floor(X)), long(std::floor(Y))), semi);
            uint8_t* o = out + size_t(x) * 4;
            o[0] = px.r;
            o[1] = px.g;
            o[2] = px.b;
            o[3] = px.a;
        }
    }
}

}  // namespace

namespace hd_session {

// Builds the picture for the parts whose bit is set in mask, or returns the cached one. Returns
// null when the texels run past the edge of VRAM or the result exceeds the size limits.
std::shared_ptr<Composition> compose(Session& s, const HdTextureDrawQuery& q, const uint16_t* clut,
                                     const Signature& sig, const DuckTextureMatch* parts, size_t count,
                                     const DuckTexturePixels* decoded, uint64_t mask) {
    const unsigned sh = word_shift(q.depth);
    // base_layer reads straight along a VRAM line without wrapping, so a range that leaves VRAM
    // has to be refused here.
    if (q.page_x + (q.u_max >> sh) > 1023 || q.page_y + q.v_max > 511) return nullptr;
    const int64_t N = int64_t(q.u_max) - q.u_min + 1, M = int64_t(q.v_max) - q.v_min + 1;
    // The picture takes the largest scale of its decoded parts and does not go below VRAM
    // resolution. A 256-pixel image over 64 texels gives 4, so a 64-texel draw becomes 256 pixels
    // wide.
    double scale_x = 1.0, scale_y = 1.0;
    for (size_t j = 0; j < count; ++j) {
        if (!(mask >> j & 1)) continue;
        if (parts[j].extent_w) scale_x = std::max(scale_x, double(decoded[j].width) / parts[j].extent_w);
        if (parts[j].extent_h) scale_y = std::max(scale_y, double(decoded[j].height) / parts[j].extent_h);
    }
    // The caller looked only for the complete mask; a partial picture with exactly these parts may
    // have been built by an earlier draw.
    if (auto hit = find_composition(s, sig, mask)) return hit;
    const double wd = std::ceil(scale_x * double(N)), hd = std::ceil(scale_y * double(M));
    if (wd > double(k_max_composition_side) || hd > double(k_max_composition_side)) return nullptr;
    const int64_t W = int64_t(wd), H = int64_t(hd);
    const uint64_t bytes = uint64_t(W) * uint64_t(H) * 4;
    if (bytes > k_max_composition_bytes) return nullptr;
    // Makes room for the new picture under both limits before it is allocated. As its size was
    // checked above, emptying the cache is enough in the worst case.
    while (!s.composition_lru.empty() &&
           (s.composition_lru.size() > k_max_compositions - 1 || s.composition_bytes + bytes > k_max_composition_bytes))
        drop_oldest(s);

    auto c = std::make_shared<Composition>();
    c->signature.assign(sig.words, sig.words + sig.count);
    c->width = int32_t(W);
    c->height = int32_t(H);
    c->mask = mask;
    c->hash = composition_hash(sig, mask);
    c->pixels.assign(size_t(bytes), 0);
    ++s.diag.composition_builds;
    s.diag.composition_pixels += uint64_t(W) * uint64_t(H);

    // The base goes first and the parts follow in their given order, since each layer overwrites
    // the one before.
    base_layer(q, clut, *c);
    const bool linear = duck_texture_pack_linear_filter(s.duck_pack) != 0;
    for (size_t j = 0; j < count; ++j)
        if ((mask >> j & 1) && parts[j].extent_w && parts[j].extent_h)
            part_layer(q, parts[j], decoded[j], linear, *c);

    // Each build takes a new serial, so a picture rebuilt after eviction does not reuse its former
    // key. The top bit is set on all composition keys.
    c->key = ++g_hd_stamps.composition_serial | (1ull << 63);
    c->lru_stamp = ++s.lru_clock;
    // The list owns the picture and the index holds only a raw pointer, so both entries must be
    // added and removed together.
    s.composition_lru.push_front(c);
    c->lru_position = s.composition_lru.begin();
    s.composition_index[c->hash].push_back(c.get());
    s.composition_bytes += bytes;
    return c;
}

}  // namespace hd_session

namespace {

bool covers(const DuckTextureMatch& p, const HdTextureDrawQuery& q) {
    // The draw's maximum is inclusive and the clip's end is not, hence the strict comparison: a
    // clip 0 to 64 covers texel 63. The 64-bit sum avoids overflow.
    return p.clip_x <= q.u_min && p.clip_y <= q.v_min && int64_t(p.clip_x) + p.clip_w > q.u_max &&
           int64_t(p.clip_y) + p.clip_h > q.v_max;
}

bool hashes_ini_answer(Session& s, const HdTextureDrawQuery& q, Lease& lease, GpuHdTextureImage* out) {
    HdTexturePackMatch m{};
    if (hd_texture_pack_match(s.hd_pack, &q, &m) != 1) return false;
    ++s.diag.matched_draws;
    // Requested before trying to acquire, so a draw that comes too early still starts the decode
    // that later draws can use.
    hd_texture_pack_request_decode(s.hd_pack, m.texture_hash, m.palette_key);
    if (hd_texture_pack_acquire_decoded(s.hd_pack, m.texture_hash, m.palette_key, &lease.hd) != 1) return false;
    const int32_t per_word = 4 >> q.depth;
    out->pixels = lease.hd.pixels;
    out->width = lease.hd.width;
    out->height = lease.hd.height;
    out->stride = int32_t(lease.hd.stride);
    out->u_extent = per_word * m.upload_width;
    out->v_extent = m.upload_height;
    // The match counts from whole VRAM words, so u is rounded down to a word first. For 4-bit
    // texels, u_min 6 and a word origin of 1 give 4 - 4 = 0.
    out->u_origin = (q.u_min / per_word) * per_word - per_word * m.u_origin;
    out->v_origin = int32_t(q.v_min) - m.v_origin;
    out->key = uint64_t(m.texture_hash) << 32 | m.palette_key;
    out->kind = m.palette_key == 0xFFFFFFFFu ? 5 : 1;
    return true;
}

bool single_part_answer(Session& s, const DuckTextureMatch& p, bool gl, Lease& lease, GpuHdTextureImage* out) {
    int width = 0, height = 0;
    // When the GL renderer already holds this key for the current generation, only the size is
    // filled in and pixels stays null; no decode is requested.
    if (gl && gl_renderer_hd_texture_cached(p.replacement_key, g_hd_stamps.generation, &width, &height)) {
        out->pixels = nullptr;
        out->width = width;
        out->height = height;
        out->stride = width * 4;
    } else {
        duck_texture_pack_request_decode(s.duck_pack, p.replacement_key);
        if (duck_texture_pack_acquire_decoded(s.duck_pack, p.replacement_key, &lease.duck) != 1) return false;
        out->pixels = lease.duck.pixels;
        out->width = int32_t(lease.duck.width);
        out->height = int32_t(lease.duck.height);
        out->stride = int32_t(lease.duck.stride);
    }
    out->u_origin = p.origin_u;
    out->v_origin = p.origin_v;
    out->u_extent = p.extent_w;
    out->v_extent = p.extent_h;
    out->key = p.replacement_key;
    out->kind = p.key.semitransparent ? 3 : 2;
    return true;
}

bool composed_answer(Session& s, const HdTextureDrawQuery& q, const DuckTextureMatch* parts, size_t count,
                     Lease& lease, GpuHdTextureImage* out) {
    uint16_t clut[256];
    read_clut(q, clut);
    Signature sig;
    build_signature(s, q, clut, parts, count, &sig);
    // One bit per part: three parts give 7. A count of 64 needs its own case because a shift by
    // the full width is undefined.
    const uint64_t all = count >= 64 ? ~0ull : (1ull << count) - 1;
    // The complete picture is looked up before any decode is requested, so a finished composition
    // needs no part pixels.
    std::shared_ptr<Composition> c = find_composition(s, sig, all);
    if (!c) {
        DecodedParts decoded;
        uint64_t mask = 0;
        for (size_t j = 0; j < count; ++j) {
            duck_texture_pack_request_decode(s.duck_pack, parts[j].replacement_key);
            // Parts not ready yet leave their bit clear and show the VRAM texture. Once more are
            // decoded, the mask differs and a fuller picture is built.
            if (duck_texture_pack_acquire_decoded(s.duck_pack, parts[j].replacement_key, &decoded.lease[j]) == 1)
                mask |= 1ull << j;
        }
        if (!mask) return false;
        c = compose(s, q, clut, sig, parts, count, decoded.lease, mask);
    }
    if (!c) return false;
    // The lease shares ownership, so the pixel pointer stays valid even if the cache evicts this
    // picture while the image is in use.
    lease.composition = c;
    out->pixels = c->pixels.data();
    out->width = c->width;
    out->height = c->height;
    out->stride = c->width * 4;
    // Origin and extent are in the draw's texels, whatever the picture's pixel size.
    out->u_origin = q.u_min;
    out->v_origin = q.v_min;
    out->u_extent = int32_t(q.u_max) - q.u_min + 1;
    out->v_extent = int32_t(q.v_max) - q.v_min + 1;
    out->key = c->key;
    out->kind = 4;
    return true;
}

void free_lease(Lease* lease) {
    if (!lease) return;
    hd_texture_pixels_release(&lease->hd);
    duck_texture_pixels_release(&lease->duck);
    delete lease;
}

// Returns 1 with an image whose lease the caller must give back through
// gpu_hd_textures_release_image. A 0 leaves out zeroed, with nothing to release, and the draw
// keeps its VRAM texture.
int acquire(bool gl, int texpage, int clut_x, int clut_y, const HdUvBounds* bounds, uint32_t window, int semi,
            GpuHdTextureImage* out) {
    if (!out) return 0;
    *out = {};
    if (!g_hd.session) return 0;
    Session& s = *g_hd.session;
    ++s.diag.draw_queries;
    HdTextureDrawQuery q;
    if (!build_query(texpage, clut_x, clut_y, bounds, window, &q)) return 0;
    // Declared outside the try block so that the handler can free it.
    Lease* lease = nullptr;
    try {
        // Dumping comes before the replacements check, so textures are still dumped while
        // replacements are switched off.
        hand_to_dumps(s, q, semi);
        if (!s.replacements) return 0;
        lease = new (std::nothrow) Lease();
        if (!lease) return 0;
        bool answered = false;
        if (s.hd_pack) {
            answered = hashes_ini_answer(s, q, *lease, out);
        } else {
            DuckTextureMatch parts[k_max_parts];
            size_t count = 0;
            if (duck_texture_pack_match_parts(s.duck_pack, &q, semi, parts, k_max_parts, &count) == 1 && count > 0) {
                ++s.diag.matched_draws;
                answered = count == 1 && covers(parts[0], q) ? single_part_answer(s, parts[0], gl, *lease, out)
                                                             : composed_answer(s, q, parts, count, *lease, out);
            }
        }
        // An answer can fail after taking pixels, so the lease is released and out is cleared
        // again.
        if (!answered) {
            free_lease(lease);
            *out = {};
            return 0;
        }
    } catch (...) {
        free_lease(lease);
        *out = {};
        return 0;
    }
    out->generation = g_hd_stamps.generation;
    out->lease = lease;
    ++s.diag.ready_draws;
    return 1;
}

}  // namespace

extern "C" int gpu_hd_textures_acquire_gl_draw(int page, int clut_x, int clut_y, const HdUvBounds* bounds,
                                               uint32_t texture_window, int semi, GpuHdTextureImage* out) {
    return acquire(true, page, clut_x, clut_y, bounds, texture_window, semi, out);
}

// Skips the GL cache lookup, so a successful answer comes with pixels the caller can read itself.
extern "C" int gpu_hd_textures_acquire_draw(int page, int clut_x, int clut_y, const HdUvBounds* bounds,
                                            uint32_t texture_window, int semi, GpuHdTextureImage* out) {
    return acquire(false, page, clut_x, clut_y, bounds, texture_window, semi, out);
}

// Clearing the image also clears its lease pointer, so releasing the same image again does
// nothing.
extern "C" void gpu_hd_textures_release_image(GpuHdTextureImage* image) {
    if (!image) return;
    free_lease(static_cast<Lease*>(image->lease));
    *image = {};
}

// Dump-only path for draws that ask for no replacement image: it builds the same query as acquire
// but takes no lease.
extern "C" void gpu_hd_textures_observe_draw(int texpage, int clut_x, int clut_y, const HdUvBounds* bounds,
                                             uint32_t texture_window, int semi) {
    if (!g_hd.session || !g_hd.session->dump || g_hd.session->dump_failed) return;
    HdTextureDrawQuery q;
    if (!build_query(texpage, clut_x, clut_y, bounds, texture_window, &q)) return;
    ++g_hd.session->diag.draw_queries;
    if (g_hd.dumps_suppressed) return;
    try {
        hand_to_dumps(*g_hd.session, q, semi);
    } catch (...) {
        // An exception must not cross the C interface, so it is turned into the same lasting dump
        // failure, here without a message.
        g_hd.session->dump_failed = true;
    }
}
