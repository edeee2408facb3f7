// One reader for every environment switch.
#include "runtime/host/env.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <strings.h>

// Starts at 1 while each EnvFlag and EnvNumber copy starts at 0, so the first get() finds a
// mismatch and reads the switch.
std::atomic<uint32_t> g_env_generation{1};

namespace {

// Names are few (under 200) and read rarely, so a flat table does.
constexpr int k_max_switches = 512;
constexpr int k_max_hooks = 128;

// Both strings are heap copies owned by the table until env_reset_for_test() frees them.
struct Cached {
    char* name;
    char* text;  // null: unset
};

// The switches read so far and the forget hooks, under one lock.
struct SwitchCache {
    std::mutex lock;
    Cached entries[k_max_switches];
    int count = 0;
    void (*hooks[k_max_hooks])(void) = {};
    int hook_count = 0;
};
SwitchCache s_switches;

char* copy_text(const char* t) {
    const size_t n = std::strlen(t) + 1;
    char* p = static_cast<char*>(std::malloc(n));
    if (p) std::memcpy(p, t, n);
    return p;
}

bool word_on(const char* t) {
    static const char* const k_words[] = {"1", "on", "yes", "true"};
    while (std::isspace(static_cast<unsigned char>(*t))) ++t;
    // n is the length without trailing blanks; the text itself is left uncut, so " On " compares
    // as two characters.
    size_t n = std::strlen(t);
    while (n && std::isspace(static_cast<unsigned char>(t[n - 1]))) --n;
    // Lengths must match before the compare, otherwise a prefix such as "o" would pass for "on".
    for (const char* w : k_words)
        if (std::strlen(w) == n && ::strncasecmp(t, w, n) == 0) return true;
    return false;
}

}  // namespace

extern "C" const char* env_text_fresh(const char* name) { return name ? std::getenv(name) : nullptr; }

// Searches the table by name under the lock and adds an entry on a miss. An unset switch is stored
// too, with null text, so setting it later in the run stays unseen until the reset.
extern "C" const char* env_text(const char* name) {
    if (!name) return nullptr;
    std::lock_guard<std::mutex> hold(s_switches.lock);
    for (int i = 0; i < s_switches.count; ++i)
        if (std::strcmp(s_switches.entries[i].name, name) == 0) return s_switches.entries[i].text;
    const char* now = std::getenv(name);
    // A full table still answers, uncached: only a runaway caller gets here.
    if (s_switches.count == k_max_switches) return now;
    // A copy is kept because getenv's pointer may go stale when the environment is changed.
    char* text = now ? copy_text(now) : nullptr;
    s_switches.entries[s_switches.count].name = copy_text(name);
    s_switches.entries[s_switches.count].text = text;
    ++s_switches.count;
    return text;
}

// ENV_FRESH (0x40) and ENV_EMPTY_IS_UNSET (0x80) lie above the 0x0F mask, so they combine with any
// rule. The rules differ on edge texts: "01" is off by ENV_NONZERO but on by ENV_UNLESS_EXACTLY_0.
extern "C" int env_flag(const char* name, int rule, int unset) {
    const char* t = (rule & ENV_FRESH) ? env_text_fresh(name) : env_text(name);
    if (!t || ((rule & ENV_EMPTY_IS_UNSET) && !t[0])) return unset;
    switch (rule & ENV_RULE_MASK) {
    case ENV_NONZERO: return t[0] && t[0] != '0';
    case ENV_UNLESS_0: return t[0] != '0';
    case ENV_FIRST_1: return t[0] == '1';
    case ENV_EXACTLY_1: return t[0] == '1' && !t[1];
    case ENV_ANY: return 1;
    case ENV_WORD: return word_on(t);
    case ENV_UNLESS_EXACTLY_0: return !(t[0] == '0' && !t[1]);
    default: return unset;
    }
}

extern "C" int env_parse_int(const char* t, int rule, int64_t* out) {
    if (!t) return 0;
    int64_t v = 0;
    switch (rule & ENV_NUMBER_MASK) {
    // No range check here or in the next case: strtoll pins an overflowing number to the int64_t
    // limit, and env_int then holds that against lo and hi.
    case ENV_DECIMAL: v = std::strtoll(t, nullptr, 10); break;
    case ENV_BASE_PREFIX: v = std::strtoll(t, nullptr, 0); break;
    case ENV_WHOLE: {
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
        // refuse a good number.
        errno = 0;
        v = std::strtoll(t, &end, 10);
        if (end == t || errno == ERANGE) return 0;
        while (std::isspace(static_cast<unsigned char>(*end))) ++end;
        if (*end) return 0;
        break;
    }
    // The digits are checked before the conversion because strtoll itself would take leading
    // blanks and a sign.
    case ENV_DIGITS: {
        if (!*t) return 0;
        for (const char* p = t; *p; ++p)
            if (*p < '0' || *p > '9') return 0;
        errno = 0;
        v = std::strtoll(t, nullptr, 10);
        if (errno == ERANGE) return 0;
        break;
    }
    case ENV_HEX: {
        char* end = nullptr;
        errno = 0;
        v = std::strtoll(t, &end, 16);
        if (end == t || errno == ERANGE) return 0;
        break;
    }
    default: return 0;
    }
    *out = v;
    return 1;
}

// The returned pointer lets a caller go on from where the number ended: "12,5" by ENV_DECIMAL
// writes 12 and returns the address of ",5". Overflow gives null here, also for the two rules
// where env_parse_int accepts the pinned value.
extern "C" const char* env_scan_int(const char* t, int rule, int64_t* out) {
    const int n = rule & ENV_NUMBER_MASK;
    if (!t || (n != ENV_DECIMAL && n != ENV_BASE_PREFIX && n != ENV_HEX)) return nullptr;
    char* end = nullptr;
    errno = 0;
    const int64_t v = std::strtoll(t, &end, n == ENV_HEX ? 16 : n == ENV_BASE_PREFIX ? 0 : 10);
    if (end == t || errno == ERANGE) return nullptr;
    *out = v;
    return end;
}

extern "C" int64_t env_int(const char* name, int64_t fallback, int64_t lo, int64_t hi, int rule) {
    const char* t = (rule & ENV_FRESH) ? env_text_fresh(name) : env_text(name);
    int64_t v = 0;
    // The empty text is caught before parsing, since ENV_DECIMAL would read it as 0 rather than
    // give the fallback.
    if (!t || !t[0] || !env_parse_int(t, rule, &v)) return fallback;
    // With lo 0, hi 255 and a text of "300", ENV_CLAMP gives 255 and a plain rule gives the
    // fallback.
    if (v < lo) return (rule & ENV_CLAMP) ? lo : fallback;
    if (v > hi) return (rule & ENV_CLAMP) ? hi : fallback;
    return v;
}

extern "C" int env_parse_real(const char* t, int rule, double* out) {
    if (!t) return 0;
    double v = 0;
    switch (rule & ENV_NUMBER_MASK) {
    case ENV_DECIMAL:
    case ENV_BASE_PREFIX: v = std::strtod(t, nullptr); break;
    case ENV_WHOLE:
    case ENV_DIGITS: {
        char* end = nullptr;
        v = std::strtod(t, &end);
        if (end == t) return 0;
        while (std::isspace(static_cast<unsigned char>(*end))) ++end;
        if (*end) return 0;
        break;
    }
    // ENV_HEX ends here, so a real number switch with that rule gives its fallback.
    default: return 0;
    }
    // NaN compares false with both bounds, so it would slip through env_real's range check.
    if (std::isnan(v)) return 0;
    *out = v;
    return 1;
}

extern "C" double env_real(const char* name, double fallback, double lo, double hi, int rule) {
    const char* t = (rule & ENV_FRESH) ? env_text_fresh(name) : env_text(name);
    double v = 0;
    if (!t || !t[0] || !env_parse_real(t, rule, &v)) return fallback;
    if (v < lo) return (rule & ENV_CLAMP) ? lo : fallback;
    if (v > hi) return (rule & ENV_CLAMP) ? hi : fallback;
    return v;
}

extern "C" int env_list(const char* name, int64_t* out, int max, int rule) {
    return env_parse_list((rule & ENV_FRESH) ? env_text_fresh(name) : env_text(name), out, max, rule);
}

extern "C" int env_parse_list(const char* t, int64_t* out, int max, int rule) {
    int n = 0;
    while (t && *t && n < max) {
        // len runs to the next separator or the end; it is 0 between two adjacent separators, so
        // "1,,2" gives 1 and 2.
        const size_t len = std::strcspn(t, ", \t\n");
        // An item of 64 characters or more is skipped whole, as it would not fit item with its
        // terminator.
        if (len > 0 && len < 64) {
            char item[64];
            std::memcpy(item, t, len);
            item[len] = '\0';
            int64_t v = 0;
            if (env_parse_int(item, rule, &v)) out[n++] = v;
        }
        t += len;
        // Steps over one separator, but stays on the terminator so the loop ends there.
        if (*t) ++t;
    }
    return n;
}

namespace {

// The two sides of `text` at its first `sep`, cut to 63 characters each.
bool split_pair(const char* text, char sep, char (&first)[64], char (&second)[64]) {
    const char* at = text ? std::strchr(text, sep) : nullptr;
    if (!at) return false;
    std::snprintf(first, sizeof first, "%.*s", int(at - text), text);
    // The second side keeps any further separators: "1:2:3" splits into "1" and "2:3", which
    // ENV_DECIMAL reads as 2 and ENV_WHOLE refuses.
    std::snprintf(second, sizeof second, "%s", at + 1);
    return true;
}

}  // namespace

extern "C" int env_parse_pair(const char* text, char sep, int rule, int64_t* a, int64_t* b) {
    char x[64], y[64];
    // Both sides are parsed into locals first, so a bad second side leaves the caller's values
    // untouched.
    int64_t u = 0, v = 0;
    if (!split_pair(text, sep, x, y) || !env_parse_int(x, rule, &u) || !env_parse_int(y, rule, &v)) return 0;
    *a = u;
    *b = v;
    return 1;
}

extern "C" int env_parse_real_pair(const char* text, char sep, int rule, double* a, double* b) {
    char x[64], y[64];
    double u = 0, v = 0;
    if (!split_pair(text, sep, x, y) || !env_parse_real(x, rule, &u) || !env_parse_real(y, rule, &v)) return 0;
    *a = u;
    *b = v;
    return 1;
}

extern "C" int env_ratio(const char* name, int* w, int* h) {
    int64_t a = 0, b = 0;
    // The INT32_MAX limits keep the casts to int below from changing the value. An unset switch
    // fails in split_pair, which takes null.
    if (!env_parse_pair(env_text(name), ':', ENV_DECIMAL, &a, &b) || a <= 0 || b <= 0 || a > INT32_MAX || b > INT32_MAX)
        return 0;
    if (w) *w = int(a);
    if (h) *h = int(b);
    return 1;
}

extern "C" int env_parse_word(const char* text, const EnvWord* words, int count, int* out) {
    if (!text) return 0;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(text, words[i].word) == 0) {
            *out = words[i].value;
            return 1;
        }
    return 0;
}

extern "C" int env_word(const char* name, const EnvWord* words, int count, int unset) {
    const char* text = env_text(name);
    if (!text || !*text) return unset;
    int value = unset;
    if (env_parse_word(text, words, count, &value)) return value;
    char expected[256] = "";
    for (int i = 0; i < count; ++i) {
        // The used length is measured again each time, since snprintf cuts a long list at 255
        // characters; at least one byte is then left, so the size passed never reaches zero or
        // wraps.
        const size_t used = std::strlen(expected);
        std::snprintf(expected + used, sizeof expected - used, "%s%s", i ? ", " : "", words[i].word);
    }
    env_bad_text(name, text, expected);
    return unset;
}

extern "C" void env_bad_text(const char* name, const char* text, const char* expected) {
    std::fprintf(stderr, "kelvane: %s=%s ignored (%s)\n", name, text ? text : "", expected);
}

extern "C" void env_on_reset(void (*forget)(void)) {
    if (!forget) return;
    std::lock_guard<std::mutex> hold(s_switches.lock);
    // The function pointer is the hook's identity, which keeps a second registration from running
    // it twice.
    for (int i = 0; i < s_switches.hook_count; ++i)
        if (s_switches.hooks[i] == forget) return;
    if (s_switches.hook_count < k_max_hooks) s_switches.hooks[s_switches.hook_count++] = forget;
}

// Empties the table, bumps the generation, then runs the hooks from a local copy. Pointers handed
// out earlier by env_text are dangling afterwards. The hooks stay registered for the next reset.
extern "C" void env_reset_for_test(void) {
    void (*hooks[k_max_hooks])(void);
    int n = 0;
    {
        std::lock_guard<std::mutex> hold(s_switches.lock);
        for (int i = 0; i < s_switches.count; ++i) {
            std::free(s_switches.entries[i].name);
            std::free(s_switches.entries[i].text);
        }
        s_switches.count = 0;
        n = s_switches.hook_count;
        for (int i = 0; i < n; ++i) hooks[i] = s_switches.hooks[i];
        // Bumped while the lock is held and the table is already empty, so a cached reader that
        // sees the new number cannot pick up an old entry. It also precedes the hooks, whose own
        // get() calls therefore read afresh.
        g_env_generation.fetch_add(1, std::memory_order_acq_rel);
    }
    // Outside the lock: a hook may read switches again.
    for (int i = 0; i < n; ++i) hooks[i]();
}
