// GPU timeline: the last 32,768 GPU and presentation events with the guest
// cycle and host frame they happened at.
#pragma once
#include <cstdint>

#include "runtime/diag/hooks.h"

extern "C" {

enum : uint32_t { GPU_TIMELINE_RING = 32768 };

struct GpuTimelineEvent {
    uint64_t cycle;
    uint32_t frame, a, b;
    uint8_t kind;
};

void gpu_timeline_set_frozen(int on);
int gpu_timeline_frozen(void);
uint64_t gpu_timeline_total(void);
int gpu_timeline_get(uint64_t index, GpuTimelineEvent* out);
const char* gpu_timeline_kind_name(uint32_t kind);
// Power-on: empty and not frozen.
void gpu_timeline_power_on_reset(void);
}
