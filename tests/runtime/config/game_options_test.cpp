/*
 * Exercises persistent game options from both ends: the loader that turns [[option]] tables of a
 * TOML file into records, and the runtime functions that arm memory cells and keep their values in
 * a text file. Configuring reads the values file; a later store to an armed cell then gives the
 * saved value in place of the game's own; saving writes the cells' current memory back. Free
 * functions share that state, so the fixture starts from power-on memory and resets the options
 * afterwards.
 */
#include "runtime/config/game_options.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/core/memory/memory.h"
#include "tests/runtime/config/config_fixture.h"

namespace fs = std::filesystem;
using Kelvane::GameOption;
using Kelvane::load_game_options;
using kelvane_test::TempProject;

namespace {

// Binary mode keeps line ends as written, so comparisons are byte for byte. A file that can't be
// opened reads as an empty string.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string error_of(const fs::path& p) {
    try {
        load_game_options(p);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

const std::string k_header = "# Persistent game options (issue #5). Written by the runtime on exit.\nformat_version=1\n";

// Cells declared at 0x80100000 (1 byte, 0..15), 0x80100002 (2 bytes) and
// 0x00100004 (1 byte, any value).
struct Cells {
    std::string path;
    uint32_t addrs[3] = {0x80100000u, 0x80100002u, 0x00100004u};
    uint8_t sizes[3] = {1, 2, 1};
    const char* names[3] = {"volume", "speed", "mode"};
    int32_t mins[3] = {0, INT32_MIN, INT32_MIN};
    int32_t maxs[3] = {15, INT32_MAX, INT32_MAX};
    int configure() { return game_options_configure(path.c_str(), addrs, sizes, names, mins, maxs, 3); }
};

std::string json() {
    char buf[4096];
    const int n = game_options_debug_json(buf, sizeof buf);
    return std::string(buf, size_t(n));
}

class GameOptionCells : public ::testing::Test {
protected:
    void SetUp() override {
        memory_power_on_reset();
        cells.path = (proj.dir() / "game.options").string();
    }
    // The options outlive the fixture object; without this the next test could begin with this
    // test's cells still armed.
    void TearDown() override { game_options_reset_for_test(); }
    TempProject proj;
    Cells cells;
};

}  // namespace

TEST(GameOptionsFile, DeclarationsLoadInFileOrder) {
    TempProject p;
    const auto f = p.write("game_options.toml", R"(title = "ignored"
[[option]]
name = "volume"
addr = "0x80100000"
size = 1
max = 15
[[option]]
name = "speed"
addr = "80100002"
size = 2
init_store_pc = "80012340"
min = -5
max = 5
[[option]]
name = "lonely_min"
addr = "80100004"
size = 1
min = 9
)");
    // max alone makes a range and min then starts at 0, giving volume 0..15. min alone makes none:
    // lonely_min loads with has_range false and its 9 is dropped.
    const auto opts = load_game_options(f).options;
    ASSERT_EQ(3u, opts.size());
    EXPECT_EQ("volume", opts[0].name);
    EXPECT_EQ(0x80100000u, opts[0].addr);
    EXPECT_EQ(1, opts[0].size);
    EXPECT_EQ(0u, opts[0].init_store_pc);
    EXPECT_TRUE(opts[0].has_range);
    EXPECT_EQ(0, opts[0].min);
    EXPECT_EQ(15, opts[0].max);
    EXPECT_EQ(0x80100002u, opts[1].addr);  // with and without "0x" alike
    EXPECT_EQ(0x80012340u, opts[1].init_store_pc);
    EXPECT_EQ(-5, opts[1].min);
    EXPECT_FALSE(opts[2].has_range);
    EXPECT_EQ(0, opts[2].min);
    EXPECT_TRUE(load_game_options(p.dir() / "missing.toml").options.empty());
    EXPECT_TRUE(load_game_options("").options.empty());
    EXPECT_TRUE(load_game_options(p.write("empty.toml", "a = 1\n")).options.empty());
}

TEST(GameOptionsFile, BrokenDeclarationsThrowNamingTheOption) {
    struct Case {
        std::string text;
        std::string message;  // "" when only a throw is required (the reader's own error)
    };
    const std::string head = "[[option]]\nname = \"vol\"\n";
    // 2148532224 is 0x80100000 as an integer, yet it is refused because addr must be a string.
    // 1FFFFFFFF has nine hex digits, more than 32 bits hold, and gives the same message as text
    // that is no number.
    const Case cases[] = {
        {head + "addr = \"80100000\"\nsize = 4\n", "game_options [[option]] 'vol' size must be 1 or 2: 4"},
        {head + "addr = \"80100000\"\nsize = 0\n", "game_options [[option]] 'vol' size must be 1 or 2: 0"},
        {head + "addr = \"80100000\"\nsize = 1\nmax = 3\nmin = 5\n", "game_options 'vol' max (3) < min (5)"},
        {head + "addr = \"zz\"\nsize = 1\n",
         "config field 'game_options [[option]] 'vol' addr': expected hex string, got 'zz' (stoul)"},
        {head + "addr = \"1FFFFFFFF\"\nsize = 1\n",
         "config field 'game_options [[option]] 'vol' addr': expected hex string, got '1FFFFFFFF' (stoul)"},
        {head + "addr = \"80100000\"\nsize = 1\ninit_store_pc = \"q\"\n",
         "config field 'game_options 'vol' init_store_pc': expected hex string, got 'q' (stoul)"},
        {head + "addr = 2148532224\nsize = 1\n", ""},
        {head + "size = 1\n", ""},
        {"[[option]]\naddr = \"80100000\"\nsize = 1\n", ""},
        {head + "addr = \"80100000\"\nsize = \"1\"\n", ""},
        {"option = 3\n", ""},
        {"[[option\n", ""},
    };
    TempProject p;
    for (const Case& c : cases) {
        const std::string e = error_of(p.write("game_options.toml", c.text));
        if (c.message.empty())
            EXPECT_NE("", e) << c.text;
        else
            EXPECT_EQ(c.message, e) << c.text;
    }
}

TEST_F(GameOptionCells, SavedValuesComeBackOnTheNextConfigure) {
    EXPECT_EQ(3, cells.configure());
    EXPECT_EQ(5u, psx_game_option_store(0x80100000u, 5));  // no file yet
    psx_write_byte(0x80100000u, 7);
    // Low byte first: 0x34 and 0x12 form 0x1234, saved as speed=4660.
    psx_write_byte(0x80100002u, 0x34);
    psx_write_byte(0x80100003u, 0x12);
    game_options_save_now();
    EXPECT_EQ(k_header + "volume=7\nspeed=4660\nmode=0\n", read_text(cells.path));

    // Memory is reset, so the 7, 4660 and 0 below can come only from the values file.
    memory_power_on_reset();
    cells.configure();
    EXPECT_EQ(7u, psx_game_option_store(0x80100000u, 1));
    EXPECT_EQ(7u, psx_game_option_store(0x00100000u, 1));  // any segment
    EXPECT_EQ(7u, psx_game_option_store(0xA0100000u, 1));
    EXPECT_EQ(4660u, psx_game_option_store(0x80100002u, 9));
    EXPECT_EQ(0u, psx_game_option_store(0x80100004u, 9));  // KSEG0 store to a cell declared physical
    EXPECT_EQ(9u, psx_game_option_store(0x80100008u, 9));  // no cell there
    EXPECT_NE(std::string::npos, json().find("\"have_file\":1,\"fopen\":1,\"matched\":3,\"rejected\":0"));
}

TEST_F(GameOptionCells, ValuesFileLinesAreCheckedOneByOne) {
    struct Case {
        std::string file;
        uint32_t volume;  // what a store of 99 to the volume cell gives
        const char* counters;
    };
    // 99 is above the volume limit, so getting it back shows that no saved volume was loaded. 0x10
    // is 16 and over the limit; 017 is octal 15 and fits. A leading space makes the name differ,
    // text after the digits is ignored, and a line rejected for -1 does not stop a later volume=4.
    // format_version=2 drops the values that follow it.
    const Case cases[] = {
        {"volume=0x10\n", 99, "\"have_file\":0,\"fopen\":1,\"matched\":0,\"rejected\":1,\"version_rejected\":0"},
        {"volume=017\n", 15, "\"have_file\":1,\"fopen\":1,\"matched\":1,\"rejected\":0"},
        {" volume=3\nmode=1\n", 99, "\"have_file\":1,\"fopen\":1,\"matched\":1,\"rejected\":0"},
        {"format_version=2\nvolume=3\n", 99, "\"have_file\":0,\"fopen\":1,\"matched\":0,\"rejected\":0,\"version_rejected\":1"},
        {"# c\n\nvolume\nunknown=4\nvolume=2junk\n", 2, "\"have_file\":1,\"fopen\":1,\"matched\":1"},
        {"volume=-1\nvolume=4\n", 4, "\"matched\":1,\"rejected\":1"},
    };
    for (const Case& c : cases) {
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before configure reads it.
        std::ofstream(cells.path, std::ios::binary) << c.file;
        cells.configure();
        EXPECT_EQ(c.volume, psx_game_option_store(0x80100000u, 99)) << c.file;
        EXPECT_NE(std::string::npos, json().find(c.counters)) << c.file << json();
    }
    fs::remove(cells.path);
    cells.configure();
    EXPECT_NE(std::string::npos, json().find("\"have_file\":0,\"fopen\":0"));
}

TEST_F(GameOptionCells, NothingIsWrittenForZeroCellsWithoutAFile) {
    cells.configure();
    game_options_save_now();
    EXPECT_FALSE(fs::exists(cells.path));
}

TEST_F(GameOptionCells, OnlyTheFirst32DeclarationsAreArmed) {
    std::vector<uint32_t> addrs(40);
    std::vector<uint8_t> sizes(40, 1);
    std::vector<std::string> names(40);
    std::vector<const char*> name_ptrs(40);
    for (int i = 0; i < 40; ++i) {
        addrs[i] = 0x80100000u + uint32_t(i);
        names[i] = "o" + std::to_string(i);
        name_ptrs[i] = names[i].c_str();
    }
    name_ptrs[1] = nullptr;  // named "f"
    names[2] = std::string(40, 'n');  // cut to 31 characters
    // Assigning the 40 characters may move the string's storage, so the pointer taken in the loop
    // must be renewed.
    name_ptrs[2] = names[2].c_str();
    EXPECT_EQ(32, game_options_configure(cells.path.c_str(), addrs.data(), sizes.data(), name_ptrs.data(), nullptr,
                                         nullptr, 40));
    // One cell must be nonzero, or the save would write no file and the text below would be empty.
    psx_write_byte(0x80100000u, 1);
    game_options_save_now();
    const std::string text = read_text(cells.path);
    EXPECT_NE(std::string::npos, text.find("\no31=0\n"));
    EXPECT_EQ(std::string::npos, text.find("o32="));
    // Cells are saved in declaration order: index 1 without a name, then index 2 with its cut
    // name.
    EXPECT_NE(std::string::npos, text.find("\nf=0\n" + std::string(31, 'n') + "=0\n"));
    EXPECT_NE(std::string::npos, json().find("\"count\":32"));
}

TEST_F(GameOptionCells, DebugJsonEscapesAndNeverOverstatesItsLength) {
    // On POSIX the backslash is an ordinary character, so this is one directory named with a quote
    // and a backslash. In the JSON the quote is escaped and the backslash becomes a slash.
    const std::string odd_dir = (proj.dir() / "a\"b\\c").string();
    fs::create_directories(odd_dir);
    cells.path = odd_dir + "/game.options";
    const char* names[3] = {"vo\"l", "sp\\d", "m\x01"};
    game_options_configure(cells.path.c_str(), cells.addrs, cells.sizes, names, nullptr, nullptr, 3);
    const std::string j = json();
    EXPECT_NE(std::string::npos, j.find("a\\\"b/c/game.options\"")) << j;
    EXPECT_NE(std::string::npos, j.find("\"name\":\"vo\\\"l\"")) << j;
    EXPECT_NE(std::string::npos, j.find("\"name\":\"sp\\\\d\"")) << j;
    EXPECT_NE(std::string::npos, j.find("\"name\":\"m\\u0001\"")) << j;
    EXPECT_NE(std::string::npos, j.find("{\"name\":\"vo\\\"l\",\"addr\":\"0x80100000\",\"size\":1,\"min\":-2147483648,"
                                        "\"max\":2147483647,\"loaded\":0,\"valid\":0,\"cur\":0}"))
        << j;
    EXPECT_EQ("]}", j.substr(j.size() - 2));
    // Capacity 1 has room for the terminator only, j.size() is one byte short, and j.size() + 1
    // just holds the full text.
    for (const size_t cap : {size_t(1), size_t(10), size_t(100), j.size(), j.size() + 1}) {
        std::vector<char> buf(cap + 8, '#');
        const int n = game_options_debug_json(buf.data(), cap);
        // The result counts the characters stored, unlike snprintf, which returns the length it
        // would have needed.
        EXPECT_LT(size_t(n), cap) << cap;
        EXPECT_EQ('\0', buf[size_t(n)]);
        EXPECT_EQ('#', buf[cap]);  // nothing past the capacity
        EXPECT_EQ(j.substr(0, size_t(n)), std::string(buf.data(), size_t(n)));
    }
    EXPECT_EQ(0, game_options_debug_json(nullptr, 0));
}

TEST_F(GameOptionCells, KilledSaveLeavesTheOldOrTheNewFile) {
    std::vector<uint32_t> addrs(32);
    std::vector<uint8_t> sizes(32, 2);
    std::vector<std::string> names(32);
    std::vector<const char*> ptrs(32);
    for (int i = 0; i < 32; ++i) {
        addrs[i] = 0x80100000u + 2 * uint32_t(i);
        // 28 letters and at most two digits make 30 characters, under the 31 kept, so the number
        // survives and the names stay distinct after the letters repeat at 26.
        names[i] = std::string(28, char('a' + i % 26)) + std::to_string(i);
        ptrs[i] = names[i].c_str();
    }
    game_options_configure(cells.path.c_str(), addrs.data(), sizes.data(), ptrs.data(), nullptr, nullptr, 32);
    auto fill = [&](uint32_t v) {
        for (int i = 0; i < 32; ++i) psx_write_half(addrs[i], v);
    };
    fill(0x1111);
    game_options_save_now();
    const std::string a = read_text(cells.path);
    fill(0x2222);
    game_options_save_now();
    const std::string b = read_text(cells.path);
    for (int round = 0; round < 6; ++round) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The loop has no exit, so the child can't fall through into the rest of the test; the
            // signal has to end it.
            for (uint32_t i = 0;; ++i) {
                fill(i % 2 ? 0x1111 : 0x2222);
                game_options_save_now();
            }
        }
        // The delay grows from 2 ms to 17 ms, so the kills land at different points of the save
        // loop.
        usleep(2000 + 3000 * round);
        kill(pid, SIGKILL);
        int status = 0;
        // Reaping the child first guarantees that it is no longer writing when the file is read.
        waitpid(pid, &status, 0);
        const std::string now = read_text(cells.path);
        EXPECT_TRUE(now == a || now == b) << "round " << round;
    }
}
