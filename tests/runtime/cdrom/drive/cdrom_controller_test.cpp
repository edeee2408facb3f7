#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "runtime/cdrom/drive/cdrom_internal.h"
#include "runtime/core/timing/irq.h"
#include "runtime/diag/hooks.h"
#include "tests/runtime/cdrom/drive/cdrom_test_support.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"

using namespace cdtest;
using namespace kelvane_test;

class CdromController : public ::testing::Test {
protected:
    void SetUp() override {
        cdrom_power_on_reset();
        dir = test_out_dir();
        auto sectors = build_iso_sectors(sample_iso_files(), "CDTEST", 40);
        write_raw_image(dir + "/disc.bin", sectors);
        // The clock starts at a fixed nonzero value, so delays are checked as differences from it
        // and not as absolute cycle counts.
        psx_cycle_count = 1000;
        cdrom_init((dir + "/disc.bin").c_str());
        i_stat = 0;
    }
    void TearDown() override { cdrom_init(nullptr); }
    std::string dir;
};

// A poll's repeated reads of the status and flag ports leave what as many
// reads one by one leave: the answers, the drive, the trace's records while
// it records and the starved-ring count while data is requested.
TEST_F(CdromController, RepeatedReadsLeaveWhatAsManyReadsLeave) {
    const auto starved_count = [] {
        CdromDebugSnapshot s{};
        cdrom_debug_snapshot(&s);
        return s.ring_starved;
    };
    struct Case {
        uint32_t port;
        bool recording, request;
    };
    for (const Case c : {Case{0, false, false}, Case{0, true, false}, Case{0, false, true}, Case{0, true, true},
                         Case{3, false, false}, Case{3, true, false}}) {
        uint64_t traces[2], starved[2];
        uint8_t answer[2];
        for (int way = 0; way < 2; ++way) {
            cdrom_diag_record(c.recording);
            cdrom_debug_clear_trace();
            command(0x01);
            if (c.request) {
                port(0, 0);
                port(3, 0x80);  // want data: the status reads look for a starved ring
            }
            port(0, 1);
            const uint64_t traces_in = cdrom_debug_get_trace(nullptr), starved_in = starved_count();
            const uint32_t a = 0x1F801800u + c.port;
            if (way == 0) {
                for (int i = 0; i < 40; ++i) cdrom_read(a);
            } else {
                cdrom_reads_repeated(a, 40);
            }
            answer[way] = rd(c.port);
            traces[way] = cdrom_debug_get_trace(nullptr) - traces_in;
            starved[way] = starved_count() - starved_in;
            ack();
        }
        const std::string name = "port " + std::to_string(c.port) + (c.recording ? " recording" : "") +
                                 (c.request ? " requesting data" : "");
        EXPECT_EQ(answer[0], answer[1]) << name;
        EXPECT_EQ(traces[0], traces[1]) << name;
        EXPECT_EQ(starved[0], starved[1]) << name;
        if (c.recording) {
            EXPECT_GE(traces[1], 40u) << name << ": each read left its record";
        }
    }
    cdrom_diag_record(0);
}

// The first INT3 stays latched, so the second command shows as busy in status bit 7 and the first
// response remains readable. The acknowledge alone releases the queued command; the test advances
// no time in between.
TEST_F(CdromController, CommandDuringUnacknowledgedIrqIsQueued) {
    command(0x01);
    EXPECT_EQ(3, irq_flag());
    command(0x19, {0x20});
    EXPECT_TRUE(rd(0) & 0x80);  // queued command waits
    EXPECT_EQ(std::vector<uint8_t>({0x02}), response());
    ack();
    EXPECT_FALSE(rd(0) & 0x80);
    EXPECT_EQ(3, irq_flag());
    EXPECT_EQ(std::vector<uint8_t>({0x94, 0x09, 0x19, 0xC0}), response());  // Test 0x20: no status byte
}

TEST_F(CdromController, NewCommandCancelsOutstandingSecondResponse) {
    command(0x0A);  // Init: INT2 after 131072 cycles
    ack();
    command(0x01);  // Getstat cancels it
    ack();
    // 200000 cycles go well past Init's 131072, so an INT2 that had survived the second command
    // would be latched by now.
    advance(200000);
    EXPECT_EQ(0, irq_flag());
}

TEST_F(CdromController, SetlocValidationAndTarget) {
    // The bytes are BCD minute, second and frame, and LBA 0 lies 150 frames in: 2 * 75 + 0 - 150 =
    // 0.
    command(0x02, {0x00, 0x02, 0x00});
    EXPECT_EQ(3, irq_flag());
    EXPECT_EQ(0, cdrom_get_setloc_lba());
    ack();
    // 0x1A has a low digit above 9, so it is not BCD. The command fails with INT5 and leaves the
    // earlier target in place.
    command(0x02, {0x1A, 0x00, 0x00});
    EXPECT_EQ(5, irq_flag());
    EXPECT_EQ(std::vector<uint8_t>({0x03, 0x10}), response());
    EXPECT_EQ(0, cdrom_get_setloc_lba());
    ack();
    command(0x02, {0x00, 0x02});  // too few bytes: nothing changes
    EXPECT_EQ(3, irq_flag());
    ack();
}

TEST_F(CdromController, GetlocPWithoutAudio) {
    command(0x02, {0x00, 0x02, 0x10});
    ack();
    command(0x15);  // SeekL moves the read position
    ack();
    wait_irq();
    ack();
    command(0x11);
    const auto r = response();
    ASSERT_EQ(8u, r.size());
    EXPECT_EQ(0x01, r[0]);
    EXPECT_EQ(0x01, r[1]);
    // Ten frames into the track, the relative time is 00:00:10, and the absolute time adds the two
    // seconds before LBA 0.
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0x00, 0x10}), std::vector<uint8_t>(r.begin() + 2, r.begin() + 5));
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0x02, 0x10}), std::vector<uint8_t>(r.begin() + 5, r.end()));
}

TEST_F(CdromController, PartialAcknowledgeKeepsTheLatch) {
    cdrom_write(0x1F801800, 1);
    command(0x01);
    advance(6000);
    EXPECT_TRUE(i_stat & 4);
    // Cleared by hand so that the later check can only see a new raise, not the one from the first
    // 6000 cycles.
    i_stat = 0;
    ack(0x01);  // INT3 = bits 0 and 1: only bit 0 acknowledged
    EXPECT_EQ(2, irq_flag());
    advance(6000);
    EXPECT_FALSE(i_stat & 4);  // still latched: no second raise
    ack(0x02);
    command(0x01);
    advance(6000);
    EXPECT_TRUE(i_stat & 4);
}

TEST_F(CdromController, ResponsesReachTheControllerAfterFiveThousandCycles) {
    command(0x01);
    advance(4999);
    EXPECT_FALSE(i_stat & 4);
    advance(1);
    EXPECT_TRUE(i_stat & 4);
}

TEST_F(CdromController, PauseAtLbaZeroSingleSpeed) {
    command(0x02, {0x00, 0x02, 0x00});
    ack();
    command(0x06);
    ack();
    EXPECT_TRUE(cdrom_data_read_active());
    command(0x09);  // read position is LBA 0
    ack();
    const uint64_t start = psx_cycle_count;
    EXPECT_EQ(2249168u, wait_irq());
    EXPECT_EQ(2, irq_flag());
    EXPECT_EQ(2249168u, psx_cycle_count - start);
}

TEST_F(CdromController, ErrorsForUnassignedCommandsAndNoDisc) {
    command(0x1F);
    EXPECT_EQ(5, irq_flag());
    EXPECT_EQ(std::vector<uint8_t>({0x03}), response());
    ack();
    cdrom_init(nullptr);
    // The image stays mounted across a null init; unmount by mounting a missing path.
    cdrom_init((dir + "/missing.bin").c_str());
    struct Case {
        uint8_t cmd;
        // A failed command still replies with its status byte. 0x15 is 0x11 with bit 2 also set,
        // and only command 0x14 adds a second byte here.
        std::vector<uint8_t> reply;
    } cases[] = {{0x06, {0x11}}, {0x14, {0x11, 0x80}}, {0x15, {0x15}}, {0x03, {0x11}}};
    for (const auto& c : cases) {
        command(c.cmd);
        EXPECT_EQ(5, irq_flag()) << int(c.cmd);
        EXPECT_EQ(c.reply, response()) << int(c.cmd);
        ack();
    }
    command(0x1A);  // GetID without disc: INT3 then INT5
    ack();
    wait_irq();
    EXPECT_EQ(5, irq_flag());
    EXPECT_EQ(std::vector<uint8_t>({0x18, 0x80}), response());
}

TEST_F(CdromController, GetIdAndTrackQueries) {
    command(0x1A);
    ack();
    EXPECT_EQ(33868u, wait_irq());
    EXPECT_EQ(2, irq_flag());
    const auto id = response();
    ASSERT_EQ(8u, id.size());
    EXPECT_EQ(0x20, id[2]);
    EXPECT_EQ('S', id[4]);
    ack();
    command(0x13);
    EXPECT_EQ(std::vector<uint8_t>({0x02, 0x01, 0x01}), response());
    ack();
    // The reply holds minutes and seconds but no frames: 59 + 150 = 209 frames is 2 seconds and 59
    // frames, so the seconds byte is 2.
    command(0x14, {0x00});  // lead-out of a 59-sector disc: 00:02:59 -> LBA 59 + 150
    const auto td = response();
    ASSERT_EQ(3u, td.size());
    EXPECT_EQ(0x00, td[1]);
    EXPECT_EQ(0x02, td[2]);
    ack();
}

// Status bit 4 is clear when the parameter FIFO is full and bit 3 is set when it is empty, so the
// two checks after the writes together mean full and not empty.
TEST_F(CdromController, FifoBoundsHoldWhateverTheGuestWrites) {
    for (int i = 0; i < 40; ++i) port(2, uint8_t(i));  // 17th byte onwards dropped
    EXPECT_FALSE(rd(0) & 0x10);                      // FIFO full
    EXPECT_FALSE(rd(0) & 0x08);
    for (int i = 0; i < 40; ++i) (void)rd(1);  // empty response FIFO reads 0
    EXPECT_EQ(0, rd(1));
    EXPECT_EQ(0, rd(2));  // no data
    ack(0x40);            // clears the parameter FIFO
    EXPECT_TRUE(rd(0) & 0x08);
}

// Each record holds the drive as it stood at its access, whenever the ring is
// read: records read in two turns, and the newest 65536 after the ring wrapped.
TEST_F(CdromController, TraceRecordsKeepTheDriveAsItStoodAtEachAccess) {
    using Kelvane::g_cdrom;
    struct Case {
        uint8_t index, stat, request, enable, flag, mode;
        int32_t params, resp_read, resp_count, fifo_pos, fifo_size, read_delay;
        uint8_t pending_cmd;
        int32_t pending;
        uint64_t due_in;  // cycles from now to the pending response
        int32_t reading;
        uint8_t read_cmd;
        int32_t expect_left;
    };
    const Case cases[] = {
        {0, 0x02, 0x00, 0x1F, 0, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {1, 0x22, 0x80, 0x07, 3, 0x80, 3, 1, 2, 12, 2340, 4000, 0x1A, 1, 33868, 1, 0x06, 33868},
        {3, 0x11, 0x20, 0x1F, 5, 0xA0, 16, 7, 8, 2340, 2340, -5, 0x15, 1, 0, 0, 0x1B, 0},
        {2, 0xFF, 0x80, 0x18, 0xE7, 0xFF, 255, 16, 16, 0, 2048, 0x7FFFFFFF, 0xFF, 1, 0x1FFFFFFFFull, 1, 0xFF,
         0x7FFFFFFF},
    };
    cdrom_debug_clear_trace();
    // Without a reader the drive's accesses and commands leave no record.
    cdrom_diag_record(0);
    const uint64_t commands = cdrom_debug_get_command_history(nullptr);
    command(0x01);
    ack();
    port(0, 1);
    (void)rd(1);
    Kelvane::trace_cdrom('R', 1, 2, 3);
    ASSERT_EQ(cdrom_debug_get_trace(nullptr), 0u);
    ASSERT_EQ(cdrom_debug_get_command_history(nullptr), commands);
    cdrom_diag_record(1);
    port(0, 0);
    ASSERT_EQ(cdrom_debug_get_trace(nullptr), 1u);
    cdrom_debug_clear_trace();
    const CdromTraceRecord* ring = nullptr;
    auto check = [&](uint64_t seq, const Case& c, int32_t value) {
        SCOPED_TRACE(seq);
        const CdromTraceRecord& r = ring[seq & (CDROM_RING_CAPACITY - 1)];
        EXPECT_EQ(r.seq, seq);
        EXPECT_EQ(r.kind, 'R');
        EXPECT_EQ(r.flag, 1);
        EXPECT_EQ(r.value, value);
        EXPECT_EQ(r.value2, -value);
        EXPECT_EQ(r.frame, int32_t(value + 7));
        EXPECT_EQ(r.i_stat, int32_t(0x404));
        EXPECT_EQ(r.index_reg, c.index);
        EXPECT_EQ(r.stat_reg, c.stat);
        EXPECT_EQ(r.request_reg, c.request);
        EXPECT_EQ(r.irq_enable, c.enable);
        EXPECT_EQ(r.irq_flag, c.flag);
        EXPECT_EQ(r.mode_reg, c.mode);
        EXPECT_EQ(r.param_count, uint8_t(c.params));
        EXPECT_EQ(r.response_read, uint8_t(c.resp_read));
        EXPECT_EQ(r.response_count, uint8_t(c.resp_count));
        EXPECT_EQ(r.data_fifo_has_data, c.fifo_pos < c.fifo_size);
        EXPECT_EQ(r.fifo_pos, c.fifo_pos);
        EXPECT_EQ(r.fifo_size, c.fifo_size);
        EXPECT_EQ(r.read_delay, c.read_delay);
        EXPECT_EQ(r.pending_cmd, c.pending_cmd);
        EXPECT_EQ(r.pending_active, uint8_t(c.pending));
        EXPECT_EQ(r.cycles_to_pending, c.expect_left);
        EXPECT_EQ(r.reading, uint8_t(c.reading));
        EXPECT_EQ(r.read_cmd, c.read_cmd);
    };
    const uint64_t frame = g_frame_count;
    const uint32_t stat = i_stat;
    auto record = [&](uint32_t n) {
        for (uint32_t k = 0; k < n; ++k) {
            const Case& c = cases[k % std::size(cases)];
            g_cdrom.index_reg = c.index;
            g_cdrom.stat_reg = c.stat;
            g_cdrom.request_reg = c.request;
            g_cdrom.irq_enable = c.enable;
            g_cdrom.irq_flag = c.flag;
            g_cdrom.mode_reg = c.mode;
            g_cdrom.param_count = c.params;
            g_cdrom.response_read = c.resp_read;
            g_cdrom.response_count = c.resp_count;
            g_cdrom.fifo.position = c.fifo_pos;
            g_cdrom.fifo.size = c.fifo_size;
            g_cdrom.read_delay = c.read_delay;
            g_cdrom.pending.command = c.pending_cmd;
            g_cdrom.pending.active = c.pending;
            g_cdrom.pending.due = psx_cycle_count + c.due_in;
            g_cdrom.reading = c.reading;
            g_cdrom.read_cmd = c.read_cmd;
            const uint64_t seq = cdrom_debug_get_trace(nullptr);
            g_frame_count = seq + 7;
            i_stat = 0x404;
            Kelvane::trace_cdrom('R', int32_t(seq), -int32_t(seq), 1);
        }
    };
    record(6);
    ASSERT_EQ(cdrom_debug_get_trace(&ring), 6u);
    ASSERT_NE(ring, nullptr);
    for (uint64_t s = 0; s < 6; ++s) check(s, cases[s % std::size(cases)], int32_t(s));
    record(10);  // the second turn starts at the fourth case
    ASSERT_EQ(cdrom_debug_get_trace(&ring), 16u);
    for (uint64_t s = 0; s < 16; ++s) check(s, cases[(s < 6 ? s : s - 6) % std::size(cases)], int32_t(s));
    const uint64_t wrapped = CDROM_RING_CAPACITY + 5;
    record(uint32_t(wrapped - 16));
    ASSERT_EQ(cdrom_debug_get_trace(&ring), wrapped);
    for (uint64_t s = wrapped - CDROM_RING_CAPACITY; s < wrapped; ++s)
        check(s, cases[(s < 6 ? s : s < 16 ? s - 6 : s - 16) % std::size(cases)], int32_t(s));
    cdrom_debug_clear_trace();
    ASSERT_EQ(cdrom_debug_get_trace(&ring), 0u);
    EXPECT_EQ(ring[0].seq, 0u);
    EXPECT_EQ(ring[0].kind, 0);
    g_frame_count = frame;
    i_stat = stat;
    g_cdrom = {};
    cdrom_diag_record(0);
}
