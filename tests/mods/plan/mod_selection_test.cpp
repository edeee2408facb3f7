// Effective values of the stored selections and every selection edit, with
// its exact message; temp folders and symbolic links where paths matter.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "mods/packages/mod_package_manager.h"
#include "mods/plan/mod_selection_rules.h"
#include "tests/mods/mod_catalog_builder.h"
#include "tests/mods/mod_test_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace Kelvane;
using kelvane_test::ModTestDir;
using kelvane_test::PackageBuilder;
using kelvane_test::add;

// What the effective selections mean: per selected package its version and
// switch, and per feature its effective state, values and resources.
std::string effective_view(const ModPackageManager& m) {
    std::string out;
    for (const auto& [id, s] : m.effective_selections(nullptr, nullptr, nullptr)) {
        out += id + "@" + s.version + (s.enabled ? " on" : " off");
        for (const auto& [k, v] : s.values) out += " " + k + "=" + v;
        out += "\n";
        // A selection whose package or version is not in the catalog keeps its header line but
        // gets no feature lines, since there is no manifest to list features from.
        const ModPackage* p = find_selected(m.catalog, id, s);
        if (!p) continue;
        for (const ModFeature& f : p->features) {
            // The state comes from the effective rule, so a feature with nothing stored still
            // prints its default. Values and resources are printed from the feature's own
            // selection, when there is one.
            out += "  " + f.id + (feature_effectively_enabled(f, s) ? " on" : " off");
            if (const ModFeatureSelection* fs = find_feature_selection(*p, s, f.id)) {
                for (const auto& [k, v] : fs->values) out += " " + k + "=" + v;
                // Resources use ":" where values use "=", so an option and a resource with the
                // same name stay distinguishable in the text.
                for (const auto& [k, v] : fs->resources) out += " " + k + ":" + v;
            }
            out += "\n";
        }
    }
    return out;
}

// "feat" (1.0.0 and 1.2.0) with features a..d and "old", a legacy package.
ModPackageManager catalog_manager(const fs::path& root = "/mods") {
    // The default root is just a path for tests that keep everything in memory. Tests that save
    // their state pass a temp folder instead.
    ModPackageManager m(root);
    add(m, PackageBuilder("feat", "1.0.0").feature("a").get());
    // This version carries the rules the edits are tried against: level must lie in 0..10, a and c
    // both need b, b is on by default, and d needs lo <= hi, which its defaults 1 and 5 meet.
    add(m, PackageBuilder("feat", "1.2.0")
               .feature("a", false, "Alpha")
               .feature("b", true, "Beta")
               .feature("c")
               .feature("d")
               .integer_option("a", "level", "2", 0, 10, "Level")
               .integer_option("d", "lo", "1")
               .integer_option("d", "hi", "5")
               .requires_feature("a", "b")
               .requires_feature("c", "b", "", "")
               .ordered("d", {"lo", "hi"})
               .get());
    // The legacy package has one switch for the whole package. Its options are stored in the
    // package's own values, although they are read through the feature id "legacy".
    add(m, PackageBuilder("old", "1.0.0").legacy().bool_option("legacy", "fast").get());
    return m;
}

// The steps build on one manager, so each block sees the selections stored by the blocks before
// it.
TEST(ModSelection, SelectedVersionAndEffectiveValues) {
    ModPackageManager m = catalog_manager();
    // Nothing is stored for feat yet, so the newer of its two catalogued versions is picked.
    ASSERT_NE(m.selected_package("feat"), nullptr);
    EXPECT_EQ(m.selected_package("feat")->version, "1.2.0");
    // A stored version that is not catalogued selects no package at all; it does not fall back to
    // 1.2.0. Even b, which is on by default, then reads as off, and option values read as empty.
    m.selections["feat"].version = "0.9.0";
    EXPECT_EQ(m.selected_package("feat"), nullptr);
    EXPECT_FALSE(m.feature_enabled("feat", "b"));
    EXPECT_EQ(m.feature_option_value("feat", "a", "level"), "");
    // An empty version means no fixed choice, so 1.2.0 is picked again. The checks below need it,
    // because 1.0.0 has neither feature b nor the option level.
    m.selections["feat"].version = "";

    EXPECT_TRUE(m.feature_enabled("feat", "b"));  // default on
    EXPECT_FALSE(m.feature_enabled("feat", "a"));
    EXPECT_FALSE(m.feature_enabled("feat", "ghost"));
    EXPECT_EQ(m.feature_option_value("feat", "a", "level"), "2");
    EXPECT_EQ(m.feature_option_value("feat", "a", "undeclared"), "");
    // A stored value is returned even though the manifest declares no such option. Without a
    // stored value the same kind of lookup gives the empty string, as "undeclared" just did.
    m.selections["feat"].features["a"].values["gone"] = "kept";
    EXPECT_EQ(m.feature_option_value("feat", "a", "gone"), "kept");

    // For a legacy package the package switch decides the state of the feature "legacy"; no
    // per-feature switch is set here.
    m.selections["old"].enabled = true;
    EXPECT_TRUE(m.feature_enabled("old", "legacy"));
    // A value stored under the feature is ignored for a legacy package, so the default "false"
    // still shows. Only the package-level value set next changes the answer.
    m.selections["old"].features["legacy"].values["fast"] = "true";
    EXPECT_EQ(m.feature_option_value("old", "legacy", "fast"), "false");
    m.selections["old"].values["fast"] = "true";
    EXPECT_EQ(m.feature_option_value("old", "legacy", "fast"), "true");

    // The overload taking a plan reads the plan's selections and not the manager's. That is why
    // level gives 9 here, and why fast is back at "false" although the manager stores "true".
    ModResolution plan;
    plan.selections["feat"].features["a"].values["level"] = "9";
    EXPECT_EQ(m.feature_option_value(plan, "feat", "a", "level"), "9");
    EXPECT_EQ(m.feature_option_value(plan, "old", "legacy", "fast"), "false");
}

// One manifest default and the path it must lead to when the user has chosen none.
struct PathCase {
    const char* name;
    const char* format;
    const char* manifest_default;  // relative to the package folder
    // When true, an existing generated default is offered as well, so a row expecting "" proves
    // that a refused manifest default is not replaced by the generated one.
    bool generated;
    const char* expected;  // relative to the test folder; "" = empty path
};

TEST(ModSelection, ResourcePathsChooseUserThenCheckedDefaultThenGenerated) {
    const ModTestDir t;
    // The package folder lies four levels below the test folder, so "../../../../outside.bin"
    // lands exactly on the real file outside.bin. That row is refused for where the file is, not
    // because it is missing.
    const fs::path pkg = t.dir() / "mods" / "installed" / "r" / "1.0.0";
    fs::create_directories(pkg / "data");
    std::ofstream(pkg / "data" / "file.bin") << "x";
    std::ofstream(t.dir() / "outside.bin") << "secret";
    fs::create_directories(t.dir() / "outside_dir");
    // Both links have names inside the package but targets outside it, so comparing path text
    // alone would accept them. The check has to follow links.
    fs::create_symlink(t.dir() / "outside.bin", pkg / "link.bin");
    fs::create_symlink(t.dir() / "outside_dir", pkg / "linkdir");
    // This link leads to a folder within the package and is accepted. The returned path keeps the
    // link's own name and is not replaced by its target.
    fs::create_symlink(pkg / "data", pkg / "inside_link");
    // The generated file is never created, yet its path is expected back: unlike a manifest
    // default, it is returned without having to exist.
    const std::string gen = (t.dir() / "generated.bin").string();
    const PathCase cases[] = {
        {"file default inside", "file", "data/file.bin", true, "mods/installed/r/1.0.0/data/file.bin"},
        {"backslash default inside", "file", "data\\file.bin", false, "mods/installed/r/1.0.0/data/file.bin"},
        {"folder default inside", "folder", "data", true, "mods/installed/r/1.0.0/data"},
        {"directory default through an inner link", "directory", "inside_link", false,
         "mods/installed/r/1.0.0/inside_link"},
        {"two .. climb out", "file", "../../../../outside.bin", true, ""},
        {"file link out", "file", "link.bin", true, ""},
        {"folder link out", "folder", "linkdir", true, ""},
        {"folder default names a file", "folder", "data/file.bin", true, ""},
        {"missing default", "file", "data/none.bin", true, ""},
        {"no default takes the generated one", "file", "", true, "generated.bin"},
        {"neither", "file", "", false, ""},
    };
    for (const PathCase& c : cases) {
        const ModPackage p =
            PackageBuilder("r", "1.0.0").feature("f").resource("f", "res", c.format, c.manifest_default).directory(pkg).get();
        // The empty selection holds no user path, which leaves just the manifest default and the
        // generated one to choose from.
        const fs::path got = effective_resource_path(p, ModSelection{}, "f", "res", c.generated ? gen : "");
        // Joining the test folder with "" would give that folder with a trailing separator and not
        // an empty path, so the empty expectation needs its own branch.
        EXPECT_EQ(got, *c.expected ? t.dir() / fs::path(c.expected) : fs::path()) << c.name;
    }
    // A user's path wins, even when it no longer exists.
    const ModPackage p = PackageBuilder("r", "1.0.0").feature("f").resource("f", "res", "file", "data/file.bin").directory(pkg).get();
    // The manifest default exists and a generated path is offered too, so all three sources
    // compete and the user's choice must come out first.
    ModSelection s;
    s.features["f"].resources["res"] = "/no/such/file";
    EXPECT_EQ(effective_resource_path(p, s, "f", "res", gen), fs::path("/no/such/file"));
    // The package has no feature called "legacy", so the lookup ends with an empty path even
    // though a generated default is passed in.
    EXPECT_EQ(effective_resource_path(p, s, "legacy", "res", gen), fs::path());
}

// Each step removes one possible provider of the shared source, so the next one in turn has to
// answer for package a.
TEST(ModSelection, SharedSourcesComeFromTheBindingOrAnotherSelectedPackage) {
    ModPackageManager m("/mods");
    // The three packages use different feature and resource ids. Only the common source name
    // "stock" ties their resources together.
    add(m, PackageBuilder("a", "1.0.0").feature("f").resource("f", "disc", "file", "", "stock").get());
    add(m, PackageBuilder("b", "1.0.0").feature("g").resource("g", "img", "file", "", "stock").get());
    add(m, PackageBuilder("c", "1.0.0").feature("h").resource("h", "img", "file", "", "stock").get());
    // Indexing the map creates a default selection, which is enough to make c count as selected.
    m.selections["c"];  // selected, but no path anywhere
    // The key is package, feature and resource id. The value is c's own default and can serve
    // another package only through the shared source name.
    m.generated_resource_defaults[{"c", "h", "img"}] = "/gen/c.bin";
    // The path stored in b is used for a although feature g was never switched on, so lending a
    // source depends on the package being selected and not on its feature state.
    m.selections["b"].features["g"].resources["img"] = "/games/b.bin";  // b's feature stays off
    EXPECT_EQ(m.feature_resource_path("a", "f", "disc"), fs::path("/games/b.bin"));
    m.selections.erase("b");
    EXPECT_EQ(m.feature_resource_path("a", "f", "disc"), fs::path("/gen/c.bin"));
    // The generated default of c is still in the map, but c is no longer selected, so it stops
    // counting and the path is empty.
    m.selections.erase("c");
    EXPECT_EQ(m.feature_resource_path("a", "f", "disc"), fs::path());
    // A binding of the source itself needs no other selected package. An unknown package still
    // gets an empty path below, even with this binding in place.
    m.sources["stock"] = "/bound.cue";
    EXPECT_EQ(m.feature_resource_path("a", "f", "disc"), fs::path("/bound.cue"));
    EXPECT_EQ(m.feature_resource_path("zzz", "f", "disc"), fs::path());
}

// One edit that must be refused, with the exact text it has to report.
struct EditCase {
    const char* name;
    // Called twice per case, first with a string for the message and then with null, so an edit
    // has to cope with a repeated call and with no error string.
    std::function<bool(ModPackageManager&, std::string*)> edit;
    const char* message;
};

TEST(ModSelection, FailedEditsGiveTheirMessageAndChangeNothing) {
    const ModTestDir t;
    std::ofstream(t.dir() / "file.bin") << "x";
    const fs::path file = t.dir() / "file.bin";
    const EditCase cases[] = {
        {"enable uncatalogued", [](auto& m, auto e) { return m.set_enabled("none", true, e); },
         "package is not installed"},
        {"enable stale version",
         [](auto& m, auto e) {
             // The stale version is written straight into the map, because select_version would
             // refuse it.
             m.selections["old"].version = "9.0.0";
             return m.set_enabled("old", true, e);
         },
         "package/version is not installed"},
        {"enable feature-style off", [](auto& m, auto e) { return m.set_enabled("feat", false, e); },
         "feature-style packages must be enabled per feature"},
        {"select missing version", [](auto& m, auto e) { return m.select_version("feat", "2.0.0", e); },
         "package version is not installed"},
        {"select missing package", [](auto& m, auto e) { return m.select_version("none", "1.0.0", e); },
         "package version is not installed"},
        {"option of uncatalogued", [](auto& m, auto e) { return m.set_option("none", "fast", "true", e); },
         "package/version is not installed"},
        {"option of feature-style", [](auto& m, auto e) { return m.set_option("feat", "level", "1", e); },
         "feature-style package options must name a feature"},
        {"unknown legacy option", [](auto& m, auto e) { return m.set_option("old", "slow", "true", e); },
         "unknown package option"},
        {"bad legacy value", [](auto& m, auto e) { return m.set_option("old", "fast", "yes", e); },
         "invalid option value"},
        {"feature of the legacy package", [](auto& m, auto e) { return m.set_feature_enabled("old", "legacy", true, e); },
         "unknown package feature"},
        {"unknown feature", [](auto& m, auto e) { return m.set_feature_enabled("feat", "zz", true, e); },
         "unknown package feature"},
        {"feature option unknown", [](auto& m, auto e) { return m.set_feature_option("feat", "a", "zz", "1", e); },
         "unknown feature option"},
        {"feature option of legacy",
         [](auto& m, auto e) { return m.set_feature_option("old", "legacy", "fast", "true", e); },
         "unknown feature option"},
        {"feature option value", [](auto& m, auto e) { return m.set_feature_option("feat", "a", "level", "11", e); },
         "invalid feature option value"},
        {"ordered constraint",
         [](auto& m, auto e) {
             // Returning true reports a failed setup as a wrong success, so the case fails instead
             // of passing for the wrong reason.
             if (!m.set_feature_enabled("feat", "d", true, e)) return true;
             // 9 is allowed for lo alone but exceeds hi, whose default is 5, so only the ordered
             // constraint can refuse it.
             return m.set_feature_option("feat", "d", "lo", "9", e);
         },
         "feat/d: lo must be less than or equal to hi"},
        {"switch off a required default",
         [](auto& m, auto e) {
             // b is on by default; d's ordered constraint fails once d is on with bad values.
             m.selections["feat"].features["d"] = {true, true, {{"lo", "8"}, {"hi", "1"}}, {}};
             // The edit touches b, yet the message names d. The constraints of other enabled
             // features are checked too, so bad values stored earlier can block an unrelated
             // switch.
             return m.set_feature_enabled("feat", "b", false, e);
         },
         "feat/d: lo must be less than or equal to hi"},
        {"resource unknown", [f = file](auto& m, auto e) { return m.set_feature_resource_path("feat", "a", "x", f, e); },
         "unknown feature resource"},
        {"resource empty", [](auto& m, auto e) { return m.set_feature_resource_path("res", "f", "file", "", e); },
         "resource path is empty"},
        {"resource folder gets a file",
         [f = file](auto& m, auto e) { return m.set_feature_resource_path("res", "f", "dir", f, e); },
         "selected resource path is not a directory"},
        {"resource file gets a folder",
         [f = file](auto& m, auto e) { return m.set_feature_resource_path("res", "f", "file", f.parent_path(), e); },
         "selected resource path is not a file"},
        {"resource file missing",
         [f = file](auto& m, auto e) { return m.set_feature_resource_path("res", "f", "file", f.string() + ".x", e); },
         "selected resource path is not a file"},
        {"resource folder missing",
         [f = file](auto& m, auto e) { return m.set_feature_resource_path("res", "f", "dir", f.string() + ".d", e); },
         "selected resource path is not a directory"},
    };
    // Every case gets a new manager, so what one edit leaves behind cannot influence the next.
    for (const EditCase& c : cases) {
        ModPackageManager m = catalog_manager();
        add(m, PackageBuilder("res", "1.0.0").feature("f").resource("f", "file").resource("f", "dir", "folder").get());
        // A stored value makes the starting selections non-empty, so an edit that dropped or reset
        // them would show up in the comparison with the copy.
        m.selections["feat"].features["a"].values["level"] = "3";
        ModPackageManager before = m;
        std::string error;
        EXPECT_FALSE(c.edit(m, &error)) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
        EXPECT_FALSE(c.edit(m, nullptr)) << c.name;
        // These three edits change the selections themselves before the refused call, so a
        // comparison with the copy would fail by design. The test after this one covers the
        // ordered constraint with a copy taken at the right moment.
        if (std::string(c.name) != "enable stale version" && std::string(c.name) != "ordered constraint" &&
            std::string(c.name) != "switch off a required default") {
            EXPECT_EQ(m.selections, before.selections) << c.name;
        }
        EXPECT_EQ(m.sources, before.sources) << c.name;
    }
}

TEST(ModSelection, AFailedFeatureEditLeavesTheStoredSelectionAsItWas) {
    ModPackageManager m = catalog_manager();
    ASSERT_TRUE(m.set_feature_enabled("feat", "d", true, nullptr));
    // Copied after d was switched on with its valid defaults 1 and 5. The refused lo = 9 must not
    // remain in the stored values, so the new value may be kept only once the constraints hold.
    const auto before = m.selections;
    std::string error;
    EXPECT_FALSE(m.set_feature_option("feat", "d", "lo", "9", &error));
    EXPECT_EQ(m.selections, before);
}

TEST(ModSelection, SuccessfulEditsStoreTheirChoices) {
    const ModTestDir t;
    fs::create_directories(t.dir() / "disc_dir");
    // A link to a folder, used later to see whether the stored path keeps the name the user gave.
    fs::create_directory_symlink(t.dir() / "disc_dir", t.dir() / "disc_link");
    std::ofstream(t.dir() / "image.bin") << "x";
    // The root lies in the temp folder because this test writes the state and reads it back.
    ModPackageManager m = catalog_manager(t.dir() / "mods");
    add(m, PackageBuilder("res", "1.0.0")
               .feature("f")
               .resource("f", "dir", "folder")
               .resource("f", "img", "file")
               .resource("f", "shared", "file", "", "stock")
               .get());

    ASSERT_TRUE(m.set_enabled("old", true, nullptr));
    EXPECT_TRUE(m.selections.at("old").enabled);
    ASSERT_TRUE(m.set_option("old", "fast", "true", nullptr));
    EXPECT_EQ(m.selections.at("old").values.at("fast"), "true");

    // A version without a stored option keeps the stale entries.
    ASSERT_TRUE(m.set_feature_option("feat", "a", "level", "7", nullptr));
    // Version 1.0.0 has feature a but no option level. The stored 7 must survive the switch so
    // that going back to 1.2.0 finds it again.
    ASSERT_TRUE(m.select_version("feat", "1.0.0", nullptr));
    EXPECT_EQ(m.selections.at("feat").version, "1.0.0");
    EXPECT_EQ(m.selections.at("feat").features.at("a").values.at("level"), "7");
    ASSERT_TRUE(m.select_version("feat", "1.2.0", nullptr));

    // A value for a feature that is off, whose constraints are not checked.
    ModPackageManager off = catalog_manager();
    // After hi becomes 2, lo is still 9, which would break lo <= hi if d were on. The edit is
    // accepted, and it does not switch d on either.
    off.selections["feat"].features["d"].values = {{"lo", "9"}, {"hi", "1"}};
    ASSERT_TRUE(off.set_feature_option("feat", "d", "hi", "2", nullptr));
    EXPECT_FALSE(off.selections.at("feat").features.at("d").enabled);

    // Switching a on pulls in b explicitly; switching b off takes a and c with it.
    ASSERT_TRUE(m.set_feature_enabled("feat", "c", true, nullptr));
    ASSERT_TRUE(m.set_feature_enabled("feat", "a", true, nullptr));
    // A reference, not a copy, so the checks after b is switched off read the new state. It relies
    // on the edits keeping the map entry for feat in place.
    const auto& f = m.selections.at("feat").features;
    EXPECT_TRUE(f.at("a").enabled && f.at("a").enabled_explicit);
    EXPECT_TRUE(f.at("b").enabled && f.at("b").enabled_explicit);
    ASSERT_TRUE(m.set_feature_enabled("feat", "b", false, nullptr));
    for (const char* id : {"a", "b", "c"}) {
        EXPECT_FALSE(f.at(id).enabled) << id;
        // Being off is stored as an explicit choice. For b this matters most, since with nothing
        // stored it would be on by default.
        EXPECT_TRUE(f.at(id).enabled_explicit) << id;
    }

    ASSERT_TRUE(m.set_feature_resource_path("res", "f", "dir", t.dir() / "disc_link", nullptr));
    // The folder check follows the link, but the stored text is the link's path as given, so the
    // user's own name for the folder is kept.
    EXPECT_EQ(m.selections.at("res").features.at("f").resources.at("dir"), (t.dir() / "disc_link").string());
    // This resource names a source, so the chosen path goes into sources under "stock" and not
    // into the feature's resources. Other packages using the same source can then find it.
    ASSERT_TRUE(m.set_feature_resource_path("res", "f", "shared", t.dir() / "image.bin", nullptr));
    EXPECT_EQ(m.sources.at("stock"), t.dir() / "image.bin");
    EXPECT_EQ(m.selections.at("res").features.at("f").resources.count("shared"), 0u);
    EXPECT_EQ(m.feature_resource_path("res", "f", "shared"), t.dir() / "image.bin");

    // Saved and read back, the effective selections are the same.
    ASSERT_TRUE(m.save_state(nullptr));
    // The second manager needs the same packages before the comparison, because effective states
    // and defaults are worked out from the catalog and only the choices come from the saved state.
    ModPackageManager back = catalog_manager(t.dir() / "mods");
    add(back, m.catalog.at("res").at("1.0.0"));
    ASSERT_TRUE(back.load_state(nullptr));
    EXPECT_EQ(effective_view(back), effective_view(m));
    EXPECT_EQ(back.sources, m.sources);
}

TEST(ModSelection, AFeatureWithABrokenRequirementCannotBeSwitchedOn) {
    ModPackageManager m("/mods");
    // The feature requires one that the package does not declare, so no series of edits could ever
    // satisfy it.
    add(m, PackageBuilder("p", "1.0.0").feature("f").requires_feature("f", "missing").get());
    std::string error;
    EXPECT_FALSE(m.set_feature_enabled("p", "f", true, &error));
    EXPECT_EQ(error, "f: has an invalid feature requirement");
    // The refused edit must not even leave an empty entry for p, which indexing the map would
    // easily create.
    EXPECT_TRUE(m.selections.empty());
}

struct DefaultCase {
    const char* path;
    const char* message;  // "" = accepted
};

TEST(ModSelection, GeneratedDefaultsStayInsideTheModsRoot) {
    // Two messages separate the causes. Empty and rooted paths, drive and share forms included,
    // are invalid outright; relative ones with ".", "..", or an empty part get the other message.
    // "a/../b" is refused although it would end up inside the root.
    const DefaultCase cases[] = {
        {"a/b", ""},
        {"a\\b", ""},
        {"a/./b", "generated resource default must stay relative to mods root"},
        {"a/../b", "generated resource default must stay relative to mods root"},
        {"a/b/", "generated resource default must stay relative to mods root"},
        {"a//b", "generated resource default must stay relative to mods root"},
        {"..", "generated resource default must stay relative to mods root"},
        {"D:x", "invalid generated resource default"},
        {"/abs/x", "invalid generated resource default"},
        {"\\\\server\\share", "invalid generated resource default"},
        {"", "invalid generated resource default"},
    };
    for (const DefaultCase& c : cases) {
        ModPackageManager m = catalog_manager("/mods");
        // Only img can take a generated default. The resource s names a shared source and is tried
        // on its own after the loop.
        add(m, PackageBuilder("res", "1.0.0").feature("f").resource("f", "img").resource("f", "s", "file", "", "src").get());
        std::string error;
        const bool ok = m.set_generated_feature_resource_default("res", "f", "img", c.path, &error);
        // An empty message marks an accepted path, and the error string must then stay empty as
        // well.
        EXPECT_EQ(ok, !*c.message) << c.path;
        EXPECT_EQ(error, c.message) << c.path;
        // "a/b" and "a\\b" must both read back as /mods/a/b, so the backslash is turned into a
        // separator before the path is joined to the root.
        if (ok) EXPECT_EQ(m.generated_resource_default("res", "f", "img"), fs::path("/mods/a/b")) << c.path;
        else EXPECT_TRUE(m.generated_resource_defaults.empty()) << c.path;
    }
    ModPackageManager m = catalog_manager("/mods");
    add(m, PackageBuilder("res", "1.0.0").feature("f").resource("f", "s", "file", "", "src").get());
    std::string error;
    // "a/b" was accepted in the loop, so here the refusal comes from the resource: s names a
    // shared source, and the next two calls name an unknown resource and an unknown package.
    EXPECT_FALSE(m.set_generated_feature_resource_default("res", "f", "s", "a/b", &error));
    EXPECT_EQ(error, "invalid generated resource default");
    EXPECT_FALSE(m.set_generated_feature_resource_default("res", "f", "none", "a/b", &error));
    EXPECT_FALSE(m.set_generated_feature_resource_default("none", "f", "s", "a/b", &error));
}

TEST(ModSelection, DormantSelectionsAreListedAndStillSaved) {
    const ModTestDir t;
    ModPackageManager m = catalog_manager(t.dir());
    // No package of this name is ever catalogued, whereas feat below is both selected and
    // installed and so must not be listed.
    m.selections["gone"].version = "1.0.0";
    m.selections["feat"];
    // A catalog entry without a single version counts as not installed, so its selection is
    // dormant too.
    m.catalog["empty"];
    m.selections["empty"];
    // The names come back in alphabetical order, although "gone" was stored first.
    EXPECT_EQ(m.dormant_selections(), (std::vector<std::string>{"empty", "gone"}));
    ASSERT_TRUE(m.save_state(nullptr));
    // This manager has an empty catalog. Loading must keep selections of packages it does not
    // know, or a removed package would lose its settings at the next save.
    ModPackageManager back(t.dir());
    ASSERT_TRUE(back.load_state(nullptr));
    EXPECT_EQ(back.selections.count("gone"), 1u);
    EXPECT_EQ(back.selections.at("gone").version, "1.0.0");
}

}  // namespace
