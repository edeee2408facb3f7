// A private folder and environment for setup-host tests, and fake toolchain
// packs made of small shell scripts that record how they were started.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "runtime/overlay/setup_host/setup_host.h"

namespace setup_test {

namespace fs = std::filesystem;

// Parent folders are made first, so a caller can name a deep path in a tree that does not exist
// yet. A file already there is replaced, which lets a test rewrite a script or manifest in place.
inline void write_file(const fs::path& p, const std::string& text, bool executable = false) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    if (executable) ::chmod(p.c_str(), 0755);
}

// A script that appends its arguments, one per line, to `log` and exits 0.
inline std::string recording_script(const fs::path& log) {
    // Each run ends with a "---" line, so the arguments of two runs can be told apart. The text
    // has no exit line of its own, which lets make_pack append one with the code it wants.
    return "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.string() + "'; done\necho --- >> '" +
           log.string() + "'\n";
}

// The defaults describe a complete pack without Python. Clearing a flag leaves that program out,
// an exit code makes a program that is present fail, and an empty version leaves out the manifest.
struct FakePack {
    bool linker = true;
    bool clang = true;
    bool python = false;
    std::string version = "1.0.14";
    int cmake_exit = 0;
    int clang_exit = 0;
};

// A pack at `root` whose programs log to root/calls.log.
inline void make_pack(const fs::path& root, const FakePack& f = {}) {
    const fs::path log = root / "calls.log";
    write_file(root / "bin" / "cmake", recording_script(log) + "exit " + std::to_string(f.cmake_exit) + "\n", true);
    if (f.clang) {
        // Writes the file named after -o, as a compiler would.
        const std::string out = "prev=\nfor a in \"$@\"; do [ \"$prev\" = -o ] && : > \"$a\"; prev=$a; done\n";
        // Each run logs one line, so "clang -o x y.c" gives "clang [-o] [x] [y.c]". The output
        // file is made before the exit, so it exists even when clang_exit is not 0.
        write_file(root / "bin" / "clang",
                   "#!/bin/sh\n" + out + "printf 'clang' >> '" + log.string() +
                       "'\nfor a in \"$@\"; do printf ' [%s]' \"$a\" >> '" + log.string() + "'; done\necho >> '" +
                       log.string() + "'\nexit " + std::to_string(f.clang_exit) + "\n",
                   true);
    }
    if (f.linker) write_file(root / "bin" / "ld.lld", "#!/bin/sh\nexit 0\n", true);
    if (f.python) write_file(root / "python" / "bin" / "python3", "#!/bin/sh\nexit 0\n", true);
    if (!f.version.empty()) write_file(root / "tolvern-toolchain.json", "{\"version\": \"" + f.version + "\"}\n");
}

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SetupHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps test processes that run side by side apart. An id can come round
        // again, so whatever an earlier run left under the same name is removed first.
        dir = fs::path(KELVANE_TEST_OUT_DIR) /
              ("setup-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // This must run before HOME and XDG_CACHE_HOME are set below, as both are in the list and
        // their real values would be lost.
        for (const char* name : k_vars) {
            if (const char* v = std::getenv(name)) saved[name] = v;
            ::unsetenv(name);
        }
        // Nothing of the machine's own user folders may be found.
        ::setenv("HOME", (dir / "home").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
        setup_host_reset_for_test();
        cwd = fs::current_path();
    }
    void TearDown() override {
        // The working directory is put back before dir is removed, so the process is never left
        // standing in a deleted folder.
        fs::current_path(cwd);
        for (const char* name : k_vars) {
            const auto it = saved.find(name);
            if (it == saved.end())
                ::unsetenv(name);
            else
                ::setenv(name, it->second.c_str(), 1);
        }
        setup_host_reset_for_test();
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing out of TearDown.
        fs::remove_all(dir, ec);
    }
    // A project root the searches accept.
    fs::path make_project(const fs::path& root) {
        write_file(root / "game.toml", "[game]\n");
        write_file(root / "kelvane" / "kelvane_cli.py", "");
        return root;
    }

    // A variable that a test sets must be listed here or in a derived fixture's own list, or its
    // value leaks into the next test.
    static constexpr const char* k_vars[] = {
        "KELVANE_PROJECT_ROOT", "HOLLOW4VIVOVA_PROJECT_ROOT", "TOLVERN_PYTHON", "PYTHON", "TOLVERN_TOOLCHAIN_DIR",
        "KELVANE_TOOLCHAIN_DIR", "TOOLCHAIN_DIR", "QKT_TOOLCHAIN_DIR", "TOLVERN_TOOLCHAIN_CACHE", "TOLVERN_DATA_HOME",
        "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME", "CMAKE", "TOLVERN_TOOLCHAIN_MIN_VERSION", "CMAKE_PREFIX_PATH",
        "ZLIB_ROOT"};
    // Holds only the names that were set, so a missing entry tells TearDown to unset the variable
    // again.
    std::map<std::string, std::string> saved;
    fs::path dir, cwd;
};

}  // namespace setup_test
