// The configuration step inside the real program: brightmoor --headless with
// a game.toml of every table prints the applied values' lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/frontend/apply_sample.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

// Runs the real program as a child process and checks what the configuration step prints. The
// fixture gives each test a temporary folder, and run() writes game.toml there, starts the
// headless program and hands back its stdout, stderr and exit code. The tests search those two
// streams for whole lines or telling parts of them, so the wording and the stream of each line are
// part of what is checked. The TOML comes from the shared sample, which one test edits before use.
class ApplyProcess : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folders. Ids are reused, so a folder left by a killed run is cleared first.
        dir = fs::temp_directory_path() / ("kelvane-apply-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    kelvane_test::ToolRun run(const std::string& toml, const std::vector<std::string>& env) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the program starts to read it.
        std::ofstream(dir / "game.toml") << toml;
        std::vector<std::string> env_add = {"PSX_HEADLESS=1"};
        env_add.insert(env_add.end(), env.begin(), env.end());
        return kelvane_test::run_program({kelvane_test::program_beside(dir.string()),
                                          {"--headless", "--game", "game.toml"},
                                          dir.string(),
                                          true,
                                          env_add,
                                          {"PSX_"}});
    }
    fs::path dir;
};

}  // namespace

TEST_F(ApplyProcess, HeadlessRunPrintsTheAppliedValues) {
    const kelvane_test::ToolRun r = run(kelvane_test::apply_sample_game_toml(), {});
    // The program's copy finds game.toml beside itself and names it so.
    const std::string loaded =
        "kelvane: loaded game config " + (dir / "game.toml").string() + " (Apply Sample, SLUS-01234)\n";
    // The array is in the order the program must print the lines. The floor line stops after
    // "text_image_lo = 0x", so the digits that follow are left open.
    const std::string out_lines[] = {
        "kelvane: game.toml [runtime] turbo_loads / offer_turbo_loads is DEPRECATED and ignored; load acceleration is "
        "off unless the player enables the \"Fast Loading (host pacing)\" mod. Remove the key from game.toml.\n",
        "kelvane: idle_skip enabled\n",
        "kelvane: idle_skip store-counter loops on, 1 audited site(s)\n",
        "kelvane: EXPERIMENTAL JogCon force feedback on by the title's default (wheels only; the player setting "
        "overrides)\n",
        "kelvane: overlay_region_floor = 0x20000 (game text end), text_image_lo = 0x",
        loaded,
    };
    size_t at = 0;
    for (const std::string& line : out_lines) {
        // Each search starts at the previous hit, so a line printed too early counts as missing.
        // After a miss the position stays where it was, and the remaining lines still get a fair
        // check.
        const size_t found = r.out.find(line, at);
        EXPECT_NE(std::string::npos, found) << line << "\n--- stdout:\n" << r.out;
        if (found != std::string::npos) at = found;
    }
    EXPECT_NE(std::string::npos,
              r.err.find("[timing] guest_cycle_scale 2, RAM gate (instructions charge 1/2 of their guest cycles; "
                         "VBlank/timers/CD/SPU/DMA unchanged)\n"))
        << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("failed to load")) << r.err;
    // The boot stops later, at the disc, with its own message.
    EXPECT_NE(std::string::npos, r.err.find("kelvane: no disc image selected; exiting.\n")) << r.err;
    // The sample names disc images that are never created in the folder, so a run that got through
    // the configuration still ends with 1.
    EXPECT_EQ(1, r.exit_code);
}

TEST_F(ApplyProcess, EnvironmentOverridesReachTheLines) {
    // The sample holds idle_skip true, scale 2 and floor 0x20000. Each variable here differs from
    // its value, so a match can only come from the environment.
    const kelvane_test::ToolRun r =
        run(kelvane_test::apply_sample_game_toml(),
            {"PSX_IDLE_SKIP=0", "PSX_GUEST_CYCLE_SCALE=4", "PSX_OVERLAY_REGION_FLOOR=0x180000"});
    EXPECT_NE(std::string::npos, r.out.find("kelvane: idle_skip disabled (environment override)\n")) << r.out;
    // The sample still turns store counters on with one site; with idle_skip off, that line must
    // not appear at all.
    EXPECT_EQ(std::string::npos, r.out.find("store-counter")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("kelvane: overlay_region_floor = 0x180000 (game text end)")) << r.out;
    EXPECT_NE(std::string::npos, r.err.find("[timing] guest_cycle_scale 4, RAM gate (instructions charge 1/4")) << r.err;
}

// A game.toml may leave out its id: the lines that name the game leave no
// empty slot for it.
TEST_F(ApplyProcess, AGameWithoutAnIdLeavesNoEmptyNameInALine) {
    std::string toml = kelvane_test::apply_sample_game_toml();
    const size_t id = toml.find("\nid = ");
    ASSERT_NE(std::string::npos, id);
    // Removes the whole line with its newline. The key and value take 17 characters, the next
    // newline is 18 past the one found, and 18 characters go, starting one after it.
    toml.erase(id + 1, toml.find('\n', id + 1) - id);
    // The chosen disc is tagged with another game's id, which brings out the second line that
    // would name this game.
    std::ofstream(dir / "settings.toml") << "[disc]\npath = \"other.cue\"\ngame = \"SLUS-09999\"\n";
    const kelvane_test::ToolRun r = run(toml, {});
    EXPECT_NE(std::string::npos,
              r.out.find("kelvane: loaded game config " + (dir / "game.toml").string() + " (Apply Sample)\n"))
        << r.out << r.err;
    EXPECT_NE(std::string::npos,
              r.out.find("kelvane: settings.toml [disc] was chosen for SLUS-09999; booting this game's own disc\n"))
        << r.out;
    // These two fragments are what an empty id would leave behind: "(Apply Sample, )" and a
    // possessive with nothing before it.
    EXPECT_EQ(std::string::npos, r.out.find(", )")) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find(" 's ")) << r.out;
}
