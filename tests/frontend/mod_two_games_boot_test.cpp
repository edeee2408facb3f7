// One mods/ folder and one state.toml for two plain discs beside a copy of the
// program: each disc is targeted by the id the program prints for it (its
// name), a mod for one disc never stops the other, a mod naming this disc
// with another image still refuses, the worked package of mods/manifest.md,
// taken from the document's own text, changes what the guest prints, and an
// HD texture pack spelt "Replacements/" passes the launch's install check.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "render/hd_textures/duck_texture_pack.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/support/hd_pack_writer.h"
#include "tests/support/texture_image_writer.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;
using namespace kelvane_test;

namespace {

// A feature package whose one literal patch turns "stock" into `word` in the
// probe's text, for the game `game_id`; `disc_sha256` narrows it to one image.
std::string word_package(const std::string& id, const std::string& game_id, const std::string& word_hex,
                         const std::string& disc_sha256 = "") {
    return "format_version = 3\nid = \"" + id + "\"\nversion = \"1.0.0\"\nname = \"" + id + "\"\n" +
           "[[target]]\ngame_id = \"" + game_id + "\"\n" +
           (disc_sha256.empty() ? "" : "disc_sha256 = \"" + disc_sha256 + "\"\n") +
           "[[feature]]\nid = \"main\"\nname = \"Main\"\n"
           "[[patch]]\nfeature = \"main\"\ntarget = \"main_exe\"\naddress = 0x8001003B\n"
           "expected = \"73746f636b\"\nreplace = \"" + word_hex + "\"\n";
}

std::string switched_on(const std::vector<std::string>& ids) {
    std::string text = "format_version = 2\n";
    for (const std::string& id : ids) text += "[[feature]]\npackage_id = \"" + id + "\"\nid = \"main\"\nenabled = true\n";
    return text;
}

// The fenced ```toml blocks under the heading, in order.
std::vector<std::string> toml_blocks_under(const std::string& doc, const std::string& heading) {
    std::vector<std::string> blocks;
    size_t at = doc.find("\n" + heading + "\n");
    if (at == std::string::npos) return blocks;
    const size_t end = doc.find("\n## ", at + 1);
    for (;;) {
        const size_t open = doc.find("```toml\n", at);
        if (open == std::string::npos || open > end) break;
        const size_t close = doc.find("```\n", open + 8);
        if (close == std::string::npos) break;
        blocks.push_back(doc.substr(open + 8, close - open - 8));
        at = close + 4;
    }
    return blocks;
}

class ModTwoGamesBoot : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test_out_dir();
        exe = program_beside(dir);
        rom = std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin";
        fs::create_directories(dir + "/mods/installed");
        const std::vector<uint8_t> program = read_file_bytes(guest_exe_path("mod_tty"));
        const std::string body(program.begin(), program.end());
        // The patches' addresses: the text sits 0x30 after the load address.
        ASSERT_EQ(body.find("mod probe: stock disc\n"), 2048u + 0x30u);
        const std::string cnf = "BOOT = cdrom:\\PSX.EXE;1\r\n";
        const std::vector<IsoFile> files = {{"SYSTEM.CNF", std::vector<uint8_t>(cnf.begin(), cnf.end())},
                                            {"PSX.EXE", program}};
        for (const char* name : {"hello", "other"}) {
            // The volume names differ, so the two images have their own digests.
            ASSERT_TRUE(write_raw_image(dir + "/" + name + ".bin", build_iso_sectors(files, name)));
            ASSERT_TRUE(write_text(dir + "/" + name + ".cue", std::string("FILE \"") + name +
                                                                   ".bin\" BINARY\n  TRACK 01 MODE2/2352\n"
                                                                   "    INDEX 01 00:00:00\n"));
        }
    }

    void install(const std::string& id, const std::string& manifest) {
        const std::string folder = dir + "/mods/installed/" + id + "/1.0.0";
        fs::create_directories(folder);
        ASSERT_TRUE(write_text(folder + "/manifest.toml", manifest));
    }
    ToolRun boot(const std::string& disc) {
        return run_program({exe, {"--headless", "--bios", rom, "--disc", dir + "/" + disc + ".cue"}, dir, true, {},
                            {"PSX_EXIT_HALT=", "PSX_LOAD_SLOT"}});
    }

    std::string dir, exe, rom;
};

TEST_F(ModTwoGamesBoot, EachDiscTakesItsOwnModAndNamesTheOther) {
    install("for.hello", word_package("for.hello", "hello", "6166746572"));  // "after"
    install("for.other", word_package("for.other", "other", "6f74686572"));  // "other"
    ASSERT_TRUE(write_text(dir + "/mods/state.toml", switched_on({"for.hello", "for.other"})));
    struct Case {
        const char* disc;
        const char* line;
        const char* skipped;
    } const cases[] = {
        {"hello", "tty: mod probe: after disc\n", "kelvane: mods for other games, not applied: for.other\n"},
        {"other", "tty: mod probe: other disc\n", "kelvane: mods for other games, not applied: for.hello\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disc);
        const ToolRun r = boot(c.disc);
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(std::string("(id ") + c.disc + ","), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        const size_t first = r.out.find(c.skipped);
        EXPECT_NE(first, std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(c.skipped, first + 1), std::string::npos) << "named once\n" << r.out;
    }
}

// A disc that settings.toml remembers is chosen after start-up; its printed
// id still reaches the mods.
TEST_F(ModTwoGamesBoot, ARememberedPlainDiscIsTargetedByItsName) {
    install("for.hello", word_package("for.hello", "hello", "6166746572"));
    ASSERT_TRUE(write_text(dir + "/mods/state.toml", switched_on({"for.hello"})));
    ASSERT_TRUE(write_text(dir + "/settings.toml", "[disc]\npath = \"hello.cue\"\n"));
    const ToolRun r =
        run_program({exe, {"--headless", "--bios", rom}, dir, true, {}, {"PSX_EXIT_HALT=", "PSX_LOAD_SLOT"}});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("(id hello,"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("tty: mod probe: after disc\n"), std::string::npos) << r.err;
}

// A mod that names this disc's id but another image does not fit this copy.
TEST_F(ModTwoGamesBoot, AModForThisGameButAnotherImageStillRefuses) {
    install("wrong.copy", word_package("wrong.copy", "hello", "6166746572", std::string(64, 'a')));
    ASSERT_TRUE(write_text(dir + "/mods/state.toml", switched_on({"wrong.copy"})));
    ToolRun r = boot("hello");
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("kelvane: cannot launch with selected mods: package does not target this game/image: "
                         "wrong.copy\n"),
              std::string::npos)
        << r.err;
    // The other disc is another game to it.
    r = boot("other");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("tty: mod probe: stock disc\n"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("kelvane: mods for other games, not applied: wrong.copy\n"), std::string::npos) << r.out;
}

TEST_F(ModTwoGamesBoot, TheManifestDocumentsWorkedPackageBootsAsItSays) {
    const std::string doc = slurp(std::string(KELVANE_SOURCE_DIR) + "/mods/manifest.md");
    const std::vector<std::string> blocks = toml_blocks_under(doc, "## A worked package");
    ASSERT_EQ(blocks.size(), 2u) << "the worked package and its state.toml";
    install("example.hello", blocks[0]);
    ASSERT_TRUE(write_text(dir + "/mods/state.toml", blocks[1]));
    ToolRun r = boot("hello");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("kelvane: applied mod plan "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("tty: mod probe: after_disc\n"), std::string::npos) << r.err;
    EXPECT_NE(doc.find("\"mod probe: after_disc\""), std::string::npos);
    r = boot("other");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("tty: mod probe: stock disc\n"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("kelvane: mods for other games, not applied: example.hello\n"), std::string::npos)
        << r.out;
}

// The HD texture plug-in with its pack folder for the disc "hello": the
// launch checks the pack before the game boots.
TEST_F(ModTwoGamesBoot, AnHdPackSpeltReplacementsPassesTheLaunchCheck) {
    install("hd.hello", "format_version = 5\nid = \"hd.hello\"\nversion = \"1.0.0\"\nname = \"HD\"\n"
                        "[[target]]\ngame_id = \"hello\"\n[[feature]]\nid = \"main\"\nname = \"Main\"\n"
                        "[[resource]]\nfeature = \"main\"\nid = \"pack\"\nlabel = \"Pack\"\nformat = \"folder\"\n"
                        "texture_game_id = \"hello\"\n"
                        "[[plugin]]\nfeature = \"main\"\nid = \"psx.hd-textures\"\n");
    ASSERT_TRUE(write_text(dir + "/mods/state.toml", switched_on({"hd.hello"})));
    const std::string name = duck_name(duck_upload_key(DUCK_TEXTURE_C16, 0x501, 16, 16));
    const std::vector<uint8_t> png = png_rgba(test_rgba(32, 32, 1), 32, 32);
    const std::string pack = dir + "/mods/texture-packs/hello";
    fs::create_directories(pack + "/Replacements");
    ASSERT_TRUE(write_text(pack + "/Replacements/" + name, std::string(png.begin(), png.end())));
    const ToolRun r = boot("hello");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("no target for"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("/mods/texture-packs/hello': 1 replacements, "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("tty: mod probe: stock disc\n"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(pack + "/replacements"));
}

}  // namespace
