// The INI key writer. Only a missing file reads as empty: a file that exists
// but cannot be read is never rewritten down to the one key, and the rewrite
// is atomic, so the user's config.ini is never lost or left short.
#include "launcher/input/ini_kv.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "launcher/input/ini_lines.h"
#include "runtime/host/file_write.h"
#include "runtime/host/text_util.h"

namespace {

// Sets one key in one section of an INI file, and supplies the whole-file line reader and writer
// that other stores use too. A write runs from launcher_ini_kv_write to write_value, which reads
// all lines, finds the section and key, replaces or inserts the entry and hands every line to
// write_lines. Section and key names are compared through lower, so case does not matter. An
// unreadable file ends the call before anything is written.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Returns s.size() when nothing but blanks is left, which callers test before indexing.
size_t skip_blanks(const std::string& s, size_t i = 0) {
    while (i < s.size() && is_blank(s[i])) ++i;
    return i;
}

using Kelvane::lower;

// Compares only as far as b reaches, so the caller must check what follows. `at` must not pass the
// end of a, or the unsigned subtraction wraps.
bool same_text(const std::string& a, size_t at, const std::string& b) {
    if (a.size() - at < b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i)
        if (lower(a[at + i]) != lower(b[i])) return false;
    return true;
}

bool is_header(const std::string& line) {
    const size_t i = skip_blanks(line);
    return i < line.size() && line[i] == '[';
}

// Call only on a line is_header accepts, since it steps over the '['. Without a ']' the rest of
// the line is the name.
std::string header_name(const std::string& line) {
    const size_t start = skip_blanks(line) + 1;
    const size_t close = line.find(']', start);
    return line.substr(start, close == std::string::npos ? std::string::npos : close - start);
}

// `key`, blanks or tabs, then '=' from position i.
bool key_then_equals(const std::string& line, size_t i, const std::string& key) {
    if (!same_text(line, i, key)) return false;
    i = skip_blanks(line, i + key.size());
    return i < line.size() && line[i] == '=';
}

bool is_blank_line(const std::string& line) { return skip_blanks(line) == line.size(); }

void write_value(const char* path, const std::string& section, const std::string& key, const std::string& value) {
    std::vector<std::string> lines;
    if (launcher_ini::read_lines(path, &lines) < 0) return;
    std::string entry = key + " = " + value;
    // An entry over 767 characters loses its tail.
    if (entry.size() > 767) entry.resize(767);

    size_t header = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!is_header(lines[i])) continue;
        const std::string name = header_name(lines[i]);
        // The size test turns the prefix match into equality: "player1" does not match
        // "[player10]".
        if (name.size() == section.size() && same_text(name, 0, section)) {
            header = i;
            break;
        }
    }
    if (header == lines.size()) {
        if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
        std::string head = "[";
        head.append(section, 0, 95);
        head += ']';
        lines.push_back(std::move(head));
        lines.push_back(entry);
    } else {
        size_t body_end = header + 1;
        while (body_end < lines.size() && !is_header(lines[body_end])) ++body_end;
        size_t found = body_end;
        // A live line is looked for first, so it wins over a commented-out one that stands higher
        // in the section.
        for (size_t i = header + 1; i < body_end && found == body_end; ++i) {
            const size_t at = skip_blanks(lines[i]);
            if (at < lines[i].size() && lines[i][at] != '#' && key_then_equals(lines[i], at, key)) found = i;
        }
        // With no live line, a commented one is taken over in place: "# mouse = true" becomes
        // "mouse = false".
        for (size_t i = header + 1; i < body_end && found == body_end; ++i) {
            size_t at = skip_blanks(lines[i]);
            if (at >= lines[i].size() || lines[i][at] != '#') continue;
            at = skip_blanks(lines[i], at + 1);
            if (key_then_equals(lines[i], at, key)) found = i;
        }
        if (found != body_end) {
            lines[found] = entry;
        } else {
            // The entry goes after the section's last line with text, before any blank lines that
            // separate it from the next header.
            size_t insert = header + 1;
            for (size_t i = header + 1; i < body_end; ++i)
                if (!is_blank_line(lines[i])) insert = i + 1;
            lines.insert(lines.begin() + long(insert), entry);
        }
    }
    launcher_ini::write_lines(path, lines, nullptr);
}

}  // namespace

namespace launcher_ini {

static bool s_fail_reads = false;

void fail_reads_for_test(int on) { s_fail_reads = on != 0; }

// Lines are appended to the vector, so callers pass an empty one.
int read_lines(const char* path, std::vector<std::string>* lines) {
    FILE* f = std::fopen(path, "rb");
    // Only ENOENT counts as missing; a refused open returns -1 and so prevents a rewrite.
    if (!f) return errno == ENOENT ? 0 : -1;
    std::string text;
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    // On Linux a folder can be opened and fails only when read, which ferror catches. The test
    // switch acts after the open, so a missing file still returns 0.
    const bool failed = std::ferror(f) != 0 || s_fail_reads;
    std::fclose(f);
    if (failed) return -1;
    lines->reserve(64);
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        const bool last = nl == std::string::npos;
        if (last) nl = text.size();
        size_t end = nl;
        // "a\r\nb\r" gives "a" and "b\r": a CR is dropped only in front of an LF.
        if (!last && end > start && text[end - 1] == '\r') --end;
        lines->push_back(text.substr(start, end - start));
        start = nl + 1;
    }
    return 1;
}

// A last line that had no LF gains one, and CRLF files come out with LF.
bool write_lines(const char* path, const std::vector<std::string>& lines, std::string* error) {
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += '\n';
    }
    return psx::atomic_write_file(path, out.data(), out.size(), error);
}

}  // namespace launcher_ini

extern "C" void launcher_ini_kv_fail_reads_for_test(int on) { launcher_ini::fail_reads_for_test(on); }

extern "C" void launcher_ini_kv_write(const char* path, const char* section, const char* key, const char* value) {
    if (!path || !*path || !section || !key) return;
    // A line break would let any caller add lines or whole sections.
    for (const char* text : {section, key, value ? value : ""})
        if (std::strpbrk(text, "\r\n")) return;
    try {
        write_value(path, section, key, value ? value : "");
    } catch (const std::bad_alloc&) {
        // Out of memory: the file stays as it was.
    }
}
