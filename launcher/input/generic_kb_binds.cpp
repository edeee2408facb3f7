// Generic keybinds.ini: "[player1]"/"[player2]" with "button = Key Name".
#include "launcher/input/generic_kb_binds.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/host/file_open.h"
#include "runtime/host/file_write.h"
#include "runtime/host/text_util.h"

namespace {

// Holds sixteen scancodes for each of two players, usable with defaults even before init. Init
// picks the file's place and overlays what it reads there, or creates the file if it is missing.
// Setters and player resets change memory only, until a save rewrites the whole file. During play,
// the keyboard state is turned into a button word through the same records. The order of these
// names is the index used by the defaults, the records and, for the first twelve, the bit table.
const char* const s_buttons[16] = {"a",  "b",    "x",    "y",     "l",  "r",  "start", "select",
                                   "up", "down", "left", "right", "l2", "r2", "l3",    "r3"};
// The two zeros leave l3 and r3 unbound.
const int32_t s_default_binds[16] = {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0};
// SNES controller bits of buttons 0..11; l2, r2, l3, r3 have none.
const uint16_t k_bits[12] = {0x08, 0x800, 0x04, 0x400, 0x02, 0x01, 0x100, 0x200, 0x80, 0x40, 0x20, 0x10};

// Callers of tesselui_keybinds_get hold a pointer to this array, so what they write takes effect
// at once.
KeybindsPlayer s_binds[2];
char s_ini_path[512];

void defaults(KeybindsPlayer* p) { std::memcpy(p->keys, s_default_binds, sizeof s_default_binds); }

// Any number but 2 falls to the first record, so no player value can index outside the array.
KeybindsPlayer& record(int player) { return s_binds[player == 2 ? 1 : 0]; }

// Runs during static initialisation, so a lookup before init finds the default keys instead of
// zeros.
struct Start {
    Start() { tesselui_keybinds_reset_for_test(); }
} s_start;

using Kelvane::lower;
using Kelvane::trim;

// Every line that is not empty starts with '#', which read_file skips.
const char k_header[] =
    "# Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
    "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";

void write_player_section(std::string& text, const char* section, const KeybindsPlayer& p) {
    char line[96];
    std::snprintf(line, sizeof line, "[%s]\n", section);
    text += line;
    for (int i = 0; i < 16; ++i) {
        std::snprintf(line, sizeof line, "%-7s = %s\n", s_buttons[i], tesselui_keybinds_code_name(p.keys[i]));
        text += line;
    }
    text += '\n';
}

// A failed write keeps the old file whole.
bool write_file() {
    // Built from memory alone: comments or sections a user added to the file are not carried over.
    std::string text = k_header;
    write_player_section(text, "player1", s_binds[0]);
    write_player_section(text, "player2", s_binds[1]);
    std::string error;
    if (!psx::atomic_write_file(s_ini_path, text.data(), text.size(), &error)) {
        std::fprintf(stderr, "[Keybinds] %s not written (%s)\n", s_ini_path, error.c_str());
        return false;
    }
    std::printf("[Keybinds] Wrote %s\n", s_ini_path);
    return true;
}

// false on a read error.
bool read_file(FILE* f) {
    char buf[256];
    // Null until a known section starts; entries before it are ignored.
    KeybindsPlayer* player = nullptr;
    while (std::fgets(buf, sizeof buf, f)) {
        const std::string line = trim(buf);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            std::string name = line.substr(1);
            const size_t close = name.find(']');
            // Text after ']' is dropped, and a missing ']' is accepted.
            if (close != std::string::npos) name.resize(close);
            // An unknown section resets this to null, so its entries do not land in the previous
            // player. Section names must match in case, unlike button names.
            player = name == "player1" ? &s_binds[0] : name == "player2" ? &s_binds[1] : nullptr;
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos || !player) continue;
        const std::string key = lower(trim(line.substr(0, eq)));
        // The value is all that follows the first '=', so "a = =" names the '=' key. A name that
        // cannot be resolved gives 0 and unbinds the button rather than keeping its default.
        for (int i = 0; i < 16; ++i)
            if (key == s_buttons[i]) player->keys[i] = tesselui_keybinds_name_to_code(trim(line.substr(eq + 1)).c_str());
    }
    // fgets returns null both at the end and on an error; only ferror tells them apart.
    return !std::ferror(f);
}

}  // namespace

extern "C" {

void tesselui_keybinds_reset_for_test(void) {
    defaults(&s_binds[0]);
    defaults(&s_binds[1]);
    s_ini_path[0] = '\0';
}

int tesselui_keybinds_init(const char* path) {
    const char* slash = nullptr;
    for (const char* p = path ? path : ""; *p; ++p)
        if (*p == '/' || *p == '\\') slash = p;
    // The folder is kept with its slash: "saves/game.bin" gives "saves/keybinds.ini". At most 498
    // characters plus the 12 of the file name and the terminator fit in the 512 bytes; a longer
    // folder falls back to the current one.
    if (slash && slash - path + 1 <= 498)
        std::snprintf(s_ini_path, sizeof s_ini_path, "%.*skeybinds.ini", int(slash - path + 1), path);
    else
        std::snprintf(s_ini_path, sizeof s_ini_path, "keybinds.ini");
    // One open that refuses what is not a regular file, so nothing can take
    // the name between a check and the open.
    FILE* f = psx::open_input_file(s_ini_path);
    if (!f) {
        // Copied at once, before a later call can change errno.
        const int why = errno;
        // Only a missing file is made anew; one that cannot be read stays.
        if (why == ENOENT) return write_file() ? 1 : 0;
        std::fprintf(stderr, "[Keybinds] cannot read %s (%s); the file is left as it is\n", s_ini_path,
                     psx::open_input_error(why));
        return 0;
    }
    // Buttons the file does not name keep their present keys. After a read error, the entries
    // already parsed stay in force although init returns 0.
    const bool ok = read_file(f);
    std::fclose(f);
    if (!ok) {
        std::fprintf(stderr, "[Keybinds] read error in %s\n", s_ini_path);
        return 0;
    }
    std::printf("[Keybinds] Loaded %s\n", s_ini_path);
    return 1;
}

KeybindsPlayer* tesselui_keybinds_get(void) { return s_binds; }

int tesselui_keybinds_button_count(void) { return 16; }

const char* tesselui_keybinds_button_name(int index) { return index >= 0 && index < 16 ? s_buttons[index] : "?"; }

int32_t tesselui_keybinds_get_button(int player, int index) {
    return index >= 0 && index < 16 ? record(player).keys[index] : 0;
}

void tesselui_keybinds_set_button(int player, int index, int32_t key) {
    // The key is stored unchecked; reading the keyboard and naming a code both test its range.
    if (index >= 0 && index < 16) record(player).keys[index] = key;
}

void tesselui_keybinds_reset_player(int player) { defaults(&record(player)); }

int tesselui_keybinds_save(void) {
    // A save before init goes to the current folder.
    if (!s_ini_path[0]) std::snprintf(s_ini_path, sizeof s_ini_path, "keybinds.ini");
    return write_file() ? 1 : 0;
}

uint16_t tesselui_keybinds_read_player(const uint8_t* keyboard_state, int player) {
    if (!keyboard_state) return 0;
    const KeybindsPlayer& p = record(player);
    uint16_t word = 0;
    // Stops at twelve because the word has no bits for l2, r2, l3 and r3. With the keys for "a"
    // and "start" held, 0x08 and 0x100 combine to 0x108.
    for (int i = 0; i < 12; ++i) {
        const int32_t code = p.keys[i];
        // SDL's state array has one entry per scancode below 512.
        if (code > 0 && code < SDL_NUM_SCANCODES && keyboard_state[code]) word = uint16_t(word | k_bits[i]);
    }
    return word;
}

const char* tesselui_keybinds_path(void) { return s_ini_path; }

}  // extern "C"

extern "C" {

int32_t tesselui_keybinds_name_to_code(const char* name) {
    if (!name || !name[0]) return 0;
    const std::string value(name);
    // SDL's own names come first; the aliases only serve names SDL does not know, such as "enter".
    const SDL_Scancode sc = SDL_GetScancodeFromName(value.c_str());
    if (sc != SDL_SCANCODE_UNKNOWN) return int32_t(sc);
    struct Alias {
        const char* name;
        int32_t code;
    };
    static const Alias k_aliases[] = {{"enter", 40},     {"return", 40},    {"tab", 43},     {"space", 44},
                                      {"lshift", 225},   {"rshift", 229},   {"lctrl", 224},  {"rctrl", 228},
                                      {"backslash", 49}, {"esc", 41},       {"escape", 41},  {"backspace", 42}};
    // The cut at 31 characters cannot create a false match, since the longest alias has nine.
    const std::string n = lower(value.substr(0, 31));
    for (const Alias& a : k_aliases)
        if (n == a.name) return a.code;
    return 0;
}

const char* tesselui_keybinds_code_name(int32_t code) {
    const char* n = code > 0 && code < SDL_NUM_SCANCODES ? SDL_GetScancodeName(SDL_Scancode(code)) : nullptr;
    // SDL gives an empty string for a code without a name. Such a code is saved as "None" and so
    // loads back as 0.
    return n && n[0] ? n : "None";
}

}  // extern "C"
