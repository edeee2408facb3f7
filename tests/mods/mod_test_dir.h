// A private folder per test for manifests and payload files, removed after.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mods/packages/mod_package_manager.h"

namespace kelvane_test {

// Gives a test its own folder under the output directory, named after the process id, suite and
// test, and fills it with files on request. Manifest text takes the real path through the reader:
// read writes it to manifest.toml, has the package manager parse that file, and cuts the path from
// the front of the error, so that tests can compare bare reasons. refusal is the short form for
// tests that want just the reason.
class ModTestDir {
public:
    ModTestDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        // Parameterised tests have '/' in their names, which would otherwise split the folder name
        // into nested folders.
        for (char& c : name)
            if (c == '/') c = '-';
        dir_ = std::filesystem::path(KELVANE_TEST_OUT_DIR) / ("mods-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~ModTestDir() {
        // The error_code overload reports a failed removal without throwing, which matters inside
        // a destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path write(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path p = dir_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    std::filesystem::path manifest_path() const { return dir_ / "manifest.toml"; }
    // Writes manifest.toml and reads it; `error` holds the reason without the path.
    bool read(const std::string& text, Kelvane::ModPackage& out, std::string& error) const {
        write("manifest.toml", text);
        std::string full;
        const bool ok = Kelvane::ModPackageManager::read_manifest(manifest_path(), out, &full);
        error.clear();
        if (!ok) {
            // Errors are expected to open with the manifest path and ": ", which the check below
            // confirms before the cut.
            const std::string prefix = manifest_path().string() + ": ";
            EXPECT_EQ(full.rfind(prefix, 0), 0u) << full;
            error = full.size() >= prefix.size() ? full.substr(prefix.size()) : full;
        }
        return ok;
    }
    // The reason a manifest is refused, or "" when it reads.
    std::string refusal(const std::string& text) const {
        Kelvane::ModPackage p;
        std::string error;
        read(text, p, error);
        return error;
    }

private:
    std::filesystem::path dir_;
};

}  // namespace kelvane_test
