// Lockstep compare: the hooks the interrupt controller reaches.
#pragma once
#include <cstdint>

extern "C" {
extern int32_t g_ls_suppress_record;  // recording suppressed while positive
extern int g_ls_replay_active;        // a replay runs: devices hold still
void ls_note_exception_entry(void);
}
