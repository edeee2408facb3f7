// The switch reader: parse rules, caching until the reset, forget hooks.
#include "runtime/host/env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One variable serves all the tests that go through the environment, so they depend on its being
// set or cleared for every case.
constexpr const char* k_name = "KELVANE_TEST_SWITCH";

// Fixture that gives each test an unset variable and an empty cache. Clearing on both sides keeps
// out a value inherited from the shell and leaves none for later tests.
class EnvReader : public ::testing::Test {
protected:
    void SetUp() override { set(nullptr); }
    void TearDown() override { set(nullptr); }
    // Null removes the variable, whereas an empty string leaves it set but empty; the rules treat
    // the two differently.
    static void set(const char* text) {
        if (text)
            ::setenv(k_name, text, 1);
        else
            ::unsetenv(k_name);
        // The reader keeps its first answer, so without this reset the second case in a loop would
        // still see the text of the first.
        env_reset_for_test();
    }
};

struct FlagCase {
    const char* text;  // null: unset
    int rule;
    int want;
};

TEST_F(EnvReader, FlagRules) {
    // The fallback is 7, a value no rule yields, so a 7 means the text counted as unset. The near
    // misses separate the rules: "01" is 0 under ENV_NONZERO, which looks at the first character,
    // but 1 under ENV_UNLESS_EXACTLY_0, which compares the whole text. ENV_WORD ignores case and
    // outer whitespace, not a gap inside the word.
    const FlagCase cases[] = {
        {nullptr, ENV_NONZERO, 7},   {"", ENV_NONZERO, 0},     {"0", ENV_NONZERO, 0},
        {"01", ENV_NONZERO, 0},      {"2", ENV_NONZERO, 1},    {"no", ENV_NONZERO, 1},
        {"", ENV_UNLESS_0, 1},       {"0", ENV_UNLESS_0, 0},   {"x", ENV_UNLESS_0, 1},
        {"1", ENV_FIRST_1, 1},       {"12", ENV_FIRST_1, 1},   {"2", ENV_FIRST_1, 0},
        {"", ENV_FIRST_1, 0},        {"1", ENV_EXACTLY_1, 1},  {"11", ENV_EXACTLY_1, 0},
        {"", ENV_ANY, 1},            {"0", ENV_ANY, 1},        {"Yes", ENV_WORD, 1},
        {"TRUE", ENV_WORD, 1},       {"on", ENV_WORD, 1},      {"1", ENV_WORD, 1},
        {"y", ENV_WORD, 0},          {"", ENV_WORD, 0},        {" On\t", ENV_WORD, 1},
        {"o n", ENV_WORD, 0},
        {"0", ENV_UNLESS_EXACTLY_0, 0}, {"01", ENV_UNLESS_EXACTLY_0, 1}, {"", ENV_UNLESS_EXACTLY_0, 1},
        {"x", ENV_UNLESS_EXACTLY_0, 1}, {"", ENV_UNLESS_EXACTLY_0 | ENV_EMPTY_IS_UNSET, 7},
        {"", ENV_FIRST_1 | ENV_EMPTY_IS_UNSET, 7},
        {"", ENV_UNLESS_0 | ENV_EMPTY_IS_UNSET, 7},
        {"0", ENV_UNLESS_0 | ENV_EMPTY_IS_UNSET, 0},
    };
    for (const FlagCase& c : cases) {
        set(c.text);
        EXPECT_EQ(env_flag(k_name, c.rule, 7), c.want) << "text " << (c.text ? c.text : "(unset)") << " rule " << c.rule;
    }
}

struct NumberCase {
    const char* text;
    int rule;
    int64_t want;
};

// A word from a fixed list: exact spelling only; other text gives the caller's
// answer after the one line for bad text.
TEST_F(EnvReader, WordRules) {
    static const EnvWord k_words[] = {{"off", 0}, {"fxaa", 1}, {"fxaa_hq", 2}};
    const struct {
        const char* text;  // null: unset
        int want;
        // The exact stderr text; empty means that nothing may be printed, which includes the unset
        // and empty cases.
        std::string err;
    } cases[] = {
        {nullptr, 7, ""},
        {"", 7, ""},
        {"fxaa", 1, ""},
        {"fxaa_hq", 2, ""},
        {"off", 0, ""},
        {"FXAA", 7, "kelvane: KELVANE_TEST_SWITCH=FXAA ignored (off, fxaa, fxaa_hq)\n"},
        {"fxaa ", 7, "kelvane: KELVANE_TEST_SWITCH=fxaa  ignored (off, fxaa, fxaa_hq)\n"},
    };
    for (const auto& c : cases) {
        set(c.text);
        ::testing::internal::CaptureStderr();
        // The complaint is printed during the read, so capturing has to start before this call.
        // The rejected text is echoed unchanged, which is why "fxaa " leaves two spaces in the
        // message.
        EXPECT_EQ(env_word(k_name, k_words, 3, 7), c.want) << (c.text ? c.text : "(unset)");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err);
    }
    int out = -1;
    EXPECT_EQ(env_parse_word("fxaa_hq", k_words, 3, &out), 1);
    EXPECT_EQ(out, 2);
    // A shortened word is no match, and a failed parse leaves out at the 2 stored earlier.
    EXPECT_EQ(env_parse_word("fxaa_h", k_words, 3, &out), 0);
    EXPECT_EQ(env_parse_word(nullptr, k_words, 3, &out), 0);
    EXPECT_EQ(out, 2);
}

TEST_F(EnvReader, NumberRules) {
    // fallback -5, range 0..100
    const NumberCase cases[] = {
        {nullptr, ENV_DECIMAL, -5},        {"", ENV_DECIMAL, -5},
        {"42", ENV_DECIMAL, 42},           {"42x", ENV_DECIMAL, 42},
        {"x", ENV_DECIMAL, 0},             {"101", ENV_DECIMAL, -5},
        {"101", ENV_DECIMAL | ENV_CLAMP, 100}, {"-3", ENV_DECIMAL | ENV_CLAMP, 0},
        {"0x20", ENV_BASE_PREFIX, 32},     {"010", ENV_BASE_PREFIX, 8},
        {"0x20", ENV_DECIMAL, 0},          {"17 ", ENV_WHOLE, 17},
        {"17x", ENV_WHOLE, -5},            {"x", ENV_WHOLE, -5},
        {"99999999999999999999", ENV_WHOLE, -5},
        {"17", ENV_DIGITS, 17},            {" 17", ENV_DIGITS, -5},
        {"+17", ENV_DIGITS, -5},           {"17 ", ENV_DIGITS, -5},
        {"99999999999999999999", ENV_DIGITS, -5},
        {"1f", ENV_HEX, 31},               {"0x1F", ENV_HEX, 31},
        {"2az", ENV_HEX, 42},              {"z", ENV_HEX, -5},
    };
    for (const NumberCase& c : cases) {
        set(c.text);
        EXPECT_EQ(env_int(k_name, -5, 0, 100, c.rule), c.want) << "text " << (c.text ? c.text : "(unset)") << " rule " << c.rule;
    }
}

struct RealCase {
    const char* text;
    int rule;
    double want;
};

TEST_F(EnvReader, RealRules) {
    // fallback -5, range 0..100
    const RealCase cases[] = {
        {nullptr, ENV_DECIMAL, -5},           {"", ENV_DECIMAL, -5},
        {"2.5", ENV_DECIMAL, 2.5},            {"2.5x", ENV_DECIMAL, 2.5},
        {"x", ENV_DECIMAL, 0},                {"1e1", ENV_DECIMAL, 10},
        {"100.5", ENV_DECIMAL, -5},           {"100.5", ENV_DECIMAL | ENV_CLAMP, 100},
        {"-0.5", ENV_DECIMAL | ENV_CLAMP, 0}, {"nan", ENV_DECIMAL, -5},
        {"nan", ENV_DECIMAL | ENV_CLAMP, -5}, {"1e999", ENV_DECIMAL, -5},
        {" 7.25 ", ENV_WHOLE, 7.25},          {"7.25x", ENV_WHOLE, -5},
        {"x", ENV_WHOLE, -5},
    };
    for (const RealCase& c : cases) {
        set(c.text);
        EXPECT_EQ(env_real(k_name, -5, 0, 100, c.rule), c.want) << "text " << (c.text ? c.text : "(unset)") << " rule " << c.rule;
    }
    // The object is constant, yet its answer follows the environment after a reset: 3.5 first,
    // then the default 1.0 because "bad" is not a whole number.
    static constexpr EnvReal k_cached(k_name, 1.0, 0.0, 10.0, ENV_WHOLE);
    set("3.5");
    EXPECT_EQ(k_cached.get(), 3.5);
    set("bad");
    EXPECT_EQ(k_cached.get(), 1.0);
}

struct ListCase {
    const char* text;
    int rule;
    std::vector<int64_t> want;
};

TEST_F(EnvReader, ListRules) {
    // Commas, spaces and tabs separate items, and runs of them produce no empty items. An
    // unreadable item becomes 0 under ENV_DECIMAL but is dropped under ENV_WHOLE and ENV_HEX, so
    // the rule also affects the count.
    const ListCase cases[] = {
        {nullptr, ENV_BASE_PREFIX, {}},
        {"", ENV_BASE_PREFIX, {}},
        {"0x10,20", ENV_BASE_PREFIX, {16, 20}},
        {"1, 2\t3 ,,4", ENV_DECIMAL, {1, 2, 3, 4}},
        {"1,x,2", ENV_DECIMAL, {1, 0, 2}},
        {"1,x,2", ENV_WHOLE, {1, 2}},
        {"1,2,3,4,5,6", ENV_DECIMAL, {1, 2, 3, 4}},  // at most four
        {"FFEF,ffff", ENV_HEX, {0xFFEF, 0xFFFF}},
        {"x,10", ENV_HEX, {0x10}},
    };
    for (const ListCase& c : cases) {
        set(c.text);
        int64_t out[4] = {-1, -1, -1, -1};
        const int n = env_list(k_name, out, 4, c.rule);
        // Comparing the first n entries checks the count and the order together; a wrong count
        // changes the vector's length.
        EXPECT_EQ(std::vector<int64_t>(out, out + n), c.want) << "text " << (c.text ? c.text : "(unset)");
    }
}

// These parsers take the text as an argument, so no variable, cache or fixture is involved.
TEST(EnvText, TheRulesReadACallersOwnText) {
    int64_t i = 7;
    double r = 7;
    EXPECT_EQ(env_parse_int("0x10", ENV_BASE_PREFIX, &i), 1);
    EXPECT_EQ(i, 16);
    EXPECT_EQ(env_parse_int("", ENV_DIGITS, &i), 0);
    EXPECT_EQ(env_parse_int("4 ", ENV_DIGITS, &i), 0);
    EXPECT_EQ(env_parse_int(nullptr, ENV_DECIMAL, &i), 0);
    // Three failures in a row have left the earlier 16 in place, so a caller can preload its
    // default.
    EXPECT_EQ(i, 16);
    EXPECT_EQ(env_parse_real("0.25", ENV_WHOLE, &r), 1);
    EXPECT_EQ(r, 0.25);
    EXPECT_EQ(env_parse_real("0.25s", ENV_WHOLE, &r), 0);
    EXPECT_EQ(env_parse_real("nan", ENV_DECIMAL, &r), 0);
    EXPECT_EQ(r, 0.25);
}

TEST(EnvText, PairsListsAndLeadingNumbers) {
    struct PairCase {
        const char* text;
        char sep;
        int rule;
        int ok;
        int64_t a, b;
    };
    // A pair needs both halves. "640" has no separator and "6x" has nothing after it; in both
    // cases a stays 0 although the first number is readable, so a failed pair stores nothing.
    const PairCase pairs[] = {
        {"640x480", 'x', ENV_DECIMAL, 1, 640, 480}, {"3,-1", ',', ENV_DECIMAL, 1, 3, -1},
        {"0x10,0x20", ',', ENV_BASE_PREFIX, 1, 16, 32}, {"640", 'x', ENV_DECIMAL, 0, 0, 0},
        {"6x", 'x', ENV_WHOLE, 0, 0, 0},            {nullptr, 'x', ENV_DECIMAL, 0, 0, 0},
    };
    for (const PairCase& c : pairs) {
        int64_t a = 0, b = 0;
        EXPECT_EQ(env_parse_pair(c.text, c.sep, c.rule, &a, &b), c.ok) << (c.text ? c.text : "(null)");
        EXPECT_EQ(a, c.a) << (c.text ? c.text : "(null)");
        EXPECT_EQ(b, c.b) << (c.text ? c.text : "(null)");
    }
    double x = 0, y = 0;
    EXPECT_EQ(env_parse_real_pair("12.5,3", ',', ENV_DECIMAL, &x, &y), 1);
    EXPECT_EQ(x, 12.5);
    EXPECT_EQ(y, 3.0);
    EXPECT_EQ(env_parse_real_pair("12.5", ',', ENV_DECIMAL, &x, &y), 0);

    int64_t list[3] = {};
    // Three items fill the array exactly: 0x10 is 16, then 8, and the double comma adds no entry
    // before 9.
    EXPECT_EQ(env_parse_list("0x10 8,,9", list, 3, ENV_BASE_PREFIX), 3);
    EXPECT_EQ(list[0], 16);
    EXPECT_EQ(list[2], 9);
    EXPECT_EQ(env_parse_list(nullptr, list, 3, ENV_DECIMAL), 0);

    int64_t v = 7;
    const char* text = "0x80-0x90";
    // The scan returns a pointer to the first unread character, so a caller can handle what
    // follows, here the second half of a range.
    const char* end = env_scan_int(text, ENV_BASE_PREFIX, &v);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(v, 0x80);
    EXPECT_STREQ(end, "-0x90");
    EXPECT_STREQ(env_scan_int("ff-", ENV_HEX, &v), "-");
    EXPECT_EQ(v, 0xFF);
    EXPECT_EQ(env_scan_int("zz", ENV_BASE_PREFIX, &v), nullptr);
    EXPECT_EQ(env_scan_int("12", ENV_WHOLE, &v), nullptr);  // the whole-text rules need no scan
    // Neither failed scan touched v, which still holds the 0xFF read from "ff-".
    EXPECT_EQ(v, 0xFF);
}

TEST_F(EnvReader, Ratio) {
    int w = 0, h = 0;
    set("16:9");
    EXPECT_EQ(env_ratio(k_name, &w, &h), 1);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 9);
    // A ratio needs two positive numbers around the colon; zero and negative sides fail like
    // missing ones.
    for (const char* bad : {"16", "0:9", "16:-1", "a:b", ""}) {
        set(bad);
        // Both start at 3 so that a write by a failing call would be noticed.
        w = h = 3;
        EXPECT_EQ(env_ratio(k_name, &w, &h), 0) << bad;
        EXPECT_EQ(w, 3);
    }
}

TEST_F(EnvReader, FirstReadHoldsUntilTheReset) {
    set("abc");
    EXPECT_STREQ(env_text(k_name), "abc");
    ::setenv(k_name, "changed", 1);
    // The variable was changed directly, without the fixture's reset, so the text cached by the
    // first read still answers.
    EXPECT_STREQ(env_text(k_name), "abc");
    static const EnvFlag flag{k_name, ENV_NONZERO, 0};
    static const EnvInt number{k_name, 9, 0, 1000, ENV_DECIMAL};
    EXPECT_EQ(flag.get(), 1);
    // "abc" reads as 0 under ENV_DECIMAL. That lies within 0 to 1000, so it is the result and the
    // default 9 is not used.
    EXPECT_EQ(number.get(), 0);
    ::setenv(k_name, "0", 1);
    EXPECT_EQ(flag.get(), 1);
    // The reset reaches the text cache and the static switch objects alike; the reads below pick
    // up the new value.
    env_reset_for_test();
    EXPECT_STREQ(env_text(k_name), "0");
    EXPECT_EQ(flag.get(), 0);
    EXPECT_EQ(number.get(), 0);
    ::setenv(k_name, "250", 1);
    env_reset_for_test();
    EXPECT_EQ(number.get(), 250);
}

// The hook is registered as a plain function without arguments, so its counter has to live outside
// the test.
int s_forgets = 0;
void count_forget() { ++s_forgets; }

TEST_F(EnvReader, ForgetHooksRunOncePerReset) {
    s_forgets = 0;
    env_on_reset(count_forget);
    // Registering the same function twice must not make it run twice per reset.
    env_on_reset(count_forget);
    env_reset_for_test();
    EXPECT_EQ(s_forgets, 1);
    // The hook stays registered after it has run, so a second reset calls it again. The reset in
    // TearDown will do so too, after the checks.
    env_reset_for_test();
    EXPECT_EQ(s_forgets, 2);
}

}  // namespace
