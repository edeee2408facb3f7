// Host profile clock: timed host spans for diagnostics.
#pragma once
#include <cstdint>

extern "C" {
uint64_t host_span_begin(void);  // microseconds since a process origin
void host_span_end(uint32_t tag, uint64_t start, uint32_t value);
}
