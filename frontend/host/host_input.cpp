/*
 * Turns SDL gamepads, the keyboard and input.ini into what the emulated pad reports: a button
 * word, stick bytes, a connection and a type. load_input_maps fills the default map and the
 * per-GUID maps, refresh_player_devices opens player 1's device and sets up SIO port 0, and the
 * button and stick readers then go through the map that controller_map_for picks. These steps
 * share g_players[0], the maps and the deadzones. The rest tests gamepad shortcuts, applies held
 * pad words and drives wheel force feedback through a replaceable table of haptic calls.
 */
#include "frontend/host/host_input.h"

#include <SDL.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <unordered_map>

#include "frontend/frontend_services.h"
#include "frontend/host/host_haptic.h"
#include "frontend/host/host_input_services.h"
#include "frontend/host/host_osd_blit.h"
#include "frontend/host/keybinds.h"
#include "frontend/host/local_mouse.h"
#include "frontend/host/pad_pipeline.h"
#include "runtime/devices/sio/pad.h"
#include "runtime/diag/hooks.h"
#include "runtime/host/env.h"
#include "runtime/host/file_write.h"
#include "runtime/host/text_util.h"
#include "runtime/state/netplay.h"

using Kelvane::lower;
using Kelvane::trim;

extern "C" {
PlayerInput g_players[1];
// About a tenth of the axis range of 32767. It is used where a player or caller gives no positive
// deadzone of its own.
int32_t controller_deadzone = 3277;
int32_t controller_anti_deadzone = 0;
bool g_jogcon_ffb = false;
bool g_jogcon_ffb_invert = false;
}

namespace {

// One row per input: its key in input.ini, the pad bits it clears, the bits it clears only outside
// analog mode, and its default source list.
struct InputDef {
    const char* name;
    uint16_t mask;
    uint16_t dpad_mask;
    const char* source;
};

// The order matters: the k_ls_ and k_rs_ indices count into these rows, and each stick's four rows
// must stay up, down, left, right. The ls_ rows carry the D-pad's bits, so the left stick works as
// a D-pad in digital mode.
const InputDef k_inputs[PSX_MAP_INPUTS] = {
    {"up", 0x0010, 0, "dpup"},
    {"down", 0x0040, 0, "dpdown"},
    {"left", 0x0080, 0, "dpleft"},
    {"right", 0x0020, 0, "dpright"},
    {"cross", 0x4000, 0, "a"},
    {"circle", 0x2000, 0, "b"},
    {"square", 0x8000, 0, "x"},
    {"triangle", 0x1000, 0, "y"},
    {"l1", 0x0400, 0, "leftshoulder"},
    {"r1", 0x0800, 0, "rightshoulder"},
    {"l2", 0x0100, 0, "lefttrigger"},
    {"r2", 0x0200, 0, "righttrigger"},
    {"l3", 0x0002, 0, "leftstick"},
    {"r3", 0x0004, 0, "rightstick"},
    {"start", 0x0008, 0, "start"},
    {"select", 0x0001, 0, "back"},
    {"ls_up", 0, 0x0010, "lefty-"},
    {"ls_down", 0, 0x0040, "lefty+"},
    {"ls_left", 0, 0x0080, "leftx-"},
    {"ls_right", 0, 0x0020, "leftx+"},
    {"rs_up", 0, 0, "righty-"},
    {"rs_down", 0, 0, "righty+"},
    {"rs_left", 0, 0, "rightx-"},
    {"rs_right", 0, 0, "rightx+"},
};

// ControllerSource kinds. An axis has two, one for each direction, because half an axis acts as
// one button.
enum { k_ls_up = 16, k_ls_down, k_ls_left, k_ls_right, k_rs_up, k_rs_down, k_rs_left, k_rs_right };
enum { k_kind_none = 0, k_kind_button = 1, k_kind_axis_pos = 2, k_kind_axis_neg = 3 };

PsxButtonMap controller_map[PSX_MAP_INPUTS];
// Keyed by the lowercase SDL GUID. Each vector holds PSX_MAP_INPUTS entries in the order of
// k_inputs, so it can be used like controller_map.
std::unordered_map<std::string, std::vector<PsxButtonMap>> controller_maps_by_guid;

const EnvFlag s_dev_input{"PSX_DEV_INPUT", ENV_WORD, 0};
// -1 until the switch has been parsed, then the number of ports held; 0 leaves the pads alone.
int s_hold_ports = -1;
uint16_t s_hold_words[2] = {0xFFFF, 0xFFFF};
const EnvInt s_hold_frames{"PSX_HOLD_PADS_FRAMES", 0, 0, INT32_MAX, ENV_WHOLE};
uint64_t s_hold_since = 0;  // host frame of the first held word
const PsxHapticBackend* s_test_backend = nullptr;
std::string s_maps_path;  // the input.ini the maps were last read from

SDL_GameController* pad_of(const PlayerInput* p) { return static_cast<SDL_GameController*>(p->gamepad); }

// Masks and names come from k_inputs, and loading a file replaces just the sources. An input the
// file does not mention therefore keeps its default.
void reset_default_map() {
    for (int i = 0; i < PSX_MAP_INPUTS; ++i) {
        controller_map[i].mask = k_inputs[i].mask;
        controller_map[i].name = k_inputs[i].name;
        controller_map[i].dpad_mask = k_inputs[i].dpad_mask;
        controller_map[i].sources = parse_source_list(k_inputs[i].source);
    }
}

bool source_active(SDL_GameController* pad, const ControllerSource& s, int32_t t, bool analog,
                   uint32_t ignored) {
    switch (s.kind) {
    case k_kind_button:
        // The ignore mask has 32 bits, so the index is checked first: a shift by 32 or more is
        // undefined.
        if (s.index <= 31 && (ignored & (1u << s.index))) return false;
        return SDL_GameControllerGetButton(pad, SDL_GameControllerButton(s.index)) != 0;
    case k_kind_axis_pos:
    case k_kind_axis_neg: {
        // In analog mode the sticks report as sticks, not buttons.
        if (analog && s.index <= 3) return false;
        // The threshold itself does not count. With t = 3277, a reading of 3277 is idle and 3278
        // is pressed.
        const int v = SDL_GameControllerGetAxis(pad, SDL_GameControllerAxis(s.index));
        return s.kind == k_kind_axis_pos ? v > t : v < -t;
    }
    default: return false;
    }
}

bool entry_active(SDL_GameController* pad, const PsxButtonMap& e, int32_t t, bool analog, uint32_t ignored) {
    for (const ControllerSource& s : e.sources)
        if (source_active(pad, s, t, analog, ignored)) return true;
    return false;
}

// True when the entry is exactly this one axis direction and nothing else, the sign that a stick
// is mapped straight through.
bool single_source(const PsxButtonMap& e, int kind, int axis) {
    return e.sources.size() == 1 && e.sources[0].kind == kind && e.sources[0].index == axis;
}

// Reads one stick from four map entries starting at `first`. If they are the plain directions of
// the given axes, the stick keeps its proportional travel; any other mapping, such as buttons,
// gives full deflection. Outputs with no active direction are not written in that case, so the
// caller must centre them first.
void stick_from_map(const PlayerInput* p, const PsxButtonMap* map, int first, int axis_x, int axis_y, uint8_t* ox,
                    uint8_t* oy) {
    SDL_GameController* pad = pad_of(p);
    // A positive deadzone of the player's wins; otherwise the one from input.ini applies.
    const int32_t dz = p->deadzone > 0 ? p->deadzone : controller_deadzone;
    const PsxButtonMap& up = map[first];
    const PsxButtonMap& down = map[first + 1];
    const PsxButtonMap& left = map[first + 2];
    const PsxButtonMap& right = map[first + 3];
    if (single_source(up, k_kind_axis_neg, axis_y) && single_source(down, k_kind_axis_pos, axis_y) &&
        single_source(left, k_kind_axis_neg, axis_x) && single_source(right, k_kind_axis_pos, axis_x)) {
        const int16_t x = SDL_GameControllerGetAxis(pad, SDL_GameControllerAxis(axis_x));
        const int16_t y = SDL_GameControllerGetAxis(pad, SDL_GameControllerAxis(axis_y));
        psx_stick_to_dualshock(x, y, dz, controller_anti_deadzone, ox, oy);
        return;
    }
    // Analog is passed as false so that stick axes still count as sources here. Later lines win:
    // with left and right both held the result is 255.
    if (entry_active(pad, left, dz, false, 0)) *ox = 0;
    if (entry_active(pad, right, dz, false, 0)) *ox = 255;
    if (entry_active(pad, up, dz, false, 0)) *oy = 0;
    if (entry_active(pad, down, dz, false, 0)) *oy = 255;
}

std::string guid_string(SDL_Joystick* js) {
    char buf[64] = {0};
    if (js) SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(js), buf, sizeof buf);
    return buf;
}

std::string guid_string_for_index(int index) {
    char buf[64] = {0};
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), buf, sizeof buf);
    return buf;
}

const char* const k_ini_text =
    "; Kelvane input mapping. PSX buttons are active when any listed source is pressed.\n"
    "; Sources use SDL/Xbox names: a,b,x,y,back,start,leftshoulder,rightshoulder,\n"
    "; lefttrigger[/+],righttrigger[/+],leftstick,rightstick (stick clicks -> L3/R3),\n"
    "; dpup,dpdown,dpleft,dpright,leftx-/leftx+/lefty-/lefty+.\n"
    "; Axis capture may append +/\xE2\x88\x92; both forms are accepted. PSX slots are digital.\n"
    "; Optional per-device overrides: [mapping.<sdl-guid>].\n"
    "\n"
    "[controller]\n"
    "enabled = true\n"
    "device = 0\n"
    "deadzone = 3277\n"
    "\n"
    "[mapping]\n";

// Written from k_inputs, so a new file says the same as the built-in mapping.
void write_default_ini(const std::string& path) {
    std::string text = k_ini_text;
    for (const InputDef& d : k_inputs) text += std::string(d.name) + " = " + d.source + "\n";
    psx::atomic_write_file(path, text.data(), text.size());  // a failure keeps the defaults
}

// The whole file, or false with errno set when it cannot be read.
bool read_whole_file(const std::string& path, std::string& out) {
    // The e flag marks the descriptor close-on-exec, so a relaunched process does not inherit it.
    FILE* f = std::fopen(path.c_str(), "re");
    if (!f) return false;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    // Kept before fclose, which may change errno. The caller uses it to tell a missing file from
    // an unreadable one.
    const int why = errno;
    std::fclose(f);
    if (failed) errno = why ? why : EIO;
    return !failed;
}

// The folder with its separator: /opt/game/run gives /opt/game/. A bare name gives an empty
// string, which makes input.ini relative to the working directory.
std::string exe_folder(const char* exe_path) {
    if (!exe_path || !exe_path[0]) return std::string();
    const std::string p(exe_path);
    const size_t sep = p.find_last_of("/\\");
    return sep == std::string::npos ? std::string() : p.substr(0, sep + 1);
}

std::string ini_path_for(const char* exe_path) { return exe_folder(exe_path) + "input.ini"; }

// ---- SDL haptic calls, behind a seam so the open and play rules can be tested ----
int haptic_sdl_ready() {
    // Starts the haptic subsystem on first need. A failure is not remembered, so the next call
    // tries again.
    if (SDL_WasInit(SDL_INIT_HAPTIC)) return 1;
    return SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
}

const HostHapticCalls k_sdl_haptic = {
    haptic_sdl_ready,    SDL_HapticOpenFromJoystick, SDL_HapticQuery,   SDL_HapticNewEffect, SDL_HapticUpdateEffect,
    SDL_HapticRunEffect, SDL_HapticStopEffect,       SDL_HapticStopAll, SDL_HapticClose,
};
const HostHapticCalls* s_haptic = &k_sdl_haptic;

// A push along the first axis; the sign of the level picks the side. Zeroing the struct first
// leaves the delay and the envelope off.
SDL_HapticEffect constant_effect(uint32_t length, int16_t level) {
    SDL_HapticEffect e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_HAPTIC_CONSTANT;
    e.constant.direction.type = SDL_HAPTIC_CARTESIAN;
    e.constant.direction.dir[0] = 1;
    e.constant.length = length;
    e.constant.level = level;
    return e;
}

// Equal coefficients and full saturation on both sides make the spring pull evenly back to its
// centre, which stays at zero.
SDL_HapticEffect spring_effect(uint32_t length, int16_t coefficient) {
    SDL_HapticEffect e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_HAPTIC_SPRING;
    e.condition.direction.type = SDL_HAPTIC_CARTESIAN;
    e.condition.length = length;
    e.condition.right_sat[0] = 0xFFFF;
    e.condition.left_sat[0] = 0xFFFF;
    e.condition.right_coeff[0] = coefficient;
    e.condition.left_coeff[0] = coefficient;
    return e;
}

// Plays a command on the effects made when the device was opened: new values are uploaded, then
// the effect is run once for duration_ms. A zero strength stops that effect. An id of -1 means the
// device lacks it, so a wheel with just one of the two still gets its half.
void sdl_haptic_play(void* context, const PsxJogconFfb* cmd, uint32_t duration_ms) {
    auto* rec = static_cast<PsxJogconHaptic*>(context);
    if (!rec || !rec->haptic || !cmd) return;
    SDL_Haptic* h = static_cast<SDL_Haptic*>(rec->haptic);
    if (rec->constant_id >= 0) {
        if (cmd->constant != 0) {
            SDL_HapticEffect e = constant_effect(duration_ms, cmd->constant);
            s_haptic->update_effect(h, rec->constant_id, &e);
            s_haptic->run_effect(h, rec->constant_id, 1);
        } else {
            s_haptic->stop_effect(h, rec->constant_id);
        }
    }
    if (rec->spring_id >= 0) {
        if (cmd->spring != 0) {
            SDL_HapticEffect e = spring_effect(duration_ms, cmd->spring);
            s_haptic->update_effect(h, rec->spring_id, &e);
            s_haptic->run_effect(h, rec->spring_id, 1);
        } else {
            s_haptic->stop_effect(h, rec->spring_id);
        }
    }
}

void sdl_haptic_stop(void* context) {
    auto* rec = static_cast<PsxJogconHaptic*>(context);
    if (rec && rec->haptic) s_haptic->stop_all(static_cast<SDL_Haptic*>(rec->haptic));
}

PsxHapticBackend player_backend(PlayerInput* p) {
    // The test backend comes first, so the play and stop rules can run without a device.
    if (s_test_backend) return *s_test_backend;
    PsxHapticBackend b;
    psx_jogcon_haptic_backend(&b, &p->jogcon);
    return b;
}

void player_defaults(PlayerInput* p) {
    *p = PlayerInput{};
    p->mode = 1;
    // Zero is a valid SDL instance id and a valid effect id, so the empty values below must be -1.
    // Without them an empty record would seem to name a real device or effect.
    p->deadzone = 3277;
    p->instance_id = -1;
    p->remembered_instance_id = -1;
    p->jogcon.constant_id = -1;
    p->jogcon.spring_id = -1;
}

// Runs during static initialisation, so the player and the default map are usable before any file
// is loaded. It must stay below controller_map and g_players, which have to be constructed first.
struct Init {
    Init() {
        player_defaults(&g_players[0]);
        reset_default_map();
    }
} s_init;

// Callers test up to 26 buttons; one beyond SDL's count reads as released instead of being passed
// to SDL.
bool button_held(SDL_GameController* pad, int button) {
    return button < SDL_CONTROLLER_BUTTON_MAX && SDL_GameControllerGetButton(pad, SDL_GameControllerButton(button));
}

}  // namespace

PsxButtonMap* controller_default_map(void) { return controller_map; }

// Expects the GUID already in lowercase, since the lookup is exact. The pointer lasts until the
// maps are cleared by the next load or reset.
PsxButtonMap* controller_guid_map(const char* guid_lower) {
    auto it = controller_maps_by_guid.find(guid_lower ? guid_lower : "");
    return it == controller_maps_by_guid.end() ? nullptr : it->second.data();
}

size_t controller_guid_map_count(void) { return controller_maps_by_guid.size(); }

// Splits a comma list into sources, ignoring case and spaces. "a, leftx-" gives button A and the
// negative half of the left X axis. Unknown names are skipped, and "none" or an empty list gives
// no sources, which leaves the input released.
std::vector<ControllerSource> parse_source_list(const char* list) {
    std::vector<ControllerSource> out;
    if (!list) return out;
    std::string all(list);
    size_t start = 0;
    while (start <= all.size()) {
        const size_t comma = all.find(',', start);
        std::string item =
            lower(trim(all.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        // Past the last item start goes beyond the size, which ends the loop; start equal to the
        // size still means one empty item, as after a trailing comma.
        start = comma == std::string::npos ? all.size() + 1 : comma + 1;
        if (item.empty() || item == "none" || item == "disabled") continue;
        int dir = 0;
        // Takes a direction sign off the end, so "leftx-" becomes "leftx" with dir -1. A sign with
        // no name before it is left in place.
        if (item.size() > 1 && (item.back() == '+' || item.back() == '-')) {
            const unsigned char before = static_cast<unsigned char>(item[item.size() - 2]);
            if (std::isalnum(before) || before == '_') {
                dir = item.back() == '+' ? 1 : -1;
                item.pop_back();
            }
        }
        auto button = [&out](int b) { out.push_back({k_kind_button, b}); };
        auto axis = [&out](int a, int d) { out.push_back({d < 0 ? k_kind_axis_neg : k_kind_axis_pos, a}); };
        if (item == "a") button(SDL_CONTROLLER_BUTTON_A);
        else if (item == "b") button(SDL_CONTROLLER_BUTTON_B);
        else if (item == "x") button(SDL_CONTROLLER_BUTTON_X);
        else if (item == "y") button(SDL_CONTROLLER_BUTTON_Y);
        else if (item == "back" || item == "view" || item == "select") button(SDL_CONTROLLER_BUTTON_BACK);
        else if (item == "guide") button(SDL_CONTROLLER_BUTTON_GUIDE);
        else if (item == "start" || item == "menu") button(SDL_CONTROLLER_BUTTON_START);
        else if (item == "leftstick") button(SDL_CONTROLLER_BUTTON_LEFTSTICK);
        else if (item == "rightstick") button(SDL_CONTROLLER_BUTTON_RIGHTSTICK);
        else if (item == "leftshoulder" || item == "lb" || item == "l1") button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
        else if (item == "rightshoulder" || item == "rb" || item == "r1") button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
        else if (item == "dpup" || item == "dpadup") button(SDL_CONTROLLER_BUTTON_DPAD_UP);
        else if (item == "dpdown" || item == "dpaddown") button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        else if (item == "dpleft" || item == "dpadleft") button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
        else if (item == "dpright" || item == "dpadright") button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
        else if (item == "lefttrigger" || item == "lt" || item == "l2") axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, dir < 0 ? -1 : 1);
        else if (item == "righttrigger" || item == "rt" || item == "r2") axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, dir < 0 ? -1 : 1);
        else if (item == "leftx" || item == "lefty" || item == "rightx" || item == "righty") {
            // A stick axis rests in the middle, so without a sign it does not say which half is
            // meant and is dropped. A trigger without one counts as positive.
            if (dir == 0) continue;
            const int a = item == "leftx" ? SDL_CONTROLLER_AXIS_LEFTX
                          : item == "lefty" ? SDL_CONTROLLER_AXIS_LEFTY
                          : item == "rightx" ? SDL_CONTROLLER_AXIS_RIGHTX
                                             : SDL_CONTROLLER_AXIS_RIGHTY;
            axis(a, dir);
        }
        else if (item == "lsright") axis(SDL_CONTROLLER_AXIS_LEFTX, 1);
        else if (item == "lsleft") axis(SDL_CONTROLLER_AXIS_LEFTX, -1);
        else if (item == "lsdown") axis(SDL_CONTROLLER_AXIS_LEFTY, 1);
        else if (item == "lsup") axis(SDL_CONTROLLER_AXIS_LEFTY, -1);
        else if (item == "rsright") axis(SDL_CONTROLLER_AXIS_RIGHTX, 1);
        else if (item == "rsleft") axis(SDL_CONTROLLER_AXIS_RIGHTX, -1);
        else if (item == "rsdown") axis(SDL_CONTROLLER_AXIS_RIGHTY, 1);
        else if (item == "rsup") axis(SDL_CONTROLLER_AXIS_RIGHTY, -1);
        else {
            // Names with no alias above go to SDL's own tables, buttons first and then axes.
            const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(item.c_str());
            if (b != SDL_CONTROLLER_BUTTON_INVALID) {
                button(b);
                continue;
            }
            const SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(item.c_str());
            if (a != SDL_CONTROLLER_AXIS_INVALID) axis(a, dir < 0 ? -1 : 1);
        }
    }
    return out;
}

// Replaces the entry's sources instead of adding to them, so the last line for a key wins. An
// unknown key changes nothing, and an empty value unbinds the input.
void apply_sources_to_map(PsxButtonMap* map, const char* name, const char* list) {
    if (!map || !name) return;
    for (int i = 0; i < PSX_MAP_INPUTS; ++i) {
        if (std::strcmp(map[i].name, name) == 0) {
            map[i].sources = parse_source_list(list);
            return;
        }
    }
}

// Starts from the defaults, then lets the file override them line by line. A missing file is
// created, and any other read error leaves the defaults in force. The enabled switch is applied
// after the last line, so its place in the file does not matter.
void load_input_maps(const char* exe_path) {
    reset_default_map();
    controller_maps_by_guid.clear();
    controller_maps_by_guid.max_load_factor(1.0f);
    const std::string path = ini_path_for(exe_path);
    std::string text;
    if (!read_whole_file(path, text)) {
        // Only a missing file is created: one we cannot read stays the user's.
        if (errno == ENOENT)
            write_default_ini(path);
        else
            std::fprintf(stderr, "kelvane: cannot read %s (%s); using the default gamepad mapping\n", path.c_str(),
                         std::strerror(errno));
    } else {
        std::istringstream in(text);
        bool enabled = true;
        PsxButtonMap* section_map = nullptr;
        std::string section;
        std::string raw;
        while (std::getline(in, raw)) {
            // A # or ; cuts the line wherever it stands, so neither can be part of a value.
            const size_t cut = raw.find_first_of("#;");
            std::string line = trim(cut == std::string::npos ? raw : raw.substr(0, cut));
            if (line.empty()) continue;
            if (line.front() == '[' && line.back() == ']') {
                section = lower(trim(line.substr(1, line.size() - 2)));
                section_map = nullptr;
                if (section == "mapping") {
                    section_map = controller_map;
                } else if (section.size() > 8 && section.compare(0, 8, "mapping.") == 0) {
                    const std::string guid = section.substr(8);
                    auto it = controller_maps_by_guid.find(guid);
                    // A device section starts as a copy of the default map as read so far. Changes
                    // in a [mapping] section further down do not reach it, so that section belongs
                    // before the device ones. A section that appears twice continues the same map.
                    if (it == controller_maps_by_guid.end())
                        it = controller_maps_by_guid
                                 .emplace(guid, std::vector<PsxButtonMap>(controller_map, controller_map + PSX_MAP_INPUTS))
                                 .first;
                    section_map = it->second.data();
                }
                continue;
            }
            const size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = lower(trim(line.substr(0, eq)));
            const std::string value = trim(line.substr(eq + 1));
            if (section_map) {
                apply_sources_to_map(section_map, key.c_str(), value.c_str());
            } else if (section == "controller") {
                if (key == "deadzone") {
                    // Text that is not a number counts as 0. The range is held to an axis's
                    // positive half: -5 gives 0 and 40000 gives 32767.
                    long v = std::atol(value.c_str());
                    controller_deadzone = int32_t(v < 0 ? 0 : (v > 32767 ? 32767 : v));
                } else if (key == "enabled") {
                    // A word in neither list keeps the setting as it was.
                    const std::string v = lower(value);
                    if (v == "1" || v == "on" || v == "yes" || v == "true") enabled = true;
                    if (v == "0" || v == "no" || v == "off" || v == "false") enabled = false;
                }
            }
        }
        if (!enabled) {
            // Switching off removes the sources but keeps the entries, so lookups still work and
            // each input reads as released.
            for (PsxButtonMap& e : controller_map) e.sources.clear();
            for (auto& kv : controller_maps_by_guid)
                for (PsxButtonMap& e : kv.second) e.sources.clear();
        }
    }
    // Set even when the file could not be read.
    s_maps_path = path;
}

// Valid until the next load or reset changes the string.
const char* input_maps_path(void) { return s_maps_path.c_str(); }

void load_input_config(const char* exe_path) {
    load_input_maps(exe_path);
    // The keybinds take a folder: an executable here has no extension to tell
    // it from one, so its folder is passed with the separator.
    psx_keybinds_init(exe_folder(exe_path).c_str());
}

// For a device that need not be open: the GUID is read by device index. An index out of range, or
// a device without its own section, gets the default map.
const PsxButtonMap* controller_map_for_device(int device_index) {
    if (device_index >= 0 && device_index < SDL_NumJoysticks()) {
        if (const PsxButtonMap* m = controller_guid_map(lower(guid_string_for_index(device_index)).c_str())) return m;
    }
    return controller_map;
}

// Writes a source in a form parse_source_list reads back: the negative half of the left X axis
// becomes "leftx-". Axes get a sign even for triggers.
std::string controller_source_token(const ControllerSource& source) {
    switch (source.kind) {
    case k_kind_button: {
        const char* name = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(source.index));
        return name ? name : "button" + std::to_string(source.index);
    }
    case k_kind_axis_pos:
    case k_kind_axis_neg: {
        const char* name = SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(source.index));
        return (name ? std::string(name) : "axis" + std::to_string(source.index)) +
               (source.kind == k_kind_axis_pos ? "+" : "-");
    }
    default: return std::string();
    }
}

// Goes by preferred_guid, which refresh_player_devices fills from the device it opens, so an open
// gamepad finds its own section.
const PsxButtonMap* controller_map_for(const PlayerInput* player) {
    if (player && player->preferred_guid[0]) {
        if (const PsxButtonMap* m = controller_guid_map(lower(player->preferred_guid).c_str())) return m;
    }
    return controller_map;
}

// Builds the pad word with a cleared bit for each pressed input. Cross alone gives 0xFFFF without
// 0x4000, which is 0xBFFF; up held with it also clears 0x0010 and gives 0xBFEF. Without a gamepad
// or a map the word is 0xFFFF, nothing pressed.
extern "C" uint16_t controller_pad_buttons(const PsxButtonMap* map, void* gamepad, bool analog, int32_t deadzone,
                                           uint32_t ignored_buttons) {
    if (!gamepad || !map) return 0xFFFF;
    SDL_GameController* pad = static_cast<SDL_GameController*>(gamepad);
    const int32_t t = deadzone > 0 ? deadzone : controller_deadzone;
    uint16_t word = 0xFFFF;
    for (int i = 0; i < PSX_MAP_INPUTS; ++i) {
        if (!entry_active(pad, map[i], t, analog, ignored_buttons)) continue;
        word &= uint16_t(~map[i].mask);
        // In analog mode the left stick rows clear nothing even when mapped to buttons;
        // pad_sticks_for reports those as stick positions.
        if (!analog) word &= uint16_t(~map[i].dpad_mask);
    }
    return word;
}

// Maps a stick to two bytes with 128 at rest. The deadzone is a circle around the centre, and
// travel beyond it is stretched to the whole range, so motion starts smoothly at its edge. A
// positive anti_deadzone makes the output start at that level instead of at zero.
extern "C" void psx_stick_to_dualshock(int16_t x, int16_t y, int32_t deadzone, int32_t anti_deadzone,
                                       uint8_t* out_x, uint8_t* out_y) {
    const double a = anti_deadzone < 0 ? 0.0 : (anti_deadzone > 32767 ? 32767.0 : double(anti_deadzone));
    *out_x = 128;
    *out_y = 128;
    // Also keeps the divisor 32767 - d below from reaching zero.
    if (deadzone >= 32767) return;
    const double d = deadzone > 0 ? double(deadzone) : 0.0;
    const double m = std::sqrt(double(x) * double(x) + double(y) * double(y));
    if (m <= d) return;
    // Example with deadzone 3277 and no anti-deadzone: x = 10000, y = 0 gives s = 6723 / 29490,
    // about 0.228. That scales x to 7470, whose high byte is 29, so the output is 157.
    double s = (std::fmin(m, 32767.0) - d) / (32767.0 - d);
    s = s < 0 ? 0 : (s > 1 ? 1 : s);
    // One factor for both axes keeps the stick's angle. A corner at 32767, 32767 has length 46340
    // and is scaled to 23170 each, which gives 218 and not 255.
    const double scale = ((32767.0 - a) * s + a) / m;
    auto conv = [scale](int16_t v) {
        long r = std::lround(double(v) * scale);
        r = r < -32768 ? -32768 : (r > 32767 ? 32767 : r);
        // Keeps the signed high byte and moves it to 0..255: 32767 becomes 127 and then 255, while
        // -32767 becomes -128 and then 0.
        return uint8_t(int8_t(int16_t(r) >> 8) + 128);
    };
    *out_x = conv(x);
    *out_y = conv(y);
}

// Fills left X, left Y, right X and right Y. Source 2 reads the gamepad and source 1 the keyboard.
// The centre is written first because a source may have nothing to report, and a null player or
// another source leaves it so.
extern "C" void pad_sticks_for(const PlayerInput* player, int keyboard_player, uint8_t out[4]) {
    out[0] = out[1] = out[2] = out[3] = 128;
    if (!player) return;
    if (player->source == 2 && player->gamepad) {
        const PsxButtonMap* map = controller_map_for(player);
        stick_from_map(player, map, k_ls_up, SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY, &out[0], &out[1]);
        stick_from_map(player, map, k_rs_up, SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY, &out[2],
                       &out[3]);
    } else if (player->source == 1) {
        psx_keybinds_sticks(host_keyboard_state(), keyboard_player, out);
    }
}

// Looks for any of the marks inside the lowercased name, so new marks must be in lowercase. A
// short mark also matches in the middle of a longer word.
extern "C" int psx_controller_name_is_wheel(const char* name) {
    if (!name || !name[0]) return 0;
    const std::string n = lower(name);
    static const char* const k_marks[] = {"wheel", "g29",  "g920", "g923", "g27", "g25",         "driving force",
                                          "t150",  "t300", "t500", "t248", "tx racing", "thrustmaster", "fanatec",
                                          "moza"};
    for (const char* m : k_marks)
        if (n.find(m) != std::string::npos) return 1;
    return 0;
}

// A port on a multitap without the analog setting gets mode 2 whatever the player chose, and so
// does a missing player. refresh_player_devices treats mode 2 as a pad without configuration
// commands.
extern "C" int effective_player_mode_for_sio(const PlayerInput* player, int port) {
    if (sio_pad_on_multitap(port) && !sio_get_multitap_analog()) return 2;
    return player ? player->mode : 2;
}

// Releases the device in order: force feedback is stopped, then the haptic handle closed, then the
// controller whose joystick it was opened from. preferred_guid and remembered_instance_id are
// kept, so the next refresh can find the same device again. A player with nothing open may be
// passed.
extern "C" void close_player(PlayerInput* p) {
    if (!p) return;
    if (p->ffb_playing) {
        const PsxHapticBackend b = player_backend(p);
        if (b.stop) b.stop(b.context);
    }
    p->ffb_last = PsxJogconFfb{0, 0};
    p->ffb_playing = 0;
    psx_jogcon_haptic_close(&p->jogcon);
    p->ffb_open_attempted = false;
    if (p->gamepad) {
        // Motors last told to run are stopped while the handle is still open.
        if (p->rumble_small || p->rumble_large) SDL_GameControllerRumble(pad_of(p), 0, 0, 0);
        SDL_GameControllerClose(pad_of(p));
        p->gamepad = nullptr;
        p->instance_id = -1;
    }
    p->wheel = false;
    p->rumble_small = p->rumble_large = 0;
    p->rumble_sent = false;
    p->rumble_reject_reported = false;
}

// Brings the open device in line with the player's settings: closes one that no longer fits, opens
// the best match if none is left, then tells SIO port 0 what is plugged in. It can be called again
// at any device change, since a gamepad that still fits stays open.
extern "C" void refresh_player_devices(void) {
    PlayerInput* p = &g_players[0];
    psx_local_mouse_reset();
    if (p->gamepad) {
        SDL_Joystick* js = SDL_GameControllerGetJoystick(pad_of(p));
        const bool connected = SDL_GameControllerGetAttached(pad_of(p)) == SDL_TRUE;
        const std::string guid = guid_string(js);
        if (p->source == 2 && connected) {
            // A connected gamepad is given up when another GUID is now preferred; an empty
            // preference accepts it.
            if (p->preferred_guid[0] && !guid.empty() && guid != p->preferred_guid) close_player(p);
        } else {
            close_player(p);
        }
    }
    if (p->source == 2 && !p->gamepad) {
        const int n = SDL_NumJoysticks();
        // Three candidates in order of preference: the device used last, the first with the
        // preferred GUID, and the first controller of any kind. Two gamepads of the same model can
        // share a GUID, and there the instance id tells which one was in use.
        int chosen = -1, by_guid = -1, first = -1;
        for (int i = 0; i < n; ++i) {
            if (!SDL_IsGameController(i)) continue;
            const std::string guid = guid_string_for_index(i);
            const bool guid_ok = !p->preferred_guid[0] || guid == p->preferred_guid;
            if (SDL_JoystickGetDeviceInstanceID(i) == p->remembered_instance_id && guid_ok) {
                chosen = i;
                break;
            }
            if (by_guid < 0 && p->preferred_guid[0] && guid == p->preferred_guid) by_guid = i;
            if (first < 0) first = i;
        }
        if (chosen < 0) chosen = by_guid >= 0 ? by_guid : first;
        if (chosen >= 0) {
            if (SDL_GameController* pad = SDL_GameControllerOpen(chosen)) {
                SDL_Joystick* js = SDL_GameControllerGetJoystick(pad);
                p->gamepad = pad;
                p->instance_id = SDL_JoystickInstanceID(js);
                p->remembered_instance_id = p->instance_id;
                // The opened device becomes the preference, including one taken just because it
                // came first.
                std::snprintf(p->preferred_guid, sizeof p->preferred_guid, "%s", guid_string(js).c_str());
                const char* name = SDL_GameControllerName(pad);
                p->wheel = psx_controller_name_is_wheel(name) != 0;
                p->rumble_sent = false;
                p->rumble_reject_reported = false;
                std::printf("kelvane runtime: opened controller for slot %d (instance %d): %s\n", 1, p->instance_id,
                            name ? name : "(unnamed)");
                if (p->wheel)
                    std::printf("kelvane runtime: steering wheel detected for slot %d; using JogCon SIO input\n", 1);
            }
        }
    }
    // During netplay the port's connection, type and configuration flag are left as they are.
    if (psx_netplay_active()) return;
    int mode = effective_player_mode_for_sio(p, 0);
    const bool policy = g_mod_controller_policy.callback != nullptr;
    const int policy_flag = g_mod_controller_policy.config_capable;
    // A mod's policy replaces the player's mode. Its config_capable flag can then add the
    // configuration commands but does not take them away.
    if (policy) mode = g_mod_controller_policy.initial_mode;
    sio_set_pad_connected(0, p->source != 0 ? 1 : 0);
    bool capable = (policy && policy_flag) || mode != 2 || p->wheel;
    int type = mod_pad_transform_initial_type(0);
    // With no type from a pad transform, a wheel is type 2, mode 1 is type 1 and any other mode is
    // type 0. Types 1 and 2 force the capable flag: a wheel in mode 2 still ends up as type 2 with
    // configuration on.
    if (type < 0) type = p->wheel ? 2 : (mode == 1 ? 1 : 0);
    if (type == 1 || type == 2) capable = true;
    sio_set_pad_config_capable(0, capable ? 1 : 0);
    sio_set_pad_type(0, type, 128, 128, 128, 128);
}

extern "C" bool dev_any_input_enabled(void) {
    return s_dev_input.get() == 1;
}

// Gamepads opened here stay open for the run: reopening every frame would
// cost a device open per VBlank.
extern "C" void dev_any_controller_sticks(uint8_t out[4]) {
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
        if (!SDL_IsGameController(i)) continue;
        // SDL finds a controller it already opened by its instance id.
        SDL_GameController* pad = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(i));
        if (!pad) pad = SDL_GameControllerOpen(i);
        if (!pad) continue;
        uint8_t x, y;
        psx_stick_to_dualshock(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX),
                               SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY), controller_deadzone,
                               controller_anti_deadzone, &x, &y);
        // A stick at rest does not overwrite what is already in out, so the caller fills it first
        // and idle gamepads do not cancel the keyboard. If two gamepads are moved, the later one
        // wins.
        if (x != 128 || y != 128) {
            out[0] = x;
            out[1] = y;
        }
        psx_stick_to_dualshock(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX),
                               SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY), controller_deadzone,
                               controller_anti_deadzone, &x, &y);
        if (x != 128 || y != 128) {
            out[2] = x;
            out[3] = y;
        }
    }
}

// Gives a mod player 0's sticks outside netplay. A refused call returns 0 with the sticks centred.
// When no source is set, or the chosen gamepad is absent, the developer switch lets the keyboard
// and any gamepad stand in, with the gamepads read last so that they win.
extern "C" int psx_mod_read_local_pad_sticks(int player, uint8_t out[4]) {
    if (!out) return 0;
    out[0] = out[1] = out[2] = out[3] = 128;
    if (player != 0 || psx_netplay_active() || psx_netplay_is_resimulating()) return 0;
    const PlayerInput* p = &g_players[0];
    if (p->source == 1) {
        pad_sticks_for(p, 1, out);
        return 1;
    }
    if (p->source == 2) {
        if (p->gamepad) {
            pad_sticks_for(p, 1, out);
            return 1;
        }
        if (!dev_any_input_enabled()) return 0;
    }
    if (p->source == 0 && !dev_any_input_enabled()) return 0;
    psx_keybinds_sticks(host_keyboard_state(), 1, out);
    dev_any_controller_sticks(out);
    return 1;
}

// Decodes a shortcut code: 1 to 26 is button code - 1, 100 to 111 is half an axis, and above 1000
// is a button mask plus 1000. The first two need Back held as well. Other codes, and a missing
// gamepad, are never down.
extern "C" bool hotkey_shortcut_down(int hotkey, int32_t code) {
    const PlayerInput* p = &g_players[0];
    if (code == 0 || !p->gamepad) return false;
    SDL_GameController* pad = pad_of(p);
    const bool back = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_BACK) != 0;
    if (code >= 1 && code <= 26) return button_held(pad, code - 1) && back;
    if (code >= 100 && code <= 111) {
        // Codes go in pairs per axis, even for the negative half and odd for the positive. Code
        // 103 is axis 1 beyond +16000, about half its travel.
        const int v = SDL_GameControllerGetAxis(pad, SDL_GameControllerAxis((code - 100) / 2));
        const bool beyond = (code & 1) ? v > 16000 : v < -16000;
        return beyond && back;
    }
    if (code > 1000) {
        const uint32_t mask = uint32_t(code - 1000);
        // Bits from 26 up name no button here, so such a code is refused instead of being matched
        // in part.
        if (mask >> 26) return false;
        for (int b = 0; b < 26; ++b)
            if ((mask & (1u << b)) && !button_held(pad, b)) return false;
        // Code 1003 is mask 3, buttons 0 and 1 together, and mask & (mask - 1) is nonzero. Code
        // 1001 is a single button and goes on to the Back rule.
        if (mask & (mask - 1)) return true;  // chords never need Back
        // A single button works without Back when the hotkey's bit is in the allowed set. Hotkey 0
        // also needs rewind to be enabled and not blocked for the title; failing that, Back is
        // needed again.
        bool exempt = hotkey >= 0 && hotkey < 32 && (g_direct_shortcut_allowed & (1u << hotkey));
        if (exempt && hotkey == 0) exempt = g_rewind_enabled && !psx_rewind_title_blocked();
        return exempt || back;
    }
    return false;
}

// The held words are parsed from the switch once, and again after it is re-read.
static void forget_hold_pads(void) { s_hold_ports = -1; }

extern "C" void env_pad_hold_apply(void) {
    if (s_hold_ports < 0) {
        env_on_reset(forget_hold_pads);
        s_hold_ports = 0;
        int64_t words[2] = {0xFFFF, 0xFFFF};
        s_hold_ports = env_list("PSX_HOLD_PADS", words, 2, ENV_HEX);
        s_hold_words[0] = uint16_t(words[0]);
        s_hold_words[1] = uint16_t(words[1]);
        // The frame limit counts from the frame in which the switch was parsed.
        s_hold_since = g_frame_count;
        if (s_hold_ports > 0 && s_hold_frames.get() > 0)
            std::printf("kelvane: PSX_HOLD_PADS %d port(s) for %lld frame(s)\n", s_hold_ports,
                        (long long)s_hold_frames.get());
        else if (s_hold_ports > 0)
            std::printf("kelvane: PSX_HOLD_PADS %d port(s)\n", s_hold_ports);
    }
    if (s_hold_ports <= 0) return;
    // Let go: the words the frame's own input set stay.
    const int64_t frames = s_hold_frames.get();
    // With a limit of 10, the words are held in the starting frame and the nine after it.
    if (frames > 0 && g_frame_count - s_hold_since >= uint64_t(frames)) return;
    // Replaces the word the frame's own input set, so this has to run after that input.
    sio_set_pad_state_slot(0, s_hold_words[0]);
    if (s_hold_ports >= 2) {
        // Refreshing the player's devices connects port 0 and no other, so a held second port is
        // plugged in here.
        sio_set_pad_connected(1, 1);
        sio_set_pad_state_slot(1, s_hold_words[1]);
    }
}

// Opens the joystick's haptic device and creates the effects it supports once, at zero strength;
// sdl_haptic_play later updates them. Returns 1 when at least one effect exists. The record is
// overwritten without being closed, so it must not hold an open device.
extern "C" int psx_jogcon_haptic_open(PsxJogconHaptic* record, void* joystick) {
    if (!record) return 0;
    *record = PsxJogconHaptic{nullptr, -1, -1};
    if (!joystick || !s_haptic->ready()) return 0;
    SDL_Haptic* h = s_haptic->open_from_joystick(static_cast<SDL_Joystick*>(joystick));
    if (!h) return 0;
    const unsigned int caps = s_haptic->query(h);
    if (caps & SDL_HAPTIC_CONSTANT) {
        SDL_HapticEffect e = constant_effect(120, 0);
        record->constant_id = s_haptic->new_effect(h, &e);
        if (record->constant_id < 0) record->constant_id = -1;
    }
    if (caps & SDL_HAPTIC_SPRING) {
        SDL_HapticEffect e = spring_effect(120, 0);
        record->spring_id = s_haptic->new_effect(h, &e);
        if (record->spring_id < 0) record->spring_id = -1;
    }
    // A device that can play neither effect is of no use and is closed again. The handle is stored
    // after this check, so a failed open leaves the record empty.
    if (record->constant_id < 0 && record->spring_id < 0) {
        s_haptic->close(h);
        return 0;
    }
    record->haptic = h;
    return 1;
}

// Stops and closes the device, then empties the record, so a second call does nothing.
extern "C" void psx_jogcon_haptic_close(PsxJogconHaptic* record) {
    if (!record) return;
    if (record->haptic) {
        s_haptic->stop_all(static_cast<SDL_Haptic*>(record->haptic));
        s_haptic->close(static_cast<SDL_Haptic*>(record->haptic));
    }
    *record = PsxJogconHaptic{nullptr, -1, -1};
}

// The backend keeps a pointer to the record, which must outlive it. An empty record is allowed:
// play and stop then do nothing.
extern "C" void psx_jogcon_haptic_backend(PsxHapticBackend* backend, PsxJogconHaptic* record) {
    if (!backend) return;
    backend->context = record;
    backend->play = sdl_haptic_play;
    backend->stop = sdl_haptic_stop;
}

// Switching off stops a running effect at once and forgets the last command. Switching on sends
// nothing to the device.
extern "C" void psx_jogcon_ffb_set_player_enabled(bool on) {
    const bool was = g_jogcon_ffb;
    PlayerInput* p = &g_players[0];
    if (was && !on && p->ffb_playing) {
        const PsxHapticBackend b = player_backend(p);
        if (b.stop) b.stop(b.context);
    }
    if (was && !on) {
        p->ffb_last = PsxJogconFfb{0, 0};
        p->ffb_playing = 0;
    }
    g_jogcon_ffb = on;
    if (was != on)
        std::printf("kelvane: EXPERIMENTAL JogCon wheel force feedback %s (player setting)\n", on ? "on" : "off");
}

extern "C" bool psx_jogcon_ffb_player_enabled(void) { return g_jogcon_ffb; }

extern "C" void psx_jogcon_set_backend_for_test(const PsxHapticBackend* backend) { s_test_backend = backend; }

void host_haptic_set_calls_for_test(const HostHapticCalls* calls) { s_haptic = calls ? calls : &k_sdl_haptic; }

// Closes the device before the defaults are written, because player_defaults overwrites the
// handles and they could no longer be closed. input.ini is not read again: the built-in map
// applies until the next load.
extern "C" void host_input_power_on_reset(void) {
    close_player(&g_players[0]);
    player_defaults(&g_players[0]);
    controller_deadzone = 3277;
    controller_anti_deadzone = 0;
    g_jogcon_ffb = false;
    g_jogcon_ffb_invert = false;
    reset_default_map();
    controller_maps_by_guid.clear();
    s_maps_path.clear();
    host_debug_input_reset();
}
