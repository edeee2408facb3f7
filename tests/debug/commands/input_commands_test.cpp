// Host input override commands and the getters the pad side reads: check
// order, port rules, the host layer, presses counting down, and the route.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>

#include "debug/commands/input_override.h"
#include "debug/debug_server.h"
#include "debug/recorders/recorders.h"
#include "debug/server/debug_startup.h"
#include "tests/debug/run_command.h"

namespace {

using rings_test::raw;
using rings_test::run;

// Drives the pad override commands as JSON lines and checks them through the getters the pad side
// reads, or through the global override record itself. That state is global to the process, so it
// is reset before and after each test; otherwise a held word, a running press or a queued route
// would change what the next test reads.
class InputCommands : public testing::Test {
protected:
    void SetUp() override { debug_server_power_on_reset(); }
    void TearDown() override { debug_server_power_on_reset(); }
};

// Runs one command line and keeps just the error text of its reply, for the refusal checks.
std::string error_of(const std::string& line) { return run(line)["error"].str; }

// Cases with two faults at once fix the order of checks: a bad connected value wins over missing
// buttons, and missing buttons win over a bad pad_type. The host layer and port 2 go through the
// same range checks.
TEST_F(InputCommands, RefusalsComeInOrderAndChangeNothing) {
    // set_input reads buttons as hex text, press as an integer.
    struct Case {
        // Both columns of a row describe the same request, so 0xFFFE appears as "FFFE" for
        // set_input and as 65534 for press.
        const char* set_args;
        const char* press_args;
        const char* error;
    } cases[] = {
        {"\"connected\":2", "\"connected\":2", "connected must be -1 (automatic), 0, or 1"},  // before buttons
        {"\"connected\":-2,\"layer\":\"host\"", "\"connected\":-2", "connected must be -1 (automatic), 0, or 1"},
        {"\"pad_type\":7", "\"pad_type\":7", "missing buttons"},
        {"\"buttons\":\"FFFE\",\"pad_type\":3", "\"buttons\":65534,\"pad_type\":3",
         "pad_type must be -1 (automatic), 0, 1, or 2"},
        {"\"buttons\":\"FFFE\",\"pad_type\":-2,\"port\":2", "\"buttons\":65534,\"pad_type\":-2,\"port\":2",
         "pad_type must be -1 (automatic), 0, 1, or 2"},
    };
    // A copy of the whole record also catches changes to fields that the getters do not report.
    const DebugInputOverride before = g_debug_input_override;
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(std::string("{\"cmd\":\"set_input\",\"id\":1,") + c.set_args + "}"), c.error) << c.set_args;
        EXPECT_EQ(error_of(std::string("{\"cmd\":\"press\",\"id\":1,") + c.press_args + "}"), c.error) << c.press_args;
    }
    // press treats a negative word like an absent one, so -1 gets the error for missing buttons
    // and not a range error.
    EXPECT_EQ(error_of("{\"cmd\":\"press\",\"id\":1,\"buttons\":-1}"), "missing buttons");
    // Arguments must be checked before the first store, since a refused command may not leave part
    // of its values behind.
    EXPECT_EQ(std::memcmp(&before, &g_debug_input_override, sizeof before), 0);
    // -1 is the getter's answer when no override is in force.
    EXPECT_EQ(debug_server_get_input_override(), -1);
}

TEST_F(InputCommands, SetInputHoldsPortOneWithSticksAndTriggers) {
    // Only one stick axis and one trigger are given, which shows what the absent ones become: 128,
    // the centre, for an axis and 0 for a trigger.
    EXPECT_EQ(raw("{\"cmd\":\"set_input\",\"id\":3,\"buttons\":\"FFBF\",\"pad_type\":1,\"connected\":1,\"lx\":0,\"lt\":300}"),
              "{\"id\":3,\"ok\":true}\n");
    // A word from set_input is not used up by reading, unlike one from press.
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(debug_server_get_input_override(), 0xFFBF);
    EXPECT_EQ(debug_server_get_pad_type_override(), 1);
    EXPECT_EQ(debug_server_get_pad_connected_override(0), 1);
    // The getter's index counts from 0 while the command's port counts from 1. Without a port the
    // command reached index 0 only, and index 2, past both ports, also answers -1.
    EXPECT_EQ(debug_server_get_pad_connected_override(1), -1);
    EXPECT_EQ(debug_server_get_pad_connected_override(2), -1);
    uint8_t axes[4] = {};
    ASSERT_EQ(debug_server_get_axis_override(axes), 1);
    EXPECT_EQ(axes[0], 0);
    EXPECT_EQ(axes[1], 128);
    EXPECT_EQ(axes[3], 128);
    // rt starts at 9 so that the 0 expected below can only come from the getter writing it.
    uint32_t lt = 0, rt = 9;
    ASSERT_EQ(debug_server_get_trigger_override(&lt, &rt), 1);
    // 300 is clamped to 255, not cut to its low byte, which would give 44.
    EXPECT_EQ(lt, 255u);
    EXPECT_EQ(rt, 0u);

    // Without sticks and triggers both overrides are off again; a wide word keeps its 16 bits.
    run("{\"cmd\":\"set_input\",\"id\":3,\"buttons\":\"1FFFE\"}");
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFE);
    // Each set_input replaces the earlier settings of the port and does not merge with them, so
    // lx, lt and pad_type from the first command are gone.
    EXPECT_EQ(debug_server_get_axis_override(axes), 0);
    EXPECT_EQ(debug_server_get_trigger_override(&lt, &rt), 0);
    EXPECT_EQ(debug_server_get_pad_type_override(), -1);

    run("{\"cmd\":\"set_input\",\"id\":3,\"buttons\":\"EFFF\",\"port\":2,\"connected\":0}");
    EXPECT_EQ(debug_server_get_input_override_port2(), 0xEFFF);
    EXPECT_EQ(debug_server_get_pad_connected_override(1), 0);
    // Port one still answers the word from the command before, because each port holds its own.
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFE);
}

// The host layer is separate from the port override: it has its own getter and, unlike a port,
// accepts set_input without buttons.
TEST_F(InputCommands, HostLayerTakesItsOwnButtonsSticksAndTriggers) {
    uint16_t buttons = 0;
    // The triggers start at 1 so that the 0 expected for lt below must have been written by the
    // getter.
    uint8_t axes[4] = {}, lt = 1, rt = 1;
    EXPECT_EQ(debug_server_get_host_pad(&buttons, axes, &lt, &rt), 0);
    EXPECT_EQ(raw("{\"cmd\":\"set_input\",\"id\":1,\"layer\":\"host\",\"ly\":999,\"rx\":-4,\"rt\":77}"),
              "{\"id\":1,\"ok\":true}\n");
    ASSERT_EQ(debug_server_get_host_pad(&buttons, axes, &lt, &rt), 1);
    // Pad bits are active low, so the default 0xFFFF means no button is pressed.
    EXPECT_EQ(buttons, 0xFFFF);
    EXPECT_EQ(axes[0], 128);
    // ly 999 clamps to 255, but rx -4 does not clamp to 0: a negative axis counts as absent and
    // gives the centre, 128.
    EXPECT_EQ(axes[1], 255);
    EXPECT_EQ(axes[2], 128);
    EXPECT_EQ(lt, 0);
    EXPECT_EQ(rt, 77);
    // Each output pointer may be null; the return value still tells whether the layer is on.
    EXPECT_EQ(debug_server_get_host_pad(nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(debug_server_get_input_override(), -1);  // the port word is untouched
    // The hex text may carry a 0x prefix; the other tests pass it without one.
    run("{\"cmd\":\"set_input\",\"id\":1,\"layer\":\"host\",\"buttons\":\"0x7FFF\"}");
    debug_server_get_host_pad(&buttons, nullptr, nullptr, nullptr);
    EXPECT_EQ(buttons, 0x7FFF);
}

// The getter itself does the counting, so calling it an extra time in a frame would shorten a
// press.
TEST_F(InputCommands, PressCountsDownOneFramePerRead) {
    run("{\"cmd\":\"press\",\"id\":1,\"buttons\":65503}");
    // 65503 is 0xFFDF, and without frames a press lasts 2. Asking for the status uses up no frame,
    // as both reads below still get the word.
    EXPECT_EQ(run("{\"cmd\":\"pad_status\",\"id\":1}")["override_frames"].num, 2);
    EXPECT_EQ(debug_server_get_input_override(), 0xFFDF);
    EXPECT_EQ(debug_server_get_input_override(), 0xFFDF);  // still answered on its last frame
    EXPECT_EQ(debug_server_get_input_override(), -1);

    run("{\"cmd\":\"press\",\"id\":1,\"buttons\":65503,\"frames\":0}");
    // frames 0 holds the word with no countdown, so five reads outlast the default of two.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(debug_server_get_input_override(), 0xFFDF);
    run("{\"cmd\":\"press\",\"id\":1,\"buttons\":65503,\"frames\":-9}");  // negative: the default
    EXPECT_EQ(run("{\"cmd\":\"pad_status\",\"id\":1}")["override_frames"].num, 2);

    // Port two has its own countdown. 4660 is 0x1234, given for a single frame.
    run("{\"cmd\":\"press\",\"id\":1,\"buttons\":4660,\"frames\":1,\"port\":2,\"connected\":1}");
    EXPECT_EQ(debug_server_get_input_override_port2(), 4660);
    EXPECT_EQ(debug_server_get_input_override_port2(), -1);
    // The connected setting stays after the press has run out; only the button word expires.
    EXPECT_EQ(debug_server_get_pad_connected_override(1), 1);
}

// Each case builds the same full state, clears it with one port value and checks what is left. An
// absent port and 0 clear both ports, 2 clears the second alone, and 3 acts like 1.
TEST_F(InputCommands, ClearInputPortRules) {
    struct Case {
        const char* port;
        bool port1_cleared, port2_cleared;
    } cases[] = {{nullptr, true, true}, {"0", true, true}, 
                 {"1", true, false},    {"3", true, false}, {"2", false, true}};
    for (const Case& c : cases) {
        // The cases share the global record, so without this reset the route would gain a step per
        // case and the route_count check would fail.
        debug_server_power_on_reset();
        run("{\"cmd\":\"input_route_append\",\"id\":1,\"frames\":3,\"buttons\":5}");
        // This has to come before set_input, because starting a route clears the held word. The
        // later set_input leaves the route active, as the port 2 case shows.
        run("{\"cmd\":\"input_route_start\",\"id\":1,\"at_frame\":1000}");
        run("{\"cmd\":\"set_input\",\"id\":1,\"buttons\":\"FFF0\",\"lx\":3,\"lt\":5}");
        run("{\"cmd\":\"set_input\",\"id\":1,\"buttons\":\"FFF1\",\"port\":2}");
        run("{\"cmd\":\"set_input\",\"id\":1,\"layer\":\"host\",\"buttons\":1}");
        std::string line = "{\"cmd\":\"clear_input\",\"id\":1";
        // An absent port is sent as no field at all, which makes it a different request from port
        // 0.
        if (c.port) line += std::string(",\"port\":") + c.port;
        EXPECT_EQ(raw(line + "}"), "{\"id\":1,\"ok\":true}\n");
        // The record is read directly because the getters use up presses and route steps when
        // called.
        const DebugInputOverride& o = g_debug_input_override;
        const char* label = c.port ? c.port : "absent";
        // Comparing two truth values checks both directions: cleared where expected, and kept
        // where not.
        EXPECT_EQ(o.input_override == -1, c.port1_cleared) << label;
        EXPECT_EQ(o.route_active == 0, c.port1_cleared) << label;
        EXPECT_EQ(o.host_layer == 0, c.port1_cleared) << label;
        EXPECT_EQ(o.axis_override == 0, c.port1_cleared) << label;
        EXPECT_EQ(o.input_override_p2 == -1, c.port2_cleared) << label;
        EXPECT_EQ(o.route_count, 1u) << label;  // the steps stay
        // The trigger override lives in the recorders' record and not in the input record; it was
        // switched on by lt in the set_input above.
        EXPECT_EQ(g_debug_rec.trigger_override, 1u) << label;  // never cleared here
    }
}

TEST_F(InputCommands, RouteFillsPlaysAndRefuses) {
    // No step has been appended since the reset, so there is nothing to start.
    EXPECT_EQ(error_of("{\"cmd\":\"input_route_start\",\"id\":1}"), "input route is empty");
    // frames is checked before buttons, so the row with neither reports frames. 65536 is the first
    // value too wide for a pad word.
    struct Case {
        const char* args;
        const char* error;
    } refusals[] = {
        {"", "frames must be positive"},
        {"\"frames\":0,\"buttons\":1", "frames must be positive"},
        {"\"frames\":1", "buttons must be a 16-bit pad word"},
        {"\"frames\":1,\"buttons\":65536", "buttons must be a 16-bit pad word"},
    };
    for (const Case& c : refusals)
        EXPECT_EQ(error_of(std::string("{\"cmd\":\"input_route_append\",\"id\":1,") + c.args + "}"), c.error) << c.args;

    EXPECT_EQ(raw("{\"cmd\":\"input_route_append\",\"id\":4,\"frames\":2,\"buttons\":65534}"),
              "{\"id\":4,\"ok\":true,\"steps\":1}\n");
    run("{\"cmd\":\"input_route_append\",\"id\":4,\"frames\":1,\"buttons\":65533}");
    // This held word is here so that the start below has something to clear.
    run("{\"cmd\":\"set_input\",\"id\":1,\"buttons\":\"1234\"}");

    // The test moves the frame counter by hand. At 10 with a start at 12 the route is active but
    // still waiting, which is enough to refuse an append.
    g_frame_count = 10;
    EXPECT_EQ(raw("{\"cmd\":\"input_route_start\",\"id\":5,\"at_frame\":12}"),
              "{\"id\":5,\"ok\":true,\"steps\":2,\"start_frame\":12}\n");
    EXPECT_EQ(error_of("{\"cmd\":\"input_route_append\",\"id\":1,\"frames\":1,\"buttons\":1}"), "input route is active");
    EXPECT_EQ(debug_server_get_input_override(), -1);  // the held word was cleared; not started yet
    g_frame_count = 12;
    EXPECT_EQ(debug_server_get_input_override(), 65534);
    // One read of the two-frame first step leaves index 0 with 1 frame remaining.
    EXPECT_EQ(raw("{\"cmd\":\"input_route_status\",\"id\":6}"),
              "{\"id\":6,\"ok\":true,\"active\":true,\"steps\":2,\"index\":0,\"remaining\":1}\n");
    // Once started, the route advances by reads and not by the frame counter, which stays at 12
    // here.
    EXPECT_EQ(debug_server_get_input_override(), 65534);
    EXPECT_EQ(debug_server_get_input_override(), 65533);
    EXPECT_EQ(debug_server_get_input_override(), -1);  // finished
    auto st = run("{\"cmd\":\"input_route_status\",\"id\":6}");
    EXPECT_FALSE(st["active"].b);
    // After the end the index rests one past the last step, equal to the step count.
    EXPECT_EQ(st["index"].num, 2);

    // A start frame already reached starts at once and reports the current frame.
    for (int32_t at : {0, -3, 5, 12}) {
        const auto v = run("{\"cmd\":\"input_route_start\",\"id\":7,\"at_frame\":" + std::to_string(at) + "}");
        EXPECT_EQ(v["start_frame"].num, 12) << at;
        // A stored start frame of 0 means no waiting.
        EXPECT_EQ(g_debug_input_override.route_start_frame, 0u) << at;
    }
    EXPECT_EQ(raw("{\"cmd\":\"input_route_stop\",\"id\":8}"), "{\"id\":8,\"ok\":true}\n");
    // Stopping keeps both steps for a later start; only the clear below removes them.
    EXPECT_EQ(g_debug_input_override.route_count, 2u);
    EXPECT_EQ(debug_server_get_input_override(), -1);
    run("{\"cmd\":\"input_route_clear\",\"id\":8}");
    EXPECT_EQ(g_debug_input_override.route_count, 0u);

    // This relies on the clear above: with the two old steps still present, the loop would hit the
    // limit two appends early.
    for (uint32_t i = 0; i < DEBUG_INPUT_ROUTE_STEPS; ++i)
        ASSERT_TRUE(run("{\"cmd\":\"input_route_append\",\"id\":1,\"frames\":1,\"buttons\":1}")["ok"].b) << i;
    EXPECT_EQ(error_of("{\"cmd\":\"input_route_append\",\"id\":1,\"frames\":1,\"buttons\":1}"), "input route is full");
}

// The port override and the host layer are both set first, so the reply must report the two side
// by side.
TEST_F(InputCommands, PadStatusReportsTheRecordBesideThePads) {
    run("{\"cmd\":\"set_input\",\"id\":1,\"buttons\":\"FFEF\",\"pad_type\":2,\"ry\":7}");
    run("{\"cmd\":\"set_input\",\"id\":1,\"layer\":\"host\",\"lt\":9}");
    const std::string text = raw("{\"cmd\":\"pad_status\",\"id\":2}");
    ASSERT_GE(text.size(), 2u);
    // The newline ends a reply, so one inside the text would split it in two for a reader that
    // goes line by line.
    EXPECT_EQ(text.find('\n'), text.size() - 1);  // one reply, one line
    const auto v = run("{\"cmd\":\"pad_status\",\"id\":2}");
    std::vector<std::string> keys;
    for (const auto& m : v.members) keys.push_back(m.first);
    // Comparing vectors pins the order of the fields as well as their names.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "ok", "pad", "slot0", "slot1", "override", "override_frames",
                                              "override_pad_type", "override_p2", "override_p2_frames", "override_axes",
                                              "override_axes_valid", "host_layer", "host_buttons", "host_axes", "host_lt",
                                              "host_rt"}));
    // The port word is reported as a number, with -1 for none, while host_buttons is hex text.
    EXPECT_EQ(v["override"].num, 0xFFEF);
    EXPECT_EQ(v["override_pad_type"].num, 2);
    EXPECT_EQ(v["override_p2"].num, -1);
    // The axes are ordered lx, ly, rx, ry, so ry comes last.
    EXPECT_EQ(v["override_axes"][3].num, 7);
    EXPECT_TRUE(v["override_axes_valid"].b);
    EXPECT_TRUE(v["host_layer"].b);
    EXPECT_EQ(v["host_buttons"].str, "0xFFFF");
    EXPECT_EQ(v["host_lt"].num, 9);
    EXPECT_EQ(v["slot0"]["sticks"].items.size(), 4u);
    EXPECT_EQ(v["slot1"]["negcon"].items.size(), 3u);
    // Six characters are 0x and four hex digits, zero-padded.
    EXPECT_EQ(v["slot0"]["buttons"].str.size(), 6u);
}

// A pad type preset from the environment also installs a released pad: all buttons up, sticks
// centred, and no frame limit.
TEST_F(InputCommands, ColdBootPadTypePreset) {
    setenv("PSX_DEBUG_INITIAL_PAD_TYPE", "2", 1);
    debug_startup_env_before_listen();
    // Removed at once so that later tests in this process do not pick up the preset.
    unsetenv("PSX_DEBUG_INITIAL_PAD_TYPE");
    EXPECT_EQ(debug_server_get_pad_type_override(), 2);
    // Three reads are one more than a default press would answer.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(debug_server_get_input_override(), 0xFFFF);
    uint8_t axes[4] = {};
    ASSERT_EQ(debug_server_get_axis_override(axes), 1);
    EXPECT_EQ(axes[2], 128);
    debug_server_power_on_reset();
    EXPECT_EQ(debug_server_get_input_override(), -1);
    EXPECT_EQ(debug_server_get_pad_type_override(), -1);
}

}  // namespace
