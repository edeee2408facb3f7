// SIO services until the ports are built: no card exchange ever holds a present.
#include "runtime/devices/sio.h"

extern "C" int sio_hold_present_for_card(void) { return 0; }
