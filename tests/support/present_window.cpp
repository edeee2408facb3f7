/*
 * Checks the path from a guest's picture to a window's screenshot, pixel by pixel. boot_demo
 * starts the machine and runs the guest, whose display is captured as the reference. One host
 * frame is then presented into a new window, with a screenshot requested beforehand, and the file
 * read back is compared with the reference. The steps share process-wide state (the machine, the
 * host window pointer, the run settings), so their order matters. A step that fails returns at
 * once with a message saying what went wrong.
 */
#include "tests/support/present_window.h"

#include <cstdio>
#include <vector>

#include "frontend/boot.h"
#include "frontend/boot_rom.h"
#include "frontend/host/host_sdl_present.h"
#include "frontend/present/present_shot.h"
#include "frontend/present/present_vblank.h"
#include "render/gl/present/present_compose.h"
#include "render/gl/present/present_sw.h"
#include "runtime/cdrom/psx_exe.h"
#include "runtime/config/run_settings.h"
#include "runtime/core/dispatch/fntrace.h"
#include "tests/support/guest_exe.h"
#include "tests/support/png_stored_reader.h"

namespace kelvane_test {

namespace {

::testing::AssertionResult boot_demo(CPUState* cpu) {
    const std::string rom = std::string(KELVANE_TOOL_DIR) + "/" BOOT_ROM_FILE_NAME;
    BootMachineOptions options{rom.c_str(), 0, 1};
    char reason[256] = {};
    if (!boot_machine(&options, reason, sizeof reason)) return ::testing::AssertionFailure() << reason;
    std::string err;
    auto exe = Kelvane::PS1ExeParser::parse_file(guest_exe_path("gpu_demo"), err);
    if (!exe) return ::testing::AssertionFailure() << err;
    boot_cpu_record_init(cpu);
    if (!boot_sideload_exe(cpu, *exe, reason, sizeof reason)) return ::testing::AssertionFailure() << reason;
    // Uses the pc as it stands after the sideload and before the handover to the boot ROM.
    fntrace_set_game_range(cpu->pc, 0);
    boot_rom_handover(cpu);
    BootRunResult run{};
    boot_run_frames(cpu, 4, nullptr, nullptr, &run);
    if (!run.completed) return ::testing::AssertionFailure() << "the guest stopped early";
    return ::testing::AssertionSuccess();
}

// Undoes the window setup on each return after the guard exists. The presenter is shut down and
// the shared pointer cleared before the window is destroyed, so the pointer never names a dead
// window.
struct WindowGuard {
    void* window;
    ~WindowGuard() {
        present_sw_shutdown();
        host_present_state()->window = nullptr;
        host_sdl_destroy_window(window);
    }
};

}  // namespace

::testing::AssertionResult present_boot_picture(int win_w, int win_h, const std::string& shot_path) {
    CPUState cpu;
    auto booted = boot_demo(&cpu);
    if (!booted) return booted;
    std::vector<uint8_t> capture(size_t(BOOT_DISPLAY_MAX_PIXELS) * 3);
    int cw = 0, ch = 0;
    // The comparison at the end has 320 and 240 built in, so another size stops here.
    if (!boot_capture_display(capture.data(), capture.size(), &cw, &ch) || cw != 320 || ch != 240)
        return ::testing::AssertionFailure() << "capture " << cw << "x" << ch;

    WindowGuard guard{host_sdl_create_window("kelvane present test", win_w, win_h, 0)};
    if (!guard.window) return ::testing::AssertionFailure() << "window: " << host_sdl_error();
    host_present_state()->window = guard.window;
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        rs.video.antialiasing = 0;
    });  // nearest: each guest pixel becomes an exact 2 x 2 block
    // A file left by an earlier run must not pass for this frame's screenshot.
    std::remove(shot_path.c_str());
    uint64_t ticket = 0;
    if (!present_shot_request_from(shot_path.c_str(), PRESENT_SHOT_LOCAL, &ticket))
        return ::testing::AssertionFailure() << "screenshot request refused";
    // One host frame, as the GPU's VBlank runs it.
    sdl_vblank_present();
    // Set before the checks below, so a failure in them does not leave the value 0 for later
    // tests.
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.antialiasing = 1; });
    if (vblank_present_last_result().skipped)
        return ::testing::AssertionFailure() << "the host frame skipped presenting";
    if (const int shot = present_shot_result(ticket); shot != 1)
        return ::testing::AssertionFailure() << "screenshot not written (" << shot << "): " << host_sdl_error();

    HostRect vp{};
    host_sdl_viewport(sdl_renderer, &vp);
    // Twice the capture size, centred: an 800 x 600 window gives a picture at 80,60.
    const HostRect want{(win_w - 640) / 2, (win_h - 480) / 2, 640, 480};
    if (vp.x != want.x || vp.y != want.y || vp.w != want.w || vp.h != want.h)
        return ::testing::AssertionFailure() << "viewport " << vp.x << "," << vp.y << " " << vp.w << "x" << vp.h;

    StoredPng png;
    const std::string err = read_stored_png(shot_path, &png);
    if (!err.empty()) return ::testing::AssertionFailure() << err;
    if (png.width != 640 || png.height != 480)
        return ::testing::AssertionFailure() << "screenshot " << png.width << "x" << png.height;
    // Halving x and y finds the source pixel: screenshot pixel 3,5 is compared with capture pixel
    // 1,2. Differing bytes are counted to the end, so the message shows how far off the picture
    // is.
    int bad = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            for (int c = 0; c < 3; ++c)
                if (png.rgb[(size_t(y) * 640 + x) * 3 + c] != capture[(size_t(y / 2) * 320 + x / 2) * 3 + c]) ++bad;
    if (bad) return ::testing::AssertionFailure() << bad << " colour bytes differ from the display capture";
    return ::testing::AssertionSuccess();
}

}  // namespace kelvane_test
