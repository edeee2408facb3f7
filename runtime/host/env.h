// Environment switches (PSX_*, KELVANE_*): every switch is read through here,
// once per name, and kept until env_reset_for_test(). A run never sees a switch
// change under it, and a test changes one by setting it and calling the reset.
// The few switches documented as read afresh take ENV_FRESH or env_text_fresh.
#pragma once
#include <atomic>
#include <cstdint>
#include <type_traits>

// How a set text turns into on or off. Unset always gives the caller's answer
// for unset; ENV_EMPTY_IS_UNSET makes an empty text count as unset too.
enum EnvFlagRule : uint8_t {
    ENV_NONZERO = 0,  // on when not empty and not starting with '0'
    ENV_UNLESS_0,     // on unless it starts with '0' (empty is on)
    ENV_FIRST_1,      // on when it starts with '1'
    ENV_EXACTLY_1,    // on only for exactly "1"
    ENV_ANY,          // on whatever the text, even empty
    ENV_WORD,         // on for "1", "on", "yes" or "true" (any case, blanks around ignored)
    ENV_UNLESS_EXACTLY_0,  // on unless it is exactly "0" (empty and "01" are on)
    ENV_RULE_MASK = 0x0F,
    ENV_EMPTY_IS_UNSET = 0x80,
};

// How a set text turns into a number; the rest of the flags say what to do with
// one outside lo..hi.
enum EnvNumberRule : uint8_t {
    ENV_DECIMAL = 0,      // leading decimal digits with an optional sign, as atoi: "12x" is 12, "x" is 0
    ENV_BASE_PREFIX = 1,  // as strtoll base 0: "0x" hex, a leading 0 octal, else decimal; stops where the digits stop
    ENV_WHOLE = 2,        // decimal, and the whole text (blanks after it allowed) must be the number; else unset
    ENV_DIGITS = 3,       // the whole text decimal digits only: no sign, no blanks; else unset
    ENV_HEX = 4,          // hex digits with an optional "0x", as strtoul base 16; stops where the digits stop, none is unset
    ENV_NUMBER_MASK = 0x0F,
    ENV_CLAMP = 0x10,     // out of range: the nearest bound instead of the fallback
};

// Added to either rule: the text comes from the process environment at this
// call and is not kept, for the few switches read afresh at each use.
constexpr int ENV_FRESH = 0x40;

extern "C" {
// The switch's text as first read, or null when unset. The pointer stays valid
// until env_reset_for_test().
const char* env_text(const char* name);
// The text as the process environment holds it now (null when unset), not
// kept: for the switches read afresh at each use.
const char* env_text_fresh(const char* name);
// `unset` when the switch is unset (or empty with ENV_EMPTY_IS_UNSET), else
// the rule's answer (0 or 1). `rule` is an EnvFlagRule with its flags.
int env_flag(const char* name, int rule, int unset);
// `fallback` when unset, empty or not a number by the rule, or outside lo..hi
// (unless ENV_CLAMP); else the number. `rule` is an EnvNumberRule with its flags.
int64_t env_int(const char* name, int64_t fallback, int64_t lo, int64_t hi, int rule);
// A real number: `fallback` when unset, empty, not a number by the rule (NaN
// included), or outside lo..hi (unless ENV_CLAMP). ENV_DECIMAL and
// ENV_BASE_PREFIX read the leading number as atof does ("1.5x" is 1.5, "x" is
// 0); ENV_WHOLE (and ENV_DIGITS) want the whole text (blanks after it allowed) to be the number.
double env_real(const char* name, double fallback, double lo, double hi, int rule);
// A list of numbers, items apart by commas or blanks, empty items skipped, each
// read by the number rule as env_int reads a whole switch ("x" is 0 but for
// ENV_WHOLE, which skips it). Writes at most `max`; the count written, 0 when unset.
int env_list(const char* name, int64_t* out, int max, int rule);
// The number rules on a text of the caller's own (a part of a switch's text, a
// command's argument): 1 and *out written when the rule reads a number, else 0.
int env_parse_int(const char* text, int rule, int64_t* out);
int env_parse_real(const char* text, int rule, double* out);
// One number at the start of a caller's text by ENV_DECIMAL, ENV_BASE_PREFIX or
// ENV_HEX, for texts with more after it: where the number stopped, or null
// (nothing written) when no digit starts it.
const char* env_scan_int(const char* text, int rule, int64_t* out);
// env_list's reading of a caller's own text.
int env_parse_list(const char* text, int64_t* out, int max, int rule);
// Two numbers apart by `sep` ("640x480", "3,-1"), each side read by the rule
// on its own: 1 with both written, else 0 and nothing written.
int env_parse_pair(const char* text, char sep, int rule, int64_t* a, int64_t* b);
int env_parse_real_pair(const char* text, char sep, int rule, double* a, double* b);
// A "W:H" switch (two numbers above 0, each side read by ENV_DECIMAL): 1 with
// both written, else 0 and nothing written.
int env_ratio(const char* name, int* w, int* h);

// One word of a fixed list and the value it stands for.
struct EnvWord {
    const char* word;
    int value;
};
// 1 and *out written when `text` is one of the `count` words (matched exactly,
// case and all), else 0.
int env_parse_word(const char* text, const EnvWord* words, int count, int* out);
// A switch naming one word of the list: the word's value, `unset` when the
// switch is unset or empty. Any other text gives `unset` after the one line
// for bad text, which lists the words.
int env_word(const char* name, const EnvWord* words, int count, int unset);
// The one line for a switch's text that was not taken, on stderr:
// "kelvane: NAME=TEXT ignored (EXPECTED)".
void env_bad_text(const char* name, const char* text, const char* expected);

// Forgets every switch read so far and runs every forget hook, so the next read
// sees the process environment as it is now. Tests only.
void env_reset_for_test(void);
// For state a module derives from switches outside the cached readers below:
// the hook runs at each env_reset_for_test(). Registering a hook again does nothing.
void env_on_reset(void (*forget)(void));
// Bumped by each env_reset_for_test(); starts at 1.
extern std::atomic<uint32_t> g_env_generation;
}

// Cached readers for module statics: constant-initialised, so they may sit at
// namespace scope and be read from any thread; the read after the first costs
// one compare.
struct EnvFlag {
    const char* name;
    int rule;
    int unset;
    mutable std::atomic<uint32_t> generation{0};
    mutable int value = 0;
    constexpr EnvFlag(const char* n, int r, int u) : name(n), rule(r), unset(u) {}
    int get() const {
        const uint32_t g = g_env_generation.load(std::memory_order_acquire);
        if (generation.load(std::memory_order_acquire) != g) {
            value = env_flag(name, rule, unset);
            generation.store(g, std::memory_order_release);
        }
        return value;
    }
};

// A range-checked number switch, read again only when the switches change.
template <class T>
struct EnvNumber {
    const char* name;
    T fallback, lo, hi;
    int rule;
    mutable std::atomic<uint32_t> generation{0};
    mutable T value = 0;
    constexpr EnvNumber(const char* n, T f, T l, T h, int r) : name(n), fallback(f), lo(l), hi(h), rule(r) {}
    T get() const {
        const uint32_t g = g_env_generation.load(std::memory_order_acquire);
        if (generation.load(std::memory_order_acquire) != g) {
            if constexpr (std::is_floating_point_v<T>)
                value = env_real(name, fallback, lo, hi, rule);
            else
                value = env_int(name, fallback, lo, hi, rule);
            generation.store(g, std::memory_order_release);
        }
        return value;
    }
};
using EnvReal = EnvNumber<double>;
using EnvInt = EnvNumber<int64_t>;
