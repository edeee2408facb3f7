// Packages that switch on the CD-speed and rewind built-ins: the real program
// boots headless with the disc speed they ask for (or the setter's refusal),
// and the session's per-boot reset leaves the rewind request for the front end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/frontend_services.h"
#include "mods/packages/mod_package_manager.h"
#include "mods/plugins/mod_host_enh.h"
#include "mods/session/mod_runtime.h"
#include "mods/session/mod_runtime_state.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;
using namespace kelvane_test;

namespace {

// Follows option values from a package's saved selection to the disc speed and the rewind request
// they should produce. The fixture lays out a bootable disc and two installed packages but enables
// neither, so a test calls select() before it starts anything. The disc-speed test then launches
// the program as a child and reads its output. The reset test instead drives the mod runtime
// inside the test process and reads a global and a request record, and because that state outlives
// the test body, teardown resets the runtime.
class ModBuiltinBoot : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test_out_dir();
        exe = program_beside(dir);
        rom = std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin";
        const std::vector<uint8_t> program = read_file_bytes(guest_exe_path("mod_tty"));
        const std::string cnf = "BOOT = cdrom:\\PSX.EXE;1\r\n";
        ASSERT_TRUE(write_raw_image(
            dir + "/test.bin",
            build_iso_sectors({{"SYSTEM.CNF", std::vector<uint8_t>(cnf.begin(), cnf.end())}, {"PSX.EXE", program}},
                              "KELVANE")));
        // The cue names test.bin without a folder, so the two files have to stay side by side. The
        // 2352-byte track mode matches the raw image written above.
        ASSERT_TRUE(
            write_text(dir + "/test.cue", "FILE \"test.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"));
        // The manifest allows budgets up to 4096, wider than the 256 the setter accepts. A value
        // such as 300 therefore passes the option's own range and reaches the setter, which is the
        // refusal the first test looks for.
        write_package("psx.enhancement.cd-speed", "cd-speed",
                      integer("cd-speed", "multiplier", 4, 1, 4096) + boolean("cd-speed", "instant") +
                          integer("cd-speed", "instant_budget", 32, 1, 4096));
        write_package("psx.feature.rewind", "rewind",
                      integer("rewind", "buffer", 50, 1, 500) + integer("rewind", "interval", 15, 1, 60));
    }
    void TearDown() override { Kelvane::mod_runtime_reset_for_test(); }

    static std::string integer(const std::string& feature, const std::string& id, int def, int min, int max) {
        return "[[option]]\nfeature = \"" + feature + "\"\nid = \"" + id + "\"\nlabel = \"" + id +
               "\"\ntype = \"integer\"\nmin = " + std::to_string(min) + "\nmax = " + std::to_string(max) +
               "\ndefault = " + std::to_string(def) + "\n";
    }
    // The default is the quoted string "false", whereas integer() writes its min, max and default
    // as bare numbers.
    static std::string boolean(const std::string& feature, const std::string& id) {
        return "[[option]]\nfeature = \"" + feature + "\"\nid = \"" + id + "\"\nlabel = \"" + id +
               "\"\ntype = \"boolean\"\ndefault = \"false\"\n";
    }
    // Writes the manifest straight into the installed tree, with no archive step. The id and the
    // version 1.0.0 appear both in the folder path and in the text, so change them together. Any
    // feature other than "cd-speed" gets the rewind plugin.
    void write_package(const std::string& id, const std::string& feature, const std::string& options) {
        const std::string plugin = feature == "cd-speed" ? "psx.cd-speed" : "psx.rewind";
        write_text_file(dir + "/mods/installed/" + id + "/1.0.0/manifest.toml",
                        "format_version = 11\nid = \"" + id + "\"\nversion = \"1.0.0\"\nname = \"" + id +
                            "\"\n[[target]]\ngame_id = \"*\"\n[[feature]]\nid = \"" + feature + "\"\nname = \"" +
                            feature + "\"\n[[plugin]]\nfeature = \"" + feature + "\"\nid = \"" + plugin + "\"\n" +
                            options);
    }
    // Stays void because ASSERT_TRUE leaves the function with a plain return.
    static void write_text_file(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        ASSERT_TRUE(write_text(path, text));
    }
    // Both features on with these option values, kept in state.toml.
    void select(const std::vector<std::pair<std::string, std::string>>& cd_speed,
                const std::vector<std::pair<std::string, std::string>>& rewind) {
        // A fresh manager works on the same folder the program will read, and it has to scan
        // before it can enable packages found there. Nothing reaches state.toml until save_state,
        // so a failed step on the way leaves the previous selection on disk.
        Kelvane::ModPackageManager manager(dir + "/mods");
        std::string error;
        ASSERT_TRUE(manager.scan(&error)) << error;
        ASSERT_TRUE(manager.set_feature_enabled("psx.enhancement.cd-speed", "cd-speed", true, &error)) << error;
        ASSERT_TRUE(manager.set_feature_enabled("psx.feature.rewind", "rewind", true, &error)) << error;
        for (const auto& [option, value] : cd_speed)
            ASSERT_TRUE(manager.set_feature_option("psx.enhancement.cd-speed", "cd-speed", option, value, &error))
                << error;
        for (const auto& [option, value] : rewind)
            ASSERT_TRUE(manager.set_feature_option("psx.feature.rewind", "rewind", option, value, &error)) << error;
        ASSERT_TRUE(manager.save_state(&error)) << error;
    }
    ToolRun run() {
        return run_program({exe,
                            {"--headless", "--bios", rom, "--disc", dir + "/test.cue"},
                            dir,
                            true,
                            {},
                            {"PSX_EXIT_HALT=", "KELVANE_XDELTA3"}});
    }

    std::string dir, exe, rom;
};

TEST_F(ModBuiltinBoot, TheCdSpeedPluginSetsTheDiscSpeedOfAHeadlessRun) {
    select({{"multiplier", "16"}}, {});
    ToolRun r = run();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    // Only the start of the line is matched, up to "post-BIOS", so its ending may change without
    // breaking the test. The 16 is the multiplier passed through unchanged.
    EXPECT_NE(r.out.find("kelvane: disc speed divisor=16 (applied post-BIOS"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("tty: mod probe: stock disc\n"), std::string::npos) << r.err;

    // An instant budget above 256 is the setter's to refuse, with its line.
    select({{"instant", "true"}, {"instant_budget", "300"}}, {});
    r = run();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("kelvane: mod rejected disc speed (divisor 0, instant budget 300)\n"), std::string::npos)
        << r.err;
    // The refusal must also leave out the line that announces a divisor. The exit code above is
    // still 0, so a refused speed does not stop the boot.
    EXPECT_EQ(r.out.find("kelvane: disc speed divisor="), std::string::npos) << r.out;
}

TEST_F(ModBuiltinBoot, TheSessionResetLeavesTheRewindRequest) {
    select({{"multiplier", "8"}}, {{"buffer", "200"}, {"interval", "8"}});
    frontend_services_power_on_reset();
    std::string error;
    ASSERT_TRUE(Kelvane::mod_runtime_initialize(dir + "/mods", "GAME", 0, "", error)) << error;
    ASSERT_TRUE(Kelvane::mod_runtime_commit(dir + "/test.cue", error, true)) << error;
    int pad_mode = 0;
    // The per-boot reset sits between the commit and the query on purpose. If it cleared the
    // rewind request, the depth of 200 and interval of 8 expected below would be lost.
    ASSERT_TRUE(Kelvane::frontend_per_boot_reset(false, &pad_mode));
    PsxHostEnhRequests requests{};
    psx_host_enh_requests(&requests);
    EXPECT_EQ(requests.rewind_requested, 1);
    EXPECT_EQ(requests.rewind_depth, 200);
    EXPECT_EQ(requests.rewind_interval, 8);
    EXPECT_EQ(g_mod_disc_speed_divisor, 8);

    // A value the parser does not know falls back, and the next session
    // starts from a zeroed record.
    select({}, {{"buffer", "75"}, {"interval", "5"}});
    // Both values lie inside the manifest's ranges (75 in 1 to 500, 5 in 1 to 60), so the package
    // manager stores them and the fallback happens later, when the plugin's options are read.
    ASSERT_TRUE(Kelvane::mod_runtime_initialize(dir + "/mods", "GAME", 0, "", error)) << error;
    ASSERT_TRUE(Kelvane::mod_runtime_commit(dir + "/test.cue", error, true)) << error;
    ASSERT_TRUE(Kelvane::frontend_per_boot_reset(false, &pad_mode));
    // The record still holds 200 and 8 from the first query, so reading 50 and 15 proves that this
    // call wrote new values.
    psx_host_enh_requests(&requests);
    EXPECT_EQ(requests.rewind_depth, 50);
    EXPECT_EQ(requests.rewind_interval, 15);
    // This selection names no multiplier, and the expected 4 is the manifest default, not the 8
    // chosen for the first session.
    EXPECT_EQ(g_mod_disc_speed_divisor, 4);
    frontend_services_power_on_reset();
}

}  // namespace
