// A small JSON checker for tests of JSON replies and files.
#pragma once
#include <string>

namespace kelvane_test {

// True when `s` is one complete JSON value.
bool json_well_formed(const std::string& s);

}  // namespace kelvane_test
