// The netplay commits on fixture catalogs with synthetic lobby records: the
// vanilla clear, the title commit, the host's offer, the direct commit, the
// own view, and the way back to the player's own plan.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "mods/netplay/mod_netplay.h"
#include "mods/plugins/func_override.h"
#include "mods/plugins/mod_plugins.h"
#include "mods/session/mod_live.h"
#include "mods/session/mod_runtime_state.h"
#include "runtime/state/savestate.h"
#include "tests/mods/mod_test_dir.h"
#include "tests/mods/netplay/mod_netplay_fixture.h"

using namespace Kelvane;
using kelvane_test::ModTestDir;
using kelvane_test::offer;

namespace {

// Runs the netplay commits against a catalog built in memory and a lobby record filled by hand.
// The fixture puts catalog, game id and disc into the process-wide runtime state; a test then
// usually makes the player's choice, fills the record that the runtime reads through a pointer,
// commits, and looks at the plan, the session fingerprint, the manager's selections and the
// messages. Expected fingerprints are resolved from a copy of the manager, so the choice has to be
// made before the offer is built.
void nothing() {}

// Plug-ins that have to be registered for the fixture's packages and the title profiles to commit.
// The ids "test.none" and "test.never-registered" are used further down as unknown ones and must
// stay out of this list.
const char* const k_plugin_ids[] = {"test.np-hud", "test.np-beta",   "test.np-g1",
                                    "test.np-h",   "test.title-sim", "test.np-render"};

// An empty role, or another unknown string, leaves both flags false. That gives the role-less
// plug-in which the own view drops.
ModPlugin plugin(const std::string& feature, const std::string& id, const std::string& role) {
    ModPlugin p;
    p.feature = feature;
    p.id = id;
    p.netplay_local_view = role == "local_view";
    p.netplay_host_only = role == "host_only";
    return p;
}

// alpha: features hud (option level) and music, a local-view plug-in on hud,
// isolated save states. beta: a legacy package with a role-less plug-in.
// gamma: feature g1 with a role-less plug-in, host-only feature h.
void add_fixture(ModPackageManager& m) {
    // Level runs from 0 to 5 with default 1. The tests choose 2 for the player and 3 for the host,
    // so default, own and offered values can be told apart, and 9 is out of range.
    ModPackage alpha = kelvane_test::PackageBuilder("alpha", "1.0.0")
                           .feature("hud")
                           .feature("music")
                           .integer_option("hud", "level", "1", 0, 5)
                           .get();
    alpha.plugins.push_back(plugin("hud", "test.np-hud", "local_view"));
    alpha.save_compatibility = "isolated";
    // Copied after the plug-in and the save setting are in place, so both versions carry them and
    // differ in the version string alone.
    ModPackage alpha2 = alpha;
    alpha2.version = "2.0.0";
    ModPackage beta = kelvane_test::PackageBuilder("beta", "1.0.0").legacy().get();
    beta.plugins.push_back(plugin("legacy", "test.np-beta", ""));
    ModPackage gamma = kelvane_test::PackageBuilder("gamma", "1.0.0").feature("g1").feature("h").get();
    // Index 1 is h because the builder added g1 first; swapping the two feature calls would move
    // the host-only mark to the wrong feature.
    gamma.features[1].host_only = true;
    gamma.plugins.push_back(plugin("g1", "test.np-g1", ""));
    gamma.plugins.push_back(plugin("h", "test.np-h", "host_only"));
    ModPackage titles = kelvane_test::settings_package();
    // A display choice beside the match rules: "wide" later brings the renderer plug-in into the
    // title plan, "narrow" leaves it out.
    titles.options.push_back(kelvane_test::choice_option("match", "view", "narrow", {"narrow", "wide"}));
    for (ModPackage* p : {&alpha, &alpha2, &beta, &gamma, &titles}) {
        // The wildcard game id lets these packages resolve for the fixture's game "G".
        p->targets = {{"*", "", ""}};
        kelvane_test::add(m, *p);
    }
    // Follows the direct additions to the catalog; the tests that edit the catalog themselves
    // repeat this call before they select or commit.
    m.catalog_changed();
}

bool has_plugin(const ModResolution& plan, const std::string& id) {
    for (const ModResolution::Plugin& p : plan.plugins)
        if (p.id == id) return true;
    return false;
}

// Holds what the tests share: the folder, the disc image with its hash, and the lobby record. A
// default record is not valid, so a test without an offer behaves as if there were no lobby match.
class NetplayCommit : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* id : k_plugin_ids) {
            mod_register_activation_plugin(id, nothing);  // the first registration stays
            // Asks whether the id is registered, not what the call above returned, so the check
            // also holds for a later test in the same process that registers the same ids again.
            ASSERT_TRUE(mod_plugin_registered(id)) << id;
        }
        s().manager.root = dir.dir() / "mods";
        std::filesystem::create_directories(s().manager.root);
        s().game_id = "G";
        s().initialized = true;
        add_fixture(s().manager);
        // The content is arbitrary, but commits get this path and the expected fingerprints use
        // this file's hash, so both must come from the same image.
        disc = dir.write("disc.iso", std::string(4096, 'd')).string();
        ASSERT_TRUE(sha256_file(disc, disc_sha, nullptr));
        caps = std::make_unique<PsxLobbyMatchCaps>();  // exactly one record on the heap
        // The runtime gets the address of the record. Tests therefore edit the record in place
        // between commits and need not hand it over again unless they reset the netplay state.
        mod_netplay_set_match_caps_for_test(caps.get());
    }
    RuntimeMods& s() { return mod_runtime_state(); }

    // The player's own choice: alpha/hud at level 2, beta on, gamma g1 and h on.
    void choose_own() {
        // The setters change the manager's selections; the plan the game runs changes at a later
        // commit. Alpha is installed in two versions, so its version is picked explicitly first.
        std::string e;
        ASSERT_TRUE(s().manager.select_version("alpha", "1.0.0", &e)) << e;
        ASSERT_TRUE(s().manager.set_feature_enabled("alpha", "hud", true, &e)) << e;
        ASSERT_TRUE(s().manager.set_feature_option("alpha", "hud", "level", "2", &e)) << e;
        ASSERT_TRUE(s().manager.set_enabled("beta", true, &e)) << e;
        ASSERT_TRUE(s().manager.set_feature_enabled("gamma", "g1", true, &e)) << e;
        ASSERT_TRUE(s().manager.set_feature_enabled("gamma", "h", true, &e)) << e;
    }
    // The fingerprint the player's manager gives after `edit`, which is undone.
    template <typename Edit>
    std::string fingerprint_after(Edit edit) {
        // The edit works on a copy, so an expected value can be computed before or after a commit
        // without touching the selections under test.
        ModPackageManager copy = s().manager;
        edit(copy);
        // Game id and disc hash are those of the fixture; with other inputs the result could not
        // be compared with what a commit resolves.
        return copy.resolve("G", "", disc_sha, false).fingerprint;
    }
    // What the host of the standard offer runs.
    std::string offered_fp() {
        // Turns the player's choice into the host's: level 2 becomes 3, music goes on, beta and g1
        // go off, h stays as it is. The edits set absolute values, so the result is the same when
        // the manager already holds the offer, as it does after a successful commit.
        return fingerprint_after([](ModPackageManager& m) {
            std::string e;
            m.set_feature_option("alpha", "hud", "level", "3", &e);
            m.set_feature_enabled("alpha", "music", true, &e);
            m.set_enabled("beta", false, &e);
            m.set_feature_enabled("gamma", "g1", false, &e);
        });
    }
    // The count is what the record claims, not what it holds: slot 0 alone is filled, and a larger
    // count makes the reader meet empty entries.
    void standard_offer(int32_t count) {
        caps->valid = 1;
        caps->package_count = count;
        // Commas separate features, '=' opens a feature's options and '~' stands between option
        // and value. This offer means hud with level 3, plus music without options; several
        // options of one feature are joined with '+'.
        offer(*caps, 0, "alpha", "1.0.0", "hud=level~3,music");
        // Copies at most one byte less than the field holds, so the zero in the last byte of the
        // fresh record stays as terminator.
        std::strncpy(caps->plan_fingerprint, offered_fp().c_str(), sizeof caps->plan_fingerprint - 1);
    }

    ModTestDir dir;
    std::string disc, disc_sha;
    std::unique_ptr<PsxLobbyMatchCaps> caps;
};

}  // namespace

TEST_F(NetplayCommit, ClearLeavesAVanillaPlan) {
    ModResolution plan;
    plan.ok = true;
    plan.fingerprint = std::string(64, 'a');
    ASSERT_TRUE(install_plan(plan, false, false, nullptr));
    // Flags, texts and the override below are set to the opposite of a vanilla session, so that a
    // clear which skips one of them is noticed.
    s().plan_applied = s().disc_patches_enabled = s().netplay_view = true;
    s().last_error = "old";
    s().effective_disc = "derived.bin";
    // Added as armed. The clear has to disarm the entry but leave it in the list, which is why the
    // test reads it back afterwards and then removes it itself.
    function_override_plugins().push_back({"test.np-hud:f", "test.np-hud", 0x80010000u, nullptr, {}, 0, 0, true});
    std::string error = "stale";
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(mod_runtime_clear_for_netplay(&error));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "kelvane: mods cleared for netplay (vanilla session)\n");
    EXPECT_EQ(error, "");
    EXPECT_FALSE(s().plan.ok);
    EXPECT_TRUE(s().plan.fingerprint.empty());
    // A vanilla session counts as committed although its plan is not ok. The two flags together
    // tell it from a session where no commit has run, which is the state checked at the end of
    // this test.
    EXPECT_TRUE(s().plan_committed);
    EXPECT_FALSE(s().plan_applied || s().disc_patches_enabled || s().netplay_view);
    EXPECT_TRUE(s().last_error.empty());
    EXPECT_TRUE(s().effective_disc.empty());
    EXPECT_FALSE(function_override_plugins().back().armed);
    function_override_plugins().pop_back();
    // Before initialisation nothing but the error text changes.
    mod_runtime_reset_for_test();
    error = "stale";
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(mod_runtime_clear_for_netplay(&error));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(error, "");
    EXPECT_FALSE(s().plan_committed);
}

TEST_F(NetplayCommit, HostOfferThenDirectThenBackToTheOwnPlan) {
    choose_own();
    // A copy by value, since the commit rewrites the manager's selections in place for the match.
    const auto own = s().manager.selections;
    const std::string own_fp = fingerprint_after([](ModPackageManager&) {});
    standard_offer(1);
    std::string error;
    ASSERT_TRUE(mod_runtime_commit_for_netplay(disc, &error)) << error;
    // The offer's features, beta off as a whole, g1 off, host-only h kept.
    EXPECT_TRUE(s().plan.ok);
    EXPECT_EQ(s().plan.fingerprint, offered_fp());
    // The plan and the session each keep the fingerprint; both have to equal the host's value, or
    // the two machines would not be running the same mods.
    EXPECT_EQ(mod_runtime_session_plan_fp(), offered_fp());
    EXPECT_TRUE(has_plugin(s().plan, "test.np-hud"));
    EXPECT_TRUE(has_plugin(s().plan, "test.np-h"));
    EXPECT_FALSE(has_plugin(s().plan, "test.np-beta"));
    EXPECT_FALSE(has_plugin(s().plan, "test.np-g1"));
    EXPECT_EQ(s().manager.feature_option_value("alpha", "hud", "level"), "3");
    EXPECT_TRUE(s().manager.feature_enabled("alpha", "music"));
    EXPECT_TRUE(s().manager.feature_enabled("gamma", "h"));
    EXPECT_TRUE(mod_netplay_selection_saved());

    // The direct commit keeps the first saved selection.
    ASSERT_TRUE(mod_runtime_commit_for_direct_netplay(disc, &error)) << error;
    EXPECT_EQ(mod_runtime_session_plan_fp(), offered_fp());
    EXPECT_EQ(s().manager.feature_option_value("alpha", "hud", "level"), "3");

    mod_runtime_end_netplay();
    EXPECT_FALSE(mod_netplay_selection_saved());
    // Shows that the saved selection is the one from before the first commit, not the offered one
    // that was current at the second.
    EXPECT_EQ(s().manager.selections, own);
    EXPECT_TRUE(mod_runtime_session_plan_fp().empty());
    EXPECT_FALSE(s().plan.ok);  // vanilla until the next launch commit
    EXPECT_TRUE(s().preview.ok);
    // The preview is resolved from the restored choice at once, so beta shows up there while the
    // running plan is still vanilla.
    EXPECT_TRUE(has_plugin(s().preview, "test.np-beta"));

    ASSERT_TRUE(mod_runtime_commit(disc, error, true)) << error;
    EXPECT_EQ(s().plan.fingerprint, own_fp);
    EXPECT_TRUE(has_plugin(s().plan, "test.np-beta"));
    EXPECT_TRUE(has_plugin(s().plan, "test.np-g1"));
    std::string scope;
    ASSERT_TRUE(mod_runtime_savestate_scope(scope, error)) << error;
    // Alpha declares isolated save states, and with it in the plan the scope is the plan's
    // fingerprint, which keeps states of different mod plans apart.
    EXPECT_EQ(scope, own_fp);
}

TEST_F(NetplayCommit, RecordsClaimingMorePackagesReadTwelve) {
    choose_own();
    // The record has room for twelve packages, so 13 is the first count beyond it. The slots after
    // the first are empty and must not disturb the result. On the second round the manager already
    // holds the offered selections, and the outcome is still the same.
    for (const int32_t claimed : {13, 255}) {
        standard_offer(claimed);
        std::string error;
        EXPECT_TRUE(mod_runtime_commit_for_netplay(disc, &error)) << claimed << ": " << error;
        EXPECT_EQ(mod_runtime_session_plan_fp(), offered_fp()) << claimed;
    }
    // Fields a peer filled to the end are read within their bounds.
    PsxLobbyOfferedPackage& last = caps->packages[11];
    // No terminator is left in these three fields, so a read that looked for one would run on into
    // the neighbouring data. Slot 11 is the last, and a count of 12 brings it into the reading.
    std::memset(last.package_id, 'z', sizeof last.package_id);
    std::memset(last.version, '9', sizeof last.version);
    std::memset(last.features, 'q', sizeof last.features);
    caps->package_count = 12;
    std::string error;
    EXPECT_FALSE(mod_runtime_commit_for_netplay(disc, &error));
    // The version text is not empty, so the refusal speaks of the version; an unknown package
    // without a version is reported by its name, as the table in the next test shows.
    EXPECT_EQ(error, "package version is not installed");
}

TEST_F(NetplayCommit, OfferFailuresRestoreTheSelection) {
    choose_own();
    const auto own = s().manager.selections;
    // Each row fails at another stage: package, version, feature name, option value, option
    // syntax. In "hud,,music" the middle name is empty, so the message ends right after "feature
    // ". In "hud=level~9" the value lies outside 0 to 5, and in "hud=~9" the option name before
    // '~' is missing.
    const struct {
        const char* id;
        const char* version;
        const char* features;
        std::string error;
    } cases[] = {
        {"nothere", "", "", "nothere is not installed"},
        {"nothere", "2.0.0", "", "package version is not installed"},
        {"alpha", "", "hud,nope", "alpha: unknown netplay feature nope"},
        {"alpha", "", "hud,,music", "alpha: unknown netplay feature "},
        {"alpha", "", "hud=level~9", "invalid feature option value"},
        {"alpha", "", "hud=~9", "alpha/hud: malformed option in netplay mod plan"},
    };
    for (const auto& c : cases) {
        *caps = PsxLobbyMatchCaps{};
        caps->valid = 1;
        caps->package_count = 1;
        offer(*caps, 0, c.id, c.version, c.features);
        // A fingerprint is present in each row because its absence is an error of its own, which
        // would hide the one under test.
        std::strncpy(caps->plan_fingerprint, std::string(64, 'f').c_str(), sizeof caps->plan_fingerprint - 1);
        // A marker value: a refused commit must leave the session fingerprint as it was, neither
        // cleared nor replaced by the offer's.
        mod_runtime_set_session_plan_fp("before");
        std::string error;
        EXPECT_FALSE(mod_runtime_commit_for_netplay(disc, &error)) << c.features;
        EXPECT_EQ(error, c.error) << c.id << " " << c.features;
        EXPECT_EQ(s().manager.selections, own) << c.features;
        EXPECT_EQ(mod_runtime_session_plan_fp(), "before");
        EXPECT_FALSE(mod_netplay_selection_saved());
    }
    // Another version of the host's package is selected for the match.
    *caps = PsxLobbyMatchCaps{};
    caps->valid = 1;
    caps->package_count = 1;
    offer(*caps, 0, "alpha", "2.0.0", "hud");
    const std::string host_fp = std::string(64, 'f');
    std::strncpy(caps->plan_fingerprint, host_fp.c_str(), sizeof caps->plan_fingerprint - 1);
    std::string error;
    EXPECT_FALSE(mod_runtime_commit_for_netplay(disc, &error));
    // Repeats by hand what the offer does to the player's choice: alpha moves to 2.0.0, and beta
    // and g1, which the host does not offer, go off.
    const std::string here = fingerprint_after([](ModPackageManager& m) {
        std::string e;
        m.select_version("alpha", "2.0.0", &e);
        m.set_enabled("beta", false, &e);
        m.set_feature_enabled("gamma", "g1", false, &e);
    });
    // The message shows the first 16 characters of each fingerprint, so the host's part reads as
    // sixteen times 'f'.
    EXPECT_EQ(error, "this machine resolves the session's mods differently from the host (host " +
                         host_fp.substr(0, 16) + ", here " + here.substr(0, 16) + ")");
    EXPECT_EQ(s().manager.selections, own);
    // A zero in the first byte is enough to make the text empty, whatever follows it in the field.
    caps->plan_fingerprint[0] = 0;
    EXPECT_FALSE(mod_runtime_commit_for_netplay(disc, &error));
    EXPECT_EQ(error, "Netplay mod plan is missing its fingerprint.");
}

TEST_F(NetplayCommit, WithoutALobbyMatchTheDirectCommitRuns) {
    choose_own();
    const std::string own_fp = fingerprint_after([](ModPackageManager&) {});
    std::string error;
    // Without a valid record there is no offer to apply, so the player's own selection is what
    // gets resolved. It is saved all the same, and the end of the match removes that saved copy
    // again.
    ASSERT_TRUE(mod_runtime_commit_for_netplay(disc, &error)) << error;  // record not valid
    EXPECT_EQ(mod_runtime_session_plan_fp(), own_fp);
    EXPECT_EQ(s().plan.fingerprint, own_fp);
    EXPECT_TRUE(mod_netplay_selection_saved());
    mod_runtime_end_netplay();
    EXPECT_TRUE(mod_runtime_session_plan_fp().empty());
    // Before initialisation: nothing to commit, nothing to compare.
    mod_runtime_reset_for_test();
    mod_runtime_set_session_plan_fp("x");
    EXPECT_TRUE(mod_runtime_commit_for_direct_netplay(disc, &error));
    // The old value goes even though nothing is resolved; a leftover fingerprint would suggest a
    // plan that does not exist.
    EXPECT_TRUE(mod_runtime_session_plan_fp().empty());
    EXPECT_FALSE(mod_netplay_selection_saved());
}

TEST_F(NetplayCommit, ContentNegotiationSwitch) {
    EXPECT_FALSE(mod_runtime_netplay_content_negotiation());
    // Switched on and back off, since the default checked above is off and the switch lives
    // outside the fixture.
    mod_runtime_set_netplay_content_negotiation(true);
    EXPECT_TRUE(mod_runtime_netplay_content_negotiation());
    mod_runtime_set_netplay_content_negotiation(false);
    EXPECT_FALSE(mod_runtime_netplay_content_negotiation());
}

TEST_F(NetplayCommit, TitleCommitWithoutAProfileIsVanilla) {
    choose_own();
    std::string error = "stale";
    // With no profile registered there is no title plan to build. The commit succeeds, clears the
    // old error text and leaves the player's mods out of the plan.
    EXPECT_TRUE(mod_runtime_commit_netplay(disc, &error));
    EXPECT_EQ(error, "");
    EXPECT_FALSE(s().plan.ok);
    EXPECT_TRUE(s().plan_committed);
    EXPECT_EQ(0, psx_mod_netplay_is_active());
}

TEST_F(NetplayCommit, TitleCommitRefusals) {
    using Edit = void (*)(PSXModNetplayProfile&, PsxLobbyMatchCaps&);
    // Each row starts from a valid profile and an empty record and spoils one thing. The lambdas
    // capture nothing, so they fit the plain function pointer of the table; wide asks for 16:9
    // once the profile is registered.
    const struct {
        const char* what;
        Edit edit;
        bool wide;
        std::string error;
    } cases[] = {
        {"unregistered simulation", [](PSXModNetplayProfile& p, PsxLobbyMatchCaps&) { p.plugin_id = "test.none"; }, false,
         "Title netplay simulation plugin is not registered"},
        {"unregistered renderer at 16:9",
         [](PSXModNetplayProfile& p, PsxLobbyMatchCaps&) { p.renderer_plugin_id = "test.none"; }, true,
         "Title netplay renderer plugin is not registered"},
        {"packages offered to a profile without settings",
         [](PSXModNetplayProfile& p, PsxLobbyMatchCaps& c) {
             // The settings ids and the renderer option ids are cleared together, because the
             // renderer option belongs to the settings feature.
             p.settings_package_id = p.settings_feature_id = nullptr;
             p.renderer_option_id = p.renderer_option_value = nullptr;
             c.valid = 1;
             c.package_count = 1;
         },
         false, "Title netplay profile does not accept package mod plans"},
        {"settings that differ from the host's",
         [](PSXModNetplayProfile&, PsxLobbyMatchCaps& c) {
             c.valid = 1;
             c.package_count = 1;
             // The offered rule itself is accepted; it is the made-up fingerprint of 64 times 'e'
             // that disagrees with the one computed here.
             offer(c, 0, "titleset", "1.2.0", "match=rules~2");
             std::memset(c.plan_fingerprint, 'e', 64);
         },
         false, "Title netplay settings fingerprint does not match the host offer"},
        {"settings package not installed",
         [](PSXModNetplayProfile& p, PsxLobbyMatchCaps&) { p.settings_package_id = "absent"; }, false,
         "Title netplay settings feature is not installed"},
    };
    for (const auto& c : cases) {
        // Clears the previous row's profile and aspect before the next one registers. The record
        // is handed over again after the reset.
        mod_netplay_reset_for_test();
        mod_netplay_set_match_caps_for_test(caps.get());
        *caps = PsxLobbyMatchCaps{};
        PSXModNetplayProfile p = kelvane_test::title_profile();
        c.edit(p, *caps);
        ASSERT_EQ(1, psx_mod_register_netplay_profile(&p)) << c.what;
        // The aspect is set after registration, as it is the registered profile that says which
        // aspects are allowed.
        if (c.wide) {
            ASSERT_EQ(1, psx_mod_netplay_set_aspect(1));
        }
        std::string error;
        EXPECT_FALSE(mod_runtime_commit_netplay(disc, &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(0, psx_mod_netplay_is_active()) << c.what;
        // A refused title commit ends in a committed vanilla session, so a plan from an earlier
        // commit cannot go on running.
        EXPECT_FALSE(s().plan.ok) << c.what;
        EXPECT_TRUE(s().plan_committed) << c.what;
    }
    // Not initialised: the simulation counts as missing.
    mod_netplay_reset_for_test();
    const PSXModNetplayProfile p = kelvane_test::title_profile();
    ASSERT_EQ(1, psx_mod_register_netplay_profile(&p));
    // Turned off by itself, without a full reset, so the plug-in is still registered and the
    // missing initialisation alone causes the refusal.
    s().initialized = false;
    std::string error;
    EXPECT_FALSE(mod_runtime_commit_netplay(disc, &error));
    EXPECT_EQ(error, "Title netplay simulation plugin is not registered");
}

TEST_F(NetplayCommit, TitleCommitInstallsTheProfilesPlan) {
    PSXModNetplayProfile p = kelvane_test::title_profile();
    p.renderer_plugin_id = "test.np-render";
    ASSERT_EQ(1, psx_mod_register_netplay_profile(&p));
    choose_own();
    mod_runtime_set_session_plan_fp("old");
    ModResolution scratch;
    std::string settings_fp, error;
    // With no record this resolves the player's own settings and gives the fingerprint that the
    // committed session is expected to show as its options identity.
    ASSERT_TRUE(prepare_profile_settings(p, nullptr, scratch, settings_fp, &error)) << error;

    // 4:3 and the player's view option "narrow": no renderer.
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(mod_runtime_commit_for_netplay(disc, &error)) << error;  // a profile takes the title path
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("kelvane: title netplay profile 1.4.0 (test.title-sim)\n"), std::string::npos) << out;
    // The player's alpha, beta and gamma are not in the plan: a title commit takes the profile's
    // plug-ins in place of the chosen packages.
    ASSERT_EQ(s().plan.plugins.size(), 1u);
    EXPECT_EQ(s().plan.plugins[0].id, "test.title-sim");
    EXPECT_EQ(s().plan.plugins[0].package, "titleset");
    EXPECT_EQ(s().plan.plugins[0].feature, "match");
    EXPECT_TRUE(s().plan.ok);
    EXPECT_TRUE(s().plan.writes.empty() && s().plan.resources.empty());
    EXPECT_EQ(mod_netplay_options_identity(), settings_fp);
    // Room for 64 characters and the terminator.
    char identity[65];
    ASSERT_EQ(1, psx_mod_netplay_content_identity("", identity));
    EXPECT_EQ(s().plan.fingerprint, identity);
    EXPECT_EQ(1, psx_mod_netplay_is_active());
    EXPECT_EQ(0, psx_mod_netplay_savestates_supported());
    // The marker "old" is gone: a title session is compared through its content identity, not
    // through the package plan's fingerprint.
    EXPECT_TRUE(mod_runtime_session_plan_fp().empty());
    EXPECT_EQ(s().session_disc, disc);

    // The view option names the renderer.
    ASSERT_TRUE(s().manager.set_feature_option("titleset", "match", "view", "wide", &error)) << error;
    // The own-view commit also takes the title path while a profile is registered, so it rebuilds
    // the same plan, now with the renderer after the simulation.
    ASSERT_TRUE(mod_runtime_commit_netplay_view(disc, &error)) << error;
    ASSERT_EQ(s().plan.plugins.size(), 2u);
    EXPECT_EQ(s().plan.plugins[1].id, "test.np-render");
    EXPECT_EQ(s().plan.plugins[1].package, "");

    // The host's offer of the same settings.
    caps->valid = 1;
    caps->package_count = 1;
    offer(*caps, 0, "titleset", "1.2.0", "match=view~wide+rules~4");
    std::string offered_fp;
    // Computed from the record before its fingerprint field is filled, then stored there, so the
    // record looks like that of a host whose settings agree with it.
    ASSERT_TRUE(mod_runtime_netplay_settings_fingerprint(caps.get(), offered_fp, &error)) << error;
    std::strncpy(caps->plan_fingerprint, offered_fp.c_str(), sizeof caps->plan_fingerprint - 1);
    ASSERT_TRUE(mod_runtime_commit_for_direct_netplay(disc, &error)) << error;
    EXPECT_EQ(mod_netplay_options_identity(), offered_fp);
    EXPECT_EQ(s().plan.selections.at("titleset").features.at("match").values.at("rules"), "4");
    // The host's rule 4 lives in the plan's selections alone, and the manager keeps the player's
    // 1. A title match thus leaves the player's settings as they were.
    EXPECT_EQ(s().manager.feature_option_value("titleset", "match", "rules"), "1");

    // The end of the match ends the session.
    mod_runtime_end_netplay();
    EXPECT_EQ(0, psx_mod_netplay_is_active());
    EXPECT_STREQ("", mod_netplay_options_identity());
    EXPECT_FALSE(s().plan.ok);
    EXPECT_EQ(1, psx_mod_netplay_savestates_supported());
}

TEST_F(NetplayCommit, TitleProfileWithoutSettingsOrRenderer) {
    PSXModNetplayProfile p = kelvane_test::bare_profile();
    // The mask has one bit per aspect: bit 0 is 4:3 and bit 1 is 16:9. With value 2 the narrow
    // aspect is not allowed, so registration has to settle on aspect 1 by itself.
    p.aspect_mask = 2;  // 16:9 only
    ASSERT_EQ(1, psx_mod_register_netplay_profile(&p));
    ASSERT_EQ(1, psx_mod_netplay_aspect());
    std::string error;
    ASSERT_TRUE(mod_runtime_commit_netplay(disc, &error)) << error;
    ASSERT_EQ(s().plan.plugins.size(), 1u);
    EXPECT_EQ(s().plan.plugins[0].package, "");
    // Without settings there is no options fingerprint to mix in, and the plan's fingerprint is
    // the bare version text.
    EXPECT_EQ(s().plan.fingerprint, "1.4.0");
    EXPECT_STREQ("", mod_netplay_options_identity());
}

TEST_F(NetplayCommit, HostWithoutModsKeepsTheOwnViewWithoutHostOnlyFeatures) {
    choose_own();
    const auto own = s().manager.selections;
    // A valid record with no packages says that the host plays without mods. This differs from an
    // invalid record, which leads to the direct commit with the player's full selection.
    caps->valid = 1;
    caps->package_count = 0;
    mod_runtime_set_session_plan_fp("before");
    std::string error = "stale";
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(mod_runtime_commit_for_netplay(disc, &error));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, "");
    EXPECT_TRUE(mod_runtime_session_plan_fp().empty());
    EXPECT_NE(out.find("kelvane: netplay keeps alpha/hud for this player's own view only\n"), std::string::npos) << out;
    // Feature h is host-only, so it has no place beside a host without mods, although the plain
    // own-view commit in the next test keeps it.
    EXPECT_EQ(out.find("gamma/h"), std::string::npos) << out;
    // The legacy package is off as a whole; only the view plug-in runs.
    ASSERT_TRUE(s().plan.ok);
    ASSERT_EQ(s().plan.plugins.size(), 1u);
    EXPECT_EQ(s().plan.plugins[0].id, "test.np-hud");
    EXPECT_TRUE(s().netplay_view);
    EXPECT_TRUE(mod_runtime_netplay_view_active());
    // The reduced selection was used for resolving alone; the manager still has beta, g1 and h
    // switched on.
    EXPECT_EQ(s().manager.selections, own);
    EXPECT_FALSE(mod_netplay_selection_saved());
    // Nothing was saved, so the end of the match leaves the own view installed.
    mod_runtime_end_netplay();
    EXPECT_TRUE(s().plan.ok);
    EXPECT_TRUE(s().netplay_view);
}

TEST_F(NetplayCommit, OwnViewCommitKeepsEveryViewFeature) {
    choose_own();
    std::string error = "stale";
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(mod_runtime_commit_netplay_view(disc, &error));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, "");
    // One search for both lines together also checks that alpha comes directly before gamma.
    EXPECT_NE(out.find("kelvane: netplay keeps alpha/hud for this player's own view only\n"
                       "kelvane: netplay keeps gamma/h for this player's own view only\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(has_plugin(s().plan, "test.np-hud"));
    EXPECT_TRUE(has_plugin(s().plan, "test.np-h"));
    EXPECT_FALSE(has_plugin(s().plan, "test.np-beta"));
    EXPECT_FALSE(has_plugin(s().plan, "test.np-g1"));

    // Nothing view-eligible: a vanilla match.
    std::string e;
    // With hud and h off, beta and g1 are still enabled, but neither is eligible for a view, so
    // nothing remains to resolve.
    ASSERT_TRUE(s().manager.set_feature_enabled("alpha", "hud", false, &e)) << e;
    ASSERT_TRUE(s().manager.set_feature_enabled("gamma", "h", false, &e)) << e;
    EXPECT_TRUE(mod_runtime_commit_netplay_view(disc, &error));
    EXPECT_FALSE(s().plan.ok);
    EXPECT_TRUE(s().plan_committed);
    EXPECT_FALSE(s().netplay_view);
}

// alpha needs gamma, whose only enabled feature is not view-eligible: the
// own view leaves alpha out with the reason and goes on without it.
TEST_F(NetplayCommit, OwnViewLeavesOutAPackageWhoseDependencyIsNotInIt) {
    // The version "*" accepts whichever gamma is there, so the failure comes from gamma being out
    // of the view and not from a version mismatch.
    s().manager.catalog["alpha"]["1.0.0"].dependencies.push_back({"gamma", "*"});
    s().manager.catalog_changed();
    std::string error = "stale";
    ASSERT_TRUE(s().manager.select_version("alpha", "1.0.0", &error)) << error;
    ASSERT_TRUE(s().manager.set_feature_enabled("alpha", "hud", true, &error)) << error;
    ASSERT_TRUE(s().manager.set_feature_enabled("gamma", "g1", true, &error)) << error;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    // Leaving a package out is no failure: the commit returns true, the reason goes to standard
    // output and the error text ends up empty.
    EXPECT_TRUE(mod_runtime_commit_netplay_view(disc, &error));
    const std::string out = ::testing::internal::GetCapturedStdout();
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("kelvane: mod package left out, the game starts without it: alpha requires enabled package "
                       "gamma\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(error, "");
    EXPECT_TRUE(s().plan.ok);
    for (const ModPackage* p : s().plan.packages) EXPECT_NE(p->id, "alpha");
}

TEST_F(NetplayCommit, OwnViewThatCannotResolveRunsVanilla) {
    // alpha's hud needs its music, which is not view-eligible.
    ModConstraint needs;
    // Both features are enabled below, so the full selection meets this rule. It breaks when the
    // view takes music out and keeps hud.
    needs.feature = "hud";
    needs.kind = ModConstraintKind::requires_feature;
    needs.requires_feature = "music";
    s().manager.catalog["alpha"]["1.0.0"].constraints.push_back(needs);
    s().manager.catalog_changed();
    std::string error = "stale";
    ASSERT_TRUE(s().manager.select_version("alpha", "1.0.0", &error)) << error;
    ASSERT_TRUE(s().manager.set_feature_enabled("alpha", "hud", true, &error)) << error;
    ASSERT_TRUE(s().manager.set_feature_enabled("alpha", "music", true, &error)) << error;
    ASSERT_TRUE(s().manager.set_feature_enabled("gamma", "g1", true, &error)) << error;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    // A view that does not resolve must not stop the match. The commit succeeds with a vanilla
    // plan and names the cause on standard error, not in the error text.
    EXPECT_TRUE(mod_runtime_commit_netplay_view(disc, &error));
    (void)::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("kelvane: netplay own-view mods unavailable (", 0), 0u) << err;
    EXPECT_EQ(error, "");
    EXPECT_FALSE(s().plan.ok);
    EXPECT_FALSE(s().netplay_view);
    // The fallback leaves the manager's choice alone, including a feature that the view itself had
    // dropped.
    EXPECT_TRUE(s().manager.feature_enabled("gamma", "g1"));
}

TEST_F(NetplayCommit, PackageCommitsNeedVerifiedResourcesAndAResolvingPlan) {
    ModPackage res = kelvane_test::PackageBuilder("res", "1.0.0")
                         .feature("f")
                         .resource("f", "data", "file", "data.bin")
                         .directory(dir.dir().string())
                         .get();
    res.targets = {{"*", "", ""}};
    // The file exists, but the resource states no size or hash, so the refusal below comes from
    // the missing verification data and not from a missing file.
    dir.write("data.bin", "resource bytes");
    kelvane_test::add(s().manager, res);
    s().manager.catalog_changed();
    std::string error;
    ASSERT_TRUE(s().manager.set_feature_enabled("res", "f", true, &error)) << error;
    const auto own = s().manager.selections;
    mod_runtime_set_session_plan_fp("before");
    EXPECT_FALSE(mod_runtime_commit_for_direct_netplay(disc, &error));
    EXPECT_EQ(error, "res/f: netplay requires a verified size and SHA-256 for resource data");
    // Refused before the session is touched: the marker fingerprint, the selections and the
    // unsaved state are all as before.
    EXPECT_EQ(mod_runtime_session_plan_fp(), "before");
    EXPECT_EQ(s().manager.selections, own);
    EXPECT_FALSE(mod_netplay_selection_saved());

    // A plan this machine cannot resolve has no portable fingerprint to show.
    ModPackage broken = kelvane_test::PackageBuilder("broken", "1.0.0").feature("f", true).get();
    broken.targets = {{"*", "", ""}};
    // The plug-in id is one that the fixture does not register, so this package cannot be resolved
    // here.
    broken.plugins.push_back(plugin("f", "test.never-registered", "local_view"));
    kelvane_test::add(s().manager, broken);
    s().manager.catalog_changed();
    mod_runtime_set_session_plan_fp(std::string(64, 'f'));
    EXPECT_FALSE(mod_runtime_verify_session_plan_fp(&error));
    // The text ends without the "(host ..., here ...)" part seen in the offer test, because there
    // is no local value to print beside the host's.
    EXPECT_EQ(error, "this machine resolves the session's mods differently from the host");
}
