// Native-wide surfaces of the OpenGL renderer: a guest scene drawn past both
// screen edges gives the software renderer's wide picture, and the wide
// slots keep their edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/boot.h"
#include "frontend/boot_rom.h"
#include "frontend/brightmoor_main.h"
#include "frontend/startup_services.h"
#include "render/gl/gl_coherence.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_wide.h"
#include "runtime/cdrom/psx_exe.h"
#include "runtime/config/game_config.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/memory/memory.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/include/cpu_state.h"
#include "runtime/patches/widescreen.h"
#include "tests/render/gl/gl_fixture.h"
#include "tests/support/guest_exe.h"

namespace fs = std::filesystem;

namespace {

class GlWide : public GlTest {
protected:
    void TearDown() override {
        machine_power_on_reset();
        gpu_ws_configure(4, 3, 0, 0, 0);
        GlTest::TearDown();
        gr_set_backend(0);
    }

    // The guest's edge-to-edge scene in native wide 16:9, through the
    // configuration step and the boot, drawn by software or OpenGL at 1x.
    void boot_wide(bool opengl, std::vector<uint32_t>* picture, int* w, int* h) {
        const fs::path dir = fs::path(kelvane_test::test_out_dir()) / "gl_wide";
        fs::create_directories(dir);
        const fs::path toml = dir / "game.toml";
        std::ofstream(toml) << "[program]\nname = \"Wide\"\nrom = \"x.bin\"\nload_address = \"80010000\"\n"
                               "text_size = \"1000\"\n\n[codegen]\nseeds = \"seeds.toml\"\n\n[widescreen]\n"
                               "native_wide = true\nfull_2d = true\n\n[video]\naspect_ratio = \"16:9\"\n";
        const std::string rom = std::string(KELVANE_TOOL_DIR) + "/" BOOT_ROM_FILE_NAME;
        BootMachineOptions options{rom.c_str(), 0, 1};
        char reason[256] = {};
        ASSERT_TRUE(boot_machine(&options, reason, sizeof reason)) << reason;
        if (opengl) {
            uint16_t* vram = gpu_get_vram();
            gl_renderer_bind_vram(vram);
            gl_renderer_request_scale(1);
            ASSERT_TRUE(init());
            gr_set_backend(1);
            ASSERT_EQ(1, gr_backend());
            gr_init(vram);
        }
        Kelvane::StartupValues values;
        values.game = KelvaneV4::load_game_config(toml);
        values.has_game = true;
        ASSERT_TRUE(Kelvane::frontend_apply_game_config(values.game, values));
        std::string err;
        auto exe = Kelvane::PS1ExeParser::parse_file(kelvane_test::guest_exe_path("ws_wide_scene"), err);
        ASSERT_TRUE(exe) << err;
        CPUState cpu;
        boot_cpu_record_init(&cpu);
        ASSERT_TRUE(boot_sideload_exe(&cpu, *exe, reason, sizeof reason)) << reason;
        fntrace_set_game_range(exe->exe_header.initial_pc(), 0);
        boot_rom_handover(&cpu);
        BootRunResult run{};
        boot_run_frames(&cpu, 8, nullptr, nullptr, &run);
        ASSERT_EQ(8u, run.frames);
        ASSERT_EQ(2, ws_mode);
        // As the presentation reads it: the displayed rows of the surface.
        *w = ws_nw_present_width();
        *h = 240;
        picture->assign(size_t(*w) * 240, 0);
        ASSERT_EQ(*w * 240, gr_render_wide_display(picture->data(), *w * 4, 0, 0, 240));
    }
};

// 5-bit channels of a picture pixel (both renderers keep them in the top bits).
uint32_t five_bits(uint32_t p) { return (p >> 3) & 0x1F1F1F; }

TEST_F(GlWide, GuestSceneMatchesTheSoftwareWidePicture) {
    std::vector<uint32_t> sw, gl;
    int sw_w = 0, sw_h = 0, gl_w = 0, gl_h = 0;
    boot_wide(false, &sw, &sw_w, &sw_h);
    if (HasFatalFailure()) return;
    machine_power_on_reset();
    boot_wide(true, &gl, &gl_w, &gl_h);
    if (HasFatalFailure()) return;
    ASSERT_EQ(426, sw_w);
    ASSERT_EQ(sw_w, gl_w);
    ASSERT_GE(gl_h, 240);
    int differ = 0;
    std::string first;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < sw_w; ++x) {
            const uint32_t a = five_bits(sw[size_t(y) * sw_w + x]), b = five_bits(gl[size_t(y) * gl_w + x]);
            if (a == b) continue;
            if (++differ <= 8) first += std::to_string(x) + "," + std::to_string(y) + " ";
        }
    // The margins hold the quad's red, as the software draws them.
    EXPECT_EQ(0x1C0000u, five_bits(gl[size_t(120) * gl_w + 0]));
    EXPECT_EQ(0x1C0000u, five_bits(gl[size_t(120) * gl_w + 425]));
    EXPECT_LE(differ, sw_w * 240 * 4 / 1000) << first;
}

}  // namespace
