// Dirty-RAM diagnostic commands in-process: the per-PC filter, skip and the
// reply cut, the last-unsupported record, the event logs with their filters,
// and the two dump files (bare names only, write failures reported).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "debug/commands/exec_commands.h"
#include "debug/debug_server.h"
#include "debug/server/debug_server_core.h"
#include "runtime/core/cpu/interp.h"
#include "tests/debug/run_command.h"
#include "tests/support/guest_exe.h"
#include "tests/support/power_on.h"

namespace {

using rings_test::raw;
using rings_test::run;

// The per-PC statistics are read through a table pointer that the tests can replace. Each test
// gets its own zeroed table and fills chosen slots with put(), so no guest code has to run to
// produce records. The logs and the unsupported record are globals instead, which the power-on
// before and after each test returns to a known state.
class DirtyRamCommands : public testing::Test {
protected:
    void SetUp() override {
        kelvane_test::power_on_all();
        // The table is sized before its address is handed over. A later assign or resize could
        // move the storage and leave the command with a stale pointer.
        table_.assign(DIRTY_PC_TABLE_SIZE, DirtyPcStats{});
        dirty_ram_commands_set_pc_table_for_test(table_.data());
    }
    void TearDown() override {
        // The table dies with the fixture, so the command must let go of it first. The dump limit
        // is reset here and not in the test body, because a failed ASSERT leaves the body early.
        dirty_ram_commands_set_pc_table_for_test(nullptr);
        debug_dump_set_limit_for_test(0);
        kelvane_test::power_on_all();
    }
    // Record fields in table order: pc, entries (hits), insns, samples
    // (entries), checksum, valid flag, last r31.
    void put(uint32_t slot, uint32_t pc, uint64_t hits) { table_[slot] = {pc, hits, hits * 3, 7, 0xC0FFEEu, 1, 0x8001FFF0u}; }
    // Owned by the fixture and read by dirty_ram_stats through the pointer given in SetUp. An
    // untouched slot has zero hits and is therefore not listed.
    std::vector<DirtyPcStats> table_;
};

// A fresh folder to work in for one test, left again at the end.
class InFolder {
public:
    // The working directory belongs to the whole process, so the old one is remembered before the
    // change. Leftovers from an earlier run are removed first: dumps refuse to replace a file, and
    // a stale one would turn an expected success into a refusal.
    explicit InFolder(const char* name) : old_(std::filesystem::current_path()) {
        dir_ = kelvane_test::test_out_dir() + "/" + name;
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
    }
    // Runs on every way out of the test, including a failed ASSERT, so later tests do not start in
    // this folder.
    ~InFolder() { std::filesystem::current_path(old_); }
    // A file that cannot be opened comes back as an empty string with no error, so callers compare
    // against exact content such as "[]\n", which a missing file cannot match.
    std::string read(const std::string& name) const {
        std::ifstream f(dir_ + "/" + name);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Counts only regular files directly in the folder. Comparing the count before and after
    // refused dumps shows that none left a file there.
    size_t files() const {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) n += e.is_regular_file() ? 1 : 0;
        return n;
    }

private:
    std::filesystem::path old_;
    std::string dir_;
};

TEST_F(DirtyRamCommands, PerPcFilterAndSkip) {
    // Slots are used out of address order on purpose: records are listed in slot order, so
    // 0x80020040 comes before 0x001FFFFC.
    put(10, 0x00010000, 5);
    put(11, 0x00020000, 6);
    put(12, 0x80020040, 7);  // compared on its physical address
    put(13, 0x00030000, 0);  // never hit: not listed
    put(20, 0x001FFFFC, 8);
    static const struct {
        const char* keys;
        std::vector<const char*> pcs;
        // matching counts the hit records that pass the address filter, before skip is applied;
        // skipped counts how many of those were passed over. With skip 2, four match, two are
        // skipped and two are listed. Skip 9 reports 4, the number really skipped, and a negative
        // skip acts as 0. The range includes lo and excludes hi, and both bounds are reduced to
        // physical addresses, so 0x80010000 finds 0x00010000. Strings are read as hex even without
        // 0x.
        uint64_t matching, skipped;
    } k_cases[] = {
        {"", {"0x00010000", "0x00020000", "0x80020040", "0x001FFFFC"}, 4, 0},
        {",\"lo\":\"0x80010000\",\"hi\":\"0x80020000\"", {"0x00010000"}, 1, 0},
        {",\"lo\":\"0x80020000\",\"hi\":\"0x80030000\"", {"0x00020000", "0x80020040"}, 2, 0},
        {",\"lo\":\"20000\"", {"0x00020000", "0x80020040", "0x001FFFFC"}, 3, 0},
        {",\"lo\":131072", {"0x00020000", "0x80020040", "0x001FFFFC"}, 3, 0},  // bare decimal keeps its value
        {",\"hi\":\"0x00010000\"", {}, 0, 0},
        {",\"lo\":\"0x30000\",\"hi\":\"0x20000\"", {}, 0, 0},  // hi below lo lists nothing
        {",\"skip\":2", {"0x80020040", "0x001FFFFC"}, 4, 2},
        {",\"skip\":9", {}, 4, 4},
        {",\"skip\":-5", {"0x00010000", "0x00020000", "0x80020040", "0x001FFFFC"}, 4, 0},
    };
    for (const auto& c : k_cases) {
        const std::string line = std::string("{\"cmd\":\"dirty_ram_stats\",\"id\":1") + c.keys + "}";
        const auto v = run(line);
        // This has to be an ASSERT, as the loop below indexes up to the expected count.
        ASSERT_EQ(v["per_pc"].items.size(), c.pcs.size()) << line;
        for (size_t i = 0; i < c.pcs.size(); ++i) EXPECT_EQ(v["per_pc"][i]["pc"].str, c.pcs[i]) << line;
        EXPECT_EQ(v["per_pc_matching"].num, double(c.matching)) << line;
        EXPECT_EQ(v["per_pc_skipped"].num, double(c.skipped)) << line;
        EXPECT_EQ(v["per_pc_emitted"].num, double(c.pcs.size())) << line;
    }
    // Since hi is exclusive, a range of 4 bytes singles out the record at 0x10000.
    const auto rec = run("{\"cmd\":\"dirty_ram_stats\",\"id\":2,\"lo\":\"0x10000\",\"hi\":\"0x10004\"}")["per_pc"][0];
    EXPECT_EQ(rec["hits"].num, 5);
    // put() stores hits * 3 as the instruction count, so 5 hits give 15, while entries is a fixed
    // 7. The differing values would expose two swapped fields.
    EXPECT_EQ(rec["insns"].num, 15);
    EXPECT_EQ(rec["entries"].num, 7);
    EXPECT_EQ(rec["occ_crc"].str, "0x00C0FFEE");
    EXPECT_EQ(rec["occ_ok"].num, 1);
    EXPECT_EQ(rec["ext_ra"].str, "0x8001FFF0");
}

TEST_F(DirtyRamCommands, StatsReplyStopsNearItsSizeAndStaysValid) {
    // Hits start at 1 because a record with none is not listed. The addresses run from 0x10000 to
    // 0x2387C without a repeat. put() does not check its slot, so the count here must stay within
    // DIRTY_PC_TABLE_SIZE.
    for (uint32_t i = 0; i < 20000; ++i) put(i, 0x00010000 + 4 * i, 1 + i);
    const std::string text = raw("{\"cmd\":\"dirty_ram_stats\",\"id\":3}");
    json_lite::Value v;
    // The cut has to fall between records: half a record or a missing bracket would make the parse
    // fail.
    ASSERT_TRUE(json_lite::parse(text, &v)) << text.substr(text.size() - 200);
    // Matching still counts all 20000 records, so a client can tell that the list was cut and ask
    // for the rest with skip.
    EXPECT_EQ(v["per_pc_matching"].num, 20000);
    EXPECT_GT(v["per_pc_emitted"].num, 300);
    EXPECT_LT(v["per_pc_emitted"].num, 20000);
    EXPECT_LT(text.size(), 65536u + 4096u);
    // The key follows the list, so its position shows how far the list got. At 63488 (62 * 1024)
    // or later, the reply was nearly full before it stopped, and the size check above bounds the
    // overshoot to 4096 bytes past 64 KiB.
    EXPECT_GT(text.find("\"per_pc_matching\""), 63487u);
    const size_t words = v["dirty_bitmap_words"].items.size();
    EXPECT_GE(words, 1u);
    EXPECT_EQ(v["text_exact_last_len"].num, 0);
    EXPECT_TRUE(v.has("text_diverged_bitmap_words"));
}

TEST_F(DirtyRamCommands, UnsupportedRecord) {
    // After power-on the reply keeps its full shape, with zeros for every number and address.
    EXPECT_EQ(raw("{\"cmd\":\"dirty_ram_unsupported\",\"id\":4}"),
              "{\"id\":4,\"ok\":true,\"aborts\":0,\"midblock\":0,\"entry\":\"0x00000000\",\"entry_ra\":\"0x00000000\","
              "\"entry_sp\":\"0x00000000\",\"entry_insns\":0,\"last_pc\":\"0x00000000\",\"last_insn\":\"0x00000000\","
              "\"reason\":\"\"}\n");
    g_dirty_ram_aborts = 3;
    g_dirty_ram_unsupported_midblock = 2;
    // The values fit together: nine instructions of 4 bytes from 0x80020000 lead to 0x80020024,
    // the address of the failing one. Its word 0x4A000001 has the COP2 opcode in the top six bits.
    g_dirty_ram_last_unsupported_entry = 0x80020000u;
    g_dirty_ram_last_unsupported_insns = 9;
    g_dirty_ram_last_unsupported_pc = 0x80020024u;
    g_dirty_ram_last_unsupported_insn = 0x4A000001u;
    // The quotes inside the reason must be escaped in the reply and come back unchanged after
    // parsing.
    g_dirty_ram_last_unsupported_reason = "cop2 \"move\"";
    const auto v = run("{\"cmd\":\"dirty_ram_unsupported\",\"id\":5}");
    EXPECT_EQ(v["aborts"].num, 3);
    EXPECT_EQ(v["midblock"].num, 2);
    EXPECT_EQ(v["entry"].str, "0x80020000");
    EXPECT_EQ(v["entry_insns"].num, 9);
    EXPECT_EQ(v["last_insn"].str, "0x4A000001");
    EXPECT_EQ(v["reason"].str, "cop2 \"move\"");
}

TEST_F(DirtyRamCommands, BlockAndFlowLogsAreEmpty) {
    // A bound that is not given is echoed as its default, 0x00000000 or 0xFFFFFFFF. The second
    // request gives its bound without 0x, and it is still read as hex.
    EXPECT_EQ(raw("{\"cmd\":\"dirty_block_log\",\"id\":6,\"target_lo\":\"0x80010000\",\"count\":4}"),
              "{\"id\":6,\"ok\":true,\"total\":0,\"available\":0,\"target_lo\":\"0x80010000\","
              "\"target_hi\":\"0xFFFFFFFF\",\"entries\":[],\"emitted\":0}\n");
    EXPECT_EQ(raw("{\"cmd\":\"dirty_flow_log\",\"id\":7,\"target_hi\":\"80020000\"}"),
              "{\"id\":7,\"ok\":true,\"total\":0,\"available\":0,\"target_lo\":\"0x00000000\","
              "\"target_hi\":\"0x80020000\",\"entries\":[],\"emitted\":0}\n");
}

TEST_F(DirtyRamCommands, InstructionLogFilters) {
    EXPECT_EQ(raw("{\"cmd\":\"dirty_insn_log\",\"id\":8}"),
              "{\"id\":8,\"ok\":true,\"total\":0,\"available\":0,\"pc_lo\":\"0x00000000\",\"pc_hi\":\"0xFFFFFFFF\","
              "\"changed_only\":0,\"entries\":[],\"emitted\":0}\n");
    // The frame number is stored with the entry when it is logged, so it has to be set before the
    // marker.
    g_frame_count = 77;
    dirty_ram_log_marker(0x80020010u, 0x80030000u, 60);
    static const struct {
        const char* keys;
        // Only emitted follows the filters; total and available describe the log itself and stay 1
        // in every case. As in the statistics, the lower bound is inclusive and the upper one
        // exclusive, so pc_hi equal to the entry's pc drops it.
        int emitted;
    } k_cases[] = {
        {"", 1},
        {",\"pc_lo\":\"0x80020010\",\"pc_hi\":\"0x80020014\"", 1},
        {",\"pc_lo\":\"0x80020014\"", 0},
        {",\"pc_hi\":\"0x80020010\"", 0},
        {",\"changed_only\":1", 0},  // before_s0 equals after_s0
        {",\"changed_only\":0", 1},
    };
    for (const auto& c : k_cases) {
        const std::string line = std::string("{\"cmd\":\"dirty_insn_log\",\"id\":9") + c.keys + "}";
        const auto v = run(line);
        EXPECT_EQ(v["total"].num, 1) << line;
        EXPECT_EQ(v["available"].num, 1) << line;
        EXPECT_EQ(v["emitted"].num, c.emitted) << line;
        ASSERT_EQ(v["entries"].items.size(), size_t(c.emitted)) << line;
    }
    const auto e = run("{\"cmd\":\"dirty_insn_log\",\"id\":10}")["entries"][0];
    // Sequence numbers in this log start at 1, whereas the disc tray log counts from 0.
    EXPECT_EQ(e["seq"].num, 1);
    EXPECT_EQ(e["pc"].str, "0x80020010");
    EXPECT_EQ(e["target"].str, "0x80030000");
    EXPECT_EQ(e["frame"].num, 77);
    EXPECT_EQ(e["transferred"].num, 4);  // the marker minus 56
    EXPECT_EQ(e["task_submode"].str, "0x00000000");
}

TEST_F(DirtyRamCommands, DumpFiles) {
    // Must come before the first dump, because bare file names are resolved against the working
    // directory.
    InFolder folder("dirty_dump_files");
    EXPECT_EQ(raw("{\"cmd\":\"dirty_insn_dump_file\",\"id\":11,\"path\":\"empty.json\"}"),
              "{\"id\":11,\"ok\":true,\"file\":\"empty.json\",\"entries\":0}\n");
    // An empty log still produces a valid JSON file.
    EXPECT_EQ(folder.read("empty.json"), "[]\n");

    // A marker of 56 is logged as transferred 0, the lowest step of the offset shown in the filter
    // test.
    dirty_ram_log_marker(0x80020010u, 0x80030000u, 56);
    EXPECT_EQ(raw("{\"cmd\":\"dirty_insn_dump_file\",\"id\":12}"),
              "{\"id\":12,\"ok\":true,\"file\":\"dirty_insn_log.json\",\"entries\":1}\n");
    json_lite::Value file;
    const std::string text = folder.read("dirty_insn_log.json");
    ASSERT_TRUE(json_lite::parse(text, &file)) << text;
    ASSERT_EQ(file.items.size(), 1u);
    EXPECT_EQ(file[0]["pc"].str, "0x80020010");
    EXPECT_EQ(file[0]["transferred"].num, 0);
    EXPECT_FALSE(file[0].has("k0"));  // the file leaves out the registers after t2
    EXPECT_EQ(text.back(), '\n');

    EXPECT_EQ(raw("{\"cmd\":\"dirty_block_dump_file\",\"id\":13}"),
              "{\"id\":13,\"ok\":true,\"file\":\"dirty_block_log.json\",\"entries\":0}\n");
    EXPECT_EQ(folder.read("dirty_block_log.json"), "[]\n");
    // Three files exist now: empty.json and the two default-named dumps. Every refusal below must
    // leave that count alone.
    const size_t before = folder.files();

    // Absolute, parent and subfolder paths are refused with "open failed". The last name is valid
    // but was already written above, so it gets the message of its own about existing files; this
    // case depends on that earlier dump.
    static const char* const k_refused[] = {"/var/x", "../x", "sub/x", "", "dirty_insn_log.json"};
    for (const char* path : k_refused) {
        const std::string line = std::string("{\"cmd\":\"dirty_insn_dump_file\",\"id\":14,\"path\":\"") + path + "\"}";
        const char* why = std::strcmp(path, "dirty_insn_log.json") == 0 ? "file exists (dumps never replace a file)"
                                                                         : "open failed";
        EXPECT_EQ(raw(line), std::string("{\"id\":14,\"ok\":false,\"error\":\"") + why + "\"}\n") << path;
    }
    EXPECT_FALSE(std::filesystem::exists("/var/x"));
    // 600 characters is well past the 255-byte file name limit of common file systems. Only the
    // failure is checked, not its wording.
    const std::string long_name(600, 'a');
    EXPECT_EQ(run("{\"cmd\":\"dirty_block_dump_file\",\"id\":15,\"path\":\"" + long_name + "\"}")["ok"].b, false);
    EXPECT_EQ(folder.files(), before);

    // A write that does not reach the file is reported and leaves nothing behind.
    debug_dump_set_limit_for_test(1);
    // Both dumps have to notice the limit, even the block dump, whose log has no entries and whose
    // file would be just "[]\n".
    EXPECT_EQ(raw("{\"cmd\":\"dirty_insn_dump_file\",\"id\":16,\"path\":\"cut.json\"}"),
              "{\"id\":16,\"ok\":false,\"error\":\"write failed\"}\n");
    EXPECT_EQ(raw("{\"cmd\":\"dirty_block_dump_file\",\"id\":17,\"path\":\"cut2.json\"}"),
              "{\"id\":17,\"ok\":false,\"error\":\"write failed\"}\n");
    // The relative names are looked up in the test folder, which is still the working directory
    // here.
    EXPECT_FALSE(std::filesystem::exists("cut.json"));
    EXPECT_FALSE(std::filesystem::exists("cut2.json"));
    EXPECT_EQ(folder.files(), before);
}

}  // namespace
