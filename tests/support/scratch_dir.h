// A new empty folder for one test, removed with all it holds when the object goes.
#pragma once
#include <string>

namespace kelvane_test {

class ScratchDir {
public:
    // Makes <parent>/<prefix>XXXXXX. An empty parent means $TMPDIR, else /tmp;
    // a test whose paths must stay short or start a known way names it ("/tmp").
    explicit ScratchDir(const std::string& prefix, const std::string& parent = "");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // False when the folder could not be made; the path is empty then.
    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace kelvane_test
