// EvCB snapshot from guest RAM (table sizes, the 32-block limit, blocks that
// would cross the end of RAM), the empty EvCB walk ring and the I_MASK trace.
#include <gtest/gtest.h>

#include <string>

#include "debug/debug_server.h"
#include "debug/recorders/recorders.h"
#include "debug/server/debug_startup.h"
#include "runtime/core/memory/memory.h"
#include "tests/debug/run_command.h"
#include "tests/support/power_on.h"

namespace {

using rings_test::raw;
using rings_test::run;

// Each case runs between two power-ons with a CPU record whose registers hold known values. SetUp
// only fills the record. A case that wants a snapshot registers it with the server itself, which
// leaves the reply without a record testable too.
class EvcbCommands : public testing::Test {
protected:
    void SetUp() override {
        kelvane_test::power_on_all();
        // Power-on keeps the lazy rings as an earlier case's listening server
        // made them: every case starts as before the server listens.
        debug_rings_set_ready_for_test(0);
        // In the MIPS register convention 2, 4 and 5 are v0, a0 and a1. Three different values
        // make a mix-up between them visible in the snapshot.
        cpu_.gpr[2] = 0x22;
        cpu_.gpr[4] = 0x44;
        cpu_.gpr[5] = 0x55;
    }
    void TearDown() override {
        // The server is given the address of cpu_, which dies with the fixture, so it has to be
        // dropped before the case ends.
        debug_server_set_cpu(nullptr);
        kelvane_test::power_on_all();
        debug_rings_set_ready_for_test(0);
    }
    // n blocks at base: block i holds class 0xF0000000 + i and handler 0x80040000 + i.
    static void table(uint32_t base, uint32_t n, uint32_t bytes) {
        // Blocks lie 28 bytes apart, with the class word at offset 0 and the handler at offset 16.
        // The words between are left as they are.
        for (uint32_t i = 0; i < n; ++i) {
            psx_write_word(base + 28 * i, 0xF0000000u + i);
            psx_write_word(base + 28 * i + 16, 0x80040000u + i);
        }
        // The snapshot finds the table through these two guest words, base first and size in bytes
        // next. The size is passed apart from n, so a case can declare more or fewer blocks than
        // it fills.
        psx_write_word(0x80000120u, base);
        psx_write_word(0x80000124u, bytes);
    }
    CPUState cpu_{};
};

// Depends on no earlier case having left a CPU record registered, which TearDown takes care of.
TEST_F(EvcbCommands, NeedsTheCpuRecord) {
    EXPECT_EQ(raw("{\"cmd\":\"evcb_snapshot\",\"id\":1}"), "{\"id\":1,\"ok\":false,\"error\":\"no cpu ptr\"}\n");
}

TEST_F(EvcbCommands, TableSizes) {
    debug_server_set_cpu(&cpu_);
    // Fills 80 blocks, well past the limit of 32, so blocks beyond the limit hold real data and a
    // listing that ran on would show it.
    table(0x80100000u, 80, 0);
    // The count is the size divided by 28, rounded down, then capped at 32: 55 bytes give 1, 56
    // give 2, and 2240 would give 80 but list 32. The last row checks that a size with the top bit
    // set counts as large and not as negative.
    static const struct {
        uint32_t bytes;
        uint32_t entry_count;
        size_t listed;
    } k_cases[] = {{0, 0, 0}, {27, 0, 0}, {28, 1, 1}, {55, 1, 1}, {56, 2, 2}, {280, 10, 10}, {2240, 32, 32}, {0xFFFFFFFF, 32, 32}};
    for (const auto& c : k_cases) {
        // Only the size word changes from row to row; the base and the blocks stay in place.
        psx_write_word(0x80000124u, c.bytes);
        const auto v = run("{\"cmd\":\"evcb_snapshot\",\"id\":2}");
        const auto& s = v["snapshot"];
        EXPECT_EQ(s["evcb_base"].str, "0x80100000") << c.bytes;
        // The byte total is reported as stored in RAM, without rounding or the cap.
        EXPECT_EQ(s["evcb_total_bytes"].num, double(c.bytes)) << c.bytes;
        EXPECT_EQ(s["entry_count"].num, double(c.entry_count)) << c.bytes;
        // Has to be an ASSERT, as the loop below indexes up to the listed count.
        ASSERT_EQ(s["entries"].items.size(), c.listed) << c.bytes;
        for (size_t i = 0; i < c.listed; ++i) {
            EXPECT_EQ(s["entries"][i]["i"].num, double(i));
            char cls[16];
            std::snprintf(cls, sizeof cls, "0x%08X", 0xF0000000u + uint32_t(i));
            EXPECT_EQ(s["entries"][i]["class"].str, cls) << c.bytes;
        }
    }
}

TEST_F(EvcbCommands, SnapshotFieldsAndPieces) {
    debug_server_set_cpu(&cpu_);
    table(0x80100000u, 1, 28);
    psx_write_word(0x80007514u, 1234);
    // This one is stored as a single byte, yet the reply prints it with eight digits,
    // zero-extended to 0x000000AB.
    psx_write_byte(0x8000755Au, 0xAB);
    psx_write_word(0x800075C0u, 0x00C0FFEEu);
    // Wider than 32 bits on purpose: the snapshot carries the low 32 bits of the frame counter, so
    // 0x100000007 comes back as 7.
    g_frame_count = 0x100000007ull;
    const std::string text = raw("{\"cmd\":\"evcb_snapshot\",\"id\":3}");
    EXPECT_EQ(text.substr(0, 30), "{\"id\":3,\"ok\":true,\"snapshot\":{");
    EXPECT_EQ(text.substr(text.size() - 5), "}]}}\n");  // the pieces join into one line
    json_lite::Value v;
    ASSERT_TRUE(json_lite::parse(text, &v)) << text;
    const auto& s = v["snapshot"];
    EXPECT_EQ(s["tag"].str, "entry");
    EXPECT_EQ(s["a0"].str, "0x00000044");
    EXPECT_EQ(s["a1"].str, "0x00000055");
    EXPECT_EQ(s["v0"].str, "0x00000022");
    EXPECT_EQ(s["counter_7514"].num, 1234);
    EXPECT_EQ(s["flag_755A"].str, "0x000000AB");
    EXPECT_EQ(s["flag_75C0"].str, "0x00C0FFEE");
    EXPECT_EQ(s["frame"].num, 7);
    EXPECT_EQ(s["entries"][0]["fhandler"].str, "0x80040000");
    // Looked up in the raw text because the parser holds numbers as doubles, and a double cannot
    // hold the largest 64-bit value exactly.
    EXPECT_NE(text.find("\"seq\":18446744073709551615,\"fn_entry_seq\":18446744073709551615"), std::string::npos);
}

TEST_F(EvcbCommands, BlocksCrossingTheEndOfRamStayZero) {
    debug_server_set_cpu(&cpu_);
    // Three blocks take 84 bytes and 12 remain. The fourth block therefore starts inside RAM but
    // would end 16 bytes past it.
    const uint32_t base = 0x80000000u + g_psx_ram_size - 3 * 28 - 12;  // three whole blocks fit
    // Declares six blocks while filling three. Those that do not fit still count as entries, so
    // the listing keeps its length of six.
    table(base, 3, 28 * 6);
    // Taken by value, since the parsed reply is a temporary that ends with this statement.
    const auto s = run("{\"cmd\":\"evcb_snapshot\",\"id\":4}")["snapshot"];
    ASSERT_EQ(s["entries"].items.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(s["entries"][i]["class"].str, i < 3 ? std::string("0xF000000") + char('0' + i) : "0x00000000") << i;
}

TEST_F(EvcbCommands, WalkRing) {
    EXPECT_EQ(raw("{\"cmd\":\"evcb_walk_dump\",\"id\":5}"),
              "{\"id\":5,\"ok\":false,\"error\":\"evcb ring not allocated\"}\n");
    // Start-up after listening is what makes the ring available. The same dump command that failed
    // above now answers with an empty listing.
    debug_startup_after_listen();
    EXPECT_EQ(raw("{\"cmd\":\"evcb_walk_dump\",\"id\":6,\"count\":9}"),
              "{\"id\":6,\"ok\":true,\"total\":0,\"entry_count\":0,\"exit_count\":0,\"shown\":0,\"snapshots\":[]}\n");
    // The ring capacity and the entries per snapshot are fixed figures, reported even though
    // nothing has been recorded.
    EXPECT_EQ(raw("{\"cmd\":\"evcb_walk_stats\",\"id\":7}"),
              "{\"id\":7,\"ok\":true,\"total\":0,\"entry_count\":0,\"exit_count\":0,\"unwound_count\":0,"
              "\"pending_active\":0,\"ring_cap\":4096,\"max_entries\":32}\n");
}

TEST_F(EvcbCommands, ImaskTrace) {
    const auto empty = run("{\"cmd\":\"imask_trace\",\"id\":8}");
    EXPECT_EQ(empty["total"].num, 0);
    EXPECT_EQ(empty["count"].num, 0);
    EXPECT_TRUE(empty["entries"].items.empty());
    // Writes: set bit 7, clear it, set 0x81, clear back to 1.
    for (uint32_t mask : {0x80u, 0x00u, 0x81u, 0x01u}) psx_write_word(0x1F801074u, mask);
    // The count picks the newest writes first, is raised to at least 1, and only then does
    // only_b7c thin the list. With count 3 the window is 0x000, 0x081, 0x001; the filter leaves
    // two entries, but the reported count stays 3.
    static const struct {
        const char* keys;
        int count;
        std::vector<std::string> news;
    } k_cases[] = {
        {"", 4, {"0x080", "0x000", "0x081", "0x001"}},
        {",\"count\":2", 2, {"0x081", "0x001"}},
        {",\"count\":0", 1, {"0x001"}},
        {",\"count\":-3", 1, {"0x001"}},
        {",\"only_b7c\":1", 4, {"0x000", "0x001"}},
        {",\"only_b7c\":0", 4, {"0x080", "0x000", "0x081", "0x001"}},
        {",\"count\":3,\"only_b7c\":1", 3, {"0x000", "0x001"}},
    };
    for (const auto& c : k_cases) {
        const std::string line = std::string("{\"cmd\":\"imask_trace\",\"id\":9") + c.keys + "}";
        const auto v = run(line);
        // The totals cover the whole trace, so they must not move with the keys of the request.
        EXPECT_EQ(v["bit7_sets"].num, 2) << line;
        EXPECT_EQ(v["bit7_clears"].num, 2) << line;
        EXPECT_EQ(v["total"].num, 4) << line;
        EXPECT_EQ(v["count"].num, c.count) << line;
        std::vector<std::string> news;
        for (const auto& e : v["entries"].items) news.push_back(e["new"].str);
        EXPECT_EQ(news, c.news) << line;
    }
    // Three of four writes are listed, so entry 0 is the second write, 0x80 to 0x00: a 32-bit
    // store that clears bit 7 and does not set it.
    const auto e = run("{\"cmd\":\"imask_trace\",\"id\":10,\"count\":3}")["entries"][0];
    EXPECT_EQ(e["old"].str, "0x080");
    EXPECT_EQ(e["w"].num, 32);
    EXPECT_EQ(e["b7c"].num, 1);
    EXPECT_EQ(e["b7s"].num, 0);
}

}  // namespace
