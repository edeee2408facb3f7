// Positioned reads from image files shared by the disc readers.
#pragma once
#include <cstddef>
#include <cstdint>

namespace Kelvane {
// Reads exactly n bytes at offset off; false on a short read or an error.
bool disc_pread_all(int fd, void* buf, size_t n, uint64_t off);
}
