// CD-ROM controller.
#pragma once
#include <cstdint>

extern "C" {
uint32_t cdrom_read(uint32_t address);
void cdrom_write(uint32_t address, uint32_t value);
}
