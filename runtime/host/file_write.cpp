// Write-fsync-rename: the temporary is complete on disk before it takes the
// destination's name, and the rename is made durable too.
#include "runtime/host/file_write.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace psx {

std::filesystem::path atomic_write_temp_path(const std::filesystem::path& dest) {
    return std::filesystem::path(dest.native() + "." + std::to_string(long(getpid())) + ".tmp");
}

bool atomic_write_file(const std::filesystem::path& dest, const void* bytes, size_t length, std::string* error,
                       int mode) {
    // The cause's own words follow the step, so a user can tell a full disk
    // from a read-only folder.
    auto fail = [&](const char* text, int err = 0) {
        if (error) *error = err ? std::string(text) + ": " + std::strerror(err) : std::string(text);
        return false;
    };
    if (!dest.has_filename()) return fail("destination has no filename");
    const std::filesystem::path tmp = atomic_write_temp_path(dest);
    // A writer of an earlier process with our id that died before its rename.
    ::unlink(tmp.c_str());
    // A new file gets the umask's bits; a replaced one keeps its own, which
    // the umask must not narrow. A mode asked for is created narrow and then
    // set exactly, so the umask can neither widen nor narrow it.
    struct stat old;
    mode_t exact = 0;
    bool set_mode = false;
    if (mode != k_atomic_keep_mode) {
        exact = mode_t(mode) & 07777;
        set_mode = true;
    } else if (::stat(dest.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        exact = old.st_mode & 07777;
        set_mode = true;
    }
    const int fd = ::open(tmp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, set_mode ? (exact & 0700) : 0666);
    if (fd < 0) return fail("temporary write failed", errno);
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
        ::unlink(tmp.c_str());
        return fail("temporary write failed", cause);
    }
    if (::rename(tmp.c_str(), dest.c_str()) != 0) {
        cause = errno;
        ::unlink(tmp.c_str());
        return fail("atomic replace failed", cause);
    }
    // Make the rename itself durable.
    std::filesystem::path dir = dest.parent_path();
    if (dir.empty()) dir = ".";
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace psx
