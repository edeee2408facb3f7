// cd_reinsert end to end in psx-run: after the reinsert the drive keeps the
// shell-open latch until the guest's Getstat, as the hardware does, and a
// guest that then sends Getstat again reads the disc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/debug/commands/command_cases.h"
#include "tests/debug/debug_client.h"
#include "tests/debug/loopback_client.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace {

using command_cases::cmd;
using debug_client::ask;
using debug_client::ask_until;
using debug_client::request;
using json_lite::Value;

// The guest's 8-byte record k: interrupt type, then the first response byte.
struct Step {
    int type;
    int first;
};

std::vector<Step> records(int port, int count) {
    const std::string hex =
        ask(port, cmd("read_ram", 20, "\"addr\":\"0x80100110\",\"len\":" + std::to_string(8 * count)))["hex"].str;
    std::vector<Step> out;
    for (int k = 0; k < count && hex.size() >= size_t(16 * (k + 1)); ++k)
        out.push_back({std::stoi(hex.substr(size_t(16 * k), 2), nullptr, 16),
                       std::stoi(hex.substr(size_t(16 * k + 4), 2), nullptr, 16)});
    return out;
}

TEST(PsxRunReinsert, TheGuestReadsTheDiscAgainAfterItsGetstat) {
    const std::string dir = kelvane_test::test_out_dir();
    std::vector<kelvane_test::IsoFile> files = {{"SYSTEM.CNF", {}}};
    const std::string cnf = "BOOT = cdrom:\\MAIN.EXE;1\r\n";
    files[0].data.assign(cnf.begin(), cnf.end());
    ASSERT_TRUE(kelvane_test::write_cooked_image(dir + "/disc.iso", kelvane_test::build_iso_sectors(files, "KELVANE")));
    const int port = loopback::free_port();
    const pid_t pid = kelvane_test::start_tool_in(
        "psx-run",
        {"--exe", kelvane_test::guest_exe_path("cd_reinsert_read"), "--disc", dir + "/disc.iso", "--frames", "1000000",
         "--debug-port", std::to_string(port)},
        dir);
    ASSERT_GT(pid, 0);
    // The guest waits for its first request.
    ask_until(port, cmd("read_ram", 1, "\"addr\":\"0x80100104\",\"len\":4"),
              [](const Value& v) { return v["hex"].str == "00000000"; });

    // The lid opens and closes again: the drive has no disc while it is open.
    EXPECT_TRUE(ask(port, cmd("cd_reinsert", 2))["ok"].b);

    EXPECT_EQ(request(port, cmd("write_ram", 3, "\"addr\":\"0x80100100\",\"val\":1")), "{\"id\":3,\"ok\":true}\n");
    // The lid's open and close take seconds of guest time: under the
    // sanitizers on a loaded machine that is minutes.
    const Value served = ask_until(
        port, cmd("read_ram", 4, "\"addr\":\"0x80100104\",\"len\":4"),
        [](const Value& v) { return v["hex"].str == "01000000"; }, 600);
    ASSERT_EQ(served["hex"].str, "01000000");
    // Getstat answered with the shell bit while the lid was open, and once
    // closed, the latch of the opened shell answered one Getstat (0x12).
    const std::string getstats = ask(port, cmd("read_ram", 5, "\"addr\":\"0x80100108\",\"len\":8"))["hex"].str;
    EXPECT_NE(getstats.substr(0, 8), "00000000") << getstats;
    EXPECT_EQ(getstats.substr(8, 8), "12000000") << getstats;
    EXPECT_TRUE(ask(port, cmd("cdrom_state", 6))["has_disc"].num == 1);
    // ReadN is taken and its first sector arrives.
    const std::vector<Step> got = records(port, 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].type, 3);
    EXPECT_EQ(got[0].first & 0x20, 0x20);
    EXPECT_EQ(got[1].type, 1);
    const Value sectors = ask(port, cmd("cdrom_sector_history", 7, "\"count\":4"));
    ASSERT_FALSE(sectors["entries"].items.empty());
    EXPECT_EQ(sectors["entries"][0]["lba"].num, 16);

    EXPECT_EQ(request(port, cmd("quit", 6)), "{\"id\":6,\"ok\":true}\n");
    EXPECT_EQ(kelvane_test::wait_exit(pid, 30000), 0);
}

}  // namespace
