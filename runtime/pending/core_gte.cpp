// GTE until it is built: registers read 0, writes and commands are dropped.
#include "runtime/core/gte.h"

extern "C" {
void gte_execute(CPUState*, uint32_t) {}
uint32_t gte_read_data(CPUState*, uint8_t) { return 0; }
uint32_t gte_read_ctrl(CPUState*, uint8_t) { return 0; }
void gte_write_data(CPUState*, uint8_t, uint32_t) {}
void gte_write_ctrl(CPUState*, uint8_t, uint32_t) {}
}
