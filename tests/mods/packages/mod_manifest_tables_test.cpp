// manifest.toml tables: features, options, conditions, constraints,
// requirements, patches, resources, overlays, plug-ins, derived discs and the
// host-only rule. Each table's refusals are a list of fixtures with the one
// message each must give.
#include <gtest/gtest.h>

#include <string>

#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_values.h"
#include "tests/mods/mod_test_dir.h"

namespace {

using namespace Kelvane;
using kelvane_test::ModTestDir;

// A run of 64 'a' characters has the form of a lowercase SHA-256 digest, which is enough wherever
// a test needs a well-formed hash and no file is compared with it. Tests that do check a payload
// compute the hash with fingerprint_text instead. The second constant differs so that a read-back
// test notices two hash fields being swapped.
const std::string k_sha_a(64, 'a');
const std::string k_sha_b(64, 'b');

// Builds the smallest package header: the root keys, then one target. `top` has to stand before
// [[target]], because TOML gives a bare key to the last table header above it; "prepare = ..."
// placed after the target would become a key of the target. The result ends inside the target
// table, so whatever a caller appends must open its own table.
std::string head(int version, const std::string& top = "") {
    return "format_version = " + std::to_string(version) +
           "\nid = \"demo.pkg\"\nversion = \"1.0.0\"\nname = \"Demo\"\n" + top +
           "\n[[target]]\ngame_id = \"brightmoor\"\ndisc_sha256 = \"" + k_sha_a + "\"\n";
}

// Two features with an option of each type, then `tables`.
std::string features(int version, const std::string& tables, const std::string& top = "") {
    // The tests lean on these bounds. "level" runs from 0 to 10 in steps of 2, so 6 can be
    // selected and 5 cannot; "count" runs from 0 to 3 and belongs to "extra", so naming it from
    // "main" must fail. Changing a range, step, default or owner here changes what many fixtures
    // below prove. `tables` comes last, so an [[option]] in it simply joins the same array after
    // these four.
    return head(version, top) + R"(
[[feature]]
id = "main"
name = "Main"
[[feature]]
id = "extra"
name = "Extra"
[[option]]
feature = "main"
id = "flag"
label = "Flag"
type = "boolean"
[[option]]
feature = "main"
id = "level"
label = "Level"
type = "integer"
min = 0
max = 10
step = 2
default = 4
[[option]]
feature = "main"
id = "mode"
label = "Mode"
type = "choice"
default = "a"
choice = [{ value = "a", label = "A" }, { value = "b", label = "B" }]
[[option]]
feature = "extra"
id = "count"
label = "Count"
type = "integer"
min = 0
max = 3
default = 1
)" + tables;
}

// Builds a manifest that declares no [[feature]]. Options in such a package carry no feature key,
// and tables that must name an owner use the feature id "legacy". Tests use it both for tables
// that need declared features and for those a feature-style package may not have.
std::string legacy(int version, const std::string& tables, const std::string& top = "") {
    return head(version, top) + tables;
}

// One fixture: a whole manifest and the exact string that dir.refusal must return for it. The
// comparison is for equality, so a reworded message in the parser breaks the matching cases.
struct Refusal {
    // The complete manifest text, header included, not just the table under test.
    std::string text;
    // The full expected message. An empty string is a legal value as well: the overlay list uses
    // it for a manifest whose offset is the largest 64-bit signed integer, where no message may
    // come back.
    std::string reason;
};

// Uses EXPECT rather than ASSERT so one wrong message does not hide the cases after it. The
// manifest text is printed on failure, because every case shares this one source line and could
// not be told apart otherwise.
void expect_refusals(const ModTestDir& dir, const std::vector<Refusal>& cases) {
    for (const Refusal& c : cases) EXPECT_EQ(dir.refusal(c.text), c.reason) << c.text;
}

// An option of "main" left open on purpose: the caller must append an id and a type, and bounds
// for an integer. Its label "L" turns up again in the ordered_integer messages, which name options
// by label.
const std::string k_opt = "[[option]]\nfeature = \"main\"\nlabel = \"L\"\n";

// Each fixture breaks one rule, except where the order of checks matters. The option with feature
// "mian" also has the bad id "Bad Id" and must report the unknown feature, so the owner is checked
// before the id. An empty choice list has no message of its own: its default "c" is simply not
// among the declared values.
TEST(ModManifestTables, FeatureAndOptionRefusals) {
    const ModTestDir dir;
    // The integer cases cover each way a default can be unreachable. With min 0, max 10 and step 3
    // the selectable values are 0, 3, 6 and 9, so a default of 10 is refused although it lies
    // within the bounds. Min 5 over max 4, step 0 and a default of -1 share that message. For
    // disabled_by, "level" fails by type and "flag" fails because the new option belongs to
    // "extra".
    expect_refusals(dir, {
        {head(11, "feature = []"), "package has no [[feature]] entries"},
        {head(11) + "[[feature]]\nid = \"Main\"\nname = \"M\"\n", "invalid or duplicate feature id"},
        {head(11) + "[[feature]]\nid = \"m\"\nname = \"M\"\n[[feature]]\nid = \"m\"\nname = \"N\"\n",
         "invalid or duplicate feature id"},
        {head(11) + "[[feature]]\nid = \"m\"\nname = \"\"\n", "feature name is empty"},
        {head(11) + "[[feature]]\nid = \"m\"\nname = \"M\"\nvsync = \"on\"\n", "feature vsync must be \"off\""},
        {head(11) + "[[feature]]\nid = \"m\"\nname = \"M\"\nchannel = \"Developer\"\n",
         "channel must be stable, experimental or developer"},
        {features(11, k_opt + "id = \"flag\"\ntype = \"boolean\"\n"), "invalid or duplicate option id"},
        {features(11, "[[option]]\nfeature = \"mian\"\nid = \"Bad Id\"\nlabel = \"L\"\ntype = \"boolean\"\n"),
         "option references unknown feature"},
        {features(11, k_opt + "id = \"x\"\ntype = \"boolean\"\ndefault = \"yes\"\n"),
         "boolean default must be true or false"},
        {features(11, k_opt + "id = \"x\"\ntype = \"choice\"\ndefault = \"c\"\nchoice = [{ value = \"a\", label = \"A\" }]\n"),
         "choice default is not declared"},
        {features(11, k_opt + "id = \"x\"\ntype = \"choice\"\ndefault = \"c\"\nchoice = []\n"),
         "choice default is not declared"},
        {features(11, k_opt + "id = \"x\"\ntype = \"integer\"\nmin = 0\nmax = 10\nstep = 3\ndefault = 10\n"),
         "invalid integer bounds/default"},
        {features(11, k_opt + "id = \"x\"\ntype = \"integer\"\nmin = 5\nmax = 4\ndefault = 5\n"),
         "invalid integer bounds/default"},
        {features(11, k_opt + "id = \"x\"\ntype = \"integer\"\nmin = 0\nmax = 4\nstep = 0\ndefault = 0\n"),
         "invalid integer bounds/default"},
        {features(11, k_opt + "id = \"x\"\ntype = \"integer\"\nmin = 0\nmax = 4\ndefault = -1\n"),
         "invalid integer bounds/default"},
        {features(11, k_opt + "id = \"x\"\ntype = \"float\"\n"), "unknown option type"},
        {features(11, k_opt + "id = \"x\"\ntype = \"boolean\"\ndisabled_by = \"x\"\n"),
         "option disabled_by references itself"},
        {features(11, k_opt + "id = \"x\"\ntype = \"boolean\"\ndisabled_by = \"level\"\n"),
         "option disabled_by must name a boolean option in the same feature"},
        {features(11, "[[option]]\nfeature = \"extra\"\nid = \"x\"\nlabel = \"L\"\ntype = \"boolean\"\n"
                      "disabled_by = \"flag\"\n"),
         "option disabled_by must name a boolean option in the same feature"},
    });
}

// Reads a valid manifest and checks both the values given and the ones filled in when a key is
// left out. ASSERT guards the read and the vector sizes, since the indexing after them would
// otherwise run past the end.
TEST(ModManifestTables, FeaturesAndOptionsReadBack) {
    const ModTestDir dir;
    ModPackage p;
    std::string error;
    // Adds three options to the four from features(). One reuses the id "level" under "extra",
    // which is legal because an option id has to be unique within its feature, not in the package.
    // Its default 9 is on the grid 0, 3, 6, 9 set by step 3.
    const std::string extra = R"(
[[option]]
feature = "extra"
id = "level"
label = "Extra level"
description = "How much"
group = "Tuning"
type = "integer"
min = 0
max = 10
step = 3
default = 9
[[option]]
feature = "main"
id = "bool_default"
label = "B"
type = "boolean"
default = true
[[option]]
feature = "main"
id = "off_by"
label = "O"
type = "boolean"
default = "true"
disabled_by = "flag"
)";
    // The channel is given at package level, above the target, and no feature sets its own, so the
    // features have to inherit it.
    ASSERT_TRUE(dir.read(features(11, extra, "channel = \"experimental\""), p, error)) << error;
    ASSERT_EQ(p.features.size(), 2u);
    EXPECT_EQ(p.features[1].id, "extra");
    // Neither feature names a group, so this is the fallback text.
    EXPECT_EQ(p.features[1].group, "General");
    EXPECT_EQ(p.features[1].channel, ModChannel::experimental) << "the package's channel";
    EXPECT_FALSE(p.features[1].legacy);
    // Four options from features() and three from `extra`.
    ASSERT_EQ(p.options.size(), 7u);
    // The lookup needs the feature as well as the option id: "main" has a "level" too, with step 2
    // and default 4, and returning that one would fail the checks on step and default below.
    const ModOption* level = find_option(p.options, "extra", "level");
    ASSERT_NE(level, nullptr) << "the same id under another feature";
    EXPECT_EQ(level->description, "How much");
    EXPECT_EQ(level->group, "Tuning");
    EXPECT_EQ(level->step, 3);
    // Defaults are kept as text whatever the option type, so the integer 9 becomes "9" and a
    // boolean becomes "true" or "false". Conditions compare against text in the same form.
    EXPECT_EQ(level->default_value, "9");
    // One option writes the default as a bare TOML boolean and the next as a quoted string; both
    // must end up as the same text.
    EXPECT_EQ(find_option(p.options, "main", "bool_default")->default_value, "true");
    EXPECT_EQ(find_option(p.options, "main", "off_by")->default_value, "true");
    EXPECT_EQ(find_option(p.options, "main", "off_by")->disabled_by, "flag");
    const ModOption* mode = find_option(p.options, "main", "mode");
    EXPECT_EQ(mode->type, ModOptionType::choice);
    ASSERT_EQ(mode->choices.size(), 2u);
    EXPECT_EQ(mode->choices[1].value, "b");
    EXPECT_EQ(mode->choices[1].label, "B");
    // "flag" has no default key in features(), and a boolean without one starts as "false".
    EXPECT_EQ(find_option(p.options, "main", "flag")->default_value, "false");
}

// A condition can be written as the pair when_option and when_value, as a `when` table, or as
// both. The test pins how the two forms merge and that each option and value is checked against
// the feature that owns the entry.
TEST(ModManifestTables, ConditionRefusalsAndAcceptance) {
    const ModTestDir dir;
    const std::string patch = "[[patch]]\nfeature = \"main\"\ntarget = \"main_exe\"\naddress = 0\nexpected = \"00\"\n"
                              "replace = \"01\"\n";
    // A complete requirement without conditions, so the line each case appends is the sole cause
    // of its refusal. Requirements and patches share the condition rules; just the first word of
    // the message changes.
    const std::string req = "[[requirement]]\nfeature = \"main\"\npackage = \"base\"\nrequires_feature = \"core\"\n";
    // Half a pair is refused from either side. Giving mode = "a" in the pair and "b" in the table
    // is a conflict. "count" exists, but under "extra", so from "main" it is as unknown as
    // "nothing". Values must be ones the option can take: "5" is off the step of 2 for "level",
    // and "True" is not the lowercase text a boolean uses.
    expect_refusals(dir, {
        {features(11, patch + "when_option = \"flag\"\n"), "patch condition requires both when_option and when_value"},
        {features(11, patch + "when_value = \"true\"\n"), "patch condition requires both when_option and when_value"},
        {features(11, req + "when_option = \"mode\"\nwhen_value = \"a\"\nwhen = { mode = \"b\" }\n"),
         "requirement has conflicting conditions for mode"},
        {features(11, req + "when = { nothing = \"1\" }\n"), "requirement references unknown option"},
        {features(11, req + "when = { count = \"1\" }\n"), "requirement references unknown option"},
        {features(11, req + "when = { level = \"5\" }\n"), "requirement condition has invalid option value"},
        {features(11, req + "when = { flag = \"True\" }\n"), "requirement condition has invalid option value"},
    });
    ModPackage p;
    std::string error;
    // Naming "mode" in both forms is accepted here because both say "b"; the conflict above comes
    // from differing values, not from the repetition. "6" is three steps of 2 from the minimum 0.
    ASSERT_TRUE(dir.read(features(11, req + "when_option = \"mode\"\nwhen_value = \"b\"\n"
                                            "when = { mode = \"b\", level = \"6\", flag = \"true\" }\n"),
                         p, error))
        << error;
    // The pair and the table end up in one map, with "mode" present once.
    EXPECT_EQ(p.requirements.at(0).conditions,
              (ModConditionMap{{"flag", "true"}, {"level", "6"}, {"mode", "b"}}));
    // An unquoted 6 is a TOML integer, and condition values must be strings even for integer
    // options. The test looks for the word "string" in the message instead of pinning all of it.
    const std::string when_number = dir.refusal(features(11, req + "when = { level = 6 }\n"));
    EXPECT_NE(when_number.find("string"), std::string::npos) << when_number;
}

// Covers both constraint kinds: ordered_integer, which compares options within one feature, and
// requires_feature, which may also ask for an option value in the other feature.
TEST(ModManifestTables, ConstraintRefusals) {
    const ModTestDir dir;
    // Starts an ordered_integer constraint and leaves out the direction and option list for each
    // case to supply.
    const std::string ordered = "[[constraint]]\nfeature = \"main\"\nkind = \"ordered_integer\"\n";
    // Adds "lo" with default 5 and label "L", and "hi" with default 3 and label "High". The
    // defaults stand in descending order, so listing lo then hi breaks a nondecreasing constraint
    // (5 <= 3 is false) and satisfies a nonincreasing one (5 >= 3).
    const std::string two = k_opt + "id = \"lo\"\ntype = \"integer\"\nmin = 0\nmax = 9\ndefault = 5\n" +
                            "[[option]]\nfeature = \"main\"\nid = \"hi\"\nlabel = \"High\"\ntype = \"integer\"\nmin = 0\nmax = 9\ndefault = 3\n";
    const std::string requires_extra = "[[constraint]]\nfeature = \"main\"\nkind = \"requires_feature\"\n"
                                       "requires_feature = \"extra\"\n";
    // The direction is checked before the list: "up" with a repeated option reports the direction.
    // ["level", "level"] has two entries, so it passes the length rule and fails as a duplicate.
    // For requires_feature the option is looked up in the required feature, "extra": "level" is
    // unknown there, and "count" cannot be 4 because its maximum is 3. A package's own defaults
    // must also satisfy its ordering constraints.
    expect_refusals(dir, {
        {features(11, "[[constraint]]\nfeature = \"nope\"\nkind = \"ordered_integer\"\n"),
         "constraint references unknown feature"},
        {features(11, "[[constraint]]\nfeature = \"main\"\nkind = \"exclusive\"\n"), "unknown constraint kind"},
        {features(11, ordered + "direction = \"up\"\noptions = [\"level\", \"level\"]\n"),
         "ordered_integer direction must be nondecreasing or nonincreasing"},
        {features(11, ordered + "direction = \"nondecreasing\"\noptions = [\"level\"]\n"),
         "ordered_integer requires at least two options"},
        {features(11, ordered + "direction = \"nondecreasing\"\noptions = [\"level\", \"flag\"]\n"),
         "ordered_integer must reference same-feature integer options"},
        {features(11, ordered + "direction = \"nondecreasing\"\noptions = [\"level\", \"count\"]\n"),
         "ordered_integer must reference same-feature integer options"},
        {features(11, ordered + "direction = \"nondecreasing\"\noptions = [\"level\", \"level\"]\n"),
         "ordered_integer contains a duplicate option"},
        {features(11, two + ordered + "direction = \"nondecreasing\"\noptions = [\"lo\", \"hi\"]\n"),
         "constraint defaults are invalid: L must be less than or equal to High"},
        {features(11, two + ordered + "direction = \"nonincreasing\"\noptions = [\"hi\", \"lo\"]\n"),
         "constraint defaults are invalid: High must be greater than or equal to L"},
        {features(11, "[[constraint]]\nfeature = \"main\"\nkind = \"requires_feature\"\nrequires_feature = \"x\"\n"),
         "requires_feature references unknown feature"},
        {features(11, requires_extra + "requires_option = \"count\"\n"),
         "requires_feature option constraint requires both requires_option and requires_value"},
        {features(11, requires_extra + "requires_option = \"level\"\nrequires_value = \"1\"\n"),
         "requires_feature references unknown option"},
        {features(11, requires_extra + "requires_option = \"count\"\nrequires_value = \"4\"\n"),
         "requires_feature references invalid option value"},
        {legacy(11, "[[option]]\nid = \"a\"\nlabel = \"A\"\ntype = \"integer\"\nmin = 0\nmax = 1\ndefault = 0\n"
                    "[[constraint]]\nfeature = \"main\"\nkind = \"requires_feature\"\nrequires_feature = \"legacy\"\n"),
         "constraint references unknown feature"},
    });
    // A legacy option may leave its feature out, but a constraint may not, not even when the sole
    // owner it could have is "legacy".
    const std::string missing_feature =
        dir.refusal(legacy(11, "[[constraint]]\nkind = \"requires_feature\"\nrequires_feature = \"legacy\"\n"));
    EXPECT_NE(missing_feature.find("feature"), std::string::npos) << "a legacy constraint still names its feature";

    ModPackage p;
    std::string error;
    // Uses the same options as the refused fixtures, with the direction turned round so that the
    // defaults 5 and 3 fit. The required value "2" lies within the range 0 to 3 of "count".
    ASSERT_TRUE(dir.read(features(11, two + ordered + "direction = \"nonincreasing\"\noptions = [\"lo\", \"hi\"]\n" +
                                          requires_extra + "requires_option = \"count\"\nrequires_value = \"2\"\n"),
                         p, error))
        << error;
    ASSERT_EQ(p.constraints.size(), 2u);
    EXPECT_EQ(p.constraints[0].kind, ModConstraintKind::ordered_integer);
    EXPECT_EQ(p.constraints[0].direction, ModOrderDirection::nonincreasing);
    EXPECT_EQ(p.constraints[0].options, (std::vector<std::string>{"lo", "hi"}));
    EXPECT_EQ(p.constraints[1].kind, ModConstraintKind::requires_feature);
    EXPECT_EQ(p.constraints[1].requires_feature, "extra");
    EXPECT_EQ(p.constraints[1].requires_option, "count");
    EXPECT_EQ(p.constraints[1].requires_value, "2");
    // Shows that a package without features can carry an ordering constraint when it writes
    // feature = "legacy". The defaults 0 and 1 satisfy nondecreasing. The same `p` is read into a
    // second time, after the checks on its first contents are done.
    ASSERT_TRUE(dir.read(legacy(3, "[[option]]\nid = \"a\"\nlabel = \"A\"\ntype = \"integer\"\nmin = 0\nmax = 1\n"
                                   "default = 0\n[[option]]\nid = \"b\"\nlabel = \"B\"\ntype = \"integer\"\nmin = 0\n"
                                   "max = 1\ndefault = 1\n[[constraint]]\nfeature = \"legacy\"\n"
                                   "kind = \"ordered_integer\"\ndirection = \"nondecreasing\"\noptions = [\"a\", \"b\"]\n"),
                         p, error))
        << error;
}

// Calls constraint_satisfied directly on hand-built structures, so values can be tried that a
// manifest would refuse. `c` sets neither kind nor direction at first; the results show that the
// defaults are ordered_integer and nondecreasing.
TEST(ModManifestTables, OrderedIntegerEvaluation) {
    ModPackage p;
    ModOption a;
    a.feature = "f", a.id = "a", a.label = "Alpha";
    // Only "a" is registered as an option. "b" and "c" have values but no entry in the package,
    // which is how the fallback from label to id gets tested.
    p.options.push_back(a);
    ModConstraint c;
    c.feature = "f";
    c.options = {"a", "b", "c"};
    std::map<std::string, std::string> values{{"a", "1"}, {"b", "2"}, {"c", "2"}};
    // Captures the map by reference, so each later change to `values` is seen by the next
    // evaluation without building the callback again.
    const auto value_of = [&values](const std::string& id) { return values[id]; };
    // A marker text: a satisfied constraint must leave the caller's reason untouched rather than
    // clear it.
    std::string reason = "unchanged";
    // The chain is 1 <= 2 <= 2, so equal neighbours are allowed.
    EXPECT_TRUE(constraint_satisfied(p, c, value_of, &reason));
    EXPECT_EQ(reason, "unchanged");
    // Breaks the first pair, since 1 <= 0 is false. The message gives "a" by its label "Alpha".
    values["b"] = "0";
    EXPECT_FALSE(constraint_satisfied(p, c, value_of, &reason));
    EXPECT_EQ(reason, "Alpha must be less than or equal to b") << "an unknown option is named by its id";
    c.direction = ModOrderDirection::nonincreasing;
    // The first pair holds, 3 >= 2. "07" must then be rejected as text: a leading zero is not the
    // plain form of an integer, and the reason says so instead of reporting that 7 is larger than
    // 2.
    values = {{"a", "3"}, {"b", "2"}, {"c", "07"}};
    EXPECT_FALSE(constraint_satisfied(p, c, value_of, &reason));
    EXPECT_EQ(reason, "constraint references a non-integer value");
    // The reason pointer is optional; a failing check must cope with null.
    EXPECT_FALSE(constraint_satisfied(p, c, value_of, nullptr));
    // One option has no neighbour to compare with, so the constraint holds trivially. The manifest
    // reader refuses such a list, but the evaluator does not depend on that.
    c.options = {"a"};
    EXPECT_TRUE(constraint_satisfied(p, c, value_of, nullptr));
    // The option list still holds the single "a" that passed a moment ago, so the kind alone turns
    // the result to false. Callers must handle requires_feature constraints themselves and not
    // pass them here.
    c.kind = ModConstraintKind::requires_feature;
    EXPECT_FALSE(constraint_satisfied(p, c, value_of, nullptr)) << "only ordered_integer is evaluated";
}

// Requirements point at a feature of another package. That package is not read here, so the ids
// are checked for form, while the owning feature must exist in this manifest.
TEST(ModManifestTables, RequirementRefusalsAndReadBack) {
    const ModTestDir dir;
    const std::string req = "[[requirement]]\nfeature = \"main\"\n";
    // Unknown keys are refused, so a misspelt field cannot be dropped unnoticed. "Base" fails for
    // its capital and "core." for its trailing dot. "demo.pkg" is the id that head() gives the
    // package itself; a dependency inside one package belongs in a constraint.
    expect_refusals(dir, {
        {legacy(11, "[[requirement]]\nfeature = \"legacy\"\npackage = \"b\"\nrequires_feature = \"c\"\n"),
         "requirements require explicit [[feature]] ownership"},
        {features(11, req + "package = \"base\"\nrequires_feature = \"core\"\nnote = \"x\"\n"),
         "requirement has unknown field: note"},
        {features(11, "[[requirement]]\nfeature = \"nope\"\npackage = \"base\"\nrequires_feature = \"core\"\n"),
         "requirement references unknown feature"},
        {features(11, req + "package = \"Base\"\nrequires_feature = \"core\"\n"), "requirement references an invalid id"},
        {features(11, req + "package = \"base\"\nrequires_feature = \"core.\"\n"), "requirement references an invalid id"},
        {features(11, req + "package = \"demo.pkg\"\nrequires_feature = \"core\"\n"),
         "requirement names its own package; use a requires_feature [[constraint]] instead"},
        {features(11, req + "package = \"base\"\nrequires_feature = \"core\"\nversion = \"\"\n"),
         "requirement version is empty"},
    });
    ModPackage p;
    std::string error;
    // The first requirement writes its version as the bare number 3, and the second as a string.
    // An empty string is refused above, while a value of the wrong type is treated as if the key
    // were missing and becomes "*", the same as no version.
    ASSERT_TRUE(dir.read(features(11, req + "package = \"base\"\nrequires_feature = \"core\"\nversion = 3\n" + req +
                                          "package = \"lib\"\nrequires_feature = \"x\"\nversion = \">=2\"\n"
                                          "when_option = \"flag\"\nwhen_value = \"true\"\n"),
                         p, error))
        << error;
    ASSERT_EQ(p.requirements.size(), 2u);
    EXPECT_EQ(p.requirements[0].version, "*") << "a number is an absent version";
    EXPECT_EQ(p.requirements[1].version, ">=2");
    EXPECT_EQ(p.requirements[1].conditions, (ModConditionMap{{"flag", "true"}}));
}

// LUI $t0, 0x1234 ; ORI $t0, $t0, 0x5678 as little-endian bytes.
const std::string k_lui_ori = "3412083c 78560835";

// The body must give the position under the key the target expects: `address` for main_exe,
// `offset` for the disc targets. It must also give `expected`, the guard bytes, and one way of
// producing the replacement.
std::string patch(const std::string& target, const std::string& body) {
    return "[[patch]]\nfeature = \"main\"\ntarget = \"" + target + "\"\n" + body;
}

// Covers the three ways to state a replacement: literal bytes, one option value (replace_from) and
// a list of fields, together with the guard, the address limits and when_integer.
TEST(ModManifestTables, PatchRefusals) {
    const ModTestDir dir;
    // An address divisible by 4, so alignment is not what fails unless a case supplies its own
    // address.
    const std::string exe = "address = 0x80010000\n";
    // Builds a main_exe patch whose bytes come from an option. `guard` sets the length that the
    // encoded value must fit into.
    const auto from = [&](const std::string& guard, const std::string& table) {
        return features(11, patch("main_exe", exe + "expected = \"" + guard + "\"\nreplace_from = " + table + "\n"));
    };
    // Builds a patch made of separate fields. The position is a parameter because the MIPS
    // encoding depends on alignment, which the shorter `sparse` helper keeps fixed.
    const auto sparse_at = [&](const std::string& at, const std::string& guard, const std::string& list) {
        return features(11, patch("main_exe", at + "expected = \"" + guard + "\"\nfields = " + list + "\n"));
    };
    const auto sparse = [&](const std::string& guard, const std::string& list) { return sparse_at(exe, guard, list); };
    // The fit check covers the option's whole range, not its default. "level" reaches 10, so
    // addend 246 gives 256 and overflows a u8, while addend -1 gives -1 at the minimum. The addend
    // 9223372036854775807 would overflow a signed 64-bit sum and has to be refused as well. A
    // u16le at offset 2 needs bytes 2 and 3, and a three-byte guard ends at byte 2. Among the
    // guards, "abc" has an odd digit count and " _ " holds nothing but separators.
    expect_refusals(dir, {
        {features(11, "[[patch]]\nfeature = \"x\"\ntarget = \"main_exe\"\naddress = 0\nexpected = \"00\"\nreplace = \"01\"\n"),
         "patch references unknown feature"},
        {features(11, patch("main_exe", "address = -4\nexpected = \"00\"\nreplace = \"01\"\n")), "patch address is negative"},
        {features(11, patch("disc_user", "offset = -1\nexpected = \"00\"\nreplace = \"01\"\n")), "patch offset is negative"},
        {features(11, patch("ram", "offset = 0\nexpected = \"00\"\nreplace = \"01\"\n")),
         "patch target must be main_exe, disc_raw, or disc_user"},
        {features(11, patch("main_exe", exe + "expected = \"abc\"\nreplace = \"01\"\n")),
         "patch expected must be non-empty hex"},
        {features(11, patch("main_exe", exe + "expected = \" _ \"\nreplace = \"\"\n")),
         "patch expected must be non-empty hex"},
        {features(11, patch("main_exe", exe + "expected = \"00\"\n")),
         "patch requires exactly one of replace, replace_from, or fields"},
        {features(11, patch("main_exe", exe + "expected = \"00\"\nreplace = \"01\"\nfields = [{ replace = \"01\" }]\n")),
         "patch requires exactly one of replace, replace_from, or fields"},
        {features(11, patch("main_exe", exe + "expected = \"0000\"\nreplace = \"01\"\n")),
         "patch expected/replace must be equal-length non-empty hex"},
        {features(11, patch("main_exe", exe + "expected = \"00\"\nreplace = \"zz\"\n")),
         "patch expected/replace must be equal-length non-empty hex"},
        {from("00", "{ option = \"level\", encoding = \"u8\", scale = 2 }"), "replace_from has unknown field: scale"},
        {from("00", "{ option = \"level\", encoding = \"u8\", offset = -1 }"), "replace_from offset must not be negative"},
        {from("00", "{ option = \"level\", encoding = \"u24\" }"), "replace_from encoding is unsupported"},
        {from("00", "{ option = \"flag\", encoding = \"u8\" }"), "replace_from must reference a same-feature integer option"},
        {from("00", "{ option = \"count\", encoding = \"u8\" }"),
         "replace_from must reference a same-feature integer option"},
        {from("0000", "{ option = \"level\", encoding = \"u8\", offset = 2 }"),
         "replace_from value exceeds expected byte range"},
        {from("000000", "{ option = \"level\", encoding = \"u16le\", offset = 2 }"),
         "replace_from value exceeds expected byte range"},
        {from("00", "{ option = \"level\", encoding = \"u8\", addend = 246 }"),
         "replace_from option range/addend does not fit encoding"},
        {from("00", "{ option = \"level\", encoding = \"u8\", addend = -1 }"),
         "replace_from option range/addend does not fit encoding"},
        {from("00", "{ option = \"level\", encoding = \"u8\", addend = 9223372036854775807 }"),
         "replace_from option range/addend does not fit encoding"},
        {from(k_lui_ori + " 00000000", "{ option = \"level\", encoding = \"mips_lui_ori_u32\" }"),
         "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without "
         "an addend"},
        {from(k_lui_ori, "{ option = \"level\", encoding = \"mips_lui_ori_u32\", addend = 1 }"),
         "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without "
         "an addend"},
        {features(11, patch("main_exe", "address = 0x80010002\nexpected = \"" + k_lui_ori +
                                            "\"\nreplace_from = { option = \"level\", encoding = \"mips_lui_ori_u32\" }\n")),
         "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without "
         "an addend"},
        {features(11, patch("disc_user", "offset = 0\nexpected = \"" + k_lui_ori +
                                             "\"\nreplace_from = { option = \"level\", encoding = \"mips_lui_ori_u32\" }\n")),
         "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without "
         "an addend"},
        // First word ORI instead of LUI; LUI with a source register; LUI to $zero; ORI into another register.
        {from("34120835 78560835", "{ option = \"level\", encoding = \"mips_lui_ori_u32\" }"),
         "typed MIPS encoding guard is not a linked LUI/ORI register pair"},
        {from("3412283c 78560835", "{ option = \"level\", encoding = \"mips_lui_ori_u32\" }"),
         "typed MIPS encoding guard is not a linked LUI/ORI register pair"},
        {from("3412003c 78560034", "{ option = \"level\", encoding = \"mips_lui_ori_u32\" }"),
         "typed MIPS encoding guard is not a linked LUI/ORI register pair"},
        {from("3412083c 78560935", "{ option = \"level\", encoding = \"mips_lui_ori_u32\" }"),
         "typed MIPS encoding guard is not a linked LUI/ORI register pair"},
        {sparse("0000", "[]"), "sparse patch fields must not be empty"},
        {sparse("0000", "[{ replace = \"01\", mask = \"ff\" }]"), "sparse patch field has unknown field: mask"},
        {sparse("0000", "[{ offset = -1, replace = \"01\" }]"), "sparse patch field offset must not be negative"},
        {sparse("0000", "[{ option = \"level\", encoding = \"u8\", replace = \"01\" }]"),
         "sparse patch field requires exactly one of literal replace or option encoding"},
        {sparse("0000", "[{ replace = \"01\", encoding = \"u8\" }]"),
         "sparse patch field requires exactly one of literal replace or option encoding"},
        {sparse("0000", "[{ offset = 1 }]"),
         "sparse patch field requires exactly one of literal replace or option encoding"},
        {sparse("0000", "[{ replace = \"\" }]"), "sparse patch literal field must be non-empty hex"},
        {sparse("0000", "[{ encoding = \"u8\" }]"), "sparse dynamic field requires option and encoding"},
        {sparse("0000", "[{ option = \"level\" }]"), "sparse dynamic field requires option and encoding"},
        {sparse("0000", "[{ option = \"level\", encoding = \"s8\" }]"), "sparse dynamic field encoding is unsupported"},
        {sparse("0000", "[{ option = \"mode\", encoding = \"u8\" }]"),
         "sparse dynamic field must reference a same-feature integer option"},
        {sparse("0000", "[{ option = \"level\", encoding = \"u8\", addend = 250 }]"),
         "sparse dynamic field option range/addend does not fit encoding"},
        {sparse(k_lui_ori, "[{ option = \"level\", encoding = \"mips_lui_ori_u32\", addend = 1 }]"),
         "sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend"},
        {sparse_at("address = 0x80010001\n", k_lui_ori, "[{ option = \"level\", encoding = \"mips_lui_ori_u32\" }]"),
         "sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend"},
        {sparse_at("address = 0x80010000\n", "0000 " + k_lui_ori,
                   "[{ offset = 2, option = \"level\", encoding = \"mips_lui_ori_u32\" }]"),
         "sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend"},
        {sparse(k_lui_ori, "[{ offset = 4, option = \"level\", encoding = \"mips_lui_ori_u32\" }]"),
         "sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend"},
        {sparse("0000", "[{ offset = 1, replace = \"0102\" }]"), "sparse patch field exceeds expected guard"},
        {sparse("0000", "[{ offset = 3, replace = \"01\" }]"), "sparse patch field exceeds expected guard"},
        {sparse("0000", "[{ offset = 1, option = \"level\", encoding = \"u16le\" }]"),
         "sparse patch field exceeds expected guard"},
        {sparse("000000", "[{ option = \"level\", encoding = \"u16le\" }, { offset = 1, replace = \"01\" }]"),
         "sparse patch fields overlap"},
        {sparse(k_lui_ori, "[{ option = \"level\", encoding = \"mips_lui_ori_u32\" }, { offset = 5, replace = \"01\" }]"),
         "sparse patch fields overlap"},
        {features(11, patch("disc_user", "offset = 2047\nexpected = \"0000\"\nreplace = \"0101\"\n")),
         "disc patch may not cross a sector boundary"},
        {features(11, patch("disc_raw", "offset = 2351\nexpected = \"0000\"\nreplace = \"0101\"\n")),
         "disc patch may not cross a sector boundary"},
        {features(11, patch("main_exe", "address = 4294967292\nexpected = \"0000000000\"\nreplace = \"0101010101\"\n")),
         "main_exe patch exceeds 32-bit guest address space"},
        {features(11, patch("main_exe", "address = 4294967296\nexpected = \"00\"\nreplace = \"01\"\n")),
         "main_exe patch exceeds 32-bit guest address space"},
        {features(11, patch("disc_user", "offset = 8796093022208\nexpected = \"00\"\nreplace = \"01\"\n")),
         "disc patch LBA exceeds runtime index range"},
        {features(11, patch("main_exe", exe + "expected = \"00\"\nreplace = \"01\"\n"
                                                "when_integer = { option = \"level\", op = \"eq\", value = 2, x = 1 }\n")),
         "when_integer has unknown field: x"},
        {features(11, patch("main_exe", exe + "expected = \"00\"\nreplace = \"01\"\n"
                                                "when_integer = { option = \"level\", op = \"==\", value = 2 }\n")),
         "when_integer op must be eq, ne, lt, le, gt, or ge"},
        {features(11, patch("main_exe", exe + "expected = \"00\"\nreplace = \"01\"\n"
                                                "when_integer = { option = \"mode\", op = \"eq\", value = 2 }\n")),
         "when_integer must reference a same-feature integer option"},
        {features(11, patch("main_exe", exe + "expected = \"00\"\nreplace = \"01\"\n"
                                                "when_integer = { option = \"level\", op = \"lt\", value = 11 }\n")),
         "when_integer value is outside option bounds"},
        {features(11, patch("main_exe", exe + "expected = \"00\"\nreplace = \"01\"\n"
                                                "when_integer = { option = \"level\", op = \"eq\", value = 3 }\n")),
         "when_integer equality value is not selectable"},
        {features(11, patch("main_exe", exe + "expected = \"00\"\nreplace = \"01\"\n"
                                                "when_integer = { option = \"level\", op = \"ne\", value = 3 }\n")),
         "when_integer equality value is not selectable"},
    });
    // main_exe patches are placed by `address`; an `offset` does not stand in for it. The message
    // need only mention the missing key.
    const std::string offset_for_exe = dir.refusal(features(11, patch("main_exe", "offset = 0\nexpected = \"00\"\nreplace = \"01\"\n")));
    EXPECT_NE(offset_for_exe.find("address"), std::string::npos) << offset_for_exe;
}

// Several entries sit exactly on a limit that PatchRefusals crosses by one, so the two tests
// together fix where each boundary lies.
TEST(ModManifestTables, PatchesReadBack) {
    const ModTestDir dir;
    ModPackage p;
    std::string error;
    // The first patch covers 4294967292 to 4294967295, the last four bytes of the 32-bit space.
    // The raw disc patch at 4702 ends at 4704, which is 2 * 2352, and the one at 2350 ends at
    // 2352; the user-data patch at 2046 ends at 2048. Each touches a sector's end without crossing
    // it. Addend 245 takes "level" to at most 255, the largest u8.
    const std::string tables =
        patch("main_exe", "address = 4294967292\nexpected = \"de ad_be ef\"\nreplace = \"00 00 00 00\"\n") +
        patch("disc", "offset = 4702\nexpected = \"aabb\"\nreplace = \"ccdd\"\nwhen = { mode = \"b\", flag = \"true\" }\n") +
        patch("disc_user", "offset = 2046\nexpected = \"0000\"\nreplace = \"0101\"\n") +
        patch("main_exe", "address = 0x80010000\nexpected = \"" + k_lui_ori +
                              "\"\nreplace_from = { option = \"level\", encoding = \"mips_lui_ori_u32\", "
                              "omit_when_default = true }\norder = -3\n") +
        patch("main_exe", "address = 0x80010000\nexpected = \"" + k_lui_ori +
                              "\"\nfields = [{ option = \"level\", encoding = \"mips_lui_ori_u32\" }, "
                              "{ offset = 2, option = \"level\", encoding = \"u16le\", addend = 100 }, "
                              "{ offset = 6, replace = \"08 35\" }]\n"
                              "when_integer = { option = \"level\", op = \"lt\", value = 3 }\n") +
        patch("disc_raw", "offset = 2350\nexpected = \"0000\"\nreplace_from = { option = \"level\", "
                          "encoding = \"u8\", offset = 1, addend = 245 }\n");
    ASSERT_TRUE(dir.read(features(11, tables), p, error)) << error;
    // The count must match before the indexing below, and the positions matter too, since a patch
    // without an `order` key takes its index.
    ASSERT_EQ(p.patches.size(), 6u);
    const ModPatch& literal = p.patches[0];
    EXPECT_EQ(literal.target, ModPatchTarget::main_exe);
    EXPECT_EQ(literal.offset, 4294967292);
    // Spaces and underscores in hex text are separators and leave no bytes behind.
    EXPECT_EQ(literal.expected, (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(literal.replace, (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(literal.order, 0);
    const ModPatch& disc = p.patches[1];
    EXPECT_EQ(disc.target, ModPatchTarget::disc_raw) << "\"disc\" reads as disc_raw";
    EXPECT_EQ(disc.offset, 4702);
    // Two conditions were written, with "mode" first. The single-condition fields take the first
    // key in sorted order, so "flag" wins; the full set is in `conditions`.
    EXPECT_EQ(disc.when_option, "flag") << "the smallest option id";
    EXPECT_EQ(disc.when_value, "true");
    EXPECT_EQ(disc.conditions.size(), 2u);
    EXPECT_EQ(p.patches[2].target, ModPatchTarget::disc_user);
    EXPECT_EQ(p.patches[2].order, 2) << "the third entry";
    const ModPatch& valued = p.patches[3];
    EXPECT_EQ(valued.from_option, "level");
    EXPECT_EQ(valued.from_encoding, ModValueEncoding::mips_lui_ori_u32);
    EXPECT_TRUE(valued.omit_when_default);
    // An explicit order replaces the index 3 this entry would otherwise get, and it may be
    // negative.
    EXPECT_EQ(valued.order, -3);
    // The bytes depend on the option's value, so nothing literal is stored when the manifest is
    // read.
    EXPECT_TRUE(valued.replace.empty());
    const ModPatch& fields = p.patches[4];
    // The three fields interleave within eight bytes. The MIPS field writes the immediates at 0-1
    // and 4-5, the u16le fills 2-3 and the literal fills 6-7, so nothing overlaps. PatchRefusals
    // puts a literal at 5 and gets the overlap message.
    ASSERT_EQ(fields.fields.size(), 3u);
    EXPECT_EQ(fields.fields[0].encoding, ModValueEncoding::mips_lui_ori_u32);
    EXPECT_EQ(fields.fields[1].offset, 2) << "a MIPS field owns bytes 0-1 and 4-5 only";
    EXPECT_EQ(fields.fields[1].encoding, ModValueEncoding::u16le);
    EXPECT_EQ(fields.fields[1].addend, 100);
    EXPECT_EQ(fields.fields[2].replace, (std::vector<uint8_t>{0x08, 0x35}));
    EXPECT_TRUE(fields.fields[2].option.empty());
    EXPECT_TRUE(fields.has_when_integer);
    EXPECT_EQ(fields.when_integer_option, "level");
    EXPECT_EQ(fields.when_integer_op, ModIntegerPredicateOp::lt);
    // 3 is off the step of 2, which eq and ne refuse because they compare with one selectable
    // value. An ordering test still splits the range, here into 0 and 2 against 4 and above; the
    // value just has to lie within the option's bounds.
    EXPECT_EQ(fields.when_integer_value, 3) << "lt needs no selectable value";
    EXPECT_EQ(p.patches[5].from_offset, 1);
    EXPECT_EQ(p.patches[5].from_addend, 245);
    // The sixth entry gives no order, so it takes its index, 5.
    EXPECT_EQ(p.patches[5].order, 5);
}

// Fixes the owner to "main"; cases that need another owner write the table out in full.
std::string resource(const std::string& body) { return "[[resource]]\nfeature = \"main\"\n" + body; }

// A resource is a file or folder the package asks for. Giving size and sha256 makes it verified;
// with neither it is unverified. The fixtures show which formats, defaults and input flags go with
// each.
TEST(ModManifestTables, ResourceRefusals) {
    const ModTestDir dir;
    // A valid identity, appended where the fault must lie elsewhere: in the format or in combining
    // a default with a verified resource.
    const std::string verified = "size = 64\nsha256 = \"" + k_sha_a + "\"\n";
    // The size limit is 536870912 bytes, so one more is refused, as is 0. A default is refused
    // with a verified or input resource, and when its path climbs out of the package, even late as
    // in "a/../../x.bin", or has a drive prefix. The "zip" format with a default reports the
    // default; without one it reports the format, so the default is checked first. Input resources
    // also need the package-level `prepare` key.
    expect_refusals(dir, {
        {features(11, resource("id = \"r\"\nlabel = \"R\"\nsize = 536870913\nsha256 = \"" + k_sha_a + "\"\n")),
         "invalid verified media identity or format"},
        {features(11, resource("id = \"r\"\nlabel = \"R\"\nsize = 0\nsha256 = \"" + k_sha_a + "\"\n")),
         "invalid verified media identity or format"},
        {features(11, resource("id = \"r\"\nlabel = \"R\"\nsize = 64\nsha256 = \"" + std::string(63, 'a') + "A\"\n")),
         "invalid verified media identity or format"},
        {features(11, resource("id = \"r\"\nlabel = \"R\"\nformat = \"folder\"\n" + verified)),
         "invalid verified media identity or format"},
        {features(11, resource("id = \"r\"\nlabel = \"R\"\ndefault = \"x.bin\"\n" + verified)),
         "resource default must be a safe package-relative file or folder"},
        {features(11, resource("id = \"r\"\nlabel = \"R\"\ndefault = \"x.bin\"\ninput_only = true\n"), "prepare = \"prep\""),
         "resource default must be a safe package-relative file or folder"},
        {features(11, resource("id = \"r\"\nlabel = \"R\"\ndefault = \"../x.bin\"\n")),
         "resource default must be a safe package-relative file or folder"},
        {features(11, resource("id = \"r\"\nlabel = \"R\"\ndefault = \"a/../../x.bin\"\n")),
         "resource default must be a safe package-relative file or folder"},
        {features(11, resource("id = \"r\"\nlabel = \"R\"\ndefault = \"C:x.bin\"\n")),
         "resource default must be a safe package-relative file or folder"},
        {features(11, resource("id = \"r\"\nlabel = \"R\"\nformat = \"zip\"\ndefault = \"x.zip\"\n")),
         "resource default must be a safe package-relative file or folder"},
        {features(11, resource("id = \"r\"\nlabel = \"R\"\nshared_source = \"src\"\n"), "prepare = \"prep\""),
         "shared_source requires an input resource and valid id"},
        {features(11, resource("id = \"r\"\nlabel = \"R\"\ninput_only = true\nshared_source = \"Src\"\n"),
                  "prepare = \"prep\""),
         "shared_source requires an input resource and valid id"},
        {features(11, resource("id = \"r\"\nlabel = \"R\"\ninput_only = true\n")), "source inputs require a trusted preparer"},
        {features(11, "[[resource]]\nfeature = \"nope\"\nid = \"r\"\nlabel = \"R\"\n"), "resource references unknown feature"},
        {features(11, resource("id = \"R\"\nlabel = \"R\"\n")), "invalid or duplicate resource id"},
        {features(11, resource("id = \"r\"\nlabel = \"R\"\n") + resource("id = \"r\"\nlabel = \"S\"\n")),
         "invalid or duplicate resource id"},
        {features(11, resource("id = \"r\"\nlabel = \"\"\n")), "resource label is empty"},
        {features(11, resource("id = \"r\"\nlabel = \"R\"\nformat = \"zip\"\n")), "unsupported resource format"},
    });
    // The format "psx-disc" needs an identity, so leaving out the size is an error, whereas a
    // resource with no format may go unverified.
    const std::string no_size = dir.refusal(features(11, resource("id = \"r\"\nlabel = \"R\"\nformat = \"psx-disc\"\n")));
    EXPECT_NE(no_size.find("size"), std::string::npos) << no_size;

    ModPackage p;
    std::string error;
    // The first resource has exactly the largest allowed size. The third reuses the id "r" under
    // "extra", since resource ids are unique per feature. Its description is the number 5, which
    // is dropped without refusing the manifest.
    ASSERT_TRUE(dir.read(features(11,
                                  resource("id = \"r\"\nlabel = \"R\"\ndescription = \"d\"\nfile_patterns = \"*.bin\"\n"
                                           "file_description = \"fd\"\ntexture_game_id = \"SLES-00001\"\n"
                                           "required = true\nsize = 536870912\nsha256 = \"" + k_sha_a + "\"\n") +
                                      resource("id = \"in\"\nlabel = \"In\"\nformat = \"n64-rom\"\nsize = 1\nsha256 = \"" +
                                               k_sha_b + "\"\ninput_only = true\nshared_source = \"rom.src\"\n"
                                               "hidden = true\n") +
                                      "[[resource]]\nfeature = \"extra\"\nid = \"r\"\nlabel = \"Pack\"\n"
                                      "format = \"directory\"\ndefault = \"packs\\\\hd\"\ndescription = 5\n",
                                  "prepare = \"prep\""),
                         p, error))
        << error;
    ASSERT_EQ(p.resources.size(), 3u);
    const ModResource& r = p.resources[0];
    EXPECT_EQ(r.size, 536870912);
    EXPECT_EQ(r.sha256, k_sha_a);
    EXPECT_TRUE(r.required);
    EXPECT_EQ(r.file_patterns, "*.bin");
    EXPECT_EQ(r.file_description, "fd");
    EXPECT_EQ(r.texture_game_id, "SLES-00001");
    EXPECT_EQ(r.description, "d");
    EXPECT_EQ(p.resources[1].format, "n64-rom");
    EXPECT_TRUE(p.resources[1].input_only);
    EXPECT_TRUE(p.resources[1].hidden);
    EXPECT_EQ(p.resources[1].shared_source, "rom.src");
    // After the C++ and TOML escapes the path has a single backslash, and it is kept as written
    // instead of being turned into a slash.
    EXPECT_EQ(p.resources[2].default_path, "packs\\hd");
    // Zero marks a resource with no declared size; a manifest cannot state it, because an explicit
    // size of 0 is refused.
    EXPECT_EQ(p.resources[2].size, 0) << "unverified";
    EXPECT_EQ(p.resources[2].description, "") << "lenient";
}

// Fixes the owner to "main". The caller supplies target, offset, hashes and the source, which is
// either a packaged file or a slice of a resource.
std::string overlay(const std::string& body) { return "[[overlay]]\nfeature = \"main\"\n" + body; }

// An overlay takes its payload from a file in the package or from part of a verified resource.
// File payloads are read and hashed while the manifest is parsed, so this test needs real files on
// disk, unlike the resource test.
TEST(ModManifestTables, OverlayRefusals) {
    const ModTestDir dir;
    dir.write("payload/a.bin", "PAYLOAD");
    dir.write("empty.bin", "");
    // The true hash of the payload written above. Cases that use it must fail for some other
    // reason, and the checksum case swaps in k_sha_a.
    const std::string sha = fingerprint_text("PAYLOAD");
    const std::string file = "file = \"payload/a.bin\"\nsha256 = \"" + sha + "\"\n";
    // A verified resource of 100 bytes, the length that the slice cases are measured against.
    const std::string res = resource("id = \"disc\"\nlabel = \"Disc\"\nsize = 100\nsha256 = \"" + k_sha_a + "\"\n");
    // A resource source without its size, which each case gives. Unlike a file overlay, a resource
    // overlay must state expected_sha256.
    const std::string slice = "resource = \"disc\"\nsha256 = \"" + k_sha_a + "\"\nexpected_sha256 = \"" + k_sha_b + "\"\n";
    // A slice must fit in the 100 bytes: offset 50 with size 51 ends at 101 and is refused, as are
    // offset 101, offset -1 and size 0. The resource must belong to the same feature, be verified,
    // be a plain file and not be input-only. An empty payload is reported as empty, although its
    // declared hash is wrong too. In the last case a second target has no disc_sha256, which
    // overlays need on each target.
    expect_refusals(dir, {
        {legacy(11, "[[overlay]]\nfeature = \"legacy\"\ntarget = \"disc_raw\"\noffset = 0\n" + file),
         "disc overlays require explicit [[feature]] ownership"},
        {features(11, "[[overlay]]\nfeature = \"nope\"\ntarget = \"disc_raw\"\noffset = 0\n" + file),
         "overlay references unknown feature"},
        {features(11, overlay("target = \"disc\"\noffset = 0\n" + file)), "overlay target must be disc_raw or disc_user"},
        {features(11, overlay("target = \"disc_raw\"\noffset = -1\n" + file)), "overlay offset is negative"},
        {features(11, overlay("target = \"disc_raw\"\noffset = 0\nsha256 = \"" + sha + "\"\n")),
         "overlay requires exactly one file or resource"},
        {features(11, res + overlay("target = \"disc_raw\"\noffset = 0\n" + file + "resource = \"disc\"\n")),
         "overlay requires exactly one file or resource"},
        {features(11, overlay("target = \"disc_raw\"\noffset = 0\nsize = 1\n" + slice)),
         "overlay requires a verified same-feature file resource"},
        {features(11, resource("id = \"disc\"\nlabel = \"Disc\"\n") + overlay("target = \"disc_raw\"\noffset = 0\nsize = 1\n" + slice)),
         "overlay requires a verified same-feature file resource"},
        {features(11, resource("id = \"disc\"\nlabel = \"Disc\"\nformat = \"psx-disc\"\nsize = 100\nsha256 = \"" + k_sha_a +
                               "\"\n") +
                          overlay("target = \"disc_raw\"\noffset = 0\nsize = 1\n" + slice)),
         "overlay requires a verified same-feature file resource"},
        {features(11, resource("id = \"disc\"\nlabel = \"Disc\"\nsize = 100\nsha256 = \"" + k_sha_a +
                               "\"\ninput_only = true\n") +
                          overlay("target = \"disc_raw\"\noffset = 0\nsize = 1\n" + slice),
                  "prepare = \"prep\""),
         "overlay requires a verified same-feature file resource"},
        {features(11, "[[resource]]\nfeature = \"extra\"\nid = \"disc\"\nlabel = \"Disc\"\nsize = 100\nsha256 = \"" +
                          k_sha_a + "\"\n" + overlay("target = \"disc_raw\"\noffset = 0\nsize = 1\n" + slice)),
         "overlay requires a verified same-feature file resource"},
        {features(11, res + overlay("target = \"disc_raw\"\noffset = 0\nresource_offset = 50\nsize = 51\n" + slice)),
         "overlay resource slice is out of bounds"},
        {features(11, res + overlay("target = \"disc_raw\"\noffset = 0\nresource_offset = 101\nsize = 1\n" + slice)),
         "overlay resource slice is out of bounds"},
        {features(11, res + overlay("target = \"disc_raw\"\noffset = 0\nresource_offset = -1\nsize = 1\n" + slice)),
         "overlay resource slice is out of bounds"},
        {features(11, res + overlay("target = \"disc_raw\"\noffset = 0\nsize = 0\n" + slice)),
         "overlay resource slice is out of bounds"},
        {features(11, overlay("target = \"disc_raw\"\noffset = 0\nfile = \"../x\"\nsha256 = \"" + sha + "\"\n")),
         "overlay file path is unsafe"},
        {features(11, overlay("target = \"disc_raw\"\noffset = 0\nfile = \"" + dir.dir().parent_path().string() +
                              "/x\"\nsha256 = \"" + sha + "\"\n")),
         "overlay file path is unsafe"},
        {features(11, overlay("target = \"disc_raw\"\noffset = 0\nfile = \"C:\\\\x\"\nsha256 = \"" + sha + "\"\n")),
         "overlay file path is unsafe"},
        {features(11, overlay("target = \"disc_raw\"\noffset = 0\nfile = \"payload/a.bin\"\nsha256 = \"" +
                              std::string(63, 'a') + "A\"\n")),
         "overlay hashes must be lowercase SHA-256"},
        {features(11, overlay("target = \"disc_raw\"\noffset = 0\n" + file + "expected_sha256 = \"abc\"\n")),
         "overlay hashes must be lowercase SHA-256"},
        {features(11, res + overlay("target = \"disc_raw\"\noffset = 0\nsize = 1\nresource = \"disc\"\nsha256 = \"" +
                                    k_sha_a + "\"\n")),
         "resource overlay requires expected_sha256"},
        {features(11, overlay("target = \"disc_raw\"\noffset = 0\nfile = \"empty.bin\"\nsha256 = \"" + sha + "\"\n")),
         "overlay payload is empty"},
        {features(11, overlay("target = \"disc_raw\"\noffset = 0\nfile = \"payload/a.bin\"\nsha256 = \"" + k_sha_a + "\"\n")),
         "overlay payload checksum failed"},
        {features(11, overlay("target = \"disc_raw\"\noffset = 9223372036854775807\n" + file)) , ""},
        {features(11, overlay("target = \"disc_raw\"\noffset = 0\n" + file +
                              "when_feature = { package = \"base\", feature = \"core\", enabled = true, x = 1 }\n")),
         "overlay when_feature has unknown field: x"},
        {features(11, overlay("target = \"disc_raw\"\noffset = 0\n" + file +
                              "when_feature = { package = \"Base\", feature = \"core\", enabled = true }\n")),
         "overlay when_feature references an invalid id"},
        {head(11) + "[[target]]\ngame_id = \"other\"\n[[feature]]\nid = \"main\"\nname = \"M\"\n" +
             overlay("target = \"disc_raw\"\noffset = 0\n" + file),
         "feature disc overlays require an exact disc_sha256 on every [[target]]"},
    });
    // Kept out of the list because the message contains the full path inside the temporary
    // directory, joined and formatted by the platform's path type.
    const std::string missing = (dir.dir() / "payload" / "b.bin").string();
    EXPECT_EQ(dir.refusal(features(11, overlay("target = \"disc_raw\"\noffset = 0\nfile = \"payload/b.bin\"\nsha256 = \"" +
                                               sha + "\"\n"))),
              "cannot open " + missing);
}

// Reads one overlay of each source, then changes the payload file and reads the same manifest
// again.
TEST(ModManifestTables, OverlaysReadBack) {
    const ModTestDir dir;
    dir.write("payload/a.bin", "PAYLOAD");
    const std::string sha = fingerprint_text("PAYLOAD");
    ModPackage p;
    std::string error;
    // The slice starts at 60 and takes 40 bytes, ending exactly at the resource's 100. The second
    // overlay sets its order to 9; the first leaves it out and gets its index, 0.
    const std::string tables =
        resource("id = \"disc\"\nlabel = \"Disc\"\nsize = 100\nsha256 = \"" + k_sha_a + "\"\n") +
        overlay("target = \"disc_user\"\noffset = 4096\nfile = \"payload\\\\a.bin\"\nsha256 = \"" + sha +
                "\"\nexpected_sha256 = \"" + k_sha_b + "\"\nwhen = { mode = \"b\" }\n"
                "when_feature = { package = \"base\", feature = \"core\", enabled = false }\n") +
        overlay("target = \"disc_raw\"\noffset = 2352\nresource = \"disc\"\nresource_offset = 60\nsize = 40\n"
                "sha256 = \"" + k_sha_b + "\"\nexpected_sha256 = \"" + k_sha_a + "\"\norder = 9\n");
    ASSERT_TRUE(dir.read(features(11, tables), p, error)) << error;
    ASSERT_EQ(p.overlays.size(), 2u);
    const ModOverlay& f = p.overlays[0];
    EXPECT_EQ(f.target, ModPatchTarget::disc_user);
    EXPECT_EQ(f.offset, 4096);
    // The manifest writes this path with a backslash, which counts as a separator here. The stored
    // path is already joined to the package directory.
    EXPECT_EQ(f.file, dir.dir() / "payload/a.bin");
    // The manifest gives no size for a file overlay, so it is taken from the seven bytes of
    // "PAYLOAD".
    EXPECT_EQ(f.size, 7) << "the payload's length";
    EXPECT_EQ(f.sha256, sha);
    EXPECT_EQ(f.expected_sha256, k_sha_b);
    EXPECT_EQ(f.conditions, (ModConditionMap{{"mode", "b"}}));
    EXPECT_TRUE(f.has_when_feature);
    EXPECT_EQ(f.when_package, "base");
    EXPECT_EQ(f.when_feature, "core");
    EXPECT_FALSE(f.when_enabled);
    EXPECT_EQ(f.order, 0);
    const ModOverlay& r = p.overlays[1];
    EXPECT_EQ(r.resource, "disc");
    EXPECT_TRUE(r.file.empty());
    EXPECT_EQ(r.resource_offset, 60);
    EXPECT_EQ(r.size, 40) << "the slice ends exactly at the resource's end";
    EXPECT_EQ(r.order, 9);
    EXPECT_FALSE(r.has_when_feature);
    // Without a when_feature table the flag keeps its default of true, so has_when_feature has to
    // be read first to know whether it means anything.
    EXPECT_TRUE(r.when_enabled);

    // One flipped payload byte.
    dir.write("payload/a.bin", "PAYLOAd");
    // The new text has the same length, so the hash alone can reveal the change. It also shows
    // that the payload is hashed again on each read and no earlier result is reused.
    EXPECT_EQ(dir.refusal(features(11, tables)), "overlay payload checksum failed");
}

// Checks the plug-in table itself, then the rule that a feature with a host_only plug-in may hold
// no other contribution. That rule concerns the feature as a whole, so it cannot be decided from a
// single table.
TEST(ModManifestTables, PluginRefusalsAndHostOnlyRule) {
    const ModTestDir dir;
    // A valid host_only plug-in, combined below with one other contribution at a time.
    const std::string host = "[[plugin]]\nfeature = \"main\"\nid = \"host.tool\"\nnetplay = \"host_only\"\n";
    // The message is the same whatever else the feature contributes, and it names the feature, not
    // the table at fault.
    const std::string host_message =
        "feature main: a netplay = \"host_only\" plugin's feature may contribute nothing but host_only plugins";
    // The host plug-in stands first in some cases and last in others, and the result must not
    // depend on that. A second plug-in with no netplay role breaks the rule just as one with
    // "input" does. The value "c" is refused because "mode" offers "a" and "b".
    expect_refusals(dir, {
        {legacy(11, "[[plugin]]\nfeature = \"legacy\"\nid = \"fps\"\n"), "plugins require explicit [[feature]] ownership"},
        {features(11, "[[plugin]]\nfeature = \"nope\"\nid = \"fps\"\n"), "plugin references unknown feature"},
        {features(11, "[[plugin]]\nfeature = \"main\"\nid = \"FPS\"\n"), "invalid plugin id"},
        {features(11, "[[plugin]]\nfeature = \"main\"\nid = \"fps\"\nnetplay = \"guest\"\n"),
         "plugin netplay must be \"local_view\", \"input\", \"host_output\" or \"host_only\""},
        {features(11, "[[plugin]]\nfeature = \"main\"\nid = \"fps\"\nwhen_option = \"mode\"\nwhen_value = \"c\"\n"),
         "plugin condition has invalid option value"},
        {features(11, host + "[[plugin]]\nfeature = \"main\"\nid = \"fps\"\n"), host_message},
        {features(11, host + "[[plugin]]\nfeature = \"main\"\nid = \"fps\"\nnetplay = \"input\"\n"), host_message},
        {features(11, "[[patch]]\nfeature = \"main\"\ntarget = \"main_exe\"\naddress = 0\nexpected = \"00\"\n"
                      "replace = \"01\"\n" + host),
         host_message},
        {features(11, resource("id = \"r\"\nlabel = \"R\"\n") + host), host_message},
        {features(11, "[[requirement]]\nfeature = \"main\"\npackage = \"base\"\nrequires_feature = \"core\"\n" + host),
         host_message},
    });
    // The overlay case stands apart because it needs a payload on disk with a matching hash;
    // otherwise the checksum message would come before the host-only one.
    dir.write("p.bin", "P");
    EXPECT_EQ(dir.refusal(features(11, overlay("target = \"disc_raw\"\noffset = 0\nfile = \"p.bin\"\nsha256 = \"" +
                                               fingerprint_text("P") + "\"\n") + host)),
              host_message);

    ModPackage p;
    std::string error;
    // "main" gets the same host_only plug-in twice, so several are allowed and a repeated plug-in
    // id is no error. The other roles go under "extra", where they may mix. The constraint on
    // "main" is there to show that it does not count as a contribution.
    const std::string plugins =
        host + host + "[[plugin]]\nfeature = \"extra\"\nid = \"view\"\nnetplay = \"local_view\"\norder = 4\n"
        "when = { count = \"2\" }\n[[plugin]]\nfeature = \"extra\"\nid = \"pad\"\nnetplay = \"input\"\n"
        "[[plugin]]\nfeature = \"extra\"\nid = \"out\"\nnetplay = \"host_output\"\n"
        "[[plugin]]\nfeature = \"extra\"\nid = \"plain\"\nnetplay = 3\n"
        "[[constraint]]\nfeature = \"main\"\nkind = \"requires_feature\"\nrequires_feature = \"extra\"\n";
    ASSERT_TRUE(dir.read(features(11, plugins), p, error)) << error;
    EXPECT_TRUE(p.features[0].host_only) << "options and constraints are allowed";
    // The flag is set per feature: host_only plug-ins in "main" leave "extra" unaffected.
    EXPECT_FALSE(p.features[1].host_only);
    ASSERT_EQ(p.plugins.size(), 6u);
    EXPECT_TRUE(p.plugins[0].netplay_host_only);
    // The second copy gives no order and takes its index, which is the one thing that tells the
    // two copies apart.
    EXPECT_EQ(p.plugins[1].order, 1);
    EXPECT_TRUE(p.plugins[2].netplay_local_view);
    EXPECT_EQ(p.plugins[2].order, 4);
    EXPECT_EQ(p.plugins[2].conditions, (ModConditionMap{{"count", "2"}}));
    EXPECT_TRUE(p.plugins[3].netplay_input);
    EXPECT_TRUE(p.plugins[4].netplay_host_output);
    const ModPlugin& plain = p.plugins[5];
    EXPECT_FALSE(plain.netplay_local_view || plain.netplay_input || plain.netplay_host_output || plain.netplay_host_only)
        << "a role that is no string is no role";
}

// Takes no feature key, because this table is refused in packages that declare features.
std::string derived(const std::string& body) { return "[[derived_disc]]\n" + body; }

// A derived disc names a patch file and the size and hash of the disc it should produce. The read
// checks the paths, the form of the hashes and that the patch file exists; no disc is built here.
TEST(ModManifestTables, DerivedDiscsAreForLegacyPackagesOnly) {
    const ModTestDir dir;
    // The content is a three-byte placeholder. The file has to exist for the accepted read below,
    // but k_sha_a is not its hash, so at this stage patch_sha256 is tested for its form.
    dir.write("delta/disc.vcdiff", "VCD");
    const std::string hashes = "patch_sha256 = \"" + k_sha_a + "\"\noutput_sha256 = \"" + k_sha_b + "\"\n";
    // A complete body without `kind`; the read-back shows that a missing kind becomes "vcdiff".
    const std::string ok = "patch = \"delta/disc.vcdiff\"\noutput_size = 1000\n" + hashes;
    // An option without a feature key, as legacy packages write it. Its range of 1 to 4 makes "5"
    // an invalid condition value and "3" a valid one.
    const std::string speed = "[[option]]\nid = \"speed\"\nlabel = \"Speed\"\ntype = \"integer\"\nmin = 1\nmax = 4\n"
                              "default = 2\n";
    // The patch path must stay inside the package: both a leading ".." and an absolute path are
    // refused. Naming the directory "delta" gives the same message as a file that does not exist,
    // so the path has to lead to a regular file.
    expect_refusals(dir, {
        {features(11, derived(ok)),
         "derived_disc is a legacy conversion artifact and may not be used by feature-style packages"},
        {legacy(11, derived("kind = \"xdelta\"\n" + ok)), "derived_disc kind must be vcdiff"},
        {legacy(11, derived("patch = \"../disc.vcdiff\"\noutput_size = 1000\n" + hashes)), "derived_disc patch path is unsafe"},
        {legacy(11, derived("patch = \"/disc.vcdiff\"\noutput_size = 1000\n" + hashes)), "derived_disc patch path is unsafe"},
        {legacy(11, derived("patch = \"delta/disc.vcdiff\"\noutput_size = 1000\npatch_sha256 = \"" + k_sha_a +
                            "\"\noutput_sha256 = \"B\"\n")),
         "derived_disc hashes must be lowercase SHA-256"},
        {legacy(11, derived("patch = \"delta/disc.vcdiff\"\noutput_size = 0\n" + hashes)),
         "derived_disc output_size must be positive"},
        {legacy(11, speed + derived(ok + "when_option = \"speed\"\nwhen_value = \"5\"\n")),
         "derived_disc condition has invalid option value"},
        {legacy(11, derived("patch = \"delta/missing.vcdiff\"\noutput_size = 1000\n" + hashes)),
         "derived_disc patch asset is missing: delta/missing.vcdiff"},
        {legacy(11, derived("patch = \"delta\"\noutput_size = 1000\n" + hashes)), "derived_disc patch asset is missing: delta"},
    });
    ModPackage p;
    std::string error;
    // Format version 1 is used here and already accepts the `when` table along with derived discs.
    ASSERT_TRUE(dir.read(legacy(1, speed + derived(ok + "when = { speed = \"3\" }\n")), p, error)) << error;
    ASSERT_EQ(p.derived_discs.size(), 1u);
    const ModDerivedDisc& d = p.derived_discs[0];
    EXPECT_EQ(d.kind, "vcdiff");
    // The relative path from the manifest is stored joined to the package directory.
    EXPECT_EQ(d.patch, dir.dir() / "delta/disc.vcdiff");
    EXPECT_EQ(d.patch_sha256, k_sha_a);
    EXPECT_EQ(d.output_size, 1000);
    EXPECT_EQ(d.output_sha256, k_sha_b);
    // The condition was written as a `when` table, yet it also fills the single-condition pair, so
    // code that reads the pair sees it whichever form the manifest used.
    EXPECT_EQ(d.when_option, "speed");
    EXPECT_EQ(d.when_value, "3");
}

// A boolean option's default as TOML writes it, or quoted as older manifests
// do; any other type refuses the manifest.
TEST(ModManifestTables, ABooleanDefaultIsReadAsABoolean) {
    const ModTestDir dir;
    // One spelling of the default line and the text it should produce.
    struct Case {
        // The whole TOML line, since the cases differ in type as well as value; an empty string
        // leaves the key out.
        const char* line;
        const char* value;  // null: refused with a type error
    };
    // The bare and quoted forms must agree, and a missing key means "false". The number 1 is not
    // taken as true, and an array is refused even though it holds a boolean.
    const std::vector<Case> cases = {
        {"default = true", "true"},     {"default = false", "false"}, {"default = \"true\"", "true"},
        {"default = \"false\"", "false"}, {"", "false"},              {"default = 1", nullptr},
        {"default = [true]", nullptr},
    };
    for (const Case& c : cases) {
        // A fresh package and error for each case, so neither options nor a message from an
        // earlier read can make a later one pass.
        ModPackage p;
        std::string error;
        const std::string extra = "[[option]]\nfeature = \"main\"\nid = \"b\"\nlabel = \"B\"\ntype = \"boolean\"\n" +
                                  std::string(c.line) + "\n";
        const bool ok = dir.read(features(11, extra), p, error);
        // ASSERT, because the branch below compares default_value with c.value, which is null for
        // the cases that must be refused.
        ASSERT_EQ(ok, c.value != nullptr) << c.line << ": " << error;
        if (ok) {
            EXPECT_EQ(find_option(p.options, "main", "b")->default_value, c.value) << c.line;
        } else {
            // A refused read must leave some message. Its wording is left open here, unlike in the
            // refusal lists.
            EXPECT_FALSE(error.empty()) << c.line;
        }
    }
}

}  // namespace
