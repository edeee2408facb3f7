// Debug-server services until the debug server is built: nothing is recorded.
#include "debug/debug_server.h"

uint64_t s_frame_count = 0;
int g_ram_read_watch_active = 0;

extern "C" void debug_server_poll(void) {}
extern "C" void debug_server_log_sio_write(uint32_t, uint32_t, uint32_t) {}
extern "C" void starvation_ring_record(uint8_t, uint8_t, uint8_t, const void*) {}
extern "C" void card_read_summary_record(uint32_t, uint8_t, uint16_t, uint8_t, uint32_t, const uint8_t*) {}
extern "C" void card_data_writes_arm(uint8_t, uint32_t, uint32_t, uint32_t) {}
extern "C" void debug_server_log_thread_event(int, CPUState*, uint32_t, uint32_t, uint32_t) {}
extern "C" void debug_server_log_restore_event(int, uint32_t, uint32_t) {}
extern "C" void device_trace_note(uint32_t, uint32_t) {}
extern "C" void event_ring_record(uint16_t, uint8_t) {}
extern "C" void event_ring_record_aux(uint16_t, uint8_t, uint32_t) {}
extern "C" void psx_unknown_dispatch_record(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
extern "C" uint64_t crash_trace_dispatch_seq_get(void) { return 0; }
extern "C" uint32_t crash_trace_dispatch_ring_get(uint32_t) { return 0; }
extern "C" void psx_crash_trace_dump(const char*, const void*) {}
extern "C" void debug_server_trace_dispatch(uint32_t) {}
extern "C" void psx_segment_miss_record_kind(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
extern "C" int parity_trace_is_armed(void) { return 0; }
extern "C" void parity_trace_record(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, PsxParityReader, CPUState*) {}
extern "C" void debug_server_wait_if_paused(void) {}
extern "C" uint32_t psx_segment_miss_note(uint32_t, int, uint32_t, uint32_t, uint32_t) { return 0; }
