// SIO services until the port is built: no exchange, no events, nothing advances.
#include "runtime/devices/sio.h"

extern "C" uint32_t sio_get_seq(void) { return 0; }
extern "C" int sio_card_protocol_active(void) { return 0; }
extern "C" void sio_advance(uint32_t) {}
extern "C" uint32_t sio_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
// Serial-port services until the port is built: registers read 0, writes are dropped.

extern "C" uint32_t sio_read(uint32_t) { return 0; }
extern "C" void sio_write(uint32_t, uint32_t) {}
extern "C" void sio_tick(int) {}
extern "C" void sio_card_handoff_on_imask(uint32_t, uint32_t) {}
extern "C" int sio_hold_present_for_card(void) { return 0; }
