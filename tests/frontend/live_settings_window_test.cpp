// Settings changed live over the debug server in a running brightmoor with an
// OpenGL window: each goes through the settings record's apply step to the
// part of the program that uses it. The internal resolution switches the
// renderer's scale (its report and its surface), the scanlines darken the
// picture the window shows and come off again, their hot key and the
// fullscreen hot key act the same way, post antialiasing runs once asked, and
// the reply of each command tells what is in force.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "tests/debug/debug_client.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/support/png_stored_reader.h"
#include "tests/support/private_x.h"
#include "tests/support/tool_run.h"

using namespace kelvane_test;
using debug_client::ask;
using debug_client::ask_until;
using json_lite::Value;

namespace {

// The window's picture written to `name` by a present_shot; empty when none came.
StoredPng shot(int port, const std::string& dir, const std::string& name) {
    StoredPng png;
    const Value staged = ask(port, "{\"cmd\":\"present_shot\",\"id\":2,\"path\":\"" + name + "\"}");
    if (!staged["ok"].b) return png;
    const double before = staged["seq"].num;
    const Value done = ask_until(port, "{\"cmd\":\"present_shot_seq\",\"id\":3}",
                                 [&](const Value& v) { return v["seq"].num > before; });
    if (done["wrote"].num == 1) {
        EXPECT_EQ(read_stored_png(dir + "/" + name, &png), "");
    }
    return png;
}

// Shots (`stem`_N.png, as a shot never replaces a file) until one satisfies
// `shows`, within a limit far above the frames a change takes to show: that
// one, or the last taken.
StoredPng shot_until(int port, const std::string& dir, const std::string& stem,
                     const std::function<bool(const StoredPng&)>& shows) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    StoredPng png;
    for (int i = 0;; ++i) {
        png = shot(port, dir, stem + "_" + std::to_string(i) + ".png");
        if (png.rgb.empty() || shows(png) || std::chrono::steady_clock::now() >= deadline) return png;
    }
}

// The word a read_ram reply's 8 hex digits hold (lowest byte first); -1 for
// another reply.
long long little_endian_word(const std::string& hex) {
    if (hex.size() != 8) return -1;
    long long n = 0;
    for (int i = 3; i >= 0; --i) n = n << 8 | std::strtoll(hex.substr(size_t(i) * 2, 2).c_str(), nullptr, 16);
    return n;
}

uint64_t brightness(const StoredPng& png) {
    uint64_t sum = 0;
    for (const uint8_t b : png.rgb) sum += b;
    return sum;
}

TEST(LiveSettingsWindow, LiveChangesReachTheRunningProgram) {
    if (!x_display_present()) return;
    PrivateXServer xserver;
    ASSERT_TRUE(xserver.start()) << "Xvfb did not start";
    const std::string dir = test_out_dir();
    ASSERT_TRUE(write_text(dir + "/settings.toml", "[video]\nrenderer = \"opengl\"\nwindow_width = 640\n"));
    ASSERT_TRUE(write_boot_disc(dir, read_file_bytes(guest_exe_path("gpu_textured"))));
    const int port = loopback::free_port();
    const pid_t child = start_program({program_beside(dir),
                                       {"--bios", std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin", "--disc",
                                        dir + "/game.cue", "--no-launcher", "--debug-port", std::to_string(port)},
                                       dir,
                                       true,
                                       {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "DISPLAY=" + xserver.display(),
                                        "LSAN_OPTIONS=detect_leaks=0", "PSX_HOST_REFRESH_HZ=60",
                                        "PSX_RENDER_THREAD=0"},
                                       {"PSX_EXIT_HALT=", "PSX_"}});
    ASSERT_GT(child, 0);
    Value info = ask_until(port, "{\"cmd\":\"video_info\",\"id\":1}", [](const Value& v) { return v["gl"].num == 1; });
    ASSERT_EQ(info["gl"].num, 1) << slurp(dir + "/stderr.txt");
    // The guest's picture drawn: it clears its VBlank count at 0x80000100
    // before it draws and counts after (what the boot left there is no count).
    const auto drawn = [](const Value& v) {
        const long long n = little_endian_word(v["hex"].str);
        return n >= 10 && n < 1 << 20;
    };
    ASSERT_TRUE(drawn(ask_until(port, "{\"cmd\":\"read_ram\",\"id\":11,\"addr\":\"0x80000100\",\"len\":4}", drawn)))
        << "the guest never drew its picture";
    // No notice over the picture (start-up notices stay for seconds), so
    // every shot below shows the same picture but for what was changed.
    const auto no_notice = [&] {
        return ask_until(port, "{\"cmd\":\"host_osd_shot\",\"id\":12,\"path\":\"osd.png\"}", [](const Value& v) {
                   return v["error"].str == "no host OSD text image";
               })["error"].str == "no host OSD text image";
    };
    ASSERT_TRUE(no_notice()) << "a notice stayed over the picture";

    // The resolution: 960 lines is 4x, asked live; the renderer draws at it.
    const Value set = ask(port, "{\"cmd\":\"video_set\",\"id\":4,\"internal_resolution\":960}");
    EXPECT_TRUE(set["ok"].b) << slurp(dir + "/stdout.txt");
    EXPECT_EQ(set["applied_internal_resolution"].num, 960);
    EXPECT_EQ(set["live_capable"].num, 1);
    info = ask(port, "{\"cmd\":\"video_info\",\"id\":1}");
    EXPECT_EQ(info["effective_scale"].num, 4);
    EXPECT_EQ(info["fbo_w"].num, 4 * 1024);

    // The scanlines: on at full strength the window's picture is darker; off
    // it is as before. Each shot is retaken until a frame drawn since the
    // change shows it.
    ASSERT_TRUE(no_notice()) << "a notice came over the picture";
    const StoredPng plain = shot(port, dir, "plain.png");
    ASSERT_FALSE(plain.rgb.empty());
    Value v = ask(port, "{\"cmd\":\"scanline\",\"id\":5,\"on\":1,\"pct\":100}");
    EXPECT_EQ(v["scanlines"].num, 1);
    EXPECT_EQ(v["strength_pct"].num, 100);
    const StoredPng lined = shot_until(port, dir, "lined", [&](const StoredPng& p) {
        return p.rgb.size() == plain.rgb.size() && brightness(p) < brightness(plain) * 9 / 10;
    });
    v = ask(port, "{\"cmd\":\"scanline\",\"id\":6,\"on\":0}");
    EXPECT_EQ(v["scanlines"].num, 0);
    const StoredPng again = shot_until(port, dir, "again", [&](const StoredPng& p) { return p.rgb == plain.rgb; });
    ASSERT_EQ(lined.rgb.size(), plain.rgb.size());
    ASSERT_EQ(again.rgb.size(), plain.rgb.size());
    EXPECT_LT(brightness(lined), brightness(plain) * 9 / 10);
    EXPECT_EQ(again.rgb, plain.rgb);

    // The hot keys: F6 puts the scanlines on at the strength last set, F11
    // makes the window cover the screen and a second press brings it back.
    const auto key = [&](const char* name) {
        for (const int down : {1, 0})
            ask(port, "{\"cmd\":\"host_key\",\"id\":7,\"name\":\"" + std::string(name) + "\",\"down\":" +
                          std::to_string(down) + "}");
    };
    key("F6");
    v = ask_until(port, "{\"cmd\":\"scanline\",\"id\":8}", [](const Value& r) { return r["scanlines"].num == 1; });
    EXPECT_EQ(v["scanlines"].num, 1);
    EXPECT_EQ(v["strength_pct"].num, 100);
    key("F11");
    info = ask_until(port, "{\"cmd\":\"video_info\",\"id\":1}",
                     [](const Value& r) { return r["window_w"].num == 1280; });
    EXPECT_EQ(info["window_w"].num, 1280);
    EXPECT_EQ(info["window_h"].num, 1024);
    key("F11");
    info = ask_until(port, "{\"cmd\":\"video_info\",\"id\":1}", [](const Value& r) { return r["window_w"].num == 640; });
    EXPECT_EQ(info["window_w"].num, 640);

    // A renderer switch: post antialiasing asked live runs its passes on the frames that follow.
    v = ask(port, "{\"cmd\":\"post_aa\",\"id\":9,\"mode\":1}");
    EXPECT_EQ(v["mode"].num, 1);
    v = ask_until(port, "{\"cmd\":\"post_aa\",\"id\":10}", [](const Value& r) { return r["passes"].num > 0; });
    EXPECT_EQ(v["mode"].num, 1);
    EXPECT_GT(v["passes"].num, 0);

    ::kill(child, SIGTERM);
    const ToolRun r = finish_program(child, dir);
    EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.out << r.err;
    EXPECT_NE(r.out.find("kelvane: internal scale 4x (live)"), std::string::npos) << r.out;
}

}  // namespace
