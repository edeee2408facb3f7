// Emoji clusters found in UTF-8 text, malformed text included.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "launcher/services/emoji.h"

namespace {

using Clusters = std::vector<std::pair<size_t, size_t>>;

// Every cluster from `from` on, each scan starting where the last one ended.
Clusters scan_all(const std::string& text, size_t from = 0) {
    // The scanner fills start and length when it finds a cluster; a return of 0 ends the loop.
    Clusters out;
    size_t start = 0, length = 0;
    while (vivova_emoji_scan(text.data(), text.size(), from, &start, &length)) {
        out.emplace_back(start, length);
        // Continuing after the cluster rather than one byte on keeps its parts from being found
        // again. Three regional indicators give {0, 8}, then a scan from 8 gives {8, 4}.
        from = start + length;
        // A scanner that returned an empty cluster would never advance, so the loop gives up after
        // 65 and the comparison fails instead of hanging.
        if (out.size() > 64) break;
    }
    return out;
}

// Code points above U+FFFF take four bytes, the joiner, selectors, keycap mark and older symbols
// three. The expected offsets and lengths below count these bytes.
#define GRIN "\xF0\x9F\x98\x80"      // U+1F600
#define MAN "\xF0\x9F\x91\xA8"       // U+1F468
#define WOMAN "\xF0\x9F\x91\xA9"     // U+1F469
#define GIRL "\xF0\x9F\x91\xA7"      // U+1F467
#define ZWJ "\xE2\x80\x8D"           // U+200D
#define VS16 "\xEF\xB8\x8F"          // U+FE0F
#define VS15 "\xEF\xB8\x8E"          // U+FE0E
#define KEYCAP "\xE2\x83\xA3"        // U+20E3
#define RI_U "\xF0\x9F\x87\xBA"      // regional indicator U
#define RI_S "\xF0\x9F\x87\xB8"      // regional indicator S
#define RI_A "\xF0\x9F\x87\xA6"      // regional indicator A
#define WAVE "\xF0\x9F\x91\x8B"      // U+1F44B
#define TONE "\xF0\x9F\x8F\xBB"      // U+1F3FB
#define BLACK_FLAG "\xF0\x9F\x8F\xB4"  // U+1F3F4
#define TAG_G "\xF3\xA0\x81\xA7"     // U+E0067
#define TAG_B "\xF3\xA0\x81\xA2"
#define TAG_E "\xF3\xA0\x81\xA5"
#define TAG_N "\xF3\xA0\x81\xAE"
#define CANCEL_TAG "\xF3\xA0\x81\xBF"  // U+E007F
#define HEART "\xE2\x9D\xA4"         // U+2764, text by default
#define POINT_UP "\xE2\x98\x9D"      // U+261D, text by default
#define ANCHOR "\xE2\x9A\x93"        // U+2693, in both sets

TEST(EmojiScan, ClustersOfTheGrammar) {
    struct Case {
        const char* what;
        std::string text;
        size_t from;
        // Pairs of start and length in bytes. The family is 3 * 4 + 2 * 3 = 18. The joined heart
        // with its selector is 4 + 3 + 3 + 3 + 3 + 4 = 20; without the selector the chain breaks,
        // and the second man is found alone at 4 + 3 + 3 + 3 = 13.
        Clusters clusters;
    } cases[] = {
        {"letter, emoji, letter", "a" GRIN "b", 0, {{1, 4}}},
        {"nothing after the emoji", "a" GRIN "b", 5, {}},
        {"from inside the emoji", "a" GRIN "b", 2, {}},
        {"family", MAN ZWJ WOMAN ZWJ GIRL, 0, {{0, 18}}},
        {"trailing joiner left out", MAN ZWJ WOMAN ZWJ GIRL ZWJ, 0, {{0, 18}}},
        {"joiner before a letter", GRIN ZWJ "a", 0, {{0, 4}}},
        {"copyright alone", "\xC2\xA9", 0, {}},
        {"copyright as emoji", "\xC2\xA9" VS16, 0, {{0, 5}}},
        {"digit alone", "1", 0, {}},
        {"digit and selector only", "1" VS16, 0, {}},
        {"keycap with selector", "1" VS16 KEYCAP, 0, {{0, 7}}},
        {"keycap without selector", "1" KEYCAP, 0, {{0, 4}}},
        {"star keycap", "x*" KEYCAP, 0, {{1, 4}}},
        {"three regional indicators", RI_U RI_S RI_A, 0, {{0, 8}, {8, 4}}},
        {"wave with skin tone", WAVE TONE, 0, {{0, 8}}},
        {"skin tone alone", TONE, 0, {{0, 4}}},
        {"skin tone after skin tone", TONE TONE, 0, {{0, 4}, {4, 4}}},
        {"subdivision flag", BLACK_FLAG TAG_G TAG_B TAG_E TAG_N TAG_G CANCEL_TAG, 0, {{0, 28}}},
        {"tag run without cancel", BLACK_FLAG TAG_G TAG_B TAG_E TAG_N TAG_G, 0, {{0, 4}}},
        {"tag run interrupted", BLACK_FLAG TAG_G "x" CANCEL_TAG, 0, {{0, 4}}},
        {"text selector stays outside", GRIN VS15, 0, {{0, 4}}},
        {"text-default with tone", POINT_UP VS16 TONE, 0, {{0, 10}}},
        {"text-default without selector", POINT_UP TONE, 0, {{3, 4}}},
        {"joined text-default", MAN ZWJ HEART VS16 ZWJ MAN, 0, {{0, 20}}},
        {"joined text-default lacking selector", MAN ZWJ HEART ZWJ MAN, 0, {{0, 4}, {13, 4}}},
        {"in both sets", ANCHOR, 0, {{0, 3}}},
        {"two in a row", GRIN GRIN, 0, {{0, 4}, {4, 4}}},
        {"from past the end", GRIN, 9, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(scan_all(c.text, c.from), c.clusters) << c.what;
}

TEST(EmojiScan, MalformedTextIsReadByteByByteAndNeverPastItsLength) {
    struct Case {
        const char* what;
        std::string text;
        Clusters clusters;
    } cases[] = {
        {"cut emoji", std::string(GRIN, 3), {}},
        {"stray continuation bytes", "\x80\xBF" GRIN, {{2, 4}}},
        {"lead without continuation", "\xF0" "a" GRIN, {{2, 4}}},
        {"invalid bytes", "\xFF\xFE" GRIN, {{2, 4}}},
        {"cut sequence before the emoji", "\xE2\x80" GRIN, {{2, 4}}},
        {"overlong form read leniently", "\xC0\xA9" VS16, {}},
        {"joiner then a cut emoji", std::string(GRIN ZWJ GRIN, 10), {{0, 4}}},
        {"cut keycap", std::string("1" VS16 KEYCAP, 6), {}},
    };
    for (const Case& c : cases) {
        // The text sits at the very end of its own allocation, so a read past
        // its length is caught by the address checker.
        std::vector<char> exact(c.text.begin(), c.text.end());
        // scan_all is not used because a std::string keeps a terminator behind its text, and a
        // read one byte too far would land there unnoticed.
        Clusters got;
        size_t start = 0, length = 0, from = 0;
        while (vivova_emoji_scan(exact.data(), exact.size(), from, &start, &length)) {
            got.emplace_back(start, length);
            from = start + length;
        }
        EXPECT_EQ(got, c.clusters) << c.what;
    }
}

TEST(EmojiScan, NullArgumentsFindNothing) {
    // Starting from 7 shows that a failed scan writes neither output. The checks come after all
    // four calls, so a write by any of them that changed the value would show.
    size_t start = 7, length = 7;
    EXPECT_EQ(vivova_emoji_scan(nullptr, 4, 0, &start, &length), 0);
    EXPECT_EQ(vivova_emoji_scan(GRIN, 4, 0, nullptr, &length), 0);
    EXPECT_EQ(vivova_emoji_scan(GRIN, 4, 0, &start, nullptr), 0);
    EXPECT_EQ(vivova_emoji_scan(GRIN, 0, 0, &start, &length), 0);
    EXPECT_EQ(start, 7u);
    EXPECT_EQ(length, 7u);
}

}  // namespace
