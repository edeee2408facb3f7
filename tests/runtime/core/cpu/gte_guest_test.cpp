// GTE reached from guest code: a MIPS program runs COP2 moves and commands
// through the interpreter.
#include "runtime/core/cpu/cpu_record.h"
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/core/cpu/interp.h"
#include "runtime/core/memory/memory.h"
#include "tests/support/guest_exe.h"

namespace {

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | ((uint32_t)b[at + 3] << 24);
}

TEST(GteGuest, ProgramProjectsAndCullsThroughTheInterpreter) {
    const std::vector<uint8_t> exe = kelvane_test::read_file_bytes(kelvane_test::guest_exe_path("gte_basic"));
    ASSERT_GT(exe.size(), 2048u);
    const uint32_t entry = le32(exe, 0x10), load = le32(exe, 0x18), size = le32(exe, 0x1C);
    ASSERT_LE(2048u + size, exe.size());
    uint8_t* ram = memory_get_ram_ptr();
    std::memcpy(ram + (load & 0x1FFFFF), exe.data() + 2048, size);
    // The program ends in a branch to itself.
    uint32_t stop = 0;
    for (uint32_t off = 0; off + 4 <= size && !stop; off += 4)
        if (le32(exe, 2048 + off) == 0x1000FFFFu) stop = load + off;
    ASSERT_NE(stop, 0u);

    CPUState cpu;
    psx_cpu_state_construct(&cpu);
    cpu.gpr[29] = 0x801FFF00;
    ASSERT_EQ(dirty_ram_run_span(&cpu, entry, stop, 100000), 1);

    const uint32_t base = 0x100;
    auto word = [&](uint32_t off) {
        uint32_t v;
        std::memcpy(&v, ram + base + off, 4);
        return v;
    };
    EXPECT_EQ(word(32), 0x600DF00Du);
    EXPECT_EQ(word(0), 0x007800A0u);   // SXY0
    EXPECT_EQ(word(4), 0x00780104u);   // SXY1
    EXPECT_EQ(word(8), 0x004600A0u);   // SXY2
    EXPECT_EQ(word(12), 0xFFFFEC78u);  // NCLIP
    EXPECT_EQ(word(16), 0x535u);       // OTZ
    EXPECT_EQ(word(20), 0u);           // FLAG
    EXPECT_EQ(word(24), 0xE00u);       // IR0 from RTPT's last vertex
    EXPECT_EQ(word(28), 1000u);        // H
}

}  // namespace
