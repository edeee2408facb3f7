// Run-control state of the debug server that other parts may read.
#pragma once

extern "C" {
// 1 while the turbo flag is set.
int debug_server_turbo_enabled(void);
// Turbo flag back to off.
void debug_run_control_power_on_reset(void);
// Tests end quit with a function of their own; null restores the soft exit.
void debug_quit_set_exit_for_test(void (*exit_fn)(const char* origin));
}
