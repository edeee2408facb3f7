// A boot runs one power-on pass: guest RAM, VRAM, sound RAM and the code
// bitmaps are each cleared once, and a second boot clears them once more; the
// bring-up after the pass keeps what was set between them.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "frontend/boot.h"
#include "frontend/boot_rom.h"
#include "runtime/core/memory/memory.h"
#include "runtime/devices/sio/pad.h"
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

// brightmoor's order: the pass, the game configuration's setters, the boot's
// bring-up. What the configuration set is still set when the guest starts.
TEST(BootPowerOn, TheBringUpKeepsWhatTheConfigurationSetAfterThePass) {
    const std::string rom = std::string(KELVANE_TOOL_DIR) + "/" BOOT_ROM_FILE_NAME;
    const BootMachineOptions options{rom.c_str(), 0, 1};
    char reason[256] = {};
    ASSERT_TRUE(boot_machine(&options, reason, sizeof reason)) << reason;
    machine_power_on_reset();
    sio_set_legacy_cfg(1);
    sio_set_multitap_analog(1);
    psx_mod_set_main_ram_8mb(1);
    const auto before = clears();
    std::vector<std::string> steps;
    static std::vector<std::string>* s_steps = nullptr;
    s_steps = &steps;
    boot_machine_devices(&options, [](const char* step) { s_steps->push_back(step); });
    EXPECT_EQ(clears(), before) << "the bring-up cleared a table the pass had cleared";
    EXPECT_EQ((std::vector<std::string>{"memory", "GPU", "DMA", "MDEC", "timers", "interrupts", "SIO", "pad 1", "SPU"}),
              steps);
    EXPECT_EQ(1, sio_get_legacy_cfg());
    EXPECT_EQ(1, sio_get_multitap_analog());
    EXPECT_EQ(0x800000u, memory_get_ram_bytes());
    machine_power_on_reset();
    EXPECT_EQ(0x200000u, memory_get_ram_bytes());
}

}  // namespace
