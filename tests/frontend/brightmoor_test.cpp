// Runs the real program and checks its start-up phases from the outside.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int exit_code = -1;
    std::string out, err;
};

std::string read_all(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

class Brightmoor : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(KELVANE_TEST_OUT_DIR) / ("brightmoor_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    RunResult run(const std::vector<std::string>& args) {
        const std::string exe = std::string(KELVANE_TOOL_DIR) + "/brightmoor";
        const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
        pid_t child = fork();
        if (child == 0) {
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (o < 0 || e < 0 || ::chdir(dir.c_str()) != 0) _exit(120);
            ::dup2(o, 1);
            ::dup2(e, 2);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(exe.c_str()));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::setenv("PSX_HEADLESS", "1", 1);
            ::execv(exe.c_str(), argv.data());
            _exit(121);
        }
        RunResult r;
        int status = 0;
        if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
        r.out = read_all(out);
        r.err = read_all(err);
        return r;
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

TEST_F(Brightmoor, PluginAuditWithoutFoldersFails) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--audit-mod-plugins"},
          std::vector<std::string>{"--game", "broken.toml", "--audit-mod-plugins", "--x", "mods"}}) {
        std::ofstream(dir / "broken.toml") << "[game\n";
        const RunResult r = run(args);
        EXPECT_EQ(1, r.exit_code);
        EXPECT_EQ("mod plugin audit: 0 manifest(s), 0 declared id(s), 0 registered id(s)\n"
                  "mod plugin audit: FAIL\n",
                  r.out);
        EXPECT_EQ(std::string::npos, r.err.find("failed to load")) << r.err;
    }
}

TEST_F(Brightmoor, PluginAuditWithAFolderAndNothingRegisteredPasses) {
    fs::create_directories(dir / "mods");
    const RunResult r = run({"--audit-mod-plugins", "mods"});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_NE(std::string::npos, r.out.find("mod plugin audit: PASS\n")) << r.out;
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

TEST_F(Brightmoor, DebugPortOutOfRangeIsReported) {
    const RunResult r = run({"--debug-port", "70000"});
    EXPECT_NE(std::string::npos, r.err.find("kelvane: --debug-port 70000 out of range; using the default port\n"))
        << r.err;
}
