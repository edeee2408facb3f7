// Precise slices: compiled blocks re-run in the interpreter near device events.
#pragma once

extern "C" {
extern int g_precise_mode;  // 1 while a slice runs
}
