// moderation.ini: a fixed comment header, then an [ignored] and a [blocked]
// section of "id = name" lines.
#include "launcher/services/moderation.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "launcher/input/ini_lines.h"
#include "runtime/host/file_write.h"

namespace {
// Keeps a fixed array of account ids, each with a label and a level, in one static list that the
// functions here share without a lock. Loading sets the path and fills the array line by line
// through read_line; lookups scan it from the front. Each change made through
// vivova_moderation_set rewrites the whole file at once. An empty path switches writing off while
// the list goes on working in memory, so a load must come first for changes to reach the disk.
constexpr size_t k_id_size = 40;
constexpr size_t k_name_size = 64;
constexpr size_t k_path_size = 1024;
constexpr size_t k_line_size = 512;  // 511 characters and the terminator

struct Entry {
    char id[k_id_size];
    char name[k_name_size];
    int level;
};

struct ModerationList {
    int count;
    int loaded;
    char path[k_path_size];  // empty: nowhere to write
    Entry entries[VIVOVA_MODERATION_MAX];
};

ModerationList s_list{};
std::string s_refused;  // a path found unreadable, never written in this run

const char* const k_header[] = {
    "# Players you have chosen not to hear from, or not to meet.",
    "#",
    "# The key on the left is an opaque account id from the lobby server.",
    "# The name on the right is only a LABEL, so this file is readable --",
    "# it is never matched on, and it is whatever the player was last",
    "# called. Renaming does not escape this list, and nobody inherits an",
    "# entry by taking a name.",
    "#",
    "#   [ignored]  their chat is hidden",
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to",
    "#              pair you",
    "#",
    "# Written by the launcher; safe to edit by hand while it is closed.",
};

// The size must be at least 1, because size - 1 would wrap round for 0. With size 8 and length 10
// it copies 7 bytes and puts the terminator at index 7.
void copy_cut(char* dest, size_t size, const char* src, size_t length) {
    if (length >= size) length = size - 1;
    std::memcpy(dest, src, length);
    dest[length] = '\0';
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_trailing_blank(char c) { return is_blank(c) || c == '\r' || c == '\n'; }
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Trims [*begin, *end) as the reader does: blanks in front, blanks and line
// ends behind.
void trim(const char** begin, const char** end) {
    while (*begin < *end && is_blank(**begin)) ++*begin;
    while (*end > *begin && is_trailing_blank((*end)[-1])) --*end;
}

// The reader stores repeated ids without looking for them, so the entry nearest the front decides.
int find(const char* id) {
    for (int i = 0; i < s_list.count; ++i)
        if (std::strcmp(s_list.entries[i].id, id) == 0) return i;
    return -1;
}

// Ids and names come from other players. An id that would change the file's
// structure (a line feed and "[blocked]", an '=' that moves the split) or not
// read back as itself is refused.
bool id_is_storable(const char* id) {
    // A cut id would never match again, and each repeat would add one more.
    if (id[0] == '#' || id[0] == ';' || std::strlen(id) >= k_id_size) return false;
    for (const char* p = id; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // A tab lies below 0x20, so is_control refuses it along with the line ends.
        if (c == '=' || c == '[' || c == ']' || c == ' ' || is_control(c)) return false;
    }
    return true;
}

// The label without control characters, cut to the entry's size.
void store_name(char* dest, const char* name) {
    size_t n = 0;
    // The limit counts characters kept, not characters read, so dropped control characters use up
    // no room. At most 63 are kept, which leaves the last byte for the terminator.
    for (const char* p = name; *p && n + 1 < k_name_size; ++p)
        if (!is_control(static_cast<unsigned char>(*p))) dest[n++] = *p;
    dest[n] = '\0';
}

// Skips the line, changes *section or appends an entry. The caller carries *section from line to
// line, so an entry gets the level of the heading above it: "abc = Bob" under [blocked] is stored
// as id "abc", name "Bob", level 2.
void read_line(const char* line, int* section) {
    const char* begin = line;
    const char* end = line + std::strlen(line);
    trim(&begin, &end);
    if (begin == end || *begin == '#' || *begin == ';') return;
    if (*begin == '[') {
        const size_t n = size_t(end - begin);
        // The trimmed text has no terminator at its end, so length and bytes are compared. The
        // match is exact: "[Blocked]" sets the section to 0, and the entries under it are skipped.
        const auto is = [&](const char* name) { return n == std::strlen(name) && std::memcmp(begin, name, n) == 0; };
        *section = is("[ignored]") ? VIVOVA_MODERATION_IGNORED : is("[blocked]") ? VIVOVA_MODERATION_BLOCKED : 0;
        return;
    }
    if (!*section || s_list.count >= VIVOVA_MODERATION_MAX) return;
    // The first '=' splits the line, so "a = b=c" has the name "b=c". A line without one is an id
    // with an empty name.
    const char* equals = static_cast<const char*>(std::memchr(begin, '=', size_t(end - begin)));
    const char* id_begin = begin;
    const char* id_end = equals ? equals : end;
    const char* name_begin = equals ? equals + 1 : end;
    const char* name_end = end;
    trim(&id_begin, &id_end);
    trim(&name_begin, &name_end);
    const size_t id_length = size_t(id_end - id_begin);
    // A name may be cut to fit but an id may not, so the whole line is dropped.
    if (id_length == 0 || id_length >= k_id_size) return;
    Entry& e = s_list.entries[s_list.count++];
    e = Entry{};
    copy_cut(e.id, sizeof e.id, id_begin, id_length);
    copy_cut(e.name, sizeof e.name, name_begin, size_t(name_end - name_begin));
    e.level = *section;
}

// The heading is written with the first entry of that level, so a level without entries leaves no
// empty section.
void append_section(std::string& text, int level, const char* title) {
    bool any = false;
    for (int i = 0; i < s_list.count; ++i) {
        const Entry& e = s_list.entries[i];
        if (e.level != level) continue;
        if (!any) text += std::string("\n") + title + "\n";
        any = true;
        text += std::string(e.id) + " = " + e.name + "\n";
    }
}
}  // namespace

extern "C" void vivova_moderation_reset_for_test(void) {
    s_list = ModerationList{};
    s_refused.clear();
}

extern "C" void vivova_moderation_load(const char* folder) {
    // Old entries stay in the array beyond the count, which is why a slot is cleared before it is
    // used again.
    s_list.count = 0;
    s_list.loaded = 1;
    if (!folder || !*folder) folder = ".";
    const int n = std::snprintf(s_list.path, sizeof s_list.path, "%s/moderation.ini", folder);
    // A path cut to fit would name another file: such a list is never written.
    if (n < 0 || size_t(n) >= sizeof s_list.path) {
        s_list.path[0] = '\0';
        return;
    }
    std::vector<std::string> lines;
    const int got = launcher_ini::read_lines(s_list.path, &lines);
    // The second test keeps a refused path refused on a later load, even if the file can be read
    // by then.
    if (got < 0 || s_refused == s_list.path) {
        // A list there but unreadable is the user's: rewriting it from nothing
        // would unblock everyone on it.
        if (s_refused != s_list.path)
            std::fprintf(stderr, "[moderation] cannot read %s; it is left as it is for this run\n", s_list.path);
        // Must be copied before the path is emptied below, or there would be nothing to remember.
        s_refused = s_list.path;
        s_list.path[0] = '\0';
        return;
    }
    int section = 0;
    for (const std::string& whole : lines) {
        // Longer lines are read on as the next line.
        for (size_t at = 0; at == 0 || at < whole.size(); at += k_line_size - 1) {
            if (section && s_list.count >= VIVOVA_MODERATION_MAX) return;
            // The section is kept across pieces as well as lines. A line of 1200 characters is
            // read as pieces of 511, 511 and 178.
            read_line(whole.substr(at, k_line_size - 1).c_str(), &section);
        }
    }
}

extern "C" int vivova_moderation_save(void) {
    if (!s_list.loaded || !s_list.path[0]) return -1;
    // Building the text can run out of memory, and the exception must not pass out through the C
    // interface.
    try {
        std::string text;
        // The file is built anew from the header and the list, so comments and unknown sections
        // added by hand do not survive a save.
        for (const char* line : k_header) text += std::string(line) + "\n";
        append_section(text, VIVOVA_MODERATION_IGNORED, "[ignored]");
        append_section(text, VIVOVA_MODERATION_BLOCKED, "[blocked]");
        return psx::atomic_write_file(s_list.path, text.data(), text.size()) ? 0 : -1;
    } catch (const std::bad_alloc&) {
        return -1;  // the list stays as it is in memory
    }
}

extern "C" int vivova_moderation_level(const char* id) {
    if (!id || !*id) return 0;
    const int i = find(id);
    return i < 0 ? 0 : s_list.entries[i].level;
}

extern "C" int vivova_moderation_is_ignored(const char* id) { return vivova_moderation_level(id) != 0 ? 1 : 0; }

extern "C" int vivova_moderation_is_blocked(const char* id) {
    return vivova_moderation_level(id) == VIVOVA_MODERATION_BLOCKED ? 1 : 0;
}

extern "C" void vivova_moderation_set(const char* id, const char* name, int level) {
    if (!id || !*id) return;
    int i = find(id);
    // Removal comes before the id test, so an id such as "a b", which the reader accepts from a
    // hand-edited file, can still be taken out.
    if (level == 0) {
        if (i < 0) return;
        // The count drops first, then the last entry fills the gap: with 3 entries and i = 0,
        // entry 2 moves to index 0. An index used with vivova_moderation_get before a removal may
        // name another entry afterwards.
        s_list.entries[i] = s_list.entries[--s_list.count];
        vivova_moderation_save();
        return;
    }
    if (!id_is_storable(id)) return;
    if (i < 0) {
        // A full list turns away new ids only; one already listed can still change its level or
        // name.
        if (s_list.count >= VIVOVA_MODERATION_MAX) return;
        i = s_list.count++;
        Entry& e = s_list.entries[i];
        e = Entry{};
        copy_cut(e.id, sizeof e.id, id, std::strlen(id));
    }
    Entry& e = s_list.entries[i];
    if (name && *name) store_name(e.name, name);
    e.level = level;
    vivova_moderation_save();
}

extern "C" int vivova_moderation_can_hold(const char* id) { return id && *id && id_is_storable(id) ? 1 : 0; }

extern "C" int vivova_moderation_count(void) { return s_list.count; }

extern "C" int vivova_moderation_get(int index, char* id_text, size_t id_size, char* name_text, size_t name_size,
                                     int* level) {
    if (index < 0 || index >= s_list.count) return 0;
    const Entry& e = s_list.entries[index];
    // Skipping a size of 0 also keeps copy_cut's precondition.
    if (id_text && id_size) copy_cut(id_text, id_size, e.id, std::strlen(e.id));
    if (name_text && name_size) copy_cut(name_text, name_size, e.name, std::strlen(e.name));
    if (level) *level = e.level;
    return 1;
}

extern "C" int vivova_moderation_blocked_list(char* text, size_t size) {
    const bool write = text && size;
    if (write) text[0] = '\0';
    size_t total = 0, written = 0;
    bool full = false;
    for (int i = 0; i < s_list.count; ++i) {
        const Entry& e = s_list.entries[i];
        if (e.level != VIVOVA_MODERATION_BLOCKED) continue;
        // Stored ids are never empty, so total is 0 only before the first blocked id.
        const size_t separator = total ? 1 : 0;
        const size_t length = std::strlen(e.id);
        // Counted even when nothing is written, so a call with a null text tells the caller to
        // reserve the result plus 1.
        total += separator + length;
        if (!write || full) continue;
        // The 1 is for the terminator. Ids "ab" and "cde" need size 7; with size 6 the text is
        // "ab" and the result is still 6.
        if (written + separator + length + 1 > size) {
            full = true;
            continue;
        }
        if (separator) text[written++] = ';';
        std::memcpy(text + written, e.id, length);
        written += length;
        text[written] = '\0';
    }
    return int(total);
}
