// A recording stand-in for the renderer's side of render transactions: it
// answers as configured and notes every call, so transactions can be tested
// without a GL context.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/gpu/pass/render_pass.h"

namespace kelvane_test {

struct FakePassGl {
    int unavailable[3] = {0, 0, 0};  // pass, stereo, local view
    int begin_ok = 1;
    const char* begin_reason = nullptr;
    int32_t begin_status = 0;
    int end_ok = 1;
    int verify_ok = 1;
    uint64_t leaks = 0;
    std::vector<std::string> calls;
    uint64_t cost_ticks = 0;
    int presents = 0;
};

// Installs a fresh fake (every answer "yes") and returns it.
FakePassGl& fake_pass_gl_install();
FakePassGl& fake_pass_gl();
// Puts the renderer's own side back.
void fake_pass_gl_remove();
// Calls whose text starts with prefix.
std::vector<std::string> fake_pass_gl_calls(const std::string& prefix);

}  // namespace kelvane_test
