// A private X server (Xvfb) for tests that look at a program's window from
// outside: windows of tests running alongside cannot cover it.
#pragma once
#include <sys/types.h>

#include <string>

namespace kelvane_test {

// Whether DISPLAY names an X display. Without one the calling test has failed
// under CI (KELVANE_GL_REQUIRED=1) or been skipped elsewhere, and returns.
bool x_display_present();
// Whether `program` (a tool a test drives an X display with) is on PATH; the
// same failure or skip without it.
bool x_tool_present(const char* program);

class PrivateXServer {
public:
    PrivateXServer() = default;
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    ~PrivateXServer();

    // False when Xvfb could not start or named no display within 60 s, far
    // above its time on a loaded machine.
    bool start();
    // The server goes away at once, as a display whose connection is lost;
    // the destructor does the same.
    void stop();
    // ":N" once started.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace kelvane_test
