// Emoji clusters in UTF-8 text: keycaps, regional-indicator pairs, emoji with
// their presentation selector, skin tone and tag run, joined by U+200D.
#include <cstddef>
#include <cstdint>

#include "launcher/services/emoji.h"
#include "launcher/services/emoji_utf8.h"

using vivova_emoji::utf8_read;

namespace {
// Both ends are inclusive.
struct Range {
    uint32_t first, last;
};

// Shown as pictures by default.
constexpr Range k_presentation[] = {
    {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},
    {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},
    {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},
    {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F},
    {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
};

// Shown as text unless U+FE0F follows.
constexpr Range k_text_default[] = {
    {0x00A9, 0x00A9},   {0x00AE, 0x00AE},   {0x203C, 0x203C},   {0x2049, 0x2049},   {0x2122, 0x2122},
    {0x2139, 0x2139},   {0x2194, 0x2199},   {0x21A9, 0x21AA},   {0x2328, 0x2328},   {0x23CF, 0x23CF},
    {0x23ED, 0x23EF},   {0x23F1, 0x23F2},   {0x23F8, 0x23FA},   {0x24C2, 0x24C2},   {0x25AA, 0x25AB},
    {0x25B6, 0x25B6},   {0x25C0, 0x25C0},   {0x25FB, 0x25FC},   {0x2600, 0x2604},   {0x260E, 0x260E},
    {0x2611, 0x2611},   {0x2618, 0x2618},   {0x261D, 0x261D},   {0x2620, 0x2620},   {0x2622, 0x2623},
    {0x2626, 0x2626},   {0x262A, 0x262A},   {0x262E, 0x262F},   {0x2638, 0x263A},   {0x2640, 0x2640},
    {0x2642, 0x2642},   {0x265F, 0x2660},   {0x2663, 0x2663},   {0x2665, 0x2666},   {0x2668, 0x2668},
    {0x267B, 0x267B},   {0x267E, 0x267E},   {0x2692, 0x2697},   {0x2699, 0x2699},   {0x269B, 0x269C},
    {0x26A0, 0x26A7},   {0x26B0, 0x26B1},   {0x26C8, 0x26CF},   {0x26D1, 0x26D1},   {0x26D3, 0x26D3},
    {0x26E9, 0x26F1},   {0x26F4, 0x26F4},   {0x26F7, 0x26F9},   {0x2702, 0x2704},   {0x2708, 0x2709},
    {0x270C, 0x270D},   {0x270F, 0x270F},   {0x2712, 0x2712},   {0x2714, 0x2714},   {0x2716, 0x2716},
    {0x271D, 0x271D},   {0x2721, 0x2721},   {0x2733, 0x2734},   {0x2744, 0x2744},   {0x2747, 0x2747},
    {0x2763, 0x2764},   {0x27A1, 0x27A1},   {0x2934, 0x2935},   {0x2B05, 0x2B07},   {0x3030, 0x3030},
    {0x303D, 0x303D},   {0x3297, 0x3297},   {0x3299, 0x3299},   {0x1F170, 0x1F171}, {0x1F17E, 0x1F17F},
    {0x1F202, 0x1F202}, {0x1F237, 0x1F237},
};

constexpr uint32_t k_zwj = 0x200D;
constexpr uint32_t k_emoji_selector = 0xFE0F;
constexpr uint32_t k_keycap = 0x20E3;
// Lies just past the range of is_tag, so a tag run stops at it and can test for it.
constexpr uint32_t k_cancel_tag = 0xE007F;

// Searches linearly, so the tables need not be sorted.
template <size_t N>
bool in(const Range (&table)[N], uint32_t cp) {
    for (const Range& r : table)
        if (cp >= r.first && cp <= r.last) return true;
    return false;
}

bool is_regional_indicator(uint32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }
// These code points also lie inside the 0x1F300..0x1F64F presentation range, so a tone with no
// emoji before it is an element by itself.
bool is_skin_tone(uint32_t cp) { return cp >= 0x1F3FB && cp <= 0x1F3FF; }
bool is_tag(uint32_t cp) { return cp >= 0xE0020 && cp <= 0xE007E; }
bool is_keycap_base(uint32_t cp) { return cp == '#' || cp == '*' || (cp >= '0' && cp <= '9'); }

// Holds no position: callers pass a cursor, and the take methods move it only on success. That
// lets element try optional parts in turn without undoing anything.
struct Reader {
    const char* text;
    size_t length;
    // The code point at `at` and its length (0 at the end).
    size_t peek(size_t at, uint32_t* cp) const { return utf8_read(text, length, at, cp); }
    // Takes `want` at `*at` when it is there.
    bool take(size_t* at, uint32_t want) const {
        uint32_t cp;
        const size_t n = peek(*at, &cp);
        // A length of 0 marks the end of the text, so it is tested before the code point is used.
        if (!n || cp != want) return false;
        *at += n;
        return true;
    }
    bool take_skin_tone(size_t* at) const {
        uint32_t cp;
        const size_t n = peek(*at, &cp);
        if (!n || !is_skin_tone(cp)) return false;
        *at += n;
        return true;
    }
    // One or more tag characters and the cancel tag; nothing when the run
    // is cut short.
    void take_tag_run(size_t* at) const {
        // Advances a copy, so a run without its cancel tag leaves the caller's cursor where it
        // was. Five tags and the cancel tag take 6 * 4 = 24 bytes.
        size_t p = *at;
        uint32_t cp;
        size_t n = peek(p, &cp);
        // A cancel tag with no tags before it is not taken.
        if (!n || !is_tag(cp)) return;
        while (n && is_tag(cp)) {
            p += n;
            n = peek(p, &cp);
        }
        if (n && cp == k_cancel_tag) *at = p + n;
    }
    // The byte length of the element at `at`, 0 when none begins there.
    size_t element(size_t at) const {
        uint32_t cp;
        const size_t n = peek(at, &cp);
        if (!n) return 0;
        size_t p = at + n;
        // A digit, # or * counts only with the keycap mark: "1", U+FE0F, U+20E3 is 1 + 3 + 3 = 7
        // bytes, or 4 without the selector. Otherwise it is plain text.
        if (is_keycap_base(cp)) {
            take(&p, k_emoji_selector);
            return take(&p, k_keycap) ? p - at : 0;
        }
        // Indicators pair from the left, so four in a row make two 8-byte clusters. One left over
        // is still a 4-byte element, which vivova_emoji_flags_code turns down by its length.
        if (is_regional_indicator(cp)) {
            uint32_t next;
            const size_t m = peek(p, &next);
            if (m && is_regional_indicator(next)) p += m;
            return p - at;
        }
        // Tested before k_text_default because some code points, such as U+26A1, fall in ranges of
        // both tables; here they need no selector.
        if (in(k_presentation, cp)) {
            take(&p, k_emoji_selector);
            // A tone does not take another tone, so two in a row stay separate elements.
            if (!is_skin_tone(cp)) take_skin_tone(&p);
            take_tag_run(&p);
            return p - at;
        }
        if (in(k_text_default, cp)) {
            // The selector is required: U+00A9 alone is text, but with U+FE0F it is an element of
            // 2 + 3 = 5 bytes.
            if (!take(&p, k_emoji_selector)) return 0;
            take_skin_tone(&p);
            return p - at;
        }
        return 0;
    }
};
}  // namespace

extern "C" int vivova_emoji_scan(const char* text, size_t length, size_t from, size_t* start, size_t* cluster_length) {
    if (!text || !start || !cluster_length) return 0;
    const Reader r{text, length};
    // A start at or past the end skips the loop and reports no cluster.
    for (size_t at = from; at < length;) {
        const size_t first = r.element(at);
        if (!first) {
            uint32_t cp;
            const size_t n = r.peek(at, &cp);
            // Steps over a whole code point, so the search does not restart inside a character;
            // the 1 guarantees progress.
            at += n ? n : 1;
            continue;
        }
        size_t end = at + first;
        // The end moves only when a joiner and a further element are both there, so a trailing
        // joiner stays outside the cluster. Two 4-byte emoji joined by U+200D give 4 + 3 + 4 = 11
        // bytes.
        for (;;) {
            size_t p = end;
            if (!r.take(&p, k_zwj)) break;
            const size_t next = r.element(p);
            if (!next) break;
            end = p + next;
        }
        *start = at;
        *cluster_length = end - at;
        // To find the next cluster, a caller passes the start plus the cluster length as `from`.
        return 1;
    }
    return 0;
}
