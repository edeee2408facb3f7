// Lockstep compare of compiled code against the interpreter.
#pragma once

extern "C" {
extern int g_ls_mode;           // 0 off, 1 recording, 2 replaying
extern int g_ls_replay_active;  // a replay runs: devices hold still
}
