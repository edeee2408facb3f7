// Constraints inside one package: evaluation, requirement pull-in with its
// loop guard, the switch-off cascade, and option conditions.
#include <gtest/gtest.h>

#include <string>

#include "mods/packages/mod_package_manager.h"
#include "mods/plan/mod_selection_rules.h"
#include "tests/mods/mod_catalog_builder.h"

namespace {

using namespace Kelvane;
using kelvane_test::PackageBuilder;

// Marks the listed features as explicit choices, so false means switched off by the user. A
// feature left out has no entry and takes its default, which is a different state.
ModSelection with(std::initializer_list<std::pair<const char*, bool>> features) {
    ModSelection s;
    for (const auto& [id, on] : features) {
        s.features[id].enabled = on;
        s.features[id].enabled_explicit = true;
    }
    return s;
}

// One row of inputs to the enabled state. default_enabled comes from the feature, while
// package_enabled and stored come from the selection.
struct EnabledCase {
    const char* name;
    bool legacy;
    bool default_enabled;
    bool package_enabled;
    int stored;  // -1 none, 0/1 explicit off/on, 2 a non-explicit "on"
    bool expected;
};

TEST(ModFeatureRules, EffectiveEnabledStateFollowsItsThreeSteps) {
    // The steps in order: a legacy feature follows the package switch, an explicit entry comes
    // next, and the default is last. The second row has an explicit "on" with the package off and
    // expects off, because the legacy step comes first.
    const EnabledCase cases[] = {
        {"legacy follows the package switch", true, false, true, -1, true},
        {"legacy ignores a feature entry", true, true, false, 1, false},
        {"explicit on", false, false, false, 1, true},
        {"explicit off beats the default", false, true, false, 0, false},
        {"not explicit takes the default", false, true, false, 2, true},
        {"no entry takes the default off", false, false, true, -1, false},
    };
    for (const EnabledCase& c : cases) {
        ModFeature f;
        f.id = c.legacy ? "legacy" : "f";
        f.legacy = c.legacy;
        f.default_enabled = c.default_enabled;
        ModSelection s;
        s.enabled = c.package_enabled;
        // For -1 the map is left without an entry. Otherwise 0 gives off and explicit, 1 gives on
        // and explicit, and 2 gives on but not explicit.
        if (c.stored >= 0) {
            s.features[f.id].enabled = c.stored != 0;
            s.features[f.id].enabled_explicit = c.stored != 2;
        }
        EXPECT_EQ(feature_effectively_enabled(f, s), c.expected) << c.name;
    }
}

// A selection to check against the requirement constraint, whether it holds, and the reason text
// expected when it does not.
struct ConstraintCase {
    const char* name;
    ModSelection selection;
    bool holds;
    const char* reason;
};

TEST(ModFeatureRules, ConstraintsHoldOrGiveTheirReason) {
    // a needs b with mode at "2", while mode defaults to "1", so turning b on is not enough. c
    // needs lo no greater than hi, and its defaults 1 and 5 meet that.
    const ModPackage p = PackageBuilder("p", "1.0.0")
                             .feature("a")
                             .feature("b", false, "Bee")
                             .feature("c")
                             .integer_option("b", "mode", "1", 0, 9, "Mode")
                             .integer_option("c", "lo", "1")
                             .integer_option("c", "hi", "5", 0, 100, "High")
                             .requires_feature("a", "b", "mode", "2")
                             .ordered("c", {"lo", "hi"})
                             .get();
    // Constraints keep the order in which the builder calls were made: index 0 is a's requirement,
    // index 1 is c's ordering. Moving those calls would swap the two references.
    const ModConstraint& needs_b = p.constraints[0];
    const ModConstraint& order = p.constraints[1];
    ModSelection stale_values = with({{"c", true}});
    // Read loosely, "05" would be 5 and 5 <= 9 would hold. The refusal expected below therefore
    // comes from the form of the text, not from the order of the values.
    stale_values.features["c"].values = {{"lo", "05"}, {"hi", "9"}};
    ModSelection reversed = with({{"c", true}});
    reversed.features["c"].values = {{"lo", "7"}, {"hi", "6"}};
    ModSelection mode_two = with({{"a", true}, {"b", true}});
    mode_two.features["b"].values["mode"] = "2";
    // The reasons use display names, Bee for b and Mode for mode, since they are meant to be shown
    // to a user.
    const ConstraintCase requires_cases[] = {
        {"requiring feature off", with({{"a", false}}), true, ""},
        {"required feature off", with({{"a", true}}), false, "requires Bee to be enabled"},
        {"required option differs", with({{"a", true}, {"b", true}}), false, "requires Bee Mode = 2"},
        {"required option matches", mode_two, true, ""},
    };
    for (const ConstraintCase& c : requires_cases) {
        std::string reason;
        EXPECT_EQ(runtime_constraint_satisfied(p, c.selection, needs_b, &reason), c.holds) << c.name;
        // reason starts empty in each round, so rows that hold also show that no text is written
        // on success.
        EXPECT_EQ(reason, c.reason) << c.name;
    }
    std::string reason;
    // No values are stored for c, so the defaults are compared: 1 <= 5.
    EXPECT_TRUE(runtime_constraint_satisfied(p, with({{"c", true}}), order, &reason));
    // The same bad "05", but with c off. An ordering is not checked while its feature is off, so
    // the constraint holds.
    ModSelection off = stale_values;
    off.features["c"].enabled = false;
    EXPECT_TRUE(runtime_constraint_satisfied(p, off, order, &reason));
    EXPECT_FALSE(runtime_constraint_satisfied(p, stale_values, order, &reason));
    EXPECT_EQ(reason, "constraint references a non-integer value");
    ModSelection plus = stale_values;
    plus.features["c"].values["lo"] = "+5";
    EXPECT_FALSE(runtime_constraint_satisfied(p, plus, order, &reason));
    EXPECT_EQ(reason, "constraint references a non-integer value");
    // 7 is greater than 6. The text shows lo by its id and hi by its display name High.
    EXPECT_FALSE(runtime_constraint_satisfied(p, reversed, order, &reason));
    EXPECT_EQ(reason, "lo must be less than or equal to High");

    // Unknown owner, unknown kind.
    ModConstraint orphan = needs_b;
    orphan.feature = "ghost";
    EXPECT_TRUE(runtime_constraint_satisfied(p, with({{"a", true}}), orphan, &reason));
    ModConstraint odd = needs_b;
    // A value outside the known kinds must be refused with a reason, not taken as met.
    odd.kind = static_cast<ModConstraintKind>(7);
    EXPECT_FALSE(runtime_constraint_satisfied(p, with({{"a", true}}), odd, &reason));
    EXPECT_EQ(reason, "unsupported constraint kind");

    // Filled beforehand so that the first call can show it leaves both outputs alone when the
    // constraints hold.
    std::string failing = "untouched", why = "untouched";
    EXPECT_TRUE(package_constraints_satisfied(p, with({}), failing, why));
    EXPECT_EQ(failing, "untouched");
    // a is off in this selection, so its requirement holds and the first failure is c's ordering.
    // failing receives the id of the feature that owns the constraint.
    EXPECT_FALSE(package_constraints_satisfied(p, reversed, failing, why));
    EXPECT_EQ(failing, "c");
    EXPECT_EQ(why, "lo must be less than or equal to High");
}

TEST(ModFeatureRules, RequirementsPullInTheirChainAndEndOnLoops) {
    // f1 and f2 require each other, and f2 also needs f3 with level at "4". Walking from f1
    // reaches f1 again, where the guard has to end the recursion.
    const ModPackage p = PackageBuilder("p", "1.0.0")
                             .feature("f1")
                             .feature("f2")
                             .feature("f3")
                             .integer_option("f3", "level", "0")
                             .requires_feature("f1", "f2")
                             .requires_feature("f2", "f1")
                             .requires_feature("f2", "f3", "level", "4")
                             .get();
    ModSelection s;
    // A stored level that conflicts with the requirement. It must be replaced by "4", not kept
    // because it was there first.
    s.features["f3"].values["level"] = "1";
    std::set<std::string> visiting;
    ASSERT_TRUE(apply_feature_requirements(p, s, "f1", visiting, nullptr));
    // The guard set holds features while they are being walked and is empty again afterwards, so a
    // caller can reuse it for the next feature.
    EXPECT_TRUE(visiting.empty());
    EXPECT_EQ(s.features.count("f1"), 1u);  // reached again through the loop, switched by the caller
    EXPECT_TRUE(s.features.at("f2").enabled && s.features.at("f2").enabled_explicit);
    EXPECT_TRUE(s.features.at("f3").enabled && s.features.at("f3").enabled_explicit);
    EXPECT_EQ(s.features.at("f3").values.at("level"), "4");

    const ModPackage broken = PackageBuilder("p", "1.0.0").feature("f1").requires_feature("f1", "nope").get();
    std::string error;
    ModSelection t;
    // Reuses the same guard set. It must be empty after a failure too, or a later call would take
    // f1 for one already in progress.
    EXPECT_FALSE(apply_feature_requirements(broken, t, "f1", visiting, &error));
    EXPECT_EQ(error, "f1: has an invalid feature requirement");
    EXPECT_TRUE(visiting.empty());
}

TEST(ModFeatureRules, TheCascadeSwitchesOffEverythingThatNoLongerHolds) {
    // Manifest order puts f1's constraint before f2's, so a chain needs two passes.
    const ModPackage p = PackageBuilder("p", "1.0.0")
                             .feature("f1")
                             .feature("f2")
                             .feature("f3")
                             .feature("f4")
                             .requires_feature("f1", "f2")
                             .requires_feature("f2", "f3")
                             .requires_feature("f4", "f3")
                             .get();
    // In the first pass f1 still sees f2 on and stays, then f2 and f4 go off because f3 is off.
    // The second pass finds f2 off and switches f1 off.
    ModSelection s = with({{"f1", true}, {"f2", true}, {"f3", false}, {"f4", true}});
    cascade_unsatisfied_feature_requirements(p, s);
    for (const char* id : {"f1", "f2", "f4"}) {
        EXPECT_FALSE(s.features.at(id).enabled) << id;
        // The features stay explicit, so the stored "off" counts. Without the flag the default
        // would decide again.
        EXPECT_TRUE(s.features.at(id).enabled_explicit) << id;
    }
}

TEST(ModFeatureRules, ConditionsMatchEffectiveValues) {
    const ModPackage p = PackageBuilder("p", "1.0.0").feature("f").integer_option("f", "n", "3").get();
    ModSelection s;
    // An empty condition list matches even for a feature the package does not have.
    EXPECT_TRUE(conditions_match(p, s, "ghost", {}));
    // Nothing is stored for n yet, so the option's default "3" is what gets compared.
    EXPECT_TRUE(conditions_match(p, s, "f", {{"n", "3"}}));
    s.features["f"].values["n"] = "4";
    EXPECT_FALSE(conditions_match(p, s, "f", {{"n", "3"}}));
    // n matches now, but the other condition names an option that does not exist. One condition
    // that fails is enough to refuse the list.
    EXPECT_FALSE(conditions_match(p, s, "f", {{"n", "4"}, {"missing", "x"}}));
}

}  // namespace
