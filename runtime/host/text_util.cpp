// The shared text helpers (runtime/host/text_util.h).
#include "runtime/host/text_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "runtime/host/file_open.h"
#include "runtime/host/safe_format.h"

namespace fs = std::filesystem;

namespace Kelvane {

// Trims and lowers text, reads whole files into memory, and copies or appends text within fixed
// buffers. Failing reads leave through fail, which stores the reason and answers false in one
// return statement. put and put_whole share append, which formats through vformat_safe and differs
// only in what it leaves behind when the text does not fit.
std::string_view trim_view(std::string_view text, std::string_view blanks) {
    const size_t first = text.find_first_not_of(blanks);
    // All blank or empty: first is no usable index for substr.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string trim(std::string_view text, std::string_view blanks) { return std::string(trim_view(text, blanks)); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string lower(std::string text) {
    for (char& c : text) c = lower(c);
    return text;
}

bool read_file(const fs::path& path, std::vector<uint8_t>& out, std::string* error, uint64_t limit) {
    out.clear();
    const int fd = psx::open_input_fd(path.c_str());
    if (fd < 0) return fail(error, "cannot open " + path.string());
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return fail(error, "cannot open " + path.string());
    }
    const uint64_t size = uint64_t(st.st_size);
    // Checked before the resize, so an oversized file costs no allocation.
    if (size > limit) {
        ::close(fd);
        return fail(error, "archive is too large");
    }
    out.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        // A signal interrupted the read before any data came; try again.
        if (n < 0 && errno == EINTR) continue;
        // End of file or an error. A file that shrank after fstat ends here and fails the size
        // check below; bytes added since are not read.
        if (n <= 0) break;
        done += size_t(n);
    }
    ::close(fd);
    if (done != out.size()) {
        out.clear();
        return fail(error, "cannot read " + path.string());
    }
    return true;
}

void copy_text(char* dst, size_t size, const char* src) {
    if (!dst || size == 0) return;
    // strnlen stops at size - 1, so a longer src need not be terminated within that range.
    const size_t n = src ? strnlen(src, size - 1) : 0;
    // memmove allows src and dst to overlap; the test keeps a null src out of it.
    if (n) std::memmove(dst, src, n);
    dst[n] = '\0';
}

// Goes through c_str(), so the copy ends at the first embedded NUL.
void copy_text(char* dst, size_t size, const std::string& src) { copy_text(dst, size, src.c_str()); }

bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

bool fail(std::string& error, std::string text) { return fail(&error, std::move(text)); }

namespace {

bool append(char* buf, size_t size, size_t* pos, bool whole, const char* fmt, va_list ap)
    __attribute__((format(printf, 5, 0)));
bool append(char* buf, size_t size, size_t* pos, bool whole, const char* fmt, va_list ap) {
    if (!buf || *pos >= size) return false;
    const size_t n = vformat_safe(buf + *pos, size - *pos, fmt, ap);
    // n excludes the terminator, so it must be strictly below the room left. With size 8 and *pos
    // 3, "abcd" fits and moves *pos to 7. "abcde" does not: put keeps "abcd" with *pos at 7, while
    // put_whole restores the terminator at index 3.
    if (n < size - *pos) {
        *pos += n;
        return true;
    }
    if (whole)
        buf[*pos] = '\0';
    else
        *pos = size - 1;
    return false;
}

}  // namespace

bool put(char* buf, size_t size, size_t* pos, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const bool fitted = append(buf, size, pos, false, fmt, ap);
    va_end(ap);
    return fitted;
}

bool put_whole(char* buf, size_t size, size_t* pos, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const bool fitted = append(buf, size, pos, true, fmt, ap);
    va_end(ap);
    return fitted;
}

}  // namespace Kelvane
