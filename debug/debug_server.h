// Debug server control: start, stop, status and the power-on reset, for the
// front end and the tools. Its poll point and everything the machine records
// through are the runtime's diagnostics hooks.
#pragma once
#include <cstdint>

#include "runtime/diag/hooks.h"

extern "C" {
// Starts the loopback server on the port (0 or less: 4370). Failures are logged
// and leave the server off; emulation runs on either way.
void debug_server_init(int port);
void debug_server_shutdown(void);
// Each pointer may be null: listening 1/0, the port, the last socket errno.
void debug_server_get_status(int* listening, int* port, int* last_error);
int debug_server_is_connected(void);
uint64_t debug_server_get_tcp_stall_ms(void);
uint64_t debug_server_get_tcp_drops(void);
// Recorders, rings and start-up records back to power-on (the frame counter
// returns to 0); the listener and its thread are left alone, nothing is freed.
void debug_server_power_on_reset(void);
// Hands the server the CPU record its commands and recorders read.
void debug_server_set_cpu(CPUState* cpu);
// What a program prints as the debug server's quit ends it (after the reply,
// before the exit): the lines its normal end would have printed. Null: none.
void debug_server_set_quit_words(void (*words)(void));
}
