// A small strict JSON reader for the debug tests: parses a whole text into a
// tree, so reports and replies can be checked for validity and read by key.
#pragma once
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace json_lite {

// One node of the tree. kind says which field counts; the others keep their defaults, so reading a
// number from a string node gives 0 instead of failing.
struct Value {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool b = false;
    double num = 0;
    std::string str;
    std::vector<Value> items;
    // Kept in the order of the text, with duplicate keys stored side by side; get() returns the
    // first of them.
    std::vector<std::pair<std::string, Value>> members;

    const Value* get(const std::string& key) const {
        for (const auto& m : members)
            if (m.first == key) return &m.second;
        return nullptr;
    }
    // Never fails: an absent key gives a shared Null node, so v["summary"]["frames"].num is 0 when
    // either key is missing. Absent and null look alike here; has() tells them apart.
    const Value& operator[](const std::string& key) const {
        static const Value none;
        const Value* v = get(key);
        return v ? *v : none;
    }
    const Value& operator[](size_t i) const {
        static const Value none;
        return i < items.size() ? items[i] : none;
    }
    bool has(const std::string& key) const { return get(key) != nullptr; }
};

// Recursive descent over one text. p_ is the only state: each helper moves it past what it took,
// and false means the whole parse is given up. p_ is never reset, so a Parser serves for one
// parse.
class Parser {
public:
    explicit Parser(const std::string& text) : s_(text) {}
    bool parse(Value* out) {
        ws();
        if (!value(out, 0)) return false;
        ws();
        // Anything left after the value makes the text invalid, so "{} x" fails.
        return p_ == s_.size();
    }

private:
    // Held by reference, so the text has to outlive the parser.
    const std::string& s_;
    size_t p_ = 0;

    // Only the four blanks JSON allows; isspace would also accept form feeds and vertical tabs.
    void ws() {
        while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\r' || s_[p_] == '\t')) ++p_;
    }
    bool lit(const char* word) {
        const std::string w(word);
        // compare stops at the end of the text, so a cut-off "tru" is a mismatch and not an
        // overrun. p_ moves only on a full match, which lets the caller try the next word.
        if (s_.compare(p_, w.size(), w) != 0) return false;
        p_ += w.size();
        return true;
    }
    bool string(std::string* out) {
        if (p_ >= s_.size() || s_[p_] != '"') return false;
        ++p_;
        while (p_ < s_.size()) {
            // Unsigned, so that bytes from 0x80 up, as in UTF-8, do not look negative and get
            // caught by the control-character check; they are copied unchanged.
            const unsigned char c = (unsigned char)s_[p_++];
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c != '\\') {
                out->push_back(char(c));
                continue;
            }
            if (p_ >= s_.size()) return false;
            const char e = s_[p_++];
            switch (e) {
                case '"': out->push_back('"'); break;
                case '\\': out->push_back('\\'); break;
                case '/': out->push_back('/'); break;
                case 'b': out->push_back('\b'); break;
                case 'f': out->push_back('\f'); break;
                case 'n': out->push_back('\n'); break;
                case 'r': out->push_back('\r'); break;
                case 't': out->push_back('\t'); break;
                case 'u': {
                    if (p_ + 4 > s_.size()) return false;
                    // Checked digit by digit because strtoul alone would also accept blanks, a
                    // sign or fewer than four digits.
                    for (int i = 0; i < 4; ++i)
                        if (!std::isxdigit((unsigned char)s_[p_ + i])) return false;
                    out->push_back(char(std::strtoul(s_.substr(p_, 4).c_str(), nullptr, 16) & 0x7F));
                    p_ += 4;
                    break;
                }
                default: return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }
    // Expects p_ on the first character of the value and a fresh v. The top value has depth 0 and
    // each container adds one; beyond 64 the parse fails, so deep nesting cannot exhaust the
    // stack.
    bool value(Value* v, int depth) {
        if (depth > 64 || p_ >= s_.size()) return false;
        const char c = s_[p_];
        if (c == '{') {
            v->kind = Value::Object;
            ++p_;
            ws();
            // The empty object is settled here because the loop demands a key each round. That
            // also makes a comma before the closing brace an error.
            if (p_ < s_.size() && s_[p_] == '}') return ++p_, true;
            for (;;) {
                ws();
                std::string key;
                if (!string(&key)) return false;
                ws();
                if (p_ >= s_.size() || s_[p_++] != ':') return false;
                ws();
                Value item;
                if (!value(&item, depth + 1)) return false;
                v->members.emplace_back(key, std::move(item));
                ws();
                if (p_ >= s_.size()) return false;
                if (s_[p_] == ',') {
                    ++p_;
                    continue;
                }
                if (s_[p_] == '}') return ++p_, true;
                return false;
            }
        }
        if (c == '[') {
            v->kind = Value::Array;
            ++p_;
            ws();
            if (p_ < s_.size() && s_[p_] == ']') return ++p_, true;
            for (;;) {
                ws();
                Value item;
                // After a comma a value must follow: in "[1,]" the closing bracket is no value, so
                // the array is refused.
                if (!value(&item, depth + 1)) return false;
                v->items.push_back(std::move(item));
                ws();
                if (p_ >= s_.size()) return false;
                if (s_[p_] == ',') {
                    ++p_;
                    continue;
                }
                if (s_[p_] == ']') return ++p_, true;
                return false;
            }
        }
        if (c == '"') {
            v->kind = Value::String;
            return string(&v->str);
        }
        if (lit("true")) return v->kind = Value::Bool, v->b = true, true;
        // b is not set because a fresh node already holds false.
        if (lit("false")) return v->kind = Value::Bool, true;
        if (lit("null")) return v->kind = Value::Null, true;
        const size_t start = p_;
        if (s_[p_] == '-') ++p_;
        if (p_ >= s_.size() || !std::isdigit((unsigned char)s_[p_])) return false;
        // A leading zero stands alone: "01" stops after the 0, and the 1 left over is refused by
        // the caller.
        if (s_[p_] == '0') ++p_;
        else
            while (p_ < s_.size() && std::isdigit((unsigned char)s_[p_])) ++p_;
        if (p_ < s_.size() && s_[p_] == '.') {
            ++p_;
            // At least one digit must follow the point, and likewise the exponent, so "1." and
            // "1e" fail.
            if (p_ >= s_.size() || !std::isdigit((unsigned char)s_[p_])) return false;
            while (p_ < s_.size() && std::isdigit((unsigned char)s_[p_])) ++p_;
        }
        if (p_ < s_.size() && (s_[p_] == 'e' || s_[p_] == 'E')) {
            ++p_;
            if (p_ < s_.size() && (s_[p_] == '+' || s_[p_] == '-')) ++p_;
            if (p_ >= s_.size() || !std::isdigit((unsigned char)s_[p_])) return false;
            while (p_ < s_.size() && std::isdigit((unsigned char)s_[p_])) ++p_;
        }
        v->kind = Value::Number;
        // strtod also reads forms such as "inf" or hex, so it is given only the part already
        // checked above.
        v->num = std::strtod(s_.substr(start, p_ - start).c_str(), nullptr);
        return true;
    }
};

// True when text is one whole JSON value; fills out.
inline bool parse(const std::string& text, Value* out) {
    // Parsed into a local node, so a failed parse leaves the caller's value as it was. out may be
    // null when only validity matters.
    Value v;
    Parser p(text);
    if (!p.parse(&v)) return false;
    if (out) *out = std::move(v);
    return true;
}

}  // namespace json_lite
