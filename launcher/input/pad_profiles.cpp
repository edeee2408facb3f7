// What the pad-profile store needs to know of each console, and the entry
// points that pass it along.
#include "launcher/input/pad_profiles.h"

#include <cctype>
#include <cstring>

namespace {

// Describes the PSX, SNES and N64 pads to the generic store and wraps its calls once per console.
// Each console has a key table, a default table and a seed text, tied together in a VezPadSpec; a
// button's number is its position in the key table. The macro generates thin functions that pass
// the spec's address, by which the store tells the consoles apart, and leave state and file access
// to the store. The SNES helpers at the end translate older source names and menu rows.
const char* const kPsxPadKeyName[] = {"up",    "down",    "left",    "right",    "triangle", "circle",
                                      "cross", "square",  "l1",      "l2",       "r1",       "r2",
                                      "l3",    "r3",      "start",   "select",   "ls_up",    "ls_down",
                                      "ls_left", "ls_right", "rs_up", "rs_down", "rs_left",  "rs_right"};
// Matched to kPsxPadKeyName by position, so the two tables must change together. Stick directions
// carry a sign, and SDL's vertical axes grow downwards, so ls_up is "lefty-".
const char* const kPsxPadDefaults[] = {"dpup",         "dpdown",       "dpleft",     "dpright",    "y",
                                       "b",            "a",            "x",          "leftshoulder", "lefttrigger",
                                       "rightshoulder", "righttrigger", "leftstick", "rightstick", "start",
                                       "back",         "lefty-",       "lefty+",     "leftx-",     "leftx+",
                                       "righty-",      "righty+",      "rightx-",    "rightx+"};
// A file with no line starting with either prefix lacks the stick directions; the store then
// rewrites it on load with all 24 keys. The null ends the list.
const char* const kPsxLegacyProbe[] = {"ls_", "rs_", nullptr};
// "[controller]" is not a section the store manages: it is carried over on each rewrite, and its
// deadzone is not read as a profile's.
const char kPsxSeed[] =
    "; Kelvane input mapping. PSX buttons are active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "\n"
    "[controller]\n"
    "enabled = true\n"
    "device = 0\n"
    "deadzone = 3277\n"
    "\n";

// kUiToStore holds positions in this table, so reordering it means changing that table too.
const char* const kSnesPadKeyName[] = {"up", "down", "left", "right", "select", "start",
                                       "a",  "b",    "x",    "y",     "l",      "r"};
// SNES A sits where SDL names the east button "b".
const char* const kSnesPadDefaults[] = {"dpup", "dpdown", "dpleft", "dpright", "back", "start",
                                        "b",    "a",      "y",      "x",       "leftshoulder", "rightshoulder"};
// Only comment lines, which stand before any section header and so are kept by later rewrites; the
// closing empty line is not.
const char kSnesSeed[] =
    "; vossmark input mapping. A SNES button is active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>],\n"
    "; keyed by SDL joystick GUID so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "\n";

// The d-pad starts at position 4 here, not 0, which is why kN64PadSpec ends in 4. Moving these
// keys means changing that number.
const char* const kN64PadKeyName[] = {"a",         "b",          "z",          "start",     "dpad_up",    "dpad_down",
                                      "dpad_left", "dpad_right", "l",          "r",         "c_up",       "c_down",
                                      "c_left",    "c_right",    "stick_up",   "stick_down", "stick_left", "stick_right"};
// The C buttons sit on the right stick. The sign in "lefttrigger+" is the form vez_pad_binds_set
// writes for an axis with a direction of zero or more.
const char* const kN64PadDefaults[] = {"a",       "b",        "lefttrigger+", "start",   "dpup",    "dpdown",
                                       "dpleft",  "dpright",  "leftshoulder", "rightshoulder", "righty-", "righty+",
                                       "rightx-", "rightx+",  "lefty-",       "lefty+",  "leftx-",  "leftx+"};
const char kN64Seed[] =
    "; tiberlin input mapping. An N64 input is active when its listed source is\n"
    "; pressed. Per-device overrides live in [mapping.<guid>], keyed by SDL\n"
    "; joystick GUID so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "; Keyboard binds are NOT here \xE2\x80\x94 they stay in the runners' own input.cfg.\n"
    "\n";

// One older source name and the name in use now; old_token must be lower case, because the lookup
// lower-cases its input before comparing.
struct LegacyToken {
    const char* old_token;
    const char* current;
};
// Rows such as "a" to "a" are needed: without them a name that never changed would come back as
// null, as if unknown. Several old names may share a target, as "l1" and "lb" do.
const LegacyToken kLegacyToken[] = {
    {"dpadup", "dpup"},         {"dpaddown", "dpdown"},     {"dpadleft", "dpleft"}, {"dpadright", "dpright"},
    {"a", "a"},                 {"b", "b"},                 {"x", "x"},             {"y", "y"},
    {"back", "back"},           {"start", "start"},         {"guide", "guide"},     {"l1", "leftshoulder"},
    {"lb", "leftshoulder"},     {"r1", "rightshoulder"},    {"rb", "rightshoulder"}, {"l2", "lefttrigger"},
    {"r2", "righttrigger"},     {"l3", "leftstick"},        {"r3", "rightstick"},
};

// Menu row to position in kSnesPadKeyName. The directions match; rows 4 to 9 are a, b, x, y, l, r,
// and start and select come last, so row 10 gives 5 (start) and row 11 gives 4 (select).
const int kUiToStore[12] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};

}  // namespace

extern "C" {

// The numbers are, in order, key count, d-pad size, default deadzone in percent and key column
// width; the last 0 is where the d-pad starts. The count must not exceed either table's length, as
// the store indexes both by it.
const VezPadSpec kPsxPadSpec = {kPsxPadKeyName, kPsxPadDefaults, 24, 4, 10, 9, kPsxSeed, kPsxLegacyProbe, 0};
// A width of 0 lets the store work out the column, which is 11 here as the longest key is shorter.
// With no probe list, an existing file is rewritten on load only if a d-pad direction had to be
// healed.
const VezPadSpec kSnesPadSpec = {kSnesPadKeyName, kSnesPadDefaults, 12, 4, 10, 0, kSnesSeed, nullptr, 0};
const VezPadSpec kN64PadSpec = {kN64PadKeyName, kN64PadDefaults, 18, 4, 15, 0, kN64Seed, nullptr, 4};

// `sys` is pasted into the function names and `spec` is passed by address, so it must be a named
// object and not a copy. The label function's name is a separate argument because the N64 one does
// not follow the pattern. Every line but the last needs its backslash, and a // comment inside
// would swallow the rest of the body.
#define VEZ_PAD_FORWARD(sys, spec, label_fn)                                                                      \
    void vez_##sys##_pad_binds_init(const char* path) { vez_pad_binds_init(&spec, path); }                      \
    void label_fn(const char* path, const char* guid, int input, char* out, size_t size) {                       \
        vez_pad_binds_label(&spec, path, guid, input, out, size);                                                \
    }                                                                                                             \
    void vez_##sys##_pad_binds_set(const char* path, const char* guid, int input, int kind, int index,           \
                                   int direction) {                                                               \
        vez_pad_binds_set(&spec, path, guid, input, kind, index, direction);                                     \
    }                                                                                                             \
    void vez_##sys##_pad_binds_reset(const char* path, const char* guid) { vez_pad_binds_reset(&spec, path, guid); } \
    void vez_##sys##_pad_binds_remember(const char* path, const char* guid, const char* name, int deadzone) {    \
        vez_pad_binds_remember(&spec, path, guid, name, deadzone);                                               \
    }                                                                                                             \
    void vez_##sys##_pad_binds_save_profile(const char* path, const char* guid, const char* name, int custom,    \
                                            int deadzone) {                                                       \
        vez_pad_binds_save_profile(&spec, path, guid, name, custom, deadzone);                                   \
    }                                                                                                             \
    void vez_##sys##_pad_binds_rename(const char* path, const char* guid, const char* name) {                    \
        vez_pad_binds_rename(&spec, path, guid, name);                                                           \
    }                                                                                                             \
    void vez_##sys##_pad_binds_delete(const char* path, const char* guid) { vez_pad_binds_delete(&spec, path, guid); } \
    int vez_##sys##_pad_binds_known_count(const char* path) { return vez_pad_binds_known_count(&spec, path); }  \
    int vez_##sys##_pad_binds_known_at(const char* path, int position, char* guid, size_t guid_size, char* name, \
                                       size_t name_size) {                                                        \
        return vez_pad_binds_known_at(&spec, path, position, guid, guid_size, name, name_size);                  \
    }                                                                                                             \
    void vez_##sys##_pad_binds_name(const char* path, const char* guid, char* out, size_t size) {                \
        vez_pad_binds_name(&spec, path, guid, out, size);                                                        \
    }                                                                                                             \
    int vez_##sys##_pad_binds_name_is_custom(const char* path, const char* guid) {                               \
        return vez_pad_binds_name_is_custom(&spec, path, guid);                                                  \
    }                                                                                                             \
    int vez_##sys##_pad_binds_deadzone(const char* path, const char* guid) {                                     \
        return vez_pad_binds_deadzone(&spec, path, guid);                                                        \
    }

// Each line defines the full set of functions for one console. The N64 label function ends in
// _source, but it forwards to vez_pad_binds_label like the others.
VEZ_PAD_FORWARD(psx, kPsxPadSpec, vez_psx_pad_binds_label)
VEZ_PAD_FORWARD(snes, kSnesPadSpec, vez_snes_pad_binds_label)
VEZ_PAD_FORWARD(n64, kN64PadSpec, vez_n64_pad_binds_source)

void vez_n64_pad_binds_path(const char* base, char* out, size_t size) {
    // Puts input.ini in the directory of `base`; if `base` is null or has no slash, the result is
    // just "input.ini".
    vez_pad_binds_sibling_path(base, "input.ini", out, size);
}

// Turns an older source name into the current one, ignoring case: "LB" gives "leftshoulder". Null
// means the table has no such row, which is also the answer for a current name like
// "leftshoulder". The result is a string literal, so the caller must not free it.
const char* vez_snes_pad_binds_legacy_token(const char* token) {
    if (!token || !token[0]) return nullptr;
    const size_t n = std::strlen(token);
    // The buffer holds 23 characters and the terminator. The longest old name, "dpadright", has 9,
    // so nothing that could match is turned away.
    if (n >= 24) return nullptr;
    char lower[24];
    // Runs to i <= n so that the terminator is copied as well; strcmp below depends on it.
    for (size_t i = 0; i <= n; ++i) lower[i] = char(std::tolower(static_cast<unsigned char>(token[i])));
    for (const LegacyToken& t : kLegacyToken)
        if (std::strcmp(lower, t.old_token) == 0) return t.current;
    return nullptr;
}

// -1 for a row outside 0 to 11 can be passed on: the store's set call ignores a negative key and
// its label call answers "(unbound)".
int vez_snes_pad_binds_index_from_ui(int row) { return row >= 0 && row < 12 ? kUiToStore[row] : -1; }

}  // extern "C"
