// toml++ reads the text; this file bounds what it may be handed, and words
// every refusal with the file and the line, escaped.
#define TOML_IMPLEMENTATION
#include "runtime/config/toml_reader.h"

#include <fmt/format.h>

#include <cstring>
#include <unordered_set>
#include <vector>

namespace Kelvane {

struct TomlSource {
    std::string name;
    std::string text;
    toml::table root;
    mutable std::unique_ptr<std::unordered_set<const toml::node*>> read;
};

namespace {

// What the parser's tree costs, measured on toml++ 3.3 (x86-64): a table
// named by a header or a key's inner part, a key's entry with its value, an
// element of an array, and what an inline table adds to it.
constexpr uint64_t k_table_bytes = 224;
constexpr uint64_t k_entry_bytes = 170;
constexpr uint64_t k_element_bytes = 72;
constexpr uint64_t k_inline_table_bytes = 120;
// The tree may take this much per byte of text, besides the text kept for
// error lines, and a fixed allowance so small files are never judged by it.
constexpr uint64_t k_tree_bytes_per_text_byte = 19;
constexpr uint64_t k_tree_allowance = 16ull << 20;

// One forward pass that finds how deep the parser would go (arrays and inline
// tables by their brackets, tables by the parts of headers and keys) and
// about how much memory its tree would take. Strings and comments are
// skipped; text the parser refuses anyway may be counted loosely, text it
// takes never less than it descends.
class NestingScan {
public:
    explicit NestingScan(std::string_view text) : s_(text) {}

    // Empty, or the reason with the line.
    std::string run() {
        while (p_ < s_.size()) {
            skip_ws();
            if (p_ >= s_.size()) break;
            const char c = s_[p_];
            if (c == '\n') {
                ++p_, ++line_;
            } else if (c == '#') {
                skip_comment();
            } else if (c == '[') {
                p_ += p_ + 1 < s_.size() && s_[p_ + 1] == '[' ? 2 : 1;
                header_ = key_parts();
                cost_ += uint64_t(header_) * k_table_bytes;
                if (header_ > k_max_toml_depth) return tables_too_deep();
                skip_comment();
            } else {
                const int parts = key_parts();
                cost_ += uint64_t(parts - 1) * k_table_bytes + k_entry_bytes;
                const int level = header_ + parts;
                if (level > k_max_toml_depth) return tables_too_deep();
                if (p_ < s_.size() && s_[p_] == '=') ++p_;
                if (std::string why = value(level); !why.empty()) return why;
            }
        }
        if (cost_ > k_tree_bytes_per_text_byte * s_.size() + k_tree_allowance)
            return fmt::format("holds more keys and values than {} bytes of memory per byte of text allow",
                               k_tree_bytes_per_text_byte + 1);
        return {};
    }

private:
    std::string_view s_;
    size_t p_ = 0;
    size_t line_ = 1;
    int header_ = 0;
    uint64_t cost_ = 0;

    std::string tables_too_deep() const {
        return fmt::format("tables nested deeper than {} on line {}", k_max_toml_depth, line_);
    }

    void skip_ws() {
        while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\r')) ++p_;
    }
    void skip_comment() {
        while (p_ < s_.size() && s_[p_] != '\n') ++p_;
    }
    // A string starting at p_ (any of the four kinds), newlines counted.
    void skip_string() {
        const char q = s_[p_];
        const bool multi = s_.compare(p_, 3, q == '"' ? "\"\"\"" : "'''") == 0;
        p_ += multi ? 3 : 1;
        while (p_ < s_.size()) {
            const char c = s_[p_];
            if (c == '\\' && q == '"') {
                if (p_ + 1 < s_.size() && s_[p_ + 1] == '\n') ++line_;
                p_ += 2;
                continue;
            }
            if (c == '\n') {
                if (!multi) return;
                ++line_;
            }
            if (c == q && (!multi || s_.compare(p_, 3, q == '"' ? "\"\"\"" : "'''") == 0)) {
                p_ += multi ? 3 : 1;
                // Up to two more quotes close a multi-line string.
                for (int k = 0; multi && k < 2 && p_ < s_.size() && s_[p_] == q; ++k) ++p_;
                return;
            }
            ++p_;
        }
    }
    // The parts of the key at p_, up to "=", "]", "}", "," or the line's end.
    int key_parts() {
        int parts = 1;
        while (p_ < s_.size()) {
            const char c = s_[p_];
            if (c == '=' || c == ']' || c == '}' || c == ',' || c == '\n' || c == '#') break;
            if (c == '"' || c == '\'') {
                skip_string();
                continue;
            }
            if (c == '.') ++parts;
            ++p_;
        }
        return parts;
    }

    // A value whose place is `level` deep; p_ is past "=".
    std::string value(int level) {
        // An array's elements sit one below it; an inline table's entry below
        // the table and its key's parts.
        struct Frame {
            bool table;
            int level;
            int entry;
        };
        std::vector<Frame> stack;
        while (p_ < s_.size()) {
            const char c = s_[p_];
            if (c == '"' || c == '\'') {
                skip_string();
                continue;
            }
            if (c == '\n') {
                if (stack.empty()) return {};
                ++p_, ++line_;
                continue;
            }
            if (c == '#') {
                skip_comment();
                continue;
            }
            if (c == '[' || c == '{') {
                const int at = stack.empty() ? level : stack.back().table ? stack.back().entry : stack.back().level + 1;
                stack.push_back({c == '{', at, at});
                ++p_;
                // The container, and an array's first element.
                cost_ += c == '{' ? k_inline_table_bytes : 2 * k_element_bytes;
                if (static_cast<int>(stack.size()) > k_max_toml_nesting)
                    return fmt::format("arrays or inline tables nested deeper than {} on line {}", k_max_toml_nesting,
                                       line_);
                if (at > k_max_toml_depth || (c == '{' && !inline_key(stack.back()))) return tables_too_deep();
                continue;
            }
            if (c == ']' || c == '}') {
                ++p_;
                if (!stack.empty()) stack.pop_back();
                if (stack.empty()) return {};
                continue;
            }
            if (c == ',' && !stack.empty() && stack.back().table) {
                ++p_;
                if (!inline_key(stack.back())) return tables_too_deep();
                continue;
            }
            if (c == ',' && !stack.empty()) cost_ += k_element_bytes;
            ++p_;
        }
        return {};
    }
    // The key of an inline table's entry; false when it nests too deep.
    template <class Frame>
    bool inline_key(Frame& table) {
        skip_ws();
        if (p_ >= s_.size() || s_[p_] == '}') return true;
        const int parts = key_parts();
        cost_ += uint64_t(parts - 1) * k_table_bytes + k_entry_bytes;
        table.entry = table.level + parts;
        if (table.entry > k_max_toml_depth) return false;
        if (p_ < s_.size() && s_[p_] == '=') ++p_;
        return true;
    }
};

// Longest part of a line an error quotes.
constexpr size_t k_quote_bytes = 160;

size_t utf8_length(unsigned char b) {
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    if ((b & 0xF8) == 0xF0) return 4;
    return 0;
}

// Bytes from `from` that make up `columns` code points.
size_t bytes_of_columns(std::string_view s, size_t from, size_t columns) {
    size_t p = from;
    while (columns > 0 && p < s.size()) {
        const size_t n = utf8_length(static_cast<unsigned char>(s[p]));
        p += n == 0 ? 1 : n;
        --columns;
    }
    return std::min(p, s.size()) - from;
}

// Code points toml_printable(text) prints.
size_t printable_width(std::string_view text) {
    size_t w = 0;
    const std::string shown = toml_printable(text);
    for (const char c : shown)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++w;
    return w;
}

// The text of line `line` (1-based), without its line break.
std::string_view line_of(std::string_view text, size_t line) {
    size_t start = 0;
    for (size_t n = 1; n < line; ++n) {
        const size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) return {};
        start = nl + 1;
    }
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start && text[end - 1] == '\r') --end;
    return text.substr(start, end - start);
}

// "[error] <what>", the file, and the line quoted with a caret under
// `column` (1-based code points; 0 for none), as every TOML refusal reads.
std::string error_text(const TomlSource* src, const std::string& what, size_t line, size_t column,
                       const std::string& note) {
    std::string out = "[error] " + toml_printable(what);
    if (!src) return out;
    out += "\n --> " + toml_printable(src->name);
    if (line == 0) return out;
    const std::string number = std::to_string(line);
    const std::string pad(number.size() + 1, ' ');
    const std::string_view raw = line_of(src->text, line);
    size_t at = column > 0 ? bytes_of_columns(raw, 0, column - 1) : 0;
    size_t first = 0;
    if (at > k_quote_bytes / 2) {
        first = at - k_quote_bytes / 2;
        while (first < at && (static_cast<unsigned char>(raw[first]) & 0xC0) == 0x80) ++first;
    }
    size_t last = std::min(raw.size(), first + k_quote_bytes);
    while (last < raw.size() && last > first && (static_cast<unsigned char>(raw[last]) & 0xC0) == 0x80) --last;
    const std::string lead = first > 0 ? "..." : "";
    const std::string tail = last < raw.size() ? "..." : "";
    out += "\n" + pad + "|\n " + number + " | " + lead + toml_printable(raw.substr(first, last - first)) + tail;
    if (column > 0) {
        const size_t caret = lead.size() + printable_width(raw.substr(first, std::min(at, last) - first));
        out += "\n" + pad + "| " + std::string(caret, ' ') + "^--- " + toml_printable(note);
    }
    return out;
}

const char* kind_name(const toml::node* n) {
    if (!n) return "nothing";
    switch (n->type()) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a float";
    case toml::node_type::boolean: return "a boolean";
    case toml::node_type::date: return "a date";
    case toml::node_type::time: return "a time";
    case toml::node_type::date_time: return "a date-time";
    default: return "nothing";
    }
}

}  // namespace

std::string toml_nesting_problem(std::string_view text) { return NestingScan(text).run(); }

std::string toml_printable(std::string_view text, bool keep_newlines) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        size_t n = utf8_length(b);
        uint32_t cp = b;
        bool ok = n > 0 && i + n <= text.size();
        if (ok && n > 1) {
            cp = b & (0xFF >> (n + 1));
            for (size_t k = 1; k < n && ok; ++k) {
                const auto c = static_cast<unsigned char>(text[i + k]);
                ok = (c & 0xC0) == 0x80;
                cp = (cp << 6) | (c & 0x3F);
            }
            static constexpr uint32_t k_min[] = {0, 0, 0x80, 0x800, 0x10000};
            ok = ok && cp >= k_min[n] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        }
        if (!ok) {
            out += fmt::format("\\x{:02X}", b);
            ++i;
            continue;
        }
        if (cp == '\n' && keep_newlines) {
            out += '\n';
        } else if (cp == '\t') {
            out += "\\t";
        } else if (cp < 0x20 || cp == 0x7F) {
            out += fmt::format("\\x{:02X}", cp);
        } else if ((cp >= 0x80 && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) ||
                   cp == 0x2028 || cp == 0x2029) {
            // C1 controls start terminal sequences; bidirectional marks reorder the line.
            out += fmt::format("\\u{:04X}", cp);
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

TomlDoc toml_parse_text(std::string text, const std::string& name) {
    auto src = std::make_shared<TomlSource>();
    src->name = name;
    src->text = std::move(text);
    const std::string_view body = src->text;
    if (const std::string why = toml_nesting_problem(body); !why.empty())
        throw TomlSyntaxError("[error] " + why + "\n --> " + toml_printable(name), 0);
    try {
        // No path into the tree: every node would hold a counted reference
        // to it, and the errors name the file themselves.
        src->root = toml::parse(body);
    } catch (const toml::parse_error& e) {
        const size_t line = e.source().begin.line;
        throw TomlSyntaxError(
            error_text(src.get(), std::string(e.description()), line, e.source().begin.column, "here"), line);
    }
    const toml::node* root = &src->root;
    return TomlValue(root, std::move(src), {});
}

// ---- TomlValue ----

const std::string& TomlValue::file() const {
    static const std::string none;
    return source_ ? source_->name : none;
}

size_t TomlValue::line() const { return node_ ? node_->source().begin.line : 0; }

void TomlValue::fail(const std::string& what) const {
    const size_t column = node_ ? node_->source().begin.column : 0;
    throw TomlError(error_text(source_.get(), what, line(), column, "here"), line());
}

void TomlValue::wrong_kind(const char* wanted) const {
    std::string what;
    if (key_.empty())
        what = fmt::format("the value must be {}, not {}", wanted, kind_name(node_));
    else if (element_)
        what = fmt::format("an element of \"{}\" must be {}, not {}", key_, wanted, kind_name(node_));
    else
        what = fmt::format("\"{}\" must be {}, not {}", key_, wanted, kind_name(node_));
    fail(what);
}

const toml::table& TomlValue::table() const {
    if (!is_table()) wrong_kind("a table");
    return *node_->as_table();
}

void TomlValue::note_read() const {
    if (node_ && source_ && source_->read) source_->read->insert(node_);
}

bool TomlValue::contains(std::string_view key) const { return !find(key).empty_value(); }

TomlValue TomlValue::find(std::string_view key) const {
    const toml::table& t = table();
    const auto it = t.find(key);
    if (it == t.end()) return TomlValue(nullptr, source_, {});
    TomlValue v(&it->second, source_, it->first.str());
    v.note_read();
    return v;
}

void toml_track_reads(const TomlDoc& doc) {
    if (const TomlSource* src = doc.source()) src->read = std::make_unique<std::unordered_set<const toml::node*>>();
}

namespace {

void unread_in(const toml::table& t, const std::string& path, const std::unordered_set<const toml::node*>& read,
               std::vector<TomlUnreadKey>& out) {
    for (const auto& [key, node] : t) {
        const std::string name(key.str());
        if (!read.count(&node)) {
            out.push_back({path, name, node.source().begin.line});
            continue;
        }
        const std::string inner = path.empty() ? name : path + "." + name;
        if (const toml::table* sub = node.as_table()) unread_in(*sub, inner, read, out);
        if (const toml::array* list = node.as_array())
            for (const toml::node& e : *list)
                if (const toml::table* sub = e.as_table()) unread_in(*sub, inner, read, out);
    }
}

}  // namespace

std::vector<TomlUnreadKey> toml_unread_keys(const TomlDoc& doc) {
    std::vector<TomlUnreadKey> out;
    const TomlSource* src = doc.source();
    if (src && src->read && doc.is_table()) unread_in(*doc.node()->as_table(), "", *src->read, out);
    return out;
}

TomlValue TomlValue::at(std::string_view key) const {
    TomlValue v = find(key);
    if (v.empty_value()) fail(fmt::format("key \"{}\" not found", key));
    return v;
}

const std::string& TomlValue::as_string() const {
    if (!is_string()) wrong_kind("a string");
    return node_->as_string()->get();
}
int64_t TomlValue::as_integer() const {
    if (!is_integer()) wrong_kind("an integer");
    return node_->as_integer()->get();
}
bool TomlValue::as_boolean() const {
    if (!is_boolean()) wrong_kind("a boolean");
    return node_->as_boolean()->get();
}
double TomlValue::as_floating() const {
    if (!is_floating()) wrong_kind("a float");
    return node_->as_floating_point()->get();
}
TomlArray TomlValue::as_array() const {
    if (!is_array()) wrong_kind("an array");
    return TomlArray(node_->as_array(), source_, key_);
}
TomlTable TomlValue::as_table() const { return TomlTable(&table(), source_); }

TomlValue TomlArray::at(size_t i) const {
    if (i >= size()) TomlValue(nullptr, source_, key_).fail(fmt::format("\"{}\" has no element {}", key_, i));
    return (*this)[i];
}

}  // namespace Kelvane
