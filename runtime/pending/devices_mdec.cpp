// MDEC services until the decoder is built: read 0, writes dropped.
#include "runtime/devices/mdec.h"

extern "C" uint32_t mdec_read(uint32_t) { return 0; }
extern "C" void mdec_write(uint32_t, uint32_t) {}
