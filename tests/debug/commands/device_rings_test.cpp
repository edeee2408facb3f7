// The device ring dumps over rings filled through the devices' own recorders:
// totals, oldest, stale and wrapped slots, walk order, windows, filters, stop
// marks and the multi-line forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "debug/commands/device_text.h"
#include "debug/server/debug_server_core.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/cdrom/drive/cdrom_internal.h"
#include "runtime/devices/dma/dma_internal.h"
#include "runtime/devices/sio/sio_internal.h"
#include "runtime/devices/spu/audio_trace.h"
#include "runtime/devices/spu/spu_internal.h"
#include "runtime/diag/hooks.h"
#include "tests/debug/run_command.h"
#include "tests/support/power_on.h"

namespace {

using json_lite::Value;
using rings_test::raw;
using rings_test::run;

class DeviceRings : public testing::Test {
protected:
    void SetUp() override {
        kelvane_test::power_on_all();
        cdrom_diag_record(1);  // the dumps below are the trace's reader
    }
    void TearDown() override {
        cdrom_diag_record(0);
        debug_server_set_reply_limit_for_test(0);
        kelvane_test::power_on_all();
    }
};

// Collects one numeric key from the entries in reply order, so a comparison with its result checks
// which entries were listed and in what order at once. Rings that number their entries under
// another name pass it as key, such as "txn_seq" or "byte_seq".
std::vector<double> seqs(const Value& entries, const char* key = "seq") {
    std::vector<double> out;
    for (const Value& e : entries.items) out.push_back(e[key].num);
    return out;
}

// Both ends are included, and the sign of step picks the end test: range(9999, 1808, -1) counts
// down through 8192 values, and range(90, 99) gives ten. Equal ends give one value; a step that
// leads away from hi gives an empty list. The step must not be zero.
std::vector<double> range(double lo, double hi, double step = 1) {
    std::vector<double> out;
    for (double v = lo; step > 0 ? v <= hi : v >= hi; v += step) out.push_back(v);
    return out;
}

// Delivered sector i has LBA 16 + i % 4 and frame i / 10.
void deliver_sectors(uint32_t n) {
    std::vector<uint8_t> data(2048, 0xA5);
    const uint8_t sub[4] = {1, 2, 0x64, 0x05};
    for (uint32_t i = 0; i < n; ++i) {
        // The recorder takes no frame argument, so the global frame count has to be set before the
        // call.
        g_frame_count = i / 10;
        // The low byte of the sector's number makes payloads distinguishable: sector 9999 is
        // 0x270F, so its data starts with 0x0F.
        data[0] = uint8_t(i);
        Kelvane::cdrom_sector_history_note(int32_t(16 + i % 4), data.data(), 2048, 2, sub, true, true, false, false);
    }
}

TEST_F(DeviceRings, CdromSectorHistoryNewestFirstWithWrapAndLbaFilter) {
    EXPECT_EQ(raw("{\"cmd\":\"cdrom_sector_history\",\"id\":1}"),
              "{\"id\":1,\"ok\":true,\"total\":0,\"oldest\":0,\"entries\":[],\"emitted\":0}\n");
    deliver_sectors(10000);
    // A count above the ring's size is cut to what the ring still holds. With 10000 sectors noted
    // and 8192 slots, the oldest survivor is 10000 - 8192 = 1808.
    const Value all = run("{\"cmd\":\"cdrom_sector_history\",\"id\":2,\"count\":99999}");
    EXPECT_EQ(all["total"].num, 10000);
    EXPECT_EQ(all["oldest"].num, 1808);
    EXPECT_EQ(seqs(all["entries"]), range(9999, 1808, -1));
    const Value& first = all["entries"][0];
    EXPECT_EQ(first["lba"].num, 16 + 9999 % 4);
    EXPECT_EQ(first["raw_mode"].str, "0x02");
    EXPECT_EQ(first["xa_file"].num, 1);
    EXPECT_EQ(first["xa_submode"].str, "0x64");
    // The delivered sector had 2048 bytes, but an entry shows only the first 128 of them.
    EXPECT_EQ(first["bytes_len"].num, 128);
    std::string hex = "0f";  // the first byte carries the sector's number
    for (int i = 1; i < 128; ++i) hex += "a5";
    EXPECT_EQ(first["hex"].str, hex);

    // LBA 16 given bare, as 0x text and as plain hex text; -1 and 0x80000000 set none.
    const struct {
        const char* lba;
        size_t listed;
        double only;  // the LBA every entry has; 0: the newest entries whatever their LBA
    } cases[] = {{"16", 5, 16},  {"\"0x10\"", 5, 16},       {"\"10\"", 5, 16}, {"17", 5, 17},
                 {"-1", 5, 0},   {"\"0x80000000\"", 5, 0}, {"\"zz\"", 0, 0}, {"20", 0, 0}};
    // The LBA filter is applied before the count: LBA 16 comes up once in four sectors, yet five
    // entries are still listed, 9996, 9992, 9988, 9984 and 9980. Text that is no number does not
    // switch the filter off as -1 does; it matches nothing. LBA 20 is valid but was not delivered,
    // as the helper stays within 16 to 19.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lba);
        const Value v = run(std::string("{\"cmd\":\"cdrom_sector_history\",\"id\":3,\"count\":5,\"lba\":") + c.lba + "}");
        ASSERT_EQ(v["entries"].items.size(), c.listed);
        EXPECT_EQ(v["emitted"].num, double(c.listed));
        for (const Value& e : v["entries"].items) {
            if (c.only != 0) {
                EXPECT_EQ(e["lba"].num, c.only);
            }
        }
        // Without a filter the newest five come back whatever their LBA. The test on listed keeps
        // out the "zz" and 20 rows, which also have only at 0 but expect an empty list.
        if (c.only == 0 && c.listed > 0) {
            EXPECT_EQ(seqs(v["entries"]), range(9999, 9995, -1));
        }
    }
    // A slot that holds another number than the one walked is stale: skipped.
    const CdromSectorHistoryRecord* ring = nullptr;
    cdrom_debug_get_sector_history(&ring);
    // The accessor hands out a const pointer, so the cast is what lets the test spoil slot 1806.
    // The skipped entry does not use up the count: three were asked for and three come back,
    // reaching one further to 9996.
    const_cast<CdromSectorHistoryRecord*>(ring)[9998 % 8192].seq = 5;
    const Value stale = run("{\"cmd\":\"cdrom_sector_history\",\"id\":4,\"count\":3}");
    EXPECT_EQ(seqs(stale["entries"]), (std::vector<double>{9999, 9997, 9996}));
    EXPECT_EQ(raw("{\"cmd\":\"cdrom_sector_history_clear\",\"id\":4}"), "{\"id\":4,\"ok\":true}\n");
    EXPECT_EQ(run("{\"cmd\":\"cdrom_sector_history\",\"id\":5}")["total"].num, 0);
}

TEST_F(DeviceRings, CdromCommandHistoryFramesAndListsAndCount) {
    const uint8_t params[20] = {0x00, 0x02, 0x16, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    for (uint32_t i = 0; i < 300; ++i) {
        g_frame_count = i;
        // Odd numbers are recorded as 'Q' and even ones as 'C', so the newest entry, 299, reads
        // "queued" and the one before it "exec". The parameter count runs from 0 to 19, past the
        // 16 an entry keeps.
        Kelvane::record_command_history(i % 2 ? 'Q' : 'C', uint8_t(i), params, int(i % 20));
    }
    const Value newest = run("{\"cmd\":\"cdrom_command_history\",\"id\":1}");
    EXPECT_EQ(newest["total"].num, 300);
    // No count is given here, so this fixes the default at 128 entries: 299 down to 172.
    EXPECT_EQ(seqs(newest["entries"]), range(299, 172, -1));
    EXPECT_EQ(newest["entries"][0]["kind"].str, "queued");
    EXPECT_EQ(newest["entries"][1]["kind"].str, "exec");
    EXPECT_EQ(newest["entries"][0]["params"].items.size(), 16u);  // 19 asked, 16 kept
    EXPECT_EQ(newest["entries"][0]["params"][2].str, "0x16");
    const struct {
        const char* keys;
        std::vector<double> seq;
    } cases[] = {
        {"\"frame_lo\":100,\"frame_hi\":50", {}},
        {"\"frame_lo\":100,\"frame_hi\":102", {102, 101, 100}},
        {"\"frame_hi\":2", {2, 1, 0}},
        {"\"frame_lo\":298", {299, 298}},
        {"\"count\":0", {299}},
    };
    // Frame and sequence number are equal in this ring, so the expected lists can be read as
    // frames. The window is applied before the count: frames 0 to 2 are far older than the default
    // 128 newest entries and are still found. A window with its low end above its high end is
    // empty, not an error, and a count of 0 is raised to 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const Value v = run(std::string("{\"cmd\":\"cdrom_command_history\",\"id\":2,") + c.keys + "}");
        EXPECT_EQ(seqs(v["entries"]), c.seq);
        EXPECT_EQ(v["emitted"].num, double(c.seq.size()));
    }
    EXPECT_EQ(raw("{\"cmd\":\"cdrom_command_history_clear\",\"id\":3}"), "{\"id\":3,\"ok\":true}\n");
    EXPECT_EQ(raw("{\"cmd\":\"cdrom_command_history\",\"id\":4}"),
              "{\"id\":4,\"ok\":true,\"total\":0,\"oldest\":0,\"entries\":[],\"emitted\":0}\n");
}

TEST_F(DeviceRings, CdromTraceOldestFirstWindowAndKinds) {
    // Sixteen letters have a kind name and the last, 'Z', has none. The modulus below is 17, not
    // sizeof, which would also count the closing zero byte.
    const char letters[] = "ACDFINOPRSWXadfsZ";
    for (uint32_t i = 0; i < 1000; ++i) {
        g_frame_count = i / 100;
        Kelvane::trace_cdrom(uint8_t(letters[i % 17]), int32_t(i), int32_t(i * 2), 1);
    }
    const Value ten = run("{\"cmd\":\"cdrom_trace_dump\",\"id\":1,\"count\":10}");
    EXPECT_EQ(ten["total"].num, 1000);
    EXPECT_EQ(ten["oldest"].num, 0);
    EXPECT_EQ(seqs(ten["entries"]), range(990, 999));
    // Entry 990 was recorded with twice its index, 1980, which is 0x7BC.
    EXPECT_EQ(ten["entries"][0]["val"].str, "0x000007BC");
    EXPECT_EQ(ten["entries"][0]["w"].num, 1);
    // 990..999 all lie in frame 9: a bound that keeps only frame 8 lists none of them.
    EXPECT_EQ(run("{\"cmd\":\"cdrom_trace_dump\",\"id\":2,\"count\":10,\"frame_hi\":8}")["emitted"].num, 0);
    // Here the count comes first and the frame window then trims what it picked, the reverse of
    // the command history. The last 150 entries are 850 to 999, in frames 8 and 9; frame_lo 9
    // leaves 900 to 999, which is 100.
    EXPECT_EQ(run("{\"cmd\":\"cdrom_trace_dump\",\"id\":3,\"count\":150,\"frame_lo\":9}")["emitted"].num, 100);
    // Seventeen entries in a row cover each letter once, so this one reply checks the whole
    // mapping from letter to kind name.
    const Value all = run("{\"cmd\":\"cdrom_trace_dump\",\"id\":4,\"count\":17}");
    std::vector<std::string> kinds;
    for (const Value& e : all["entries"].items) kinds.push_back(e["kind"].str);
    // 983 % 17 = 14: the walk starts at "f".
    const std::vector<std::string> want = {"irq_masked", "sector_skip", "unknown",  "xa_audio", "cmd",      "dma",
                                           "fire_irq",   "set_irq",     "init",     "overwrite", "int1_lost", "read",
                                           "sector",     "write",       "xa_unsupported", "xa_skip", "cdda_sector"};
    EXPECT_EQ(kinds, want);
    // Another 70000 entries bring the total to 71000 and overrun the 65536 slots, so the oldest
    // one left is 5464.
    for (uint32_t i = 0; i < 70000; ++i) Kelvane::trace_cdrom('W', 0, 0, 0);
    const Value wrapped = run("{\"cmd\":\"cdrom_trace_dump\",\"id\":5,\"count\":3}");
    EXPECT_EQ(wrapped["oldest"].num, 71000 - 65536);
    EXPECT_EQ(seqs(wrapped["entries"]), range(70997, 70999));
    EXPECT_EQ(raw("{\"cmd\":\"cdrom_trace_clear\",\"id\":6}"), "{\"id\":6,\"ok\":true}\n");
    // The state command reports the same sequence counter as the trace, so clearing the trace must
    // show there as 0 too.
    EXPECT_EQ(run("{\"cmd\":\"cdrom_state\",\"id\":7}")["seq"].num, 0);
}

TEST_F(DeviceRings, DmaTraceAndClearAndCdromHistoryWindows) {
    // The three kinds take turns by i % 3, which lets a kind be worked out from a sequence number.
    // After 20000 records a ring of 16384 starts at 3616.
    for (uint32_t i = 0; i < 20000; ++i) dma_trace_record(i % 3 == 0 ? 'W' : i % 3 == 1 ? 'S' : 'C', 2, 16, 0x1F8010F4, 0, 0xF, 0, 0);
    const Value trace = run("{\"cmd\":\"dma_trace_dump\",\"id\":1,\"count\":4}");
    EXPECT_EQ(trace["total"].num, 20000);
    EXPECT_EQ(trace["oldest"].num, 20000 - 16384);
    EXPECT_EQ(seqs(trace["entries"]), range(19996, 19999));
    EXPECT_EQ(trace["entries"][0]["kind"].str, "start");  // 19996 % 3 == 1
    EXPECT_EQ(trace["entries"][0]["words"].num, 16);
    EXPECT_EQ(run("{\"cmd\":\"dma_trace_dump\",\"id\":2,\"count\":99999}")["emitted"].num, 16384);
    EXPECT_EQ(raw("{\"cmd\":\"dma_trace_clear\",\"id\":3}"), "{\"id\":3,\"ok\":true}\n");
    EXPECT_EQ(raw("{\"cmd\":\"dma_trace_dump\",\"id\":4}"),
              "{\"id\":4,\"ok\":true,\"total\":0,\"oldest\":0,\"entries\":[],\"emitted\":0}\n");

    // Each transfer is opened, fed and closed in turn, with the frame set first, so entry i lies
    // in frame i. The transfers have 20, 21 or 22 words, more than the 16 kept at either end, and
    // the words start at i * 1000 so that a value names its transfer.
    for (uint32_t i = 0; i < 100; ++i) {
        g_frame_count = i;
        dma_cdrom_history_open(8);
        for (uint32_t w = 0; w < 20 + i % 3; ++w) dma_cdrom_history_note_word(i * 1000 + w);
        dma_cdrom_history_close(true);
    }
    const struct {
        const char* keys;
        std::vector<double> seq;
    } cases[] = {
        {"\"newest\":1,\"count\":10", range(90, 99)},
        {"\"newest\":0,\"count\":10", range(0, 9)},
        {"\"count\":10", range(0, 9)},
        {"\"newest\":1,\"count\":500", range(0, 99)},
        {"\"count\":5,\"frame_lo\":40,\"frame_hi\":42", range(40, 42)},
        {"\"newest\":1,\"count\":3,\"frame_hi\":50", {}},
    };
    // The newest flag picks the end to start from, but entries are listed in rising order either
    // way, and the oldest end is the default. From the oldest end the frame window is applied
    // before the count, so frames 40 to 42 are found. From the newest end the count comes first:
    // three entries are 97 to 99, and frame_hi 50 then drops them all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const Value v = run(std::string("{\"cmd\":\"dma_cdrom_history\",\"id\":5,") + c.keys + "}");
        EXPECT_EQ(v["total"].num, 100);
        EXPECT_EQ(seqs(v["entries"]), c.seq);
    }
    const Value one = run("{\"cmd\":\"dma_cdrom_history\",\"id\":6,\"newest\":1,\"count\":1}");
    const Value& e = one["entries"][0];
    // With 20 words the two kept lists overlap: the first sixteen are 99,000 to 99,015 and the
    // last sixteen 99,004 to 99,019.
    EXPECT_EQ(e["moved_words"].num, 20);  // 99 % 3 == 0
    ASSERT_EQ(e["first_words"].items.size(), 16u);
    EXPECT_EQ(e["first_words"][0].str, "0x000182B8");  // 99,000
    ASSERT_EQ(e["last_words"].items.size(), 16u);
    EXPECT_EQ(e["last_words"][15].str, "0x000182CB");  // 99,019
}

// SIO bytes as the port traces them: record, then the byte count moves on.
void trace_sio_bytes(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        // The received byte is the complement of the sent one, so a dump that swapped the two
        // would show: entry 1 sends 0x01 and receives 0xFE.
        Kelvane::sio_trace_byte(uint8_t(i), uint8_t(~i), 1, 2, false);
        ++Kelvane::g_sio.byte_seq;
    }
}

// Splits a reply into lines without their newlines, so a test can check that a dump came as a
// single line. The text must end in a newline, as replies do, because each step moves on from the
// newline it found.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t nl = text.find('\n', at);
        out.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return out;
}

TEST_F(DeviceRings, SioTraceListsOldestFirstInOneLine) {
    trace_sio_bytes(3);
    const std::string text = raw("{\"cmd\":\"sio_trace\",\"id\":1,\"count\":64}");
    const std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size(), 1u) << text;
    EXPECT_EQ(text.back(), '\n');
    // Finding the prefix with rfind from position 0 is a starts-with test. The count reported is
    // the 3 entries listed, not the 64 asked for.
    EXPECT_EQ(lines[0].rfind("{\"id\":1,\"ok\":true,\"total\":3,\"count\":3,\"entries\":[{", 0), 0u);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 2), "]}");
    const Value v = run("{\"cmd\":\"sio_trace\",\"id\":1,\"count\":64}");
    EXPECT_EQ(seqs(v["entries"]), range(0, 2));
    EXPECT_EQ(v["entries"][1]["tx"].str, "0x01");
    EXPECT_EQ(v["entries"][1]["rx"].str, "0xFE");
    EXPECT_EQ(v["entries"][1]["dev_post"].num, 0);
    EXPECT_EQ(run("{\"cmd\":\"sio_trace\",\"id\":2,\"count\":0}")["entries"].items.size(), 1u);
}

TEST_F(DeviceRings, SioTraceWindowAroundOneByte) {
    // The centre of the window has to be given, so leaving it out is an error. A seq that the ring
    // does not hold, even when the ring is empty, is a good request with an empty list.
    EXPECT_EQ(raw("{\"cmd\":\"sio_trace_window\",\"id\":1}"), "{\"id\":1,\"ok\":false,\"error\":\"missing seq\"}\n");
    EXPECT_EQ(raw("{\"cmd\":\"sio_trace_window\",\"id\":2,\"seq\":0}"),
              "{\"id\":2,\"ok\":true,\"total\":0,\"oldest\":0,\"seq\":0,\"entries\":[],\"emitted\":0}\n");
    trace_sio_bytes(10);
    const struct {
        const char* keys;
        std::vector<double> seq;
    } cases[] = {
        {"\"seq\":5", range(0, 9)},
        {"\"seq\":5,\"before\":1,\"after\":1", {4, 5, 6}},
        {"\"seq\":5,\"before\":0,\"after\":-3", {5}},
        {"\"seq\":9,\"before\":2,\"after\":100", {7, 8, 9}},
        {"\"seq\":50,\"before\":1", {}},
    };
    // Left out, before and after are wide enough to take in all ten bytes around 5. A negative
    // width counts as 0, which leaves just the centre, and a window that runs past the newest byte
    // is cut there.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const Value v = run(std::string("{\"cmd\":\"sio_trace_window\",\"id\":3,") + c.keys + "}");
        EXPECT_EQ(seqs(v["entries"]), c.seq);
        EXPECT_EQ(v["emitted"].num, double(c.seq.size()));
    }
}

// Closed transactions alternate slots 0 and 1, each with i + 1 bytes.
void card_txns(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        // The slot is set before the open, which takes no slot argument. Sent bytes start at 0x80
        // and received ones at 0, so the fifth byte of a transaction is 0x84 out and 0x04 in.
        Kelvane::g_sio.mc_slot = i % 2;
        Kelvane::sio_mc_txn_open();
        for (uint32_t b = 0; b <= i; ++b) Kelvane::sio_mc_txn_note_byte(uint8_t(0x80 + b), uint8_t(b), true);
        Kelvane::sio_mc_txn_close(1);
    }
}

TEST_F(DeviceRings, CardTransactionsWithLiveOneAndSlotFilter) {
    Kelvane::g_sio.mc_slot = 1;
    Kelvane::sio_mc_txn_open();
    Kelvane::sio_mc_txn_note_byte(0x81, 0xFF, true);
    // Open and nothing closed: one live entry, all in one line.
    const std::string text = raw("{\"cmd\":\"card_txn_dump\",\"id\":1}");
    const std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size(), 1u);
    // The count covers closed transactions only, so it is 0 here although one entry is listed. The
    // live transaction is added after them and is included in emitted.
    EXPECT_EQ(lines[0].rfind("{\"id\":1,\"ok\":true,\"total_closed\":0,\"open\":true,\"slot_filter\":-1,\"count\":0,\"entries\":[", 0), 0u);
    EXPECT_NE(lines[0].find("\"0x81\"],\"rx\":["), std::string::npos);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 14), "],\"emitted\":1}");
    const Value live = run("{\"cmd\":\"card_txn_dump\",\"id\":1}");
    ASSERT_EQ(live["entries"].items.size(), 1u);
    EXPECT_TRUE(live["entries"][0]["live"].b);
    EXPECT_EQ(live["entries"][0]["end_reason"].str, "open");
    // Closing with reason 2 makes this transaction number 0, on slot 1. The check for
    // "abort_reselect" further down relies on it being the oldest of the six.
    Kelvane::sio_mc_txn_close(2);

    card_txns(5);
    const struct {
        const char* keys;
        std::vector<double> seq;
    } cases[] = {
        {"\"count\":3", {3, 4, 5}},
        {"\"count\":3,\"slot\":1", {4}},  // slot-0 records still count toward the three
        {"\"count\":0", {5}},
        {"\"count\":99", range(0, 5)},
        {"\"slot\":0", {1, 3, 5}},
    };
    // After the five more, slot 1 has numbers 0, 2 and 4 and slot 0 has 1, 3 and 5. The count
    // picks the newest closed records before the slot filter looks at them, so three records, 3 to
    // 5, leave only 4 for slot 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const Value v = run(std::string("{\"cmd\":\"card_txn_dump\",\"id\":2,") + c.keys + "}");
        EXPECT_EQ(seqs(v["entries"], "txn_seq"), c.seq);
        EXPECT_FALSE(v["open"].b);
    }
    const Value last = run("{\"cmd\":\"card_txn_dump\",\"id\":3,\"count\":1}");
    EXPECT_EQ(last["entries"][0]["end_reason"].str, "success");
    EXPECT_EQ(last["entries"][0]["tx"].items.size(), 5u);
    EXPECT_EQ(last["entries"][0]["rx"][4].str, "0x04");
    const Value first = run("{\"cmd\":\"card_txn_dump\",\"id\":4,\"count\":6}");
    EXPECT_EQ(first["entries"][0]["end_reason"].str, "abort_reselect");

    // A transaction of more than 256 bytes lists its first 256 each way.
    Kelvane::sio_mc_txn_open();
    for (uint32_t b = 0; b < 300; ++b) Kelvane::sio_mc_txn_note_byte(uint8_t(b), uint8_t(b), false);
    const Value big = run("{\"cmd\":\"card_txn_dump\",\"id\":5,\"count\":1}");
    // Entry 0 is the one closed transaction asked for; the live one follows it. Its byte total
    // keeps counting to 300 while the two lists stop at 256.
    const Value& open = big["entries"][1];
    EXPECT_EQ(open["bytes"].num, 300);
    EXPECT_EQ(open["tx"].items.size(), 256u);
    EXPECT_EQ(open["rx"].items.size(), 256u);
}

TEST_F(DeviceRings, SioInterruptDumpAndWindow) {
    // Byte numbers go up in twos, so they can't be mistaken for the ring's own numbers. Every
    // third entry has source 1, the card: entries 0, 3, 6 and 9, at bytes 0, 6, 12 and 18.
    for (uint32_t i = 0; i < 12; ++i) {
        Kelvane::g_sio.port.pend_byte_seq = i * 2;
        Kelvane::sio_irq_ring_record(0x80, uint8_t(i % 3 == 0 ? 1 : 2));
    }
    const std::string text = raw("{\"cmd\":\"sio_irq_dump\",\"id\":1,\"count\":0}");
    EXPECT_EQ(text.find('\n'), text.size() - 1);  // one reply, one line
    const Value one = run("{\"cmd\":\"sio_irq_dump\",\"id\":1,\"count\":0}");
    EXPECT_EQ(one["shown"].num, 1);
    EXPECT_EQ(seqs(one["entries"]), std::vector<double>{11});
    EXPECT_EQ(one["entries"][0]["src"].str, "pad");
    const Value cards = run("{\"cmd\":\"sio_irq_dump\",\"id\":2,\"count\":6,\"src\":1}");
    // The shown value is the number of entries walked before the source filter. The last six are 6
    // to 11, and only 6 and 9 of them came from the card.
    EXPECT_EQ(cards["shown"].num, 6);
    EXPECT_EQ(seqs(cards["entries"]), (std::vector<double>{6, 9}));
    EXPECT_EQ(cards["entries"][0]["src"].str, "card");

    EXPECT_EQ(raw("{\"cmd\":\"sio_irq_window\",\"id\":3}"), "{\"id\":3,\"ok\":false,\"error\":\"missing byte_seq\"}\n");
    const struct {
        const char* keys;
        std::vector<double> byte_seq;
    } cases[] = {
        {"\"byte_seq\":5,\"before\":8", {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20}},  // no lower bound
        {"\"byte_seq\":10,\"before\":2,\"after\":2", {8, 10, 12}},
        {"\"byte_seq\":10,\"before\":-4,\"after\":-4", {10}},
        {"\"byte_seq\":10,\"before\":10,\"after\":0,\"src\":1", {0, 6}},
        {"\"byte_seq\":100,\"before\":1", {}},
    };
    // The bounds are byte numbers, not entry numbers. For 5 with 8 before, the lower end would
    // fall below zero, so the list starts at the oldest entry; the default width after it reaches
    // byte 20 but not 22. Negative widths count as 0, and the source filter works within the
    // window.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const std::string line = std::string("{\"cmd\":\"sio_irq_window\",\"id\":4,") + c.keys + "}";
        const Value v = run(line);
        EXPECT_EQ(v["available"].num, 12);
        EXPECT_EQ(seqs(v["entries"], "byte_seq"), c.byte_seq);
        EXPECT_EQ(raw(line).find('\n'), raw(line).size() - 1);  // one reply, one line
    }
}

TEST_F(DeviceRings, CardHandoffCountsAndWrap) {
    Kelvane::sio_mc_handoff_record(4, 0x81);  // not armed: nothing kept
    EXPECT_EQ(raw("{\"cmd\":\"card_handoff\",\"id\":1}"),
              "{\"id\":1,\"ok\":true,\"armed\":0,\"total\":0,\"count\":0,\"entries\":[]}\n");
    Kelvane::sio_mc_handoff_arm();
    // The total goes on to 300, but the ring keeps 256, so the oldest entry left is 44, or 0x2C.
    // Kinds run from 0 to 6 and bytes are the low eight bits of the index.
    for (uint32_t i = 0; i < 300; ++i) Kelvane::sio_mc_handoff_record(uint8_t(i % 7), uint8_t(i));
    const struct {
        const char* keys;
        double count;
        const char* first_byte;
    } cases[] = {{"\"count\":0", 0, ""},          {"\"count\":-5", 0, ""},        {"\"count\":2", 2, "0x2A"},
                 {"\"count\":1000", 256, "0x2C"}, {"", 64, "0xEC"}};
    // Unlike the other dumps here, a count of 0 or less lists nothing instead of one entry. With
    // no count the default is 64, starting at 300 - 64 = 236, or 0xEC.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // The comma is added only when there are keys, as the row with none would otherwise give
        // invalid JSON.
        const Value v = run(std::string("{\"cmd\":\"card_handoff\",\"id\":2") + (c.keys[0] ? "," : "") + c.keys + "}");
        EXPECT_EQ(v["armed"].num, 1);
        EXPECT_EQ(v["total"].num, 300);
        EXPECT_EQ(v["count"].num, c.count);
        ASSERT_EQ(v["entries"].items.size(), size_t(c.count));
        if (c.count > 0) {
            EXPECT_EQ(v["entries"][0]["byte"].str, c.first_byte);
        }
    }
    const Value two = run("{\"cmd\":\"card_handoff\",\"id\":3,\"count\":2}");
    // 298 % 7 = 4 "tx", 299 % 7 = 5 "card_ack"; 294 % 7 = 0 shows as "?".
    EXPECT_EQ(two["entries"][0]["kind"].str, "tx");
    EXPECT_EQ(two["entries"][1]["kind"].str, "card_ack");
    EXPECT_EQ(run("{\"cmd\":\"card_handoff\",\"id\":4,\"count\":6}")["entries"][0]["kind"].str, "?");
}

TEST_F(DeviceRings, SpuAndAudioEventRings) {
    EXPECT_EQ(raw("{\"cmd\":\"spu_events\",\"id\":1}"), "{\"id\":1,\"ok\":true,\"total\":0,\"count\":0,\"events\":[]}\n");
    // Kinds 0 and 6 lie on either side of the named ones, so both ends of the name lookup are
    // tried and must give "?".
    for (uint32_t i = 0; i < 10; ++i) Kelvane::spu_record_event(uint8_t(i % 7), int(i), 0x1000 + i);
    const Value one = run("{\"cmd\":\"spu_events\",\"id\":2,\"count\":0}");
    EXPECT_EQ(one["total"].num, 10);
    EXPECT_EQ(one["count"].num, 1);
    EXPECT_EQ(seqs(one["events"]), std::vector<double>{9});
    const Value all = run("{\"cmd\":\"spu_events\",\"id\":3,\"count\":100000}");
    EXPECT_EQ(seqs(all["events"]), range(0, 9));
    std::vector<std::string> kinds;
    for (const Value& e : all["events"].items) kinds.push_back(e["kind"].str);
    EXPECT_EQ(kinds, (std::vector<std::string>{"?", "KEYON", "KEYOFF", "END_STOP", "END_LOOP", "IRQ", "?", "?",
                                               "KEYON", "KEYOFF"}));
    EXPECT_EQ(all["events"][3]["addr"].str, "0x01003");
    EXPECT_EQ(raw("{\"cmd\":\"spu_events_reset\",\"id\":4}"), "{\"id\":4,\"ok\":true}\n");
    EXPECT_EQ(run("{\"cmd\":\"spu_events\",\"id\":5}")["total"].num, 0);

    for (uint32_t i = 0; i < 10000; ++i) audio_trace_event(i % 12, 0xABCDEF00u + i, i);
    const Value capped = run("{\"cmd\":\"audio_events\",\"id\":6,\"count\":100000}");
    EXPECT_EQ(capped["total"].num, 10000);
    // All 10000 events count toward the total, but one reply lists no more than the newest 8192.
    EXPECT_EQ(capped["count"].num, 8192);
    EXPECT_EQ(capped["events"].items.size(), 8192u);
    const Value last = run("{\"cmd\":\"audio_events\",\"id\":7,\"count\":12}");
    std::vector<std::string> names;
    for (const Value& e : last["events"].items) names.push_back(e["kind"].str);
    // 9988 % 12 = 4 comes first.
    EXPECT_EQ(names, (std::vector<std::string>{"UNDERRUN", "MUTE", "UNMUTE", "CD_PUSH", "DMA", "XA_ZERO", "SINK_DROP",
                                               "?", "?", "REG", "RENDER", "SKIP"}));
    EXPECT_EQ(last["events"][11]["a"].str, "0xABCE160F");  // 0xABCDEF00 + 9,999
    EXPECT_EQ(last["events"][11]["b"].str, "0x270F");
}

// A minimal ring entry for driving walk_ring directly: its own number, and a value of ten times
// that number from which the printed text is made.
struct Numbered {
    uint64_t seq;
    uint32_t value;
};

// The walk stops at the stop mark and never leaves half an entry behind.
TEST_F(DeviceRings, RingWalkStopsAtItsMarkWithWholeEntries) {
    std::vector<Numbered> ring(8);
    // Twenty entries go through eight slots, so 12 to 19 remain, each in slot s % 8.
    for (uint64_t s = 0; s < 20; ++s) ring[s % 8] = {s, uint32_t(s * 10)};
    const struct {
        size_t capacity, stop;
        bool down;
        uint64_t count;
        const char* text;
    } cases[] = {
        {256, 256, false, 99, "12,13,14,15,16,17,18,19"},
        {256, 256, true, 3, "19,18,17"},
        {256, 5, false, 99, "12,13"},   // the text reached the mark after two
        {7, 7, false, 99, "12,13"},     // the third did not fit: cut back
        {256, 256, false, 0, ""},
    };
    // The walk takes its count as given, so 0 lists nothing; raising 0 to 1 is up to the commands.
    // "12,13" is five characters: a stop mark of 5 ends the walk there, while with a capacity of 7
    // the next ",14" would need eight.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        debug_cmd::ReplyText t(c.capacity);
        // The walk covers numbers 12 up to but not including 20, from either end. It hands the
        // callback the separator to print, empty before the first entry, and the callback answers
        // 1 for an entry written and -1 for one that did not fit.
        const uint32_t n = debug_cmd::walk_ring(t, ring.data(), 8, 12, 20, c.down, c.count, c.stop,
                                                [&](const Numbered& r, const char* sep) {
                                                    return t.add("%s%u", sep, unsigned(r.value / 10)) ? 1 : -1;
                                                });
        EXPECT_EQ(std::string(t.text()), c.text);
        // The return value must be the number of whole entries left in the text, worked out here
        // as its commas plus one, or 0 for an empty text.
        EXPECT_EQ(n, uint32_t(std::count(c.text, c.text + std::strlen(c.text), ',') + (c.text[0] ? 1 : 0)));
    }
}

TEST_F(DeviceRings, LargeDumpsEndInAValidErrorPastTheReplyLimit) {
    trace_sio_bytes(5000);
    debug_server_set_reply_limit_for_test(64 * 1024);
    const struct {
        const char* line;
    } cases[] = {{"{\"cmd\":\"sio_trace\",\"id\":1,\"count\":1048576}"},
                 {"{\"cmd\":\"sio_trace_window\",\"id\":1,\"seq\":2500,\"before\":3000,\"after\":3000}"}};
    // Both requests reach all 5000 entries, the second because 3000 either side of 2500 passes
    // both ends of the trace. The reply must then be the error alone, with no part of the list
    // before it, or a client could not parse it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(raw(c.line), "{\"id\":1,\"ok\":false,\"error\":\"reply too large\"}\n");
    }
    // Within the limit the same dump is whole.
    const Value v = run("{\"cmd\":\"sio_trace\",\"id\":2,\"count\":100}");
    EXPECT_EQ(v["count"].num, 100);
    // The limit is still in force here. Only the size of the reply matters, not that of the ring,
    // and the hundred entries listed are the newest.
    EXPECT_EQ(seqs(v["entries"]), range(4900, 4999));
}

}  // namespace
