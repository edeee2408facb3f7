// One-pass TOML 1.0 reader. The library's own parser looks back to the start
// and ahead to the end of the line for comments at every value, so a line of
// many values costs the square of its length; this reader touches each byte a
// bounded number of times and hands the library finished values.
#include "runtime/config/toml_reader.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <memory>
#include <utility>
#include <vector>

namespace Kelvane {

namespace {

using Region = toml::detail::region;

// The tables a later header or dotted key may still add to live here until the
// whole text is read; a value, an inline table among them, is final once written.
struct Table;
using TableList = std::vector<std::unique_ptr<Table>>;
struct Entry {
    toml::value value;
    std::unique_ptr<Table> table;
    std::unique_ptr<TableList> tables;  // made by [[header]]
};
struct Table {
    size_t first = 0, last = 0;
    bool header = false;  // named by a [header] of its own
    bool dotted = false;  // made by a dotted key
    std::unordered_map<std::string, Entry> keys;
};

bool is_bare_key_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}
// Control characters other than tab may not appear raw in strings or comments.
bool is_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

class Reader {
public:
    Reader(const std::string& text, const std::string& name)
        : loc_(name, text), b_(loc_.source()->data()), n_(loc_.source()->size()) {}

    toml::value run() {
        // A byte order mark is not part of the document.
        if (starts("\xEF\xBB\xBF")) p_ = 3;
        Table root;
        root.last = n_;
        Table* current = &root;
        while (skip_blank_lines()) {
            if (peek() == '[') current = &header(root);
            else key_value(*current);
            end_of_line();
        }
        return convert(root);
    }

private:
    toml::detail::location loc_;
    const char* b_;
    size_t n_;
    size_t p_ = 0;
    int depth_ = 0;

    char peek(size_t k = 0) const { return p_ + k < n_ ? b_[p_ + k] : '\0'; }
    bool at_end() const { return p_ >= n_; }
    bool starts(const char* s) const {
        const size_t len = std::strlen(s);
        return p_ + len <= n_ && std::memcmp(b_ + p_, s, len) == 0;
    }

    Region region(size_t first, size_t last) const {
        return Region(loc_, loc_.begin() + static_cast<std::ptrdiff_t>(first),
                      loc_.begin() + static_cast<std::ptrdiff_t>(last));
    }

    [[noreturn]] void fail(const std::string& what, size_t at) const {
        at = std::min(at, n_);
        const Region reg = region(at, std::min(at + 1, n_));
        const toml::source_location where(reg);
        throw toml::syntax_error(toml::detail::format_underline("toml::parse: " + what, {{where, "here"}}), where);
    }
    [[noreturn]] void fail(const std::string& what) const { fail(what, p_); }

    void skip_ws() {
        while (p_ < n_ && (b_[p_] == ' ' || b_[p_] == '\t')) ++p_;
    }
    void skip_comment() {
        if (peek() != '#') return;
        ++p_;
        while (p_ < n_ && b_[p_] != '\n') {
            const auto c = static_cast<unsigned char>(b_[p_]);
            if (c == '\r' && peek(1) == '\n') break;
            if (is_control(c)) fail("control character in a comment");
            ++p_;
        }
    }
    bool newline() {
        if (peek() == '\n') return ++p_, true;
        if (peek() == '\r' && peek(1) == '\n') return p_ += 2, true;
        return false;
    }
    // Skips empty and comment-only lines; false at the end of the text.
    bool skip_blank_lines() {
        for (;;) {
            skip_ws();
            skip_comment();
            if (at_end()) return false;
            if (!newline()) return true;
        }
    }
    void end_of_line() {
        skip_ws();
        skip_comment();
        if (at_end() || newline()) return;
        fail("expected a newline after the value");
    }
    // Whitespace, newlines and comments between array elements.
    void skip_array_space() {
        for (;;) {
            skip_ws();
            skip_comment();
            if (!newline()) return;
        }
    }

    // ---- keys ----

    struct Key {
        std::vector<std::string> parts;
        size_t first = 0, last = 0;
    };

    std::string simple_key() {
        const char c = peek();
        if (c == '"') {
            if (starts("\"\"\"")) fail("a key cannot be a multi-line string");
            return basic_string();
        }
        if (c == '\'') {
            if (starts("'''")) fail("a key cannot be a multi-line string");
            return literal_string();
        }
        const size_t start = p_;
        while (p_ < n_ && is_bare_key_char(b_[p_])) ++p_;
        if (p_ == start) fail("expected a key");
        return std::string(b_ + start, p_ - start);
    }
    Key key() {
        Key k;
        k.first = p_;
        k.parts.push_back(simple_key());
        for (;;) {
            const size_t save = p_;
            skip_ws();
            if (peek() != '.') {
                p_ = save;
                break;
            }
            ++p_;
            skip_ws();
            k.parts.push_back(simple_key());
        }
        k.last = p_;
        return k;
    }

    // ---- tables ----

    static std::unique_ptr<Table> make_table(const Key& k) {
        auto t = std::make_unique<Table>();
        t->first = k.first;
        t->last = k.last;
        return t;
    }

    // The table a header's or dotted key's inner part names, made on the way.
    Table& descend(Table& from, const std::string& part, const Key& k, bool dotted) {
        auto it = from.keys.find(part);
        if (it == from.keys.end()) {
            Entry& e = from.keys[part];
            e.table = make_table(k);
            e.table->dotted = dotted;
            return *e.table;
        }
        Entry& e = it->second;
        if (e.table) {
            if (dotted && e.table->header)
                fail("dotted key \"" + part + "\" adds to a table defined by a [header]", k.first);
            return *e.table;
        }
        if (e.tables && !dotted && !e.tables->empty()) return *e.tables->back();
        if (e.value.is_table()) fail("key \"" + part + "\" names an inline table, which cannot be extended", k.first);
        fail("key \"" + part + "\" is already defined as a value", k.first);
    }

    Table& header(Table& root) {
        const size_t start = p_;
        const bool array = starts("[[");
        p_ += array ? 2 : 1;
        skip_ws();
        Key k = key();
        skip_ws();
        if (array ? !starts("]]") : peek() != ']') fail(array ? "expected \"]]\"" : "expected \"]\"");
        p_ += array ? 2 : 1;
        Table* t = &root;
        for (size_t i = 0; i + 1 < k.parts.size(); ++i) t = &descend(*t, k.parts[i], k, false);
        const std::string& last = k.parts.back();
        k.first = start;
        k.last = p_;
        auto it = t->keys.find(last);
        if (array) {
            if (it == t->keys.end()) {
                it = t->keys.emplace(last, Entry{}).first;
                it->second.tables = std::make_unique<TableList>();
            } else if (!it->second.tables) {
                fail("[[" + last + "]] names a value that is not an array of tables", start);
            }
            TableList& list = *it->second.tables;
            list.push_back(make_table(k));
            list.back()->header = true;
            return *list.back();
        }
        if (it == t->keys.end()) {
            Entry& e = t->keys[last];
            e.table = make_table(k);
            e.table->header = true;
            return *e.table;
        }
        Table* existing = it->second.table.get();
        if (!existing) fail("[" + last + "] names a value that is not a table", start);
        if (existing->header || existing->dotted) fail("table [" + last + "] is defined twice", start);
        existing->header = true;
        existing->first = k.first;
        existing->last = k.last;
        return *existing;
    }

    void key_value(Table& into) {
        const Key k = key();
        skip_ws();
        if (peek() != '=') fail("expected \"=\" after the key");
        ++p_;
        skip_ws();
        Table* t = &into;
        for (size_t i = 0; i + 1 < k.parts.size(); ++i) t = &descend(*t, k.parts[i], k, true);
        const std::string& last = k.parts.back();
        if (t->keys.count(last)) fail("key \"" + last + "\" is defined twice", k.first);
        toml::value v = value();
        t->keys[last].value = std::move(v);
    }

    toml::value convert(Table& t) {
        toml::value out(toml::table{}, region(t.first, t.last), {});
        toml::table& dst = out.as_table();
        dst.reserve(t.keys.size());
        for (auto& [name, e] : t.keys) {
            if (e.table) {
                dst.emplace(name, convert(*e.table));
            } else if (e.tables) {
                const Table& head = *e.tables->front();
                toml::value list(toml::array{}, region(head.first, head.last), {});
                toml::array& items = list.as_array();
                items.reserve(e.tables->size());
                for (auto& item : *e.tables) items.push_back(convert(*item));
                dst.emplace(name, std::move(list));
            } else {
                dst.emplace(name, std::move(e.value));
            }
        }
        t.keys.clear();
        return out;
    }

    // ---- values ----

    toml::value value() {
        const size_t start = p_;
        const char c = peek();
        if (c == '"') {
            std::string s = starts("\"\"\"") ? ml_string('"') : basic_string();
            return toml::value(toml::string(std::move(s), toml::string_t::basic), region(start, p_), {});
        }
        if (c == '\'') {
            std::string s = starts("'''") ? ml_string('\'') : literal_string();
            return toml::value(toml::string(std::move(s), toml::string_t::literal), region(start, p_), {});
        }
        if (c == '[') return array();
        if (c == '{') return inline_table();
        if (starts("true") && !is_bare_key_char(peek(4)))
            return p_ += 4, toml::value(toml::boolean(true), region(start, p_), {});
        if (starts("false") && !is_bare_key_char(peek(5)))
            return p_ += 5, toml::value(toml::boolean(false), region(start, p_), {});
        if (is_digit(c) && is_digit(peek(1)) && (peek(2) == ':' || (is_digit(peek(2)) && is_digit(peek(3)) && peek(4) == '-')))
            return datetime();
        if (is_digit(c) || c == '+' || c == '-' || c == 'i' || c == 'n') return number();
        if (at_end() || c == '\n' || c == '\r') fail("expected a value after \"=\"");
        fail("not a TOML value");
    }

    struct Depth {
        Reader& r;
        explicit Depth(Reader& reader) : r(reader) {
            if (++r.depth_ > k_max_toml_nesting) r.fail("arrays and inline tables nest too deeply");
        }
        ~Depth() { --r.depth_; }
    };

    toml::value array() {
        const Depth depth(*this);
        const size_t start = p_++;
        toml::value out(toml::array{}, region(start, start + 1), {});
        toml::array& a = out.as_array();
        for (;;) {
            skip_array_space();
            if (peek() == ']') break;
            a.push_back(value());
            skip_array_space();
            if (peek() == ',') {
                ++p_;
                continue;
            }
            if (peek() == ']') break;
            fail("expected \",\" or \"]\" in an array");
        }
        ++p_;
        toml::detail::change_region(out, region(start, p_));
        return out;
    }

    toml::value inline_table() {
        const Depth depth(*this);
        Table t;
        t.first = p_++;
        skip_ws();
        if (peek() == '}') {
            ++p_;
        } else {
            for (;;) {
                skip_ws();
                key_value(t);
                skip_ws();
                if (peek() == ',') {
                    ++p_;
                    skip_ws();
                    if (peek() == '}') fail("a trailing comma is not allowed in an inline table");
                    continue;
                }
                if (peek() == '}') {
                    ++p_;
                    break;
                }
                if (peek() == '\n' || peek() == '\r') fail("an inline table must end on its own line");
                fail("expected \",\" or \"}\" in an inline table");
            }
        }
        t.last = p_;
        return convert(t);
    }

    // ---- strings ----

    uint32_t hex_escape(int digits) {
        uint32_t cp = 0;
        for (int i = 0; i < digits; ++i) {
            if (!is_hex(peek())) fail("expected " + std::to_string(digits) + " hex digits in a \\u escape");
            cp = cp * 16 + static_cast<uint32_t>(hex_value(b_[p_++]));
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) fail("escape names no Unicode scalar value", p_ - 1);
        return cp;
    }
    void escape(std::string& out) {
        ++p_;  // the backslash
        const char c = peek();
        ++p_;
        switch (c) {
        case 'b': out += '\b'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'f': out += '\f'; break;
        case 'r': out += '\r'; break;
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'u': append_utf8(out, hex_escape(4)); break;
        case 'U': append_utf8(out, hex_escape(8)); break;
        default: fail("unknown escape in a string", p_ - 1);
        }
    }
    std::string basic_string() {
        ++p_;
        std::string out;
        for (;;) {
            if (at_end()) fail("the string is not closed");
            const char c = b_[p_];
            if (c == '"') {
                ++p_;
                return out;
            }
            if (c == '\\') {
                escape(out);
                continue;
            }
            if (is_control(static_cast<unsigned char>(c))) fail("control character in a string");
            out += c;
            ++p_;
        }
    }
    std::string literal_string() {
        ++p_;
        const size_t start = p_;
        for (;;) {
            if (at_end()) fail("the string is not closed");
            const char c = b_[p_];
            if (c == '\'') break;
            if (is_control(static_cast<unsigned char>(c))) fail("control character in a string");
            ++p_;
        }
        std::string out(b_ + start, p_ - start);
        ++p_;
        return out;
    }
    // Up to two quotes right before the closing three belong to the string.
    bool ml_close(char q, std::string& out) {
        if (!(peek() == q && peek(1) == q && peek(2) == q)) return false;
        size_t extra = 0;
        while (extra < 2 && peek(3 + extra) == q) ++extra;
        out.append(extra, q);
        p_ += 3 + extra;
        return true;
    }
    // A multi-line string closed by three of `q`; escapes and line-ending
    // backslashes only in the basic kind.
    std::string ml_string(char q) {
        p_ += 3;
        newline();
        std::string out;
        for (;;) {
            if (at_end()) fail("the multi-line string is not closed");
            if (ml_close(q, out)) return out;
            const char c = b_[p_];
            if (q == '"' && c == '\\') {
                // A backslash at the end of a line joins it to the next
                // non-blank text.
                size_t k = p_ + 1;
                while (k < n_ && (b_[k] == ' ' || b_[k] == '\t')) ++k;
                if (k < n_ && (b_[k] == '\n' || (b_[k] == '\r' && k + 1 < n_ && b_[k + 1] == '\n'))) {
                    p_ = k;
                    while (p_ < n_ && (b_[p_] == ' ' || b_[p_] == '\t' || b_[p_] == '\n' ||
                                       (b_[p_] == '\r' && peek(1) == '\n')))
                        ++p_;
                    continue;
                }
                escape(out);
                continue;
            }
            if (c == '\r' && peek(1) == '\n') {
                out += "\r\n";
                p_ += 2;
                continue;
            }
            if (c != '\n' && is_control(static_cast<unsigned char>(c))) fail("control character in a string");
            out += c;
            ++p_;
        }
    }

    // ---- numbers ----

    // Digits with single underscores between them; the digits without them.
    std::string digits(bool (*ok)(char)) {
        std::string out;
        if (!ok(peek())) fail("expected a digit");
        for (;;) {
            if (ok(peek())) {
                out += b_[p_++];
            } else if (peek() == '_' && ok(peek(1)) && !out.empty()) {
                ++p_;
            } else {
                return out;
            }
        }
    }
    static bool is_oct(char c) { return c >= '0' && c <= '7'; }
    static bool is_bin(char c) { return c == '0' || c == '1'; }
    static bool is_dec(char c) { return is_digit(c); }

    void number_end() {
        const char c = peek();
        if (is_bare_key_char(c) || c == '.' || c == '+' || c == ':') fail("not a TOML number");
    }

    toml::value number() {
        const size_t start = p_;
        if ((peek() == '0') && (peek(1) == 'x' || peek(1) == 'o' || peek(1) == 'b')) {
            const char kind = peek(1);
            p_ += 2;
            const int base = kind == 'x' ? 16 : kind == 'o' ? 8 : 2;
            const std::string d = digits(kind == 'x' ? is_hex : kind == 'o' ? is_oct : is_bin);
            number_end();
            // Past 64 bits a hexadecimal or octal number stays at the largest
            // integer and a binary one keeps its low 64 bits, as files read
            // by earlier builds got.
            uint64_t v = 0;
            bool saturated = false;
            for (char c : d) {
                const auto digit = static_cast<uint64_t>(hex_value(c));
                if (base != 2 && v > (static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - digit) / base)
                    saturated = true;
                v = v * base + digit;
            }
            if (saturated) v = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
            return toml::value(toml::integer(static_cast<int64_t>(v)), region(start, p_), {});
        }
        bool negative = false;
        if (peek() == '+' || peek() == '-') negative = b_[p_++] == '-';
        if (starts("inf") || starts("nan")) {
            const bool inf = peek() == 'i';
            p_ += 3;
            number_end();
            double v = inf ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
            if (negative) v = -v;
            return toml::value(toml::floating(v), region(start, p_), {});
        }
        const std::string whole = digits(is_dec);
        if (whole.size() > 1 && whole[0] == '0') fail("leading zeros are not allowed", start);
        bool is_float = false;
        std::string text = (negative ? "-" : "") + whole;
        if (peek() == '.') {
            ++p_;
            is_float = true;
            text += '.';
            text += digits(is_dec);
        }
        if (peek() == 'e' || peek() == 'E') {
            ++p_;
            is_float = true;
            text += 'e';
            if (peek() == '+' || peek() == '-') text += b_[p_++];
            text += digits(is_dec);
        }
        number_end();
        if (is_float) {
            double v = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
            (void)end;
            if (ec != std::errc()) fail("float out of range", start);
            return toml::value(toml::floating(v), region(start, p_), {});
        }
        // Accumulate towards the sign so INT64_MIN fits; past 64 bits the
        // value stays at the end of the range, as files read by earlier
        // builds got.
        int64_t v = 0;
        for (char c : whole) {
            const int digit = c - '0';
            if (negative ? v < (std::numeric_limits<int64_t>::min() + digit) / 10
                         : v > (std::numeric_limits<int64_t>::max() - digit) / 10) {
                v = negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
                break;
            }
            v = v * 10 + (negative ? -digit : digit);
        }
        return toml::value(toml::integer(v), region(start, p_), {});
    }

    // ---- dates and times ----

    int fixed(int count, const char* what) {
        int v = 0;
        for (int i = 0; i < count; ++i) {
            if (!is_digit(peek())) fail(std::string("expected the ") + what);
            v = v * 10 + (b_[p_++] - '0');
        }
        return v;
    }
    void expect(char c, const char* what) {
        if (peek() != c) fail(std::string("expected ") + what);
        ++p_;
    }
    toml::local_time time_of_day() {
        const size_t start = p_;
        const int h = fixed(2, "hour");
        expect(':', "\":\" in a time");
        const int m = fixed(2, "minute");
        expect(':', "\":\" in a time");
        const int s = fixed(2, "second");
        int ms = 0, us = 0, ns = 0;
        if (peek() == '.') {
            ++p_;
            if (!is_digit(peek())) fail("expected digits after \".\" in a time");
            int place = 0;
            int frac[9] = {};
            while (is_digit(peek())) {
                if (place < 9) frac[place] = b_[p_] - '0';
                ++place;
                ++p_;
            }
            ms = frac[0] * 100 + frac[1] * 10 + frac[2];
            us = frac[3] * 100 + frac[4] * 10 + frac[5];
            ns = frac[6] * 100 + frac[7] * 10 + frac[8];
        }
        if (h > 23 || m > 59 || s > 60) fail("time out of range", start);
        return toml::local_time(h, m, s, ms, us, ns);
    }
    toml::value datetime() {
        const size_t start = p_;
        if (peek(2) == ':') {
            const toml::local_time t = time_of_day();
            number_end();
            return toml::value(t, region(start, p_), {});
        }
        const int y = fixed(4, "year");
        expect('-', "\"-\" in a date");
        const int mo = fixed(2, "month");
        expect('-', "\"-\" in a date");
        const int d = fixed(2, "day");
        static constexpr int k_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        if (mo < 1 || mo > 12 || d < 1 || d > k_days[mo - 1] || (mo == 2 && d == 29 && !leap))
            fail("date out of range", start);
        const toml::local_date date(y, static_cast<toml::month_t>(mo - 1), d);
        const char sep = peek();
        if (!(sep == 'T' || sep == 't' || (sep == ' ' && is_digit(peek(1)) && is_digit(peek(2)) && peek(3) == ':'))) {
            number_end();
            return toml::value(date, region(start, p_), {});
        }
        ++p_;
        const toml::local_time time = time_of_day();
        const char z = peek();
        if (z == 'Z' || z == 'z') {
            ++p_;
            number_end();
            return toml::value(toml::offset_datetime(date, time, toml::time_offset(0, 0)), region(start, p_), {});
        }
        if (z == '+' || z == '-') {
            ++p_;
            const int oh = fixed(2, "offset hour");
            expect(':', "\":\" in a time offset");
            const int om = fixed(2, "offset minute");
            if (oh > 23 || om > 59) fail("time offset out of range", start);
            number_end();
            const int sign = z == '-' ? -1 : 1;
            return toml::value(toml::offset_datetime(date, time, toml::time_offset(sign * oh, sign * om)),
                               region(start, p_), {});
        }
        number_end();
        return toml::value(toml::local_datetime(date, time), region(start, p_), {});
    }
};

}  // namespace

toml::value toml_parse_text(const std::string& text, const std::string& name) {
    Reader reader(text, name);
    return reader.run();
}

}  // namespace Kelvane
