// Requirements across packages: the multi-pass effective selections, their
// implicit features and diagnostics, and the resolved plan as a value.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "mods/packages/mod_package_manager.h"
#include "tests/mods/mod_catalog_builder.h"
#include "tests/mods/mod_test_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace Kelvane;
using kelvane_test::ModTestDir;
using kelvane_test::PackageBuilder;
using kelvane_test::add;

// Writes straight into the selection map, with operator[] creating the package and feature entries
// when they are missing. Both flags are needed: the stored state counts once enabled_explicit is
// set, otherwise the feature's default decides.
void turn_on(ModPackageManager& m, const std::string& package, const std::string& feature) {
    ModFeatureSelection& f = m.selections[package].features[feature];
    f.enabled = true;
    f.enabled_explicit = true;
}

// Flattens the list into one string in list order, so a single comparison covers the count, the
// order and the four ids of an entry. An entry for q/x required by p/a becomes "q/x<-p/a;", and an
// empty list gives "".
std::string implicit_text(const std::vector<ModResolution::ImplicitFeature>& list) {
    std::string out;
    for (const auto& i : list) out += i.package + "/" + i.feature + "<-" + i.required_by_package + "/" + i.required_by_feature + ";";
    return out;
}

TEST(ModEffectiveSelections, RequirementsThatDoNotApplyChangeNothing) {
    ModPackageManager m("/mods");
    // Two requirements on q/x that fail to apply for different reasons: a is on but its option
    // condition is not met, while b's requirement has no condition but b is off.
    add(m, PackageBuilder("p", "1.0.0")
               .feature("a")
               .bool_option("a", "hd")
               .requirement("a", "q", "x", "*", {{"hd", "true"}})
               .feature("b")
               .requirement("b", "q", "x")
               .get());
    add(m, PackageBuilder("q", "1.0.0").feature("x").get());
    turn_on(m, "p", "a");  // its condition hd = true does not hold; b stays off
    std::vector<ModResolution::ImplicitFeature> implicit;
    std::vector<ModResolution::Diagnostic> diagnostics;
    std::vector<std::string> messages;
    const auto e = m.effective_selections(&implicit, &diagnostics, &messages);
    // Comparing the whole map also shows that looking at the requirements left no empty entry for
    // q behind.
    EXPECT_EQ(e, m.selections);
    EXPECT_TRUE(implicit.empty());
    EXPECT_TRUE(diagnostics.empty());
    EXPECT_TRUE(messages.empty());
}

TEST(ModEffectiveSelections, AnUnselectedPackageIsSwitchedInTheResultOnly) {
    ModPackageManager m("/mods");
    add(m, PackageBuilder("p", "1.0.0").feature("a").requirement("a", "q", "x", "^1.0.0").get());
    add(m, PackageBuilder("q", "1.2.0").feature("x").feature("y").requires_feature("x", "y").get());
    add(m, PackageBuilder("q", "2.0.0").feature("z").get());
    // Holds q at 1.2.0, which ^1.0.0 accepts. Without a stored version the highest one counts, as
    // the second part of the test shows.
    m.selections["q"].version = "1.2.0";
    turn_on(m, "p", "a");
    std::vector<ModResolution::ImplicitFeature> implicit;
    auto e = m.effective_selections(&implicit, nullptr, nullptr);
    // q/y is on in the result but absent from this list: x pulled it in through a requirement
    // inside q, and the list names features required from another package.
    EXPECT_EQ(implicit_text(implicit), "q/x<-p/a;");
    EXPECT_TRUE(e.at("q").features.at("x").enabled_explicit);
    EXPECT_TRUE(e.at("q").features.at("y").enabled);  // q's own requirement
    // The stored entry for q still has its version and no features, so x and y were switched on in
    // the returned copy alone.
    EXPECT_TRUE(m.selections.at("q").features.empty());

    m.selections.erase("q");  // highest is 2.0.0, which ^1.0.0 refuses
    std::vector<std::string> messages;
    m.effective_selections(nullptr, nullptr, &messages);
    // Stops the test on a wrong count, because the next line indexes the first message.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "p/a requires q/x, but q 2.0.0 does not satisfy ^1.0.0");

    // Here q has no stored selection at all. The result must gain an entry for it, while the
    // manager's own map must not.
    ModPackageManager fresh("/mods");
    add(fresh, PackageBuilder("p", "1.0.0").feature("a").requirement("a", "q", "x").get());
    add(fresh, PackageBuilder("q", "1.0.0").feature("x").get());
    turn_on(fresh, "p", "a");
    e = fresh.effective_selections(nullptr, nullptr, nullptr);
    EXPECT_TRUE(e.at("q").features.at("x").enabled);
    EXPECT_EQ(fresh.selections.count("q"), 0u);
    EXPECT_TRUE(fresh.feature_implicitly_enabled("q", "x"));
    // p/a is on through the user's own selection, so it does not count as implicit.
    EXPECT_FALSE(fresh.feature_implicitly_enabled("p", "a"));
}

// One way for p/a's requirement on q/x to fail. The package in q is what goes into the catalog
// beside p, and reason is the text expected after "p/a requires q/x, but ".
struct ReasonCase {
    const char* name;
    ModPackage q;
    const char* q_version;  // stored selection's version, "" = none
    const char* range;
    const char* reason;
};

TEST(ModEffectiveSelections, UnmetRequirementsAreReportedOnce) {
    // The rows go from the package down to the feature: no package q, no such version, a version
    // outside the range, no usable feature x, and an x whose own requirement cannot be met.
    const ReasonCase cases[] = {
        {"not catalogued", PackageBuilder("other", "1.0.0").feature("x").get(), "", "*",
         "package q is not in this build's mod catalog"},
        {"selected version gone", PackageBuilder("q", "1.0.0").feature("x").get(), "3.0.0", "*",
         "the selected version of q is not installed"},
        {"range", PackageBuilder("q", "1.5.0").feature("x").get(), "", ">=2.0.0", "q 1.5.0 does not satisfy >=2.0.0"},
        {"no feature", PackageBuilder("q", "1.0.0").feature("w").get(), "", "*", "q 1.0.0 has no feature x"},
        {"legacy feature", PackageBuilder("q", "1.0.0").legacy().get(), "", "*", "q 1.0.0 has no feature x"},
        {"broken inner requirement", PackageBuilder("q", "1.0.0").feature("x").requires_feature("x", "gone").get(), "",
         "*", "x: has an invalid feature requirement"},
    };
    for (const ReasonCase& c : cases) {
        ModPackageManager m("/mods");
        // Both requirements name the same feature, package and target. In the range row the second
        // one's "*" would accept q 1.5.0, yet one diagnostic is expected and x stays off, so the
        // first of the two decides.
        add(m, PackageBuilder("p", "1.0.0")
                   .feature("a")
                   .requirement("a", "q", "x", c.range)
                   .requirement("a", "q", "x", "*")  // the same tuple: skipped
                   .get());
        ModPackage q = c.q;
        // Gives the legacy feature the very id that is asked for. The expected reason is still
        // "has no feature x", so a match on the id is not enough for a legacy feature.
        if (std::string(c.name) == "legacy feature") q.features[0].id = "x";
        add(m, q);
        // Tests the first character, so "" leaves q without a stored selection. Indexing the map
        // unconditionally would create an entry.
        if (*c.q_version) m.selections["q"].version = c.q_version;
        turn_on(m, "p", "a");
        std::vector<ModResolution::Diagnostic> diagnostics;
        std::vector<std::string> messages;
        const auto e = m.effective_selections(nullptr, &diagnostics, &messages);
        ASSERT_EQ(diagnostics.size(), 1u) << c.name;
        const ModResolution::Diagnostic& d = diagnostics[0];
        EXPECT_EQ(d.message, std::string("p/a requires q/x, but ") + c.reason) << c.name;
        EXPECT_EQ(d.resource, "requirement:q/x") << c.name;
        // Joins the four ids to check them at once: p and a are the requiring side, q and x the
        // required one.
        EXPECT_EQ(d.package + d.feature + d.other_package + d.other_feature, "paqx") << c.name;
        EXPECT_EQ(messages, std::vector<std::string>{d.message}) << c.name;
        // A failed requirement leaves nothing half done. That matters in the last row, where x
        // exists but its own requirement on "gone" fails.
        EXPECT_EQ(e, m.selections) << c.name;
    }
}

TEST(ModEffectiveSelections, AlreadyOnFeaturesAndSharedTargetsGiveOneEntry) {
    ModPackageManager m("/mods");
    add(m, PackageBuilder("a", "1.0.0").feature("f").requirement("f", "q", "x").get());
    // b/f shares the target q/x with a/f and also requires q/d, which is on by default and so
    // needs no switching.
    add(m, PackageBuilder("b", "1.0.0").feature("f").requirement("f", "q", "x").requirement("f", "q", "d").get());
    add(m, PackageBuilder("q", "1.0.0").feature("x").feature("d", true).get());
    turn_on(m, "a", "f");
    turn_on(m, "b", "f");
    std::vector<ModResolution::ImplicitFeature> implicit;
    std::vector<std::string> messages;
    m.effective_selections(&implicit, nullptr, &messages);
    // Both requirers want q/x, but the entry names a/f, whose package id sorts first. By the time
    // b/f is looked at, x is already on.
    EXPECT_EQ(implicit_text(implicit), "q/x<-a/f;");
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(m.feature_implicitly_enabled("q", "d"));  // on by default
    // Once the user turns x on directly, the answer flips to not implicit, although a/f and b/f
    // still require it.
    turn_on(m, "q", "x");
    EXPECT_FALSE(m.feature_implicitly_enabled("q", "x"));  // on by itself
}

TEST(ModEffectiveSelections, AChainThroughThreePackagesOnDiskIsMetInOneCall) {
    const ModTestDir t;
    // Writes installed/<id>/1.0.0/manifest.toml under the test folder, the layout that scan reads.
    // The tables text goes last because the top-level keys must come before the first TOML table.
    const auto put = [&](const std::string& id, const std::string& tables) {
        const fs::path dir = t.dir() / "installed" / id / "1.0.0";
        fs::create_directories(dir);
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the manifest before the scan opens it.
        std::ofstream(dir / "manifest.toml") << "format_version = 7\nid = \"" << id
                                             << "\"\nversion = \"1.0.0\"\nname = \"N\"\n[[target]]\ngame_id = \"*\"\n"
                                             << tables;
    };
    // r sorts after q and p sorts after both: p's requirement is met in the
    // first pass, q's in the second.
    put("zp", "[[feature]]\nid = \"a\"\nname = \"A\"\n"
              "[[requirement]]\nfeature = \"a\"\npackage = \"q\"\nrequires_feature = \"b\"\n");
    put("q", "[[feature]]\nid = \"b\"\nname = \"B\"\n"
             "[[requirement]]\nfeature = \"b\"\npackage = \"r\"\nrequires_feature = \"c\"\nversion = \">=1.0.0\"\n");
    put("r", "[[feature]]\nid = \"c\"\nname = \"C\"\n");
    ModPackageManager m(t.dir());
    std::string error;
    ASSERT_TRUE(m.scan(&error)) << error;
    // The message after << is evaluated on failure alone, so the index is not reached when the
    // list is empty.
    ASSERT_TRUE(m.scan_messages.empty()) << m.scan_messages[0];
    ASSERT_TRUE(m.set_feature_enabled("zp", "a", true, &error)) << error;
    std::vector<ModResolution::ImplicitFeature> implicit;
    const auto e = m.effective_selections(&implicit, nullptr, nullptr);
    // Entries stand in the order they were met: zp/a switches on q/b, and q/b, now on, brings in
    // r/c on the next pass. A single pass would stop after the first entry.
    EXPECT_EQ(implicit_text(implicit), "q/b<-zp/a;r/c<-q/b;");
    EXPECT_TRUE(e.at("r").features.at("c").enabled);
    EXPECT_TRUE(m.feature_implicitly_enabled("r", "c"));
}

TEST(ModEffectiveSelections, KeptImplicitAnswersFollowSelectionAndCatalogChanges) {
    ModPackageManager m("/mods");
    add(m, PackageBuilder("p", "1.0.0").feature("a").requirement("a", "q", "x").get());
    add(m, PackageBuilder("q", "1.0.0").feature("x").feature("y").get());
    // Asked before anything is on, so that a negative answer could be kept. The next check fails
    // if that answer outlives the change of selection.
    EXPECT_FALSE(m.feature_implicitly_enabled("q", "x"));
    turn_on(m, "p", "a");
    EXPECT_TRUE(m.feature_implicitly_enabled("q", "x"));
    // Edits the catalog in place, so the manager has to be told through catalog_changed(). The
    // selection edit above needed no such call.
    m.catalog["p"]["1.0.0"].requirements[0].requires_feature = "y";
    m.catalog_changed();
    EXPECT_FALSE(m.feature_implicitly_enabled("q", "x"));
    EXPECT_TRUE(m.feature_implicitly_enabled("q", "y"));
    const ModTestDir t;
    m.set_root(t.dir());
    // Rebuilds p's selection exactly as it was before the new root. With the selections equal, a
    // true answer for q/y could only be one kept from the old catalog.
    m.selections["p"] = ModSelection{};
    turn_on(m, "p", "a");
    EXPECT_FALSE(m.feature_implicitly_enabled("q", "y"));
}

TEST(ModEffectiveSelections, APlanIsAPlainValue) {
    ModResolution failed;
    failed.errors = {"blocked"};
    failed.diagnostics.push_back({"m", "plugin:x", "p", "f", "q", "g"});
    failed.implicit_features.push_back({"q", "g", "p", "f"});
    const ModResolution copy = failed;
    // ok was not set above, so a plan counts as failed until something marks it as good.
    EXPECT_FALSE(copy.ok);
    EXPECT_TRUE(copy.writes.empty() && copy.packages.empty() && copy.resources.empty());
    EXPECT_EQ(copy.errors, failed.errors);
    EXPECT_EQ(copy.diagnostics.size(), 1u);
    EXPECT_EQ(copy.implicit_features.size(), 1u);

    // Watches the byte buffer without owning it, so the checks below can tell when the last owner
    // has gone.
    std::weak_ptr<const std::vector<uint8_t>> watch;
    {
        ModResolution plan;
        ModResolution::Resource r;
        r.sha256 = "ab";
        r.bytes = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1, 2, 3});
        watch = r.bytes;
        plan.resources.push_back(r);
        ModResolution second = plan;
        // Equal pointers show that copying a plan shares the resource bytes instead of duplicating
        // them.
        EXPECT_EQ(second.resources[0].bytes.get(), plan.resources[0].bytes.get());
        // Drops plan's reference. r and second still own the buffer, so it must stay alive.
        plan = ModResolution{};
        EXPECT_FALSE(watch.expired());
    }
    // Leaving the block destroyed r, plan and second. A reference kept anywhere else would hold
    // the buffer and fail here.
    EXPECT_TRUE(watch.expired());
}

}  // namespace
