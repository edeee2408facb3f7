// Resident reads, the post-load boost and the timing statistics.
#include <cstring>
#include <string>

#include "runtime/diag/hooks.h"
#include "runtime/cdrom/drive/cdrom_internal.h"
#include "tests/runtime/cdrom/drive/cdrom_test_support.h"

using namespace cdtest;

namespace {

// Stands in for the caller's side of cdrom_resident_complete_read: it counts how often the
// callback runs and carries the answer it gives, so a test can accept or refuse the commit.
struct Commit {
    int calls = 0;
    int answer = 1;
};
// `arg` must point to a Commit, the last argument the tests hand to cdrom_resident_complete_read.
int commit(void* arg) {
    auto* c = static_cast<Commit*>(arg);
    ++c->calls;
    return c->answer;
}

class CdromResident : public DriveTest {
protected:
    // Mode, Setloc to `lba`, ReadN: the stream runs, every reply taken.
    void start_stream(uint8_t mode, uint32_t lba) {
        mount_raw();
        ask(0x0E, {mode});
        setloc_lba(lba);
        ask(0x06);
        // A failed ASSERT leaves only this helper, not the test that called it, so the test body
        // still runs on.
        ASSERT_EQ(0, irq_flag());
    }
    // The whole machine state as bytes, used to prove that a refused call changed nothing and to
    // read the ring indexes by offset.
    std::vector<uint8_t> section() {
        std::vector<uint8_t> s(cdrom_snapshot_bytes());
        cdrom_snapshot_write(s.data());
        return s;
    }
    static int32_t word(const std::vector<uint8_t>& s, size_t at) {
        // Little-endian. Each byte is widened to unsigned before the shift, so a top byte of 0x80
        // or more does not overflow a signed int.
        return int32_t(uint32_t(s[at]) | uint32_t(s[at + 1]) << 8 | uint32_t(s[at + 2]) << 16 |
                       uint32_t(s[at + 3]) << 24);
    }
    CdromDebugSnapshot snap() {
        CdromDebugSnapshot s;
        cdrom_debug_snapshot(&s);
        return s;
    }
};

}  // namespace

TEST_F(CdromResident, CompleteReadLeavesTheLastSectorInTheFifo) {
    struct Case {
        uint8_t mode;
        // With mode bit 0x20 the FIFO holds 2340 bytes and the read stops after 12 bytes of
        // headers plus 2048 of user data, at 2060, leaving 280 unread. Without it the 2048 bytes
        // are used up.
        int32_t size, position;
    } cases[] = {{0x80, 2048, 2048}, {0xA0, 2340, 2060}};
    for (const Case& c : cases) {
        start_stream(c.mode, 20);
        Commit k;
        // First LBA 20 and count 3 cover 20, 21 and 22, so the data offered is that of sector 22
        // and the next ReadN delivers 23.
        ASSERT_EQ(1, cdrom_resident_complete_read(20, 3, sectors[22].data(), commit, &k)) << int(c.mode);
        EXPECT_EQ(1, k.calls);
        const std::vector<uint8_t> s = section();
        EXPECT_EQ(3, word(s, 4939));  // ring read
        EXPECT_EQ(3, word(s, 4943));  // ring write
        const CdromDebugSnapshot d = snap();
        EXPECT_EQ(0, d.reading);
        EXPECT_EQ(c.size, d.fifo_size);
        EXPECT_EQ(c.position, d.fifo_position);
        EXPECT_EQ(22, d.last_lba);
        EXPECT_EQ(1, d.last_have_raw);
        EXPECT_EQ(22, cdrom_get_delivered_lba());
        uint8_t last[2340];
        CdromLastSectorInfo info;
        ASSERT_EQ(uint32_t(c.size), cdrom_debug_copy_last_sector(0, sizeof last, last, &info));
        // In a 2340-byte sector the user data begins after the 4-byte header and 8-byte subheader.
        EXPECT_EQ(0, std::memcmp(last + (c.mode & 0x20 ? 12 : 0), sectors[22].data(), 2048));
        EXPECT_EQ(c.position < c.size ? 1 : 0, info.fifo_has_data);
        EXPECT_EQ(c.size, info.last_size);
        EXPECT_EQ(22, info.last_lba);
        // The guest's next ReadN starts where the read ended.
        ask(0x06);
        EXPECT_EQ(1, next_irq().type);
        EXPECT_EQ(23, cdrom_get_delivered_lba());
    }
}

// The accepted call is mode 0x80, first LBA 20, count 3 and the data of sector 22; each row spoils
// one condition. "other first lba" offers sector 23 because 21 + 3 - 1 = 23, so the data fits and
// only the start is wrong.
TEST_F(CdromResident, CompleteReadRefusesAnythingButAnIdlePlainStream) {
    struct Case {
        const char* what;
        uint8_t mode;
        uint32_t first, count;
        int user_lba;  // sector whose data is offered as the last one; -1: sector 22 with one byte changed
        int answer;
        bool unread_reply;
        bool no_commit;
    } cases[] = {
        {"single speed", 0x00, 20, 3, 22, 1, false, false},       {"audio mode", 0xC0, 20, 3, 22, 1, false, false},
        {"other first lba", 0x80, 21, 3, 23, 1, false, false},    {"zero count", 0x80, 20, 0, 22, 1, false, false},
        {"past the disc", 0x80, 20, 100000, 22, 1, false, false}, {"other data", 0x80, 20, 3, -1, 1, false, false},
        {"commit refuses", 0x80, 20, 3, 22, 0, false, false},     {"reply unread", 0x80, 20, 3, 22, 1, true, false},
        {"no commit", 0x80, 20, 3, 22, 1, false, true},
    };
    for (const Case& c : cases) {
        start_stream(c.mode, 20);
        if (c.unread_reply) command(0x01);
        // Taken after the optional extra command, so the comparison below covers the refused call
        // alone.
        const std::vector<uint8_t> before = section();
        Commit k;
        k.answer = c.answer;
        std::vector<uint8_t> user = sectors[size_t(c.user_lba < 0 ? 22 : c.user_lba)];
        if (c.user_lba < 0) user[100] ^= 1;
        EXPECT_EQ(0, cdrom_resident_complete_read(c.first, c.count, user.data(), c.no_commit ? nullptr : commit, &k))
            << c.what;
        // A refusal must leave every saved byte as it was, even when the callback itself was asked
        // and answered 0.
        EXPECT_EQ(before, section()) << c.what;
        EXPECT_EQ(1, snap().reading) << c.what;
        // Clears the reply left by the "reply unread" row, as start_stream expects no flag to be
        // pending.
        response();
        ack();
    }
}

TEST_F(CdromResident, FeedDeliversTheSectorAsTheDiscWould) {
    start_stream(0x80, 20);
    EXPECT_EQ(0, cdrom_resident_feed_sector(21, sectors[21].data()));  // not the read position
    std::vector<uint8_t> other = sectors[20];
    // The very last byte differs, so a comparison that stopped short of 2048 bytes would let this
    // sector through.
    other[2047] ^= 1;
    EXPECT_EQ(0, cdrom_resident_feed_sector(20, other.data()));  // other bytes
    ASSERT_EQ(1, cdrom_resident_feed_sector(20, sectors[20].data()));
    EXPECT_EQ(20, cdrom_get_delivered_lba());
    EXPECT_EQ(0, cdrom_resident_feed_sector(21, sectors[21].data()));  // INT1 not yet taken
    const Irq i = next_irq();
    EXPECT_EQ(1, i.type);
    port(0, 0);
    port(3, 0x80);
    // The FIFO has to be emptied, not just the INT1 acknowledged, before sector 21 can be fed.
    for (int k = 0; k < 2048; ++k) ASSERT_EQ(sectors[20][size_t(k)], rd(2)) << k;
    port(3, 0x00);
    ASSERT_EQ(1, cdrom_resident_feed_sector(21, sectors[21].data()));
    CdromTimingRecord r;
    ASSERT_EQ(1, cdrom_timing_record(cdrom_timing_total() - 1, &r));
    EXPECT_EQ(21, r.lba);
    // Both bits of 0x11 must be set; the mask leaves the other flag bits unchecked.
    EXPECT_EQ(0x11, r.flags & 0x11);
}

TEST_F(CdromResident, FeedAfterAWholeSectorTailOnlyForTheNextLbaInMode0xA0) {
    start_stream(0xA0, 20);
    ASSERT_EQ(1, cdrom_resident_feed_sector(20, sectors[20].data()));
    EXPECT_EQ(1, next_irq().type);
    port(0, 0);
    port(3, 0x80);
    for (int k = 0; k < 2060; ++k) rd(2);  // header, subheader and user data; 280 bytes stay
    EXPECT_EQ(2060, snap().fifo_position);
    std::vector<uint8_t> other = sectors[21];
    // One changed bit in the user data is still refused, so the allowance for an unread tail does
    // not skip the data comparison.
    other[5] ^= 0x40;
    EXPECT_EQ(0, cdrom_resident_feed_sector(21, other.data()));
    EXPECT_EQ(1, cdrom_resident_feed_sector(21, sectors[21].data()));
    EXPECT_EQ(1, next_irq().type);

    // The same tail in mode 0x80 + whole sector off is no tail at all.
    start_stream(0x80, 20);
    ASSERT_EQ(1, cdrom_resident_feed_sector(20, sectors[20].data()));
    next_irq();
    port(0, 0);
    port(3, 0x80);
    // 48 of the 2048 bytes are left, and they are user data, so the next feed is refused.
    for (int k = 0; k < 2000; ++k) rd(2);
    EXPECT_EQ(0, cdrom_resident_feed_sector(21, sectors[21].data()));
}

TEST_F(CdromResident, PostLoadBoostShortensWaitsFor180Vblanks) {
    mount_raw();
    command(0x1E);  // ReadTOC: the second reply 30,000,000 cycles away
    response();
    ack();
    // A reply is pending, but without an open boost window it does not count as a wait.
    EXPECT_EQ(0, cdrom_savestate_cd_wait_active());
    cdrom_accelerate_after_savestate();
    EXPECT_EQ(180, cdrom_savestate_boost_vblanks_remaining());
    EXPECT_EQ(1, cdrom_savestate_cd_wait_active());
    EXPECT_EQ(4096, snap().cycles_to_pending);
    EXPECT_EQ(2, next_irq().type);
    EXPECT_EQ(0, cdrom_savestate_cd_wait_active());  // nothing left to wait for

    // A read started inside the window has its first sector brought forward.
    ask(0x0E, {0x00});
    setloc_lba(20);
    ask(0x06);
    EXPECT_EQ(903168, snap().read_delay);
    // The cap on a read delay is applied at the vblank, not when ReadN is issued. This call also
    // uses up one of the 180, and the 178 below leave 1.
    cdrom_savestate_boost_vblank();
    EXPECT_EQ(4096, snap().read_delay);
    EXPECT_EQ(1, cdrom_savestate_cd_wait_active());
    EXPECT_LE(next_irq().waited, 4096u);
    for (int v = 0; v < 178; ++v) cdrom_savestate_boost_vblank();
    EXPECT_EQ(1, cdrom_savestate_boost_vblanks_remaining());
    cdrom_savestate_boost_vblank();
    EXPECT_EQ(0, cdrom_savestate_boost_vblanks_remaining());
    EXPECT_EQ(0, cdrom_savestate_cd_wait_active());
    // Takes one more sector so that the delay examined next was set after the window ended.
    next_irq();
    const int32_t delay = snap().read_delay;
    EXPECT_GT(delay, 4096);
    cdrom_savestate_boost_vblank();  // the window is over: no cap
    EXPECT_EQ(delay, snap().read_delay);
}

TEST_F(CdromResident, TimingStatisticsBinLatenessAndCountProbes) {
    start_stream(0x80, 20);
    // Drops what start_stream recorded, so the ReadN after the Pause is the one counted as a
    // stream start.
    cdrom_timing_reset();
    ask(0x09);  // Pause: one probe with its wait
    next_irq();
    ask(0x06);
    // The first sector 64 cycles late, the second 65.
    for (uint32_t late : {64u, 65u}) {
        // The cycle counter and the drive jump past the deadline in a single step, so the drive
        // sees the sector exactly `late` cycles overdue.
        const uint32_t step = uint32_t(snap().read_delay) + late;
        psx_cycle_count += step;
        cdrom_advance(step);
        ASSERT_EQ(1, irq_flag());
        response();
        ack();
    }
    char json[2048];
    cdrom_timing_stats_json(json, sizeof json);
    const std::string s = json;
    // The average of 64 and 65 is cut to 64. The bins show an inclusive edge: 64 cycles falls in
    // the second bin, 65 in the third.
    for (const char* part : {"\"stream_starts\":1,\"records\":2,\"dropped\":0,\"data_sectors\":2,\"schedule_exact\":0,"
                             "\"schedule_early\":0,\"schedule_late\":2,\"late_cycles_avg\":64,\"late_cycles_max\":65,"
                             "\"late_bins\":[0,1,1,0,0],\"irq_armed\":2,\"arm_delay_avg\":0,",
                             "\"pended\":0,\"lost\":0,\"dma_refills\":0,", "\"read_start_count\":1,",
                             "\"pause_count\":1,", "\"seek_count\":0,\"seek_cycles\":0,"})
        EXPECT_NE(std::string::npos, s.find(part)) << part << "\n" << s;
    // The text is a run of members without enclosing braces, to be placed inside a larger object.
    EXPECT_EQ('"', s[0]);
    EXPECT_NE('}', s.back());
    char small[8];
    std::memset(small, 'x', sizeof small);
    // A size of zero must write nothing, and a null buffer must be tolerated.
    cdrom_timing_stats_json(small, 0);
    EXPECT_EQ('x', small[0]);
    cdrom_timing_stats_json(nullptr, 100);
}

TEST_F(CdromResident, TimingRecordsAreHeldFor4096Sequences) {
    // With 4100 records made, sequences 4 to 4099 are held: 3 has been overwritten and 4100 does
    // not exist yet. The LBA equals the sequence number, which shows that the right slot is read.
    for (int i = 0; i < 4100; ++i) Kelvane::cd_timing_begin_sector(i);
    const uint64_t total = cdrom_timing_total();
    CdromTimingRecord r;
    EXPECT_EQ(1, cdrom_timing_record(total - 4096, &r));
    EXPECT_EQ(int32_t(total - 4096), r.lba);
    EXPECT_EQ(0, cdrom_timing_record(total - 4097, &r));
    EXPECT_EQ(0, cdrom_timing_record(total, &r));
    EXPECT_EQ(1, cdrom_timing_record(total - 1, nullptr));
}

TEST_F(CdromResident, BurstsComeNewestFirst) {
    start_stream(0x80, 20);
    g_frame_count = 10;
    next_irq();
    // The jump from frame 10 to 100 starts a new burst, while the two sectors taken at frame 100
    // share one.
    g_frame_count = 100;
    next_irq();
    next_irq();
    CdromBurstRecord b[4];
    ASSERT_EQ(2u, cdrom_get_bursts(b, 4));
    EXPECT_EQ(100, b[0].first_frame);
    EXPECT_EQ(2, b[0].sectors);
    EXPECT_EQ(10, b[1].first_frame);
    EXPECT_EQ(1u, cdrom_get_bursts(b, 1));
    EXPECT_EQ(100, b[0].first_frame);
    EXPECT_EQ(0u, cdrom_get_bursts(nullptr, 4));
    // The frame counter is a global, so it is put back for the tests that follow.
    g_frame_count = 0;
}

TEST_F(CdromResident, CopyLastSectorStaysInsideTheSector) {
    start_stream(0x80, 20);
    next_irq();
    uint8_t out[64];
    CdromLastSectorInfo info;
    EXPECT_EQ(28u, sizeof info);
    // Only 2048 - 2032 = 16 of the 64 bytes asked for exist, so the copy is cut there; an offset
    // of 2048 yields none.
    EXPECT_EQ(16u, cdrom_debug_copy_last_sector(2032, 64, out, &info));
    EXPECT_EQ(0, std::memcmp(out, sectors[20].data() + 2032, 16));
    EXPECT_EQ(0u, cdrom_debug_copy_last_sector(2048, 64, out, &info));
    EXPECT_EQ(0u, cdrom_debug_copy_last_sector(0, 64, nullptr, &info));
    EXPECT_EQ(20, info.last_lba);
    EXPECT_EQ(2048, info.last_size);
    EXPECT_EQ(0x80, info.last_mode);
}
