// Request readers and reply helpers shared by the execution-core diagnostic
// commands.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "debug/commands/command_text.h"

namespace exec_cmd {

using debug_cmd::ReplyText;

void send_error(int id, const char* text);
// The reply buffer, or an "oom" reply and false when it could not be had.
bool have_buffer(int id, const ReplyText& t);

// Address key: the value as text (cut to field_size - 1), an optional 0x,
// then hexadecimal digits. False when absent or without a digit.
bool read_address(const char* line, const char* name, size_t field_size, uint32_t* out);

// Key read as text and converted as a number with automatic base; the value
// is not used by the callers that only accept it.
void accept_number(const char* line, const char* name);

// Ring window: the sequence numbers [first, total) of the last n records.
struct Window {
    uint64_t first, total;
};
inline Window last_records(uint64_t total, uint64_t want, uint64_t capacity) {
    uint64_t n = want < total ? want : total;
    if (n > capacity) n = capacity;
    return {total - n, total};
}

// A dump file written through the project's dump opener: every write and the
// close are checked, and a file that did not reach the disk whole is removed.
class DumpFile {
public:
    explicit DumpFile(const char* path);
    ~DumpFile();
    DumpFile(const DumpFile&) = delete;
    DumpFile& operator=(const DumpFile&) = delete;
    bool opened() const { return f_ != nullptr; }
    __attribute__((format(printf, 2, 3))) void put(const char* format, ...);
    // True when everything written reached the file; the file is gone otherwise.
    bool close();

private:
    const char* path_;
    std::FILE* f_;
    bool failed_ = false;
};

}  // namespace exec_cmd
