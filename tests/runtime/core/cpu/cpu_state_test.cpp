/*
 * Checks that the hello guest program has the expected PS-X EXE header fields and first
 * instruction.
 */
#include "runtime/include/cpu_state.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/guest_exe.h"

TEST(GuestPrograms, HelloIsAPsxExeWithEntryAndLoadAddress) {
    auto exe = kelvane_test::read_file_bytes(kelvane_test::guest_exe_path("hello"));
    ASSERT_GE(exe.size(), 2048u + 2048u);
    EXPECT_EQ(0, std::memcmp(exe.data(), "PS-X EXE", 8));
    // Header fields are little-endian, lowest byte first.
    auto rd = [&](size_t o) { return uint32_t(exe[o]) | exe[o + 1] << 8 | exe[o + 2] << 16 | uint32_t(exe[o + 3]) << 24; };
    EXPECT_EQ(0x80010000u, rd(0x10));
    EXPECT_EQ(0x80010000u, rd(0x18));
    // The size field excludes the 2048-byte header.
    EXPECT_EQ(exe.size() - 2048, rd(0x1C));
    EXPECT_EQ(0x801FFF00u, rd(0x30));
    EXPECT_EQ(0x3C088000u, rd(2048));  // lui t0, 0x8000
}
