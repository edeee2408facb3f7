// The launcher keeps no bindings of its own: every edit goes to the store of
// the console being served, and the labels are rebuilt from what the store
// then holds.
#include "launcher/model/model_binds.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/input/gb_binds.h"
#include "launcher/input/generic_kb_binds.h"
#include "launcher/input/genesis_binds.h"
#include "launcher/input/ini_kv.h"
#include "launcher/input/ini_lines.h"
#include "launcher/input/n64_binds.h"
#include "launcher/input/nes_binds.h"
#include "launcher/input/pad_profiles.h"
#include "launcher/input/psx_kb_binds.h"
#include "launcher/model/system_profiles.h"

namespace {

// Copies: a caller's strings may be gone before the next bind is saved.
std::string s_launcher_config_path;
std::string s_launcher_keybinds_path;
// psx_ini() and n64_ini() refill these buffers on each call and return pointers into them.
char psx_input_ini_path[1024];
char n64_input_ini_path[1024];

// Key names of config.ini's KeyMap section. The position is the hotkey number and is shared with
// kHotkeyDefault and the model's hotkey_labels, so the three must keep one order.
const char* const kHotkeyKey[18] = {"Fullscreen",    "Reset",         "Pause",        "PauseDimmed",  "Turbo",
                                    "WindowBigger",  "WindowSmaller", "VolumeUp",     "VolumeDown",   "DisplayPerf",
                                    "ToggleRenderer", "SolarBrighter", "SolarDimmer", "SolarLive",    "Rewind",
                                    "SaveStateMenu", "OpenLauncher",  "TurboToggle"};
// Shown until KeyMap has an entry for the key. An empty default leaves the label blank, which
// differs from the "(unbound)" given to a key set to None.
const char* const kHotkeyDefault[18] = {"Alt+Return", "Ctrl+R", "Shift+P", "P",  "Tab",    "",       "",
                                        "Keypad +",   "Keypad -", "F",     "R",  "",       "",       "",
                                        "F8",         "F7",     "Ctrl+L",  "F9"};
// Maps a row on screen to the button index of the tesselui keyboard store: row 0 is button 8 and
// row 4 is button 0. Reading and writing must both go through the table.
const int kKbIndexSnes[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
// GBA shows ten rows; store indexes 2 and 3 have none.
const int kGbaKbIndex[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};
constexpr const char* kUnbound = "(unbound)";

// Cuts the text to 31 characters and turns null into an empty label.
void put(char out[32], const char* text) { std::snprintf(out, 32, "%s", text ? text : ""); }

// A missing model, profile or id gives an empty string, which matches no named console and so ends
// in the final else branch of the callers.
std::string console(const LauncherModel* m) { return m && m->profile && m->profile->id ? m->profile->id : ""; }

bool is_gb(const std::string& c) { return c == "gb" || c == "gbc"; }

// The result can point into s_launcher_keybinds_path, so it must not be kept across
// launcher_binds_load, which assigns that string. The fallback differs by console because each
// store has its own default file.
const char* keybinds(const char* fallback) {
    return !s_launcher_keybinds_path.empty() ? s_launcher_keybinds_path.c_str() : fallback;
}
const char* config_path() {
    return !s_launcher_config_path.empty() ? s_launcher_config_path.c_str() : "config.ini";
}

// Derived again on each call from the keybinds path, so a path given to a later
// launcher_binds_load takes effect without a separate reset.
const char* psx_ini() {
    vez_pad_binds_sibling_path(keybinds("keybinds.ini"), "input.ini", psx_input_ini_path, sizeof psx_input_ini_path);
    return psx_input_ini_path;
}
const char* n64_ini() {
    vez_pad_binds_sibling_path(keybinds("input.cfg"), "input.ini", n64_input_ini_path, sizeof n64_input_ini_path);
    return n64_input_ini_path;
}

// Players count from 1 here and from 0 in the settings. An absent GUID comes back as an empty
// string, so callers can test the first character directly. Copy the result before changing the
// player's source, since that can clear it.
const char* guid_of(LauncherModel* m, int player) {
    const char* g = player >= 1 && player <= 8 ? lm_settings_guid(&m->settings, player - 1) : nullptr;
    return g ? g : "";
}
bool on_gamepad(LauncherModel* m, int player) {
    const int32_t* s = lm_settings_source(&m->settings, player - 1);
    // Source 2 is a gamepad and 1 the keyboard, the same values launcher_model_set_source is given
    // below.
    return s && *s == 2;
}

// Kind 1 is a button, kind 2 an axis, and other kinds read as unbound. The direction becomes a
// sign after the axis name, so the left stick's horizontal axis pushed left reads "leftx-"; a
// direction of 0 counts as plus.
void genesis_pad_label(int32_t kind, int32_t index, int32_t direction, char out[32]) {
    if (kind == 2) {
        const char* n = SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(index));
        std::snprintf(out, 32, "%s%c", n ? n : "axis", direction >= 0 ? '+' : '-');
    } else if (kind == 1) {
        const char* n = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(index));
        put(out, n && n[0] ? n : kUnbound);
    } else {
        put(out, kUnbound);
    }
}

// The stored list has its own order, which is not the order of the rows on screen.
const char* const kSnesDefaultOrder[12] = {"DpadUp", "DpadDown", "DpadLeft", "DpadRight", "Back", "Start",
                                           "B",      "A",        "Y",        "X",         "Lb",   "Rb"};
// Maps a row on screen to a position in the stored list: row 4 is position 6, "B" by default, and
// rows 10 and 11 are positions 5 and 4, "Start" and "Back".
const int kSnesUiToGamepadConfig[12] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};
// Indexed by SDL's game controller button number, 0 for A up to 14 for the right D-pad, so the
// order must follow SDL's enumeration.
const char* const kSnesButtonToken[15] = {"A",  "B",  "X",      "Y",        "Back",     "Guide",    "Start",    "L3",
                                          "R3", "Lb", "Rb",     "DpadUp",   "DpadDown", "DpadLeft", "DpadRight"};

void snes_relabel(LauncherModel* m, int player) {
    char list[12][48];
    // Read back from config.ini each time, so a list must be written there before its labels are
    // rebuilt.
    snes_gamepad_read_config_order(player - 1, list);
    for (int b = 0; b < 12; ++b) snes_gamepad_label(list[kSnesUiToGamepadConfig[b]], m->pad_labels[player - 1][b]);
}

// Rebuilds one player's labels from the store of the current console. Setters call it after
// writing, so the screen shows what was kept and not what was asked for. Labels that a console's
// branch does not fill keep their previous text.
void relabel(LauncherModel* m, int player) {
    if (player < 1 || player > 8) return;
    const std::string c = console(m);
    const int p = player - 1;
    char (*keys)[32] = m->key_labels[p];
    char (*alts)[32] = m->alt_key_labels[p];
    char (*pads)[32] = m->pad_labels[p];
    if (c == "psx") {
        const char* kb = keybinds("keybinds.ini");
        for (int b = 0; b < 24; ++b) {
            // The store holds five players; it answers 0 for the rest.
            launcher_scancode_label(vez_psx_binds_get_slot(kb, p, b, 0), keys[b]);
            // Slot 1 is the second key of the same button and has its own label row.
            launcher_scancode_label(vez_psx_binds_get_slot(kb, p, b, 1), alts[b]);
            // Pad bindings are looked up by GUID and not by player, so two players on pads with
            // the same GUID show the same labels.
            vez_psx_pad_binds_label(psx_ini(), guid_of(m, player), b, pads[b], 32);
        }
    } else if (c == "nes") {
        // With host-managed bindings the NES key labels are left alone, as the keybinds file is
        // not in use.
        if (m->bindings_in_settings) return;
        for (int b = 0; b < 8; ++b) launcher_scancode_label(vez_nes_binds_get(keybinds("keybinds.ini"), p, b), keys[b]);
    } else if (c == "genesis") {
        for (int b = 0; b < 12; ++b) {
            const char* f = keybinds("settings.ini");
            launcher_scancode_label(vez_genesis_binds_get_key(f, p, b), keys[b]);
            // Zeroes stand for no binding, so a lookup that fills in nothing is labelled
            // "(unbound)".
            int32_t kind = 0, index = 0, dir = 0;
            vez_genesis_binds_get_pad(f, p, b, &kind, &index, &dir);
            genesis_pad_label(kind, index, dir, pads[b]);
        }
    } else if (is_gb(c)) {
        // The Game Boy store takes no player number; its bindings belong to player 1.
        if (player != 1) return;
        for (int b = 0; b < 8; ++b) {
            launcher_scancode_label(vez_gb_binds_get_slot(keybinds("runtime_prefs.ini"), b, 0), keys[b]);
            launcher_scancode_label(vez_gb_binds_get_slot(keybinds("runtime_prefs.ini"), b, 1), alts[b]);
        }
    } else if (c == "n64") {
        for (int i = 0; i < VEZ_N64_INPUTS; ++i) {
            int32_t kind = 0, value = -1;
            // The store is asked for device 0, the keyboard, with no player number, so the players
            // share one set of keys. An edit for one of them therefore has to relabel them all.
            vez_n64_binds_get(keybinds("input.cfg"), 0, i, 0, &kind, &value);
            char label[32];
            vez_n64_binds_label(kind, value, label, sizeof label);
            put(keys[i], label);
            vez_n64_pad_binds_source(n64_ini(), guid_of(m, player), i, pads[i], 32);
        }
    } else {
        // The tesselui keyboard store is used here for players 1 and 2 only.
        if (player > 2) return;
        const bool gba = c == "gba";
        const int rows = gba ? 10 : 12;
        for (int r = 0; r < rows; ++r)
            launcher_scancode_label(tesselui_keybinds_get_button(player, gba ? kGbaKbIndex[r] : kKbIndexSnes[r]),
                                    keys[r]);
        if (c == "snes") snes_relabel(m, player);
    }
}

void relabel_all(LauncherModel* m) {
    for (int p = 1; p <= 8; ++p) relabel(m, p);
}

// Camera keys live in the NES keybinds file, so they are out of reach when the host manages the
// bindings.
bool nes_camera_usable(const LauncherModel* m) { return m && console(m) == "nes" && !m->bindings_in_settings; }

// Line endings are dropped at the end only, which is enough to make a line holding just "\r\n"
// empty.
std::string trim_blanks(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n')) --b;
    return s.substr(a, b - a);
}

bool same_ci(const std::string& a, const char* b) { return lps_streq_ci(a.c_str(), b); }

// Calls `take(name, raw value)` for each "name = value" line of config.ini's
// `section` (name ignoring case, a missing ']' accepted) until it answers true.
template <class Take>
void scan_section(const char* section, bool semicolon_comments, Take take) {
    std::vector<std::string> lines;
    // An unreadable or empty file means no calls at all, so callers must put their defaults in
    // place before scanning.
    if (launcher_ini::read_lines(config_path(), &lines) <= 0) return;
    bool in_section = false;
    for (const std::string& raw : lines) {
        const std::string line = trim_blanks(raw);
        // Only the profile scans pass true for semicolons. In KeyMap and GamepadMap a line
        // starting with ';' is parsed as an entry whose name matches no known key.
        if (line.empty() || line[0] == '#' || (semicolon_comments && line[0] == ';')) continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // substr takes a length, hence the subtraction: in "[KeyMap]" the bracket is at 7 and
            // 6 characters are taken. A section that occurs twice is read both times.
            in_section = same_ci(line.substr(1, close == std::string::npos ? std::string::npos : close - 1), section);
            continue;
        }
        const size_t eq = line.find('=');
        // The value is passed on untrimmed and with its '#' text, since callers differ: KeyMap and
        // GamepadMap cut at '#', while controller profiles keep it.
        if (in_section && eq != std::string::npos && take(trim_blanks(line.substr(0, eq)), line.substr(eq + 1)))
            return;
    }
}

void read_keymap(LauncherModel* m) {
    // Defaults go in first, so keys that KeyMap does not mention keep them.
    for (int i = 0; i < 18; ++i) put(m->hotkey_labels[i], kHotkeyDefault[i]);
    scan_section("KeyMap", false, [m](const std::string& name, const std::string& raw) {
        // Without a '#' the find gives npos and the whole value is kept.
        const std::string value = trim_blanks(raw.substr(0, raw.find('#')));
        for (int i = 0; i < 18; ++i) {
            if (!same_ci(name, kHotkeyKey[i])) continue;
            // An empty value, "None" and the label text itself all mean that the hotkey was
            // cleared on purpose, which must not bring the default back.
            const bool none = value.empty() || same_ci(value, "None") || same_ci(value, kUnbound);
            put(m->hotkey_labels[i], none ? kUnbound : value.c_str());
        }
        // Scanning goes on to the end of the file, so the last of several entries for one key
        // wins.
        return false;
    });
}

}  // namespace

extern "C" {

void launcher_scancode_label(int32_t code, char out[32]) {
    // Codes 513 to 517 lie above SDL's scancodes and stand for mouse buttons: 513 reads "Mouse1"
    // and 517 "Mouse5".
    if (code >= 513 && code <= 517) {
        std::snprintf(out, 32, "Mouse%d", int(code - 512));
        return;
    }
    // The range is tested before the cast and the lookup. Code 0, a negative code and a key
    // without an SDL name all read "(unbound)".
    const char* n = code > 0 && code < SDL_NUM_SCANCODES ? SDL_GetScancodeName(SDL_Scancode(code)) : nullptr;
    put(out, n && n[0] ? n : kUnbound);
}

// Selects the files, opens the store of the served console and then fills the labels. The order
// matters: the path helpers read the two strings set first, and the labels are read from the store
// that was just initialised. Call it again when the console or a path changes.
void launcher_binds_load(LauncherModel* m, const char* config, const char* keybinds_path) {
    if (!m) return;
    // Null becomes empty, which makes config_path() and keybinds() use their default file names.
    s_launcher_config_path = config ? config : "";
    s_launcher_keybinds_path = keybinds_path ? keybinds_path : "";
    const std::string c = console(m);
    if (c == "psx") {
        vez_psx_binds_init(keybinds("keybinds.ini"));
        vez_psx_pad_binds_init(psx_ini());
        launcher_binds_hydrate_psx_pad_names(m);
    } else if (c == "n64") {
        vez_n64_binds_init(keybinds("input.cfg"));
        vez_n64_pad_binds_init(n64_ini());
    } else if (c == "nes") {
        // Host-managed bindings keep the flags in the settings record: a value
        // of 0 or more is on.
        m->zapper_mouse = m->settings.zapper_mouse >= 0;
        m->zapper_crosshair = m->settings.zapper_crosshair >= 0;
        if (!m->bindings_in_settings) {
            vez_nes_binds_init(keybinds("keybinds.ini"));
            // Both flags start as on, so they stay on if the store supplies no value.
            int32_t mouse = 1, crosshair = 1;
            vez_nes_zapper_get(keybinds("keybinds.ini"), &mouse, &crosshair);
            m->zapper_mouse = mouse != 0;
            m->zapper_crosshair = crosshair != 0;
        }
    } else if (c == "genesis") {
        vez_genesis_binds_init(keybinds("settings.ini"));
    } else if (is_gb(c)) {
        vez_gb_binds_init(keybinds("runtime_prefs.ini"));
    } else {
        // Consoles without a store of their own, SNES and GBA among them, share the tesselui
        // keyboard bindings.
        tesselui_keybinds_init(nullptr);
    }
    relabel_all(m);
    // Called for every console; it returns at once where camera keys do not apply.
    launcher_binds_refresh_camera(m);
    read_keymap(m);
}

const char* launcher_binds_keyboard_notice(const LauncherModel* m) {
    return m && console(m) == "psx" ? vez_psx_binds_notice(keybinds("keybinds.ini")) : "";
}

void launcher_binds_refresh(LauncherModel* m) {
    if (m) relabel_all(m);
}

// Sends a key to the store of the served console. Consoles with more than one slot or input kind
// are passed to the more specific setters, which check the button range and relabel themselves.
void launcher_binds_set_button(LauncherModel* m, int player, int button, int32_t code) {
    if (!m || player < 1 || player > 8) return;
    const std::string c = console(m);
    // N64 keys go to slot 0 with kind 1, the keyboard kind.
    if (c == "n64") return launcher_binds_set_field(m, player, button, 0, 1, code);
    // The single-key form edits the first slot and leaves the alternative key alone.
    if (c == "psx" || is_gb(c)) return launcher_binds_set_button_slot(m, player, button, 0, code);
    if (c == "nes") {
        if (button < 0 || button > 7) return;
        vez_nes_binds_set(keybinds("keybinds.ini"), player - 1, button, code);
        return relabel(m, player);
    }
    if (player > 2) return;
    if (c == "genesis") {
        if (button < 0 || button > 11) return;
        vez_genesis_binds_set_key(keybinds("settings.ini"), player - 1, button, code);
        return relabel(m, player);
    }
    const bool gba = c == "gba";
    // The row must be checked before it indexes the map: GBA's has 10 entries and the other 12.
    if (button < 0 || button >= (gba ? 10 : 12)) return;
    tesselui_keybinds_set_button(player, gba ? kGbaKbIndex[button] : kKbIndexSnes[button], code);
    // tesselui keeps the change until it is saved, so the save follows each edit.
    tesselui_keybinds_save();
    relabel(m, player);
}

// Handles the consoles that hold two keys per button, slot 0 being the main key and slot 1 the
// alternative. On other consoles the call does nothing.
void launcher_binds_set_button_slot(LauncherModel* m, int player, int button, int slot, int32_t code) {
    if (!m || slot < 0 || slot > 1) return;
    const std::string c = console(m);
    if (is_gb(c)) {
        if (player != 1 || button < 0 || button > 7) return;
        vez_gb_binds_set_slot(keybinds("runtime_prefs.ini"), button, slot, code);
        relabel(m, 1);
    } else if (c == "psx") {
        if (player < 1 || player > 8 || button < 0 || button > 23) return;
        vez_psx_binds_set_slot(keybinds("keybinds.ini"), player - 1, button, slot, code);
        relabel(m, player);
    }
}

void launcher_binds_set_field(LauncherModel* m, int player, int input, int slot, int32_t kind, int32_t value) {
    if (!m || console(m) != "n64" || player < 1 || player > 8 || input < 0 || input >= VEZ_N64_INPUTS) return;
    // Keyboard input, kind 1, is written to device 0 even when the player uses a gamepad. Other
    // kinds go to device 1 for a gamepad player and to device 0 otherwise.
    const int device = kind != 1 && on_gamepad(m, player) ? 1 : 0;
    vez_n64_binds_set(keybinds("input.cfg"), device, input, slot, kind, value);
    relabel_all(m);
}

// Binds a pad control to a button. Kind 1 is a button and kind 2 an axis with a direction. Only
// the edited row's label is refreshed, and consoles without pad bindings here ignore the call.
void launcher_binds_set_pad_button(LauncherModel* m, int player, int button, int kind, int control, int direction) {
    if (!m || player < 1 || player > 8) return;
    const std::string c = console(m);
    const char* guid = guid_of(m, player);
    if (c == "psx") {
        // PSX and N64 pad bindings are filed under the GUID, so without one there is nowhere to
        // store the edit.
        if (button < 0 || button > 23 || !guid[0]) return;
        vez_psx_pad_binds_set(psx_ini(), guid, button, kind, control, direction);
        vez_psx_pad_binds_remember(psx_ini(), guid, m->pad_names[player - 1], -1);
        vez_psx_pad_binds_label(psx_ini(), guid, button, m->pad_labels[player - 1][button], 32);
    } else if (c == "n64") {
        if (button < 0 || button >= VEZ_N64_INPUTS || !guid[0]) return;
        vez_n64_pad_binds_set(n64_ini(), guid, button, kind, control, direction);
        vez_n64_pad_binds_remember(n64_ini(), guid, m->pad_names[player - 1], -1);
        // Translates to the kind numbers of input.cfg, where a button is 2, an axis pushed up 3
        // and an axis pushed down 4. Axis 1 with direction -1 is thus written as kind 4, value 1;
        // a cleared binding becomes kind 0, value -1.
        const int k = kind == 1 ? 2 : kind == 2 ? (direction < 0 ? 4 : 3) : 0;
        // N64 keeps the binding in two files: input.ini by pad and input.cfg by device. Both must
        // be written, or they would disagree about the button.
        vez_n64_binds_set(keybinds("input.cfg"), 1, button, 0, k, k != 0 ? control : -1);
        vez_n64_pad_binds_source(n64_ini(), guid, button, m->pad_labels[player - 1][button], 32);
    } else if (c == "genesis") {
        if (player > 2 || button < 0 || button > 11) return;
        vez_genesis_binds_set_pad(keybinds("settings.ini"), player - 1, button, kind, control, direction);
        int32_t k = 0, index = 0, dir = 0;
        // Read back before labelling, so the row shows what the store accepted.
        vez_genesis_binds_get_pad(keybinds("settings.ini"), player - 1, button, &k, &index, &dir);
        genesis_pad_label(k, index, dir, m->pad_labels[player - 1][button]);
    } else if (c == "snes") {
        if (player > 2 || button < 0 || button > 11) return;
        // An empty token clears the binding and is what remains for kinds other than 1 and 2.
        const char* token = "";
        if (kind == 1) {
            if (control < 0 || control > 14) return;
            token = kSnesButtonToken[control];
        } else if (kind == 2) {
            // Only the triggers, pressed in.
            if ((control != 4 && control != 5) || direction < 0) return;
            // Axes 4 and 5 are SDL's left and right triggers.
            token = control == 4 ? "L2" : "R2";
        }
        char list[12][48];
        // The twelve bindings are one value in config.ini, so the present list is read, one entry
        // replaced and the whole written back. Editing row 4 changes entry 6 and keeps the other
        // eleven.
        snes_gamepad_read_config_order(player - 1, list);
        std::snprintf(list[kSnesUiToGamepadConfig[button]], 48, "%s", token);
        snes_gamepad_write_config_order(player - 1, list);
        snes_gamepad_label(token, m->pad_labels[player - 1][button]);
    }
}

// Restores defaults for what the player is using. What is reset depends on the console: the pad
// profile, the keyboard keys or, on SNES, both.
void launcher_binds_reset_player(LauncherModel* m, int player) {
    if (!m || player < 1 || player > 8) return;
    const std::string c = console(m);
    const char* guid = guid_of(m, player);
    if (c == "n64") {
        // A pad edit writes both N64 files, so its reset covers both; the keyboard device is left
        // alone.
        if (on_gamepad(m, player) && guid[0]) {
            vez_n64_pad_binds_reset(n64_ini(), guid);
            vez_n64_binds_reset_device(keybinds("input.cfg"), 1);
        } else {
            vez_n64_binds_reset_device(keybinds("input.cfg"), 0);
        }
        // Device bindings are shared, so the other players' labels may have changed too.
        return relabel_all(m);
    }
    if (c == "psx") {
        // A player with a pad identity gets the pad's profile reset and keeps the keyboard
        // bindings.
        if (guid[0])
            vez_psx_pad_binds_reset(psx_ini(), guid);
        else
            vez_psx_binds_reset(keybinds("keybinds.ini"), player - 1);
        return relabel(m, player);
    }
    if (c == "nes") {
        vez_nes_binds_reset(keybinds("keybinds.ini"), player - 1);
        return relabel(m, player);
    }
    if (player > 2) return;
    if (c == "genesis") {
        vez_genesis_binds_reset(keybinds("settings.ini"), player - 1);
    } else if (is_gb(c)) {
        if (player != 1) return;
        vez_gb_binds_reset(keybinds("runtime_prefs.ini"));
    } else {
        tesselui_keybinds_reset_player(player);
        tesselui_keybinds_save();
        // SNES pad bindings are kept in config.ini, apart from the keyboard store, and need their
        // own reset.
        if (c == "snes") snes_gamepad_reset_player(player - 1);
    }
    relabel(m, player);
}

// Stores a key with its modifiers as text. Key 0, or a key SDL has no name for, clears the hotkey.
void launcher_binds_set_hotkey(LauncherModel* m, int hotkey, int32_t key, uint32_t mods) {
    if (!m || hotkey < 0 || hotkey > 17) return;
    const char* name = key ? SDL_GetKeyName(SDL_Keycode(key)) : "";
    std::string value = "None";
    if (name && name[0]) {
        value.clear();
        // The masks are SDL's left and right modifier bits together, so either side counts. Ctrl,
        // Alt and Shift are added in a fixed order: the R key with Ctrl and Shift held gives
        // "Ctrl+Shift+R".
        if (mods & 0xC0) value += "Ctrl+";
        if (mods & 0x300) value += "Alt+";
        if (mods & 0x3) value += "Shift+";
        value += name;
        if (value.size() > 63) value.resize(63);
    }
    launcher_ini_kv_write(config_path(), "KeyMap", kHotkeyKey[hotkey], value.c_str());
    // The file holds "None" for a cleared hotkey, while the screen shows "(unbound)". The label is
    // cut to 31 characters, though the file may hold 63.
    put(m->hotkey_labels[hotkey], value == "None" ? kUnbound : value.c_str());
}

void launcher_binds_set_zapper(int mouse, int crosshair) {
    // Writes the store alone; the zapper flags in the model are not changed here.
    vez_nes_zapper_set(keybinds("keybinds.ini"), mouse, crosshair);
}

void launcher_binds_set_camera(LauncherModel* m, int action, int32_t code) {
    if (!nes_camera_usable(m) || action < 0 || action > 11) return;
    vez_nes_camera_bind_set(keybinds("keybinds.ini"), action, code);
    // The label comes from the store and not from the code passed in, so it shows what was kept.
    launcher_scancode_label(vez_nes_camera_bind_get(keybinds("keybinds.ini"), action), m->camera_labels[action]);
}

void launcher_binds_reset_camera(LauncherModel* m) {
    if (!nes_camera_usable(m)) return;
    vez_nes_camera_bind_reset(keybinds("keybinds.ini"));
    launcher_binds_refresh_camera(m);
}

void launcher_binds_refresh_camera(LauncherModel* m) {
    if (!nes_camera_usable(m)) return;
    for (int i = 0; i < 12; ++i)
        launcher_scancode_label(vez_nes_camera_bind_get(keybinds("keybinds.ini"), i), m->camera_labels[i]);
}

// SNES pads: config.ini's GamepadMap lists and Controller.<guid> profiles.

void snes_gamepad_label(const char* token, char out[32]) {
    // Several tokens can share a label: "Lb" and "L1" both read "L1", since lists may use either
    // spelling.
    struct Label {
        const char* token;
        const char* label;
    };
    static const Label k_labels[] = {{"DpadUp", "D-Pad Up"}, {"DpadDown", "D-Pad Down"}, {"DpadLeft", "D-Pad Left"},
                                     {"DpadRight", "D-Pad Right"}, {"Back", "Back"}, {"Guide", "Guide"},
                                     {"Start", "Start"}, {"L1", "L1"}, {"Lb", "L1"}, {"R1", "R1"}, {"Rb", "R1"},
                                     {"L2", "L2"}, {"R2", "R2"}, {"L3", "L3"}, {"R3", "R3"}};
    if (!token || !token[0]) return put(out, kUnbound);
    for (const Label& l : k_labels)
        if (lps_streq_ci(token, l.token)) return put(out, l.label);
    // An unknown token is shown as it stands, so a hand-written entry stays visible.
    put(out, token);
}

// Fills the list in stored order for a player counted from 0. The defaults go in first and
// config.ini then replaces as many entries as it lists, so the output is complete even for an
// invalid player or a missing file.
void snes_gamepad_read_config_order(int player, char out[12][48]) {
    for (int i = 0; i < 12; ++i) std::snprintf(out[i], 48, "%s", kSnesDefaultOrder[i]);
    if (player < 0 || player > 1) return;
    const char* key = player == 0 ? "Controls" : "ControlsP2";
    scan_section("GamepadMap", false, [&](const std::string& name, const std::string& raw) {
        if (!same_ci(name, key)) return false;
        const std::string value = raw.substr(0, raw.find('#'));
        size_t at = 0;
        // With "A,B" the first two entries are replaced and ten defaults stay. An empty token, as
        // in "A,,B", leaves its position unbound, and entries after the twelfth are ignored. An
        // empty value still makes one pass and clears the first entry.
        for (int pos = 0; pos < 12 && at <= value.size(); ++pos) {
            size_t comma = value.find(',', at);
            if (comma == std::string::npos) comma = value.size();
            // Cut to 47 characters to fit an entry with its terminator.
            const std::string token = trim_blanks(value.substr(at, comma - at)).substr(0, 47);
            std::snprintf(out[pos], 48, "%s", token.c_str());
            at = comma + 1;
        }
        return true;
    });
}

void snes_gamepad_read_controls(int player, char out[12][48]) {
    char list[12][48];
    snes_gamepad_read_config_order(player, list);
    // Reorders the stored list into screen order with the same table the labels use.
    for (int b = 0; b < 12; ++b) std::memcpy(out[b], list[kSnesUiToGamepadConfig[b]], 48);
}

}  // extern "C"

namespace {

std::string joined(const char list[12][48]) {
    std::string v;
    for (int i = 0; i < 12; ++i) {
        if (i) v += ", ";
        // Reads at most 47 characters, so an entry without a terminator is not overrun. Empty
        // entries still get their comma, which keeps later ones at their positions when the list
        // is read again.
        v += std::string(list[i], strnlen(list[i], 47));
    }
    return v;
}

// A value of config.ini's "Controller.<guid>" section; 1 when non-empty.
int snes_profile_get(const char* guid, const char* key, char* out, size_t size) {
    // Cleared first, so a missing key or GUID leaves an empty string and not old text.
    if (size) out[0] = '\0';
    if (!guid || !guid[0]) return 0;
    const std::string section = std::string("Controller.") + guid;
    int found = 0;
    scan_section(section.c_str(), true, [&](const std::string& name, const std::string& raw) {
        if (!same_ci(name, key)) return false;
        std::snprintf(out, size, "%s", trim_blanks(raw).c_str());
        found = out[0] != '\0';
        // The first matching entry ends the search even when it is empty, so an emptied key counts
        // as missing.
        return true;
    });
    return found;
}

void snes_profile_set(const char* guid, const char* key, const char* value) {
    // The GUID must not be null; callers return early when the player has none.
    const std::string section = std::string("Controller.") + guid;
    launcher_ini_kv_write(config_path(), section.c_str(), key, value);
}

// Pad names hold 63 characters.
void copy_name(char out[64], const char* name) {
    // The length is bounded first, so a longer name is cut and the terminator still fits at index
    // 63.
    const size_t n = strnlen(name, 63);
    std::memcpy(out, name, n);
    out[n] = '\0';
}

// SNES pads are handled for players 1 and 2, counted from 1, while the config list functions count
// from 0.
bool snes_player(const LauncherModel* m, int player) { return console(m) == "snes" && (player == 1 || player == 2); }

}  // namespace

extern "C" {

void snes_gamepad_write_config_order(int player, const char list[12][48]) {
    if (player < 0 || player > 1) return;
    launcher_ini_kv_write(config_path(), "GamepadMap", player == 0 ? "Controls" : "ControlsP2", joined(list).c_str());
}

void snes_gamepad_reset_player(int player) {
    // Writes the defaults out in full, replacing what the player's entry held.
    char list[12][48];
    for (int i = 0; i < 12; ++i) std::snprintf(list[i], 48, "%s", kSnesDefaultOrder[i]);
    snes_gamepad_write_config_order(player, list);
}

int launcher_binds_snes_profile_exists(LauncherModel* m, int player) {
    if (!snes_player(m, player)) return 0;
    char v[512];
    const char* guid = guid_of(m, player);
    // Either key is enough. A deleted profile has both emptied and therefore no longer counts as
    // existing.
    return snes_profile_get(guid, "Controls", v, sizeof v) || snes_profile_get(guid, "Name", v, sizeof v);
}

// Copies the profile of the player's pad into the live settings: its list to GamepadMap, its
// deadzone to the record and its name to the model. A profile without a list or name leaves the
// present one in place, but the deadzone is set in any case.
void launcher_binds_apply_snes_pad_profile(LauncherModel* m, int player) {
    if (!snes_player(m, player)) return;
    const char* guid = guid_of(m, player);
    if (!guid[0]) return;
    char v[512];
    if (snes_profile_get(guid, "Controls", v, sizeof v))
        launcher_ini_kv_write(config_path(), "GamepadMap", player == 1 ? "Controls" : "ControlsP2", v);
    // Used when the profile has no deadzone. A stored value is limited to 0 to 100, so 150 becomes
    // 100, and text that is not a number becomes 0.
    int32_t dz = 10;
    if (snes_profile_get(guid, "Deadzone", v, sizeof v)) {
        const long d = std::strtol(v, nullptr, 10);
        dz = int32_t(d < 0 ? 0 : d > 100 ? 100 : d);
    }
    *lm_settings_deadzone(&m->settings, player - 1) = dz;
    if (snes_profile_get(guid, "Name", v, sizeof v)) copy_name(m->pad_names[player - 1], v);
    // Comes after the list is written, because the labels are read back from config.ini.
    relabel(m, player);
}

// The reverse of launcher_binds_apply_snes_pad_profile: it stores the player's live list, deadzone
// and name under the pad's GUID.
void launcher_binds_save_snes_gamepad(LauncherModel* m, int player) {
    if (!snes_player(m, player)) return;
    const char* guid = guid_of(m, player);
    if (!guid[0]) return;
    char list[12][48];
    snes_gamepad_read_config_order(player - 1, list);
    snes_profile_set(guid, "Controls", joined(list).c_str());
    const int32_t d = *lm_settings_deadzone(&m->settings, player - 1);
    snes_profile_set(guid, "Deadzone", std::to_string(d < 0 ? 0 : d > 100 ? 100 : d).c_str());
    // An empty name is not written, so a name saved earlier survives.
    if (m->pad_names[player - 1][0]) snes_profile_set(guid, "Name", m->pad_names[player - 1]);
}

void launcher_binds_rename_snes_gamepad(LauncherModel* m, int player, const char* name) {
    if (!snes_player(m, player) || !name || !name[0]) return;
    const char* guid = guid_of(m, player);
    if (!guid[0]) return;
    snes_profile_set(guid, "Name", name);
    // Marks the name as chosen by the user and not reported by the pad.
    snes_profile_set(guid, "NameCustom", "1");
    copy_name(m->pad_names[player - 1], name);
}

void launcher_binds_delete_snes_gamepad(LauncherModel* m, int player) {
    if (!snes_player(m, player)) return;
    const char* guid = guid_of(m, player);
    if (!guid[0]) return;
    // The keys are emptied and not removed; snes_profile_get treats an empty value as missing, so
    // the profile is gone for its readers. The player's live list and name stay as they are.
    snes_profile_set(guid, "Controls", "");
    snes_profile_set(guid, "Name", "");
    snes_profile_set(guid, "Deadzone", "");
    snes_profile_set(guid, "NameCustom", "0");
}

// Works in two passes: players set to a gamepad but without an identity first receive a connected
// pad, and then the names are filled in. The second pass needs the GUIDs that the first one
// assigns.
void launcher_binds_hydrate_snes_pad_names(LauncherModel* m, const LauncherPadInfo* pads, int count) {
    if (!m || console(m) != "snes") return;
    // With no pad list, names can still come from saved profiles.
    if (!pads) count = 0;
    if (count > 0) {
        for (int player = 1; player <= 2; ++player) {
            // The other of the two players: 2 for player 1, and 1 for player 2.
            const int other = 3 - player;
            if (!on_gamepad(m, player) || guid_of(m, player)[0]) continue;
            for (int i = 0; i < count; ++i) {
                if (!pads[i].guid[0]) continue;
                // Keeps one pad from going to both players. Player 1 chooses first, so with two
                // different pads player 2 receives the second.
                if (on_gamepad(m, other) && std::strcmp(pads[i].guid, guid_of(m, other)) == 0) continue;
                launcher_model_set_source(m, player - 1, 2, int32_t(pads[i].instance_id), pads[i].name, pads[i].guid);
                // The source is set first because the profile is looked up by the player's GUID.
                launcher_binds_apply_snes_pad_profile(m, player);
                break;
            }
        }
    }
    for (int player = 1; player <= 2; ++player) {
        const char* guid = guid_of(m, player);
        if (!on_gamepad(m, player) || !guid[0]) continue;
        char v[512];
        // A name saved in the profile wins over the one the pad reports.
        if (snes_profile_get(guid, "Name", v, sizeof v)) {
            copy_name(m->pad_names[player - 1], v);
            continue;
        }
        for (int i = 0; i < count; ++i) {
            if (std::strcmp(pads[i].guid, guid) != 0) continue;
            copy_name(m->pad_names[player - 1], pads[i].name);
            m->pad_instance_ids[player - 1] = int32_t(pads[i].instance_id);
            break;
        }
    }
}

}  // extern "C"

// PSX and N64 controller profiles in input.ini.
namespace {

// The operations that the PSX and N64 profile stores have in common, so that saving, renaming and
// deleting are written once. The path is a function because it depends on the keybinds path in
// force when it is called.
struct PadStore {
    const char* console;
    const char* (*path)();
    void (*save_profile)(const char*, const char*, const char*, int, int);
    void (*rename)(const char*, const char*, const char*);
    void (*remove)(const char*, const char*);
    void (*name)(const char*, const char*, char*, size_t);
    int (*name_is_custom)(const char*, const char*);
};

// The initialisers go by position, so they must follow the member order of PadStore.
const PadStore kPsxStore = {"psx",
                            psx_ini,
                            vez_psx_pad_binds_save_profile,
                            vez_psx_pad_binds_rename,
                            vez_psx_pad_binds_delete,
                            vez_psx_pad_binds_name,
                            vez_psx_pad_binds_name_is_custom};
const PadStore kN64Store = {"n64",
                            n64_ini,
                            vez_n64_pad_binds_save_profile,
                            vez_n64_pad_binds_rename,
                            vez_n64_pad_binds_delete,
                            vez_n64_pad_binds_name,
                            vez_n64_pad_binds_name_is_custom};

bool usable(const char* name) { return name && name[0] && std::strcmp(name, "Gamepad") != 0; }

int32_t clamp_deadzone(int32_t d) { return d < 0 ? 0 : d > 100 ? 100 : d; }

void set_instance(LauncherModel* m, int p, int32_t id) {
    m->pad_instance_ids[p] = id;
    // The settings hold the id raised by one, so instance 0 is stored as 1. Both fields are set
    // here to keep them in step.
    m->settings.pad_instance_plus_one[p] = id + 1;
}

// The profile's own display name, empty when it has none.
std::string profile_name(const PadStore& s, const char* guid) {
    // Starts empty, so a store that writes nothing yields an empty name.
    char name[64] = "";
    s.name(s.path(), guid, name, sizeof name);
    return name;
}

bool claimed_by_other(LauncherModel* m, int player, const char* guid) {
    // An empty GUID identifies no pad and cannot be claimed.
    if (!guid || !guid[0]) return false;
    for (int q = 1; q <= 8; ++q)
        if (q != player && on_gamepad(m, q) && std::strcmp(guid_of(m, q), guid) == 0) return true;
    return false;
}

// Returns a pointer into the caller's array, or null when the pad is not connected. A count of 0
// leaves the array untouched, so it may then be null.
const LauncherPadInfo* connected(const LauncherPadInfo* pads, int count, const char* guid) {
    for (int i = 0; i < count; ++i)
        if (std::strcmp(pads[i].guid, guid) == 0) return &pads[i];
    return nullptr;
}

// A gamepad player of the store's console that has a pad identity.
bool pad_player(LauncherModel* m, const PadStore& s, int player) {
    // The range is tested before on_gamepad uses the player number to reach the settings. The
    // callers rely on this one test for model, console, range and identity.
    return m && console(m) == s.console && player >= 1 && player <= 8 && on_gamepad(m, player) &&
           guid_of(m, player)[0];
}

void save_gamepad(LauncherModel* m, const PadStore& s, int player) {
    if (!pad_player(m, s, player)) return;
    const int p = player - 1;
    const std::string guid = guid_of(m, player);
    char name[64];
    // A profile needs a name that can be told apart in a list, so a missing or general one is
    // replaced by a name made from the GUID.
    if (usable(m->pad_names[p]))
        copy_name(name, m->pad_names[p]);
    else
        launcher_pad_fallback_name(guid.c_str(), name);
    // The custom mark is read from the store and passed back, so saving does not turn a user's
    // name into a reported one or the reverse.
    s.save_profile(s.path(), guid.c_str(), name, s.name_is_custom(s.path(), guid.c_str()),
                   clamp_deadzone(*lm_settings_deadzone(&m->settings, p)));
    copy_name(m->pad_names[p], name);
}

void rename_gamepad(LauncherModel* m, const PadStore& s, int player, const char* name) {
    if (!name || !name[0] || !pad_player(m, s, player)) return;
    s.rename(s.path(), guid_of(m, player), name);
    copy_name(m->pad_names[player - 1], name);
}

void delete_gamepad(LauncherModel* m, const PadStore& s, int player) {
    if (!pad_player(m, s, player)) return;
    // Copied: moving a player to the keyboard clears its GUID.
    const std::string guid = guid_of(m, player);
    s.remove(s.path(), guid.c_str());
    // Several players may hold the same pad; each of them goes back to the keyboard, source 1,
    // because the profile they used is gone.
    for (int q = 1; q <= 8; ++q)
        if (on_gamepad(m, q) && guid == guid_of(m, q)) launcher_model_set_source(m, q - 1, 1, 0, nullptr, nullptr);
    relabel_all(m);
}

}  // namespace

extern "C" {

void launcher_pad_fallback_name(const char* guid, char out[64]) {
    // Builds a name from the end of the GUID. Below 8 characters it is used whole, so "abc" gives
    // "Controller abc"; a 32-character GUID shows an ellipsis and its last 8. Null and empty both
    // give plain "Controller".
    const size_t n = guid ? std::strlen(guid) : 0;
    if (n == 0)
        std::snprintf(out, 64, "Controller");
    else if (n < 8)
        std::snprintf(out, 64, "Controller %s", guid);
    else
        std::snprintf(out, 64, "Controller \u2026%s", guid + n - 8);
}

// Brings the visible gamepad players into line with the connected pads. A player without an
// identity is given a pad, or a remembered one when none is connected; then the instance id and
// name are refreshed. It may be run repeatedly, as players with an identity keep it.
void launcher_binds_sync_psx_pad_sources(LauncherModel* m, const LauncherPadInfo* pads, int count) {
    if (!m || console(m) != "psx") return;
    if (!pads || count < 0) count = 0;
    const int visible = launcher_model_visible_player_count(m);
    for (int player = 1; player <= visible; ++player) {
        if (!on_gamepad(m, player)) continue;
        const int p = player - 1;
        if (!guid_of(m, player)[0]) {
            if (count > 0) {
                // Prefers a pad with a GUID that no other player holds. If there is none, the
                // first pad is used, so two players can end up sharing it.
                const LauncherPadInfo* pick = &pads[0];
                for (int i = 0; i < count; ++i)
                    if (pads[i].guid[0] && !claimed_by_other(m, player, pads[i].guid)) {
                        pick = &pads[i];
                        break;
                    }
                launcher_model_set_source(m, p, 2, int32_t(pick->instance_id), pick->name, pick->guid);
            } else {
                // Nothing is connected, so the first remembered pad that no other player holds is
                // assigned, with instance 0.
                const int known = vez_psx_pad_binds_known_count(psx_ini());
                for (int k = 0; k < known; ++k) {
                    char guid[40], shown[64];
                    if (!vez_psx_pad_binds_known_at(psx_ini(), k, guid, sizeof guid, shown, sizeof shown)) continue;
                    if (claimed_by_other(m, player, guid)) continue;
                    char name[64];
                    const std::string own = profile_name(kPsxStore, guid);
                    if (usable(own.c_str()))
                        copy_name(name, own.c_str());
                    else
                        launcher_pad_fallback_name(guid, name);
                    launcher_model_set_source(m, p, 2, 0, name, guid);
                    break;
                }
            }
            // A pad without a GUID leaves the player without an identity, and the lookups below
            // need one.
            if (!guid_of(m, player)[0]) continue;
        }
        const std::string guid = guid_of(m, player);
        const LauncherPadInfo* pad = connected(pads, count, guid.c_str());
        const std::string own = profile_name(kPsxStore, guid.c_str());
        // For a pad that is away, the saved name comes first, then the name already shown, then
        // one made from the GUID.
        if (!pad) {
            if (usable(own.c_str()))
                copy_name(m->pad_names[p], own.c_str());
            else if (!usable(m->pad_names[p]))
                launcher_pad_fallback_name(guid.c_str(), m->pad_names[p]);
            set_instance(m, p, 0);
            continue;
        }
        set_instance(m, p, int32_t(pad->instance_id));
        // A name the user chose is not replaced by what the pad reports.
        if (vez_psx_pad_binds_name_is_custom(psx_ini(), guid.c_str())) {
            if (!own.empty()) copy_name(m->pad_names[p], own.c_str());
        } else if (usable(pad->name)) {
            // Compared before the copy overwrites the old name. The store is written only on a
            // change, so repeated syncs do not keep rewriting it.
            const bool changed = std::strcmp(m->pad_names[p], pad->name) != 0;
            copy_name(m->pad_names[p], pad->name);
            if (changed) vez_psx_pad_binds_remember(psx_ini(), guid.c_str(), m->pad_names[p], -1);
        }
    }
}

void launcher_binds_hydrate_psx_pad_names(LauncherModel* m) {
    if (!m || console(m) != "psx") return;
    for (int player = 1; player <= 8; ++player) {
        const int p = player - 1;
        // Only missing or general names are filled in; a real name already in the model is kept.
        if (!pad_player(m, kPsxStore, player) || usable(m->pad_names[p])) continue;
        const std::string own = profile_name(kPsxStore, guid_of(m, player));
        if (usable(own.c_str()))
            copy_name(m->pad_names[p], own.c_str());
        else
            launcher_pad_fallback_name(guid_of(m, player), m->pad_names[p]);
    }
}

void launcher_binds_apply_psx_pad_profile(LauncherModel* m, int player) {
    // The player counts from 0 here, unlike in the neighbouring functions, and is limited to 0 to
    // 7. The helpers that follow count from 1, hence p + 1.
    const int p = player < 0 ? 0 : player > 7 ? 7 : player;
    if (!pad_player(m, kPsxStore, p + 1)) return;
    const char* guid = guid_of(m, p + 1);
    const std::string own = profile_name(kPsxStore, guid);
    // Without a usable saved name the present one stays.
    if (usable(own.c_str())) copy_name(m->pad_names[p], own.c_str());
    *lm_settings_deadzone(&m->settings, p) = vez_psx_pad_binds_deadzone(psx_ini(), guid);
    relabel(m, p + 1);
}

void launcher_binds_save_psx_gamepad(LauncherModel* m, int player) {
    // Tested here as well as in save_gamepad, so that a refused save does not rebuild the labels.
    if (!pad_player(m, kPsxStore, player)) return;
    save_gamepad(m, kPsxStore, player);
    relabel(m, player);
}

void launcher_binds_save_psx_keyboard(LauncherModel* m, int player) {
    if (!m || console(m) != "psx" || player < 1 || player > 8) return;
    // Saves the keybinds file as a whole; the player only decides which labels are rebuilt.
    vez_psx_binds_save(keybinds("keybinds.ini"));
    relabel(m, player);
}

void launcher_binds_rename_psx_gamepad(LauncherModel* m, int player, const char* name) {
    rename_gamepad(m, kPsxStore, player, name);
}

void launcher_binds_delete_psx_gamepad(LauncherModel* m, int player) { delete_gamepad(m, kPsxStore, player); }

// Settles the gamepad players before the game starts: it assigns pads to those without an identity
// and saves a profile for each one that has one. Unlike the sync, it covers all eight players and
// not just the visible ones.
void launcher_binds_prepare_psx_launch(LauncherModel* m, const LauncherPadInfo* pads, int count) {
    if (!m || console(m) != "psx") return;
    if (!pads || count < 0) count = 0;
    for (int player = 1; player <= 8; ++player) {
        if (!on_gamepad(m, player)) continue;
        const int p = player - 1;
        if (!guid_of(m, player)[0] && count > 0) {
            const LauncherPadInfo* pick = &pads[0];
            for (int i = 0; i < count; ++i) {
                bool taken = false;
                // Only lower-numbered players are compared. With two different pads and three
                // players lacking an identity, the first two get one each and the third falls back
                // to the first pad.
                for (int q = 1; q < player && !taken; ++q)
                    taken = on_gamepad(m, q) && std::strcmp(guid_of(m, q), pads[i].guid) == 0;
                if (!taken) {
                    pick = &pads[i];
                    break;
                }
            }
            launcher_model_set_source(m, p, 2, int32_t(pick->instance_id), pick->name, pick->guid);
        }
        if (!guid_of(m, player)[0]) continue;
        const std::string guid = guid_of(m, player);
        const int custom = vez_psx_pad_binds_name_is_custom(psx_ini(), guid.c_str());
        char name[64];
        // A custom name is taken from the store. Otherwise the connected pad's own name wins over
        // the model's, which serves when the pad is away.
        if (custom) {
            const std::string own = profile_name(kPsxStore, guid.c_str());
            if (!own.empty())
                copy_name(name, own.c_str());
            else
                launcher_pad_fallback_name(guid.c_str(), name);
        } else {
            if (usable(m->pad_names[p]))
                copy_name(name, m->pad_names[p]);
            else
                launcher_pad_fallback_name(guid.c_str(), name);
            const LauncherPadInfo* pad = connected(pads, count, guid.c_str());
            if (pad && pad->name[0]) {
                copy_name(name, pad->name);
                copy_name(m->pad_names[p], pad->name);
                set_instance(m, p, int32_t(pad->instance_id));
            }
        }
        // Written even when nothing was edited, so the store has the name and deadzone of each
        // assigned pad at launch.
        vez_psx_pad_binds_save_profile(psx_ini(), guid.c_str(), name, custom,
                                       clamp_deadzone(*lm_settings_deadzone(&m->settings, p)));
    }
}

int launcher_binds_psx_known_count(void) { return vez_psx_pad_binds_known_count(psx_ini()); }

int launcher_binds_psx_known_at(int position, char* guid, size_t guid_size, char* name, size_t name_size) {
    return vez_psx_pad_binds_known_at(psx_ini(), position, guid, guid_size, name, name_size);
}

int launcher_binds_psx_name_is_custom(const char* guid) {
    // Null and empty GUIDs answer 0 without asking the store.
    return guid && guid[0] ? vez_psx_pad_binds_name_is_custom(psx_ini(), guid) : 0;
}

void launcher_binds_save_n64_gamepad(LauncherModel* m, int player) {
    if (!pad_player(m, kN64Store, player)) return;
    save_gamepad(m, kN64Store, player);
    // Other players may use a pad with the same GUID, so the labels of all are rebuilt.
    relabel_all(m);
}

void launcher_binds_rename_n64_gamepad(LauncherModel* m, int player, const char* name) {
    // No relabelling is needed, since a pad's name is not part of its binding labels.
    rename_gamepad(m, kN64Store, player, name);
}

void launcher_binds_delete_n64_gamepad(LauncherModel* m, int player) { delete_gamepad(m, kN64Store, player); }

}  // extern "C"
