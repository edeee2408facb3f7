// psx-run with --debug-port: a client talks to the running guest, and a second
// instance on the same port logs the bind failure and still runs to its end.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/debug/loopback_client.h"
#include "tests/support/guest_exe.h"

// Handed to posix_spawn so that the child inherits the test's environment. It is declared outside
// the unnamed namespace so that it names the C library's variable.
extern char** environ;

namespace {

using loopback::free_port;
// Waits up to 60 s for a reply; an empty string also stands for "nobody listens", which the
// start-up loop relies on.
std::string request(int port, const std::string& line) { return loopback::request(port, line, 60000); }

// Starts psx-run in the test's own working folder, with stdout in out_path and stderr in out_path
// + ".err". Returns -1 when the start fails. The file actions run in the child, so the test's own
// descriptors stay as they are.
pid_t spawn_run(const std::vector<std::string>& args, const std::string& out_path) {
    const std::string tool = std::string(KELVANE_TOOL_DIR) + "/psx-run";
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, (out_path + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // posix_spawn reports failure by its return value and may leave pid unspecified, hence the
    // explicit -1.
    if (posix_spawn(&pid, tool.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// A file that cannot be opened gives an empty string, so a search in it fails rather than the
// read.
std::string slurp(const std::string& path) {
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(PsxRunDebugPort, AClientTalksToTheRunningGuestAndASecondInstanceRunsOn) {
    const int port = free_port();
    const std::string dir = kelvane_test::test_out_dir();
    const std::string exe = kelvane_test::guest_exe_path("vblank_irq");
    const pid_t first = spawn_run({"--exe", exe, "--frames", "1000000", "--debug-port", std::to_string(port)},
                                  dir + "/psx_run_debug_first.txt");
    ASSERT_GT(first, 0);
    std::string pong;
    // Asks until the first reply arrives, with at most 30 s of pauses.
    for (int i = 0; i < 300 && pong.empty(); ++i) {
        pong = request(port, "{\"cmd\":\"ping\",\"id\":1}\n");
        if (pong.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(pong, "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n");
    // An unknown command still gets a reply that echoes its id.
    EXPECT_EQ(request(port, "{\"cmd\":\"frame_magic\",\"id\":4}\n"),
              "{\"id\":4,\"ok\":false,\"error\":\"unknown command\"}\n");
    // A bare word that is not JSON is accepted too. Its reply goes on with "frame" where the JSON
    // ping has "pong", so only the prefix is compared.
    EXPECT_EQ(request(port, "ping\n").rfind("{\"id\":0,\"ok\":true,\"frame\":", 0), 0u);

    const std::string second_out = dir + "/psx_run_debug_second.txt";
    // The first instance still holds the port, so the bind of this one must fail; it has to finish
    // its 5 frames with status 0 all the same.
    const pid_t second =
        spawn_run({"--exe", exe, "--frames", "5", "--debug-port", std::to_string(port)}, second_out);
    ASSERT_GT(second, 0);
    int status = 0;
    waitpid(second, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(second_out + ".err");
    const std::string out = slurp(second_out);
    EXPECT_NE(out.find("kelvane: debug server bind(" + std::to_string(port) + ") FAILED"), std::string::npos) << out;
    // The space after the number keeps a count such as 50 from matching.
    EXPECT_NE(out.find("frames=5 "), std::string::npos) << out;

    kill(first, SIGTERM);
    // Waiting first means the log is read after the process has ended and written all its output.
    waitpid(first, &status, 0);
    EXPECT_NE(slurp(dir + "/psx_run_debug_first.txt").find("kelvane: debug server LISTENING on 127.0.0.1:"),
              std::string::npos);
}

}  // namespace
