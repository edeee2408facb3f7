// The test's scratch folder.
#include "tests/support/scratch_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace kelvane_test {

ScratchDir::ScratchDir(const std::string& prefix, const std::string& parent) {
    std::string base = parent;
    if (base.empty()) {
        const char* t = std::getenv("TMPDIR");
        base = t && *t ? t : "/tmp";
    }
    std::string templ = base + "/" + prefix + "XXXXXX";
    // mkdtemp replaces the six X in templ itself, so templ then holds the real name; on failure
    // path_ stays empty.
    if (mkdtemp(templ.data())) path_ = templ;
}

ScratchDir::~ScratchDir() {
    if (path_.empty()) return;
    std::error_code ec;
    // The error code keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

}  // namespace kelvane_test
