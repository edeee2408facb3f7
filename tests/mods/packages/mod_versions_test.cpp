// Version order and version ranges over one table each.
#include <gtest/gtest.h>

#include <string>

#include "mods/packages/mod_values.h"

namespace {

using namespace Kelvane;

// Checks how versions are ordered and how a single range text is matched, with one table per
// function. Order rows go through compare_semver in both directions, and this helper reduces each
// result to -1, 0 or 1 because only its sign counts. Range rows go through version_satisfies and
// give a plain yes or no.
int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

struct OrderCase {
    const char* a;
    const char* b;
    int expected;
};

// If either side is not a valid version, both are compared as bytes. That puts "1.0" below
// "1.0.0-x", being a prefix of it, and "1.2.3+build" above "1.2.3". Prereleases are compared as
// bytes too, so alpha.10 sorts before alpha.9.
TEST(ModVersions, CompareSemverOrdersNumericallyThenPrereleaseThenBytes) {
    const OrderCase cases[] = {
        {"1.10.0", "1.9.0", 1},
        {"01.2.3", "1.2.3", 0},
        {"1.0.0-rc1", "1.0.0", -1},
        {"1.0.0-alpha.10", "1.0.0-alpha.9", -1},
        {"1.0", "1.0.0", -1},
        {"1.0", "1.0.0-x", -1},
        {"1.2.3+build", "1.2.3", 1},
        // One dot may end the core: "1.2.3." is 1.2.3; a second makes it text.
        {"1.2.3.", "1.2.3", 0},
        {"1.2.3.", "1.2.4", -1},
        {"1.2.3.-rc1", "1.2.3", -1},
        {"1.2.3..", "1.2.3", 1},
        {"2.0.0", "10.0.0", -1},
        {"1.2.10", "1.2.9", 1},
        {"0.0.1-b", "0.0.1-a", 1},
        {"1.0.0-rc", "1.0.0-rc.1", -1},
        {"abc", "abd", -1},
        {"", "1.0.0", -1},
        {"9223372036854775807.0.0", "9223372036854775806.0.0", 1},
        // Too large for 64 bits: text order, where "9" beats "1".
        {"99999999999999999999.0.0", "1.0.0", 1},
        {"x", "x", 0},
    };
    for (const OrderCase& c : cases) {
        EXPECT_EQ(sign(compare_semver(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
        // Swapping the sides must flip the sign, or sorting by this order would be undefined.
        EXPECT_EQ(sign(compare_semver(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
    }
}

struct RangeCase {
    const char* version;
    const char* range;
    bool expected;
};

// The caret fixes only the major number, so ^0.2.0 takes 0.9.0. A range without a known operator
// must equal the version text exactly: "01.0.0" fails against "1.0.0" although the two compare as
// equal. In ">=1.0.0 <2.0.0" everything after the first operator is one invalid version text, and
// "1.0.0" sorts below it as a prefix.
TEST(ModVersions, VersionSatisfiesTakesOneComparisonPerRange) {
    const RangeCase cases[] = {
        {"0.0.1", "", true},
        {"anything", "*", true},
        {"1.2.0", "^1.2.0", true},
        {"1.9.9", "^1.2.0", true},
        {"2.0.0", "^1.2.0", false},
        {"1.1.9", "^1.2.0", false},
        {"1.2.0-beta", "^1.2.0", false},
        {"0.9.0", "^0.2.0", true},
        {"1.2", "^1.2.0", false},
        {"2.0.0-rc1", ">=2.0.0", false},
        {"2.0.0", ">=2.0.0", true},
        {"2.0.1", ">2.0.0", true},
        {"2.0.0", ">2.0.0", false},
        {"1.9.9", "<2.0.0", true},
        {"2.0.0", "<=2.0.0", true},
        {"2.0.1", "<=2.0.0", false},
        // A space after the operator is part of an invalid text: bytes decide,
        // and '2' sorts above ' '.
        {"2.0.0", ">= 3.0.0", true},
        {"1.0.0", "1.0.0", true},
        {"1.0.0-rc1", "1.0.0", false},
        {"01.0.0", "1.0.0", false},
        {"1.0.0", "=1.0.0", false},
        {"=1.0.0", "=1.0.0", true},
        {"1.0.0", ">=1.0.0 <2.0.0", false},
        {"1.2.3.", "^1.2.0", true},
        {"1.2.3", ">=1.2.3.", true},
        {"1.2.3", "^1.2.3.", true},
        {"1.2.3.", "1.2.3", false},
    };
    for (const RangeCase& c : cases)
        EXPECT_EQ(version_satisfies(c.version, c.range), c.expected) << c.version << " in " << c.range;
}

}  // namespace
