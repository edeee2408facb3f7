// The plan's fingerprint text, line by line, and what changes it.
#include <gtest/gtest.h>

#include <string>

#include "mods/packages/mod_values.h"
#include "mods/plan/mod_plan.h"
#include "tests/mods/mod_catalog_builder.h"

namespace {

using namespace Kelvane;
using kelvane_test::PackageBuilder;

// 64 characters, the length of a SHA-256 digest in hex.
const std::string k_disc(64, 'd');

TEST(ModPlanFingerprint, AnEmptyPlanIsTheSourceDiscLine) {
    ModResolution plan;
    EXPECT_EQ(plan_fingerprint_text(plan, k_disc), "source_disc=" + k_disc + "\n");
    // The fingerprint is the hash of exactly this text, final newline included.
    EXPECT_EQ(plan_fingerprint(plan, k_disc), fingerprint_text("source_disc=" + k_disc + "\n"));
    EXPECT_EQ(plan_fingerprint(plan, k_disc).size(), 64u);
}

TEST(ModPlanFingerprint, GoldenLinesInTheirOrder) {
    ModPackage p = PackageBuilder("p", "1.2.0")
                       .feature("f", true)
                       .feature("g")
                       .integer_option("f", "n", "3")
                       .bool_option("g", "b")
                       .get();
    ModPackage old = PackageBuilder("old", "0.1.0").legacy().bool_option("legacy", "fast").get();
    ModPackage host = PackageBuilder("host", "1.0.0").feature("h").get();
    host.features[0].host_only = true;
    ModResolution plan;
    // The plan holds plain pointers, so the three packages must outlive it and its copies below.
    plan.packages = {&p, &old, &host};
    plan.selections["p"].features["g"].values["b"] = "true";  // g is off, its option still counts
    plan.selections["old"].enabled = true;
    ModResolution::Write w;
    w.address = 0x80010000;
    w.expected = {0x00, 0x01};
    w.replacement = {0xFF, 0x10};
    w.package = "p";
    w.feature = "f";
    plan.writes.push_back(w);
    ModResolution::Write s = w;
    // Eight zero guard bytes print as sixteen hex digits. The fields follow as offset=bytes, each
    // closed by a comma, which explains the comma before the colon in the expected line.
    s.expected.assign(8, 0);
    s.replacement.clear();
    s.fields = {{0, {0x34, 0x12}}, {4, {0x78, 0x56}}};
    plan.writes.push_back(s);
    // The arguments after the payload are its digest and the stock digest. The payload itself
    // isn't printed, and an empty stock digest leaves its place empty, hence the double colon
    // after aa.
    plan.overlays.push_back({ModPatchTarget::disc_user, 0x9300, {1}, "aa", "", "p", "f"});
    plan.overlays.push_back({ModPatchTarget::disc_raw, 0x10, {1}, "bb", "cc", "p", "f"});
    // The size is printed in decimal, unlike the hex offsets, and the patch path is left out.
    plan.derived_discs.push_back({"vcdiff", "/x.vcdiff", "ee", 1234, "ff", "old"});
    plan.plugins.push_back({"speed", "p", "f"});
    ModResolution::Plugin host_plugin{"bezel", "host", "h"};
    // Neither the bezel plug-in nor the host package has a line in the expected text: a package
    // whose sole feature is host-only disappears entirely, header included.
    host_plugin.host_only = true;
    plan.plugins.push_back(host_plugin);
    ModResolution::Resource verified;
    verified.package = "p";
    verified.feature = "f";
    verified.id = "disc";
    verified.path = "/games/a.bin";
    verified.format = "file";
    verified.sha256 = "99";
    // Five loaded bytes: the resource line gives their count and the digest in place of the path.
    verified.bytes = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>(5));
    ModResolution::Resource plain = verified;
    // Without bytes and a digest the path is all that identifies the resource, so it goes into the
    // text.
    plain.id = "folder";
    plain.sha256.clear();
    plain.bytes.reset();
    plan.resources = {verified, plain};

    EXPECT_EQ(plan_fingerprint_text(plan, k_disc),
              "source_disc=" + k_disc +
                  "\n"
                  "p@1.2.0\n"
                  "feature:f=enabled\n"
                  "feature:f:n=3\n"
                  "feature:g=disabled\n"
                  "feature:g:b=true\n"
                  "old@0.1.0\n"
                  "feature:legacy=enabled\n"
                  "feature:legacy:fast=false\n"
                  "main_exe@80010000:0001>ff10:p:f\n"
                  "sparse_main_exe@80010000:guard=0000000000000000:owned=0=3412,4=7856,:p:f\n"
                  "disc_user_overlay@9300:aa::p:f\n"
                  "disc_raw_overlay@10:bb:cc:p:f\n"
                  "derived_disc:vcdiff:ee:1234:ff:old\n"
                  "plugin:speed:p:f\n"
                  "resource:p:f:disc=file:5:99\n"
                  "resource:p:f:folder=/games/a.bin\n");

    // What changes the fingerprint and what does not.
    const std::string before = plan_fingerprint(plan, k_disc);
    ModResolution moved = plan;
    // The first resource is identified by size and digest, so moving it keeps the fingerprint.
    // Moving the second, which is known by its path, must change it.
    moved.resources[0].path = "/elsewhere/a.bin";
    EXPECT_EQ(plan_fingerprint(moved, k_disc), before);
    moved.resources[1].path = "/elsewhere";
    EXPECT_NE(plan_fingerprint(moved, k_disc), before);
    ModResolution option = plan;
    // g is disabled, but its option line is still part of the text, so this changes the
    // fingerprint.
    option.selections["p"].features["g"].values["b"] = "false";
    EXPECT_NE(plan_fingerprint(option, k_disc), before);
    EXPECT_NE(plan_fingerprint(plan, std::string(64, 'e')), before);
}

TEST(ModPlanFingerprint, AHostOnlyFeatureChangesNothing) {
    ModPackage p = PackageBuilder("p", "1.0.0").feature("f", true).get();
    ModResolution plan;
    plan.packages = {&p};
    plan.plugins.push_back({"speed", "p", "f"});
    const std::string before = plan_fingerprint_text(plan, k_disc);
    // Same id and version as before, so the added host-only feature and its plug-in are the sole
    // difference between the two texts.
    ModPackage with_host = PackageBuilder("p", "1.0.0").feature("f", true).feature("hud", true).get();
    with_host.features[1].host_only = true;
    plan.packages = {&with_host};
    ModResolution::Plugin hud{"bezel", "p", "hud"};
    hud.host_only = true;
    plan.plugins.push_back(hud);
    EXPECT_EQ(plan_fingerprint_text(plan, k_disc), before);
}

}  // namespace
