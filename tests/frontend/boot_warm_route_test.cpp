// A warm CD route written in game.toml reaches the drive at boot: the boot ROM's
// Setloc to the route's arm LBA arms it, and the next Setloc to its first entry
// makes it the active route.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/boot.h"
#include "frontend/boot_rom.h"
#include "frontend/brightmoor_main.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/config/game_config.h"
#include "runtime/machine/power_on.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"

using namespace kelvane_test;

namespace {

// The test matches exact fragments of this text, so the order and spacing of the JSON fields
// matter to it.
std::string route_stats() {
    char json[512];
    cdrom_warm_route_stats_json(json, sizeof json);
    return json;
}

TEST(BootWarmRoute, AGameTomlRouteArmsOnTheBootRomsSetloc) {
    const std::string dir = test_out_dir() + "/warm_route";
    std::filesystem::create_directories(dir);
    const std::string cnf = "BOOT = cdrom:\\PSX.EXE;1\r\n";
    const std::vector<IsoFile> files = {{"SYSTEM.CNF", std::vector<uint8_t>(cnf.begin(), cnf.end())},
                                        {"PSX.EXE", read_file_bytes(guest_exe_path("run_return"))}};
    std::vector<uint32_t> lbas;
    // Fills lbas with the start sector of each file in the order of the list, so lbas[0] belongs
    // to SYSTEM.CNF.
    const auto sectors = build_iso_sectors(files, "WARM", 0, &lbas);
    ASSERT_TRUE(write_raw_image(dir + "/game.bin", sectors));
    // The root directory's sector, from the volume descriptor.
    const uint8_t* pvd = sectors[16].data();
    // The root directory record starts at byte 156 of the descriptor and its extent follows two
    // bytes in, low byte first: bytes 16 00 00 00 in hex give sector 22.
    const uint32_t root =
        uint32_t(pvd[158]) | uint32_t(pvd[159]) << 8 | uint32_t(pvd[160]) << 16 | uint32_t(pvd[161]) << 24;
    // INDEX 01 at 00:00:00 puts the image's first sector at LBA 0, so the sector numbers above
    // serve unchanged as the route's LBAs.
    ASSERT_TRUE(
        write_text(dir + "/game.cue", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"));
    ASSERT_EQ(2u, lbas.size());

    // Armed where the ROM reads the root directory, first entry where it then
    // reads SYSTEM.CNF.
    ASSERT_TRUE(write_text(
        dir + "/game.toml",
        "[game]\nname = \"Warm\"\nid = \"SLUS-00001\"\nexe = \"PSX.EXE\"\nload_address = \"0x80010000\"\n"
        "entry_pc = \"0x80010000\"\ntext_size = \"0x800\"\n\n[codegen]\nseeds = \"s.toml\"\n\n"
        "[[runtime.warm_cd_routes]]\narm_lba = " +
            std::to_string(root) + "\nlbas = [" + std::to_string(lbas[0]) + "]\ninstant_max_per_frame = 8\n"));
    const Kelvane::GameConfig game = Kelvane::load_game_config(dir + "/game.toml");
    ASSERT_EQ(1u, game.runtime.warm_cd_routes.size());

    const std::string rom = std::string(KELVANE_TOOL_DIR) + "/" BOOT_ROM_FILE_NAME;
    BootMachineOptions options{rom.c_str(), 0, 1};
    char reason[256] = {};
    testing::internal::CaptureStdout();
    ASSERT_TRUE(boot_machine(&options, reason, sizeof reason)) << reason;
    cdrom_init((dir + "/game.cue").c_str());
    ASSERT_TRUE(cdrom_has_disc());
    // Handed over with the disc in and before any guest frame runs, so the ROM's first reads
    // already meet the route.
    Kelvane::boot_arm_warm_routes(game.runtime.warm_cd_routes);
    const std::string out = testing::internal::GetCapturedStdout();
    // The 1 counts the single LBA in the route's list, and the 8 is instant_max_per_frame as read
    // back from the file.
    EXPECT_NE(std::string::npos, out.find("kelvane: warm CD route armed at LBA " + std::to_string(root) +
                                          " (1 entries, 8 sectors/frame)\n"))
        << out;
    // The route is registered, but no Setloc has happened yet, so it counts as neither armed nor
    // active.
    EXPECT_NE(std::string::npos, route_stats().find("\"armed\":0,\"active\":0,\"routes\":1")) << route_stats();

    CPUState cpu;
    boot_cpu_record_init(&cpu);
    BootRunResult run{};
    testing::internal::CaptureStdout();
    boot_run_frames(&cpu, 900, nullptr, nullptr, &run);
    testing::internal::GetCapturedStdout();
    const std::string stats = route_stats();
    // The comma closes the number, so a count such as 10 would not pass for 1.
    EXPECT_NE(std::string::npos, stats.find("\"matches\":1,")) << stats;
    // The machine's state outlives the test body, so it is reset for whatever runs next in this
    // process.
    machine_power_on_reset();
}

}  // namespace
