// A client on 127.0.0.1 drives psx-run --debug-port through the device
// commands: first the memory-card guest program, which leaves a card read open
// mid-transfer, then a disc booted by the boot ROM. Every reply is JSON.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/debug/json_lite.h"
#include "tests/debug/debug_client.h"
#include "tests/debug/loopback_client.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace {

using json_lite::Value;

using debug_client::ask;
using debug_client::request;

// Asks until `done` holds for the reply (the guest gets there by itself).
Value wait_for(int port, const std::string& line, bool (*done)(const Value&)) {
    Value v;
    // 600 tries with pauses of 50 ms allow about 30 seconds, plus the time the requests take.
    for (int i = 0; i < 600; ++i) {
        // A fresh value for each try, so that nothing left from an earlier reply can satisfy done.
        v = Value();
        if (json_lite::parse(request(port, line), &v) && done(v)) return v;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // This records a failure but does not stop the test: the caller goes on with the last reply it
    // got.
    ADD_FAILURE() << "no reply of the awaited form to " << line;
    return v;
}

struct Case {
    const char* line;
    const char* reply;  // exact reply, or null: only checked as JSON
};

void run_cases(int port, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // Adds the request to any failure message, since the cases of a table share the same check
        // lines.
        SCOPED_TRACE(c.line);
        const std::string text = request(port, c.line);
        Value v;
        EXPECT_TRUE(json_lite::parse(text, &v)) << text.substr(0, 300);
        if (c.reply) {
            EXPECT_EQ(text, c.reply);
        }
    }
}

// True once two transactions have closed and the newest one is still live with at least four
// bytes. The test for an empty list has to come before back(), which is undefined on an empty
// vector.
bool has_live_card_txn(const Value& v) {
    const auto& items = v["entries"].items;
    // The program stops the last read after four bytes; a loaded machine may be asked sooner.
    return v["total_closed"].num >= 2 && !items.empty() && items.back()["live"].b && items.back()["bytes"].num >= 4;
}

// The guest leaves its last card read unfinished, so the transaction list, the byte trace and the
// controller state stand still while they are checked. The card file is checked at the end, after
// quit has ended the process.
TEST(PsxRunDevices, CardProgramTransactionsAndDeviceReplies) {
    const std::string dir = kelvane_test::test_out_dir();
    const int port = loopback::free_port();
    const pid_t pid = kelvane_test::start_tool_in(
        "psx-run",
        {"--exe", kelvane_test::guest_exe_path("sio_pad_card"), "--frames", "1000000", "--debug-port",
         std::to_string(port), "--memcard-dir", dir + "/cards"},
        dir);
    ASSERT_GT(pid, 0);
    // The list has to hold the open read before the checks below can index three entries.
    const Value txns = wait_for(port, "{\"cmd\":\"card_txn_dump\",\"id\":1}", has_live_card_txn);
    // The sector write and the sector read closed whole; the last read is open after four bytes.
    ASSERT_EQ(txns["entries"].items.size(), 3u);
    EXPECT_TRUE(txns["open"].b);
    EXPECT_EQ(txns["entries"][0]["cmd"].str, "0x57");
    EXPECT_EQ(txns["entries"][0]["sector"].str, "0x0007");
    EXPECT_EQ(txns["entries"][0]["end_reason"].str, "success");
    // Each holds every byte it exchanged, the ending status byte too.
    EXPECT_EQ(txns["entries"][0]["bytes"].num, 138);
    EXPECT_EQ(txns["entries"][0]["tx"].items.size(), 138u);
    EXPECT_EQ(txns["entries"][0]["rx"][137].str, "0x47");
    EXPECT_EQ(txns["entries"][1]["cmd"].str, "0x52");
    // A sector read has ten bytes before the data, 128 of data, a checksum and the status: 140.
    // That puts the first data byte at index 10 and the status at 139.
    EXPECT_EQ(txns["entries"][1]["bytes"].num, 140);
    EXPECT_EQ(txns["entries"][1]["rx"][10].str, "0x5A");  // the first data byte read back
    EXPECT_EQ(txns["entries"][1]["rx"][139].str, "0x47");
    EXPECT_EQ(txns["entries"][2]["bytes"].num, 4);
    EXPECT_EQ(txns["entries"][2]["end_reason"].str, "open");

    const Value status = ask(port, "{\"cmd\":\"mc_status\",\"id\":2}");
    EXPECT_EQ(status["slot0"]["magic"].str, "MC");
    EXPECT_EQ(status["slot0"]["magic_hex"].str, "4D43");
    EXPECT_FALSE(status["slot0"]["dirty"].b);  // every accepted sector write is published at once
    EXPECT_EQ(status["slot0"]["flush_result"].num, 0);
    EXPECT_EQ(status["slot1"]["magic"].str, "MC");

    const Value tail = ask(port, "{\"cmd\":\"card_buffer_dump\",\"id\":3,\"offset\":131000,\"len\":256}");
    // A card holds 131,072 bytes, so 72 are left from offset 131,000 and the request for 256 is
    // cut to that, at two hex digits a byte.
    EXPECT_EQ(tail["len"].num, 72);
    EXPECT_EQ(tail["hex"].str.size(), 144u);
    // Sectors are 128 bytes, so sector 7 starts at 896.
    const Value sector = ask(port, "{\"cmd\":\"card_buffer_dump\",\"id\":4,\"offset\":896,\"len\":4}");
    EXPECT_EQ(sector["hex"].str, "5a5a5a5a");  // sector 7 as the program wrote it

    const Value irq = ask(port, "{\"cmd\":\"sio_irq_dump\",\"id\":5,\"count\":0}");
    // A count of 0 is raised to 1.
    EXPECT_EQ(irq["shown"].num, 1);
    ASSERT_EQ(irq["entries"].items.size(), 1u);
    EXPECT_EQ(irq["entries"][0]["src"].str, "card");
    // The four newest bytes, oldest first. They belong to the read left open, so entry 0 is the
    // byte that began it.
    const Value trace = ask(port, "{\"cmd\":\"sio_trace\",\"id\":6,\"count\":4}");
    ASSERT_EQ(trace["entries"].items.size(), 4u);
    // The open read: 81 52 00 00.
    EXPECT_EQ(trace["entries"][0]["tx"].str, "0x81");
    EXPECT_EQ(trace["entries"][1]["tx"].str, "0x52");
    const Value sio = ask(port, "{\"cmd\":\"sio_state\",\"id\":7}");
    EXPECT_EQ(sio["sio_ctrl"].str, "0x1003");
    // The write, the finished read and the open read make three.
    EXPECT_GE(sio["mc_cmds"].num, 3);

    // Cases with a text fix the reply to the character, mostly refusals and plain
    // acknowledgements. The others depend on how far the run has got, so they are only required to
    // parse.
    run_cases(port, {
        {"{\"cmd\":\"card_buffer_dump\",\"id\":8,\"slot\":2}", "{\"id\":8,\"ok\":false,\"error\":\"bad slot\"}\n"},
        {"{\"cmd\":\"sio_trace_window\",\"id\":9}", "{\"id\":9,\"ok\":false,\"error\":\"missing seq\"}\n"},
        {"{\"cmd\":\"spu_events_reset\",\"id\":10}", "{\"id\":10,\"ok\":true}\n"},
        {"{\"cmd\":\"audio_wav\",\"id\":11,\"path\":\"tap0.wav\"}",
         "{\"id\":11,\"ok\":false,\"err\":\"dump failed (bad tap/path or empty ring)\"}\n"},
        {"{\"cmd\":\"dma_trace_clear\",\"id\":12}", "{\"id\":12,\"ok\":true}\n"},
        {"{\"cmd\":\"card_trace_dump\",\"id\":13}", nullptr},
        {"{\"cmd\":\"card_handoff\",\"id\":14}", nullptr},
        {"{\"cmd\":\"sio_irq_window\",\"id\":15,\"byte_seq\":5}", nullptr},
        {"{\"cmd\":\"sio_arm_audit\",\"id\":16}", nullptr},
        {"{\"cmd\":\"pace_state\",\"id\":17}", nullptr},
        {"{\"cmd\":\"irq_state\",\"id\":18}", nullptr},
        {"{\"cmd\":\"timers_state\",\"id\":19}", nullptr},
        {"{\"cmd\":\"spu_voices\",\"id\":20}", nullptr},
        {"{\"cmd\":\"spu_status\",\"id\":21}", nullptr},
    });
    // A frame or two may pass between the clear and the dump.
    EXPECT_LE(ask(port, "{\"cmd\":\"dma_trace_dump\",\"id\":22}")["total"].num, 16);

    const Value spu = ask(port, "{\"cmd\":\"spu_ram\",\"id\":23,\"addr\":\"0x7FFF0\",\"len\":64}");
    // Sound memory is 512 KB and ends at 0x80000, which leaves 16 bytes from 0x7FFF0.
    EXPECT_EQ(spu["len"].num, 16);
    EXPECT_EQ(spu["hex"].str.size(), 32u);

    // Headless: no output device; the SPU output goes to the discard path.
    const Value audio = ask(port, "{\"cmd\":\"audio_stats\",\"id\":24}");
    // Sound is still rendered with no device open: tap 0 and render_frames go up while tap 2 stays
    // at 0.
    EXPECT_EQ(audio["out"]["active"].num, 0);
    EXPECT_GT(audio["taps"][0]["frames"].num, 0);
    EXPECT_EQ(audio["taps"][2]["frames"].num, 0);
    EXPECT_GT(ask(port, "{\"cmd\":\"spu_status\",\"id\":25}")["render_frames"].num, 0);

    EXPECT_EQ(request(port, "{\"cmd\":\"quit\",\"id\":26}"), "{\"id\":26,\"ok\":true}\n");
    EXPECT_EQ(kelvane_test::wait_exit(pid, 30000), 0);
    // Read after the process has ended, so this is the card as it was left on disk: 1,024 sectors
    // of 128 bytes.
    const std::vector<uint8_t> card = kelvane_test::read_file_bytes(dir + "/cards/card1.mcd");
    ASSERT_EQ(card.size(), 131072u);
    EXPECT_EQ(card[0], 'M');
    EXPECT_EQ(card[7 * 128], 0x5A);
}

// The first four bytes that the ram_pattern program writes; seeing them means the program is
// running.
bool pattern_written(const Value& v) { return v["hex"].str == "a55ac33c"; }

// The guest program is read from a disc image built here, so its pattern in memory shows that the
// whole boot path worked. The drive's histories are then checked against the sectors that boot had
// to read.
TEST(PsxRunDevices, DiscBootSectorsCommandsAndTrace) {
    const std::string dir = kelvane_test::test_out_dir();
    const std::vector<kelvane_test::IsoFile> files = {
        {"SYSTEM.CNF", {}},
        {"BIN/MAIN.EXE", kelvane_test::read_file_bytes(kelvane_test::guest_exe_path("ram_pattern"))},
    };
    std::vector<kelvane_test::IsoFile> disc = files;
    const std::string cnf = "BOOT = cdrom:\\BIN\\MAIN.EXE;1\r\n";
    // The list above is const, so the boot configuration is filled in on the copy. Its BOOT line
    // has to name the program by the path it has on the disc.
    disc[0].data.assign(cnf.begin(), cnf.end());
    ASSERT_TRUE(kelvane_test::write_cooked_image(dir + "/disc.iso", kelvane_test::build_iso_sectors(disc, "KELVANE")));
    const int port = loopback::free_port();
    const pid_t pid = kelvane_test::start_tool_in(
        "psx-run", {"--disc", dir + "/disc.iso", "--frames", "1000000", "--debug-port", std::to_string(port)}, dir);
    ASSERT_GT(pid, 0);
    // The histories below are asked for after the program has started, when the sectors it was
    // loaded from have been read.
    wait_for(port, "{\"cmd\":\"read_ram\",\"id\":1,\"addr\":\"0x80010000\",\"len\":4}", pattern_written);

    const Value history = ask(port, "{\"cmd\":\"cdrom_sector_history\",\"id\":2,\"count\":8192}");
    const auto& sectors = history["entries"].items;
    ASSERT_GE(sectors.size(), 3u);
    EXPECT_EQ(history["emitted"].num, double(sectors.size()));
    // A total equal to the number returned means no sector has dropped out of the history, which
    // is what makes the last entry below the first sector read.
    EXPECT_EQ(history["total"].num, double(sectors.size()));
    bool descending = true, saw_volume = false;
    for (size_t i = 0; i < sectors.size(); ++i) {
        // The newest entry comes first, so the sequence numbers must fall strictly from one entry
        // to the next.
        if (i && sectors[i]["seq"].num >= sectors[i - 1]["seq"].num) descending = false;
        saw_volume = saw_volume || sectors[i]["lba"].num == 16;
        EXPECT_EQ(sectors[i]["size"].num, 2048);
    }
    EXPECT_TRUE(descending);
    EXPECT_TRUE(saw_volume);
    EXPECT_EQ(sectors.back()["lba"].num, 16);  // the volume descriptor is read first
    EXPECT_EQ(sectors.back()["hex"].str.substr(0, 12), "014344303031");  // 01 "CD001"
    // The lba is given as text and read as hex, so "10" asks for sector 16.
    const Value volume = ask(port, "{\"cmd\":\"cdrom_sector_history\",\"id\":3,\"lba\":\"10\"}");
    ASSERT_GE(volume["entries"].items.size(), 1u);
    for (const Value& e : volume["entries"].items) EXPECT_EQ(e["lba"].num, 16);

    const Value trace = ask(port, "{\"cmd\":\"cdrom_trace_dump\",\"id\":4,\"count\":10}");
    ASSERT_EQ(trace["entries"].items.size(), 10u);
    // The trace runs the other way from the sector history: oldest first, with no gaps, ending at
    // total - 1.
    for (size_t i = 1; i < 10; ++i) EXPECT_EQ(trace["entries"][i]["seq"].num, trace["entries"][i - 1]["seq"].num + 1);
    EXPECT_EQ(trace["entries"][9]["seq"].num, trace["total"].num - 1);

    const Value commands = ask(port, "{\"cmd\":\"cdrom_command_history\",\"id\":5,\"count\":8192}");
    ASSERT_GE(commands["entries"].items.size(), 3u);
    bool saw_readn = false;
    // 0x06 is ReadN, the drive command that reads data sectors.
    for (const Value& e : commands["entries"].items) saw_readn = saw_readn || e["cmd"].str == "0x06";
    EXPECT_TRUE(saw_readn);
    const Value state = ask(port, "{\"cmd\":\"cdrom_state\",\"id\":6}");
    EXPECT_EQ(state["has_disc"].num, 1);
    // The history lists the newest sector first, so its front is the one the state reports as
    // last. This needs no sector to be read between the two requests.
    EXPECT_EQ(state["last_sector"]["lba"].num, sectors.front()["lba"].num);
    const Value dump = ask(port, "{\"cmd\":\"cdrom_sector_dump\",\"id\":7,\"len\":5000}");
    EXPECT_EQ(dump["len"].num, 2048);  // at most the sector's own size
    EXPECT_EQ(dump["hex"].str.size(), 4096u);
    // An offset at the very end of the sector gives an empty dump and not an error, and a negative
    // one is raised to 0.
    const Value past = ask(port, "{\"cmd\":\"cdrom_sector_dump\",\"id\":7,\"offset\":2048,\"len\":16}");
    EXPECT_EQ(past["len"].num, 0);
    EXPECT_EQ(past["hex"].str, "");
    EXPECT_EQ(ask(port, "{\"cmd\":\"cdrom_sector_dump\",\"id\":7,\"offset\":-9,\"len\":2}")["offset"].num, 0);
    const Value dma = ask(port, "{\"cmd\":\"dma_cdrom_history\",\"id\":8,\"count\":1}");
    ASSERT_EQ(dma["entries"].items.size(), 1u);
    EXPECT_EQ(dma["entries"][0]["lba"].num, 16);
    EXPECT_EQ(dma["entries"][0]["first_words"][0].str, "0x30444301");  // 01 "CD0" little-endian

    // The order counts: the history is cleared by the first case, and the second expects it empty,
    // with its total back at 0.
    run_cases(port, {
        {"{\"cmd\":\"cdrom_sector_history_clear\",\"id\":9}", "{\"id\":9,\"ok\":true}\n"},
        {"{\"cmd\":\"cdrom_sector_history\",\"id\":10}",
         "{\"id\":10,\"ok\":true,\"total\":0,\"oldest\":0,\"entries\":[],\"emitted\":0}\n"},
        {"{\"cmd\":\"cycles_to_next_event\",\"id\":11}", nullptr},
        {"{\"cmd\":\"vblank_rate\",\"id\":12}", nullptr},
        {"{\"cmd\":\"dma_state\",\"id\":13}", nullptr},
        {"{\"cmd\":\"audio_events\",\"id\":14}", nullptr},
        {"{\"cmd\":\"spu_events\",\"id\":15}", nullptr},
    });
    EXPECT_EQ(request(port, "{\"cmd\":\"quit\",\"id\":16}"), "{\"id\":16,\"ok\":true}\n");
    // Status 0 shows that a run started from a disc also ends cleanly on quit.
    EXPECT_EQ(kelvane_test::wait_exit(pid, 30000), 0);
}

}  // namespace
