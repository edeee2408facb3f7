// The resolver over in-memory catalogs: which packages take part, the lines
// of every package check, the dependency order and its cycle line, built-in
// resolvers, and what a failed plan keeps.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_values.h"
#include "mods/plan/mod_plan.h"
#include "mods/plugins/mod_plugins.h"
#include "tests/mods/mod_catalog_builder.h"
#include "tests/mods/mod_registry_guard.h"

namespace {

using namespace Kelvane;
using kelvane_test::add;

// Resolves small in-memory catalogs and checks the resulting plan: its error and refused lines,
// package order, fingerprint and implicit features. Small helpers each take a package by value,
// change one thing and return it, so cases can nest them. Two outcomes are kept apart throughout:
// a line in errors fails the plan and empties most of it, while a line in refused just leaves a
// package out of a plan that can still be ok. Most checks use a new manager, but plug-ins and
// built-in resolvers live in process-wide registries and have to be registered before resolve is
// called.
const std::string k_game = "SLUS-00001";
// The executable and disc digests differ, so a comparison against the wrong one would show.
const std::string k_exe(64, 'e');
const std::string k_disc(64, 'd');

// One feature, "main", whose default decides whether the package is active without any stored
// selection.
ModPackage pkg(const std::string& id, bool on = true, const std::string& version = "1.0.0") {
    ModPackage p;
    p.id = id;
    p.name = id;
    p.version = version;
    ModFeature f;
    f.id = "main";
    f.name = "Main";
    f.default_enabled = on;
    p.features.push_back(f);
    // Any game with both digests blank matches every image used here, so a package drops out only
    // for the reason its case sets up.
    p.targets.push_back({"*", "", ""});
    return p;
}
// Appends, so calls nest: depends(depends(pkg("alpha"), "beta", "^2.0.0"), "gone") needs both
// packages.
ModPackage depends(ModPackage p, const std::string& on, const std::string& range = "*") {
    p.dependencies.push_back({on, range});
    return p;
}
// Replaces the list instead of adding to it. An empty list gives a package without any target,
// which is an error once the package is active.
ModPackage targets(ModPackage p, std::vector<ModTarget> t) {
    p.targets = std::move(t);
    return p;
}
// For changes without a helper of their own; the edit works on this copy and must not keep the
// reference.
ModPackage with(ModPackage p, const std::function<void(ModPackage&)>& edit) {
    edit(p);
    return p;
}
ModPlugin plugin(const std::string& id, int64_t order = 0) {
    ModPlugin g;
    // Matches the feature that pkg creates; a plug-in is reported under its package and feature,
    // as in "alpha/main".
    g.feature = "main";
    g.id = id;
    g.order = order;
    return g;
}
// Stores an explicit choice that overrides the feature's default, creating the selection entry if
// there is none.
void switch_feature(ModPackageManager& m, const std::string& id, const std::string& feature, bool on) {
    ModFeatureSelection& f = m.selections[id].features[feature];
    f.enabled = on;
    f.enabled_explicit = true;
}

// One catalog with the plan expected from it. An empty errors list means the plan must be ok.
struct ResolveCase {
    const char* name;
    std::vector<ModPackage> packages;
    // Runs after the packages are added and before the selections are copied for the read-only
    // check; may be null.
    std::function<void(ModPackageManager&)> edit;
    std::vector<std::string> errors;
    // Stays empty for a failing case, because a failed plan lists no packages.
    std::vector<std::string> order;  // the plan's packages when it is ok
    // Defaulted so that cases without left-out packages can omit it.
    std::vector<std::string> refused = {};
};

// Does nothing: the plug-in case needs its id to be registered, not its effect.
void bump() {}

TEST(ModResolve, ActivationChecksOrderAndTheirLines) {
    // Makes the first plug-in of its case available, so the expected line can name only
    // "t.absent".
    mod_register_activation_plugin("t.resolve-plugin", bump);
    // Legal values run from 0 to 9. The cases below store "12", a number above the maximum, and
    // "x", which is no number.
    ModOption level = kelvane_test::make_option("main", "level", ModOptionType::integer, "1", "Level");
    level.min = 0;
    level.max = 9;
    // The lists are compared exactly, so the order of the lines is part of what each case fixes.
    const ResolveCase cases[] = {
        {"an empty catalog", {}, nullptr, {}, {}},
        {"no enabled feature", {pkg("alpha", false), pkg("beta", false)}, nullptr, {}, {}},
        {"an untouched default-on package takes part", {pkg("alpha")}, nullptr, {}, {"alpha"}},
        {"dependencies come first whatever the id order",
         {depends(pkg("alpha"), "beta"), depends(pkg("beta"), "gamma"), pkg("gamma")},
         nullptr,
         {},
         {"gamma", "beta", "alpha"}},
        {"independent packages in id order, after their dependencies",
         {pkg("delta"), depends(pkg("alpha"), "gamma"), pkg("beta"), pkg("gamma")},
         nullptr,
         {},
         {"gamma", "alpha", "beta", "delta"}},
        {"a cycle leaves out its packages, and those that need them, each with its line",
         {depends(pkg("alpha"), "beta"), depends(pkg("beta"), "alpha"), depends(pkg("gamma"), "alpha"), pkg("delta"),
          depends(pkg("self"), "self")},
         nullptr,
         {},
         {"delta"},
         {"dependency cycle includes alpha", "dependency cycle includes beta", "dependency cycle includes self",
          "gamma requires enabled package alpha"}},
        // Targets naming another game are no error (the next test); one that
        // names this game with another image, or none at all, is.
        {"targets that do not match",
         {targets(pkg("a-game"), {{"SLUS-99999", "", ""}}), targets(pkg("b-exe"), {{"*", std::string(64, '1'), ""}}),
          targets(pkg("c-disc"), {{k_game, k_exe, std::string(64, '2')}}), targets(pkg("d-none"), {}),
          targets(pkg("e-second"), {{"other", "", ""}, {k_game, k_exe, k_disc}}),
          targets(pkg("f-case"), {{"slus-00001", "", ""}}),
          targets(pkg("g-mixed"), {{"other", "", ""}, {k_game, std::string(64, '3'), ""}})},
         nullptr,
         {"package does not target this game/image: c-disc", "package does not target this game/image: d-none",
          "package does not target this game/image: g-mixed"},
         {}},
        {"a disabled package is never matched against its targets",
         {targets(pkg("alpha", false), {{"other", "", ""}})},
         nullptr,
         {},
         {}},
        {"an explicitly disabled default-on feature",
         {targets(pkg("alpha"), {{"other", "", ""}})},
         [](ModPackageManager& m) { switch_feature(m, "alpha", "main", false); },
         {},
         {}},
        {"a selected version that is not installed",
         {pkg("alpha")},
         [](ModPackageManager& m) { m.selections["alpha"].version = "9.9.9"; },
         {"selected package/version is not installed: alpha"},
         {}},
        {"dependencies missing, inactive or out of range leave their packages out",
         {depends(depends(pkg("alpha"), "beta", "^2.0.0"), "gone"), pkg("beta", true, "1.4.0"),
          depends(pkg("gamma"), "off"), pkg("off", false), depends(pkg("zeta"), "gamma")},
         nullptr,
         {},
         {"beta"},
         {"alpha requires beta ^2.0.0", "alpha requires enabled package gone", "gamma requires enabled package off",
          "zeta requires enabled package gamma"}},
        {"conflicts with active packages only",
         {with(pkg("alpha"), [](ModPackage& p) { p.conflicts = {"off", "beta"}; }), pkg("beta"), pkg("off", false)},
         nullptr,
         {"alpha conflicts with beta"},
         {}},
        {"a failing constraint",
         {with(pkg("alpha"),
               [](ModPackage& p) {
                   // Added without being switched on, so the requirement made by "main" fails. The
                   // message shows the feature's name, "Extra", not its id.
                   ModFeature extra;
                   extra.id = "extra";
                   extra.name = "Extra";
                   p.features.push_back(extra);
                   ModConstraint c;
                   c.feature = "main";
                   c.kind = ModConstraintKind::requires_feature;
                   c.requires_feature = "extra";
                   p.constraints.push_back(c);
               })},
         nullptr,
         {"alpha/main: requires Extra to be enabled"},
         {}},
        {"an illegal stored option value",
         {with(pkg("alpha"), [&](ModPackage& p) { p.options.push_back(level); })},
         [](ModPackageManager& m) {
             // The value is stored under the feature, which is where a feature that is not legacy
             // reads it.
             switch_feature(m, "alpha", "main", true);
             m.selections["alpha"].features["main"].values["level"] = "12";
         },
         {"alpha/main: invalid value for level"},
         {}},
        {"an illegal legacy value",
         {with(pkg("alpha"),
               [&](ModPackage& p) {
                   p.features[0].id = "legacy";
                   p.features[0].legacy = true;
                   ModOption o = level;
                   // The shared option belongs to "main"; its copy has to move to the renamed
                   // feature to be checked there.
                   o.feature = "legacy";
                   p.options.push_back(o);
               })},
         [](ModPackageManager& m) {
             // A legacy feature follows the package switch, and its values sit directly in the
             // package's selection rather than under the feature.
             m.selections["alpha"].enabled = true;
             m.selections["alpha"].values["level"] = "x";
         },
         {"alpha/legacy: invalid value for level"},
         {}},
        {"an unregistered built-in resolver",
         {with(pkg("alpha"), [](ModPackage& p) { p.resolver = "builtin:t-nowhere"; })},
         nullptr,
         {"alpha: built-in resolver is unavailable: t-nowhere"},
         {}},
        {"an unregistered plug-in",
         {with(pkg("alpha"), [](ModPackage& p) { p.plugins = {plugin("t.resolve-plugin"), plugin("t.absent")}; })},
         nullptr,
         {"alpha/main: trusted plugin is unavailable: t.absent"},
         {}},
        {"problems of several steps and packages are all reported",
         {depends(pkg("alpha"), "beta"), depends(pkg("beta"), "alpha"), depends(pkg("gamma"), "gone"),
          targets(pkg("delta"), {})},
         nullptr,
         {"package does not target this game/image: delta"},
         {},
         {"gamma requires enabled package gone", "dependency cycle includes alpha", "dependency cycle includes beta"}},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case, so no catalog or selection carries over.
        ModPackageManager m{std::filesystem::path()};
        for (const ModPackage& p : c.packages) add(m, p);
        if (c.edit) c.edit(m);
        const auto stored = m.selections;
        const ModResolution plan = m.resolve(k_game, k_exe, k_disc, false);
        EXPECT_EQ(plan.errors, c.errors);
        // Lines appear in the order packages fall out. In the cycle case gamma is listed last,
        // because it is lost only once alpha is; where gamma needs the absent "gone", its line
        // comes before the cycle lines.
        EXPECT_EQ(plan.refused, c.refused);
        // Refused lines do not count here: the cycle case leaves out four packages and is still ok
        // with "delta".
        EXPECT_EQ(plan.ok, c.errors.empty());
        EXPECT_EQ(m.selections, stored);  // read-only
        std::vector<std::string> order;
        // The plan holds pointers to packages, so the ids are read while the manager is still
        // alive.
        for (const ModPackage* p : plan.packages) order.push_back(p->id);
        EXPECT_EQ(order, c.order);
        // A failed plan has no fingerprint, plug-ins or selections that could be used by mistake,
        // but it keeps its errors and refused lines, as the last case shows.
        if (!plan.ok) {
            EXPECT_TRUE(plan.fingerprint.empty());
            EXPECT_TRUE(plan.plugins.empty());
            EXPECT_TRUE(plan.selections.empty());
            continue;
        }
        // Recomputed from the finished plan, so the stored fingerprint has to cover that same
        // content and the disc digest.
        EXPECT_EQ(plan.fingerprint, plan_fingerprint(plan, k_disc));
        // The selections a plan carries are the ones the manager reports when asked directly.
        EXPECT_EQ(plan.selections, m.effective_selections(nullptr, nullptr, nullptr));
    }
}

// One state.toml serves every game: a package for another game (its id, or
// "*" with another image's digest) is named, and the plan, its fingerprint
// and its errors are those of a catalog without it, so netplay peers agree.
TEST(ModResolve, AnotherGamesPackageIsNamedAndLeavesThePlanAlone) {
    const ModPackage mine = pkg("mine");
    // Its requirement switches on a library's feature only for its own game.
    const ModPackage theirs = with(targets(pkg("theirs"), {{"SLUS-99999", "", ""}}), [](ModPackage& p) {
        ModFeatureRequirement q;
        // If this were followed for the wrong game, "lib" would become active and change both the
        // package list and the fingerprint.
        q.feature = "main";
        q.package = "lib";
        q.requires_feature = "main";
        q.version = "*";
        p.requirements.push_back(q);
    });
    // It accepts every game id but asks for another disc digest, so it is set aside through the
    // image alone.
    const ModPackage their_disc = targets(pkg("their-disc"), {{"*", "", std::string(64, '2')}});
    // Off by default, so it can become active only through the requirement above.
    const ModPackage lib = pkg("lib", false);
    ModPackageManager alone{std::filesystem::path()};
    add(alone, mine);
    add(alone, lib);
    // The baseline has "lib" as well, so the two foreign packages are the only difference between
    // the catalogs.
    const ModResolution expected = alone.resolve(k_game, k_exe, k_disc, false);
    ASSERT_TRUE(expected.ok);
    EXPECT_TRUE(expected.other_games.empty());

    ModPackageManager m{std::filesystem::path()};
    for (const ModPackage& p : {mine, theirs, their_disc, lib}) add(m, p);
    const ModResolution plan = m.resolve(k_game, k_exe, k_disc, false);
    ASSERT_TRUE(plan.ok) << (plan.errors.empty() ? "" : plan.errors.front());
    // Listed by id, not in the order added: "their-disc" sorts before "theirs" because '-' comes
    // before 's'.
    EXPECT_EQ(plan.other_games, (std::vector<std::string>{"their-disc", "theirs"}));
    ASSERT_EQ(plan.packages.size(), 1u);
    EXPECT_EQ(plan.packages[0]->id, "mine");
    EXPECT_EQ(plan.fingerprint, expected.fingerprint);
    // The requirement of a package for another game must not switch on anything here.
    EXPECT_TRUE(plan.implicit_features.empty());

    // The other game gets its own package, its library, not the disc-bound one.
    const ModResolution other = m.resolve("SLUS-99999", k_exe, k_disc, false);
    ASSERT_TRUE(other.ok);
    // "mine" accepts any game, so it takes part here too and is not listed.
    EXPECT_EQ(other.other_games, std::vector<std::string>{"their-disc"});
    std::vector<std::string> ids;
    for (const ModPackage* p : other.packages) ids.push_back(p->id);
    // "theirs" now counts, so its requirement activates "lib", which is off by default.
    EXPECT_EQ(ids, (std::vector<std::string>{"lib", "mine", "theirs"}));
    EXPECT_NE(other.fingerprint, expected.fingerprint);
}

TEST(ModResolve, AnEmptyPlanIsFingerprintedByItsDiscAlone) {
    ModPackageManager m{std::filesystem::path()};
    ModResolution plan = m.resolve(k_game, k_exe, k_disc, false);
    ASSERT_TRUE(plan.ok);
    // With no active package the hashed text is a single line holding the disc digest.
    EXPECT_EQ(plan.fingerprint, fingerprint_text("source_disc=" + k_disc + "\n"));
    add(m, pkg("alpha", false));
    // An installed but inactive package adds nothing to the text, and passing true as the last
    // argument gives the same result here.
    plan = m.resolve(k_game, k_exe, k_disc, true);
    ASSERT_TRUE(plan.ok);
    EXPECT_EQ(plan.fingerprint, fingerprint_text("source_disc=" + k_disc + "\n"));
}

TEST(ModResolve, BuiltInResolversAppendTheirWritesAndLines) {
    // Created before the registry is cleared and alive until the test ends, so it spans all the
    // registrations below.
    const kelvane_test::ModRegistryGuard registries;
    mod_clear_builtin_resolvers_for_tests();
    // Static, so the resolver can use it without a capture; cleared at once because its contents
    // would outlast a repeated run.
    static std::vector<std::string> seen;
    seen.clear();
    ASSERT_TRUE(mod_register_builtin_resolver(
        "t-writes", [](const ModPackage& p, const ModSelection& selection, const ModBuiltinResolverContext& context,
                       std::vector<ModResolution::Write>& writes, std::vector<std::string>&) {
            // The context lists every active package, not just the one being resolved, so "beta"
            // is logged during alpha's call.
            for (const auto& [id, active] : context.packages) seen.push_back(id + "@" + active->version);
            seen.push_back(selection.features.count("main") ? "selected" : "default");
            // Gives "1" in the check below: two packages are active, but only "alpha" has a stored
            // selection.
            seen.push_back(std::to_string(context.selections.size()));
            ModResolution::Write w;
            w.address = 0x80010000u;
            w.expected = {0, 0};
            w.replacement = {1, 2};
            // The write names its package, which lets the check below tie it to "alpha".
            w.package = p.id;
            w.feature = "main";
            writes.push_back(w);
            return true;
        }));
    ASSERT_TRUE(mod_register_builtin_resolver(
        "t-fails", [](const ModPackage&, const ModSelection&, const ModBuiltinResolverContext&,
                      std::vector<ModResolution::Write>&, std::vector<std::string>&) { return false; }));
    ASSERT_TRUE(mod_register_builtin_resolver(
        "t-says", [](const ModPackage&, const ModSelection&, const ModBuiltinResolverContext&,
                     std::vector<ModResolution::Write>&, std::vector<std::string>& errors) {
            // A resolver that adds its own line replaces the general "built-in resolver failed"
            // line, which appears when it returns false in silence.
            errors.push_back("own words");
            return false;
        }));
    const auto builtin = [](const std::string& id, const std::string& resolver) {
        return with(pkg(id), [&](ModPackage& p) { p.resolver = "builtin:" + resolver; });
    };
    {
        ModPackageManager m{std::filesystem::path()};
        add(m, builtin("alpha", "t-writes"));
        add(m, pkg("beta", true, "2.0.0"));
        // Already on by default; the explicit choice creates the stored selection that turns the
        // logged word into "selected".
        switch_feature(m, "alpha", "main", true);
        const ModResolution plan = m.resolve(k_game, k_exe, k_disc, false);
        ASSERT_TRUE(plan.ok) << (plan.errors.empty() ? "" : plan.errors[0]);
        ASSERT_EQ(plan.writes.size(), 1u);
        EXPECT_EQ(plan.writes[0].package, "alpha");
        // One call logs four entries: two packages in id order, the selection state, then the
        // number of selections.
        EXPECT_EQ(seen, (std::vector<std::string>{"alpha@1.0.0", "beta@2.0.0", "selected", "1"}));
    }
    const struct {
        const char* resolver;
        std::vector<std::string> errors;
    } failures[] = {
        {"t-fails", {"alpha: built-in resolver failed"}},
        {"t-says", {"own words"}},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.resolver);
        ModPackageManager m{std::filesystem::path()};
        add(m, builtin("alpha", f.resolver));
        // This resolver succeeds, so the check below shows that one package's failure discards the
        // writes of the others as well.
        add(m, builtin("beta", "t-writes"));
        const ModResolution plan = m.resolve(k_game, k_exe, k_disc, false);
        EXPECT_FALSE(plan.ok);
        EXPECT_EQ(plan.errors, f.errors);
        EXPECT_TRUE(plan.writes.empty());  // beta's write is dropped with the plan
        EXPECT_TRUE(plan.packages.empty());
    }
}

TEST(ModResolve, AFailedPlanKeepsItsImplicitFeaturesAndIsStateless) {
    ModPackageManager m{std::filesystem::path()};
    add(m, with(pkg("alpha"), [](ModPackage& p) {
           // The fields are, in order, the requiring feature, the needed package, its version
           // range and the feature to switch on there.
           p.requirements.push_back({"main", "beta", "*", "extra", {}});
       }));
    add(m, with(pkg("beta", false), [](ModPackage& p) {
           ModFeature extra;
           // Off by default like beta's "main", so the requirement alone can activate the package.
           extra.id = "extra";
           p.features.push_back(extra);
       }));
    // Without targets it fails the plan, though it has no part in the requirement between the
    // other two.
    add(m, targets(pkg("gamma"), {}));
    const ModResolution plan = m.resolve(k_game, k_exe, k_disc, false);
    EXPECT_FALSE(plan.ok);
    EXPECT_EQ(plan.errors, std::vector<std::string>{"package does not target this game/image: gamma"});
    // Implicit features outlive the failure, unlike the package list, so a caller can still see
    // what would have been switched on.
    ASSERT_EQ(plan.implicit_features.size(), 1u);
    EXPECT_EQ(plan.implicit_features[0].package, "beta");
    EXPECT_EQ(plan.implicit_features[0].feature, "extra");
    const ModResolution copy = plan;
    EXPECT_EQ(copy.implicit_features.size(), 1u);
    EXPECT_EQ(copy.errors, plan.errors);

    // Without gamma it succeeds, beta active through its implicit feature;
    // a second call gives the same plan.
    m.catalog.erase("gamma");
    m.catalog_changed();
    const ModResolution a = m.resolve(k_game, k_exe, k_disc, false);
    const ModResolution b = m.resolve(k_game, k_exe, k_disc, false);
    ASSERT_TRUE(a.ok);
    // "alpha" and "beta"; the second has no feature that is on by default and no stored selection.
    ASSERT_EQ(a.packages.size(), 2u);
    EXPECT_EQ(a.fingerprint, b.fingerprint);
    EXPECT_EQ(a.selections, b.selections);
    // Same catalog and selections with another disc digest: the fingerprint has to depend on the
    // disc as well.
    EXPECT_NE(a.fingerprint, m.resolve(k_game, k_exe, std::string(64, 'f'), false).fingerprint);
}

}  // namespace
