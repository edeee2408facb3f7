// CD-ROM services until the drive is built: no events, nothing advances.
#include "runtime/cdrom/cdrom.h"

extern "C" void cdrom_advance(uint32_t) {}
extern "C" uint32_t cdrom_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
