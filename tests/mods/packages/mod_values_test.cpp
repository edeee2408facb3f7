// The shared value rules of mod packages: ids, channels, URLs, versions,
// package-relative names, option values, hex, encodings, whole-file reads,
// fingerprints and lookups.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mods/packages/mod_values.h"
#include "runtime/host/text_util.h"
#include "runtime/host/zip_reader.h"
#include "tests/mods/mod_test_dir.h"

namespace {

using namespace Kelvane;
namespace fs = std::filesystem;

// Feeds the package value rules tables of texts and checks the verdict for each, along with the
// parsed result where there is one. Most calls are plain functions over strings or small records.
// The read_file tests also work on real files and a pipe inside a ModTestDir. The tests share no
// state, so they can run in any order. Several start the output variable at a telling value, which
// shows whether a call wrote to it, and several stream the input text so that a failure names its
// row.
TEST(ModValues, IdRuleTakesLowerCaseDigitsDashDotUnderscoreUpTo96Bytes) {
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"a", true},
        {std::string(96, 'a'), true},
        {std::string(97, 'a'), false},
        {"", false},
        {".pkg", false},
        {"pkg.", false},
        {".", false},
        {"my.pkg_name-2", true},
        {"-pkg", true},
        {"_pkg", true},
        {"Pkg", false},
        {"pkg id", false},
        {"pkg/x", false},
        {"p\xc3\xa9", false},
    };
    for (const auto& c : cases) EXPECT_EQ(valid_mod_id(c.text), c.valid) << c.text;
}

// Each refused text breaks one thing only. The first two miss the length by one character, and the
// last two keep 64 characters but end in an upper-case digit or in the first letter past f.
TEST(ModValues, LowercaseSha256RuleIsExactly64LowerHexDigits) {
    EXPECT_TRUE(valid_lowercase_sha256(std::string(64, 'a')));
    EXPECT_TRUE(valid_lowercase_sha256(std::string(32, '0') + std::string(32, 'f')));
    EXPECT_FALSE(valid_lowercase_sha256(std::string(63, 'a')));
    EXPECT_FALSE(valid_lowercase_sha256(std::string(65, 'a')));
    EXPECT_FALSE(valid_lowercase_sha256(std::string(63, 'a') + "A"));
    EXPECT_FALSE(valid_lowercase_sha256(std::string(63, 'a') + "g"));
}

TEST(ModValues, ChannelNamesMatchExactlyBothWays) {
    const struct {
        const char* name;
        ModChannel channel;
    } names[] = {{"stable", ModChannel::stable},
                 {"experimental", ModChannel::experimental},
                 {"developer", ModChannel::developer}};
    for (const auto& n : names) {
        // Starting from developer means that the stable and experimental rows can pass only if the
        // parser really writes its result.
        ModChannel c = ModChannel::developer;
        EXPECT_TRUE(mod_channel_from_name(n.name, c));
        EXPECT_EQ(c, n.channel);
        EXPECT_STREQ(mod_channel_name(n.channel), n.name);
    }
    // Matching is by the whole text: another case, a space at either end or a mere prefix such as
    // "dev" is refused.
    for (const char* bad : {"Stable", "STABLE", "stable ", " developer", "", "dev"}) {
        // A refused name must not touch the output, so a caller may set a fallback before the call
        // and keep it. Experimental is the marker here because it is neither the first name in the
        // table nor the name used for numbers outside the enum.
        ModChannel c = ModChannel::experimental;
        EXPECT_FALSE(mod_channel_from_name(bad, c)) << bad;
        EXPECT_EQ(c, ModChannel::experimental) << "left alone on refusal";
    }
    // A number outside the enum still gets a usable name, never a null pointer, which matters to
    // callers that print or compare the result.
    EXPECT_STREQ(mod_channel_name(static_cast<ModChannel>(7)), "stable");
    EXPECT_STREQ(mod_channel_name(static_cast<ModChannel>(-1)), "stable");
}

TEST(ModValues, WebUrlNeedsALowerCaseHttpOrHttpsPrefixOnly) {
    EXPECT_TRUE(valid_web_url("https://example.org/x"));
    EXPECT_TRUE(valid_web_url("http://"));
    EXPECT_FALSE(valid_web_url("HTTPS://example.org"));
    EXPECT_FALSE(valid_web_url("ftp://example.org"));
    EXPECT_FALSE(valid_web_url("https:/x"));
    EXPECT_FALSE(valid_web_url(""));
}

// Leading zeros are accepted and dropped, so "01.2.3" reads as 1.2.3. The prerelease is everything
// after the first dash, which is why "rc-2.x" keeps its own dash and a bare trailing dash gives an
// empty one. Each number must fit a signed 64-bit integer: 9223372036854775807 is read, and one
// more makes the whole version invalid instead of wrapping.
TEST(ModValues, SemanticVersionsTable) {
    const struct {
        std::string text;
        bool valid;
        int64_t major, minor, patch;
        const char* prerelease;
    } cases[] = {
        {"1.2.3", true, 1, 2, 3, ""},
        {"01.2.3", true, 1, 2, 3, ""},
        {"1.2.3-", true, 1, 2, 3, ""},
        {"1.2.3-beta.1", true, 1, 2, 3, "beta.1"},
        {"1.2.3-rc-2.x", true, 1, 2, 3, "rc-2.x"},
        {"9223372036854775807.0.0", true, INT64_MAX, 0, 0, ""},
        {"9223372036854775808.0.0", false, 0, 0, 0, ""},
        {"1.2.12345678901234567890", false, 0, 0, 0, ""},
        {"1.2", false, 0, 0, 0, ""},
        {"1.2.3.4", false, 0, 0, 0, ""},
        {"1.2.3.", false, 0, 0, 0, ""},
        {"1..3", false, 0, 0, 0, ""},
        {"1.2.3+build", false, 0, 0, 0, ""},
        {"1.2.-3", false, 0, 0, 0, ""},
        {"+1.2.3", false, 0, 0, 0, ""},
        {" 1.2.3", false, 0, 0, 0, ""},
        {"", false, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        const SemanticVersion v = parse_semver(c.text);
        EXPECT_EQ(v.valid, c.valid) << c.text;
        // The version order's reading differs only in one trailing dot.
        EXPECT_EQ(parse_mod_version(c.text).valid, c.valid || c.text == "1.2.3.") << c.text;
        // The zeros in refused rows are only filler. What the parser leaves in the number fields
        // of an invalid version is not fixed here, so callers must look at valid first.
        if (!c.valid) continue;
        EXPECT_EQ(v.major, c.major) << c.text;
        EXPECT_EQ(v.minor, c.minor) << c.text;
        EXPECT_EQ(v.patch, c.patch) << c.text;
        EXPECT_EQ(v.prerelease, c.prerelease) << c.text;
    }
}

// Dot segments are followed, not banned. "a/../b.bin" steps into a and back out, ending inside the
// package, while "a/../../b.bin" climbs one level above it and is refused. The name must also end
// in a file, so "a/..", "." and "dir/" fail. A drive prefix needs a letter, which lets "1:b.bin"
// through. The embedded zero byte is built with an explicit length, since a plain literal would
// end at it.
TEST(ModValues, SafeNamesTreatBothSeparatorsAlikeAndRefuseRootedNames) {
    const struct {
        std::string text;
        bool safe;
    } cases[] = {
        {"a/b.bin", true},
        {"a\\b.bin", true},
        {"b.bin", true},
        {"a/../b.bin", true},
        {"a\\..\\b.bin", true},
        {"a/./b.bin", true},
        {"../b.bin", false},
        {"..\\b.bin", false},
        {"a/../../b.bin", false},
        {"a\\..\\..\\b.bin", false},
        {"a/..", false},
        {".", false},
        {"..", false},
        {"/b.bin", false},
        {"\\b.bin", false},
        {"\\\\server\\share\\b.bin", false},
        {"C:b.bin", false},
        {"c:/b.bin", false},
        {"D:\\b.bin", false},
        {"dir/", false},
        {"dir\\", false},
        {"", false},
        {std::string(512, 'a'), true},
        {std::string(513, 'a'), false},
        {std::string("a\0b", 3), false},
        {"1:b.bin", true},
    };
    for (const auto& c : cases) EXPECT_EQ(safe_archive_name(c.text), c.safe) << c.text;
}

TEST(ModValues, RootedNamesAndHostPathsOfPackageNames) {
    for (const char* rooted : {"/x", "\\x", "C:x", "z:\\x", "\\\\server\\x"})
        EXPECT_TRUE(archive_name_is_rooted(rooted));
    // The empty name counts as relative here although safe_archive_name refuses it, so this check
    // alone does not tell whether a name is usable.
    for (const char* relative : {"x", "x/y", "1:x", ":x", ""})
        EXPECT_FALSE(archive_name_is_rooted(relative)) << relative;
    // Backslashes become separators before the path is built. On a POSIX host fs::path would
    // otherwise treat "a\b" as a single file name.
    EXPECT_EQ(archive_name_path("a\\b/c.bin"), fs::path("a/b/c.bin"));
}

// A text is canonical if printing the parsed number gives back the same text. "05" reads as 5,
// which prints as "5", so it is refused; "-0" fails in the same way. Each number thus has a single
// accepted spelling.
TEST(ModValues, CanonicalIntegersAreWrittenExactlyAsTheyRender) {
    const struct {
        const char* text;
        bool canonical;
        int64_t value;
    } cases[] = {
        {"0", true, 0},
        {"5", true, 5},
        {"-5", true, -5},
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0},
        {"05", false, 5},
        {"-0", false, 0},
        {"+5", false, 0},
        {" 5", false, 0},
        {"5 ", false, 0},
        {"5x", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        int64_t out = 77;
        EXPECT_EQ(parse_canonical_int64(c.text, out), c.canonical) << c.text;
        // Refused rows with the value 0 say nothing about the output. "05" is the refused row that
        // is still checked: the number is stored as 5 even though the call returns false, so a
        // caller must not take a changed output for success.
        if (c.canonical || c.value != 0) {
            EXPECT_EQ(out, c.value) << c.text;
        }
    }
}

TEST(ModValues, OptionValuesMustBeSelectable) {
    ModOption integer;
    integer.type = ModOptionType::integer;
    integer.min = 0;
    integer.max = 10;
    integer.step = 5;
    // With a range of 0 to 10 in steps of 5, only 0, 5 and 10 can be selected. "6" lies between
    // steps, "15" is on a step but past the maximum, and "05" names a good value in a spelling
    // that is not canonical.
    const struct {
        const char* text;
        bool valid;
    } ints[] = {{"0", true}, {"5", true}, {"10", true}, {"05", false}, {"+5", false},
                {"6", false}, {"15", false}, {"-5", false}, {"", false}};
    for (const auto& c : ints) EXPECT_EQ(valid_option_value(integer, c.text), c.valid) << c.text;
    // A step of zero has to be caught before any remainder is taken, because an integer remainder
    // by zero is undefined in C++.
    integer.step = 0;
    EXPECT_FALSE(valid_option_value(integer, "5")) << "no value is selectable without a step";
    // The distance from min spans more than the signed range.
    integer.min = INT64_MIN;
    integer.max = INT64_MAX;
    integer.step = 2;
    // Counted from INT64_MIN, this value is 2^64 - 2 away, an even distance and so on a step of 2.
    // The next one is 2^64 - 1 away and falls between steps. Neither distance fits a signed 64-bit
    // integer, so a signed subtraction would overflow.
    EXPECT_TRUE(valid_option_value(integer, "9223372036854775806"));
    EXPECT_FALSE(valid_option_value(integer, "9223372036854775807"));

    ModOption boolean;
    boolean.type = ModOptionType::boolean;
    EXPECT_TRUE(valid_option_value(boolean, "true"));
    EXPECT_TRUE(valid_option_value(boolean, "false"));
    EXPECT_FALSE(valid_option_value(boolean, "True"));
    EXPECT_FALSE(valid_option_value(boolean, "1"));

    ModOption choice;
    choice.type = ModOptionType::choice;
    // Each choice pairs the stored value with the label shown for it. Only the value is accepted,
    // so "slow" passes and its label "Slow" does not.
    choice.choices = {{"fast", "Fast"}, {"slow", "Slow"}};
    EXPECT_TRUE(valid_option_value(choice, "slow"));
    EXPECT_FALSE(valid_option_value(choice, "Slow"));
    EXPECT_FALSE(valid_option_value(choice, ""));
}

// Separators are skipped even between the two digits of one byte, as the row that yields 01 02 03
// shows. After skipping, the digit count must be even, so "abc" fails. There is no prefix form:
// the x in "0x12" is simply not a hex digit. Text with no digits at all is valid and gives no
// bytes.
TEST(ModValues, HexBytesIgnoreUnderscoresAndWhiteSpace) {
    const struct {
        const char* text;
        bool ok;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"de ad_be ef", true, {0xDE, 0xAD, 0xBE, 0xEF}},
        {"DEADbeef", true, {0xDE, 0xAD, 0xBE, 0xEF}},
        {"0\t1\n0\r2\v0\f3", true, {0x01, 0x02, 0x03}},
        {"", true, {}},
        {" _ ", true, {}},
        {"abc", false, {}},
        {"zz", false, {}},
        {"0x12", false, {}},
    };
    for (const auto& c : cases) {
        // The two old bytes show that a successful parse replaces the content instead of appending
        // to it; for the empty text the vector must end up empty.
        std::vector<uint8_t> out{9, 9};
        EXPECT_EQ(parse_hex_bytes(c.text, out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out, c.bytes) << c.text;
        }
    }
}

TEST(ModValues, ValueEncodingsByExactNameWithWidthsAndLimits) {
    // The last encoding is 8 bytes wide although its limit is that of 32 bits: lui and ori are two
    // four-byte MIPS instructions that each carry half of the value.
    const struct {
        const char* name;
        ModValueEncoding encoding;
        int64_t width, max;
    } cases[] = {{"u8", ModValueEncoding::u8, 1, 255},
                 {"u16le", ModValueEncoding::u16le, 2, 65535},
                 {"u32le", ModValueEncoding::u32le, 4, 4294967295},
                 {"mips_lui_ori_u32", ModValueEncoding::mips_lui_ori_u32, 8, 4294967295}};
    for (const auto& c : cases) {
        ModValueEncoding e = ModValueEncoding::u8;
        EXPECT_TRUE(parse_value_encoding(c.name, e)) << c.name;
        EXPECT_EQ(e, c.encoding);
        // The loop variable refers into the array, so the pointer difference is the row number.
        // This ties the rows to the numeric enum values, and reordering either one fails the test.
        EXPECT_EQ(static_cast<int32_t>(e), static_cast<int32_t>(&c - cases));
        EXPECT_EQ(mod_encoding_width(e), c.width);
        EXPECT_EQ(mod_encoding_max(e), c.max);
    }
    ModValueEncoding e = ModValueEncoding::u16le;
    for (const char* bad : {"U8", "u16", "u32be", ""}) EXPECT_FALSE(parse_value_encoding(bad, e)) << bad;
}

TEST(ModValues, ReadFileReadsWholeFilesUpToTheArchiveLimit) {
    const kelvane_test::ModTestDir dir;
    std::vector<uint8_t> out;
    std::string error;
    // The length is given explicitly so that the zero byte reaches the file; the read must not
    // stop at it.
    EXPECT_TRUE(read_file(dir.write("small.bin", std::string("ab\0c", 4)), out, &error));
    EXPECT_EQ(out, (std::vector<uint8_t>{'a', 'b', 0, 'c'}));
    // The vector still holds the four bytes of the previous read, so this also shows that an empty
    // file clears it and counts as success.
    EXPECT_TRUE(read_file(dir.write("empty.bin", ""), out, &error));
    EXPECT_TRUE(out.empty());

    const fs::path missing = dir.dir() / "missing.bin";
    EXPECT_FALSE(read_file(missing, out, &error));
    EXPECT_EQ(error, "cannot open " + missing.string());
    // The error pointer is optional, and this passes null on a path that fails, where a message
    // would otherwise be written.
    EXPECT_FALSE(read_file(dir.dir(), out, nullptr)) << "a folder has no content";

    // Sparse files: the limit itself reads, one byte more is refused unread.
    const fs::path limit = dir.dir() / "limit.bin";
    { std::ofstream(limit, std::ios::binary); }
    // resize_file needs an existing file, which is why an empty one is created and closed first.
    // Growing it writes no data, so on file systems with sparse files the test takes up little
    // disk space.
    fs::resize_file(limit, k_read_file_limit);
    ASSERT_TRUE(read_file(limit, out, &error)) << error;
    EXPECT_EQ(out.size(), k_read_file_limit);
    out = {};
    fs::resize_file(limit, k_read_file_limit + 1);
    EXPECT_FALSE(read_file(limit, out, &error));
    EXPECT_EQ(error, "archive is too large");
}

// Opening a pipe for reading normally blocks until someone opens it for writing. Nobody does here,
// so a plain open would hang the whole test run instead of failing.
TEST(ModValues, ReadFileRefusesAPipeInsteadOfWaitingOnIt) {
    const kelvane_test::ModTestDir dir;
    const fs::path fifo = dir.dir() / "payload.fifo";
    // This has to stop the test on failure. With no pipe in place read_file would report the same
    // "cannot open" line for a missing file, and the checks below would pass without testing
    // anything.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(read_file(fifo, out, &error));
    EXPECT_EQ(error, "cannot open " + fifo.string());
}

// The digests are compared in full, which pins the hash, the lower-case digits and the absence of
// any added line ending. The collect tests use the same function to state their payload hashes.
TEST(ModValues, FingerprintIsTheSha256OfTheTextInLowerHex) {
    EXPECT_EQ(fingerprint_text("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(fingerprint_text(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(ModValues, LookupsMatchOwnerAndIdInListOrder) {
    std::vector<ModFeature> features(3);
    features[0].id = "a";
    features[1].id = "b";
    features[2].id = "b";
    // Two features share this id, and comparing addresses shows that the first one wins. The
    // result points into the vector, so it must not be used after the vector grows or is
    // destroyed.
    EXPECT_EQ(find_feature(features, "b"), &features[1]);
    EXPECT_EQ(find_feature(features, "B"), nullptr);

    std::vector<ModOption> options(3);
    options[0].feature = "a", options[0].id = "x";
    options[1].feature = "b", options[1].id = "x";
    options[2].feature = "b", options[2].id = "x";
    // All three options are called x. The first is skipped for its feature, and the second is
    // returned ahead of an equal third.
    EXPECT_EQ(find_option(options, "b", "x"), &options[1]);
    EXPECT_EQ(find_option(options, "c", "x"), nullptr) << "the right id under another feature";

    std::vector<ModResource> resources(2);
    resources[0].feature = "a", resources[0].id = "r";
    resources[1].feature = "b", resources[1].id = "r";
    EXPECT_EQ(find_resource(resources, "b", "r"), &resources[1]);
    EXPECT_EQ(find_resource(resources, "a", "s"), nullptr);
}

// These are the values a record keeps when nothing sets the field, so changing one alters the
// meaning of every package that leaves it out. The casts at the end pin enum numbers: inserting or
// reordering enumerators shows up here even where the code still compiles.
TEST(ModValues, RecordDefaults) {
    const ModPackage p;
    EXPECT_EQ(p.format_version, 0);
    EXPECT_EQ(p.resolver, "declarative");
    EXPECT_EQ(p.save_compatibility, "shared");
    EXPECT_EQ(p.channel, ModChannel::stable);
    EXPECT_EQ(p.origin, ModPackageOrigin::installed);
    EXPECT_FALSE(p.shadows_bundled);
    EXPECT_EQ(ModFeature{}.group, "General");
    EXPECT_EQ(ModOption{}.group, "General");
    EXPECT_EQ(ModOption{}.step, 1);
    EXPECT_EQ(ModRequirement{}.version, "*");
    EXPECT_EQ(ModFeatureRequirement{}.version, "*");
    EXPECT_TRUE(ModOverlay{}.when_enabled);
    EXPECT_EQ(ModOverlay{}.target, ModPatchTarget::disc_raw);
    EXPECT_EQ(ModPatch{}.target, ModPatchTarget::main_exe);
    EXPECT_EQ(ModResource{}.format, "file");
    EXPECT_EQ(ModDerivedDisc{}.kind, "vcdiff");
    EXPECT_EQ(static_cast<int32_t>(ModIntegerPredicateOp::ge), 5);
    EXPECT_EQ(static_cast<int32_t>(ModOrderDirection::nonincreasing), 1);
    EXPECT_EQ(static_cast<int32_t>(ModConstraintKind::requires_feature), 1);
    EXPECT_EQ(static_cast<int32_t>(ModOptionType::integer), 2);
    EXPECT_EQ(static_cast<int32_t>(ModPatchTarget::disc_user), 2);
    EXPECT_EQ(static_cast<int32_t>(ModPackageOrigin::bundled), 0);
}

}  // namespace
