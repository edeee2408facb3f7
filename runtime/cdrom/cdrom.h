// CD-ROM controller: services reached by the execution core.
// CD-ROM controller.
#pragma once
#include <cstdint>

extern "C" {
uint32_t cdrom_cycles_to_irq(uint32_t i_mask);
uint32_t cdrom_read(uint32_t address);
void cdrom_write(uint32_t address, uint32_t value);
}
