// psx-run with --debug-port samples guest cycles into the profile ring: the
// file gcp_ring writes holds the same samples with --idle-skip as without it,
// frame by frame up to the first request.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/debug/json_lite.h"
#include "tests/debug/loopback_client.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace {

using json_lite::Value;

std::string request(int port, const std::string& line) { return loopback::request(port, line, 60000); }

// The profile file's rows of frames up to the last the run finished before
// its first request, from program run in dir with the switches given, and
// that frame.
std::vector<std::string> profile_rows(const std::string& dir, const char* program, const char* tty_done, bool skip,
                                      uint32_t* last_frame) {
    std::filesystem::create_directories(dir);
    const int port = loopback::free_port();
    std::vector<std::string> args = {"--exe", kelvane_test::guest_exe_path(program), "--frames", "1000000",
                                     "--debug-port", std::to_string(port)};
    if (skip) args.push_back("--idle-skip");
    const pid_t pid = kelvane_test::start_tool_in("psx-run", args, dir, {"PSX_GCP_PERIOD=997"});
    EXPECT_GT(pid, 0);
    if (pid <= 0) return {};
    // No request before the program's last line: a request makes the next
    // device read catch every device up, which a sampler reads.
    bool done = false;
    for (int i = 0; i < 1200 && !done; ++i) {
        done = kelvane_test::slurp(dir + "/stderr.txt").find(tty_done) != std::string::npos;
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(done) << program << ": " << kelvane_test::slurp(dir + "/stderr.txt");
    Value head;
    EXPECT_TRUE(json_lite::parse(request(port, "{\"cmd\":\"gcp_ring\",\"id\":1}\n"), &head));
    const uint32_t newest = uint32_t(head["newest_frame"].num);
    EXPECT_GT(newest, 1u) << program;
    *last_frame = newest > 0 ? newest - 1 : 0;
    Value v;
    EXPECT_TRUE(json_lite::parse(request(port, "{\"cmd\":\"gcp_ring\",\"id\":2,\"path\":\"gcp.csv\",\"frame_hi\":" +
                                                   std::to_string(*last_frame) + "}\n"),
                                 &v));
    EXPECT_TRUE(v["ok"].b) << program;
    kill(pid, SIGTERM);
    kelvane_test::finish_program(pid, dir);
    std::istringstream in(kelvane_test::slurp(dir + "/gcp.csv"));
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    return rows;
}

// The rows of frames up to `last` (the header first).
std::vector<std::string> up_to(const std::vector<std::string>& rows, uint32_t last) {
    std::vector<std::string> out;
    for (const std::string& r : rows) {
        unsigned long long seq = 0, cycle = 0;
        unsigned frame = 0;
        if (std::sscanf(r.c_str(), "%llu,%llu,%u,", &seq, &cycle, &frame) == 3 && frame > last) continue;
        out.push_back(r);
    }
    return out;
}

TEST(PsxRunCycleProfile, TheProfileFileHoldsTheSameSamplesWithIdleSkip) {
    const struct {
        const char* program;
        const char* done;
    } cases[] = {
        {"idle_unit_waits", "tty: idle_unit_waits: done\n"},
        {"idle_busy_marks", "tty: idle_busy_marks: done\n"},
    };
    const std::string dir = kelvane_test::test_out_dir();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        uint32_t plain_last = 0, skip_last = 0;
        const std::vector<std::string> plain = profile_rows(dir + "/" + c.program + "_plain", c.program, c.done, false,
                                                            &plain_last);
        const std::vector<std::string> skip = profile_rows(dir + "/" + c.program + "_skip", c.program, c.done, true,
                                                           &skip_last);
        ASSERT_FALSE(plain.empty());
        EXPECT_EQ(plain[0], "seq,cycle,frame,weight,phase,flags,block,fn,ra,native,disp");
        const uint32_t last = plain_last < skip_last ? plain_last : skip_last;
        const std::vector<std::string> a = up_to(plain, last), b = up_to(skip, last);
        EXPECT_GT(a.size(), 100u) << "samples up to frame " << last;
        ASSERT_EQ(a.size(), b.size()) << "samples up to frame " << last;
        for (size_t k = 0; k < a.size(); ++k)
            if (a[k] != b[k]) {
                ADD_FAILURE() << "row " << k << ": " << a[k] << " against " << b[k];
                break;
            }
        const std::string out = kelvane_test::slurp(dir + "/" + c.program + "_skip/stdout.txt");
        unsigned long long skips = 0;
        const size_t at = out.find("idle_skips=");
        if (at != std::string::npos) std::sscanf(out.c_str() + at, "idle_skips=%llu", &skips);
        EXPECT_GT(skips, 0u) << "the waits were jumped: " << out;
    }
}

}  // namespace
