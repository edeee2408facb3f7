// The `.ranges` grammar and its acceptance checks, structural validity of one
// entry, and the shard file-name forms: each as a table of cases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/overlay/shard_cache.h"

namespace {

// One row holds the text handed to the parser and what it must give back. For a rejected row only
// the null result and count are compared with the row; provenance and segment are then checked
// against fixed defaults in the test body, so their values in such a row have no effect.
struct ManifestCase {
    const char* what;
    std::string text;
    bool accepted;
    // Checked for rejected rows too, where it must be 0 even when good entries were read before
    // the failing line, as in "second P".
    int count;
    // 1 for a hosted-v1 header, 2 for orphan-v1, 0 when no header starts at the first character,
    // and -1 when a header is there but is not exactly a known one or comes twice.
    int provenance;
    // The value of the S line, or 0x80000000 when the text has none. "S 0" therefore gives 0,
    // which is a real segment and not a mark for absence.
    uint32_t segment;
};

// A function at 0x80100000 whose one range holds it.
const std::string kFn = "F 80100000 DEADBEEF\nR 80100000 40\n";

// Writes n ranges, not always sixteen: the table calls it with 16 and 17 to sit on both sides of
// the limit. Each range is 0x10 long and begins where the last one ended, so i = 15 gives 801000F0
// and no overlap can be the cause of a refusal.
std::string sixteen_ranges(int n) {
    std::string s = "F 80100000 1\n";
    for (int i = 0; i < n; ++i) {
        char line[40];
        std::snprintf(line, sizeof line, "R %08X 10\n", 0x80100000u + uint32_t(i) * 0x10u);
        s += line;
    }
    return s;
}

// The rows are built at start-up from kFn, which must stay defined above them. Limits come as
// neighbouring rows: 16 and 17 ranges, 16 and 17 digits in P, comments of 128 and 129 characters.
// Trailing CRs do not count towards the 128, yet the whole line is bounded: 128 + 31 = 159 passes
// and 128 + 32 = 160 does not. The NUL row gives its length of 6, since a plain literal would end
// at the NUL. A KUSEG range start is refused in the last entry but passes in an earlier one.
const ManifestCase kManifestCases[] = {
    {"typical", "# kelvane overlay provenance hosted-v1\n" + kFn + "F 80100040 2\nR 80100040 20\nP 1\n", true, 2, 1,
     0x80000000u},
    {"orphan header", "# kelvane overlay provenance orphan-v1\n" + kFn, true, 1, 2, 0x80000000u},
    {"header with its CR", "# kelvane overlay provenance hosted-v1\r\n" + kFn, true, 1, 1, 0x80000000u},
    {"header of another version", "# kelvane overlay provenance hosted-v2\n" + kFn, true, 1, -1, 0x80000000u},
    {"header with a blank after", "# kelvane overlay provenance hosted-v1 \n" + kFn, true, 1, -1, 0x80000000u},
    {"second header", "# kelvane overlay provenance hosted-v1\n# kelvane overlay provenance hosted-v1\n" + kFn, true,
     1, -1, 0x80000000u},
    {"header not at the first character", " # kelvane overlay provenance hosted-v1\n" + kFn, true, 1, 0, 0x80000000u},
    {"no header, no S line", kFn, true, 1, 0, 0x80000000u},
    {"only F without R", "F 80100000 1\n", false, 0, 0, 0x80000000u},
    {"two F of one address", kFn + kFn, false, 0, 0, 0x80000000u},
    {"S after F", kFn + "S 80000000\n", false, 0, 0, 0x80000000u},
    {"second S", "S 80000000\nS 80000000\n" + kFn, false, 0, 0, 0x80000000u},
    {"second P", kFn + "P 1\nP 2\n", false, 0, 0, 0x80000000u},
    {"sixteen R", sixteen_ranges(16), true, 1, 0, 0x80000000u},
    {"seventeenth R", sixteen_ranges(17), false, 0, 0, 0x80000000u},
    {"R of length 0", "F 80100000 1\nR 80100000 0\n", false, 0, 0, 0x80000000u},
    {"nine-digit number", "F 080100000 1\nR 80100000 40\n", false, 0, 0, 0x80000000u},
    {"R before the first F is ignored", "R 00000000 0\n" + kFn, true, 1, 0, 0x80000000u},
    {"R before the first F, well formed", "R 80200000 40\n" + kFn, true, 1, 0, 0x80000000u},
    {"UTF-8 in a comment", "# caf\xC3\xA9\n" + kFn, false, 0, 0, 0x80000000u},
    {"NUL in a line", std::string("# a\0b\n", 6) + kFn, false, 0, 0, 0x80000000u},
    {"comment of 128", "#" + std::string(127, 'x') + "\n" + kFn, true, 1, 0, 0x80000000u},
    {"comment of 129", "#" + std::string(128, 'x') + "\n" + kFn, false, 0, 0, 0x80000000u},
    {"128 then CRs to 159", "#" + std::string(127, 'x') + std::string(31, '\r') + "\n" + kFn, true, 1, 0,
     0x80000000u},
    {"128 then CRs to 160", "#" + std::string(127, 'x') + std::string(32, '\r') + "\n" + kFn, false, 0, 0,
     0x80000000u},
    {"KUSEG manifest", "S 0\nF 00012340 1\nR 80012340 10\n", true, 1, 0, 0x00000000u},
    {"KSEG1 manifest", "S A0000000\nF A0100000 1\nR 80100000 10\n", true, 1, 0, 0xA0000000u},
    {"segment with low bits", "S 80000010\n" + kFn, false, 0, 0, 0x80000000u},
    {"segment of top bits 001", "S 20000000\n" + kFn, false, 0, 0, 0x80000000u},
    {"entry of another segment", "S A0000000\n" + kFn, false, 0, 0, 0x80000000u},
    {"KUSEG range start in the last entry", "F 80012340 1\nR 00012340 10\n", false, 0, 0, 0x80000000u},
    {"KUSEG range start in an earlier entry", "F 80012340 1\nR 00012340 10\n" + kFn, true, 2, 0, 0x80000000u},
    {"entry outside its ranges", "F 80100000 1\nR 80100010 40\n", false, 0, 0, 0x80000000u},
    {"range start past RAM", "F 80800000 1\nR 80800000 40\n", false, 0, 0, 0x80000000u},
    {"range running past RAM", "F 807FFFF0 1\nR 807FFFF0 20\n", false, 0, 0, 0x80000000u},
    {"junk after the last field", "F 80100000 1 x\nR 80100000 40\n", false, 0, 0, 0x80000000u},
    {"junk inside a number", "F 80100000 1g\nR 80100000 40\n", false, 0, 0, 0x80000000u},
    {"missing field", "F 80100000\nR 80100000 40\n", false, 0, 0, 0x80000000u},
    {"letter alone", "F\n" + kFn, false, 0, 0, 0x80000000u},
    {"other words are ignored", "Fx 1 2\nSegment\nhello\n\n" + kFn, true, 1, 0, 0x80000000u},
    {"lower-case letters are not records", "f 80100000\n" + kFn, true, 1, 0, 0x80000000u},
    {"lower-case digits", "F 8010abc0 deadbeef\nR 8010abc0 40\n", true, 1, 0, 0x80000000u},
    {"blanks before and after", " \t\vF\t80100000 \f1 \r\nR 80100000 40\t\n", true, 1, 0, 0x80000000u},
    {"CRLF lines", "F 80100000 1\r\nR 80100000 40\r\n", true, 1, 0, 0x80000000u},
    {"no final LF", "F 80100000 1\nR 80100000 40", true, 1, 0, 0x80000000u},
    {"pair of 16 digits", kFn + "P 1122334455667788\n", true, 1, 0, 0x80000000u},
    {"pair of 17 digits", kFn + "P 11122334455667788\n", false, 0, 0, 0x80000000u},
    {"no F at all", "S 80000000\nP 1\n", false, 0, 0, 0x80000000u},
    {"empty file", "", false, 0, 0, 0x80000000u},
};

// Holds no state; it only ties the row type to TEST_P, so every row runs as a test of its own.
class ManifestGrammar : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestGrammar, AcceptsOrRejectsAsTheGrammarSays) {
    const ManifestCase& c = GetParam();
    // The starting values are ones no row expects, so an output the parser forgets to write shows
    // up as a failure. Provenance starts at 9 because -1 is a real result.
    int count = -1, has_pair = -1, provenance = 9;
    uint64_t pair = 9;
    uint32_t segment = 1;
    // The length is passed apart from the data, which is how the text with a NUL inside reaches
    // the parser whole. The returned array belongs to the caller and goes back through std::free.
    ShardManifestEntry* m =
        parse_manifest_text(c.text.data(), c.text.size(), &count, &pair, &has_pair, &provenance, &segment);
    EXPECT_EQ(m != nullptr, c.accepted);
    EXPECT_EQ(count, c.count);
    // Branches on the real result and not on the expected one, so a wrong verdict is reported
    // above without reading a null array.
    if (m) {
        EXPECT_EQ(provenance, c.provenance);
        EXPECT_EQ(segment, c.segment);
    } else {
        // A rejected text must leave nothing half-read in the outputs: "second P" has already
        // taken one pair and still reports has_pair 0, and "entry of another segment" has read
        // A0000000 and still reports 80000000.
        EXPECT_EQ(provenance, 0);
        EXPECT_EQ(segment, 0x80000000u);
        EXPECT_EQ(has_pair, 0);
    }
    // Also reached with null after a rejection, which std::free accepts.
    std::free(m);
}

// The generator gives each row a readable test name, such as comment_of_128. GoogleTest needs
// these names to be unique, so two descriptions must not differ in punctuation alone.
INSTANTIATE_TEST_SUITE_P(Cases, ManifestGrammar, ::testing::ValuesIn(kManifestCases),
                         [](const ::testing::TestParamInfo<ManifestCase>& info) {
                             std::string n;
                             // GoogleTest allows letters, digits and underscores in a name. The
                             // cast is there because std::isalnum is undefined for a negative
                             // char.
                             for (const char* p = info.param.what; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

TEST(ManifestParse, FillsEntriesPairAndTheOptionalOutputsMayBeAbsent) {
    const std::string text = "S 80000000\nF 80100000 DEADBEEF\nR 80100000 40\nR 80100100 8\nP 1122334455667788\n";
    int count = 0, has_pair = 0;
    uint64_t pair = 0;
    // Provenance and segment are passed as null here, so the parser has to test each optional
    // output before writing it.
    ShardManifestEntry* m = parse_manifest_text(text.data(), text.size(), &count, &pair, &has_pair, nullptr, nullptr);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(has_pair, 1);
    EXPECT_EQ(pair, 0x1122334455667788ull);
    EXPECT_EQ(m[0].entry, 0x80100000u);
    EXPECT_EQ(m[0].crc, 0xDEADBEEFu);
    EXPECT_EQ(m[0].valid, 1);
    ASSERT_EQ(m[0].range_count, 2);
    // Ranges keep the order of their R lines, and lengths are hexadecimal like every other number
    // in the text.
    EXPECT_EQ(m[0].range_start[1], 0x80100100u);
    EXPECT_EQ(m[0].range_length[1], 8u);
    std::free(m);
}

// Acceptance of a text does not vouch for each entry in it. Code that uses an entry has to ask
// man_structurally_valid about that entry as well.
TEST(ManifestParse, AnEarlierEntryWithAKusegRangePassesButIsNotStructurallyValid) {
    // The first entry alone would be refused, as the table shows; it passes here because kFn
    // follows and becomes the last entry.
    const std::string text = "F 80012340 1\nR 00012340 10\n" + kFn;
    int count = 0;
    ShardManifestEntry* m = parse_manifest_text(text.data(), text.size(), &count, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(man_structurally_valid(&m[0]), 0);
    EXPECT_EQ(man_structurally_valid(&m[1]), 1);
    std::free(m);
}

// Goes well beyond one thousand entries so that the array has to grow while it is being filled.
TEST(ManifestParse, GrowsPastItsFirstThousandEntries) {
    std::string text;
    for (int i = 0; i < 2500; ++i) {
        char lines[64];
        // A step of 16 equals the range length 10 (hex), so addresses never repeat, which would be
        // refused, and ranges only touch. The last entry is at 80109C30.
        const uint32_t a = 0x80100000u + uint32_t(i) * 16u;
        std::snprintf(lines, sizeof lines, "F %08X %X\nR %08X 10\n", a, i, a);
        text += lines;
    }
    int count = 0;
    ShardManifestEntry* m = parse_manifest_text(text.data(), text.size(), &count, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(count, 2500);
    // The CRC field carries the index: 2499 is written as 9C3 and must read back as 2499, which
    // shows the last entry landed in its own place.
    EXPECT_EQ(m[2499].crc, 2499u);
    std::free(m);
}

TEST(ManifestParse, WriterOutputReadsBackTheSame) {
    Kelvane::ShardManifest w;
    w.provenance = 2;
    w.has_segment_line = true;
    // Differs from the default 0x80000000, so the value checked after reading must have come
    // through the text. The entry below lies in the same segment, while its ranges stay in KSEG0.
    w.segment = 0xA0000000u;
    w.has_pair = true;
    w.pair_id = 0xFEDCBA9876543210ull;
    // Zeroed in full because the memcmp at the end also covers the range slots that are not used.
    ShardManifestEntry e{};
    e.entry = 0xA0100010u;
    e.crc = 0x12345678u;
    e.valid = 1;
    e.range_count = 2;
    e.range_start[0] = 0x80100000u;
    e.range_length[0] = 0x40u;
    e.range_start[1] = 0x80200000u;
    e.range_length[1] = 0x8u;
    w.entries.push_back(e);
    const std::string text = Kelvane::shard_manifest_write(w);
    int count = 0, has_pair = 0, provenance = 0;
    uint64_t pair = 0;
    uint32_t segment = 0;
    ShardManifestEntry* m =
        parse_manifest_text(text.data(), text.size(), &count, &pair, &has_pair, &provenance, &segment);
    ASSERT_NE(m, nullptr) << text;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(provenance, 2);
    EXPECT_EQ(segment, 0xA0000000u);
    EXPECT_EQ(pair, w.pair_id);
    // Compares every byte, so the parser must leave unused range slots at zero, just as the
    // value-initialised entry has them.
    EXPECT_EQ(0, std::memcmp(&m[0], &e, sizeof e));
    std::free(m);
}

TEST(ManifestParse, AMissingFileGivesNullAndResetsTheOutputs) {
    // Each output starts away from its reset value, so one left untouched when the file cannot be
    // opened would be noticed.
    int count = 5, has_pair = 1, provenance = 1;
    uint64_t pair = 3;
    uint32_t segment = 0;
    EXPECT_EQ(parse_manifest("/nonexistent/x.ranges", &count, &pair, &has_pair, &provenance, &segment), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(pair, 0u);
    EXPECT_EQ(has_pair, 0);
    EXPECT_EQ(provenance, 0);
    EXPECT_EQ(segment, 0x80000000u);
    EXPECT_EQ(parse_manifest(nullptr, &count, nullptr, nullptr, nullptr, nullptr), nullptr);
}

// Rows are turned straight into a ShardManifestEntry without the parser, so they can hold entries
// that the text grammar would never let through.
struct EntryCase {
    const char* what;
    uint32_t entry;
    // The entry's own flag, an input to the check. The result wanted from man_structurally_valid
    // is in expected.
    int valid;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    int expected;
};

// Entries are matched to ranges by physical address, so 00100000 lies in a range at 80100000,
// while range starts themselves must be KSEG0. A range excludes its end: 807FFFF0 + 10 stops
// exactly at 80800000 and passes, + 20 does not. In the same way 8010003C is the last word of a
// 40-byte (hex) range and 80100040 is already outside.
const EntryCase kEntryCases[] = {
    {"plain KSEG0", 0x80100000u, 1, {{0x80100000u, 0x40u}}, 1},
    {"KUSEG entry over KSEG0 ranges", 0x00100000u, 1, {{0x80100000u, 0x40u}}, 1},
    {"KSEG1 entry", 0xA0100000u, 1, {{0x80100000u, 0x40u}}, 1},
    {"not valid", 0x80100000u, 0, {{0x80100000u, 0x40u}}, 0},
    {"no range", 0x80100000u, 1, {}, 0},
    {"top bits 011", 0x60100000u, 1, {{0x80100000u, 0x40u}}, 0},
    {"entry beyond 8 MiB", 0x80800000u, 1, {{0x807FFFC0u, 0x40u}}, 0},
    {"entry not word-aligned", 0x80100002u, 1, {{0x80100000u, 0x40u}}, 0},
    {"range start KSEG1", 0x80100000u, 1, {{0xA0100000u, 0x40u}}, 0},
    {"range start unaligned", 0x80100004u, 1, {{0x80100002u, 0x40u}}, 0},
    {"range shorter than a word", 0x80100000u, 1, {{0x80100000u, 0x2u}}, 0},
    {"range length not whole words", 0x80100000u, 1, {{0x80100000u, 0x42u}}, 0},
    {"range running past RAM", 0x807FFFF0u, 1, {{0x807FFFF0u, 0x20u}}, 0},
    {"range ending at RAM's end", 0x807FFFF0u, 1, {{0x807FFFF0u, 0x10u}}, 1},
    {"overlapping ranges", 0x80100000u, 1, {{0x80100000u, 0x40u}, {0x80100030u, 0x10u}}, 0},
    {"touching ranges", 0x80100000u, 1, {{0x80100000u, 0x40u}, {0x80100040u, 0x10u}}, 1},
    {"entry on the last word", 0x8010003Cu, 1, {{0x80100000u, 0x40u}}, 1},
    {"entry just past the range", 0x80100040u, 1, {{0x80100000u, 0x40u}}, 0},
    {"entry in the second range", 0x80200000u, 1, {{0x80100000u, 0x40u}, {0x80200000u, 0x4u}}, 1},
};

class EntryValidity : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryValidity, FollowsTheRules) {
    const EntryCase& c = GetParam();
    ShardManifestEntry e{};
    e.entry = c.entry;
    e.valid = c.valid;
    // range_count starts at 0 and serves as the next free index, so it ends equal to the number of
    // ranges in the row.
    for (const auto& [start, length] : c.ranges) {
        e.range_start[e.range_count] = start;
        e.range_length[e.range_count] = length;
        ++e.range_count;
    }
    // The description goes into the message because this suite has no name generator and its cases
    // are known only by number.
    EXPECT_EQ(man_structurally_valid(&e), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, EntryValidity, ::testing::ValuesIn(kEntryCases));

// A plain TEST beside the parameterized suite of the same name; the two do not clash because the
// other is registered with the prefix Cases/.
TEST(EntryValidity, SeventeenRangesOrNullAreInvalid) {
    ShardManifestEntry e{};
    e.entry = 0x80100000u;
    e.valid = 1;
    e.range_count = 17;
    EXPECT_EQ(man_structurally_valid(&e), 0);
    EXPECT_EQ(man_structurally_valid(nullptr), 0);
}

// Region and CRC are compared only when ok is 1, so the zeros in refused rows are just fillers.
struct NameCase {
    const char* name;
    int ok;
    uint32_t region;
    uint32_t crc;
};

// Hex digits may be in either case but the suffix must be lower-case. The optional third group is
// checked for form, as the row ending in g shows, yet it does not change the region or CRC that
// come out.
const NameCase kNameCases[] = {
    {"80100000_deadbeef.dll", 1, 0x80100000u, 0xDEADBEEFu},
    {"0010A000_DEADBEEF.dll", 1, 0x0010A000u, 0xDEADBEEFu},
    {"80100000_deadbeef_0123abcd.dll", 1, 0x80100000u, 0xDEADBEEFu},
    {"80100000_deadbeef.DLL", 0, 0, 0},
    {"80100000-deadbeef.dll", 0, 0, 0},
    {"80100000_deadbeef_0123abcg.dll", 0, 0, 0},
    {"80100000_deadbeef-0123abcd.dll", 0, 0, 0},
    {"8010000_deadbeef.dll", 0, 0, 0},
    {"80100000_deadbeef.dlx", 0, 0, 0},
    {"80100000_deadbeefx.dll", 0, 0, 0},
    {"g0100000_deadbeef.dll", 0, 0, 0},
    {"", 0, 0, 0},
};

TEST(ShardNames, TheTwoFormsParseAndOthersDoNot) {
    for (const NameCase& c : kNameCases) {
        uint32_t region = 7, crc = 7;
        EXPECT_EQ(psx_overlay_cache_name_parse(c.name, &region, &crc), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(region, c.region) << c.name;
            EXPECT_EQ(crc, c.crc) << c.name;
        }
    }
    // Null outputs turn the call into a plain test of the name's form.
    EXPECT_EQ(psx_overlay_cache_name_parse("80100000_deadbeef.dll", nullptr, nullptr), 1);
    EXPECT_EQ(psx_overlay_cache_name_parse(nullptr, nullptr, nullptr), 0);
}

TEST(ShardNames, ParseHex8TakesExactlyEightDigits) {
    uint32_t v = 0;
    EXPECT_EQ(parse_hex8("aBcD1234", &v), 1);
    EXPECT_EQ(v, 0xABCD1234u);
    EXPECT_EQ(parse_hex8("1234567", &v), 0);
    EXPECT_EQ(parse_hex8("1234567x", &v), 0);
    EXPECT_EQ(parse_hex8("123456789", &v), 1);  // the ninth is not read
    EXPECT_EQ(v, 0x12345678u);
    EXPECT_EQ(parse_hex8(nullptr, &v), 0);
}

}  // namespace
