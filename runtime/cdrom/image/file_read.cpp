/*
 * Calls pread again for the remainder whenever it returns fewer bytes than asked, moving buffer,
 * count and offset together.
 */
#include "runtime/cdrom/image/file_read.h"

#include <unistd.h>

namespace Kelvane {

bool disc_pread_all(int fd, void* buf, size_t n, uint64_t off) {
    uint8_t* p = static_cast<uint8_t*>(buf);
    while (n) {
        ssize_t got = ::pread(fd, p, n, off_t(off));
        if (got <= 0) return false;
        p += got;
        n -= size_t(got);
        off += uint64_t(got);
    }
    return true;
}

}  // namespace Kelvane
