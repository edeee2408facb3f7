// The run's last word before a fatal halt ends the process, so a game window
// can show the reason before it closes (implemented by the crash report).
#pragma once

extern "C" {
// Called after the halt's line on stderr and before the exit.
typedef void (*PsxFatalNotice)(const char* message);
void psx_fatal_halt_set_notice(PsxFatalNotice notice);
}
