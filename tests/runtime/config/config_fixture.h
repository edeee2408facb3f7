// A throw-away project folder under the system's temporary folder. Config
// fixtures must live outside the checkout, or the project-root search finds
// the repository's own markers.
#pragma once
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

namespace kelvane_test {

class TempProject {
public:
    TempProject() {
        static std::atomic<int> s_serial{0};
        dir_ = std::filesystem::temp_directory_path() /
               ("kelvane-config-" + std::to_string(::getpid()) + "-" + std::to_string(s_serial++));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~TempProject() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TempProject(const TempProject&) = delete;
    TempProject& operator=(const TempProject&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    // Writes `text` to dir()/rel, creating folders; returns the full path.
    std::filesystem::path write(const std::string& rel, const std::string& text) const {
        const auto p = dir_ / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

private:
    std::filesystem::path dir_;
};

}  // namespace kelvane_test

namespace kelvane_test {

// [game] with every header value given (the executable is never opened) and
// the one required [codegen] key; tables under test are appended after it.
inline const char* k_minimal_game_toml = R"([game]
name = "T"
exe = "main.exe"
load_address = "80010000"
entry_pc = "80010000"
text_size = "1000"
stack_base = "801FFFF0"

[codegen]
seeds = "seeds.toml"
)";

}  // namespace kelvane_test
