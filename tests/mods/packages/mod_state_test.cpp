// state.toml: load errors and conversions, what a save writes, round trips
// through the TOML parser, and saves that fail without deleting anything.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include "runtime/config/toml_reader.h"

#include "mods/packages/mod_package_manager.h"
#include "runtime/host/file_write.h"
#include "tests/mods/mod_test_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace Kelvane;
using kelvane_test::ModTestDir;

// Binary mode keeps line endings as they are on disk, so comparisons are byte for byte. A file
// that cannot be opened gives an empty string, not an error.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A feature-style package "feat" 1.0.0 (main on by default) and a legacy "old" 1.0.0.
void add_catalog(ModPackageManager& m) {
    ModPackage feat;
    feat.id = "feat";
    feat.version = "1.0.0";
    ModFeature main;
    main.id = "main";
    main.default_enabled = true;
    ModFeature extra;
    extra.id = "extra";
    feat.features = {main, extra};
    // The catalog is keyed by package id and then by version, so both keys must repeat the values
    // inside the package.
    m.catalog["feat"]["1.0.0"] = feat;
    ModPackage old;
    old.id = "old";
    old.version = "1.0.0";
    ModFeature legacy;
    legacy.id = "legacy";
    // This flag is what sets "old" apart from "feat". It decides whether a save keeps the switch
    // and values at package level, which the layout test below relies on.
    legacy.legacy = true;
    old.features = {legacy};
    m.catalog["old"]["1.0.0"] = old;
}

TEST(ModState, NoFileLoadsEmpty) {
    const ModTestDir t;
    ModPackageManager m(t.dir());
    // Naming a key is enough to create an entry. The three maps are filled first so that the test
    // shows a load clearing old state, not just adding nothing to empty maps.
    m.selections["x"];
    m.quick_mods["a/b"] = true;
    m.sources["s"] = "/p";
    std::string error = "untouched";
    EXPECT_TRUE(m.load_state(&error));
    EXPECT_EQ(error, "untouched");
    EXPECT_TRUE(m.selections.empty());
    EXPECT_TRUE(m.quick_mods.empty());
    EXPECT_TRUE(m.sources.empty());
}

struct LoadFailure {
    const char* name;
    std::string text;
    const char* message;  // after "<path>: "; "" = the TOML library's own text
};

TEST(ModState, BadFilesFailWithTheirMessageAfterThePath) {
    const std::string pkg = "format_version = 2\n[[package]]\n";
    const std::string feat = "format_version = 2\n[[feature]]\n";
    const LoadFailure cases[] = {
        {"format 3", "format_version = 3\n", "unsupported state format_version"},
        {"format 0", "format_version = 0\n", "unsupported state format_version"},
        {"no format", "[sources]\n", ""},
        {"format text", "format_version = \"2\"\n", ""},
        {"syntax", "format_version = = 2\n", ""},
        {"invalid utf-8", "format_version = 2\n# \xff\xfe\n", ""},
        {"deep nesting", "format_version = 2\nx = " + std::string(200, '[') + std::string(200, ']') + "\n", ""},
        {"quick_mods not a table", "format_version = 2\nquick_mods = 1\n", ""},
        {"source id", "format_version = 2\n[sources]\n\"Bad Id\" = \"/x\"\n", "invalid shared source binding"},
        {"source value", "format_version = 2\n[sources]\ndisc = 4\n", "invalid shared source binding"},
        {"package not an array", "format_version = 2\npackage = 1\n", ""},
        {"package id missing", pkg + "enabled = true\n", ""},
        {"package id bad", pkg + "id = \".x\"\n", "invalid state package id"},
        {"package id type", pkg + "id = 4\n", ""},
        {"package value array", pkg + "id = \"p\"\nvalues = { a = [1] }\n", "state option values must be scalar"},
        {"package value float", pkg + "id = \"p\"\nvalues = { a = 1.5 }\n", "state option values must be scalar"},
        {"feature identity", feat + "package_id = \"p\"\nid = \"UP\"\nenabled = true\n",
         "invalid state feature identity"},
        {"feature package id", feat + "package_id = \"\"\nid = \"f\"\nenabled = true\n",
         "invalid state feature identity"},
        {"feature enabled missing", feat + "package_id = \"p\"\nid = \"f\"\n", ""},
        {"feature value", feat + "package_id = \"p\"\nid = \"f\"\nenabled = true\nvalues = { a = { b = 1 } }\n",
         "state feature option values must be scalar"},
        {"resource id", feat + "package_id = \"p\"\nid = \"f\"\nenabled = true\nresources = { \"A B\" = \"/x\" }\n",
         "invalid state feature resource id"},
        {"resource path", feat + "package_id = \"p\"\nid = \"f\"\nenabled = true\nresources = { disc = 3 }\n",
         "state feature resource paths must be strings"},
    };
    const ModTestDir t;
    // Every case overwrites the same file. The unnamed stream is destroyed at the end of its
    // statement, which flushes and closes the file before load_state opens it.
    for (const LoadFailure& c : cases) {
        std::ofstream(t.dir() / "state.toml", std::ios::binary | std::ios::trunc) << c.text;
        ModPackageManager m(t.dir());
        std::string error;
        EXPECT_FALSE(m.load_state(&error)) << c.name;
        const std::string prefix = (t.dir() / "state.toml").string() + ": ";
        // rfind with position 0 can match only at the very start, so this is a "starts with" test.
        EXPECT_EQ(error.rfind(prefix, 0), 0u) << c.name << ": " << error;
        // substr throws when its start lies past the end. Capping the start at the error's size
        // makes an error that is too short fail the comparison instead of ending the test with an
        // exception. Cases with an empty message need only some text after the prefix.
        if (*c.message)
            EXPECT_EQ(error.substr(std::min(error.size(), prefix.size())), c.message) << c.name;
        else
            EXPECT_GT(error.size(), prefix.size()) << c.name;
        // A caller may pass no error string, and the failure must still be returned.
        EXPECT_FALSE(m.load_state(nullptr)) << c.name;
    }
}

TEST(ModState, LoadConvertsValuesAndMergesTables) {
    const ModTestDir t;
    std::ofstream(t.dir() / "state.toml") << R"(format_version = 2
unknown = "ignored"
[quick_mods]
"a/b" = true
"c/d" = "not a bool"
[sources]
disc = "/games/disc.cue"
[[package]]
id = "p"
enabled = true
version = "1.2.0"
values = { n = 7, neg = -3, b = false, s = "text" }
[[package]]
id = "q"
enabled = "yes"
version = 5
[[package]]
id = "q"
version = "2.0.0"
[[feature]]
package_id = "p"
id = "f"
enabled = false
values = { level = 7 }
resources = { disc = "/d.bin" }
[[feature]]
package_id = "lone"
id = "g"
enabled = true
)";
    ModPackageManager m(t.dir());
    std::string error;
    ASSERT_TRUE(m.load_state(&error)) << error;
    // "c/d" holds a string where a bool is expected, so it is dropped while the load still
    // succeeds. That leaves "a/b" as the one entry.
    EXPECT_EQ(m.quick_mods.size(), 1u);
    EXPECT_TRUE(m.quick_mods.at("a/b"));
    EXPECT_EQ(m.sources.at("disc"), fs::path("/games/disc.cue"));
    const ModSelection& p = m.selections.at("p");
    EXPECT_TRUE(p.enabled);
    EXPECT_EQ(p.version, "1.2.0");
    // Values are kept as text whatever their TOML type: the integer 7 becomes "7", -3 becomes "-3"
    // and the boolean false becomes "false".
    EXPECT_EQ(p.values, (std::map<std::string, std::string>{{"b", "false"}, {"n", "7"}, {"neg", "-3"}, {"s", "text"}}));
    const ModFeatureSelection& f = p.features.at("f");
    EXPECT_FALSE(f.enabled);
    // Being listed in the file makes the choice explicit, even when the choice is off.
    EXPECT_TRUE(f.enabled_explicit);
    EXPECT_EQ(f.values.at("level"), "7");
    EXPECT_EQ(f.resources.at("disc"), "/d.bin");
    // The second "q" replaces the first.
    const ModSelection& q = m.selections.at("q");
    // The second "q" table has no enabled key, so the package is off. The wrongly typed enabled
    // and version in the first table did not fail the load either.
    EXPECT_FALSE(q.enabled);
    EXPECT_EQ(q.version, "2.0.0");
    // "lone" has no package table. Its feature table alone creates the selection, which stays
    // disabled and without a version while the feature itself is on.
    const ModSelection& lone = m.selections.at("lone");
    EXPECT_FALSE(lone.enabled);
    EXPECT_TRUE(lone.version.empty());
    EXPECT_TRUE(lone.features.at("g").enabled);
}

// Both the package id and the numeric id in this feature table are bad, and format 2 refuses a bad
// feature identity. Under format 1 the load must succeed and the package must end up with no
// features.
TEST(ModState, FormatOneIgnoresFeatureTablesUnchecked) {
    const ModTestDir t;
    std::ofstream(t.dir() / "state.toml")
        << "format_version = 1\n[[package]]\nid = \"p\"\n[[feature]]\npackage_id = \"BAD ID\"\nid = 3\n";
    ModPackageManager m(t.dir());
    std::string error;
    ASSERT_TRUE(m.load_state(&error)) << error;
    EXPECT_TRUE(m.selections.at("p").features.empty());
}

TEST(ModState, SaveWritesTheLaidOutText) {
    const ModTestDir t;
    // The mods folder does not exist yet, so this save also has to create it.
    ModPackageManager m(t.dir() / "mods");
    add_catalog(m);
    m.quick_mods["feat/main"] = false;
    m.sources["disc"] = "/games/a \"b\".cue";
    ModSelection& feat = m.selections["feat"];
    feat.version = "1.0.0";
    feat.enabled = true;
    feat.values["ignored"] = "x";           // not a legacy package: no package-level lines
    feat.features["main"].enabled = false;  // not explicit: the manifest's default is written
    ModFeatureSelection& extra = feat.features["extra"];
    extra.enabled = true;
    extra.enabled_explicit = true;
    extra.values["level"] = "7";
    extra.resources["disc"] = "C:\\games\\x.bin";
    // No version is set here, so the expected text has no version line for "old". Its switch and
    // value appear under the package and no feature table is written for it.
    ModSelection& old = m.selections["old"];
    old.enabled = true;
    old.values["speed"] = "2";
    // "gone" is not in the catalog, so it cannot be known whether it is legacy. Its package-level
    // switch and values are kept, and its feature is written with the flag set here, as there is
    // no manifest default to use.
    ModSelection& gone = m.selections["gone"];
    gone.version = "3.0.0";
    gone.enabled = true;
    gone.values["v"] = "1";
    gone.features["f"].enabled = true;
    std::string error;
    ASSERT_TRUE(m.save_state(&error)) << error;
    // The comparison covers the whole file, so blank lines, quoting and order all count. The
    // packages were added as feat, old, gone but are written as feat, gone, old, and extra comes
    // before main.
    EXPECT_EQ(slurp(t.dir() / "mods" / "state.toml"), R"(format_version = 2

[quick_mods]
"feat/main" = false

[sources]
"disc" = "/games/a \"b\".cue"

[[package]]
id = "feat"
version = "1.0.0"

[[package]]
id = "gone"
version = "3.0.0"
enabled = true
[package.values]
"v" = "1"

[[package]]
id = "old"
enabled = true
[package.values]
"speed" = "2"

[[feature]]
package_id = "feat"
id = "extra"
enabled = true
[feature.values]
"level" = "7"
[feature.resources]
"disc" = "C:\\games\\x.bin"

[[feature]]
package_id = "feat"
id = "main"
enabled = true

[[feature]]
package_id = "gone"
id = "f"
enabled = true
)");
    // A successful save must leave no temporary file beside the state file.
    EXPECT_FALSE(fs::exists(psx::atomic_write_temp_path(t.dir() / "mods" / "state.toml")));
}

// The package folder renamed, or a scan that failed: a legacy package's
// switch and values outlive launches that do not find it.
TEST(ModState, AnAbsentPackageKeepsItsPackageLevelChoices) {
    const ModTestDir t;
    const std::string own = "format_version = 2\n\n[[package]]\nid = \"old\"\nenabled = true\n[package.values]\n"
                            "\"speed\" = \"7\"\n\n[[package]]\nid = \"off\"\n";
    std::ofstream(t.dir() / "state.toml") << own;
    // The second pass loads what the first one saved, so choices lost in the first save would be
    // missing from the text checked in the second.
    for (int launch = 0; launch < 2; ++launch) {
        ModPackageManager m(t.dir());  // an empty catalog
        std::string error;
        ASSERT_TRUE(m.load_state(&error)) << error;
        // The first launch changes something, so the file is written.
        m.selections["new"].features["f"].enabled = true;
        m.selections["new"].features["f"].enabled_explicit = true;
        ASSERT_TRUE(m.save_state(&error)) << error;
        const std::string text = slurp(t.dir() / "state.toml");
        // The search text spans several lines, so it matches only when the switch and the value
        // still stand directly under the id of "old".
        EXPECT_NE(text.find("id = \"old\"\nenabled = true\n[package.values]\n\"speed\" = \"7\"\n"),
                  std::string::npos)
            << text;
        // A blank line right after the id shows that no enabled line or values were added for a
        // package that had neither.
        EXPECT_NE(text.find("id = \"off\"\n\n"), std::string::npos) << "nothing to keep, nothing written\n" << text;
    }
    // The package is found again: with the catalog filled, the choices that outlived both launches
    // must load as they were.
    ModPackageManager back(t.dir());
    add_catalog(back);
    ASSERT_TRUE(back.load_state(nullptr));
    EXPECT_TRUE(back.selections.at("old").enabled);
    EXPECT_EQ("7", back.selections.at("old").values.at("speed"));
}

// A save that would write what the file holds, or an empty state where there
// is no file, writes nothing: no new file, no folder, not even a rename.
TEST(ModState, ASaveThatChangesNothingLeavesTheFileAlone) {
    const ModTestDir t;
    // A regular file stands where the parent folder would be, so creating the mods folder there
    // would fail. The save can succeed only by not trying.
    std::ofstream(t.dir() / "blocker") << "file";
    ModPackageManager nothing(t.dir() / "blocker" / "mods");
    std::string error;
    EXPECT_TRUE(nothing.save_state(&error)) << error;

    ModPackageManager m(t.dir() / "mods");
    add_catalog(m);
    EXPECT_TRUE(m.save_state(&error)) << error;
    EXPECT_FALSE(fs::exists(t.dir() / "mods"));
    m.selections["old"].enabled = true;
    ASSERT_TRUE(m.save_state(&error)) << error;
    const fs::path state = t.dir() / "mods" / "state.toml";
    // The inode number is compared because the text would be the same either way. A save that
    // renames a temporary file over the path would give it another inode.
    struct stat first{};
    ASSERT_EQ(0, ::stat(state.c_str(), &first));
    ASSERT_TRUE(m.save_state(&error)) << error;
    struct stat again{};
    ASSERT_EQ(0, ::stat(state.c_str(), &again));
    EXPECT_EQ(first.st_ino, again.st_ino) << "the file was replaced";
    // For a legacy package in the catalog, switching off is written out as false. This also shows
    // that the check for unchanged state does not hold back a real change.
    m.selections["old"].enabled = false;
    ASSERT_TRUE(m.save_state(&error)) << error;
    EXPECT_NE(slurp(state).find("enabled = false\n"), std::string::npos);
}

TEST(ModState, AwkwardTextsRoundTripThroughTheParser) {
    // The string with the NUL is built with an explicit length of 8 (3 + 1 + 4 bytes), since the
    // plain conversion from a literal would stop at the NUL.
    const std::string texts[] = {
        "plain",      "with \"quotes\"",  "back\\slash\\", "C:\\mods\\x",
        "line\nfeed", "carriage\rreturn", "tab\there",     std::string("nul\0byte", 8),
        "bell\x07",   "del\x7f",          "esc\x1b[0m",    "unicode \xc3\xa9\xe2\x82\xac",
        "",
    };
    const ModTestDir t;
    for (const std::string& text : texts) {
        ModPackageManager m(t.dir());
        m.sources["src"] = text;
        ModFeatureSelection& f = m.selections["pkg"].features["feat"];
        f.enabled = true;
        f.enabled_explicit = true;
        // The dots belong to one key. Written without quotes they would be read as nested tables,
        // and the lookup below would fail.
        f.values["dotted.option.id"] = text;
        // Here the awkward text is the key, so keys need the same escaping as values, including
        // the empty one.
        f.values[text] = "key";
        f.resources["res"] = text;
        m.selections["pkg"].version = text;
        std::string error;
        ASSERT_TRUE(m.save_state(&error)) << error;
        // The file is valid TOML for the parser itself, not only for the state reader.
        EXPECT_NO_THROW(toml::parse_file((t.dir() / "state.toml").string())) << "text " << ::testing::PrintToString(text);
        ModPackageManager back(t.dir());
        ASSERT_TRUE(back.load_state(&error)) << error << " for " << ::testing::PrintToString(text);
        EXPECT_EQ(back.sources.at("src").string(), text);
        const ModFeatureSelection& g = back.selections.at("pkg").features.at("feat");
        EXPECT_EQ(g.values.at("dotted.option.id"), text);
        EXPECT_EQ(g.values.at(text), "key");
        EXPECT_EQ(g.resources.at("res"), text);
        EXPECT_EQ(back.selections.at("pkg").version, text);
    }
}

TEST(ModState, ValuesAndImplicitFeaturesReadBackAsWritten) {
    const ModTestDir t;
    std::ofstream(t.dir() / "state.toml")
        << "format_version = 2\n[[package]]\nid = \"old\"\nenabled = true\nvalues = { speed = 7 }\n";
    // The file holds speed as an integer. Loading turns it into text, so the save writes it quoted
    // as "7", and a second load must give the same value.
    ModPackageManager m(t.dir());
    add_catalog(m);
    ASSERT_TRUE(m.load_state(nullptr));
    m.selections["feat"].features["main"];  // never switched by the user
    ASSERT_TRUE(m.save_state(nullptr));
    const std::string text = slurp(t.dir() / "state.toml");
    EXPECT_NE(text.find("\"speed\" = \"7\"\n"), std::string::npos) << text;
    ModPackageManager back(t.dir());
    ASSERT_TRUE(back.load_state(nullptr));
    EXPECT_EQ(back.selections.at("old").values.at("speed"), "7");
    // The selection was created without a choice, so the save wrote the manifest's default, which
    // is on. The file does not record that nobody chose it, so after a reload the feature counts
    // as explicit.
    const ModFeatureSelection& main = back.selections.at("feat").features.at("main");
    EXPECT_TRUE(main.enabled);
    EXPECT_TRUE(main.enabled_explicit);
}

TEST(ModState, FailedSavesReportAndDeleteNothing) {
    const ModTestDir t;
    const fs::path state = t.dir() / "state.toml";
    // The test asks the writer's own function for the temporary path, so the obstacles below stand
    // exactly where the save will write.
    const fs::path tmp = psx::atomic_write_temp_path(state);
    ModPackageManager m(t.dir());
    // The state must differ from what each file holds, because a save that changes nothing returns
    // success without touching the disk.
    m.selections["p"].version = "1.0.0";

    // The temporary file cannot be made.
    std::ofstream(state) << "format_version = 2\n";
    // A folder at the temporary path keeps a file from being opened there for writing.
    fs::create_directories(tmp / "keep");
    std::string error;
    EXPECT_FALSE(m.save_state(&error));
    EXPECT_EQ(error.rfind("cannot save " + state.string() + ": temporary write failed: ", 0), 0u) << error;
    EXPECT_EQ(slurp(state), "format_version = 2\n");
    // The obstacle has to go so that the next save gets past the temporary file and fails at the
    // rename instead.
    fs::remove_all(tmp);

    // The rename cannot replace a folder that holds something; the temporary
    // goes with the failure.
    fs::remove(state);
    fs::create_directories(state / "keep");
    std::ofstream(state / "keep" / "file") << "precious";
    EXPECT_FALSE(m.save_state(&error));
    EXPECT_EQ(error.rfind("cannot save " + state.string() + ": atomic replace failed: ", 0), 0u) << error;
    EXPECT_EQ(slurp(state / "keep" / "file"), "precious");
    EXPECT_FALSE(fs::exists(tmp));
    fs::remove_all(state);

    // The mods root cannot be made.
    std::ofstream(t.dir() / "blocker") << "file";
    ModPackageManager under_file(t.dir() / "blocker" / "mods");
    // Without a selection the state would be empty, and with no file present the save would
    // succeed without trying to create the folder.
    under_file.selections["p"].version = "1.0.0";
    EXPECT_FALSE(under_file.save_state(&error));
    EXPECT_EQ(error.rfind("cannot create mods directory: ", 0), 0u) << error;

    // Links where temporaries were or are named are never written through.
    std::ofstream(t.dir() / "outside") << "outside";
    fs::create_symlink(t.dir() / "outside", t.dir() / "state.toml.tmp");
    // This link sits at the path the save uses now, so opening it as it stands would overwrite
    // "outside". The save must succeed all the same, with "outside" unchanged.
    fs::create_symlink(t.dir() / "outside", tmp);
    ASSERT_TRUE(m.save_state(&error)) << error;
    EXPECT_EQ(slurp(t.dir() / "outside"), "outside");
    EXPECT_NE(slurp(state).find("id = \"p\"\n"), std::string::npos);
    // If the link itself had been renamed into place, the state path would now be a link to
    // "outside".
    EXPECT_FALSE(fs::is_symlink(state));
}

TEST(ModState, QuoteTomlEscapesWhatTomlRequires) {
    EXPECT_EQ(ModPackageManager::quote_toml("a\"b\\c\nd\re"), "\"a\\\"b\\\\c\\nd\\re\"");
    EXPECT_EQ(ModPackageManager::quote_toml(std::string("\0\x01\x1f\x7f", 4)), "\"\\u0000\\u0001\\u001F\\u007F\"");
    // Bytes of a multi-byte UTF-8 character pass through unchanged; only the surrounding quotes
    // are added.
    EXPECT_EQ(ModPackageManager::quote_toml("\xc3\xa9"), "\"\xc3\xa9\"");
}

}  // namespace
