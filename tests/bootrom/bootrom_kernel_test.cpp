// The boot ROM's kernel under a side-loaded program, in process: pads started
// with B 15h see a button injected on pad 1, and printf formats its arguments.
#include <gtest/gtest.h>

#include <string>

#include "frontend/boot.h"
#include "frontend/boot_rom.h"
#include "runtime/cdrom/psx_exe.h"
#include "runtime/core/memory/guest_store.h"
#include "runtime/devices/sio/pad.h"
#include "tests/support/guest_exe.h"

namespace {

std::string tty_text() {
    static char buf[65536];
    uint64_t total = 0;
    const uint64_t n = psx_guest_tty_snapshot(buf, sizeof buf, &total);
    return std::string(buf, size_t(n));
}

TEST(BootRomKernel, PadButtonReachesPrintfWithoutABios) {
    const std::string rom = std::string(KELVANE_TOOL_DIR) + "/" BOOT_ROM_FILE_NAME;
    BootMachineOptions options{rom.c_str(), 0, 1};
    char reason[256] = {};
    ASSERT_TRUE(boot_machine(&options, reason, sizeof reason)) << reason;
    std::string err;
    auto exe = Kelvane::PS1ExeParser::parse_file(kelvane_test::guest_exe_path("kernel_pad_printf"), err);
    ASSERT_TRUE(exe) << err;
    CPUState cpu;
    boot_cpu_record_init(&cpu);
    ASSERT_TRUE(boot_sideload_exe(&cpu, *exe, reason, sizeof reason)) << reason;
    boot_rom_handover(&cpu);

    BootRunResult run{};
    boot_run_frames(&cpu, 3, nullptr, nullptr, &run);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(tty_text().find("pad "), std::string::npos) << "printed before any button: " << tty_text();

    sio_set_pad_state(0xBFFF);  // Cross held: the wire word is low-active
    boot_run_frames(&cpu, 4, nullptr, nullptr, &run);
    ASSERT_TRUE(run.completed);
    const std::string out = tty_text();
    EXPECT_NE(out.find("Kelvane boot ROM 1.0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("pad 4000 ok -5 Z\ndone\n"), std::string::npos) << out;
}

}  // namespace
