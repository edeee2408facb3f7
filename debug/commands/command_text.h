// A reply text built in one heap buffer of a fixed size, for the commands
// whose replies are sized from the request.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "debug/server/debug_server_core.h"

namespace debug_cmd {

class ReplyText {
public:
    explicit ReplyText(size_t capacity)
        : buf_(static_cast<char*>(std::malloc(capacity))), cap_(buf_ ? capacity : 0) {
        if (buf_) buf_[0] = '\0';
    }
    ~ReplyText() { std::free(buf_); }
    ReplyText(const ReplyText&) = delete;
    ReplyText& operator=(const ReplyText&) = delete;

    bool ok() const { return buf_ != nullptr; }
    const char* text() const { return buf_ ? buf_ : ""; }
    size_t size() const { return len_; }
    size_t capacity() const { return cap_; }
    size_t room() const { return cap_ > len_ ? cap_ - len_ : 0; }

    // Appends the whole text or nothing; false when it does not fit.
    __attribute__((format(printf, 2, 3))) bool add(const char* format, ...) {
        if (!buf_) return false;
        va_list ap;
        va_start(ap, format);
        const int n = std::vsnprintf(buf_ + len_, cap_ - len_, format, ap);
        va_end(ap);
        if (n < 0 || size_t(n) >= cap_ - len_) {
            buf_[len_] = '\0';
            return false;
        }
        len_ += size_t(n);
        return true;
    }
    // Back to an earlier length (an entry that did not fit whole).
    void cut(size_t length) {
        if (buf_ && length < len_) {
            len_ = length;
            buf_[len_] = '\0';
        }
    }
    char* data() { return buf_; }
    void set_size(size_t length) {
        if (buf_ && length < cap_) {
            len_ = length;
            buf_[len_] = '\0';
        }
    }

private:
    char* buf_;
    size_t cap_;
    size_t len_ = 0;
};

inline const char* bool_text(bool v) { return v ? "true" : "false"; }

// The error reply of a command: `ok` false and the text (a fixed message).
inline void send_error(int id, const char* text) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, text);
}

// Integer key clamped to [lo, hi].
inline int32_t clamp_i32(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace debug_cmd
