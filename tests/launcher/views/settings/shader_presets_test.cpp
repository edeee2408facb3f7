// The shader presets over temp trees: what the walk lists and skips, the
// names, the identity match and the stored forms the Shader setting keeps.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/views/files/folder_links.h"
#include "launcher/views/frame/views_internal.h"
#include "launcher/views/settings/shader_presets.h"
#include "tests/launcher/views/settings/panel_fixture.h"
#include "tests/launcher/views/support/fake_opener.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Checks the shader presets twice: the walk, names, matching and stored forms directly over a
// scratch tree, then the same rules through the drawn Shader row and its Folder button. The asset
// base, the preset list and the working folder are shared by the whole process. Setup therefore
// points the base at a temporary tree and resets the presets before anything asks for their root,
// which is kept once taken. ShaderRow adds the view harness, and ShaderFolder adds a fake opener
// on top of that.
class ShaderTree : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        root = scratch.path();
        // Several tests move the working folder, which belongs to the whole process, so the old
        // one is kept for TearDown.
        old_cwd = fs::current_path();
        views_set_asset_base_for_test((root + "/").c_str());
        // Without this the root taken by an earlier test would stay in force and the walk would
        // look in that test's tree.
        shader_presets_reset_for_test();
        shaders = root + "/assets/shaders";
    }
    void TearDown() override {
        // Leaves the tree first: scratch is a member and is destroyed only after TearDown.
        fs::current_path(old_cwd);
        views_set_asset_base_for_test("");
        shader_presets_reset_for_test();
    }
    // Creates the parent folders, writes one byte and returns the full path. The temporary stream
    // closes at the end of its statement, so the file is complete before a walk. The content is no
    // shader, which does not matter, as listing goes by file name.
    std::string file(const std::string& rel) {
        const std::string path = root + "/" + rel;
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "x";
        return path;
    }
    // Keeps the list's own order, so comparing the result also checks the sorting.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const ShaderPresetEntry& e : g_shader_presets) out.push_back(e.name);
        return out;
    }
    kelvane_test::ScratchDir scratch{"kv_shaders_"};
    std::string root, shaders;
    fs::path old_cwd;
};

TEST(ShaderPresetName, DropsTheExtensionAndCapitalisesEachWord) {
    // The folder is part of the name, and slashes of both kinds, dashes and underscores each
    // become one space, so "a--b" gets two. Only the last extension goes, which leaves
    // "Lv2.multi", and only a word's first character is raised, which leaves "2xBR" alone.
    const struct {
        const char* rel;
        const char* name;
    } cases[] = {
        {"crt/crt-royale.glslp", "Crt Crt Royale"},
        {"crt\\crt_geom.glsl", "Crt Crt Geom"},
        {"scanlines.GLSLP", "Scanlines"},
        {"xbr/2xBR-lv2.multi.glslp", "Xbr 2xBR Lv2.multi"},
        {"sharp bilinear.glsl", "Sharp Bilinear"},
        {"a--b.glsl", "A  B"},
    };
    for (const auto& c : cases) EXPECT_EQ(shader_preset_name(c.rel), c.name) << c.rel;
}

TEST_F(ShaderTree, TheWalkListsGlslPresetsByNameAndSkipsHiddenTreesAndOtherFiles) {
    file("assets/shaders/crt/crt-royale.glslp");
    file("assets/shaders/scanlines.GLSLP");
    file("assets/shaders/blur.glsl");
    file("assets/shaders/crt/royale.slangp");
    file("assets/shaders/readme.txt");
    // A leading underscore or dot hides a whole folder as well as a single file; these four cover
    // both kinds of each.
    file("assets/shaders/_internal/pass.glsl");
    file("assets/shaders/.cache/old.glslp");
    file("assets/shaders/crt/_pass0.glsl");
    file("assets/shaders/crt/.hidden.glslp");
    fs::create_directories(shaders + "/folder.glslp");  // a folder with a preset's name
    refresh_shader_presets();
    // The order is by name, not by creation, and the extension counts in capitals too, as
    // "Scanlines" shows.
    EXPECT_EQ(names(), (std::vector<std::string>{"Blur", "Crt Crt Royale", "Scanlines"}));
    ASSERT_EQ(g_shader_presets.size(), 3u);
    EXPECT_EQ(g_shader_presets[1].path, shaders + "/crt/crt-royale.glslp");
    // Refreshing again rebuilds rather than appends.
    refresh_shader_presets();
    EXPECT_EQ(g_shader_presets.size(), 3u);
}

TEST_F(ShaderTree, LinksToFilesCountFolderLinksAreNotEnteredDanglingLinksAreSkipped) {
    const std::string outside = file("elsewhere/deep/far.glslp");
    file("assets/shaders/real.glsl");
    fs::create_symlink(outside, shaders + "/linked.glslp");
    // Had this link been followed, a third entry named "Linked Dir Deep Far" would be listed.
    fs::create_directory_symlink(root + "/elsewhere", shaders + "/linked_dir");
    fs::create_symlink(root + "/missing.glslp", shaders + "/dangling.glslp");
    refresh_shader_presets();
    EXPECT_EQ(names(), (std::vector<std::string>{"Linked", "Real"}));
    // A link is the file it points to; the walk's identity says so too.
    ASSERT_EQ(g_shader_presets.size(), 2u);
    // The current path names the target while the entry was found through the link; they match
    // because the files are compared, not the spelling of their paths.
    EXPECT_TRUE(ShaderCurrent(outside.c_str()).matches(g_shader_presets[0]));
    EXPECT_FALSE(ShaderCurrent(outside.c_str()).matches(g_shader_presets[1]));
    EXPECT_TRUE(ShaderCurrent((shaders + "/real.glsl").c_str()).matches(g_shader_presets[1]));
    EXPECT_FALSE(ShaderCurrent("").matches(g_shader_presets[1]));
}

TEST_F(ShaderTree, NoRootGivesAnEmptyListAndTheRootIsTakenOnce) {
    // This test creates no shader folder: the walk yields an empty list, yet the root is still
    // reported.
    refresh_shader_presets();
    EXPECT_TRUE(g_shader_presets.empty());
    EXPECT_EQ(shader_presets_root(), shaders);
    // The root was taken above, so moving the base now has no effect on it.
    views_set_asset_base_for_test("/nowhere/");
    EXPECT_EQ(shader_presets_root(), shaders);  // kept for the rest of the run
}

TEST_F(ShaderTree, MatchingIsByFileIdentityAndAnEmptyOrMissingTextNeverMatches) {
    const std::string crt = file("assets/shaders/crt.glslp");
    file("assets/shaders/other.glslp");
    // From here "shaders/crt.glslp" resolves against the working folder, while
    // "assets/shaders/crt.glslp" would mean assets/assets/shaders, which does not exist. That row
    // can therefore match only through the asset base.
    fs::current_path(root + "/assets");
    const struct {
        std::string current;
        bool match;
    } cases[] = {
        {crt, true},
        {shaders + "/../shaders/./crt.glslp", true},
        {"shaders/crt.glslp", true},         // from the working folder
        {"assets/shaders/crt.glslp", true},  // from the shipped files
        {shaders + "/other.glslp", false},
        {root + "/gone.glslp", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(shader_path_matches(crt, c.current.c_str()), c.match) << c.current;
    // Null is treated like the empty text, and below a preset whose own file is missing matches
    // nothing either.
    EXPECT_FALSE(shader_path_matches(crt, nullptr));
    EXPECT_FALSE(shader_path_matches(root + "/gone.glslp", crt.c_str()));
}

TEST_F(ShaderTree, StoredFormsRoundTripForSuperNintendoAndOtherSystems) {
    const std::string preset = file("assets/shaders/crt/crt-royale.glslp");
    // The working folder sits beside assets, so a relative path has to climb one level, hence the
    // "../" below.
    fs::create_directories(root + "/work");
    fs::current_path(root + "/work");
    // "SUPER NINTENDO" gets a path that starts at assets wherever the program runs; other systems,
    // and none at all, get one relative to the working folder.
    const struct {
        const char* system;
        const char* stored;
    } cases[] = {
        {"SUPER NINTENDO", "assets/shaders/crt/crt-royale.glslp"},
        {"PLAYSTATION", "../assets/shaders/crt/crt-royale.glslp"},
        {nullptr, "../assets/shaders/crt/crt-royale.glslp"},
    };
    for (const auto& c : cases) {
        const std::string stored = shader_stored_path(preset, c.system);
        EXPECT_EQ(stored, c.stored) << (c.system ? c.system : "(none)");
        // The round trip: from work, the "assets/..." form finds nothing locally and is resolved
        // through the asset base.
        EXPECT_TRUE(shader_path_matches(preset, stored.c_str())) << stored;
    }
}

}  // namespace

namespace {

// The shader row over presets shipped beside the program (the fixture's
// folder), drawn alone.
class ShaderRow : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        views_set_asset_base_for_test((dir + "/").c_str());
        shader_presets_reset_for_test();
        for (const char* rel : {"assets/shaders/crt/crt-royale.glslp", "assets/shaders/blur.glsl"}) {
            fs::create_directories(fs::path(dir + "/" + rel).parent_path());
            std::ofstream(dir + "/" + rel) << "x";
        }
        // Gives stored paths a known starting point, so a pick of Blur is expected as
        // "../assets/shaders/blur.glsl".
        fs::create_directories(dir + "/work");
        fs::current_path(dir + "/work");
        model->shader_offered = true;
    }
    void TearDown() override {
        views_set_asset_base_for_test("");
        shader_presets_reset_for_test();
        PanelTest::TearDown();
    }
    // Static, so that it converts to the plain function pointer panel() and press() take; the last
    // argument is fixed at zero.
    static void row(LauncherModel* m, const LauncherTheme& th) { draw_shader_row(m, th, 0.0f); }
    // Sets the path directly, without going through the list.
    void stored(const char* path) {
        std::snprintf(model->settings.Shader, sizeof model->settings.Shader, "%s", path);
    }
};

TEST_F(ShaderRow, TheStoredPathShowsItsPresetByNameAlsoWhenRelativeToTheShippedFiles) {
    for (const std::string& path : {std::string("assets/shaders/crt/crt-royale.glslp"),
                                    dir + "/assets/shaders/crt/crt-royale.glslp",
                                    std::string("../assets/shaders/crt/crt-royale.glslp")}) {
        SCOPED_TRACE(path);
        stored(path.c_str());
        panel(row);
        EXPECT_TRUE(shows("Crt Crt Royale"));
        EXPECT_FALSE(shows("Custom"));
        EXPECT_FLOAT_EQ(alpha_of("Clear"), 1.0f);
    }
}

TEST_F(ShaderRow, AStoredPathOfNoPresetIsCustomAndClearEmptiesIt) {
    stored("/elsewhere/mine.glsl");
    panel(row);
    ASSERT_TRUE(shows("Custom"));
    ASSERT_TRUE(press(row, "Custom"));  // opens the list
    EXPECT_TRUE(shows("None"));
    EXPECT_TRUE(shows("Blur"));
    EXPECT_TRUE(shows("Crt Crt Royale"));
    // With the list open "Custom" is drawn twice, first on the closed row and then as an entry.
    // The loop keeps the last one, and its alpha is read by hand because alpha_of looks captions
    // up by text alone.
    std::optional<DrawnText> last;
    for (const DrawnText& t : texts())
        if (t.text == "Custom") last = t;
    ASSERT_TRUE(last.has_value());
    EXPECT_LT(float((last->colour >> IM_COL32_A_SHIFT) & 0xFF), 255.0f) << "the entry is disabled";
    panel(row, ImVec2(-100, -100), true);  // click outside closes the list
    panel(row);
    ASSERT_TRUE(press(row, "Clear"));
    EXPECT_STREQ(model->settings.Shader, "");
    panel(row);
    EXPECT_TRUE(shows("None"));
    // With nothing stored there is nothing to clear, so the button is dimmed.
    EXPECT_LT(alpha_of("Clear"), 1.0f);
}

TEST_F(ShaderRow, PickingAPresetStoresItRelativeToTheWorkingFolderAndSnesUnderAssets) {
    for (const char* system : {"PLAYSTATION", "SUPER NINTENDO"}) {
        SCOPED_TRACE(system);
        model->system_name = system;
        // The second round would otherwise start with Blur shown, and there would be no "None" to
        // press.
        model->settings.Shader[0] = '\0';
        panel(row);
        // The first press opens the list, and the frames it draws put "Blur" on screen for the
        // second.
        ASSERT_TRUE(press(row, "None"));
        ASSERT_TRUE(press(row, "Blur"));
        EXPECT_STREQ(model->settings.Shader, std::strcmp(system, "SUPER NINTENDO") == 0
                                                 ? "assets/shaders/blur.glsl"
                                                 : "../assets/shaders/blur.glsl");
        panel(row);
        EXPECT_TRUE(shows("Blur"));
    }
}

TEST_F(ShaderRow, AHiddenRowDrawsNothingAndDoesNotWalkTheFolder) {
    model->shader_offered = false;
    panel(row);
    EXPECT_FALSE(shows("Shader"));
    // The walk happens as part of drawing an offered row, so a hidden one leaves the list as the
    // reset left it. Once offered, the row finds the two files from SetUp.
    EXPECT_TRUE(g_shader_presets.empty());
    model->shader_offered = true;
    panel(row);
    EXPECT_TRUE(shows("Shader"));
    EXPECT_EQ(g_shader_presets.size(), 2u);
}

}  // namespace

namespace {

class ShaderFolder : public ShaderRow {
protected:
    void SetUp() override {
        ShaderRow::SetUp();
        // Comes after the base setup, which provides dir, and is undone before the base teardown.
        opener.install(dir);
    }
    void TearDown() override {
        opener.uninstall();
        ShaderRow::TearDown();
    }
    FakeOpener opener;
};

TEST_F(ShaderFolder, FolderCreatesTheRootAndOpensItAsOneArgument) {
    // Removes the parent too, so the button has to create both levels.
    fs::remove_all(dir + "/assets");
    panel(row);
    ASSERT_TRUE(press(row, "Folde")) << harness->all_text();  // clipped in 72 points by ImGui's font
    EXPECT_TRUE(fs::is_directory(dir + "/assets/shaders"));
    std::string url, error;
    ASSERT_TRUE(launcher_directory_url((dir + "/assets/shaders").c_str(), url, error)) << error;
    // The opener receives the folder as a URL, and argc=1 shows that it arrives as a single
    // argument.
    EXPECT_EQ(opener.recorded(), "argc=1\n" + url + "\n");
}

TEST_F(ShaderFolder, AFolderThatCannotBeMadeOpensNothing) {
    fs::remove_all(dir + "/assets");
    // A plain file under the name of the parent folder makes creating assets/shaders fail,
    // whatever the user's rights.
    std::ofstream(dir + "/assets") << "a file where the folder would go";
    panel(row);
    ASSERT_TRUE(press(row, "Folde"));
    EXPECT_FALSE(fs::is_directory(dir + "/assets/shaders"));
    EXPECT_EQ(opener.recorded(), "");
    // The same refusal from a direct call, which reports it as false.
    EXPECT_FALSE(shader_open_presets_folder());
}

}  // namespace
