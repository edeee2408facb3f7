/*
 * Decides which host action a key press stands for and spells an action's chord for display. One
 * static table holds the chords of each action: the load clears it, fills it from the file, then
 * gives defaults to the actions the file did not name. The match, held-key and label calls only
 * read that table, so before the first load nothing matches. A chord's modifiers are stored as
 * whole groups, and a query's modifiers are reduced to the same groups before the two are
 * compared.
 */
#include "frontend/host/host_keymap.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/host/text_util.h"

namespace {

// Each mask covers the left and the right key of its modifier in SDL's modifier bits.
constexpr uint32_t k_ctrl = 0x00C0, k_alt = 0x0300, k_shift = 0x0003;

struct Binding {
    int32_t key;
    int32_t scancode;
    uint32_t mods;  // groups, both sides
};

// A count of zero has two meanings, which `unbound` tells apart: with it set the file took the
// keys away and defaults must stay out, with it clear the file said nothing.
struct Action {
    Binding bindings[4];
    int32_t count;
    int32_t unbound;  // named in the file with nothing bound
};

// Indexed by action number, so the order must follow the HOST_KEY_ constants; these are the names
// looked for left of the '=' in the file.
const char* const k_names[HOST_KEY_ACTIONS] = {"Fullscreen", "Turbo",     "VolumeUp",      "VolumeDown",
                                               "DisplayPerf", "Rewind",   "SaveStateMenu", "Scanlines",
                                               "TurboToggle", "CaptureMark", "OpenLauncher"};

Action s_actions[HOST_KEY_ACTIONS];

// Appends to the action's bindings without clearing them or checking for room, so it needs a count
// of zero and at most four add calls per case. The second argument is the SDL scancode of the same
// key.
void set_defaults(int a) {
    Action& x = s_actions[a];
    auto add = [&x](int32_t key, int32_t sc, uint32_t mods) { x.bindings[x.count++] = Binding{key, sc, mods}; };
    switch (a) {
    case HOST_KEY_FULLSCREEN:
        add(SDLK_RETURN, 40, k_alt);
        add('f', 9, k_ctrl);
        add(SDLK_F11, 68, 0);  // the launcher's footer promises F11 in game too
        break;
    case HOST_KEY_TURBO: add(SDLK_TAB, 43, 0); break;
    case HOST_KEY_VOLUME_UP: add(SDLK_KP_PLUS, 87, 0); break;
    case HOST_KEY_VOLUME_DOWN: add(SDLK_KP_MINUS, 86, 0); break;
    case HOST_KEY_DISPLAY_PERF: add('f', 9, 0); break;
    case HOST_KEY_REWIND: add(SDLK_F8, 65, 0); break;
    case HOST_KEY_SAVE_STATE_MENU: add(SDLK_F7, 64, 0); break;
    case HOST_KEY_SCANLINES: add(SDLK_F6, 63, 0); break;
    case HOST_KEY_TURBO_TOGGLE: add(SDLK_F9, 66, 0); break;
    case HOST_KEY_CAPTURE_MARK: add('m', 16, k_ctrl); break;
    case HOST_KEY_OPEN_LAUNCHER:
        add('l', 15, k_ctrl);
        add(SDLK_F10, 67, 0);
        break;
    default: break;
    }
}

// Widens either side's bit to the whole group and drops all other bits, such as the lock keys.
// Left Ctrl alone, 0x0040, becomes 0x00C0.
uint32_t groups_of(uint32_t mods) {
    uint32_t g = 0;
    if (mods & k_ctrl) g |= k_ctrl;
    if (mods & k_alt) g |= k_alt;
    if (mods & k_shift) g |= k_shift;
    return g;
}

bool iequal(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The size test comes first because substr would shorten the piece for a short string.
bool istarts(const std::string& a, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return a.size() >= n && iequal(a.substr(0, n), prefix);
}

// The keymap's blanks: no vertical tab or form feed.
std::string trim(const std::string& s) { return Kelvane::trim(s, " \t\r\n"); }

// Replaces the action's bindings with a comma-separated list, so a later line for the same action
// wins over an earlier one. "Shift+Ctrl+Tab, F5" gives Tab with mods 0x00C3 and F5 with none.
void parse_value(Action& act, const std::string& value) {
    act.count = 0;
    size_t start = 0;
    // The test is <=, so an empty value still makes one pass; after the last item start becomes
    // size + 1, which ends the loop.
    while (start <= value.size()) {
        const size_t comma = value.find(',', start);
        std::string item = trim(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        start = comma == std::string::npos ? value.size() + 1 : comma + 1;
        if (item.empty() || iequal(item, "(unbound)") || iequal(item, "None")) continue;
        uint32_t mods = 0;
        // Strips one prefix per pass until none is left, so modifiers may come in any order.
        for (bool more = true; more;) {
            more = false;
            if (istarts(item, "Shift+")) {
                mods |= k_shift;
                item = item.substr(6);
                more = true;
            } else if (istarts(item, "Ctrl+")) {
                mods |= k_ctrl;
                item = item.substr(5);
                more = true;
            } else if (istarts(item, "Alt+")) {
                mods |= k_alt;
                item = item.substr(4);
                more = true;
            }
        }
        item = trim(item);
        const SDL_Keycode key = SDL_GetKeyFromName(item.c_str());
        if (key == SDLK_UNKNOWN) {
            std::fprintf(stderr, "host_keymap: unknown key '%s'\n", item.c_str());
            continue;
        }
        // Chords past the fourth are dropped. The scancode is 0 when SDL has no scancode of that
        // name, and the queries below never match on 0.
        if (act.count < 4) act.bindings[act.count++] = Binding{key, int32_t(SDL_GetScancodeFromName(item.c_str())), mods};
    }
    // Set also when every name was unknown: such a line leaves the action without keys instead of
    // bringing its defaults back.
    act.unbound = act.count == 0 ? 1 : 0;
}

void read_file(FILE* f) {
    char buf[512];
    bool active = false;
    while (std::fgets(buf, sizeof buf, f)) {
        const char* p = buf;
        while (*p == ' ' || *p == '\t') ++p;
        std::string line(p);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // Any other section header, or one without its closing bracket, ends the KeyMap
            // section.
            active = close != std::string::npos && iequal(line.substr(1, close - 1), "KeyMap");
            continue;
        }
        if (!active) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = trim(line.substr(0, eq));
        for (int a = 0; a < HOST_KEY_ACTIONS; ++a) {
            if (iequal(name, k_names[a])) {
                parse_value(s_actions[a], trim(line.substr(eq + 1)));
                break;
            }
        }
    }
}

// The groups must be equal, not merely included: Ctrl+F does not trigger an action bound to plain
// F, so both can be bound to different actions.
bool binding_matches_groups(const Binding& b, uint32_t mods) { return b.mods == groups_of(mods); }

// Words for one-character key names, most of which the label's character range would turn into
// '?'. Each case pairs the characters of one key on a US layout.
const char* punctuation_word(char c) {
    switch (c) {
    case '\'': case '"': return "APOS";
    case '+': return "PLUS";
    case ',': case '<': return "COMMA";
    case '-': case '_': return "MINUS";
    case '.': case '>': return "DOT";
    case '/': case '?': return "SLASH";
    case ':': case ';': return "SEMI";
    case '=': return "EQUAL";
    case '[': case '{': return "LBRK";
    case '\\': case '|': return "BSLH";
    case ']': case '}': return "RBRK";
    case '`': case '~': return "GRAVE";
    default: return nullptr;
    }
}

}  // namespace

// A null, empty or unreadable path leaves every action on its defaults. The file is read before
// the defaults are filled in, so that they go only to actions it left alone.
extern "C" void host_keymap_load(const char* path) {
    std::memset(s_actions, 0, sizeof s_actions);
    if (path && path[0]) {
        if (FILE* f = std::fopen(path, "re")) {
            read_file(f);
            std::fclose(f);
        }
    }
    for (int a = 0; a < HOST_KEY_ACTIONS; ++a)
        if (s_actions[a].count == 0 && !s_actions[a].unbound) set_defaults(a);
}

// Either the keycode or the physical key may match. The scancode > 0 test keeps an unknown
// scancode from matching a binding that has none either.
extern "C" bool host_keymap_match_event(int action, int32_t key, int32_t scancode, uint32_t mods) {
    if (action < 0 || action >= HOST_KEY_ACTIONS) return false;
    const Action& act = s_actions[action];
    for (int i = 0; i < act.count; ++i) {
        const Binding& b = act.bindings[i];
        const bool same_key = b.key == key || (scancode > 0 && b.scancode == scancode);
        if (same_key && binding_matches_groups(b, mods)) return true;
    }
    return false;
}

// For callers with a keycode only: scancode 0 switches the physical comparison off.
extern "C" bool host_keymap_match(int action, int32_t key, uint32_t mods) {
    return host_keymap_match_event(action, key, 0, mods);
}

// Asks whether a chord is held now. The state array is indexed by scancode and needs 512 entries,
// the size of SDL's own, hence the bounds 1 to 511.
extern "C" bool host_keymap_down(int action, const uint8_t* keyboard_state, uint32_t mods) {
    if (action < 0 || action >= HOST_KEY_ACTIONS || !keyboard_state) return false;
    const Action& act = s_actions[action];
    for (int i = 0; i < act.count; ++i) {
        const Binding& b = act.bindings[i];
        if (b.scancode >= 1 && b.scancode <= 511 && keyboard_state[b.scancode] && binding_matches_groups(b, mods))
            return true;
    }
    return false;
}

// Writes the first binding only, in capitals: 'm' with Ctrl gives "Ctrl+M". The result is the
// caller's buffer, cut to its size, or a static empty string when there is no buffer.
extern "C" const char* host_keymap_label(int action, char* buffer, size_t size) {
    static const char k_empty[1] = {0};
    if (!buffer || size == 0) return k_empty;
    buffer[0] = 0;
    if (action < 0 || action >= HOST_KEY_ACTIONS) return buffer;
    const Action& act = s_actions[action];
    if (act.unbound) return buffer;
    char text[96];
    size_t n = 0;
    auto add = [&text, &n](const char* piece) {
        for (; *piece && n + 1 < sizeof text; ++piece) text[n++] = *piece;
    };
    // Reached only before a load, since afterwards an action has bindings or is marked unbound.
    if (act.count == 0) {
        if (action == HOST_KEY_REWIND) add("F8");
        if (action == HOST_KEY_SAVE_STATE_MENU) add("F7");
    } else {
        const Binding& b = act.bindings[0];
        if (b.mods & k_ctrl) add("Ctrl+");
        if (b.mods & k_alt) add("Alt+");
        if (b.mods & k_shift) add("Shift+");
        const char* name = SDL_GetKeyName(SDL_Keycode(b.key));
        const char* key = name && name[0] ? name : "?";
        if (key[0] && !key[1])
            if (const char* word = punctuation_word(key[0])) key = word;
        // Characters outside space to 'Z' after capitalising become '?', one for each byte of a
        // multi-byte name.
        for (const char* c = key; *c && n + 1 < sizeof text; ++c) {
            const int u = std::toupper(static_cast<unsigned char>(*c));
            text[n++] = (u >= 32 && u <= 90) ? char(u) : '?';
        }
    }
    text[n] = 0;
    std::snprintf(buffer, size, "%s", text);
    return buffer;
}
