// Headless psx-run answers the host and image commands: present_shot is
// unavailable, the display ring serves the frames the recorder keeps (and is
// never started with PSX_DISPLAY_RING=0), a screenshot is a decodable PNG of
// the picture and a refused path writes nothing; quit ends each run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/debug/commands/command_cases.h"
#include "tests/debug/debug_client.h"
#include "tests/debug/loopback_client.h"
#include "tests/support/guest_exe.h"
#include "tests/support/png_stored_reader.h"
#include "tests/support/tool_run.h"

namespace {

using command_cases::cmd;
using debug_client::ask;
using debug_client::ask_until;
using debug_client::request;
using json_lite::Value;

struct PsxRun {
    std::string dir;
    int port = 0;
    pid_t pid = -1;
};

PsxRun start(const std::vector<std::string>& env) {
    PsxRun r;
    r.dir = kelvane_test::test_out_dir();
    r.port = loopback::free_port();
    r.pid = kelvane_test::start_tool_in("psx-run",
                                        {"--exe", kelvane_test::guest_exe_path("pad_word_view"), "--frames",
                                         "1000000", "--debug-port", std::to_string(r.port)},
                                        r.dir, env);
    return r;
}

void quit(const PsxRun& r) {
    EXPECT_EQ(request(r.port, cmd("quit", 99)), "{\"id\":99,\"ok\":true}\n");
    EXPECT_EQ(kelvane_test::wait_exit(r.pid, 30000), 0);
}

TEST(PsxRunHostVideo, ImagesAndTheDisplayRingOfAHeadlessRun) {
    const PsxRun r = start({});
    ASSERT_GT(r.pid, 0);
    // The display ring fills once the guest shows its picture.
    const Value stats = ask_until(r.port, cmd("display_ring_stats", 1),
                                  [](const Value& v) { return v["valid"].num >= 64; });
    ASSERT_EQ(stats["valid"].num, 64);
    EXPECT_EQ(stats["capacity"].num, 64);

    EXPECT_EQ(request(r.port, cmd("present_shot", 2)),
              command_cases::err(2, "present_shot unavailable (headless, or the Vulkan backend which has no present "
                                    "readback)"));

    Value v = ask(r.port, cmd("screenshot_file", 3, "\"path\":\"pad.png\""));
    ASSERT_TRUE(v["ok"].b);
    EXPECT_EQ(v["width"].num, 320);
    EXPECT_EQ(v["height"].num, 240);
    kelvane_test::StoredPng png;
    ASSERT_EQ(kelvane_test::read_stored_png(r.dir + "/pad.png", &png), "");
    ASSERT_EQ(png.width, 320);
    // Cell 0 of the pad word (x 16..31, y 112..127) is white: nothing is pressed.
    const uint8_t* cell = &png.rgb[(size_t(120) * 320 + 24) * 3];
    EXPECT_GT(cell[0], 240);
    EXPECT_GT(cell[1], 240);
    EXPECT_GT(cell[2], 240);

    EXPECT_EQ(request(r.port, cmd("screenshot_file", 4, "\"path\":\"../x.png\"")),
              command_cases::err(4, "path must be a bare file name in the working folder"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(r.dir).parent_path() / "x.png"));

    // A recent frame is in the ring; the one 64 frames before it is not.
    // One entry a frame: the ring fills after 64 of them.
    Value now = ask(r.port, cmd("display_ring_stats", 5));
    for (int i = 0; i < 400 && now["newest_frame"].num < 64; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        now = ask(r.port, cmd("display_ring_stats", 5));
    }
    const long long newest = (long long)now["newest_frame"].num;
    ASSERT_GE(newest, 64);
    v = ask(r.port, cmd("display_ring_get", 6, "\"frame\":" + std::to_string(newest) + ",\"path\":\"ring.png\""));
    ASSERT_TRUE(v["ok"].b);
    EXPECT_EQ(v["frame"].num, double(newest));
    ASSERT_EQ(kelvane_test::read_stored_png(r.dir + "/ring.png", &png), "");
    EXPECT_EQ(png.width, 320);
    EXPECT_EQ(request(r.port, cmd("display_ring_get", 7,
                                  "\"frame\":" + std::to_string(newest - 64) + ",\"path\":\"old.png\"")),
              command_cases::err(7, "frame not in display ring"));
    EXPECT_FALSE(std::filesystem::exists(r.dir + "/old.png"));

    EXPECT_EQ(request(r.port, cmd("window_size", 8, "\"w\":640,\"h\":480")),
              command_cases::err(8, "need a window and 64<=w,h<=16384"));
    quit(r);
}

TEST(PsxRunHostVideo, WithoutTheDisplayRingItIsNeverStarted) {
    const PsxRun r = start({"PSX_DISPLAY_RING=0"});
    ASSERT_GT(r.pid, 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));  // frames go by
    EXPECT_EQ(request(r.port, cmd("display_ring_get", 2, "\"frame\":1,\"path\":\"r.png\"")),
              command_cases::err(2, "display ring not started"));
    EXPECT_EQ(request(r.port, cmd("display_ring_stats", 3)),
              "{\"id\":3,\"ok\":true,\"capacity\":64,\"valid\":0,\"oldest_frame\":0,\"newest_frame\":0}\n");
    quit(r);
}

}  // namespace
