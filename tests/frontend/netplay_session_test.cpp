// The front end's netplay mod commit: which of the mod runtime's commits it
// takes, and the aspect it hands a title profile.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "frontend/netplay_session.h"
#include "mods/netplay/mod_netplay.h"
#include "mods/session/mod_runtime.h"
#include "mods/session/mod_runtime_state.h"
#include "render/gl/gl_host.h"
#include "runtime/config/run_settings.h"
#include "tests/mods/mod_test_dir.h"

namespace {

using kelvane_test::ModTestDir;

// Only exact multiples of a known ratio match. 42:18 reduces to 21:9 and gives 2, and 32:18
// reduces to 16:9 and gives 1, while 64:27 is about 2.370 against 2.333 for 21:9 and gives 0. Zero
// and negative terms also give 0, the same code as 4:3. In the last row, products such as
// 2100000000 * 9 do not fit in 32 bits, so the comparison needs wider arithmetic.
TEST(NetplaySession, ProfileAspectCodesNeedAnExactRatio) {
    const struct {
        int num, den, code;
    } cases[] = {{21, 9, 2}, {42, 18, 2}, {64, 27, 0}, {16, 9, 1}, {32, 18, 1}, {4, 3, 0},
                 {0, 9, 0},  {21, 0, 0},  {-21, -9, 0}, {2100000000, 900000000, 2}};
    for (const auto& c : cases) EXPECT_EQ(c.code, netplay_profile_aspect_code(c.num, c.den)) << c.num << ":" << c.den;
}

class NetplayModCommit : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(Kelvane::mod_runtime_initialize(dir.dir() / "mods", "GAME", 0, "", error)) << error;
        disc = dir.write("disc.iso", std::string(4096, 'd')).string();
        // make_unique zeroes the struct, so valid is 0 and each test starts with no lobby match
        // until it sets one.
        caps = std::make_unique<PsxLobbyMatchCaps>();
        Kelvane::mod_netplay_set_match_caps_for_test(caps.get());
    }
    // The run settings live outside the fixture, so negotiation and the aspect are put back for
    // the next test. The members are destroyed after TearDown, so caps is still alive during the
    // reset.
    void TearDown() override {
        Kelvane::mod_netplay_reset_for_test();
        run_settings_change(0, [&](Kelvane::RunSettings& rs) {
            rs.netplay.content_negotiation = 0;
            rs.video.aspect_num = 4;
            rs.video.aspect_den = 3;
        });
    }
    // The capture is closed before returning, so a fatal assertion in the caller cannot leave
    // stdout redirected.
    bool commit(std::string& out, std::string& error) {
        testing::internal::CaptureStdout();
        const bool ok = netplay_commit_mods(disc, error);
        out = testing::internal::GetCapturedStdout();
        return ok;
    }

    ModTestDir dir;
    std::string disc;
    std::unique_ptr<PsxLobbyMatchCaps> caps;
};

TEST_F(NetplayModCommit, WithoutNegotiationThePlayersOwnViewIsCommitted) {
    // The preset text makes the later empty check show that a successful commit clears an old
    // error.
    std::string out, error = "stale";
    ASSERT_TRUE(commit(out, error)) << error;
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_NE(out.find("kelvane: mods cleared for netplay (vanilla session)\n"), std::string::npos) << out;
    // The committed plan gives the save states their scope.
    std::string scope, scope_error;
    EXPECT_TRUE(Kelvane::mod_runtime_savestate_scope(scope, scope_error)) << scope_error;
}

TEST_F(NetplayModCommit, WithNegotiationTheLobbyMatchDecidesBetweenOfferAndDirect) {
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.netplay.content_negotiation = 1; });
    std::string out, error;
    // No lobby match: the direct commit publishes this player's plan.
    ASSERT_TRUE(commit(out, error)) << error;
    EXPECT_EQ(64u, Kelvane::mod_runtime_session_plan_fp().size());
    Kelvane::mod_runtime_end_netplay();

    // A lobby match offering a package this machine lacks: the host's plan.
    caps->valid = 1;
    caps->package_count = 1;
    // Copying at most sizeof - 1 bytes into the zeroed struct keeps the last byte zero, so the
    // string stays terminated.
    std::strncpy(caps->plan_fingerprint, std::string(64, 'a').c_str(), sizeof caps->plan_fingerprint - 1);
    std::strncpy(caps->packages[0].package_id, "absent", sizeof caps->packages[0].package_id - 1);
    EXPECT_FALSE(commit(out, error));
    EXPECT_EQ("absent is not installed", error);
}

// A title profile takes the aspect the lobby agreed, else the display's; one
// it does not allow falls back to 4:3.
TEST_F(NetplayModCommit, ATitleProfileGetsTheAgreedAspect) {
    static const PSXModNetplayProfile profile = [] {
        PSXModNetplayProfile p{};
        p.plugin_id = "test.unregistered-sim";
        p.version = "1.0.0";
        p.aspect_mask = 1 | 4;  // 4:3 and 21:9
        return p;
    }();
    ASSERT_EQ(1, psx_mod_register_netplay_profile(&profile));
    // The mask has one bit per aspect code. 21:9 is code 2, its bit 4 is set, and it passes; 16:9
    // is code 1, its bit 2 is clear, and it falls back to 0. 64:27 has no code of its own and ends
    // at 0 too.
    const struct {
        bool match;
        int num, den, aspect;
    } cases[] = {{true, 21, 9, 2}, {true, 16, 9, 0}, {true, 64, 27, 0}, {false, 21, 9, 2}, {false, 4, 3, 0}};
    for (const auto& c : cases) {
        caps->valid = c.match ? 1 : 0;
        // The source that should be ignored holds 16:9, which the mask refuses. If a 21:9 row read
        // the wrong source, it would give 0 instead of 2.
        caps->aspect_num = c.match ? c.num : 16;
        caps->aspect_den = c.match ? c.den : 9;
        run_settings_change(0, [&](Kelvane::RunSettings& rs) {
            rs.video.aspect_num = c.match ? 16 : c.num;
            rs.video.aspect_den = c.match ? 9 : c.den;
        });
        // The aspect starts at the code this row does not expect, so a value left untouched by the
        // commit cannot pass.
        ASSERT_EQ(1, psx_mod_netplay_set_aspect(c.aspect == 2 ? 0 : 2));
        std::string out, error;
        // The profile names a plug-in that is not registered, so the commit must fail. The aspect
        // is set even so, and is read back below.
        EXPECT_FALSE(commit(out, error)) << "the title commit runs: its plug-in is missing";
        EXPECT_EQ("Title netplay simulation plugin is not registered", error);
        EXPECT_EQ(c.aspect, psx_mod_netplay_aspect()) << c.match << " " << c.num << ":" << c.den;
    }
}

}  // namespace
