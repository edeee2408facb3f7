// Feature switches and option edits of the selection while the game runs
// (texture packs validated on the way on, the preview refreshed, the reason of
// a failure kept), and the netplay own-view rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/mods/mod_live_fixture.h"
#include "tests/support/hd_pack_writer.h"
#include "tests/support/texture_image_writer.h"

namespace fs = std::filesystem;
using namespace Kelvane;

namespace {

class LiveFeatures : public kelvane_test::LiveModsTest {
protected:
    // Both packages must be on disk before start(), which picks them up.
    void SetUp() override {
        LiveModsTest::SetUp();
        package("tex", feature("hd") + plugin("hd", "psx.hd-textures") +
                           "[[option]]\nfeature = \"hd\"\nid = \"replacements\"\nlabel = \"R\"\ntype = \"boolean\"\n"
                           "default = \"true\"\n[[resource]]\nfeature = \"hd\"\nid = \"pack\"\nlabel = \"Pack\"\n"
                           "format = \"folder\"\ntexture_game_id = \"SLES-06482\"\n");
        // This manifest declares its option without a feature; the tests reach it under the
        // feature name "legacy". The range 1 to 9 makes 7 and 3 valid and 99 a refusal.
        dir.write("mods/installed/old/1.0.0/manifest.toml",
                  "format_version = 1\nid = \"old\"\nversion = \"1.0.0\"\nname = \"Old\"\n[[target]]\n"
                  "game_id = \"*\"\n[[option]]\nid = \"speed\"\nlabel = \"S\"\ntype = \"integer\"\nmin = 1\n"
                  "max = 9\ndefault = 2\n");
        start();
    }
    // A pack that the install check takes, at the feature's resource path.
    void install_pack() {
        // The name encodes a 64x32 C16 upload and the image written below is also 64x32, so name
        // and content agree.
        const std::string name =
            kelvane_test::duck_name(kelvane_test::duck_upload_key(DUCK_TEXTURE_C16, 0x501, 64, 32));
        pack_dir.duck("SLES-06482", {name});
        const auto png = kelvane_test::png_rgba(kelvane_test::test_rgba(64, 32, 1), 64, 32);
        pack_dir.file("SLES-06482/replacements/" + name, std::string(png.begin(), png.end()));
        std::string error;
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(s().manager.set_feature_resource_path("tex", "hd", "pack", pack_dir.path() / "SLES-06482", &error))
            << error;
    }
    // The folder is created but gets no files, so a refusal comes from its missing contents rather
    // than from a missing path.
    void point_pack_at(const fs::path& folder) {
        fs::create_directories(folder);
        std::string error;
        ASSERT_TRUE(s().manager.set_feature_resource_path("tex", "hd", "pack", folder, &error)) << error;
    }
    kelvane_test::HdPackFolder pack_dir;
};

TEST_F(LiveFeatures, SwitchingOnChecksTheTexturePackAndSwitchingOffNever) {
    point_pack_at(pack_dir.path() / "empty");
    EXPECT_EQ(psx_mod_feature_enable("tex", "hd", 1), 0);
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the message free.
    EXPECT_EQ(s().last_error.rfind("Not installed - ", 0), 0u) << s().last_error;
    EXPECT_FALSE(s().manager.feature_enabled("tex", "hd"));

    // The manager's own setter does not look at the pack, so it can switch the feature on despite
    // the empty folder. That sets up the switch-off below, which must succeed with the same bad
    // pack.
    ASSERT_TRUE(s().manager.set_feature_enabled("tex", "hd", true, nullptr));
    EXPECT_EQ(psx_mod_feature_enable("tex", "hd", 0), 1);
    EXPECT_EQ(s().last_error, "");
    EXPECT_FALSE(s().manager.feature_enabled("tex", "hd"));

    // With replacements off the pack is not looked at.
    ASSERT_EQ(psx_mod_feature_set_option("tex", "hd", "replacements", "false"), 1);
    // The folder is still empty; only the option changed since the refusal at the top.
    EXPECT_EQ(psx_mod_feature_enable("tex", "hd", 1), 1);
    EXPECT_TRUE(s().manager.feature_enabled("tex", "hd"));

    // A null package name is refused like an unknown feature.
    EXPECT_EQ(psx_mod_feature_enable(nullptr, "hd", 1), 0);
    EXPECT_EQ(psx_mod_feature_enable("tex", "missing", 1), 0);
    EXPECT_NE(s().last_error, "");
}

TEST_F(LiveFeatures, ReplacementsOnValidatesAfreshAndOffValidatesNothing) {
    install_pack();
    EXPECT_EQ(psx_mod_feature_enable("tex", "hd", 1), 1);  // remembered as a success
    // The folder is swapped while the feature is on, so the earlier success no longer describes
    // the pack in use.
    point_pack_at(pack_dir.path() / "empty");
    // The order of the rows matters: the second is refused because the pack is now empty, and the
    // third shows that a later success clears the error it left.
    const struct {
        const char* value;
        int result;
        bool error;
    } cases[] = {{"false", 1, false}, {"true", 0, true}, {"false", 1, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(psx_mod_feature_set_option("tex", "hd", "replacements", c.value), c.result) << c.value;
        EXPECT_EQ(!s().last_error.empty(), c.error) << c.value << ": " << s().last_error;
    }
    EXPECT_EQ(s().manager.feature_option_value("tex", "hd", "replacements"), "false");
    // The value refused a moment ago is accepted once the path leads to a filled folder again, so
    // the earlier failure is not remembered either.
    install_pack();
    EXPECT_EQ(psx_mod_feature_set_option("tex", "hd", "replacements", "true"), 1);
    EXPECT_EQ(s().manager.feature_option_value("tex", "hd", "replacements"), "true");
    // An option the manifest does not declare is refused by the selection.
    EXPECT_EQ(psx_mod_feature_set_option("tex", "hd", "other", "1"), 0);
    EXPECT_EQ(s().last_error, "unknown feature option");
    EXPECT_EQ(psx_mod_feature_set_option("tex", "hd", "other", nullptr), 0);
}

// The switch and the value land in the package's own selection entry, not under a feature.
TEST_F(LiveFeatures, ALegacyPackageIsSwitchedAndSetAsAWhole) {
    EXPECT_EQ(psx_mod_feature_enable("old", "legacy", 1), 1);
    EXPECT_TRUE(s().manager.selections.at("old").enabled);
    EXPECT_EQ(psx_mod_feature_set_option("old", "legacy", "speed", "7"), 1);
    EXPECT_EQ(s().manager.selections.at("old").values.at("speed"), "7");
    EXPECT_EQ(psx_mod_feature_enable("old", "legacy", 0), 1);
    EXPECT_FALSE(s().manager.selections.at("old").enabled);
}

TEST_F(LiveFeatures, ThePreviewIsResolvedOnlyOnceADiscWasCommitted) {
    // The edit itself succeeds without a disc; just the preview stays unresolved.
    ASSERT_EQ(psx_mod_feature_enable("old", "legacy", 1), 1);
    EXPECT_FALSE(s().preview.ok);
    EXPECT_TRUE(s().preview.packages.empty());
    // Setting the disc resolves nothing by itself; the next edit does.
    s().session_disc = dir.dir() / "disc.cue";
    ASSERT_EQ(psx_mod_feature_set_option("old", "legacy", "speed", "3"), 1);
    EXPECT_TRUE(s().preview.ok) << (s().preview.errors.empty() ? "" : s().preview.errors[0]);
    ASSERT_EQ(s().preview.packages.size(), 1u);
    EXPECT_EQ(s().preview.packages[0]->id, "old");
    // A failure leaves the preview as it was.
    const ModResolution before = s().preview;
    // 99 is above the declared maximum of 9, so the edit is refused. The copy taken before it lets
    // the fingerprints be compared.
    EXPECT_EQ(psx_mod_feature_set_option("old", "legacy", "speed", "99"), 0);
    EXPECT_EQ(s().preview.fingerprint, before.fingerprint);
    EXPECT_NE(s().last_error, "");
}

// ---- own-view rules ----

ModResolution::Plugin role_plugin(const std::string& package, const std::string& feature, char role) {
    // One letter sets one role flag; a letter outside v, i, o and h, such as '-', leaves a plug-in
    // with no role.
    ModResolution::Plugin p;
    p.id = "x." + feature;
    p.package = package;
    p.feature = feature;
    p.local_view = role == 'v';
    p.input = role == 'i';
    p.host_output = role == 'o';
    p.host_only = role == 'h';
    return p;
}

// a/view has just a view plug-in and qualifies. a/twice has two role plug-ins and is listed once.
// a/mixed fails on its roleless plug-in, a/written on its guest write and c/laid on its overlay.
// The result is sorted, since a/view comes first in the plan.
TEST(NetplayView, FeaturesQualifyOnlyWithRolePluginsAndNoGuestOrDiscChanges) {
    ModResolution plan;
    plan.plugins = {role_plugin("a", "view", 'v'),    role_plugin("a", "mixed", 'v'), role_plugin("a", "mixed", '-'),
                    role_plugin("a", "written", 'i'), role_plugin("a", "twice", 'o'), role_plugin("a", "twice", 'h'),
                    role_plugin("b", "derived", 'v'), role_plugin("b", "also", 'i'),  role_plugin("c", "laid", 'v')};
    ModResolution::Write w;
    w.package = "a";
    w.feature = "written";
    plan.writes = {w};
    ModResolution::Overlay o;
    o.package = "c";
    o.feature = "laid";
    plan.overlays = {o};
    // A derived disc names a package but no feature, so it rules out both b/derived and b/also.
    ModResolution::DerivedDisc d;
    d.package = "b";
    plan.derived_discs = {d};
    const std::vector<std::string> expected = {"a/twice", "a/view"};
    EXPECT_EQ(mod_runtime_netplay_view_features(plan), expected);
    EXPECT_TRUE(mod_runtime_netplay_view_features(ModResolution()).empty());
}

TEST_F(LiveFeatures, ViewAndInputQueriesNeedTheViewCommitAndPlugins) {
    // The view is active only with a good plan, the view flag and at least one plug-in; input also
    // needs an input plug-in. The last two rows each hold an input plug-in but lack the flag or
    // the good plan, so both answers are false.
    const struct {
        bool ok, view;
        std::vector<char> roles;
        bool view_active, input_active;
    } cases[] = {
        {true, true, {}, false, false},     {true, true, {'v'}, true, false},   {true, true, {'v', 'i'}, true, true},
        {true, false, {'i'}, false, false}, {false, true, {'i'}, false, false},
    };
    for (const auto& c : cases) {
        // A fresh plan for each row, or the plug-ins of earlier rows would pile up and turn later
        // answers true.
        s().plan = ModResolution();
        s().plan.ok = c.ok;
        s().netplay_view = c.view;
        for (char r : c.roles) s().plan.plugins.push_back(role_plugin("a", "f", r));
        EXPECT_EQ(mod_runtime_netplay_view_active(), c.view_active) << c.roles.size() << c.view << c.ok;
        EXPECT_EQ(mod_runtime_netplay_input_active(), c.input_active) << c.roles.size() << c.view << c.ok;
    }
    // The last row leaves the flag set, and it lives in the runtime state rather than in the plan.
    s().netplay_view = false;
}

TEST_F(LiveFeatures, HostOnlyIsTheSelectedFeaturesFlag) {
    package("ho", feature("host") + plugin("host", "t.host", "netplay = \"host_only\"\n") + feature("plain"));
    // SetUp already started once, before this package existed, so a second start is needed to find
    // it.
    start();
    // The answer comes from the netplay line in the plug-in's manifest entry; "plain" has no
    // plug-in and so no flag.
    EXPECT_TRUE(mod_runtime_feature_host_only("ho", "host"));
    EXPECT_FALSE(mod_runtime_feature_host_only("ho", "plain"));
    // Feature names are matched with their case.
    EXPECT_FALSE(mod_runtime_feature_host_only("ho", "Host"));
    EXPECT_FALSE(mod_runtime_feature_host_only("nobody", "host"));
    // The same query that was true above must answer false while the runtime is not initialized,
    // even though the selection is still there.
    s().initialized = false;
    EXPECT_FALSE(mod_runtime_feature_host_only("ho", "host"));
}

}  // namespace
