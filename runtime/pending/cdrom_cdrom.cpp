// CD-ROM controller services until the controller is built: read 0, writes dropped.
#include "runtime/cdrom/cdrom.h"

extern "C" uint32_t cdrom_read(uint32_t) { return 0; }
extern "C" void cdrom_write(uint32_t, uint32_t) {}
