// The memory-card formatter: the runtime's card layout, created exclusively.
#include "launcher/services/memcard_format.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "runtime/devices/sio/memcard.h"

namespace {
// Builds a formatted card image in memory, writes it to a newly created file and returns 0 only
// once write, flush and close have all succeeded. A nonzero limit below the image size makes the
// write stop early, so tests can reach the cleanup path.
size_t s_write_limit = 0;  // 0: no limit

// Writes the whole buffer through short writes and interruptions.
bool write_all(int fd, const uint8_t* data, size_t size) {
    size_t done = 0;
    const size_t want = s_write_limit && s_write_limit < size ? s_write_limit : size;
    while (done < want) {
        const ssize_t n = ::write(fd, data + done, want - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    // A limited write leaves the loop without an error; this comparison turns its short count into
    // a failure.
    return done == size;
}
}  // namespace

extern "C" void tesselui_memcard_set_write_limit_for_test(size_t bytes) { s_write_limit = bytes; }

extern "C" int tesselui_memcard_format_file(const char* path) {
    if (!path || !*path) return -1;
    uint8_t* image = static_cast<uint8_t*>(std::malloc(MEMCARD_IMAGE_BYTES));
    if (!image) return -1;
    memcard_format(image);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::free(image);
        return -1;
    }
    bool ok = write_all(fd, image, MEMCARD_IMAGE_BYTES);
    // The call stands before `&& ok` so that it runs even after a failed write; the same order
    // below keeps the descriptor from leaking.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    std::free(image);
    if (!ok) {
        ::unlink(path);  // ours: created exclusively above
        return -1;
    }
    return 0;
}
