// Freeze watchdog hooks driven by device service.
#pragma once

extern "C" {
// Progress check, every 65,536 cycles of device service.
void starvation_watchdog_check(void);
// Guest PC sample into the watchdog ring, every 0x100000 cycles.
void starvation_ring_pc_sample(void);
}
