// Pieces the host, screenshot and video command families share: owner
// fragments wrapped as replies, the output-file rule and the JSON label escape.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "debug/commands/command_text.h"
#include "debug/server/debug_server_core.h"

namespace debug_cmd {

// `{"id":N,"ok":true,` + members + `}`; `fallback` (may be empty) stands in
// when the owner wrote nothing (n <= 0 or an empty text).
inline void send_members(int id, const char* members, int n, const char* fallback) {
    if (n <= 0 || !members || !members[0]) members = fallback;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true%s%s}", id, members[0] ? "," : "", members);
}

// 1 when an integer key is present with a number (whatever its value).
inline bool int_key_present(const char* line, const char* name) {
    return json_get_int(line, name, 0) == json_get_int(line, name, 1);
}

// Escapes text for a JSON string into out (at most limit characters): control
// characters as \u00XX in upper-case hex, quote and backslash with a
// backslash, all else copied; an escape that does not fit ends the text.
inline size_t escape_upper(const char* text, char* out, size_t limit) {
    size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
        char piece[8];
        size_t len = 1;
        if (*p < 0x20) {
            std::snprintf(piece, sizeof piece, "\\u%04X", unsigned(*p));
            len = 6;
        } else if (*p == '"' || *p == '\\') {
            piece[0] = '\\';
            piece[1] = char(*p);
            len = 2;
        } else {
            piece[0] = char(*p);
        }
        if (n + len > limit) break;
        for (size_t i = 0; i < len; ++i) out[n++] = piece[i];
    }
    out[n] = '\0';
    return n;
}

// The request's `path` into out, or `fallback` when absent (then false when
// there is no fallback either).
inline bool read_path(const char* line, const char* fallback, char* out, size_t size) {
    if (json_get_str(line, "path", out, size)) return true;
    if (!fallback) return false;
    std::snprintf(out, size, "%s", fallback);
    return true;
}

// An output file must be a bare file name in the working folder, and never
// one the server cut to fit: otherwise the error is sent and nothing written.
inline bool path_allowed(int id, const char* path) {
    if (!debug_request_value_cut() && debug_bare_file_name(path)) return true;
    send_error(id, "path must be a bare file name in the working folder");
    return false;
}

// The output file of an image command with a default name: false (the error
// sent) when it may not be written.
inline bool output_path(int id, const char* line, const char* fallback, char* out, size_t size) {
    read_path(line, fallback, out, size);
    return path_allowed(id, out);
}

}  // namespace debug_cmd
