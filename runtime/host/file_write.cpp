// Write-fsync-rename: the temporary is complete on disk before it takes the
// destination's name, and the rename is made durable too.
#include "runtime/host/file_write.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace psx {

std::filesystem::path atomic_write_temp_path(const std::filesystem::path& dest) {
    return std::filesystem::path(dest.native() + "." + std::to_string(long(getpid())) + ".tmp");
}

bool atomic_write_file(const std::filesystem::path& dest, const void* bytes, size_t length, std::string* error,
                       int mode) {
    auto fail = [&](const char* text) {
        if (error) *error = text;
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
    if (fd < 0) return fail("temporary write failed");
    bool ok = !set_mode || ::fchmod(fd, exact) == 0;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    size_t left = length;
    while (ok && left) {
        const ssize_t w = ::write(fd, p, left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            ok = false;
            break;
        }
        p += w;
        left -= size_t(w);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        ::unlink(tmp.c_str());
        return fail("temporary write failed");
    }
    if (::rename(tmp.c_str(), dest.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return fail("atomic replace failed");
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
