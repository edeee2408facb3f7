/*
 * Boots a guest test program with widescreen settings and runs it for a given number of host
 * frames. The machine comes up first, then a game.toml written on the spot is loaded and applied,
 * then the guest executable is loaded and the boot ROM hands over to it. The two callbacks fit
 * between these steps, and their place matters because later steps build on what earlier ones set.
 * State stays in the process-wide machine, where the caller can inspect it.
 */
#include "tests/support/ws_wide_boot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "frontend/boot.h"
#include "frontend/boot_rom.h"
#include "frontend/brightmoor_main.h"
#include "frontend/startup_services.h"
#include "runtime/cdrom/psx_exe.h"
#include "runtime/config/game_config.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/memory/memory.h"
#include "runtime/include/cpu_state.h"
#include "runtime/patches/widescreen.h"
#include "tests/support/guest_exe.h"

namespace fs = std::filesystem;

namespace kelvane_test {
namespace {

// Overwrites game.toml on each call. The temporary stream closes at the end of its statement, so
// the file is complete when the path is returned. `aspect` goes between the quotes as it is.
fs::path write_game(const char* aspect) {
    const fs::path dir = fs::path(test_out_dir());
    fs::create_directories(dir);
    const fs::path toml = dir / "game.toml";
    std::ofstream(toml) << "[program]\nname = \"Wide\"\nrom = \"x.bin\"\nload_address = \"80010000\"\n"
                           "text_size = \"1000\"\n\n[codegen]\nseeds = \"seeds.toml\"\n\n[widescreen]\n"
                           "native_wide = true\nfull_2d = true\n\n[video]\naspect_ratio = \""
                        << aspect << "\"\n";
    return toml;
}

}  // namespace

// A failed ASSERT only returns from this function, so a caller that continues should check
// HasFatalFailure first.
void boot_ws_wide_scene(const char* aspect, uint64_t frames, void (*after_machine)(void), void (*after_config)(void)) {
    const std::string rom = std::string(KELVANE_TOOL_DIR) + "/" BOOT_ROM_FILE_NAME;
    // Holds a pointer into `rom`, which therefore has to outlive boot_machine.
    BootMachineOptions options{rom.c_str(), 0, 1};
    char reason[256] = {};
    ASSERT_TRUE(boot_machine(&options, reason, sizeof reason)) << reason;
    if (after_machine) {
        after_machine();
        // A fatal failure inside the callback ends only the callback, so it is looked up here to
        // stop the boot.
        if (::testing::Test::HasFatalFailure()) return;
    }
    Kelvane::StartupValues values;
    values.game = Kelvane::load_game_config(write_game(aspect));
    values.has_game = true;
    ASSERT_TRUE(Kelvane::frontend_apply_game_config(values.game, values));
    if (after_config) after_config();
    EXPECT_EQ(0, ws_mode) << "the host frame, not the configuration step, turns it on";
    std::string err;
    auto exe = Kelvane::PS1ExeParser::parse_file(guest_exe_path("ws_wide_scene"), err);
    ASSERT_TRUE(exe) << err;
    CPUState cpu;
    boot_cpu_record_init(&cpu);
    ASSERT_TRUE(boot_sideload_exe(&cpu, *exe, reason, sizeof reason)) << reason;
    // As the boot does with the game's entry point: the 4:3 hold ends there.
    fntrace_set_game_range(exe->exe_header.initial_pc(), 0);
    boot_rom_handover(&cpu);
    BootRunResult run{};
    boot_run_frames(&cpu, frames, nullptr, nullptr, &run);
    ASSERT_EQ(frames, run.frames);
    uint32_t drawn = 0;
    // Copied from guest RAM at offset 0x100. Reaching `frames` shows that the host loop ran, while
    // this shows that the guest made progress too.
    std::memcpy(&drawn, memory_get_ram_ptr() + 0x100, 4);
    ASSERT_GT(drawn, 2u) << "the guest's own frame count";
}

}  // namespace kelvane_test
