// A boot runs one power-on pass: guest RAM, VRAM, sound RAM and the code
// bitmaps are each cleared once, and a second boot clears them once more.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "frontend/boot.h"
#include "frontend/boot_rom.h"
#include "runtime/core/memory/memory.h"
#include "runtime/machine/power_on.h"

namespace {

constexpr std::array<PowerOnTable, POWER_ON_TABLES> k_tables = {POWER_ON_TABLE_RAM, POWER_ON_TABLE_VRAM,
                                                                POWER_ON_TABLE_SPU_RAM, POWER_ON_TABLE_CODE_BITMAPS};
constexpr std::array<const char*, POWER_ON_TABLES> k_names = {"RAM", "VRAM", "SPU RAM", "code bitmaps"};

std::array<unsigned long, POWER_ON_TABLES> clears() {
    std::array<unsigned long, POWER_ON_TABLES> out{};
    for (size_t i = 0; i < k_tables.size(); ++i) out[i] = power_on_clear_count(k_tables[i]);
    return out;
}

TEST(BootPowerOn, EachBootClearsEachTableOnce) {
    const std::string rom = std::string(KELVANE_TOOL_DIR) + "/" BOOT_ROM_FILE_NAME;
    const BootMachineOptions options{rom.c_str(), 0, 1};
    char reason[256] = {};
    // The guest leaves RAM written, so the next power-on has RAM to clear.
    memory_get_ram_ptr()[0x1234] = 0x5A;
    for (int boot = 0; boot < 2; ++boot) {
        const auto before = clears();
        ASSERT_TRUE(boot_machine(&options, reason, sizeof reason)) << reason;
        const auto after = clears();
        for (size_t i = 0; i < k_tables.size(); ++i)
            EXPECT_EQ(1u, after[i] - before[i]) << k_names[i] << " at boot " << boot;
        EXPECT_EQ(0, memory_get_ram_ptr()[0x1234]);
        EXPECT_EQ(0x200000u, memory_get_ram_bytes());
        memory_get_ram_ptr()[0x1234] = 0x5A;
    }
}

}  // namespace
