// The pad-profile store. Every change rewrites the whole file through an
// atomic replace, so a crash or a full disk leaves the old file or the new
// one, never a short one; a failed write keeps the change in memory.
#include "launcher/input/pad_binds.h"

#include <SDL.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "launcher/input/ini_lines.h"
#include "runtime/host/file_write.h"
#include "runtime/host/text_util.h"

namespace {

// Loads, edits and writes back controller mappings, with one store in s_stores per spec address.
// Calls that take a spec go through ensure_init, which finds or claims the store and reads its
// file on first use or when the path changes; the mutators then edit a profile in memory and call
// write_file. Reading fills the globals and profiles from the managed sections, while write_file
// reads the file again to carry over everything else. s_refused is shared by the stores and blocks
// writes to a path that could not be read. There is no locking, so calls must not overlap between
// threads.
PadBindStore s_stores[VEZ_PAD_MAX_STORES];

const char* path_or_default(const char* path) { return path ? path : "input.ini"; }

using Kelvane::copy_text;

// The cast matters: std::tolower is undefined for negative values, which a plain char can hold for
// non-ASCII bytes.
void lower_in_place(char* s) {
    for (; *s; ++s) *s = char(std::tolower(static_cast<unsigned char>(*s)));
}

// The cap keeps loops over keys inside the 24-entry mapping arrays even when a spec claims more.
int key_count(const VezPadSpec* spec) { return spec->count < VEZ_PAD_MAX_KEYS ? spec->count : VEZ_PAD_MAX_KEYS; }

// A missing default comes back as "" rather than null, so callers can pass it to strcmp or test
// its first character.
const char* spec_default(const VezPadSpec* spec, int key) {
    return spec->defaults && spec->defaults[key] ? spec->defaults[key] : "";
}

int key_index(const VezPadSpec* spec, const char* key) {
    for (int i = 0; i < key_count(spec); ++i)
        if (spec->keys[i] && std::strcmp(spec->keys[i], key) == 0) return i;
    return -1;
}

// The match is exact. GUIDs read from the file are lower-cased, so a caller has to pass lower-case
// text to find them.
PadBindProfile* find_profile(PadBindStore* s, const char* guid) {
    for (PadBindProfile& p : s->profiles)
        if (p.in_use && std::strcmp(p.guid, guid) == 0) return &p;
    return nullptr;
}

// Hands back the known profile if there is one, so it is safe to call repeatedly; otherwise it
// claims the first free slot. Null means all slots are taken, and callers must check for it.
PadBindProfile* create_profile(PadBindStore* s, const char* guid) {
    if (PadBindProfile* p = find_profile(s, guid)) return p;
    for (PadBindProfile& p : s->profiles) {
        if (p.in_use) continue;
        p = PadBindProfile{};
        copy_text(p.guid, sizeof p.guid, guid);
        p.deadzone = s->spec->default_deadzone;
        // Copies the globals as they stand now, so order in the file counts: a profile created by
        // a [gamepads] line above [mapping] starts from the spec defaults. A key with an empty
        // global also starts from its default.
        for (int k = 0; k < key_count(s->spec); ++k)
            copy_text(p.mapping[k], sizeof p.mapping[k], s->global[k][0] ? s->global[k] : spec_default(s->spec, k));
        p.in_use = 1;
        return &p;
    }
    return nullptr;  // sixteen controllers known already
}

// A mapping value: the first source of a comma list, trimmed, lower-cased;
// none and disabled are unbound.
void set_mapping_value(char* out, size_t size, const char* value) {
    char v[48];
    copy_text(v, sizeof v, value);
    // Example: " DPUP , a" is cut to " DPUP ", trimmed to "DPUP" and stored as "dpup".
    if (char* comma = std::strchr(v, ',')) *comma = '\0';
    char* start = v;
    while (*start == ' ' || *start == '\t') ++start;
    size_t n = std::strlen(start);
    while (n > 0 && (start[n - 1] == ' ' || start[n - 1] == '\t')) start[--n] = '\0';
    lower_in_place(start);
    if (std::strcmp(start, "none") == 0 || std::strcmp(start, "disabled") == 0) start[0] = '\0';
    copy_text(out, size, start);
}

void mapping_line(const VezPadSpec* spec, char (*mapping)[48], const char* key_text, const char* value) {
    char key[32];
    copy_text(key, sizeof key, key_text);
    lower_in_place(key);
    // A key the spec does not know is ignored, and as write_file regenerates the mapping sections
    // from the spec's keys, its line is gone after the next write.
    const int k = key_index(spec, key);
    if (k >= 0) set_mapping_value(mapping[k], sizeof mapping[k], value);
}

// Sections named here are regenerated from memory by write_file; lines in other sections are
// carried over. A section that read_file starts to interpret must be added here, or a rewrite
// would leave the old copy beside the new one.
bool is_managed_section(const std::string& name) {
    return name == "gamepads" || name == "mapping" || name.rfind("mapping.", 0) == 0;
}

// Expects `line` to point at the '['. The name is lower-cased, which also lower-cases the GUID in
// "[mapping.<guid>]", and stops at ']' or 95 characters.
std::string section_of(const char* line) {
    std::string name;
    for (const char* p = line + 1; *p && *p != ']' && name.size() < 95; ++p)
        name += char(std::tolower(static_cast<unsigned char>(*p)));
    return name;
}

// Paths whose file was there but could not be read: rewriting one from
// what little was read would drop the user's notes and profiles.
std::set<std::string> s_refused;

// Reads the file into the store: 1 read, 0 missing, -1 there but unreadable.
int read_file(PadBindStore* s) {
    std::vector<std::string> lines;
    const int got = launcher_ini::read_lines(s->path, &lines);
    if (got <= 0) return got;
    std::string section;
    PadBindProfile* current = nullptr;
    for (std::string& whole : lines) {
        char raw[256];
        copy_text(raw, sizeof raw, whole.c_str());  // a longer line: the rest is dropped
        size_t n = std::strlen(raw);
        while (n > 0 && (raw[n - 1] == ' ' || raw[n - 1] == '\t' || raw[n - 1] == '\r' || raw[n - 1] == '\n')) raw[--n] = '\0';
        char* line = raw;
        while (*line == ' ' || *line == '\t') ++line;
        if (!*line || *line == '#' || *line == ';') continue;
        if (*line == '[') {
            section = section_of(line);
            // Clearing this at each header keeps keys of foreign sections out of the last profile;
            // a "deadzone" under "[controller]" must not become a controller's deadzone.
            current = nullptr;
            // The prefix is 8 characters long, so a bare "[mapping.]" has no GUID and its lines
            // are skipped. They are also skipped when create_profile finds no free slot.
            if (section.rfind("mapping.", 0) == 0 && section.size() > 8) {
                char guid[40];
                copy_text(guid, sizeof guid, section.c_str() + 8);
                current = create_profile(s, guid);
            }
            continue;
        }
        char* eq = std::strchr(line, '=');
        if (!eq) continue;
        *eq = '\0';
        char* key = line;
        size_t kn = std::strlen(key);
        while (kn > 0 && (key[kn - 1] == ' ' || key[kn - 1] == '\t')) key[--kn] = '\0';
        char* value = eq + 1;
        while (*value == ' ' || *value == '\t') ++value;
        if (section == "gamepads") {
            char guid[40];
            copy_text(guid, sizeof guid, key);
            lower_in_place(guid);
            if (!guid[0]) continue;
            // A [gamepads] line is enough to make a controller known, even with no mapping section
            // of its own.
            if (PadBindProfile* p = create_profile(s, guid)) copy_text(p->name, sizeof p->name, value);
        } else if (section == "mapping") {
            mapping_line(s->spec, s->global, key, value);
        } else if (current) {
            if (std::strcmp(key, "deadzone") == 0) {
                const long d = std::strtol(value, nullptr, 10);
                // Clamped to the percent range: 150 becomes 100, -5 becomes 0, and text without a
                // number also gives 0.
                current->deadzone = int32_t(d < 0 ? 0 : d > 100 ? 100 : d);
            } else if (std::strcmp(key, "name_custom") == 0) {
                current->name_custom = std::strtol(value, nullptr, 10) != 0 ? 1 : 0;
            } else if (std::strcmp(key, "name") == 0) {
                // Only fills a gap, so a name from [gamepads] wins whichever section comes first.
                // write_file puts names in [gamepads] only, so this form is read but not written.
                if (!current->name[0]) copy_text(current->name, sizeof current->name, value);
            } else {
                mapping_line(s->spec, current->mapping, key, value);
            }
        }
    }
    return 1;
}

// Two directions on one source: the one that took its neighbour's default
// gets its own back.
bool heal_cardinals(const VezPadSpec* spec, char (*mapping)[48]) {
    const int first = spec->first_cardinal;
    int last = first + spec->cardinal_count;
    if (last > key_count(spec)) last = key_count(spec);
    bool changed = false;
    for (int k = first; k < last; ++k) {
        // A direction that is unbound or already on its own default is left alone.
        if (k < 0 || !mapping[k][0] || std::strcmp(mapping[k], spec_default(spec, k)) == 0) continue;
        for (int j = first; j < last; ++j) {
            if (j == k || j < 0) continue;
            // The other direction must still hold its own default. With up = dpup and down = dpup,
            // down goes back to dpdown; with the two swapped on purpose, up = dpdown and down =
            // dpup, neither test passes and the swap stays.
            if (std::strcmp(mapping[k], spec_default(spec, j)) == 0 && std::strcmp(mapping[j], spec_default(spec, j)) == 0) {
                copy_text(mapping[k], sizeof mapping[k], spec_default(spec, k));
                changed = true;
                break;
            }
        }
    }
    return changed;
}

// Looks for a line that starts, after blanks, with one of the prefixes. ensure_init takes their
// absence as a file in an older layout and rewrites it.
bool file_has_probe_line(const char* path, const char* const* probe) {
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    char line[256];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) {
        const char* p = line;
        while (*p == ' ' || *p == '\t') ++p;
        for (const char* const* m = probe; *m && !found; ++m) found = std::strncmp(p, *m, std::strlen(*m)) == 0;
    }
    std::fclose(f);
    return found;
}

void append_mapping(std::string& out, const VezPadSpec* spec, const char (*mapping)[48], int width) {
    char line[160];
    for (int k = 0; k < key_count(spec); ++k) {
        // An empty entry is written as "none", which set_mapping_value turns back into empty, so
        // an unbound key survives a reload instead of falling back to its default.
        std::snprintf(line, sizeof line, "%-*s = %s\n", width, spec->keys[k], mapping[k][0] ? mapping[k] : "none");
        out += line;
    }
}

void write_file(PadBindStore* s) {
    const VezPadSpec* spec = s->spec;
    // A refused path stays refused until the test reset, even if a later init manages to read it;
    // changes to it live in memory only.
    if (s_refused.count(s->path)) return;
    std::string kept;
    std::vector<std::string> lines;
    // Read afresh at each write, so edits made to unmanaged sections since loading are kept. Edits
    // to managed sections in the meantime are overwritten from memory.
    const int got = launcher_ini::read_lines(s->path, &lines);
    if (got < 0) {
        s_refused.insert(s->path);
        std::fprintf(stderr, "[pad_binds] cannot read %s; it is left as it is for this run\n", s->path);
        return;
    }
    {
        bool managed = false;
        for (std::string& line : lines) {
            line += '\n';
            std::string body = line;
            while (!body.empty() && (body.back() == '\n' || body.back() == '\r' || body.back() == ' ' || body.back() == '\t'))
                body.pop_back();
            const size_t at = body.find_first_not_of(" \t");
            if (at == std::string::npos) continue;  // empty lines are not kept
            // The flag holds from one header to the next, so comments inside a managed section go
            // with it, while lines before the first header are kept.
            if (body[at] == '[') managed = is_managed_section(section_of(body.c_str() + at));
            if (managed) continue;
            kept += line;
        }
    }
    int width = spec->key_width;
    if (width <= 0) {
        // 11 is the length of "name_custom", the longest key the store adds itself, so the '='
        // signs line up.
        width = 11;
        for (int k = 0; k < key_count(spec); ++k)
            if (int(std::strlen(spec->keys[k])) > width) width = int(std::strlen(spec->keys[k]));
    }
    // The seed goes in only when nothing was kept. Its own lines are unmanaged, so later writes
    // find them among the kept ones and do not add them twice.
    std::string out = kept.empty() ? std::string(spec->seed ? spec->seed : "") : kept;
    bool any_named = false;
    // Profiles without a name are left out of [gamepads] but still get their own section below, so
    // they are not lost.
    for (const PadBindProfile& p : s->profiles) any_named = any_named || (p.in_use && p.name[0]);
    if (any_named) {
        out += "[gamepads]\n";
        for (const PadBindProfile& p : s->profiles)
            if (p.in_use && p.name[0]) out += std::string(p.guid) + " = " + p.name + "\n";
        out += "\n";
    }
    out += "[mapping]\n";
    append_mapping(out, spec, s->global, width);
    out += "\n";
    char line[160];
    for (const PadBindProfile& p : s->profiles) {
        if (!p.in_use) continue;
        out += std::string("[mapping.") + p.guid + "]\n";
        std::snprintf(line, sizeof line, "%-*s = %d\n%-*s = %d\n", width, "deadzone", p.deadzone, width, "name_custom",
                      p.name_custom);
        out += line;
        append_mapping(out, spec, p.mapping, width);
        out += "\n";
    }
    std::string error;
    if (!psx::atomic_write_file(s->path, out.data(), out.size(), &error))
        std::fprintf(stderr, "[pad_binds] %s not written (%s); the change is kept until the next write\n", s->path,
                     error.c_str());
}

// Returns the loaded store for the spec, or null for a null spec or when the stores are used up. A
// store holds one path at a time: another path replaces its contents, so profile pointers must not
// be kept across calls. Even a getter can create or rewrite the file through here.
PadBindStore* ensure_init(const VezPadSpec* spec, const char* path_arg) {
    if (!spec) return nullptr;
    const char* path = path_or_default(path_arg);
    PadBindStore* s = nullptr;
    for (PadBindStore& st : s_stores)
        if (st.spec == spec) s = &st;
    if (!s) {
        for (PadBindStore& st : s_stores)
            if (!st.spec && !s) s = &st;
        if (!s) {
            std::fprintf(stderr, "[pad_binds] no free store for spec %p \xE2\x80\x94 raise VEZ_PAD_MAX_STORES\n",
                         static_cast<const void*>(spec));
            return nullptr;
        }
        *s = PadBindStore{};
        s->spec = spec;
    }
    if (s->loaded && std::strcmp(s->path, path) == 0) return s;
    copy_text(s->path, sizeof s->path, path);
    // The defaults must be in place before read_file, which overwrites only the keys the file
    // lists and copies the globals into new profiles.
    for (int k = 0; k < VEZ_PAD_MAX_KEYS; ++k)
        copy_text(s->global[k], sizeof s->global[k], k < key_count(spec) ? spec_default(spec, k) : "");
    for (PadBindProfile& p : s->profiles) p = PadBindProfile{};
    const int got = read_file(s);
    const bool exists = got > 0;
    if (got < 0) {
        for (PadBindProfile& p : s->profiles) p = PadBindProfile{};
        if (s_refused.insert(s->path).second)
            std::fprintf(stderr, "[pad_binds] cannot read %s; it is left as it is for this run\n", s->path);
        // Marked as loaded with the defaults, so the front end stays usable and later calls do not
        // try the file again each time.
        s->loaded = 1;
        return s;
    }
    bool healed = heal_cardinals(spec, s->global);
    for (PadBindProfile& p : s->profiles)
        if (p.in_use) healed = heal_cardinals(spec, p.mapping) || healed;
    // No write is needed when the file exists, nothing was healed and the layout is current. A
    // missing file falls through and is created from the seed and defaults.
    if (exists && !healed && (!spec->legacy_probe || file_has_probe_line(s->path, spec->legacy_probe))) {
        s->loaded = 1;
        return s;
    }
    write_file(s);
    s->loaded = 1;
    return s;
}

bool has_guid(const char* guid) { return guid && *guid; }

}  // namespace

extern "C" void vez_pad_binds_reset_stores_for_test(void) {
    for (PadBindStore& s : s_stores) s = PadBindStore{};
    s_refused.clear();
}

// Dropping the loaded mark forces a fresh read even for the same path, which discards changes that
// never reached the disk.
extern "C" void vez_pad_binds_init(const VezPadSpec* spec, const char* path) {
    for (PadBindStore& s : s_stores)
        if (s.spec == spec) s.loaded = 0;
    ensure_init(spec, path);
}

extern "C" void vez_pad_binds_label(const VezPadSpec* spec, const char* path, const char* guid, int key, char* out,
                                    size_t size) {
    PadBindStore* s = ensure_init(spec, path);
    if (!s || key < 0 || key >= key_count(spec)) return copy_text(out, size, "(unbound)");
    const PadBindProfile* p = has_guid(guid) ? find_profile(s, guid) : nullptr;
    // Empty entries fall through from the profile to the global mapping to the spec default, so
    // "(unbound)" shows only when all three are empty or the key is out of range.
    const char* text = p && p->mapping[key][0] ? p->mapping[key]
                       : s->global[key][0]     ? s->global[key]
                       : spec_default(spec, key)[0] ? spec_default(spec, key)
                                                    : "(unbound)";
    copy_text(out, size, text);
}

extern "C" void vez_pad_binds_set(const VezPadSpec* spec, const char* path, const char* guid, int key, int kind,
                                  int control, int direction) {
    PadBindStore* s = ensure_init(spec, path);
    if (!s || !has_guid(guid) || key < 0 || key >= key_count(spec)) return;
    PadBindProfile* p = create_profile(s, guid);
    if (!p) return;
    char source[48] = "";
    // Left stick up, axis lefty with direction -1, becomes "lefty-". A button SDL has no name for,
    // or any other kind, leaves the source empty and so unbinds the key.
    if (kind == 2) {
        const char* axis = SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(control));
        std::snprintf(source, sizeof source, "%s%c", axis ? axis : "axis", direction >= 0 ? '+' : '-');
    } else if (kind == 1) {
        const char* button = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(control));
        copy_text(source, sizeof source, button ? button : "");
    }
    copy_text(p->mapping[key], sizeof p->mapping[key], source);
    write_file(s);
}

extern "C" void vez_pad_binds_reset(const VezPadSpec* spec, const char* path, const char* guid) {
    PadBindStore* s = ensure_init(spec, path);
    if (!s || !has_guid(guid)) return;
    PadBindProfile* p = create_profile(s, guid);
    if (!p) return;
    // Goes back to the spec defaults, not to the globals that a new profile starts from. Name and
    // deadzone stay.
    for (int k = 0; k < key_count(spec); ++k) copy_text(p->mapping[k], sizeof p->mapping[k], spec_default(spec, k));
    write_file(s);
}

extern "C" void vez_pad_binds_remember(const VezPadSpec* spec, const char* path, const char* guid, const char* name,
                                       int deadzone) {
    PadBindStore* s = ensure_init(spec, path);
    if (!s || !has_guid(guid)) return;
    PadBindProfile* p = create_profile(s, guid);
    if (!p) return;
    // The reported name must not replace one the user chose: it is taken only if it says more than
    // "Gamepad" and the profile has no custom name yet. A negative deadzone below leaves the
    // stored one unchanged.
    if (name && *name && std::strcmp(name, "Gamepad") != 0 && (!p->name_custom || !p->name[0]))
        copy_text(p->name, sizeof p->name, name);
    if (deadzone >= 0) p->deadzone = deadzone > 100 ? 100 : deadzone;
    write_file(s);
}

extern "C" void vez_pad_binds_save_profile(const VezPadSpec* spec, const char* path, const char* guid, const char* name,
                                           int custom, int deadzone) {
    PadBindStore* s = ensure_init(spec, path);
    if (!s || !has_guid(guid)) return;
    PadBindProfile* p = create_profile(s, guid);
    if (!p) return;
    if (name && *name) copy_text(p->name, sizeof p->name, name);
    p->name_custom = custom ? 1 : 0;
    // Unlike in vez_pad_binds_remember, a negative value here means the spec's default, so -1
    // stores 15 for a spec whose default is 15.
    if (deadzone < 0) deadzone = spec->default_deadzone;
    p->deadzone = deadzone < 0 ? 0 : deadzone > 100 ? 100 : deadzone;
    write_file(s);
}

extern "C" void vez_pad_binds_rename(const VezPadSpec* spec, const char* path, const char* guid, const char* name) {
    PadBindStore* s = ensure_init(spec, path);
    if (!s || !has_guid(guid) || !name || !*name) return;
    PadBindProfile* p = create_profile(s, guid);
    if (!p) return;
    copy_text(p->name, sizeof p->name, name);
    // Marks the name as the user's, which keeps vez_pad_binds_remember from replacing it.
    p->name_custom = 1;
    write_file(s);
}

extern "C" void vez_pad_binds_delete(const VezPadSpec* spec, const char* path, const char* guid) {
    PadBindStore* s = ensure_init(spec, path);
    if (!s || !has_guid(guid)) return;
    // Uses find_profile, since create_profile would add an unknown controller just to delete it.
    // The cleared slot is free again, and the rewrite leaves out its section.
    PadBindProfile* p = find_profile(s, guid);
    if (!p) return;
    *p = PadBindProfile{};
    write_file(s);
}

extern "C" int vez_pad_binds_known_count(const VezPadSpec* spec, const char* path) {
    PadBindStore* s = ensure_init(spec, path);
    int n = 0;
    if (s)
        for (const PadBindProfile& p : s->profiles) n += p.in_use ? 1 : 0;
    return n;
}

extern "C" int vez_pad_binds_known_at(const VezPadSpec* spec, const char* path, int position, char* guid,
                                      size_t guid_size, char* name, size_t name_size) {
    PadBindStore* s = ensure_init(spec, path);
    if (!s || position < 0) return 0;
    int seen = 0;
    for (const PadBindProfile& p : s->profiles) {
        // Positions count used slots only; seen++ is not reached for a free one. With slots 0 and
        // 2 in use, position 1 is slot 2. Deleting a profile shifts the positions after it.
        if (!p.in_use || seen++ != position) continue;
        copy_text(guid, guid_size, p.guid);
        if (p.name[0] && std::strcmp(p.name, "Gamepad") != 0) {
            copy_text(name, name_size, p.name);
        } else {
            const size_t n = std::strlen(p.guid);
            char text[64];
            // Without a useful name, the last eight characters of the GUID tell controllers apart;
            // n > 7 keeps the offset from going below the start.
            if (n > 7) std::snprintf(text, sizeof text, "Controller \xE2\x80\xA6%s", p.guid + n - 8);
            else std::snprintf(text, sizeof text, "Controller");
            copy_text(name, name_size, text);
        }
        return 1;
    }
    return 0;
}

extern "C" void vez_pad_binds_name(const VezPadSpec* spec, const char* path, const char* guid, char* out, size_t size) {
    PadBindStore* s = ensure_init(spec, path);
    const PadBindProfile* p = s && has_guid(guid) ? find_profile(s, guid) : nullptr;
    copy_text(out, size, p ? p->name : "");
}

extern "C" int vez_pad_binds_name_is_custom(const VezPadSpec* spec, const char* path, const char* guid) {
    PadBindStore* s = ensure_init(spec, path);
    const PadBindProfile* p = s && has_guid(guid) ? find_profile(s, guid) : nullptr;
    return p && p->name_custom ? 1 : 0;
}

extern "C" int vez_pad_binds_deadzone(const VezPadSpec* spec, const char* path, const char* guid) {
    PadBindStore* s = ensure_init(spec, path);
    const PadBindProfile* p = s && has_guid(guid) ? find_profile(s, guid) : nullptr;
    // An unknown controller gets the spec's default, and a null spec gives 0.
    if (!p) return spec ? spec->default_deadzone : 0;
    return p->deadzone < 0 ? 0 : p->deadzone > 100 ? 100 : p->deadzone;
}

extern "C" void vez_pad_binds_sibling_path(const char* path, const char* file_name, char* out, size_t size) {
    if (!out || size == 0) return;
    // Cleared before `path` is read, so `out` must not be the same buffer as `path`.
    out[0] = '\0';
    const char* slash = nullptr;
    for (const char* p = path ? path : ""; *p; ++p)
        if (*p == '/' || *p == '\\') slash = p;
    // Keeps everything up to the last slash of either kind: "cfg/keys.ini" with "input.ini" gives
    // "cfg/input.ini". A path without a slash gives the bare file name.
    if (slash) std::snprintf(out, size, "%.*s%s", int(slash - path + 1), path, file_name ? file_name : "");
    else std::snprintf(out, size, "%s", file_name ? file_name : "");
}
