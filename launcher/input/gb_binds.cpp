// runtime_prefs.ini belongs to the Game Boy front end: only our sixteen
// entries are replaced or appended, every other line is kept in its place,
// and the file is replaced atomically.
#include "launcher/input/gb_binds.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/input/ini_lines.h"

// Keeps one key per button and slot in memory, filled with defaults and then overlaid by the lines
// of the file. The first get, set or reset loads the table if init has not; after that, reads come
// from memory. A set first takes the key away from its other holder, then stores it and, given a
// path, writes the entries back. These names are part of the keys in the file, and their order is
// the row order of both tables below.
extern "C" const char* const kGbButtonName[VEZ_GB_BUTTONS] = {"up", "down", "left", "right",
                                                                "a",  "b",    "start", "select"};

namespace {

// No key other than 0 appears twice, so the defaults alone need no repair. 0 means unbound:
// "start" has only a primary key.
const int32_t kGbDefaults[VEZ_GB_BUTTONS][VEZ_GB_SLOTS] = {{82, 26}, {81, 22}, {80, 4},  {79, 7},
                                                            {29, 13}, {27, 14}, {40, 0}, {42, 229}};
// Keys index the front end's 512-entry key array.
constexpr int32_t kMaxKey = 511;

int32_t s_gb_binds[VEZ_GB_BUTTONS][VEZ_GB_SLOTS];
bool s_loaded;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_space(char c) { return is_blank(c) || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Used for reading and writing alike: button 4, slot 1 gives "keyboard.a.1". The slot is a single
// digit, which holds for up to ten slots.
std::string entry_key(int button, int slot) {
    return std::string("keyboard.") + kGbButtonName[button] + "." + char('0' + slot);
}

void set_defaults() { std::memcpy(s_gb_binds, kGbDefaults, sizeof s_gb_binds); }

void read_value(int button, int slot, const std::string& value) {
    if (value == "none") {
        s_gb_binds[button][slot] = 0;
        return;
    }
    // An unknown form leaves the slot as it was, which is its default if no earlier line set it.
    if (value.rfind("key:", 0) != 0) return;
    const char* digits = value.c_str() + 4;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(digits, &end, 10);
    // Anything but a key the front end can hold leaves the slot alone.
    if (end == digits || *end || errno == ERANGE || v < 0 || v > kMaxKey) return;
    // "key:0" ends up the same as "none".
    s_gb_binds[button][slot] = int32_t(v);
}

void parse_line(const std::string& raw) {
    size_t i = 0;
    while (i < raw.size() && is_blank(raw[i])) ++i;
    if (i == raw.size() || raw[i] == '#' || raw[i] == ';') return;
    const size_t eq = raw.find('=', i);
    if (eq == std::string::npos) return;
    // Blanks around both parts are dropped: "  keyboard.a.0 = key:30 " gives "keyboard.a.0" and
    // "key:30". The trailing trim also removes a carriage return.
    size_t key_end = eq;
    while (key_end > i && is_space(raw[key_end - 1])) --key_end;
    const std::string key = raw.substr(i, key_end - i);
    size_t v = eq + 1;
    while (v < raw.size() && is_blank(raw[v])) ++v;
    size_t v_end = raw.size();
    while (v_end > v && is_space(raw[v_end - 1])) --v_end;
    const std::string value = raw.substr(v, v_end - v);
    for (int b = 0; b < VEZ_GB_BUTTONS; ++b)
        for (int s = 0; s < VEZ_GB_SLOTS; ++s)
            if (key == entry_key(b, s)) return read_value(b, s, value);
}

// Preference: an explicit choice over a default, a primary over a secondary,
// then the lower button.
bool better(int b1, int s1, int b2, int s2, int32_t key) {
    // Explicit means different from this slot's own default. If the file gives key 4 to "up" slot
    // 0 and does not mention "left", whose slot 1 defaults to 4, "up" wins.
    const bool explicit1 = kGbDefaults[b1][s1] != key, explicit2 = kGbDefaults[b2][s2] != key;
    if (explicit1 != explicit2) return explicit1;
    if (s1 != s2) return s1 < s2;
    return b1 < b2;
}

// Keeps the preferred holder of each key and unbinds the rest. Once a key has been handled it has
// one holder, so meeting it again changes nothing.
void repair_duplicates() {
    for (int b = 0; b < VEZ_GB_BUTTONS; ++b) {
        for (int s = 0; s < VEZ_GB_SLOTS; ++s) {
            const int32_t key = s_gb_binds[b][s];
            // Many slots may be unbound at once; 0 is not a duplicate.
            if (key == 0) continue;
            int best_b = b, best_s = s;
            for (int b2 = 0; b2 < VEZ_GB_BUTTONS; ++b2)
                for (int s2 = 0; s2 < VEZ_GB_SLOTS; ++s2)
                    if (s_gb_binds[b2][s2] == key && better(b2, s2, best_b, best_s, key)) best_b = b2, best_s = s2;
            // This may clear the very slot the scan stands on, so the comparison uses the copy in
            // key.
            for (int b2 = 0; b2 < VEZ_GB_BUTTONS; ++b2)
                for (int s2 = 0; s2 < VEZ_GB_SLOTS; ++s2)
                    if (s_gb_binds[b2][s2] == key && (b2 != best_b || s2 != best_s)) s_gb_binds[b2][s2] = 0;
        }
    }
}

void load(const char* path) {
    set_defaults();
    std::vector<std::string> lines;
    if (path && launcher_ini::read_lines(path, &lines) > 0)
        for (const std::string& line : lines) parse_line(line);
    // Runs only after the last line: a key may move to one button before a later line frees it
    // from another, and an earlier repair would drop a valid bind.
    repair_duplicates();
    s_loaded = true;
}

// The path matters only for the first load; a different path later does not switch tables.
void ensure(const char* path) {
    if (!s_loaded) load(path);
}

void gb_take_key(int32_t key, int button, int slot) {
    if (key == 0) return;
    for (int b = 0; b < VEZ_GB_BUTTONS; ++b)
        for (int s = 0; s < VEZ_GB_SLOTS; ++s)
            if ((b != button || s != slot) && s_gb_binds[b][s] == key) s_gb_binds[b][s] = 0;
}

// `key`, blanks or tabs, then '=' after the line's leading blanks.
bool holds_entry(const std::string& line, const std::string& key) {
    size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    // i is at most the line's length, a position compare accepts, so a short or empty line just
    // fails to match.
    if (line.compare(i, key.size(), key) != 0) return false;
    i += key.size();
    while (i < line.size() && is_blank(line[i])) ++i;
    // Requiring '=' keeps a longer name such as "keyboard.a.01" from passing for "keyboard.a.0".
    return i < line.size() && line[i] == '=';
}

void gb_write_prefs(const char* path) {
    std::vector<std::string> lines;
    // A file that exists but cannot be read is never replaced by our entries alone.
    if (launcher_ini::read_lines(path, &lines) < 0) {
        std::fprintf(stderr, "[gb_binds] %s could not be read; the binds stay in memory\n", path);
        return;
    }
    // All entries are written, not just the changed one, since taking a key may have unbound
    // another slot.
    for (int b = 0; b < VEZ_GB_BUTTONS; ++b) {
        for (int s = 0; s < VEZ_GB_SLOTS; ++s) {
            const std::string key = entry_key(b, s);
            const std::string entry =
                key + (s_gb_binds[b][s] ? "=key:" + std::to_string(s_gb_binds[b][s]) : std::string("=none"));
            bool replaced = false;
            for (std::string& line : lines) {
                if (holds_entry(line, key)) {
                    line = entry;
                    replaced = true;
                    break;
                }
            }
            if (!replaced) lines.push_back(entry);
        }
    }
    std::string error;
    if (!launcher_ini::write_lines(path, lines, &error))
        std::fprintf(stderr, "[gb_binds] %s not written (%s); the binds stay in memory\n", path, error.c_str());
}

}  // namespace

extern "C" {

// Clearing the flag makes the next access load from its path again.
void vez_gb_binds_reset_for_test(void) {
    set_defaults();
    s_loaded = false;
}

// Loads even when a table is already in memory, replacing it.
void vez_gb_binds_init(const char* path) { load(path); }

int32_t vez_gb_binds_get_slot(const char* path, int button, int slot) {
    // A bad index returns 0, the same as an unbound slot, and does not trigger a load.
    if (button < 0 || button >= VEZ_GB_BUTTONS || slot < 0 || slot >= VEZ_GB_SLOTS) return 0;
    ensure(path);
    return s_gb_binds[button][slot];
}

int32_t vez_gb_binds_get(const char* path, int button) { return vez_gb_binds_get_slot(path, button, 0); }

void vez_gb_binds_set_slot(const char* path, int button, int slot, int32_t key) {
    if (button < 0 || button >= VEZ_GB_BUTTONS || slot < 0 || slot >= VEZ_GB_SLOTS || key < 0 || key > kMaxKey)
        return;
    ensure(path);
    // Binding 27 to "a" slot 0 unbinds it from "b" slot 0, its default place.
    gb_take_key(key, button, slot);
    s_gb_binds[button][slot] = key;
    if (path) gb_write_prefs(path);
}

void vez_gb_binds_set(const char* path, int button, int32_t key) { vez_gb_binds_set_slot(path, button, 0, key); }

void vez_gb_binds_reset(const char* path) {
    // Marks the table as loaded; otherwise the next access would load the file over these
    // defaults.
    ensure(path);
    set_defaults();
    if (path) gb_write_prefs(path);
}

}  // extern "C"
