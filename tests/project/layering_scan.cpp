/*
 * Finds function declarations, local prototypes, extern variables, includes and uses of the
 * settings record in C++ source by reading its text, with no compiler. Source passes through
 * clean(), which blanks comments and literal text and sets directives apart, then tokenize(), then
 * either walk() or a flat scan over the tokens; includes_of() needs only the directives. walk()
 * follows the braces to know the namespace it is in and hands each statement to as_function() and
 * as_extern_variable(), which judge it by its shape alone. Preprocessor conditions are not
 * evaluated, so both branches of an #if are read. parse_floors() stands apart: it turns a block of
 * a markdown page into floor numbers.
 */
#include "tests/project/layering_scan.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <sstream>

namespace layering {

namespace {

// The cast matters: std::isalpha and std::isalnum are undefined for a negative char, which a byte
// above 127 is where char is signed.
bool ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
// The first character is enough, because tokenize() yields whole words and clean() has turned each
// number into 0. Keywords count as identifiers here too.
bool is_identifier(const std::string& t) { return !t.empty() && ident_start(t[0]); }

// The line is that of the '#', even when backslashes carry the directive over several lines.
struct Directive {
    int line = 0;
    std::string text;  // after the '#', comments removed
};

struct Cleaned {
    std::string code;
    std::vector<Directive> directives;
};

// The output and the line counter advance together. Whoever drops a stretch of source must pass it
// through here, or the tokens after it would get line numbers that are too small: a comment over
// three lines leaves two breaks.
void keep_breaks(std::string_view s, size_t from, size_t to, std::string& out, int& line) {
    for (size_t k = from; k < to && k < s.size(); ++k)
        if (s[k] == '\n') {
            out += '\n';
            ++line;
        }
}

size_t end_of_block_comment(std::string_view s, size_t at) {
    const size_t e = s.find("*/", at + 2);
    return e == std::string_view::npos ? s.size() : e + 2;
}

// One quoted literal starting at `at` (the quote); the index after it.
size_t end_of_literal(std::string_view s, size_t at) {
    // A literal with no closing quote ends at the line break, which is not consumed, so a stray
    // apostrophe costs the rest of one line and not the rest of the source.
    const char quote = s[at];
    size_t k = at + 1;
    while (k < s.size() && s[k] != quote && s[k] != '\n') k += s[k] == '\\' ? 2 : 1;
    // A backslash as the very last character makes the loop step two and land one past the end,
    // hence the min.
    return k < s.size() && s[k] == quote ? k + 1 : std::min(k, s.size());
}

// Comments become blanks, literals lose their text (the "C" and "C++" of a
// language linkage stay), preprocessor lines leave the code and are kept apart.
// Line breaks stay where they were, so token lines are file lines.
Cleaned clean(std::string_view s) {
    Cleaned out;
    out.code.reserve(s.size());
    const size_t n = s.size();
    size_t i = 0;
    int line = 1;
    bool line_start = true;
    while (i < n) {
        const char c = s[i];
        if (c == '\n') {
            out.code += '\n';
            ++line;
            line_start = true;
            ++i;
            continue;
        }
        // tokenize() knows only the space and the line break as blanks, so the other kinds are
        // turned into spaces here.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            out.code += ' ';
            ++i;
            continue;
        }
        if (s.compare(i, 2, "/*") == 0) {
            const size_t e = end_of_block_comment(s, i);
            out.code += ' ';
            keep_breaks(s, i, e, out.code, line);
            i = e;
            continue;
        }
        if (s.compare(i, 2, "//") == 0) {
            while (i < n && s[i] != '\n') ++i;
            continue;
        }
        if (c == '#' && line_start) {
            Directive d;
            d.line = line;
            size_t k = i + 1;
            while (k < n && s[k] != '\n') {
                // A continued line goes on in the same directive. The break still goes to the
                // code, which keeps its line count.
                if (s[k] == '\\' && k + 1 < n && s[k + 1] == '\n') {
                    d.text += ' ';
                    out.code += '\n';
                    ++line;
                    k += 2;
                } else if (s.compare(k, 2, "/*") == 0) {
                    const size_t e = end_of_block_comment(s, k);
                    d.text += ' ';
                    keep_breaks(s, k, e, out.code, line);
                    k = e;
                } else if (s.compare(k, 2, "//") == 0) {
                    while (k < n && s[k] != '\n') ++k;
                } else if (s[k] == '"' || s[k] == '\'') {
                    // Quoted text is copied whole, since includes_of() needs the path and a "//"
                    // inside quotes must not start a comment.
                    const size_t e = end_of_literal(s, k);
                    d.text.append(s.substr(k, e - k));
                    k = e;
                } else {
                    d.text += s[k++];
                }
            }
            out.directives.push_back(d);
            // The index stops on the line break that ends the directive; the main loop then copies
            // it, counts it and sets line_start again.
            i = k;
            continue;
        }
        line_start = false;
        if (ident_start(c)) {
            const size_t b = i;
            while (i < n && ident_char(s[i])) ++i;
            const std::string_view word = s.substr(b, i - b);
            // A prefix belongs to the literal only when the quote touches it. It is dropped, so
            // u8"x" and "x" both come out as an empty pair of quotes; a macro name before a quote
            // is kept as a word.
            const bool quote_follows = i < n && (s[i] == '"' || s[i] == '\'');
            if (i < n && s[i] == '"' &&
                (word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR")) {
                const size_t open = s.find('(', i + 1);
                // A raw string ends at its own delimiter, not at the first quote. For R"ab(x"y)ab"
                // the delimiter is ab and the text searched for is )ab", so the quote after x is
                // passed over.
                const std::string close =
                    ")" + std::string(s.substr(i + 1, open == std::string_view::npos ? 0 : open - i - 1)) + "\"";
                const size_t at = open == std::string_view::npos ? n : s.find(close, open);
                const size_t e = at == std::string_view::npos ? n : at + close.size();
                out.code += "\"\"";
                keep_breaks(s, i, e, out.code, line);
                i = e;
            } else if (quote_follows && (word == "u8" || word == "u" || word == "U" || word == "L")) {
                // An encoding prefix: the literal follows.
            } else {
                out.code.append(word);
            }
            continue;
        }
        // Numbers are read before quotes are looked at, because the separator in 1'000 would
        // otherwise open a character literal.
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            // A number, digit separators and exponent signs included.
            ++i;
            while (i < n) {
                const char d = s[i];
                if (ident_char(d) || d == '.' || d == '\'') {
                    ++i;
                } else if ((d == '+' || d == '-') &&
                           (s[i - 1] == 'e' || s[i - 1] == 'E' || s[i - 1] == 'p' || s[i - 1] == 'P')) {
                    ++i;
                } else {
                    break;
                }
            }
            // The value is of no use later, only that a number stood here: 0x1F and 1.5e-3 both
            // become a single 0.
            out.code += '0';
            continue;
        }
        if (c == '"' || c == '\'') {
            const size_t e = end_of_literal(s, i);
            // Cuts off both quotes: for "C" the end is three past the start, which leaves one
            // character. A lone quote at the end of a line gives an empty body instead of a length
            // below zero.
            const std::string_view body = s.substr(i + 1, e > i + 1 ? e - i - 2 : 0);
            out.code += c;
            if (c == '"' && (body == "C" || body == "C++")) out.code.append(body);
            out.code += c;
            // With the text gone, a brace or semicolon inside a literal cannot upset the brace and
            // statement tracking in walk(). A literal continued over a line break still adds that
            // break.
            keep_breaks(s, i, e, out.code, line);
            i = e;
            continue;
        }
        out.code += c;
        ++i;
    }
    return out;
}

struct Token {
    std::string text;
    int line = 0;
};

// Expects the output of clean(): literals there hold no escapes, so the next quote of the same
// kind closes one, and the token keeps its quotes, as in "C" for a linkage.
std::vector<Token> tokenize(const std::string& code) {
    std::vector<Token> tokens;
    int line = 1;
    size_t i = 0;
    while (i < code.size()) {
        const char c = code[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (c == ' ') {
            ++i;
        } else if (ident_char(c)) {
            const size_t b = i;
            while (i < code.size() && ident_char(code[i])) ++i;
            tokens.push_back({code.substr(b, i - b), line});
        } else if (c == '"' || c == '\'') {
            const size_t e = code.find(c, i + 1);
            const size_t end = e == std::string::npos ? code.size() : e + 1;
            tokens.push_back({code.substr(i, end - i), line});
            i = end;
        } else if (code.compare(i, 2, "::") == 0 || code.compare(i, 2, "->") == 0) {
            tokens.push_back({code.substr(i, 2), line});
            i += 2;
        } else if (code.compare(i, 3, "...") == 0) {
            tokens.push_back({"...", line});
            i += 3;
        } else if (code.compare(i, 2, "&&") == 0) {
            tokens.push_back({"&&", line});
            i += 2;
        } else {
            // Other operators come out one character at a time. So the ">>" of nested templates is
            // two tokens and closes two angle brackets, and "==" is two "=" tokens.
            tokens.push_back({std::string(1, c), line});
            ++i;
        }
    }
    return tokens;
}

bool is_literal(const std::string& t) {
    return !t.empty() && (t[0] == '"' || t[0] == '\'' || std::isdigit(static_cast<unsigned char>(t[0])) ||
                          t == "true" || t == "false" || t == "nullptr" || t == "this");
}

// The index after the group opened at `at` ("(" or "[" or "<"), or the end.
size_t skip_group(const std::vector<Token>& t, size_t at, size_t end) {
    // Counts only the kind of bracket it starts on. From the first "[" of "[[nodiscard]]" the
    // depth goes 1, 2, 1, 0, so one call passes the whole attribute; "->" is a token of its own
    // and never closes a "<".
    const std::string open = t[at].text;
    const std::string close = open == "(" ? ")" : open == "[" ? "]" : ">";
    int depth = 0;
    for (size_t k = at; k < end; ++k) {
        if (t[k].text == open) ++depth;
        if (t[k].text == close && --depth == 0) return k + 1;
    }
    return end;
}

// Compared with the first word left after template heads, attributes and linkage are passed, not
// with words further on.
const std::set<std::string> k_not_declarations = {"typedef",  "using", "static_assert", "friend", "class",    "struct",
                                                  "union",    "enum",  "namespace",     "return", "template", "concept",
                                                  "requires", "asm",   "__asm__",       "goto"};

// Words whose parenthesised argument is part of a declaration's type, not its parameters.
const std::set<std::string> k_type_operators = {"decltype", "alignas",    "__attribute__", "__declspec",
                                                "_Alignas", "__typeof__", "typeof"};

// Words that end a type and so can stand before "::name": `int ::f();`.
const std::set<std::string> k_type_words = {
    "void", "bool",  "char",     "short",  "int",    "long",   "float",   "double",  "unsigned", "signed",
    "auto", "const", "volatile", "static", "inline", "extern", "wchar_t", "char8_t", "char16_t", "char32_t"};

// One statement of namespace scope: a function declaration (or the head of a
// definition when `body`), or nothing.
std::optional<Declaration> as_function(const std::vector<Token>& t, const std::vector<std::string>& scope, bool body) {
    const size_t end = t.size();
    // Leading parts may repeat and come in any order, so the loop runs until none matches. A plain
    // extern is not passed here and is left as part of the type.
    size_t i = 0;
    for (;;) {
        if (i + 1 < end && t[i].text == "template" && t[i + 1].text == "<") {
            i = skip_group(t, i + 1, end);
        } else if (i + 1 < end && t[i].text == "[" && t[i + 1].text == "[") {
            i = skip_group(t, i, end);
        } else if (i + 1 < end && t[i].text == "extern" && (t[i + 1].text == "\"C\"" || t[i + 1].text == "\"C++\"")) {
            i += 2;
        } else if (i < end && t[i].text == "__extension__") {
            ++i;
        } else {
            break;
        }
    }
    if (i >= end || k_not_declarations.count(t[i].text)) return std::nullopt;

    // The declarator's name is the word before the first parenthesis outside
    // template arguments; an initialiser before it makes the statement a variable.
    size_t paren = end;
    size_t name_at = end;
    std::string name;
    // Parentheses inside template arguments are not the parameter list: in
    // "std::function<void(int)> make();" the first "(" is met at depth 1 and skipped, and the name
    // found is make.
    int angle = 0;
    for (size_t k = i; k < end; ++k) {
        const std::string& w = t[k].text;
        // An operator's name is all that stands before its parameters: the two "=" tokens give
        // "operator==". The call operator has a pair of parentheses in its name, which must be
        // taken first or it would pass for the parameter list.
        if (angle == 0 && w == "operator") {
            name_at = k;
            name = "operator";
            size_t m = k + 1;
            if (m + 1 < end && t[m].text == "(" && t[m + 1].text == ")") {
                name += "()";
                m += 2;
            }
            while (m < end && t[m].text != "(") name += t[m++].text;
            paren = m;
            break;
        }
        if (angle == 0 && k_type_operators.count(w) && k + 1 < end && t[k + 1].text == "(") {
            // One less, because the loop's own step then moves past the closing parenthesis.
            k = skip_group(t, k + 1, end) - 1;
            continue;
        }
        if (w == "<" && k > i && (is_identifier(t[k - 1].text) && t[k - 1].text != "operator")) {
            ++angle;
        } else if (w == ">" && angle > 0) {
            --angle;
        } else if (angle == 0 && (w == "=" || w == "{}")) {
            return std::nullopt;
        } else if (angle == 0 && w == "(") {
            paren = k;
            // When k is 0 this wraps around, so the test of k against i has to come first in the
            // condition below, before the token is read.
            name_at = k - 1;
            if (k == i || !is_identifier(t[name_at].text) || k_type_operators.count(t[name_at].text) ||
                t[name_at].text == "sizeof" || t[name_at].text == "alignof" || t[name_at].text == "noexcept" ||
                t[name_at].text == "throw")
                return std::nullopt;
            name = t[name_at].text;
            break;
        }
    }
    if (paren >= end || name_at >= end) return std::nullopt;

    // Qualifiers written on the name, then the type before them.
    std::vector<std::string> parts = {name};
    // Walks left from the name. For "int A::B::f()" it takes B, then A, and q stops just after
    // int, so everything from i up to q is the type. The type words stop it in "int ::f()", where
    // int is no qualifier.
    size_t q = name_at;
    bool from_global = false;
    while (q >= i + 2 && t[q - 1].text == "::" && is_identifier(t[q - 2].text) && !k_type_words.count(t[q - 2].text)) {
        parts.insert(parts.begin(), t[q - 2].text);
        q -= 2;
    }
    if (q >= i + 1 && t[q - 1].text == "::") {
        if (q >= i + 2 && t[q - 2].text == ">") return std::nullopt;  // a member of a class template
        from_global = true;
        --q;
    }
    if (q == i) return std::nullopt;  // no type: a macro's use, or a constructor
    bool internal = false;
    for (size_t k = i; k < q; ++k) {
        const std::string& w = t[k].text;
        // These mark a destructor, as in "Foo::~Foo()", or a call on an object, as in "a.b()";
        // neither is a function declared here.
        if (w == "~" || w == "." || w == "->") return std::nullopt;
        if (w == "static") internal = true;
    }

    // The parameters: a pointer or reference declarator, or arguments (a
    // literal, a lambda), make a variable. A variable built from another
    // variable, `Foo s_foo(k_size);`, reads as a function, as it would to the
    // language without knowing what k_size is.
    if (paren + 1 < end) {
        const std::string& first = t[paren + 1].text;
        if (first == "*" || first == "&" || first == "&&" || first == "^" || is_literal(first)) return std::nullopt;
        // A single "[" opens a lambda, so this is an argument; a double one opens an attribute on
        // a parameter and is let through.
        if (first == "[" && !(paren + 2 < end && t[paren + 2].text == "[")) return std::nullopt;
    }
    size_t k = skip_group(t, paren, end);
    // skip_group() gives the end both when the list closes on the last token and when it never
    // closes; only the last token tells the two apart.
    if (k > end || (k == end && t[end - 1].text != ")")) return std::nullopt;

    bool defined = body;
    // Whatever cannot follow a function's parameters rejects the whole statement, such as the ":"
    // of a constructor's initialisers or the comma in "int f(), g();".
    while (k < end) {
        const std::string& w = t[k].text;
        if (w == "const" || w == "volatile" || w == "&" || w == "&&" || w == "override" || w == "final") {
            ++k;
        } else if (w == "[" && k + 1 < end && t[k + 1].text == "[") {
            k = skip_group(t, k, end);
        } else if (w == "->") {
            // A trailing return type runs to the end of the statement and is not examined.
            k = end;
        } else if (w == "=" && k + 2 == end && (t[k + 1].text == "delete" || t[k + 1].text == "default")) {
            // A deleted or defaulted function counts as defined, since no body is to be expected
            // elsewhere.
            defined = true;
            k = end;
        } else if (is_identifier(w)) {
            // noexcept(...), throw(), __attribute__((...)), asm("..."), or an attribute macro
            ++k;
            if (k < end && t[k].text == "(") k = skip_group(t, k, end);
        } else {
            return std::nullopt;
        }
    }

    // The name is always written from the global namespace: "int b::f();" inside namespace a
    // becomes "::a::b::f". A name that began with "::" leaves the surrounding scope out. Being
    // inside an unnamed namespace makes a function internal just as static does.
    Declaration d;
    d.line = t[name_at].line;
    d.defined = defined;
    d.internal = internal;
    if (!from_global)
        for (const std::string& s : scope) {
            if (s.empty()) d.internal = true;
            d.name += "::" + (s.empty() ? std::string("{anonymous}") : s);
        }
    else
        d.name.clear();
    for (const std::string& p : parts) d.name += "::" + p;
    return d;
}

bool is_namespace_head(const std::vector<Token>& stmt, std::vector<std::string>& names) {
    size_t i = 0;
    if (i < stmt.size() && stmt[i].text == "inline") ++i;
    if (i >= stmt.size() || stmt[i].text != "namespace") return false;
    names.clear();
    for (++i; i < stmt.size(); ++i) {
        const std::string& w = stmt[i].text;
        if (w == "::" || w == "inline") continue;
        if (!is_identifier(w)) return false;
        names.push_back(w);
    }
    // An unnamed namespace gives one empty name, which walk() can push and pop like any other and
    // as_function() recognises as internal. "namespace a::b" gives two names.
    if (names.empty()) names.push_back("");
    return true;
}

bool is_linkage_head(const std::vector<Token>& stmt) {
    // Exactly two tokens, so only a linkage block matches; the head of "extern "C" int f() {" is
    // longer and goes to as_function().
    return stmt.size() == 2 && stmt[0].text == "extern" && (stmt[1].text == "\"C\"" || stmt[1].text == "\"C++\"");
}

}  // namespace

// Each non-blank line of the first floors block is one floor, counted from 0, and the folders on
// it share that number: "a b", a blank line, then "c" gives a and b 0 and c 1. A folder named
// twice keeps its last floor. Without such a block the map is empty.
std::map<std::string, int> parse_floors(std::string_view markdown) {
    std::map<std::string, int> floors;
    std::istringstream in{std::string(markdown)};
    std::string line;
    bool inside = false;
    int floor = 0;
    while (std::getline(in, line)) {
        const size_t b = line.find_first_not_of(" \t");
        const std::string text = b == std::string::npos ? "" : line.substr(b);
        if (!inside) {
            if (text.rfind("```floors", 0) == 0) inside = true;
            continue;
        }
        if (text.rfind("```", 0) == 0) break;
        std::istringstream words(text);
        std::string folder;
        bool any = false;
        while (words >> folder) {
            floors[folder] = floor;
            any = true;
        }
        if (any) ++floor;
    }
    return floors;
}

// Includes that are commented out never get here, since clean() drops comments before directives
// are looked for. One whose target is a macro is skipped, as it has neither a quote nor an angle
// bracket.
std::vector<Include> includes_of(std::string_view source) {
    std::vector<Include> out;
    for (const Directive& d : clean(source).directives) {
        size_t k = d.text.find_first_not_of(" \t");
        if (k == std::string::npos || d.text.compare(k, 7, "include") != 0) continue;
        k += 7;
        if (k < d.text.size() && ident_char(d.text[k])) continue;  // include_next and the like
        k = d.text.find_first_not_of(" \t", k);
        if (k == std::string::npos || (d.text[k] != '"' && d.text[k] != '<')) continue;
        const bool angled = d.text[k] == '<';
        const size_t e = d.text.find(angled ? '>' : '"', k + 1);
        if (e == std::string::npos) continue;
        out.push_back({d.text.substr(k + 1, e - k - 1), d.line, angled});
    }
    return out;
}

namespace {

// Words that make a body statement something other than a declaration.
const std::set<std::string> k_statement_words = {"else",     "do",       "case",     "default",  "throw",
                                                 "delete",   "new",      "co_await", "co_return", "co_yield",
                                                 "break",    "continue", "if",       "while",    "for",
                                                 "switch",   "sizeof",   "catch",    "try"};

// Words that only an argument, never a parameter, holds.
const std::set<std::string> k_expression_words = {"new",        "reinterpret_cast", "static_cast", "const_cast",
                                                  "dynamic_cast", "sizeof",         "this",        "alignof"};

// A body statement as_function read as a function: a prototype only when its
// type is plain words and its parameters read as types (empty, `void`, a type
// word first, or a type followed by a name), never as a variable's arguments.
bool reads_as_prototype(const std::vector<Token>& t) {
    // The first pass checks the part before the parameters: any token that could not belong to a
    // plain type and name, or a word that starts another kind of statement, rules a prototype out.
    size_t paren = 0;
    int angle = 0;
    for (; paren < t.size(); ++paren) {
        const std::string& w = t[paren].text;
        if (w == "<") ++angle;
        if (w == ">" && angle > 0) --angle;
        if (w == "(" && angle == 0) break;
        if (k_statement_words.count(w)) return false;
        if (!is_identifier(w) && w != "::" && w != "*" && w != "&" && w != "<" && w != ">" && w != ",")
            return false;
    }
    if (paren + 1 >= t.size()) return false;
    const std::string& first = t[paren + 1].text;
    // Settled by the first token: "Foo f();" and "Foo f(int);" declare functions even inside a
    // body.
    if (first == ")" || first == "void" || k_type_words.count(first) || first == "struct" || first == "enum")
        return true;
    int depth = 0;
    angle = 0;
    bool named = false;
    for (size_t k = paren; k + 1 < t.size(); ++k) {
        const std::string& w = t[k].text;
        if (w == "(") ++depth;
        if (w == ")" && --depth == 0) break;
        if (w == "<") ++angle;
        if (w == ">" && angle > 0) --angle;
        if (k_expression_words.count(w)) return false;
        // Two words side by side at the top level of the list are a type and its parameter's name,
        // as in "Foo f(Bar b)". In "Foo f(a, b)" no two words touch, so it is taken for a variable
        // and its arguments. Nested parentheses and template arguments are not considered.
        if (depth == 1 && angle == 0 && is_identifier(w) && is_identifier(t[k + 1].text)) named = true;
    }
    return named;
}

// `extern` variable: the statement's first declarator name, or nothing.
std::optional<Declaration> as_extern_variable(const std::vector<Token>& t) {
    if (t.size() < 3 || t[0].text != "extern") return std::nullopt;
    size_t i = 1;
    if (t[i].text == "\"C\"" || t[i].text == "\"C++\"") ++i;
    if (i >= t.size() || t[i].text == "template") return std::nullopt;
    for (const Token& w : t)
        if (w.text == "=") return std::nullopt;  // a definition: `extern const int k = 1;`
    // A function declared with extern is left to as_function()'s callers, so no statement is
    // reported as both.
    if (as_function(t, {}, false)) return std::nullopt;
    std::string name;
    int line = 0;
    int depth = 0;
    // The last word outside brackets before the first such comma is the name: "extern
    // std::array<int, 4> a, b;" gives a, because the comma inside the angle brackets is at depth
    // 1, and "extern int x[K];" gives x, not K.
    for (size_t k = i; k < t.size(); ++k) {
        const std::string& w = t[k].text;
        if (w == "<" || w == "(" || w == "[") ++depth;
        if ((w == ">" || w == ")" || w == "]") && depth > 0) --depth;
        if (depth == 0 && w == ",") break;
        if (depth == 0 && is_identifier(w)) {
            name = w;
            line = t[k].line;
        }
    }
    if (name.empty()) return std::nullopt;
    // The name is bare, without the leading "::" that functions carry. The scope is left for
    // walk() to fill in.
    Declaration d;
    d.name = name;
    d.line = line;
    return d;
}

struct Walk {
    std::vector<Declaration> functions;   // namespace scope
    std::vector<Declaration> prototypes;  // inside bodies
    std::vector<Declaration> externs;     // extern variables anywhere
};

// Works in two modes. With skipped at 0 the tokens are at namespace scope and gather in stmt;
// above 0 it is the number of braces open in a skipped body, whose statements gather in inner.
Walk walk(std::string_view source) {
    const std::vector<Token> tokens = tokenize(clean(source).code);
    Walk out;
    // Namespace and linkage blocks keep us at namespace scope; every other
    // brace opens a body that is skipped whole, its statements read apart.
    struct Scope {
        // How many names the brace added, so that closing "namespace a::b {" removes two and
        // closing a linkage block removes none.
        size_t names = 0;
    };
    std::vector<Scope> scopes;
    std::vector<std::string> names;
    std::vector<Token> stmt;
    std::vector<Token> inner;
    // Open parentheses and square brackets at namespace scope. While any is open a ";" does not
    // end the statement, and a "{" belongs to an argument or default value.
    int parens = 0;
    int inner_parens = 0;
    int skipped = 0;
    std::vector<bool> code;  // per open brace while skipping: a code body, not a class or an initialiser's
    const auto opens_class = [](const std::vector<Token>& head) {
        for (const Token& t : head)
            if (t.text == "class" || t.text == "struct" || t.text == "union" || t.text == "enum") return true;
        return false;
    };
    const auto body_statement = [&] {
        // The names passed are those of the surrounding namespace, because a function declared
        // inside a body belongs to that namespace, as the language has it.
        if (auto v = as_extern_variable(inner)) out.externs.push_back(*v);
        else if (auto d = as_function(inner, names, false); d && reads_as_prototype(inner))
            out.prototypes.push_back(*d);
    };
    for (const Token& tok : tokens) {
        const std::string& w = tok.text;
        if (skipped > 0) {
            if (w == "(" || w == "[") ++inner_parens;
            if ((w == ")" || w == "]") && inner_parens > 0) --inner_parens;
            // The stack holds one entry per skipped brace, so it must grow and shrink together
            // with skipped. A class's own member declarations are thus not taken for local
            // prototypes, while the bodies of its methods are read: the brace after "void f()"
            // puts true on top until it closes.
            if (w == "{") code.push_back(!opens_class(inner));
            if (w == "}" && !code.empty()) code.pop_back();
            if (w == "{" || w == "}") {
                // A brace also ends what came before it, so the head of "if (x) {" does not run
                // into the first statement of the block.
                inner.clear();
                inner_parens = 0;
            } else if (w == ";" && inner_parens == 0) {
                if (!code.empty() && code.back()) body_statement();
                inner.clear();
            } else {
                inner.push_back(tok);
            }
            if (w == "{") ++skipped;
            if (w == "}" && --skipped == 0) {
                // Outside parentheses the body ends the statement. Inside them it was only a
                // value, as in "void f(Opts o = {});", so a single "{}" token stands in for it and
                // the statement goes on to its semicolon.
                if (parens == 0)
                    stmt.clear();
                else
                    stmt.push_back({"{}", tok.line});
            }
            continue;
        }
        if (w == "(" || w == "[") ++parens;
        if ((w == ")" || w == "]") && parens > 0) --parens;
        if (w == "{") {
            std::vector<std::string> ns;
            if (parens == 0 && is_namespace_head(stmt, ns)) {
                scopes.push_back({ns.size()});
                names.insert(names.end(), ns.begin(), ns.end());
                stmt.clear();
            } else if (parens == 0 && is_linkage_head(stmt)) {
                scopes.push_back({0});
                stmt.clear();
            } else {
                // Must be read before skipping begins, while stmt still holds the head. Classes
                // and brace initialisers give nothing here, but their braces are skipped all the
                // same.
                if (parens == 0)
                    if (auto d = as_function(stmt, names, true)) out.functions.push_back(*d);
                skipped = 1;
                code.assign(1, !opens_class(stmt));
                inner.clear();
                inner_parens = 0;
            }
            continue;
        }
        if (w == "}") {
            // A closing brace with no open scope, which the two branches of an #if can produce,
            // leaves the names as they are.
            if (!scopes.empty()) {
                names.resize(names.size() - scopes.back().names);
                scopes.pop_back();
            }
            stmt.clear();
            parens = 0;
            continue;
        }
        if (w == ";" && parens == 0) {
            if (auto d = as_function(stmt, names, false)) out.functions.push_back(*d);
            else if (auto v = as_extern_variable(stmt)) {
                // Only extern variables at namespace scope get a scope; those found inside bodies
                // keep it unset.
                for (const std::string& n : names) v->scope += "::" + n;
                out.externs.push_back(*v);
            }
            stmt.clear();
            continue;
        }
        stmt.push_back(tok);
    }
    return out;
}

}  // namespace

// This and the two functions after it each scan the source afresh and keep one of the three lists,
// in source order.
std::vector<Declaration> functions_of(std::string_view source) { return walk(source).functions; }

std::vector<Declaration> body_prototypes_of(std::string_view source) { return walk(source).prototypes; }

std::vector<Declaration> extern_variables_of(std::string_view source) { return walk(source).externs; }

// Reads the tokens flat, whatever the scope. Any mention of g_run_settings is reported, a plain
// read included, but not one in a comment, a literal or a directive. The name of each result is a
// message, not a symbol.
std::vector<Declaration> settings_record_writes_of(std::string_view source) {
    const std::vector<Token> t = tokenize(clean(source).code);
    std::vector<Declaration> out;
    const auto found = [&out](const char* what, int line) {
        Declaration d;
        d.name = what;
        d.line = line;
        out.push_back(d);
    };
    // Index of the first token after the last ";", "{" or "}". Starting there catches a record
    // named before the cast, as in "RunSettings* p = const_cast<T*>(q);".
    size_t statement = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const std::string& w = t[i].text;
        if (w == ";" || w == "{" || w == "}") statement = i + 1;
        if (w == "g_run_settings") found("names g_run_settings", t[i].line);
        if (w != "const_cast") continue;
        size_t end = i;
        while (end < t.size() && t[end].text != ";") ++end;
        for (size_t k = statement; k < end; ++k)
            if (t[k].text == "run_settings" || t[k].text == "RunSettings") {
                found("casts the settings record's const away", t[i].line);
                // One report for each const_cast, however often its statement names the record.
                break;
            }
    }
    return out;
}

}  // namespace layering
