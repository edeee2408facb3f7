// The netplay configuration: defaults, then the PSX_NETPLAY / PSX_NET_*
// overrides with their exact spelling rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mods/netplay/mod_netplay.h"
#include "runtime/host/env.h"
#include "runtime/state/netplay.h"

namespace {

// Checks how a netplay configuration is built: defaults fill the record, then environment values
// are laid over it. The fixture unsets the names listed here and drops cached environment values
// around every test, so one case can't affect the next. Some tests go through from_env, others
// fill the record themselves to start from a value that is not the default. The last two cover the
// startup call and the effect of a registered title profile on the mode. A variable newly used
// here has to join this list, or its value would outlive its test.
const char* const k_vars[] = {
    "PSX_NETPLAY",   "PSX_NET_SLOT",         "PSX_NET_HOST_SPECTATES", "PSX_NET_SLOTS",        "PSX_NET_INPUT_PLAYER",
    "PSX_NET_DELAY", "PSX_NET_PREDICTION",   "PSX_NET_FORCE_TURN",     "PSX_NET_TRANSPORT",    "PSX_NET_MODE",
    "PSX_NET_GUEST_MEMCARD", "PSX_NET_SESSION_ID", "PSX_NET_BIND",     "PSX_NET_PEER",
};

class NetplayConfig : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        for (const char* v : k_vars) unsetenv(v);
        // The reset comes after the unsetting because switches are cached when first read; without
        // it a value already read would still be served.
        env_reset_for_test();
    }
    // Starts from a clean environment on each call, so only the listed variables count, and
    // applies them over fresh defaults. In the other order the defaults would overwrite them.
    static PsxNetplayConfig from_env(const std::vector<std::pair<const char*, std::string>>& vars) {
        clear();
        for (const auto& [name, value] : vars) setenv(name, value.c_str(), 1);
        PsxNetplayConfig c;
        psx_netplay_config_defaults(&c);
        psx_netplay_apply_env(&c);
        return c;
    }
};

TEST_F(NetplayConfig, DefaultsZeroTheRecordThenSetTheTable) {
    PsxNetplayConfig c;
    // Fill with a nonzero pattern so that a field the defaults forget to write can't pass as zero.
    std::memset(&c, 0xA5, sizeof c);
    psx_netplay_config_defaults(&c);
    EXPECT_EQ(0, c.enabled);
    EXPECT_EQ(0, c.slot);
    EXPECT_EQ(0, c.host_spectates);
    EXPECT_EQ(2, c.slots);
    EXPECT_EQ(-1, c.input_player);
    EXPECT_EQ(2, c.input_delay);
    EXPECT_EQ(4, c.prediction);
    EXPECT_EQ(0, c.force_turn);
    EXPECT_EQ(0, c.transport);
    EXPECT_EQ(0, c.mode);
    EXPECT_EQ(0, c.guest_memcard);
    EXPECT_EQ(1u, c.session_id);
    EXPECT_STREQ("0.0.0.0:7777", c.bind);
    EXPECT_STREQ("", c.peer);
    // The bytes from the terminator to the end of the array must be zero too, so none of the 0xA5
    // fill is left behind the text.
    for (size_t i = std::strlen(c.bind); i < sizeof c.bind; ++i) ASSERT_EQ(0, c.bind[i]) << i;
    psx_netplay_config_defaults(nullptr);
    psx_netplay_apply_env(nullptr);
}

TEST_F(NetplayConfig, EnvironmentValuesFollowTheirSpellingRules) {
    using Field = int32_t PsxNetplayConfig::*;
    struct Case {
        const char* var;
        std::string value;
        Field field;
        int32_t start;  // the field before apply (set by the case)
        int32_t want;
    };
    // PSX_NETPLAY and PSX_NET_FORCE_TURN can only switch on, while the spectator and guest memory
    // card switches can also clear: "00" takes 1 to 0, and "off" takes 0 to 1. Transport names
    // match in all lower or all upper case, mode names in lower case only, and an unmatched name
    // keeps the old value.
    const Case cases[] = {
        {"PSX_NETPLAY", "1", &PsxNetplayConfig::enabled, 0, 1},
        {"PSX_NETPLAY", "0", &PsxNetplayConfig::enabled, 0, 0},
        {"PSX_NETPLAY", "no", &PsxNetplayConfig::enabled, 0, 1},
        {"PSX_NETPLAY", "0", &PsxNetplayConfig::enabled, 1, 1},  // never clears
        {"PSX_NETPLAY", "", &PsxNetplayConfig::enabled, 0, 0},
        {"PSX_NET_FORCE_TURN", "yes", &PsxNetplayConfig::force_turn, 0, 1},
        {"PSX_NET_FORCE_TURN", "0", &PsxNetplayConfig::force_turn, 1, 1},
        {"PSX_NET_HOST_SPECTATES", "1", &PsxNetplayConfig::host_spectates, 0, 1},
        {"PSX_NET_HOST_SPECTATES", "0", &PsxNetplayConfig::host_spectates, 1, 0},
        {"PSX_NET_HOST_SPECTATES", "", &PsxNetplayConfig::host_spectates, 1, 1},
        {"PSX_NET_GUEST_MEMCARD", "off", &PsxNetplayConfig::guest_memcard, 0, 1},
        {"PSX_NET_GUEST_MEMCARD", "00", &PsxNetplayConfig::guest_memcard, 1, 0},
        {"PSX_NET_SLOT", "-3", &PsxNetplayConfig::slot, 0, -3},
        {"PSX_NET_SLOT", "", &PsxNetplayConfig::slot, 5, 5},
        {"PSX_NET_SLOTS", "4", &PsxNetplayConfig::slots, 2, 4},
        {"PSX_NET_INPUT_PLAYER", "1", &PsxNetplayConfig::input_player, -1, 1},
        {"PSX_NET_DELAY", "7", &PsxNetplayConfig::input_delay, 2, 7},
        {"PSX_NET_PREDICTION", "12", &PsxNetplayConfig::prediction, 4, 12},
        {"PSX_NET_TRANSPORT", "ice", &PsxNetplayConfig::transport, 0, 1},
        {"PSX_NET_TRANSPORT", "ICE", &PsxNetplayConfig::transport, 0, 1},
        {"PSX_NET_TRANSPORT", "Ice", &PsxNetplayConfig::transport, 0, 0},
        {"PSX_NET_TRANSPORT", "lan", &PsxNetplayConfig::transport, 0, 2},
        {"PSX_NET_TRANSPORT", "LAN", &PsxNetplayConfig::transport, 1, 2},
        {"PSX_NET_TRANSPORT", "Lan", &PsxNetplayConfig::transport, 1, 1},
        {"PSX_NET_MODE", "rb", &PsxNetplayConfig::mode, 0, 1},
        {"PSX_NET_MODE", "rollback", &PsxNetplayConfig::mode, 0, 1},
        {"PSX_NET_MODE", "RB", &PsxNetplayConfig::mode, 0, 0},
        {"PSX_NET_MODE", "Rollback", &PsxNetplayConfig::mode, 0, 0},
        {"PSX_NET_MODE", "delay", &PsxNetplayConfig::mode, 1, 0},
        {"PSX_NET_MODE", "delay-sync", &PsxNetplayConfig::mode, 1, 0},
        {"PSX_NET_MODE", "lockstep", &PsxNetplayConfig::mode, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.var) + "=\"" + c.value + "\" from " + std::to_string(c.start));
        clear();
        setenv(c.var, c.value.c_str(), 1);
        PsxNetplayConfig cfg;
        psx_netplay_config_defaults(&cfg);
        // Replaces the default so that leaving a field alone and resetting it look different: an
        // empty PSX_NET_SLOT started at 5 must stay 5, not fall to the default 0.
        cfg.*c.field = c.start;
        psx_netplay_apply_env(&cfg);
        EXPECT_EQ(c.want, cfg.*c.field);
    }
}

// 4000000000 lies above the signed 32-bit maximum of 2147483647, so a signed field would not keep
// it. The 100-character address is cut to 63 and still terminated.
TEST_F(NetplayConfig, SessionIdIsUnsignedAndAddressesKeepSixtyThreeCharacters) {
    const std::string long_bind(100, 'b');
    const PsxNetplayConfig c = from_env({{"PSX_NET_SESSION_ID", "4000000000"},
                                         {"PSX_NET_BIND", long_bind},
                                         {"PSX_NET_PEER", "10.0.0.2:7000"}});
    EXPECT_EQ(4000000000u, c.session_id);
    EXPECT_EQ(std::string(63, 'b'), std::string(c.bind));
    EXPECT_STREQ("10.0.0.2:7000", c.peer);
}

TEST_F(NetplayConfig, SwitchesAreReadOnceUntilTheTestReset) {
    PsxNetplayConfig c = from_env({{"PSX_NET_DELAY", "5"}});
    EXPECT_EQ(5, c.input_delay);
    setenv("PSX_NET_DELAY", "9", 1);
    // The defaults put the delay back to 2, so the 5 seen next comes from the cached switch and
    // not from the old record.
    psx_netplay_config_defaults(&c);
    psx_netplay_apply_env(&c);
    EXPECT_EQ(5, c.input_delay);  // cached
    env_reset_for_test();
    psx_netplay_config_defaults(&c);
    psx_netplay_apply_env(&c);
    EXPECT_EQ(9, c.input_delay);
}

TEST_F(NetplayConfig, StartupWithoutRequestSaysNothingAndWithRequestGivesTheFailureText) {
    char text[256] = "untouched";
    EXPECT_EQ(0, psx_netplay_startup_from_env(text, sizeof text));
    EXPECT_STREQ("", text);
    // The startup call above has already read PSX_NETPLAY as unset, so the cache must be dropped
    // before the new value can count.
    clear();
    setenv("PSX_NETPLAY", "1", 1);
    // 1 reports that netplay was asked for, not that it started: no session is active afterwards.
    EXPECT_EQ(1, psx_netplay_startup_from_env(text, sizeof text));
    EXPECT_STREQ("This build has no netplay: it was built without the netplay library.", text);
    EXPECT_EQ(0, psx_netplay_active());
}

TEST_F(NetplayConfig, ATitleProfileWithoutRollbackKeepsTheDelayMode) {
    for (const int32_t rollback : {1, 0}) {
        // Each pass registers its own profile. With rollback support the requested mode 1 stands;
        // without it the mode stays 0.
        Kelvane::mod_netplay_reset_for_test();
        PSXModNetplayProfile profile{};
        profile.plugin_id = "test.sim";
        profile.version = "1";
        profile.rollback_supported = rollback;
        ASSERT_EQ(1, psx_mod_register_netplay_profile(&profile));
        EXPECT_EQ(rollback, from_env({{"PSX_NET_MODE", "rollback"}}).mode);
    }
    // Removes the last profile, which would otherwise hold the mode at 0 for later tests in this
    // process.
    Kelvane::mod_netplay_reset_for_test();
}

}  // namespace
