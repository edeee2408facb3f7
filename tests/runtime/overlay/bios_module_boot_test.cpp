// A BIOS module at work: the project's boot ROM, forged to a known image's
// CRC-32, boots a test disc (a program using the ROM's kernel) headless through a fixture module whose dispatch
// forwards everything to the record's untranslated-code entry, and shows the
// frame the interpreted backend shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/boot.h"
#include "frontend/boot_rom.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/timing/cycles.h"
#include "tests/runtime/overlay/bios_module_fixture.h"
#include "tests/support/disc_writer.h"

using namespace bios_module_test;

namespace {

// Boots the same ROM and disc twice for 120 frames, first on the interpreted backend and then on a
// module acquired for that image, and compares the two runs. Each run goes through boot_and_run,
// which fills one Shown with the active backend, the totals, the game-started flag and the
// captured picture. The interpreted run has to come first, because the acquired module's backend
// then wins for this image. A failed ASSERT only leaves the helper, so the test checks
// HasFatalFailure after each call.
struct Shown {
    const PsxBiosBackend* backend = nullptr;
    uint64_t frames = 0;
    uint64_t cycles = 0;
    bool game_started = false;
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Boots the ROM with the disc in the drive and runs `frames` frames.
void boot_and_run(const std::string& rom, const std::string& disc, uint64_t frames, Shown& out) {
    BootMachineOptions options{rom.c_str(), 0, 1};
    char reason[256] = {};
    ASSERT_TRUE(boot_machine(&options, reason, sizeof reason)) << reason;
    // Read after boot_machine, which is when the backend for this ROM has been chosen.
    out.backend = psx_bios_active;
    CPUState cpu;
    boot_cpu_record_init(&cpu);
    uint32_t entry = 0;
    ASSERT_TRUE(boot_insert_disc(disc.c_str(), &entry, reason, sizeof reason)) << reason;
    ASSERT_NE(entry, 0u);
    BootRunResult run{};
    boot_run_frames(&cpu, frames, nullptr, nullptr, &run);
    out.frames = run.frames;
    out.cycles = psx_cycle_count;
    out.game_started = fntrace_is_game_started() != 0;
    // The picture's size is known only after the capture, so the buffer starts at the largest one,
    // three bytes a pixel, and is then cut down. A 320 by 240 picture would leave 230,400 bytes.
    out.rgb.assign(size_t(BOOT_DISPLAY_MAX_PIXELS) * 3, 0);
    ASSERT_TRUE(boot_capture_display(out.rgb.data(), out.rgb.size(), &out.width, &out.height));
    out.rgb.resize(size_t(out.width) * size_t(out.height) * 3);
}

class BiosModuleBoot : public BiosModuleTest {};

TEST_F(BiosModuleBoot, AForwardingModuleBootsTheRomAndDiscToTheInterpretedFrame) {
    std::vector<uint8_t> rom = kelvane_test::read_file_bytes(std::string(KELVANE_TOOL_DIR) + "/" BOOT_ROM_FILE_NAME);
    ASSERT_EQ(rom.size(), 524288u);
    // The known-image table accepts this CRC only at 524,288 bytes, so the size is asserted first.
    kelvane_test::forge_crc_tail(rom, 0x37157331u);
    const std::string rom_path = (dir / "SCPH1001.BIN").string();
    write_bytes(rom_path, rom);
    // The boot line uses backslashes and the ISO 9660 version suffix ;1, while the file list gives
    // the same file as BIN/DEMO.EXE.
    const std::string cnf = "BOOT = cdrom:\\BIN\\DEMO.EXE;1\r\n";
    const std::vector<kelvane_test::IsoFile> files = {
        {"SYSTEM.CNF", std::vector<uint8_t>(cnf.begin(), cnf.end())},
        {"BIN/DEMO.EXE", kelvane_test::read_file_bytes(kelvane_test::guest_exe_path("kernel_int_queue"))},
    };
    const std::string disc = (dir / "disc.iso").string();
    ASSERT_TRUE(kelvane_test::write_cooked_image(disc, kelvane_test::build_iso_sectors(files, "KELVANE")));

    Shown interpreted;
    boot_and_run(rom_path, disc, 120, interpreted);
    if (HasFatalFailure()) return;
    ASSERT_NE(interpreted.backend, nullptr);
    EXPECT_EQ(interpreted.backend->image->crc32, 0u) << "the built-in interpreted backend takes any image";

    install_toolchain();
    plan("say compile: forwarding module\nmodule " + fixture_module("good") + "\n");
    // Loading a module prints a note on stdout, which is captured to keep it out of the test's
    // output.
    testing::internal::CaptureStdout();
    const PsxBiosBackend* module = acquire(rom_path);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(module, nullptr) << why;

    Shown native;
    boot_and_run(rom_path, disc, 120, native);
    if (HasFatalFailure()) return;
    EXPECT_EQ(native.backend, module) << "the image's own backend wins over the any-image one";
    EXPECT_EQ(native.frames, 120u);
    EXPECT_EQ(native.frames, interpreted.frames);
    EXPECT_EQ(native.cycles, interpreted.cycles) << "to the same cycle";
    EXPECT_TRUE(interpreted.game_started);
    EXPECT_TRUE(native.game_started) << "the disc's program was reached";
    EXPECT_EQ(native.width, interpreted.width);
    EXPECT_EQ(native.height, interpreted.height);
    EXPECT_TRUE(native.rgb == interpreted.rgb) << "the same picture";
    // Two black pictures would compare equal too, so at least one byte must be nonzero.
    bool lit = false;
    for (uint8_t v : native.rgb) lit = lit || v != 0;
    EXPECT_TRUE(lit) << "the program drew something";
}

}  // namespace
