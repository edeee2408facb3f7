// Opening outside files for reading. A path the user names may be a FIFO, a
// terminal or a character device; a plain open() of one waits for a writer
// that never comes. Every reader of an outside file opens it here.
#pragma once
#include <cstdio>

namespace psx {
// Block devices are allowed only where a reader takes a whole disc from one.
enum class InputFile { regular, regular_or_block_device };
// A read-only, close-on-exec descriptor of `path`, or -1 with errno set. The
// open itself never blocks; anything but a regular file (or a block device
// when `kind` allows one) is refused with errno EINVAL. The descriptor is
// blocking again when returned.
int open_input_fd(const char* path, InputFile kind = InputFile::regular);
// The same as a "rb" stream, or null with errno set.
std::FILE* open_input_file(const char* path, InputFile kind = InputFile::regular);
// The words for a failed open's errno: "not a regular file" for a refused
// kind, the system's words otherwise.
const char* open_input_error(int error);
}  // namespace psx
