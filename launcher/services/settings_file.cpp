// config.ini rows: one table walked by both load and save.
#include "launcher/services/settings_file.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/input/ini_kv.h"
#include "launcher/model/system_profiles.h"
#include "runtime/host/text_util.h"

namespace {

// Moves launcher settings between an ini text file and the flat settings record, driven by one
// table that gives each row its section, key, byte offset, range and text form. Loading takes the
// file line by line, remembers the current section, finds the matching row and stores the parsed
// value at its offset. Saving walks the same table and hands launcher_ini_kv_write the rows that
// differ from a baseline record. A row whose gate is closed is skipped in both directions, and a
// value that fails to parse leaves its field as it was.
enum class Kind { integer, toggle, text, output_method, vsync, display_aspect };

// The host flag that offers a row; null: every host.
using Gate = bool (*)(const VivovaLauncherCGameInfo& g);

bool offers_shader(const VivovaLauncherCGameInfo& g) { return g.shader_offered != 0; }
bool offers_display_aspect(const VivovaLauncherCGameInfo& g) { return g.display_aspect_offered != 0; }
bool offers_frame_blend(const VivovaLauncherCGameInfo& g) { return g.frame_blend_offered != 0; }
bool offers_vsync(const VivovaLauncherCGameInfo& g) { return g.vsync_offered != 0; }
// The renderer offer is the host record's third option word.
bool offers_renderer(const VivovaLauncherCGameInfo& g) { return g.option_words[2] != 0; }
bool offers_msu1(const VivovaLauncherCGameInfo& g) { return g.msu1_offered != 0; }
bool offers_run_ahead(const VivovaLauncherCGameInfo& g) { return g.run_ahead_offered != 0; }
bool offers_rewind(const VivovaLauncherCGameInfo& g) { return g.rewind_offered != 0; }

// The offset carries no type, so kind has to match the real field: text means a char array of
// capacity bytes, any other kind an int32_t. Saving checks min and max for every non-text row;
// loading uses them only for Kind::integer, since the other kinds accept a fixed set of words or
// digits.
struct SettingRow {
    const char* section;
    const char* key;
    size_t offset;    // into VivovaLauncherCSettings
    size_t capacity;  // 4 for an integer, the array size for text
    Gate gate;
    Kind kind;
    int32_t min, max;
};

#define KV_INT(field) offsetof(VivovaLauncherCSettings, field), sizeof(int32_t)
// Expands to two initialisers, offset and capacity. The sizeof gives the usable length only while
// the field is a char array inside the record; a pointer field would yield the pointer's size.
#define KV_TEXT(field) offsetof(VivovaLauncherCSettings, field), sizeof(VivovaLauncherCSettings::field)

// The size must change together with the rows: one row too many does not compile, and one too few
// leaves a zeroed entry with null names that both load and save would visit. Save writes in this
// order.
const SettingRow kSettings[26] = {
    {"Graphics", "WindowScale", KV_INT(WindowScale), nullptr, Kind::integer, 1, 8},
    {"Graphics", "Fullscreen", KV_INT(Fullscreen), nullptr, Kind::integer, 0, 2},
    {"Graphics", "IgnoreAspectRatio", KV_INT(IgnoreAspectRatio), nullptr, Kind::toggle, 0, 1},
    {"Graphics", "LinearFiltering", KV_INT(LinearFiltering), nullptr, Kind::toggle, 0, 1},
    {"Graphics", "OutputMethod", KV_INT(OutputMethod), nullptr, Kind::output_method, 0, 2},
    {"Graphics", "Shader", KV_TEXT(Shader), offers_shader, Kind::text, 0, 0},
    {"Graphics", "DisplayAspect", KV_INT(DisplayAspect), offers_display_aspect,
     Kind::display_aspect, 0, 2},
    {"Graphics", "FrameBlend", KV_INT(FrameBlend), offers_frame_blend, Kind::toggle, 0, 1},
    {"Graphics", "VSync", KV_INT(VSync), offers_vsync, Kind::vsync, 1, 3},
    {"Graphics", "Renderer", KV_TEXT(Renderer), offers_renderer, Kind::text, 0, 0},
    {"Sound", "EnableAudio", KV_INT(EnableAudio), nullptr, Kind::toggle, 0, 1},
    {"Sound", "AudioFreq", KV_INT(AudioFreq), nullptr, Kind::integer, 8000, 96000},
    {"Sound", "Volume", KV_INT(Volume), nullptr, Kind::integer, 0, 100},
    {"Sound", "Msu1Enabled", KV_INT(Msu1Enabled), offers_msu1, Kind::toggle, 0, 1},
    {"Sound", "Msu1Dir", KV_TEXT(Msu1Dir), offers_msu1, Kind::text, 0, 0},
    {"General", "SkipLauncher", KV_INT(SkipLauncher), nullptr, Kind::toggle, 0, 1},
    {"General", "RunAhead", KV_INT(RunAhead), offers_run_ahead, Kind::integer, 0, 4},
    {"Rewind", "Enabled", KV_INT(rewind_enabled), offers_rewind, Kind::toggle, 0, 1},
    {"Rewind", "Depth", KV_INT(rewind_depth), offers_rewind, Kind::integer, 1, 600},
    {"Rewind", "Interval", KV_INT(rewind_interval), offers_rewind, Kind::integer, 1, 60},
    {"Controller", "SourceP1", KV_INT(SourceP1), nullptr, Kind::integer, 0, 2},
    {"Controller", "SourceP2", KV_INT(SourceP2), nullptr, Kind::integer, 0, 2},
    {"GamepadMap", "Deadzone", KV_INT(Deadzone), nullptr, Kind::integer, 0, 100},
    {"GamepadMap", "DeadzoneP2", KV_INT(DeadzoneP2), nullptr, Kind::integer, 0, 100},
    {"Controller", "GuidP1", KV_TEXT(GuidP1), nullptr, Kind::text, 0, 0},
    {"Controller", "GuidP2", KV_TEXT(GuidP2), nullptr, Kind::text, 0, 0},
};

#undef KV_INT
#undef KV_TEXT

struct Named {
    const char* text;
    int32_t value;
};
// Saving indexes this array by the stored value, so entry i must hold value i. The other two name
// lists are only searched and may repeat a value.
const Named k_output_methods[] = {{"SDL", 0}, {"SDL-Software", 1}, {"OpenGL", 2}};
// The record counts from 1 while the file uses 0 and 1: "0" in the file becomes 2 in the record,
// and value_text turns 2 back into "0".
const Named k_vsync_texts[] = {{"1", 1}, {"true", 1}, {"0", 2}, {"false", 2}, {"adaptive", 3}};
const Named k_aspect_texts[] = {{"4:3", 0}, {"CRT", 0},         {"0", 0}, {"8:7", 1}, {"SquarePixels", 1},
                                {"1", 1},   {"1:1", 2}, {"SquareFrame", 2}, {"2", 2}};

bool gate_open(const SettingRow& row, const VivovaLauncherCGameInfo& g) { return !row.gate || row.gate(g); }

const char* file_path(const VivovaLauncherCGameInfo& g) {
    return (g.config_ini_path && g.config_ini_path[0]) ? g.config_ini_path : "config.ini";
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

using Kelvane::trim;

// Accepts the text only when all of it is one decimal number within min..max. Out of range is
// refused, not clamped: 100000 for a row ending at 96000 fails, and *out is left unwritten.
bool parse_int(const std::string& text, int32_t min, int32_t max, int32_t* out) {
    if (text.empty()) return false;
    const char* p = text.c_str();
    // strtoll would skip blanks a value never starts with after trimming.
    if (is_space(*p)) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // reject a good number.
    errno = 0;
    const long long v = std::strtoll(p, &end, 10);
    // end == p means no digits were found, as in "-"; a character left at end means trailing text,
    // as in "5x".
    if (errno == ERANGE || end == p || *end != '\0') return false;
    if (v < INT32_MIN || v > INT32_MAX || v < min || v > max) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

template <size_t N>
bool parse_named(const Named (&names)[N], const std::string& text, int32_t* out) {
    for (const Named& n : names) {
        if (lps_streq_ci(n.text, text.c_str())) {
            *out = n.value;
            return true;
        }
    }
    return false;
}

// Valid only for rows whose kind is not text; the cast trusts the table's offset to land on an
// int32_t.
int32_t* int_field(VivovaLauncherCSettings* s, const SettingRow& row) {
    return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(s) + row.offset);
}
const int32_t* int_field(const VivovaLauncherCSettings* s, const SettingRow& row) {
    return reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(s) + row.offset);
}
const char* text_field(const VivovaLauncherCSettings* s, const SettingRow& row) {
    return reinterpret_cast<const char*>(s) + row.offset;
}

void store(VivovaLauncherCSettings* s, const SettingRow& row, std::string value) {
    if (row.kind == Kind::text) {
        // Equality is refused too, because the terminator needs a byte: a 64-byte array takes at
        // most 63 characters. Text that is too long is dropped whole, not cut. Returning before
        // the remark is stripped keeps '#' and ';' inside paths.
        if (value.size() >= row.capacity) return;
        std::memcpy(reinterpret_cast<char*>(s) + row.offset, value.c_str(), value.size() + 1);
        return;
    }
    // A remark after the value.
    const size_t remark = value.find_first_of("#;");
    // "80 ; loud" becomes "80". A value that starts with a remark becomes empty and then fails to
    // parse, so the field stays unchanged.
    if (remark != std::string::npos) value = trim(value.substr(0, remark));
    int32_t v = 0;
    bool ok = false;
    switch (row.kind) {
        case Kind::integer: ok = parse_int(value, row.min, row.max, &v); break;
        case Kind::toggle:
            if (lps_streq_ci(value.c_str(), "true")) {
                v = 1, ok = true;
            } else if (lps_streq_ci(value.c_str(), "false")) {
                v = 0, ok = true;
            } else {
                ok = parse_int(value, 0, 1, &v);
            }
            break;
        case Kind::output_method: ok = parse_named(k_output_methods, value, &v); break;
        case Kind::vsync: ok = parse_named(k_vsync_texts, value, &v); break;
        case Kind::display_aspect: ok = parse_named(k_aspect_texts, value, &v); break;
        case Kind::text: break;
    }
    if (ok) *int_field(s, row) = v;
}

// The gate is part of the match, so a row the host does not offer looks like an unknown key. Keys
// ahead of the first header have an empty section and match nothing.
const SettingRow* find_row(const std::string& section, const std::string& key, const VivovaLauncherCGameInfo& g) {
    if (section.empty()) return nullptr;
    for (const SettingRow& row : kSettings) {
        if (lps_streq_ci(row.section, section.c_str()) && lps_streq_ci(row.key, key.c_str()) && gate_open(row, g))
            return &row;
    }
    return nullptr;
}

// One trimmed line: a comment, a header or a key.
void take_line(VivovaLauncherCSettings* s, const VivovaLauncherCGameInfo& g, const std::string& raw,
               std::string* section) {
    const std::string line = trim(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') return;
    if (line[0] == '[') {
        // The line starts with '[', so close is at least 1 and the length cannot wrap. "[ Sound ]"
        // gives "Sound"; a header without ']' empties the section, which makes the keys below it
        // ignored until the next header.
        const size_t close = line.find(']');
        *section = close == std::string::npos ? std::string() : trim(line.substr(1, close - 1)).substr(0, 63);
        return;
    }
    // Splits at the first '=', so a text value may itself contain that character.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    const SettingRow* row = find_row(*section, trim(line.substr(0, eq)), g);
    if (row) store(s, *row, trim(line.substr(eq + 1)));
}

// The result may point into buf, so it must be used while the caller's buffer lives. The caller
// must also have checked v against the row's range, since the output method is looked up by index.
const char* value_text(const SettingRow& row, int32_t v, char buf[16]) {
    switch (row.kind) {
        case Kind::toggle: return v ? "1" : "0";
        case Kind::output_method: return k_output_methods[v].text;
        case Kind::vsync: return v == 1 ? "1" : v == 2 ? "0" : "adaptive";
        case Kind::display_aspect: return v == 0 ? "4:3" : v == 1 ? "8:7" : "1:1";
        default: std::snprintf(buf, 16, "%d", v); return buf;
    }
}

// Bounded by the array size, so a text field without a terminator is noticed before strcmp could
// run past its end.
bool terminated(const char* text, size_t capacity) { return std::memchr(text, '\0', capacity) != nullptr; }

}  // namespace

extern "C" {

int launcher_settings_supported(const VivovaLauncherCGameInfo* game_info) {
    return game_info && game_info->system_name && lps_streq_ci(game_info->system_name, "SUPER NINTENDO") ? 1 : 0;
}

void launcher_settings_load(VivovaLauncherCSettings* settings, const VivovaLauncherCGameInfo* game_info) {
    if (!settings || !launcher_settings_supported(game_info)) return;
    FILE* f = std::fopen(file_path(*game_info), "rb");
    if (!f) return;
    std::string section;
    char buf[2048];
    while (std::fgets(buf, sizeof buf, f)) {
        // No newline means either a final line without one or a line that did not fit. Reading one
        // more character tells them apart: EOF means the final line is complete and goes on to
        // take_line.
        if (!std::strchr(buf, '\n')) {
            const int next = std::fgetc(f);
            if (next != EOF) {
                // Longer than the buffer: dropped whole, key and all.
                int c = next;
                while (c != '\n' && c != EOF) c = std::fgetc(f);
                continue;
            }
        }
        take_line(settings, *game_info, buf, &section);
    }
    std::fclose(f);
}

// Each changed row becomes its own write to the file. The baseline should hold the values from
// before the edits, because a row equal to it is not written.
void launcher_settings_save(const VivovaLauncherCSettings* settings, const VivovaLauncherCSettings* baseline,
                            const VivovaLauncherCGameInfo* game_info) {
    if (!settings || !baseline || !launcher_settings_supported(game_info)) return;
    const char* path = file_path(*game_info);
    for (const SettingRow& row : kSettings) {
        if (!gate_open(row, *game_info)) continue;
        if (row.kind == Kind::text) {
            const char* now = text_field(settings, row);
            const char* was = text_field(baseline, row);
            if (!terminated(now, row.capacity) || !terminated(was, row.capacity)) continue;
            // A line break inside the value would split it over two lines of the file, so such
            // text is not written.
            if (std::strcmp(now, was) == 0 || std::strpbrk(now, "\r\n")) continue;
            launcher_ini_kv_write(path, row.section, row.key, now);
            continue;
        }
        const int32_t v = *int_field(settings, row);
        // The range test also guards the array lookup in value_text, so it has to come before that
        // call.
        if (v == *int_field(baseline, row) || v < row.min || v > row.max) continue;
        char buf[16];
        launcher_ini_kv_write(path, row.section, row.key, value_text(row, v, buf));
    }
    // EnableGamepad1 has no row in the table, so loading ignores it; it is derived from the source
    // on each change. Going from 1 to 2 writes "true", going from 2 to 0 writes "false".
    if (settings->SourceP1 != baseline->SourceP1)
        launcher_ini_kv_write(path, "GamepadMap", "EnableGamepad1", settings->SourceP1 == 2 ? "true" : "false");
    if (settings->SourceP2 != baseline->SourceP2)
        launcher_ini_kv_write(path, "GamepadMap", "EnableGamepad2", settings->SourceP2 == 2 ? "true" : "false");
}

}  // extern "C"
