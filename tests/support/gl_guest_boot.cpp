/*
 * Takes the machine from boot ROM to a guest program ready to run, as one chain: boot, OpenGL
 * context over the machine's VRAM, backend switch, executable. A step that fails returns its own
 * text at once and earlier steps are not undone, so after an error the machine may be half set up.
 */
#include "tests/support/gl_guest_boot.h"

#include <gtest/gtest.h>

#include "frontend/boot.h"
#include "frontend/boot_rom.h"
#include "frontend/present/present_vblank.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_host.h"
#include "runtime/cdrom/psx_exe.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "tests/support/guest_exe.h"

std::string gl_guest_boot(const char* program, void* window, CPUState* cpu) {
    const std::string rom = std::string(KELVANE_TOOL_DIR) + "/" BOOT_ROM_FILE_NAME;
    BootMachineOptions options{rom.c_str(), 0, 1};
    char reason[256] = {};
    if (!boot_machine(&options, reason, sizeof reason)) return std::string("boot: ") + reason;
    uint16_t* vram = gpu_get_vram();
    gl_renderer_bind_vram(vram);
    gl_renderer_request_scale(1);
    ::testing::internal::CaptureStdout();
    const int up = gl_renderer_init_context(window);
    ::testing::internal::GetCapturedStdout();
    if (up != 1) return "no GL context";
    gr_set_backend(1);
    // Reading the choice back turns a refused switch into an error; otherwise the program would
    // run on another backend unnoticed.
    if (gr_backend() != 1) return "the OpenGL backend was refused";
    gr_init(vram);
    host_present_state()->gl_active = 1;
    std::string err;
    auto exe = Kelvane::PS1ExeParser::parse_file(kelvane_test::guest_exe_path(program), err);
    if (!exe) return err;
    boot_cpu_record_init(cpu);
    if (!boot_sideload_exe(cpu, *exe, reason, sizeof reason)) return std::string("sideload: ") + reason;
    fntrace_set_game_range(cpu->pc, 0);
    boot_rom_handover(cpu);
    return "";
}
