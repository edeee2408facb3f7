// Debug-server services until their recorders are built: nothing is recorded.
#include "debug/debug_server.h"

extern "C" void card_read_summary_record(uint32_t, uint8_t, uint16_t, uint8_t, uint32_t, const uint8_t*) {}
extern "C" void card_data_writes_arm(uint8_t, uint32_t, uint32_t, uint32_t) {}
extern "C" void device_trace_note(uint32_t, uint32_t) {}
extern "C" int parity_trace_is_armed(void) { return 0; }
extern "C" void parity_trace_record(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, PsxParityReader, CPUState*) {}
