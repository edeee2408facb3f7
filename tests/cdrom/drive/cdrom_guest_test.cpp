// A guest program drives the drive through the bus: commands, interrupt flags
// and DMA channel 3, run by the interpreter with real device catch-up.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/memory/memory.h"
#include "runtime/devices/dma/dma.h"
#include "tests/core/cpu/interp_harness.h"
#include "tests/support/disc_writer.h"

using namespace kelvane_test;

class CdromGuest : public interp_test::InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        cdrom_power_on_reset();
    }
};

TEST_F(CdromGuest, InitSetlocSeekReadDeliversSectorsByDma) {
    const std::string dir = test_out_dir();
    const auto sectors = build_iso_sectors(sample_iso_files(), "GUEST", 8);
    ASSERT_TRUE(write_raw_image(dir + "/disc.bin", sectors));
    dma_init();
    cdrom_init((dir + "/disc.bin").c_str());
    const uint64_t timing_before = cdrom_timing_total();

    const uint32_t entry = load_guest("cd_read");
    ASSERT_NE(0u, entry);
    ASSERT_TRUE(run(entry, interp_test::k_stop, 2000000));
    EXPECT_EQ(0x600Du, result(3));
    EXPECT_EQ(2u, result(0));  // Init's second response: INT2 complete
    EXPECT_EQ(2u, result(1));  // SeekL complete
    EXPECT_EQ(1u, result(2));  // data ready

    const uint8_t* ram = memory_get_ram_ptr();
    EXPECT_EQ(0, std::memcmp(ram + 0x110000, sectors[16].data(), 2048));
    EXPECT_EQ(0, std::memcmp(ram + 0x110800, sectors[17].data(), 2048));

    // The two sectors were produced one single-speed sector time apart.
    ASSERT_GE(cdrom_timing_total(), timing_before + 2);
    const CdromTimingRecord* a = cdrom_timing_record(timing_before);
    const CdromTimingRecord* b = cdrom_timing_record(timing_before + 1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(16, a->lba);
    EXPECT_EQ(17, b->lba);
    EXPECT_EQ(451584u, b->scheduled - a->scheduled);
    EXPECT_EQ(a->scheduled, a->actual);
    EXPECT_EQ(b->scheduled, b->actual);
}
