// CD-ROM services until the drive is built: no events.
#include "runtime/cdrom/cdrom.h"

extern "C" uint32_t cdrom_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
// CD-ROM controller services until the controller is built: read 0, writes dropped.

extern "C" uint32_t cdrom_read(uint32_t) { return 0; }
extern "C" void cdrom_write(uint32_t, uint32_t) {}
