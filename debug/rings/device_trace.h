// Device interrupt trace (every interrupt request raised by a device, armed on
// demand) and the guest address range-list parser of the armed traces.
#pragma once
#include <cstdint>

#include "runtime/diag/hooks.h"

extern "C" {

enum : uint32_t { DEVICE_TRACE_RING = 1048576 };

struct DeviceTraceRecord {
    uint64_t seq, cycle;
    uint32_t frame, source, value;
};

struct TraceRange {
    uint32_t lo, hi;  // guest physical, lo < hi
};

void device_trace_arm(int on);
void device_trace_reset(void);
int device_trace_is_armed(void);
uint64_t device_trace_total(void);
const char* device_source_str(uint32_t source);
// The newest min(max, total, ring) records, oldest first; the number copied.
uint32_t device_trace_get(DeviceTraceRecord* out, uint32_t max);
// PSX_DEVTRACE set, non-empty and not starting with '0': arms the trace.
void device_trace_arm_from_env(void);
// Power-on: empty and disarmed.
void device_trace_power_on_reset(void);

uint64_t parity_host_frame(void);
uint64_t parity_host_cycle(void);

// "lo,hi;lo,hi..." into out: the count, -1 on a malformed list, -2 when more
// than capacity ranges are given.
int psx_debug_parse_trace_ranges(const char* text, TraceRange* out, int capacity);
}
