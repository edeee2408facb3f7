// Debug-server services until their recorders are built: nothing is recorded.
#include "debug/debug_server.h"

extern "C" int parity_trace_is_armed(void) { return 0; }
extern "C" void parity_trace_record(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, PsxParityReader, CPUState*) {}
