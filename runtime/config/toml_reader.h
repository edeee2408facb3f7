// The TOML reader every configuration file goes through: toml++ parses, and
// the values are read through TomlValue, whose every refusal ("[error] ...",
// the file, the line quoted with its control characters escaped) names where
// the value stands in the text.
#pragma once
#include <cstdint>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// The parser is compiled once, in toml_reader.cpp.
#ifndef TOML_HEADER_ONLY
#define TOML_HEADER_ONLY 0
#endif
#include <toml++/toml.h>

namespace Kelvane {

// How deep arrays and inline tables may nest, and how deep values may sit
// through headers, dotted keys, arrays and inline tables together, before the
// text is refused: the parser and the tree's teardown descend once per level.
inline constexpr int k_max_toml_nesting = 128;
inline constexpr int k_max_toml_depth = 512;

// A value of the wrong kind, a missing key, or (TomlSyntaxError) text that is
// not TOML. The message is "[error] <what>" and the place, on lines of their
// own; it never holds a raw control character.
class TomlError : public std::runtime_error {
public:
    TomlError(const std::string& message, size_t line) : std::runtime_error(message), line_(line) {}
    size_t line() const { return line_; }

private:
    size_t line_;
};
class TomlSyntaxError : public TomlError {
public:
    using TomlError::TomlError;
};

struct TomlSource;
class TomlArray;
class TomlTable;

using TomlSourcePtr = std::shared_ptr<const TomlSource>;

// One value of a parsed document; it keeps the document alive.
class TomlValue {
public:
    TomlValue() = default;
    // `element`: an element of the array under `key`.
    TomlValue(const toml::node* node, TomlSourcePtr source, std::string_view key, bool element = false)
        : node_(node), source_(std::move(source)), key_(key), element_(element) {}

    bool is_table() const { return node_ && node_->is_table(); }
    bool is_array() const { return node_ && node_->is_array(); }
    bool is_string() const { return node_ && node_->is_string(); }
    bool is_integer() const { return node_ && node_->is_integer(); }
    bool is_boolean() const { return node_ && node_->is_boolean(); }
    bool is_floating() const { return node_ && node_->is_floating_point(); }

    // Both refuse a value that is not a table; at() refuses a missing key.
    bool contains(std::string_view key) const;
    TomlValue at(std::string_view key) const;
    // The value under `key`, or an empty value (no node) when absent.
    TomlValue find(std::string_view key) const;
    bool empty_value() const { return node_ == nullptr; }
    // True when the value is there (not what find() answers for an absent key).
    explicit operator bool() const { return node_ != nullptr; }

    const std::string& as_string() const;
    int64_t as_integer() const;
    bool as_boolean() const;
    double as_floating() const;
    TomlArray as_array() const;
    TomlTable as_table() const;

    template <class T>
    T get() const;

    // Line of the value in its file (1-based; 0 when unknown).
    size_t line() const;
    std::string_view key() const { return key_; }
    const std::string& file() const;
    const toml::node* node() const { return node_; }
    const TomlSource* source() const { return source_.get(); }
    // Throws TomlError with `what` at this value's place.
    [[noreturn]] void fail(const std::string& what) const;
    // Counts the value as looked up (see toml_track_reads).
    void note_read() const;

private:
    [[noreturn]] void wrong_kind(const char* wanted) const;
    const toml::table& table() const;

    const toml::node* node_ = nullptr;
    TomlSourcePtr source_;
    std::string_view key_;
    bool element_ = false;
};

class TomlArray {
public:
    TomlArray(const toml::array* array, TomlSourcePtr source, std::string_view key)
        : array_(array), source_(std::move(source)), key_(key) {}
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = TomlValue;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = TomlValue;
        iterator(const TomlArray* owner, size_t at) : owner_(owner), at_(at) {}
        TomlValue operator*() const { return (*owner_)[at_]; }
        iterator& operator++() { return ++at_, *this; }
        iterator operator++(int) { iterator old = *this; return ++at_, old; }
        bool operator==(const iterator& o) const { return at_ == o.at_; }

    private:
        const TomlArray* owner_;
        size_t at_;
    };
    size_t size() const { return array_->size(); }
    bool empty() const { return array_->empty(); }
    TomlValue operator[](size_t i) const { return TomlValue(array_->get(i), source_, key_, true); }
    TomlValue at(size_t i) const;
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, size()); }

private:
    const toml::array* array_;
    TomlSourcePtr source_;
    std::string_view key_;
};

class TomlTable {
public:
    using entry = std::pair<std::string, TomlValue>;
    TomlTable(const toml::table* table, TomlSourcePtr source) : table_(table), source_(std::move(source)) {}
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = entry;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = entry;
        iterator(toml::table::const_iterator it, const TomlSourcePtr* source) : it_(it), source_(source) {}
        entry operator*() const {
            const std::string_view k = it_->first.str();
            TomlValue v(&it_->second, *source_, k);
            v.note_read();
            return entry(std::string(k), std::move(v));
        }
        iterator& operator++() { return ++it_, *this; }
        bool operator==(const iterator& o) const { return it_ == o.it_; }

    private:
        toml::table::const_iterator it_;
        const TomlSourcePtr* source_;
    };
    size_t size() const { return table_->size(); }
    bool empty() const { return table_->empty(); }
    iterator begin() const { return iterator(table_->cbegin(), &source_); }
    iterator end() const { return iterator(table_->cend(), &source_); }

private:
    const toml::table* table_;
    TomlSourcePtr source_;
};

// A parsed document is its root value.
using TomlDoc = TomlValue;

// Parses a whole TOML 1.0 document named `name` (the file path errors give).
// Throws TomlSyntaxError ("[error] <what>" with the line) on text that is not
// TOML or nests past either limit. The text should have passed
// toml_text_guard first (valid UTF-8, lines within the cap).
TomlDoc toml_parse_text(std::string text, const std::string& name);

// Records, from now on, which keys of `doc` are looked up (found by at,
// find or contains, or met walking a table), so a reader can name the keys it
// never asked for.
void toml_track_reads(const TomlDoc& doc);
struct TomlUnreadKey {
    std::string table;  // dotted path of the table holding it ("" at the top, "patch" in [[patch]])
    std::string key;
    size_t line = 0;
};
// The keys never looked up since toml_track_reads, in file-table order; the
// keys inside an unread table are not listed apart from it.
std::vector<TomlUnreadKey> toml_unread_keys(const TomlDoc& doc);

// Empty, or why `text` nests past either limit, with the line ("arrays or
// inline tables nested deeper than 128 on line 3"), or why its tree would
// take more than about 20 bytes of memory per byte of text.
std::string toml_nesting_problem(std::string_view text);

// `text` with every control character (C0, DEL, C1) and every byte that is
// not UTF-8 written as an escape, so it prints as one harmless line; with
// `keep_newlines`, line feeds stay, for a message of several lines.
std::string toml_printable(std::string_view text, bool keep_newlines = false);

// The value under `key` (or a path of keys) converted to T, refused with the
// value's place when absent or of another kind.
template <class T>
T toml_find(const TomlValue& table, std::string_view key) {
    return table.at(key).get<T>();
}
template <class T, class... More>
T toml_find(const TomlValue& table, std::string_view key, std::string_view next, More... more) {
    return toml_find<T>(table.at(key), next, more...);
}
inline TomlValue toml_find(const TomlValue& table, std::string_view key) { return table.at(key); }
template <class... More>
TomlValue toml_find(const TomlValue& table, std::string_view key, std::string_view next, More... more) {
    return toml_find(table.at(key), next, more...);
}

namespace toml_detail {
template <class T>
struct is_vector : std::false_type {};
template <class U, class A>
struct is_vector<std::vector<U, A>> : std::true_type {};
}  // namespace toml_detail

template <class T>
T TomlValue::get() const {
    if constexpr (std::is_same_v<T, TomlValue>) {
        return *this;
    } else if constexpr (std::is_same_v<T, TomlArray>) {
        return as_array();
    } else if constexpr (std::is_same_v<T, TomlTable>) {
        return as_table();
    } else if constexpr (std::is_same_v<T, std::string>) {
        return as_string();
    } else if constexpr (std::is_same_v<T, bool>) {
        return as_boolean();
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<T>(as_integer());
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(as_floating());
    } else {
        static_assert(toml_detail::is_vector<T>::value, "no TOML reading for this type");
        T out;
        const TomlArray a = as_array();
        out.reserve(a.size());
        for (const TomlValue& v : a) out.push_back(v.template get<typename T::value_type>());
        return out;
    }
}

}  // namespace Kelvane
