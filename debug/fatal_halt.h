// Fatal stop of emulation.
#pragma once

extern "C" {
// Stops emulation with a message; does not return.
[[noreturn]] void psx_fatal_halt(const char* message);

// Test seam: when a hook is installed, psx_fatal_halt calls it instead of ending
// the process. The hook must not return (it throws or jumps away).
typedef void (*PsxFatalHaltHook)(const char* message);
void psx_fatal_halt_set_hook(PsxFatalHaltHook hook);
// The message kept by the first fatal halt ("" before any).
const char* psx_fatal_halt_message(void);
}
