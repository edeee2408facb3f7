// Debug server until it is built: not running.
#include "debug/debug_server.h"

uint64_t s_frame_count = 0;

extern "C" {
void debug_server_poll(void) {}
void debug_server_wait_if_paused(void) {}
uint32_t psx_segment_miss_note(uint32_t, int, uint32_t, uint32_t, uint32_t) { return 0; }
}
