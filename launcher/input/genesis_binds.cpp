// settings.ini holds the Genesis front end's other settings too: a rewrite
// touches only one player's section, keeps every other line, and replaces
// the file atomically.
#include "launcher/input/genesis_binds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/input/ini_lines.h"

// Keeps a keyboard and a pad binding for each Genesis player and button in memory, and mirrors
// them to an INI file. The first access through ensure fills the tables with defaults and lays the
// file's lines over them; init does the same on each call. A setter changes one entry, then
// gen_write_player rebuilds that player's lines from the tables, so a failed write loses nothing
// in memory. The order of this array is the button index used by the default tables, the binding
// tables and the names in the file.
extern "C" const char* const kGenKeyName[VEZ_GEN_BUTTONS] = {"Up", "Down",  "Left", "Right", "A", "B",
                                                              "C",  "Start", "X",    "Y",     "Z", "Mode"};

namespace {

struct PadBind {
    int32_t kind, index, direction;
};

// Entries follow kGenKeyName: the fifth, 29, belongs to "A". Reordering the names without these
// tables would move the defaults to other buttons.
const int32_t kGenDefaultKeyP1[VEZ_GEN_BUTTONS] = {82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42};
const int32_t kGenDefaultKeyP2[VEZ_GEN_BUTTONS] = {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56};
const int32_t kGenDefaultPad[VEZ_GEN_BUTTONS] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};

int32_t s_key[VEZ_GEN_PLAYERS][VEZ_GEN_BUTTONS];
PadBind s_pad[VEZ_GEN_PLAYERS][VEZ_GEN_BUTTONS];
// Once true, ensure no longer looks at its path and getters answer from memory; init still reads
// the file again.
bool s_loaded;

const char* path_of(const char* path) { return path && path[0] ? path : "settings.ini"; }

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_trail(char c) { return is_blank(c) || c == '\r' || c == '\n'; }

// Line ends are stripped at the tail only. That matters for a last line without LF, which
// read_lines hands over with its CR still on.
std::string trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && is_blank(s[a])) ++a;
    while (b > a && is_trail(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// Players after the second start with key 0, while every player gets the same pad defaults.
void defaults_for(int player) {
    for (int b = 0; b < VEZ_GEN_BUTTONS; ++b) {
        s_key[player][b] = player == 0 ? kGenDefaultKeyP1[b] : player == 1 ? kGenDefaultKeyP2[b] : 0;
        s_pad[player][b] = {VEZ_GEN_PAD_BUTTON, kGenDefaultPad[b], 0};
    }
}

// The match is exact and case-sensitive, so "start" does not find "Start"; -1 makes the caller
// ignore the line.
int gen_button_by_name(const std::string& name) {
    for (int b = 0; b < VEZ_GEN_BUTTONS; ++b)
        if (name == kGenKeyName[b]) return b;
    return -1;
}

// strtol stops at the first character that is not part of the number, so "3:-" gives 3, and text
// without a number gives 0.
int32_t decimal(const char* text) { return int32_t(std::strtol(text, nullptr, 10)); }

// Any value with neither prefix, "none" included, leaves the binding cleared.
void read_pad(PadBind* p, const std::string& value) {
    *p = {VEZ_GEN_PAD_NONE, 0, 0};
    if (value.rfind("button:", 0) == 0) {
        *p = {VEZ_GEN_PAD_BUTTON, decimal(value.c_str() + 7), 0};
    } else if (value.rfind("axis:", 0) == 0) {
        // The last colon comes before the direction: in "axis:3:-" a '-' follows it and gives -1.
        // In "axis:3" it is the colon after "axis", a '3' follows, and the direction is 1.
        const size_t colon = value.rfind(':');
        const int32_t dir = colon + 1 < value.size() && value[colon + 1] == '-' ? -1 : 1;
        *p = {VEZ_GEN_PAD_AXIS, decimal(value.c_str() + 5), dir};
    }
}

void load(const char* path) {
    // Defaults go in first, so a button the file does not mention keeps its default.
    for (int p = 0; p < VEZ_GEN_PLAYERS; ++p) defaults_for(p);
    // Set before the read, so a missing or unreadable file is not tried again on every access.
    s_loaded = true;
    std::vector<std::string> lines;
    if (launcher_ini::read_lines(path, &lines) <= 0) return;
    int player = -1;
    for (const std::string& raw : lines) {
        const std::string line = trimmed(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // A '[' line without ']' is skipped and the section before it stays in force.
            if (close == std::string::npos) continue;
            const std::string name = line.substr(1, close - 1);
            // Sections of other settings switch the player off, so their lines are passed over
            // below.
            player = -1;
            for (int p = 0; p < VEZ_GEN_PLAYERS; ++p)
                if (name == "input.p" + std::to_string(p + 1)) player = p;
            continue;
        }
        const size_t eq = line.find('=');
        if (player < 0 || eq == std::string::npos) continue;
        const std::string name = trimmed(line.substr(0, eq)), value = trimmed(line.substr(eq + 1));
        if (name.rfind("key.", 0) == 0) {
            const int b = gen_button_by_name(name.substr(4));
            if (b >= 0) s_key[player][b] = decimal(value.c_str());
        } else if (name.rfind("pad.", 0) == 0) {
            const int b = gen_button_by_name(name.substr(4));
            if (b >= 0) read_pad(&s_pad[player][b], value);
        }
    }
}

void ensure(const char* path) {
    if (!s_loaded) load(path);
}

// Inverse of read_pad: an axis 3 with direction -1 becomes "axis:3:-".
std::string pad_text(const PadBind& p) {
    char buf[32];
    if (p.kind == VEZ_GEN_PAD_AXIS)
        std::snprintf(buf, sizeof buf, "axis:%d:%c", p.index, p.direction < 0 ? '-' : '+');
    else if (p.kind == VEZ_GEN_PAD_BUTTON)
        std::snprintf(buf, sizeof buf, "button:%d", p.index);
    else
        return "none";
    return buf;
}

// Tests a prefix only. A header passed with its ']' is still exact up to there: "[input.p1]" does
// not match "[input.p10]".
bool starts_after_blanks(const std::string& line, const std::string& text, size_t* after = nullptr) {
    size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    if (line.compare(i, text.size(), text) != 0) return false;
    if (after) *after = i + text.size();
    return true;
}

bool names(const std::string& line, const std::string& name) {
    size_t i = 0;
    if (!starts_after_blanks(line, name, &i)) return false;
    while (i < line.size() && is_blank(line[i])) ++i;
    // Requiring '=' after the name keeps "key.A" from matching a longer name such as "key.All".
    return i < line.size() && line[i] == '=';
}

bool is_blank_line(const std::string& line) { return trimmed(line).empty(); }

void gen_write_player(const char* path, int player) {
    std::vector<std::string> lines;
    // A file that exists but cannot be read is never cut down to one section.
    if (launcher_ini::read_lines(path, &lines) < 0) {
        std::fprintf(stderr, "[genesis_binds] %s could not be read; the binds stay in memory\n", path);
        return;
    }
    const std::string header = "[input.p" + std::to_string(player + 1) + "]";
    std::vector<std::pair<std::string, std::string>> own;  // name, whole line
    for (int b = 0; b < VEZ_GEN_BUTTONS; ++b) {
        const std::string name = std::string("key.") + kGenKeyName[b];
        own.emplace_back(name, name + " = " + std::to_string(s_key[player][b]));
    }
    for (int b = 0; b < VEZ_GEN_BUTTONS; ++b) {
        const std::string name = std::string("pad.") + kGenKeyName[b];
        own.emplace_back(name, name + " = " + pad_text(s_pad[player][b]));
    }
    // lines.size() stands for "no such header"; the first match ends the search.
    size_t head = lines.size();
    for (size_t i = 0; i < lines.size() && head == lines.size(); ++i)
        if (starts_after_blanks(lines[i], header)) head = i;
    if (head == lines.size()) {
        if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
        lines.push_back(header);
        for (const auto& o : own) lines.push_back(o.second);
    } else {
        for (const auto& o : own) {
            // The section end is found anew for each entry, because an insertion below moves it.
            size_t end = head + 1;
            while (end < lines.size() && !starts_after_blanks(lines[end], "[")) ++end;
            size_t found = end;
            for (size_t i = head + 1; i < end && found == end; ++i)
                if (names(lines[i], o.first)) found = i;
            if (found != end) {
                lines[found] = o.second;
                continue;
            }
            // New lines go after the last line with text, which leaves the blank lines before the
            // next header in place. With the header at 3, text at 4 and 5 and a blank at 6, the
            // insert position is 6.
            size_t insert = head + 1;
            for (size_t i = head + 1; i < end; ++i)
                if (!is_blank_line(lines[i])) insert = i + 1;
            lines.insert(lines.begin() + long(insert), o.second);
        }
    }
    std::string error;
    if (!launcher_ini::write_lines(path, lines, &error))
        std::fprintf(stderr, "[genesis_binds] %s not written (%s); the binds stay in memory\n", path, error.c_str());
}

bool in_range(int player, int button) {
    return player >= 0 && player < VEZ_GEN_PLAYERS && button >= 0 && button < VEZ_GEN_BUTTONS;
}

}  // namespace

extern "C" {

// The tables hold defaults but count as unloaded, so the next access reads the file.
void vez_genesis_binds_reset_for_test(void) {
    for (int p = 0; p < VEZ_GEN_PLAYERS; ++p) defaults_for(p);
    s_loaded = false;
}

void vez_genesis_binds_init(const char* path) { load(path_of(path)); }

int32_t vez_genesis_binds_get_key(const char* path, int player, int button) {
    if (!in_range(player, button)) return 0;
    ensure(path_of(path));
    return s_key[player][button];
}

// A bad player or button reports kind, index and direction as 0, which is an unbound pad entry.
// Each out pointer may be null.
int32_t vez_genesis_binds_get_pad(const char* path, int player, int button, int32_t* kind_out, int32_t* index_out,
                                  int32_t* direction_out) {
    PadBind p = {0, 0, 0};
    if (in_range(player, button)) {
        ensure(path_of(path));
        p = s_pad[player][button];
    }
    if (kind_out) *kind_out = p.kind;
    if (index_out) *index_out = p.index;
    if (direction_out) *direction_out = p.direction;
    return p.direction;
}

void vez_genesis_binds_set_key(const char* path, int player, int button, int32_t scancode) {
    if (!in_range(player, button)) return;
    // The load has to come first: gen_write_player writes all of the player's entries, and
    // unloaded tables would put defaults over the file's other binds.
    ensure(path_of(path));
    s_key[player][button] = scancode;
    gen_write_player(path_of(path), player);
}

void vez_genesis_binds_set_pad(const char* path, int player, int button, int32_t kind, int32_t index,
                               int32_t direction) {
    if (!in_range(player, button)) return;
    ensure(path_of(path));
    // Direction is reduced to its sign for an axis, so -5 becomes -1 and 0 becomes 1; other kinds
    // store 0.
    const int32_t d = kind == VEZ_GEN_PAD_AXIS ? (direction < 0 ? -1 : 1) : 0;
    s_pad[player][button] = {kind, index, d};
    gen_write_player(path_of(path), player);
}

void vez_genesis_binds_reset(const char* path, int player) {
    if (player < 0 || player >= VEZ_GEN_PLAYERS) return;
    // Without this load, the next access would read the file over the reset.
    ensure(path_of(path));
    defaults_for(player);
    gen_write_player(path_of(path), player);
}

}  // extern "C"
