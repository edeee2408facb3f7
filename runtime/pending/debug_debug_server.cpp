// Debug-server services until the debug server is built: nothing is recorded.
#include "debug/debug_server.h"

uint64_t s_frame_count = 0;

extern "C" void debug_server_trace_dispatch(uint32_t) {}
extern "C" void psx_segment_miss_record_kind(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
extern "C" void debug_server_log_thread_event(int, CPUState*, uint32_t, uint32_t, uint32_t) {}
extern "C" int parity_trace_is_armed(void) { return 0; }
extern "C" void parity_trace_record(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, PsxParityReader, CPUState*) {}
