// psx-run with PSX_FRAME_TRACE and --debug-port: the headless frame loop
// commits one record per frame, and frame_trace hands them out as JSON and as
// Chrome trace events that a JSON parser accepts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/debug/json_lite.h"
#include "tests/debug/loopback_client.h"
#include "tests/support/guest_exe.h"

extern char** environ;

namespace {

pid_t spawn_run(const std::vector<std::string>& args, const std::string& out_path) {
    const std::string tool = std::string(KELVANE_TOOL_DIR) + "/psx-run";
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_text{"PSX_FRAME_TRACE=1", "PSX_FRAME_TRACE_CAP=100"};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("PSX_FRAME_TRACE", 0) != 0) env_text.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, (out_path + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, tool.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

TEST(FrameTracePsxRun, DebugPortHandsOutJsonAndChromeTraces) {
    const int port = loopback::free_port();
    const pid_t pid = spawn_run({"--exe", kelvane_test::guest_exe_path("vblank_irq"), "--frames", "1000000",
                                 "--debug-port", std::to_string(port)},
                                kelvane_test::test_out_dir() + "/frame_trace_psx_run.txt");
    ASSERT_GT(pid, 0);
    json_lite::Value v;
    // Wait until the run has committed a few frames.
    for (int i = 0; i < 600; ++i) {
        const std::string reply = loopback::request(port, "{\"cmd\":\"frame_trace\",\"id\":1,\"max\":5}\n", 60000);
        if (!reply.empty() && json_lite::parse(reply, &v) && v["count"].num >= 10) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(v["ok"].b);
    EXPECT_TRUE(v["enabled"].b);
    EXPECT_EQ(128, v["capacity"].num);
    EXPECT_GE(v["count"].num, 10);
    const json_lite::Value& trace = v["trace"];
    EXPECT_EQ("software", trace["runtime"].str);
    ASSERT_EQ(5u, trace["records"].items.size());
    const json_lite::Value& rec = trace["records"].items.back();
    EXPECT_GT(rec["stages_us"]["guest_sim"].num, 0);
    EXPECT_GT(rec["guest_frame"].num, 0);
    EXPECT_GE(rec["open_ms"].num, trace["records"].items.front()["open_ms"].num);

    const std::string chrome = loopback::request(port, "{\"cmd\":\"frame_trace\",\"id\":2,\"format\":\"chrome\",\"max\":5}\n", 60000);
    json_lite::Value c;
    ASSERT_TRUE(json_lite::parse(chrome, &c)) << chrome.substr(0, 400);
    EXPECT_EQ("chrome", c["format"].str);
    const json_lite::Value& events = c["trace"]["traceEvents"];
    ASSERT_FALSE(events.items.empty());
    for (const auto& e : events.items) {
        EXPECT_EQ("X", e["ph"].str);
        EXPECT_EQ("guest_sim", e["name"].str);
        EXPECT_GT(e["dur"].num, 0);
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

}  // namespace
