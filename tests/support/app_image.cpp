// The AppImage variables for in-process tests of the executable folder.
#include "tests/support/app_image.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace kelvane_test {

std::string running_binary_folder() {
    char self[4096];
    // readlink adds no terminator, so the string is built from the returned length. A failure
    // gives an empty folder name.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return std::string();
    return std::filesystem::path(std::string(self, size_t(n))).parent_path().string();
}

ScopedAppImage::ScopedAppImage(const std::string& appimage) {
    auto save = [](const char* name, Saved& s) {
        const char* v = std::getenv(name);
        // Kept apart from the value so that a variable that was set but empty comes back empty
        // instead of being unset.
        s.had = v != nullptr;
        // Copied at once, since the setenv calls below may invalidate the pointer from getenv.
        if (v) s.value = v;
    };
    save("APPIMAGE", appimage_);
    save("APPDIR", appdir_);
    setenv("APPIMAGE", appimage.c_str(), 1);
    setenv("APPDIR", running_binary_folder().c_str(), 1);
}

ScopedAppImage::~ScopedAppImage() {
    auto restore = [](const char* name, const Saved& s) {
        if (s.had) setenv(name, s.value.c_str(), 1);
        else unsetenv(name);
    };
    restore("APPIMAGE", appimage_);
    restore("APPDIR", appdir_);
}

}  // namespace kelvane_test
