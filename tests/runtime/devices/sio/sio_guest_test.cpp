// A guest program polls the pad and writes and reads a memory-card sector
// through the SIO registers, run by the interpreter with the port's timing.
#include <gtest/gtest.h>

#include "runtime/devices/sio/memcard.h"
#include "runtime/devices/sio/pad.h"
#include "runtime/devices/sio/sio.h"
#include "tests/runtime/core/cpu/interp_harness.h"

class SioGuest : public interp_test::InterpTest {};

TEST_F(SioGuest, PadPollAndCardSectorRoundTrip) {
    const std::string dir = kelvane_test::test_out_dir();
    memcard_init_slots(dir.c_str(), nullptr);
    sio_init();
    sio_set_pad_connected(0, 1);
    sio_set_pad_state_slot(0, 0xBEEF);
    const uint32_t entry = load_guest("sio_pad_card");
    ASSERT_NE(0u, entry);
    ASSERT_TRUE(run(entry, interp_test::k_stop, 4000000));
    EXPECT_EQ(0x600Du, interp_test::ram_word(0x800FFFFC));
    const uint8_t* log = memory_get_ram_ptr() + 0x100000;
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0x41, 0x5A, 0xEF, 0xBE}), std::vector<uint8_t>(log, log + 5));
    const uint8_t* w = log + 5;
    EXPECT_EQ(0x47, w[137]);  // write accepted
    const uint8_t* r = w + 138;
    EXPECT_EQ(0x00, r[1]);  // FLAG after the completed write
    EXPECT_EQ(std::vector<uint8_t>(128, 0x5A), std::vector<uint8_t>(r + 10, r + 138));
    EXPECT_EQ(0x47, r[139]);
    uint8_t sector[128];
    ASSERT_EQ(0, memcard_read_sector(0, 7, sector));
    EXPECT_EQ(0x5A, sector[0]);
}
