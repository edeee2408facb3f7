// Request keys and replies shared by the trace and watch command families.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "debug/commands/command_text.h"
#include "debug/server/debug_server_core.h"

namespace trace_cmd {

inline void reply_error(int id, const char* text) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, text);
}

// Sequence key: text read as an unsigned 64-bit number with base prefix.
inline bool seq_key(const char* line, const char* name, uint64_t* out) {
    char text[32];
    if (!json_get_str(line, name, text, sizeof text)) return false;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 0);
    if (end == text) return false;
    *out = v;
    return true;
}

// Count key of a listing: values below 2 mean 1, then at most hi.
inline int32_t count_key(const char* line, int32_t fallback, int32_t hi) {
    const int32_t v = json_get_int(line, "count", fallback);
    return v < 2 ? 1 : v > hi ? hi : v;
}

// 1 when the integer key is present and numeric (json_get_int gives its
// fallback otherwise, so two different fallbacks tell the cases apart).
inline bool int_key(const char* line, const char* name, int32_t* out) {
    const int32_t a = json_get_int(line, name, 0), b = json_get_int(line, name, 1);
    if (a != b) return false;
    *out = a;
    return true;
}

// A reply built in a buffer of the listing's own size: "oom" when it cannot
// be had, so a huge count fails cleanly instead of being sent short.
template <class Fill>
void reply_sized(int id, size_t bytes, Fill fill) {
    debug_cmd::ReplyText t(bytes);
    if (!t.ok()) return reply_error(id, "oom");
    fill(t);
    debug_server_send_line(t.text());
}

}  // namespace trace_cmd
