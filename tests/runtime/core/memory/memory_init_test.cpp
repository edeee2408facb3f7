/*
 * Runs memory_init on missing, wrongly sized and oversized BIOS files. Failures must print a FATAL
 * message and exit with code 1, so they run in a child process. The oversized file boots in the
 * test process and is checked through bus reads and the checksum.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/core/memory/memory.h"
#include "tests/runtime/core/memory/bus_fixture.h"

using namespace kelvane_test;

namespace {

class MemoryInitDeathTest : public ::testing::Test {
protected:
    void SetUp() override {
        // In this style the child starts the test program again and reruns the test up to the
        // death statement, including the file setup.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        dir_ = test_out_dir();
    }
    std::string dir_;
};

TEST_F(MemoryInitDeathTest, BadBiosFilesStopWithTheirMessage) {
    struct Case {
        const char* name;
        long size;  // -1: no file; -2: a folder
        const char* message;
    };
    const Case cases[] = {
        {"missing.bin", -1, "FATAL: cannot open BIOS file: .*missing\\.bin\n"},
        {"short.bin", 524287, "FATAL: BIOS file .*short\\.bin is 524287 bytes \\(expected 524288\\)\n"},
        {"empty.bin", 0, "FATAL: BIOS file .*empty\\.bin is 0 bytes \\(expected 524288\\)\n"},
        {"folder.bin", -2, "FATAL: .*folder\\.bin"},
    };
    for (const Case& c : cases) {
        std::string path = dir_ + "/" + c.name;
        if (c.size >= 0) write_file(dir_, c.name, bios_bytes(size_t(c.size)));
        if (c.size == -2) std::filesystem::create_directory(path);
        EXPECT_EXIT(memory_init(path.c_str()), ::testing::ExitedWithCode(1), c.message) << c.name;
    }
}

TEST_F(MemoryInitDeathTest, NullPathIsAnOpenFailure) {
    EXPECT_EXIT(memory_init(nullptr), ::testing::ExitedWithCode(1), "FATAL: cannot open BIOS file: \n");
}

TEST_F(MemoryInitDeathTest, LongerFileBootsWithItsFirstImage) {
    std::vector<uint8_t> bytes = bios_bytes(600000);
    std::string path = write_file(dir_, "long.bin", bytes);
    memory_init(path.c_str());
    EXPECT_EQ(bios_word(0x1FFFF), psx_read_word(0xBFC7FFFC));
    uint32_t sum = 0;
    // The sum covers 524288 bytes, so the extra 75712 bytes of the file must not affect the
    // checksum.
    for (uint32_t i = 0; i < PSX_BIOS_BYTES / 4; ++i) sum += bios_word(i);
    EXPECT_EQ(sum, memory_get_bios_checksum());
}

}  // namespace
