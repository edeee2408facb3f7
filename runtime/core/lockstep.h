// Lockstep compare: the hooks the interrupt controller reaches.
#pragma once
#include <cstdint>

extern "C" {
extern int32_t g_ls_suppress_record;  // recording suppressed while positive
void ls_note_exception_entry(void);
}
