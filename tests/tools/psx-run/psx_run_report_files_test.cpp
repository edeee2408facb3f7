// The runner's report files (the last-run report and the freeze heartbeat)
// are replaced whole through temporaries of their own: a symbolic link where
// a fixed temporary name used to be is never written through, and no
// temporary is left behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

using namespace kelvane_test;
namespace fs = std::filesystem;

namespace {

TEST(PsxRunReportFiles, ReportsAreReplacedWholeAndNeverWrittenThroughALink) {
    const std::string dir = test_out_dir();
    const char* reports[] = {"psx_last_run_report.json", "psx_freeze_heartbeat.json"};
    for (const char* name : reports) {
        const std::string victim = dir + "/" + name + ".victim";
        std::ofstream(victim) << "keep\n";
        ASSERT_EQ(0, ::symlink(victim.c_str(), (dir + "/" + name + ".tmp").c_str()));
    }
    const ToolRun r = run_psx_run({"--exe", guest_exe_path("gpu_demo"), "--frames", "120"}, dir,
                                  {"PSX_FREEZE_HEARTBEAT=1"}, {"PSX_"});
    ASSERT_EQ(0, r.exit_code) << r.err;
    for (const char* name : reports) {
        SCOPED_TRACE(name);
        EXPECT_EQ(slurp(dir + "/" + name + ".victim"), "keep\n");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir + "/" + name)));
        EXPECT_EQ(slurp(dir + "/" + name).rfind("{", 0), 0u) << slurp(dir + "/" + name).substr(0, 200);
    }
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string file = e.path().filename().string();
        const bool ours = file.rfind("psx_", 0) == 0 && file.size() > 4 && file.substr(file.size() - 4) == ".tmp";
        const bool planted = file == "psx_last_run_report.json.tmp" || file == "psx_freeze_heartbeat.json.tmp";
        EXPECT_FALSE(ours && !planted) << "left behind: " << file;
    }
}

}  // namespace
