/*
 * Builds error replies, reads address and number keys from a request line, and writes dump files
 * that end up either whole or removed. A failed write only sets a flag in the dump object; close,
 * which the destructor runs if the caller did not, checks it and deletes the file.
 */
#include "debug/commands/exec_text.h"

#include <cstdarg>
#include <cstdlib>

#include "debug/server/debug_server_core.h"

namespace exec_cmd {

void send_error(int id, const char* text) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, text);
}

bool have_buffer(int id, const ReplyText& t) {
    if (t.ok()) return true;
    send_error(id, "oom");
    return false;
}

bool read_address(const char* line, const char* name, size_t field_size, uint32_t* out) {
    char text[64];
    if (field_size > sizeof text) field_size = sizeof text;
    if (!json_get_str(line, name, text, field_size)) return false;
    const char* p = text;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    char* end = nullptr;
    const unsigned long v = std::strtoul(p, &end, 16);
    if (end == p) return false;
    *out = uint32_t(v);
    return true;
}

void accept_number(const char* line, const char* name) {
    char text[64];
    if (json_get_str(line, name, text, sizeof text)) (void)std::strtoull(text, nullptr, 0);
}

// Keeps the pointer and not a copy, as close needs the path to remove a failed file, so the string
// must outlive the object.
DumpFile::DumpFile(const char* path) : path_(path), f_(debug_dump_open(path)) {}

DumpFile::~DumpFile() {
    if (f_) close();
}

void DumpFile::put(const char* format, ...) {
    if (!f_) return;
    va_list ap;
    va_start(ap, format);
    if (std::vfprintf(f_, format, ap) < 0) failed_ = true;
    va_end(ap);
}

bool DumpFile::close() {
    if (!f_) return false;
    const bool failed = failed_ || std::ferror(f_) != 0;
    const bool closed = std::fclose(f_) == 0;
    f_ = nullptr;
    if (failed || !closed) {
        std::remove(path_);
        return false;
    }
    return true;
}

}  // namespace exec_cmd
