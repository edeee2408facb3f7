// CD-ROM controller: services reached by the execution core.
#pragma once
#include <cstdint>

extern "C" {
// Advances the drive's timers by elapsed CPU cycles.
void cdrom_advance(uint32_t cycles);
// Cycles to the next CD-ROM interrupt; 0xFFFFFFFF when masked or none.
uint32_t cdrom_cycles_to_irq(uint32_t i_mask);
}
