// CD-ROM services until the drive is built: no events.
#include "runtime/cdrom/cdrom.h"

extern "C" uint32_t cdrom_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
