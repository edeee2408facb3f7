// The debug commands without a host record: each host operation answers as
// its failure does, so the commands reply as they would with nothing to act on.
#include <gtest/gtest.h>

#include "debug/server/debug_host.h"
#include "frontend/frontend_debug_host.h"
#include "tests/debug/commands/command_cases.h"

namespace {

using command_cases::cmd;
using command_cases::err;

// Runs commands on a listening server after the host record has been cleared, then puts the front
// end's record back so that later tests find it registered.
class NoDebugHost : public command_cases::ListeningServer {
protected:
    void SetUp() override {
        ListeningServer::SetUp();
        // Cleared after the base set-up, so whatever that step registers cannot bring a record
        // back.
        debug_host_register(nullptr);
    }
    void TearDown() override {
        frontend_debug_host_register();
        ListeningServer::TearDown();
    }
};

TEST_F(NoDebugHost, CommandsAnswerAsTheirFailuresDo) {
    // A missing host shows up in three ways: an error text, a bare ok:false, or ok:true with zero
    // totals and empty lists.
    command_cases::run_steps({
        {cmd("dynres_force", 1, "\"scale\":3"), err(1, "dynamic resolution is not on")},
        {cmd("window_size", 2, "\"w\":640,\"h\":480"), err(2, "need a window and 64<=w,h<=16384")},
        {cmd("host_pause", 3, "\"on\":1"), "{\"id\":3,\"ok\":false,\"depth\":0}\n"},
        {cmd("host_key", 4, "\"name\":\"Return\""), "{\"id\":4,\"ok\":false}\n"},
        {cmd("disc_tray_log", 5), "{\"id\":5,\"ok\":true,\"total\":0,\"events\":[]}\n"},
        {cmd("present_shot_seq", 6), "{\"id\":6,\"ok\":true,\"seq\":0,\"wrote\":0}\n"},
        {cmd("load_transitions", 7), "{\"id\":7,\"ok\":true,\"total\":0,\"edges\":[]}\n"},
    });
    // With no record registered, debug_host() still returns an object whose operations can be
    // called; this one answers -1.
    EXPECT_EQ(-1, debug_host()->dynres_force(0));
}

TEST_F(NoDebugHost, TheFrontEndsRecordComesBack) {
    // Pointer identity tells the two states apart: clearing twice must give the same fallback
    // object.
    const DebugHostOps* none = debug_host();
    frontend_debug_host_register();
    EXPECT_NE(none, debug_host());
    debug_host_register(nullptr);
    EXPECT_EQ(none, debug_host());
}

}  // namespace
