#include "tests/support/guest_exe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace kelvane_test {

std::string guest_exe_path(const std::string& name) { return std::string(KELVANE_GUEST_DIR) + "/" + name + ".exe"; }

std::vector<uint8_t> read_file_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string test_out_dir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a test (a suite's set-up) each call has a folder of the
    // process's own: shards of one binary run side by side and would empty
    // each other's.
    static int s_outside = 0;
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name()
                            : "suite." + std::to_string(getpid()) + "." + std::to_string(++s_outside);
    for (char& c : name)
        if (c == '/') c = '_';
    std::filesystem::path dir = std::filesystem::path(KELVANE_TEST_OUT_DIR) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

}  // namespace kelvane_test
