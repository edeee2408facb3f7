// The run's last words (implemented by the crash report): the notice before a
// fatal halt ends the process, so a game window can show the reason before it
// closes, and the line any exit ends on.
#pragma once

extern "C" {
// Called after the halt's line on stderr and before the exit.
typedef void (*PsxFatalNotice)(const char* message);
void psx_fatal_halt_set_notice(PsxFatalNotice notice);

// Called once as the process leaves, after its report, whatever way it leaves
// (the end of main, an exit call, a stop signal, a fatal halt): the line a run
// must end on. Null for none.
typedef void (*PsxExitLastLine)(void);
void psx_exit_set_last_line(PsxExitLastLine line);
// Runs the last line now if it has not run yet (an exit that skips the handlers).
void psx_exit_say_last_line(void);
}
