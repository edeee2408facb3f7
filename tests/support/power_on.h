// Returns every module of the machine to its power-on state.
#pragma once
#include <string>

namespace kelvane_test {

// Machine state, statistics and cached environment switches of every module.
void power_on_all();

// Where the running test's psx_crash.txt goes (one file per test).
const std::string& crash_path();

}  // namespace kelvane_test
