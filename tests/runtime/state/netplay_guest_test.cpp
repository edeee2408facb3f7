// A pad record applied through the netplay interface reaches the guest: a
// guest program polls the pad through the SIO registers and reads the
// normalised buttons and sticks.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/devices/sio/pad.h"
#include "runtime/devices/sio/sio.h"
#include "runtime/state/netplay.h"
#include "tests/runtime/core/cpu/interp_harness.h"

namespace {

class NetplayGuest : public interp_test::InterpTest {};

TEST_F(NetplayGuest, PolledPadShowsTheAppliedRecord) {
    struct Case {
        const char* what;
        PsxNetPad pad;
        std::vector<uint8_t> reply;  // the nine bytes the guest reads
    };
    const Case cases[] = {
        // Sticks 110 and 140 snap to the centre; the far ones stay.
        {"analog", {0xBEEF, {110, 140, 30, 250}, 1, 0}, {0xFF, 0x73, 0x5A, 0xEF, 0xBE, 30, 250, 128, 128}},
        // Twist snapped; I, II, L from the third, fourth and second stick bytes.
        {"negcon", {0x7FF7, {150, 11, 22, 33}, 3, 0}, {0xFF, 0x23, 0x5A, 0xF7, 0x7F, 128, 22, 33, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        sio_init();
        sio_set_pad_connected(0, 1);
        PsxNetPad pad = c.pad;
        psx_netplay_normalize_pad(&pad);
        psx_pad_apply_to_sio(0, &pad);
        const uint32_t entry = load_guest("netplay_pad_poll");
        ASSERT_NE(0u, entry);
        ASSERT_TRUE(run(entry, interp_test::k_stop, 4000000));
        EXPECT_EQ(0x600Du, interp_test::ram_word(0x800FFFFC));
        const uint8_t* log = memory_get_ram_ptr() + 0x100000;
        EXPECT_EQ(c.reply, std::vector<uint8_t>(log, log + 9));
    }
}

}  // namespace
