// Debug-server and diagnostics services used by the execution core.
#pragma once
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {
// Frame counter advanced by the per-frame recorder; read as the frame number.
extern uint64_t s_frame_count;

void debug_server_trace_dispatch(uint32_t key);
void psx_segment_miss_record_kind(uint32_t pc, uint32_t canonical, uint32_t ra, uint32_t sp, uint32_t frame,
                                  uint32_t kind);
void debug_server_log_thread_event(int kind, CPUState* cpu, uint32_t a, uint32_t b, uint32_t extra);

typedef uint32_t (*PsxParityReader)(CPUState* cpu, uint32_t address);
int parity_trace_is_armed(void);
void parity_trace_record(uint32_t kind, uint32_t pc, uint32_t ra, uint32_t sp, uint32_t extra,
                         PsxParityReader reader, CPUState* cpu);
}
