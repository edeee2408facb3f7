// The homebrew page (docs/homebrew.md) builds what it shows: its fenced blocks
// that name a file are written out as the page has them, its build script runs
// with the cross compiler, and the program prints the page's TTY line under
// psx-run (from the EXE and from the disc) and under brightmoor from the page's
// game.toml; and every key the game.toml readers take is on the page.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;
using namespace kelvane_test;

namespace {

// Every fenced block whose info string is "LANGUAGE NAME": NAME -> its text.
std::map<std::string, std::string> named_blocks(const std::string& page) {
    std::map<std::string, std::string> blocks;
    std::istringstream in(page);
    std::string line, name, body;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.rfind("```", 0) == 0) {
            if (inside) {
                if (!name.empty()) blocks[name] = body;
                inside = false;
                continue;
            }
            inside = true;
            body.clear();
            const std::string info = line.substr(3);
            const size_t space = info.find(' ');
            name = space == std::string::npos ? std::string() : info.substr(space + 1);
            continue;
        }
        if (inside) body += line + "\n";
    }
    return blocks;
}

// The "tty:" lines of a block.
std::vector<std::string> tty_lines(const std::string& block) {
    std::vector<std::string> lines;
    std::istringstream in(block);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("tty: ", 0) == 0) lines.push_back(line + "\n");
    return lines;
}

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

void expect_lines(const std::string& text, const std::vector<std::string>& lines, const char* what) {
    for (const std::string& l : lines) EXPECT_NE(text.find(l), std::string::npos) << what << " lacks " << l << text;
}

TEST(HomebrewPage, TheExampleBuildsFromThePageAndPrintsItsLine) {
    if (!on_path("mipsel-linux-gnu-gcc") || !on_path("mipsel-linux-gnu-objcopy"))
        GTEST_SKIP() << "no MIPS cross compiler (gcc-mipsel-linux-gnu)";
    const auto blocks = named_blocks(slurp(std::string(KELVANE_SOURCE_DIR) + "/docs/homebrew.md"));
    for (const char* name : {"crt0.S", "hello.ld", "hello.c", "build.sh", "game.toml", "output"})
        ASSERT_EQ(blocks.count(name), 1u) << "the page has no block " << name;
    const std::vector<std::string> expected = tty_lines(blocks.at("output"));
    ASSERT_FALSE(expected.empty());

    const std::string dir = test_out_dir();
    for (const auto& [name, text] : blocks) {
        if (name == "output") continue;
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
    }
    // The game.toml's paths are taken from this folder.
    std::ofstream(dir + "/.gitignore");

    const std::string path = std::string(KELVANE_TOOL_DIR) + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    const ToolRun built = run_program({"/bin/sh", {"-e", "build.sh"}, dir, true, {"PATH=" + path}, {}});
    ASSERT_EQ(built.exit_code, 0) << built.out << built.err;
    ASSERT_TRUE(fs::is_regular_file(dir + "/hello.exe"));
    ASSERT_TRUE(fs::is_regular_file(dir + "/hello.iso"));

    const ToolRun exe = run_psx_run({"--exe", dir + "/hello.exe", "--frames", "10"}, dir, {}, {"PSX_"});
    EXPECT_EQ(exe.exit_code, 0) << exe.out << exe.err;
    expect_lines(exe.err, expected, "psx-run --exe");

    const ToolRun disc = run_psx_run({"--disc", dir + "/hello.iso", "--frames", "180"}, dir, {}, {"PSX_"});
    EXPECT_EQ(disc.exit_code, 0) << disc.out << disc.err;
    expect_lines(disc.err, expected, "psx-run --disc");

    // brightmoor runs the disc game.toml names until it is stopped: the line first.
    const pid_t child = start_program({program_beside(dir),
                                       {"--headless", "--bios", std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin",
                                        "--game", dir + "/game.toml", "--no-launcher"},
                                       dir,
                                       true,
                                       {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"},
                                       {"PSX_"}});
    ASSERT_GT(child, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (slurp(dir + "/stderr.txt").find(expected.back()) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(child, SIGTERM);
    const ToolRun game = finish_program(child, dir);
    EXPECT_EQ(game.exit_code, 128 + SIGTERM) << game.err;  // a stopped run is no finished one
    EXPECT_NE(game.out.find("game.toml (Hello, HBRW-00001)"), std::string::npos) << game.out;
    expect_lines(game.err, expected, "brightmoor --game");
}

// The word as the page writes a key or value ("`key`" or a quoted "value"), or
// as a table's name inside a header ("[game]", "[[codegen.patch]]").
bool on_page(const std::string& page, const std::string& word) {
    if (page.find("`" + word + "`") != std::string::npos || page.find("\"" + word + "\"") != std::string::npos)
        return true;
    for (size_t at = page.find(word); at != std::string::npos; at = page.find(word, at + 1)) {
        const size_t end = at + word.size();
        if (at > 0 && end < page.size() && (page[at - 1] == '[' || page[at - 1] == '.') &&
            (page[end] == ']' || page[end] == '.'))
            return true;
    }
    return false;
}

TEST(HomebrewPage, EveryKeyTheGameTomlReadersTakeIsOnThePage) {
    const std::string page = slurp(std::string(KELVANE_SOURCE_DIR) + "/docs/homebrew.md");
    // The readers' literals of key shape: key and table names and the words a value may be.
    const std::regex literal("\"([a-z][a-z0-9_]*)\"");
    // A message's words split over two literals.
    const std::set<std::string> not_keys = {"together"};
    for (const char* file : {"game_config.cpp", "runtime_config.cpp", "widescreen_config.cpp", "site_tables.cpp",
                             "runtime_block_values.cpp"}) {
        std::string text = slurp((fs::path(KELVANE_SOURCE_DIR) / "runtime/config" / file).string());
        ASSERT_FALSE(text.empty()) << file;
        text = std::regex_replace(text, std::regex("//[^\n]*"), "");
        for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it) {
            const std::string word = (*it)[1];
            if (not_keys.count(word)) continue;
            EXPECT_TRUE(on_page(page, word)) << word << " (" << file << ") is not on the page";
        }
    }
}

}  // namespace
