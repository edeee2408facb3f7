// Frame history readers and snapshot regions run in-process: the empty
// answers, the frame window, the 200-frame limit and the snapshot bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "debug/debug_server.h"
#include "debug/recorders/recorders.h"
#include "debug/server/debug_startup.h"
#include "runtime/core/memory/memory.h"
#include "tests/debug/run_command.h"

namespace {

using rings_test::raw;
using rings_test::run;

// Builds the whole refusal line, newline included, so comparing it with raw() pins key order and
// spacing as well as the text. The text goes in unescaped, so it must hold no quote or backslash.
std::string err(int id, const std::string& text) { return "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"error\":\"" + text + "\"}\n"; }

// Tests drive the commands through their reply lines: record() makes the frames, raw() and run()
// read them back, and ring() reaches the stored records when a test needs one that ordinary
// recording would not give.
class HistoryCommands : public testing::Test {
protected:
    void SetUp() override {
        debug_server_power_on_reset();
        memory_power_on_reset();
        debug_startup_after_listen();  // the rings may be allocated
    }
    void TearDown() override {
        // record() hands the server the address of cpu_, a member that dies with the fixture, so
        // the pointer is cleared before that happens.
        debug_server_set_cpu(nullptr);
        debug_server_power_on_reset();
        memory_power_on_reset();
    }
    // Frames 0..n-1 recorded with the guest state of the moment.
    void record(int n) {
        // Both registers take a value built from the frame number, so a reply shows which frame it
        // came from: frame 5 carries 0x1005 and 0x405. This holds while the server's count starts
        // at zero, as it does after SetUp().
        debug_server_set_cpu(&cpu_);
        for (int i = 0; i < n; ++i) {
            cpu_.gpr[2] = 0x1000u + uint32_t(i);
            cpu_.cop0[12] = 0x400u + uint32_t(i);
            debug_server_record_frame();
        }
    }
    // Gives the live records, not copies, so a test can alter one. The tests index it by frame
    // number, which works for the few frames they record.
    DebugFrameRecord* ring() { return static_cast<DebugFrameRecord*>(debug_ring_get(DEBUG_RING_FRAME_HISTORY)); }
    CPUState cpu_{};
};

// Commands that name one frame refuse when it is not held, while the range commands succeed and
// mark each absent frame, with available false or with null.
TEST_F(HistoryCommands, NothingRecordedGivesTheEmptyAnswers) {
    EXPECT_EQ(raw("{\"cmd\":\"history\",\"id\":1}"), "{\"id\":1,\"ok\":true,\"count\":0,\"oldest\":0,\"newest\":0}\n");
    EXPECT_EQ(raw("{\"cmd\":\"first_failure\",\"id\":2}"),
              "{\"id\":2,\"ok\":true,\"frame\":-1,\"diff_count\":0,\"message\":\"no failures found\"}\n");
    EXPECT_EQ(raw("{\"cmd\":\"get_frame\",\"id\":3,\"frame\":0}"), err(3, "frame not in buffer"));
    EXPECT_EQ(raw("{\"cmd\":\"frame_range\",\"id\":4,\"start\":0,\"end\":1}"),
              "{\"id\":4,\"ok\":true,\"frames\":[{\"frame\":0,\"available\":false},{\"frame\":1,\"available\":false}]}\n");
    EXPECT_EQ(raw("{\"cmd\":\"frame_timeseries\",\"id\":5,\"start\":3,\"end\":4}"),
              "{\"id\":5,\"ok\":true,\"ts\":[null,null]}\n");
    EXPECT_EQ(raw("{\"cmd\":\"read_frame_ram\",\"id\":6,\"frame\":0,\"addr\":\"80000000\"}"), err(6, "frame not in buffer"));
    EXPECT_EQ(raw("{\"cmd\":\"get_snapshots\",\"id\":7}"),
              "{\"id\":7,\"ok\":true,\"snapshots\":[{\"slot\":0,\"addr\":\"0x00000000\",\"active\":0},{\"slot\":1,\"addr\":"
              "\"0x00000000\",\"active\":0},{\"slot\":2,\"addr\":\"0x00000000\",\"active\":0},{\"slot\":3,\"addr\":"
              "\"0x00000000\",\"active\":0}]}\n");
}

// Both ends of a range count: 10 to 209 is 200 frames and passes, 10 to 210 is 201 and is refused.
// The end 99999999999 does not fit in 32 bits and must still read as too many frames, not be cut
// to a small number.
TEST_F(HistoryCommands, MissingKeysAndTheFrameLimit) {
    struct Case {
        const char* line;
        const char* error;
    } cases[] = {
        {"{\"cmd\":\"get_frame\",\"id\":1}", "missing frame"},
        {"{\"cmd\":\"get_frame\",\"id\":1,\"frame\":-4}", "missing frame"},
        {"{\"cmd\":\"read_frame_ram\",\"id\":1,\"addr\":\"10\"}", "missing frame"},
        {"{\"cmd\":\"frame_range\",\"id\":1,\"start\":3}", "missing start/end"},
        {"{\"cmd\":\"frame_range\",\"id\":1,\"start\":-1,\"end\":3}", "missing start/end"},
        {"{\"cmd\":\"frame_timeseries\",\"id\":1,\"start\":3}", "missing start/end"},
        {"{\"cmd\":\"frame_range\",\"id\":1,\"start\":10,\"end\":210}", "max 200 frames per request"},
        {"{\"cmd\":\"frame_timeseries\",\"id\":1,\"start\":0,\"end\":99999999999}", "max 200 frames per request"},
        {"{\"cmd\":\"set_snapshot\",\"id\":1,\"slot\":4,\"addr\":\"10\"}", "invalid slot (0-3)"},
        {"{\"cmd\":\"set_snapshot\",\"id\":1,\"slot\":-1,\"addr\":\"10\"}", "invalid slot (0-3)"},
        {"{\"cmd\":\"set_snapshot\",\"id\":1,\"addr\":\"10\"}", "invalid slot (0-3)"},
        {"{\"cmd\":\"set_snapshot\",\"id\":1,\"slot\":2}", "missing addr"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.line)["error"].str, c.error) << c.line;
    EXPECT_EQ(run("{\"cmd\":\"frame_range\",\"id\":1,\"start\":10,\"end\":209}")["frames"].items.size(), 200u);
    EXPECT_EQ(run("{\"cmd\":\"frame_timeseries\",\"id\":1,\"start\":10,\"end\":209}")["ts"].items.size(), 200u);
    // An end before the start is an empty success, not an error.
    EXPECT_EQ(run("{\"cmd\":\"frame_range\",\"id\":1,\"start\":10,\"end\":5}")["frames"].items.size(), 0u);
}

TEST_F(HistoryCommands, RecordedFramesInTheWindow) {
    record(12);
    auto v = run("{\"cmd\":\"history\",\"id\":1}");
    EXPECT_EQ(v["count"].num, 12);
    EXPECT_EQ(v["oldest"].num, 0);
    EXPECT_EQ(v["newest"].num, 11);

    v = run("{\"cmd\":\"get_frame\",\"id\":2,\"frame\":5}");
    EXPECT_EQ(v["frame"].num, 5);
    EXPECT_EQ(v["verify_pass"].num, -1);
    EXPECT_EQ(v["cop0_sr"].str, "0x00000405");
    EXPECT_EQ(v["gpr"][2].str, "0x00001005");
    EXPECT_EQ(v["last_func"].str, "(no tracking)");
    EXPECT_TRUE(v["display"].has("disabled"));
    EXPECT_EQ(run("{\"cmd\":\"get_frame\",\"id\":2,\"frame\":12}")["error"].str, "frame not in buffer");
    // The stored frame number no longer fits the record's place, and get_frame has to notice that
    // instead of answering with another frame's data.
    ring()[7].frame = 99;
    EXPECT_EQ(run("{\"cmd\":\"get_frame\",\"id\":2,\"frame\":7}")["error"].str, "frame record mismatch");

    // Frames 6 to 12 give seven entries. Index 1 is the altered frame 7 and index 6 is frame 12,
    // one past the newest; neither stops the rest from being listed.
    v = run("{\"cmd\":\"frame_range\",\"id\":3,\"start\":6,\"end\":12}");
    ASSERT_EQ(v["frames"].items.size(), 7u);
    EXPECT_EQ(v["frames"][0]["sr"].str, "0x00000406");
    EXPECT_FALSE(v["frames"][1]["available"].b);  // the mismatched record
    EXPECT_TRUE(v["frames"][1].has("available"));
    EXPECT_FALSE(v["frames"][6]["available"].b);  // not recorded yet
    v = run("{\"cmd\":\"frame_timeseries\",\"id\":4,\"start\":6,\"end\":7}");
    EXPECT_EQ(v["ts"][0]["imk"].str, "0x00000000");
    EXPECT_EQ(v["ts"][1].kind, json_lite::Value::Null);

    EXPECT_EQ(run("{\"cmd\":\"first_failure\",\"id\":5}")["frame"].num, -1);
    // A verify of 0 marks a failed check, where untouched records hold -1. Frames 9 and 10 are
    // both marked, so the answer 9 shows that the earliest wins; its diff_count of 4 comes from
    // zero0.
    ring()[9].verify = 0;
    ring()[9].zero0 = 4;
    ring()[10].verify = 0;
    EXPECT_EQ(raw("{\"cmd\":\"first_failure\",\"id\":5}"), "{\"id\":5,\"ok\":true,\"frame\":9,\"diff_count\":4,\"message\":\"the first frame that failed its check\"}\n");
}

TEST_F(HistoryCommands, SnapshotRegionsAndTheirBounds) {
    EXPECT_EQ(raw("{\"cmd\":\"set_snapshot\",\"id\":1,\"slot\":1,\"addr\":\"80001000\"}"),
              "{\"id\":1,\"ok\":true,\"slot\":1,\"addr\":\"0x80001000\"}\n");
    // Each byte holds its own offset, so three bytes from offset 4 read as 040506. They are
    // written before record(), because read_frame_ram answers from the frame's record.
    for (uint32_t i = 0; i < 128; ++i) psx_host_write_byte(0x1000 + i, i);
    record(3);
    auto v = run("{\"cmd\":\"get_snapshots\",\"id\":2}");
    EXPECT_EQ(v["snapshots"][1]["active"].num, 1);
    EXPECT_EQ(v["snapshots"][1]["addr"].str, "0x80001000");

    // A region near the top of the address space, written into frame 2's record.
    DebugFrameRecord& rec = ring()[2];
    // Slot 3 was not set by a command. The address in the record is enough, since the lookup goes
    // by the regions stored with the frame.
    rec.snapshot_addr[3] = 0xFFFFFF00u;
    // A region is 128 bytes, here 0x80001000 to 0x8000107F, and the whole read must fit: two bytes
    // at 0x8000107F end one too far. 0xFFFFFFF0 plus 128 would wrap to 0x70 in 32 bits and so seem
    // to end below the region's end.
    struct Case {
        const char* addr;
        const char* len;
        const char* answer;  // hex, or the error
    } cases[] = {
        {"80001000", "128", nullptr},
        {"80001001", "128", "address not in any snapshot region for this frame"},
        {"8000107F", "1", "7f"},
        {"8000107F", "2", "address not in any snapshot region for this frame"},
        {"80001004", "0", "len: must be 1 or more"},
        {"80001004", "-3", "len: must be 1 or more"},
        {"80001004", "3", "040506"},
        {"80001000", "500", nullptr},  // capped at 128
        {"80000FFF", "1", "address not in any snapshot region for this frame"},
        {"FFFFFFF0", "128", "address not in any snapshot region for this frame"},  // would wrap in 32 bits
        {"FFFFFF00", "128", nullptr},
    };
    for (const Case& c : cases) {
        v = run(std::string("{\"cmd\":\"read_frame_ram\",\"id\":3,\"frame\":2,\"addr\":\"") + c.addr + "\",\"len\":" + c.len +
                "}");
        if (!c.answer) {
            EXPECT_TRUE(v["ok"].b) << c.addr << " " << c.len;
            EXPECT_EQ(v["len"].num, 128) << c.addr;
        } else if (std::strchr(c.answer, ' ')) {  // an error text
            // A space tells the two kinds of answer apart: hex has none, so an error text put in
            // the table must contain one.
            EXPECT_EQ(v["error"].str, c.answer) << c.addr << " " << c.len;
        } else {
            EXPECT_EQ(v["hex"].str, c.answer) << c.addr << " " << c.len;
        }
    }
    EXPECT_EQ(run("{\"cmd\":\"read_frame_ram\",\"id\":3,\"frame\":2,\"addr\":\"80001000\",\"len\":128}")["hex"].str.substr(0, 8),
              "00010203");
    EXPECT_EQ(run("{\"cmd\":\"read_frame_ram\",\"id\":3,\"frame\":3,\"addr\":\"80001000\"}")["error"].str,
              "frame not in buffer");

    // Address 0 switches the slot off instead of watching address 0; the recorder's own flag and
    // the report must agree on that.
    run("{\"cmd\":\"set_snapshot\",\"id\":1,\"slot\":1,\"addr\":0}");
    EXPECT_EQ(g_debug_rec.snapshot_active[1], 0u);
    EXPECT_EQ(run("{\"cmd\":\"get_snapshots\",\"id\":2}")["snapshots"][1]["active"].num, 0);
}

}  // namespace
