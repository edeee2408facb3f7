// A client on 127.0.0.1 drives psx-run --debug-port with a guest that writes
// a pattern at 0x80010000: memory, video memory, the input route, a save,
// the frame history it fills, and quit ending the process with status 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/debug/debug_client.h"
#include "tests/debug/loopback_client.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace {

using debug_client::ask;
using debug_client::request;
using json_lite::Value;

// psx-run started in dir (its working folder), output into dir.
pid_t spawn_in(const std::string& dir, const std::vector<std::string>& args) {
    return kelvane_test::start_tool_in("psx-run", args, dir);
}

// Counts regular files only, not folders. The iterator throws if dir does not exist, so the caller
// creates it first.
size_t files_in(const std::string& dir) {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file() ? 1 : 0;
    return n;
}

// One process serves the whole test, and the steps build on each other: the guest must have
// written its pattern before memory is read, the byte written is read back, the input route is
// filled before the refusal is checked, and quit comes last because the report and the output are
// complete only after the process has ended.
TEST(PsxRunCommands, AClientDrivesTheGuestAndQuitEndsTheRun) {
    const std::string dir = kelvane_test::test_out_dir();
    const std::string states = dir + "/states";
    std::filesystem::create_directories(states);
    const int port = loopback::free_port();
    // The frame limit is set so high that the run should still be going when quit arrives.
    const pid_t pid = spawn_in(dir, {"--exe", kelvane_test::guest_exe_path("ram_pattern"), "--frames", "1000000",
                                     "--debug-port", std::to_string(port), "--state-dir", states});
    ASSERT_GT(pid, 0);
    // The pattern is written before the first frame; wait for it.
    std::string hex;
    // Up to 600 tries 50 ms apart, about 30 seconds. The port may not be open yet, so a reply that
    // does not parse counts as another try and not as a failure.
    for (int i = 0; i < 600 && hex != "a55ac33c"; ++i) {
        const std::string text = request(port, "{\"cmd\":\"read_ram\",\"id\":1,\"addr\":\"0x80010000\",\"len\":4}");
        Value v;
        if (json_lite::parse(text, &v)) hex = v["hex"].str;
        if (hex != "a55ac33c") std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(hex, "a55ac33c");
    // An address without 0x is read as hex too.
    EXPECT_EQ(request(port, "{\"cmd\":\"read_ram\",\"id\":2,\"addr\":\"80010004\",\"len\":4}"),
              "{\"id\":2,\"ok\":true,\"addr\":\"0x80010004\",\"len\":4,\"hex\":\"1ee1f00f\"}\n");

    // write_ram stores one byte, so 0x1FF leaves 0xFF. The read after it gives no len and gets one
    // byte back.
    EXPECT_EQ(request(port, "{\"cmd\":\"write_ram\",\"id\":3,\"addr\":\"80010000\",\"val\":\"0x1FF\"}"),
              "{\"id\":3,\"ok\":true}\n");
    EXPECT_EQ(ask(port, "{\"cmd\":\"read_ram\",\"id\":4,\"addr\":\"80010000\"}")["hex"].str, "ff");

    const Value words = ask(port, "{\"cmd\":\"mem_words\",\"id\":5,\"addr\":\"80010000\",\"count\":300}");
    // The count is cut to 256 words without an error.
    ASSERT_EQ(words["words"].items.size(), 256u);
    // The bytes 1e e1 f0 0f checked above, read as a little-endian word.
    EXPECT_EQ(words["words"][1].str, "0x0FF0E11E");

    const std::string vram = ask(port, "{\"cmd\":\"vram_peek\",\"id\":6,\"x\":1020,\"w\":8}")["hex"].str;
    // Eight pixels at four hex digits each. Video memory is 1,024 pixels wide, so from x 1020 four
    // pixels are inside and the other four, the last 16 digits, come back as zeros.
    ASSERT_EQ(vram.size(), 32u);
    EXPECT_EQ(vram.substr(16), "0000000000000000");

    const Value big = ask(port, "{\"cmd\":\"read_ram\",\"id\":7,\"addr\":\"80000000\",\"len\":99999999999}");
    // The length is cut to the 2 MB of main memory, and each byte takes two hex digits.
    EXPECT_EQ(big["len"].num, 2097152);
    EXPECT_EQ(big["hex"].str.size(), 2u * 2097152u);

    // 4,096 steps from eight clients at once; every count from 1 to 4,096 comes back once.
    std::vector<int> seen(4097, 0);
    std::mutex seen_lock;
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t)
        clients.emplace_back([&] {
            // Eight clients with 512 requests each make the 4,096 steps that fill the route.
            for (int i = 0; i < 512; ++i) {
                Value v;
                const std::string reply =
                    request(port, "{\"cmd\":\"input_route_append\",\"id\":8,\"frames\":1,\"buttons\":65535}");
                const bool one_line = !reply.empty() && reply.find('\n') == reply.size() - 1;
                // A broken or refused reply is skipped here and shows up below as a count that was
                // not seen.
                if (!one_line || !json_lite::parse(reply, &v) || !v["ok"].b) continue;
                const int steps = int(v["steps"].num);
                std::lock_guard<std::mutex> lock(seen_lock);
                if (steps >= 1 && steps <= 4096) ++seen[size_t(steps)];
            }
        });
    for (std::thread& t : clients) t.join();
    // Index 0 is unused and skipped. Counting the entries equal to 1 catches both faults at once:
    // a count handed out twice leaves a 2, and a lost one leaves a 0.
    EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), 1), 4096);
    EXPECT_EQ(request(port, "{\"cmd\":\"input_route_append\",\"id\":9,\"frames\":1,\"buttons\":65535}"),
              "{\"id\":9,\"ok\":false,\"error\":\"input route is full\"}\n");

    EXPECT_EQ(request(port, "{\"cmd\":\"savestate\",\"id\":10,\"slot\":12,\"op\":\"save\"}"),
              "{\"id\":10,\"ok\":false,\"error\":\"slot 12 out of range (0..11)\"}\n");
    // A slot out of range is refused before any file is made.
    EXPECT_EQ(files_in(states), 0u);
    EXPECT_EQ(request(port, "{\"cmd\":\"savestate\",\"id\":11,\"slot\":0,\"op\":\"save\"}"),
              "{\"id\":11,\"ok\":true,\"op\":\"save\",\"slot\":0,\"done\":true}\n");  // answered once saved
    for (int i = 0; i < 600 && files_in(states) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GT(files_in(states), 0u);

    // Each frame of the run is in the history; none failed a check.
    const Value history = ask(port, "{\"cmd\":\"history\",\"id\":12}");
    EXPECT_GT(history["count"].num, 0);
    // Frames are numbered from 0, so this holds as long as the history still has every frame.
    EXPECT_EQ(history["newest"].num, history["count"].num - 1);
    EXPECT_EQ(request(port, "{\"cmd\":\"first_failure\",\"id\":13}"),
              "{\"id\":13,\"ok\":true,\"frame\":-1,\"diff_count\":0,\"message\":\"no failures found\"}\n");
    // Having a frame in the history does not mean that all its memory is kept: this address is
    // refused although frame 0 exists.
    EXPECT_EQ(request(port, "{\"cmd\":\"read_frame_ram\",\"id\":14,\"frame\":0,\"addr\":\"80010000\"}"),
              "{\"id\":14,\"ok\":false,\"error\":\"address not in any snapshot region for this frame\"}\n");

    EXPECT_EQ(request(port, "{\"cmd\":\"quit\",\"id\":15}"), "{\"id\":15,\"ok\":true}\n");
    // Waiting for the exit also makes sure the report and the output read below are no longer
    // being written.
    EXPECT_EQ(kelvane_test::wait_exit(pid, 30000), 0);
    Value rep;
    const std::string text = kelvane_test::slurp(dir + "/psx_last_run_report.json");
    ASSERT_TRUE(json_lite::parse(text, &rep)) << text.substr(0, 500);
    EXPECT_EQ(rep["exit_origin"].str, "tcp_quit");
    // The run ends on the lines its documentation promises, the quit named before them.
    const std::string out = kelvane_test::slurp(dir + "/stdout.txt");
    const size_t quit_line = out.find("psx-run: quit by the debug server after ");
    ASSERT_NE(quit_line, std::string::npos) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
    // Searched from the end, because the line must come after the quit line and its own newline
    // must be the last character of the output.
    const size_t last = out.rfind("\nframes=");
    ASSERT_NE(last, std::string::npos) << out.substr(quit_line);
    EXPECT_GT(last, quit_line);
    EXPECT_NE(out.find("\ncpu_ms=", quit_line), std::string::npos);
    EXPECT_EQ(out.find('\n', last + 1), out.size() - 1) << out.substr(quit_line);  // the last line
    EXPECT_NE(out.find(" guest_mips=", last), std::string::npos);
}

}  // namespace
