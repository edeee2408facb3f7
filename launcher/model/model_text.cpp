// Bounded copies, file tests and the executable's folder for the model.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/model/model_internal.h"
#include "runtime/host/file_open.h"

namespace {
std::string s_exe_dir_override;
}

namespace lm {

void copy(char* dst, size_t n, const char* src) {
    if (!dst || n == 0) return;
    size_t len = src ? strnlen(src, n - 1) : 0;
    if (len) std::memcpy(dst, src, len);
    dst[len] = '\0';
}

bool file_opens(const char* path) {
    if (empty(path)) return false;
    FILE* f = open_file(path);
    if (!f) return false;
    std::fclose(f);
    return true;
}

FILE* open_file(const char* path) {
    if (empty(path)) return nullptr;
    // A folder opens for reading on Linux, but it is no image, and a FIFO
    // would hold the launcher until something writes to it.
    return psx::open_input_file(path);
}

std::string exe_dir() {
    if (!s_exe_dir_override.empty()) return s_exe_dir_override;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    std::string dir = exe.parent_path().string();
    // Folders longer than the sidecar rule allows are not used.
    return dir.size() > 259 ? std::string() : dir;
}

const char* file_part(const char* path) {
    if (!path) return "";
    const char* part = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') part = p + 1;
    return part;
}

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace lm

void lm_set_exe_dir_for_test(const char* dir) { s_exe_dir_override = dir ? dir : ""; }
