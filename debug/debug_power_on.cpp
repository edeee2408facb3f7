// The debug floor's resets, registered with the runtime's power-on list.
#include "debug/debug_power_on.h"

#include "debug/debug_server.h"
#include "runtime/machine/power_on.h"

void debug_power_on_register(void) {
    power_on_register(POWER_ON_MACHINE, "debug server", debug_server_power_on_reset);
}
