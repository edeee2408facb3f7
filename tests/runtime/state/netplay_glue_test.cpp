// The game session's netplay glue in a build without an engine: the start
// failure's line and the barrier.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/state/netplay.h"

namespace {

TEST(NetplayGlue, StartFailureSaysWhyWithTheConfiguredAddresses) {
    PsxNetplayConfig config;
    psx_netplay_config_defaults(&config);
    config.slot = 1;
    std::snprintf(config.bind, sizeof config.bind, "0.0.0.0:7777");
    std::snprintf(config.peer, sizeof config.peer, "127.0.0.2:7777");
    testing::internal::CaptureStderr();
    netplay_start_failure(psx_netplay_start(&config), &config);
    EXPECT_EQ(
        "kelvane: netplay start failed (-1) \xE2\x80\x94 This build has no netplay: it was built without the "
        "netplay library. (slot=1 bind=0.0.0.0:7777 peer=127.0.0.2:7777)\n",
        testing::internal::GetCapturedStderr());
    EXPECT_STREQ("This build has no netplay: it was built without the netplay library.", netplay_exit_text());
}

// The mod commit belongs to the front end (tests/frontend/netplay_session_test.cpp).
TEST(NetplayGlue, WithoutAMatchTheBarrierReturnsAtOnce) {
    netplay_barrier_admit(-1);
    EXPECT_EQ(0, g_netplay_from_lobby);
}

}  // namespace
