// Data shards: a contract-style call recorded, written as a .dss file, read
// back and replayed like the real call; verify failures, poisoning and files
// with ranges outside memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/core/dispatch/data_shards.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/include/cpu_state.h"

namespace fs = std::filesystem;

namespace {

// The same key goes into the shard header, the shard file name and the poison statistics.
constexpr uint32_t k_key = 0x80012340u;

// Stands in for a generated function: sums two words at a0 into a1, returns
// the sum in v0 and spends 300 cycles. touch_device also reads I_STAT.
void contract_fn(CPUState* cpu, bool touch_device) {
    // A nonzero result means a shard has already produced the effects of the call, so the body
    // must not run as well. On zero the body runs, and may be recorded as it goes.
    if (psx_datashard_enter(cpu, k_key)) return;
    const uint32_t a = psx_read_word(cpu->gpr[4]);
    const uint32_t b = psx_read_word(cpu->gpr[4] + 4);
    // The value is dropped; only the access to a device register matters.
    if (touch_device) psx_read_word(0x1F801070u);
    psx_write_word(cpu->gpr[5], a + b);
    cpu->gpr[2] = a + b;
    cpu->gpr[3] = a ^ b;
    // The cycles must be spent before psx_datashard_ret, which closes the recording, or a replay
    // would not credit them.
    psx_advance_cycles(300);
    psx_datashard_ret(cpu);
}

class DataShardTest : public ::testing::Test {
protected:
    fs::path dir;
    // The old folder is removed before ds_init, because ds_init creates the folder tree. The
    // inputs are 40 and 2, so contract_fn yields 42 for both the sum and the exclusive or.
    void SetUp() override {
        memory_power_on_reset();
        psx_cycles_power_on_reset();
        ds_power_on_reset();
        // The process id keeps test runs that happen at the same time out of each other's folders.
        dir = fs::temp_directory_path() / ("kelvane_ds_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        ds_init(dir.string().c_str(), "GAME");
        ds_set_enabled(1);
        psx_write_word(0x80001000u, 40);
        psx_write_word(0x80001004u, 2);
    }
    void TearDown() override {
        ds_power_on_reset();
        fs::remove_all(dir);
    }
    fs::path shard_dir() const { return dir / "GAME" / "datashards"; }
    // Registers not set here are zero, so two calls start from identical state. a0 points at the
    // inputs, a1 at the output word, and ra holds the address a replay has to return to.
    static CPUState call_state() {
        CPUState cpu = {};
        cpu.gpr[4] = 0x80001000u;
        cpu.gpr[5] = 0x80002000u;
        cpu.gpr[29] = 0x801FFF00u;
        cpu.gpr[31] = 0x80010020u;
        return cpu;
    }
    std::vector<fs::path> files() const {
        std::vector<fs::path> out;
        std::error_code ec;
        // With the error code overload a missing folder gives an empty list instead of an
        // exception.
        for (const auto& e : fs::directory_iterator(shard_dir(), ec)) out.push_back(e.path());
        return out;
    }
    // Forgets every shard in memory; the files stay.
    void restart() {
        // The reset also drops the folder and the enabled state, so both are set again. Guest
        // memory and the cycle counter are left alone, which keeps the recorded inputs valid.
        ds_power_on_reset();
        ds_init(dir.string().c_str(), "GAME");
        ds_set_enabled(1);
    }
    static std::string stats() {
        char buf[1024];
        ds_stats_json(buf, sizeof buf);
        return buf;
    }
};

TEST_F(DataShardTest, RecordedCallReplaysFromItsFileLikeTheRealCall) {
    CPUState cpu = call_state();
    contract_fn(&cpu, false);
    ASSERT_EQ(1u, files().size());
    // SetUp resets the counter, so its value here serves as the cost of the real call.
    const uint64_t real_cycles = psx_get_cycle_count();
    const CPUState real = cpu;

    restart();
    // Clearing the output first means that the 42 checked below can only come from the replay.
    psx_write_word(0x80002000u, 0);
    const uint64_t before = psx_get_cycle_count();
    CPUState again = call_state();
    EXPECT_EQ(1, psx_datashard_enter(&again, k_key));
    EXPECT_EQ(42u, psx_read_word(0x80002000u));
    EXPECT_EQ(real.gpr[2], again.gpr[2]);
    EXPECT_EQ(real.gpr[3], again.gpr[3]);
    // A replay also performs the function's return, by setting pc to ra.
    EXPECT_EQ(again.gpr[31], again.pc);
    EXPECT_EQ(real_cycles, psx_get_cycle_count() - before);
    // The trailing comma keeps a count such as 10 from matching.
    EXPECT_NE(std::string::npos, stats().find("\"replays\":1,")) << stats();
}

TEST_F(DataShardTest, OneChangedByteIsAVerifyFailure) {
    CPUState cpu = call_state();
    contract_fn(&cpu, false);
    // Guest memory is little endian, so this turns the second input from 2 into 3. The shard is
    // still in memory, but the bytes it recorded as read no longer match.
    psx_write_byte(0x80001004u, 3);
    CPUState again = call_state();
    EXPECT_EQ(0, psx_datashard_enter(&again, k_key));
    EXPECT_NE(std::string::npos, stats().find("\"verify_fail\":1,")) << stats();
    EXPECT_EQ(1, g_ds_recording);  // a new recording starts instead
}

TEST_F(DataShardTest, DeviceAccessPoisonsTheRecording) {
    CPUState cpu = call_state();
    contract_fn(&cpu, true);
    // The call itself still runs to its end; only the recording is thrown away, so no file is
    // written.
    EXPECT_TRUE(files().empty());
    const std::string s = stats();
    EXPECT_NE(std::string::npos, s.find("\"captures_poisoned\":1,")) << s;
    EXPECT_NE(std::string::npos, s.find("\"poison_mmio\":1,")) << s;
    EXPECT_NE(std::string::npos, s.find("\"last_poison_key\":\"0x80012340\"")) << s;
}

TEST_F(DataShardTest, DisabledEnterCountsNothing) {
    ds_set_enabled(0);
    CPUState cpu = call_state();
    EXPECT_EQ(0, psx_datashard_enter(&cpu, k_key));
    EXPECT_EQ(0, g_ds_recording);
    EXPECT_NE(std::string::npos, stats().find("\"enabled\":0,\"enters\":0,")) << stats();
}

TEST_F(DataShardTest, WriteThenReadRecordsOnlyTheWrite) {
    CPUState cpu = call_state();
    ASSERT_EQ(0, psx_datashard_enter(&cpu, k_key));
    psx_write_word(0x80003000u, 5);
    // This read sees data the call wrote itself, which is not an input, so it must not become a
    // read range that later calls are verified against.
    psx_read_word(0x80003000u);
    psx_datashard_ret(&cpu);
    ASSERT_EQ(1u, files().size());
    std::ifstream in(files()[0], std::ios::binary);
    // The extra parentheses stop the compiler from reading this line as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const char* why = nullptr;
    DsShard* s = ds_parse_file(bytes.data(), bytes.size(), k_key, &why);
    ASSERT_NE(nullptr, s) << why;
    EXPECT_EQ(0u, s->nread);
    ASSERT_EQ(1u, s->nwrite);
    // Ranges are stored as pairs of start and length, with the segment bits removed: 0x80003000
    // becomes 0x3000, followed by 4 bytes.
    EXPECT_EQ(0x3000u, s->write_ranges[0]);
    EXPECT_EQ(4u, s->write_ranges[1]);
    // The parsed shard belongs to the caller, who has to free it.
    ds_free_shard(s);
}

struct BadRange {
    const char* name;
    uint32_t start, length;
};

TEST_F(DataShardTest, FilesWithRangesOutsideMemoryAreSkipped) {
    // The first two cases start 2 bytes before a limit and run 2 bytes over it. 0xFFFFFFF0 + 0x20
    // wraps to 0x10, which would pass a check on the 32-bit end address alone. 0x7FFFF0 + 0x20
    // ends at 0x800010, so its end lies in the scratchpad but its start does not.
    const BadRange cases[] = {
        {"past the end of RAM", memory_get_ram_bytes() - 2, 4},
        {"past the scratchpad", 0x800400u - 2, 4},
        {"wrapping round", 0xFFFFFFF0u, 0x20},
        {"between RAM and scratchpad", 0x7FFFF0u, 0x20},
        {"empty", 0x1000, 0},
    };
    int n = 0;
    for (const BadRange& c : cases) {
        // The layout is 124 fixed bytes, one range entry of 8 bytes, then the data from offset
        // 132. The header carries the right key and data length, so the range is what is left to
        // reject.
        std::vector<uint8_t> f(124 + 8 + c.length, 0);
        const uint32_t hdr[8] = {0x31534450u, k_key, 10, 0, 0, 1, 0, c.length};
        std::memcpy(f.data(), hdr, sizeof hdr);
        std::memcpy(f.data() + 124, &c.start, 4);
        std::memcpy(f.data() + 128, &c.length, 4);
        std::memset(f.data() + 132, 0x5A, c.length);
        const char* why = nullptr;
        EXPECT_EQ(nullptr, ds_parse_file(f.data(), f.size(), k_key, &why)) << c.name;
        EXPECT_NE(nullptr, why) << c.name;
        fs::create_directories(shard_dir());
        char name[64];
        // The key in the name ties the file to the lookup in psx_datashard_enter, and the counter
        // keeps the five files apart.
        std::snprintf(name, sizeof name, "%08X_%08X.dss", k_key, uint32_t(++n));
        std::ofstream(shard_dir() / name, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
    }
    // This snapshot is taken before the files are loaded, so the comparison below shows whether
    // any of their 0x5A bytes reached RAM.
    const std::vector<uint8_t> ram_before(memory_get_ram_ptr(), memory_get_ram_ptr() + memory_get_ram_bytes());
    // Capture has to start before the call, since the skip message is printed while it looks for
    // shards.
    testing::internal::CaptureStderr();
    CPUState cpu = call_state();
    EXPECT_EQ(0, psx_datashard_enter(&cpu, k_key));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("datashards: skipping ")) << err;
    EXPECT_EQ(0, std::memcmp(ram_before.data(), memory_get_ram_ptr(), ram_before.size()));
    EXPECT_NE(std::string::npos, stats().find("\"shards\":0,")) << stats();
}

TEST_F(DataShardTest, InitCreatesEveryFolderOfThePath) {
    // The fixture deletes the tree and creates no folder itself, so whatever exists here was made
    // by ds_init.
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_TRUE(fs::is_directory(dir / "GAME"));
    EXPECT_TRUE(fs::is_directory(shard_dir()));
}

TEST_F(DataShardTest, StatsJsonListsTheMembersInOrder) {
    const std::string s = stats();
    const char* keys[] = {"enabled", "enters", "replays", "captures_armed", "captures_ok", "captures_poisoned",
                          "verify_fail", "shards", "bytes_replayed", "cyc_credited", "recording", "last_key",
                          "last_poison_key", "poison_mmio", "poison_dma", "poison_thread", "poison_budget",
                          "poison_stale"};
    size_t at = 0;
    for (const char* k : keys) {
        const size_t p = s.find(std::string("\"") + k + "\":", at);
        ASSERT_NE(std::string::npos, p) << k;
        // Each search starts just after the previous match, so a member that is present but out of
        // order fails too.
        at = p + 1;
    }
}

}  // namespace
