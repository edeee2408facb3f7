// A guest program drives the drive through the bus: commands, interrupt flags
// and DMA channel 3, run by the interpreter with real device catch-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/cpu/interp_block.h"
#include "runtime/core/memory/memory.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/devices/timers/timers.h"
#include "tests/runtime/core/cpu/interp_harness.h"
#include "tests/support/disc_writer.h"

using namespace kelvane_test;

class CdromGuest : public interp_test::InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        // Earlier tests move guest time by hand; device catch-up starts again at 0.
        psx_cycles_reset_for_boot();
        cdrom_power_on_reset();
        timers_power_on_reset();  // a cached run counts as the uncached one did
    }
};

TEST_F(CdromGuest, InitSetlocSeekReadDeliversSectorsByDma) {
    const std::string dir = test_out_dir();
    const auto sectors = build_iso_sectors(sample_iso_files(), "GUEST", 8);
    ASSERT_TRUE(write_raw_image(dir + "/disc.bin", sectors));
    dma_init();
    cdrom_init((dir + "/disc.bin").c_str());
    // The timing log counts on across runs, so the records of this read are addressed from the
    // total taken before it.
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
    // The second sector lies 0x800 = 2048 bytes after the first, so the guest's two DMA transfers
    // fill one continuous buffer.
    EXPECT_EQ(0, std::memcmp(ram + 0x110800, sectors[17].data(), 2048));

    // The two sectors were produced one single-speed sector time apart.
    ASSERT_GE(cdrom_timing_total(), timing_before + 2);
    CdromTimingRecord a, b;
    ASSERT_EQ(1, cdrom_timing_record(timing_before, &a));
    ASSERT_EQ(1, cdrom_timing_record(timing_before + 1, &b));
    EXPECT_EQ(16, a.lba);
    EXPECT_EQ(17, b.lba);
    // One sector at single speed is 33868800 / 75 = 451584 cycles.
    EXPECT_EQ(451584u, b.scheduled - a.scheduled);
    // Equal times mean that device catch-up produced the sector on its due cycle, not at some
    // later point when the guest next touched the drive.
    EXPECT_EQ(a.scheduled, a.actual);
    EXPECT_EQ(b.scheduled, b.actual);
}

// A loop calling a function whose words the drive's DMA rewrites a word at a
// time while the loop runs, through the device catch-up: the calls after the
// last word landed run the new words, the decoded-block cache on as off.
TEST_F(CdromGuest, CodeTheDriveDmaRewritesMidLoopIsSeenAtOnce) {
    const std::string dir = test_out_dir();
    auto sectors = build_iso_sectors(sample_iso_files(), "GUEST", 8);
    const uint32_t fresh[4] = {0x24020007u, 0x03E00008u, 0, 0};  // addiu v0,zero,7; jr ra; nop; nop
    std::memcpy(sectors[16].data() + 2048 - sizeof fresh, fresh, sizeof fresh);
    ASSERT_TRUE(write_raw_image(dir + "/disc.bin", sectors));
    uint32_t hot[2] = {}, cycles[2] = {};
    for (const int cached : {0, 1}) {
        SetUp();
        interp_block_cache_set_enabled(cached);
        dma_init();
        cdrom_init((dir + "/disc.bin").c_str());
        const uint32_t entry = load_guest("cd_dma_code");
        ASSERT_NE(0u, entry);
        const uint64_t before = psx_get_cycle_count();
        ASSERT_TRUE(run(entry, interp_test::k_stop, 2000000)) << "cached " << cached;
        cycles[cached] = uint32_t(psx_get_cycle_count() - before);
        EXPECT_EQ(0x600Du, result(2)) << "cached " << cached;
        EXPECT_EQ(6000u, result(0)) << "cached " << cached << ": the warm-up ran the old words";
        hot[cached] = result(1);
    }
    interp_block_cache_set_enabled(1);
    EXPECT_GT(hot[0], 3u * 3000u) << "the new words ran";
    EXPECT_LT(hot[0], 7u * 3000u) << "the words landed while the loop ran";
    EXPECT_EQ(hot[0], hot[1]) << "the cached loop saw each word when it landed";
    EXPECT_EQ(cycles[0], cycles[1]);
}

// A routine of drive port accesses that the decoded-block cache runs as
// device steps while DMA channel 3 is idle, called again between polls of
// the channel while it moves a sector from the drive (the channel reads the
// drive between events, so there the routine's stores bring every device up
// to now): the calls, the status bytes, the sector and the cycles as the
// uncached loop has them.
TEST_F(CdromGuest, PortRoutineCalledWhileTheDriveDmaRunsMatchesTheUncachedLoop) {
    const std::string dir = test_out_dir();
    const auto sectors = build_iso_sectors(sample_iso_files(), "GUEST", 8);
    ASSERT_TRUE(write_raw_image(dir + "/disc.bin", sectors));
    uint32_t calls[2] = {}, sums[2] = {};
    uint64_t cycles[2] = {};
    for (const int cached : {0, 1}) {
        SetUp();
        interp_block_cache_set_enabled(cached);
        dma_init();
        cdrom_init((dir + "/disc.bin").c_str());
        const uint32_t entry = load_guest("cd_dma_ports");
        ASSERT_NE(0u, entry);
        const uint64_t before = psx_get_cycle_count();
        ASSERT_TRUE(run(entry, interp_test::k_stop, 2000000)) << "cached " << cached;
        cycles[cached] = psx_get_cycle_count() - before;
        EXPECT_EQ(0x600Du, result(2)) << "cached " << cached;
        calls[cached] = result(0);
        sums[cached] = result(1);
        EXPECT_EQ(0, std::memcmp(memory_get_ram_ptr() + 0x110000, sectors[16].data(), 2048)) << "cached " << cached;
        // The routine's four stores a call: the idle loop's quiet ones, the
        // busy loop's not (the rest of the program stores fewer than 40 times).
        if (cached) {
            EXPECT_GT(g_interp_block_stats.quiet_stores, 4u * 2000u * 9u / 10u) << "the idle loop's stores were quiet";
            EXPECT_LT(g_interp_block_stats.quiet_stores, 4u * 2000u + 40u) << "the busy loop's were not";
        }
    }
    interp_block_cache_set_enabled(1);
    EXPECT_GE(calls[0], 10u) << "the routine ran while the channel moved the sector";
    EXPECT_EQ(calls[0], calls[1]);
    EXPECT_EQ(sums[0], sums[1]);
    EXPECT_EQ(cycles[0], cycles[1]);
}

namespace {
struct GuestRecord {
    uint8_t type;
    std::vector<uint8_t> response;
};
// The 8-byte records cd_lid keeps: type, length, up to six response bytes.
GuestRecord guest_record(uint32_t address) {
    // The mask drops the segment bits and keeps the offset into the 2 MB of RAM: 0x80100010
    // becomes 0x100010.
    const uint8_t* p = memory_get_ram_ptr() + (address & 0x1FFFFF);
    // The length is capped at the six bytes a record has room for; a larger one would read into
    // the next record.
    return {p[0], std::vector<uint8_t>(p + 2, p + 2 + std::min<int>(p[1], 6))};
}
// EXPECT_EQ needs this to compare whole records, and the stream operator below lets a failure
// print as "INT5 [ 11 8 ]" and not as raw bytes.
bool operator==(const GuestRecord& a, const GuestRecord& b) { return a.type == b.type && a.response == b.response; }
std::ostream& operator<<(std::ostream& o, const GuestRecord& r) {
    o << "INT" << int(r.type) << " [";
    for (uint8_t b : r.response) o << ' ' << std::hex << int(b);
    return o << " ]";
}
}  // namespace

// The host opens the shell before the guest starts and lets two seconds pass
// between the program's two phases.
TEST_F(CdromGuest, LidOpenAndCloseSeenThroughThePorts) {
    // The guest runs twice from the same entry point. The first run records what an open shell
    // looks like, and the second, after the host has moved the clock, records the return to normal
    // reading.
    const std::string dir = test_out_dir();
    const auto sectors = build_iso_sectors(sample_iso_files(), "GUEST", 8);
    ASSERT_TRUE(write_raw_image(dir + "/disc.bin", sectors));
    dma_init();
    cdrom_init((dir + "/disc.bin").c_str());
    debug_force_cd_reinsert();

    const uint32_t entry = load_guest("cd_lid");
    ASSERT_NE(0u, entry);
    ASSERT_TRUE(run(entry, interp_test::k_stop, 2000000));
    EXPECT_EQ(0x600Du, result(0));
    // Records are 8 bytes apart from offset 0x10. The shell's own INT5 comes first, then a status
    // reply with the shell bit set, then a command refused with INT5 because the shell is open.
    const std::vector<GuestRecord> open = {{5, {0x11, 0x08}}, {3, {0x11}}, {5, {0x11}}};
    for (size_t i = 0; i < open.size(); ++i)
        EXPECT_EQ(open[i], guest_record(interp_test::k_results + 0x10 + 8 * uint32_t(i))) << i;

    psx_cycle_count += 67737600 + 1000;  // the shell closes on its own
    // This word tells the guest which phase to run. It must be written before the second run,
    // since the entry address is the same.
    interp_test::put_words(interp_test::k_results + 0x100, {1});
    ASSERT_TRUE(run(entry, interp_test::k_stop, 4000000));
    EXPECT_EQ(0x600Du, result(1));
    // The status bytes trace the recovery: 0x12 still carries the shell bit, 0x02 is the motor
    // alone, 0x22 adds the reading bit, INT1 brings the data, and 0x02 shows that reading has
    // stopped.
    const std::vector<GuestRecord> closed = {
        {3, {0x12}}, {3, {0x02}}, {3, {0x22}}, {1, {0x22}}, {3, {0x02}},
    };
    for (size_t i = 0; i < closed.size(); ++i)
        EXPECT_EQ(closed[i], guest_record(interp_test::k_results + 0x110 + 8 * uint32_t(i))) << i;
}

// Disc 1's sector, then the host swaps to disc 2 while the stream runs: the
// guest sees the shell open and close and reads disc 2's bytes at the same LBA.
TEST_F(CdromGuest, DiscSwapThroughTheShellMidRun) {
    const std::string dir = test_out_dir();
    const auto one = build_iso_sectors(sample_iso_files(), "DISC ONE", 8);
    const auto two = build_iso_sectors(sample_iso_files(), "DISC TWO", 8);
    // The discs differ in their volume names, which are stored in sector 16. Without a difference
    // there, the final comparison could not tell which disc was read.
    ASSERT_NE(one[16], two[16]);
    ASSERT_TRUE(write_raw_image(dir + "/one.bin", one));
    // Disc 2 is a cooked image while disc 1 is raw, so the swap also changes the sector format
    // under the running guest.
    ASSERT_TRUE(write_cooked_image(dir + "/two.iso", two));
    const std::string p1 = dir + "/one.bin", p2 = dir + "/two.iso";
    const char* roster[] = {p1.c_str(), p2.c_str()};
    dma_init();
    cdrom_init(p1.c_str());
    cdrom_disc_roster_set(roster, 2, 1);

    const uint32_t entry = load_guest("cd_swap");
    ASSERT_NE(0u, entry);
    ASSERT_TRUE(run(entry, interp_test::k_stop, 2000000));
    ASSERT_EQ(0x600Du, result(0));
    EXPECT_EQ((GuestRecord{3, {0x22}}), guest_record(interp_test::k_results + 0x10));
    EXPECT_EQ((GuestRecord{1, {0x22}}), guest_record(interp_test::k_results + 0x18));
    // The swap has to hit an active stream, so the test stops here if the first phase has already
    // ended it.
    ASSERT_EQ(1, cdrom_data_read_active());  // the stream still runs

    ASSERT_EQ(1, cdrom_disc_select(2));
    EXPECT_EQ(2, cdrom_disc_selected());
    interp_test::put_words(interp_test::k_results + 0x100, {1});
    ASSERT_TRUE(run(entry, interp_test::k_stop, 2000000));
    ASSERT_EQ(0x600Du, result(1));
    const std::vector<GuestRecord> open = {{5, {0x11, 0x08}}, {3, {0x11}}, {5, {0x11}}};
    for (size_t i = 0; i < open.size(); ++i)
        EXPECT_EQ(open[i], guest_record(interp_test::k_results + 0x110 + 8 * uint32_t(i))) << i;

    // Only the clock is moved; the drive catches up when the guest runs again. The extra 1000
    // cycles put the time clearly past the closing.
    psx_cycle_count += 67737600 + 1000;  // the shell closes on its own
    interp_test::put_words(interp_test::k_results + 0x100, {2});
    ASSERT_TRUE(run(entry, interp_test::k_stop, 4000000));
    ASSERT_EQ(0x600Du, result(2));
    const std::vector<GuestRecord> closed = {{3, {0x12}}, {3, {0x02}}, {3, {0x22}}, {1, {0x22}}, {3, {0x02}}};
    for (size_t i = 0; i < closed.size(); ++i)
        EXPECT_EQ(closed[i], guest_record(interp_test::k_results + 0x210 + 8 * uint32_t(i))) << i;

    const uint8_t* ram = memory_get_ram_ptr();
    // The guest reads LBA 16 both times but into separate buffers, so the first disc's bytes
    // survive for this check.
    EXPECT_EQ(0, std::memcmp(ram + 0x110000, one[16].data(), 2048));
    EXPECT_EQ(0, std::memcmp(ram + 0x110800, two[16].data(), 2048));
}

// Reports come on every sector whose frame number ends in 0: ten sectors
// apart, five across a second's boundary (frame 70 to frame 0).
TEST_F(CdromGuest, PlaysCdAudioAndReadsReportsThatAdvance) {
    const std::string dir = test_out_dir();
    const auto sectors = build_iso_sectors(sample_iso_files(), "GUEST", 8);
    // The audio track begins right after the data track, so its first LBA equals the number of
    // data sectors. The audio content is generated from the LBA, which is why the writer needs the
    // start too.
    const uint32_t start = uint32_t(sectors.size());
    constexpr uint32_t k_track_sectors = 40;
    ASSERT_TRUE(write_raw_image(dir + "/data.bin", sectors));
    ASSERT_TRUE(write_audio_track(dir + "/a2.bin", start, k_track_sectors));
    ASSERT_TRUE(write_text(dir + "/play.cue",
                           "FILE \"data.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
                           "FILE \"a2.bin\" BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"));
    dma_init();
    cdrom_init((dir + "/play.cue").c_str());

    const uint32_t entry = load_guest("cd_play");
    ASSERT_NE(0u, entry);
    ASSERT_TRUE(run(entry, interp_test::k_stop, 40000000));
    EXPECT_EQ(0x600Du, result(2));
    EXPECT_EQ(4u, result(1));  // the end of the track

    std::vector<uint32_t> want;
    for (uint32_t lba = start; lba < start + k_track_sectors; ++lba)
        if ((lba + 150) % 75 % 10 == 0) want.push_back(lba);
    // This has to be an assertion: the guest's count bounds the loop below, which reads that many
    // records from RAM.
    ASSERT_EQ(want.size(), result(0));
    // Turns a BCD byte into its value: 0x59 gives 5 * 10 + 9 = 59.
    auto plain = [](uint8_t b) { return uint32_t(b >> 4) * 10 + (b & 15); };
    std::vector<uint32_t> got;
    for (uint32_t i = 0; i < result(0); ++i) {
        const uint8_t* r = memory_get_ram_ptr() + 0x100010 + 8 * i;
        EXPECT_EQ(0x82, r[0]) << i;
        EXPECT_EQ(0x02, r[1]) << i;
        EXPECT_EQ(0x01, r[2]) << i;
        // Bit 7 of the seconds byte marks a track-relative time, so it is masked off before
        // decoding. An absolute 00:02:20 is 170 frames, or LBA 20; a relative 00:00:20 is the
        // track's start plus 20.
        const bool relative = r[4] & 0x80;
        const uint32_t msf = plain(r[3]) * 4500 + plain(r[4] & 0x7F) * 75 + plain(r[5]);
        const uint32_t lba = relative ? start + msf : msf - 150;
        // The form follows from the sector itself: an odd tens digit of the absolute frame number
        // means relative, so frame 10 is relative and frame 20 absolute.
        EXPECT_EQ(relative, (lba + 150) % 75 / 10 % 2 == 1) << i;
        got.push_back(lba);
        const auto sector = make_audio_sector(lba);
        int32_t peak = 0;
        for (int k = 0; k < 588; ++k) {
            int16_t v;
            // A stereo frame takes 4 bytes with the left sample first, so a step of 4 visits the
            // left channel alone.
            std::memcpy(&v, sector.data() + 4 * k, 2);
            peak = std::max<int32_t>(peak, std::abs(int32_t(v)));
        }
        // A sample of -32768 has magnitude 32768, one more than the report can carry, hence the
        // cap at 0x7FFF. The peak is stored low byte first.
        EXPECT_EQ(uint32_t(std::min(peak, 0x7FFF)), uint32_t(r[6] | r[7] << 8)) << i;
    }
    EXPECT_EQ(want, got);
    // Makes sure the shorter gap of five sectors really occurs; otherwise the loop below could
    // pass without having tested it.
    ASSERT_TRUE(std::any_of(want.begin(), want.end(), [](uint32_t l) { return (l + 150) % 75 == 70; }))
        << "the track should cross a second's boundary";
    for (size_t i = 1; i < got.size(); ++i) {
        const uint32_t frame = (got[i - 1] + 150) % 75;
        EXPECT_EQ(frame == 70 ? 5u : 10u, got[i] - got[i - 1]) << i;
    }
}

// A guest's read of a drive port after a stretch with no device access: the
// response FIFO, like the status and flag ports, answers without bringing
// the drive up to now while its reads are untimed (the drive stays where the
// acknowledge left it), and with it while they are not (the shell open with
// its close pending); the data FIFO always takes the catch-up.
TEST_F(CdromGuest, ADrivePortReadCatchesTheDriveUpOnlyWhereItsAnswerDependsOnIt) {
    struct Case {
        const char* name;
        uint32_t phase;
        bool open;        // the host opens the shell first
        bool caught_up;   // the read leaves the drive at its count
        uint32_t answer;  // the byte the read returns
    };
    const Case cases[] = {
        {"response FIFO, reads untimed", 0, false, false, 0},
        {"response FIFO, the shell's close pending", 1, true, true, 0},
        {"data FIFO", 2, false, true, 0},
    };
    const std::string dir = test_out_dir();
    ASSERT_TRUE(write_raw_image(dir + "/disc.bin", build_iso_sectors(sample_iso_files(), "GUEST", 8)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        psx_cycles_reset_for_boot();
        cdrom_power_on_reset();
        timers_power_on_reset();
        std::memset(memory_get_ram_ptr() + 0x100000, 0, 0x200);
        dma_init();
        cdrom_init((dir + "/disc.bin").c_str());
        if (c.open) debug_force_cd_reinsert();
        const uint32_t entry = load_guest("cd_response_reads");
        ASSERT_NE(0u, entry);
        interp_test::put_words(interp_test::k_results + 0x100, {c.phase});
        ASSERT_TRUE(run(entry, interp_test::k_stop, 200000));
        ASSERT_EQ(0x600Du, result(0));
        EXPECT_EQ(c.answer, result(2));
        if (c.open) EXPECT_EQ((GuestRecord{5, {0x11, 0x08}}), guest_record(interp_test::k_results + 0x10));
        else EXPECT_EQ((GuestRecord{3, {0x02}}), guest_record(interp_test::k_results + 0x10));
        // The wait alone is over 600 cycles; the read and the stores after it a few.
        const uint64_t behind = psx_get_cycle_count() - psx_devices_advanced_to(PSX_LEAD_CDROM);
        if (c.caught_up) EXPECT_LT(behind, 40u);
        else EXPECT_GT(behind, 600u);
    }
}
