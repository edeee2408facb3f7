// psx-run with PSX_FRAME_TRACE and --debug-port: the headless frame loop
// commits one record per frame, and frame_trace hands them out as JSON and as
// Chrome trace events that a JSON parser accepts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/debug/json_lite.h"
#include "tests/debug/loopback_client.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace {

// psx-run with the frame trace on, started in its own folder.
pid_t spawn_run(const std::vector<std::string>& args, const std::string& dir) {
    return kelvane_test::start_tool_in("psx-run", args, dir, {"PSX_FRAME_TRACE=1", "PSX_FRAME_TRACE_CAP=100"},
                                       {"PSX_FRAME_TRACE"});
}

TEST(FrameTracePsxRun, DebugPortHandsOutJsonAndChromeTraces) {
    const int port = loopback::free_port();
    const std::string dir = kelvane_test::test_out_dir();
    const pid_t pid = spawn_run({"--exe", kelvane_test::guest_exe_path("vblank_irq"), "--frames", "1000000",
                                 "--debug-port", std::to_string(port)},
                                dir);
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
    kelvane_test::finish_program(pid, dir);
}

}  // namespace
