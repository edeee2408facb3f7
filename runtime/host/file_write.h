// Atomic file replacement: a writer never leaves a half-written file behind,
// whatever stops it.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>

namespace psx {
// The file keeps the mode it had (a new one takes the umask's).
inline constexpr int k_atomic_keep_mode = -1;
// Replaces `dest` with exactly `length` bytes, or leaves the old file whole.
// The error text is written only on failure and only when `error` is given:
// the failed step ("temporary write failed", "atomic replace failed"), then
// ": " and the system's words for the cause.
// Any `mode` but k_atomic_keep_mode is the file's exact mode, which the
// temporary has from its creation: an owner-only file is never open to others.
bool atomic_write_file(const std::filesystem::path& dest, const void* bytes, size_t length,
                       std::string* error = nullptr, int mode = k_atomic_keep_mode, bool durable = true);
// The same without allocating, so a fatal-signal handler may call it: 0 when
// written, else the errno of the cause, with *step (when given) naming the
// failed step as above. A path longer than PATH_MAX fails with ENAMETOOLONG.
// With `durable` false the replace is as atomic for this process's ending,
// but reaches the disk when the system writes it back, or at
// sync_file_durably: for a file rewritten many times a second.
int atomic_write_bytes(const char* dest, const void* bytes, size_t length, int mode = k_atomic_keep_mode,
                       const char** step = nullptr, bool durable = true);
// fsync of the file at `path` and of its folder: 0, else the errno.
int sync_file_durably(const char* path);
// fsync of the folder holding `dest` (a failure to open it is no error).
int sync_folder_of(const char* dest);
// The temporary name a writer on this thread uses: "<dest>.<pid>.tmp" from the
// main thread, "<dest>.<pid>.<thread>.tmp" from any other.
std::filesystem::path atomic_write_temp_path(const std::filesystem::path& dest);
// Removes the temporaries of `dest` left by writers whose process is gone
// (killed before the rename). Never one of this process or of a live one.
void atomic_write_sweep(const std::filesystem::path& dest);
// The same for every temporary in `dir` (empty: the working folder) whose
// destination's file name `is_target` accepts: for a folder whose files are
// written by many names, some never again.
void atomic_write_sweep_folder(const std::filesystem::path& dir, bool (*is_target)(const std::string& name));
}  // namespace psx
