// Turns psx_fatal_halt into a C++ exception for the duration of a test.
#pragma once
#include <stdexcept>
#include <string>

namespace kelvane_test {

struct FatalHalt : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Installs the hook on construction and removes it on destruction.
class FatalTrap {
public:
    FatalTrap();
    ~FatalTrap();
    FatalTrap(const FatalTrap&) = delete;
    FatalTrap& operator=(const FatalTrap&) = delete;
};

// Runs fn; returns the fatal-halt message, or "" when fn finished normally.
template <class Fn>
std::string fatal_message_of(Fn&& fn) {
    FatalTrap trap;
    try {
        fn();
    } catch (const FatalHalt& e) {
        return e.what();
    }
    return {};
}

}  // namespace kelvane_test
