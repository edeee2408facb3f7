/*
 * Finds or makes an X display for a test. The two checks look for a display or a tool and, when it
 * is missing, mark the running test failed or skipped, so the caller has only to return on false.
 * The server is a forked Xvfb that picks its own display number and reports it through a pipe;
 * start() waits for that number, and stop() ends and reaps the process.
 */
#include "tests/support/private_x.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace kelvane_test {

bool x_display_present() {
    const char* display = std::getenv("DISPLAY");
    if (display && *display) return true;
    const char* req = std::getenv("KELVANE_GL_REQUIRED");
    // The gtest macros return from the function they stand in.
    if (req && req[0] == '1')
        [] { GTEST_FAIL() << "no X display under CI"; }();
    else
        [] { GTEST_SKIP() << "no X display"; }();
    return false;
}

bool x_tool_present(const char* program) {
    const std::string probe = std::string("command -v ") + program + " >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return true;
    const char* req = std::getenv("KELVANE_GL_REQUIRED");
    if (req && req[0] == '1')
        [program] { GTEST_FAIL() << program << " is not installed, under CI"; }();
    else
        [program] { GTEST_SKIP() << program << " is not installed"; }();
    return false;
}

bool PrivateXServer::start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // A test process that dies or never runs its destructors must not
        // leave the server behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died before prctl took effect. The signal would then never come, and
        // a parent of 1 shows it.
        if (getppid() == 1) _exit(127);
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's write end closed, an Xvfb that exits early gives end of file on the pipe
    // instead of a wait of 60 s.
    close(fds[1]);
    // Kept before the wait, so stop() also ends a server that never named a display.
    pid_ = pid;
    // Xvfb writes the display number and a newline once it accepts clients.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c = 0;
        if (read(fds[0], &c, 1) != 1) break;
        if (c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
}

PrivateXServer::~PrivateXServer() { stop(); }

void PrivateXServer::stop() {
    // Makes a second call do nothing, and keeps kill away from 0 and -1, which would signal many
    // processes.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

}  // namespace kelvane_test
