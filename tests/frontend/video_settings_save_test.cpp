// A live video change asked of the running program over the debug server,
// with one-off environment switches in force: settings.toml keeps what the
// user chose, never the switches' values, and a resolution a switch pins is
// reported with the switch's name. A renderer asked for that cannot open stays
// the request in settings.toml while the run reports the one that took.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "runtime/config/user_settings.h"
#include "tests/debug/debug_client.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

using namespace kelvane_test;
using json_lite::Value;

namespace {

TEST(VideoSettingsSave, ASwitchedRenderThreadIsNotSavedByALiveChange) {
    const std::string dir = test_out_dir();
    const std::string exe = program_beside(dir);
    ASSERT_TRUE(write_text(dir + "/settings.toml", "[video]\nrender_thread = false\n"));
    ASSERT_TRUE(write_boot_disc(dir, read_file_bytes(guest_exe_path("gpu_demo"))));
    const int port = loopback::free_port();
    const pid_t child = start_program(
        {exe,
         {"--headless", "--bios", std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin", "--disc", dir + "/game.cue",
          "--no-launcher", "--debug-port", std::to_string(port)},
         dir,
         true,
         {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "LSAN_OPTIONS=detect_leaks=0", "PSX_RENDER_THREAD=1",
          "PSX_INTERNAL_RESOLUTION=960"},
         {"PSX_EXIT_HALT=", "PSX_"}});
    ASSERT_GT(child, 0);
    const Value v = debug_client::ask_until(port, "{\"cmd\":\"video_set\",\"id\":4,\"internal_resolution\":480}",
                                            [](const Value& r) { return r["ok"].b; });
    EXPECT_TRUE(v["ok"].b) << slurp(dir + "/stderr.txt");
    EXPECT_EQ(v["internal_resolution"].num, 480);
    EXPECT_EQ(v["pinned_by"].str, "PSX_INTERNAL_RESOLUTION");
    ::kill(child, SIGTERM);
    const ToolRun r = finish_program(child, dir);
    EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.out << r.err;
    const Kelvane::UserSettings saved = Kelvane::load_user_settings(dir + "/settings.toml");
    EXPECT_TRUE(saved.has_render_thread);
    EXPECT_FALSE(saved.render_thread) << slurp(dir + "/settings.toml");
    EXPECT_FALSE(saved.has_present_thread);
    EXPECT_FALSE(saved.has_renderer);
}

TEST(VideoSettingsSave, ARendererThatDidNotOpenStaysTheRequest) {
    const std::string dir = test_out_dir();
    const std::string exe = program_beside(dir);
    ASSERT_TRUE(write_text(dir + "/settings.toml", "[video]\nrenderer = \"opengl\"\n"));
    ASSERT_TRUE(write_boot_disc(dir, read_file_bytes(guest_exe_path("gpu_demo"))));
    const int port = loopback::free_port();
    // SDL's dummy driver has no OpenGL windows: the software picture takes over.
    const pid_t child = start_program(
        {exe,
         {"--bios", std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin", "--disc", dir + "/game.cue",
          "--no-launcher", "--debug-port", std::to_string(port)},
         dir,
         true,
         {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "LSAN_OPTIONS=detect_leaks=0"},
         {"PSX_EXIT_HALT=", "PSX_"}});
    ASSERT_GT(child, 0);
    // The window and its renderer are settled once the guest runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (slurp(dir + "/stdout.txt").find("executing from PC=") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const Value info =
        debug_client::ask_until(port, "{\"cmd\":\"video_info\",\"id\":1}", [](const Value& r) { return r["ok"].b; });
    EXPECT_EQ(info["backend"].str, "software") << slurp(dir + "/stderr.txt");
    const Value set = debug_client::ask_until(port, "{\"cmd\":\"video_set\",\"id\":2,\"internal_resolution\":480}",
                                              [](const Value& r) { return r["ok"].b; });
    EXPECT_TRUE(set["ok"].b);
    ::kill(child, SIGTERM);
    const ToolRun r = finish_program(child, dir);
    EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.out << r.err;
    EXPECT_NE(r.out.find("kelvane: renderer backend requested: opengl\n"), std::string::npos) << r.out;
    const Kelvane::UserSettings saved = Kelvane::load_user_settings(dir + "/settings.toml");
    EXPECT_TRUE(saved.has_renderer && saved.renderer == 1) << slurp(dir + "/settings.toml");
}

}  // namespace
