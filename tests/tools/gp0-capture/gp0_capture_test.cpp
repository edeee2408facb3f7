// The port-word recorder on the textured guest program: a well-formed file
// that starts with the program's own set-up words and equals the stream the
// textured benchmark replays.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace {

using kelvane_test::guest_exe_path;
using kelvane_test::read_file_bytes;
using kelvane_test::test_out_dir;

// Runs the gp0-capture tool on a guest program and checks the recorded file by its structure, its
// opening words and its bytes. The file goes through parse, which splits its length-prefixed runs
// into one word list for each port, keeping the order within a port but not between the two. The
// ok flag is set after the last run fits exactly, so the lists mean something once it is true.
struct Runs {
    bool ok = false;
    std::vector<uint32_t> gp0, gp1;
};

Runs parse(const std::vector<uint8_t>& bytes) {
    Runs r;
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "KGPU", 4) != 0 || bytes.size() % 4 != 0) return r;
    std::vector<uint32_t> w((bytes.size() - 4) / 4);
    std::memcpy(w.data(), bytes.data() + 4, w.size() * 4);
    for (size_t i = 0; i < w.size();) {
        // A run's header word holds the word count above bit 0 and the port in bit 0: 9 means four
        // words for GP1, 8 four words for GP0.
        const size_t n = w[i] >> 1;
        // A count of zero or one reaching past the end leaves ok false.
        if (n == 0 || i + 1 + n > w.size()) return r;
        auto& out = (w[i] & 1) ? r.gp1 : r.gp0;
        out.insert(out.end(), w.begin() + long(i + 1), w.begin() + long(i + 1 + n));
        i += 1 + n;
    }
    r.ok = true;
    return r;
}

TEST(Gp0Capture, RecordsTheTexturedProgramsPortWords) {
    const std::string dir = test_out_dir();
    const std::string out = dir + "/textured.gp0";
    const auto run = kelvane_test::run_tool_in("gp0-capture", {"--exe", guest_exe_path("gpu_textured"), "--out", out},
                                               dir, {"DBUS_SESSION_BUS_ADDRESS=disabled:"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("gp0-capture: "), std::string::npos) << run.out;
    const std::vector<uint8_t> bytes = read_file_bytes(out);
    const Runs r = parse(bytes);
    ASSERT_TRUE(r.ok);
    // Texture page, drawing area (0,0)..(319,239) and offset, as the program
    // sends them first.
    const uint32_t setup[4] = {0xE1000400u, 0xE3000000u, 0xE403BD3Fu, 0xE5000000u};
    // Four words must be there before memcmp reads their 16 bytes.
    ASSERT_GE(r.gp0.size(), 4u);
    EXPECT_EQ(std::memcmp(r.gp0.data(), setup, sizeof setup), 0);
    EXPECT_GT(r.gp0.size(), 6000u) << "uploads and the whole scene";
    EXPECT_FALSE(r.gp1.empty()) << "the display set-up";
    EXPECT_EQ(bytes, read_file_bytes(KELVANE_SOURCE_DIR "/bench/data/gpu_textured.gp0"))
        << "the benchmark's stream is out of date; record it again with gp0-capture (see bench/gl_textured_bench.cpp)";
    const auto bad = kelvane_test::run_tool_in("gp0-capture", {"--exe", dir + "/missing.exe", "--out", out}, dir);
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_NE(bad.err.find("gp0-capture: cannot load"), std::string::npos) << bad.err;
}

}  // namespace
