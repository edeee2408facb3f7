// psx-run leaves the last-run report in its working folder: a guest that stops
// exits 1 with the fatal reason; with --debug-port it keeps answering; SIGTERM
// exits 0 with its origin.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/debug/json_lite.h"
#include "tests/debug/loopback_client.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace {

using json_lite::Value;

using loopback::free_port;
// Allows 30 s for the whole reply instead of the client's default 10 s. The text is sent as it
// stands, so callers end it with a newline themselves. An empty result means that nobody listened
// or nothing came back.
std::string request(int port, const std::string& line) { return loopback::request(port, line, 30000); }

// psx-run started in dir (its working folder), output into dir.
pid_t spawn_in(const std::string& dir, const std::vector<std::string>& args) {
    const std::string tool = std::string(KELVANE_TOOL_DIR) + "/psx-run";
    // Empties the stdio buffers before fork, so that pending test output does not exist in both
    // processes.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The codes 120 (no such folder) and 121 (exec failed) come back through wait_code and
        // match neither the 0 nor the 1 the tests expect, so a failed start cannot pass for a
        // result of psx-run.
        if (chdir(dir.c_str()) != 0) _exit(120);
        // Opened after chdir, so the relative names land in dir, next to the report. O_TRUNC drops
        // the text of an earlier run, which the polling loops below could otherwise take for new
        // output.
        const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        // The pointers borrow from tool and args, which live until execv replaces the process
        // image. The list has to end with a null pointer.
        std::vector<char*> argv{const_cast<char*>(tool.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio flush that the
        // child copied from the test process.
        _exit(121);
    }
    return pid;
}

// Blocks until the child ends and folds both kinds of end into one number. A child killed by an
// unhandled SIGTERM (15) gives 128 + 15 = 143, so a test that expects 0 also proves that the
// signal was handled.
int wait_code(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads the report from the run's folder. A parse failure is a non-fatal one that prints the first
// 1000 characters, and the caller goes on with whatever the parser left in v.
Value report_in(const std::string& dir) {
    const std::string text = kelvane_test::slurp(dir + "/psx_last_run_report.json");
    Value v;
    EXPECT_TRUE(json_lite::parse(text, &v)) << text.substr(0, 1000);
    return v;
}

TEST(PsxRunCrash, AGuestThatStopsExitsOneWithTheFatalReasonInTheReport) {
    const std::string dir = kelvane_test::test_out_dir();
    const pid_t pid = spawn_in(dir, {"--exe", kelvane_test::guest_exe_path("run_fatal"), "--frames", "3"});
    EXPECT_EQ(wait_code(pid), 1);
    const Value rep = report_in(dir);
    // rfind with position 0 matches only at the start, so this is a prefix check: text may follow
    // the address.
    EXPECT_EQ(rep["reason"].str.rfind("FAIL-FAST unknown dispatch: addr=0x1F000000", 0), 0u) << rep["reason"].str;
    EXPECT_EQ(rep["cpu"].kind, Value::Null);  // no debug server was handed the CPU
}

TEST(PsxRunCrash, AGuestBreakExitsOneWithTheBreakInTheReport) {
    const std::string dir = kelvane_test::test_out_dir();
    const pid_t pid = spawn_in(dir, {"--exe", kelvane_test::guest_exe_path("run_break"), "--frames", "3"});
    EXPECT_EQ(wait_code(pid), 1);
    const Value rep = report_in(dir);
    EXPECT_EQ(rep["reason"].str.rfind("BREAK @ PC=0x", 0), 0u) << rep["reason"].str;
    // The break's PC and code depend on how the guest was built, so only the presence of both
    // fields is checked.
    EXPECT_NE(rep["reason"].str.find("code=0x"), std::string::npos) << rep["reason"].str;
}

// The halted process never ends by itself here, so the test watches its stderr for the halt, talks
// to it, and then has to stop it with SIGTERM.
TEST(PsxRunCrash, WithADebugPortTheHaltedProcessStaysUpAndAnswers) {
    const std::string dir = kelvane_test::test_out_dir();
    const int port = free_port();
    const pid_t pid = spawn_in(dir, {"--exe", kelvane_test::guest_exe_path("run_fatal"), "--frames", "3",
                                     "--debug-port", std::to_string(port)});
    ASSERT_GT(pid, 0);
    std::string err;
    // Polls up to 300 times at 50 ms, about 15 s. The halt message marks the point from which the
    // server's answers are those of a stopped guest.
    for (int i = 0; i < 300 && err.find("emulation halted") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        err = kelvane_test::slurp(dir + "/stderr.txt");
    }
    EXPECT_NE(err.find("TCP debug server stays live on port " + std::to_string(port)), std::string::npos) << err;
    // The whole line is compared, final newline included. This ping reply carries id 0 although
    // the request sent 1, while dispatch_stats below echoes its id.
    EXPECT_EQ(request(port, "{\"cmd\":\"ping\",\"id\":1}\n"), "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n");
    const std::string stats = request(port, "{\"cmd\":\"dispatch_stats\",\"id\":2}\n");
    Value v;
    EXPECT_TRUE(json_lite::parse(stats, &v)) << stats;
    EXPECT_EQ(v["id"].num, 2);
    // Read while the process is still up: the report is written at the halt, not at exit. Here the
    // debug server has the CPU, so "cpu" is an object and not null as in the run without a port.
    const Value rep = report_in(dir);
    EXPECT_EQ(rep["cpu"].kind, Value::Object);
    // The stop on request gives status 0, although the guest's failure alone would have ended the
    // run with 1.
    kill(pid, SIGTERM);
    EXPECT_EQ(wait_code(pid), 0);
    // The fatal report stays after the soft exit.
    EXPECT_EQ(report_in(dir)["reason"].str.rfind("FAIL-FAST", 0), 0u);
}

TEST(PsxRunCrash, DiagnosticRingsAnswerDuringARun) {
    const std::string dir = kelvane_test::test_out_dir();
    const int port = free_port();
    // The frame count is far more than the test needs, so the guest is still running while the
    // commands are asked; SIGTERM ends it.
    const pid_t pid = spawn_in(dir, {"--exe", kelvane_test::guest_exe_path("vblank_irq"), "--frames", "1000000",
                                     "--debug-port", std::to_string(port)});
    ASSERT_GT(pid, 0);
    std::string pong;
    // An empty reply means the server is not listening yet. The pauses add up to 30 s at most.
    for (int i = 0; i < 300 && pong.empty(); ++i) {
        pong = request(port, "{\"cmd\":\"ping\",\"id\":1}\n");
        if (pong.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(pong.empty());
    // Gives the guest time to run some frames, since the checks below want frame, swap and profile
    // counts above 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const char* cmd : {"event_ring_tail", "latency", "perf", "gcp_ring", "segment_misses", "dispatch_stats",
                            "fntrace_armed", "starv_ring", "gpu_timeline", "present_image_ring_stats"}) {
        const std::string reply = request(port, std::string("{\"cmd\":\"") + cmd + "\",\"id\":5}\n");
        Value v;
        EXPECT_TRUE(json_lite::parse(reply, &v)) << cmd << ": " << reply.substr(0, 300);
        EXPECT_TRUE(v["ok"].b) << cmd << ": " << reply.substr(0, 300);
    }
    Value v;
    ASSERT_TRUE(json_lite::parse(request(port, "{\"cmd\":\"latency\",\"id\":6}\n"), &v));
    EXPECT_GT(v["summary"]["frames"].num, 0);
    EXPECT_EQ(v["summary"]["backend"].str, "software");
    ASSERT_TRUE(json_lite::parse(request(port, "{\"cmd\":\"gcp_ring\",\"id\":7}\n"), &v));
    EXPECT_GT(v["total"].num, 0);  // the profile runs once the server has the CPU
    ASSERT_TRUE(json_lite::parse(request(port, "{\"cmd\":\"perf\",\"id\":8}\n"), &v));
    EXPECT_GT(v["swaps"].num, 0);
    ASSERT_TRUE(json_lite::parse(request(port, "{\"cmd\":\"present_image_ring_stats\",\"id\":9}\n"), &v));
    // The ring moves on while the guest runs, so the newest image is asked for by the number just
    // reported.
    const int seq = int(v["newest_sequence"].num);
    EXPECT_GT(seq, 0);
    ASSERT_TRUE(json_lite::parse(request(port, "{\"cmd\":\"present_image_ring_get\",\"id\":10,\"sequence\":" +
                                                   std::to_string(seq) + ",\"path\":\"thumb.png\"}\n"),
                                 &v));
    EXPECT_TRUE(v["ok"].b);
    EXPECT_EQ(v["height"].num, 120);
    EXPECT_TRUE(std::filesystem::exists(dir + "/thumb.png"));  // in the run's working folder
    kill(pid, SIGTERM);
    EXPECT_EQ(wait_code(pid), 0);
}

TEST(PsxRunCrash, SigtermEndsARunWithStatusZeroAndItsOrigin) {
    const std::string dir = kelvane_test::test_out_dir();
    const pid_t pid = spawn_in(dir, {"--exe", kelvane_test::guest_exe_path("vblank_irq"), "--frames", "1000000"});
    ASSERT_GT(pid, 0);
    // The boot ROM's first console line comes after the handlers are in place;
    // a slow start under load must not turn the stop into a plain kill.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The deadline only ends the waiting; if the text never came, the checks after the kill decide
    // the test.
    while (kelvane_test::slurp(dir + "/stderr.txt").find("tty:") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(pid, SIGTERM);
    EXPECT_EQ(wait_code(pid), 0);
    const Value rep = report_in(dir);
    // A handled signal goes through the normal exit path, so the reason is the same as for a
    // completed run; only exit_origin tells the two apart.
    EXPECT_EQ(rep["reason"].str, "atexit");
    EXPECT_EQ(rep["exit_origin"].str, "signal_sigterm");
}

TEST(PsxRunCrash, ACompletedRunWritesAnAtexitReport) {
    const std::string dir = kelvane_test::test_out_dir();
    // Two frames let the run end by itself. No signal is involved, so the origin stays "unknown".
    const pid_t pid = spawn_in(dir, {"--exe", kelvane_test::guest_exe_path("vblank_irq"), "--frames", "2"});
    EXPECT_EQ(wait_code(pid), 0);
    const Value rep = report_in(dir);
    EXPECT_EQ(rep["reason"].str, "atexit");
    EXPECT_EQ(rep["exit_origin"].str, "unknown");
}

}  // namespace
