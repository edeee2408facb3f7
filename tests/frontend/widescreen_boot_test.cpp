// A game.toml asking for native wide 16:9, applied by the configuration step
// and booted through the front end's boot: the host frame's projection refresh
// turns native wide on once the game runs, and the guest's edge-to-edge scene
// shows as a 426-pixel picture with its margin columns drawn.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/boot.h"
#include "frontend/boot_rom.h"
#include "frontend/brightmoor_main.h"
#include "frontend/startup_services.h"
#include "runtime/cdrom/psx_exe.h"
#include "runtime/config/game_config.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/memory/memory.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/include/cpu_state.h"
#include "runtime/patches/widescreen.h"
#include "tests/support/guest_exe.h"

namespace fs = std::filesystem;

namespace {

class WidescreenBoot : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(kelvane_test::test_out_dir());
        fs::create_directories(dir);
    }
    void TearDown() override {
        machine_power_on_reset();
        gpu_ws_configure(4, 3, 0, 0, 0);
    }
    fs::path write_game(const char* aspect) {
        const fs::path toml = dir / "game.toml";
        std::ofstream(toml) << "[program]\nname = \"Wide\"\nrom = \"x.bin\"\nload_address = \"80010000\"\n"
                               "text_size = \"1000\"\n\n[codegen]\nseeds = \"seeds.toml\"\n\n[widescreen]\n"
                               "native_wide = true\nfull_2d = true\n\n[video]\naspect_ratio = \""
                            << aspect << "\"\n";
        return toml;
    }
    // Configuration step, machine, the guest at its entry, then `frames` host frames.
    void boot(const char* aspect, uint64_t frames) {
        const std::string rom = std::string(KELVANE_TOOL_DIR) + "/" BOOT_ROM_FILE_NAME;
        BootMachineOptions options{rom.c_str(), 0, 1};
        char reason[256] = {};
        ASSERT_TRUE(boot_machine(&options, reason, sizeof reason)) << reason;
        Kelvane::StartupValues values;
        values.game = KelvaneV4::load_game_config(write_game(aspect));
        values.has_game = true;
        ASSERT_TRUE(Kelvane::frontend_apply_game_config(values.game, values));
        EXPECT_EQ(0, ws_mode) << "the host frame, not the configuration step, turns it on";
        std::string err;
        auto exe = Kelvane::PS1ExeParser::parse_file(kelvane_test::guest_exe_path("ws_wide_scene"), err);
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
        std::memcpy(&drawn, memory_get_ram_ptr() + 0x100, 4);
        ASSERT_GT(drawn, 2u) << "the guest's own frame count";
    }
    fs::path dir;
};

TEST_F(WidescreenBoot, NativeWideSixteenNineShowsTheMarginColumns) {
    boot("16:9", 8);
    EXPECT_EQ(1, fntrace_is_game_started());
    ASSERT_EQ(2, ws_mode);
    EXPECT_EQ(53, psx_ws_x_margin());
    EXPECT_EQ(426, ws_nw_present_width());
    std::vector<uint32_t> pix(1024 * 512);
    int w = 0, h = 0;
    ASSERT_GT(gr_wide_dump_full(pix.data(), int(pix.size()), &w, &h, 0), 0);
    ASSERT_EQ(426, w);
    ASSERT_GE(h, 240);
    // The quad reaches 60 pixels past each side: the 53-pixel margins are red
    // on every row, as is the 4:3 picture between them.
    for (int y : {0, 120, 239})
        for (int x : {0, 26, 52, 53, 212, 372, 373, 425})
            EXPECT_EQ(0xFFE70000u, pix[size_t(y) * size_t(w) + size_t(x)]) << x << "," << y;
}

TEST_F(WidescreenBoot, FourThreeKeepsThePlainPicture) {
    boot("4:3", 8);
    EXPECT_EQ(0, ws_mode);
    EXPECT_EQ(0, psx_ws_x_margin());
    std::vector<uint8_t> rgb(size_t(BOOT_DISPLAY_MAX_PIXELS) * 3);
    int w = 0, h = 0;
    ASSERT_NE(0, boot_capture_display(rgb.data(), rgb.size(), &w, &h));
    EXPECT_EQ(320, w);
    EXPECT_EQ(0xE7, rgb[(size_t(120) * size_t(w) + 0) * 3]) << "red to the left edge";
}

}  // namespace
