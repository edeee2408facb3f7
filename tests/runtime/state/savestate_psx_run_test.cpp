// Two processes: psx-run saves a slot at frame 30 of a 60-frame run, a second
// psx-run loads it at start and runs 30 frames; picture, RAM and cycle count
// match. With the self-check on, a window opens and passes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace {

using kelvane_test::guest_exe_path;
using kelvane_test::run_psx_run;

std::string line_with(const std::string& out, const std::string& prefix) {
    size_t at = out.find(prefix);
    if (at == std::string::npos) return "";
    const size_t end = out.find('\n', at);
    return out.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string cycles_of(const std::string& out) {
    const std::string l = line_with(out, "frames=");
    const size_t c = l.find("cycles=");
    return c == std::string::npos ? "" : l.substr(c, l.find(' ', c) - c);
}

TEST(PsxRunState, SlotSavedAtFrame30ContinuesInAnotherProcess) {
    const std::string dir = kelvane_test::test_out_dir();
    const std::string exe = guest_exe_path("gpu_demo");
    const auto first = run_psx_run({"--exe", exe, "--frames", "60", "--state-dir", dir, "--save-slot", "2",
                                    "--save-frame", "30", "--png", dir + "/straight.png"},
                                   dir, {}, {"PSX_"});
    ASSERT_EQ(0, first.exit_code) << first.err;
    EXPECT_NE(first.err.find("savestate: SAVED slot 2"), std::string::npos) << first.err;
    const auto second = run_psx_run({"--exe", exe, "--frames", "30", "--state-dir", dir, "--load-slot", "2", "--png",
                                     dir + "/loaded.png"},
                                    dir, {}, {"PSX_"});
    ASSERT_EQ(0, second.exit_code) << second.err;
    EXPECT_NE(second.err.find("savestate: LOADED slot 2"), std::string::npos) << second.err;
    EXPECT_EQ(line_with(first.out, "ram_crc="), line_with(second.out, "ram_crc="));
    EXPECT_NE("", line_with(first.out, "ram_crc="));
    EXPECT_EQ(cycles_of(first.out), cycles_of(second.out)) << first.out << second.out;
    const auto a = kelvane_test::read_file_bytes(dir + "/straight.png");
    const auto b = kelvane_test::read_file_bytes(dir + "/loaded.png");
    EXPECT_FALSE(a.empty());
    EXPECT_TRUE(a == b) << "pictures differ";
}

// A slot the machine refuses fails the run, and stderr names why: the file is
// missing, or its header is of another kind.
TEST(PsxRunState, MissingSlotFailsTheRun) {
    const std::string dir = kelvane_test::test_out_dir();
    const std::vector<std::string> load = {"--exe", guest_exe_path("gpu_demo"), "--frames", "3", "--state-dir", dir,
                                           "--load-slot", "4"};
    const auto r = run_psx_run(load, dir, {}, {"PSX_"});
    EXPECT_EQ(1, r.exit_code);
    const std::string slot = dir + "/state_80010000_slot04.pst";
    EXPECT_NE(r.err.find("boot_state: reject \xE2\x80\x94 missing " + slot + "\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("savestate: LOAD FAILED slot 4 " + slot + "\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("psx-run: slot 4 was not loaded"), std::string::npos) << r.err;
    std::ofstream(slot, std::ios::binary) << std::string(64, '\0');
    const auto foreign = run_psx_run(load, dir, {}, {"PSX_"});
    EXPECT_EQ(1, foreign.exit_code);
    EXPECT_NE(foreign.err.find("boot_state: reject \xE2\x80\x94 magic=00000000(want 50535842)"), std::string::npos)
        << foreign.err;
    EXPECT_NE(foreign.err.find("psx-run: slot 4 was not loaded"), std::string::npos) << foreign.err;
    const auto bad = run_psx_run({"--exe", guest_exe_path("gpu_demo"), "--save-slot", "12"}, dir, {}, {"PSX_"});
    EXPECT_EQ(2, bad.exit_code);
    const auto half = run_psx_run({"--exe", guest_exe_path("gpu_demo"), "--save-slot", "1"}, dir, {}, {"PSX_"});
    EXPECT_EQ(2, half.exit_code);
    EXPECT_NE(half.err.find("--save-slot and --save-frame go together"), std::string::npos) << half.err;
}

// Two programs that load at one address share the slot names; the slot says
// whose it is, so the other program's load is refused and says why.
TEST(PsxRunState, ASlotOfAnotherProgramIsRefused) {
    const std::string dir = kelvane_test::test_out_dir();
    const std::string a = guest_exe_path("gpu_demo"), b = guest_exe_path("hello");
    const auto saved = run_psx_run({"--exe", a, "--frames", "20", "--state-dir", dir, "--save-slot", "3",
                                    "--save-frame", "10"},
                                   dir, {}, {"PSX_"});
    ASSERT_EQ(0, saved.exit_code) << saved.err;
    const auto other = run_psx_run({"--exe", b, "--frames", "5", "--state-dir", dir, "--load-slot", "3"}, dir, {},
                                   {"PSX_"});
    EXPECT_NE(0, other.exit_code);
    EXPECT_NE(other.err.find("savestate: slot 3 was saved by another program: it holds exe "), std::string::npos)
        << other.err;
    EXPECT_EQ(other.err.find("LOADED slot 3"), std::string::npos) << other.err;
    const auto same = run_psx_run({"--exe", a, "--frames", "5", "--state-dir", dir, "--load-slot", "3"}, dir, {},
                                  {"PSX_"});
    EXPECT_EQ(0, same.exit_code) << same.err;
    EXPECT_NE(same.err.find("savestate: LOADED slot 3"), std::string::npos) << same.err;
}

// Past frame 900 the first window opens and passes; its span is short to keep
// the run brief.
TEST(PsxRunState, SelfcheckWindowPassesPastFrame900) {
    const std::string dir = kelvane_test::test_out_dir();
    const auto r = run_psx_run({"--exe", guest_exe_path("vblank_irq"), "--frames", "1000"}, dir,
                               {"PSX_RB_SELFCHECK=1", "PSX_RB_SELFCHECK_SPAN=8", "PSX_RB_SELFCHECK_PRIME=1"}, {"PSX_"});
    ASSERT_EQ(0, r.exit_code) << r.err;
    EXPECT_NE(r.err.find("kelvane: selfcheck enabled interval=600 span=8"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kelvane: selfcheck win#1 PASS warm-resim(#2vs#3) 8/8"), std::string::npos) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("FAIL")) << r.err;
}

}  // namespace
