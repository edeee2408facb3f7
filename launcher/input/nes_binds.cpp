// Only a missing keybinds.ini is replaced by the default file: one that
// exists but cannot be read keeps the user's text, and the defaults stay in
// memory.
#include "launcher/input/nes_binds.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/input/generic_kb_binds.h"
#include "launcher/input/ini_kv.h"
#include "launcher/input/ini_lines.h"
#include "runtime/host/file_write.h"
#include "runtime/host/text_util.h"

// Keeps the NES player keys, camera keys and zapper switches in memory and in an INI file that
// stores keys by name, not number. load sets defaults, then either writes a complete default file
// when none exists or lays the file's lines over the defaults and adds the camera keys it lacks.
// Setters change memory and then write the keys concerned through launcher_ini_kv_write, which
// leaves the rest of the file alone. key_name turns codes into text on the way out, and
// tesselui_keybinds_name_to_code turns text into codes on the way in.
extern "C" const char* const kNesButtonName[VEZ_NES_BUTTONS] = {"up", "down", "left",  "right",
                                                                 "a",  "b",    "start", "select"};
// The position is the camera index in the defaults, the binds and the seen flags; these names are
// also the keys in the file.
extern "C" const char* const kNesCameraKeyName[VEZ_NES_CAMERA_KEYS] = {
    "look_up",  "look_down", "look_left",      "look_right",    "roll_left", "roll_right",
    "zoom_in",  "zoom_out",  "sprite_smaller", "sprite_larger", "reset",     "toggle"};

namespace {

// Entries follow kNesButtonName, so the fifth, 29, is "a" for the first player.
const int32_t kNesDefaultsP1[VEZ_NES_BUTTONS] = {82, 81, 80, 79, 29, 27, 40, 49};
const int32_t kNesDefaultsP2[VEZ_NES_BUTTONS] = {26, 22, 4, 7, 14, 15, 49, 229};
const int32_t kNesCameraDefaults[VEZ_NES_CAMERA_KEYS] = {96, 90, 92, 94, 95, 97, 87, 86, 89, 91, 93, 98};

int32_t s_nes_binds[VEZ_NES_PLAYERS][VEZ_NES_BUTTONS];
int32_t s_nes_camera_binds[VEZ_NES_CAMERA_KEYS];
// Marks the camera keys found in the file, so that the end of load adds only the others.
bool s_nes_camera_seen[VEZ_NES_CAMERA_KEYS];
int32_t s_nes_zapper_mouse = 1, s_nes_zapper_crosshair = 1;
bool s_loaded;

const char* path_of(const char* path) { return path && path[0] ? path : "keybinds.ini"; }

const char* key_name(int32_t code) { return tesselui_keybinds_code_name(code); }

// Any player after the second starts with every button at 0.
void player_defaults(int player) {
    for (int b = 0; b < VEZ_NES_BUTTONS; ++b)
        s_nes_binds[player][b] = player == 0 ? kNesDefaultsP1[b] : player == 1 ? kNesDefaultsP2[b] : 0;
}

// Clears the seen flags too, so each load judges its file afresh.
void set_defaults() {
    for (int p = 0; p < VEZ_NES_PLAYERS; ++p) player_defaults(p);
    std::memcpy(s_nes_camera_binds, kNesCameraDefaults, sizeof s_nes_camera_binds);
    std::memset(s_nes_camera_seen, 0, sizeof s_nes_camera_seen);
    s_nes_zapper_mouse = 1;
    s_nes_zapper_crosshair = 1;
}

using Kelvane::lower;
using Kelvane::trim;

// The comparison is exact; load lowers the key first and the name tables are lower case, so "Up"
// in a file still matches.
int find_name(const char* const* names, int count, const std::string& key) {
    for (int i = 0; i < count; ++i)
        if (key == names[i]) return i;
    return -1;
}

// Writes the key tables as they stand. load calls it right after set_defaults, so they hold the
// defaults.
void write_default_file(const char* path) {
    std::string t =
        "# NES Controller Keybinds\n"
        "# Edit key names to customize. Use SDL key names.\n"
        "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
        "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n"
        "\n";
    // Button indices in the order the file shows them: a, b, select, start, up, down, left, right.
    static const int k_file_order[VEZ_NES_BUTTONS] = {4, 5, 7, 6, 0, 1, 2, 3};
    char line[128];
    // Only two player sections are written here; another player's section is added when one of its
    // buttons is first set.
    for (int p = 0; p < 2; ++p) {
        std::snprintf(line, sizeof line, "[player%d]\n", p + 1);
        t += line;
        for (int b : k_file_order) {
            std::snprintf(line, sizeof line, "%s = %s\n", kNesButtonName[b], key_name(s_nes_binds[p][b]));
            t += line;
        }
        t += "\n";
    }
    t += "[zapper]\n"
         "# Mouse as the Zapper light gun (default on for Zapper games):\n"
         "# left click = trigger, mouse position = aim.  Set false to disable.\n";
    t += std::string("mouse = ") + (s_nes_zapper_mouse ? "true" : "false") + "\n";
    t += "# Show a crosshair at the aim point (and hide the OS cursor).\n";
    t += std::string("crosshair = ") + (s_nes_zapper_crosshair ? "true" : "false") + "\n\n";
    t += "[camera]\n"
         "# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n";
    for (int i = 0; i < VEZ_NES_CAMERA_KEYS; ++i) {
        std::snprintf(line, sizeof line, "%s = %s\n", kNesCameraKeyName[i], key_name(s_nes_camera_binds[i]));
        t += line;
    }
    t += "\n"
         "# Gamepad bindings (SDL game-controller button names).\n"
         "# Values may list multiple buttons separated by commas, e.g. \"a, b\".\n"
         "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
         "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n"
         "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
         "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).\n"
         "\n";
    // The gamepad sections are fixed text. load passes over them, because their names select no
    // section there.
    for (int g = 1; g <= 2; ++g) {
        std::snprintf(line, sizeof line, "[gamepad%d]\n", g);
        t += line;
        t += "a = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
             "right = dpright\ndeadzone = 16000\nanalog = true\n\n";
    }
    std::string error;
    if (!psx::atomic_write_file(path, t.data(), t.size(), &error))
        std::fprintf(stderr, "[nes_binds] %s not written (%s); the defaults stay in memory\n", path, error.c_str());
}

// kNone covers text before the first header and sections that load does not use.
enum Section { kNone, kPlayer, kZapper, kCamera };

void load(const char* path) {
    set_defaults();
    // Set before the read, so each early return below still counts as loaded and the defaults stay
    // in use.
    s_loaded = true;
    std::vector<std::string> lines;
    const int got = launcher_ini::read_lines(path, &lines);
    // The default file already holds all camera keys, so the step that adds them is not needed.
    if (got == 0) return write_default_file(path);
    if (got < 0) {
        std::fprintf(stderr, "[nes_binds] %s could not be read; it stays as it is, the defaults are used\n", path);
        // Returning here also skips adding camera keys, so nothing is written to a file that could
        // not be read.
        return;
    }
    Section section = kNone;
    int player = 0;
    for (const std::string& raw : lines) {
        const std::string line = trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            // For "[player2]" the ']' is at 8, so seven characters from position 1 give "player2".
            // Without a ']' the rest of the line is the name.
            const std::string name = line.substr(1, line.find(']') == std::string::npos ? std::string::npos
                                                                                         : line.find(']') - 1);
            // Cleared first, so an unknown header ends the section before it.
            section = kNone;
            if (name == "zapper") section = kZapper;
            if (name == "camera") section = kCamera;
            for (int p = 0; p < VEZ_NES_PLAYERS; ++p)
                if (name == "player" + std::to_string(p + 1)) section = kPlayer, player = p;
            continue;
        }
        const size_t eq = line.find('=');
        // Lines outside the known sections, or without '=', are skipped.
        if (section == kNone || eq == std::string::npos) continue;
        // Only the key is lowered; the value keeps its case for the key name lookup.
        const std::string key = lower(trim(line.substr(0, eq))), value = trim(line.substr(eq + 1));
        if (section == kPlayer) {
            const int b = find_name(kNesButtonName, VEZ_NES_BUTTONS, key);
            if (b >= 0) s_nes_binds[player][b] = tesselui_keybinds_name_to_code(value.c_str());
        } else if (section == kZapper) {
            // "true", "1" and "yes" in any case switch it on, and any other value switches it off.
            const std::string v = lower(value.substr(0, 15));
            const int32_t on = v == "true" || v == "1" || v == "yes";
            if (key == "mouse") s_nes_zapper_mouse = on;
            if (key == "crosshair") s_nes_zapper_crosshair = on;
        } else {
            const int i = find_name(kNesCameraKeyName, VEZ_NES_CAMERA_KEYS, key);
            if (i >= 0) {
                s_nes_camera_binds[i] = tesselui_keybinds_name_to_code(value.c_str());
                // Set whatever code the name gave, so a line the user wrote is not replaced by the
                // default below.
                s_nes_camera_seen[i] = true;
            }
        }
    }
    // An older file gains the camera keys it lacks, once.
    for (int i = 0; i < VEZ_NES_CAMERA_KEYS; ++i)
        if (!s_nes_camera_seen[i]) launcher_ini_kv_write(path, "camera", kNesCameraKeyName[i], key_name(kNesCameraDefaults[i]));
}

// The path counts only until the first load; after that the tables answer.
void ensure(const char* path) {
    if (!s_loaded) load(path_of(path));
}

// Sections count from 1: player 0 is written to "[player1]".
void write_button(const char* path, int player, int button) {
    const std::string section = "player" + std::to_string(player + 1);
    launcher_ini_kv_write(path_of(path), section.c_str(), kNesButtonName[button], key_name(s_nes_binds[player][button]));
}

void write_camera(const char* path, int index) {
    launcher_ini_kv_write(path_of(path), "camera", kNesCameraKeyName[index], key_name(s_nes_camera_binds[index]));
}

}  // namespace

extern "C" {

// Leaves defaults in memory but marked unloaded, so the next ensure reads the file.
void vez_nes_binds_reset_for_test(void) {
    set_defaults();
    s_loaded = false;
}

void vez_nes_binds_init(const char* path) { load(path_of(path)); }

int32_t vez_nes_binds_get(const char* path, int player, int button) {
    // Runs before the range check, so even a call with a bad index loads the file, or creates it
    // when missing.
    ensure(path);
    if (player < 0 || player >= VEZ_NES_PLAYERS || button < 0 || button >= VEZ_NES_BUTTONS) return 0;
    return s_nes_binds[player][button];
}

void vez_nes_binds_set(const char* path, int player, int button, int32_t key) {
    // Loading after the change would put the file's old key back over the new one.
    ensure(path);
    if (player < 0 || player >= VEZ_NES_PLAYERS || button < 0 || button >= VEZ_NES_BUTTONS) return;
    s_nes_binds[player][button] = key;
    write_button(path, player, button);
}

void vez_nes_binds_reset(const char* path, int player) {
    ensure(path);
    if (player < 0 || player >= VEZ_NES_PLAYERS) return;
    player_defaults(player);
    // Each button is its own read and rewrite of the file, so a failure partway leaves the earlier
    // buttons reset there, while memory holds the full reset.
    for (int b = 0; b < VEZ_NES_BUTTONS; ++b) write_button(path, player, b);
}

void vez_nes_zapper_get(const char* path, int32_t* mouse_out, int32_t* crosshair_out) {
    ensure(path);
    // Either pointer may be null when the caller wants just one of the switches.
    if (mouse_out) *mouse_out = s_nes_zapper_mouse;
    if (crosshair_out) *crosshair_out = s_nes_zapper_crosshair;
}

void vez_nes_zapper_set(const char* path, int32_t mouse, int32_t crosshair) {
    s_nes_zapper_mouse = mouse != 0;
    s_nes_zapper_crosshair = crosshair != 0;
    // Written as words that load reads back as on and off.
    launcher_ini_kv_write(path_of(path), "zapper", "mouse", s_nes_zapper_mouse ? "true" : "false");
    launcher_ini_kv_write(path_of(path), "zapper", "crosshair", s_nes_zapper_crosshair ? "true" : "false");
}

int32_t vez_nes_camera_bind_get(const char* path, int index) {
    ensure(path);
    // An index out of range gives 0.
    return index >= 0 && index < VEZ_NES_CAMERA_KEYS ? s_nes_camera_binds[index] : 0;
}

void vez_nes_camera_bind_set(const char* path, int index, int32_t key) {
    ensure(path);
    // A bad index changes neither memory nor the file, apart from what the first load may write.
    if (index < 0 || index >= VEZ_NES_CAMERA_KEYS) return;
    s_nes_camera_binds[index] = key;
    write_camera(path, index);
}

void vez_nes_camera_bind_reset(const char* path) {
    ensure(path);
    // Memory is reset in one copy first, because write_camera takes each value from the table.
    std::memcpy(s_nes_camera_binds, kNesCameraDefaults, sizeof s_nes_camera_binds);
    for (int i = 0; i < VEZ_NES_CAMERA_KEYS; ++i) write_camera(path, i);
}

}  // extern "C"
