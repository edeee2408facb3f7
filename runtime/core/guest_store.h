// Guest stores: store filter, kernel patch ranges and guest TTY.
#pragma once

extern "C" {
// Zeroes RAM bytes 0x0-0xF (called once at game start).
void memory_clear_low_boot_scratch(void);
}
