// Frame, register and guest memory commands run in-process: key forms,
// length and count clamps, reads outside RAM, the fingerprint walk, the access
// recording dumps and the override listing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug/commands/guest_commands.h"
#include "debug/debug_server.h"
#include "debug/recorders/recorders.h"
#include "debug/server/debug_server_core.h"
#include "debug/server/debug_startup.h"
#include "runtime/core/memory/memory.h"
#include "runtime/gpu/core/gpu.h"
#include "tests/debug/run_command.h"

namespace {

using rings_test::raw;
using rings_test::run;

// The tests write straight into shared globals such as the frame counter, the interrupt registers
// and the recorder state. Both resets therefore run before each test, to give known starting
// values, and after it, to keep those edits away from other suites.
class GuestCommands : public testing::Test {
protected:
    void SetUp() override {
        debug_server_power_on_reset();
        memory_power_on_reset();
    }
    void TearDown() override {
        // The attached CPUState lives on a test's stack and the override source reads this file's
        // list, so both are detached before the resets.
        debug_server_set_cpu(nullptr);
        debug_func_override_set_source_for_test(nullptr, nullptr);
        debug_server_power_on_reset();
        memory_power_on_reset();
    }
};

TEST_F(GuestCommands, FrameAndRegisters) {
    EXPECT_EQ(raw("{\"cmd\":\"frame\",\"id\":1}"), "{\"id\":1,\"ok\":true,\"frame\":0}\n");
    // The command reads the live global, so setting it stands in for running 42 frames.
    g_frame_count = 42;
    EXPECT_EQ(run("{\"cmd\":\"frame\",\"id\":1}")["frame"].num, 42);

    EXPECT_EQ(raw("{\"cmd\":\"get_registers\",\"id\":2}"), "{\"id\":2,\"ok\":false,\"error\":\"no cpu\"}\n");
    CPUState cpu{};
    for (uint32_t i = 0; i < 32; ++i) cpu.gpr[i] = 0x100u + i;
    cpu.pc = 0x80010008u;
    cpu.hi = 7;
    // Coprocessor 0 registers 12, 13 and 14 are the status, cause and exception return address,
    // which the reply lists by name.
    cpu.cop0[12] = 0x401;
    cpu.cop0[13] = 0x400;
    cpu.cop0[14] = 0x80010000u;
    // The interrupt registers are globals outside CPUState, so the reply joins two sources.
    i_stat = 1;
    i_mask = 5;
    debug_server_set_cpu(&cpu);
    const auto v = run("{\"cmd\":\"get_registers\",\"id\":3}");
    ASSERT_EQ(v["gpr"].items.size(), 32u);
    EXPECT_EQ(v["gpr"][31].str, "0x0000011F");
    EXPECT_EQ(v["frame"].num, 42);
    EXPECT_EQ(v["hi"].str, "0x00000007");
    EXPECT_EQ(v["cop0_sr"].str, "0x00000401");
    EXPECT_EQ(v["cop0_cause"].str, "0x00000400");
    EXPECT_EQ(v["cop0_epc"].str, "0x80010000");
    EXPECT_EQ(v["i_stat"].str, "0x00000001");
    EXPECT_EQ(v["i_mask"].str, "0x00000005");
    EXPECT_EQ(v["pc"].str, "0x80010008");
    // Compares the complete key list in order, so adding, dropping or moving a field in the reply
    // fails here.
    std::vector<std::string> keys;
    for (const auto& m : v.members) keys.push_back(m.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "ok", "frame", "gpr", "hi", "lo", "cop0_sr", "cop0_cause", "cop0_epc",
                                              "i_stat", "i_mask", "pc"}));
}

TEST_F(GuestCommands, AddressKeysReadAsHexText) {
    psx_host_write_byte(0x1000, 0xAB);
    psx_host_write_byte(0x1001, 0xCD);
    // Bare numbers are decimal and quoted text is hexadecimal, so 4096 and "1000" name the same
    // byte. The reply repeats the address as it was given: the mirror 0x80001000 is not folded
    // down to 0x1000, although both read the same RAM.
    struct Case {
        const char* key;
        const char* addr;
    } cases[] = {
        {"4096", "0x00001000"},          // a bare number keeps its value
        {"\"1000\"", "0x00001000"},      // a quoted text is hexadecimal
        {"\"0x1000\"", "0x00001000"},
        {"\"0X1000\"", "0x00001000"},
        {"\"80001000\"", "0x80001000"},  // the cached mirror of the same RAM
    };
    for (const Case& c : cases) {
        const auto v = run(std::string("{\"cmd\":\"read_ram\",\"id\":1,\"addr\":") + c.key + ",\"len\":2}");
        EXPECT_EQ(v["addr"].str, c.addr) << c.key;
        EXPECT_EQ(v["hex"].str, "abcd") << c.key;
    }
    EXPECT_EQ(run("{\"cmd\":\"dump_ram\",\"id\":1,\"addr\":4096,\"len\":2}")["hex"].str, "abcd");
    EXPECT_EQ(raw("{\"cmd\":\"read_ram\",\"id\":9}"), "{\"id\":9,\"ok\":false,\"error\":\"missing addr\"}\n");
    // Text that cannot be parsed gets its own error naming the key, separate from the one for an
    // absent key.
    EXPECT_EQ(raw("{\"cmd\":\"dump_ram\",\"id\":9,\"addr\":\"zz\"}"), "{\"id\":9,\"ok\":false,\"error\":\"addr: not hex text\"}\n");
}

TEST_F(GuestCommands, ReadRamLengthRules) {
    const double ram = double(g_psx_ram_size);
    // An expected value of 0 marks a length that must be refused, and a null len leaves the key
    // out, which reads one byte. 2097153 is 2 MiB plus one, the first length that has to be cut
    // down.
    struct Case {
        const char* len;
        double expect;
    } cases[] = {
        {nullptr, 1}, {"1", 1}, {"2", 2}, {"300", 300},
        {"99999999999", ram},  // saturates instead of wrapping to 1,215,752,191
        {"2097153", ram},
        // Refused, naming the key, rather than read as one byte.
        {"0", 0}, {"-5", 0}, {"-99999999999", 0}, {"\"abc\"", 0}, {"1.5", 0},
    };
    for (const Case& c : cases) {
        std::string line = "{\"cmd\":\"read_ram\",\"id\":1,\"addr\":\"80000000\"";
        if (c.len) line += std::string(",\"len\":") + c.len;
        const auto v = run(line + "}");
        if (c.expect == 0) {
            EXPECT_FALSE(v["ok"].b) << c.len;
            // Picks the expected message from the text itself. A leading quote or a dot in second
            // place means it is not an integer; the other refused rows are integers below 1. For
            // "0" the second character is the terminator, so the test on it stays in bounds.
            EXPECT_EQ(v["error"].str, c.len[0] == '"' || c.len[1] == '.' ? "len: not an integer" : "len: must be 1 or more")
                << c.len;
            continue;
        }
        EXPECT_EQ(v["len"].num, c.expect) << (c.len ? c.len : "absent");
        // Two hex digits are printed for each byte.
        EXPECT_EQ(double(v["hex"].str.size()), 2 * c.expect) << (c.len ? c.len : "absent");
    }
}

TEST_F(GuestCommands, ReadsOutsideRamHaveNoSideEffects) {
    // These two bytes show the wrap at the top of the address space: four bytes from 0xFFFFFFFE
    // are two zeros, then 0x11 and 0x22 from addresses 0 and 1.
    psx_host_write_byte(0, 0x11);
    psx_host_write_byte(1, 0x22);
    // A little-endian dump of 0x7FF reads ff070000, while the word command below prints it as
    // 0x000007FF.
    i_stat = 0x7FF;
    // The first two rows read the region this counter covers. It is compared again at the end,
    // because a debug read must not show up in the guest's statistics.
    const uint64_t kseg2_before = g_kseg2_ignored_reads;
    struct Case {
        const char* addr;
        int len;
        const char* hex;
    } cases[] = {
        {"C0000000", 4, "00000000"},
        {"FFFFFFF0", 2, "0000"},
        {"1F801070", 4, "ff070000"},  // I_STAT as the guest sees it; the read acknowledges nothing
        {"FFFFFFFE", 4, "00001122"},  // wraps to address 0
    };
    for (const Case& c : cases) {
        const auto v = run(std::string("{\"cmd\":\"read_ram\",\"id\":1,\"addr\":\"") + c.addr +
                           "\",\"len\":" + std::to_string(c.len) + "}");
        EXPECT_EQ(v["hex"].str, c.hex) << c.addr;
    }
    EXPECT_EQ(run("{\"cmd\":\"mem_words\",\"id\":1,\"addr\":\"1F801070\",\"count\":1}")["words"][0].str, "0x000007FF");
    EXPECT_EQ(g_kseg2_ignored_reads, kseg2_before);
    EXPECT_EQ(i_stat, 0x7FFu);
}

TEST_F(GuestCommands, DeviceRegistersReadAsTheGuestSeesThemAndFifosAsZero) {
    // Gives the GPU a real status word; the check below requires it to be nonzero.
    gpu_init();
    psx_write_word(0x1F801074u, 0x0D);        // I_MASK
    psx_write_word(0x1F8010F0u, 0x07654321u); // DPCR
    psx_write_word(0x1F8010A0u, 0x00123450u); // channel 2 MADR
    psx_write_word(0x1F801118u, 0x1234);      // timer 1 target
    // This halfword is the upper half of the word at 0x1F801DA8, so that row expects 0xC0000000,
    // with the lower half reading as 0.
    psx_write_half(0x1F801DAAu, 0xC000);      // SPUCNT: on, unmuted
    uint32_t gpustat = 0;
    // The rows expecting 0 are data ports, where a real read could take a byte or word the guest
    // is still waiting for. The command must answer 0 for them without touching the device.
    const struct {
        const char* addr;
        uint32_t want;  // 0xFFFFFFFF: GPUSTAT, whatever the GPU reports
    } k_words[] = {
        {"1F801074", 0x0D},         {"1F8010F0", 0x07654321u}, {"1F8010A0", 0x00123450u},
        {"1F801118", 0x1234},       {"1F801814", 0xFFFFFFFFu}, {"1F801DA8", 0xC0000000u},
        {"1F801810", 0},            {"1F801800", 0},           {"1F801040", 0},
        {"1F801820", 0},
    };
    for (const auto& c : k_words) {
        const auto v = run(std::string("{\"cmd\":\"mem_words\",\"id\":2,\"addr\":\"") + c.addr + "\",\"count\":1}");
        char want[16];
        if (c.want == 0xFFFFFFFFu) {
            // GPUSTAT has no fixed expected value, so it is read straight after the command, with
            // no GPU work in between that could change it.
            gpustat = gpu_read_gpustat();
            std::snprintf(want, sizeof want, "0x%08X", gpustat);
            EXPECT_NE(gpustat, 0u);
        } else {
            std::snprintf(want, sizeof want, "0x%08X", c.want);
        }
        EXPECT_EQ(v["words"][0].str, want) << c.addr;
        // The extra key appears only when the address had to be rounded down.
        EXPECT_FALSE(v.has("aligned")) << c.addr;
    }
    // Inside a word: the reply names the aligned word that was read.
    const auto inside = run("{\"cmd\":\"mem_words\",\"id\":3,\"addr\":\"1F801076\",\"count\":1}");
    EXPECT_EQ(inside["addr"].str, "0x1F801076");
    // 0x1F801076 rounds down to 0x1F801074, and the whole word is returned unshifted, so the mask
    // written above still shows as 0x0D.
    EXPECT_EQ(inside["aligned"].str, "0x1F801074");
    EXPECT_EQ(inside["words"][0].str, "0x0000000D");
    EXPECT_EQ(run("{\"cmd\":\"read_ram\",\"id\":4,\"addr\":\"1F801DAA\",\"len\":2}")["hex"].str, "00c0");
}

TEST_F(GuestCommands, WriteRamChecksAddrFirstAndWritesTheLowByte) {
    // With both keys missing the error names addr, so that check comes first. The read after the
    // three refusals shows that none of them changed the byte.
    EXPECT_EQ(raw("{\"cmd\":\"write_ram\",\"id\":4}"), "{\"id\":4,\"ok\":false,\"error\":\"missing addr\"}\n");
    EXPECT_EQ(raw("{\"cmd\":\"write_ram\",\"id\":4,\"val\":1}"), "{\"id\":4,\"ok\":false,\"error\":\"missing addr\"}\n");
    EXPECT_EQ(raw("{\"cmd\":\"write_ram\",\"id\":4,\"addr\":\"2000\"}"),
              "{\"id\":4,\"ok\":false,\"error\":\"missing val\"}\n");
    EXPECT_EQ(run("{\"cmd\":\"read_ram\",\"id\":1,\"addr\":\"2000\",\"len\":1}")["hex"].str, "00");
    EXPECT_EQ(raw("{\"cmd\":\"write_ram\",\"id\":5,\"addr\":\"80002000\",\"val\":\"0x1FF\"}"), "{\"id\":5,\"ok\":true}\n");
    // Reads one byte on each side of the target. 0x1FF is cut to 0xFF and must not spill into a
    // neighbour. The write used the 0x80002000 mirror and the read uses the plain address.
    EXPECT_EQ(run("{\"cmd\":\"read_ram\",\"id\":1,\"addr\":\"1FFF\",\"len\":3}")["hex"].str, "00ff00");
}

TEST_F(GuestCommands, MemWordsCountClamps) {
    psx_host_write_word(0x3000, 0xDEADBEEF);
    // An absent count means 16, and others are limited to 1 to 256. Unlike the read_ram length, 0
    // and negative counts are raised to 1 instead of being refused.
    struct Case {
        const char* count;
        size_t words;
    } cases[] = {{nullptr, 16}, {"0", 1}, {"-3", 1}, {"5", 5}, {"300", 256}, {"99999999999", 256}};
    for (const Case& c : cases) {
        std::string line = "{\"cmd\":\"mem_words\",\"id\":1,\"addr\":\"3000\"";
        if (c.count) line += std::string(",\"count\":") + c.count;
        const auto v = run(line + "}");
        EXPECT_EQ(v["words"].items.size(), c.words) << (c.count ? c.count : "absent");
        EXPECT_EQ(v["words"][0].str, "0xDEADBEEF");
        EXPECT_EQ(v["addr"].str, "0x00003000");
    }
    EXPECT_EQ(raw("{\"cmd\":\"mem_words\",\"id\":2}"), "{\"id\":2,\"ok\":false,\"error\":\"missing addr\"}\n");
}

TEST_F(GuestCommands, VramPeekClampsAndReadsZerosOutsideVram) {
    gpu_reset_state(1);
    uint16_t* vram = gpu_get_vram_ptr();
    ASSERT_NE(vram, nullptr);
    // VRAM is 1024 pixels wide, so pixel (x, y) is element 1024 * y + x. These are the last four
    // pixels of row 0.
    for (int i = 0; i < 4; ++i) vram[1020 + i] = uint16_t(0x1111 * (i + 1));
    vram[1024 * 3 + 2] = 0x7FFF;
    // Columns 1024 to 1027 lie past the right edge and read as zeros. They do not continue into
    // row 1.
    EXPECT_EQ(raw("{\"cmd\":\"vram_peek\",\"id\":1,\"x\":1020,\"w\":8}"),
              "{\"id\":1,\"ok\":true,\"x\":1020,\"y\":0,\"w\":8,\"h\":1,\"hex\":\"1111222233334444"
              "0000000000000000\"}\n");
    // Width and height default to 8 and 1 and are each limited to 1 to 128. A pixel prints as four
    // hex digits, hence w * h * 4 characters.
    struct Case {
        const char* args;
        int w, h;
    } cases[] = {{"", 8, 1}, {",\"w\":0,\"h\":0", 1, 1}, {",\"w\":500,\"h\":-2", 128, 1}, {",\"w\":2,\"h\":200", 2, 128}};
    for (const Case& c : cases) {
        const auto v = run(std::string("{\"cmd\":\"vram_peek\",\"id\":1") + c.args + "}");
        EXPECT_EQ(v["w"].num, c.w) << c.args;
        EXPECT_EQ(v["h"].num, c.h) << c.args;
        EXPECT_EQ(v["hex"].str.size(), size_t(c.w * c.h * 4)) << c.args;
    }
    const auto v = run("{\"cmd\":\"vram_peek\",\"id\":1,\"x\":1,\"y\":2,\"w\":2,\"h\":2}");
    // The marked pixel is at (2, 3), the last of the 2 by 2 block. It prints as a 16-bit number,
    // high digits first, unlike the byte dumps of RAM.
    EXPECT_EQ(v["hex"].str, "000000000000" "7fff");  // row 2 first, then row 3
    // A negative origin moves to 0 instead of producing zeros for the columns outside.
    const auto neg = run("{\"cmd\":\"vram_peek\",\"id\":1,\"x\":-4,\"y\":-1,\"w\":1}");
    EXPECT_EQ(neg["x"].num, 0);
    EXPECT_EQ(neg["y"].num, 0);
    // The fixture's teardown makes no GPU call of its own, so the test ends with the same reset it
    // began with.
    gpu_reset_state(1);
}

TEST_F(GuestCommands, RecordFrameArmsAndTheDumpsCountOffsetsTheirOwnWay) {
    // Leftover values from an earlier recording, which arming must clear.
    g_debug_rec.rec_count = 9;
    g_debug_rec.rec_overflow = 3;
    g_frame_count = 7;
    // Negative frames are reported as -1, whatever their size.
    EXPECT_EQ(raw("{\"cmd\":\"record_frame\",\"id\":1,\"frame\":-5}"),
              "{\"id\":1,\"ok\":true,\"armed_frame\":-1,\"cur_frame\":7}\n");
    EXPECT_EQ(g_debug_rec.rec_count, 0u);
    EXPECT_EQ(g_debug_rec.rec_overflow, 0u);
    EXPECT_EQ(run("{\"cmd\":\"record_frame\",\"id\":1,\"frame\":7}")["armed_frame"].num, 7);

    // Twenty records from the RAM read watch; every other one becomes an I/O read.
    debug_read_watch_arm(7, 0, 0x200000);
    // Record i reads address 4i, so the entry at index 4 must show address 0x10.
    for (uint32_t i = 0; i < 20; ++i) debug_server_trace_ram_read_watch(i * 4, i);
    ASSERT_EQ(g_debug_rec.rec_count, 20u);
    // The accessor returns read-only records; the cast lets the test change the kind in place
    // instead of staging real I/O reads. Odd indices become I/O reads, ten of each kind.
    auto* recs = const_cast<DebugReadRecord*>(debug_read_watch_records());
    for (uint32_t i = 1; i < 20; i += 2) recs[i].kind = 3;

    const std::string dump = raw("{\"cmd\":\"record_frame_dump\",\"id\":2,\"offset\":4,\"count\":3}");
    ASSERT_GE(dump.size(), 2u);
    EXPECT_EQ(dump.find('\n'), dump.size() - 1);  // one reply, one line
    auto v = run("{\"cmd\":\"record_frame_dump\",\"id\":2,\"offset\":4,\"count\":3}");
    EXPECT_EQ(v["total"].num, 20);
    EXPECT_EQ(v["offset"].num, 4);
    ASSERT_EQ(v["entries"].items.size(), 3u);
    EXPECT_EQ(v["entries"][0]["i"].num, 4);
    EXPECT_EQ(v["entries"][0]["kind"].str, "ramr");
    EXPECT_EQ(v["entries"][1]["kind"].str, "mmior");
    EXPECT_EQ(v["entries"][0]["addr"].str, "0x00000010");
    // The records alternate between two kinds, so the filter keeps ten of the twenty even though
    // the count allows 100.
    v = run("{\"cmd\":\"record_frame_dump\",\"id\":2,\"kind\":4,\"count\":100}");
    EXPECT_EQ(v["entries"].items.size(), 10u);
    // An offset equal to the total is just past the end and gives an empty list, while a count of
    // 0 is raised to 1.
    EXPECT_EQ(run("{\"cmd\":\"record_frame_dump\",\"id\":2,\"offset\":20}")["entries"].items.size(), 0u);
    EXPECT_EQ(run("{\"cmd\":\"record_frame_dump\",\"id\":2,\"count\":0}")["entries"].items.size(), 1u);

    // Here the offset counts I/O reads, not buffer indices.
    v = run("{\"cmd\":\"record_reads_dump\",\"id\":3,\"offset\":3,\"count\":2}");
    ASSERT_EQ(v["entries"].items.size(), 2u);
    // The I/O reads sit at indices 1, 3, 5, 7 and so on. Skipping three of them lands on 7, and i
    // still shows the position in the buffer.
    EXPECT_EQ(v["entries"][0]["i"].num, 7);
    EXPECT_EQ(v["entries"][1]["i"].num, 9);
    // A negative offset starts at the first I/O read, so all ten come back. An offset of 10 has
    // skipped every one.
    EXPECT_EQ(run("{\"cmd\":\"record_reads_dump\",\"id\":3,\"offset\":-2}")["entries"].items.size(), 10u);
    EXPECT_EQ(run("{\"cmd\":\"record_reads_dump\",\"id\":3,\"offset\":10}")["entries"].items.size(), 0u);
}

TEST_F(GuestCommands, FingerprintWalkFromOldestWithBoundsAndWrap) {
    EXPECT_EQ(raw("{\"cmd\":\"frame_fingerprint\",\"id\":1}"),
              "{\"id\":1,\"ok\":true,\"armed\":0,\"total\":0,\"available\":0,\"entries\":[]}\n");
    // A request that arms gets a short reply without the listing.
    EXPECT_EQ(raw("{\"cmd\":\"frame_fingerprint\",\"id\":1,\"reset_on_load\":1}"), "{\"id\":1,\"ok\":true,\"armed\":1}\n");
    EXPECT_EQ(run("{\"cmd\":\"frame_fingerprint\",\"id\":1}")["armed"].num, 1);
    EXPECT_TRUE(g_debug_rec.fp_reset_on_load);
    // The request is used up by one load, so a later load does not reset again unless it is armed
    // anew.
    debug_server_note_savestate_loaded();
    EXPECT_FALSE(g_debug_rec.fp_reset_on_load);

    // A filled ring: 32,768 + 5 records written, the next write at index 5.
    CPUState cpu{};
    debug_server_set_cpu(&cpu);
    debug_startup_after_listen();
    debug_server_record_frame();  // allocates the ring
    // Filling the ring by hand avoids recording more than 32,768 frames. The cast is needed
    // because the accessor hands out read-only records.
    auto* ring = const_cast<DebugFpRecord*>(debug_fp_ring());
    ASSERT_NE(ring, nullptr);
    for (uint32_t i = 0; i < DEBUG_FP_RING; ++i) {
        // index i holds frame 32,768 + i for i < 5, else frame i
        ring[i].frame = i < 5 ? DEBUG_FP_RING + i : i;
        ring[i].v[0] = 0xABCull;
        ring[i].v[2] = 12;
        ring[i].cycle = i;
    }
    // The total and the write position must agree: 32,773 modulo 32,768 is 5. The oldest record is
    // then at index 5 and the newest, frame 32,772, at index 4.
    g_debug_rec.fp_total = DEBUG_FP_RING + 5;
    g_debug_rec.fp_head = 5;
    auto v = run("{\"cmd\":\"frame_fingerprint\",\"id\":1,\"count\":3}");
    EXPECT_EQ(v["available"].num, DEBUG_FP_RING);
    ASSERT_EQ(v["entries"].items.size(), 3u);
    EXPECT_EQ(v["entries"][0]["frame"].num, 5);  // oldest is at the head
    EXPECT_EQ(v["entries"][0]["wr"].str, "0x0000000000000abc");
    EXPECT_EQ(v["entries"][0]["wc"].num, 12);
    // Both bounds are inclusive, and the range crosses the end of the array: frame 32767 is the
    // last element, and 32768 and 32769 are elements 0 and 1.
    v = run("{\"cmd\":\"frame_fingerprint\",\"id\":1,\"frame_lo\":32767,\"frame_hi\":32769,\"count\":99}");
    ASSERT_EQ(v["entries"].items.size(), 3u);
    EXPECT_EQ(v["entries"][2]["frame"].num, 32769);
    // A reset_on_load of 0 is no arming request, so the listing is returned, and a count of 0
    // gives one entry.
    v = run("{\"cmd\":\"frame_fingerprint\",\"id\":1,\"reset_on_load\":0,\"count\":0}");
    EXPECT_EQ(v["entries"].items.size(), 1u);
    std::vector<std::string> keys;
    for (const auto& m : v["entries"][0].members) keys.push_back(m.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"frame", "wr", "pc", "wc", "ws", "mmio", "mc", "sp", "sc", "qc", "cyc"}));
}

struct FakeOverride {
    std::string name;
    int credit;
};
// Shared by the test, which fills it, and the two callbacks below, which read it whenever the
// command runs.
std::vector<FakeOverride> s_fake;

int fake_count() { return int(s_fake.size()); }
// Returns 0 for an index outside the table and 1 once the outputs are filled. The name is cut to
// the caller's buffer and stays terminated. The call count of ten billion does not fit in 32 bits,
// so a narrowed counter would be caught.
int fake_get(int index, char* name, size_t size, uint32_t* addr, uint64_t* calls, uint64_t* misses, int* guarded,
             int* credit) {
    if (index < 0 || size_t(index) >= s_fake.size()) return 0;
    std::snprintf(name, size, "%s", s_fake[size_t(index)].name.c_str());
    *addr = 0x80020000u + uint32_t(index) * 4;
    *calls = 10000000000ull;
    *misses = 2;
    *guarded = 3;
    *credit = s_fake[size_t(index)].credit;
    return 1;
}

TEST_F(GuestCommands, FuncOverrideListsWholeEntriesWithEscapedNames) {
    EXPECT_EQ(raw("{\"cmd\":\"func_override\",\"id\":1}"), "{\"id\":1,\"ok\":true,\"count\":0,\"overrides\":[]}\n");
    // The second name contains a quote and a backslash, which would break the reply's JSON if they
    // were written unescaped.
    s_fake = {{"plain", 40}, {"q\"uote\\back", -1}};
    debug_func_override_set_source_for_test(fake_count, fake_get);
    auto v = run("{\"cmd\":\"func_override\",\"id\":1}");
    ASSERT_EQ(v["overrides"].items.size(), 2u);
    EXPECT_EQ(v["overrides"][0]["credit"].num, 40);
    EXPECT_EQ(v["overrides"][1]["id"].str, "q\"uote\\back");
    EXPECT_EQ(v["overrides"][1]["credit"].str, "self");
    EXPECT_EQ(v["overrides"][1]["calls"].num, 10000000000.0);
    EXPECT_EQ(v["overrides"][1]["addr"].str, "0x80020004");

    // 128 entries of escaped 63-character names cannot all fit: the list
    // ends after the last whole entry, below 16,128 bytes.
    s_fake.assign(128, {std::string(63, '"'), 1});
    // Each quote takes two characters once escaped, so a name needs 126, and 128 names alone need
    // 16,128 before any other field.
    const std::string text = raw("{\"cmd\":\"func_override\",\"id\":1}");
    EXPECT_LT(text.size(), 16128u + 1);
    // Parsing the shortened reply shows that it is still valid JSON, with no entry cut in the
    // middle.
    v = run("{\"cmd\":\"func_override\",\"id\":1}");
    // The count gives the size of the whole table, so a reader can tell from it that the list was
    // cut short.
    EXPECT_EQ(v["count"].num, 128);
    EXPECT_GT(v["overrides"].items.size(), 10u);
    EXPECT_LT(v["overrides"].items.size(), 128u);
    EXPECT_EQ(v["overrides"][0]["id"].str, std::string(63, '"'));
    // Teardown detaches the callbacks but does not empty this file-level list.
    s_fake.clear();
}

}  // namespace
