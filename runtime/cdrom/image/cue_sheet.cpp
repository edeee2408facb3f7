/*
 * Turns the text of a cue sheet into a list of files and a list of tracks that refer to those
 * files by position. parse_cue_sheet loads the whole text, then walks it line by line: TRACK opens
 * a track, PREGAP and INDEX 00 are held back, and INDEX 01 stores the finished record. Each FILE
 * name is resolved and checked on disk during the parse, so the query methods of CueSheet work
 * from stored flags and touch no disk. Lines that match no known pattern are skipped.
 */
#include "runtime/cdrom/image/cue_sheet.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <sstream>

#include "runtime/config/host_paths.h"
#include "runtime/host/file_open.h"

namespace fs = std::filesystem;

namespace Kelvane {

// The cast matters: toupper is undefined for a negative char, which bytes above 127 are where char
// is signed.
static std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

static bool iequals(const std::string& a, const std::string& b) { return a.size() == b.size() && upper(a) == upper(b); }

static bool is_regular_existing(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec) && !fs::is_directory(p, ec);
}

// One file that is missing or not BINARY makes the whole sheet unusable, as does a sheet that
// names no file.
bool CueSheet::usable() const {
    if (!opened || files.empty()) return false;
    for (const auto& f : files)
        if (!f.binary || !f.exists) return false;
    return true;
}

bool CueSheet::has_non_binary_file() const {
    for (const auto& f : files)
        if (!f.binary) return true;
    return false;
}

// Takes the file of the first data track. With no data track it answers 0 even when there are no
// files, so callers compare the result with files.size() before indexing.
uint64_t CueSheet::data_file_index() const {
    for (const auto& t : tracks)
        if (!t.audio && t.file_index < files.size()) return t.file_index;
    return 0;
}

bool path_has_extension_ci(const fs::path& p, const std::string& ext) {
    return iequals(p.extension().string(), ext);
}

// Tries the name as written, then searches its folder for one that differs only in case, so a cue
// naming GAME.BIN finds game.bin on a case-sensitive file system. When nothing matches, the
// unresolved path comes back and the caller has to test that it exists.
fs::path resolve_cue_relative_file(const fs::path& base, const std::string& name_in) {
    std::string name = name_in;
    // Backslash is an ordinary name character on POSIX systems, so Windows separators have to be
    // turned before the path is split.
    for (char& c : name)
        if (c == '\\') c = '/';
    fs::path candidate = host_path_is_absolute(fs::path(name)) ? fs::path(name) : base / name;
    std::error_code ec;
    if (fs::exists(candidate, ec)) return candidate;
    const fs::path parent = candidate.parent_path();
    if (fs::is_directory(parent, ec)) {
        const std::string want = candidate.filename().string();
        for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
            if (iequals(it->path().filename().string(), want)) return it->path();
        }
    }
    return candidate;
}

static std::string first_word(const std::string& s, size_t from, size_t* end_out = nullptr) {
    size_t i = from;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    size_t j = i;
    while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
    if (end_out) *end_out = j;
    return s.substr(i, j - i);
}

// A time mm:ss:ff as frames. Returns 0 when the text is no time at all (the
// line is not understood), -1 when a part is out of range (minutes or the
// whole beyond what a disc address holds, seconds from 60, frames from 75,
// or negative), 1 with *frames set otherwise.
static int parse_time(const char* text, int32_t* frames) {
    // For example 02:03:04 gives (2 * 60 + 3) * 75 + 4 = 9229 frames. Text after the frame digits
    // is ignored.
    int64_t part[3] = {0, 0, 0};
    bool range_ok = true;
    const char* p = text;
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && *p++ != ':') return 0;
        bool negative = false;
        if (*p == '-' || *p == '+') negative = *p++ == '-';
        if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
        for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
            // Stopping at this bound keeps a part below 10,000,000,000, so the 64-bit total cannot
            // overflow; the remaining digits are still consumed so that the next colon is found.
            if (part[i] < 1000000000) part[i] = part[i] * 10 + (*p - '0');
            else range_ok = false;  // more digits than any disc address has
        }
        if (negative && part[i] != 0) range_ok = false;
    }
    const int64_t total = (part[0] * 60 + part[1]) * 75 + part[2];
    if (!range_ok || part[1] >= 60 || part[2] >= 75 || total > INT32_MAX) return -1;
    *frames = int32_t(total);
    return 1;
}

CueSheet parse_cue_sheet(const fs::path& cue_path) {
    CueSheet sheet;
    std::FILE* f = psx::open_input_file(cue_path.c_str());
    if (!f) return sheet;
    std::string text;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
    const bool read_failed = std::ferror(f) != 0;
    std::fclose(f);
    // A partial text could pass for a complete sheet, so a read error leaves opened false.
    if (read_failed) return sheet;
    std::istringstream in(std::move(text));
    sheet.opened = true;
    const fs::path base = cue_path.parent_path();

    // The number of the track awaiting its INDEX 01, or -1. last_recorded is the track just
    // stored, the one a POSTGAP may still change.
    int open_track = -1;
    int last_recorded = -1;
    int32_t pending_index0 = 0;
    bool has_pending_index0 = false;
    int32_t pending_pregap = 0;
    bool track_audio = false;
    uint32_t track_sector_size = 0;

    std::string line;
    int line_number = 0;
    // Reads the time after a keyword; a time out of range refuses the line.
    auto time_of = [&](const char* keyword, const char* text, int32_t* frames) {
        const int r = parse_time(text, frames);
        if (r < 0 && sheet.error.empty())
            sheet.error =
                "line " + std::to_string(line_number) + ": " + keyword + " time " + text + " is out of range";
        return r > 0;
    };
    while (std::getline(in, line)) {
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string up = upper(line);

        size_t fpos = up.find("FILE");
        if (fpos != std::string::npos) {
            const size_t rest = fpos + 4;
            std::string name;
            size_t after_name;
            size_t q1 = line.find('"', rest);
            if (q1 != std::string::npos) {
                size_t q2 = line.find('"', q1 + 1);
                if (q2 == std::string::npos) continue;
                name = line.substr(q1 + 1, q2 - q1 - 1);
                if (name.empty()) continue;
                after_name = q2 + 1;
            } else {
                name = first_word(line, rest, &after_name);
                if (name.empty()) continue;
            }
            const std::string type = first_word(line, after_name);
            CueFileRef ref;
            ref.name = name;
            ref.binary = iequals(type, "BINARY");
            ref.path = resolve_cue_relative_file(base, name);
            ref.exists = is_regular_existing(ref.path);
            sheet.files.push_back(std::move(ref));
            // A new file closes the open track and drops its held gaps, so an INDEX counts only
            // after another TRACK line.
            open_track = -1;
            last_recorded = -1;
            has_pending_index0 = false;
            pending_index0 = 0;
            pending_pregap = 0;
            continue;
        }

        int number = 0;
        char type[32] = {0};
        if (std::sscanf(up.c_str(), " TRACK %d %31s", &number, type) == 2) {
            open_track = number;
            const std::string t = type;
            track_audio = t.find("AUDIO") != std::string::npos;
            track_sector_size = 0;
            if (track_audio) {
                track_sector_size = 2352;
            } else {
                size_t slash = t.find('/');
                if (slash != std::string::npos) {
                    unsigned long v = std::strtoul(t.c_str() + slash + 1, nullptr, 10);
                    // MODE1/2352 gives 2352; a missing or other size leaves 0.
                    if (v == 2048 || v == 2336 || v == 2352) track_sector_size = uint32_t(v);
                }
            }
            has_pending_index0 = false;
            pending_index0 = 0;
            pending_pregap = 0;
            last_recorded = -1;
            continue;
        }
        char text[64] = {0};
        int32_t frames = 0;
        // Text that is no time at all falls through to the later patterns; a time out of range is
        // consumed here and reported by time_of.
        if (std::sscanf(up.c_str(), " PREGAP %63s", text) == 1 && parse_time(text, &frames) != 0) {
            if (time_of("PREGAP", text, &frames) && open_track > 0) pending_pregap = frames;
            continue;
        }
        if (std::sscanf(up.c_str(), " POSTGAP %63s", text) == 1 && parse_time(text, &frames) != 0) {
            // A POSTGAP is taken after INDEX 01, when the track is already in the list, so the
            // stored record is changed.
            if (time_of("POSTGAP", text, &frames) && last_recorded >= 0 && !sheet.tracks.empty() &&
                sheet.tracks.back().number == last_recorded)
                sheet.tracks.back().postgap = frames;
            continue;
        }
        char idx_text[16] = {0};
        if (std::sscanf(up.c_str(), " INDEX %15s %63s", idx_text, text) == 2 && parse_time(text, &frames) != 0) {
            char* idx_end = nullptr;
            const long idx = std::strtol(idx_text, &idx_end, 10);
            if (idx_end == idx_text) continue;  // no index number: not an INDEX line
            if (!time_of("INDEX", text, &frames)) continue;
            if (open_track <= 0 || sheet.files.empty()) continue;
            if (idx == 0) {
                pending_index0 = frames;
                has_pending_index0 = true;
            } else if (idx == 1) {
                CueTrackRef t;
                t.number = open_track;
                t.audio = track_audio;
                t.file_index = sheet.files.size() - 1;
                t.index1 = frames;
                t.index0 = pending_index0;
                t.has_index0 = has_pending_index0;
                t.pregap = pending_pregap;
                t.postgap = 0;
                t.sector_size = track_sector_size;
                sheet.tracks.push_back(t);
                last_recorded = open_track;
                // Closing the track makes a later INDEX 02, or a repeated INDEX 01, stop at the
                // open_track test above.
                open_track = -1;
            }
            continue;
        }
    }
    return sheet;
}

}  // namespace Kelvane
