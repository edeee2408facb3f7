// SIO services until the port is built: no exchange, no events.
#include "runtime/devices/sio.h"

extern "C" uint32_t sio_get_seq(void) { return 0; }
extern "C" int sio_card_protocol_active(void) { return 0; }
extern "C" uint32_t sio_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
extern "C" int sio_hold_present_for_card(void) { return 0; }
