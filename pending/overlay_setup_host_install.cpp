// Toolchain pack installation and download, not built yet: every request is
// refused with a line that says so, never a success it cannot back.
#include <cstdio>

#include "runtime/overlay/setup_host/setup_host.h"

namespace {
int refuse(char* err, size_t size) {
    if (err && size) std::snprintf(err, size, "%s", "toolchain installation is not available in this build");
    return 0;
}
}  // namespace

int host_install_toolchain_zip(const char*, char* err, size_t err_size, SetupProgressFn, void*) {
    return refuse(err, err_size);
}
int host_download_toolchain(int, char* err, size_t err_size, SetupProgressFn, void*) { return refuse(err, err_size); }
