// Write-fsync-rename: the temporary is complete on disk before it takes the
// destination's name, and the rename is made durable too.
#include "runtime/host/file_write.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace psx {

namespace {

// Appends text to buf (capacity cap, used *n); false when it does not fit.
bool append(char* buf, size_t cap, size_t* n, const char* text, size_t len) {
    if (len >= cap - *n) return false;
    std::memcpy(buf + *n, text, len);
    *n += len;
    buf[*n] = '\0';
    return true;
}

// "<dest>.<pid>.tmp" in buf, without allocating.
bool temp_name(const char* dest, char* buf, size_t cap) {
    size_t n = 0;
    char digits[24];
    size_t d = sizeof digits;
    unsigned long pid = (unsigned long)getpid();
    do digits[--d] = char('0' + pid % 10);
    while ((pid /= 10) != 0);
    return append(buf, cap, &n, dest, std::strlen(dest)) && append(buf, cap, &n, ".", 1) &&
           append(buf, cap, &n, digits + d, sizeof digits - d) && append(buf, cap, &n, ".tmp", 4);
}

}  // namespace

std::filesystem::path atomic_write_temp_path(const std::filesystem::path& dest) {
    return std::filesystem::path(dest.native() + "." + std::to_string(long(getpid())) + ".tmp");
}

int atomic_write_bytes(const char* dest, const void* bytes, size_t length, int mode, const char** step) {
    const char* failed = "temporary write failed";
    auto fail = [&](const char* what, int cause) {
        if (step) *step = what;
        return cause ? cause : EIO;
    };
    char tmp[PATH_MAX + 32];
    if (!dest || !dest[0] || !temp_name(dest, tmp, sizeof tmp)) return fail(failed, ENAMETOOLONG);
    // A writer of an earlier process with our id that died before its rename.
    ::unlink(tmp);
    // A new file gets the umask's bits; a replaced one keeps its own, which
    // the umask must not narrow. A mode asked for is created narrow and then
    // set exactly, so the umask can neither widen nor narrow it.
    struct stat old;
    mode_t exact = 0;
    bool set_mode = false;
    if (mode != k_atomic_keep_mode) {
        exact = mode_t(mode) & 07777;
        set_mode = true;
    } else if (::stat(dest, &old) == 0 && S_ISREG(old.st_mode)) {
        exact = old.st_mode & 07777;
        set_mode = true;
    }
    const int fd = ::open(tmp, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, set_mode ? (exact & 0700) : 0666);
    if (fd < 0) return fail(failed, errno);
    int cause = 0;
    bool ok = !set_mode || ::fchmod(fd, exact) == 0;
    if (!ok) cause = errno;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    size_t left = length;
    while (ok && left) {
        const ssize_t w = ::write(fd, p, left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            cause = w < 0 ? errno : ENOSPC;
            ok = false;
            break;
        }
        p += w;
        left -= size_t(w);
    }
    if (ok && ::fsync(fd) != 0) {
        cause = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        cause = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(tmp);
        return fail(failed, cause);
    }
    if (::rename(tmp, dest) != 0) {
        cause = errno;
        ::unlink(tmp);
        return fail("atomic replace failed", cause);
    }
    // Make the rename itself durable: the folder is dest up to its last '/'.
    const char* slash = std::strrchr(dest, '/');
    size_t dir_len = slash ? size_t(slash - dest) : 0;
    if (slash && dir_len == 0) dir_len = 1;  // "/name"
    if (slash) std::memcpy(tmp, dest, dir_len);
    else tmp[dir_len++] = '.';
    tmp[dir_len] = '\0';
    const int dfd = ::open(tmp, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return 0;
}

bool atomic_write_file(const std::filesystem::path& dest, const void* bytes, size_t length, std::string* error,
                       int mode) {
    // The cause's own words follow the step, so a user can tell a full disk
    // from a read-only folder.
    if (!dest.has_filename()) {
        if (error) *error = "destination has no filename";
        return false;
    }
    const char* step = nullptr;
    const int cause = atomic_write_bytes(dest.c_str(), bytes, length, mode, &step);
    if (cause && error) *error = std::string(step) + ": " + std::strerror(cause);
    return cause == 0;
}

}  // namespace psx
