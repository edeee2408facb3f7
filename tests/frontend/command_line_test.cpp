/*
 * Calls parse_command_line() inside the test process and checks the CommandLine and
 * PsxNetplayConfig it fills. The fixture's parse() turns a list of strings into a main()-style
 * argv, and render() flattens both results into one line, so a table row can state just what
 * differs from a parse without arguments. The environment is shared by the whole process, so the
 * tests clear the variables they depend on, and parse() resets the cached switches before each
 * call. Path joining is checked against real files in a folder of the test's own.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/command_line.h"
#include "runtime/host/env.h"
#include "runtime/state/netplay.h"

namespace fs = std::filesystem;
using Kelvane::CommandLine;
using Kelvane::parse_command_line;

namespace {

// parse() replaces cli on every call but leaves net alone, so a test that parses netplay options
// more than once must restore the defaults itself.
class CommandLineTest : public ::testing::Test {
protected:
    // A PSX_HEADLESS or PSX_HIDDEN_WINDOW inherited from the shell would change the result of a
    // parse without arguments, so both are removed before anything else.
    void SetUp() override {
        ::unsetenv("PSX_HEADLESS");
        ::unsetenv("PSX_HIDDEN_WINDOW");
        dir = fs::path(KELVANE_TEST_OUT_DIR) / ("cmdline_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        psx_netplay_config_defaults(&net);
    }
    // Variables set by a test outlive the fixture object, so they are removed here as well, for
    // the tests that follow in this process.
    void TearDown() override {
        ::unsetenv("PSX_HEADLESS");
        ::unsetenv("PSX_HIDDEN_WINDOW");
        fs::remove_all(dir);
    }
    // Builds what main() would receive: {"--bios", "b.bin"} becomes argc 3 with "brightmoor",
    // "--bios", "b.bin" and a closing null pointer that argc does not count.
    void parse(std::vector<std::string> args, const char* regional_disc = nullptr) {
        // Replacing the strings invalidates what an earlier cli may point to. A value needed after
        // the next parse() has to be copied first, as str() does.
        storage = std::move(args);
        storage.insert(storage.begin(), "brightmoor");
        argv.clear();
        // Pointers are taken only once storage is complete, because inserting the program name
        // moves the strings, and short ones keep their characters inside the object that moves.
        for (std::string& s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        cli = CommandLine{};
        env_reset_for_test();  // the switches are read afresh for each parse
        parse_command_line(int(storage.size()), argv.data(), cli, net, regional_disc);
    }
    // The unnamed stream closes at the end of its statement, so the file exists by the time the
    // full path is returned.
    std::string touch(const std::string& name) {
        const fs::path p = dir / name;
        std::ofstream(p) << "x";
        return p.string();
    }
    fs::path dir;
    PsxNetplayConfig net{};
    CommandLine cli;
    // Owns the characters behind argv. It is a member, not a local of parse(), because cli holds
    // plain char pointers that the tests read after parse() has returned.
    std::vector<std::string> storage;
    std::vector<char*> argv;
};

std::string str(const char* s) { return s ? std::string(s) : std::string("<none>"); }

// One row per option: the arguments and what the parse must make of them.
struct OptionCase {
    std::vector<std::string> args;
    std::string expect;  // a short rendering of the changed values
};

std::string render(const CommandLine& c, const PsxNetplayConfig& n) {
    std::string r;
    r += "bios=" + str(c.bios) + (c.bios_from_command_line ? "+cli" : "") + (c.bios_explicit ? "+explicit" : "");
    r += " game=" + str(c.game) + " disc=" + str(c.disc) + " memcard=" + str(c.memcard_dir);
    r += " port=" + std::to_string(c.debug_port) + " renderer=" + std::to_string(c.renderer);
    r += " title=" + str(c.window_title);
    // Fixed positions, with a dash for off: forced, disc check, skipped. "-C-" is the disc check
    // alone. The win field below works the same way for headless, OpenGL and hidden window.
    r += std::string(" launcher=") + (c.launcher_forced ? "F" : "-") + (c.launcher_disc_check ? "C" : "-") +
         (c.launcher_skipped ? "S" : "-");
    r += " gm=" + std::to_string(c.game_mode);
    r += std::string(" win=") + (c.headless ? "H" : "-") + (c.headless_opengl ? "G" : "-") + (c.hidden_window ? "W" : "-");
    r += " net=" + std::to_string(n.enabled) + "," + std::to_string(n.slot) + "," + std::to_string(n.input_player) + "," +
         std::to_string(n.input_delay) + "," + std::to_string(n.session_id) + "," + n.bind + "," + n.peer;
    // Added only when something was refused, so the other rows need not mention it, and a refusal
    // nobody expected still breaks the comparison.
    if (!c.refused.empty()) r += " refused=" + c.refused;
    return r;
}

}  // namespace

// Each expected line is the no-argument rendering with one piece swapped, so a row also proves
// that its option left every other rendered value alone.
TEST_F(CommandLineTest, EveryOptionOfTheTable) {
    PsxNetplayConfig defaults;
    psx_netplay_config_defaults(&defaults);
    parse({});
    const std::string base = render(cli, net);
    // Swaps the first match only, so the searched piece must not occur earlier in the line. A
    // piece that is not found is reported as a failure, and the guard then keeps replace() from
    // throwing on npos.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string r = base;
        const size_t at = r.find(from);
        EXPECT_NE(std::string::npos, at) << from;
        if (at != std::string::npos) r.replace(at, from.size(), to);
        return r;
    };
    // Must be spelled exactly as render() writes its net part, or the search in with() fails for
    // each netplay row.
    const std::string net_base = " net=" + std::to_string(defaults.enabled) + "," + std::to_string(defaults.slot) + "," +
                                 std::to_string(defaults.input_player) + "," + std::to_string(defaults.input_delay) +
                                 "," + std::to_string(defaults.session_id) + "," + defaults.bind + "," + defaults.peer;
    // The leading 1 is the enabled flag: each netplay option tested through this helper also
    // switches netplay on, not just --netplay. The session id is unsigned because 4000000000 does
    // not fit a 32-bit int.
    auto net_with = [&](int slot, int player, int delay, unsigned sid, const std::string& bind, const std::string& peer) {
        return with(net_base, " net=1," + std::to_string(slot) + "," + std::to_string(player) + "," +
                                  std::to_string(delay) + "," + std::to_string(sid) + "," + bind + "," + peer);
    };
    // Some rows fix less obvious rules. After a refused port a valid one is still stored, but the
    // refusal stays. An unknown renderer name is consumed as the value, so the argument after
    // "metal" becomes the BIOS. Renderer names are case-sensitive, and an option lacking its value
    // changes nothing. A later --bios replaces an earlier choice, while a later plain argument
    // does not. A bind address of 100 characters is cut to 63.
    const std::vector<OptionCase> cases = {
        {{"--bios", "b.bin"}, with("bios=bios/OpenBIOS.BIN", "bios=b.bin+cli+explicit")},
        {{"b.bin"}, with("bios=bios/OpenBIOS.BIN", "bios=b.bin+cli+explicit")},
        {{""}, with("bios=bios/OpenBIOS.BIN", "bios=+cli+explicit")},
        {{"--game", "g.toml"}, with("game=<none>", "game=g.toml")},
        {{"--disc", "d.cue"}, with("disc=<none>", "disc=d.cue")},
        {{"--memcard-dir", "cards"}, with("memcard=<none>", "memcard=cards")},
        {{"--debug-port", "4370"}, with("port=-1", "port=4370")},
        {{"--debug-port", "0"}, with("port=-1", "port=0")},
        {{"--debug-port", "65535"}, with("port=-1", "port=65535")},
        // Not a port number: refused (the program exits 2), no port is opened.
        {{"--debug-port", "abc"}, base + " refused=kelvane: --debug-port 'abc' is not a port number (0..65535)"},
        {{"--debug-port", "  +12x"}, base + " refused=kelvane: --debug-port '  +12x' is not a port number (0..65535)"},
        {{"--debug-port", "12x"}, base + " refused=kelvane: --debug-port '12x' is not a port number (0..65535)"},
        {{"--debug-port", "-1"}, base + " refused=kelvane: --debug-port '-1' is not a port number (0..65535)"},
        {{"--debug-port", ""}, base + " refused=kelvane: --debug-port '' is not a port number (0..65535)"},
        {{"--debug-port", "65536"}, base + " refused=kelvane: --debug-port '65536' is not a port number (0..65535)"},
        {{"--debug-port", "99999999999999999999"},
         base + " refused=kelvane: --debug-port '99999999999999999999' is not a port number (0..65535)"},
        {{"--debug-port", "x", "--debug-port", "1"},
         with("port=-1", "port=1") + " refused=kelvane: --debug-port 'x' is not a port number (0..65535)"},
        {{"--renderer", "software"}, with("renderer=-1", "renderer=0")},
        {{"--renderer", "opengl"}, with("renderer=-1", "renderer=1")},
        {{"--renderer", "vulkan"}, with("renderer=-1", "renderer=2")},
        {{"--renderer", "OpenGL"}, base},
        {{"--renderer"}, base},
        {{"--renderer", "metal", "b.bin"}, with("bios=bios/OpenBIOS.BIN", "bios=b.bin+cli+explicit")},
        {{"--window-title", "My Game"}, with("title=<none>", "title=My Game")},
        {{"--netplay-query", "x", "--launcher-disc-check"}, with("launcher=---", "launcher=FC-")},
        {{"--launcher-disc-check"}, with("launcher=---", "launcher=-C-")},
        {{"--no-launcher"}, with("launcher=---", "launcher=--S")},
        {{"--game-mode"}, with("gm=-1", "gm=1")},
        {{"--no-game-mode"}, with("gm=-1", "gm=0")},
        {{"--game-mode", "--no-game-mode"}, with("gm=-1", "gm=0")},
        {{"--headless-opengl"}, with("launcher=--- gm=-1 win=---", "launcher=--S gm=-1 win=HG-")},
        {{"--headless"}, with("launcher=--- gm=-1 win=---", "launcher=--S gm=-1 win=H--")},
        {{"--hidden-window"}, with("launcher=--- gm=-1 win=---", "launcher=--S gm=-1 win=--W")},
        {{"--netplay"}, net_with(defaults.slot, defaults.input_player, defaults.input_delay, defaults.session_id,
                                 defaults.bind, defaults.peer)},
        {{"--net-slot", "2"}, net_with(2, defaults.input_player, defaults.input_delay, defaults.session_id,
                                       defaults.bind, defaults.peer)},
        {{"--net-input-player", "3"}, net_with(defaults.slot, 3, defaults.input_delay, defaults.session_id,
                                               defaults.bind, defaults.peer)},
        {{"--net-delay", "-4"}, net_with(defaults.slot, defaults.input_player, -4, defaults.session_id, defaults.bind,
                                         defaults.peer)},
        {{"--net-session-id", "4000000000"}, net_with(defaults.slot, defaults.input_player, defaults.input_delay,
                                                      4000000000u, defaults.bind, defaults.peer)},
        {{"--net-bind", "0.0.0.0:7000"}, net_with(defaults.slot, defaults.input_player, defaults.input_delay,
                                                  defaults.session_id, "0.0.0.0:7000", defaults.peer)},
        {{"--net-peer", "10.0.0.2:7000"}, net_with(defaults.slot, defaults.input_player, defaults.input_delay,
                                                   defaults.session_id, defaults.bind, "10.0.0.2:7000")},
        {{"--net-bind", std::string(100, 'a')}, net_with(defaults.slot, defaults.input_player, defaults.input_delay,
                                                         defaults.session_id, std::string(63, 'a'), defaults.peer)},
        {{"--unknown", "-x"}, base},
        {{"--bios"}, base},
        {{"--bios", "a.bin", "--bios", "c.bin"}, with("bios=bios/OpenBIOS.BIN", "bios=c.bin+cli+explicit")},
        {{"a.bin", "--bios", "c.bin"}, with("bios=bios/OpenBIOS.BIN", "bios=c.bin+cli+explicit")},
        {{"--bios", "a.bin", "extra"}, with("bios=bios/OpenBIOS.BIN", "bios=a.bin+cli+explicit")},
    };
    for (const OptionCase& c : cases) {
        // Without this, the first netplay row would leave its values in net and spoil each row
        // after it.
        psx_netplay_config_defaults(&net);
        std::string joined;
        // Brackets show where arguments begin and end: {"--bios", "b.bin"} is reported as
        // [--bios][b.bin], and an empty argument as [].
        for (const std::string& a : c.args) joined += "[" + a + "]";
        parse(c.args);
        EXPECT_EQ(c.expect, render(cli, net)) << joined;
    }
}

// The option acts through the process environment as well as through cli. The variable is removed
// first, so an inherited value cannot pass the test, and again afterwards, so it does not leak
// into later ones.
TEST_F(CommandLineTest, LauncherOptionSetsThePregameVariable) {
    ::unsetenv("VIVOVA_LAUNCHER_PREGAME");
    parse({"--launcher"});
    EXPECT_TRUE(cli.launcher_forced);
    ASSERT_NE(nullptr, std::getenv("VIVOVA_LAUNCHER_PREGAME"));
    EXPECT_STREQ("1", std::getenv("VIVOVA_LAUNCHER_PREGAME"));
    ::unsetenv("VIVOVA_LAUNCHER_PREGAME");
}

// An unquoted path with spaces arrives as several arguments. The parser joins them with single
// spaces, so "My", "Games" and "scph1001.bin" are tried as "My Games scph1001.bin", and what
// exists on disk decides how many belong together.
TEST_F(CommandLineTest, JoinedPathsTakeTheLongestExistingRun) {
    const std::string first = (dir / "My").string();
    const std::string full = touch("My Games scph1001.bin");
    // Only the full run exists.
    parse({"--bios", first, "Games", "scph1001.bin"});
    EXPECT_EQ(full, str(cli.bios));
    // The shorter run exists as a folder too: the longer one still wins.
    fs::create_directories(first);
    // The renderer option after the path shows that joining takes just the three pieces and that
    // parsing resumes at the right argument.
    parse({"--bios", first, "Games", "scph1001.bin", "--renderer", "opengl"});
    EXPECT_EQ(full, str(cli.bios));
    EXPECT_EQ(1, cli.renderer);
    // Only the folder exists: the rest is parsed on its own.
    fs::remove(full);
    // Capturing has to start before the parse, which prints its warnings as it goes. The BIOS is
    // already chosen, so each leftover piece gets a line of its own.
    testing::internal::CaptureStderr();
    parse({"--bios", first, "Games", "scph1001.bin"});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first, str(cli.bios));
    EXPECT_NE(std::string::npos, err.find("ignoring unexpected positional argument after BIOS selection: Games\n"));
    EXPECT_NE(std::string::npos, err.find("ignoring unexpected positional argument after BIOS selection: scph1001.bin\n"));
    // Nothing exists: the first argument alone.
    parse({"--game", "nope one", "two", "--disc", "x.cue"});
    EXPECT_EQ("nope one", str(cli.game));
    EXPECT_EQ("x.cue", str(cli.disc));
    // "two" was not joined to the game path, and no BIOS had been given, so it counts as the first
    // plain argument and becomes the BIOS.
    EXPECT_EQ("two", str(cli.bios));
}

// cli holds bare pointers, so text stored for an earlier option must not move when later options
// add more. Eighty path options leave room for such storage to grow several times, and the last
// value of each kind wins.
TEST_F(CommandLineTest, JoinedTextsStayValidAcrossManyPathOptions) {
    std::vector<std::string> args;
    for (int i = 0; i < 40; ++i) {
        args.push_back("--game");
        args.push_back("g" + std::to_string(i));
        args.push_back("--disc");
        args.push_back("d" + std::to_string(i));
    }
    parse(args);
    EXPECT_EQ("g39", str(cli.game));
    EXPECT_EQ("d39", str(cli.disc));
}

// Cutting 70000 down to 16 bits would give 70000 - 65536 = 4464, a valid port nobody asked for.
// The port must stay at -1 instead.
TEST_F(CommandLineTest, OutOfRangeDebugPortIsRefusedNotReplaced) {
    testing::internal::CaptureStderr();
    parse({"--debug-port", "70000"});
    // The program prints the refusal and exits; the parse itself says nothing.
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ("kelvane: --debug-port '70000' is not a port number (0..65535)", cli.refused);
    EXPECT_EQ(-1, cli.debug_port);
}

TEST_F(CommandLineTest, HeadlessAndHiddenWindowSwitches) {
    struct Case {
        const char* var;
        const char* value;
        bool headless, hidden, skipped;
    };
    // "01" counts as off although its numeric value is 1, while "yes" counts as on.
    // PSX_HIDDEN_WINDOW hides the window without skipping the launcher, unlike the --hidden-window
    // option, which does both.
    const Case cases[] = {
        {"PSX_HEADLESS", "1", true, false, true},     {"PSX_HEADLESS", "0", false, false, false},
        {"PSX_HEADLESS", "", false, false, false},    {"PSX_HEADLESS", "yes", true, false, true},
        {"PSX_HEADLESS", "01", false, false, false},  {"PSX_HIDDEN_WINDOW", "1", false, true, false},
        {"PSX_HIDDEN_WINDOW", "0", false, false, false},
    };
    // Each row removes its variable again, so the next starts with neither set. The new value is
    // seen because parse() resets the cached switches.
    for (const Case& c : cases) {
        ::setenv(c.var, c.value, 1);
        parse({});
        EXPECT_EQ(c.headless, cli.headless) << c.var << "=" << c.value;
        EXPECT_EQ(c.hidden, cli.hidden_window) << c.var << "=" << c.value;
        EXPECT_EQ(c.skipped, cli.launcher_skipped) << c.var << "=" << c.value;
        ::unsetenv(c.var);
    }
}

// The regional disc is a fallback that --disc overrides. An empty one counts as none and leaves
// the pointer null, not aimed at an empty string.
TEST_F(CommandLineTest, RegionalDiscOnlyWithoutDiscOption) {
    parse({}, "/discs/a.cue");
    EXPECT_EQ("/discs/a.cue", str(cli.disc));
    parse({"--disc", "b.cue"}, "/discs/a.cue");
    EXPECT_EQ("b.cue", str(cli.disc));
    parse({}, "");
    EXPECT_EQ(nullptr, cli.disc);
}
