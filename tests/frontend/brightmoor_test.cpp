// Runs the real program and checks its start-up phases from the outside.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int exit_code = -1;
    std::string out, err;
};

class Brightmoor : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(KELVANE_TEST_OUT_DIR) / ("brightmoor_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    RunResult run(const std::vector<std::string>& args) {
        const kelvane_test::ToolRun r = kelvane_test::run_program(
            {std::string(KELVANE_TOOL_DIR) + "/brightmoor", args, dir.string(), true, {"PSX_HEADLESS=1"}, {}});
        return RunResult{r.exit_code, r.out, r.err};
    }
    fs::path dir;
};

}  // namespace

TEST_F(Brightmoor, BannerCarriesTheBuildIdentity) {
    const RunResult r = run({"--audit-mod-plugins"});
    EXPECT_EQ(0u, r.err.find("kelvane: main() entered\n")) << r.err;
    const std::string key = "kelvane: execution=ENHANCED identity=";
    const size_t at = r.err.find(key);
    ASSERT_NE(std::string::npos, at) << r.err;
    const std::string identity = r.err.substr(at + key.size(), r.err.find('\n', at) - at - key.size());
    EXPECT_EQ(64u, identity.size()) << identity;
    EXPECT_EQ(std::string::npos, identity.find_first_not_of("0123456789abcdef")) << identity;
}

// The program's eleven built-in plug-ins survive the static link: a tree of
// manifests that declares them all passes; nothing checked never does.
const char* const k_builtin_ids[] = {
    "psx.8mb-ram",      "psx.bezel",       "psx.cd-speed",        "psx.crt-filter",          "psx.enhanced-audio",
    "psx.fast-loading", "psx.hd-textures", "psx.image-filtering", "psx.internal-resolution", "psx.pgxp",
    "psx.rewind",
};

TEST_F(Brightmoor, PluginAuditReportsManifestsAndPasses) {
    fs::create_directories(dir / "mods" / "a" / "1.0.0");
    std::ofstream manifest(dir / "mods" / "a" / "1.0.0" / "manifest.toml");
    manifest << "format_version = 11\nid = \"a\"\nversion = \"1.0.0\"\nname = \"A\"\n[[target]]\ngame_id = \"*\"\n"
             << "[[feature]]\nid = \"f\"\nname = \"F\"\n";
    for (const char* id : k_builtin_ids) manifest << "[[plugin]]\nfeature = \"f\"\nid = \"" << id << "\"\n";
    manifest.close();
    std::string undeclared;
    for (const char* id : k_builtin_ids) undeclared += std::string("  UNDECLARED (can never run): ") + id + "\n";
    fs::create_directories(dir / "broken");
    std::ofstream(dir / "broken" / "manifest.toml") << "[game\n";
    std::ofstream(dir / "game.toml") << "[game\n";
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string out;
    };
    const std::string broken_line = "  manifest error: broken/manifest.toml: ";
    const Case cases[] = {
        {{"--audit-mod-plugins", "mods"}, 0,
         "mod plugin audit: 1 manifest(s), 11 declared id(s), 11 registered id(s)\nmod plugin audit: PASS\n"},
        // Read before any configuration: a broken game.toml does not matter.
        {{"--game", "game.toml", "--audit-mod-plugins", "mods", "--x", "broken"}, 0,
         "mod plugin audit: 1 manifest(s), 11 declared id(s), 11 registered id(s)\nmod plugin audit: PASS\n"},
        {{"--audit-mod-plugins"}, 1,
         "mod plugin audit: 0 manifest(s), 0 declared id(s), 11 registered id(s)\n" + undeclared +
             "mod plugin audit: FAIL\n"},
        {{"--audit-mod-plugins", "/does/not/exist", "mods"}, 1,
         "mod plugin audit: 1 manifest(s), 11 declared id(s), 11 registered id(s)\n"
         "  manifest error: /does/not/exist: not a directory\nmod plugin audit: FAIL\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const RunResult r = run(c.args);
        EXPECT_EQ(c.exit_code, r.exit_code);
        EXPECT_EQ(c.out, r.out);
        EXPECT_EQ(std::string::npos, r.err.find("failed to load")) << r.err;
    }
    const RunResult r = run({"--audit-mod-plugins", "broken"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_NE(std::string::npos, r.out.find(broken_line)) << r.out;
    EXPECT_TRUE(r.out.ends_with("mod plugin audit: FAIL\n")) << r.out;
}

TEST_F(Brightmoor, BrokenGameConfigExitsWithItsMessage) {
    std::ofstream(dir / "game.toml") << "[game\nname = \n";
    const RunResult r = run({"--game", "game.toml"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_NE(std::string::npos, r.err.find("kelvane: failed to load --game game.toml: ")) << r.err;
}

TEST_F(Brightmoor, MissingRelativeGameConfigIsPassedOnAndFails) {
    const RunResult r = run({"--game", "nowhere/game.toml"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_NE(std::string::npos, r.err.find("kelvane: failed to load --game nowhere/game.toml: ")) << r.err;
}

TEST_F(Brightmoor, NoGameConfigKeepsTheDefaults) {
    const RunResult r = run({"--headless"});
    EXPECT_EQ(std::string::npos, r.out.find("loaded game config")) << r.out;
    EXPECT_EQ(std::string::npos, r.err.find("failed to load")) << r.err;
    // Without a BIOS named or remembered, a headless run cannot ask for one.
    EXPECT_EQ(1, r.exit_code);
    EXPECT_NE(std::string::npos, r.err.find("kelvane: no BIOS selected; exiting.\n")) << r.err;
}

TEST_F(Brightmoor, ADebugPortThatIsNotAPortNumberEndsWithExitTwo) {
    for (const char* port : {"70000", "abc"}) {
        const RunResult r = run({"--headless", "--debug-port", port});
        EXPECT_EQ(2, r.exit_code) << port;
        EXPECT_NE(std::string::npos, r.err.find(std::string("kelvane: --debug-port '") + port +
                                                "' is not a port number (0..65535)\n"))
            << r.err;
        EXPECT_EQ(std::string::npos, r.out.find("LISTENING")) << r.out;
        EXPECT_EQ(std::string::npos, r.err.find("no BIOS selected")) << "the run went on: " << r.err;
    }
}
