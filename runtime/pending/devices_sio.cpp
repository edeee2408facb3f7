// Serial-port services until the port is built: registers read 0, writes are dropped.
#include "runtime/devices/sio.h"

extern "C" uint32_t sio_read(uint32_t) { return 0; }
extern "C" void sio_write(uint32_t, uint32_t) {}
extern "C" void sio_tick(int) {}
extern "C" void sio_card_handoff_on_imask(uint32_t, uint32_t) {}
