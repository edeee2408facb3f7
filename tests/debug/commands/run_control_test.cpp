// Save-state, turbo, dirty-break, retired run-control and quit commands run
// in-process.
#include <gtest/gtest.h>

#include <string>

#include "debug/commands/run_control.h"
#include "debug/crash/crash_report.h"
#include "debug/debug_server.h"
#include "debug/recorders/recorders.h"
#include "runtime/state/savestate.h"
#include "tests/debug/run_command.h"

namespace {

using rings_test::raw;
using rings_test::run;

// Save states are left unconfigured around these tests, which is what makes the well-formed save
// and load requests below end in a refusal. Server state is reset both before and after, so turbo
// or an armed break does not carry over.
class RunControl : public testing::Test {
protected:
    void SetUp() override {
        debug_server_power_on_reset();
        savestate_unconfigure_for_test();
    }
    void TearDown() override {
        // Takes the recording exit out again, so the quit test's hook does not stay behind for
        // other tests.
        debug_quit_set_exit_for_test(nullptr);
        debug_server_power_on_reset();
        savestate_unconfigure_for_test();
    }
};

// Builds the complete refusal line, with its line break, so a comparison covers the whole reply.
// The text goes in unescaped and must therefore hold no quote or backslash.
std::string err(int id, const std::string& text) { return "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"error\":\"" + text + "\"}\n"; }

TEST_F(RunControl, SavestateChecksSlotThenOp) {
    // A refusal names the save-state machinery's own reason.
    const std::string refused = "not configured";
    // The rows follow the order of the checks: slot present, slot a number, slot in range, op
    // present, op known, then the machinery itself. A slot of -1 counts as missing. 99999999999 is
    // held at 2147483647 and refused for its range although op is missing too. "Save" and "saved"
    // show that op must match exactly.
    struct Case {
        const char* args;
        std::string error;
    } cases[] = {
        {"\"op\":\"save\"", "missing slot"},
        {"\"slot\":-1,\"op\":\"save\"", "missing slot"},
        {"\"slot\":\"abc\",\"op\":\"save\"", "slot: not an integer"},
        {"\"slot\":12,\"op\":\"save\"", "slot 12 out of range (0..11)"},
        {"\"slot\":99999999999", "slot 2147483647 out of range (0..11)"},
        {"\"slot\":3", "missing op"},
        {"\"slot\":3,\"op\":\"Save\"", "op must be save|load"},
        {"\"slot\":3,\"op\":\"saved\"", "op must be save|load"},
        {"\"slot\":0,\"op\":\"save\"", refused},  // no save-state configuration
        {"\"slot\":11,\"op\":\"load\"", refused},
    };
    for (const Case& c : cases)
        EXPECT_EQ(raw(std::string("{\"cmd\":\"savestate\",\"id\":2,") + c.args + "}"), err(2, c.error)) << c.args;
    const auto st = run("{\"cmd\":\"savestate_status\",\"id\":3}");
    std::vector<std::string> keys;
    for (const auto& m : st.members) keys.push_back(m.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "ok", "generation", "pending", "last_ok", "last_op", "last_slot",
                                              "polls", "wait"}));
    // None of the refused requests, not even the two that passed the checks, may be left waiting.
    EXPECT_EQ(st["pending"].num, 0);
}

TEST_F(RunControl, StatusRepliesOfRewindAndSnapshot) {
    const std::string text = raw("{\"cmd\":\"rewind_status\",\"id\":4}");
    EXPECT_EQ(text, "{\"id\":4,\"ok\":true,\"enabled\":false,\"open\":false,\"title_blocked\":false,\"snaps\":0}\n");
    const auto v = run("{\"cmd\":\"snapshot_status\",\"id\":5}");
    std::vector<std::string> keys;
    for (const auto& m : v.members) keys.push_back(m.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "ok", "callback_active", "host_call_depth", "site", "pc", "safe"}));
    EXPECT_FALSE(v["callback_active"].b);
    // Checks the form and not the value: "0x" and eight hex digits make ten characters.
    EXPECT_EQ(v["pc"].str.size(), 10u);
}

TEST_F(RunControl, TurboTakesEnabledElseOn) {
    // A negative "enabled" counts as missing, and "on" is asked next; with neither the command is
    // refused. Zero is a real value, so "enabled" 0 wins over "on" 1. Values above 1 are answered
    // as 1.
    struct Case {
        const char* args;
        int enabled;  // -1: refused
    } cases[] = {
        {"", -1},
        {"\"enabled\":-1", -1},
        {"\"on\":5", 1},
        {"\"enabled\":0,\"on\":1", 0},
        {"\"enabled\":-1,\"on\":3", 1},
        {"\"enabled\":99999999999", 1},
    };
    for (const Case& c : cases) {
        // Reset for each row, so that a refused row can be seen to leave turbo off instead of
        // showing the row before.
        debug_server_power_on_reset();
        // The row with no arguments leaves a comma before the closing brace; the command must
        // still be read and answered with its own refusal.
        const std::string reply = raw(std::string("{\"cmd\":\"turbo\",\"id\":6,") + c.args + "}");
        if (c.enabled < 0) {
            EXPECT_EQ(reply, err(6, "missing enabled")) << c.args;
            EXPECT_EQ(debug_server_turbo_enabled(), 0) << c.args;
        } else {
            // A windowed front end paces its frames: the switch lifts that.
            EXPECT_EQ(reply, "{\"id\":6,\"ok\":true,\"enabled\":" + std::to_string(c.enabled) + ",\"applied\":true}\n")
                << c.args;
            EXPECT_EQ(debug_server_turbo_enabled(), c.enabled) << c.args;
            EXPECT_EQ(run("{\"cmd\":\"turbo_state\",\"id\":1}")["enabled"].num, c.enabled) << c.args;
        }
    }
    // Turned on once more so that the reset after it has something to undo.
    run("{\"cmd\":\"turbo\",\"id\":6,\"on\":1}");
    debug_server_power_on_reset();
    EXPECT_EQ(debug_server_turbo_enabled(), 0);
}

TEST_F(RunControl, RetiredCommandsRefuseWithTheirTexts) {
    struct Case {
        const char* cmd;
        const char* text;
    } cases[] = {
        {"pause", "pause is removed; query a ring buffer (fn_entry_tail, wtrace_dump, gpu_frame_dump, etc.) instead of "
                  "synthesizing a snapshot"},
        {"continue", "continue is removed (pause is removed; nothing to resume)"},
        {"step", "step is removed; query a ring buffer over the window of interest instead of advancing N frames "
                 "synchronously"},
        {"run_to_frame",
         "run_to_frame is removed; use frame_range / read_frame_ram against the live frame ring buffer instead"},
    };
    // The same spare "frames" key goes to all four; the refusal must not depend on the arguments.
    for (const Case& c : cases)
        EXPECT_EQ(raw(std::string("{\"cmd\":\"") + c.cmd + "\",\"id\":7,\"frames\":3}"), err(7, c.text)) << c.cmd;
}

TEST_F(RunControl, DirtyBreakRangeIsOneShotAndKeepsItsHitCount) {
    // lo is asked for first, so hi alone is still told "missing lo". The range leaves out hi, so
    // equal bounds would hold no address and are refused like reversed ones.
    EXPECT_EQ(raw("{\"cmd\":\"dirty_break_range\",\"id\":1}"), err(1, "missing lo"));
    EXPECT_EQ(raw("{\"cmd\":\"dirty_break_range\",\"id\":1,\"hi\":\"80010000\"}"), err(1, "missing lo"));
    EXPECT_EQ(raw("{\"cmd\":\"dirty_break_range\",\"id\":1,\"lo\":\"80010000\"}"), err(1, "missing hi"));
    EXPECT_EQ(raw("{\"cmd\":\"dirty_break_range\",\"id\":1,\"lo\":\"80010000\",\"hi\":\"80010000\"}"),
              err(1, "invalid range"));
    EXPECT_EQ(raw("{\"cmd\":\"dirty_break_range\",\"id\":1,\"lo\":\"80010000\",\"hi\":\"8000FFFF\"}"),
              err(1, "invalid range"));
    EXPECT_EQ(g_debug_rec.dirty_break_active, 0u);

    EXPECT_EQ(raw("{\"cmd\":\"dirty_break_range\",\"id\":2,\"lo\":\"80010000\",\"hi\":\"80010100\"}"),
              "{\"id\":2,\"ok\":true,\"active\":true,\"lo\":\"0x80010000\",\"hi\":\"0x80010100\"}\n");
    CPUState cpu{};
    // Registers 4 and 31 are a0 and ra on the MIPS; the values set here must come back under those
    // names in the state reply.
    cpu.gpr[4] = 0x44;
    cpu.gpr[31] = 0x8001ABCD;
    g_frame_count = 33;
    EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80010100, &cpu), 0);  // hi is outside
    // The first address inside the range returns 1, counts a hit and disarms the range, so the
    // same address returns 0 on the next call.
    EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80010010, &cpu), 1);
    EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80010010, &cpu), 0);  // one shot
    auto v = run("{\"cmd\":\"dirty_break_state\",\"id\":3}");
    EXPECT_FALSE(v["active"].b);
    EXPECT_EQ(v["hits"].num, 1);
    EXPECT_EQ(v["target"].str, "0x80010010");
    EXPECT_EQ(v["ra"].str, "0x8001ABCD");
    EXPECT_EQ(v["a0"].str, "0x00000044");
    EXPECT_EQ(v["frame"].num, 33);
    EXPECT_FALSE(v["paused"].b);

    // Arming again clears the target and frame of the last hit, while the hit count stays at 1.
    // The bounds are read as hex without a prefix: "1000" is 0x00001000.
    run("{\"cmd\":\"dirty_break_range\",\"id\":2,\"lo\":\"1000\",\"hi\":\"2000\"}");
    v = run("{\"cmd\":\"dirty_break_state\",\"id\":3}");
    EXPECT_TRUE(v["active"].b);
    EXPECT_EQ(v["hits"].num, 1);  // kept across the re-arm
    EXPECT_EQ(v["target"].str, "0x00000000");
    EXPECT_EQ(v["frame"].num, 0);
    EXPECT_EQ(raw("{\"cmd\":\"dirty_break_clear\",\"id\":4}"), "{\"id\":4,\"ok\":true}\n");
    v = run("{\"cmd\":\"dirty_break_state\",\"id\":3}");
    EXPECT_FALSE(v["active"].b);
    // Clearing disarms the range but keeps its bounds readable.
    EXPECT_EQ(v["lo"].str, "0x00001000");
}

// Kept outside the test because the exit hook is a plain function, which cannot capture a local.
// The origin is copied into a string, so it stays readable whatever becomes of the pointer.
std::string s_exit_origin;
void record_exit(const char* origin) { s_exit_origin = origin; }

TEST_F(RunControl, QuitRepliesSetsTheOriginAndLeavesThroughTheExitPath) {
    s_exit_origin.clear();
    // Must be in place before quit is sent: it takes the place of the real exit, so the test goes
    // on and can check the reply and the origin.
    debug_quit_set_exit_for_test(record_exit);
    EXPECT_EQ(raw("{\"cmd\":\"quit\",\"id\":9}"), "{\"id\":9,\"ok\":true}\n");
    EXPECT_EQ(s_exit_origin, "tcp_quit");
    EXPECT_STREQ(psx_crash_trace_exit_origin(), "tcp_quit");
    // The origin is set back by hand, as the fixture's teardown makes no call for it.
    psx_crash_trace_set_exit_origin("unknown");
}

}  // namespace
