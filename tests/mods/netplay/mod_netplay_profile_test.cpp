// The title netplay profile: registration rules, the accessors the front end,
// the save states and the renderer read, the identities peers compare, and
// the settings plan with its fingerprint.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mods/netplay/mod_netplay.h"
#include "mods/session/mod_runtime_state.h"
#include "runtime/state/savestate.h"
#include "tests/mods/netplay/mod_netplay_fixture.h"

using namespace Kelvane;

namespace {

// A nonzero result lets the session test tell a real call of this callback from the 0 reported
// while no session is active.
uint32_t digest_value() { return 0x1234ABCDu; }

using kelvane_test::bare_profile;
using kelvane_test::offer;
using kelvane_test::settings_package;
using kelvane_test::title_profile;

// Fingerprint of titleset 1.2.0 with feature match set to arena east and rules 2. The identity
// tests also use it simply as a well-formed string of 64 lowercase hex digits.
const char* const k_example_fp = "dcc112c2988b2395263a2fe8f141539868f9924f3220f4a957b6902e4136b004";
// Fingerprint of the same package and feature with the defaults, arena west and rules 1. Changing
// the ids, version or defaults in settings_package() calls for new golden values here.
const char* const k_default_fp = "63fbb85d70c3570519e50ad380088ce7d624169ee24c98c25fc4c9aaa66e9e3b";

// The tests reach the runtime's own state through s(), so a package added to its manager is the
// one the settings functions find. Registration keeps the address of a profile, so a local profile
// has to outlive the calls that use it, and several tests reset before theirs goes out of scope.
class NetplayProfile : public ::testing::Test {
protected:
    RuntimeMods& s() { return mod_runtime_state(); }
    void install_settings() {
        // The flag is needed as well as the package: prepare_profile_settings refuses an
        // uninitialized catalog before it looks for the feature.
        s().initialized = true;
        kelvane_test::add(s().manager, settings_package());
    }
};

}  // namespace

// Each row edits a copy of the complete title profile, so a refusal points to the rule named in
// the row. Optional fields may be null but not empty, the settings package and feature go
// together, and a renderer option needs its value, a renderer and a settings package.
TEST_F(NetplayProfile, RegistrationRules) {
    using Edit = void (*)(PSXModNetplayProfile&);
    // Static storage lets the lambdas use these strings without a capture, and a lambda with a
    // capture would not convert to the Edit function pointer. The pair sits on both sides of the
    // length limit: 63 characters pass and 64 do not.
    static const std::string v63(63, 'v'), v64(64, 'v');
    const struct {
        const char* what;
        Edit edit;
        int result;
    } cases[] = {
        {"complete", [](PSXModNetplayProfile&) {}, 1},
        {"no plug-in", [](PSXModNetplayProfile& p) { p.plugin_id = nullptr; }, 0},
        {"empty plug-in", [](PSXModNetplayProfile& p) { p.plugin_id = ""; }, 0},
        {"no version", [](PSXModNetplayProfile& p) { p.version = nullptr; }, 0},
        {"empty version", [](PSXModNetplayProfile& p) { p.version = ""; }, 0},
        {"63-byte version", [](PSXModNetplayProfile& p) { p.version = v63.c_str(); }, 1},
        {"64-byte version", [](PSXModNetplayProfile& p) { p.version = v64.c_str(); }, 0},
        {"aspect mask 7", [](PSXModNetplayProfile& p) { p.aspect_mask = 7; }, 1},
        {"aspect mask 8", [](PSXModNetplayProfile& p) { p.aspect_mask = 8; }, 0},
        {"empty renderer", [](PSXModNetplayProfile& p) { p.renderer_plugin_id = ""; }, 0},
        {"package without feature", [](PSXModNetplayProfile& p) { p.settings_feature_id = nullptr; }, 0},
        {"feature without package",
         [](PSXModNetplayProfile& p) {
             // The renderer option goes too, so that the refusal comes from the feature without a
             // package and not from an option without settings.
             p.settings_package_id = nullptr;
             p.renderer_option_id = p.renderer_option_value = nullptr;
         },
         0},
        {"empty settings feature", [](PSXModNetplayProfile& p) { p.settings_feature_id = ""; }, 0},
        {"no settings at all",
         [](PSXModNetplayProfile& p) {
             // Leaving the renderer option in place would get this row refused, as the last row
             // shows.
             p.settings_package_id = p.settings_feature_id = nullptr;
             p.renderer_option_id = p.renderer_option_value = nullptr;
         },
         1},
        {"option without value", [](PSXModNetplayProfile& p) { p.renderer_option_value = nullptr; }, 0},
        {"empty option value", [](PSXModNetplayProfile& p) { p.renderer_option_value = ""; }, 0},
        {"empty option id", [](PSXModNetplayProfile& p) { p.renderer_option_id = ""; }, 0},
        {"option without renderer", [](PSXModNetplayProfile& p) { p.renderer_plugin_id = nullptr; }, 0},
        {"option without settings package",
         [](PSXModNetplayProfile& p) { p.settings_package_id = p.settings_feature_id = nullptr; }, 0},
    };
    EXPECT_EQ(0, psx_mod_register_netplay_profile(nullptr));
    for (const auto& c : cases) {
        // Only one record can be registered at a time, so without this reset the first accepted
        // row would make the later ones fail.
        mod_netplay_reset_for_test();
        PSXModNetplayProfile p = title_profile();
        c.edit(p);
        EXPECT_EQ(c.result, psx_mod_register_netplay_profile(&p)) << c.what;
        // The accessor has to return the address of p itself, which shows that the record is
        // referenced and not copied. After a refusal it returns null.
        EXPECT_EQ(c.result ? &p : nullptr, psx_mod_netplay_profile()) << c.what;
    }
    mod_netplay_reset_for_test();
}

TEST_F(NetplayProfile, OneRecordForTheProcess) {
    const PSXModNetplayProfile first = title_profile();
    const PSXModNetplayProfile second = title_profile();
    EXPECT_EQ(1, psx_mod_register_netplay_profile(&first));
    // Registering the same address again succeeds, but second is refused although it holds equal
    // values: the record is recognized by address, not by content.
    EXPECT_EQ(1, psx_mod_register_netplay_profile(&first));
    EXPECT_EQ(0, psx_mod_register_netplay_profile(&second));
    EXPECT_EQ(&first, psx_mod_netplay_profile());
    // A re-initialised runtime keeps the registration.
    std::string error;
    mod_runtime_initialize(std::filesystem::path(), "G", 0, "", error);
    EXPECT_EQ(&first, psx_mod_netplay_profile());
}

// Bit n of the mask allows aspect n, and the lowest set bit gives the initial aspect. Mask 6 is
// binary 110, so it starts at 1 and refuses 0. Mask 0 allows nothing and still reports aspect 0.
TEST_F(NetplayProfile, AspectFollowsTheMask) {
    const struct {
        uint32_t mask;
        int initial;
        bool allowed[3];
    } cases[] = {
        {0, 0, {false, false, false}}, {1, 0, {true, false, false}}, {3, 0, {true, true, false}},
        {6, 1, {false, true, true}},   {4, 2, {false, false, true}}, {7, 0, {true, true, true}},
    };
    for (const auto& c : cases) {
        mod_netplay_reset_for_test();
        PSXModNetplayProfile p = bare_profile();
        p.aspect_mask = c.mask;
        ASSERT_EQ(1, psx_mod_register_netplay_profile(&p));
        EXPECT_EQ(c.initial, psx_mod_netplay_aspect()) << c.mask;
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(c.allowed[a] ? 1 : 0, psx_mod_netplay_set_aspect(a)) << c.mask << " aspect " << a;
            if (!c.allowed[a]) continue;
            EXPECT_EQ(a, psx_mod_netplay_aspect());
        }
        // This holds the last aspect accepted in the loop above, and out-of-range requests on
        // either side have to leave it in place.
        const int kept = psx_mod_netplay_aspect();
        EXPECT_EQ(0, psx_mod_netplay_set_aspect(3));
        EXPECT_EQ(0, psx_mod_netplay_set_aspect(-1));
        EXPECT_EQ(kept, psx_mod_netplay_aspect());
    }
    // With the profile gone even aspect 0 is refused.
    mod_netplay_reset_for_test();
    EXPECT_EQ(0, psx_mod_netplay_set_aspect(0));
}

// Without a profile the answers restrict nothing: rollback, save states and the three renderers
// are allowed, and the caller's version and session id come back unchanged. A session cannot be
// started, though, so set_active(1) returns 0.
TEST_F(NetplayProfile, AnswersWithoutAProfile) {
    EXPECT_STREQ("fallback", psx_mod_netplay_version("fallback"));
    EXPECT_EQ(1, psx_mod_netplay_rollback_supported());
    EXPECT_EQ(1, psx_mod_netplay_savestates_supported());
    EXPECT_EQ(0, psx_mod_netplay_set_active(1));
    EXPECT_EQ(0, psx_mod_netplay_is_active());
    EXPECT_EQ(77u, psx_mod_netplay_session_id(77));
    EXPECT_EQ(0, psx_mod_netplay_requires_texture_banks());
    EXPECT_EQ(0, psx_mod_netplay_has_state_digest());
    EXPECT_EQ(0u, psx_mod_netplay_state_digest());
    for (int renderer = 0; renderer < 3; ++renderer) EXPECT_EQ(1, psx_mod_netplay_renderer_allowed(renderer));
}

TEST_F(NetplayProfile, SessionAnswersFollowTheRecord) {
    PSXModNetplayProfile p = title_profile();
    // Rollback is turned off because 1 is also the answer without a profile, and only a 0 proves
    // that the record was read.
    p.rollback_supported = 0;
    p.state_digest = digest_value;
    ASSERT_EQ(1, psx_mod_register_netplay_profile(&p));
    EXPECT_STREQ("1.4.0", psx_mod_netplay_version("fallback"));
    EXPECT_EQ(0, psx_mod_netplay_rollback_supported());
    // Save states and the digest wait for the session.
    EXPECT_EQ(1, psx_mod_netplay_savestates_supported());
    EXPECT_EQ(0, psx_mod_netplay_has_state_digest());
    EXPECT_EQ(0u, psx_mod_netplay_state_digest());
    // A nonzero argument is reduced to 1. From here the record's refusal of save states takes
    // effect and the digest callback is used.
    EXPECT_EQ(1, psx_mod_netplay_set_active(7));
    EXPECT_EQ(1, psx_mod_netplay_is_active());
    EXPECT_EQ(0, psx_mod_netplay_savestates_supported());
    EXPECT_EQ(1, psx_mod_netplay_has_state_digest());
    EXPECT_EQ(0x1234ABCDu, psx_mod_netplay_state_digest());
    // FNV-1a of "1.4.0", with the aspect mixed in because the mask is set.
    EXPECT_EQ(0x9dc20d68u ^ 5u, psx_mod_netplay_session_id(5));
    ASSERT_EQ(1, psx_mod_netplay_set_aspect(1));
    // Passing 0 leaves the bare hash visible. It differs from the one for aspect 0, so peers on
    // different aspects derive different session ids from the same input.
    EXPECT_EQ(0x9ec20efbu, psx_mod_netplay_session_id(0));
    // A re-initialisation ends the session.
    std::string error;
    mod_runtime_initialize(std::filesystem::path(), "G", 0, "", error);
    EXPECT_EQ(0, psx_mod_netplay_is_active());
    EXPECT_EQ(1, psx_mod_netplay_savestates_supported());
    // Switching off returns 0, the same answer as a refused start, so the result tells the state
    // after the call and not whether it succeeded.
    EXPECT_EQ(0, psx_mod_netplay_set_active(0));

    mod_netplay_reset_for_test();
    PSXModNetplayProfile no_aspects = bare_profile();
    ASSERT_EQ(1, psx_mod_register_netplay_profile(&no_aspects));
    // The version is still "1.4.0", but an aspect mask of 0 keeps the aspect out of the hash,
    // which gives another base value. The 1 is the caller's session id.
    EXPECT_EQ(0xc36dbdf8u ^ 1u, psx_mod_netplay_session_id(1));
    EXPECT_EQ(0, psx_mod_netplay_has_state_digest());
}

// A profile that requires texture banks leaves only renderer 1 allowed, and one that does not
// leaves 0, 1 and 2 open.
TEST_F(NetplayProfile, RendererRulesFollowTextureBanks) {
    const struct {
        int32_t banks;
        int allowed[3];
    } cases[] = {{0, {1, 1, 1}}, {1, {0, 1, 0}}};
    for (const auto& c : cases) {
        mod_netplay_reset_for_test();
        PSXModNetplayProfile p = bare_profile();
        p.requires_texture_banks = c.banks;
        ASSERT_EQ(1, psx_mod_register_netplay_profile(&p));
        EXPECT_EQ(c.banks, psx_mod_netplay_requires_texture_banks());
        for (int r = 0; r < 3; ++r) EXPECT_EQ(c.allowed[r], psx_mod_netplay_renderer_allowed(r)) << c.banks << r;
    }
    mod_netplay_reset_for_test();
}

TEST_F(NetplayProfile, OptionsIdentity) {
    const std::string upper = "DCC112C2988B2395263A2FE8F141539868F9924F3220F4A957B6902E4136B004";
    // Null is refused, while the empty string means no identity and is accepted even before a
    // profile exists. A real fingerprint needs a registered profile that declares a settings
    // package.
    EXPECT_EQ(0, psx_mod_netplay_set_options_identity(nullptr));
    EXPECT_EQ(1, psx_mod_netplay_set_options_identity(""));
    EXPECT_EQ(0, psx_mod_netplay_set_options_identity(k_example_fp));  // no profile
    PSXModNetplayProfile bare = bare_profile();
    ASSERT_EQ(1, psx_mod_register_netplay_profile(&bare));
    EXPECT_EQ(0, psx_mod_netplay_set_options_identity(k_example_fp));  // no settings package
    mod_netplay_reset_for_test();
    const PSXModNetplayProfile p = title_profile();
    ASSERT_EQ(1, psx_mod_register_netplay_profile(&p));
    // Upper-case digits are accepted and stored in lower case, so peers that write the same
    // fingerprint differently still compare equal.
    EXPECT_EQ(1, psx_mod_netplay_set_options_identity(upper.c_str()));
    EXPECT_STREQ(k_example_fp, mod_netplay_options_identity());
    std::string bad = k_example_fp;
    bad[10] = 'g';
    // These are 63 digits, 64 characters with a non-hex 'g', and 65 digits. A refused string has
    // to leave the identity stored earlier in force.
    for (const std::string& refused : {upper.substr(1), bad, upper + "0"}) {
        EXPECT_EQ(0, psx_mod_netplay_set_options_identity(refused.c_str())) << refused;
        EXPECT_STREQ(k_example_fp, mod_netplay_options_identity());
    }
    // The empty string clears the stored identity.
    EXPECT_EQ(1, psx_mod_netplay_set_options_identity(""));
    EXPECT_STREQ("", mod_netplay_options_identity());
}

TEST_F(NetplayProfile, ContentIdentity) {
    // The buffer takes 64 hex digits and a terminator.
    char out[65];
    // The filler proves that the call with a null hash writes an empty string, since an untouched
    // buffer would not compare equal to "".
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(0, psx_mod_netplay_content_identity(std::string(32, 'a').c_str(), out));
    EXPECT_EQ(0, psx_mod_netplay_content_identity("", nullptr));
    EXPECT_EQ(1, psx_mod_netplay_content_identity(nullptr, out));
    EXPECT_STREQ("", out);
    const std::string upper = "DCC112C2988B2395263A2FE8F141539868F9924F3220F4A957B6902E4136B004";
    // Without a profile nothing is mixed in: the content hash comes back as given, only in lower
    // case.
    EXPECT_EQ(1, psx_mod_netplay_content_identity(upper.c_str(), out));
    EXPECT_STREQ(k_example_fp, out);

    const PSXModNetplayProfile p = title_profile();
    ASSERT_EQ(1, psx_mod_register_netplay_profile(&p));
    // Once a profile is registered, even an empty content hash gives a full identity. The three
    // golden values that follow build on each other: the profile alone, then the options identity,
    // then aspect 1. Changing the order of the setters would change the intermediate values.
    ASSERT_EQ(1, psx_mod_netplay_content_identity("", out));
    EXPECT_STREQ("d9d0b418905934ea19ed000c8e3ae79a3286678babc8c4f4996cb15dae91c3a9", out);
    ASSERT_EQ(1, psx_mod_netplay_set_options_identity(k_example_fp));
    ASSERT_EQ(1, psx_mod_netplay_content_identity("", out));
    EXPECT_STREQ("9ea4469f90bc0889949bd17b9fac2a5ab35bb37aad6629ac211c672dcc2fac8e", out);
    // The renderer counts once the aspect is not 4:3.
    ASSERT_EQ(1, psx_mod_netplay_set_aspect(1));
    ASSERT_EQ(1, psx_mod_netplay_content_identity("", out));
    EXPECT_STREQ("cdaece50d57fc18c0622bb81bde5464e6abef02247a9687d0123cf409c277906", out);
    // A registered profile does not relax the check on the content hash.
    EXPECT_EQ(0, psx_mod_netplay_content_identity("xyz", out));
}

TEST_F(NetplayProfile, ContentIdentityTellsProfilesApart) {
    // The profile is taken by reference because the registration keeps its address, and the calls
    // after the last use of this lambda still read bare through it. Registration comes before the
    // options identity, since a nonempty one is refused without a profile.
    auto identity_of = [](const PSXModNetplayProfile& p, const char* options) {
        mod_netplay_reset_for_test();
        EXPECT_EQ(1, psx_mod_register_netplay_profile(&p));
        EXPECT_EQ(1, psx_mod_netplay_set_options_identity(options));
        char out[65];
        EXPECT_EQ(1, psx_mod_netplay_content_identity("", out));
        return std::string(out);
    };
    PSXModNetplayProfile a = title_profile(), b = title_profile();
    // One differing field is enough to give peers different identities, so a mismatch in boot skip
    // shows up when they compare.
    b.requires_boot_skip = 0;
    EXPECT_NE(identity_of(a, ""), identity_of(b, ""));
    EXPECT_NE(identity_of(a, ""), identity_of(a, k_default_fp));
    // Without a settings package there is no options identity to count.
    PSXModNetplayProfile bare = bare_profile();
    const std::string without = identity_of(bare, "");
    // The refused fingerprint must leave no trace, so the identity computed next has to equal the
    // one taken before.
    EXPECT_EQ(0, psx_mod_netplay_set_options_identity(k_default_fp));
    char out[65];
    ASSERT_EQ(1, psx_mod_netplay_content_identity("", out));
    EXPECT_EQ(without, out);
    mod_netplay_reset_for_test();
}

TEST_F(NetplayProfile, SettingsPlanFromThePlayersOwnValues) {
    const PSXModNetplayProfile p = title_profile();
    ModResolution plan;
    std::string fp = "stale", error;
    // The refusals are walked through in the order of the checks: first the catalog, then the
    // feature. A missing package and an installed package without the named feature give the same
    // error.
    EXPECT_FALSE(prepare_profile_settings(p, nullptr, plan, fp, &error));
    EXPECT_EQ(error, "Title netplay settings catalog is not initialized");
    // Setting the flag without adding a package gets past the catalog check and reaches the
    // missing feature.
    s().initialized = true;
    EXPECT_FALSE(prepare_profile_settings(p, nullptr, plan, fp, &error));
    EXPECT_EQ(error, "Title netplay settings feature is not installed");
    install_settings();
    PSXModNetplayProfile wrong_feature = p;
    wrong_feature.settings_feature_id = "nope";
    EXPECT_FALSE(prepare_profile_settings(wrong_feature, nullptr, plan, fp, &error));
    EXPECT_EQ(error, "Title netplay settings feature is not installed");

    // Rules 2 and arena east are the values behind k_example_fp, so the fingerprint below shows
    // that the player's choices were used and not the defaults.
    ASSERT_TRUE(s().manager.set_feature_option("titleset", "match", "rules", "2", &error));
    ASSERT_TRUE(s().manager.set_feature_option("titleset", "match", "arena", "east", &error));
    // This is a copy taken before the call, to compare with the manager's selections after it.
    const auto own = s().manager.selections;
    ASSERT_TRUE(prepare_profile_settings(p, nullptr, plan, fp, &error)) << error;
    EXPECT_EQ(fp, k_example_fp);
    EXPECT_EQ(s().manager.selections, own);  // the player's selection is untouched
    ASSERT_EQ(plan.selections.count("titleset"), 1u);
    const ModSelection& sel = plan.selections.at("titleset");
    // The plan does not enable the package itself, only the feature inside it. The option values
    // sit under the feature, so the package's own value map stays empty.
    EXPECT_FALSE(sel.enabled);
    EXPECT_EQ(sel.version, "1.2.0");
    EXPECT_TRUE(sel.values.empty());
    // Feature extra is installed too, but the plan carries only the feature the profile declares.
    ASSERT_EQ(sel.features.size(), 1u);
    const ModFeatureSelection& match = sel.features.at("match");
    EXPECT_TRUE(match.enabled);
    EXPECT_TRUE(match.enabled_explicit);
    EXPECT_EQ(match.values, (std::map<std::string, std::string>{{"arena", "east"}, {"rules", "2"}}));

    // A profile without settings leaves the plan alone.
    ModResolution untouched;
    const PSXModNetplayProfile bare = bare_profile();
    // Success with nothing to do still clears the fingerprint, which holds k_example_fp from the
    // call above.
    EXPECT_TRUE(prepare_profile_settings(bare, nullptr, untouched, fp, &error));
    EXPECT_TRUE(fp.empty());
    EXPECT_TRUE(untouched.selections.empty());
    // An invalid record counts as no offer.
    PsxLobbyMatchCaps caps{};
    // The valid field stays 0, so the count of 3 is ignored and the player's own values give the
    // same fingerprint again.
    caps.package_count = 3;
    EXPECT_TRUE(prepare_profile_settings(p, &caps, plan, fp, &error));
    EXPECT_EQ(fp, k_example_fp);
}

// An accepted offer starts from the package defaults, not from the player's values: a plain
// "match" gives the default fingerprint although the player has set rules to 7.
TEST_F(NetplayProfile, SettingsPlanFromTheHostsOffer) {
    install_settings();
    std::string error;
    ASSERT_TRUE(s().manager.set_feature_option("titleset", "match", "rules", "7", &error));
    const PSXModNetplayProfile p = title_profile();
    const std::string package_refused = "Title netplay profile accepts only its declared settings package";
    const std::string feature_refused = "Title netplay profile accepts only its declared settings feature";
    // An accepted offer holds one package with the declared id and version, and its list names
    // only the declared feature. An empty list is refused here, although feat_csv_wants reads it
    // as wanting everything. Rules 12 fails because the option's range is 0 to 9.
    const struct {
        int count;
        const char* id;
        const char* version;
        const char* features;
        bool ok;
        std::string result;  // fingerprint or error
    } cases[] = {
        {1, "titleset", "1.2.0", "match", true, k_default_fp},
        {1, "titleset", "1.2.0", "match=", true, k_default_fp},
        {1, "titleset", "1.2.0", "match=rules~2+arena~east", true, k_example_fp},
        {1, "titleset", "1.2.0", "match=rules~2,other", false, feature_refused},
        {1, "titleset", "1.2.0", "extra", false, feature_refused},
        {1, "titleset", "1.2.0", "", false, feature_refused},
        {1, "titleset", "1.2.0", "match=rules~12", false, "invalid feature option value"},
        {1, "titleset", "1.2.1", "match", false, package_refused},
        {1, "other", "1.2.0", "match", false, package_refused},
        {2, "titleset", "1.2.0", "match", false, package_refused},
        {-1, "titleset", "1.2.0", "match", false, package_refused},
    };
    for (const auto& c : cases) {
        PsxLobbyMatchCaps caps{};
        caps.valid = 1;
        caps.package_count = c.count;
        // Only the first slot is filled, whatever the count. The rows with 2 and -1 hold an
        // otherwise acceptable offer, so the count alone gets them refused.
        offer(caps, 0, c.id, c.version, c.features);
        ModResolution plan;
        std::string fp;
        // The error string is shared between rows, and clearing it keeps an old message from
        // satisfying a later refusal.
        error.clear();
        EXPECT_EQ(prepare_profile_settings(p, &caps, plan, fp, &error), c.ok) << c.features;
        EXPECT_EQ(c.ok ? fp : error, c.result) << c.features;
    }
    // Neither accepted nor refused offers may write to the player's own settings.
    EXPECT_EQ(s().manager.feature_option_value("titleset", "match", "rules"), "7");
}

TEST_F(NetplayProfile, SettingsFingerprintOfTheLobbysOffer) {
    install_settings();
    PsxLobbyMatchCaps caps{};
    caps.valid = 1;
    caps.package_count = 1;
    // Arena comes first here and rules first in the previous test, yet both give k_example_fp, so
    // the order of the options does not affect the fingerprint.
    offer(caps, 0, "titleset", "1.2.0", "match=arena~east+rules~2");
    std::string fp = "stale", error;
    // No profile is registered yet, so even a well-formed offer is reported as missing, and the
    // stale fingerprint is cleared.
    EXPECT_FALSE(mod_runtime_netplay_settings_fingerprint(&caps, fp, &error));
    EXPECT_EQ(error, "Title netplay settings offer is missing");
    EXPECT_TRUE(fp.empty());
    const PSXModNetplayProfile p = title_profile();
    ASSERT_EQ(1, psx_mod_register_netplay_profile(&p));
    // Both counts are reported as a missing offer here, while prepare_profile_settings answers a
    // count of 2 with its package refusal.
    for (const int32_t count : {0, 2}) {
        caps.package_count = count;
        error.clear();
        EXPECT_FALSE(mod_runtime_netplay_settings_fingerprint(&caps, fp, &error));
        EXPECT_EQ(error, "Title netplay settings offer is missing");
    }
    caps.package_count = 1;
    // An invalid record fails here. There is no fallback to the player's own values as in
    // prepare_profile_settings, because this call is about the lobby's offer alone.
    caps.valid = 0;
    EXPECT_FALSE(mod_runtime_netplay_settings_fingerprint(&caps, fp, &error));
    caps.valid = 1;
    ASSERT_TRUE(mod_runtime_netplay_settings_fingerprint(&caps, fp, &error)) << error;
    EXPECT_EQ(fp, k_example_fp);
    // Computing the fingerprint must not leave the offered values behind as a selection of the
    // player.
    EXPECT_TRUE(s().manager.selections.empty());
}
