// Conflict checks over a compiled plan: which of two contributions stays, and
// the line and diagnostic that name the first contested byte or plug-in.
#include <gtest/gtest.h>

#include <string>

#include "mods/plan/mod_plan.h"

namespace {

using namespace Kelvane;
using Write = ModResolution::Write;

// Builds a write that replaces its full range. The guard and replacement lengths should match; a
// case passes unequal ones on purpose to get the write rejected.
Write whole(const char* owner, uint64_t address, std::vector<uint8_t> guard, std::vector<uint8_t> replacement,
            ModPatchTarget target = ModPatchTarget::main_exe) {
    Write w;
    w.target = target;
    w.address = address;
    w.expected = std::move(guard);
    w.replacement = std::move(replacement);
    w.package = owner;
    w.feature = "f";
    return w;
}

// The guard spans the full range but the write owns just the bytes in its fields. The replacement
// is left empty, as a write may use one form and not both.
Write sparse(const char* owner, uint64_t address, std::vector<uint8_t> guard, std::vector<Write::Field> fields) {
    Write w = whole(owner, address, std::move(guard), {});
    w.fields = std::move(fields);
    return w;
}

ModResolution::Overlay overlay(const char* owner, uint64_t offset, std::vector<uint8_t> payload,
                               const char* expected_sha = "") {
    ModResolution::Overlay o;
    o.target = ModPatchTarget::disc_raw;
    o.offset = offset;
    o.payload = std::move(payload);
    // The stock digest is part of an overlay's identity, so two overlays with equal bytes but
    // different digests don't merge.
    o.expected_sha256 = expected_sha;
    o.package = owner;
    o.feature = "f";
    return o;
}

struct WriteCase {
    const char* name;
    std::vector<Write> writes;
    std::vector<std::string> kept;  // owners in order
    std::vector<std::string> errors;
};

// Earlier entries win: the later one is dropped and named first in the message. Guards are
// compared over the full overlap, even at bytes neither write changes: a changes 0x10 and b
// changes 0x13, yet the clash is reported at 0x12, where the guards say 0 and 7. Ranges are
// half-open and cover the first contested byte.
TEST(ModPlanChecks, WritesMergeCoexistOrCollide) {
    // In the overlap case both writes put 9 at 0x12, then a wants 9 and b wants 8 at 0x13, so 0x13
    // is named. The malformed rows are, in order: an empty guard, a replacement shorter than the
    // guard, fields out of order, a field running past the guard, an empty field, and a write with
    // both a replacement and fields.
    const WriteCase cases[] = {
        {"identical writes merge, first owner stays",
         {whole("a", 0x10, {1, 2}, {3, 4}), whole("b", 0x10, {1, 2}, {3, 4})},
         {"a"},
         {}},
        {"sparse writes on one guard changing different bytes coexist",
         {sparse("a", 0x10, {0, 0, 0, 0}, {{0, {1}}}), sparse("b", 0x10, {0, 0, 0, 0}, {{2, {1}}})},
         {"a", "b"},
         {}},
        {"sparse writes whose guards differ",
         {sparse("a", 0x10, {0, 0, 0, 0}, {{0, {1}}}), sparse("b", 0x10, {0, 0, 7, 0}, {{3, {1}}})},
         {"a"},
         {"b/f has an incompatible guard at main_exe:0x12-0x13 with a/f"}},
        {"overlapping ranges differing at 0x13",
         {whole("a", 0x10, {0, 0, 5, 6}, {1, 1, 9, 9}), whole("b", 0x12, {5, 6, 0, 0}, {9, 8, 1, 1})},
         {"a"},
         {"b/f collides at main_exe:0x13-0x14 with a/f"}},
        {"overlapping writes agreeing on shared bytes coexist",
         {whole("a", 0x10, {0, 0}, {1, 2}), whole("b", 0x11, {0, 0}, {2, 3})},
         {"a", "b"},
         {}},
        {"other targets never meet",
         {whole("a", 0x10, {0}, {1}), whole("b", 0x10, {9}, {2}, ModPatchTarget::disc_raw)},
         {"a", "b"},
         {}},
        {"disc_user names its byte",
         {whole("a", 0x100, {0}, {1}, ModPatchTarget::disc_user), whole("b", 0x100, {0}, {2}, ModPatchTarget::disc_user)},
         {"a"},
         {"b/f collides at disc_user:0x100-0x101 with a/f"}},
        {"malformed writes are dropped",
         {whole("a", 0, {}, {}), whole("b", 0, {1, 2}, {3}), sparse("c", 0, {1, 2}, {{1, {5}}, {0, {6}}}),
          sparse("d", 0, {1, 2}, {{1, {5, 6}}}), sparse("e", 0, {1}, {{0, {}}}),
          [] {
              Write both = sparse("f", 0, {1}, {{0, {2}}});
              both.replacement = {2};
              return both;
          }()},
         {},
         {"a/f: resolver emitted invalid write", "b/f: resolver emitted invalid write",
          "c/f: resolver emitted invalid write", "d/f: resolver emitted invalid write",
          "e/f: resolver emitted invalid write", "f/f: resolver emitted invalid write"}},
    };
    for (const WriteCase& c : cases) {
        ModResolution plan;
        plan.writes = c.writes;
        check_plan_conflicts(plan);
        std::vector<std::string> kept;
        for (const Write& w : plan.writes) kept.push_back(w.package);
        EXPECT_EQ(kept, c.kept) << c.name;
        EXPECT_EQ(plan.errors, c.errors) << c.name;
        // Every collision is also a diagnostic; malformed writes are not.
        size_t diagnosed = 0;
        // Adds 1 for each expected error that isn't about a malformed write, giving the number of
        // diagnostics due.
        for (const std::string& e : c.errors) diagnosed += e.find("invalid write") == std::string::npos;
        ASSERT_EQ(plan.diagnostics.size(), diagnosed) << c.name;
        for (const auto& d : plan.diagnostics) {
            // In the colliding cases b is the later write, so it's the package at fault and a is
            // the one that stays.
            EXPECT_EQ(d.package, "b") << c.name;
            EXPECT_EQ(d.other_package, "a") << c.name;
            EXPECT_NE(d.message.find(d.resource), std::string::npos) << c.name;
        }
    }
}

// Overlays are checked against the bytes a write owns, not its guard. Overlay b puts 5 at 0x10,
// where w merely guards, and agrees with w on 7 at 0x11, so it stays. Overlay g differs from b at
// 0x0F and 0x10; the lower address is reported.
TEST(ModPlanChecks, OverlaysAgainstWritesAndEachOther) {
    ModResolution plan;
    // A sparse write owns only 0x11 and 0x12 of its guard 0x10-0x13.
    plan.writes = {sparse("w", 0x10, {0, 0, 0, 0}, {{1, {7, 7}}})};
    // Moved to the overlays' target, because contributions to different targets aren't compared.
    plan.writes[0].target = ModPatchTarget::disc_raw;
    plan.overlays = {
        overlay("a", 0x11, {7, 7}),           // writes what the write writes
        overlay("b", 0x0E, {1, 1, 5, 7}),     // differs from the write's guard only, at 0x10
        overlay("c", 0x11, {7, 7}),           // identical to a
        overlay("d", 0x11, {7, 7}, "other"),  // same bytes, other stock digest: stays
        overlay("e", 0x12, {8}),              // differs from the write at 0x12
        overlay("g", 0x0F, {2, 9}),           // differs from b at 0x0F
    };
    check_plan_conflicts(plan);
    std::vector<std::string> kept;
    for (const auto& o : plan.overlays) kept.push_back(o.package);
    // c is missing without an error, as it merges into the identical a. d stays because of its
    // digest.
    EXPECT_EQ(kept, (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_EQ(plan.errors, (std::vector<std::string>{"e/f collides at disc_raw:0x12-0x13 with w/f",
                                                     "g/f collides at disc_raw:0xf-0x10 with b/f"}));
    ASSERT_EQ(plan.diagnostics.size(), 2u);
    EXPECT_EQ(plan.diagnostics[1].other_package, "b");
}

TEST(ModPlanChecks, PluginsAndDerivedDiscs) {
    ModResolution plan;
    // The members are id, package and feature. The repeated entry merges silently, whereas the
    // same id from feature g is a collision even within one package.
    plan.plugins = {{"speed", "a", "f"}, {"speed", "a", "f"}, {"speed", "a", "g"}, {"other", "b", "f"}};
    plan.derived_discs.resize(3);
    plan.derived_discs[0].package = "x";
    plan.derived_discs[1].package = "y";
    plan.derived_discs[2].package = "z";
    check_plan_conflicts(plan);
    ASSERT_EQ(plan.plugins.size(), 2u);
    EXPECT_EQ(plan.plugins[0].feature, "f");
    EXPECT_EQ(plan.plugins[1].id, "other");
    // The derived-disc error comes before the plug-in error, and it lists the providers in plan
    // order.
    EXPECT_EQ(plan.errors, (std::vector<std::string>{"more than one derived-disc provider is active: x, y, z",
                                                     "a/g collides at plugin:speed with a/f"}));
    // One diagnostic for two errors: the derived-disc conflict is reported as a line of text
    // alone.
    ASSERT_EQ(plan.diagnostics.size(), 1u);
    EXPECT_EQ(plan.diagnostics[0].resource, "plugin:speed");
    EXPECT_EQ(plan.diagnostics[0].feature, "g");
    EXPECT_EQ(plan.diagnostics[0].other_feature, "f");
    EXPECT_EQ(byte_resource(ModPatchTarget::main_exe, 0x80010000u), "main_exe:0x80010000-0x80010001");
    // A target value with no name of its own falls back to disc_user.
    EXPECT_EQ(byte_resource(static_cast<ModPatchTarget>(9), 0), "disc_user:0x0-0x1");
}

}  // namespace
