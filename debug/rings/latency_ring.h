// Input-to-present latency ring: four stamps per host frame for the last
// 4,096 frames, summarised by the latency command.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/diag/hooks.h"  // the stamp points and latency_ring_mark

extern "C" {

enum : uint32_t { LATENCY_RING = 4096 };

struct LatencyRingRecord {
    uint64_t input, paced, swap_begin, swap_end, seq;
};

uint64_t latency_ring_frame_begin(void);
void latency_ring_restamp_input(void);
void latency_ring_set_backend(const char* name);
void latency_ring_set_present_mode(int mode);
size_t latency_ring_summary_json(char* buffer, size_t size, int window);
size_t latency_ring_dump_json(char* buffer, size_t size, int count);
int dcmp(const void* a, const void* b);
// Power-on: no frames, backend "?", present mode 1.
void latency_ring_power_on_reset(void);
}
