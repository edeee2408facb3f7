// Window tests on one private X server per test process: each body runs in a
// forked child (DISPLAY and the x11 SDL driver set, switches re-read), so GL
// drivers' per-context leftovers never reach the parent's leak check.
#pragma once
#include <functional>
#include <string>

namespace kelvane_test {

// The body's answer ("ok" or what went wrong), "skip: ..." when no X server
// could start, or "child died".
std::string in_x_child(const std::function<std::string()>& body);
// Passes on "ok"; a "skip:" answer skips, or fails when KELVANE_GL_REQUIRED=1.
void expect_x_child_ok(const std::string& result);

}  // namespace kelvane_test
