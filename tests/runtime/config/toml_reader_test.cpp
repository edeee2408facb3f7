// The one-pass TOML reader: the same values the library's own parser builds,
// the same refusals where the text is not TOML, errors and type errors that
// name their line, and long lines of many values read whole.
#include "runtime/config/toml_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using Kelvane::toml_parse_text;

toml::value library_parse(const std::string& text) {
    std::istringstream in(text);
    return toml::parse(in, "doc.toml");
}

std::string error_of(const std::string& text) {
    try {
        toml_parse_text(text, "doc.toml");
    } catch (const toml::syntax_error& e) {
        return e.what();
    }
    return "";
}

TEST(TomlReader, BuildsTheValuesTheLibraryBuilds) {
    const char* const k_docs[] = {
        "a = 1\nb = -2\nc = +3\nd = 1_000\n",
        "\xEF\xBB\xBF" "a = 1\n",
        "a = 99999999999999999999\nb = -99999999999999999999\nc = 0x1FFFFFFFFFFFFFFFF\nd = 0o7777777777777777777777\n",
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
        "",
    };
    for (const char* doc : k_docs) {
        SCOPED_TRACE(doc);
        EXPECT_EQ(toml_parse_text(doc, "doc.toml"), library_parse(doc));
    }
}

// Past 64 bits a binary number keeps its low bits, as the library's did.
TEST(TomlReader, ABinaryNumberPast64BitsKeepsItsLowBits) {
    const toml::value doc =
        toml_parse_text("a = 0b11111111111111111111111111111111111111111111111111111111111111111\n", "doc.toml");
    EXPECT_EQ(toml::find<int64_t>(doc, "a"), -1);
}

TEST(TomlReader, RefusesTextThatIsNotToml) {
    struct Case {
        const char* doc;
        const char* reason;
    };
    const Case k_cases[] = {
        {"a = 01\n", "leading zeros"},
        {"a = 1.\n", "expected a digit"},
        {"a = .5\n", "not a TOML value"},
        {"a = 1__0\n", "not a TOML number"},
        {"a = 1_\n", "not a TOML number"},
        {"a = +0x1\n", "not a TOML number"},
        {"a = 0x_1\n", "expected a digit"},
        {"a = 1e400\n", "float out of range"},
        {"a = True\n", "not a TOML value"},
        {"a = \"\\x\"\n", "unknown escape"},
        {"a = \"open\n", "control character in a string"},
        {"a = \"\x01\"\n", "control character in a string"},
        {"# \x01\n", "control character in a comment"},
        {"a = [1 2]\n", "expected \",\" or \"]\""},
        {"a = [1,,2]\n", "not a TOML value"},
        {"a = {x = 1,}\n", "trailing comma"},
        {"a = {x = 1\n}\n", "must end on its own line"},
        {"a = {x=1, x=2}\n", "defined twice"},
        {"a = {x = 1}\n[a.b]\n", "inline table, which cannot be extended"},
        {"a = {x = 1}\na.y = 2\n", "inline table, which cannot be extended"},
        {"[a]\nx = 1\n[a]\n", "defined twice"},
        {"[a]\nb.c = 1\n[a.b]\n", "defined twice"},
        {"[a.b]\n[a]\nb.c = 1\n", "defined by a [header]"},
        {"t = [1]\n[[t]]\n", "not an array of tables"},
        {"[t]\n[[t]]\n", "not an array of tables"},
        {"[[t]]\n[t]\n", "not a table"},
        {"a = [{b=1}]\n[a.c]\n", "already defined as a value"},
        {"a = 1\na = 2\n", "defined twice"},
        {"a = 1 b = 2\n", "expected a newline"},
        {"a = \n", "expected a value"},
        {"= 1\n", "expected a key"},
        {"[a]]\n", "expected a newline"},
        {"[[a]\n", "expected \"]]\""},
        {"d = 1979-13-01\n", "date out of range"},
        {"d = 1900-02-29\n", "date out of range"},
        {"t = 24:00:00\n", "time out of range"},
        {"t = 07:32\n", "expected \":\""},
        {"k = \"a\" \"b\"\n", "expected a newline"},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.doc);
        const std::string e = error_of(c.doc);
        EXPECT_EQ(e.rfind("[error] toml::parse: ", 0), 0u) << e;
        EXPECT_NE(e.find(c.reason), std::string::npos) << e;
    }
}

TEST(TomlReader, ErrorsAndTypeErrorsNameTheirLine) {
    const std::string e = error_of("a = 1\nb = 2\nc = [1, 2 3]\n");
    EXPECT_NE(e.find(" 3 | c = [1, 2 3]"), std::string::npos) << e;
    const toml::value doc = toml_parse_text("a = 1\nname = 5\n", "doc.toml");
    try {
        (void)toml::find<std::string>(doc, "name");
        ADD_FAILURE() << "a number read as a string";
    } catch (const toml::type_error& te) {
        const std::string what = te.what();
        EXPECT_NE(what.find("doc.toml"), std::string::npos) << what;
        EXPECT_NE(what.find(" 2 | name = 5"), std::string::npos) << what;
    }
}

TEST(TomlReader, NestingPastTheLimitIsRefused) {
    const int deep = Kelvane::k_max_toml_nesting;
    EXPECT_NO_THROW(toml_parse_text("a = " + std::string(deep, '[') + std::string(deep, ']') + "\n", "doc.toml"));
    EXPECT_NE(error_of("a = " + std::string(deep + 1, '[') + std::string(deep + 1, ']') + "\n").find("nest too deeply"),
              std::string::npos);
    std::string tables = "a = ";
    for (int i = 0; i <= deep; ++i) tables += "{b = ";
    EXPECT_NE(error_of(tables + "1" + std::string(deep + 1, '}') + "\n").find("nest too deeply"), std::string::npos);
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
            for (; l.size() < 64000; ++ints) l += "123, ";
        } else {
            for (; l.size() < 64000; ++fields) l += "{offset = " + std::to_string(fields) + ", replace = \"00\"}, ";
        }
        text += l + "]\n";
    }
    const toml::value doc = toml_parse_text(text, "long.toml");
    size_t got_ints = 0, got_fields = 0;
    for (int line = 0; line < k_lines; ++line) {
        const toml::array& a = toml::find(doc, "k" + std::to_string(line)).as_array();
        (line % 2 == 0 ? got_ints : got_fields) += a.size();
    }
    EXPECT_EQ(got_ints, ints);
    EXPECT_EQ(got_fields, fields);
    EXPECT_EQ(toml::find<int64_t>(toml::find(doc, "k1").as_array().back(), "offset"),
              static_cast<int64_t>(toml::find(doc, "k1").as_array().size() - 1));
}

}  // namespace
