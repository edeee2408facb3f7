// A prepared pack serves the drive: sectors fed one by one during a ReadN,
// and a whole file completed at once into guest RAM.
#include <cstring>

#include "runtime/core/memory/memory.h"
#include "tests/runtime/cdrom/drive/cdrom_test_support.h"
#include "tests/runtime/cdrom/pack/resident_test_support.h"

using namespace restest;
using namespace cdtest;

namespace {

class PackServesTheDrive : public PackTest {
protected:
    bool raw_image() const override { return true; }
    void SetUp() override {
        PackTest::SetUp();
        psx_cycle_count = 1000;
        i_stat = 0;
    }
    // Sends Setmode, Setloc and ReadN in turn. Setloc wants an absolute BCD minute, second and
    // frame, counted from 150 frames before LBA 0 at 75 frames a second: LBA 5000 becomes 5150 and
    // goes out as 01, 08, 50.
    void start_readn(uint32_t lba) {
        ask(0x0E, {0x80});
        const uint32_t a = lba + 150;
        ask(0x02, {bcd(a / 4500), bcd((a / 75) % 60), bcd(a % 75)});
        ask(0x06);
    }
};

struct CopyToRam {
    const uint8_t* bytes;
    uint32_t length;
    uint32_t address;
};
int copy_to_ram(void* arg) {
    auto* c = static_cast<CopyToRam*>(arg);
    // The mask turns a guest address into an offset in the 2 MB of RAM, so 0x80120000 becomes
    // 0x120000.
    std::memcpy(memory_get_ram_ptr() + (c->address & 0x1FFFFF), c->bytes, c->length);
    return 1;
}

}  // namespace

TEST_F(PackServesTheDrive, FedSectorsReachTheGuestAsTheDiscHoldsThem) {
    PSXResidentPack* p = psx_resident_prepare(&spec);
    ASSERT_NE(nullptr, p);
    const uint32_t lba = psx_resident_file_lba(p, 2);  // DATA/C.BIN, five sectors
    start_readn(lba);
    for (uint32_t s = 0; s < 5; ++s) {
        const uint8_t* bytes = psx_resident_find_lba(p, lba + s, 2048, nullptr);
        ASSERT_NE(nullptr, bytes);
        ASSERT_EQ(1, cdrom_resident_feed_sector(lba + s, bytes)) << s;
        EXPECT_EQ(1, next_irq().type);
        port(0, 0);
        // Bit 7 requests the sector's data, which is then read byte by byte from register 2; the 0
        // written afterwards drops the request before the next sector is fed.
        port(3, 0x80);
        for (int k = 0; k < 2048; ++k) ASSERT_EQ(sectors[lba + s][size_t(k)], rd(2)) << s << "/" << k;
        port(3, 0x00);
    }
}

TEST_F(PackServesTheDrive, ACompletedReadLeavesTheFileInRamAndTheDriveConsistent) {
    PSXResidentPack* p = psx_resident_prepare(&spec);
    ASSERT_NE(nullptr, p);
    uint32_t size = 0, padded = 0;
    const uint8_t* file = psx_resident_file(p, 0, &size, &padded);  // A.BIN, three sectors
    const uint32_t lba = psx_resident_file_lba(p, 0);
    start_readn(lba);
    CopyToRam c{file, padded, 0x80120000u};
    const uint32_t count = padded / 2048;
    // A.BIN's 5000 bytes are padded to 6144, so count is 3 and the pointer passed is the start of
    // the last of the three sectors.
    ASSERT_EQ(1, cdrom_resident_complete_read(lba, count, file + padded - 2048, copy_to_ram, &c));
    EXPECT_EQ(0, std::memcmp(memory_get_ram_ptr() + 0x120000, contents[0].data(), size));
    EXPECT_EQ(int32_t(lba + count - 1), cdrom_get_delivered_lba());
    EXPECT_EQ(0, cdrom_data_read_active());
    // The guest carries on reading from the disc where the file ended.
    ask(0x06);
    EXPECT_EQ(1, next_irq().type);
    // No new Setloc was sent, so the position has to come from the completed read: that ended at
    // lba + 2, and the next sector is lba + 3.
    EXPECT_EQ(int32_t(lba + count), cdrom_get_delivered_lba());
}
