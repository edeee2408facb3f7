// input.cfg: "dev.INPUT.slot=field" lines under a fixed header. Every set and
// reset rewrites the whole file, atomically: a crash mid-write keeps the old
// file instead of an empty one.
#include "launcher/input/n64_binds.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/host/file_write.h"
#include "runtime/host/text_util.h"

// Keeps the N64 keyboard and gamepad bindings in one table by device, input and slot, and a text
// file in step with it. The first access through ensure sets the defaults and lets parse_line
// apply the file's well-formed lines on top; after that, reads are answered from memory. A set or
// a device reset changes the table, and save_file then writes all of it, both devices included.
// The label function stands apart and only turns a kind and value into text. The order of this
// array is the input index for the defaults and the file.
extern "C" const char* const kN64InputKey[VEZ_N64_INPUTS] = {
    "A",       "B",       "Z",      "START",   "DPAD_UP",  "DPAD_DOWN",  "DPAD_LEFT",  "DPAD_RIGHT",  "L",
    "R",       "C_UP",    "C_DOWN", "C_LEFT",  "C_RIGHT",  "STICK_UP",   "STICK_DOWN", "STICK_LEFT",  "STICK_RIGHT"};

namespace {

// The kind decides how the value is read and is also the index into k_fields; an unbound slot is
// {0, -1}.
struct Binding {
    int32_t kind;
    int32_t value;
};

constexpr Binding kNone = {0, -1};
// These helpers fix the kind numbers, which must agree with k_fields: axis_pos(4) is {3, 4} and is
// saved as "axis+:4".
constexpr Binding key(int32_t sc) { return {1, sc}; }
constexpr Binding button(int32_t b) { return {2, b}; }
constexpr Binding axis_pos(int32_t a) { return {3, a}; }
constexpr Binding axis_neg(int32_t a) { return {4, a}; }

// One row per input in kN64InputKey order, primary first. The third row is "Z", with 225 as
// primary and 44 as secondary.
const Binding kN64DefaultsKb[VEZ_N64_INPUTS][VEZ_N64_SLOTS] = {
    {key(27), kNone},  {key(29), kNone}, {key(225), key(44)}, {key(40), key(88)}, {key(82), kNone}, {key(81), kNone},
    {key(80), kNone},  {key(79), kNone}, {key(20), kNone},    {key(8), kNone},    {key(12), kNone}, {key(14), kNone},
    {key(13), kNone},  {key(15), kNone}, {key(26), kNone},    {key(22), kNone},   {key(4), kNone},  {key(7), kNone}};
const Binding kN64DefaultsPad[VEZ_N64_INPUTS][VEZ_N64_SLOTS] = {
    {button(0), kNone},   {button(1), kNone},   {axis_pos(4), axis_pos(5)}, {button(6), kNone},
    {button(11), kNone},  {button(12), kNone},  {button(13), kNone},        {button(14), kNone},
    {button(9), kNone},   {button(10), kNone},  {axis_neg(3), kNone},       {axis_pos(3), kNone},
    {axis_neg(2), kNone}, {axis_pos(2), kNone}, {axis_neg(1), kNone},       {axis_pos(1), kNone},
    {axis_neg(0), kNone}, {axis_pos(0), kNone}};

const char* const k_devices[VEZ_N64_DEVICES] = {"kb", "pad"};
// Field names of kinds 1..7.
const char* const k_fields[8] = {"none", "key", "button", "axis+", "axis-", "joybtn", "joyaxis+", "joyaxis-"};

Binding s_binds[VEZ_N64_DEVICES][VEZ_N64_INPUTS][VEZ_N64_SLOTS];
bool s_loaded;

const char* path_of(const char* path) { return path && path[0] ? path : "input.cfg"; }

// The copy covers one device's block; both default tables have the same shape as that block.
void set_defaults(int device) {
    std::memcpy(s_binds[device], device == 0 ? kN64DefaultsKb : kN64DefaultsPad, sizeof s_binds[device]);
}

// A decimal number, optionally signed; leading blanks and trailing blanks allowed.
bool read_number(const char* text, long* out) {
    // strtol sets errno on overflow but never clears it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // end == text means that no digits were found; *out is left alone on every failure.
    if (end == text || errno == ERANGE) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end) return false;
    *out = v;
    return true;
}

// Cuts the caller's buffer apart in place and returns false, with the table unchanged, when any
// part is not understood.
bool parse_line(char* line) {
    char* eq = std::strchr(line, '=');
    if (!eq) return false;
    *eq = '\0';
    // The '=' is already a terminator here, so dots in the field do not count. "kb.Z.1" splits
    // into "kb", "Z" and "1", and a line with a single dot is refused.
    char* first = std::strchr(line, '.');
    char* last = std::strrchr(line, '.');
    if (!first || first == last) return false;
    *first = '\0';
    *last = '\0';
    int device = -1;
    for (int d = 0; d < VEZ_N64_DEVICES; ++d)
        if (std::strcmp(line, k_devices[d]) == 0) device = d;
    int input = -1;
    for (int i = 0; i < VEZ_N64_INPUTS; ++i)
        if (std::strcmp(first + 1, kN64InputKey[i]) == 0) input = i;
    long slot = -1;
    if (device < 0 || input < 0 || !read_number(last + 1, &slot) || slot < 0 || slot > 1) return false;
    const char* field = eq + 1;
    Binding b = kNone;
    // "none" is the one field without a colon. "key:27" splits into the name "key" and the value
    // 27, stored as {1, 27}.
    if (std::strcmp(field, "none") != 0) {
        const char* colon = std::strchr(field, ':');
        if (!colon) return false;
        const std::string name(field, size_t(colon - field));
        int kind = 0;
        for (int k = 1; k < 8; ++k)
            if (name == k_fields[k]) kind = k;
        long value = 0;
        // long can be wider than 32 bits, so the range is checked before the cast below.
        if (kind == 0 || !read_number(colon + 1, &value) || value < INT32_MIN || value > INT32_MAX) return false;
        b = {kind, int32_t(value)};
    }
    s_binds[device][input][slot] = b;
    // A primary line clears the secondary: a secondary must follow its primary.
    if (slot == 0) s_binds[device][input][1] = kNone;
    return true;
}

void load_file(const char* path) {
    set_defaults(0);
    set_defaults(1);
    // Set before the open, so a missing file leaves the defaults in use and is not tried again on
    // each access.
    s_loaded = true;
    FILE* f = std::fopen(path, "re");
    if (!f) return;
    char buf[256];
    while (std::fgets(buf, sizeof buf, f)) {
        size_t n = std::strlen(buf);
        while (n > 0 && (buf[n - 1] == '\r' || buf[n - 1] == '\n')) buf[--n] = '\0';
        if (n == 0 || buf[0] == '#') continue;
        // The result is ignored: a bad line leaves what was there and the rest of the file still
        // counts.
        parse_line(buf);
    }
    std::fclose(f);
}

void ensure(const char* path) {
    if (!s_loaded) load_file(path_of(path));
}

void save_file(const char* path) {
    std::string text =
        "# Quillfield input bindings - managed by the launcher's\n"
        "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
        "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
        "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n";
    // The longest line, such as "pad.STICK_RIGHT.1=joyaxis+:-2147483648" with its LF, takes 39
    // characters.
    char line[96];
    for (int d = 0; d < VEZ_N64_DEVICES; ++d) {
        for (int i = 0; i < VEZ_N64_INPUTS; ++i) {
            for (int slot = 0; slot < VEZ_N64_SLOTS; ++slot) {
                // An empty secondary needs no line, because reading the primary's line clears it.
                const Binding& b = s_binds[d][i][slot];
                // A cleared primary is written as "none": without its line it
                // would read back as the default.
                if (b.kind == 0 && slot == 1) continue;
                // A kind outside 1 to 7 has no field name and is written as "none".
                if (b.kind >= 1 && b.kind <= 7)
                    std::snprintf(line, sizeof line, "%s.%s.%d=%s:%d\n", k_devices[d], kN64InputKey[i], slot,
                                  k_fields[b.kind], b.value);
                else
                    std::snprintf(line, sizeof line, "%s.%s.%d=none\n", k_devices[d], kN64InputKey[i], slot);
                text += line;
            }
        }
    }
    std::string error;
    // The table is not rolled back on failure, so the change lasts for this run.
    if (!psx::atomic_write_file(path, text.data(), text.size(), &error))
        std::fprintf(stderr, "[n64_binds] %s not written (%s); the change is kept in memory\n", path, error.c_str());
}

bool in_range(int device, int input, int slot) {
    return device >= 0 && device < VEZ_N64_DEVICES && input >= 0 && input < VEZ_N64_INPUTS && slot >= 0 &&
           slot < VEZ_N64_SLOTS;
}

using Kelvane::copy_text;

}  // namespace

extern "C" {

void vez_n64_binds_reset_for_test(void) {
    set_defaults(0);
    set_defaults(1);
    s_loaded = false;
}

// Reads the file even when the table is already loaded, replacing what is in memory.
void vez_n64_binds_init(const char* path) { load_file(path_of(path)); }

void vez_n64_binds_get(const char* path, int device, int input, int slot, int32_t* kind_out, int32_t* value_out) {
    // The outputs are set to "none" first, so a bad index still gives the caller a defined answer.
    if (kind_out) *kind_out = 0;
    if (value_out) *value_out = -1;
    if (!in_range(device, input, slot)) return;
    ensure(path);
    if (kind_out) *kind_out = s_binds[device][input][slot].kind;
    if (value_out) *value_out = s_binds[device][input][slot].value;
}

void vez_n64_binds_set(const char* path, int device, int input, int slot, int32_t kind, int32_t value) {
    if (!in_range(device, input, slot)) return;
    // save_file writes the whole table, so the file must be loaded first or its other binds would
    // be replaced by defaults.
    ensure(path);
    s_binds[device][input][slot] = {kind, value};
    save_file(path_of(path));
}

void vez_n64_binds_reset_device(const char* path, int device) {
    if (device < 0 || device >= VEZ_N64_DEVICES) return;
    // Loads first for the sake of the other device, whose bindings are written out again along
    // with the reset ones.
    ensure(path);
    set_defaults(device);
    save_file(path_of(path));
}

void vez_n64_binds_label(int32_t kind, int32_t value, char* buf, size_t size) {
    if (!buf || size == 0) return;
    // Indexed by SDL's game controller button number, 0 for A up to 14 for D-Pad Right.
    static const char* const k_buttons[15] = {"A",  "B",  "X",        "Y",          "Back",
                                              "Guide", "Start", "L3", "R3",        "LB",
                                              "RB", "D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right"};
    static const char* const k_axis_pos[6] = {"L-Stick Right", "L-Stick Down", "R-Stick Right",
                                              "R-Stick Down",  "LT",           "RT"};
    // Entries 4 and 5 are the triggers and read the same in both axis tables.
    static const char* const k_axis_neg[6] = {"L-Stick Left", "L-Stick Up", "R-Stick Left", "R-Stick Up", "LT", "RT"};
    // Guards both axis tables; an axis outside 0 to 5 gets the plain "Axis+" or "Axis-".
    const bool axis = value >= 0 && value < 6;
    switch (kind) {
    case 1: {
        // SDL returns an empty string for a scancode it has no name for; that case and values out
        // of range show the number, such as "Key 600".
        const char* n = value > 0 && value < SDL_NUM_SCANCODES ? SDL_GetScancodeName(SDL_Scancode(value)) : nullptr;
        if (n && n[0])
            copy_text(buf, size, n);
        else
            std::snprintf(buf, size, "Key %d", value);
        return;
    }
    case 2: return copy_text(buf, size, value >= 0 && value < 15 ? k_buttons[value] : "Button");
    case 3: return copy_text(buf, size, axis ? k_axis_pos[value] : "Axis+");
    case 4: return copy_text(buf, size, axis ? k_axis_neg[value] : "Axis-");
    case 5: std::snprintf(buf, size, "Btn %d", value); return;
    case 6: std::snprintf(buf, size, "Axis %d+", value); return;
    case 7: std::snprintf(buf, size, "Axis %d-", value); return;
    // Kind 0 and unknown kinds share one label.
    default: return copy_text(buf, size, "\xE2\x80\x94");
    }
}

}  // extern "C"
