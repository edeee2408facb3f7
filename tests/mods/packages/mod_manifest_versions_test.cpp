// For every format version, a package that uses everything the version
// allows reads back field by field, in both the feature and the legacy form.
#include <gtest/gtest.h>

#include <string>

#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_values.h"
#include "tests/mods/mod_test_dir.h"
#include "tests/support/mod_manifest_samples.h"

namespace {

using namespace Kelvane;
using kelvane_test::ModTestDir;
using kelvane_test::feature_package;
using kelvane_test::legacy_package;

// The three digests repeat different hex digits, so a digest read into the wrong field fails its
// comparison instead of matching by chance. Each is 64 characters, the length of a SHA-256 written
// in hex.
const std::string k_disc_sha(64, 'd');
const std::string k_res_sha(64, 'e');
const std::string k_stock_sha(64, 'f');
const std::string k_payload = kelvane_test::k_mod_sample_payload;

// One function serves all versions: v chooses between the value the manifest sets and the value a
// field keeps when the version has no such key. The ASSERT on a list's size comes before its
// elements are indexed. In a void helper a failed ASSERT returns from the helper alone, so the
// caller still goes on to the legacy form.
void check_feature_package(const ModPackage& p, int v, const std::filesystem::path& dir) {
    EXPECT_EQ(p.format_version, v);
    EXPECT_EQ(p.id, "full.pkg");
    EXPECT_EQ(p.version, "2.1.0-rc.1");
    EXPECT_EQ(p.name, "Full");
    EXPECT_EQ(p.author, "Ann");
    ASSERT_EQ(p.author_links.size(), 1u);
    EXPECT_EQ(p.author_links[0].url, "https://ann.example");
    EXPECT_EQ(p.description, "Everything");
    EXPECT_EQ(p.license, "MIT");
    EXPECT_EQ(p.source_name, "Project page");
    EXPECT_EQ(p.source_url, "https://example.org/full");
    EXPECT_EQ(p.resolver, "builtin:full");
    // Below version 9 the field must stay an empty string; the read itself still succeeds.
    EXPECT_EQ(p.prepare, v >= 9 ? "prep.tool" : "");
    EXPECT_EQ(p.save_compatibility, "isolated");
    EXPECT_EQ(p.channel, ModChannel::experimental);
    EXPECT_EQ(p.directory, dir);
    ASSERT_EQ(p.targets.size(), 1u);
    EXPECT_EQ(p.targets[0].exe_sha256, "exe");
    EXPECT_EQ(p.targets[0].disc_sha256, k_disc_sha);
    ASSERT_EQ(p.dependencies.size(), 2u);
    EXPECT_EQ(p.dependencies[0].version, "*");
    EXPECT_EQ(p.dependencies[1].id, "lib.pkg");
    EXPECT_EQ(p.conflicts, std::vector<std::string>{"other.pkg"});

    ASSERT_EQ(p.features.size(), 3u);
    const ModFeature& main = p.features[0];
    EXPECT_EQ(main.author, "Bo");
    EXPECT_EQ(main.description, "Main things");
    EXPECT_EQ(main.group, "Look");
    // Below version 6 the feature is expected on experimental, the same channel as the package
    // above. From 6 on it differs from the package, which shows that the feature's own channel was
    // read.
    EXPECT_EQ(main.channel, v >= 6 ? ModChannel::developer : ModChannel::experimental);
    EXPECT_TRUE(main.default_enabled);
    EXPECT_TRUE(main.quick);
    EXPECT_FALSE(main.hidden);
    EXPECT_EQ(main.vsync_off, v >= 11);
    EXPECT_TRUE(p.features[1].hidden);
    EXPECT_EQ(p.features[2].host_only, v >= 11);

    ASSERT_EQ(p.options.size(), 5u);
    EXPECT_EQ(p.options[0].default_value, "true");
    EXPECT_EQ(p.options[1].choices.size(), 2u);
    EXPECT_EQ(p.options[1].default_value, "b");
    EXPECT_EQ(p.options[2].step, 5);
    EXPECT_EQ(p.options[2].max, 100);
    EXPECT_EQ(p.options[2].disabled_by, "enable");
    EXPECT_EQ(p.options[4].feature, "extra");

    // The chain tests the highest version first because the first true condition wins: version 7
    // fails >= 9 and >= 8, passes >= 5 and gives 1. The cast turns the int result into the
    // unsigned type that size() returns, so the comparison does not mix signs.
    ASSERT_EQ(p.resources.size(), static_cast<size_t>(v >= 9 ? 3 : v >= 8 ? 2 : v >= 5 ? 1 : 0));
    if (v >= 5) {
        EXPECT_EQ(p.resources[0].default_path, "textures");
    }
    if (v >= 8) {
        EXPECT_EQ(p.resources[1].size, 4096);
        EXPECT_EQ(p.resources[1].sha256, k_res_sha);
    }
    if (v >= 9) {
        EXPECT_TRUE(p.resources[2].input_only);
        EXPECT_TRUE(p.resources[2].hidden);
        EXPECT_EQ(p.resources[2].shared_source, "shared.src");
    }

    ASSERT_EQ(p.constraints.size(), static_cast<size_t>(v >= 4 ? 2 : v >= 3 ? 1 : 0));
    if (v >= 4) {
        EXPECT_EQ(p.constraints[1].requires_value, "1");
    }
    ASSERT_EQ(p.requirements.size(), v >= 7 ? 1u : 0u);
    if (v >= 7) {
        EXPECT_EQ(p.requirements[0].version, "^1");
        EXPECT_EQ(p.requirements[0].conditions, (ModConditionMap{{"level", "2"}}));
    }

    // Later versions add patches at the end, so an index means the same patch in every version
    // that has it. Version 3 expects 4 patches, for example, and index 3 is the one it added.
    ASSERT_EQ(p.patches.size(), static_cast<size_t>(v >= 4 ? 5 : v >= 3 ? 4 : v >= 2 ? 3 : 2));
    EXPECT_EQ(p.patches[0].offset, 0x80010000);
    EXPECT_EQ(p.patches[0].when_option, "mode");
    EXPECT_EQ(p.patches[0].when_value, "a");
    EXPECT_EQ(p.patches[1].target, ModPatchTarget::disc_raw);
    EXPECT_EQ(p.patches[1].order, 7);
    if (v >= 2) {
        EXPECT_EQ(p.patches[2].from_option, "lo");
        EXPECT_EQ(p.patches[2].from_encoding, ModValueEncoding::u16le);
        EXPECT_EQ(p.patches[2].from_addend, 1);
        EXPECT_EQ(p.patches[2].order, 2);
    }
    if (v >= 3) {
        EXPECT_TRUE(p.patches[3].omit_when_default);
    }
    if (v >= 4) {
        EXPECT_EQ(p.patches[4].fields.size(), 2u);
        EXPECT_TRUE(p.patches[4].has_when_integer);
        EXPECT_EQ(p.patches[4].when_integer_op, ModIntegerPredicateOp::ge);
    }

    ASSERT_EQ(p.overlays.size(), v >= 10 ? 2u : 1u);
    EXPECT_EQ(p.overlays[0].file, dir / "payload/a.bin");
    // The expected size comes from the sample payload's own length, so changing that text needs no
    // change here.
    EXPECT_EQ(p.overlays[0].size, static_cast<int64_t>(k_payload.size()));
    // The two flags flip together at version 4. At 3 there is no feature condition and
    // when_enabled is true; at 4 the condition is present and asks for the feature to be off.
    EXPECT_EQ(p.overlays[0].has_when_feature, v >= 4);
    EXPECT_EQ(p.overlays[0].when_enabled, v < 4);
    if (v >= 10) {
        EXPECT_EQ(p.overlays[1].resource, "disc");
        EXPECT_EQ(p.overlays[1].size, 32);
        EXPECT_EQ(p.overlays[1].expected_sha256, k_stock_sha);
    }

    ASSERT_EQ(p.plugins.size(), static_cast<size_t>(v >= 11 ? 2 : v >= 5 ? 1 : 0));
    if (v >= 5) {
        EXPECT_TRUE(p.plugins[0].netplay_local_view);
        EXPECT_EQ(p.plugins[0].conditions, (ModConditionMap{{"level", "2"}}));
    }
    if (v >= 11) {
        EXPECT_TRUE(p.plugins[1].netplay_host_only);
    }
    // Derived discs are expected from the legacy form alone, which has one.
    EXPECT_TRUE(p.derived_discs.empty());
}

// A legacy package must come back as exactly one feature with the id "legacy", and its options,
// patch and resource must all point to that id.
void check_legacy_package(const ModPackage& p, int v, const std::filesystem::path& dir) {
    EXPECT_EQ(p.format_version, v);
    ASSERT_EQ(p.features.size(), 1u);
    const ModFeature& f = p.features[0];
    EXPECT_EQ(f.id, "legacy");
    EXPECT_EQ(f.name, "Old");
    EXPECT_EQ(f.author, "Cy");
    EXPECT_EQ(f.description, "A legacy package");
    EXPECT_EQ(f.group, "General");
    EXPECT_EQ(f.channel, ModChannel::developer);
    EXPECT_TRUE(f.legacy);
    // The five flags share one expectation because none may be set, whatever the version.
    EXPECT_FALSE(f.default_enabled || f.hidden || f.quick || f.host_only || f.vsync_off);
    ASSERT_EQ(p.options.size(), 3u);
    for (const ModOption& o : p.options) EXPECT_EQ(o.feature, "legacy");
    ASSERT_EQ(p.patches.size(), 1u);
    EXPECT_EQ(p.patches[0].feature, "legacy");
    EXPECT_EQ(p.patches[0].target, ModPatchTarget::disc_user);
    EXPECT_EQ(p.patches[0].when_option, "fast");
    ASSERT_EQ(p.derived_discs.size(), 1u);
    EXPECT_EQ(p.derived_discs[0].patch, dir / "delta/disc.vcdiff");
    EXPECT_EQ(p.derived_discs[0].conditions, (ModConditionMap{{"speed", "3"}}));
    // EXPECT is enough here because no constraint is indexed afterwards; the resources below are,
    // so their count is an ASSERT.
    EXPECT_EQ(p.constraints.size(), v >= 3 ? 1u : 0u);
    ASSERT_EQ(p.resources.size(), v >= 5 ? 1u : 0u);
    if (v >= 5) {
        EXPECT_EQ(p.resources[0].feature, "legacy");
    }
}

TEST(ModManifestVersions, EachVersionReadsEverythingItAllows) {
    const ModTestDir dir;
    kelvane_test::write_mod_sample_files(dir.dir());
    for (int v = 1; v <= 11; ++v) {
        // The check functions report their own lines, which are the same for all versions. The
        // trace adds the version to each failure inside this pass.
        SCOPED_TRACE("format_version " + std::to_string(v));
        ModPackage p;
        std::string error;
        ASSERT_TRUE(dir.read(feature_package(v), p, error)) << error;
        check_feature_package(p, v, dir.dir());
        // The same p is read into again while it still holds the feature package. The exact counts
        // in the legacy check, such as 1 feature after 3, would show anything left over from the
        // first read.
        ASSERT_TRUE(dir.read(legacy_package(v), p, error)) << error;
        check_legacy_package(p, v, dir.dir());
    }
}

TEST(ModManifestVersions, TheNewestFixtureIsRefusedOneVersionLower) {
    const ModTestDir dir;
    kelvane_test::write_mod_sample_files(dir.dir());
    std::string text = feature_package(11);
    // This replaces the text up to, but not including, the first newline, so it relies on the
    // fixture having format_version on its first line. The rest still uses what version 11 allows.
    text.replace(0, text.find('\n'), "format_version = 10");
    // The fixture also has a host_only feature and a second plugin that are expected from version
    // 11 on. The exact text therefore also fixes which of them is reported: vsync.
    EXPECT_EQ(dir.refusal(text), "feature vsync requires format_version 11");
}

}  // namespace
