// Places the program's executable folder the way an AppImage does: APPIMAGE
// names the package and APPDIR the mount the running file lies under (here the
// folder of the running test binary). The old values come back on destruction.
#pragma once
#include <string>

namespace kelvane_test {

class ScopedAppImage {
public:
    explicit ScopedAppImage(const std::string& appimage);
    ~ScopedAppImage();
    ScopedAppImage(const ScopedAppImage&) = delete;
    ScopedAppImage& operator=(const ScopedAppImage&) = delete;

private:
    struct Saved {
        bool had = false;
        std::string value;
    };
    Saved appimage_, appdir_;
};

// The folder of the running test binary.
std::string running_binary_folder();

}  // namespace kelvane_test
