#include "tests/support/x_child.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <fstream>
#include <iterator>

#include "runtime/host/env.h"
#include "tests/support/private_x.h"

namespace kelvane_test {

namespace {

// One server for the whole process, stopped when the process exits (the
// forked children leave through _exit and never stop it).
PrivateXServer* x_server() {
    static PrivateXServer server;
    static const bool started = server.start();
    return started ? &server : nullptr;
}

}  // namespace

std::string in_x_child(const std::function<std::string()>& body) {
    PrivateXServer* x = x_server();
    if (!x) return "skip: Xvfb did not start";
    char path[] = "/tmp/kv_xchild_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "mkstemp failed";
    ::close(fd);
    const pid_t pid = ::fork();
    if (pid == 0) {
        setenv("DISPLAY", x->display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // Video the parent started (on the dummy driver) would keep its driver.
        while (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        env_reset_for_test();
        const std::string result = body();
        std::ofstream(path) << result;
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream f(path);
    std::string result((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ::unlink(path);
    if (!WIFEXITED(status)) return "child died";
    return result;
}

void expect_x_child_ok(const std::string& result) {
    if (result.rfind("skip:", 0) == 0) {
        const char* required = std::getenv("KELVANE_GL_REQUIRED");
        if (required && required[0] == '1') FAIL() << "no GL window under CI: " << result;
        GTEST_SKIP() << result;
    }
    EXPECT_EQ(result, "ok");
}

}  // namespace kelvane_test
