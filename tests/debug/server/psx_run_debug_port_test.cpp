// psx-run with --debug-port: a client talks to the running guest, and a second
// instance on the same port logs the bind failure and exits 2 before its guest runs.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/debug/loopback_client.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace {

using loopback::free_port;
// Shared by both tests, with a limit of 60000 because the server is a separate process that may
// still be starting. An empty result is what the start-up loop below takes as "not answering yet".
std::string request(int port, const std::string& line) { return loopback::request(port, line, 60000); }

// psx-run started in its own folder, which also takes its stdout.txt and stderr.txt.
pid_t spawn_run(const std::vector<std::string>& args, const std::string& dir) {
    // The folder has to exist before the start, as the program runs inside it.
    std::filesystem::create_directories(dir);
    return kelvane_test::start_tool_in("psx-run", args, dir);
}

// The first instance holds the port for the whole test while the second tries to bind it. Output
// files are read only after each process has been finished, and each has its own folder so neither
// overwrites the other's.
TEST(PsxRunDebugPort, AClientTalksToTheRunningGuestAndASecondInstanceRunsOn) {
    const int port = free_port();
    const std::string dir = kelvane_test::test_out_dir();
    const std::string exe = kelvane_test::guest_exe_path("vblank_irq");
    // The frame count is far more than the test needs, so the guest is still running until the
    // SIGTERM below.
    const pid_t first =
        spawn_run({"--exe", exe, "--frames", "1000000", "--debug-port", std::to_string(port)}, dir + "/first");
    ASSERT_GT(first, 0);
    std::string pong;
    // Up to 300 tries with 100 ms between them, so about 30 seconds of waiting plus the time the
    // requests take.
    for (int i = 0; i < 300 && pong.empty(); ++i) {
        pong = request(port, "{\"cmd\":\"ping\",\"id\":1}\n");
        if (pong.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(pong.rfind("{\"id\":1,\"ok\":true,\"pong\":true,\"io_thread\":true,\"frame\":", 0), 0u) << pong;
    EXPECT_EQ(request(port, "{\"cmd\":\"frame_magic\",\"id\":4}\n"),
              "{\"id\":4,\"ok\":false,\"error\":\"unknown command\"}\n");
    // An unquoted ping is not picked up by the I/O thread, so io_thread is false and the reply
    // proves that the guest's side is polling for commands.
    EXPECT_EQ(request(port, "ping\n").rfind("{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":false,\"frame\":", 0), 0u);

    // Only five frames, so an instance that wrongly ran its guest would end soon by itself and be
    // caught by the exit code.
    const pid_t second = spawn_run({"--exe", exe, "--frames", "5", "--debug-port", std::to_string(port)}, dir + "/second");
    ASSERT_GT(second, 0);
    const kelvane_test::ToolRun r = kelvane_test::finish_program(second, dir + "/second");
    EXPECT_EQ(2, r.exit_code) << r.err;
    // The system's reason comes with the failure, and the run's last line says it.
    EXPECT_NE(r.out.find("kelvane: debug server bind(" + std::to_string(port) + ") FAILED: Address already in use"),
              std::string::npos)
        << r.out;
    const std::string last = "psx-run: the debug server cannot listen on port " + std::to_string(port) +
                             ": Address already in use\n";
    // A suffix comparison, because other lines may come before it; the size check comes first so
    // that the subtraction cannot wrap below zero.
    EXPECT_TRUE(r.err.size() >= last.size() && r.err.compare(r.err.size() - last.size(), last.size(), last) == 0)
        << r.err;
    // The frames= text is absent from stdout, which is the sign that the guest never ran.
    EXPECT_EQ(r.out.find("frames="), std::string::npos) << r.out;

    kill(first, SIGTERM);
    // The first instance's log can be checked only now, once it has been stopped.
    const kelvane_test::ToolRun f = kelvane_test::finish_program(first, dir + "/first");
    EXPECT_NE(f.out.find("kelvane: debug server LISTENING on 127.0.0.1:"), std::string::npos) << f.out;
}

// Every malformed request a client can send gets one line naming what is wrong,
// from the server of a running psx-run.
TEST(PsxRunDebugPort, AMalformedRequestGetsOneLineNamingTheField) {
    const int port = free_port();
    const std::string dir = kelvane_test::test_out_dir();
    const pid_t pid = spawn_run({"--exe", kelvane_test::guest_exe_path("vblank_irq"), "--frames", "1000000",
                                 "--debug-port", std::to_string(port)},
                                dir);
    ASSERT_GT(pid, 0);
    // The guest's RAM answers once the run is under way.
    std::string first;
    // Retries on any reply without ok:true, not just on an empty one, since the server may answer
    // before the guest's RAM can be read. Up to 600 tries, 100 ms apart.
    for (int i = 0; i < 600 && first.find("\"ok\":true") == std::string::npos; ++i) {
        first = request(port, "{\"cmd\":\"read_ram\",\"id\":1,\"addr\":\"80000000\",\"len\":2}\n");
        if (first.find("\"ok\":true") == std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(first.find("\"len\":2,"), std::string::npos) << first;
    // A request without an id is answered with id 0, a valid id is echoed, and an id that is no
    // integer comes back as it was sent, quotes included. That last rule holds for ping as well as
    // for frame. A length of 1.5 counts as no integer, while 0 is one but falls below the minimum
    // of 1.
    const struct {
        const char* line;
        const char* reply;
    } cases[] = {
        {"\n", "{\"id\":0,\"ok\":false,\"error\":\"cmd: missing (empty request)\"}\n"},
        {"   \r\n", "{\"id\":0,\"ok\":false,\"error\":\"cmd: missing (empty request)\"}\n"},
        {"{\"id\":3}\n", "{\"id\":3,\"ok\":false,\"error\":\"cmd: missing\"}\n"},
        {"{\"cmd\":\"read_ram\",\"id\":4,\"addr\":\"80000000\",\"len\":\"abc\"}\n",
         "{\"id\":4,\"ok\":false,\"error\":\"len: not an integer\"}\n"},
        {"{\"cmd\":\"read_ram\",\"id\":5,\"addr\":\"80000000\",\"len\":-5}\n",
         "{\"id\":5,\"ok\":false,\"error\":\"len: must be 1 or more\"}\n"},
        {"{\"cmd\":\"dump_ram\",\"id\":6,\"addr\":\"80000000\",\"len\":0}\n",
         "{\"id\":6,\"ok\":false,\"error\":\"len: must be 1 or more\"}\n"},
        {"{\"cmd\":\"read_ram\",\"id\":7,\"addr\":\"qq\"}\n", "{\"id\":7,\"ok\":false,\"error\":\"addr: not hex text\"}\n"},
        {"{\"cmd\":\"frame\",\"id\":\"abc\"}\n", "{\"id\":\"abc\",\"ok\":false,\"error\":\"id: not an integer\"}\n"},
        {"{\"cmd\":\"ping\",\"id\":\"abc\"}\n", "{\"id\":\"abc\",\"ok\":false,\"error\":\"id: not an integer\"}\n"},
        {"{\"cmd\":\"spu_ram\",\"id\":8,\"len\":1.5}\n", "{\"id\":8,\"ok\":false,\"error\":\"len: not an integer\"}\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(request(port, c.line), c.reply) << c.line;
    // A ping echoes its id and carries the run's figures.
    const std::string pong = request(port, "{\"cmd\":\"ping\",\"id\":77}\n");
    EXPECT_EQ(pong.rfind("{\"id\":77,\"ok\":true,\"pong\":true,\"io_thread\":true,\"frame\":", 0), 0u) << pong;
    // The frame figure must have left 0 by now, which shows that the ping reports the running
    // guest's progress.
    EXPECT_EQ(pong.find("\"frame\":0,"), std::string::npos) << pong;
    // The run would go on for a million frames, so it is ended here; its exit result is not
    // checked.
    kill(pid, SIGTERM);
    kelvane_test::finish_program(pid, dir);
}

}  // namespace
