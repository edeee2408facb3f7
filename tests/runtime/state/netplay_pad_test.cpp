// Pad records: normalisation, application to controller port 0, release of
// session pads, the digest CPU copy and the Start-button trace lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/devices/sio/pad.h"
#include "runtime/host/env.h"
#include "runtime/include/cpu_state.h"
#include "runtime/state/netplay.h"

namespace {

using Sticks = std::array<uint8_t, 4>;

// Builds a record from its parts. Present stays 0 unless given, so the normalisation test can see
// it being set to 1.
PsxNetPad pad(uint16_t buttons, Sticks s, uint8_t type, uint8_t present = 0) {
    PsxNetPad p{};
    p.buttons = buttons;
    std::memcpy(p.sticks, s.data(), 4);
    p.type = type;
    p.present = present;
    return p;
}

// Copies the raw stick array into a std::array, which the assertions can compare by value.
Sticks sticks_of(const PsxNetPad& p) { return {p.sticks[0], p.sticks[1], p.sticks[2], p.sticks[3]}; }

TEST(NetplayPad, NormalisationSnapsNearCentreSticksByType) {
    struct Case {
        const char* what;
        uint8_t type;
        Sticks in;
        uint8_t want_type;
        Sticks want;
    };
    // Analog bytes from 105 to 151, that is 23 either side of 128, snap to 128: 105 and 151 move,
    // 104 and 152 stay. For type 3 only the first byte, the twist, is snapped, so 138, 120 and 150
    // survive although they lie inside that window. Types 4 and 7 fall back to type 0, whose
    // sticks are centred whatever they held.
    const Case cases[] = {
        {"unknown type becomes digital", 7, {0, 255, 10, 20}, 0, {128, 128, 128, 128}},
        {"digital sticks centred", 0, {1, 2, 3, 4}, 0, {128, 128, 128, 128}},
        {"analog window edges", 1, {105, 151, 104, 152}, 1, {128, 128, 104, 152}},
        {"analog far values kept", 1, {0, 255, 60, 200}, 1, {0, 255, 60, 200}},
        {"jogcon like analog", 2, {120, 140, 100, 130}, 2, {128, 128, 100, 128}},
        {"negcon twist only", 3, {110, 128 + 10, 120, 150}, 3, {128, 138, 120, 150}},
        {"type 4 becomes digital", 4, {128, 0, 0, 0}, 0, {128, 128, 128, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PsxNetPad p = pad(0x1234, c.in, c.type);
        psx_netplay_normalize_pad(&p);
        EXPECT_EQ(1, p.present);
        EXPECT_EQ(c.want_type, p.type);
        EXPECT_EQ(c.want, sticks_of(p));
        EXPECT_EQ(0x1234, p.buttons);
    }
    psx_netplay_normalize_pad(nullptr);
}

// What controller port 0 holds, read back through the SIO getters so that two moments can be
// compared. The negcon bytes come in the order I, II, L, whereas a type 3 record carries twist, L,
// I, II.
struct PortView {
    uint16_t buttons;
    Sticks sticks;
    std::array<uint8_t, 3> negcon;
};
PortView port0() {
    PortView v{};
    v.buttons = sio_get_pad_buttons_slot(0);
    sio_get_pad_sticks(0, v.sticks.data());
    sio_get_pad_negcon(0, v.negcon.data());
    return v;
}

class NetplayPadPort : public ::testing::Test {
protected:
    // Port state is global, so without this reset a test would start from whatever an earlier one
    // applied.
    void SetUp() override { sio_pad_power_on_reset(); }
};

TEST_F(NetplayPadPort, ApplyingSetsButtonsSticksAndNegconValues) {
    struct Case {
        const char* what;
        PsxNetPad in;
        Sticks sticks;
        std::array<uint8_t, 3> negcon;  // I, II, L
    };
    // The type 3 record {90, 11, 22, 33} leaves 90 on the first stick byte, 128 on the other
    // three, and {22, 33, 11} as I, II and L. Type 9 shows that applying does not normalise: its
    // sticks arrive as given, so callers that want snapping must normalise first.
    const Case cases[] = {
        {"digital", pad(0xFFF7, {128, 128, 128, 128}, 0), {128, 128, 128, 128}, {0, 0, 0}},
        {"analog", pad(0xBEEF, {10, 20, 30, 40}, 1), {10, 20, 30, 40}, {0, 0, 0}},
        {"negcon twist L I II", pad(0x7FFF, {90, 11, 22, 33}, 3), {90, 128, 128, 128}, {22, 33, 11}},
        {"unknown type as given", pad(0x0001, {1, 2, 3, 4}, 9), {1, 2, 3, 4}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Leaves a known nonzero negcon state, so the zeros expected for the other types prove
        // that applying clears it.
        sio_set_pad_negcon(0, 0xAA, 0xAA, 0xAA);
        psx_pad_apply_to_sio(0, &c.in);
        const PortView v = port0();
        EXPECT_EQ(c.in.buttons, v.buttons);
        EXPECT_EQ(c.sticks, v.sticks);
        EXPECT_EQ(c.negcon, v.negcon);
    }
}

TEST_F(NetplayPadPort, OtherPortsAndNullPadsChangeNothing) {
    // The comparison looks at port 0 alone: a record for port 1 or -1 must not land there, and a
    // null record must leave it as it was.
    const PortView before = port0();
    const PsxNetPad p = pad(0x0000, {1, 2, 3, 4}, 3);
    psx_pad_apply_to_sio(1, &p);
    psx_pad_apply_to_sio(-1, &p);
    psx_pad_apply_to_sio(0, nullptr);
    const PortView after = port0();
    EXPECT_EQ(before.buttons, after.buttons);
    EXPECT_EQ(before.sticks, after.sticks);
    EXPECT_EQ(before.negcon, after.negcon);
}

TEST_F(NetplayPadPort, ReleasingSessionPadsLetsGoOfButtonsAndCentresSticks) {
    // Buttons are active low: 0x0000 holds every one down, and the 0xFFFF expected after the
    // release holds none. The release must also keep the port connected.
    const PsxNetPad p = pad(0x0000, {1, 2, 3, 4}, 1);
    psx_pad_apply_to_sio(0, &p);
    psx_netplay_release_pads();
    const PortView v = port0();
    EXPECT_EQ(0xFFFF, v.buttons);
    EXPECT_EQ((Sticks{128, 128, 128, 128}), v.sticks);
    EXPECT_EQ(1, sio_get_pad_connected(0));
}

TEST(NetplayPad, DigestCopyZeroesOnlyThePc) {
    CPUState src;
    // With a nonzero fill, a field left out of the copy would still be 0 in dst and fail the byte
    // comparison below.
    std::memset(static_cast<void*>(&src), 0x5C, sizeof src);
    src.pc = 0x80012345;
    CPUState dst;
    std::memset(static_cast<void*>(&dst), 0, sizeof dst);
    psx_netplay_rb_cpu_for_present_digest(&dst, &src);
    EXPECT_EQ(0u, dst.pc);
    EXPECT_EQ(0x80012345u, src.pc);
    CPUState cmp = src;
    cmp.pc = 0;
    EXPECT_EQ(0, std::memcmp(static_cast<const void*>(&cmp), static_cast<const void*>(&dst), sizeof dst));
    psx_netplay_rb_cpu_for_present_digest(nullptr, &src);
    psx_netplay_rb_cpu_for_present_digest(&dst, nullptr);
}

// ---- Start-button traces ----

const char* const k_trace_vars[] = {
    "PSX_START_BISECT",           "PSX_START_BISECT_NO_GC_UPDATE_IN_ADMIT", "PSX_START_BISECT_NO_TIPHOLD_CAPTURE",
    "PSX_START_BISECT_NO_CATCHUP", "PSX_START_BISECT_NO_REPLAY_PRODUCE",    "PSX_START_BISECT_SPIN",
    "PSX_START_CONSUMER",
};

class StartTrace : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        for (const char* v : k_trace_vars) unsetenv(v);
        env_reset_for_test();
        // Restarts the line counters and the remembered frames, so each test can expect its first
        // line to be n=1.
        psx_netplay_power_on_reset();
    }
};

TEST_F(StartTrace, SwitchesAreOnOnlyForExactlyOneAndLogTheirNoticeOnce) {
    using Fn = int (*)(void);
    struct Sw {
        const char* var;
        Fn fn;
        const char* notice;  // null: none
    };
    // The notices that end in a newline are matched whole, the two without one only by their
    // opening words.
    const Sw switches[] = {
        {"PSX_START_BISECT", psx_start_bisect_enabled, "kelvane: start-bisect ON (PSX_START_BISECT=1 \xE2\x80\x94 every"},
        {"PSX_START_BISECT_NO_GC_UPDATE_IN_ADMIT", psx_start_bisect_no_gc_update_in_admit,
         "kelvane: start-bisect NO GameControllerUpdate in admit spin\n"},
        {"PSX_START_BISECT_NO_TIPHOLD_CAPTURE", psx_start_bisect_no_tiphold_capture,
         "kelvane: start-bisect NO TipHold capture refresh\n"},
        {"PSX_START_BISECT_NO_CATCHUP", psx_start_bisect_no_catchup, "kelvane: start-bisect NO catch-up budget\n"},
        {"PSX_START_BISECT_NO_REPLAY_PRODUCE", psx_start_bisect_no_replay_produce,
         "kelvane: start-bisect NO Replay tip produce\n"},
        {"PSX_START_BISECT_SPIN", psx_start_bisect_spin_log, nullptr},
        {"PSX_START_CONSUMER", psx_start_consumer_enabled, "kelvane: start-consumer ON (PSX_START_CONSUMER=1 \xE2\x80\x94 per-sim"},
    };
    for (const Sw& s : switches) {
        SCOPED_TRACE(s.var);
        // Near misses of "1" must all count as off and stay silent. The cache is dropped for each,
        // or the first answer would be reused.
        for (const char* off : {"1 ", "0", "", "2", "true", "01"}) {
            clear();
            setenv(s.var, off, 1);
            testing::internal::CaptureStderr();
            EXPECT_EQ(0, s.fn()) << '"' << off << '"';
            EXPECT_EQ("", testing::internal::GetCapturedStderr());
        }
        clear();
        setenv(s.var, "1", 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(1, s.fn());
        // Asked a second time so that the single newline counted below proves the notice is logged
        // only once.
        EXPECT_EQ(1, s.fn());
        const std::string err = testing::internal::GetCapturedStderr();
        if (s.notice) {
            EXPECT_EQ(0u, err.find(s.notice)) << err;
            EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;
        } else {
            EXPECT_EQ("", err);
        }
    }
}

TEST_F(StartTrace, BisectLinesCountAndSpellEachState) {
    // This call must not advance the line counter while the switch is off: the first line checked
    // below still reads n=1.
    psx_start_bisect_log("sdl", 1, 1, 0, -1, 1, 0, 0, 0);  // off: nothing
    setenv("PSX_START_BISECT", "1", 1);
    env_reset_for_test();
    // Asking before the capture starts keeps the one-time notice out of the lines under test.
    ASSERT_EQ(1, psx_start_bisect_enabled());
    testing::internal::CaptureStderr();
    // The states are reduced to a few spellings: -1 and -5 print as na, nonzero values such as 5,
    // 9 and 2 print as 1, and a null path prints as a question mark.
    psx_start_bisect_log("sdl", 7, 1, 0, -1, 5, 1, 0, 2);
    psx_start_bisect_log(nullptr, 8, -5, 3, 0, 0, 0, 9, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    const size_t nl = err.find('\n');
    ASSERT_NE(std::string::npos, nl);
    const std::string first = err.substr(0, nl), second = err.substr(nl + 1);
    // Cuts out the clock reading, which changes from run to run, from the space before wall_ms to
    // the space after its value. This needs a later field on the line, which resim provides.
    auto strip_wall = [](const std::string& line) {
        const size_t at = line.find(" wall_ms=");
        const size_t end = line.find(' ', at + 1);
        return line.substr(0, at) + line.substr(end);
    };
    EXPECT_EQ("kelvane: start-bisect n=1 mode=offline path=sdl sim=7 sdl=1 cap=0 deb=na sio=1 latch=1 tip_hold=0 resim=1",
              strip_wall(first));
    EXPECT_EQ("kelvane: start-bisect n=2 mode=offline path=? sim=8 sdl=na cap=1 deb=0 sio=0 latch=0 tip_hold=1 resim=0\n",
              strip_wall(second));
}

TEST_F(StartTrace, ConsumerLogsNewFramesAndStartChangesOnly) {
    EXPECT_EQ(0u, psx_start_consumer_offline_frame());
    setenv("PSX_START_CONSUMER", "1", 1);
    env_reset_for_test();
    testing::internal::CaptureStderr();
    ASSERT_EQ(1, psx_start_consumer_enabled());
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(1u, psx_start_consumer_offline_frame());
    EXPECT_EQ(2u, psx_start_consumer_offline_frame());

    struct Note {
        int slot;
        uint32_t sim;
        uint16_t buttons;
        const char* line;  // null: no line
    };
    // A line is due when a slot's frame number is new or its Start bit, 0x0008 and active low, has
    // changed. Slot 0 goes from 0xFFFF to 0xFFF7 within frame 11, so that frame gets a second line
    // for the press. Slot 1 then logs its own first note without an edge, as each slot has its own
    // history. The count n rises only for lines written.
    const Note notes[] = {
        {0, 10, 0xFFFF, "n=1 mode=offline sim=10 slot=0 start=0 edge=- buttons=ffff"},
        {0, 10, 0xFFFE, nullptr},  // same sim, Start unchanged
        {0, 11, 0xFFFF, "n=2 mode=offline sim=11 slot=0 start=0 edge=- buttons=ffff"},
        {0, 11, 0xFFF7, "n=3 mode=offline sim=11 slot=0 start=1 edge=\xE2\x86\x93 buttons=fff7"},
        {1, 11, 0xFFF7, "n=4 mode=offline sim=11 slot=1 start=1 edge=- buttons=fff7"},
        {0, 12, 0xFFFF, "n=5 mode=offline sim=12 slot=0 start=0 edge=\xE2\x86\x91 buttons=ffff"},
        {2, 13, 0xFFF7, nullptr},  // only slots 0 and 1
        {-1, 13, 0xFFF7, nullptr},
    };
    for (const Note& n : notes) {
        SCOPED_TRACE(n.line ? n.line : "no line");
        testing::internal::CaptureStderr();
        psx_start_consumer_note(n.slot, n.sim, n.buttons);
        const std::string err = testing::internal::GetCapturedStderr();
        if (!n.line) {
            EXPECT_EQ("", err);
            continue;
        }
        // The clock value varies, so only the text before it and the end of the line are matched.
        EXPECT_EQ(0u, err.find(std::string("kelvane: start-consumer ") + n.line + " wall_ms=")) << err;
        EXPECT_NE(std::string::npos, err.find(" resim=0\n")) << err;
    }
}

TEST_F(StartTrace, PowerOnResetRestartsTheCounters) {
    setenv("PSX_START_CONSUMER", "1", 1);
    env_reset_for_test();
    testing::internal::CaptureStderr();
    EXPECT_EQ(1u, psx_start_consumer_offline_frame());
    psx_start_consumer_note(0, 5, 0xFFFF);
    // Without this reset the next note, again frame 5 with Start unchanged, would be dropped; with
    // it both notes carry n=1.
    psx_netplay_power_on_reset();
    EXPECT_EQ(1u, psx_start_consumer_offline_frame());
    psx_start_consumer_note(0, 5, 0xFFFF);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "kelvane: start-consumer n=1 mode=offline sim=5 slot=0 start=0 edge=-";
    // Searched for rather than expected at the very start, since the switch's own notice lands in
    // the same capture.
    const size_t first = err.find(line);
    ASSERT_NE(std::string::npos, first) << err;
    EXPECT_NE(std::string::npos, err.find(line, first + 1)) << err;  // counted and noted afresh
}

}  // namespace
