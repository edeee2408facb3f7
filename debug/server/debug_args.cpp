// Request key readers (text search, not a JSON parser), JSON escaping and the
// bare-file-name check of commands that write files.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/server/debug_server_core.h"
#include "runtime/host/json_text.h"

namespace {
bool s_value_cut = false;  // emulation thread only, one request at a time
constexpr uint64_t k_dump_limit = 64u << 20;
uint64_t s_dump_limit = k_dump_limit;
// Why the last debug_dump_open of this request failed (0: none failed).
thread_local int s_dump_open_errno = 0;
}  // namespace

// Points just past the first key "name" (quoted, then a colon) and the spaces
// and colons after it; null when the key is absent. The same text as a value
// ("path":"len") is no key.
static const char* key_value(const char* line, const char* name) {
    if (!line || !name) return nullptr;
    char key[80];
    const int n = std::snprintf(key, sizeof key, "\"%s\"", name);
    if (n <= 0 || size_t(n) >= sizeof key) return nullptr;
    for (const char* p = std::strstr(line, key); p; p = std::strstr(p + 1, key)) {
        const char* q = p + n;
        while (*q == ' ') ++q;
        if (*q != ':') continue;
        while (*q == ' ' || *q == ':') ++q;
        return q;
    }
    return nullptr;
}

namespace {

// The first malformed argument of the running request (emulation thread only).
char s_bad_text[96];

// Reads a signed integer with base prefix at p (one opening quote stepped
// over, closed again when opened). 1: read; 0: no number there; -1: a number
// followed by more than the value's end (12abc, 1.5).
int read_integer(const char* p, long long* out) {
    const bool quoted = *p == '"';
    if (quoted) ++p;
    if (*p != '-' && (*p < '0' || *p > '9')) return 0;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(p, &end, 0);
    if (errno == ERANGE) {
        // Past 64 bits: still a number, saturated below.
        v = *p == '-' ? INT64_MIN : INT64_MAX;
        while ((*end >= '0' && *end <= '9') || (*end >= 'a' && *end <= 'f') || (*end >= 'A' && *end <= 'F')) ++end;
    }
    if (quoted) {
        if (*end != '"') return -1;
        ++end;
    }
    while (*end == ' ') ++end;
    if (*end && *end != ',' && *end != '}') return -1;
    *out = v;
    return 1;
}

}  // namespace

extern "C" void debug_request_bad_value(const char* name, const char* why) {
    if (s_bad_text[0] || !name || !why) return;  // the first one names the request's fault
    std::snprintf(s_bad_text, sizeof s_bad_text, "%s: %s", name, why);
}

extern "C" const char* debug_request_bad_field(void) { return s_bad_text[0] ? s_bad_text : nullptr; }

extern "C" char* json_get_str(const char* line, const char* name, char* out, size_t size) {
    const char* p = key_value(line, name);
    if (!p || !out || size == 0) return nullptr;
    size_t n = 0;
    if (*p == '"') {
        ++p;
        while (p[n] && p[n] != '"' && n + 1 < size) {
            out[n] = p[n];
            ++n;
        }
        if (p[n] && p[n] != '"') s_value_cut = true;
        out[n] = '\0';
        return out;
    }
    while (p[n] && p[n] != ' ' && p[n] != ',' && p[n] != '}' && n + 1 < size) {
        out[n] = p[n];
        ++n;
    }
    if (p[n] && p[n] != ' ' && p[n] != ',' && p[n] != '}') s_value_cut = true;
    out[n] = '\0';
    bool digits = n > 0;
    for (size_t i = 0; i < n && digits; ++i) digits = out[i] >= '0' && out[i] <= '9';
    if (digits) {
        const unsigned long long v = std::strtoull(out, nullptr, 10);
        if (size_t(std::snprintf(out, size, "0x%llX", v)) >= size) s_value_cut = true;
    }
    return out;
}

extern "C" int debug_request_value_cut(void) { return s_value_cut ? 1 : 0; }
extern "C" void debug_request_value_cut_reset(void) {
    s_value_cut = false;
    s_dump_open_errno = 0;
    s_bad_text[0] = '\0';
}

extern "C" int32_t json_get_int(const char* line, const char* name, int32_t fallback) {
    const char* p = key_value(line, name);
    if (!p) return fallback;
    long long v = 0;
    if (read_integer(p, &v) != 1) {
        debug_request_bad_value(name, "not an integer");
        return fallback;
    }
    // Saturated: a number past the 32-bit range must not wrap into a small one.
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v);
}

extern "C" int32_t json_get_int_min(const char* line, const char* name, int32_t fallback, int32_t min) {
    const int32_t v = json_get_int(line, name, fallback);
    if (key_value(line, name) && v < min && !debug_request_bad_field()) {
        char why[48];
        std::snprintf(why, sizeof why, "must be %d or more", min);
        debug_request_bad_value(name, why);
        return fallback;
    }
    return v;
}

extern "C" int json_get_hex(const char* line, const char* name, uint32_t* out) {
    char buf[32];
    if (!json_get_str(line, name, buf, sizeof buf)) return 0;
    const char* p = buf;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    char* end = nullptr;
    const unsigned long v = std::strtoul(p, &end, 16);
    if (end == p || *end) {
        debug_request_bad_value(name, "not hex text");
        return 0;
    }
    if (out) *out = uint32_t(v);
    return 1;
}

extern "C" void debug_request_command_name(const char* line, char* out, size_t size) {
    if (!out || size == 0) return;
    out[0] = '\0';
    if (!line) return;
    const size_t cap = size < 64 ? size : 64;
    if (json_get_str(line, "cmd", out, cap)) return;
    size_t n = 0;
    while (line[n] && n + 1 < cap) {
        out[n] = line[n];
        ++n;
    }
    while (n > 0 && (out[n - 1] == ' ' || out[n - 1] == '\r')) --n;
    out[n] = '\0';
}

extern "C" int debug_request_id_read(const char* line, int* id) {
    *id = 0;
    const char* p = key_value(line, "id");
    if (!p) return 0;
    long long v = 0;
    if (read_integer(p, &v) != 1) return -1;
    *id = v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int(v);
    return 1;
}

extern "C" int debug_request_id(const char* line) {
    int id = 0;
    debug_request_id_read(line, &id);
    return id;
}

extern "C" size_t debug_request_raw_id(const char* line, char* out, size_t size) {
    if (!out || size == 0) return 0;
    out[0] = '\0';
    const char* p = key_value(line, "id");
    if (!p) return 0;
    char raw[64];
    size_t n = 0;
    if (*p == '"') {
        for (++p; p[n] && p[n] != '"' && n + 1 < sizeof raw; ++n) raw[n] = p[n];
    } else {
        for (; p[n] && p[n] != ',' && p[n] != '}' && n + 1 < sizeof raw; ++n) raw[n] = p[n];
    }
    raw[n] = '\0';
    return json_escape_text(raw, out, size);
}

extern "C" int debug_request_cmd_is(const char* line, const char* name) {
    const char* p = key_value(line, "cmd");
    if (!p || *p != '"' || !name) return 0;
    const size_t n = std::strlen(name);
    return std::strncmp(p + 1, name, n) == 0 && p[1 + n] == '"';
}

extern "C" size_t debug_json_escape(const char* text, char* out, size_t size) {
    return json_escape_text(text, out, size);
}

extern "C" int debug_bare_file_name(const char* name) {
    if (!name || !*name) return 0;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return 0;
    size_t n = 0;
    for (const unsigned char* p = (const unsigned char*)name; *p; ++p, ++n) {
        if (*p == '/' || *p == '\\' || *p == ':' || *p < 0x20 || *p == 0x7F) return 0;
    }
    return n < 256;
}

namespace {

struct DumpSink {
    int fd;
    uint64_t written;
};

ssize_t dump_write(void* cookie, const char* buf, size_t size) {
    DumpSink* d = static_cast<DumpSink*>(cookie);
    if (d->written + size > s_dump_limit) return -1;  // the dump fails whole
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(d->fd, buf + done, size - done);
        if (n <= 0) return done ? ssize_t(done) : -1;
        done += size_t(n);
    }
    d->written += done;
    return ssize_t(done);
}

int dump_close(void* cookie) {
    DumpSink* d = static_cast<DumpSink*>(cookie);
    const int r = ::close(d->fd);
    delete d;
    return r;
}

}  // namespace

extern "C" FILE* debug_dump_open(const char* path) {
    s_dump_open_errno = ENOENT;
    if (!path || !*path) return nullptr;
    // A new file only: never over a card, a save or another dump, and never
    // through a symbolic link out of the folder.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    s_dump_open_errno = fd < 0 ? errno : 0;
    if (fd < 0) return nullptr;
    DumpSink* d = new DumpSink{fd, 0};
    cookie_io_functions_t io = {nullptr, dump_write, nullptr, dump_close};
    FILE* f = fopencookie(d, "w", io);
    if (!f) {
        ::close(fd);
        ::unlink(path);
        delete d;
    }
    return f;
}

extern "C" const char* debug_dump_open_error(const char* fallback) {
    return s_dump_open_errno == EEXIST ? k_dump_exists : fallback;
}

extern "C" void debug_dump_set_limit_for_test(uint64_t bytes) { s_dump_limit = bytes ? bytes : k_dump_limit; }
