// CD-ROM services until the drive is built: no events.
#include "runtime/cdrom/cdrom.h"

extern "C" uint32_t cdrom_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
extern "C" int cdrom_dma_ready(void) { return 0; }
extern "C" uint32_t cdrom_dma_read(void) { return 0; }
extern "C" uint32_t cdrom_dma_sector_word_count(void) { return 512; }
extern "C" int32_t cdrom_get_setloc_lba(void) { return -1; }
extern "C" void cdrom_debug_snapshot(CdromDebugSnapshot* out) {
    if (out) *out = CdromDebugSnapshot{};
}
