/*
 * Pins the limits and the error texts of small readers that turn configuration values into routes,
 * numbers, line counts and ratios. The readers over TOML get their input by parsing a short text
 * and finding a value in it, while the resolution and aspect ratio parsers take plain strings from
 * a table. A refusal is checked either by the message that was thrown, or by the return value
 * together with output variables that must keep their old contents. Each test builds its own data,
 * so none depends on another having run.
 */
#include "runtime/config/runtime_block_values.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace Kelvane;
using Route = RuntimeConfig::WarmCdRoute;

namespace {

TomlDoc doc(const std::string& text) {
    return toml_parse_text(text, "values.toml");
}

// Builds a TOML array of n consecutive numbers: lbas_of(3, 5) gives [5,6,7]. The tests use it for
// 64 entries, the longest accepted list, and 65, the first refused length.
std::string lbas_of(int n, int first) {
    std::string s = "[";
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + std::to_string(first + i);
    return s + "]";
}

// The message of whatever `f` throws, or "" when it returns.
template <typename F>
std::string error_of(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(WarmCdRoute, AcceptedEntriesAppendInOrderWithTheirDefaults) {
    std::vector<Route> routes;
    read_warm_cd_route(routes, toml_find(doc("r = {arm_lba = 100, lbas = [5, 6, 7]}"), "r"), "L");
    // The arm is the same as in the first route, and 6 already stands in that route's list, yet
    // this is no duplicate. Only the arm and the first LBA together count, here 100 and 6 against
    // 100 and 5.
    read_warm_cd_route(routes, toml_find(doc("r = {arm_lba = 100, lbas = [6], instant_max_per_frame = 4096}"), "r"),
                       "L");
    // The highest arm_lba and the longest list meet the lowest instant_max_per_frame, so the
    // inclusive ends are covered in one entry.
    read_warm_cd_route(routes, toml_find(doc("r = {arm_lba = 2147483647, lbas = " + lbas_of(64, 0) +
                                              ", instant_max_per_frame = 1}"),
                                          "r"),
                       "L");
    ASSERT_EQ(3u, routes.size());
    EXPECT_EQ(100, routes[0].arm_lba);
    EXPECT_EQ((std::vector<int32_t>{5, 6, 7}), routes[0].lbas);
    // The first entry left the key out, so 32 is the default.
    EXPECT_EQ(32, routes[0].instant_max_per_frame);
    EXPECT_EQ(4096, routes[1].instant_max_per_frame);
    EXPECT_EQ(2147483647, routes[2].arm_lba);
    EXPECT_EQ(64u, routes[2].lbas.size());
    EXPECT_EQ(1, routes[2].instant_max_per_frame);
}

TEST(WarmCdRoute, RefusedEntriesNameTheLabelAndLeaveTheListAlone) {
    const std::string label = "[[runtime.warm_cd_routes]] entry 1";
    // Out-of-range numbers must appear whole in the message, so the range test has to run on the
    // 64-bit value: 9223372036854775807 cut to 32 bits would read as -1. The last case differs
    // from the stored route in its second LBA, 1 instead of 9, and is still a duplicate.
    struct Case {
        std::string entry;
        std::string message;
    } cases[] = {
        {"{lbas = [1]}", label + " arm_lba and lbas are required"},
        {"{arm_lba = 1}", label + " arm_lba and lbas are required"},
        {"{arm_lba = -1, lbas = [1]}", label + " arm_lba out of range: -1"},
        {"{arm_lba = 2147483648, lbas = [1]}", label + " arm_lba out of range: 2147483648"},
        {"{arm_lba = 1, lbas = []}", label + " lbas must contain 1..64 entries"},
        {"{arm_lba = 1, lbas = " + lbas_of(65, 0) + "}", label + " lbas must contain 1..64 entries"},
        {"{arm_lba = 1, lbas = [3, -4]}", label + " LBA out of range: -4"},
        {"{arm_lba = 1, lbas = [9223372036854775807]}", label + " LBA out of range: 9223372036854775807"},
        {"{arm_lba = 1, lbas = [1], instant_max_per_frame = 0}",
         label + " instant_max_per_frame out of range (1..4096): 0"},
        {"{arm_lba = 1, lbas = [1], instant_max_per_frame = 4097}",
         label + " instant_max_per_frame out of range (1..4096): 4097"},
        {"{arm_lba = 7, lbas = [8, 1]}", label + " duplicates route arm 7 / first LBA 8"},
    };
    for (const auto& c : cases) {
        // Each case starts with one good route, which gives the duplicate case something to clash
        // with and lets the size check show that a refused entry was not appended.
        std::vector<Route> routes;
        read_warm_cd_route(routes, toml_find(doc("r = {arm_lba = 7, lbas = [8, 9]}"), "r"), "first");
        const TomlValue d = doc("r = " + c.entry);
        EXPECT_EQ(c.message, error_of([&] { read_warm_cd_route(routes, toml_find(d, "r"), label); })) << c.entry;
        EXPECT_EQ(1u, routes.size()) << c.entry;
    }
}

TEST(WarmCdRoute, WrongTypesFailInTheTomlReader) {
    std::vector<Route> routes;
    const TomlValue d = doc("a = 3\nb = {arm_lba = 1, lbas = [\"x\"]}\nc = {arm_lba = \"1\", lbas = [1]}");
    EXPECT_NE(std::string::npos, error_of([&] { read_warm_cd_route(routes, toml_find(d, "a"), "L"); })
                                     .find("[error] \"a\" must be a table, not an integer"));
    EXPECT_NE("", error_of([&] { read_warm_cd_route(routes, toml_find(d, "b"), "L"); }));
    EXPECT_NE("", error_of([&] { read_warm_cd_route(routes, toml_find(d, "c"), "L"); }));
    EXPECT_TRUE(routes.empty());
}

TEST(RangedIntegers, TimingValuesAndGateWords) {
    // mask is 2^32, which would turn into 0 if it were narrowed before the check, and addr is -1,
    // which would turn into the accepted 0xFFFFFFFF.
    const TomlValue d = doc(
        "[t]\nzero = 0\nsixty = 60\nover = 61\nneg = -3\n"
        "[g]\nmask = 4294967296\nmax = 4294967295\naddr = -1\nsize = 4\ntext = \"4\"\n");
    const TomlValue t = toml_find(d, "t");
    const TomlValue g = toml_find(d, "g");
    EXPECT_EQ(0, read_mirradel_timing_value(t, "zero"));
    EXPECT_EQ(60, read_mirradel_timing_value(t, "sixty"));
    EXPECT_EQ("[mirradel_timing] over out of range (0..60): 61", error_of([&] { read_mirradel_timing_value(t, "over"); }));
    EXPECT_EQ("[mirradel_timing] neg out of range (0..60): -3", error_of([&] { read_mirradel_timing_value(t, "neg"); }));
    EXPECT_NE("", error_of([&] { read_mirradel_timing_value(t, "absent"); }));
    EXPECT_EQ(0xFFFFFFFFu, read_gate_word(g, "max"));
    EXPECT_EQ(4u, read_gate_word(g, "size"));
    EXPECT_EQ("[timing] guest_cycle_scale_gate: mask must be 0..0xFFFFFFFF",
              error_of([&] { read_gate_word(g, "mask"); }));
    EXPECT_EQ("[timing] guest_cycle_scale_gate: addr must be 0..0xFFFFFFFF",
              error_of([&] { read_gate_word(g, "addr"); }));
    // A quoted number is refused, not converted. Its wording belongs to the TOML reader, so only
    // the presence of a message is checked.
    EXPECT_NE("", error_of([&] { read_gate_word(g, "text"); }));
    EXPECT_NE("", error_of([&] { read_gate_word(g, "absent"); }));
}

TEST(InternalResolution, PresetsAndLineCounts) {
    // Names match in either case, and plain digits are a line count from 2 to 8640. "0720" is
    // decimal 720, not octal 464. "1" is refused although "native" yields 1, and signs, blanks and
    // trailing letters are refused as well.
    struct Case {
        const char* text;
        int ok;
        int32_t value;
    } cases[] = {
        {"native", 1, 1},   {"720p", 1, 720},    {"1080P", 1, 1080}, {"1440p", 1, 1440}, {"4K", 1, 2160},
        {"5k", 1, 2880},    {"8k", 1, 4320},     {"Display", 1, -1}, {"AUTO", 1, -2},    {"1080", 1, 1080},
        {"0720", 1, 720},   {"2", 1, 2},         {"8640", 1, 8640},  {"1", 0, 0},        {"0", 0, 0},
        {"8641", 0, 0},     {"86400", 0, 0},     {" 720", 0, 0},     {"720 ", 0, 0},     {"+720", 0, 0},
        {"", 0, 0},         {"720px", 0, 0},     {"nativ", 0, 0},    {"99999999999999999999", 0, 0},
    };
    for (const auto& c : cases) {
        // 12345 lies above the accepted range, so finding it afterwards proves that a refused text
        // left the output alone.
        int32_t out = 12345;
        EXPECT_EQ(c.ok, psx_ir_parse(c.text, &out)) << c.text;
        EXPECT_EQ(c.ok ? c.value : 12345, out) << c.text;
    }
    int32_t out = 12345;
    EXPECT_EQ(0, psx_ir_parse(nullptr, &out));
    EXPECT_EQ(12345, out);
    // The fixed index ties this check to the order of the preset table: an entry put in before it
    // moves the label.
    EXPECT_STREQ("Match display", k_psx_ir_presets[7].label);
}

TEST(TomlNumber, FloatsAndIntegersOnly) {
    const TomlValue d = doc("[v]\nf = 0.25\ni = -7\ns = \"1.0\"\nb = true\n");
    const TomlValue v = toml_find(d, "v");
    // 0.25 and -7 have exact binary forms, so plain equality is enough. The integer is widened to
    // a double, while a string or a boolean is not converted.
    EXPECT_EQ(0.25, toml_number(v, "f"));
    EXPECT_EQ(-7.0, toml_number(v, "i"));
    for (const char* key : {"s", "b"}) {
        const std::string e = error_of([&] { toml_number(v, key); });
        EXPECT_NE(std::string::npos, e.find(" must be a float, not ")) << e;
    }
    EXPECT_NE(std::string::npos, error_of([&] { toml_number(v, "absent"); }).find("\"absent\" not found"));
}

TEST(AspectRatio, AcceptedAndRefusedTexts) {
    // A leading blank and a plus sign pass, a trailing blank does not. 5:4 is narrower than 4:3
    // and 33:9 is wider than 32:9, so both are refused. 100:75 equals 4:3 and is refused too, so
    // the ratio alone does not decide.
    struct Case {
        const char* text;
        bool ok;
        int32_t w, h;
    } cases[] = {
        {"4:3", true, 4, 3},    {"16:9", true, 16, 9}, {"21:9", true, 21, 9},  {"32:9", true, 32, 9},
        {"3:2", true, 3, 2},    {" 16:+9", true, 16, 9}, {"99:99", false, 0, 0}, {"5:4", false, 0, 0},
        {"33:9", false, 0, 0},  {"100:75", false, 0, 0}, {":9", false, 0, 0},   {"16:", false, 0, 0},
        {"16x9", false, 0, 0},  {"16:9 ", false, 0, 0}, {"0:1", false, 0, 0},   {"-16:-9", false, 0, 0},
        {"16:9:1", false, 0, 0}, {"99999999999:9", false, 0, 0}, {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        // Two different start values, neither found in the table, show that a refusal writes to
        // neither output.
        int32_t w = -5, h = -6;
        EXPECT_EQ(c.ok, parse_aspect_ratio(c.text, w, h)) << c.text;
        EXPECT_EQ(c.ok ? c.w : -5, w) << c.text;
        EXPECT_EQ(c.ok ? c.h : -6, h) << c.text;
    }
}

TEST(SxySiteError, NamesTheFileAndTheTable) {
    // A message of 2000 characters must come back whole, which rules out formatting through a
    // short fixed buffer.
    const std::string long_message(2000, 'm');
    EXPECT_STREQ("/p/game.toml: [[widescreen.cull.sxy]] bad word", sxy_site_error("/p/game.toml", "bad word").what());
    EXPECT_EQ("f: [[widescreen.cull.sxy]] " + long_message, sxy_site_error("f", long_message).what());
}
