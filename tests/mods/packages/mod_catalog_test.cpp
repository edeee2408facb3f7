// The catalog scan over temp trees of bundled, installed and legacy packages,
// the developer filter, the selected version and quick-menu visibility.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "mods/packages/mod_package_manager.h"
#include "tests/mods/mod_test_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace Kelvane;
using kelvane_test::ModTestDir;

// Key order matters in TOML: `top` is pasted before the first table header, because a bare key
// after `[[target]]` would belong to the target. `tables` comes last, so it should open with a
// header of its own, as `k_quick_feature` does.
std::string manifest(const std::string& id, const std::string& version, const std::string& tables,
                     const std::string& top) {
    return "format_version = 6\nid = \"" + id + "\"\nversion = \"" + version + "\"\nname = \"N\"\n" + top +
           "\n[[target]]\ngame_id = \"brightmoor\"\n" + tables;
}

const std::string k_quick_feature = "[[feature]]\nid = \"main\"\nname = \"Main\"\nquick = true\n";

// Writes one package as `root/where/id/version/manifest.toml`. With `manifest_version` left empty
// the manifest repeats the folder's version; any other value makes folder and manifest disagree on
// purpose.
void put(const fs::path& root, const std::string& where, const std::string& id, const std::string& version,
         const std::string& tables = "", const std::string& top = "", const std::string& manifest_version = "") {
    const fs::path dir = root / where / id / version;
    fs::create_directories(dir);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before any scan reads it.
    std::ofstream(dir / "manifest.toml") << manifest(id, manifest_version.empty() ? version : manifest_version, tables,
                                                     top);
}

// Uses `find` at both levels, since `operator[]` would insert empty entries and upset the counts
// checked later. The pointer leads into the manager's own catalog, so fetch it again after another
// scan.
const ModPackage* entry(const ModPackageManager& m, const std::string& id, const std::string& version) {
    auto i = m.catalog.find(id);
    if (i == m.catalog.end()) return nullptr;
    auto v = i->second.find(version);
    return v == i->second.end() ? nullptr : &v->second;
}

TEST(ModCatalog, ScanBuildsTheCatalogFromBundledThenInstalled) {
    const ModTestDir t;
    const fs::path root = t.dir();
    put(root, "bundled", "same", "1.0.0");
    put(root, "installed", "same", "1.0.0");
    put(root, "bundled", "other", "1.0.0");
    put(root, "installed", "other", "2.0.0");
    put(root, "installed", "alone", "1.0.0");
    // The folder says 1.0.0 and the manifest says 1.0.1. The scan must leave the package out and
    // report the mismatch.
    put(root, "installed", "foo", "1.0.0", "", "", "1.0.1");
    put(root, "installed", "bad", "1.0.0");
    // Opening the stream truncates the valid manifest that `put` wrote, so the folder stays well
    // formed and only the TOML is broken.
    std::ofstream(root / "installed" / "bad" / "1.0.0" / "manifest.toml") << "not = toml = at all";
    // A version folder without a manifest is skipped silently: the two messages expected below
    // belong to "foo" and "bad".
    fs::create_directories(root / "installed" / "empty" / "1.0.0");
    // Plain files beside the id folders and beside the version folders must both be passed over
    // without a message.
    std::ofstream(root / "installed" / "stray.txt") << "x";
    std::ofstream(root / "installed" / "alone" / "stray.txt") << "x";

    ModPackageManager m(root);
    // No package is called "kept", so this shows that a scan does not prune selections whose
    // package it cannot find.
    m.selections["kept"] = ModSelection{};
    std::string error = "untouched";
    // Two packages are rejected, yet the scan succeeds. Trouble with a single package goes to
    // `scan_messages`, and `error` is not even cleared on success.
    ASSERT_TRUE(m.scan(&error));
    EXPECT_EQ(error, "untouched");

    const ModPackage* same = entry(m, "same", "1.0.0");
    ASSERT_NE(same, nullptr);
    // Both roots hold 1.0.0 of this id. They share one catalog key, and the installed copy is the
    // one that stays.
    EXPECT_EQ(m.catalog["same"].size(), 1u);
    EXPECT_EQ(same->origin, ModPackageOrigin::installed);
    EXPECT_TRUE(same->shadows_bundled);
    ASSERT_NE(entry(m, "other", "2.0.0"), nullptr);
    // Shadowing goes by id, not by version: 2.0.0 exists only in the installed root, but the
    // bundled 1.0.0 of the same id is enough to set the flag. The bundled entry itself stays
    // unflagged.
    EXPECT_TRUE(entry(m, "other", "2.0.0")->shadows_bundled);
    EXPECT_EQ(entry(m, "other", "1.0.0")->origin, ModPackageOrigin::bundled);
    EXPECT_FALSE(entry(m, "other", "1.0.0")->shadows_bundled);
    EXPECT_FALSE(entry(m, "alone", "1.0.0")->shadows_bundled);
    EXPECT_EQ(entry(m, "foo", "1.0.0"), nullptr);
    EXPECT_EQ(m.catalog.count("empty"), 0u);
    EXPECT_EQ(m.selections.count("kept"), 1u);

    const std::string foo_manifest = (root / "installed" / "foo" / "1.0.0" / "manifest.toml").string();
    const std::string bad_manifest = (root / "installed" / "bad" / "1.0.0" / "manifest.toml").string();
    ASSERT_EQ(m.scan_messages.size(), 2u);
    // Directory iteration has no fixed order, so a copy is sorted. The two paths share a prefix up
    // to the id, which puts "bad" at index 0 and "foo" at index 1.
    std::vector<std::string> messages = m.scan_messages;
    std::sort(messages.begin(), messages.end());
    // `rfind` with position 0 is a prefix test. The parse error after the colon is left open, so
    // its wording can change without breaking this test.
    EXPECT_EQ(messages[0].rfind(bad_manifest + ": ", 0), 0u) << messages[0];
    EXPECT_EQ(messages[1], foo_manifest + ": package path does not match manifest id/version");

    // A second scan starts over.
    fs::remove_all(root / "installed" / "alone");
    ASSERT_TRUE(m.scan(nullptr));
    EXPECT_EQ(m.catalog.count("alone"), 0u);
    // Still two messages rather than four, so the list is rebuilt by each scan and not appended
    // to.
    EXPECT_EQ(m.scan_messages.size(), 2u);
}

TEST(ModCatalog, MissingRootsScanEmptyAndExcludedIdsPassSilently) {
    const ModTestDir t;
    // The root folder itself does not exist. That counts as having no packages, not as a failure.
    ModPackageManager none(t.dir() / "absent");
    EXPECT_TRUE(none.scan(nullptr));
    EXPECT_TRUE(none.catalog.empty());

    put(t.dir(), "installed", "good", "1.0.0");
    put(t.dir(), "installed", "hidden", "1.0.0");
    ModPackageManager m(t.dir());
    // Must be set before the scan, which applies it. An excluded id leaves no message, unlike a
    // manifest that is rejected.
    m.excluded_ids = {"hidden"};
    ASSERT_TRUE(m.scan(nullptr));
    EXPECT_EQ(m.catalog.count("good"), 1u);
    EXPECT_EQ(m.catalog.count("hidden"), 0u);
    EXPECT_TRUE(m.scan_messages.empty());
}

TEST(ModCatalog, ABundledRootThatCannotBeListedFailsBeforeTheInstalledRoot) {
    const ModTestDir t;
    // A file where the folder should be: it exists, but cannot be listed.
    std::ofstream(t.dir() / "bundled") << "not a folder";
    put(t.dir(), "installed", "b", "1.0.0");
    ModPackageManager m(t.dir());
    std::string error;
    // A missing bundled folder is accepted in the test above, but one that exists and cannot be
    // listed fails the whole scan.
    EXPECT_FALSE(m.scan(&error));
    // The reason is taken from the error code at run time, so the check does not depend on one
    // platform's wording.
    EXPECT_EQ(error, "cannot scan packages: " + std::make_error_code(std::errc::not_a_directory).message());
    // The valid installed package is absent because the scan gave up before reaching that root.
    EXPECT_EQ(m.catalog.count("b"), 0u);
}

TEST(ModCatalog, LegacyPackagesMoveIntoTheInstalledRoot) {
    const ModTestDir t;
    const fs::path root = t.dir();
    // This version also exists as a bundled package, so the migration has no need to move it. The
    // descriptions written below tell which copy ends up in the catalog.
    put(root, "packages", "foo", "1.0.0");
    put(root, "bundled", "foo", "1.0.0", "", "description = \"bundled copy\"\n");
    put(root, "packages", "foo", "2.0.0");
    put(root, "packages", "bar", "0.1.0");
    put(root, "installed", "bar", "0.1.0", "", "description = \"installed copy\"\n");
    ModPackageManager m(root);
    ASSERT_TRUE(m.scan(nullptr));
    // The whole legacy folder goes, including foo 1.0.0 and bar 0.1.0, which were dropped in
    // favour of the bundled and installed copies. Only foo 2.0.0 had to move.
    EXPECT_FALSE(fs::exists(root / "packages"));
    EXPECT_TRUE(m.scan_messages.empty());
    EXPECT_EQ(entry(m, "foo", "1.0.0")->description, "bundled copy");
    // Had the legacy copy been moved, an installed foo 1.0.0 would have replaced the bundled entry
    // here.
    EXPECT_EQ(entry(m, "foo", "1.0.0")->origin, ModPackageOrigin::bundled);
    EXPECT_EQ(entry(m, "foo", "2.0.0")->origin, ModPackageOrigin::installed);
    EXPECT_EQ(entry(m, "foo", "2.0.0")->directory, root / "installed" / "foo" / "2.0.0");
    EXPECT_EQ(entry(m, "bar", "0.1.0")->description, "installed copy");
}

TEST(ModCatalog, AFailedMigrationLeavesTheLegacyFolderAndSaysSo) {
    const ModTestDir t;
    const fs::path root = t.dir();
    put(root, "packages", "foo", "1.0.0");
    put(root, "packages", "bar", "1.0.0");
    // A file where the id folder must go: creating it fails, even as root.
    fs::create_directories(root / "installed");
    std::ofstream(root / "installed" / "foo") << "in the way";
    ModPackageManager m(root);
    // A migration that fails in part does not fail the scan; it is reported as a message instead.
    ASSERT_TRUE(m.scan(nullptr));
    ASSERT_EQ(m.scan_messages.size(), 1u);
    // The count is 1 although two versions were waiting, because "bar" could still be moved.
    EXPECT_EQ(m.scan_messages[0], (root / "packages").string() + ": could not migrate 1 package version(s) to " +
                                      (root / "installed").string() + "; the old catalog was left in place");
    EXPECT_TRUE(fs::exists(root / "packages" / "foo" / "1.0.0" / "manifest.toml"));
    // Migration works version by version, not all or nothing: "bar" has left the legacy folder
    // while "foo" keeps its files there.
    EXPECT_FALSE(fs::exists(root / "packages" / "bar" / "1.0.0"));
    EXPECT_NE(entry(m, "bar", "1.0.0"), nullptr);
}

TEST(ModCatalog, DeveloperFeaturesAreStrippedWhenNotAdmitted) {
    const ModTestDir t;
    const std::string tables =
        "[[feature]]\nid = \"main\"\nname = \"Main\"\n"
        "[[feature]]\nid = \"dev\"\nname = \"Dev\"\nchannel = \"developer\"\n"
        "[[option]]\nfeature = \"dev\"\nid = \"o\"\nlabel = \"O\"\ntype = \"boolean\"\ndefault = false\n"
        "[[option]]\nfeature = \"main\"\nid = \"p\"\nlabel = \"P\"\ntype = \"boolean\"\ndefault = false\n";
    put(t.dir(), "installed", "mixed", "1.0.0", tables);
    put(t.dir(), "installed", "devonly", "1.0.0", "[[feature]]\nid = \"dev\"\nname = \"D\"\nchannel = \"developer\"\n");

    ModPackageManager admitted(t.dir());
    ASSERT_TRUE(admitted.scan(nullptr));
    // The filter is off by default; a manager admits developer features unless told otherwise
    // before the scan.
    EXPECT_TRUE(admitted.developer_features);
    EXPECT_EQ(entry(admitted, "mixed", "1.0.0")->features.size(), 2u);
    EXPECT_NE(entry(admitted, "devonly", "1.0.0"), nullptr);

    ModPackageManager filtered(t.dir());
    filtered.developer_features = false;
    ASSERT_TRUE(filtered.scan(nullptr));
    const ModPackage* mixed = entry(filtered, "mixed", "1.0.0");
    ASSERT_NE(mixed, nullptr);
    // Dropping the feature "dev" must also drop its option "o", or that option would refer to a
    // feature that is gone. Option "p" belongs to "main" and stays.
    ASSERT_EQ(mixed->features.size(), 1u);
    EXPECT_EQ(mixed->features[0].id, "main");
    ASSERT_EQ(mixed->options.size(), 1u);
    EXPECT_EQ(mixed->options[0].id, "p");
    // With its only feature stripped, nothing of this package is left to offer, so the scan omits
    // it, again without a message.
    EXPECT_EQ(entry(filtered, "devonly", "1.0.0"), nullptr);
    EXPECT_TRUE(filtered.scan_messages.empty());

    ModPackage empty;
    // This package had no features to begin with, and the result for that case is pinned as false.
    EXPECT_FALSE(strip_developer_features(empty));
}

TEST(ModCatalog, FindSelectedPrefersTheHighestVersionWhenNoneIsNamed) {
    ModCatalog catalog;
    // As text "1.9.0" sorts after "1.10.0", because '9' is greater than '1'. Taking the last key
    // would therefore pick the wrong version; the parts have to be compared as numbers, 10 over 9.
    catalog["p"]["1.9.0"].version = "1.9.0";
    catalog["p"]["1.10.0"].version = "1.10.0";
    catalog["p"]["01.10.0"].version = "01.10.0";
    // Creates the id with an empty version map, which must give null just as an unknown id does.
    catalog["q"];
    ModSelection any;
    ASSERT_NE(find_selected(catalog, "p", any), nullptr);
    // 01.10.0 and 1.10.0 are equal; the first in byte order stays.
    EXPECT_EQ(find_selected(catalog, "p", any)->version, "01.10.0");
    ModSelection named;
    named.version = "1.9.0";
    EXPECT_EQ(find_selected(catalog, "p", named)->version, "1.9.0");
    named.version = "2.0.0";
    // A named version that is absent gives null. There is no fallback to the highest one.
    EXPECT_EQ(find_selected(catalog, "p", named), nullptr);
    EXPECT_EQ(find_selected(catalog, "q", any), nullptr);
    EXPECT_EQ(find_selected(catalog, "missing", any), nullptr);
}

TEST(ModCatalog, QuickVisibilityFollowsTheManifestUntilOverridden) {
    const ModTestDir t;
    put(t.dir(), "installed", "pkg", "1.0.0", k_quick_feature);
    ModPackageManager m(t.dir());
    ASSERT_TRUE(m.scan(nullptr));
    // No override is stored yet, so the answer comes from `quick = true` in the manifest. Unknown
    // features and packages count as not visible.
    EXPECT_TRUE(m.quick_visible("pkg", "main"));
    EXPECT_FALSE(m.quick_visible("pkg", "nope"));
    EXPECT_FALSE(m.quick_visible("none", "main"));
    ASSERT_NE(m.selected_feature("pkg", "main"), nullptr);

    ASSERT_TRUE(m.set_quick_visible("pkg", "main", false, nullptr));
    EXPECT_FALSE(m.quick_visible("pkg", "main"));
    // A second manager reads the state file without scanning, so the value found below can only
    // have come from disk. Overrides are keyed as "package/feature".
    ModPackageManager reread(t.dir());
    ASSERT_TRUE(reread.load_state(nullptr));
    EXPECT_EQ(reread.quick_mods.at("pkg/main"), false);

    std::string error;
    EXPECT_FALSE(m.set_quick_visible("pkg", "nope", true, &error));
    EXPECT_EQ(error, "unknown feature: pkg/nope");
    // The refusal comes with no change to the map, so an unknown key cannot linger there or be
    // saved later.
    EXPECT_EQ(m.quick_mods.count("pkg/nope"), 0u);
}

TEST(ModCatalog, AQuickOverrideThatCannotBeSavedIsRolledBack) {
    const ModTestDir t;
    put(t.dir(), "installed", "pkg", "1.0.0", k_quick_feature);
    ModPackageManager m(t.dir());
    ASSERT_TRUE(m.scan(nullptr));
    // A folder with something in it where the file goes: the replace fails.
    fs::create_directories(t.dir() / "state.toml" / "keep");
    std::string error;
    EXPECT_FALSE(m.set_quick_visible("pkg", "main", false, &error));
    // Only the start of the message is compared, because the system's own reason follows it.
    EXPECT_EQ(error.rfind("cannot save " + (t.dir() / "state.toml").string() + ": atomic replace failed: ", 0), 0u)
        << error;
    // Rolling back removes the new key altogether instead of storing the old value, so visibility
    // follows the manifest again.
    EXPECT_TRUE(m.quick_mods.empty());
    EXPECT_TRUE(m.quick_visible("pkg", "main"));
}

TEST(ModCatalog, SetRootEmptiesWhatBelongsToTheOldRoot) {
    ModPackageManager m("/old");
    // `operator[]` inserts default entries, which gives `set_root` something to clear. Nothing is
    // scanned, so neither path has to exist.
    m.catalog["a"]["1.0.0"];
    m.selections["a"];
    m.sources["s"] = "/x";
    m.generated_resource_defaults[{"a", "f", "r"}] = "/y";
    m.quick_mods["a/f"] = true;
    m.scan_messages = {"m"};
    m.excluded_ids = {"e"};
    m.set_root("/new");
    EXPECT_EQ(m.root, fs::path("/new"));
    EXPECT_EQ(m.installed_root(), fs::path("/new/installed"));
    EXPECT_EQ(m.bundled_root(), fs::path("/new/bundled"));
    EXPECT_TRUE(m.catalog.empty());
    EXPECT_TRUE(m.selections.empty());
    EXPECT_TRUE(m.sources.empty());
    EXPECT_TRUE(m.generated_resource_defaults.empty());
    // Quick overrides, scan messages and excluded ids outlive the change of root. Code that
    // switches roots has to replace them itself if they should not carry over.
    EXPECT_EQ(m.quick_mods.size(), 1u);
    EXPECT_EQ(m.scan_messages.size(), 1u);
    EXPECT_EQ(m.excluded_ids.size(), 1u);
}

}  // namespace
