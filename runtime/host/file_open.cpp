/*
 * Opens a path without blocking, checks the kind on the open descriptor, then makes it blocking
 * again. Checking the descriptor rather than the path means the file checked is the file read. The
 * stream form wraps the same descriptor.
 */
#include "runtime/host/file_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace psx {

int open_input_fd(const char* path, InputFile kind) {
    if (!path) {
        errno = ENOENT;
        return -1;
    }
    int fd;
    do fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st;
    const bool kind_ok = ::fstat(fd, &st) == 0 &&
                         (S_ISREG(st.st_mode) || (kind == InputFile::regular_or_block_device && S_ISBLK(st.st_mode)));
    const int flags = kind_ok ? ::fcntl(fd, F_GETFL) : -1;
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        // Set after close, which may change errno; open_input_error turns this value into its own
        // words.
        errno = EINVAL;
        return -1;
    }
    return fd;
}

std::FILE* open_input_file(const char* path, InputFile kind) {
    const int fd = open_input_fd(path, kind);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        // The stream never took the descriptor, so it is closed here with fdopen's errno kept.
        const int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return f;
}

const char* open_input_error(int error) { return error == EINVAL ? "not a regular file" : std::strerror(error); }

}  // namespace psx
