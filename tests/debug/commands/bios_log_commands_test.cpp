// Unknown-dispatch list and summary (with the rebuild from the ring), BIOS
// call filters, the TTY tail, the BIOS image descriptor and the HLE ring.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug/debug_server.h"
#include "debug/recorders/recorders.h"
#include "runtime/core/dispatch/bios_hle.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/memory/guest_store.h"
#include "runtime/core/memory/memory.h"
#include "tests/debug/run_command.h"
#include "tests/support/power_on.h"

namespace {

using rings_test::raw;
using rings_test::run;

// Each test writes to process-wide recorders and then queries them through JSON commands, so exact
// totals and sequence numbers hold only because every test starts from a fresh power-on.
class BiosLogCommands : public testing::Test {
protected:
    void SetUp() override { kelvane_test::power_on_all(); }
    void TearDown() override {
        // The saved descriptor goes back before the power-on, so the reset runs with the original
        // image and not with one a test put in its place.
        psx_bios_image = saved_image_;
        kelvane_test::power_on_all();
    }
    // Records the same unknown target several times with fixed ra, a0 and a1. The virtual address
    // is the physical one with the top bit set, so 0x00015550 is logged with addr 0x80015550.
    static void unknown(uint32_t phys, int times) {
        for (int i = 0; i < times; ++i) psx_unknown_dispatch_record(0x80000000u | phys, phys, 0x80011110u, 1, 2);
    }
    // Copied while the fixture is being constructed, before SetUp and the test body can change the
    // global.
    PsxBiosImage saved_image_ = psx_bios_image;
};

// Flattens the summary into (phys, count) pairs in reply order, so comparing against an expected
// vector checks the sorting as well as the numbers.
std::vector<std::pair<std::string, double>> summary(const json_lite::Value& v) {
    std::vector<std::pair<std::string, double>> out;
    for (const auto& e : v["summary"].items) out.emplace_back(e["phys"].str, e["count"].num);
    return out;
}

// A positive tail selects the list form, which returns the newest records oldest first and carries
// no summary.
TEST_F(BiosLogCommands, UnknownDispatchListForm) {
    unknown(0x00012340, 3);
    unknown(0x00015550, 1);
    static const struct {
        const char* tail;
        // The request is capped at what was recorded: four records exist, so a tail of 99999 lists
        // 4.
        size_t listed;
        // Sequence numbers start at 0, so the first one listed is total minus listed: 4 - 2 = 2
        // for a tail of 2.
        uint64_t first_seq;
    } k_cases[] = {{"2", 2, 2}, {"1", 1, 3}, {"4", 4, 0}, {"99999", 4, 0}};
    for (const auto& c : k_cases) {
        const auto v = run(std::string("{\"cmd\":\"unknown_dispatch_log\",\"id\":1,\"tail\":") + c.tail + "}");
        EXPECT_EQ(v["total"].num, 4) << c.tail;
        EXPECT_EQ(v["unique"].num, 2) << c.tail;
        EXPECT_EQ(v["tail"].num, double(c.listed)) << c.tail;
        ASSERT_EQ(v["entries"].items.size(), c.listed) << c.tail;
        EXPECT_EQ(v["entries"][0]["seq"].num, double(c.first_seq)) << c.tail;
        EXPECT_FALSE(v.has("summary")) << c.tail;
    }
    // The newest record is the single 0x00015550 call, because it was made after the three for
    // 0x00012340.
    const auto last = run("{\"cmd\":\"unknown_dispatch_log\",\"id\":2,\"tail\":1}")["entries"][0];
    EXPECT_EQ(last["addr"].str, "0x80015550");
    EXPECT_EQ(last["phys"].str, "0x00015550");
    EXPECT_EQ(last["ra"].str, "0x80011110");
    EXPECT_EQ(last["a1"].str, "0x00000002");
}

// A missing, zero or negative tail gives the summary form, sorted by falling count. The tie at 2
// shows that address plays no part: 0x00020000 precedes 0x00010000 because it took its slot
// earlier.
TEST_F(BiosLogCommands, UnknownDispatchSummaryIsStable) {
    unknown(0x00020000, 2);
    unknown(0x00030000, 5);
    unknown(0x00010000, 2);  // all three start at slot 0: this one lands in slot 2
    // Among equal counts the lower slot comes first.
    const std::vector<std::pair<std::string, double>> expected = {
        {"0x00030000", 5}, {"0x00020000", 2}, {"0x00010000", 2}};
    for (const char* tail : {"", ",\"tail\":0", ",\"tail\":-4"}) {
        const auto v = run(std::string("{\"cmd\":\"unknown_dispatch_log\",\"id\":3") + tail + "}");
        EXPECT_EQ(v["total"].num, 9) << tail;
        EXPECT_EQ(v["unique"].num, 3) << tail;
        EXPECT_FALSE(v.has("entries")) << tail;
        EXPECT_EQ(summary(v), expected) << tail;
    }
}

// Here 70000 records overflow a ring of 65536, which pushes out the oldest 4464, all of them for
// 0x00040000.
TEST_F(BiosLogCommands, UnknownDispatchSummaryCountsOnlyWhatTheRingHolds) {
    unknown(0x00040000, 5000);
    unknown(0x00050000, 65000);
    // The first reply still counts every call made, including the 4464 already overwritten.
    const auto first = run("{\"cmd\":\"unknown_dispatch_log\",\"id\":4}");
    EXPECT_EQ(summary(first), (std::vector<std::pair<std::string, double>>{{"0x00050000", 65000}, {"0x00040000", 5000}}));
    // From the second request on, counts match the ring's contents: 5000 - 4464 = 536, and 536 +
    // 65000 = 65536.
    const auto second = run("{\"cmd\":\"unknown_dispatch_log\",\"id\":5}");
    EXPECT_EQ(summary(second), (std::vector<std::pair<std::string, double>>{{"0x00050000", 65000}, {"0x00040000", 536}}));
    // A further request with no new records must give the same result, so asking for a summary
    // does not itself alter the counts.
    EXPECT_EQ(summary(run("{\"cmd\":\"unknown_dispatch_log\",\"id\":6}")), summary(second));
}

// Four calls fall on three distinct table and index pairs, since B0/61 occurs twice. Without a
// tail the reply holds one count per pair; with a tail it lists single records.
TEST_F(BiosLogCommands, BiosCallFilters) {
    psx_bioscall_record(0xB0, 61, 0xBFC01000u, 1, 2, 3, 4, 0x80010010u);
    psx_bioscall_record(0xA0, 61, 0xBFC02000u, 0, 0, 0, 0, 0x80010020u);
    psx_bioscall_record(0xB0, 61, 0xBFC01000u, 5, 6, 7, 8, 0x80010030u);
    psx_bioscall_record(0xB0, 18, 0xBFC03000u, 0, 0, 0, 0, 0x80010040u);
    static const struct {
        const char* keys;
        // Filters narrow only the rows. Table 0xB0 passes two pairs (61 and 18) but three records,
        // and an index of -1 matches everything, as if the key were absent.
        size_t counts;        // count form: slots passing
        size_t listed;        // list form with tail 10: records passing
    } k_cases[] = {
        {"", 3, 4},
        {",\"table\":\"0xB0\",\"index\":61", 1, 2},
        {",\"table\":176", 2, 3},  // a bare number is the same table
        {",\"index\":61", 2, 3},
        {",\"table\":\"0xC0\"", 0, 0},
        {",\"index\":-1", 3, 4},
    };
    for (const auto& c : k_cases) {
        const auto counts = run(std::string("{\"cmd\":\"bioscall_dump\",\"id\":7") + c.keys + "}");
        // total and unique describe the whole log and stay at 4 and 3 whatever the filter, even
        // for 0xC0, which matches nothing.
        EXPECT_EQ(counts["total"].num, 4) << c.keys;
        EXPECT_EQ(counts["unique"].num, 3) << c.keys;
        EXPECT_EQ(counts["counts"].items.size(), c.counts) << c.keys;
        const auto list = run(std::string("{\"cmd\":\"bioscall_dump\",\"id\":8,\"tail\":10") + c.keys + "}");
        // tail reports the window taken before filtering, so it stays 4 when fewer entries are
        // listed.
        EXPECT_EQ(list["tail"].num, 4) << c.keys;
        EXPECT_EQ(list["entries"].items.size(), c.listed) << c.keys;
    }
    const auto b0 = run("{\"cmd\":\"bioscall_dump\",\"id\":9,\"table\":\"0xB0\",\"index\":61}")["counts"][0];
    EXPECT_EQ(b0["table"].str, "0x000000B0");
    EXPECT_EQ(b0["count"].num, 2);
    const auto rec = run("{\"cmd\":\"bioscall_dump\",\"id\":10,\"tail\":1}")["entries"][0];
    EXPECT_EQ(rec["seq"].num, 3);
    EXPECT_EQ(rec["index"].num, 18);
    EXPECT_EQ(rec["func"].str, "0xBFC03000");
    EXPECT_EQ(rec["ra"].str, "0x80010040");
}

// Unlike the unknown-dispatch log, a missing tail here means all the text, while zero or a
// negative value means none. A tail of 3 keeps the last three bytes, "lo\n", as 6c6f0a.
TEST_F(BiosLogCommands, TtyTail) {
    for (const char* p = "hello\n"; *p; ++p) psx_guest_tty_putchar(uint8_t(*p));
    static const struct {
        const char* keys;
        const char* hex;
    } k_cases[] = {
        {"", "68656c6c6f0a"},   {",\"tail\":0", ""},       {",\"tail\":-9", ""},
        {",\"tail\":3", "6c6f0a"}, {",\"tail\":99999999", "68656c6c6f0a"},
    };
    for (const auto& c : k_cases) {
        const auto v = run(std::string("{\"cmd\":\"guest_tty_dump\",\"id\":11") + c.keys + "}");
        EXPECT_EQ(v["total"].num, 6) << c.keys;
        EXPECT_EQ(v["hex"].str, c.hex) << c.keys;
        // Two hex digits stand for one byte, so half the string length is the number of bytes
        // returned.
        EXPECT_EQ(v["tail"].num, double(std::string(c.hex).size() / 2)) << c.keys;
    }
}

TEST_F(BiosLogCommands, BiosInfo) {
    // The initializer is positional and must follow the field order of PsxBiosImage. The word sum
    // is filled in below, once the loaded image has been measured.
    psx_bios_image = {0x500, 0x9000, 0x10000, 0x30000, 0x80001234u, 524288, 0x1A2B3C4Du, 0, "ab12", "test rom", 1};
    const uint32_t loaded = memory_get_bios_checksum();
    psx_bios_image.image_wordsum = loaded;
    char expected[1024];
    std::snprintf(expected, sizeof expected,
                  "{\"id\":12,\"ok\":true,\"image_id\":\"test rom\",\"sha256\":\"ab12\",\"crc32\":\"1A2B3C4D\","
                  "\"size\":524288,\"bundled\":1,\"kbless_ram_lo\":\"0x500\",\"kbless_ram_hi\":\"0x9000\","
                  "\"kbless_rom_off\":\"0x10000\",\"shell_entry_phys\":\"0x30000\",\"deliver_event_ret\":\"0x80001234\","
                  "\"image_wordsum\":\"%08X\",\"loaded_wordsum\":\"%08X\",\"match\":1}\n",
                  loaded, loaded);
    // The raw text is compared, which pins key order, number formatting and the closing newline,
    // not only the values.
    EXPECT_EQ(raw("{\"cmd\":\"bios_info\",\"id\":12}"), expected);
    // Any difference between the descriptor's sum and the measured one must clear match; adding 1
    // guarantees a difference even if the value wraps.
    psx_bios_image.image_wordsum = loaded + 1;
    // Null strings in the descriptor must still give a parsable reply, with the text "(null)" in
    // their place.
    psx_bios_image.sha256 = nullptr;
    psx_bios_image.image_id = nullptr;
    const auto v = run("{\"cmd\":\"bios_info\",\"id\":13}");
    EXPECT_EQ(v["match"].num, 0);
    EXPECT_EQ(v["image_id"].str, "(null)");
    EXPECT_EQ(v["sha256"].str, "(null)");
}

class HleDump : public BiosLogCommands {
protected:
    // n calls that differ in a0, so none folds into the one before.
    void calls(uint32_t n, uint32_t function, uint8_t handled) {
        CPUState cpu{};
        cpu.read_word = psx_read_word;
        cpu.write_word = psx_write_word;
        for (uint32_t i = 0; i < n; ++i) {
            cpu.gpr[4] = next_a0_++;
            hle_record(0xB0, function, &cpu, 0x55, handled);
        }
    }
    // Kept across calls() invocations so that a second batch continues the numbering and its first
    // call also differs from the last one recorded.
    uint32_t next_a0_ = 1;
};

// Without a tail the reply is status only; with one it lists records. The two batches give seq 0
// to 2 for function 0x0B, handled, and seq 3 and 4 for 0x17, unhandled.
TEST_F(HleDump, StatusAndListForms) {
    EXPECT_EQ(raw("{\"cmd\":\"hle_dump\",\"id\":14}"),
              std::string("{\"id\":14,\"ok\":true,\"backend\":\"") + psx_bios_hle_backend_name() +
                  "\",\"boot_skip\":0,\"boot_turbo_active\":0,\"total\":0}\n");
    calls(3, 0x0B, 1);
    calls(2, 0x17, 0);
    static const struct {
        const char* keys;
        // Where the window begins, before fn and route filter it. since overrides tail, so since 2
        // with tail 1 yields three records, and a since past the end is echoed back with no
        // entries.
        uint64_t start;
        std::vector<double> seqs;
    } k_cases[] = {
        {",\"tail\":2", 3, {3, 4}},
        {",\"tail\":100", 0, {0, 1, 2, 3, 4}},
        {",\"tail\":9,\"fn\":23", 0, {3, 4}},
        {",\"tail\":9,\"route\":1", 0, {0, 1, 2}},
        {",\"tail\":9,\"fn\":11,\"route\":0", 0, {}},
        {",\"tail\":1,\"since\":2", 2, {2, 3, 4}},
        {",\"tail\":1,\"since\":5", 5, {}},
        {",\"tail\":1,\"since\":50", 50, {}},
    };
    for (const auto& c : k_cases) {
        const std::string line = std::string("{\"cmd\":\"hle_dump\",\"id\":15") + c.keys + "}";
        const std::string text = raw(line);
        EXPECT_EQ(text.find('\n'), text.size() - 1) << line;  // one reply, one line
        json_lite::Value v;
        ASSERT_TRUE(json_lite::parse(text, &v)) << text;
        EXPECT_EQ(v["total"].num, 5) << line;
        EXPECT_EQ(v["start"].num, double(c.start)) << line;
        EXPECT_EQ(v["truncated"].num, 0) << line;
        std::vector<double> seqs;
        for (const auto& e : v["entries"].items) seqs.push_back(e["seq"].num);
        EXPECT_EQ(seqs, c.seqs) << line;
    }
    const auto e = run("{\"cmd\":\"hle_dump\",\"id\":16,\"tail\":1}")["entries"][0];
    EXPECT_EQ(e["vec"].str, "0xB0");
    EXPECT_EQ(e["fn"].str, "0x17");
    // The fifth call overall carries a0 = 5, because the second batch went on from 4.
    EXPECT_EQ(e["a0"].str, "0x00000005");
    EXPECT_EQ(e["v0"].str, "0x00000055");
    EXPECT_EQ(e["repeat"].num, 1);
    EXPECT_EQ(e["route"].num, 0);
}

// With 16484 records in a ring of 16384, the oldest survivor is seq 100, so since 3 is moved up to
// 100. truncated stays 0 here, which leaves a start above the requested since as the sign that
// records were lost.
TEST_F(HleDump, SinceOlderThanTheRing) {
    calls(16384 + 100, 0x0B, 1);
    const auto v = run("{\"cmd\":\"hle_dump\",\"id\":17,\"tail\":1,\"since\":3}");
    EXPECT_EQ(v["start"].num, 100);
    ASSERT_EQ(v["entries"].items.size(), 16384u);
    EXPECT_EQ(v["entries"][0]["seq"].num, 100);
    EXPECT_EQ(v["truncated"].num, 0);
}

}  // namespace
