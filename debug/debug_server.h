// Debug server services used by the execution core.
#pragma once
#include <cstdint>

extern "C" {
void debug_server_poll(void);
void debug_server_wait_if_paused(void);
// Home address of pc's segment mirror that has a compiled entry, else 0.
uint32_t psx_segment_miss_note(uint32_t pc, int is_function_entry, uint32_t ra, uint32_t sp, uint32_t frame);
extern uint64_t s_frame_count;
}
