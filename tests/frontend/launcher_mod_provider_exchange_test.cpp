// A scripted launcher in the launcher exchange that touches the mods only
// through the provider table of its game information: it installs an archive
// built here, lists the package with its feature and option, switches the
// feature on, sets the option and commits for a disc written here. The
// committed plan then carries the option's value, and the program booting that
// disc headless prints the patched constant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "frontend/brightmoor_main.h"
#include "frontend/command_line.h"
#include "frontend/launch_prepare.h"
#include "launcher/launcher_bridge.h"
#include "mods/packages/mod_values.h"
#include "mods/session/mod_runtime.h"
#include "mods/session/mod_runtime_state.h"
#include "runtime/config/run_settings.h"
#include "tests/support/app_image.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"
#include "tests/support/zip_writer.h"

namespace fs = std::filesystem;
using namespace Kelvane;
using namespace kelvane_test;

namespace {

// Carries data both ways between the test and the window callback: the test sets the archive and
// disc paths, and the callback fills in the rest for the test to check after the exchange.
struct Seen {
    std::string archive, disc;
    std::vector<std::string> steps;  // what failed, with the provider's error text
    std::string package, feature, option, value_after;
    // The -1 means the callback never got this far, which the test can tell from the 0 it expects.
    // The same goes for the removal result.
    int removable_after = -1;
    int remove_active = -1;
};
// The callback's parameters have no place for the test's own data, so it goes through this
// pointer. It must be set before the exchange starts, because the callback dereferences it at
// once.
Seen* s_seen = nullptr;

// Plays a user working through the mod screen, in an order where each step needs the one before:
// install, list, enable, set, commit. A step that later ones depend on ends the run with 1 when it
// fails. Success returns 0 with the disc path in `result`.
int provider_window(const char*, VivovaLauncherCSettings*, VivovaLauncherCGameInfo* info, const char*, const char*,
                    char* result, size_t result_size) {
    Seen& seen = *s_seen;
    const VivovaLauncherCModProvider* p = info->mod_provider;
    // Fetches the error text right after the failing call, before another provider call could
    // change it. It reads through `p`, so it may be used only after the null test below.
    auto check = [&](int ok, const char* step) {
        if (!ok) seen.steps.push_back(std::string(step) + ": " + p->error(p->user_data));
        return ok;
    };
    if (!p) {
        seen.steps.push_back("no provider");
        return 1;
    }
    void* u = p->user_data;
    if (!check(p->install(u, seen.archive.c_str()), "install")) return 1;
    VivovaLauncherCModPackage package{};
    // The count is tested first, so entry 0 is fetched only when exactly one package is listed.
    if (!check(p->package_count(u) == 1 && p->package_get(u, 0, &package), "list")) return 1;
    seen.package = package.id;
    VivovaLauncherCModFeature feature{};
    if (!check(p->feature_count(u) == 1 && p->feature_get(u, 0, &feature), "features")) return 1;
    seen.feature = feature.id;
    VivovaLauncherCModOption option{};
    if (!check(p->feature_option_get(u, feature.package_id, feature.id, 0, &option), "options")) return 1;
    seen.option = option.id;
    if (!check(p->feature_enable(u, feature.package_id, feature.id, 1), "enable")) return 1;
    // Option values travel as decimal text. 195948557 is 0x0BADF00D, the number the guest prints
    // at the end, and it lies within the manifest's range of 0 to 4000000000.
    if (!check(p->feature_set_option(u, feature.package_id, feature.id, option.id, "195948557"), "set option"))
        return 1;
    // The option record was filled before the change, so it is fetched again to see the new value.
    check(p->feature_option_get(u, feature.package_id, feature.id, 0, &option), "options again");
    seen.value_after = option.value;
    if (!check(p->commit(u, seen.disc.c_str()), "commit")) return 1;
    // Fetched again because the commit is expected to turn the package's removable flag to 0.
    check(p->package_get(u, 0, &package), "list again");
    seen.removable_after = package.removable;
    // Called without `check`, since a refusal is the expected outcome here and must not be
    // recorded as a failed step.
    seen.remove_active = p->remove(u, package.id, package.version);
    std::snprintf(result, result_size, "%s", seen.disc.c_str());
    return 0;
}
void no_relaunch(const char*) {}
int no_handoff(void) { return 0; }
const LauncherHost k_provider_host = {provider_window, no_relaunch, no_handoff};

// The mod probe guest on a disc with DATA.BIN (the probe learns its LBA);
// returns the address of the probe's lui/ori constant, 0 on failure.
uint32_t build_probe_disc(const std::string& dir) {
    std::vector<uint8_t> program = read_file_bytes(guest_exe_path("mod_plan_probe"));
    const uint8_t marker[4] = {0xA0, 0x1B, 0x7A, 0xDA}, loop_marker[4] = {0x60, 0x1A, 0x0F, 0x10};
    const uint8_t lui_ori[8] = {0x34, 0x12, 0x02, 0x3C, 0x78, 0x56, 0x42, 0x34};
    const auto at = std::search(program.begin(), program.end(), marker, marker + 4);
    const auto loop = std::search(program.begin(), program.end(), loop_marker, loop_marker + 4);
    const auto code = std::search(program.begin(), program.end(), lui_ori, lui_ori + 8);
    // All three patterns must be found before any iterator is used, since dereferencing or
    // measuring from the end would give nonsense. The 0 stops the test at its ASSERT_NE.
    if (at == program.end() || loop == program.end() || code == program.end()) return 0;
    std::memset(&*loop, 0, 4);  // print once and halt
    // Turns a file offset into a guest address: the 2048-byte header is not part of the loaded
    // text, which starts at 0x80010000. A match at offset 0x900 gives 0x80010100.
    const uint32_t constant = 0x80010000u + uint32_t(code - program.begin() - 2048);
    const std::string cnf = "BOOT = cdrom:\\PSX.EXE;1\r\n", data = "DATA1234stockxyz and the rest";
    std::vector<IsoFile> files = {{"SYSTEM.CNF", std::vector<uint8_t>(cnf.begin(), cnf.end())},
                                  {"PSX.EXE", program},
                                  {"DATA.BIN", std::vector<uint8_t>(data.begin(), data.end())}};
    std::vector<uint32_t> lbas;
    // The first build serves only to learn where each file lands. Writing the sector number into
    // the program keeps its length, so the second build below has the same layout and the number
    // stays right.
    build_iso_sectors(files, "KELVANE", 0, &lbas);
    // `files` holds its own copy of the program, so the marker's position is carried over as an
    // offset. Index 2 is DATA.BIN, the third file in the list.
    std::memcpy(&*(files[1].data.begin() + (at - program.begin())), &lbas[2], 4);
    if (!write_raw_image(dir + "/test.bin", build_iso_sectors(files, "KELVANE", 0, &lbas))) return 0;
    if (!write_text(dir + "/test.cue", "FILE \"test.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"))
        return 0;
    return constant;
}

std::string probe_manifest(uint32_t constant) {
    char address[16];
    // "0x", eight digits and the terminator take 11 of the 16 characters.
    std::snprintf(address, sizeof address, "0x%08X", constant);
    // The default 305419896 is 0x12345678, the constant already in the program, and the expected
    // bytes are the same eight that the disc builder searched for. Keep the three in step when the
    // probe changes.
    return "format_version = 11\nid = \"probe.mod\"\nversion = \"1.0.0\"\nname = \"Probe\"\n[[target]]\n"
           "game_id = \"*\"\n[[feature]]\nid = \"main\"\nname = \"Main\"\n"
           "[[option]]\nfeature = \"main\"\nid = \"value\"\nlabel = \"Value\"\ntype = \"integer\"\nmin = 0\n"
           "max = 4000000000\ndefault = 305419896\n"
           "[[patch]]\nfeature = \"main\"\ntarget = \"main_exe\"\naddress = " +
           std::string(address) +
           "\nexpected = \"3412023c 78564234\"\nreplace_from = { option = \"value\", encoding = \"mips_lui_ori_u32\" "
           "}\n";
}

TEST(LauncherModProvider, AScriptedLauncherInstallsEnablesSetsAndCommits) {
    const fs::path dir = test_out_dir();
    const std::string exe = program_beside(dir.string());
    fs::create_directories(dir / "mods");
    fs::create_directories(dir / "cfg");
    ASSERT_TRUE(write_text((dir / "cfg/game.toml").string(),
                           "[game]\nname = \"Plan Test\"\nid = \"SLUS-00001\"\nexe = \"PSX.EXE\"\n"
                           "load_address = \"0x80010000\"\nentry_pc = \"0x80010000\"\ntext_size = \"0x800\"\n\n"
                           "[codegen]\nseeds = \"s.toml\"\n"));
    const uint32_t constant = build_probe_disc(dir.string());
    ASSERT_NE(constant, 0u);
    const std::vector<uint8_t> zip = zip_archive({ZipFile("manifest.toml", bytes_of(probe_manifest(constant)))});
    const fs::path archive = dir / "probe.psxmod";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the provider opens the archive.
    std::ofstream(archive, std::ios::binary)
        .write(reinterpret_cast<const char*>(zip.data()), std::streamsize(zip.size()));

    Kelvane::mod_runtime_reset_for_test();
    std::string error;
    // The game id and load address repeat those in game.toml above, which the booted program is
    // given later.
    ASSERT_TRUE(Kelvane::mod_runtime_initialize(dir / "mods", "SLUS-00001", 0x80010000, "", error)) << error;

    kelvane_test::ScopedAppImage appimage(exe);
    run_settings_reset_for_test();
    StartupValues values;
    values.start.game_name = "Test Game";
    values.launch.language = "en";
    CommandLine cli;
    Seen seen;
    seen.archive = archive.string();
    seen.disc = (dir / "test.cue").string();
    s_seen = &seen;
    testing::internal::CaptureStdout();
    const int code = launcher_exchange(cli, values, exe.c_str(), k_provider_host);
    const std::string out = testing::internal::GetCapturedStdout();
    // `seen` is a local, so the pointer is cleared once the exchange is over and cannot outlive
    // it.
    s_seen = nullptr;
    EXPECT_EQ(code, -1) << out;
    // The message is evaluated only when the expectation fails, so `steps[0]` is not touched while
    // the list is empty.
    EXPECT_TRUE(seen.steps.empty()) << seen.steps[0];
    EXPECT_EQ(seen.package, "probe.mod");
    EXPECT_EQ(seen.feature, "main");
    EXPECT_EQ(seen.option, "value");
    EXPECT_EQ(seen.value_after, "195948557");
    // The committed version is in use: not removable, and removing it is refused.
    EXPECT_EQ(seen.removable_after, 0);
    EXPECT_EQ(seen.remove_active, 0);

    // This is a reference to the runtime's own state, so the checks on the plan have to come
    // before the reset below.
    const Kelvane::RuntimeMods& s = Kelvane::mod_runtime_state();
    EXPECT_TRUE(s.plan_committed);
    ASSERT_TRUE(s.plan.ok) << (s.plan.errors.empty() ? "" : s.plan.errors[0]);
    // One patch entry gives one write, although it covers two instructions. The assertion also
    // guards the index on the next line.
    ASSERT_EQ(s.plan.writes.size(), 1u);
    EXPECT_EQ(s.plan.writes[0].address, constant);
    Kelvane::mod_runtime_reset_for_test();
    run_settings_reset_for_test();

    // The commit saved the selection; the program boots the disc with it.
    const std::string rom = std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin";
    const ToolRun r = run_program({exe,
                                   {"--headless", "--game", (dir / "cfg/game.toml").string(), "--bios", rom, "--disc",
                                    seen.disc},
                                   dir.string(),
                                   true,
                                   {},
                                   {"PSX_EXIT_HALT=", "PSX_LOAD_SLOT"}});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("kelvane: applied mod plan "), std::string::npos) << r.out;
    // The value was split over the instruction pair: 0x0BAD in the lui and 0xF00D in the ori. An
    // ori does not sign-extend its half, so the upper half needs no correction. An unpatched
    // program would print 12345678.
    EXPECT_NE(r.err.find("tty: mod probe: const=0BADF00D\n"), std::string::npos) << r.err;
}

}  // namespace
