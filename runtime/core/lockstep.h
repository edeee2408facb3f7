// Lockstep compare: the hooks and modes the core reaches.
#pragma once
#include <cstdint>

extern "C" {
extern int g_ls_mode;                 // 0 off, 1 recording, 2 replaying
extern int g_ls_replay_active;        // a replay runs: devices hold still
extern int32_t g_ls_suppress_record;  // recording suppressed while positive
void ls_note_exception_entry(void);
}
