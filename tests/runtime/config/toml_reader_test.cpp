// The TOML reader: every kind of TOML value read, refusals that name their
// line with the line quoted harmlessly, hostile nesting and numbers refused
// rather than crashing, type errors that name their line, and long lines of
// many values read whole.
#include "runtime/config/toml_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Kelvane::toml_find;
using Kelvane::toml_parse_text;
using Kelvane::TomlArray;
using Kelvane::TomlDoc;
using Kelvane::TomlValue;

// Returns the message of a syntax error, or an empty string when the text parses. An exception of
// another type passes through and fails the test, so the callers also check the type that is
// thrown.
std::string error_of(const std::string& text) {
    try {
        toml_parse_text(text, "doc.toml");
    } catch (const Kelvane::TomlSyntaxError& e) {
        return e.what();
    }
    return "";
}

// Builds a dotted key with the given number of parts, so dotted(3) is a.a.a. As a key or a table
// header, each part adds one level of nesting.
std::string dotted(int parts) {
    std::string k = "a";
    for (int i = 1; i < parts; ++i) k += ".a";
    return k;
}

TEST(TomlReader, ReadsEveryKindOfValue) {
    // The checks after the loop pick documents by position (2, 5, 7, 13 and 18), so a new one
    // belongs at the end. The byte order mark is a literal of its own because the a after it would
    // otherwise be read as another digit of the hex escape.
    const char* const k_docs[] = {
        "a = 1\nb = -2\nc = +3\nd = 1_000\n",
        "\xEF\xBB\xBF" "a = 1\n",
        "a = 0xDEAD_beef\nb = 0o755\nc = 0b1101\nd = -9223372036854775808\ne = 9223372036854775807\n",
        "a = 1.5\nb = -0.0\nc = 1e10\nd = 1E-5\ne = 6.626e-34\nf = 3_1.4_1\ng = inf\nh = -inf\n",
        "a = true\nb = false\n",
        "a = \"x\\ty\\u00e9\\U0001F600\\\\ \\\" \"\nb = 'lit \\n'\nc = \"\"\n\"quoted key\" = 1\n'lit key' = 2\n",
        "a = '''\nml\nlit '' x'''\nb = '''x''''\nc = '''x'''''\n",
        "a = \"\"\"\nline1\nline2 \\\n    cont\"\"\"\nb = \"\"\"x\"\"\"\"\nc = \"\"\"a\\\r\n  b\"\"\"\n",
        "a = \"\"\"\r\nx\r\ny\"\"\"\n",
        "a = [1, 2, 3]\nb = [ ]\nc = [\n 1, # c\n 2,\n]\nd = [[1,2],[3]]\ne = [\"a\", 1, {x=1}]\n",
        "a = {x = 1, y.z = 2}\nb = {}\nc = {x = {y = [1, {z = 2}]}}\n",
        "[a.b]\nx=1\n[a]\ny=2\n[a.c]\n",
        "[a]\nb.c = 1\n[a.b.d]\nx=1\n",
        "[[t]]\nx=1\n[[t]]\nx=2\n[t.sub]\ny=3\n[[a]]\n[[a.b]]\nx=1\n[[a.b]]\nx=2\n[[a]]\n",
        "a.b.c = 1\na.b.d = 2\na . e = 3\n [ x . y ] \nz = 1 # trailing\n# full line\n\n",
        "d1 = 1979-05-27\nt1 = 07:32:00\nt2 = 00:32:00.999999\ndt = 1979-05-27T07:32:00\n"
        "dt2 = 1979-05-27 07:32:00.5\no1 = 1979-05-27T07:32:00Z\no2 = 1979-05-27T00:32:00-07:00\n"
        "o3 = 1979-05-27T00:32:00.999999+07:30\nleap = 2000-02-29\n",
        "a = 1\r\nb = [\r\n2]\r\n",
        "k=1\n\n\n   \t# x\nz=2",
        "'a.b' = 1\n\"x\\u002Ey\" = 2\n[\"q.r\"]\ns = 3\n",
        "",
    };
    for (const char* doc : k_docs) {
        SCOPED_TRACE(doc);
        // The streamed part is evaluated only when the check fails, so the second parse runs just
        // to fetch the message.
        EXPECT_NO_THROW(toml_parse_text(doc, "doc.toml")) << error_of(doc);
    }
    const TomlDoc ints = toml_parse_text(k_docs[2], "doc.toml");
    // 0xDEADBEEF does not fit a signed 32-bit integer, hence the 64-bit reads.
    EXPECT_EQ(0xDEADBEEF, toml_find<int64_t>(ints, "a"));
    EXPECT_EQ(0755, toml_find<int64_t>(ints, "b"));
    EXPECT_EQ(13, toml_find<int64_t>(ints, "c"));
    // The sign has to be taken together with the digits, since 9223372036854775808 alone is one
    // past the largest value.
    EXPECT_EQ(INT64_MIN, toml_find<int64_t>(ints, "d"));
    const TomlDoc strings = toml_parse_text(k_docs[5], "doc.toml");
    // The escapes come back as UTF-8: U+00E9 as two bytes and U+1F600 as four.
    EXPECT_EQ("x\ty\xC3\xA9\xF0\x9F\x98\x80\\ \" ", toml_find<std::string>(strings, "a"));
    // A literal string keeps the backslash and the n as two characters.
    EXPECT_EQ("lit \\n", toml_find<std::string>(strings, "b"));
    EXPECT_EQ(1, toml_find<int64_t>(strings, "quoted key"));
    const TomlDoc ml = toml_parse_text(k_docs[7], "doc.toml");
    // The newline right after the opening quotes is dropped, and a backslash at the end of a line
    // swallows the break and the indentation that follows.
    EXPECT_EQ("line1\nline2 cont", toml_find<std::string>(ml, "a"));
    // Of the four closing quotes, the first belongs to the value.
    EXPECT_EQ("x\"", toml_find<std::string>(ml, "b"));
    const TomlDoc tables = toml_parse_text(k_docs[13], "doc.toml");
    // A [t.sub] header after two [[t]] entries attaches to the latest one, so it is found at index
    // 1.
    EXPECT_EQ(3, toml_find<int64_t>(toml_find(tables, "t").as_array()[1], "sub", "y"));
    EXPECT_EQ(2u, toml_find(tables, "a").as_array().size());
    const TomlDoc keys = toml_parse_text(k_docs[18], "doc.toml");
    // Quoted keys may contain dots and stay a single key, even when the dot is written as an
    // escape. Separate arguments, as in the last check, walk down one table each.
    EXPECT_EQ(1, toml_find<int64_t>(keys, "a.b"));
    EXPECT_EQ(2, toml_find<int64_t>(keys, "x.y"));
    EXPECT_EQ(3, toml_find<int64_t>(keys, "q.r", "s"));
}

// Every refusal is "[error] <what>", the file, and the line quoted with a
// caret; the reason is the parser's own.
TEST(TomlReader, RefusesTextThatIsNotTomlWithItsLine) {
    struct Case {
        const char* doc;
        int line;
    };
    const Case k_cases[] = {
        {"a = 01\n", 1},
        {"a = 1.\n", 1},
        {"x = 1\na = .5\n", 2},
        {"a = 1__0\n", 1},
        {"a = 1_\n", 1},
        {"a = +0x1\n", 1},
        {"a = 0x_1\n", 1},
        {"a = True\n", 1},
        {"a = \"\\x\"\n", 1},
        {"a = \"open\n", 1},
        {"a = \"\x01\"\n", 1},
        {"# \x01\n", 1},
        {"a = [1 2]\n", 1},
        {"a = [1,,2]\n", 1},
        {"a = {x = 1,}\n", 1},
        {"a = {x = 1\n}\n", 1},
        {"a = {x=1, x=2}\n", 1},
        {"a = {x = 1}\n[a.b]\n", 2},
        {"a = {x = 1}\na.y = 2\n", 2},
        {"[a]\nx = 1\n[a]\n", 3},
        {"t = [1]\n[[t]]\n", 2},
        {"[t]\n[[t]]\n", 2},
        {"[[t]]\n[t]\n", 2},
        {"a = 1\na = 2\n", 2},
        {"a = 1 b = 2\n", 1},
        {"a = \n", 1},
        {"= 1\n", 1},
        {"[a]]\n", 1},
        {"[[a]\n", 1},
        {"d = 1979-13-01\n", 1},
        {"t = 24:00:00\n", 1},
        {"k = \"a\" \"b\"\n", 1},
        // Code points the library's own blank test could not answer.
        {"a = 1 \xC3\xA9\n", 1},
        {"x = 1\n\xEF\xAD\xA0 = 1\n", 2},
        {"[t \xD0\x96]\n", 1},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.doc);
        const std::string e = error_of(c.doc);
        EXPECT_EQ(e.rfind("[error] ", 0), 0u) << e;
        EXPECT_NE(e.find("\n --> doc.toml\n"), std::string::npos) << e;
        EXPECT_NE(e.find("\n " + std::to_string(c.line) + " | "), std::string::npos) << e;
        EXPECT_NE(e.find("^--- "), std::string::npos) << e;
    }
}

// Input that once crashed the program or was silently misread: each is
// refused with its line, and nothing deeper than the limit reaches the parser.
TEST(TomlReader, HostileNestingAndNumbersAreRefusedWithTheirLine) {
    // 20000 parts make a key of 39999 characters, far past the depth limit of 512.
    const std::string deep_key = dotted(20000);
    const int limit = Kelvane::k_max_toml_nesting;
    struct Case {
        std::string doc;
        std::string reason;  // part of the message
        int line;
    };
    const Case k_cases[] = {
        {"x = 1\n" + deep_key + " = 1\n", "tables nested deeper than 512 on line 2", 0},
        {"[" + deep_key + "]\n" + deep_key + " = 1\n", "tables nested deeper than 512 on line 1", 0},
        {"[" + dotted(400) + "]\n" + dotted(113) + " = 1\n", "tables nested deeper than 512 on line 2", 0},
        {"[" + dotted(500) + "]\nx = [[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]\n", "tables nested deeper than 512 on line 2", 0},
        {"x = {" + deep_key + " = 1}\n", "tables nested deeper than 512 on line 1", 0},
        {"x = [{a = {b = [{" + deep_key + " = 1}]}}]\n", "tables nested deeper than 512 on line 1", 0},
        {"[[" + deep_key + "]]\n", "tables nested deeper than 512 on line 1", 0},
        {"a = 1\nx = " + std::string(limit + 1, '[') + std::string(limit + 1, ']') + "\n",
         "arrays or inline tables nested deeper than 128 on line 2", 0},
        {"x = [\n" + std::string(5000, '[') + std::string(5000, ']') + "]\n",
         "arrays or inline tables nested deeper than 128 on line 2", 0},
        {"a = 99999999999999999999\n", "not representable in 64 bits", 1},
        {"a = 9223372036854775808\n", "not representable in 64 bits", 1},
        {"b = 1\na = -9223372036854775809\n", "not representable in 64 bits", 2},
        {"a = 0x1FFFFFFFFFFFFFFFF\n", "not representable in 64 bits", 1},
        {"a = 0x10000000000000000\n", "not representable in 64 bits", 1},
        {"a = 0o7777777777777777777777\n", "not representable in 64 bits", 1},
        {"a = 0o2000000000000000000000\n", "not representable in 64 bits", 1},
        {"a = 0b1" + std::string(63, '0') + "\n", "not representable in 64 bits", 1},
        {"a = 0b11111111111111111111111111111111111111111111111111111111111111111\n", "not representable in 64 bits",
         1},
    };
    for (const Case& c : k_cases) {
        // Some documents run to tens of thousands of characters, so the trace shows just their
        // start.
        SCOPED_TRACE(c.doc.substr(0, 80));
        const std::string e = error_of(c.doc);
        EXPECT_EQ(e.rfind("[error] ", 0), 0u) << e.substr(0, 400);
        EXPECT_NE(e.find(c.reason), std::string::npos) << e.substr(0, 400);
        if (c.line > 0) {
            EXPECT_NE(e.find("\n " + std::to_string(c.line) + " | "), std::string::npos) << e;
        }
        EXPECT_LT(e.size(), 1000u) << "an error quotes a window of a long line";
    }
    // Values packed closer than the tree's memory allows: refused before
    // parsing, while the same count spread out reads (the test above).
    std::string dense;
    // Each value takes two bytes of text, "1,", and the text grows to at least 4 MiB, which makes
    // about two million values. The line number in the key keeps the keys distinct, so duplicates
    // cannot be the reason for the refusal.
    for (int line = 0; dense.size() < (4u << 20); ++line) {
        dense += "k" + std::to_string(line) + " = [";
        for (int i = 0; i < 30000; ++i) dense += "1,";
        dense += "1]\n";
    }
    EXPECT_NE(error_of(dense).find("holds more keys and values than 20 bytes of memory per byte of text allow"),
              std::string::npos);
    std::string keys;
    // Here the keys are the load. A line such as k0.a.a.a.a.a.a.a.a = 1 is 23 bytes long but has
    // nine key parts, and its own first part means that no table is shared with another line.
    for (int line = 0; keys.size() < (1u << 20); ++line) keys += "k" + std::to_string(line) + ".a.a.a.a.a.a.a.a = 1\n";
    EXPECT_NE(error_of(keys).find("holds more keys and values than 20 bytes"), std::string::npos);
    // Just inside the limits still reads.
    const int depth = Kelvane::k_max_toml_depth;
    // The header and the key take half of the allowed depth each and together reach it exactly.
    // The array under x is nested to the full limit, since one bracket stands in the literal
    // before the repeated ones. b is 2^62, the highest single bit that a positive value can have.
    std::string inside = "[" + dotted(depth / 2) + "]\n" + dotted(depth / 2) + " = 1\nx = [" +
                         std::string(limit - 1, '[') + std::string(limit - 1, ']') + "]\n[y]\nz = " +
                         std::string(limit - 2, '[') +
                         std::string(limit - 2, ']') + "\nn = 9223372036854775807\nb = 0b1" + std::string(62, '0') +
                         "\n";
    EXPECT_NO_THROW(toml_parse_text(inside, "doc.toml")) << error_of(inside).substr(0, 400);
    // Dots in strings and in values are no key parts.
    std::string values = "s = \"" + deep_key + "\"\nf = [" ;
    // Together with the last value this puts 5001 dots on one line, so a depth count that took
    // them for key separators would go far past 512.
    for (int i = 0; i < 5000; ++i) values += "1.5, ";
    values += "2.5]\n'" + deep_key + "' = 1\nt = {'" + deep_key + "' = \"" + deep_key + "\"}\n";
    EXPECT_NO_THROW(toml_parse_text(values, "doc.toml")) << error_of(values).substr(0, 400);
}

// The quoted line never carries a control character to the terminal, and a
// NUL does not cut the message short.
TEST(TomlReader, TheQuotedLineIsEscaped) {
    // ESC ] 0 ; up to the BEL character is the sequence that sets a terminal's window title.
    // Printed raw, the error would act on the terminal of whoever reads it.
    const std::string title = "a = 1\nb = \"x\x1B]0;owned\x07y\" junk\n";
    const std::string e = error_of(title);
    EXPECT_EQ(e.find('\x1B'), std::string::npos) << e;
    EXPECT_EQ(e.find('\x07'), std::string::npos) << e;
    EXPECT_NE(e.find(" 2 | b = \"x\\x1B]0;owned\\x07y\" junk"), std::string::npos) << e;
    // The length is given because a string built from the bare literal would end at the NUL,
    // leaving "a = 1 ", which is valid TOML. The 13 counts the NUL and the newline and has to
    // follow changes to the text.
    const std::string nul = error_of(std::string("a = 1 \0 tail\n", 13));
    EXPECT_EQ(nul.find('\0'), std::string::npos);
    EXPECT_NE(nul.find("a = 1 \\x00 tail"), std::string::npos) << nul;
    // Control characters become escapes, including U+009B, which is two bytes in UTF-8, and so
    // does the stray byte 0xFF. The printable é stays as it is. The literal is split because b and
    // c would extend the hex escapes before them.
    EXPECT_EQ("a\\x1Bb\\u009Bc\\tok \xC3\xA9\\xFF", Kelvane::toml_printable("a\x1B" "b\xC2\x9B" "c\tok \xC3\xA9\xFF"));
}

TEST(TomlReader, TypeErrorsNameTheirLine) {
    const TomlDoc doc = toml_parse_text("a = 1\nname = 5\nlist = [1, \"x\"]\n[t]\n", "doc.toml");
    struct Case {
        std::function<void()> read;
        std::string what;
        std::string line;
    };
    const Case k_cases[] = {
        {[&] { (void)toml_find<std::string>(doc, "name"); }, "[error] \"name\" must be a string, not an integer",
         " 2 | name = 5"},
        {[&] { (void)toml_find<std::vector<int64_t>>(doc, "list"); },
         "[error] an element of \"list\" must be an integer, not a string", " 3 | list = [1, \"x\"]"},
        {[&] { (void)toml_find<int64_t>(doc, "t", "x"); }, "[error] key \"x\" not found", " 4 | [t]"},
        {[&] { (void)toml_find(doc, "a").contains("b"); }, "[error] \"a\" must be a table, not an integer",
         " 1 | a = 1"},
    };
    for (const Case& c : k_cases) {
        try {
            c.read();
            // Reached only when the read did not throw, so a value accepted by mistake is reported
            // and does not pass silently.
            ADD_FAILURE() << "read: " << c.what;
        } catch (const Kelvane::TomlError& e) {
            const std::string what = e.what();
            EXPECT_EQ(0u, what.rfind(c.what, 0)) << what;
            EXPECT_NE(what.find("\n --> doc.toml\n"), std::string::npos) << what;
            EXPECT_NE(what.find(c.line), std::string::npos) << what;
        }
    }
}

// Lines just under the guard's cap, each holding thousands of values: every
// value is read, in every shape a manifest or a settings file uses.
TEST(TomlReader, LongLinesOfManyValuesReadWhole) {
    std::string text;
    constexpr int k_lines = 16;
    size_t ints = 0, fields = 0;
    for (int line = 0; line < k_lines; ++line) {
        std::string l = "k" + std::to_string(line) + " = [";
        if (line % 2 == 0) {
            // The counters run on over all lines, because they are the loop variables of the inner
            // loops and are not reset. The last item may pass 64000 by its own length, which still
            // stays below the cap of 65536.
            for (; l.size() < 64000; ++ints) l += "123, ";
        } else {
            for (; l.size() < 64000; ++fields) l += "{offset = " + std::to_string(fields) + ", replace = \"00\"}, ";
        }
        text += l + "]\n";
    }
    const TomlDoc doc = toml_parse_text(text, "long.toml");
    size_t got_ints = 0, got_fields = 0;
    for (int line = 0; line < k_lines; ++line) {
        const TomlArray a = toml_find(doc, "k" + std::to_string(line)).as_array();
        (line % 2 == 0 ? got_ints : got_fields) += a.size();
    }
    EXPECT_EQ(got_ints, ints);
    EXPECT_EQ(got_fields, fields);
    const TomlArray k1 = toml_find(doc, "k1").as_array();
    // k1 is the first line with tables, so its offsets start at 0 and the last one equals the size
    // minus one. A later odd line would continue the count and not satisfy this.
    EXPECT_EQ(toml_find<int64_t>(k1[k1.size() - 1], "offset"), static_cast<int64_t>(k1.size() - 1));
}

}  // namespace
