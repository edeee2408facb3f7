// MIPS interpreter and execution markers.
#pragma once
#include <cstdint>

extern "C" {
// Kind of code the emulation thread runs (4 = GPU command processing).
extern int g_exec_phase;
}
