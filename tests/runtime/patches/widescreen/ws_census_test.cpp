/*
 * Checks the recording of drawn primitives and its dump to a CSV file. Primitives sent through
 * gp0() are recorded under the current frame number while the census is on, and a dump writes
 * those within a frame range, returning the row count or -1 when it refuses the name. Since dumps
 * land in the working folder, the fixture moves the process into a temporary one, and the tests
 * then count and read the files there.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/runtime/patches/widescreen/ws_tags_test_support.h"

using namespace ws_test;
using namespace ws_tags_test;

namespace {

namespace fs = std::filesystem;

// Runs the test body in a fresh working folder of its own.
struct WsCensus : ::testing::Test {
    fs::path old_cwd, dir;
    void SetUp() override {
        display();
        old_cwd = fs::current_path();
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        dir = fs::temp_directory_path() / ("ws_census_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier run under the same name would upset the file counts.
        fs::remove_all(dir);
        // The subfolder really exists, so "sub/nested.csv" could be opened if the name itself were
        // not refused.
        fs::create_directories(dir / "sub");
        fs::current_path(dir);
    }
    void TearDown() override {
        // Leaves the folder before deleting it, so the process does not stay in a directory that
        // is gone.
        fs::current_path(old_cwd);
        fs::remove_all(dir);
    }
    static std::vector<std::string> lines(const fs::path& p) {
        std::ifstream in(p);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    // Searches subfolders too, so a file written into "sub" would also be counted.
    static size_t files_in(const fs::path& d) {
        size_t n = 0;
        for (const auto& e : fs::recursive_directory_iterator(d)) n += e.is_regular_file() ? 1 : 0;
        return n;
    }
};

TEST_F(WsCensus, DumpRefusesAnythingButABareFileName) {
    set_frame(100);
    gp0({tile16(0xFF), xy(1, 2)});
    const char* refused[] = {"../escape.csv", "/tmp/abs.csv", "sub/nested.csv", "",   ".hidden",
                             "a\\b.csv",      "c:x.csv",      "-opt.csv",       "..", nullptr};
    for (const char* name : refused) {
        // The list ends with a null pointer, which must not be streamed as text.
        SCOPED_TRACE(name ? name : "(null)");
        testing::internal::CaptureStderr();
        EXPECT_EQ(gpu_ws_census_dump(0, 0xFFFFFFFFu, name), -1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("census dump refused"), std::string::npos);
    }
    EXPECT_EQ(files_in(dir), 0u);
    EXPECT_FALSE(fs::exists(dir.parent_path() / "escape.csv"));
}

TEST_F(WsCensus, DumpListsTheFramesPrimitivesInTheWorkingFolder) {
    gpu_ws_census_set(1);
    // Counts are compared with this starting value because the sequence need not begin at zero.
    const uint64_t before = gpu_ws_census_seq();
    set_frame(4242);
    gp0({tile16(0xFF), xy(1, 2)});
    gp0({0x60FFFFFFu, xy(-5, 7), xy(10, 10)});
    set_frame(4243);
    gp0({0x28000000u, xy(0, 0), xy(3, 0), xy(0, 3), xy(3, 3)});
    EXPECT_EQ(gpu_ws_census_seq(), before + 3);
    // Both ends of the frame range are included: 4242 to 4242 gives the two tiles, and 4242 to
    // 4243 adds the quad.
    EXPECT_EQ(gpu_ws_census_dump(4242, 4242, "census.csv"), 2);
    const auto l = lines(dir / "census.csv");
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0], "frame,src_addr,cam_x,cam_y,x,y,xmin,xmax,base_x,opcode,tagged");
    // These commands carry no known source address, which the dump writes as 0xFFFFFFFF. The
    // opcode column holds the command's top byte.
    EXPECT_EQ(l[1].rfind("4242,0xFFFFFFFF,", 0), 0u) << l[1];
    EXPECT_NE(l[1].find(",1,2,"), std::string::npos) << l[1];
    EXPECT_NE(l[1].find(",0x78,0"), std::string::npos) << l[1];
    EXPECT_NE(l[2].find(",-5,7,"), std::string::npos) << l[2];
    EXPECT_NE(l[2].find(",0x60,0"), std::string::npos) << l[2];
    EXPECT_EQ(gpu_ws_census_dump(4242, 4243, "census.csv"), 3);
    // The header plus three rows: the second dump replaced the first one's file instead of
    // appending to it.
    EXPECT_EQ(lines(dir / "census.csv").size(), 4u);
    EXPECT_EQ(files_in(dir), 1u);  // no temporary file left behind
    // Switched off, nothing more is recorded.
    gpu_ws_census_set(0);
    EXPECT_EQ(gpu_ws_census_enabled(), 0);
    gp0({tile16(0xFF), xy(1, 2)});
    EXPECT_EQ(gpu_ws_census_seq(), before + 3);
}

}  // namespace
