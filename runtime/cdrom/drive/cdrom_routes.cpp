// Warm routes are registered by the disc roster; until a route exists the
// drive reads at the divisor's speed and these queries answer "none".
#include "runtime/cdrom/drive/cdrom_internal.h"

namespace Kelvane {

bool cdrom_warm_route_active() { return false; }
int32_t cdrom_warm_route_rate() { return 32; }
void cdrom_warm_route_note_setloc(int32_t) {}
void cdrom_warm_route_count_sector() { ++g_cdrom_stats.warm_route_sectors; }
void cdrom_warm_route_count_wait(uint32_t cycles) {
    ++g_cdrom_stats.warm_route_consumer_waits;
    g_cdrom_stats.warm_route_consumer_wait_cycles += cycles;
}

}  // namespace Kelvane
