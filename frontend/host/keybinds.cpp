/*
 * Turns keyboard and mouse state into controller input per player, through key tables kept in an
 * ini file. The tables get defaults during static initialisation, and psx_keybinds_init then reads
 * the file or creates it. Pad, stick and D-pad queries go through input_held, which picks the
 * session or the saved binds, to code_held, which applies suppression and can end it, so polling
 * changes state. Players count from 1 in calls and from 0 in the tables. A code is an SDL
 * scancode, 513 to 517 for a mouse button, or 0 for unbound.
 */
#include "frontend/host/keybinds.h"

#include <SDL.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/host/file_write.h"
#include "runtime/host/text_util.h"

namespace {

using Kelvane::lower;
using Kelvane::trim;

// `name` is the key in the ini file and has to be lower case, because read_ini lowers what it
// reads. A mask of 0 marks a stick direction, which has no bit in the pad word.
struct ButtonInfo {
    const char* name;
    const char* label;
    uint16_t mask;
};

// The order matters: rows 0 to 3 are the D-pad, rows 0 to 15 have pad bits and the sticks start at
// 16. s_default_binds, the enumeration below and the bind tables use the same index.
const ButtonInfo s_buttons[PSX_KEYBIND_INPUTS] = {
    {"up", "Up", 0x0010},          {"down", "Down", 0x0040},
    {"left", "Left", 0x0080},      {"right", "Right", 0x0020},
    {"cross", "Cross (X)", 0x4000}, {"circle", "Circle (O)", 0x2000},
    {"square", "Square", 0x8000},  {"triangle", "Triangle", 0x1000},
    {"l1", "L1", 0x0400},          {"r1", "R1", 0x0800},
    {"l2", "L2", 0x0100},          {"r2", "R2", 0x0200},
    {"l3", "L3 (stick)", 0x0002},  {"r3", "R3 (stick)", 0x0004},
    {"start", "Start", 0x0008},    {"select", "Select", 0x0001},
    {"ls_up", "L-Stick Up", 0},    {"ls_down", "L-Stick Down", 0},
    {"ls_left", "L-Stick Left", 0}, {"ls_right", "L-Stick Right", 0},
    {"rs_up", "R-Stick Up", 0},    {"rs_down", "R-Stick Down", 0},
    {"rs_left", "R-Stick Left", 0}, {"rs_right", "R-Stick Right", 0},
};

// The left stick repeats the D-pad's four codes, so by default one key drives both. The right
// stick starts unbound.
const int32_t s_default_binds[PSX_KEYBIND_INPUTS] = {82, 81, 80, 79, 27, 22, 29, 4,  20, 26, 8, 21,
                                                     23, 28, 40, 229, 82, 81, 80, 79, 0,  0,  0, 0};

enum { k_ls_up = 16, k_ls_down, k_ls_left, k_ls_right, k_rs_up, k_rs_down, k_rs_left, k_rs_right };

int32_t s_binds[PSX_KEYBIND_PLAYERS][PSX_KEYBIND_INPUTS];
int32_t s_alt_binds[PSX_KEYBIND_PLAYERS][PSX_KEYBIND_INPUTS];
// While its flag below is set, a session row replaces both columns of that player. write_ini does
// not save it.
int32_t s_session_binds[PSX_KEYBIND_PLAYERS][PSX_KEYBIND_INPUTS];
bool s_session_active[PSX_KEYBIND_PLAYERS];
// Mouse codes go up to 517, so the second dimension has to be larger than that.
bool s_suppressed[PSX_KEYBIND_PLAYERS][PSX_KEYBIND_CODES];
char s_ini_path[1024];
PsxMouseButtonsFn s_mouse_source = nullptr;

// Puts the default map in place before main, even if no file is ever loaded.
struct Defaults {
    Defaults() { psx_keybinds_power_on_reset(); }
} s_defaults;

bool valid_player(int p) { return p >= 1 && p <= PSX_KEYBIND_PLAYERS; }

uint32_t mouse_buttons() { return s_mouse_source ? s_mouse_source() : SDL_GetMouseState(nullptr, nullptr); }

bool code_pressed(const uint8_t* state, int32_t code) {
    // Code 515 tests SDL_BUTTON(3), which is bit 0x4. 512 belongs to neither range and reads as
    // released.
    if (code >= 513 && code <= 517) return (mouse_buttons() & SDL_BUTTON(code - 512)) != 0;
    if (code >= 1 && code <= 511) return state[code] != 0;
    return false;
}

// A suppressed code reads released until it has been seen released once.
bool code_held(const uint8_t* state, int p, int32_t code) {
    if (code <= 0 || code >= PSX_KEYBIND_CODES) return false;
    const bool pressed = code_pressed(state, code);
    // A reference, because the first poll that finds the code released clears the flag. The next
    // press then counts again.
    bool& sup = s_suppressed[p - 1][code];
    if (sup) {
        if (!pressed) sup = false;
        return false;
    }
    return pressed;
}

bool input_held(const uint8_t* state, int p, int i) {
    int32_t primary, alternate;
    if (s_session_active[p - 1]) {
        primary = s_session_binds[p - 1][i];
        // Code 0 reads as released, so a session has no second key per input.
        alternate = 0;
    } else {
        primary = s_binds[p - 1][i];
        alternate = s_alt_binds[p - 1][i];
    }
    // With the primary held the alternate is not polled, so this call cannot end a suppression on
    // it.
    if (code_held(state, p, primary)) return true;
    return code_held(state, p, alternate);
}

int32_t name_to_scancode(const std::string& name) {
    if (name.empty()) return 0;
    // SDL's names come first and ignore case; the aliases add short forms and mouse buttons. An
    // unknown name yields 0, the same as "none".
    const SDL_Scancode sc = SDL_GetScancodeFromName(name.c_str());
    if (sc != SDL_SCANCODE_UNKNOWN) return int32_t(sc);
    const std::string n = lower(name.substr(0, 31));
    struct Alias {
        const char* name;
        int32_t code;
    };
    static const Alias k_aliases[] = {
        {"enter", 40},  {"return", 40},    {"tab", 43},       {"space", 44},        {"lshift", 225},
        {"rshift", 229}, {"lctrl", 224},   {"rctrl", 228},    {"lalt", 226},        {"ralt", 230},
        {"backslash", 49}, {"esc", 41},    {"escape", 41},    {"backspace", 42},    {"none", 0},
        {"lmb", 513},   {"mouse left", 513}, {"mmb", 514},    {"mouse middle", 514}, {"rmb", 515},
        {"mouse right", 515}, {"mouse x1", 516}, {"mouse x2", 517},
    };
    for (const Alias& a : k_aliases)
        if (n == a.name) return a.code;
    // "Mouse4" gives 512 + 4 = 516.
    if (n.size() == 6 && n.compare(0, 5, "mouse") == 0 && n[5] >= '1' && n[5] <= '5') return 512 + (n[5] - '0');
    return 0;
}

const char* code_name(int32_t code) {
    static const char* const k_mouse_names[] = {"Mouse1", "Mouse2", "Mouse3", "Mouse4", "Mouse5"};
    if (code == 0) return "None";
    if (code >= 513 && code <= 517) return k_mouse_names[code - 513];
    const char* n = (code > 0 && code < SDL_NUM_SCANCODES) ? SDL_GetScancodeName(SDL_Scancode(code)) : nullptr;
    // SDL answers an empty string for a scancode it has no name for.
    return n && n[0] ? n : "None";
}

const char* const k_header =
    "# Kelvane Keyboard Keybinds (keyboard -> DualShock).\n"
    "# Edit values while the game is not running; the next start reads them.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave an input unbound.\n"
    "# Mouse buttons also bind: Mouse1 (left), Mouse2 (middle), Mouse3 (right),\n"
    "# Mouse4/Mouse5 (side); aliases LMB, MMB, RMB.\n"
    "# Each input accepts an optional SECOND binding after a comma - both\n"
    "# assert the input:  cross = X, Mouse1\n"
    "#\n"
    "# Buttons: up/down/left/right, cross/circle/square/triangle, l1/r1/l2/r2,\n"
    "# l3/r3 (stick clicks), start/select. ls_* / rs_* are the left/right\n"
    "# analog-stick DIRECTIONS driven from the keyboard (analog pad modes).\n"
    "#\n"
    "# Every player slot defaults to the same keyboard map. Rebind per slot\n"
    "# for simultaneous multi-keyboard play (route a port to \"Keyboard\").\n"
    "\n";

bool write_ini(const char* path) {
    std::string text = k_header;
    for (int p = 0; p < PSX_KEYBIND_PLAYERS; ++p) {
        text += "[player" + std::to_string(p + 1) + "]\n";
        for (int i = 0; i < PSX_KEYBIND_INPUTS; ++i) {
            // "%-9s = %s" with ", %s" for an alternate key.
            std::string name = s_buttons[i].name;
            // Padding to nine lines up the equals signs: "up" gets seven spaces.
            if (name.size() < 9) name.resize(9, ' ');
            text += name + " = " + code_name(s_binds[p][i]);
            if (s_alt_binds[p][i] != 0) text += std::string(", ") + code_name(s_alt_binds[p][i]);
            text += '\n';
        }
        text += '\n';
    }
    return psx::atomic_write_file(path, text.data(), text.size());
}

// A line of the user's file, fit for the terminal.
std::string printable(const std::string& text) {
    std::string out;
    // Control bytes become question marks, so an escape sequence in the file does not reach the
    // terminal. Bytes from 0x80 up pass, which keeps UTF-8 text readable.
    for (const unsigned char c : text) out += c < 0x20 || c == 0x7f ? '?' : char(c);
    return out;
}

// False when the file could not be read through (a folder, an I/O error).
bool read_ini(FILE* f, const char* path) {
    char buf[256];
    int player = 0;  // 0: no section selected
    int line_no = 0;
    while (std::fgets(buf, sizeof buf, f)) {
        ++line_no;
        const size_t len = std::strlen(buf);
        // A longer line is read as 255-character pieces, as a fixed buffer would.
        std::string line = trim(std::string(buf, len));
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            // Without a closing bracket `close` is npos and the whole line is taken. Otherwise the
            // bracket is cut off, which is why the message below adds one.
            const size_t close = line.find(']');
            const std::string head = line.substr(0, close);
            player = 0;
            if (head.compare(0, 7, "[player") == 0) {
                // atoi gives 0 where no number follows, and valid_player refuses that.
                const int n = std::atoi(head.c_str() + 7);
                if (valid_player(n)) player = n;
            }
            // Its keys would vanish without a word: say which header is skipped.
            if (player == 0)
                std::printf("[Keybinds] %s line %d: section %s] is not [player1] to [player%d]; its keys are ignored\n",
                            path, line_no, printable(head).c_str(), PSX_KEYBIND_PLAYERS);
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos || player == 0) continue;
        const std::string key = lower(trim(line.substr(0, eq)));
        std::string value = trim(line.substr(eq + 1));
        int input = -1;
        for (int i = 0; i < PSX_KEYBIND_INPUTS; ++i)
            if (key == s_buttons[i].name) input = i;
        if (input < 0) continue;
        std::string second;
        const size_t comma = value.find(',');
        if (comma != std::string::npos) {
            second = trim(value.substr(comma + 1));
            value = trim(value.substr(0, comma));
        }
        // Both columns are replaced: a line without a comma clears the alternate, and the last of
        // repeated lines wins. An unrecognised name leaves the input unbound, while an input with
        // no line keeps its bind. Codes shared between inputs are kept, as the default map needs.
        s_binds[player - 1][input] = name_to_scancode(value);
        s_alt_binds[player - 1][input] = comma != std::string::npos ? name_to_scancode(second) : 0;
    }
    // A player without a single primary gets the default primaries back; alternates stay as read.
    // This also runs after a read error.
    for (int p = 0; p < PSX_KEYBIND_PLAYERS; ++p) {
        bool any = false;
        for (int i = 0; i < PSX_KEYBIND_INPUTS; ++i) any |= s_binds[p][i] != 0;
        if (!any) std::memcpy(s_binds[p], s_default_binds, sizeof s_default_binds);
    }
    return !std::ferror(f);
}

}  // namespace

// The mouse source stays in place. With the path cleared, psx_keybinds_save falls back to
// keybinds.ini in the working directory until psx_keybinds_init has run again.
extern "C" void psx_keybinds_power_on_reset(void) {
    for (int p = 0; p < PSX_KEYBIND_PLAYERS; ++p) {
        std::memcpy(s_binds[p], s_default_binds, sizeof s_default_binds);
        std::memset(s_alt_binds[p], 0, sizeof s_alt_binds[p]);
        std::memset(s_session_binds[p], 0, sizeof s_session_binds[p]);
        s_session_active[p] = false;
        std::memset(s_suppressed[p], 0, sizeof s_suppressed[p]);
    }
    s_ini_path[0] = 0;
}

extern "C" void psx_keybinds_init(const char* path) {
    if (!path || !path[0]) {
        std::snprintf(s_ini_path, sizeof s_ini_path, "keybinds.ini");
    } else {
        std::string folder(path);
        const char last = folder.back();
        // Without a trailing separator, a dot in the last part marks a file, and its folder is
        // used. "/a/conf" becomes "/a/conf/", "/a/game.bin" becomes "/a/" and "game.bin" means the
        // working directory. A folder with a dot in its name therefore needs the separator.
        if (last != '/' && last != '\\') {
            const size_t sep = folder.find_last_of("/\\");
            const std::string component = sep == std::string::npos ? folder : folder.substr(sep + 1);
            if (component.find('.') == std::string::npos)
                folder += "/";
            else
                folder = sep == std::string::npos ? std::string() : folder.substr(0, sep + 1);
        }
        std::snprintf(s_ini_path, sizeof s_ini_path, "%skeybinds.ini", folder.c_str());
    }
    FILE* f = std::fopen(s_ini_path, "re");
    if (!f) {
        // Only a missing file is created: one we cannot read stays the user's.
        const int why = errno;
        if (why != ENOENT) {
            std::fprintf(stderr, "[Keybinds] Cannot read %s (%s); keeping the binds in memory\n", s_ini_path,
                         std::strerror(why));
            return;
        }
        if (write_ini(s_ini_path)) std::printf("[Keybinds] Wrote %s\n", s_ini_path);
        return;
    }
    const bool read = read_ini(f, s_ini_path);
    // Copied before fclose, which may change errno.
    const int why = errno;
    std::fclose(f);
    if (!read) {
        std::fprintf(stderr, "[Keybinds] Cannot read %s (%s); keeping the binds in memory\n", s_ini_path,
                     std::strerror(why));
        return;
    }
    std::printf("[Keybinds] Loaded %s\n", s_ini_path);
}

extern "C" int32_t psx_keybinds_name_to_code(const char* name) { return name ? name_to_scancode(name) : 0; }

extern "C" const char* psx_keybinds_code_name(int32_t code) { return code_name(code); }

extern "C" void psx_keybinds_save(void) { write_ini(s_ini_path[0] ? s_ini_path : "keybinds.ini"); }

extern "C" const char* psx_keybinds_ini_path(void) { return s_ini_path; }

// This is the live table, not a copy, so later changes show through the pointer. Alternates and
// session binds are not in it.
extern "C" const int32_t (*psx_keybinds_get(void))[PSX_KEYBIND_INPUTS] { return s_binds; }

extern "C" int psx_keybinds_button_count(void) { return PSX_KEYBIND_INPUTS; }

extern "C" const char* psx_keybinds_button_name(int i) {
    return i >= 0 && i < PSX_KEYBIND_INPUTS ? s_buttons[i].name : "?";
}

extern "C" const char* psx_keybinds_button_label(int i) {
    return i >= 0 && i < PSX_KEYBIND_INPUTS ? s_buttons[i].label : "?";
}

extern "C" int32_t psx_keybinds_get_button(int player, int i) {
    if (!valid_player(player) || i < 0 || i >= PSX_KEYBIND_INPUTS) return 0;
    return s_binds[player - 1][i];
}

extern "C" void psx_keybinds_set_button(int player, int i, int32_t code) {
    if (!valid_player(player) || i < 0 || i >= PSX_KEYBIND_INPUTS) return;
    // One input per code and player, across both columns.
    if (code != 0) {
        // On the default map, giving cross code 82 first unbinds both up and ls_up. The input's
        // own alternate is cleared too when it holds the code.
        for (int k = 0; k < PSX_KEYBIND_INPUTS; ++k) {
            if (k != i && s_binds[player - 1][k] == code) s_binds[player - 1][k] = 0;
            if (s_alt_binds[player - 1][k] == code) s_alt_binds[player - 1][k] = 0;
        }
    }
    s_binds[player - 1][i] = code;
}

extern "C" int32_t psx_keybinds_get_button_alt(int player, int i) {
    if (i < 0 || i >= PSX_KEYBIND_INPUTS) return 0;
    // An invalid player reads player 1's alternates here, where psx_keybinds_get_button returns 0.
    if (!valid_player(player)) player = 1;
    return s_alt_binds[player - 1][i];
}

extern "C" void psx_keybinds_set_button_alt(int player, int i, int32_t code) {
    if (i < 0 || i >= PSX_KEYBIND_INPUTS) return;
    if (!valid_player(player)) {
        s_alt_binds[0][i] = code;
        return;
    }
    if (code != 0) {
        // The same rule from the other column: here it is the input's own primary that is cleared
        // when it equals the new alternate.
        for (int k = 0; k < PSX_KEYBIND_INPUTS; ++k) {
            if (s_binds[player - 1][k] == code) s_binds[player - 1][k] = 0;
            if (k != i && s_alt_binds[player - 1][k] == code) s_alt_binds[player - 1][k] = 0;
        }
    }
    s_alt_binds[player - 1][i] = code;
}

// Works on the saved binds in memory only: an active session stays in force, and the file changes
// with the next psx_keybinds_save.
extern "C" void psx_keybinds_reset_player(int player) {
    if (!valid_player(player)) return;
    std::memcpy(s_binds[player - 1], s_default_binds, sizeof s_default_binds);
    std::memset(s_alt_binds[player - 1], 0, sizeof s_alt_binds[player - 1]);
}

// `codes` has to hold PSX_KEYBIND_INPUTS values in s_buttons order. They are copied as given,
// without the duplicate pass of the setters.
extern "C" int psx_keybinds_set_session_player(int player, const int32_t* codes) {
    if (!valid_player(player) || !codes) return 0;
    std::memcpy(s_session_binds[player - 1], codes, sizeof s_session_binds[player - 1]);
    s_session_active[player - 1] = true;
    return 1;
}

// Lowering the flags is enough, since input_held reads the session codes only while a flag is set.
extern "C" void psx_keybinds_clear_session_players(void) {
    for (bool& a : s_session_active) a = false;
}

// Lasts until code_held finds the code released or psx_keybinds_release_control clears it.
extern "C" void psx_keybinds_suppress_control(int player, int32_t code) {
    if (valid_player(player) && code >= 1 && code <= 517) s_suppressed[player - 1][code] = true;
}

extern "C" void psx_keybinds_release_control(int player, int32_t code) {
    if (valid_player(player) && code >= 1 && code <= 517) s_suppressed[player - 1][code] = false;
}

extern "C" bool psx_keybinds_control_suppressed(int player, int32_t code) {
    return valid_player(player) && code >= 1 && code <= 517 && s_suppressed[player - 1][code];
}

extern "C" uint32_t psx_keybinds_pad_word(const uint8_t* state, int player) {
    if (!state || !valid_player(player)) return 0xFFFFFFFFu;
    // The word is active low: all 16 bits start set and a held input clears its own. Cross and up
    // together give 0xBFEF. The upper half stays 0, so a real word differs from the all-ones error
    // value.
    uint32_t word = 0xFFFF;
    for (int i = 0; i < 16; ++i)
        if (input_held(state, player, i)) word &= ~uint32_t(s_buttons[i].mask);
    return word;
}

extern "C" void psx_keybinds_sticks(const uint8_t* state, int player, uint8_t out[4]) {
    if (!state || !valid_player(player) || !out) return;
    // Only held directions are written, so the caller fills in the resting values first. The order
    // is left x, left y, right x, right y. With opposites held the later test wins: left plus
    // right gives 255.
    if (input_held(state, player, k_ls_left)) out[0] = 0;
    if (input_held(state, player, k_ls_right)) out[0] = 255;
    if (input_held(state, player, k_ls_up)) out[1] = 0;
    if (input_held(state, player, k_ls_down)) out[1] = 255;
    if (input_held(state, player, k_rs_left)) out[2] = 0;
    if (input_held(state, player, k_rs_right)) out[2] = 255;
    if (input_held(state, player, k_rs_up)) out[3] = 0;
    if (input_held(state, player, k_rs_down)) out[3] = 255;
}

extern "C" bool psx_keybinds_dpad_active(const uint8_t* state, int player) {
    if (!state || !valid_player(player)) return false;
    bool any = false;
    // All four directions are polled even after a hit, so suppression on the others can still end
    // in this call.
    for (int i = 0; i < 4; ++i) any |= input_held(state, player, i);
    return any;
}

extern "C" void psx_keybinds_host_keys(const uint8_t* state, uint8_t out[512]) {
    if (!out) return;
    if (!state) {
        std::memset(out, 0, 512);
        return;
    }
    std::memcpy(out, state, 512);
    // Player 1's suppression alone applies to this copy. Unlike code_held, the loop leaves the
    // flags set even when a key is up.
    for (int code = 1; code < 512; ++code)
        if (s_suppressed[0][code]) out[code] = 0;
}

// Null goes back to SDL's own mouse state.
extern "C" void psx_keybinds_set_mouse_source(PsxMouseButtonsFn fn) { s_mouse_source = fn; }
