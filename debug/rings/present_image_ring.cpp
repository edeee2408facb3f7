// Present image ring and its two commands.
#include "debug/rings/present_image_ring.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/server/debug_handlers.h"
#include "debug/server/debug_server_core.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/host/env.h"
#include "runtime/host/png_writer.h"

namespace {
// Keeps a ring of small RGB565 copies of presented pictures and answers two debug commands, one
// that reports its extent and one that writes a picture out as PNG. A push first asks whether the
// ring accepts images, then claims the oldest slot and fills it by copying ready-scaled rows,
// box-filtering an ARGB picture, or box-filtering the displayed part of VRAM. The VRAM path also
// keeps memos tying a display placement to the slot made from it, so unchanged thumbnail rows are
// copied instead of filtered. Lookups scan the slots and hand out a malloc'd RGB888 copy that the
// caller frees.
PresentImageSlot s_slots[PRESENT_IMAGE_SLOTS];
uint16_t* s_storage = nullptr;
uint32_t s_next = 0;
int32_t s_seq = 0;
int s_frozen = 0;
int s_enabled = -1;  // PSX_PRESENT_IMAGE_RING, -1 until read (0 too when storage fails)

// Registered with the environment reset below, so the setting is read again on the next query.
void forget_enabled() { s_enabled = -1; }

bool enabled() {
    if (s_enabled < 0) {
        env_on_reset(forget_enabled);
        s_enabled = env_flag("PSX_PRESENT_IMAGE_RING", ENV_UNLESS_0, 1);
    }
    return s_enabled == 1;
}

// Allocates on first use: 600 slots of 720 x 120 words, 103,680,000 bytes in one block. Slot i
// starts 86,400 * i words in, whatever width its image has.
bool storage() {
    if (s_storage) return true;
    s_storage = static_cast<uint16_t*>(
        std::calloc(size_t(PRESENT_IMAGE_SLOTS) * PRESENT_IMAGE_MAX_W * PRESENT_IMAGE_HEIGHT, sizeof(uint16_t)));
    if (!s_storage) {
        // Turns the ring off, so the failed allocation is not tried again on each frame;
        // forget_enabled lifts this.
        s_enabled = 0;
        return false;
    }
    for (uint32_t i = 0; i < PRESENT_IMAGE_SLOTS; ++i)
        s_slots[i].pixels = s_storage + size_t(i) * PRESENT_IMAGE_MAX_W * PRESENT_IMAGE_HEIGHT;
    return true;
}

// Drops the low bits without rounding, so 255 in each channel gives 0xFFFF and a red of 7 gives 0.
uint16_t rgb565(uint32_t r, uint32_t g, uint32_t b) { return uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }

// Claims the oldest slot and marks it valid before its pixels are written, so the caller must fill
// all 120 rows at once. The storage must already exist, since that is when the slots get their
// pixel pointers. Sequence numbers start at 1, which leaves 0 free to mean none.
PresentImageSlot& take_slot(uint32_t frame, int width) {
    PresentImageSlot& s = s_slots[s_next];
    s_next = (s_next + 1) % PRESENT_IMAGE_SLOTS;
    s.frame = frame;
    s.seq = ++s_seq;
    s.width = uint16_t(width);
    s.valid = 1;
    return s;
}

// Rows are packed at the slot's own width, so one running index covers the image. The bits lost to
// RGB565 stay zero: 0xFFFF comes back as 248, 252, 248. When the allocation fails, the outputs are
// left untouched.
int expand(const PresentImageSlot& s, uint8_t** pixels, int* w, int* h) {
    uint8_t* out = static_cast<uint8_t*>(std::malloc(size_t(s.width) * PRESENT_IMAGE_HEIGHT * 3));
    if (!out) return 0;
    for (size_t i = 0; i < size_t(s.width) * PRESENT_IMAGE_HEIGHT; ++i) {
        const uint16_t p = s.pixels[i];
        out[3 * i] = uint8_t((p >> 8) & 0xF8);
        out[3 * i + 1] = uint8_t((p >> 3) & 0xFC);
        out[3 * i + 2] = uint8_t((p << 3) & 0xFF);
    }
    *pixels = out;
    if (w) *w = s.width;
    if (h) *h = PRESENT_IMAGE_HEIGHT;
    return 1;
}
}  // namespace

// Width that keeps the aspect ratio at 120 rows, rounded to the nearest and held to 1..720. For
// 640 x 240 it is (76,800 + 120) / 240 = 320.
extern "C" int present_image_ring_thumb_w(int w, int h) {
    if (w <= 0 || h <= 0) return 0;
    const long long t = ((long long)w * PRESENT_IMAGE_HEIGHT + h / 2) / h;
    const long long max_w = PRESENT_IMAGE_MAX_W;
    return int(t < 1 ? 1 : t > max_w ? max_w : t);
}

// Asking has a side effect: the first call that finds the ring enabled and not frozen allocates
// the storage. Every push goes through here before it takes a slot, so a frozen or disabled ring
// keeps its contents and its counters.
extern "C" int present_image_ring_accepting(void) {
    if (s_frozen || !enabled()) return 0;
    return storage() ? 1 : 0;
}

// The stride is in bytes. With flip set, the last source row becomes the top one, for pictures
// stored bottom row first.
extern "C" void present_image_ring_push(uint32_t frame, const uint8_t* rgba, int width, int stride, int flip) {
    if (!rgba || width < 1 || width > int(PRESENT_IMAGE_MAX_W) || !present_image_ring_accepting()) return;
    PresentImageSlot& s = take_slot(frame, width);
    for (uint32_t r = 0; r < PRESENT_IMAGE_HEIGHT; ++r) {
        const uint8_t* src = rgba + size_t(flip ? PRESENT_IMAGE_HEIGHT - 1 - r : r) * size_t(stride);
        uint16_t* dst = s.pixels + size_t(r) * size_t(width);
        for (int x = 0; x < width; ++x) dst[x] = rgb565(src[4 * x], src[4 * x + 1], src[4 * x + 2]);
    }
}

// Averages a box of source pixels for each thumbnail pixel. Box edges come from integer division,
// so neighbouring boxes meet without gap or overlap when shrinking: with 240 source rows,
// thumbnail row 5 averages rows 10 and 11.
extern "C" void present_image_ring_push_argb(uint32_t frame, const uint32_t* argb, int src_w, int src_h, int stride) {
    if (!argb || src_w <= 0 || src_h <= 0 || !present_image_ring_accepting()) return;
    const int W = present_image_ring_thumb_w(src_w, src_h);
    PresentImageSlot& s = take_slot(frame, W);
    for (int y = 0; y < int(PRESENT_IMAGE_HEIGHT); ++y) {
        uint16_t* dst = s.pixels + size_t(y) * size_t(W);
        const long long y0 = (long long)src_h * y / PRESENT_IMAGE_HEIGHT;
        long long y1 = (long long)src_h * (y + 1) / PRESENT_IMAGE_HEIGHT;
        // With fewer than 120 source rows a box can come out empty, so it is widened to one row,
        // which repeats rows: of 60 rows, thumbnail rows 4 and 5 both read row 2.
        if (y1 < y0 + 1) y1 = y0 + 1;
        if (y1 > src_h) y1 = src_h;
        if (y0 >= y1) {
            std::memset(dst, 0, sizeof(uint16_t) * size_t(W));
            continue;
        }
        for (int x = 0; x < W; ++x) {
            const long long x0 = (long long)src_w * x / W;
            long long x1 = (long long)src_w * (x + 1) / W;
            if (x1 < x0 + 1) x1 = x0 + 1;
            if (x1 > src_w) x1 = src_w;
            uint64_t r = 0, g = 0, b = 0, n = 0;
            for (long long yy = y0; yy < y1; ++yy)
                for (long long xx = x0; xx < x1; ++xx) {
                    const uint32_t p = argb[size_t(yy) * size_t(stride) + size_t(xx)];
                    b += p & 0xFF;
                    g += (p >> 8) & 0xFF;
                    r += (p >> 16) & 0xFF;
                    ++n;
                }
            if (!n) n = 1;
            dst[x] = rgb565(uint32_t(r / n), uint32_t(g / n), uint32_t(b / n));
        }
    }
}

namespace {
// Each 16-bit pixel as the display maps it, its channels spread 21 bits apart
// so a box's pixels add in one sum: blue low, green, red high.
uint64_t s_spread[65536];
// The display mapping generation the table was built for; a different one means every entry must
// be computed again.
uint32_t s_spread_gen = 0;
// Needed beside the generation, which may itself be 0 before the table has been filled.
bool s_spread_built = false;
// Running sums per displayed column for the current thumbnail row, in the spread layout.
uint64_t s_cols[PRESENT_IMAGE_MAX_W * 2];

// Fills all 65,536 entries by showing the GPU code a one-word picture at position 0,0, so the
// thumbnails use its own colour mapping. The work is repeated only when the mapping generation
// changes.
const uint64_t* spread_table() {
    const uint32_t gen = gpu_display_mapping_generation();
    if (s_spread_built && gen == s_spread_gen) return s_spread;
    uint16_t one = 0;
    GpuDisplayInfo at0{};
    for (uint32_t p = 0; p < 65536; ++p) {
        one = uint16_t(p);
        uint8_t r = 0, g = 0, b = 0;
        gpu_display_pixel_rgb_in(&one, &at0, 0, 0, &r, &g, &b);
        // Each channel has 21 bits before it would carry into the next, room for 8,224 pixels of
        // value 255. The boxes here are far smaller: 512 rows over 120 give at most 5 rows each.
        s_spread[p] = (uint64_t(r) << 42) | (uint64_t(g) << 21) | b;
    }
    s_spread_gen = gen;
    s_spread_built = true;
    return s_spread;
}

// Half-open range [lo, hi), empty when lo is not below hi.
struct Span {
    int lo, hi;
};

// Source range behind item i of n, by the same rule as push_argb so both paths give the same
// boxes. From 640 to 320, item 1 covers {2, 4}; from 100 to 200, items 0 and 1 both cover {0, 1}.
Span box_span(int src, int i, int n) {
    const int lo = int((long long)src * i / n);
    int hi = int((long long)src * (i + 1) / n);
    if (hi < lo + 1) hi = lo + 1;
    if (hi > src) hi = src;
    return {lo, hi};
}
}  // namespace

namespace {
// What the last thumbnail made from VRAM at one display placement saw: a
// picture whose rows still hold what they held keeps those thumbnail rows.
// A few placements are kept, for double buffers.
constexpr int k_memos = 4;
struct DisplayMemo {
    int32_t seq;  // the slot's sequence number, 0 for none
    // The index in s_slots of the thumbnail, the mapping generation it was made with, and the
    // clock value of its last use.
    uint32_t slot, gen, used;
    int x, y, w, h, W;
    uint16_t* shadow;  // the w x h displayed words as that thumbnail read them
    uint64_t written[8];  // VRAM rows the GPU wrote since, as it marked them
};
DisplayMemo s_memos[k_memos];
uint32_t s_memo_clock = 0;

// Finds the memo for exactly this placement, size and mapping, and sets keep. Comparing the
// sequence number with the slot's shows whether the ring has since reused that slot, in which case
// its rows cannot be copied. With no match it returns the least recently used memo for refilling,
// or null when its shadow cannot be allocated; the picture is then filtered whole.
DisplayMemo* pick_memo(const GpuDisplayInfo& info, int w, int h, int W, uint32_t gen, bool* keep) {
    DisplayMemo* oldest = &s_memos[0];
    for (DisplayMemo& m : s_memos) {
        const PresentImageSlot& prev = s_slots[m.slot];
        if (m.seq != 0 && prev.valid && prev.seq == m.seq && m.gen == gen && m.x == info.x && m.y == info.y &&
            m.w == w && m.h == h && m.W == W && m.shadow) {
            *keep = true;
            return &m;
        }
        if (m.used < oldest->used) oldest = &m;
    }
    *keep = false;
    if (!oldest->shadow)
        oldest->shadow = static_cast<uint16_t*>(std::calloc(size_t(640) * 512, sizeof(uint16_t)));
    return oldest->shadow ? oldest : nullptr;
}

// Hands the rows written since the last thumbnail to every memo.
void note_written_rows() {
    // One bit per VRAM row, 64 to a word: row 200 is bit 8 of word 3. The marks are ORed in
    // because a memo may sit out several thumbnails while another buffer is shown. Without marks,
    // every row counts as written and has to be compared.
    uint64_t rows[8];
    const bool marked = gpu_vram_dirty_take_active(GPU_VRAM_READER_THUMBNAILS, rows) != 0;
    for (DisplayMemo& m : s_memos)
        for (int i = 0; i < 8; ++i) m.written[i] = marked ? m.written[i] | rows[i] : ~0ull;
}

// The first word of n that differs, n for none; the one after the last, 0 for none.
int first_diff(const uint16_t* a, const uint16_t* b, int n) {
    // Compares four words at a time, then finds the exact word within the block that differs. If
    // words 5 and 9 of 16 differ, this gives 5 and last_diff gives 10, so together they form the
    // range [5, 10).
    int i = 0;
    for (uint64_t x, y; i + 4 <= n; i += 4) {
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) break;
    }
    while (i < n && a[i] == b[i]) ++i;
    return i;
}
int last_diff(const uint16_t* a, const uint16_t* b, int n) {
    int i = n;
    for (uint64_t x, y; i >= 4; i -= 4) {
        std::memcpy(&x, a + i - 4, 8);
        std::memcpy(&y, b + i - 4, 8);
        if (x != y) break;
    }
    while (i > 0 && a[i - 1] == b[i - 1]) --i;
    return i;
}

// The displayed columns [lo, hi) of a row that differ from the memo's copy,
// which then follows the row; lo == hi when none do. `check` false: the copy
// is not known to match, so the whole row counts as changed.
Span row_changes(uint16_t* mem, const uint16_t* vram_row, uint32_t left, int w, bool check) {
    // A VRAM row is 1,024 words and the picture may run past its end and go on at column 0. With
    // left 900 and w 320, 124 words come from the end of the row and 196 from its start.
    const int first = left + uint32_t(w) > 1024u ? int(1024u - left) : w;
    const int rest = w - first;
    const uint16_t* a = vram_row + left;
    Span d{0, w};
    if (check) {
        if (std::memcmp(mem, a, size_t(first) * 2u) == 0 &&
            (!rest || std::memcmp(mem + first, vram_row, size_t(rest) * 2u) == 0))
            return {w, w};
        d.lo = first_diff(mem, a, first);
        if (d.lo == first && rest) d.lo = first + first_diff(mem + first, vram_row, rest);
        if (d.lo == w) return {w, w};
        // A difference in the wrapped part lies further right than one in the first part, so it
        // alone decides the upper end.
        const int tail = rest ? last_diff(mem + first, vram_row, rest) : 0;
        d.hi = tail ? first + tail : last_diff(mem, a, first);
    }
    std::memcpy(mem, a, size_t(first) * 2u);
    if (rest) std::memcpy(mem + first, vram_row, size_t(rest) * 2u);
    return d;
}
}  // namespace

// The same thumbnail present_image_ring_push_argb makes of the captured
// display, box-filtered straight from VRAM: a debug run pays this each frame,
// so only the rows whose pixels changed since the last one are filtered again.
extern "C" int present_image_ring_push_display(uint32_t frame) {
    // Returns 0 just for a 24-bit picture, which the caller must push another way. A 1 does not
    // mean that a slot was filled: a picture without size, or a ring that is not accepting, also
    // gives 1.
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    if (info.width <= 0 || info.height <= 0) return 1;
    if (info.is_24bit && !info.disabled) return 0;
    const uint16_t* vram = gpu_get_vram();
    if (!vram || !present_image_ring_accepting()) return 1;
    // Held to 640 x 512, the size of a memo's shadow and the bound of the arrays below.
    const int w = info.width < 640 ? info.width : 640;
    const int h = info.height < 512 ? info.height : 512;
    const int W = present_image_ring_thumb_w(w, h);
    const uint32_t gen = gpu_display_mapping_generation();
    // Runs before the branch for a disabled display, so rows written while the screen is off still
    // reach the memos.
    note_written_rows();
    bool keep = false;
    DisplayMemo* memo = info.disabled ? nullptr : pick_memo(info, w, h, W, gen, &keep);
    const PresentImageSlot* prev = keep ? &s_slots[memo->slot] : nullptr;
    // Read before take_slot moves s_next on; the memo needs the index to find this thumbnail
    // again.
    const uint32_t index = s_next;
    PresentImageSlot& s = take_slot(frame, W);
    if (info.disabled) {
        std::memset(s.pixels, 0, sizeof(uint16_t) * size_t(W) * PRESENT_IMAGE_HEIGHT);
        return 1;
    }
    // Fetched by the first row that needs filtering, so a still picture costs neither the table
    // nor the column boxes.
    const uint64_t* tab = nullptr;
    static Span xs[PRESENT_IMAGE_MAX_W];
    static Span changed[512];  // each displayed row's changed columns
    // Display positions wrap within VRAM, 1,024 columns by 512 rows.
    const uint32_t left = uint32_t(info.x) & 1023u;
    for (int yy = 0; yy < h; ++yy) {
        const uint32_t row = uint32_t(info.y + yy) & 511u;
        // A row without a write mark still equals the shadow, so it is not even compared. Other
        // rows go through row_changes, which also brings the shadow up to date.
        if (keep && !(memo->written[row >> 6] >> (row & 63) & 1))
            changed[yy] = {w, w};
        else if (!memo)
            changed[yy] = {0, w};
        else
            changed[yy] = row_changes(memo->shadow + size_t(yy) * size_t(w), vram + size_t(row) * 1024u, left, w, keep);
    }
    const bool wraps = left + uint32_t(w) > 1024u;
    uint64_t* cols = s_cols;
    for (int y = 0; y < int(PRESENT_IMAGE_HEIGHT); ++y) {
        uint16_t* dst = s.pixels + size_t(y) * size_t(W);
        const Span ys = box_span(h, y, PRESENT_IMAGE_HEIGHT);
        if (ys.lo >= ys.hi) {
            std::memset(dst, 0, sizeof(uint16_t) * size_t(W));
            continue;
        }
        // The displayed columns whose pixels changed in this row's boxes.
        Span c{0, w};
        if (keep) {
            // Starts as an empty range and grows to cover the changes of all rows in the box.
            c = {w, 0};
            for (int yy = ys.lo; yy < ys.hi; ++yy)
                if (changed[yy].lo < changed[yy].hi) {
                    if (changed[yy].lo < c.lo) c.lo = changed[yy].lo;
                    if (changed[yy].hi > c.hi) c.hi = changed[yy].hi;
                }
            if (c.lo >= c.hi) {
                // The memo matched on W, so the old thumbnail has the same row layout and the row
                // can be copied as it stands.
                std::memcpy(dst, prev->pixels + size_t(y) * size_t(W), sizeof(uint16_t) * size_t(W));
                continue;
            }
        }
        if (!tab) {
            tab = spread_table();
            for (int x = 0; x < W; ++x) xs[x] = box_span(w, x, W);
        }
        // The thumbnail columns whose boxes reach those; the others stay.
        int xa = 0, xb = W;
        // With 640 columns shrunk to 320 and changes in [10, 13), boxes 0 to 4 end at or before 10
        // and boxes from 7 on start at 14 or later, so thumbnail columns 5 and 6 are filtered
        // again. The whole old row is copied first and those two are then overwritten.
        if (keep) {
            while (xs[xa].hi <= c.lo) ++xa;
            while (xb > xa + 1 && xs[xb - 1].lo >= c.hi) --xb;
            std::memcpy(dst, prev->pixels + size_t(y) * size_t(W), sizeof(uint16_t) * size_t(W));
        }
        // Widened to whole boxes, because an average also needs the box's unchanged pixels.
        const int from = xs[xa].lo, to = xs[xb - 1].hi;
        for (int yy = ys.lo; yy < ys.hi; ++yy) {
            const uint16_t* row = vram + size_t((uint32_t(info.y + yy) & 511u) * 1024u);
            // Without a wrap the row can be read straight through, sparing a mask per pixel. In
            // both branches the first row of the box assigns instead of adding, so the column sums
            // need no clearing.
            if (!wraps) {
                const uint16_t* src = row + left;
                if (yy == ys.lo)
                    for (int xx = from; xx < to; ++xx) cols[xx] = tab[src[xx]];
                else
                    for (int xx = from; xx < to; ++xx) cols[xx] += tab[src[xx]];
            } else {
                for (int xx = from; xx < to; ++xx) {
                    const uint64_t v = tab[row[(left + uint32_t(xx)) & 1023u]];
                    cols[xx] = yy == ys.lo ? v : cols[xx] + v;
                }
            }
        }
        const uint64_t rows = uint64_t(ys.hi - ys.lo);
        for (int x = xa; x < xb; ++x) {
            uint64_t sum = 0;
            for (int xx = xs[x].lo; xx < xs[x].hi; ++xx) sum += cols[xx];
            // Pixels in the box. Each channel sum is cut out of its 21-bit field and divided
            // separately; red lies on top and needs no mask.
            const uint64_t n = rows * uint64_t(xs[x].hi - xs[x].lo);
            const uint32_t b = uint32_t((sum & 0x1FFFFF) / n);
            const uint32_t g = uint32_t(((sum >> 21) & 0x1FFFFF) / n);
            const uint32_t r = uint32_t((sum >> 42) / n);
            dst[x] = rgb565(r, g, b);
        }
    }
    if (memo) {
        // Saved across the assignment, which replaces every field. The empty last one clears the
        // write marks, as the shadow now holds these rows, and the memo points at the new slot so
        // that the next picture copies from it.
        uint16_t* shadow = memo->shadow;
        *memo = {s.seq, index, gen, ++s_memo_clock, info.x, info.y, w, h, W, shadow, {}};
    }
    return 1;
}

// Freezing stops new pushes; the images held can still be read.
extern "C" void present_image_ring_set_frozen(int on) { s_frozen = on != 0; }
extern "C" int present_image_ring_frozen(void) { return s_frozen; }

// Scans for the lowest and highest frame, since frame numbers come from the caller and need not
// follow slot order. An empty ring gives zeros.
extern "C" uint32_t present_image_ring_span(uint32_t* oldest, uint32_t* newest, uint32_t* count) {
    uint32_t lo = 0, hi = 0, n = 0;
    for (const PresentImageSlot& s : s_slots) {
        if (!s.valid) continue;
        if (n == 0 || s.frame < lo) lo = s.frame;
        if (n == 0 || s.frame > hi) hi = s.frame;
        ++n;
    }
    if (oldest) *oldest = lo;
    if (newest) *newest = hi;
    if (count) *count = n;
    return n;
}

// Returns the newest sequence number, or 0 for an empty ring.
extern "C" int32_t present_image_ring_sequence_span(int32_t* oldest, int32_t* newest) {
    int32_t lo = 0, hi = 0;
    bool any = false;
    for (const PresentImageSlot& s : s_slots) {
        if (!s.valid) continue;
        if (!any || s.seq < lo) lo = s.seq;
        if (!any || s.seq > hi) hi = s.seq;
        any = true;
    }
    if (oldest) *oldest = lo;
    if (newest) *newest = hi;
    return hi;
}

// Takes the first match in slot order. If a frame was pushed more than once, a sequence number is
// the way to pick a particular image.
extern "C" int present_image_ring_get_rgb(uint32_t frame, uint8_t** pixels, int* w, int* h) {
    if (!pixels || !s_storage) return 0;
    for (const PresentImageSlot& s : s_slots)
        if (s.valid && s.frame == frame) return expand(s, pixels, w, h);
    return 0;
}

extern "C" int present_image_ring_get_sequence_rgb(int32_t seq, uint8_t** pixels, int* w, int* h, uint32_t* frame) {
    if (!pixels || !s_storage) return 0;
    for (const PresentImageSlot& s : s_slots)
        if (s.valid && s.seq == seq) {
            if (frame) *frame = s.frame;
            return expand(s, pixels, w, h);
        }
    return 0;
}

extern "C" void present_image_ring_power_on_reset(void) {
    for (PresentImageSlot& s : s_slots) {
        s.frame = 0;
        s.seq = 0;
        s.width = 0;
        s.valid = 0;
    }
    s_next = 0;
    s_seq = 0;
    s_frozen = 0;
    // Sequence numbers start again at 1, so an old memo could otherwise match a new slot that
    // happens to have the same number and copy rows from a different picture.
    for (DisplayMemo& m : s_memos) m.seq = 0;
}

// The GL context is taken from the render thread first once that thread
// exists; the software path has none.
extern "C" void handle_present_image_ring_stats(int id, const char*) {
    uint32_t oldest = 0, newest = 0, count = 0;
    present_image_ring_span(&oldest, &newest, &count);
    int32_t so = 0, sn = 0;
    present_image_ring_sequence_span(&so, &sn);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"oldest\":%u,\"newest\":%u,\"count\":%u,\"oldest_sequence\":%d,"
        "\"newest_sequence\":%d,\"frozen\":%s,\"capacity\":%u,\"height\":%u}",
        id, oldest, newest, count, so, sn, s_frozen ? "true" : "false", PRESENT_IMAGE_SLOTS, PRESENT_IMAGE_HEIGHT);
}

// Looks up by sequence when one is given, otherwise by frame, and writes the image as PNG to the
// requested path.
extern "C" void handle_present_image_ring_get(int id, const char* line) {
    const int32_t frame = json_get_int(line, "frame", -1);
    const int32_t sequence = json_get_int(line, "sequence", -1);
    char path[512];
    if ((frame < 0 && sequence < 0) || !json_get_str(line, "path", path, sizeof path)) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"need frame or sequence and path\"}", id);
        return;
    }
    uint8_t* pixels = nullptr;
    int w = 0, h = 0;
    // A missing frame is -1, which must not turn into a huge unsigned number. A lookup by sequence
    // replaces this with the slot's own frame for the reply.
    uint32_t found_frame = uint32_t(frame < 0 ? 0 : frame);
    const int ok = sequence >= 0 ? present_image_ring_get_sequence_rgb(sequence, &pixels, &w, &h, &found_frame)
                                 : present_image_ring_get_rgb(found_frame, &pixels, &w, &h);
    if (!ok) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"image not in presented-image ring\"}", id);
        return;
    }
    // Files go only to a new plain name in the working folder, as the client wrote it.
    std::FILE* f = !debug_request_value_cut() && debug_bare_file_name(path) ? debug_dump_open(path) : nullptr;
    int written = 0;
    const bool opened = f != nullptr;
    if (f) {
        written = png_write_rgb(f, pixels, w, h);
        // The close comes first in the expression, so the file is closed even after a failed
        // write. Its result counts too, because buffered data may fail to reach the disk until
        // then; a partial file is removed.
        written = (std::fclose(f) == 0) && written;
        if (!written) std::remove(path);
    }
    // Freed before the outcome is examined, so both replies below release the copy.
    std::free(pixels);
    if (!written) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id,
                              opened ? "png write failed" : debug_dump_open_error("png write failed"));
        return;
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%u,\"sequence\":%d,\"width\":%d,\"height\":%d}", id,
                          found_frame, sequence >= 0 ? sequence : -1, w, h);
}
