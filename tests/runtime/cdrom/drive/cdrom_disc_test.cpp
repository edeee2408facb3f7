// The disc roster and the swap between discs, and warm routes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/state/savestate.h"
#include "tests/runtime/cdrom/drive/cdrom_test_support.h"

using namespace cdtest;

namespace {
// Cycles the shell stays open after a swap: two seconds at 33868800 cycles per second.
constexpr uint64_t k_lid_open = 67737600;
}

// Adds a two-disc roster to the drive fixture, plus a helper that identifies the mounted disc by
// reading one byte through the ports. Disc numbers are 1-based, and 0 means that none is selected.
class CdromDisc : public DriveTest {
protected:
    void TearDown() override {
        // The roster is set through a global call, so it is emptied here to keep it from reaching
        // the next test.
        cdrom_disc_roster_set(nullptr, 0, 0);
        DriveTest::TearDown();
    }
    // Two discs whose sectors differ in their first byte.
    void two_discs() {
        auto other = sectors;
        // XOR with a nonzero constant changes the byte whatever its value, so a read of
        // sectors[n][0] ^ 0x5A can only come from disc 2.
        for (auto& s : other) s[0] ^= 0x5A;
        kelvane_test::write_raw_image(dir + "/disc1.bin", sectors);
        kelvane_test::write_raw_image(dir + "/disc2.bin", other);
        paths = {dir + "/disc1.bin", dir + "/disc2.bin"};
        const char* p[] = {paths[0].c_str(), paths[1].c_str()};
        cdrom_disc_roster_set(p, 2, 1);
        mount("disc1.bin");
    }
    // Runs a whole read and leaves the drive paused: mode, target, ReadN, one data byte,
    // acknowledge, Pause. Waiting for Pause's second response matters, because otherwise it would
    // still be due when the caller sends its next command.
    uint8_t first_byte_of(uint32_t lba) {
        // Mode 0 delivers the 2048-byte data area of a sector, so the first byte read is
        // sectors[lba][0] and not part of the raw header.
        ask(0x0E, {0x00});
        setloc_lba(lba);
        ask(0x06);
        wait_irq();
        port(0, 0);
        port(3, 0x80);
        const uint8_t b = rd(2);
        ack();
        ask(0x09);  // Pause
        next_irq();
        return b;
    }
    std::vector<std::string> paths;
};

TEST_F(CdromDisc, RosterKeepsEightAndSkipsOverlongPaths) {
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) names.push_back("disc" + std::to_string(i));
    // Of ten entries, this one is too long and number 4 is null. Both are skipped and the later
    // ones move up, so "disc3" becomes disc 3 and "disc5" becomes disc 4.
    names[2] = std::string(1024, 'x');
    std::vector<const char*> p;
    for (auto& n : names) p.push_back(n.c_str());
    p[4] = nullptr;
    cdrom_disc_roster_set(p.data(), 10, 3);
    ASSERT_EQ(8, cdrom_disc_roster_count());
    const char* expect[] = {"disc0", "disc1", "disc3", "disc5", "disc6", "disc7", "disc8", "disc9"};
    for (int i = 0; i < 8; ++i) EXPECT_STREQ(expect[i], cdrom_disc_roster_path(i + 1)) << i;
    EXPECT_EQ(nullptr, cdrom_disc_roster_path(0));
    EXPECT_EQ(nullptr, cdrom_disc_roster_path(9));
    EXPECT_EQ(3, cdrom_disc_selected());
    // Disc 3 does not exist in a roster of two, so the selection falls back to 0.
    cdrom_disc_roster_set(p.data(), 2, 3);
    EXPECT_EQ(0, cdrom_disc_selected());
}

TEST_F(CdromDisc, SwapShowsTheShellAndTheSameLbaReadsTheNewDisc) {
    two_discs();
    ask(0x01);
    EXPECT_EQ(sectors[20][0], first_byte_of(20));
    // With this INT3 still latched, the swap must neither overwrite the flag nor lose its own
    // INT5, which waits behind it.
    command(0x01);  // INT3 unacknowledged when the swap comes
    ASSERT_EQ(1, cdrom_disc_select(2));
    EXPECT_EQ(2, cdrom_disc_selected());
    EXPECT_EQ(3, irq_flag());
    response();
    ack();
    EXPECT_EQ(5, irq_flag());  // the shell interrupt only after the acknowledge
    EXPECT_EQ((std::vector<uint8_t>{0x11, 0x08}), response());
    ack();
    EXPECT_EQ(std::vector<uint8_t>{0x11}, ask(0x01));
    advance(k_lid_open + 10);
    // The shell bit (0x10) outlasts the closing until one status read has reported it: 0x12 first,
    // then 0x02 with just the motor bit.
    EXPECT_EQ(std::vector<uint8_t>{0x12}, ask(0x01));
    EXPECT_EQ(std::vector<uint8_t>{0x02}, ask(0x01));
    EXPECT_EQ(uint8_t(sectors[20][0] ^ 0x5A), first_byte_of(20));
}

TEST_F(CdromDisc, SaveStateSlotsFollowTheSelectedDisc) {
    savestate_configure((dir + "/states").c_str(), 0x1234, 0x80010000, "bios", 0);
    two_discs();
    char path[1024];
    ASSERT_EQ(1, cdrom_disc_select(2));
    ASSERT_TRUE(savestate_slot_path(0, path, sizeof path));
    EXPECT_NE(std::string(path).find("_disc2"), std::string::npos) << path;
    // A single disc has no disc token.
    const char* one[] = {paths[0].c_str()};
    // The token depends on the roster's size and not on the disc number: with one entry, even a
    // selected disc 1 adds nothing to the path.
    cdrom_disc_roster_set(one, 1, 1);
    ASSERT_EQ(1, cdrom_disc_select(1));
    ASSERT_TRUE(savestate_slot_path(0, path, sizeof path));
    EXPECT_EQ(std::string(path).find("_disc"), std::string::npos) << path;
    // The slot configuration is also global and would otherwise stay in force for later tests.
    savestate_unconfigure_for_test();
}

// Selecting the current disc is not a shortcut: the drive reports no disc while the shell is open,
// then the same image can be read again.
TEST_F(CdromDisc, SelectingTheMountedDiscAgainCyclesTheShell) {
    two_discs();
    ASSERT_EQ(1, cdrom_disc_select(1));
    EXPECT_EQ(5, irq_flag());
    EXPECT_EQ(0, cdrom_has_disc());
    ack();
    advance(k_lid_open + 10);
    EXPECT_EQ(1, cdrom_has_disc());
    EXPECT_EQ(sectors[20][0], first_byte_of(20));
}

TEST_F(CdromDisc, BadIndexOrUnopenableImageIsRefused) {
    two_discs();
    EXPECT_EQ(0, cdrom_disc_select(0));
    EXPECT_EQ(0, cdrom_disc_select(3));
    EXPECT_EQ(0, irq_flag());  // nothing happened
    const std::string missing = dir + "/missing.cue";
    const char* p[] = {paths[0].c_str(), missing.c_str()};
    cdrom_disc_roster_set(p, 2, 1);
    // Unlike a bad index, an image that fails to open does cost the current disc. The selection
    // and the sector count drop to 0, and after the shell time has passed there is still no disc.
    EXPECT_EQ(0, cdrom_disc_select(2));
    EXPECT_EQ(0, cdrom_disc_selected());
    EXPECT_EQ(0, cdrom_mounted_sector_count());
    ack();
    advance(k_lid_open + 10);
    EXPECT_EQ(0, cdrom_has_disc());
    EXPECT_EQ(std::vector<uint8_t>{0x10}, ask(0x01));
}

TEST_F(CdromDisc, WarmRoutesArmFollowAndCountMismatches) {
    mount_raw();
    const uint32_t entries[] = {20, 24};
    // The requested rate of 9000 is above the limit, and the statistics below show it held to
    // 4096.
    cdrom_register_warm_route(16, entries, 2, 9000);
    cdrom_register_warm_route(-1, entries, 2, 8);  // ignored
    cdrom_register_warm_route(16, entries, 0, 8);  // ignored
    char json[512];
    cdrom_warm_route_stats_json(json, sizeof json);
    EXPECT_NE(nullptr, std::strstr(json, "\"routes\":1,\"active_route\":-1,\"arm_lba\":16,\"route_entries\":2,"
                                         "\"next_entry\":0,\"rate\":4096"))
        << json;
    // Setloc 16 arms the route, 20 matches its first entry and makes it active, and 24 moves
    // next_entry to 2. The match count stays at 1 because it counts routes entered, not entries
    // followed.
    setloc_lba(16);
    setloc_lba(20);
    setloc_lba(20);  // the same LBA again changes nothing
    setloc_lba(24);
    cdrom_warm_route_stats_json(json, sizeof json);
    EXPECT_NE(nullptr, std::strstr(json, "\"armed\":0,\"active\":1,\"routes\":1,\"active_route\":0")) << json;
    EXPECT_NE(nullptr, std::strstr(json, "\"next_entry\":2,\"rate\":4096,\"matches\":1,\"mismatches\":0")) << json;
    // Each of the two ways to leave a route adds one mismatch: a target after its last entry, and
    // a wrong first entry once armed.
    setloc_lba(30);  // past the route: dropped
    setloc_lba(16);
    setloc_lba(21);  // not the first entry
    cdrom_warm_route_stats_json(json, sizeof json);
    EXPECT_NE(nullptr, std::strstr(json, "\"armed\":0,\"active\":0")) << json;
    EXPECT_NE(nullptr, std::strstr(json, "\"matches\":1,\"mismatches\":2")) << json;
    // A marker byte: with a buffer size of 0 not even a terminator may be written.
    json[0] = 'z';
    cdrom_warm_route_stats_json(json, 0);
    EXPECT_EQ('z', json[0]);
}
