// psx-run leaves the last-run report in its working folder: a guest that stops
// exits 1 with the fatal reason; with --debug-port it keeps answering; a stop
// signal ends the run at the frame reached with a code of its own.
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
// The line is passed on as it is, so callers end it with a newline themselves.
std::string request(int port, const std::string& line) { return loopback::request(port, line, 30000); }

// psx-run started in dir (its working folder), output into dir.
pid_t spawn_in(const std::string& dir, const std::vector<std::string>& args) {
    // The folder ties a test together: report_in, the captured stdout.txt and stderr.txt, and
    // pictures given by relative name are all looked up under dir after the start.
    return kelvane_test::start_tool_in("psx-run", args, dir);
}

// A text that does not parse fails the test but does not stop it: parse leaves v at its default
// Null, so later lookups by key give empty strings and zeros instead of crashing.
Value report_in(const std::string& dir) {
    const std::string text = kelvane_test::slurp(dir + "/psx_last_run_report.json");
    Value v;
    EXPECT_TRUE(json_lite::parse(text, &v)) << text.substr(0, 1000);
    return v;
}

TEST(PsxRunCrash, AGuestThatStopsExitsOneWithTheFatalReasonInTheReport) {
    const std::string dir = kelvane_test::test_out_dir();
    const pid_t pid = spawn_in(dir, {"--exe", kelvane_test::guest_exe_path("run_fatal"), "--frames", "3"});
    // Waiting comes before reading the report, since it is only sure to be complete once the
    // process has ended.
    EXPECT_EQ(kelvane_test::wait_exit(pid), 1);
    const Value rep = report_in(dir);
    // rfind with position 0 can match only at index 0, so this is a "starts with" check; whatever
    // follows the address is left open.
    EXPECT_EQ(rep["reason"].str.rfind("FAIL-FAST unknown dispatch: addr=0x1F000000", 0), 0u) << rep["reason"].str;
    // A key that is absent also reads as Null here, so a report without "cpu" passes just like one
    // with "cpu": null.
    EXPECT_EQ(rep["cpu"].kind, Value::Null);  // no debug server was handed the CPU
}

TEST(PsxRunCrash, AGuestBreakExitsOneWithTheBreakInTheReport) {
    const std::string dir = kelvane_test::test_out_dir();
    const pid_t pid = spawn_in(dir, {"--exe", kelvane_test::guest_exe_path("run_break"), "--frames", "3"});
    EXPECT_EQ(kelvane_test::wait_exit(pid), 1);
    const Value rep = report_in(dir);
    EXPECT_EQ(rep["reason"].str.rfind("BREAK @ PC=0x", 0), 0u) << rep["reason"].str;
    // The PC and the break code are not pinned to values; only the form of the message is.
    EXPECT_NE(rep["reason"].str.find("code=0x"), std::string::npos) << rep["reason"].str;
}

TEST(PsxRunCrash, WithADebugPortTheHaltedProcessStaysUpAndAnswers) {
    const std::string dir = kelvane_test::test_out_dir();
    // Chosen before the start, because the same number goes into the command line, the expected
    // stderr text and each request.
    const int port = free_port();
    const pid_t pid = spawn_in(dir, {"--exe", kelvane_test::guest_exe_path("run_fatal"), "--frames", "3",
                                     "--debug-port", std::to_string(port)});
    // The test must not go on with 0 or -1: kill() below would then signal a whole process group
    // or every process it may reach.
    ASSERT_GT(pid, 0);
    std::string err;
    // Up to 300 rounds of 50 ms, about 15 s, each reading the whole of stderr again. Running out
    // is no failure by itself; the check after the loop then fails and prints what was read.
    for (int i = 0; i < 300 && err.find("emulation halted") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        err = kelvane_test::slurp(dir + "/stderr.txt");
    }
    EXPECT_NE(err.find("TCP debug server stays live on port " + std::to_string(port)), std::string::npos) << err;
    // The expected prefix ends in a comma, so more fields must follow io_thread; their values are
    // not checked.
    EXPECT_EQ(request(port, "{\"cmd\":\"ping\",\"id\":1}\n").rfind("{\"id\":1,\"ok\":true,\"pong\":true,\"io_thread\":true,", 0), 0u);
    const std::string stats = request(port, "{\"cmd\":\"dispatch_stats\",\"id\":2}\n");
    Value v;
    EXPECT_TRUE(json_lite::parse(stats, &v)) << stats;
    // The id sent comes back, which ties this reply to the second request and not to the ping with
    // id 1.
    EXPECT_EQ(v["id"].num, 2);
    // Read while the process is still alive, so the report has to be on disk at the halt and not
    // only at exit. Here the CPU is an object, where the run without a port has Null.
    const Value rep = report_in(dir);
    EXPECT_EQ(rep["cpu"].kind, Value::Object);
    kill(pid, SIGTERM);
    // SIGTERM is 15, so the expected code is 143, not the 1 of a fatal stop without a port.
    EXPECT_EQ(kelvane_test::wait_exit(pid), 128 + SIGTERM);
    // The fatal report stays after the soft exit.
    EXPECT_EQ(report_in(dir)["reason"].str.rfind("FAIL-FAST", 0), 0u);
}

TEST(PsxRunCrash, DiagnosticRingsAnswerDuringARun) {
    const std::string dir = kelvane_test::test_out_dir();
    const int port = free_port();
    // The frame count is there to keep the run going until the SIGTERM at the end; a run that
    // finished early would stop answering.
    const pid_t pid = spawn_in(dir, {"--exe", kelvane_test::guest_exe_path("vblank_irq"), "--frames", "1000000",
                                     "--debug-port", std::to_string(port)});
    ASSERT_GT(pid, 0);
    std::string pong;
    // An empty string counts as "no answer yet", as while the server is still coming up. The
    // sleeps add up to at most 30 s, on top of the time the requests take.
    for (int i = 0; i < 300 && pong.empty(); ++i) {
        pong = request(port, "{\"cmd\":\"ping\",\"id\":1}\n");
        if (pong.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(pong.empty());
    // The rings fill as frames are drawn and profiled: wait until each has an entry.
    const auto field = [&](const char* cmd, auto pick) {
        Value r;
        // A reply that does not parse counts as 0.0, and a missing key also reads as 0, so the
        // loop below takes both for a ring that is still empty.
        return json_lite::parse(request(port, std::string("{\"cmd\":\"") + cmd + "\",\"id\":2}\n"), &r) ? pick(r) : 0.0;
    };
    for (int i = 0; i < 300; ++i) {
        // The && asks for one ring after the other: a later command is sent only once the earlier
        // ones have an entry. If the rounds run out, the checks further down report which ring
        // stayed empty.
        if (field("present_image_ring_stats", [](Value& r) { return r["newest_sequence"].num; }) > 0 &&
            field("perf", [](Value& r) { return r["swaps"].num; }) > 0 &&
            field("gcp_ring", [](Value& r) { return r["total"].num; }) > 0 &&
            field("latency", [](Value& r) { return r["summary"]["frames"].num; }) > 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    Value v;
    for (const char* cmd : {"event_ring_tail", "latency", "perf", "gcp_ring", "segment_misses", "dispatch_stats",
                            "fntrace_armed", "starv_ring", "gpu_timeline", "present_image_ring_stats"}) {
        const std::string reply = request(port, std::string("{\"cmd\":\"") + cmd + "\",\"id\":5}\n");
        // parse writes v only on success, so after a failure v still holds the reply before it and
        // this line is the one that tells.
        EXPECT_TRUE(json_lite::parse(reply, &v)) << cmd << ": " << reply.substr(0, 300);
        EXPECT_TRUE(v["ok"].b) << cmd << ": " << reply.substr(0, 300);
    }
    ASSERT_TRUE(json_lite::parse(request(port, "{\"cmd\":\"latency\",\"id\":6}\n"), &v));
    EXPECT_GT(v["summary"]["frames"].num, 0);
    EXPECT_EQ(v["summary"]["backend"].str, "software");
    ASSERT_TRUE(json_lite::parse(request(port, "{\"cmd\":\"gcp_ring\",\"id\":7}\n"), &v));
    EXPECT_GT(v["total"].num, 0);  // the profile runs once the server has the CPU
    ASSERT_TRUE(json_lite::parse(request(port, "{\"cmd\":\"perf\",\"id\":8}\n"), &v));
    EXPECT_GT(v["swaps"].num, 0);
    ASSERT_TRUE(json_lite::parse(request(port, "{\"cmd\":\"present_image_ring_stats\",\"id\":9}\n"), &v));
    // The reader keeps numbers as double; the cast makes to_string give "12" and not "12.000000"
    // in the next request.
    const int seq = int(v["newest_sequence"].num);
    EXPECT_GT(seq, 0);
    // The run goes on between the two requests, so the picture of that sequence must still be held
    // when it is asked for by number.
    ASSERT_TRUE(json_lite::parse(request(port, "{\"cmd\":\"present_image_ring_get\",\"id\":10,\"sequence\":" +
                                                   std::to_string(seq) + ",\"path\":\"thumb.png\"}\n"),
                                 &v));
    EXPECT_TRUE(v["ok"].b);
    EXPECT_EQ(v["height"].num, 120);
    EXPECT_TRUE(std::filesystem::exists(dir + "/thumb.png"));  // in the run's working folder
    kill(pid, SIGTERM);
    EXPECT_EQ(kelvane_test::wait_exit(pid), 128 + SIGTERM);
}

// Stopped mid-run, the run ends at the frame reached: the pictures asked for
// come from it, the last line says where it stopped, and the code is the
// signal's (128 + its number), never the 0 of a finished run.
TEST(PsxRunCrash, AStopSignalEndsTheRunAtTheFrameReachedWithItsOwnCode) {
    // Each signal gets a process, a port and a folder of its own.
    for (const int signo : {SIGTERM, SIGINT}) {
        const char* name = signo == SIGTERM ? "SIGTERM" : "SIGINT";
        SCOPED_TRACE(name);
        // Both rounds write the same file names, so in a shared folder the pictures and the report
        // left by SIGTERM could satisfy the checks for SIGINT.
        const std::string dir = kelvane_test::test_out_dir() + "/" + name;
        std::filesystem::create_directories(dir);
        const int port = free_port();
        const pid_t pid = spawn_in(dir, {"--exe", kelvane_test::guest_exe_path("vblank_irq"), "--frames", "1000000",
                                         "--png", "shot.png", "--vram-png", "vram.png", "--debug-port",
                                         std::to_string(port)});
        ASSERT_GT(pid, 0);
        // An answered ping means the run is under way, its stop handlers in place.
        std::string pong;
        for (int i = 0; i < 300 && pong.empty(); ++i) {
            pong = request(port, "{\"cmd\":\"ping\",\"id\":1}\n");
            if (pong.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_FALSE(pong.empty());
        kill(pid, signo);
        EXPECT_EQ(kelvane_test::wait_exit(pid), 128 + signo);
        const std::string out = kelvane_test::slurp(dir + "/stdout.txt");
        // Starts the search before the final newline, to find the one that ends the line before.
        // For "a\nlast\n", 7 characters, it starts at 5, finds 1, and the line begins at 2. Output
        // under two characters starts at 0.
        const size_t last = out.rfind('\n', out.size() >= 2 ? out.size() - 2 : 0);
        // With no earlier newline the whole output is the last line. The line keeps its own
        // newline, which the check for "written\n" needs.
        const std::string line = out.substr(last == std::string::npos ? 0 : last + 1);
        EXPECT_EQ(line.rfind(std::string("psx-run: stopped by ") + name + " at frame ", 0), 0u) << out;
        EXPECT_NE(line.find(" of 1000000; shot.png written, vram.png written\n"), std::string::npos) << out;
        // The usual "frames=" line must still be printed at a line start, before the line about
        // the stop.
        EXPECT_NE(out.find("\nframes="), std::string::npos) << out;
        EXPECT_GT(std::filesystem::file_size(dir + "/shot.png"), 0u);
        EXPECT_GT(std::filesystem::file_size(dir + "/vram.png"), 0u);
        const Value rep = report_in(dir);
        // The reason is the same as for a finished run; only exit_origin tells a stop signal from
        // a normal end, which has "unknown" there.
        EXPECT_EQ(rep["reason"].str, "atexit");
        EXPECT_EQ(rep["exit_origin"].str, signo == SIGTERM ? "signal_sigterm" : "signal_sigint");
    }
}

TEST(PsxRunCrash, ACompletedRunWritesAnAtexitReport) {
    const std::string dir = kelvane_test::test_out_dir();
    const pid_t pid = spawn_in(dir, {"--exe", kelvane_test::guest_exe_path("vblank_irq"), "--frames", "2"});
    EXPECT_EQ(kelvane_test::wait_exit(pid), 0);
    const Value rep = report_in(dir);
    EXPECT_EQ(rep["reason"].str, "atexit");
    EXPECT_EQ(rep["exit_origin"].str, "unknown");
}

}  // namespace
