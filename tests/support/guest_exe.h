// Access to the guest test programs built from tests/guest/*.S.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kelvane_test {

// Full path of build/guest/<name>.exe.
std::string guest_exe_path(const std::string& name);
// Whole file contents; empty when missing.
std::vector<uint8_t> read_file_bytes(const std::string& path);
// A fresh, empty folder for this test's files under the build's test-out
// folder (called from a suite's set-up: one for the process).
std::string test_out_dir();

}  // namespace kelvane_test
