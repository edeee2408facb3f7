// The worker's built compile command, compiler.txt and the blocklist seed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/overlay/native_policy.h"
#include "runtime/overlay/overlay_worker_command.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Kelvane::OverlayCompileInputs;

// Inputs shared by the command cases, with the tier, compiler and config left for each case to
// set. The store path holds spaces, quotes and a shell expression to show that such text is passed
// through unchanged.
OverlayCompileInputs inputs() {
    OverlayCompileInputs in;
    in.toolchain = "/x/overlay_toolchain";
    in.cache = "/x/cache";
    in.capture_store = "/p/caps $(touch y) \"q\".json";
    return in;
}

TEST(OverlayWorkerCommand, QuotesWithoutEscaping) {
    // The inner quotes stay as they are: five characters become seven.
    EXPECT_EQ(Kelvane::quote_command_arg("a \"b\""), "\"a \"b\"\"");
    // An empty argument still gives a pair of quotes, so it keeps its place on the line.
    EXPECT_EQ(Kelvane::quote_command_arg(""), "\"\"");
}

TEST(OverlayWorkerCommand, BuildsTheArgumentsInOrderForEachTier) {
    struct Case {
        bool tcc, cps;
        const char* compiler_path;
        const char* config;
        // What follows the arguments common to all cases, as separate unquoted items.
        std::vector<std::string> tail;
        // The same tail as one line of text, where paths are quoted and flags and tier names are
        // not.
        const char* display_tail;
    };
    // Without a compiler path no --gcc is passed. The tcc case passes the toolchain's own tcc and
    // drops the compiler path it was given.
    const Case cases[] = {
        {false, false, "", "", {"--compiler", "gcc"}, " --compiler gcc"},
        {false, true, "/usr/bin/gcc-12", "/p/game.toml",
         {"--cps", "--compiler", "gcc", "--gcc", "/usr/bin/gcc-12"},
         " --cps --compiler gcc --gcc \"/usr/bin/gcc-12\""},
        {true, false, "/ignored", "", {"--compiler", "tcc", "--tcc", "/x/overlay_toolchain/tcc/tcc"},
         " --compiler tcc --tcc \"/x/overlay_toolchain/tcc/tcc\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display_tail);
        OverlayCompileInputs in = inputs();
        in.tcc = c.tcc;
        in.cps = c.cps;
        in.compiler_path = c.compiler_path;
        in.config_path = c.config;
        // An empty config path becomes the bare name game.toml.
        const std::string toml = *c.config ? c.config : "game.toml";
        std::vector<std::string> want = {"/x/overlay_toolchain/python/bin/python3",
                                         "/x/overlay_toolchain/compile_overlays.py",
                                         "--captures",
                                         in.capture_store,
                                         "--game-toml",
                                         toml,
                                         "--codegen",
                                         "/x/overlay_toolchain/kelvane-game",
                                         "--runtime-include",
                                         "/x/overlay_toolchain/include",
                                         "--project-root",
                                         "/x/overlay_toolchain",
                                         "--out-dir",
                                         "/x/cache"};
        want.insert(want.end(), c.tail.begin(), c.tail.end());
        const auto cmd = Kelvane::build_overlay_compile_command(in);
        EXPECT_EQ(cmd.argv, want);
        // The display form holds the same arguments in the same order. The quotes inside the store
        // path are not escaped here either.
        const std::string head =
            "\"/x/overlay_toolchain/python/bin/python3\" \"/x/overlay_toolchain/compile_overlays.py\" --captures \"" +
            in.capture_store + "\" --game-toml \"" + toml +
            "\" --codegen \"/x/overlay_toolchain/kelvane-game\" --runtime-include \"/x/overlay_toolchain/include\""
            " --project-root \"/x/overlay_toolchain\" --out-dir \"/x/cache\"";
        EXPECT_EQ(cmd.display, head + c.display_tail);
    }
}

class NamedCompiler : public ::testing::Test {
protected:
    kelvane_test::ScratchDir scratch{"kwc-"};
    fs::path dir;
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path();
        // An empty file will do, because the lookup asks only whether the entry exists.
        std::ofstream(dir / "cc-real") << "";
    }
    // Binary mode keeps "\r\n" as written on every platform. Opening the file truncates it, so
    // each case replaces the text of the one before.
    void write(const std::string& text) { std::ofstream(dir / "compiler.txt", std::ios::binary) << text; }
};

TEST_F(NamedCompiler, FirstLineNamesAnExistingEntry) {
    const std::string real = (dir / "cc-real").string();
    struct Case {
        std::string text;
        std::string want;
    };
    // Trailing spaces and the carriage return are cut before the existence check, so a path ending
    // in a tab names nothing. The second line is not a fallback: a blank first line gives "" even
    // when the next one names a real file.
    const Case cases[] = {
        {real + "\n/other\n", real},
        {real + "  \r\n", real},
        {real + "\t\n", ""},  // the tab stays
        {(dir / "missing").string() + "\n", ""},
        {"\n" + real + "\n", ""},
        {"   \r\n", ""},
        {dir.string(), dir.string()},  // any kind of entry
    };
    // Has to come before the first write, while the folder still has no compiler.txt.
    EXPECT_EQ(Kelvane::overlay_toolchain_named_compiler(dir), "");  // no file
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write(c.text);
        EXPECT_EQ(Kelvane::overlay_toolchain_named_compiler(dir), c.want);
    }
}

TEST(OverlayWorkerBlocklist, SeedsInOrderAndCountsTheWord) {
    struct Case {
        std::vector<uint32_t> list;
        const char* line;
    };
    const Case cases[] = {
        {{}, ""},
        {{0x80100000u}, "kelvane: overlay native blocklist seeded with 1 entry\n"},
        {{0x80100000u, 0x80100040u}, "kelvane: overlay native blocklist seeded with 2 entries\n"},
    };
    for (const Case& c : cases) {
        // The blocklist outlives a case, so it is emptied first; otherwise the entries of earlier
        // cases would be counted too.
        overlay_loader_native_block_clear();
        testing::internal::CaptureStdout();
        Kelvane::overlay_worker_seed_blocklist(c.list);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        // Four slots leave room beyond the longest case, so a surplus entry would show in the
        // returned count.
        uint32_t got[4] = {};
        ASSERT_EQ(overlay_loader_native_block_list(got, 4), int(c.list.size()));
        // The mask drops the segment bits: 0x80100040 is read back as 0x00100040, at the same
        // position as in the seed.
        for (size_t i = 0; i < c.list.size(); ++i) EXPECT_EQ(got[i], c.list[i] & 0x1FFFFFFFu);  // kept physical
    }
    overlay_loader_native_block_clear();
}

}  // namespace
