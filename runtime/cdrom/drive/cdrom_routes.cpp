// Warm routes are registered by the disc roster; until a route exists the
// drive reads at the divisor's speed and these queries answer "none".
#include "runtime/cdrom/drive/cdrom_internal.h"

namespace cdrom {

static uint64_t s_warm_route_sectors = 0;
static uint64_t s_warm_route_consumer_waits = 0;
static uint64_t s_warm_route_consumer_wait_cycles = 0;

bool warm_route_active() { return false; }
int32_t warm_route_rate() { return 32; }
void warm_route_note_setloc(int32_t) {}
void warm_route_count_sector() { ++s_warm_route_sectors; }
void warm_route_count_wait(uint32_t cycles) {
    ++s_warm_route_consumer_waits;
    s_warm_route_consumer_wait_cycles += cycles;
}

}  // namespace cdrom
