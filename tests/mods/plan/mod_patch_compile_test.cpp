// Patch compilation: which patches a selection switches on, their order, the
// four value encodings, omitted defaults, sparse fields and derived discs.
#include <gtest/gtest.h>

#include <string>

#include "mods/plan/mod_plan.h"
#include "tests/mods/mod_catalog_builder.h"

namespace {

using namespace Kelvane;
using kelvane_test::PackageBuilder;

// Both halves of the constant start at zero: the immediates sit in bytes 0-1 and 4-5, low byte
// first, while bytes 2-3 and 6-7 hold the instructions themselves and must survive encoding.
const std::vector<uint8_t> k_lui_ori = {0x00, 0x00, 0x02, 0x3C, 0x00, 0x00, 0x42, 0x34};  // lui v0; ori v0, v0

// Builds a patch whose replacement is computed from option n. The addend is added to the option's
// value before encoding, and the offset is where the encoded bytes land inside the guard: a u8 at
// offset 1 of a three-byte guard turns {0, 0, 0} into {0, 0xFF, 0} for 255.
ModPatch replace_from(ModValueEncoding encoding, uint64_t offset, int64_t addend, std::vector<uint8_t> guard,
                      bool omit = false) {
    ModPatch p;
    p.feature = "f";
    p.offset = 0x80010000;
    p.expected = std::move(guard);
    p.from_option = "n";
    p.from_encoding = encoding;
    p.from_offset = static_cast<int64_t>(offset);
    p.from_addend = addend;
    p.omit_when_default = omit;
    return p;
}

// Wraps one patch in package p, whose feature f is on by default, so that the patch compiles even
// with an empty selection.
ModPackage one_patch(const ModPatch& patch, const std::string& def = "0") {
    ModPackage p = PackageBuilder("p", "1.0.0")
                       .feature("f", true)
                       .integer_option("f", "n", def, -100, 0x7FFFFFFF)
                       .get();
    // The builder's range of -100 to 0x7FFFFFFF is widened afterwards so that 4294967296 and both
    // int64 limits are legal option values. A failure in those cases then comes from encoding and
    // not from the option's own range.
    p.options[0].min = INT64_MIN;
    p.options[0].max = INT64_MAX;
    p.patches.push_back(patch);
    return p;
}

// Passes the value as raw text, which lets a case hand in "+1" or "01" unparsed. It doesn't switch
// f on; that relies on the feature's default.
ModSelection valued(const std::string& value) {
    ModSelection s;
    s.features["f"].values["n"] = value;
    return s;
}

struct EncodeCase {
    const char* name;
    ModPatch patch;
    const char* value;
    std::vector<uint8_t> replacement;  // empty: no write
    // Separates the two reasons for an empty replacement: true means encoding failed and a message
    // is due, false means there was legitimately nothing to write.
    bool error;
};

// The addend is applied before the range check: -5 with addend 5 gives 0, which fits a u8, and
// 4294967294 with addend 1 gives 0xFFFFFFFF, the largest u32. The sum itself must also stay within
// int64, so the two int64 limits fail when the addend pushes them outward.
TEST(ModPatchCompile, ReplaceFromEncodesUnderItsGuard) {
    // In the mips case 305419896 is 0x12345678: the lui takes 0x1234 as 34 12 and the ori takes
    // 0x5678 as 78 56. Its from_offset of 3 has no effect, since the halves still land at 0 and 4.
    // For omit, compare the last two rows: 0 is the default and is skipped, while 9 is written
    // although it equals the guard.
    const EncodeCase cases[] = {
        {"u8", replace_from(ModValueEncoding::u8, 1, 0, {0, 0, 0}), "255", {0, 0xFF, 0}, false},
        {"u8 over", replace_from(ModValueEncoding::u8, 1, 0, {0, 0, 0}), "256", {}, true},
        {"u8 addend", replace_from(ModValueEncoding::u8, 0, 5, {0}), "-5", {}, false},  // 0: equals the guard
        {"u8 negative", replace_from(ModValueEncoding::u8, 0, 0, {0}), "-1", {}, true},
        {"u16le", replace_from(ModValueEncoding::u16le, 0, 0, {0, 0}), "4660", {0x34, 0x12}, false},
        {"u16le over", replace_from(ModValueEncoding::u16le, 0, 0, {0, 0}), "65536", {}, true},
        {"u32le", replace_from(ModValueEncoding::u32le, 0, 1, {0, 0, 0, 0}), "4294967294", {0xFF, 0xFF, 0xFF, 0xFF},
         false},
        {"u32le over", replace_from(ModValueEncoding::u32le, 0, 0, {0, 0, 0, 0}), "4294967296", {}, true},
        {"mips", replace_from(ModValueEncoding::mips_lui_ori_u32, 3, 0, k_lui_ori), "305419896",
         {0x34, 0x12, 0x02, 0x3C, 0x78, 0x56, 0x42, 0x34}, false},
        {"mips negative", replace_from(ModValueEncoding::mips_lui_ori_u32, 0, 0, k_lui_ori), "-1", {}, true},
        {"leading blank", replace_from(ModValueEncoding::u8, 0, 0, {0}), " 1", {}, true},
        {"plus sign", replace_from(ModValueEncoding::u8, 0, 0, {0}), "+1", {}, true},
        {"leading zero", replace_from(ModValueEncoding::u8, 0, 0, {0}), "01", {}, true},
        {"addend overflow", replace_from(ModValueEncoding::u32le, 0, 1, {0, 0, 0, 0}), "9223372036854775807", {},
         true},
        {"negative addend overflow", replace_from(ModValueEncoding::u32le, 0, -1, {0, 0, 0, 0}),
         "-9223372036854775808", {}, true},
        {"equal to the guard", replace_from(ModValueEncoding::u8, 0, 0, {7}), "7", {}, false},
        {"omitted default", replace_from(ModValueEncoding::u8, 0, 0, {0}, true), "0", {}, false},
        {"omit keeps an unchanged non-default", replace_from(ModValueEncoding::u8, 0, 0, {9}, true), "9", {9}, false},
    };
    for (const EncodeCase& c : cases) {
        // A new plan for every case, so that writes and errors of an earlier one can't satisfy or
        // spoil the counts below.
        ModResolution plan;
        compile_package_patches(one_patch(c.patch), valued(c.value), plan);
        if (c.replacement.empty()) {
            EXPECT_TRUE(plan.writes.empty()) << c.name;
        } else {
            // Has to be an ASSERT, because the checks below index writes[0].
            ASSERT_EQ(plan.writes.size(), 1u) << c.name;
            EXPECT_EQ(plan.writes[0].replacement, c.replacement) << c.name;
            EXPECT_EQ(plan.writes[0].expected, c.patch.expected) << c.name;
            EXPECT_EQ(plan.writes[0].address, 0x80010000u) << c.name;
            // An encoded replace_from becomes a whole-range write, as long as its guard, with the
            // untouched guard bytes copied into the replacement. Fields are reserved for sparse
            // patches.
            EXPECT_TRUE(plan.writes[0].fields.empty()) << c.name;
        }
        if (c.error) {
            // The message gives package, feature and option but not the rejected text, so one
            // string serves the range, overflow and syntax failures alike.
            EXPECT_EQ(plan.errors, std::vector<std::string>{"p/f: could not encode replace_from option n"}) << c.name;
        } else {
            EXPECT_TRUE(plan.errors.empty()) << c.name;
        }
    }
}

// The selection is empty, so n takes its default of 3. That differs from the guard byte 0, which
// means the omit flag alone explains why the first plan has no write.
TEST(ModPatchCompile, AnOmittedDefaultIsJudgedOnTheTextAlone) {
    // At its default with omit: nothing; without omit: written, since it differs from the guard.
    ModResolution with_omit, without;
    compile_package_patches(one_patch(replace_from(ModValueEncoding::u8, 0, 0, {0}, true), "3"), ModSelection{},
                            with_omit);
    compile_package_patches(one_patch(replace_from(ModValueEncoding::u8, 0, 0, {0}, false), "3"), ModSelection{},
                            without);
    EXPECT_TRUE(with_omit.writes.empty());
    ASSERT_EQ(without.writes.size(), 1u);
    EXPECT_EQ(without.writes[0].replacement, std::vector<uint8_t>{3});
}

// A sparse patch drops the fields whose encoded bytes already equal the guard. With 0x12345678 the
// lui half is 34 12, as the guard has it, so just the ori half 78 56 at offset 4 remains.
TEST(ModPatchCompile, SparseFieldsKeepOnlyWhatChanges) {
    ModPatch p;
    p.feature = "f";
    p.offset = 0x80010000;
    p.expected = k_lui_ori;
    p.expected[0] = 0x34;
    p.expected[1] = 0x12;  // upper half already 0x1234
    ModPatchField mips;
    mips.option = "n";
    mips.encoding = ModValueEncoding::mips_lui_ori_u32;
    p.fields.push_back(mips);
    ModResolution plan;
    compile_package_patches(one_patch(p), valued("305419896"), plan);
    ASSERT_EQ(plan.writes.size(), 1u);
    ASSERT_EQ(plan.writes[0].fields.size(), 1u);
    EXPECT_EQ(plan.writes[0].fields[0].offset, 4u);
    EXPECT_EQ(plan.writes[0].fields[0].bytes, (std::vector<uint8_t>{0x78, 0x56}));
    // An empty replacement marks the write as sparse; check_plan_conflicts rejects a write that
    // carries both forms.
    EXPECT_TRUE(plan.writes[0].replacement.empty());

    // Every field already matches: no write. A literal field after an encoded one sorts by offset.
    ModPatch q;
    q.feature = "f";
    q.expected = {1, 2, 3, 4};
    ModPatchField lit;
    lit.offset = 3;
    lit.replace = {9};
    ModPatchField u8;
    u8.offset = 0;
    u8.option = "n";
    // The literal at 3 is listed ahead of the encoded byte at 0. For value 1 the encoded byte
    // equals guard byte 0 and drops out, while 9 against guard byte 4 stays.
    q.fields = {lit, u8};
    ModResolution sparse;
    compile_package_patches(one_patch(q), valued("1"), sparse);
    ASSERT_EQ(sparse.writes.size(), 1u);
    ASSERT_EQ(sparse.writes[0].fields.size(), 1u);
    EXPECT_EQ(sparse.writes[0].fields[0].offset, 3u);
    // Now the literal matches its guard byte as well. The result must be no write at all rather
    // than a write with an empty field list, which the conflict checks would call invalid.
    q.fields[0].replace = {4};
    ModResolution none;
    compile_package_patches(one_patch(q), valued("1"), none);
    EXPECT_TRUE(none.writes.empty());

    ModResolution failed;
    // Text that isn't an integer is an error even though the remaining field would change nothing.
    // The wording says "sparse field" where the other form says "replace_from".
    compile_package_patches(one_patch(q), valued("x"), failed);
    EXPECT_TRUE(failed.writes.empty());
    EXPECT_EQ(failed.errors, std::vector<std::string>{"p/f: could not encode sparse field option n"});
}

TEST(ModPatchCompile, SelectionConditionsAndOrder) {
    ModPackage p = PackageBuilder("p", "1.0.0")
                       .feature("f", true)
                       .feature("off")
                       .integer_option("f", "n", "5")
                       .bool_option("f", "b", "true")
                       .get();
    // The tag serves as address and as replacement byte, so the list of write addresses read later
    // shows which patches were compiled and in what order.
    const auto literal = [](const char* feature, uint8_t tag, int64_t order) {
        ModPatch x;
        x.feature = feature;
        x.offset = tag;
        x.expected = {0};
        x.replace = {tag};
        x.order = order;
        return x;
    };
    // Patch 4 belongs to a feature that is off and patch 8 to one the package doesn't have; both
    // are left out without an error.
    p.patches = {literal("f", 1, 10), literal("f", 2, -1), literal("f", 3, 10), literal("off", 4, 0),
                 literal("f", 5, 0), literal("f", 6, 0), literal("f", 7, 0), literal("missing", 8, 0)};
    // b defaults to true, so this condition fails and patch 5 is left out.
    p.patches[4].conditions = {{"b", "false"}};
    p.patches[5].has_when_integer = true;
    p.patches[5].when_integer_option = "n";
    p.patches[5].when_integer_op = ModIntegerPredicateOp::gt;
    // The option stands on the left of the comparison: n is 5 by default, 5 > 4 holds, and patch 6
    // is compiled.
    p.patches[5].when_integer_value = 4;
    p.patches[6].has_when_integer = true;
    p.patches[6].when_integer_option = "b";  // not an integer: left out without an error
    ModResolution plan;
    compile_package_patches(p, ModSelection{}, plan);
    std::vector<uint64_t> order;
    for (const auto& w : plan.writes) order.push_back(w.address);
    // Ascending by order value: -1 gives patch 2, 0 gives patch 6, and 10 gives 1 and 3. The last
    // two tie and keep their order in the package, so the sort has to be stable.
    EXPECT_EQ(order, (std::vector<uint64_t>{2, 6, 1, 3}));
    EXPECT_TRUE(plan.errors.empty());
    // A literal equal to its guard is still written.
    p.patches = {literal("f", 0, 0)};
    ModResolution same;
    compile_package_patches(p, ModSelection{}, same);
    // This differs from replace_from, where a result equal to the guard yields no write.
    EXPECT_EQ(same.writes.size(), 1u);

    const ModIntegerPredicateOp ops[] = {ModIntegerPredicateOp::eq, ModIntegerPredicateOp::ne,
                                         ModIntegerPredicateOp::lt, ModIntegerPredicateOp::le,
                                         ModIntegerPredicateOp::gt, ModIntegerPredicateOp::ge};
    const bool expected[] = {true, false, false, true, false, true};  // 5 against 5
    // The index pairs each operator with its expected outcome, so the two arrays must keep the
    // same order. It's also the failure message.
    for (int i = 0; i < 6; ++i) {
        p.patches = {literal("f", 1, 0)};
        p.patches[0].has_when_integer = true;
        p.patches[0].when_integer_option = "n";
        p.patches[0].when_integer_op = ops[i];
        p.patches[0].when_integer_value = 5;
        ModResolution r;
        compile_package_patches(p, ModSelection{}, r);
        EXPECT_EQ(r.writes.size(), expected[i] ? 1u : 0u) << i;
    }
}

// A legacy package is switched on through the selection's own enabled flag and takes its options
// from the selection's own values, not from an entry under features.
TEST(ModPatchCompile, DerivedDiscsComeFromEnabledLegacyPackages) {
    ModPackage p = PackageBuilder("old", "1.0.0").legacy().bool_option("legacy", "hd").get();
    ModDerivedDisc d;
    d.patch = "/mods/old/disc.vcdiff";
    d.patch_sha256 = "aa";
    d.output_size = 1234;
    d.output_sha256 = "bb";
    p.derived_discs = {d, d};
    // The second disc is the same but needs hd to be true. The default is false, so enabling the
    // package alone yields one disc.
    p.derived_discs[1].conditions = {{"hd", "true"}};
    ModSelection s;
    ModResolution off;
    compile_package_patches(p, s, off);
    EXPECT_TRUE(off.derived_discs.empty());
    s.enabled = true;
    ModResolution on;
    compile_package_patches(p, s, on);
    ASSERT_EQ(on.derived_discs.size(), 1u);
    EXPECT_EQ(on.derived_discs[0].package, "old");
    // No kind was set on the source entries above; the compiled entry has to say vcdiff, as the
    // fingerprint text prints it.
    EXPECT_EQ(on.derived_discs[0].kind, "vcdiff");
    EXPECT_EQ(on.derived_discs[0].output_size, 1234u);
    s.values["hd"] = "true";
    ModResolution both;
    compile_package_patches(p, s, both);
    // Compiling keeps both discs. Reporting more than one provider is left to
    // check_plan_conflicts.
    EXPECT_EQ(both.derived_discs.size(), 2u);
}

}  // namespace
