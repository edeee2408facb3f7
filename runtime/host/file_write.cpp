// Write-fsync-rename: the temporary is complete on disk before it takes the
// destination's name, and the rename is made durable too.
#include "runtime/host/file_write.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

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

// Appends "." and the decimal digits of v.
bool append_number(char* buf, size_t cap, size_t* n, unsigned long v) {
    char digits[24];
    size_t d = sizeof digits;
    do digits[--d] = char('0' + v % 10);
    while ((v /= 10) != 0);
    return append(buf, cap, n, ".", 1) && append(buf, cap, n, digits + d, sizeof digits - d);
}

// "<dest>.<pid>.tmp" from the main thread, "<dest>.<pid>.<thread>.tmp" from
// any other, in buf, without allocating: two threads writing one file never
// share a temporary.
bool temp_name(const char* dest, char* buf, size_t cap) {
    size_t n = 0;
    const auto pid = (unsigned long)getpid();
    const auto tid = (unsigned long)gettid();
    return append(buf, cap, &n, dest, std::strlen(dest)) && append_number(buf, cap, &n, pid) &&
           (tid == pid || append_number(buf, cap, &n, tid)) && append(buf, cap, &n, ".tmp", 4);
}

// The writer's process id when `rest` (what follows "<dest>.") is one of the
// temporary forms: "<pid>.tmp", "<pid>.<thread>.tmp", or the "tmp.<pid>.<n>"
// of earlier builds; else 0.
long temp_writer(const char* rest) {
    const bool older = std::strncmp(rest, "tmp.", 4) == 0;
    if (older) rest += 4;
    char* end = nullptr;
    const long pid = std::strtol(rest, &end, 10);
    if (end == rest || pid <= 0 || *end != '.') return 0;
    if (older) return pid;
    if (std::strcmp(end, ".tmp") == 0) return pid;
    const char* thread = end + 1;
    const long tid = std::strtol(thread, &end, 10);
    return end != thread && tid > 0 && std::strcmp(end, ".tmp") == 0 ? pid : 0;
}

// Our own, and a live process's (EPERM: alive, another user's), are writes
// still in flight.
bool writer_gone(long pid) { return pid != 0 && pid != long(getpid()) && ::kill(pid_t(pid), 0) != 0 && errno != EPERM; }

}  // namespace

std::filesystem::path atomic_write_temp_path(const std::filesystem::path& dest) {
    char tmp[PATH_MAX + 48];
    if (!temp_name(dest.c_str(), tmp, sizeof tmp)) return dest.native() + ".tmp";
    return std::filesystem::path(tmp);
}

void atomic_write_sweep(const std::filesystem::path& dest) {
    const std::string dir = dest.has_parent_path() ? dest.parent_path().string() : std::string(".");
    const std::string prefix = dest.filename().string() + ".";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        if (writer_gone(temp_writer(e->d_name + prefix.size()))) ::unlinkat(dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

void atomic_write_sweep_folder(const std::filesystem::path& dir, bool (*is_target)(const std::string& name)) {
    if (!is_target) return;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        // Each dot may end the destination's name: "<dest>.<pid>.tmp" and the rest.
        for (size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1)) {
            const long pid = temp_writer(name.c_str() + dot + 1);
            if (pid == 0 || !is_target(name.substr(0, dot))) continue;
            if (writer_gone(pid)) ::unlinkat(dirfd(d), e->d_name, 0);
            break;
        }
    }
    ::closedir(d);
}

int atomic_write_bytes(const char* dest, const void* bytes, size_t length, int mode, const char** step, bool durable) {
    const char* failed = "temporary write failed";
    auto fail = [&](const char* what, int cause) {
        if (step) *step = what;
        return cause ? cause : EIO;
    };
    char tmp[PATH_MAX + 48];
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
    if (ok && durable && ::fsync(fd) != 0) {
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
    if (!durable) return 0;
    return sync_folder_of(dest);
}

// Make the rename itself durable: the folder is dest up to its last '/'.
int sync_folder_of(const char* dest) {
    char tmp[PATH_MAX + 48];
    if (std::strlen(dest) > PATH_MAX) return ENAMETOOLONG;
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

int sync_file_durably(const char* path) {
    if (!path || !path[0]) return ENOENT;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    int cause = ::fsync(fd) != 0 ? errno : 0;
    ::close(fd);
    if (cause) return cause;
    return sync_folder_of(path);
}

bool atomic_write_file(const std::filesystem::path& dest, const void* bytes, size_t length, std::string* error,
                       int mode, bool durable) {
    // The cause's own words follow the step, so a user can tell a full disk
    // from a read-only folder.
    if (!dest.has_filename()) {
        if (error) *error = "destination has no filename";
        return false;
    }
    const char* step = nullptr;
    const int cause = atomic_write_bytes(dest.c_str(), bytes, length, mode, &step, durable);
    if (cause && error) *error = std::string(step) + ": " + std::strerror(cause);
    return cause == 0;
}

}  // namespace psx
