// Shared libraries and folder listings of the host, for the native shard
// loader: open, look up and close a library, list a folder by name pattern,
// a file's last-write time, and the names a library image exports. All of
// it is C-style (fixed buffers, callbacks), so it may run on the guest path.
// The runtime declares them; the front end implements them, two floors up
// (frontend/host/host_library.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {
// Loads the library with every symbol bound now and none shared with later
// loads; null on failure with the loader's text in err (when given).
void* host_library_open(const char* path, char* err, size_t err_size);
// The symbol's address, or null when the library does not export it.
void* host_library_symbol(void* library, const char* name);
// Unloads; a null library does nothing.
void host_library_close(void* library);

// One name of a folder listing; returning 0 stops the listing.
typedef int (*HostDirEntryFn)(void* user, const char* name);
// Calls fn, in byte order of the names, for each entry of folder whose name
// matches the shell pattern (fnmatch, no flags): folders when want_dirs is 1,
// else regular files (links are followed). -1 when the folder cannot be
// opened, else the number of names handed out.
int host_dir_each(const char* folder, const char* pattern, int want_dirs, HostDirEntryFn fn, void* user);
// 1 when at least one regular file of folder matches pattern.
int host_dir_has_match(const char* folder, const char* pattern);

// The file's last-write time in Windows file-time units (100 ns since
// 1601-01-01), the unit the shard index stores; 0 when it cannot be read.
uint64_t host_file_write_time(const char* path);

// One exported name; returning 0 stops the walk.
typedef int (*HostExportFn)(void* user, const char* name);
// Walks the names a 64-bit little-endian ELF library exports, in the order of
// its dynamic symbol table: defined, global or weak, default or protected
// visibility, functions and objects. -1 when the file is not such an image or
// its tables do not lie inside it; else the number of names handed out.
int host_library_export_names(const char* path, HostExportFn fn, void* user);
}
