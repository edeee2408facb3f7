/*
 * Checks JSON syntax by recursive descent and builds no values. The rules share one cursor: value
 * chooses a rule by the next character, and seq calls value again for each element, so nesting in
 * the text becomes call depth. A false result is passed straight up and ends the check.
 */
#include "tests/support/json_check.h"

#include <cctype>
#include <cstring>

namespace kelvane_test {

namespace {

struct Json {
    const char* p;
    void ws() {
        while (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r') ++p;
    }
    // The cursor moves only on a full match, so value can try the next word from the same place.
    bool lit(const char* w) {
        const size_t n = std::strlen(w);
        if (std::strncmp(p, w, n) != 0) return false;
        p += n;
        return true;
    }
    bool str() {
        if (*p != '"') return false;
        for (++p; *p != '"'; ++p) {
            // Raw control characters are refused, and so is the terminating zero, which ends the
            // scan of an unclosed string.
            if (static_cast<unsigned char>(*p) < 32) return false;
            if (*p == '\\') {
                ++p;
                if (*p == 'u') {
                    for (int i = 0; i < 4; ++i)
                        if (!std::isxdigit(static_cast<unsigned char>(*++p))) return false;
                } else if (!std::strchr("\"\\/bfnrt", *p) || !*p) {
                    // strchr also finds the zero that ends its list, so the separate zero test is
                    // what rejects a text stopping after a backslash.
                    return false;
                }
            }
        }
        ++p;
        return true;
    }
    bool num() {
        const char* s = p;
        if (*p == '-') ++p;
        while (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.' || *p == 'e' || *p == 'E' || *p == '+' ||
               (*p == '-' && (p[-1] == 'e' || p[-1] == 'E')))
            ++p;
        return p != s;
    }
    bool value() {
        ws();
        bool ok;
        if (*p == '{')
            ok = seq('}', true);
        else if (*p == '[')
            ok = seq(']', false);
        else if (*p == '"')
            ok = str();
        else
            ok = lit("true") || lit("false") || lit("null") || num();
        ws();
        return ok;
    }
    bool seq(char close, bool object) {
        ++p;
        ws();
        // Only an empty container may close here. After a comma the loop demands another element,
        // so [1,] fails.
        if (*p == close) return ++p, true;
        for (;;) {
            if (object) {
                ws();
                if (!str()) return false;
                ws();
                if (*p++ != ':') return false;
            }
            if (!value()) return false;
            if (*p == ',') {
                ++p;
                continue;
            }
            if (*p != close) return false;
            ++p;
            return true;
        }
    }
};
}  // namespace

bool json_well_formed(const std::string& s) {
    Json j{s.c_str()};
    // value has skipped trailing blanks, so anything but the end means extra text, as in "{} x".
    return j.value() && *j.p == 0;
}

}  // namespace kelvane_test
